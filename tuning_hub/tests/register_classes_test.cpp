// The register-access classes against the device models: what reaches the voltage
// controller's pages, the PMIC's protected range registers, the SMBus regulators and the
// GPIO block, and what the shadows answer.
#include <gtest/gtest.h>

#include "register_classes.h"
#include "tuning_board.h"

namespace tuning_test {
namespace {

using namespace tuning_hub;

constexpr UINT32 kVoltageBehaviour = 0x80020, kLevelBehaviour = 0x80060;

class ClassTest : public ::testing::Test {
 protected:
  // The CMOS flags are cleared before the boot so that the hub starts without a fired failsafe.
  // Derived fixtures pass their devices here because the hub already meets them in this
  // constructor.
  explicit ClassTest(host::TuningDeviceOptions devices = {}) : tm_(devices) {
    tm_.SetCmosFlags(0);
    tm_.NewBoot();
    EXPECT_EQ(tm_.StartHub(), EFI_SUCCESS);
    hub_ = reinterpret_cast<TUNING_HUB *>(tm_.Hub());
  }

  // Makes Field the engine's current field of Kind.
  void Use(UINT32 kind, UINT32 behaviour, const TUNING_REGISTER_FIELD &field) {
    // The hub keeps a pointer to the field, and callers often pass a temporary, so the field is
    // copied into a member that outlives the call.
    field_ = field;
    hub_->Item.Kind = kind;
    hub_->Item.Behaviour = behaviour;
    hub_->Item.CurrentField = &field_;
    // Status and work flags left by an earlier field would change how the next one is read or
    // written.
    hub_->Item.FieldStatus = 0;
    hub_->Item.WorkFlags = 0;
  }
  // The field must belong to a class that has a table, because the lookup result is dereferenced
  // without a check.
  const TUNING_CLASS_TABLE &Class() {
    return *FindRegisterClass(field_.Flags & TUNING_FIELD_CLASS_MASK);
  }
  // Read fills the class's shadow from the device, Get decodes the shadow, Set changes it and
  // Write sends it out. A value changed on the device therefore shows in Get only after another
  // Read.
  EFI_STATUS Read() { return Class().Read(hub_); }
  UINT32 Get() {
    EXPECT_EQ(Class().Get(hub_), EFI_SUCCESS);
    return hub_->Item.FieldValue;
  }
  // The value travels through Item.FieldValue, the same member Get answers in, so a Set overwrites
  // the last value read.
  EFI_STATUS Set(UINT32 value) {
    hub_->Item.FieldValue = value;
    return Class().Set(hub_);
  }
  EFI_STATUS Write() { return Class().Write(hub_); }

  TuningMachine tm_;
  TUNING_HUB *hub_ = nullptr;
  TUNING_REGISTER_FIELD field_{};
};

TEST(ClassTableTest, UnknownClassesHaveNoTableAndFiveAndSixDoNothing) {
  for (UINT32 c : {0u, 1u, 3u, 7u, 21u, 25u, 63u}) EXPECT_EQ(FindRegisterClass(c), nullptr) << c;
  for (UINT32 c : {5u, 6u}) {
    const TUNING_CLASS_TABLE *t = FindRegisterClass(c);
    ASSERT_NE(t, nullptr);
    // The null hub shows that these two classes do not touch it.
    EXPECT_EQ(t->Read(nullptr), EFI_SUCCESS);
    EXPECT_EQ(t->Write(nullptr), EFI_SUCCESS);
  }
}

// --- voltage controller ---------------------------------------------------------------

constexpr TUNING_REGISTER_FIELD kCoreVoltage = {0xFE, TUNING_CLASS_VRM | 3u << 6, 0, 8, 0, 0x86, 0x0C};
// The two numbers after the flags are the first and last bit: 0 to 7 gives an 8-bit offset, and 0
// to 8 above a 9-bit code.
constexpr TUNING_REGISTER_FIELD kCoreOffset = {0xFE, TUNING_CLASS_VRM | 3u << 6 | TUNING_FIELD_OFFSET,
                                               0, 7, 0, 0x86, 0x0C};
// Address 0x87 is the same chip as 0x86; the odd address leads to page 4 instead of page 3. The
// last number, 0x13, is register 19.
constexpr TUNING_REGISTER_FIELD kSocLevel = {0xFE, TUNING_CLASS_VRM, 0, 4, 0, 0x87, 0x13};

class VrmTest : public ClassTest {
 protected:
  host::VoltageRegulator &vrm() { return *tm_.devices().voltage_regulator(); }
};

TEST_F(VrmTest, ManualCodeReachesItsPageAndThePageIsGivenBack) {
  // Page 7 belongs to neither rail, so finding it again proves that the hub restored the page and
  // did not just leave its own selected.
  vrm().SetPage(7);
  // Register 11 switches manual mode on, and registers 12 and 13 hold the low and high part of the
  // code.
  vrm().SetReg(3, 11, 1);
  vrm().SetReg(3, 12, 200);
  Use(2, kVoltageBehaviour, kCoreVoltage);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 200u);
  EXPECT_EQ(hub_->Item.FieldStatus & (TUNING_STATUS_MANUAL_A | TUNING_STATUS_MANUAL_B),
            TUNING_STATUS_MANUAL_A | TUNING_STATUS_MANUAL_B);
  EXPECT_EQ(vrm().Page(), 7);

