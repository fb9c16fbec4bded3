// The overclock failsafe over several boots of one machine: watchdogs that reset a hung
// boot, the next boot's view of it, the notice and its acknowledgement, the boot-attempt
// counter, the watchdog counts and the flag word's defence against garbage.
#include <gtest/gtest.h>

#include <array>

#include "failsafe.h"
#include "host/events.h"
#include "library/timer.h"
#include "tuning_board.h"

namespace tuning_test {
namespace {

using namespace tuning_hub;

constexpr uint64_t kMs = 1000000;
constexpr uint32_t kFired = FAILSAFE_FLAG_FIRED, kNotice = FAILSAFE_FLAG_NOTICE,
                   kAck = FAILSAFE_FLAG_ACKNOWLEDGED;

TuningPeiHobs Tuned() {
  TuningPeiHobs hobs;
  hobs.tuned_values_in_use = 1;
  return hobs;
}

TEST(FailsafeBootsTest, HungBootIsResetAndTheNextOneFallsBack) {
  TuningMachine tm;
  tm.SetCmosFlags(0);
  host::SmbusWatchdogChip *chip = tm.devices().smbus_watchdog();
  ASSERT_NE(chip, nullptr);

  // Boot 1: tuned settings, the board watchdog armed for 3 s, then the boot hangs.
  host::Boot &first = tm.NewBoot(Tuned());
  host::ResetKind end = first.Run([&] {
    ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
    EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_COUNTER), EFI_SUCCESS);
    EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG, 3000),
              EFI_SUCCESS);
    EXPECT_EQ(chip->Peek(9), 10 | 0x40);  // ceil(3000 / 300) units, running
    EXPECT_TRUE(tm.devices().fch_watchdog().Running());
    tm.machine().Clock().Advance(60000 * kMs);  // the hang
    ADD_FAILURE() << "no watchdog ended the boot";
  });
  EXPECT_EQ(end, host::ResetKind::Watchdog);
  EXPECT_EQ(chip->Expiries(), 1u);
  EXPECT_EQ(tm.CmosFlags() & FAILSAFE_FLAG_COUNTER, 1u << 1);

  // Boot 2: the failsafe fired; the counter is cleared and the notice is up.
  tm.NewBoot(Tuned());
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_TIMEOUT);
  EXPECT_EQ(tm.CmosFlags(), kFired | kNotice | kAck);
  EXPECT_FALSE(chip->Running());
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_GET_NOTICE), EFI_TIMEOUT);
  // The engines installed before the failsafe see the same answer.
  EXPECT_TRUE(FailsafeBootFired(
      reinterpret_cast<TUNING_HUB *>(tm.Hub())));
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_ACKNOWLEDGE), EFI_UNSUPPORTED);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_GET_NOTICE), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_TIMEOUT);  // still on defaults

  // The user clears it (slot 6, all devices): the next boot is a normal one.
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_CLEAR_DEVICE, TUNING_FAILSAFE_DEVICE_ALL), EFI_SUCCESS);
  EXPECT_EQ(tm.CmosFlags(), 0u);
  tm.NewBoot(Tuned());
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_GET_NOTICE), EFI_SUCCESS);
}

TEST(FailsafeBootsTest, FchWatchdogFiresOnceAndIsConsumed) {
  TuningMachine tm({.smbus_watchdog_address = 0});
  tm.SetCmosFlags(0);
  tm.NewBoot();
  host::ResetKind end = tm.boot().Run([&] {
    ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
    EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG, 0),
              EFI_SUCCESS);
    EXPECT_EQ(tm.devices().fch_watchdog().Count(), 2u);
    tm.machine().Clock().Advance(10000 * kMs);
  });
  ASSERT_EQ(end, host::ResetKind::Watchdog);
  EXPECT_TRUE(tm.devices().fch_watchdog().Fired());

  // The next boot records the failure in CMOS and clears the latched bit.
  tm.NewBoot();
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_TIMEOUT);
  EXPECT_FALSE(tm.devices().fch_watchdog().Fired());
  // Clearing the counter device alone ends the fallback for good.
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_CLEAR_DEVICE, TUNING_FAILSAFE_DEVICE_COUNTER), EFI_SUCCESS);
  tm.NewBoot();
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_SUCCESS);
}

