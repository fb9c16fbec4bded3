// The board's tuning items: kinds, their register fields, value ranges and setup
// questions. Values are volts x 100000; offsets are biased by 0x7FFFFFFF, levels by
// 0x80000000.
#include "item_engine.h"
#include "oc_parameters.h"
#include "register_classes.h"

namespace tuning_hub {
namespace {

// Builds the constant description of the board's tuning items, one kind per item, as layers of
// tables joined by pointers. A kind names a list of variants, a list of register fields and, for
// voltages and levels, a setup question. A variant pairs a probe with a value description, and
// that holds a default and the ranges turning values into register codes. Apart from the probes,
// which ask the hub about the processor, it is all compile-time data. The lists carry their own
// end markers, so a lost terminator would send a reader past the array.
constexpr UINT32 V(UINT32 MilliVolts) { return MilliVolts * 100; }
// The type sits in bits 6 and 7 and is ORed onto the class and flags of a field, so those must
// leave both bits free.
constexpr UINT32 TYPE_SWITCH = 1u << 6, TYPE_INVERTED = 2u << 6, TYPE_RAMPED = 3u << 6;
// Goes into the last member of a closing row, where live rows hold 1 or -1. A zero value cannot
// mark the end, because mSwitchRanges opens with a live row whose value is 0.
constexpr UINT32 END_CODE = 0;

// Lets an item with a single variant use the same probe list as the items that depend on the
// processor.
EFI_STATUS ProbeAlways(TUNING_HUB *Hub, UINT32 Kind) { return EFI_SUCCESS; }
EFI_STATUS ProbeX3d(TUNING_HUB *Hub, UINT32 Kind) {
  return OcIsX3d(Hub) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
// Exact complement of ProbeX3d, so one of the two variants in mV3 matches on either processor
// type.
EFI_STATUS ProbeNotX3d(TUNING_HUB *Hub, UINT32 Kind) {
  return OcIsX3d(Hub) ? EFI_UNSUPPORTED : EFI_SUCCESS;
}
// Both ends count: codes 2 to 5 are late, while 0, 1 and anything above 5 fall to the early
// variant and its lower voltage ceiling.
BOOLEAN LateGeneration(TUNING_HUB *Hub) {
  UINT8 G = OcGenerationCode(Hub);
  return G >= 2 && G <= 5;
}
EFI_STATUS ProbeLateGeneration(TUNING_HUB *Hub, UINT32 Kind) {
  return LateGeneration(Hub) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
EFI_STATUS ProbeEarlyGeneration(TUNING_HUB *Hub, UINT32 Kind) {
  return LateGeneration(Hub) ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

// Offset regulators: code 0 is the part's default, 1..n above it, 129.. below it (the
// lowest value has the highest code).
struct REGULATOR_RANGES {
  // A function cannot return a bare array, so the struct carries it: below default, default, above
  // default, end row.
  TUNING_VALUE_RANGE R[4];
};
// LowMv and HighMv must lie whole steps away from DefaultMv, since the divisions drop a remainder
// and the end codes would then miss the stated limits.
constexpr REGULATOR_RANGES Regulator(UINT32 LowMv, UINT32 DefaultMv, UINT32 HighMv, UINT32 StepMv) {
  UINT32 Below = (DefaultMv - LowMv) / StepMv, Above = (HighMv - DefaultMv) / StepMv;
  INT32 Step = (INT32)V(StepMv);
  // The direction -1 makes codes fall while the voltage rises: for 1600, 1800, 2000 and 20, 1.600
  // V is code 138 and 1.780 V is code 129.
  return {{{V(LowMv), Step, 128 + Below, 129, -1},
           {V(DefaultMv), Step, 0, 0, 1},
           {V(DefaultMv + StepMv), Step, 1, Above, 1},
           {0, 0, 0, 0, END_CODE}}};
}

constexpr REGULATOR_RANGES mRanges6 = Regulator(1600, 1800, 2000, 20);
constexpr REGULATOR_RANGES mRanges9 = Regulator(810, 1050, 1210, 20);
constexpr REGULATOR_RANGES mRanges14 = Regulator(1000, 1100, 1400, 10);
// Late generations reach 1.550 V, 45 steps above the default, where mRanges14 stops at 1.400 V
// with code 30. The part below the default is the same.
constexpr REGULATOR_RANGES mRanges14Late = Regulator(1000, 1100, 1550, 10);
constexpr REGULATOR_RANGES mRanges22 = Regulator(650, 750, 950, 10);
constexpr REGULATOR_RANGES mRanges36 = Regulator(1500, 1800, 2000, 20);
// Steps of 10 mV give 25 codes below the default, so 0.800 V is code 153 and 1.200 V is code 15.
constexpr REGULATOR_RANGES mRanges38 = Regulator(800, 1050, 1200, 10);
// Pins the code layout at compile time: ten 20 mV steps each way put 1.600 V at 138 and 2.000 V at
// 10.
static_assert(mRanges6.R[0].FirstCode == 138 && mRanges6.R[2].LastCode == 10);

// 150 steps of 5 mV reach 1.550 V at code 261; the default 1.050 V is code 161. Codes above 255
// need the ninth bit that mF2 provides.
constexpr TUNING_VALUE_RANGE mCoreRanges[] = {{V(800), 500, 111, 261, 1}, {0, 0, 0, 0, END_CODE}};
// Same code scale as the core, but it stops at code 211, which is 1.300 V.
constexpr TUNING_VALUE_RANGE mSocRanges[] = {{V(800), 500, 111, 211, 1}, {0, 0, 0, 0, END_CODE}};
// No offset is code 128, 60 steps of 5 mV above the lowest code 68, and code 188 is +0.300 V.
constexpr TUNING_VALUE_RANGE mCoreOffsetRanges[] = {
    {TUNING_ITEM_OFFSET_ZERO - V(300), 500, 68, 188, 1}, {0, 0, 0, 0, END_CODE}};
// X3D processors take no positive offset: -0.300 V up to no offset.
constexpr TUNING_VALUE_RANGE mCoreOffsetX3dRanges[] = {
    {TUNING_ITEM_OFFSET_ZERO - V(300), 500, 68, 128, 1}, {0, 0, 0, 0, END_CODE}};
// Reaches only +0.100 V: code 148 is 20 steps above the zero code 128.
constexpr TUNING_VALUE_RANGE mSocOffsetRanges[] = {
    {TUNING_ITEM_OFFSET_ZERO - V(300), 500, 68, 148, 1}, {0, 0, 0, 0, END_CODE}};
// Levels 0 to 5 become codes 10, 7, 6, 5, 2 and 1. The codes are not evenly spaced, so each level
// needs its own one-value range.
constexpr TUNING_VALUE_RANGE mLevelRanges[] = {
    {TUNING_ITEM_ENUM_BASE + 0, 1, 10, 10, 1}, {TUNING_ITEM_ENUM_BASE + 1, 1, 7, 7, 1},
    {TUNING_ITEM_ENUM_BASE + 2, 1, 6, 6, 1},   {TUNING_ITEM_ENUM_BASE + 3, 1, 5, 5, 1},
    {TUNING_ITEM_ENUM_BASE + 4, 1, 2, 2, 1},   {TUNING_ITEM_ENUM_BASE + 5, 1, 1, 1, 1},
    {0, 0, 0, 0, END_CODE}};
// Code 20 is 0.900 V and code 170 is 1.650 V; the 1.100 V default lies 40 steps up, at code 60.
constexpr TUNING_VALUE_RANGE mPmicRanges[] = {{V(900), 500, 20, 170, 1}, {0, 0, 0, 0, END_CODE}};
// Starts at code 0 for 1.500 V and ends at code 100 for 2.000 V, with the 1.800 V default at code
// 60.
constexpr TUNING_VALUE_RANGE mPmicVppRanges[] = {{V(1500), 500, 0, 100, 1}, {0, 0, 0, 0, END_CODE}};
constexpr TUNING_VALUE_RANGE mSwitchRanges[] = {{0, 1, 0, 1, 1}, {0, 0, 0, 0, END_CODE}};
// The inverted output: code 0 is 1.100 V, code 1 1.000 V.
constexpr TUNING_VALUE_RANGE mInvertedRanges[] = {{V(1100), -(INT32)V(100), 0, 1, 1},
                                                  {0, 0, 0, 0, END_CODE}};

// The default is given in hub units and not as a code. For the regulators it must equal the
// DefaultMv of their ranges so that it maps to code 0.
#define VALUE(Name, Default, Ranges) constexpr TUNING_VALUE_DESC Name = {Default, Ranges}
VALUE(mValue2, V(1050), mCoreRanges);
VALUE(mValue3, TUNING_ITEM_OFFSET_ZERO, mCoreOffsetRanges);
VALUE(mValue3X3d, TUNING_ITEM_OFFSET_ZERO, mCoreOffsetX3dRanges);
VALUE(mValue6, V(1800), mRanges6.R);
VALUE(mValue7, V(1050), mSocRanges);
VALUE(mValue8, TUNING_ITEM_OFFSET_ZERO, mSocOffsetRanges);
VALUE(mValue9, V(1050), mRanges9.R);
VALUE(mValue14, V(1100), mRanges14.R);
VALUE(mValue14Late, V(1100), mRanges14Late.R);
VALUE(mValue22, V(750), mRanges22.R);
VALUE(mValuePmic, V(1100), mPmicRanges);
VALUE(mValueVpp, V(1800), mPmicVppRanges);
VALUE(mValue35, V(1800), mRanges6.R);
VALUE(mValue36, V(1800), mRanges36.R);
VALUE(mValue37, V(1050), mRanges9.R);
VALUE(mValue38, V(1050), mRanges38.R);
VALUE(mValueLevel, TUNING_ITEM_ENUM_BASE, mLevelRanges);
VALUE(mValueSwitch, 0, mSwitchRanges);
VALUE(mValueInverted, V(1100), mInvertedRanges);
#undef VALUE

// Stores the address of the value description, so the description has to be a namespace-scope
// constant defined earlier.
#define VARIANT(Name, Probe, Value) constexpr TUNING_ITEM_VARIANT Name = {Probe, &Value}
VARIANT(mAlways2, ProbeAlways, mValue2);
VARIANT(mX3d3, ProbeX3d, mValue3X3d);
VARIANT(mNotX3d3, ProbeNotX3d, mValue3);
VARIANT(mAlways6, ProbeAlways, mValue6);
VARIANT(mAlways7, ProbeAlways, mValue7);
VARIANT(mAlways8, ProbeAlways, mValue8);
VARIANT(mAlways9, ProbeAlways, mValue9);
VARIANT(mLate14, ProbeLateGeneration, mValue14Late);
VARIANT(mEarly14, ProbeEarlyGeneration, mValue14);
VARIANT(mAlways22, ProbeAlways, mValue22);
VARIANT(mAlwaysPmic, ProbeAlways, mValuePmic);
VARIANT(mAlwaysVpp, ProbeAlways, mValueVpp);
VARIANT(mAlways35, ProbeAlways, mValue35);
VARIANT(mAlways36, ProbeAlways, mValue36);
VARIANT(mAlways37, ProbeAlways, mValue37);
VARIANT(mAlways38, ProbeAlways, mValue38);
VARIANT(mAlwaysLevel, ProbeAlways, mValueLevel);
VARIANT(mAlwaysSwitch, ProbeAlways, mValueSwitch);
VARIANT(mAlwaysInverted, ProbeAlways, mValueInverted);
#undef VARIANT

constexpr const TUNING_ITEM_VARIANT *mV2[] = {&mAlways2, nullptr};
// The two probes exclude each other, so the order of these entries does not affect which one
// matches.
constexpr const TUNING_ITEM_VARIANT *mV3[] = {&mX3d3, &mNotX3d3, nullptr};
constexpr const TUNING_ITEM_VARIANT *mV6[] = {&mAlways6, nullptr};
constexpr const TUNING_ITEM_VARIANT *mV7[] = {&mAlways7, nullptr};
constexpr const TUNING_ITEM_VARIANT *mV8[] = {&mAlways8, nullptr};
constexpr const TUNING_ITEM_VARIANT *mV9[] = {&mAlways9, nullptr};
// Late and early split on the same test, so exactly one ceiling for this item applies to a given
// generation code.
constexpr const TUNING_ITEM_VARIANT *mV14[] = {&mLate14, &mEarly14, nullptr};
constexpr const TUNING_ITEM_VARIANT *mV22[] = {&mAlways22, nullptr};
constexpr const TUNING_ITEM_VARIANT *mVPmic[] = {&mAlwaysPmic, nullptr};
constexpr const TUNING_ITEM_VARIANT *mVVpp[] = {&mAlwaysVpp, nullptr};
constexpr const TUNING_ITEM_VARIANT *mV35[] = {&mAlways35, nullptr};
constexpr const TUNING_ITEM_VARIANT *mV36[] = {&mAlways36, nullptr};
constexpr const TUNING_ITEM_VARIANT *mV37[] = {&mAlways37, nullptr};
constexpr const TUNING_ITEM_VARIANT *mV38[] = {&mAlways38, nullptr};
constexpr const TUNING_ITEM_VARIANT *mVLevel[] = {&mAlwaysLevel, nullptr};
constexpr const TUNING_ITEM_VARIANT *mVSwitch[] = {&mAlwaysSwitch, nullptr};
constexpr const TUNING_ITEM_VARIANT *mVInverted[] = {&mAlwaysInverted, nullptr};

// Both values sit in the pin member: 0xFF ends a field list and 0xFE marks a field reached by
// device address and register. Real pins and lines must avoid both.
constexpr UINT8 NOPIN = 0xFF, DEV = 0xFE;
// Appends the end row itself, so a list passed in must not bring its own.
#define FIELDS(Name, ...) \
  constexpr TUNING_REGISTER_FIELD Name[] = {__VA_ARGS__, {NOPIN, 0, 0, 0, 0, 0, 0}}
#define VRM(Addr, Reg, High, Flags) {DEV, TUNING_CLASS_VRM | (Flags), 0, High, 0, Addr, Reg}
#define REG(Addr, Ch) {DEV, TUNING_CLASS_SMBUS_REGULATOR | TYPE_RAMPED, 0, 7, 0, Addr, Ch}
#define PMIC(Addr, Reg) {DEV, TUNING_CLASS_PMIC | TYPE_RAMPED, 0, 7, 0, Addr, Reg}
#define SIO(Pin, Type) {Pin, TUNING_CLASS_SIO_GPIO | (Type), 0, 0, 0, 0, 0}
#define LINE(Line) {Line, TUNING_CLASS_GPIO_BLOCK | TYPE_SWITCH, 0, 0, 0, 0, 0}
FIELDS(mF2, VRM(0x86, 0x0C, 8, TYPE_RAMPED));
// Same device and register as mF2. The offset flag and the narrower field, top bit 7 instead of 8,
// tell the two uses apart.
FIELDS(mF3, VRM(0x86, 0x0C, 7, TYPE_RAMPED | TUNING_FIELD_OFFSET));
FIELDS(mF7, VRM(0x87, 0x0C, 8, TYPE_RAMPED));
FIELDS(mF8, VRM(0x87, 0x0C, 7, TYPE_RAMPED | TUNING_FIELD_OFFSET));
FIELDS(mF40, VRM(0x86, 0x13, 4, 0));
FIELDS(mF41, VRM(0x87, 0x13, 4, 0));
// Channels do not follow kind numbers: on device 0x2A kinds 14, 6 and 22 are channels 1, 2 and 3.
FIELDS(mF6, REG(0x2A, 2));
FIELDS(mF9, REG(0x20, 2));
FIELDS(mF14, REG(0x2A, 1));
FIELDS(mF22, REG(0x2A, 3));
FIELDS(mF35, REG(0x20, 1));
FIELDS(mF36, REG(0x20, 3));
FIELDS(mF37, REG(0x26, 2));
FIELDS(mF38, REG(0x26, 1));
FIELDS(mF39, REG(0x26, 3));
// Kinds 23 to 34 cover four devices, 0x90 to 0x96 in steps of 2, with three registers each: 0x21,
// 0x25 and 0x27.
FIELDS(mF23, PMIC(0x90, 0x21));
FIELDS(mF24, PMIC(0x92, 0x21));
FIELDS(mF25, PMIC(0x94, 0x21));
FIELDS(mF26, PMIC(0x96, 0x21));
FIELDS(mF27, PMIC(0x90, 0x25));
FIELDS(mF28, PMIC(0x92, 0x25));
FIELDS(mF29, PMIC(0x94, 0x25));
FIELDS(mF30, PMIC(0x96, 0x25));
FIELDS(mF31, PMIC(0x90, 0x27));
FIELDS(mF32, PMIC(0x92, 0x27));
FIELDS(mF33, PMIC(0x94, 0x27));
FIELDS(mF34, PMIC(0x96, 0x27));
FIELDS(mF46, SIO(0x87, TYPE_SWITCH));
FIELDS(mF47, SIO(0x85, TYPE_SWITCH));
FIELDS(mF48, SIO(0x81, TYPE_SWITCH));
FIELDS(mF49, SIO(0x93, TYPE_INVERTED));
FIELDS(mF50, SIO(0x66, TYPE_SWITCH));
FIELDS(mF51, LINE(0));
FIELDS(mF52, LINE(7));
FIELDS(mF53, LINE(1));
FIELDS(mF54, LINE(2));
FIELDS(mF55, LINE(3));
FIELDS(mF56, LINE(4));
FIELDS(mF57, LINE(5));
FIELDS(mF58, LINE(6));
FIELDS(mF59, LINE(16));
FIELDS(mF60, LINE(17));
#undef FIELDS
#undef VRM
#undef REG
#undef PMIC
#undef SIO
#undef LINE

constexpr const CHAR16 *mLevelTexts40[] = {u"Standard", u"Low", u"Medium", u"High", u"Turbo",
                                           u"Extreme", u"Ultra Extreme", nullptr};
constexpr const CHAR16 *mLevelTexts41[] = {u"Standard", u"Low", u"Medium", u"High", u"Turbo",
                                           u"Extreme", nullptr};

// The argument order differs from the struct: Key comes third here but lands next to last in the
// initializer.
#define SETUP(Name, Offset, Key, Display, Behaviour, Texts) \
  constexpr TUNING_ITEM_SETUP Name = {Offset, 2, Display, Behaviour, Texts, Key, 0}
SETUP(mS2, 307, 0x3D8, 0x0E, 0x80020, nullptr);
SETUP(mS3, 309, 0x3DA, 0x44E, 0x80020, nullptr);
SETUP(mS6, 319, 0x38B, 0x40E, 0x20, nullptr);
SETUP(mS7, 311, 0x3DF, 0x0E, 0x80020, nullptr);
SETUP(mS8, 313, 0x3E1, 0x44E, 0x2022, nullptr);
SETUP(mS9, 321, 0x387, 0x40E, 0x20, nullptr);
SETUP(mS14, 335, 0x398, 0x40E, 0x20, nullptr);
SETUP(mS22, 333, 0x395, 0x40E, 0x20, nullptr);
// The PMIC questions share 0x80020 in Behaviour and add one bit per register group: 0x200000 here,
// 0x400000 from kind 27 and 0x800000 from kind 31.
SETUP(mS23, 360, 0x5F3, 0x40E, 0x280020, nullptr);
SETUP(mS24, 362, 0x5F4, 0x40E, 0x280020, nullptr);
SETUP(mS25, 364, 0x5F5, 0x40E, 0x280020, nullptr);
SETUP(mS26, 366, 0x5F6, 0x40E, 0x280020, nullptr);
SETUP(mS27, 370, 0x5F8, 0x40E, 0x480020, nullptr);
SETUP(mS28, 372, 0x5F9, 0x40E, 0x480020, nullptr);
SETUP(mS29, 374, 0x5FA, 0x40E, 0x480020, nullptr);
SETUP(mS30, 376, 0x5FB, 0x40E, 0x480020, nullptr);
SETUP(mS31, 380, 0x5FD, 0x40E, 0x880020, nullptr);
SETUP(mS32, 382, 0x5FE, 0x40E, 0x880020, nullptr);
SETUP(mS33, 384, 0x5FF, 0x40E, 0x880020, nullptr);
SETUP(mS34, 386, 0x600, 0x40E, 0x880020, nullptr);
SETUP(mS35, 323, 0x38E, 0x40E, 0x20, nullptr);
SETUP(mS36, 325, 0x3F0, 0x40E, 0x20, nullptr);
// Offsets are not in kind order: kind 37 has 329 and kind 38 has 327, so take them from the table
// and do not count on.
SETUP(mS37, 329, 0x3F1, 0x40E, 0x20, nullptr);
SETUP(mS38, 327, 0x3F4, 0x40E, 0x20, nullptr);
SETUP(mS39, 331, 0x3F2, 0x40E, 0x20, nullptr);
SETUP(mS40, 337, 0x3A2, 0x42, 0x80060, mLevelTexts40);
SETUP(mS41, 339, 0x3E9, 0x42, 0x80060, mLevelTexts41);
#undef SETUP

// Order is 0 for the VRM kinds, 2 for regulators and PMICs, and 3 for the pin and line switches.
#define KIND(Name, Variants, Fields, Setup, Order) \
  constexpr TUNING_KIND_DESC Name = {Variants, Fields, Setup, Order}
KIND(mK2, mV2, mF2, &mS2, 0);
KIND(mK3, mV3, mF3, &mS3, 0);
KIND(mK6, mV6, mF6, &mS6, 2);
KIND(mK7, mV7, mF7, &mS7, 0);
KIND(mK8, mV8, mF8, &mS8, 0);
KIND(mK9, mV9, mF9, &mS9, 2);
KIND(mK14, mV14, mF14, &mS14, 2);
KIND(mK22, mV22, mF22, &mS22, 2);
KIND(mK23, mVPmic, mF23, &mS23, 2);
KIND(mK24, mVPmic, mF24, &mS24, 2);
KIND(mK25, mVPmic, mF25, &mS25, 2);
KIND(mK26, mVPmic, mF26, &mS26, 2);
KIND(mK27, mVPmic, mF27, &mS27, 2);
KIND(mK28, mVPmic, mF28, &mS28, 2);
KIND(mK29, mVPmic, mF29, &mS29, 2);
KIND(mK30, mVPmic, mF30, &mS30, 2);
KIND(mK31, mVVpp, mF31, &mS31, 2);
KIND(mK32, mVVpp, mF32, &mS32, 2);
KIND(mK33, mVVpp, mF33, &mS33, 2);
KIND(mK34, mVVpp, mF34, &mS34, 2);
KIND(mK35, mV35, mF35, &mS35, 2);
KIND(mK36, mV36, mF36, &mS36, 2);
KIND(mK37, mV37, mF37, &mS37, 2);
KIND(mK38, mV38, mF38, &mS38, 2);
// Shares the variants of kind 38, so a change to mRanges38 moves the limits of both.
KIND(mK39, mV38, mF39, &mS39, 2);
KIND(mK40, mVLevel, mF40, &mS40, 0);
KIND(mK41, mVLevel, mF41, &mS41, 0);
// Kinds 46 to 60 pass a null setup, so a reader of Setup has to test it first.
KIND(mK46, mVSwitch, mF46, nullptr, 3);
KIND(mK47, mVSwitch, mF47, nullptr, 3);
KIND(mK48, mVSwitch, mF48, nullptr, 3);
KIND(mK49, mVInverted, mF49, nullptr, 3);
KIND(mK50, mVSwitch, mF50, nullptr, 3);
KIND(mK51, mVSwitch, mF51, nullptr, 3);
KIND(mK52, mVSwitch, mF52, nullptr, 3);
KIND(mK53, mVSwitch, mF53, nullptr, 3);
KIND(mK54, mVSwitch, mF54, nullptr, 3);
KIND(mK55, mVSwitch, mF55, nullptr, 3);
KIND(mK56, mVSwitch, mF56, nullptr, 3);
KIND(mK57, mVSwitch, mF57, nullptr, 3);
KIND(mK58, mVSwitch, mF58, nullptr, 3);
KIND(mK59, mVSwitch, mF59, nullptr, 3);
KIND(mK60, mVSwitch, mF60, nullptr, 3);
#undef KIND

}  // namespace

// Kinds ascend with gaps, so the number is not an index; a lookup has to compare the kind and stop
// at the end entry.
const TUNING_KIND_ENTRY gTuningKinds[] = {
    {2, &mK2},   {3, &mK3},   {6, &mK6},   {7, &mK7},   {8, &mK8},   {9, &mK9},   {14, &mK14},
    {22, &mK22}, {23, &mK23}, {24, &mK24}, {25, &mK25}, {26, &mK26}, {27, &mK27}, {28, &mK28},
    {29, &mK29}, {30, &mK30}, {31, &mK31}, {32, &mK32}, {33, &mK33}, {34, &mK34}, {35, &mK35},
    {36, &mK36}, {37, &mK37}, {38, &mK38}, {39, &mK39}, {40, &mK40}, {41, &mK41}, {46, &mK46},
    {47, &mK47}, {48, &mK48}, {49, &mK49}, {50, &mK50}, {51, &mK51}, {52, &mK52}, {53, &mK53},
    {54, &mK54}, {55, &mK55}, {56, &mK56}, {57, &mK57}, {58, &mK58}, {59, &mK59}, {60, &mK60},
    {TUNING_ITEM_KIND_END, nullptr},
};

// Lists the field tables in the order of gTuningKinds. A new kind has to be added to both, as
// nothing here checks that they agree.
const TUNING_REGISTER_FIELD *const gTuningKindFields[] = {
    mF2,  mF3,  mF6,  mF7,  mF8,  mF9,  mF14, mF22, mF23, mF24, mF25, mF26, mF27, mF28,
    mF29, mF30, mF31, mF32, mF33, mF34, mF35, mF36, mF37, mF38, mF39, mF40, mF41, mF46,
    mF47, mF48, mF49, mF50, mF51, mF52, mF53, mF54, mF55, mF56, mF57, mF58, mF59, mF60,
};
// The array above has no end entry, so its length travels separately.
const UINTN gTuningKindFieldCount = sizeof gTuningKindFields / sizeof gTuningKindFields[0];

}  // namespace tuning_hub