  // A code above 255 makes both registers count: 0x105 becomes 0x05 in register 12 and 0x01 in
  // register 13.
  ASSERT_EQ(Set(0x105), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(vrm().Reg(3, 12), 0x05);
  EXPECT_EQ(vrm().Reg(3, 13), 0x01);
  EXPECT_EQ(vrm().Reg(3, 11), 1);
  EXPECT_EQ(vrm().Reg(4, 12), 0);  // the other rail's page is untouched
  EXPECT_EQ(vrm().Page(), 7);
  EXPECT_NE(hub_->Item.FieldStatus & TUNING_STATUS_SET, 0u);

  // The item's default returns the controller to its own setting.
  ASSERT_EQ(Read(), EFI_SUCCESS);
  // With the default marks set, the same value must not reach the controller as a manual code;
  // instead register 11 goes back to 0.
  hub_->Item.FieldStatus = TUNING_STATUS_DEFAULT_A | TUNING_STATUS_DEFAULT_B;
  ASSERT_EQ(Set(0x105), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(vrm().Reg(3, 11), 0);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  // With manual mode off, the old code in registers 12 and 13 no longer counts, and 131 is
  // answered together with the own-setting mark.
  EXPECT_EQ(Get(), 131u);
  EXPECT_NE(hub_->Item.FieldStatus & TUNING_STATUS_OWN_SETTING, 0u);
}

TEST_F(VrmTest, OffsetsAreSignedAndRefusedInManualMode) {
  vrm().SetReg(3, 11, 1);
  Use(3, kVoltageBehaviour, kCoreOffset);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  // Manual mode was on when the field was read, so an offset is refused until the ramp-end mark
  // allows leaving that mode.
  EXPECT_EQ(Set(68), EFI_UNSUPPORTED);
  hub_->Item.FieldStatus = TUNING_STATUS_RAMP_END;  // the ramp's last step may leave manual
  ASSERT_EQ(Set(68), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  // Codes are biased by 128: 68 - 128 = -60, which is 0xC4 as a signed byte.
  EXPECT_EQ(vrm().Reg(3, 8), 0xC4);  // -60
  EXPECT_EQ(vrm().Reg(3, 11), 0);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 68u);
  // Reading through a default function answers the fixed code.
  hub_->Item.WorkFlags = TUNING_WORK_DEFAULT_READ;
  // 128 is the biased form of a zero offset, answered although the shadow still holds 68.
  EXPECT_EQ(Get(), 128u);
  EXPECT_NE(hub_->Item.WorkFlags & TUNING_WORK_FIXED_CODE, 0u);
}

TEST_F(VrmTest, LevelIsAppliedOnTheOddDevicesPage) {
  Use(41, kLevelBehaviour, kSocLevel);
  // The field covers bits 0 to 4, so 0x25 reads as 5 and the bit above them is left out.
  vrm().SetReg(4, 19, 0x25);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 5u);
  ASSERT_EQ(Set(7), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  // The level must take effect on page 4 alone; page 3 is checked to catch a mix-up of the even
  // and odd address.
  EXPECT_EQ(vrm().AppliedLevel(4), 7);
  EXPECT_EQ(vrm().AppliedLevel(3), 0);
}

TEST_F(VrmTest, SilentControllerReadsZeroAndFailsTheWrite) {
  // With the chip gone, Read still succeeds and the mode register counts as 0. That means manual
  // mode is off, hence 131. The failure becomes visible at Write.
  tm_.devices().i2c0().Detach(0x86);
  Use(2, kVoltageBehaviour, kCoreVoltage);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 131u);
  ASSERT_EQ(Set(200), EFI_SUCCESS);
  EXPECT_EQ(Write(), EFI_DEVICE_ERROR);
}

// --- DDR5 PMIC ------------------------------------------------------------------------

constexpr UINT32 kVdd = 0x280020, kVddq = 0x480020, kVpp = 0x880020;
// The rail byte is the number of the rail's register in the PMIC, such as 0x21, and the field
// covers bits 0 to 7 of it.
constexpr TUNING_REGISTER_FIELD PmicField(UINT8 address, UINT8 rail) {
  return {0xFE, TUNING_CLASS_PMIC, 0, 7, 0, address, rail};
}

class PmicTest : public ClassTest {
 protected:
  PmicTest() : ClassTest({.pmic_addresses = {0x90, 0x92, 0x94}}) {
    // 0x92: a type 2 part; 0x94: a part whose maker's code is not in the hub's list.
    *tm_.devices().pmic(0x92) = host::Ddr5Pmic(0x3286, 0x10, 0x9473);
    *tm_.devices().pmic(0x94) = host::Ddr5Pmic(0x8A0C, 0x12, 0x1234);
    // This part will ignore writes to both range registers, which the locked-part test relies on.
    tm_.devices().pmic(0x94)->Protect(0x2B);
    tm_.devices().pmic(0x94)->Protect(0x6B);
    // The hub met the parts at start: the swapped ones are identified afresh.
    for (TUNING_PMIC_SHADOW &shadow : hub_->Item.Shadows.Pmic) shadow.TypeKnown = FALSE;
  }
  host::Ddr5Pmic &pmic(uint8_t a) { return *tm_.devices().pmic(a); }
};

TEST_F(PmicTest, HighRangeOfAType0PartNeedsTheUnlock) {
  // The code sits above bit 0: 0x51 is 81, and 81 / 2 gives code 40 with bit 0 set.
  pmic(0x90).Poke(0x21, 0x51);  // code 40, bit 0 kept
  Use(23, kVdd, PmicField(0x90, 0x21));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 40u);
  // The hub flag is added to the existing ones, and the status word is cleared, so both status
  // bits expected below come from this write.
  tm_.Hub()->SetHubFlags(tm_.Hub(), tm_.Hub()->GetHubFlags(tm_.Hub()) | TUNING_HUB_FLAG_OC_STATUS_BIT20);
  hub_->Oc.StatusWord = 0;
  // 150 does not fit in the seven bits above bit 0, so the part must be switched to its high range
  // through the protected registers 0x6B and 0x2B.
  ASSERT_EQ(Set(150), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(pmic(0x90).Peek(0x6B) & 0x80, 0x80);
  EXPECT_EQ(pmic(0x90).Peek(0x2B) & 0x20, 0x20);
  // No ignored write means that the unlock came before the first write to a protected register.
  EXPECT_EQ(pmic(0x90).IgnoredWrites(), 0u);
  EXPECT_FALSE(pmic(0x90).Unlocked());  // locked again afterwards
  EXPECT_EQ(hub_->Oc.StatusWord, TUNING_OC_STATUS_PMIC_RANGE | TUNING_OC_STATUS_BIT20);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 150u);
  EXPECT_NE(hub_->Item.FieldStatus & TUNING_STATUS_MANUAL_A, 0u);
  EXPECT_EQ(pmic(0x90).Peek(0x21) & 1, 1);