TEST(FailsafeBootsTest, ThirdFailedAttemptMarksTheFailsafeFired) {
  TuningMachine tm;
  tm.SetCmosFlags(0);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    tm.NewBoot();
    host::ResetKind end = tm.boot().Run([&] {
      ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
      EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_SUCCESS);
      EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_COUNTER), EFI_SUCCESS);
      tm.machine().IoWrite(0xCF9, 1, 0x06);  // the boot dies before it stops the counter
    });
    EXPECT_EQ(end, host::ResetKind::Warm);
    EXPECT_EQ((tm.CmosFlags() & FAILSAFE_FLAG_COUNTER) >> 1, (uint32_t)attempt);
  }
  tm.NewBoot();
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_TIMEOUT);
  EXPECT_EQ(tm.CmosFlags() & (FAILSAFE_FLAG_COUNTER | FAILSAFE_FLAG_FIRED_HIGH),
            FAILSAFE_FLAG_FIRED_HIGH);
}

class FailsafeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_.SetCmosFlags(0);
    tm_.NewBoot();
    ASSERT_EQ(tm_.StartHub(), EFI_SUCCESS);
  }
  TuningMachine tm_;
};

TEST_F(FailsafeTest, CounterStopsAtThreeAndStatusFiresIt) {
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_COUNTER), EFI_SUCCESS);
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_COUNTER), EFI_UNSUPPORTED);
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_GET_STATUS, TUNING_FAILSAFE_DEVICE_COUNTER), EFI_TIMEOUT);
  EXPECT_EQ(tm_.CmosFlags(), FAILSAFE_FLAG_FIRED_HIGH);
  // Clear on the counter answers EFI_UNSUPPORTED although it cleared the flags.
  tm_.SetCmosFlags(0xFF);
  EXPECT_EQ(FailsafeDeviceOperation(reinterpret_cast<TUNING_HUB *>(tm_.Hub()),
                                    TUNING_FAILSAFE_DEVICE_COUNTER, FAILSAFE_CLEAR, 0, nullptr),
            EFI_UNSUPPORTED);
  EXPECT_EQ(tm_.CmosFlags(), FAILSAFE_FLAG_FOREIGN | FAILSAFE_FLAG_RESET_PENDING);
}

TEST_F(FailsafeTest, DelayInMicrosecondsRewritesTheRequest) {
  host::PmTimer &timer = tm_.board().pm_timer();
  TUNING_FAILSAFE_REQUEST out{};
  uint32_t before = timer.Value();
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_DELAY, 0x800003E8, &out),
            EFI_SUCCESS);
  uint32_t ticks = timer.Value() - before;
  EXPECT_EQ(out.Value, 0x3E8u);
  EXPECT_GE(ticks, 3580u);
  EXPECT_LT(ticks, 3580u + 100);
  before = timer.Value();
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_DELAY, 2, &out),
            EFI_SUCCESS);
  EXPECT_EQ(out.Value, 2u);
  EXPECT_GE(timer.Value() - before, 7160u);
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_GET_STATUS, TUNING_FAILSAFE_DEVICE_DELAY), EFI_UNSUPPORTED);
}

