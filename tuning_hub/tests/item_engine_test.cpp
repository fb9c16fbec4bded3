// The item engine against the device models: code <-> value over every range shape, the
// bounded write loop and its ramp, and the boot-time application of "Setup".
#include "hub_services_fixture.h"
#include "item_engine.h"
#include "oc_parameters.h"

namespace tuning_test {
namespace {

using namespace tuning_hub;

constexpr UINT32 kOffsetZero = 0x7FFFFFFF;

// A regulator that keeps every write it is given.
class RecordingRegulator : public host::RegisterFileSlave {
 public:
  std::vector<std::pair<uint8_t, uint8_t>> writes;

 protected:
  void OnWrite(uint8_t reg, uint8_t value) override { writes.push_back({reg, value}); }
};

class ItemEngineTest : public HubServicesTest {
 protected:
  static host::TuningDeviceOptions NoWatchdogAt0x20() {
    host::TuningDeviceOptions d = Devices();
    d.i2c_watchdog_addresses = {};
    return d;
  }
  ItemEngineTest() : HubServicesTest(NoWatchdogAt0x20()) { dev().i2c0().Attach(0x20, &regulator_); }
  host::VoltageRegulator &vrm() { return *dev().voltage_regulator(); }
  RecordingRegulator regulator_;
};

struct ReadCase {
  const char *shape;
  UINT32 kind;
  uint8_t code;  // what the hardware holds
  UINT32 value;
};

TEST_F(ItemEngineTest, CodesReadAsValuesOnEveryRangeShape) {
  Start();
  const ReadCase cases[] = {
      {"regulator lowest (non-monotonic codes)", 6, 138, 160000},
      {"regulator just below default", 6, 129, 178000},
      {"regulator default code 0", 6, 0, 180000},
      {"regulator highest", 6, 10, 200000},
  };
  for (const ReadCase &c : cases) {
    dev().asf_watchdog()->Poke(2, c.code);
    UINT32 v = 0;
    ASSERT_EQ(ReadItem(c.kind, &v), EFI_SUCCESS) << c.shape;
    EXPECT_EQ(v, c.value) << c.shape;
  }
  // Offset item: manual mode, register 8 signed, biased by 0x7FFFFFFF.
  vrm().SetReg(3, 11, 1);
  vrm().SetReg(3, 8, (uint8_t)-60);
  UINT32 v = 0;
  ASSERT_EQ(ReadItem(3, &v), EFI_SUCCESS);
  EXPECT_EQ(v, kOffsetZero - 30000);
  // Level enumeration: code 7 is level 1.
  vrm().SetReg(3, 19, 7);
  ASSERT_EQ(ReadItem(40, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 0x80000001u);
  // Kinds without a description.
  for (UINT32 kind : {0u, 1u, 5u, 42u, 45u, 61u}) EXPECT_EQ(ReadItem(kind, &v), EFI_UNSUPPORTED) << kind;
}

TEST_F(ItemEngineTest, InvertedOutputAndLevelsRoundTrip) {
  Start();
  UINT32 back = 0;
  EXPECT_EQ(WriteItem(49, 100000, &back), EFI_SUCCESS);
  EXPECT_EQ(back, 100000u);
  EXPECT_EQ(WriteItem(49, 110000, &back), EFI_SUCCESS);
  EXPECT_EQ(back, 110000u);
  EXPECT_EQ(WriteItem(40, 0x80000004u, &back), EFI_SUCCESS);
  EXPECT_EQ(back, 0x80000004u);
  EXPECT_EQ(vrm().Reg(3, 19) & 0x1F, 2);
}

TEST_F(ItemEngineTest, RampMovesInFiftyMillivoltStepsOnAWritableRegulator) {
  Start();
  regulator_.Poke(2, 0);  // 1.050 V
  regulator_.writes.clear();
  UINT32 back = 0;
  ASSERT_EQ(WriteItem(9, 121000, &back), EFI_SUCCESS);
  EXPECT_EQ(back, 121000u);
  std::vector<uint8_t> codes;
  for (auto [reg, value] : regulator_.writes)
    if (reg == 2) codes.push_back(value);
  // 1.09, 1.13, 1.17 (the grid value on the near side of each step), then 1.21 V.
  EXPECT_EQ(codes, (std::vector<uint8_t>{2, 4, 6, 8}));
  // Normal is the item's default.
  ASSERT_EQ(WriteItem(9, TUNING_ITEM_VALUE_NORMAL, &back), EFI_SUCCESS);
  EXPECT_EQ(back, 105000u);
  // With hub flag bit 6 the value goes in one step (to the controller's record).
  hub_->UpdateHubFlags(hub_, 0xFFFFFFFF, TUNING_HUB_FLAG_DIRECT_WRITES);
  regulator_.writes.clear();
  EXPECT_EQ(WriteItem(9, 121000), EFI_SUCCESS);
  EXPECT_TRUE(regulator_.writes.empty());
  EXPECT_EQ(Self()->Oc.OcovCount, 1u);
  EXPECT_EQ(Self()->Oc.Ocov[0].Value, 8);
}

TEST_F(ItemEngineTest, HardwareThatNeverTakesTheValueEndsTheWriteWithADeviceError) {
  Start();
  // Kind 14 is register 1 of the ASF regulator, which is only read back.
  dev().asf_watchdog()->Poke(1, 0);
  UINT32 back = 0;
  EXPECT_EQ(WriteItem(14, 130000, &back), EFI_DEVICE_ERROR);
  EXPECT_EQ(back, 110000u);  // the hardware's value
  EXPECT_EQ(dev().asf_watchdog()->Writes(1), 0u);
  // A regulator that stopped answering also ends the loop.
  regulator_.SetNak(true);
  EXPECT_NE(WriteItem(9, 121000), EFI_SUCCESS);
}

TEST_F(ItemEngineTest, X3dProcessorsTakeNoPositiveCoreOffset) {
  TuningPeiHobs hobs;
  hobs.main[TUNING_MAIN_OC_BLOCK0 + TUNING_OC_X3D] = 1;
  Start(true, hobs);
  TUNING_ITEM_VIEW view;
  ASSERT_EQ(ItemView(Self(), 3, &view), EFI_SUCCESS);
  EXPECT_EQ(view.Count, 2u + 61u);  // -0.300 V up to no offset
  vrm().SetReg(3, 11, 0);
  UINT32 back = 0;
  EXPECT_EQ(WriteItem(3, kOffsetZero + 5000, &back), EFI_SUCCESS);
  EXPECT_EQ(back, kOffsetZero);
}

struct ModeCase {
  UINT32 mode;
  bool kind9, kind22;
};

TEST_F(ItemEngineTest, ApplyAllItemsTakesTheKindsOfItsMode) {
  Put(321, 2, 2);  // kind 9: the first value, 0.810 V (code 140)
  Put(333, 2, 2);  // kind 22: 0.650 V (code 138)
  Start();
  const ModeCase cases[] = {{0xA55A0001, true, true}, {0xA55A0002, true, true}, {0xA55A0004, false, false},
                            {0xA55A0005, false, false}, {0, true, true}};
  for (const ModeCase &c : cases) {
    regulator_.Poke(2, 0);
    dev().asf_watchdog()->Poke(3, 0);
    regulator_.writes.clear();
    ASSERT_EQ(ApplyAll(c.mode), EFI_SUCCESS) << std::hex << c.mode;
    EXPECT_EQ(regulator_.Peek(2), c.kind9 ? 140 : 0) << std::hex << c.mode;
    EXPECT_EQ(dev().asf_watchdog()->Peek(3), c.kind22 ? 138 : 0) << std::hex << c.mode;
  }
  EXPECT_EQ(Self()->Failsafe.TunedValuesInUse, 1);
}

TEST_F(ItemEngineTest, AfterAFiredFailsafeTheStoredValuesGiveWayToAuto) {
  Put(321, 2, 2);
  tm_.SetCmosFlags(0x30);
  Start();
  regulator_.Poke(2, 5);
  ASSERT_EQ(ApplyAll(0xA55A0001), EFI_SUCCESS);
  EXPECT_EQ(regulator_.Peek(2), 0);  // the default, 1.050 V
}

TEST_F(ItemEngineTest, PmicAutoComesFromTheSelectedMemoryProfile) {
  Start();
  TUNING_HUB *h = Self();
  h->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE] = 1;
  TUNING_OC_PROFILE_FIELD vdd = {0, 0, 0, 0, 100, 125};  // 1.25 V
  std::memcpy(h->Oc.Block2 + TUNING_OC_BLOCK2_RECORD_SIZE, &vdd, sizeof vdd);
  ASSERT_EQ(ApplyAll(0xA55A0002), EFI_SUCCESS);
  EXPECT_EQ(dev().pmic(0x90)->Peek(0x21) >> 1, 90);  // code of 1.250 V
  // A profile field without divisor leaves the default.
  vdd.Divisor = 0;
  std::memcpy(h->Oc.Block2 + TUNING_OC_BLOCK2_RECORD_SIZE, &vdd, sizeof vdd);
  BOOLEAN unchanged = FALSE;
  for (auto &p : h->Item.PmicRecorded) p = FALSE;
  EXPECT_EQ(ItemAutoValue(h, 23, &unchanged), 110000u);
}

// PMIC Auto: the chosen profile's voltage, the user's override (block 6 with the override
// byte) before it, and the selected timing entries' VDD and VDDQ as floors.
TEST_F(ItemEngineTest, PmicAutoTakesProfileOverrideAndTheTimingTablesFloor) {
  Start();
  TUNING_HUB *h = Self();
  struct Case {
    UINT8 a, b;
    UINT32 profile_vdd;   // x 100000; 0: no profile
    UINT32 override_vdd;  // x 100000; 0: no override
    UINT32 kind, expected;
    bool unchanged;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 23, 110000, true},             // the default
      {1, 0, 0, 0, 23, 135000, false},            // DDR5-6000: 1.35 V
      {1, 2, 0, 0, 27, 145000, false},            // the higher of both tables (DDR5-7200: 1.45 V)
      {1, 0, 140000, 0, 23, 140000, false},       // a profile above the floor stays
      {1, 0, 125000, 0, 23, 135000, false},       // one below it rises
      {0, 0, 125000, 130000, 23, 130000, false},  // the override goes before the profile
      {1, 0, 0, 120000, 23, 135000, false},       // and still has the floor
      {2, 0, 0, 0, 31, 180000, true},             // VPP has no floor
  };
  for (const Case &c : cases) {
    h->Oc.Byte2249 = c.a;
    h->Oc.Bytes3368[TUNING_OC_BYTE_TIMING_B] = c.b;
    h->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE] = c.profile_vdd != 0 ? 1 : 0;
    h->Oc.Bytes3368[TUNING_OC_BYTE_MEMORY_OVERRIDE] = c.override_vdd != 0 ? 1 : 0;
    TUNING_OC_PROFILE_FIELD vdd = {0, 0, 0, 0, 100, (UINT32)(c.profile_vdd / 1000)};
    std::memcpy(h->Oc.Block2 + TUNING_OC_BLOCK2_RECORD_SIZE, &vdd, sizeof vdd);
    TUNING_OC_PROFILE_FIELD mine = {0, 0, 0, 0, 100, (UINT32)(c.override_vdd / 1000)};
    std::memcpy(h->Oc.Block6, &mine, sizeof mine);
    for (auto &p : h->Item.PmicRecorded) p = FALSE;
    BOOLEAN unchanged = FALSE;
    EXPECT_EQ(ItemAutoValue(h, c.kind, &unchanged), c.expected) << int(c.a) << "/" << int(c.b) << " " << c.kind;
    EXPECT_EQ(unchanged != FALSE, c.unchanged) << int(c.a) << "/" << int(c.b) << " " << c.kind;
  }
}

TEST_F(ItemEngineTest, WithoutSetupApplyAllItemsWritesNothing) {
  Start(false);
  regulator_.writes.clear();
  EXPECT_EQ(ApplyAll(0xA55A0002), EFI_UNSUPPORTED);
  EXPECT_TRUE(regulator_.writes.empty());
}

}  // namespace
}  // namespace tuning_test

namespace tuning_test {
namespace {

using namespace tuning_hub;

TEST_F(ItemEngineTest, PmicVoltagesRoundTripInBothRanges) {
  Start();
  for (UINT32 volts : {110000u, 140000u, 160000u, 165000u}) {
    UINT32 back = 0;
    EXPECT_EQ(WriteItem(23, volts, &back), EFI_SUCCESS) << volts;
    EXPECT_EQ(back, volts) << volts;
  }
  // The high range switched the part's range bits on and then off again.
  UINT32 back = 0;
  ASSERT_EQ(WriteItem(23, 120000, &back), EFI_SUCCESS);
  EXPECT_EQ(back, 120000u);
  EXPECT_EQ(dev().pmic(0x90)->Peek(0x6B) & 0x80, 0);
}

}  // namespace
}  // namespace tuning_test
