// Class 23: voltage controllers on the FCH I2C master with a page register (0xEF).
#include "board_buses.h"
#include "register_classes.h"
#include "library/debug.h"

namespace tuning_hub {
namespace {

constexpr UINT8 PAGE_REGISTER = 0xEF;
constexpr UINT8 PAGE_EVEN = 3, PAGE_ODD = 4;
constexpr UINT8 REG_OFFSET = 8, REG_MODE = 11, REG_CODE_LOW = 12, REG_CODE_HIGH = 13, REG_LEVEL = 19;
constexpr UINT8 MODE_MANUAL = 1u << 0;
constexpr UINT8 LEVEL_MASK = 0x1F, LEVEL_APPLY = 0x80, LEVEL_STUCK = 0x8A;
constexpr UINT32 OFFSET_BIAS = 128, OWN_SETTING_CODE = 131;
constexpr UINT32 CORE_KIND = 2;

struct VRM_SLOT {
  UINT8 Address;
  UINTN Index;
};
constexpr VRM_SLOT mShadowIndex[] = {{0x82, 4}, {0x84, 6}, {0xE0, 2}, {0xE2, 8}};

TUNING_VRM_SHADOW &ShadowOf(TUNING_HUB *Hub) {
  UINT8 Address = Hub->Item.CurrentField->DeviceAddress & 0xFE;
  UINTN Index = 0;
  for (const VRM_SLOT &Slot : mShadowIndex) {
    if (Slot.Address == Address) Index = Slot.Index;
  }
  return Hub->Item.Shadows.Vrm[Index];
}

BOOLEAN IsLevel(const TUNING_HUB *Hub) { return (Hub->Item.Behaviour & TUNING_BEHAVIOUR_LEVEL) != 0; }
BOOLEAN IsVoltage(const TUNING_HUB *Hub) {
  return (Hub->Item.Behaviour & (TUNING_BEHAVIOUR_VOLTAGE | TUNING_BEHAVIOUR_LEVEL)) == TUNING_BEHAVIOUR_VOLTAGE;
}
BOOLEAN IsOffset(const TUNING_HUB *Hub) { return (Hub->Item.CurrentField->Flags & TUNING_FIELD_OFFSET) != 0; }

// The controller's page for one access, given back afterwards: the other rail's owner (and
// the controller's own firmware) find the page they left.
class VRM_PAGE_GUARD {
 public:
  explicit VRM_PAGE_GUARD(UINT8 Device) : mAddress(Device & 0xFE) {
    mRestore = !EFI_ERROR(I2cReadByte(mAddress, PAGE_REGISTER, &mSaved));
    mStatus = I2cWriteByte(0, mAddress, PAGE_REGISTER, (Device & 1) ? PAGE_ODD : PAGE_EVEN);
  }
  ~VRM_PAGE_GUARD() {
    if (mRestore) I2cWriteByte(0, mAddress, PAGE_REGISTER, mSaved);
  }
  VRM_PAGE_GUARD(const VRM_PAGE_GUARD &) = delete;
  VRM_PAGE_GUARD &operator=(const VRM_PAGE_GUARD &) = delete;
  EFI_STATUS Status() const { return mStatus; }
  UINT8 Address() const { return mAddress; }

 private:
  UINT8 mAddress;
  UINT8 mSaved = 0;
  BOOLEAN mRestore;
  EFI_STATUS mStatus;
};

// A register that does not answer reads as 0.
UINT8 ReadOrZero(UINT8 Address, UINT8 Register, EFI_STATUS *Status) {
  UINT8 Value = 0;
  EFI_STATUS S = I2cReadByte(Address, Register, &Value);
  if (EFI_ERROR(S)) {
    *Status = S;
    return 0;
  }
  return Value;
}

EFI_STATUS VrmRead(TUNING_HUB *Hub) {
  TUNING_VRM_SHADOW &Sh = ShadowOf(Hub);
  VRM_PAGE_GUARD Page(Hub->Item.CurrentField->DeviceAddress);
  EFI_STATUS Status = Page.Status();
  if (IsLevel(Hub)) {
    Sh.Level = EFI_ERROR(Status) ? 0 : ReadOrZero(Page.Address(), REG_LEVEL, &Status);
    Sh.LevelDirty = TUNING_SHADOW_DIRTY;
  } else if (IsVoltage(Hub)) {
    BOOLEAN Up = !EFI_ERROR(Status);
    Sh.Reg13 = Up ? ReadOrZero(Page.Address(), REG_CODE_HIGH, &Status) : 0;
    Sh.Reg11 = Up ? ReadOrZero(Page.Address(), REG_MODE, &Status) : 0;
    Sh.Reg12 = Up ? ReadOrZero(Page.Address(), REG_CODE_LOW, &Status) : 0;
    Sh.Reg8 = Up ? ReadOrZero(Page.Address(), REG_OFFSET, &Status) : 0;
    Sh.VoltageDirty = TUNING_SHADOW_DIRTY;
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "TuningHub: VRM %x not read, zeros kept: %r\n",
           (UINT32)Hub->Item.CurrentField->DeviceAddress, Status));
  }
  return EFI_SUCCESS;  // a silent controller leaves zeros, as the engine expects
}