TEST_F(FailsafeTest, StartOnAllArmsEveryWatchdogAndWaits) {
  host::TuningDevices &d = tm_.devices();
  uint32_t before = tm_.board().pm_timer().Value();
  uint64_t t0 = tm_.machine().Clock().NowNs();
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_ALL, 5000), EFI_SUCCESS);
  EXPECT_GE(tm_.board().pm_timer().Value() - before, 5000u * 3580);
  EXPECT_GE(tm_.machine().Clock().NowNs() - t0, 5000 * kMs);
  // The watchdogs got the wait plus the margin, so none reset the board inside the wait.
  EXPECT_EQ(tm_.machine().PendingReset(), host::ResetKind::None);
  EXPECT_EQ(d.sio_watchdog().Expiries(), 0u);
  EXPECT_TRUE(d.sio_watchdog().Running());
  EXPECT_TRUE(d.fch_watchdog().Running());
  EXPECT_TRUE(d.smbus_watchdog()->Running());
  EXPECT_TRUE(d.i2c_watchdogs()[0]->Running());
  EXPECT_TRUE(d.asf_watchdog()->Running());
  EXPECT_EQ(d.i2c_watchdogs()[0]->Peek(4), 0xA1);
  EXPECT_EQ(d.super_io().Peek(7, 0x73), (5000 + FAILSAFE_WAIT_MARGIN_MS) / 64);
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_STOP_DEVICE, TUNING_FAILSAFE_DEVICE_ALL), EFI_SUCCESS);
  EXPECT_FALSE(d.sio_watchdog().Running());
  EXPECT_FALSE(d.fch_watchdog().Running());
  EXPECT_FALSE(d.smbus_watchdog()->Running());
  EXPECT_FALSE(d.i2c_watchdogs()[0]->Running());
  EXPECT_FALSE(d.asf_watchdog()->Running());
}

TEST_F(FailsafeTest, SmbusDeviceCodes) {
  struct Case {
    uint32_t t;
    uint8_t code;
  } cases[] = {{0, 0x81}, {1999, 0x81}, {2000, 0x91}, {3999, 0x91}, {4000, 0xA1}, {8000, 0xB1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_SMBUS_WATCHDOG, c.t),
              EFI_SUCCESS);
    EXPECT_EQ(tm_.devices().i2c_watchdogs()[0]->Peek(4), c.code);
    EXPECT_EQ(tm_.devices().asf_watchdog()->Peek(4), c.code);
  }
}

TEST(FailsafeCountTest, WatchdogCountTables) {
  struct Case {
    uint32_t t;
    uint8_t smbus;
    uint32_t fch;
    uint8_t clock;
    uint16_t sio;
    uint8_t sio_mode;
  } cases[] = {
      {0, 1, 2, 0xC0, 2, 0x30},          {1, 1, 2, 0xC0, 2, 0x30},
      {127, 1, 2, 0xC0, 2, 0x30},        {299, 1, 2, 0xC0, 4, 0x30},
      {300, 1, 2, 0xC0, 4, 0x30},        {1001, 4, 3, 0xC2, 15, 0x30},
      {600, 2, 2, 0xC1, 9, 0x30},        {1000, 4, 2, 0xC2, 15, 0x30},
      {15000, 50, 16, 0xF1, 234, 0x30},  {15001, 51, 17, 0xF1, 15, 0x90},
      {19199, 63, 21, 0xFE, 19, 0x90},   {19500, 63, 21, 0xFF, 19, 0x90},
      {63000, 63, 64, 0xFF, 63, 0x90},   {63001, 63, 64, 0xFF, 63, 0x90},
      {0xFFFFFFFF, 63, 64, 0xFF, 0xFFFF, 0x90},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(SmbusWatchdogCount(c.t), c.smbus);
    EXPECT_EQ(FchWatchdogCount(c.t), c.fch);
    EXPECT_EQ(ClockWatchdogCount(c.t), c.clock);
    UINT8 mode = 0;
    EXPECT_EQ(SioWatchdogCount(c.t, &mode), c.sio);
    EXPECT_EQ(mode, c.sio_mode);
  }
}

TEST(FailsafeResetTest, ResetOnDemandUsesTheSuperIoWatchdog) {
  TuningMachine tm;
  tm.SetCmosFlags(0);
  tm.NewBoot();
  host::ResetKind end = tm.boot().Run([&] {
    ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
    FailsafeResetNow(reinterpret_cast<TUNING_HUB *>(tm.Hub()));
  });
  EXPECT_EQ(end, host::ResetKind::Watchdog);
  EXPECT_EQ(tm.devices().sio_watchdog().Expiries(), 1u);
}

TEST(FailsafeResetTest, ResetOnDemandWithoutSuperIoGoesThroughTheResetPort) {
  TuningMachine tm({.super_io = false});
  tm.SetCmosFlags(0);
  tm.NewBoot();
  uint64_t start = 0;
  host::ResetKind end = tm.boot().Run([&] {
    ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
    start = tm.machine().Clock().NowNs();
    FailsafeResetNow(reinterpret_cast<TUNING_HUB *>(tm.Hub()));
  });
  EXPECT_EQ(end, host::ResetKind::Warm);
  EXPECT_LT(tm.machine().Clock().NowNs() - start, 10 * kMs);  // no waiting for a watchdog
}

