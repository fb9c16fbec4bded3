// Class 22: DDR5 PMICs on the SMBus (0x90-0x96), with range registers that the chip
// protects until it is unlocked.
#include "board_buses.h"
#include "failsafe.h"
#include "library/debug.h"
#include "library/timer.h"
#include "register_classes.h"

namespace tuning_hub {
namespace {

// Reads and sets three rails on up to four PMICs, with a shadow of code, range and dirty mark for
// each chip. PmicRead turns register bytes into a code, PmicGet and PmicSet trade that code with
// the item, and PmicWrite splits it again into range bits and rail byte by chip type. ShadowOf
// finds the shadow and detects the type on first use, unless PmicInit has done so already. PmicSet
// has to precede PmicWrite, which skips a rail that is not marked dirty.
constexpr UINT8 PMIC_FIRST = 0x90, PMIC_LAST = 0x96;
constexpr UINT8 REG_REVISION = 0x3B, REG_VENDOR_LOW = 0x3C, REG_VENDOR_HIGH = 0x3D;
constexpr UINT8 REG_CODE_LOW = 0x37, REG_CODE_HIGH = 0x38, REG_LOCK = 0x39, REG_LOCK_STATUS = 0x49;
constexpr UINT8 UNLOCK_COMMAND = 0x40;
constexpr UINTN UNLOCK_ATTEMPTS = 5, UNLOCK_SETTLE_US = 100;
constexpr UINT8 REG_RANGE = 0x2B, REG_RANGE_TYPE0 = 0x6B, REG_CONFIG = 0x1D, REG_RECOVERY = 0x3E;
constexpr UINT8 REG_VPP = 0x27;
constexpr UINT8 REG_TYPE2_VDD = 0xA8, REG_TYPE2_VDDQ = 0xA9;
constexpr UINT8 TYPE2_LOW_RANGE = 160;
// In the low range the code fills bits 1-7 of the rail register, so 127 is the largest that fits
// and 128 needs the high range.
constexpr UINT32 HIGH_RANGE_CODE = 128;

// These values index the shadow's arrays. The range bit tables have entries for the first two
// only, so RAIL_VPP has to branch off before they are used.
enum : UINTN { RAIL_VDD, RAIL_VDDQ, RAIL_VPP };

// Two-byte unlock codes of the PMIC makers, low byte to 0x37; 0xFFFF ends the list.
constexpr UINT16 mUnlockCodes[] = {0x9473, 0x5AA5, 0x3C96, 0xFFFF};

// Ties a vendor and revision pair to the type that selects the range scheme; a Vendor of 0xFFFF
// ends the table.
struct PMIC_TYPE_ROW {
  UINT16 Vendor;
  UINT16 Revision;
  UINT32 Type;
};
constexpr PMIC_TYPE_ROW mPmicTypes[] = {
    {0x8A0C, 0x11, 0}, {0x8A0C, 0x12, 0}, {0x3286, 0x10, 2}, {0x3286, 0x20, 3},
    {0x8C80, 0x21, 4}, {0x8C80, 0x22, 5}, {0x9D00, 0x10, 6}, {0x9D00, 0x20, 8},
    {0xFFFF, 0, 0},
};

// Range bits of the rails: VDD and VDDQ in 0x6B and 0x2B (type 0), and in 0x2B for the
// types that double the code.
constexpr UINT8 mType0Range6B[] = {0x80, 0x08};
constexpr UINT8 mType0Range2B[] = {0x20, 0x08};
constexpr UINT8 mDoublingBit[] = {1u << 5, 1u << 4};

// True for types 3, 4, 5, 6 and 8, where one bit of 0x2B makes the stored code count twice.
BOOLEAN Doubles(UINT8 Type) { return Type >= 3 && Type <= 8 && Type != 7; }

// VDD wins when both behaviour bits are set, and an item with neither is taken as VPP.
UINTN RailOf(const TUNING_HUB *Hub) {
  UINT32 B = Hub->Item.Behaviour;
  if (B & TUNING_BEHAVIOUR_VDD) return RAIL_VDD;
  if (B & TUNING_BEHAVIOUR_VDDQ) return RAIL_VDDQ;
  return RAIL_VPP;
}

// Bit 0 is dropped, so 0x90 and 0x91 name the same chip.
UINT8 AddressOf(const TUNING_HUB *Hub) { return Hub->Item.CurrentField->DeviceAddress & 0xFE; }

// Returns null outside 0x90-0x96, which the callers have to check. Addresses step by two, so 0x94
// gives index 4 / 2 = 2. The detected type is kept, even for a chip that did not answer, until
// PmicInit detects it anew.
TUNING_PMIC_SHADOW *ShadowOf(TUNING_HUB *Hub, UINT8 Address) {
  if (Address < PMIC_FIRST || Address > PMIC_LAST) return nullptr;
  ASSERT((UINTN)(Address - PMIC_FIRST) / 2 < TUNING_PMICS);
  TUNING_PMIC_SHADOW &Sh
 = Hub->Item.Shadows.Pmic[(Address - PMIC_FIRST) / 2];
  if (!Sh.TypeKnown) {
    Sh.Type = PmicType(Address);
    Sh.TypeKnown = TRUE;
  }
  return &Sh;
}

// A failed read gives 0 and puts its error in *Status. A good read leaves *Status alone, so an
// earlier error survives it and the caller has to start from EFI_SUCCESS.
UINT8 ReadOrZero(UINT8 Address, UINT8 Register, EFI_STATUS *Status) {
  UINT8 Value = 0;
  EFI_STATUS S = SmbusReadByte(Address, Register, &Value);
  if (EFI_ERROR(S)) {
    *Status = S;
    return 0;
  }
  return Value;
}

// The protected range registers of a type 0 chip, unlocked for the scope.
class PMIC_UNLOCK_GUARD {
 public:
  // The unlock runs while mStatus is initialised, so its result is ready for Status() as soon as
  // the guard exists.
  explicit PMIC_UNLOCK_GUARD(UINT8 Address) : mAddress(Address), mStatus(PmicUnlock(Address)) {}
  // Runs on each way out of the scope, also after a failed unlock, so an early return needs no
  // lock call of its own.
  ~PMIC_UNLOCK_GUARD() { PmicLock(mAddress); }
  PMIC_UNLOCK_GUARD(const PMIC_UNLOCK_GUARD &) = delete;
  PMIC_UNLOCK_GUARD &operator=(const PMIC_UNLOCK_GUARD &) = delete;
  EFI_STATUS Status() const { return mStatus; }

