// The monitor against the environment-controller models (bank lock, tachometers over
// virtual time, scaled sensors), "VtSensorVarName" at boot, and the exported table.
#include "host/devices/fch_registers.h"
#include "host/memory.h"
#include "host/runtime.h"
#include "host/standins/ec_mmio_window.h"
#include "hub_services_fixture.h"
#include "item_engine.h"
#include "monitor.h"
#include "oc_parameters.h"
#include "setup_companion/companion_variables.h"

namespace tuning_test {
namespace {

using namespace tuning_hub;

constexpr uint64_t kMs = 1000000;

class MonitorTest : public HubServicesTest {
 protected:
  host::SioEnvironmentController &sio() { return dev().sio_environment(); }
  EFI_STATUS Read(UINT32 id, TUNING_MONITOR_REQUEST *r) {
    *r = {id, 0, 0, 0, 0};
    return Monitor(TUNING_MONITOR_READ, *r);
  }
  void WriteSensor(const std::vector<uint8_t> &bytes) {
    ASSERT_EQ(tm_.boot().RuntimeServices()->SetVariable(const_cast<CHAR16 *>(u"VtSensorVarName"),
                                                        const_cast<EFI_GUID *>(&gSensorVariableGuid), 7,
                                                        bytes.size(), const_cast<uint8_t *>(bytes.data())),
              EFI_SUCCESS);
  }
  EFI_STATUS ApplySensor() { return hub_->Monitor.Slot[TUNING_MONITOR_APPLY_SENSOR_VARIABLE](hub_, nullptr); }
};

TEST_F(MonitorTest, FanSpeedsFollowTheTachometerCount) {
  Start();
  TUNING_MONITOR_REQUEST r;
  // Item 35 is the first controller's fan 0: a fan of 1000 rpm at full manual duty (count 675).
  sio().Fan(0).SetMaxRpm(1000);
  sio().SetManualDuty(0, 127);
  tm_.machine().Clock().Advance(10000 * kMs);
  ASSERT_EQ(Read(35, &r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 1000u);
  EXPECT_EQ(r.Divisor, 1u);
  sio().Fan(0).SetStopped(tm_.machine().Clock(), true);  // count 0xFFFF once it stands
  tm_.machine().Clock().Advance(10000 * kMs);
  ASSERT_EQ(Read(35, &r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 0u);
  sio().Fan(0).SetConnected(false);  // count 0
  ASSERT_EQ(Read(35, &r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 0u);
  EXPECT_EQ(Read(4, &r), EFI_UNSUPPORTED);
}

TEST_F(MonitorTest, ADutyChangeMovesTheFanWithItsTimeConstant) {
  Start();
  TUNING_MONITOR_REQUEST w = {106, 0, 20, 0, 0};  // the first controller's fan 1 duty
  sio().SetManualDuty(1, 127);
  tm_.machine().Clock().Advance(5000 * kMs);
  ASSERT_EQ(Monitor(TUNING_MONITOR_WRITE, w), EFI_SUCCESS);
  EXPECT_EQ(sio().Reg(0x42), 20);
  EXPECT_EQ(sio().Reg(0x43), 0x80);  // below 127 on channel 1
  TUNING_MONITOR_REQUEST r;
  ASSERT_EQ(Read(36, &r), EFI_SUCCESS);
  uint64_t soon = r.Value;
  tm_.machine().Clock().Advance(5000 * kMs);
  ASSERT_EQ(Read(36, &r), EFI_SUCCESS);
  EXPECT_GT(soon, r.Value + 1000);  // still slowing at first, settled later
  EXPECT_NEAR((double)r.Value, 2700.0 * 20 / 127, 5);
}

TEST_F(MonitorTest, VoltagesAndTemperaturesCarryTheirScalers) {
  Start();
  TUNING_MONITOR_REQUEST r;
  sio().SetVoltage(2, 100100);  // 1.001 V at the pin
  ASSERT_EQ(Read(5, &r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 1101100u);  // x 11
  EXPECT_EQ(r.Divisor, 100000u);
  sio().SetTemperature(2, 47);
  ASSERT_EQ(Read(20, &r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 470u);
  EXPECT_EQ(r.Divisor, 10u);
  dev().ec_environment().SetVoltage(1, 20000);  // item 2: x 1.649 x 3
  ASSERT_EQ(Read(2, &r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 20000ull * 16490 / 10000 * 3);
  // The core voltage (item 0, x 3): a 1.25 V rail behind its 1:3 divider reads in 30 mV steps.
  dev().ec_environment().SetVoltage(0, 125000 / 3);
  ASSERT_EQ(Read(0, &r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 123000u);
  EXPECT_EQ(Read(22, &r), EFI_UNSUPPORTED);  // channel 3 has no reading
}

TEST_F(MonitorTest, TheBankLockIsWaitedForAndItsRefusalReported) {
  Start();
  TUNING_MONITOR_REQUEST r;
  sio().SetGrantDelayUs(10000);  // late, inside the 24 ms the hub waits
  uint64_t before = tm_.machine().Clock().NowNs();
  EXPECT_EQ(Read(20, &r), EFI_SUCCESS);
  EXPECT_GE(tm_.machine().Clock().NowNs() - before, 10 * kMs);
  EXPECT_FALSE(sio().BankHeld());  // given back
  sio().NeverGrant();
  before = tm_.machine().Clock().NowNs();
  EXPECT_EQ(Read(20, &r), EFI_DEVICE_ERROR);
  uint64_t waited = tm_.machine().Clock().NowNs() - before;
  EXPECT_GE(waited, 24 * kMs);
  EXPECT_LT(waited, 100 * kMs);
  TUNING_MONITOR_REQUEST w = {105, 0, 20, 0, 0};
  sio().SetReg(0x40, 0);
  EXPECT_EQ(Monitor(TUNING_MONITOR_WRITE, w), EFI_DEVICE_ERROR);
  EXPECT_EQ(sio().Reg(0x40), 0);
}

TEST_F(MonitorTest, SensorVariableDrivesFansAndOutputs) {
  Start();
  std::vector<uint8_t> s(SENSOR_VARIABLE_SIZE, 0);
  const size_t f = 10 + 45 * 5;  // fan 5: control item 83 on the first controller, channel 2
  s[f] = 2;  // the values below
  s[f + 1] = 0x11, s[f + 2] = 0x22, s[f + 3] = 0x33, s[f + 4] = 0x44;
  s[f + 5] = 0xA8, s[f + 6] = 0x00;
  s[556] = 50;  // item 105: duty of channel 0
  s[582] = 2;   // fan 5's output: kind 56 on
  WriteSensor(s);
  unsigned writes = 0;
  tm_.boot().Runtime().OnVariableWritten(
      [&](const std::u16string &name, const EFI_GUID &, uint32_t, size_t) { writes += name == u"VtSensorVarName"; });
  ASSERT_EQ(ApplySensor(), EFI_SUCCESS);
  EXPECT_EQ(sio().Reg(0x110), 0x11);
  EXPECT_EQ(sio().Reg(0x113), 0x44);
  EXPECT_EQ(sio().Reg(0x114) & 0x1F, 0xA8 >> 3);
  EXPECT_EQ(sio().Reg(0x40), 50);
  UINT32 line = 0;
  ASSERT_EQ(ReadItem(56, &line), EFI_SUCCESS);
  EXPECT_EQ(line, 1u);
  EXPECT_EQ(writes, 1u);  // the tag went in once
  Self()->Monitor.SensorTagged = FALSE;
  ASSERT_EQ(ApplySensor(), EFI_SUCCESS);
  EXPECT_EQ(writes, 1u);  // unchanged: not written again
  // A short variable is read only as far as it goes.
  WriteSensor(std::vector<uint8_t>(40, 3));
  Self()->Monitor.SensorTagged = FALSE;
  EXPECT_EQ(ApplySensor(), EFI_SUCCESS);
}

TEST_F(MonitorTest, OutputByteZeroReleasesADrivenLineAfterItsWait) {
  host::FchRegisterWindow block(tm_.machine(), 0xFEC40000, 0x10);  // the 24-line GPIO block
  block.Map();
  Start();
  ASSERT_EQ(WriteItem(51, 1), EFI_SUCCESS);  // line 0 driven high
  std::vector<uint8_t> s(SENSOR_VARIABLE_SIZE, 0);
  s[10] = 3;  // fan 0 off; its output byte (573) is 0: release
  WriteSensor(s);
  uint64_t before = tm_.machine().Clock().NowNs();
  ASSERT_EQ(ApplySensor(), EFI_SUCCESS);
  uint64_t took = tm_.machine().Clock().NowNs() - before;
  // The eight fan lines were driven since the block's set-up: each waits once.
  EXPECT_GE(took, 800 * kMs);
  EXPECT_LT(took, 900 * kMs);
  EXPECT_EQ(block.Peek8(0xFEC40000), 0u);
  // Released lines need no second wait.
  before = tm_.machine().Clock().NowNs();
  ASSERT_EQ(ApplySensor(), EFI_SUCCESS);
  EXPECT_LT(tm_.machine().Clock().NowNs() - before, 100 * kMs);
}

// --- exported table ----------------------------------------------------------------------

class ExportTest : public HubServicesTest {
 protected:
  UINT32 Address() {
    UINT32 a = 0xFFFFFFFF;
    UINTN size = sizeof a;
    UINT32 attributes = 0;
    EFI_STATUS s = tm_.boot().RuntimeServices()->GetVariable(const_cast<CHAR16 *>(u"VeloraSetupAddress"),
                                                             const_cast<EFI_GUID *>(&gTuningExportVariableGuid),
                                                             &attributes, &size, &a);
    return s == EFI_SUCCESS ? a : 0xDEADBEEF;
  }
  EFI_STATUS Export() { return hub_->Item.Slot[TUNING_ITEM_EXPORT_TABLE](hub_, nullptr); }
};

TEST_F(ExportTest, TableIsSelfDescribingAndSumsToZero) {
  TuningPeiHobs hobs;
  hobs.main[TUNING_MAIN_OC_BLOCK0 + TUNING_OC_FEATURE_BYTE] = 1;
  setup_[460] = 4;                // LED mode
  Put(307, 0, 2);                 // kind 2: Auto
  Put(309, 1, 2);                 // kind 3: Normal
  Start(true, hobs);
  ASSERT_EQ(Export(), EFI_SUCCESS);
  UINT32 address = Address();
  ASSERT_NE(address, 0u);
  ASSERT_NE(address, 0xDEADBEEFu);
  const uint8_t *t = reinterpret_cast<const uint8_t *>((uintptr_t)address);
  EXPECT_EQ(std::memcmp(t, "$QJSETUP", 8), 0);
  uint16_t length = (uint16_t)(t[8] | t[9] << 8);
  uint16_t records = (uint16_t)(t[16] | t[17] << 8);
  EXPECT_EQ(records, 15);
  EXPECT_EQ(t[10], 0x20);
  auto found = tm_.boot().Memory().Find(t);
  ASSERT_TRUE(found.has_value());
  size_t allocation = length - 32 + 6144;
  uint8_t sum = 0;
  for (size_t i = 0; i < allocation; ++i) sum = (uint8_t)(sum + t[i]);
  EXPECT_EQ(sum, 0);
  // Walk the records; they end 200 zero bytes before the length.
  size_t at = 32;
  std::vector<uint32_t> ids;
  for (int n = 0; n < records; ++n) {
    uint32_t id, len, current;
    std::memcpy(&id, t + at + 8, 4);
    std::memcpy(&current, t + at + 20, 4);
    std::memcpy(&len, t + at + 24, 4);
    ids.push_back(id & 0xFFFF);
    if ((id & 0xFFFF) == 30) {
      // Golden record of the LED mode: key 0, options, six texts, current 4.
      const uint8_t head[] = {0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0x10, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
      EXPECT_EQ(std::memcmp(t + at, head, sizeof head), 0);
      const uint32_t options = 4 + 6 * 4 + (2 * (3 + 10 + 11 + 11 + 10 + 12) + 6 * 4);
      EXPECT_EQ(len, 40u + 16u + options);
      uint32_t block;
      std::memcpy(&block, t + at + 56, 4);
      EXPECT_EQ(block, options);
      EXPECT_EQ(std::memcmp(t + at + 64, u"OFF", 6), 0);
    }
    if ((id & 0xFFFF) == 16) {  // Auto
      EXPECT_EQ(current, 0u);
    }
    if ((id & 0xFFFF) == 18) {  // Normal
      EXPECT_EQ(current, 1u);
    }
    at += len;
  }
  EXPECT_EQ(at + 200, (size_t)length);
  for (size_t i = at; i < length; ++i) ASSERT_EQ(t[i], 0) << i;
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 9, 10, 11, 22, 16, 18, 17, 15, 30, 38, 58, 59}));
  // Built again: same memory, the variable untouched.
  unsigned writes = 0;
  tm_.boot().Runtime().OnVariableWritten(
      [&](const std::u16string &, const EFI_GUID &, uint32_t, size_t) { ++writes; });
  ASSERT_EQ(Export(), EFI_SUCCESS);
  EXPECT_EQ(Address(), address);
  EXPECT_EQ(writes, 0u);
}

// A new board has no "Setup" until the setup program stores it: the table is built without
// records, and the log says why without calling it an error.
TEST_F(ExportTest, WithoutSetupTheTableIsEmptyAndNoErrorIsLogged) {
  Start(false);
  tm_.machine().ClearDebugLog();
  ASSERT_EQ(Export(), EFI_SUCCESS);
  const UINT32 address = Address();
  ASSERT_NE(address, 0u);
  ASSERT_NE(address, 0xDEADBEEFu);
  const uint8_t *t = reinterpret_cast<const uint8_t *>((uintptr_t)address);
  EXPECT_EQ(t[16] | t[17] << 8, 0);  // records
  EXPECT_EQ(t[8] | t[9] << 8, 32 + 200);
  EXPECT_EQ(tm_.machine().DebugErrorLog(), "");
  EXPECT_NE(tm_.machine().DebugLog().find("no records: no \"Setup\" yet"), std::string::npos) << tm_.machine().DebugLog();
}

TEST_F(ExportTest, AllocationFailuresLeaveNoTableBehind) {
  Start();
  // The scratch buffer: nothing built, no variable.
  tm_.boot().Memory().FailAllocation(1);
  ASSERT_EQ(Export(), EFI_SUCCESS);
  EXPECT_EQ(Address(), 0xDEADBEEFu);
  // The table itself: the variable says 0. (Scratch, "Setup" reads, then the table.)
  for (uint64_t nth = 2; nth < 40; ++nth) {
    tm_.boot().Memory().FailAllocation(nth, true);
    ASSERT_EQ(Export(), EFI_SUCCESS);
    tm_.boot().Memory().FailAllocation(0);
    if (Address() == 0) return;
  }
  ADD_FAILURE() << "the table allocation never failed";
}

}  // namespace
}  // namespace tuning_test
