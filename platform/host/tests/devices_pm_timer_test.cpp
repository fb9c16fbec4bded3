/*
 * Checks the ACPI PM timer, a free-running 3579545 Hz counter read through an I/O port and derived
 * from the virtual clock. Tests set a start value, advance the clock and compare tick differences,
 * including across the wrap of the 24-bit and 32-bit widths. Further cases cover partial reads, a
 * stuck timer, the time cost of reads, a new boot and a timer at another port.
 */
#include <gtest/gtest.h>

#include "host/devices/standard_board.h"

namespace host {
namespace {

constexpr uint64_t kMs = 1000000;

class PmTimerTest : public ::testing::Test {
 protected:
  // The counts below are exact: reads here cost no time (ReadsCostTimeNotTicks tests that).
  explicit PmTimerTest(BoardOptions options = {}) : board_(BuildStandardBoard(machine_, options)) {
    machine_.Timing().io_ns = 0;
    machine_.BeginBoot();
  }
  uint32_t Read() { return (uint32_t)machine_.IoRead(0x808, 4); }

  Machine machine_;
  StandardBoard &board_;
};

TEST_F(PmTimerTest, CountsAt3579545HzFromTheVirtualClock) {
  uint32_t t0 = Read();
  machine_.Clock().Advance(1000 * kMs);
  EXPECT_EQ(Read() - t0, 3579545u);
  machine_.Clock().Advance(1000);  // 1 us: 3.58 ticks
  // The fraction is dropped: 3.58 ticks add 3 to the count.
  EXPECT_EQ(Read() - t0, 3579548u);
}

// One run across the wrap. The advance must give fewer ticks than the counter's range, because the
// expected count is not masked: 3 s is 10738635 ticks, below 2^24.
struct WrapCase {
  bool bits32;
  uint32_t start;
  uint64_t advance_ns;
};

class PmTimerWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(PmTimerWrapTest, ElapsedTicksAcrossTheWrap) {
  const WrapCase &c = GetParam();
  Machine machine;
  BoardOptions options;
  options.pm_timer_32bit = c.bits32;
  StandardBoard &board = BuildStandardBoard(machine, options);
  machine.Timing().io_ns = 0;
  machine.BeginBoot();
  machine.Clock().Advance(12345);  // not at a tick boundary
  board.pm_timer().SetStartValue(c.start);
  uint32_t mask = c.bits32 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  uint32_t before = (uint32_t)machine.IoRead(0x808, 4);
  ASSERT_EQ(before, c.start);
  // The start lies between two ticks, so absolute tick counts are subtracted: 10000 ns from 12345
  // ns runs from tick 44 to tick 79, which is 35.
  uint64_t expected = PmTimer::TicksAt(machine.Clock().NowNs() + c.advance_ns) -
                      PmTimer::TicksAt(machine.Clock().NowNs());
  machine.Clock().Advance(c.advance_ns);
  uint32_t after = (uint32_t)machine.IoRead(0x808, 4);
  EXPECT_LT(after, before) << "the case must cross the wrap";
  // From 0xFFFFF0, 35 ticks lead to 0x13; the 32-bit difference is 0xFF000023, and the 24-bit mask
  // leaves 0x23, again 35.
  EXPECT_EQ((after - before) & mask, expected);
  EXPECT_EQ(after & ~mask, 0u) << "bits above the counter read 0";
}

INSTANTIATE_TEST_SUITE_P(Widths, PmTimerWrapTest,
                         ::testing::Values(WrapCase{false, 0xFFFFF0, 10000},
                                           WrapCase{false, 0xFFFFFF, 280},
                                           WrapCase{false, 0x800000, 3 * 1000 * kMs},
                                           WrapCase{true, 0xFFFFFFF0u, 10000},
                                           WrapCase{true, 0xFFFF0000u, 1000 * kMs}));

TEST_F(PmTimerTest, NarrowReadsAnswerTheBytesOfTheCount) {
  // The clock stands still from here on, so the reads below all see the same count, low byte at
  // the lowest port.
  board_.pm_timer().SetStartValue(0x12345678);
  EXPECT_EQ(machine_.IoRead(0x808, 1), 0x78u);
  EXPECT_EQ(machine_.IoRead(0x809, 1), 0x56u);
  EXPECT_EQ(machine_.IoRead(0x80A, 2), 0x1234u);
  EXPECT_EQ(machine_.IoRead(0x80B, 1), 0x12u);
  machine_.IoWrite(0x808, 4, 0);  // read-only
  EXPECT_EQ(Read(), 0x12345678u);
}

TEST_F(PmTimerTest, StuckTimerAnswersOneValueUntilReleased) {
  PmTimer &t = board_.pm_timer();
  t.SetStuck(0xFFFFFFFFu);
  for (int i = 0; i < 3; ++i) {
    machine_.Clock().Advance(5 * kMs);
    EXPECT_EQ(Read(), 0xFFFFFFFFu);
  }
  t.ClearStuck();
  uint32_t a = Read();
  machine_.Clock().Advance(1 * kMs);
  EXPECT_GT(Read() - a, 3000u);
}

TEST_F(PmTimerTest, ReadsCostTimeNotTicks) {
  // Without access cost nothing moves the count; with the board's 1 us per port access
  // each read finds the count 3 or 4 ticks on, and the clock moved by exactly the reads.
  uint32_t a = Read(), b = Read();
  EXPECT_EQ(b, a);
  machine_.Timing().io_ns = 1000;
  uint64_t t0 = machine_.Clock().NowNs();
  uint32_t prev = Read();
  for (int i = 0; i < 10; ++i) {
    uint32_t now = Read();
    EXPECT_GE(now - prev, 3u);
    EXPECT_LE(now - prev, 4u);
    prev = now;
  }
  // One read before the loop and ten in it, at 1000 ns each; the two free reads above bring the
  // read count to 13.
  EXPECT_EQ(machine_.Clock().NowNs() - t0, 11000u);
  EXPECT_EQ(board_.pm_timer().ReadCount(), 13u);
}

TEST_F(PmTimerTest, EveryBootRestartsAtTheStartValue) {
  board_.pm_timer().SetStartValue(0xFFFFFF00u);
  machine_.Clock().Advance(700 * kMs);
  EXPECT_NE(Read(), 0xFFFFFF00u);
  machine_.BeginBoot();
  EXPECT_EQ(Read(), 0xFFFFFF00u);
  machine_.Clock().Advance(1000 * kMs);
  // The sum wraps in 32 bits, to 3579289, just as the counter does.
  EXPECT_EQ(Read(), 0xFFFFFF00u + 3579545u) << "the start value stays across the reset";
}

class MovedPmTimerTest : public PmTimerTest {
 protected:
  // Static because it runs while the base class's constructor argument is evaluated, before the
  // fixture's members exist.
  static BoardOptions Options() {
    BoardOptions o;
    o.pm_timer_port = 0x408;
    return o;
  }
  MovedPmTimerTest() : PmTimerTest(Options()) {}
};

TEST_F(MovedPmTimerTest, AnswersAtItsConfiguredPortOnly) {
  machine_.Clock().Advance(10 * kMs);
  EXPECT_EQ(machine_.IoRead(0x808, 4), 0xFFFFFFFFu);
  EXPECT_EQ(machine_.IoRead(0x408, 4), PmTimer::TicksAt(10 * kMs));
}

}  // namespace
}  // namespace host