 private:
  UINT8 mAddress;
  EFI_STATUS mStatus;
};

EFI_STATUS PmicRead(TUNING_HUB *Hub) {
  UINT8 A = AddressOf(Hub);
  TUNING_PMIC_SHADOW *Sh = ShadowOf(Hub, A);
  if (Sh == nullptr) {
    DEBUG((DEBUG_ERROR, "TuningHub: PMIC read at %x, not a PMIC address\n", (UINT32)A));
    return EFI_UNSUPPORTED;
  }
  UINTN Rail = RailOf(Hub);
  EFI_STATUS Status = EFI_SUCCESS;
  UINT8 Value = ReadOrZero(A, Hub->Item.CurrentField->Channel, &Status);
  // VPP has no range here. The raw byte is kept with its bit 0, because PmicSet has to carry that
  // bit over.
  if (Rail == RAIL_VPP) {
    Sh->Code[Rail] = Value;
    return EFI_SUCCESS;
  }
  UINT32 Code = Value >> 1;
  BOOLEAN High = FALSE;
  if (Sh->Type == 0) {
    PMIC_UNLOCK_GUARD Unlock(A);
    UINT8 R6B = ReadOrZero(A, REG_RANGE_TYPE0, &Status), R2B = ReadOrZero(A, REG_RANGE, &Status);
    // Both bits have to be set for the high range. A rail byte of 0x38 then gives 28 + 100 = 128,
    // the first high code.
    High = (R6B & mType0Range6B[Rail]) && (R2B & mType0Range2B[Rail]);
    if (High) Code += 100;
  } else if (Sh->Type == 2) {
    UINT8 R = ReadOrZero(A, Rail == RAIL_VDD ? REG_TYPE2_VDD : REG_TYPE2_VDDQ, &Status);
    High = R > TYPE2_LOW_RANGE;
    if (High) Code += R + 96u;
  } else if (Doubles(Sh->Type)) {
    // With the bit set, a rail byte of 0x96 gives 75 * 2 = 150.
    High = (ReadOrZero(A, REG_RANGE, &Status) & mDoublingBit[Rail]) != 0;
    if (High) Code *= 2;
  }
  Sh->Code[Rail] = (UINT16)Code;
  Sh->HighRange[Rail] = High;
  return EFI_SUCCESS;
}

EFI_STATUS PmicGet(TUNING_HUB *Hub) {
  TUNING_PMIC_SHADOW *Sh = ShadowOf(Hub, AddressOf(Hub));
  if (Sh == nullptr) {
    DEBUG((DEBUG_ERROR, "TuningHub: PMIC get at %x, not a PMIC address\n", (UINT32)AddressOf(Hub)));
    return EFI_UNSUPPORTED;
  }
  UINTN Rail = RailOf(Hub);
  TUNING_ITEM_STATE &I = Hub->Item;
  if (Rail == RAIL_VPP) {
    // The VPP shadow is the raw byte, so bit 0 is shifted out: 0x0B gives 5.
    I.FieldValue = Sh->Code[Rail] >> 1;
    return EFI_SUCCESS;
  }
  I.FieldValue = Sh->Code[Rail];
  I.FieldStatus |= Sh->HighRange[Rail] ? (TUNING_STATUS_MANUAL_A | TUNING_STATUS_MANUAL_B)
                                       : TUNING_STATUS_OWN_SETTING;
  return EFI_SUCCESS;
}

EFI_STATUS PmicSet(TUNING_HUB *Hub) {
  TUNING_PMIC_SHADOW *Sh = ShadowOf(Hub, AddressOf(Hub));
  if (Sh == nullptr) {
    DEBUG((DEBUG_ERROR, "TuningHub: PMIC set at %x, not a PMIC address\n", (UINT32)AddressOf(Hub)));
    return EFI_UNSUPPORTED;
  }
  UINTN Rail = RailOf(Hub);
  TUNING_ITEM_STATE &I = Hub->Item;
  if (Rail == RAIL_VPP) {
    // The value goes to bits 1-7 and bit 0 stays as it was: 6 over an old 0x0B gives 0x0D.
    Sh->Code[Rail] = (UINT16)(((I.FieldValue << 1) | (Sh->Code[Rail] & 1)) & 0xFF);
  } else {
    Sh->Code[Rail] = (UINT16)I.FieldValue;
    if (!(I.FieldStatus & TUNING_STATUS_RAMP_END)) I.FieldStatus |= TUNING_STATUS_SET;
    // The range follows the code on every step, the last one too, so that the code
    // written reads back as itself.
    Sh->HighRange[Rail] = I.FieldValue >= HIGH_RANGE_CODE;
  }
  Sh->Dirty[Rail] = TUNING_SHADOW_DIRTY;
  return EFI_SUCCESS;
}

// Sets or clears Bits of a register. The bus status.
EFI_STATUS UpdateBits(UINT8 Address, UINT8 Register, UINT8 Bits, BOOLEAN Set) {
  UINT8 Value;
  EFI_STATUS Status = SmbusReadByte(Address, Register, &Value);
  if (EFI_ERROR(Status)) return Status;
  return SmbusWriteByte(Address, Register, Set ? (UINT8)(Value | Bits) : (UINT8)(Value & ~Bits));
}

// Moves a type 0 rail between ranges under a single unlock. *Changed is assigned only after both
// registers have been read, so the caller has to give it a value first.
EFI_STATUS WriteType0Range(TUNING_HUB *Hub, UINT8 A, UINTN Rail, BOOLEAN High, BOOLEAN *Changed) {
  PMIC_UNLOCK_GUARD Unlock(A);
  if (EFI_ERROR(Unlock.Status())) {
    DEBUG((DEBUG_ERROR, "TuningHub: PMIC %x not unlocked: %r\n", (UINT32)A, Unlock.Status()));
    return Unlock.Status();
  }
  UINT8 R6B, R2B;
  EFI_STATUS Status = SmbusReadByte(A, REG_RANGE_TYPE0, &R6B);
  if (!EFI_ERROR(Status)) Status = SmbusReadByte(A, REG_RANGE, &R2B);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "TuningHub: PMIC %x range registers not read: %r\n", (UINT32)A, Status));
    return Status;
  }
  // The same test as in PmicRead: one bit alone still counts as the low range.
  BOOLEAN Was = (R6B & mType0Range6B[Rail]) && (R2B & mType0Range2B[Rail]);
  *Changed = Was != High;
  Status = UpdateBits(A, REG_RANGE_TYPE0, mType0Range6B[Rail], High);
  if (!EFI_ERROR(Status)) Status = UpdateBits(A, REG_RANGE, mType0Range2B[Rail], High);
  return Status;
}