EFI_STATUS VrmGet(TUNING_HUB *Hub) {
  TUNING_ITEM_STATE &I = Hub->Item;
  TUNING_VRM_SHADOW &Sh = ShadowOf(Hub);
  if (IsLevel(Hub)) {
    I.FieldValue = Sh.Level & LEVEL_MASK;
    return EFI_SUCCESS;
  }
  // Register 8 holds a signed offset; the code is biased by 128.
  UINT32 OffsetCode = (UINT32)((INT32)(INT8)Sh.Reg8 + (INT32)OFFSET_BIAS);
  if (I.WorkFlags & TUNING_WORK_DEFAULT_READ) {
    I.FieldValue = IsOffset(Hub) ? OFFSET_BIAS : OWN_SETTING_CODE;
    I.WorkFlags |= TUNING_WORK_FIXED_CODE;
    return EFI_SUCCESS;
  }
  if (Sh.Reg11 & MODE_MANUAL) {
    I.FieldStatus |= TUNING_STATUS_MANUAL_A | TUNING_STATUS_MANUAL_B;
    I.FieldValue = IsOffset(Hub) ? OffsetCode : ((UINT32)Sh.Reg13 << 8 | Sh.Reg12);
  } else {
    I.FieldStatus |= TUNING_STATUS_OWN_SETTING;
    I.FieldValue = IsOffset(Hub) ? OffsetCode : OWN_SETTING_CODE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS VrmSet(TUNING_HUB *Hub) {
  TUNING_ITEM_STATE &I = Hub->Item;
  TUNING_VRM_SHADOW &Sh = ShadowOf(Hub);
  BOOLEAN RampEnd = (I.FieldStatus & TUNING_STATUS_RAMP_END) != 0;
  if (IsLevel(Hub)) {
    Sh.Level = (UINT8)(I.FieldValue & LEVEL_MASK);
    Sh.LevelDirty = TUNING_SHADOW_DIRTY;
  } else if (!IsOffset(Hub)) {
    UINT32 Default = TUNING_STATUS_DEFAULT_A | TUNING_STATUS_DEFAULT_B;
    if (I.Kind == CORE_KIND && (I.FieldStatus & Default) == Default) {
      Sh.Reg11 = 0;  // back to the controller's own setting
    } else {
      Sh.Reg13 = (UINT8)(I.FieldValue >> 8);
      Sh.Reg12 = (UINT8)I.FieldValue;
      Sh.Reg11 |= MODE_MANUAL;
    }
    Sh.VoltageDirty = TUNING_SHADOW_DIRTY;
  } else {
    if ((Sh.Reg11 & MODE_MANUAL) && !RampEnd) {
      DEBUG((DEBUG_ERROR, "TuningHub: VRM offset refused while a manual code is set\n"));
      return EFI_UNSUPPORTED;
    }
    Sh.Reg8 = (UINT8)(I.FieldValue - OFFSET_BIAS);
    Sh.Reg11 &= (UINT8)~MODE_MANUAL;
    Sh.VoltageDirty = TUNING_SHADOW_DIRTY;
  }
  if (!RampEnd) I.FieldStatus |= TUNING_STATUS_SET;
  return EFI_SUCCESS;
}

EFI_STATUS VrmWrite(TUNING_HUB *Hub) {
  TUNING_VRM_SHADOW &Sh = ShadowOf(Hub);
  BOOLEAN Level = IsLevel(Hub);
  if (Level ? Sh.LevelDirty != TUNING_SHADOW_DIRTY
            : (!IsVoltage(Hub) || Sh.VoltageDirty != TUNING_SHADOW_DIRTY)) {
    return EFI_SUCCESS;
  }
  VRM_PAGE_GUARD Page(Hub->Item.CurrentField->DeviceAddress);
  EFI_STATUS Status = Page.Status();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "TuningHub: VRM %x page not selected: %r\n",
           (UINT32)Hub->Item.CurrentField->DeviceAddress, Status));
    return Status;
  }
  UINT8 A = Page.Address();
  if (Level) {
    UINT8 Value = Sh.Level == LEVEL_STUCK ? (UINT8)(Sh.Level & 0x7F) : (UINT8)(Sh.Level | LEVEL_APPLY);
    Status = I2cWriteByte(0, A, REG_LEVEL, Value);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "TuningHub: VRM %x level not written: %r\n", (UINT32)A, Status));
      return Status;
    }
    Sh.LevelDirty = 0;
    return Status;
  }
  // Manual codes go out as well: holding them back would drop every manual write.
  const UINT8 Order[][2] = {{REG_MODE, Sh.Reg11}, {REG_CODE_LOW, Sh.Reg12}, {REG_CODE_HIGH, Sh.Reg13},
                            {REG_OFFSET, Sh.Reg8}};
  for (const auto &W : Order) {
    Status = I2cWriteByte(0, A, W[0], W[1]);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "TuningHub: VRM %x register %x not written: %r\n", (UINT32)A,
             (UINT32)W[0], Status));
      return Status;
    }

  }
  Sh.VoltageDirty = 0;
  return EFI_SUCCESS;
}

}  // namespace

const TUNING_CLASS_TABLE gTuningVrmClass = {VrmRead, VrmGet, VrmSet, VrmWrite, nullptr};

}  // namespace tuning_hub