// CMOS that the hub never wrote reads as a clean state.
struct GarbageCase {
  const char *name;
  host::BoardOptions board;
};

class FailsafeGarbageTest : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(FailsafeGarbageTest, ReadsAsCleanState) {
  TuningMachine tm({}, GetParam().board);
  tm.NewBoot(Tuned());
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_GET_NOTICE), EFI_SUCCESS);
  EXPECT_EQ(tm.CmosFlags() & ~FAILSAFE_FLAG_FOREIGN, 0u);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_COUNTER), EFI_SUCCESS);
  EXPECT_EQ(tm.CmosFlags() & FAILSAFE_FLAG_COUNTER, 1u << 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cmos, FailsafeGarbageTest,
    ::testing::Values(GarbageCase{"NewBoard", {}},
                      GarbageCase{"BatteryLost1", {.battery_removed = true, .cmos_seed = 1}},
                      GarbageCase{"BatteryLost7", {.battery_removed = true, .cmos_seed = 7}},
                      GarbageCase{"BatteryLost99", {.battery_removed = true, .cmos_seed = 99}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuning_test

namespace tuning_test {
namespace {

// A clock generator's paged registers: register 0xFD holds the high byte of the 16-bit
// register number for the other 255.
class PagedClockChip final : public host::RegisterFileSlave {
 public:
  uint8_t &Reg(uint16_t reg) { return paged_[reg]; }
  unsigned PageWrites() const { return Writes(0xFD); }

 protected:
  void OnWrite(uint8_t reg, uint8_t value) override {
    if (reg != 0xFD) paged_[(uint16_t)(regs_[0xFD] << 8 | reg)] = value;
  }
  uint8_t OnRead(uint8_t reg) override {
    return reg == 0xFD ? regs_[0xFD] : paged_[(uint16_t)(regs_[0xFD] << 8 | reg)];
  }

 private:
  std::array<uint8_t, 0x10000> paged_{};
};

TEST_F(FailsafeTest, ClockWatchdogThroughPagedRegisters) {
  PagedClockChip clock;
  clock.Reg(9) = 0xF5;
  clock.Reg(704) = 0x04;
  tm_.devices().i2c0().Attach(0xD2, &clock);
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG, 150),
            EFI_SUCCESS);
  EXPECT_EQ(clock.Reg(9), 0x05);
  EXPECT_EQ(clock.Reg(704), 0x37);
  EXPECT_EQ(clock.Reg(709), 0xC0);  // the shortest count, not an underflow into 0xFF
  unsigned pages = clock.PageWrites();
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG, 30000),
            EFI_SUCCESS);
  EXPECT_EQ(clock.Reg(709), 0xFF);
  EXPECT_LE(clock.PageWrites() - pages, 3u);  // only when the page changes

  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_GET_STATUS, TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG), EFI_SUCCESS);
  clock.Reg(763) = 0x01;
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_GET_STATUS, TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG), EFI_TIMEOUT);
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_STOP_DEVICE, TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG), EFI_SUCCESS);
  EXPECT_EQ(clock.Reg(709), 0x00);
  tm_.devices().i2c0().Detach(0xD2);
  EXPECT_EQ(tm_.Failsafe(TUNING_FAILSAFE_GET_STATUS, TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG),
            EFI_UNSUPPORTED);
}

// Records the TPL at which each register write reaches it.
class TplProbeChip final : public host::RegisterFileSlave {
 public:
  std::vector<EFI_TPL> tpls;

 protected:
  void OnWrite(uint8_t reg, uint8_t value) override {
    tpls.push_back(host::Boot::Current()->Events().CurrentTpl());
  }
};