// Sends a dirty rail to the chip, the range first and the rail byte after it. The dirty mark is
// cleared only on success, so the next call tries a failed write again.
EFI_STATUS PmicWrite(TUNING_HUB *Hub) {
  UINT8 A = AddressOf(Hub);
  TUNING_PMIC_SHADOW *Sh = ShadowOf(Hub, A);
  if (Sh == nullptr) {
    DEBUG((DEBUG_ERROR, "TuningHub: PMIC write at %x, not a PMIC address\n", (UINT32)A));
    return EFI_UNSUPPORTED;
  }
  UINTN Rail = RailOf(Hub);
  if (Sh->Dirty[Rail] != TUNING_SHADOW_DIRTY) return EFI_SUCCESS;
  UINT8 RailRegister = Hub->Item.CurrentField->Channel;
  EFI_STATUS Status;
  if (Rail == RAIL_VPP) {
    Status = SmbusWriteByte(A, REG_VPP, (UINT8)Sh->Code[Rail]);
  } else {
    UINT8 Old;
    Status = SmbusReadByte(A, RailRegister, &Old);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "TuningHub: PMIC %x rail register %x not read: %r\n", (UINT32)A,
             (UINT32)RailRegister, Status));
      return Status;
    }
    // Bit 0 is not part of the code, so the chip's own bit is carried into the new byte.
    UINT8 Bit0 = Old & 1;
    UINT32 Code = Sh->Code[Rail];
    BOOLEAN High = Sh->HighRange[Rail];
    BOOLEAN Changed = FALSE;
    UINT8 Value = (UINT8)((Code << 1) | Bit0);
    if (Sh->Type == 0) {
      Status = WriteType0Range(Hub, A, Rail, High, &Changed);
      // Undoes the + 100 of PmicRead, as 2 * (Code - 100) and 2 * Code + 56 are equal in a byte.
      // Code 150 gives 356, stored as 100, which reads back as 50 + 100.
      if (High) Value = (UINT8)(((Code * 2) + 56) | Bit0);
    } else if (Sh->Type == 2) {
      UINT8 RangeRegister = Rail == RAIL_VDD ? REG_TYPE2_VDD : REG_TYPE2_VDDQ;
      // Code 128 becomes 161, one above TYPE2_LOW_RANGE. Writing 160 itself means the low range,
      // since PmicRead tests for a larger value.
      Status = SmbusWriteByte(A, RangeRegister, High ? (UINT8)(Code + 33) : TYPE2_LOW_RANGE);
      if (High) Value = (UINT8)(0xFE | Bit0);
    } else if (Doubles(Sh->Type)) {
      Status = UpdateBits(A, REG_RANGE, mDoublingBit[Rail], High);
      // The code goes in unshifted because bits 1-7 then hold half of it. An odd code loses its
      // lowest bit: 151 is stored as 150.
      if (High) Value = (UINT8)((Code & 0xFE) | Bit0);
    }
    // Stopping here keeps a rail byte meant for the new range from being written while the chip
    // may still be in the old one.
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "TuningHub: PMIC %x range not set: %r\n", (UINT32)A, Status));
      return Status;
    }
    Status = SmbusWriteByte(A, RailRegister, Value);
    // Recorded before the rail write is checked, because the range has already moved by then. Only
    // the type 0 branch can set Changed.
    if (Changed) {
      Hub->Oc.StatusWord |= TUNING_OC_STATUS_PMIC_RANGE;
      if (Hub->Protocol.Flags & TUNING_HUB_FLAG_OC_STATUS_BIT20) Hub->Oc.StatusWord |= TUNING_OC_STATUS_BIT20;
    }
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "TuningHub: PMIC %x rail %d not written: %r\n", (UINT32)A, (UINT32)Rail,
           Status));
    return Status;
  }
  Sh->Dirty[Rail] = 0;
  return Status;
}