  // Back to the low range: the protected bits are cleared, the rail gets the plain code.
  ASSERT_EQ(Set(60), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(pmic(0x90).Peek(0x6B) & 0x80, 0);
  // The low range takes the plain code with bit 0 kept: 60 * 2 + 1 = 121.
  EXPECT_EQ(pmic(0x90).Peek(0x21), 60 * 2 + 1);
}

TEST_F(PmicTest, LockedPartIgnoresTheRangeAndTheWriteFails) {
  Use(25, kVdd, PmicField(0x94, 0x21));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  ASSERT_EQ(Set(150), EFI_SUCCESS);
  // The part drops the range bits without an error on the bus, so the hub must notice that they
  // did not hold.
  EXPECT_EQ(Write(), EFI_DEVICE_ERROR);
  EXPECT_EQ(pmic(0x94).Peek(0x6B), 0);
  // The rail register must stay untouched: a high-range code on a part still in its low range
  // would give another voltage.
  EXPECT_EQ(pmic(0x94).Peek(0x21), 0);
}

TEST_F(PmicTest, Type2HighRangeAddsTheRangeRegister) {
  pmic(0x92).Poke(0xA8, 170);
  pmic(0x92).Poke(0x21, 0x40);
  Use(24, kVdd, PmicField(0x92, 0x21));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  // With 170 in register 0xA8 the code is raised by 266: 0x40 / 2 = 32, and 32 + 266 = 298.
  EXPECT_EQ(Get(), 0x20u + 266u);
  ASSERT_EQ(Set(40), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  // Code 40 belongs to the low range, so 0xA8 goes back to 160 and the rail register gets 40 * 2 =
  // 80.
  EXPECT_EQ(pmic(0x92).Peek(0xA8), 160);
  EXPECT_EQ(pmic(0x92).Peek(0x21), 80);
}

TEST_F(PmicTest, VppKeepsBitZeroAndAbsentPartsTakeThePlainPath) {
  pmic(0x90).Poke(0x27, 0x81);
  Use(31, kVpp, PmicField(0x90, 0x27));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 0x40u);
  ASSERT_EQ(Set(0x30), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  // 0x81 gave code 0x40 with bit 0 set. The new code 0x30 becomes 0x60, and the kept bit makes it
  // 0x61.
  EXPECT_EQ(pmic(0x90).Peek(0x27), 0x61);

  // No device was created at 0x96, so the type lookup must say absent. Reading then gives 0 with
  // success, and the error appears at the write.
  EXPECT_EQ(PmicType(0x96), TUNING_PMIC_ABSENT);
  Use(30, kVddq, PmicField(0x96, 0x25));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 0u);
  ASSERT_EQ(Set(20), EFI_SUCCESS);
  EXPECT_EQ(Write(), EFI_DEVICE_ERROR);
}

TEST(PmicInitTest, FiredFailsafeStartsTheRecoveryOfType2And3Parts) {
  TuningMachine tm({.pmic_addresses = {0x90, 0x92}});
  *tm.devices().pmic(0x92) = host::Ddr5Pmic(0x3286, 0x20, 0x9473);  // type 3
  // Both failsafe bits are set before the boot, because the hub has to start with them for the
  // recovery path to be taken.
  tm.SetCmosFlags(3u << 4);
  tm.NewBoot();
  ASSERT_EQ(tm.StartHub(), EFI_SUCCESS);
  TUNING_HUB *hub = reinterpret_cast<TUNING_HUB *>(tm.Hub());
  ASSERT_EQ(gTuningPmicClass.Init(hub), EFI_SUCCESS);
  // The recovery writes 1 to register 0x3E of the type 3 part; the part at 0x90 must stay as it
  // was.
  EXPECT_EQ(tm.devices().pmic(0x92)->Peek(0x3E), 1);
  EXPECT_EQ(tm.devices().pmic(0x90)->Peek(0x3E), 0);
  // Shadows are ordered by address in steps of 2 from 0x90, so 0x92 is entry 1 and 0x94, where no
  // part exists, is entry 2.
  EXPECT_EQ(hub->Item.Shadows.Pmic[1].Type, 3);
  EXPECT_EQ(hub->Item.Shadows.Pmic[2].Type, TUNING_PMIC_ABSENT);
}

// --- SMBus regulators -----------------------------------------------------------------

constexpr TUNING_REGISTER_FIELD RegulatorField(UINT8 address, UINT8 channel) {
  // The channel is the register number on the chip, as the direct reads of the device models below
  // show.
  return {0xFE, TUNING_CLASS_SMBUS_REGULATOR, 0, 7, 0, address, channel};
}

TEST_F(ClassTest, RegulatorWritesGoOutAndReadBack) {
  host::SmbusWatchdogChip *i2c = tm_.devices().i2c_watchdogs()[0];  // at 0x20
  host::SmbusWatchdogChip *asf = tm_.devices().asf_watchdog();      // at 0x2A
  // This value differs from the 0x55 set later, so the final check can tell the chip's own content
  // from the written value.
  asf->Poke(1, 0x42);
  Use(9, 0x20, RegulatorField(0x20, 2));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  ASSERT_EQ(Set(0x33), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(i2c->Peek(2), 0x33);

  // Kind 14's register is only read back, never written.
  Use(14, 0x20, RegulatorField(0x2A, 1));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  ASSERT_EQ(Set(0x55), EFI_SUCCESS);
  // Write reports success but reads the register back instead of sending, so the shadow changes
  // from 0x55 to the chip's 0x42.
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(asf->Peek(1), 0x42);
  EXPECT_EQ(asf->Writes(1), 0u);
  EXPECT_EQ(Get(), 0x42u);

  // The same chip accepts a write for kind 22, so the exception belongs to kind 14 and not to the
  // address.
  Use(22, 0x20, RegulatorField(0x2A, 3));
  ASSERT_EQ(Set(0x17), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(asf->Peek(3), 0x17);
  // No regulator is served at 0x2C, so the class refuses at the first Read.
  Use(0, 0x20, RegulatorField(0x2C, 1));
  EXPECT_EQ(Read(), EFI_UNSUPPORTED);
}

// --- GPIO block -----------------------------------------------------------------------

class GpioBlockTest : public ClassTest {
 protected:
  // The block is mapped after the hub has started. Offset 0 holds the output enables, 4 the input
  // levels and 8 the output levels, one bit per line.
  GpioBlockTest() : block_(tm_.machine(), 0xFEC40000, 0x10) { block_.Map(); }
  uint32_t Reg(uint64_t offset) { return block_.Peek32(0xFEC40000 + offset); }
  host::FchRegisterWindow block_;
};

// The line number is split: its low byte is the register and its high byte the last member. Type 1
// is an output and type 0 an input.
constexpr TUNING_REGISTER_FIELD LineField(UINT16 line, UINT32 type) {
  return {(UINT8)line, TUNING_CLASS_GPIO_BLOCK | type << 6, 0, 0, 0, 0, (UINT8)(line >> 8)};
}

TEST_F(GpioBlockTest, OutputsFollowTheShadowAndLinesPast23AreIgnored) {
  Use(52, 0, LineField(7, 1));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  ASSERT_EQ(Set(1), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(Reg(0), 1u << 7);
  EXPECT_EQ(Reg(8), 1u << 7);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 1u);

  block_.Poke32(0xFEC40004, 1u << 3);
  Use(0, 0, LineField(3, 0));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 1u);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(Reg(0), 1u << 7);  // an input's enable bit stays clear

  for (UINT16 line : {24, 31, 0x107}) {
    block_.Poke32(0xFEC40000, 0);
    block_.Poke32(0xFEC40008, 0);
    Use(0, 0, LineField(line, 1));
    EXPECT_EQ(Read(), EFI_SUCCESS);
    EXPECT_EQ(Set(1), EFI_SUCCESS);
    EXPECT_EQ(Write(), EFI_SUCCESS);
    EXPECT_EQ(Reg(0), 0u) << line;
    EXPECT_EQ(Reg(8), 0u) << line;
  }
}

TEST_F(GpioBlockTest, InitSetsTheBoardLinesAndTheItemLines) {
  constexpr TUNING_REGISTER_FIELD kSwitch = LineField(2, 1), kInput = LineField(4, 0);
  constexpr TUNING_REGISTER_FIELD kLeftAlone = {5, TUNING_CLASS_GPIO_BLOCK, 0, 0, 0, 0, 0x01};
  const TUNING_REGISTER_FIELD *fields[] = {&kSwitch, &kInput, &kLeftAlone};
  hub_->Item.KindFields = fields;
  hub_->Item.KindFieldCount = 3;
  block_.Poke32(0xFEC40000, 1u << 4 | 1u << 5);
  block_.Poke32(0xFEC40004, 1u << 2);
  ASSERT_EQ(gTuningGpioBlockClass.Init(hub_), EFI_SUCCESS);
  EXPECT_EQ(Reg(0), 1u << 2 | 1u << 5 | 1u << 16 | 1u << 17);
  EXPECT_EQ(Reg(8) & (1u << 2), 1u << 2);  // the switch keeps the level it reads
  // The field list is a local array, so the hub's pointer to it is taken back before the test
  // ends.
  hub_->Item.KindFields = nullptr;
  hub_->Item.KindFieldCount = 0;
}

// --- FCH GPIO -------------------------------------------------------------------------

class FchGpioTest : public ClassTest {
 protected:
  // A pin has one 32-bit register, so 0x300 bytes cover pins 0 to 191, including those past 144
  // that the class must ignore.
  FchGpioTest() : pins_(tm_.machine(), 0xFED81500, 0x300) { pins_.Map(); }
  uint32_t Pin(uint32_t pin) { return pins_.Peek32(0xFED81500 + 4 * pin); }
  void SetPin(uint32_t pin, uint32_t v) { pins_.Poke32(0xFED81500 + 4 * pin, v); }
  host::FchRegisterWindow pins_;
};

constexpr TUNING_REGISTER_FIELD PinField(UINT8 pin, UINT32 type) {
  return {pin, TUNING_CLASS_FCH_GPIO | type << 6, 0, 0, 0, 0, 0};
}

TEST_F(FchGpioTest, OutputLevelsAndInputsAndPinsPast144) {
  // Bit 16 is the level seen at the pin. It is high while the output level in bit 22 is low, so
  // the two sources give different answers.
  SetPin(144, 0x00010000);
  Use(0, 0, PinField(144, 1));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 0u);  // an output reads its output level, not the pin
  ASSERT_EQ(Set(1), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  // A high output gets the enable in bit 23, the level in bit 22 and the pull-up in bit 20. A low
  // one swaps the pull-up for the pull-down in bit 21.
  EXPECT_EQ(Pin(144), 0x00010000u | 1u << 23 | 1u << 22 | 1u << 20);
  ASSERT_EQ(Set(0), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(Pin(144), 0x00010000u | 1u << 23 | 1u << 21);

  // The pin starts as an output, so the write of an input field has to clear the enable bit and
  // add the pull-up.
  SetPin(10, 1u << 23 | 1u << 16);
  Use(0, 0, PinField(10, 0));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 1u);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(Pin(10), 1u << 20 | 1u << 16);

  // These calls report success but change nothing: 145 is the first pin past the limit and 191 the
  // last one the window can show.
  for (UINT8 pin : {145, 150, 191}) {
    Use(0, 0, PinField(pin, 1));
    EXPECT_EQ(Read(), EFI_SUCCESS);
    EXPECT_EQ(Set(1), EFI_SUCCESS);
    EXPECT_EQ(Write(), EFI_SUCCESS);
    EXPECT_EQ(Pin(pin), 0u) << int(pin);
  }
}

TEST_F(FchGpioTest, InitProgramsTheBoardPinsTheirFunctionsAndTheItemPins) {
  // This signature is family 19h, model 61h, in the extended leaf.
  tm_.machine().SetCpuid(0x80000001, 0, {0x00A60F12, 0, 0, 0});
  tm_.devices().iomux().Poke8(0xFED80D00 + 90, 0x03);
  // The four configuration bits all start set, so the expected value also shows that the pull-down
  // in bit 21 is removed.
  SetPin(90, 0x00F00000);
  SetPin(12, 1u << 16);
  constexpr TUNING_REGISTER_FIELD kOut = PinField(12, 1), kIn = PinField(13, 0), kPast = PinField(200, 1);
  const TUNING_REGISTER_FIELD *fields[] = {&kOut, &kIn, &kPast};
  hub_->Item.KindFields = fields;
  hub_->Item.KindFieldCount = 3;
  ASSERT_EQ(gTuningFchGpioClass.Init(hub_), EFI_SUCCESS);
  // Pins 89 and 90 are not among the fields above, so their settings come from the board's list.
  // Pin 90 is also switched back to function 0.
  EXPECT_EQ(Pin(89), 1u << 20);                          // input with its pull-up
  EXPECT_EQ(Pin(90), 1u << 23 | 1u << 22 | 1u << 20);   // output, settings from the list
  EXPECT_EQ(tm_.devices().iomux().Peek8(0xFED80D00 + 90), 0);
  // The pin read high before it became an output, and it goes on driving high, so the line sees no
  // change of level.
  EXPECT_EQ(Pin(12), 1u << 16 | 1u << 23 | 1u << 22 | 1u << 20);  // drives what it reads
  EXPECT_EQ(Pin(13), 1u << 20);
  hub_->Item.KindFields = nullptr;
  hub_->Item.KindFieldCount = 0;
}

// --- first Super I/O GPIO ------------------------------------------------------------

// The simple-I/O data ports of the GPIO banks 1-8 (0xA00-0xA07).
class SimpleIoPorts final : public host::IoDevice {
 public:
  // One byte is answered whatever the width, and the port must lie within 0xA00 to 0xA07, as the
  // array has just eight entries.
  uint32_t IoRead(uint16_t port, unsigned width) override { return data[port - 0xA00]; }
  void IoWrite(uint16_t port, unsigned width, uint32_t value) override { data[port - 0xA00] = (uint8_t)value; }
  std::array<uint8_t, 8> data{};
};

class SioGpioTest : public ClassTest {
 protected:
  SioGpioTest() { tm_.machine().MapIo(0xA00, 0xA07, &ports_); }
  host::SuperIo &sio() { return tm_.devices().super_io(); }
  SimpleIoPorts ports_;
};

// The high digit of the pin is the bank and the low digit the bit: 0x87 is bit 7 of bank 8, at
// port 0xA07.
constexpr TUNING_REGISTER_FIELD SioField(UINT8 pin, UINT32 type, UINT32 extra = 0) {
  return {pin, TUNING_CLASS_SIO_GPIO | type << 6 | extra, 0, 0, 0, 0, 0};
}

TEST_F(SioGpioTest, OutputsSwitchesAndInvertedLevels) {
  ports_.data[7] = 0x01;
  Use(46, 0, SioField(0x87, 1));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 0u);
  ASSERT_EQ(Set(1), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  // Bit 0 was set before and must survive: 0x01 with bit 7 added is 0x81.
  EXPECT_EQ(ports_.data[7], 0x81);
  EXPECT_FALSE(sio().InConfig());

  // Bank 9 lives in configuration registers; an inverted switch moves the direction.
  sio().Poke(7, 0xD2, 0x01);
  Use(49, 0, SioField(0x93, 2));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 0u);
  ASSERT_EQ(Set(1), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  // Pin 0x93 is bit 3 of register 0xD2, so 0x01 becomes 0x09.
  EXPECT_EQ(sio().Peek(7, 0xD2), 0x09);
  EXPECT_EQ(Get(), 1u);

  // A level-inverted output reads back what was written.
  ports_.data[5] = 0xFF;
  Use(50, 0, SioField(0x66, 1, 1u << 18));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  ASSERT_EQ(Set(1), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  // Inverted, a logical 1 is a low level: bit 6 of 0xFF is cleared, which leaves 0xBF.
  EXPECT_EQ(ports_.data[5], 0xBF);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(Get(), 1u);

  // Refused are a pin type without a board row, a bank 0 that does not exist, bank A, and bit 8 of
  // a bank that ends at bit 7.
  for (TUNING_REGISTER_FIELD f : {SioField(0x87, 5), SioField(0x07, 1),
                                  SioField(0xA1, 1), SioField(0x88, 1)}) {
    Use(0, 0, f);
    EXPECT_EQ(Read(), EFI_UNSUPPORTED) << int(f.Register);
  }
}

TEST_F(SioGpioTest, InitSetsTheBaseThePinFunctionsAndTheInitialPins) {
  sio().Poke(3, 0x30, 0x01);
  // Starting with all bits set shows which ones the start clears: 0xFF becomes 0x5F, without bits
  // 7 and 5.
  sio().Poke(7, 0x29, 0xFF);
  constexpr TUNING_REGISTER_FIELD kOut = SioField(0x87, 1), kOther = SioField(0x85, 0);
  const TUNING_REGISTER_FIELD *fields[] = {&kOut, &kOther};
  hub_->Item.KindFields = fields;
  hub_->Item.KindFieldCount = 2;
  ASSERT_EQ(gTuningSioGpioClass.Init(hub_), EFI_SUCCESS);
  // The base address 0x0A00 is split over two registers and matches the ports mapped by the
  // fixture.
  EXPECT_EQ(sio().Peek(7, 0x62), 0x0A);
  EXPECT_EQ(sio().Peek(7, 0x63), 0x00);
  EXPECT_EQ(sio().Peek(3, 0x30), 0x00);
  EXPECT_EQ(sio().Peek(7, 0xE9) & 0x20, 0x20);
  EXPECT_EQ(sio().Peek(7, 0x2C) & 0x80, 0x80);
  EXPECT_EQ(sio().Peek(7, 0x29), 0x5F);  // the functions of the two item pins (0x81 is no item)
  // One bit per pin of bank 8: 0x80 for pin 0x87, 0x20 for 0x85 and 0x02 for 0x81 make 0xA2.
  EXPECT_EQ(sio().Peek(7, 0xCF), 0xA2);  // outputs 0x87, 0x85, 0x81
  EXPECT_EQ(sio().Peek(7, 0xBD) & 0x04, 0x04);  // 0x62: input with its pull-up
  EXPECT_EQ(sio().Peek(7, 0xCD) & 0x04, 0x00);
  EXPECT_FALSE(sio().InConfig());
  // The fields are locals of this test, so the hub must not keep pointing at them.
  hub_->Item.KindFields = nullptr;
  hub_->Item.KindFieldCount = 0;
}

// --- second Super I/O GPIO -----------------------------------------------------------

// The second chip's simple-I/O ports (0xA50-0xA57) and its extended window (index 0xA68,
// data 0xA69 into one byte per index).
class SecondChipPorts final : public host::IoDevice {
 public:
  uint32_t IoRead(uint16_t port, unsigned width) override {
    // The two window ports are handled first; as ordinary ports they would index far beyond the
    // eight data bytes.
    if (port == 0xA68) return index;
    if (port == 0xA69) return window[index];
    return data[port - 0xA50];
  }
  void IoWrite(uint16_t port, unsigned width, uint32_t value) override {
    // A write to the index port selects the byte that the next access to 0xA69 reaches. The index
    // is 8 bits wide, so it cannot leave the 256-byte window.
    if (port == 0xA68)
      index = (uint8_t)value;
    else if (port == 0xA69)
      window[index] = (uint8_t)value;
    else
      data[port - 0xA50] = (uint8_t)value;
  }
  std::array<uint8_t, 8> data{};
  std::array<uint8_t, 256> window{};
  uint8_t index = 0;
};

// The GPIO device's special register pair as the part answers it: 0xFC shows the status
// only once a select of 0x40 has settled for a millisecond.
class SpecialPair : public host::SioLogicalDevice {
 public:
  explicit SpecialPair(host::Machine &m) : machine_(m) {}
  void OnWrite(uint8_t reg, uint8_t value, std::array<uint8_t, 256> &regs) override {
    // Each write to the select register restarts the waiting time, whatever value is written.
    if (reg == 0xFE) selected_at_ = machine_.Clock().NowNs();
  }
  uint8_t OnRead(uint8_t reg, const std::array<uint8_t, 256> &regs) override {
    if (reg != 0xFC) return regs[reg];
    // The select must still be 0x40 at the time of the read, and 1000000 ns must have passed since
    // it was written. Reading too early gives 0 instead of 0x5A.
    bool settled = regs[0xFE] == 0x40 && machine_.Clock().NowNs() - selected_at_ >= 1000000;
    return settled ? 0x5A : 0x00;
  }
  host::Machine &machine_;
  uint64_t selected_at_ = 0;
};

TEST_F(SioGpioTest, SpecialPairReadsItsStatusAfterTheSelectSettlesAndWritesDataThenSelect) {
  SpecialPair pair(tm_.machine());
  sio().AttachLogicalDevice(7, &pair);
  // 0x12 stands for a select left by someone else; both Read and Write have to put it back.
  sio().Poke(7, 0xFE, 0x12);
  sio().Poke(7, 0xFD, 0x0C);
  // Bits 2 and 3 form the value, so 0x0C reads as 3 and writing 1 gives 0x04.
  TUNING_REGISTER_FIELD f = {0xFE, TUNING_CLASS_SIO_GPIO | 1u << 6, 2, 3, 0, 0, 0};
  Use(46, 0, f);
  ASSERT_EQ(Read(), EFI_SUCCESS);
  EXPECT_EQ(hub_->Item.Shadows.SioGpio[0].SpecialStatus, 0x5A);
  EXPECT_EQ(Get(), 3u);  // bits 2-3 of 0xFD
  EXPECT_EQ(sio().Peek(7, 0xFE), 0x12);  // the select is given back
  ASSERT_EQ(Set(1), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(sio().Peek(7, 0xFD), 0x04);
  EXPECT_EQ(sio().Peek(7, 0xFE), 0x12);
  // An alternate-function pin without a board row is not served.
  Use(46, 0, SioField(0x87, 5));
  EXPECT_EQ(Read(), EFI_UNSUPPORTED);
}

class Sio2GpioTest : public ClassTest {
 protected:
  // One device serves both port ranges, so a test can tell by its two arrays which way a pin was
  // written.
  Sio2GpioTest() {
    tm_.machine().MapIo(0xA50, 0xA57, &ports_);
    tm_.machine().MapIo(0xA68, 0xA69, &ports_);
  }
  host::SuperIo &sio2() { return tm_.devices().second_super_io(); }
  SecondChipPorts ports_;
};

constexpr TUNING_REGISTER_FIELD Sio2Field(UINT8 pin, UINT32 type, UINT32 extra = 0) {
  return {pin, TUNING_CLASS_SIO2_GPIO | type << 6 | extra, 0, 0, 0, 0, 0};
}

TEST_F(Sio2GpioTest, InitWithoutEntryKeyAndTheExtendedWindow) {
  // The count is taken before the start of the class so that an unwanted entry into the first
  // chip's configuration shows as a difference.
  unsigned entries = tm_.devices().super_io().Entries();
  sio2().Poke(0x10, 0x60, 0x0A);
  ASSERT_EQ(gTuningSio2GpioClass.Init(hub_), EFI_SUCCESS);
  EXPECT_EQ(sio2().Peek(7, 0x62), 0x0A);
  // The simple-I/O base is 0x0A50. The window base keeps its high byte 0x0A and gets the low byte
  // 0x68, which matches the index port.
  EXPECT_EQ(sio2().Peek(7, 0x63), 0x50);
  EXPECT_EQ(sio2().Peek(0x10, 0x60), 0x0A);
  EXPECT_EQ(sio2().Peek(0x10, 0x61), 0x68);
  EXPECT_EQ(tm_.devices().super_io().Entries(), entries);  // the first chip was not entered

  Use(0, 0, Sio2Field(0x23, 1));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  ASSERT_EQ(Set(1), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  // Pin 0x23 is bit 3 of bank 2, and banks count from 1, so it lands in the second data byte as
  // 0x08.
  EXPECT_EQ(ports_.data[1], 0x08);
  // Unlike the first chip, this one is still in configuration mode after the access.
  EXPECT_TRUE(sio2().InConfig());

  // Bit 21 of the flags sends the pin through the extended window: bit 5 of pin 0x45 appears as
  // 0x20 at index 0x34, while the port byte of bank 4 stays 0.
  Use(0, 0, Sio2Field(0x45, 1, 1u << 21));
  ASSERT_EQ(Read(), EFI_SUCCESS);
  ASSERT_EQ(Set(1), EFI_SUCCESS);
  ASSERT_EQ(Write(), EFI_SUCCESS);
  EXPECT_EQ(ports_.window[0x34], 0x20);
  EXPECT_EQ(ports_.data[3], 0x00);  // not through the simple-I/O port
}

}  // namespace
}  // namespace tuning_test