TEST(FailsafeTplTest, SlotsRunAboveNotifiesAndRestoreTheCallersTpl) {
  TuningMachine tm({.i2c_watchdog_addresses = {}, .asf_watchdog = false});
  tm.SetCmosFlags(0);
  tm.NewBoot();
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  TplProbeChip probe;
  tm.devices().asf().Attach(0x2A, &probe);
  EFI_BOOT_SERVICES *bs = tm.boot().BootServices();
  TUNING_HUB_PROTOCOL *hub = tm.Hub();
  TUNING_SUB_INTERFACE *sub = nullptr;
  ASSERT_EQ(hub->GetInterface(hub, &sub, TUNING_TYPE_FAILSAFE), EFI_SUCCESS);
  for (EFI_TPL caller : {TPL_APPLICATION, TPL_CALLBACK, TPL_HIGH_LEVEL}) {
    SCOPED_TRACE(caller);
    probe.tpls.clear();
    EFI_TPL old = bs->RaiseTPL(caller);
    TUNING_FAILSAFE_REQUEST request = {TUNING_FAILSAFE_DEVICE_SMBUS_WATCHDOG, 100};
    EXPECT_EQ(TUNING_SLOTS(sub)[TUNING_FAILSAFE_START_DEVICE](sub->Hub, &request), EFI_SUCCESS);
    EXPECT_EQ(tm.boot().Events().CurrentTpl(), caller);
    bs->RestoreTPL(old);
    ASSERT_FALSE(probe.tpls.empty());
    for (EFI_TPL tpl : probe.tpls) EXPECT_EQ(tpl, caller > TPL_NOTIFY ? caller : TPL_NOTIFY);
  }
  EXPECT_TRUE(tm.boot().Violations().empty());
}

}  // namespace
}  // namespace tuning_test

namespace tuning_test {
namespace {

TEST(FailsafeProbeTest, SignatureRecordsSortTheSmbusChips) {
  host::RegisterFileSlave unknown, later;
  unknown.Poke(7, 0x50);
  unknown.Poke(8, 0x02);  // record 1 wants 1 in the low nibble
  later.Poke(7, 0x50);
  later.Poke(8, 0xF1);
  TuningMachine tm({.smbus_watchdog_address = 0xD8, .fch_enable_address = 0});
  tm.devices().smbus().Attach(0xD2, &unknown);
  tm.devices().smbus().Attach(0xDC, &later);
  tm.SetCmosFlags(0);
  tm.NewBoot();
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  const TUNING_DEVICE_ENTRY *devices = reinterpret_cast<TUNING_HUB *>(tm.Hub())->Failsafe.Devices;
  EXPECT_EQ(devices[0].Presence, TUNING_DEVICE_PRESENT);  // the clock generator, on I2C
  EXPECT_EQ(devices[0].Address, 0xD2);
  EXPECT_EQ(devices[1].Presence, TUNING_DEVICE_PRESENT);  // the later of two matches
  EXPECT_EQ(devices[1].Address, 0xDC);
  EXPECT_EQ(devices[2].Presence, TUNING_DEVICE_ABSENT);
  EXPECT_EQ(devices[3].Presence, TUNING_DEVICE_ABSENT);
  EXPECT_EQ(devices[4].Presence, TUNING_DEVICE_PRESENT);
  EXPECT_EQ(devices[4].Address, 0xD2);
  EXPECT_EQ(later.Peek(6), 0x1A);  // the driver's init reached the chip in use only
  EXPECT_EQ(tm.devices().smbus_watchdog()->Peek(6), 0);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_START_DEVICE, TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG, 900),
            EFI_SUCCESS);
  EXPECT_EQ(later.Peek(9), 3 | 0x40);
  EXPECT_FALSE(tm.devices().fch_watchdog().Running());  // no chip enables the FCH driver
}

}  // namespace
}  // namespace tuning_test