// Detects the type at all four addresses, whatever ShadowOf has cached, and goes no further with
// absent or unknown chips.
EFI_STATUS PmicInit(TUNING_HUB *Hub) {
  for (UINT8 A = PMIC_FIRST; A <= PMIC_LAST; A += 2) {
    TUNING_PMIC_SHADOW &Sh = Hub->Item.Shadows.Pmic[(A - PMIC_FIRST) / 2];
    Sh.Type = PmicType(A);
    Sh.TypeKnown = TRUE;
    if (Sh.Type == TUNING_PMIC_ABSENT || Sh.Type == TUNING_PMIC_UNKNOWN) continue;
    EFI_STATUS Status = EFI_SUCCESS;
    Sh.Reg2B = ReadOrZero(A, REG_RANGE, &Status);
    Sh.Reg1D = ReadOrZero(A, REG_CONFIG, &Status);
    Sh.Reg1DAbove3 = Sh.Type == 6 && Sh.Reg1D > 3;
    if ((Sh.Type == 2 || Sh.Type == 3) && FailsafeBootFired(Hub)) SmbusWriteByte(A, REG_RECOVERY, 1);
  }
  return EFI_SUCCESS;
}

}  // namespace

// A failed read of any of the three registers counts as an absent chip, so TUNING_PMIC_UNKNOWN
// means one that answered with a pair not in the table. High byte 0x32, low byte 0x86 and revision
// 0x20 give type 3.
UINT8 PmicType(UINT8 Address) {
  UINT8 Revision, Low, High;
  if (EFI_ERROR(SmbusReadByte(Address, REG_REVISION, &Revision)) ||
      EFI_ERROR(SmbusReadByte(Address, REG_VENDOR_LOW, &Low)) ||
      EFI_ERROR(SmbusReadByte(Address, REG_VENDOR_HIGH, &High))) {
    return TUNING_PMIC_ABSENT;
  }
  UINT16 Vendor = (UINT16)(High << 8 | Low);
  for (const PMIC_TYPE_ROW *Row = mPmicTypes; Row->Vendor != 0xFFFF; ++Row) {
    if (Row->Vendor == Vendor && Row->Revision == Revision) return (UINT8)Row->Type;
  }
  return TUNING_PMIC_UNKNOWN;
}

