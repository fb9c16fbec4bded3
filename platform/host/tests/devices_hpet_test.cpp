/*
 * Checks the HPET model through its memory-mapped registers: capabilities, counting, configuration
 * bits, timer 0's status and reset. The fixture builds a standard board on its own machine and
 * starts a boot; the tests then write registers, advance the virtual clock and compare what reads
 * return. The counter moves by the clock advances alone, so expected counts are nanoseconds scaled
 * by 14318180 Hz.
 */
#include <gtest/gtest.h>

#include "host/devices/standard_board.h"

namespace host {
namespace {

constexpr uint64_t kBase = 0xFED00000ull, kSecond = 1000000000ull;

class HpetTest : public ::testing::Test {
 protected:
  // Exact counts: the accesses here cost no time (the machine's own tests cover that).
  HpetTest() : board_(BuildStandardBoard(machine_, {})) {
    machine_.Timing() = MachineTiming{0, 0, 0, 0, 0, 0};
    machine_.BeginBoot();
  }
  uint64_t Read64(uint64_t reg) { return machine_.MmioRead(kBase + reg, 8); }
  uint32_t Read32(uint64_t reg) { return (uint32_t)machine_.MmioRead(kBase + reg, 4); }
  void Write64(uint64_t reg, uint64_t v) { machine_.MmioWrite(kBase + reg, 8, v); }
  void Write32(uint64_t reg, uint32_t v) { machine_.MmioWrite(kBase + reg, 4, v); }

  // Members are initialised in the order declared, so the machine must come first: the constructor
  // builds the board on it.
  Machine machine_;
  StandardBoard &board_;
};

TEST_F(HpetTest, CapabilitiesDescribeA64BitCounterAt14318180Hz) {
  uint64_t cap = Read64(Hpet::kCapabilities);
  // The upper half is the counter period in femtoseconds: 10^15 / 14318180 rounds to 69841279.
  EXPECT_EQ(cap >> 32, 69841279u);
  EXPECT_TRUE(cap & (1u << 13)) << "64-bit main counter";
  EXPECT_EQ((cap >> 8) & 0x1F, Hpet::kTimers - 1);
  EXPECT_EQ(Read32(Hpet::kCapabilities + 4), 69841279u);
}

TEST_F(HpetTest, CounterRunsOnlyWhileEnabled) {
  machine_.Clock().Advance(kSecond);
  EXPECT_EQ(Read64(Hpet::kMainCounter), 0u) << "halted after reset";
  Write32(Hpet::kConfiguration, Hpet::kConfigEnable);
  machine_.Clock().Advance(kSecond);
  EXPECT_NEAR((double)Read64(Hpet::kMainCounter), 14318180.0, 1.0);
  // Halting keeps the value.
  Write64(Hpet::kConfiguration, 0);
  uint64_t held = Read64(Hpet::kMainCounter);
  machine_.Clock().Advance(3 * kSecond);
  EXPECT_EQ(Read64(Hpet::kMainCounter), held);
  // Enabling again counts on from it.
  Write64(Hpet::kConfiguration, Hpet::kConfigEnable);
  machine_.Clock().Advance(kSecond / 2);
  EXPECT_NEAR((double)(Read64(Hpet::kMainCounter) - held), 14318180.0 / 2, 1.0);
}

TEST_F(HpetTest, WritesWhileHaltedSetTheCounterHalfByHalf) {
  Write32(Hpet::kMainCounter, 0xFFFFFFF0u);
  Write32(Hpet::kMainCounter + 4, 0x1);
  EXPECT_EQ(Read64(Hpet::kMainCounter), 0x1FFFFFFF0ull);
  Write32(Hpet::kConfiguration, Hpet::kConfigEnable);
  machine_.Clock().Advance(2000);  // 28 ticks: the low half wraps into the high half
  EXPECT_EQ(Read32(Hpet::kMainCounter + 4), 2u);
  // The low half has 16 ticks left before it wraps, so 28 ticks take the counter to 0x20000000C;
  // the 64-bit arithmetic here leaves 0xC.
  EXPECT_EQ(Read32(Hpet::kMainCounter), 0x1FFFFFFF0u + Hpet::TicksIn(2000) - 0x200000000ull);
}

TEST_F(HpetTest, ConfigurationKeepsOnlyItsDefinedBits) {
  Write64(Hpet::kConfiguration, ~0ull);
  EXPECT_EQ(Read64(Hpet::kConfiguration), Hpet::kConfigEnable | Hpet::kConfigLegacyRoute);
  EXPECT_TRUE(board_.hpet().Enabled());
}

TEST_F(HpetTest, LevelComparatorRaisesStatusUntilCleared) {
  uint64_t t0 = Hpet::kTimerBase;
  EXPECT_TRUE(Read64(t0) & Hpet::kTimerPeriodicCap);
  Write64(t0 + 8, 1000);
  Write64(t0, Hpet::kTimerLevel | Hpet::kTimerIntEnable);
  Write64(Hpet::kConfiguration, Hpet::kConfigEnable);
  // 1000 ticks take about 69.8 us, so 60 us falls short of the comparator and 80 us in total
  // passes it.
  machine_.Clock().Advance(60000);  // 859 ticks
  EXPECT_EQ(Read64(Hpet::kInterruptStatus), 0u);
  machine_.Clock().Advance(20000);
  EXPECT_EQ(Read64(Hpet::kInterruptStatus), 1u);
  // Level status stays while the condition holds; an edge comparator never sets it.
  Write64(t0, Hpet::kTimerIntEnable);
  // The switch to edge mode has to come before this write-one-to-clear: the counter is still past
  // 1000, so in level mode the condition would still hold.
  Write32(Hpet::kInterruptStatus, 1);
  EXPECT_EQ(Read64(Hpet::kInterruptStatus), 0u);
}

TEST_F(HpetTest, ResetHaltsAndClearsTheCounter) {
  Write64(Hpet::kConfiguration, Hpet::kConfigEnable);
  machine_.Clock().Advance(kSecond);
  machine_.RequestReset(ResetKind::Warm);
  machine_.BeginBoot();
  EXPECT_EQ(Read64(Hpet::kConfiguration), 0u);
  EXPECT_EQ(Read64(Hpet::kMainCounter), 0u);
}

}  // namespace
}  // namespace host