namespace tuning_test {
namespace {

// --- real time over several boots --------------------------------------------------------

// The boot hangs: it waits on the library delay, kicking nothing, for a minute.
void Hang() {
  for (int ms = 0; ms < 60000; ++ms) MicroSecondDelay(1000);
}

struct HangCase {
  const char *name;
  uint32_t device;
  uint32_t t;
  uint64_t reset_ms;  // when the first watchdog the device arms resets the board
  bool seen;          // the next boot can read that it fired
};

class FailsafeHangTest : public ::testing::TestWithParam<HangCase> {};

TEST_P(FailsafeHangTest, WatchdogResetsAtItsTimeAndTheNextBootSeesFired) {
  const HangCase &c = GetParam();
  TuningMachine tm;
  tm.SetCmosFlags(0);
  tm.NewBoot(Tuned());
  uint64_t armed = 0;
  host::ResetKind end = tm.boot().Run([&] {
    ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
    armed = tm.machine().Clock().NowNs();
    ASSERT_EQ(tm.Failsafe(TUNING_FAILSAFE_START_DEVICE, c.device, c.t), EFI_SUCCESS);
    Hang();
  });
  ASSERT_EQ(end, host::ResetKind::Watchdog);
  uint64_t took = tm.machine().Clock().NowNs() - armed;
  // Counted from the arming write, which comes a few bus transfers after the call began.
  EXPECT_GE(took, c.reset_ms * kMs);
  EXPECT_LT(took, c.reset_ms * kMs + 30 * kMs);

  tm.NewBoot(Tuned());
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), c.seen ? EFI_TIMEOUT : EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_GET_NOTICE), c.seen ? EFI_TIMEOUT : EFI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FailsafeHangTest,
    ::testing::Values(
        // SMBus chip: ceil(3000 / 300) units of 300 ms (the FCH's 4 s comes later).
        HangCase{"BoardWatchdog", TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG, 3000, 3000, true},
        // Clock generator: (3000 / 300 - 1) + 1 units of 300 ms.
        HangCase{"ClockWatchdog", TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG, 3000, 3000, true},
        // Register-4 chips: code 0x91, 4 s.
        HangCase{"SmbusDevices", TUNING_FAILSAFE_DEVICE_SMBUS_WATCHDOG, 3000, 4000, true},
        // Everything, then the wait of 1 s: the first to expire is the Super I/O at
        // (1000 + 500) / 64 units of 64 ms. It has no status, the others were stopped by
        // its reset, and one counter step is not three: the next boot sees no failure.
        HangCase{"All", TUNING_FAILSAFE_DEVICE_ALL, 1000, 1472, false}),
    [](const auto &info) { return std::string(info.param.name); });

class FailsafeForcedResetTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FailsafeForcedResetTest, NextBootClearsEveryDeviceFirst) {
  TuningMachine tm;
  tm.SetCmosFlags(0);
  tm.NewBoot(Tuned());
  host::ResetKind end = tm.boot().Run([&] {
    ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
    ASSERT_EQ(tm.Failsafe(TUNING_FAILSAFE_FORCE_RESET, GetParam()), EFI_SUCCESS);
    Hang();
  });
  ASSERT_EQ(end, host::ResetKind::Watchdog);
  EXPECT_NE(tm.CmosFlags() & FAILSAFE_FLAG_RESET_PENDING, 0u);

  // The reset was asked for: not a failed boot, and nothing stays latched.
  tm.NewBoot(Tuned());
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_GET_NOTICE), EFI_SUCCESS);
  EXPECT_EQ(tm.CmosFlags(), 0u);
  host::TuningDevices &d = tm.devices();
  EXPECT_FALSE(d.fch_watchdog().Fired());
  EXPECT_EQ(d.clock_generator()->Reg(763) & 1, 0);
  EXPECT_EQ(d.smbus_watchdog()->Peek(9) & 0x80, 0);
  EXPECT_EQ(d.i2c_watchdogs()[0]->Peek(4) & 0x40, 0);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_GET_STATUS, TUNING_FAILSAFE_DEVICE_ALL), EFI_SUCCESS);
  // And the boot after it is a plain one too.
  tm.NewBoot(Tuned());
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  EXPECT_EQ(tm.Failsafe(TUNING_FAILSAFE_IS_ACTIVE), EFI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Devices, FailsafeForcedResetTest,
                         ::testing::Values(TUNING_FAILSAFE_DEVICE_SIO_WATCHDOG,
                                           TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG,
                                           TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG,
                                           TUNING_FAILSAFE_DEVICE_SMBUS_WATCHDOG,
                                           TUNING_FAILSAFE_DEVICE_ALL));

}  // namespace
}  // namespace tuning_test
