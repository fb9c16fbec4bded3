// The board buses against the device models: SMBus and ASF, the I2C master with its
// semaphore, the PM-timer stall, bus time and the waits' virtual time.
#include <gtest/gtest.h>

#include <functional>

#include "board_buses.h"
#include "library/io.h"
#include "library/timer.h"
#include "tuning_board.h"

namespace tuning_test {
namespace {

using namespace tuning_hub;

constexpr uint8_t kSlave = 0x30;  // a register-file chip on every bus

class BusTest : public ::testing::Test {
 protected:
  explicit BusTest(host::TuningDeviceOptions options = {}) : tm_(options) {
    tm_.NewBoot();
    for (int i = 0; i < 40; ++i) chip_.Poke((uint8_t)i, (uint8_t)(0xA0 + i));
    tm_.devices().smbus().Attach(kSlave, &chip_);
    tm_.devices().asf().Attach(kSlave, &chip_);
    tm_.devices().i2c0().Attach(kSlave, &chip_);
    tm_.devices().i2c1().Attach(kSlave, &chip_);
  }
  TuningMachine tm_;
  host::RegisterFileSlave chip_;
};

TEST_F(BusTest, SmbusTransfersReachTheChip) {
  EXPECT_EQ(SmbusWriteByte(kSlave, 0x12, 0x5A), EFI_SUCCESS);
  EXPECT_EQ(chip_.Peek(0x12), 0x5A);
  EXPECT_EQ(SmbusBlockWriteByte(kSlave, 0x13, 0x6B), EFI_SUCCESS);
  EXPECT_EQ(chip_.Peek(0x13), 0x6B);
  UINT8 v = 0;
  chip_.Poke(9, 0x44);
  EXPECT_EQ(SmbusBlockReadByte(kSlave, 0, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x44);
  const UINT8 block[3] = {1, 2, 3};
  EXPECT_EQ(SmbusWriteBlock(kSlave, 0, 3, block), EFI_SUCCESS);
  EXPECT_EQ(chip_.Peek(2), 3);
  // The block register holds 32 bytes: a longer block is refused before the bus is used.
  UINT8 big[33] = {};
  unsigned transfers = tm_.devices().smbus().Transfers();
  EXPECT_EQ(SmbusWriteBlock(kSlave, 0, 33, big), EFI_DEVICE_ERROR);
  EXPECT_EQ(tm_.devices().smbus().Transfers(), transfers);
  EXPECT_EQ(AsfWriteByte(kSlave, 0x20, 0x99), EFI_SUCCESS);
  EXPECT_EQ(AsfReadByte(kSlave, 0x20, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x99);
}

TEST_F(BusTest, BlockReadAlwaysCounts31) {
  chip_.SetBlockLength(8);  // the chip sends fewer bytes than asked for
  UINT8 data[TUNING_SMBUS_BLOCK_SIZE] = {};
  UINT8 count = 0;
  ASSERT_EQ(SmbusReadBlock(kSlave, 0, data, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 31);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 0xA0 + i);
}

TEST_F(BusTest, AbsentSlaveGetsFiveWriteAttempts) {
  EXPECT_EQ(SmbusWriteByte(0x40, 1, 2), EFI_DEVICE_ERROR);
  EXPECT_EQ(tm_.devices().smbus().TransfersTo(0x40), 5u);
  EXPECT_EQ(AsfWriteByte(0x40, 1, 2), EFI_DEVICE_ERROR);
  EXPECT_EQ(tm_.devices().asf().TransfersTo(0x40), 5u);
  UINT8 v;
  EXPECT_EQ(SmbusBlockReadByte(0x40, 0, &v), EFI_DEVICE_ERROR);
  EXPECT_EQ(tm_.devices().smbus().TransfersTo(0x40), 6u);  // reads are not retried
}

TEST_F(BusTest, HungControllerEndsWithAnError) {
  tm_.devices().smbus().SetStuckBusy(true);
  EXPECT_EQ(SmbusWriteByte(kSlave, 1, 2), EFI_DEVICE_ERROR);
  UINT8 v;
  EXPECT_EQ(SmbusBlockReadByte(kSlave, 0, &v), EFI_DEVICE_ERROR);
}

TEST_F(BusTest, SmbusBaseFollowsThePmByte) {
  UINT16 base = 0;
  tm_.devices().pm().Poke8(0xFED80301, 0xFF);
  EXPECT_EQ(GetSmbusBase(&base), EFI_SUCCESS);
  EXPECT_EQ(base, 0x0B00);
  tm_.devices().pm().Poke8(0xFED80301, 0x0C);
  GetSmbusBase(&base);
  EXPECT_EQ(base, 0x0C00);
  EXPECT_EQ(tm_.devices().pm().Peek8(0xFED80302) & 7, 7);
}

class NoSmbusTest : public BusTest {
 protected:
  NoSmbusTest() : BusTest({.smbus = false}) {}
};

TEST_F(NoSmbusTest, EveryRoutineFailsAtOnce) {
  UINT8 v = 0, data[31], count;
  const UINT8 one = 1;
  host::Machine &m = tm_.machine();
  m.ClearTrace();
  EXPECT_EQ(SmbusWriteByte(kSlave, 1, 2), EFI_DEVICE_ERROR);
  EXPECT_EQ(SmbusReadBlock(kSlave, 0, data, &count), EFI_DEVICE_ERROR);
  EXPECT_EQ(SmbusWriteBlock(kSlave, 0, 1, &one), EFI_DEVICE_ERROR);
  EXPECT_EQ(SmbusBlockReadByte(kSlave, 0, &v), EFI_DEVICE_ERROR);
  EXPECT_EQ(SmbusBlockWriteByte(kSlave, 0, 1), EFI_DEVICE_ERROR);
  EXPECT_EQ(AsfReadByte(kSlave, 0, &v), EFI_DEVICE_ERROR);
  EXPECT_EQ(AsfWriteByte(kSlave, 0, 1), EFI_DEVICE_ERROR);
  // "At once": no routine polled, each looked at status and control and gave up.
  size_t io = 0;
  for (const host::BusAccess &a : m.Trace())
    if (a.space == host::BusAccess::Io && a.address >= 0x0B00 && a.address < 0x0B40) ++io;
  EXPECT_LE(io, 7u * 5 * 2);
}

// One I2C fault per row; every row must fail, and the bus must work again afterwards.
struct I2cFault {
  const char *name;
  std::function<void(BusTest &, host::TuningDevices &, host::RegisterFileSlave &)> inject;
  std::function<void(host::TuningDevices &)> heal;
  bool write;
  EFI_STATUS status;
};

class I2cFaultTest : public BusTest, public ::testing::WithParamInterface<I2cFault> {};

TEST_P(I2cFaultTest, FailsAndTheNextTransferWorks) {
  const I2cFault &f = GetParam();
  f.inject(*this, tm_.devices(), chip_);
  UINT8 v = 0;
  EFI_STATUS status = f.write ? I2cWriteByte(0, kSlave, 5, 0x77) : I2cReadByte(kSlave, 5, &v);
  EXPECT_EQ(status, f.status);
  if (f.heal) f.heal(tm_.devices());
  EXPECT_EQ(I2cWriteByte(0, kSlave, 5, 0x66), EFI_SUCCESS);
  EXPECT_EQ(I2cReadByte(kSlave, 5, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x66);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, I2cFaultTest,
    ::testing::Values(
        I2cFault{"AddressNakOnRead", [](auto &, auto &, auto &c) { c.NakWriteByte(0); }, nullptr,
                 false, EFI_DEVICE_ERROR},
        I2cFault{"RegisterNakOnRead", [](auto &, auto &, auto &c) { c.NakWriteByte(1); }, nullptr,
                 false, EFI_DEVICE_ERROR},
        I2cFault{"RegisterNakOnWrite", [](auto &, auto &, auto &c) { c.NakWriteByte(1); }, nullptr,
                 true, EFI_DEVICE_ERROR},
        I2cFault{"DataNakOnWrite", [](auto &, auto &, auto &c) { c.NakWriteByte(2); }, nullptr,
                 true, EFI_DEVICE_ERROR},
        I2cFault{"AbortThatStays", [](auto &, auto &d, auto &) { d.i2c0().SetAbortStuck(true); },
                 [](auto &d) { d.i2c0().SetAbortStuck(false); }, false, EFI_DEVICE_ERROR},
        I2cFault{"RxTimeout", [](auto &, auto &d, auto &) { d.i2c0().SetRxStall(true); },
                 [](auto &d) { d.i2c0().SetRxStall(false); }, false, EFI_DEVICE_ERROR},
        I2cFault{"FifoNeverDrains", [](auto &, auto &d, auto &) { d.i2c0().SetHold(true); },
                 [](auto &d) { d.i2c0().SetHold(false); }, true, EFI_DEVICE_ERROR},
        I2cFault{"EnableNotFollowed", [](auto &, auto &d, auto &) { d.i2c0().SetEnableStuck(true); },
                 [](auto &d) { d.i2c0().SetEnableStuck(false); }, false, EFI_DEVICE_ERROR}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BusTest, I2cSetsTheControllerUpForEveryTransfer) {
  UINT8 v = 0;
  tm_.devices().iomux().Poke8(0xFED80D00 + 147, 3);
  ASSERT_EQ(I2cReadByte(kSlave, 7, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0xA7);
  EXPECT_EQ(tm_.devices().iomux().Peek8(0xFED80D00 + 147), 0);
  EXPECT_EQ(tm_.devices().i2c0().Control(), 0x63u);
  EXPECT_EQ(tm_.devices().i2c0().SdaHold() & 0xFF, 0x40u);
  EXPECT_EQ(tm_.devices().i2c0().Target() & 0x3FF, (UINT32)(kSlave >> 1));
}

TEST_F(BusTest, SemaphoreHeldByAnotherMasterIsLeftAlone) {
  host::I2cSemaphore &sem = tm_.devices().semaphore();
  sem.HoldByOther(true);
  UINT8 v = 0x11;
  EXPECT_EQ(I2cRead(TUNING_I2C_SECOND_BASE, kSlave, 3, 1, &v), EFI_NOT_READY);
  EXPECT_EQ(I2cWrite(TUNING_I2C_SECOND_BASE, kSlave, 3, 0, &v), EFI_NOT_READY);
  EXPECT_TRUE(sem.HeldByOther());
  EXPECT_EQ(sem.StolenReleases(), 0u);
  EXPECT_EQ(chip_.Writes(3), 0u);

  sem.HoldByOther(false);
  EXPECT_EQ(I2cWrite(TUNING_I2C_SECOND_BASE, kSlave, 3, 0, &v), EFI_SUCCESS);
  EXPECT_EQ(chip_.Peek(3), 0x11);
  EXPECT_FALSE(sem.HeldByFirmware());  // given back after use
  // A failed transfer gives it back too.
  chip_.NakWriteByte(0);
  EXPECT_EQ(I2cRead(TUNING_I2C_SECOND_BASE, kSlave, 3, 1, &v), EFI_DEVICE_ERROR);
  EXPECT_FALSE(sem.HeldByFirmware());
  EXPECT_EQ(sem.Takes(), 2u);
  // The first controller has no semaphore.
  EXPECT_EQ(I2cReadByte(kSlave, 3, &v), EFI_SUCCESS);
  EXPECT_EQ(sem.Takes(), 2u);
}

class StallTest : public BusTest {
 protected:
  host::PmTimer &timer() { return tm_.board().pm_timer(); }
  uint64_t TicksDuring(UINT64 us, EFI_STATUS *status) {
    uint32_t before = timer().Value();
    *status = PmTimerStall(us, 0x800);
    return (uint32_t)(timer().Value() - before);
  }
};

TEST_F(StallTest, WaitsTheFullTimeAcrossTheWrap) {
  EFI_STATUS status;
  timer().SetStartValue(0xFFFFFF00);
  uint64_t ticks = TicksDuring(1000, &status);
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_GE(ticks, 3580u);
  EXPECT_LT(ticks, 3580u + 100);
}

TEST(StallWrapTest, WaitsAcrossTheWrapOfA24BitTimer) {
  TuningMachine tm({}, host::BoardOptions{.pm_timer_32bit = false});
  tm.NewBoot();
  tm.board().pm_timer().SetStartValue(0x00FFFF00);
  uint32_t before = tm.board().pm_timer().Value();
  EXPECT_EQ(PmTimerStall(1000, 0x800), EFI_SUCCESS);
  uint32_t ticks = (tm.board().pm_timer().Value() - before) & 0x00FFFFFF;
  EXPECT_GE(ticks, 3580u);
  EXPECT_LT(ticks, 3580u + 100);
}

TEST_F(StallTest, StuckTimerEnds) {
  struct Case {
    uint32_t value;
    UINT64 us;
    EFI_STATUS status;
    uint64_t max_reads;
  } cases[] = {
      {0xFFFFFFFF, 1000, EFI_SUCCESS, 2},  // no timer: no wait at all
      {0, 100, EFI_SUCCESS, 2},
      {0xFFFFFFFF, 50, EFI_TIMEOUT, TUNING_PM_STUCK_READS + 2},  // too short to skip
      {0x12345678, 50, EFI_TIMEOUT, TUNING_PM_STUCK_READS + 2},
      {0x12345678, 5000000, EFI_TIMEOUT, TUNING_PM_STUCK_READS + 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.us);
    timer().SetStuck(c.value);
    uint64_t reads = timer().ReadCount();
    EXPECT_EQ(PmTimerStall(c.us, 0x800), c.status);
    EXPECT_LE(timer().ReadCount() - reads, c.max_reads);
  }
}

// A long wait idles between readings: it costs a few dozen of them, not one per
// microsecond of virtual time, and still lasts the whole time it was asked for.
TEST_F(StallTest, LongWaitsTakeFewReadingsAndTheWholeTime) {
  for (UINT64 us : {150ull, 100000ull, 30000000ull}) {
    SCOPED_TRACE(us);
    uint64_t reads = timer().ReadCount();
    uint64_t t0 = tm_.machine().Clock().NowNs();
    EXPECT_EQ(PmTimerStall(us, 0x800), EFI_SUCCESS);
    uint64_t moved = tm_.machine().Clock().NowNs() - t0;
    EXPECT_GE(moved, us * 1000);
    EXPECT_LE(moved, us * 1000 + us / 5 + 10000);
    EXPECT_LE(timer().ReadCount() - reads, 200u);
  }
  // A timer that stops during a long wait ends it at the next reading.
  timer().SetStuck(0x12345678);
  uint64_t reads = timer().ReadCount();
  EXPECT_EQ(PmTimerStall(100000, 0x800), EFI_TIMEOUT);
  EXPECT_LE(timer().ReadCount() - reads, 3u);
}

TEST_F(StallTest, LateReadingIsATimeout) {
  host::MachineTiming &timing = tm_.machine().Timing();
  timing.io_ns = 3000000;  // the first reading after the start is far past the end
  EXPECT_EQ(PmTimerStall(1000, 0x800), EFI_TIMEOUT);
  timing.io_ns = 1003000;  // a small overshoot
  EXPECT_EQ(PmTimerStall(1000, 0x800), EFI_SUCCESS);
  timing = host::MachineTiming{};
}

TEST_F(BusTest, SioConfigKeyOpensTheChip) {
  host::SuperIo &sio = tm_.devices().super_io();
  EXPECT_FALSE(sio.InConfig());
  EXPECT_EQ(EnterSioConfig(), EFI_SUCCESS);
  EXPECT_TRUE(sio.InConfig());
  EXPECT_EQ(SioRead(0x20), 0x86);
  {
    SIO_CONFIG_GUARD guard(7);
    SioWrite(0xF0, 0x42);
  }
  EXPECT_FALSE(sio.InConfig());
  EXPECT_EQ(sio.Peek(7, 0xF0), 0x42);
}

}  // namespace
}  // namespace tuning_test

namespace tuning_test {
namespace {

// --- honest bus time: drivers wait, a reader that does not wait sees busy ---------------

constexpr uint16_t kSmbusPort = host::TuningDevices::kSmbusBase;

// Test-only misuse: the byte-read sequence without the wait for done.
UINT8 SmbusReadWithoutWaiting(UINT8 Address, UINT8 Command, UINT8 *Status) {
  IoWrite8(kSmbusPort + 4, Address | 1);
  IoWrite8(kSmbusPort + 3, Command);
  IoWrite8(kSmbusPort + 2, 0x48);
  *Status = IoRead8(kSmbusPort + 0);
  return IoRead8(kSmbusPort + 5);
}

TEST_F(BusTest, SmbusResultsComeAfterTheBusTime) {
  UINT8 status = 0;
  IoWrite8(kSmbusPort + 5, 0x00);
  EXPECT_NE(SmbusReadWithoutWaiting(kSlave, 0x12, &status), 0xA0 + 0x12) << "stale data 0";
  EXPECT_EQ(status & 1, 1) << "host busy";
  tm_.machine().Clock().Advance(1000000);  // let the misused transfer end
  IoWrite8(kSmbusPort + 0, 0xFF);

  UINT8 v = 0;
  EXPECT_EQ(SmbusReadByte(kSlave, 0x12, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0xA0 + 0x12);

  // A 32-byte block read at 100 kHz: (4 + 32) bytes of 9 bits, two starts and a stop,
  // plus the driver's own port accesses around it.
  UINT8 data[TUNING_SMBUS_BLOCK_SIZE] = {};
  UINT8 count = 0;
  uint64_t t0 = tm_.machine().Clock().NowNs();
  ASSERT_EQ(SmbusReadBlock(kSlave, 0, data, &count), EFI_SUCCESS);
  uint64_t took = tm_.machine().Clock().NowNs() - t0;
  EXPECT_GE(took, 3270000u);
  EXPECT_LT(took, 3270000u + 150000u);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(data[i], 0xA0 + i);
}

TEST_F(BusTest, I2cReadDataComesAfterTheBusTime) {
  ASSERT_EQ(I2cInitController(), EFI_SUCCESS);
  const UINT32 base = TUNING_I2C_FIRST_BASE;
  // Test-only misuse: register pointer and a read with stop, then the data at once.
  MmioWrite32(base + 0x6C, 0);
  MmioWrite32(base + 0x04, kSlave >> 1);
  MmioWrite32(base + 0x6C, 1);
  MmioWrite32(base + 0x10, 0x07);
  MmioWrite32(base + 0x10, 0x300);
  EXPECT_EQ(MmioRead32(base + 0x70) & (1u << 3), 0u) << "RX empty: the byte is on its way";
  EXPECT_NE(MmioRead32(base + 0x70) & (1u << 5), 0u) << "the master is active";
  EXPECT_EQ(MmioRead32(base + 0x78), 0u);
  tm_.machine().Clock().Advance(1000000);
  EXPECT_EQ(MmioRead32(base + 0x10), 0xA7u);

  // The driver waits: at 100 kHz a register write then a read with restart, 390 us on the
  // wire at least.
  UINT8 v = 0;
  uint64_t t0 = tm_.machine().Clock().NowNs();
  ASSERT_EQ(I2cReadByte(kSlave, 9, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0xA9);
  EXPECT_GE(tm_.machine().Clock().NowNs() - t0, 390000u);
}

// --- waits move the clock by what they ask ----------------------------------------------

struct WaitCase {
  const char *name;
  bool bits32;
  uint32_t start;  // PM timer start value, close to its wrap
  uint64_t asked_ns;
  std::function<EFI_STATUS(TuningMachine &)> wait;
};

class WaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitTest, TheClockMovesByTheAskedTime) {
  const WaitCase &c = GetParam();
  TuningMachine tm({}, host::BoardOptions{.pm_timer_32bit = c.bits32});
  tm.NewBoot();
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  tm.board().pm_timer().SetStartValue(c.start);
  uint64_t t0 = tm.machine().Clock().NowNs();
  EXPECT_EQ(c.wait(tm), EFI_SUCCESS);
  uint64_t moved = tm.machine().Clock().NowNs() - t0;
  // The PM-timer stall counts 3.58 ticks a microsecond (0.013% long) and ends on a read.
  EXPECT_GE(moved, c.asked_ns);
  EXPECT_LE(moved, c.asked_ns + c.asked_ns / 5000 + 10000) << "beyond the access cost";
}

EFI_STATUS Stall(UINT64 us) { return PmTimerStall(us, 0x800); }

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitTest,
    ::testing::Values(
        WaitCase{"PmStall10us24", false, 0xFFFFF0, 10000, [](auto &) { return Stall(10); }},
        WaitCase{"PmStall1ms24", false, 0xFFF800, 1000000, [](auto &) { return Stall(1000); }},
        WaitCase{"PmStall100ms24", false, 0xFC0000, 100000000, [](auto &) { return Stall(100000); }},
        WaitCase{"PmStall10us32", true, 0xFFFFFFF0u, 10000, [](auto &) { return Stall(10); }},
        WaitCase{"PmStall1ms32", true, 0xFFFFF800u, 1000000, [](auto &) { return Stall(1000); }},
        WaitCase{"PmStall100ms32", true, 0xFFFC0000u, 100000000,
                 [](auto &) { return Stall(100000); }},
        WaitCase{"BootServicesStall", true, 0, 5000000,
                 [](TuningMachine &tm) { return tm.boot().BootServices()->Stall(5000); }},
        WaitCase{"LibraryDelay", true, 0, 2000000,
                 [](auto &) { MicroSecondDelay(2000); return EFI_SUCCESS; }},
        WaitCase{"FailsafeDelay", false, 0xFFF000, 20000000,
                 [](TuningMachine &tm) {
                   return tm.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_DELAY, 20);
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuning_test