// Tries the codes in turn until the lock status reads nonzero. A bus error ends the search at
// once, while a refused code leads to the next. With three codes listed, the end mark stops the
// loop ahead of the attempt limit.
EFI_STATUS PmicUnlock(UINT8 Address) {
  UINTN Code = 0;
  for (UINTN Attempt = 0; Attempt < UNLOCK_ATTEMPTS && mUnlockCodes[Code] != 0xFFFF; ++Attempt) {
    UINT16 Value = mUnlockCodes[Code];
    UINT8 Status = 0;
    if (EFI_ERROR(SmbusWriteByte(Address, REG_CODE_LOW, (UINT8)Value)) ||
        EFI_ERROR(SmbusWriteByte(Address, REG_CODE_HIGH, (UINT8)(Value >> 8))) ||
        EFI_ERROR(SmbusWriteByte(Address, REG_LOCK, UNLOCK_COMMAND))) {
      DEBUG((DEBUG_ERROR, "TuningHub: PMIC %x unlock code not sent\n", (UINT32)Address));
      return EFI_DEVICE_ERROR;
    }
    // The delay gives the chip time to act on the command before its status is read, and is also
    // added to the shared wait total.
    gTuningRequestedWaitUs += UNLOCK_SETTLE_US;
    MicroSecondDelay(UNLOCK_SETTLE_US);
    if (EFI_ERROR(SmbusReadByte(Address, REG_LOCK_STATUS, &Status))) {
      DEBUG((DEBUG_ERROR, "TuningHub: PMIC %x lock status not read\n", (UINT32)Address));
      return EFI_DEVICE_ERROR;
    }
    if (Status != 0) return EFI_SUCCESS;
    ++Code;
  }
  DEBUG((DEBUG_ERROR, "TuningHub: PMIC %x took none of the unlock codes\n", (UINT32)Address));
  return EFI_DEVICE_ERROR;

}

EFI_STATUS PmicLock(UINT8 Address) { return SmbusWriteByte(Address, REG_LOCK, 0); }

const TUNING_CLASS_TABLE gTuningPmicClass = {PmicRead, PmicGet, PmicSet, PmicWrite, PmicInit};

}  // namespace tuning_hub
