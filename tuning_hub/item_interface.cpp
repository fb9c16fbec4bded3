// TUNING_ITEM_INTERFACE: the slots of the item engine, the Auto resolution and the boot-time
// application of the "Setup" values.
#include "board_buses.h"
#include "clock_engine.h"
#include "failsafe.h"
#include "item_engine.h"
#include "library/base_memory.h"
#include "oc_parameters.h"
#include "register_classes.h"

namespace tuning_hub {

namespace {

// The classes whose Init runs once per boot, in this order.
constexpr UINT32 mInitClasses[] = {TUNING_CLASS_SIO_GPIO,  TUNING_CLASS_FCH_GPIO,
                                   TUNING_CLASS_GPIO_BLOCK, TUNING_CLASS_SIO2_GPIO,
                                   TUNING_CLASS_VRM,       TUNING_CLASS_PMIC};

// Kinds of ApplyAllItems mode 0xA55A0001.
constexpr UINT32 mVoltageModeKinds[] = {2, 3, 7, 8, 22, 6, 35, 9, 36, 38, 37, 39, 40, 41};
// ApplyPending walks the kind table once per entry, so all kinds of order 0 come before those of
// order 2. A kind with an order missing here is never applied.
constexpr UINT32 mApplyOrders[] = {0, 2, 3};

// Modes with a rule of their own. Another value, including the 0 used for a null request, falls to
// the default case of ModeTakes.
enum : UINT32 {
  MODE_VOLTAGES = 0xA55A0001, MODE_ALL = 0xA55A0002, MODE_KIND14 = 0xA55A0004, MODE_NONE = 0xA55A0005,
};

struct APPLY_REQUEST {
  UINT32 Reserved;
  UINT32 Mode;
};
struct REVISION_REQUEST {
  UINT32 Reserved;
  UINT32 Revision;
};

// Twelve kinds in three groups of four: 23 to 26 are VDD, 27 to 30 VDDQ and 31 to 34 VPP, as
// ItemAutoValue splits them.
BOOLEAN IsPmicKind(UINT32 Kind) { return Kind >= 23 && Kind <= 34; }

// MODE_ALL takes even the kinds marked TUNING_BEHAVIOUR_ALL_MODE_ONLY; the default case leaves
// them out.
BOOLEAN ModeTakes(UINT32 Mode, UINT32 Kind, UINT32 Behaviour) {
  switch (Mode) {
    case MODE_VOLTAGES:
      for (UINT32 K : mVoltageModeKinds)
        if (K == Kind) return TRUE;
      return FALSE;
    case MODE_KIND14: return Kind == 14;
    case MODE_NONE: return FALSE;
    case MODE_ALL: return TRUE;
    default: return (Behaviour & TUNING_BEHAVIOUR_ALL_MODE_ONLY) == 0;
  }
}

// The class set-up runs once, guarded by a flag, but the board revision is read again on each
// call. Request is not used, so null is fine.
EFI_STATUS EFIAPI InitItems(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  if (!(Hub->Item.FlagWord & TUNING_ITEM_FLAG_CLASS_INIT)) {
    Hub->Item.FlagWord |= TUNING_ITEM_FLAG_CLASS_INIT;
    // The field list must be in place before the Init calls below, since the classes work from it.
    Hub->Item.KindFields = gTuningKindFields;
    Hub->Item.KindFieldCount = gTuningKindFieldCount;
    for (UINT32 C : mInitClasses) {
      const TUNING_CLASS_TABLE *Class = FindRegisterClass(C);
      if (Class != nullptr && Class->Init != nullptr) Class->Init(Hub);
    }
  }
  UINT32 Revision = 0;
  if (EFI_ERROR(ItemRead(Hub, 0, &Revision))) Revision = 0;  // kind 0 has no description here
  // Each engine state keeps its own copy of the revision, so all five have to be updated together.
  Hub->Item.BoardRevision = Revision;
  Hub->Clock.BoardRevision = Revision;
  Hub->Monitor.BoardRevision = Revision;
  Hub->Failsafe.BoardRevision = Revision;
  Hub->Oc.BoardRevision = Revision;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadItemSlot(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  auto *R = static_cast<TUNING_ITEM_REQUEST *>(Request);
  return ItemRead(HubOf(P), R->Key, &R->Value);
}

EFI_STATUS EFIAPI WriteItemSlot(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  auto *R = static_cast<TUNING_ITEM_REQUEST *>(Request);
  EFI_STATUS Status = ItemWrite(HubOf(P), R->Key, R->Value);
  // The item is read back even after a failed write, so Value tells what the hardware now holds
  // while the status is still that of the write.
  UINT32 Back = 0;
  EFI_STATUS ReadStatus = ItemRead(HubOf(P), R->Key, &Back);
  if (!EFI_ERROR(ReadStatus)) R->Value = Back;
  return Status;
}

EFI_STATUS EFIAPI PrepareSioGpio(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  SIO_CONFIG_GUARD Config(7);
  // Clears bit 4 and sets bits 5 and 6, keeping the rest: 0x93 becomes 0xE3.
  SioWrite(0xEF, (UINT8)((SioRead(0xEF) & 0xEF) | 0x60));
  return EFI_SUCCESS;
}

// Status and value of every kind the mode takes, from "Setup".
EFI_STATUS Collect(TUNING_HUB *Hub, UINT32 Mode) {
  if (EFI_ERROR(ReadSetupVariable(Hub))) return EFI_UNSUPPORTED;
  // Entries left by an earlier call would otherwise be applied again, possibly for kinds this mode
  // does not take.
  for (TUNING_ITEM_PENDING &E : Hub->Item.Pending) E.Used = FALSE;
  BOOLEAN Fired = FailsafeBootFired(Hub);
  for (const TUNING_KIND_ENTRY *K = gTuningKinds; K->Kind < TUNING_ITEM_KIND_END; ++K) {
    const TUNING_ITEM_SETUP *S = K->Desc->Setup;
    if (S == nullptr || !(S->Behaviour & TUNING_BEHAVIOUR_APPLIED) || !ModeTakes(Mode, K->Kind, S->Behaviour))
      continue;
    UINT32 Status = 0, Value = TUNING_ITEM_VALUE_AUTO, Index = 0;
    if (EFI_ERROR(ItemSetupSetting(Hub, K->Kind, &Status, &Value, &Index))) continue;
    // Only an explicit value counts as tuned. TunedValuesInUse is set even when the failsafe has
    // fired and the value is replaced by Auto for this boot.
    if (Status == 2) {
      Hub->Failsafe.TunedValuesInUse = 1;
      if (Fired) {
        Status = 0;
        Value = TUNING_ITEM_VALUE_AUTO;
      }
    }
    // The table is indexed by the kind itself, so the apply loops find an entry without searching.
    Hub->Item.Pending[K->Kind] = {TRUE, Status, Value, K->Desc->Order};
  }
  return EFI_SUCCESS;
}

// Applies (second pass) or records (first pass) the pending entries by apply order.
VOID ApplyPending(TUNING_HUB *Hub, BOOLEAN FirstPass) {
  for (UINT32 Order : mApplyOrders) {
    for (const TUNING_KIND_ENTRY *K = gTuningKinds; K->Kind < TUNING_ITEM_KIND_END; ++K) {
      TUNING_ITEM_PENDING &E = Hub->Item.Pending[K->Kind];
      if (!E.Used || E.Order != Order) continue;
      if (FirstPass) {
        if (!IsPmicKind(K->Kind)) continue;
        BOOLEAN Unchanged = FALSE;
        // Status 2 records the chosen value, 1 the Normal marker and 0 the resolved Auto value.
        // ItemAutoValue later skips a recorded marker because it is not below
        // TUNING_ITEM_VALUE_NORMAL.
        UINT32 Value = E.Status == 2 ? E.Value : E.Status == 1 ? TUNING_ITEM_VALUE_NORMAL
                                                               : ItemAutoValue(Hub, K->Kind, &Unchanged);
        Hub->Item.PmicRecorded[K->Kind] = TRUE;
        Hub->Item.PmicTarget[K->Kind] = Value;
        continue;
      }
      // The grouped kind carries the no-group-ramp bit: it is written like the others.
      ItemWrite(Hub, K->Kind, E.Value);
    }
  }
}

// Clock items 1 and 2 against the settings of items 3 and 2: a measured clock above its
// setting fails the check. Items that cannot be read pass.
BOOLEAN ClockCheckPasses(TUNING_HUB *Hub) {
  TUNING_SUB_INTERFACE *Sub = SubInterfaceOf(Hub, TUNING_TYPE_CLOCK);
  // Each pair is the item to measure, then the item whose setting limits it.
  const UINT32 Pairs[2][2] = {{1, 3}, {2, 2}};
  for (const auto &Pair : Pairs) {
    TUNING_CLOCK_REQUEST Measured = {Pair[0], 0, 0, 0}, Setting = {Pair[1], 0, 0, 0};
    if (EFI_ERROR(TUNING_SLOTS(Sub)[TUNING_CLOCK_READ](&Hub->Protocol, &Measured))) continue;
    if (EFI_ERROR(TUNING_SLOTS(Sub)[TUNING_CLOCK_GET_SETTING](&Hub->Protocol, &Setting))) continue;
    // Divisor is the tolerance: with a setting of 10000 and a divisor of 100, a measured 10100
    // passes and 10101 fails. The 64-bit sum cannot wrap.
    if ((UINT64)Setting.Value + Setting.Divisor < Measured.Value) return FALSE;
  }
  return TRUE;
}

// Collects and records first, then collects again and writes. A null Request means mode 0.
EFI_STATUS EFIAPI ApplyAllItems(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  UINT32 Mode = Request ? static_cast<APPLY_REQUEST *>(Request)->Mode : 0;
  BOOLEAN ClockOk = ClockCheckPasses(Hub);
  // While this flag is set, ItemAutoValue ignores recorded PMIC targets, so the first pass does
  // not feed on those of an earlier call. It has to be cleared on the error path as well.
  Hub->Item.FlagWord |= TUNING_ITEM_FLAG_FIRST_PASS;
  EFI_STATUS Status = Collect(Hub, Mode);
  if (EFI_ERROR(Status)) {
    Hub->Item.FlagWord &= ~TUNING_ITEM_FLAG_FIRST_PASS;
    return Status;
  }
  ApplyPending(Hub, TRUE);
  Hub->Item.FlagWord &= ~TUNING_ITEM_FLAG_FIRST_PASS;
  // The cached variants were chosen by probes whose answer may now differ, so they are dropped
  // before the second collection.
  if (Hub->Item.FlagWord & TUNING_ITEM_FLAG_SENSITIVE_CHANGED) {
    Hub->Item.FlagWord &= ~TUNING_ITEM_FLAG_SENSITIVE_CHANGED;
    ResetItemSelections(Hub);
  }
  // A failed clock check stops here: the PMIC targets are recorded, but no item is written and
  // nothing is exported.
  if (!ClockOk) return EFI_ABORTED;
  // The same stored index can stand for another value once a different variant is selected, so the
  // first collection is not reused.
  Status = Collect(Hub, Mode);
  if (EFI_ERROR(Status)) return Status;
  ApplyPending(Hub, FALSE);
  // Mode 0 writes back only the item flag word. Its result is ignored, as the items are already
  // applied.
  ExportTuningHobs(Hub, 0);
  return EFI_SUCCESS;
}

// Request of slot 7: {UINT32 Kind; UINT8 Unchanged (out); 3 bytes; UINT32 Value (out)}.
struct LIMITS_REQUEST {
  UINT32 Kind;
  UINT8 Unchanged;
  UINT8 Reserved[3];
  UINT32 Value;
};

EFI_STATUS EFIAPI CheckItemLimits(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  auto *R = static_cast<LIMITS_REQUEST *>(Request);
  // ItemAutoValue returns 0 for a kind it cannot select, which looks like a value, so an
  // undescribed kind is refused here first.
  if (FindKind(R->Kind) == nullptr) return EFI_UNSUPPORTED;
  BOOLEAN Unchanged = FALSE;
  R->Value = ItemAutoValue(HubOf(P), R->Kind, &Unchanged);
  R->Unchanged = Unchanged ? 1 : 0;
  return EFI_SUCCESS;
}

// Kinds 10, 15, 17 and 20 have no description on this board.
EFI_STATUS EFIAPI GetAutoItemEncoding(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  // The request is two UINT32 words: the kind comes in and the result goes out in the second.
  UINT32 Kind = *static_cast<UINT32 *>(Request);
  if (Kind != 10 && Kind != 15 && Kind != 17 && Kind != 20) return EFI_UNSUPPORTED;
  const TUNING_KIND_DESC *D = nullptr;
  const TUNING_ITEM_VARIANT *V = nullptr;
  TUNING_HUB *Hub = HubOf(P);
  // Only an entry collected as Auto, status 0, is answered; Normal and explicit values are
  // refused.
  if (EFI_ERROR(SelectItemVariant(Hub, Kind, &D, &V)) || !Hub->Item.Pending[Kind].Used ||
      Hub->Item.Pending[Kind].Status != 0)
    return EFI_UNSUPPORTED;
  UINT32 *Index = static_cast<UINT32 *>(Request) + 1;
  BOOLEAN Found = FALSE;
  for (const TUNING_REGISTER_FIELD *F = D->Fields; F->Register != 0xFF; ++F) {
    // Channel goes into bits 8 and up, above the address: channel 1 with address 0x40 gives 0x140.
    if (F->Register != 0xFE) continue;
    *Index = (UINT32)F->Channel << 8 | F->DeviceAddress;  // the last such field wins
    Found = TRUE;
  }
  return Found ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GetItemRevision(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  static_cast<REVISION_REQUEST *>(Request)->Revision = HubOf(P)->Item.Revision;
  return EFI_SUCCESS;
}

// One instance per hook byte, so each slot has a function of its own. EFI_UNSUPPORTED is returned
// even after the byte is stored.
template <UINTN N>
EFI_STATUS EFIAPI StoreItemHookByte(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  if (Request != nullptr) HubOf(P)->Item.HookBytes[N] = *static_cast<UINT8 *>(Request);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI StoreItemHookBytes(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  if (Request != nullptr) {
    // Takes bytes 0 and 4 of the request, so a non-null request must be at least five bytes long.
    HubOf(P)->Item.HookBytes[6] = static_cast<UINT8 *>(Request)[0];
    HubOf(P)->Item.HookBytes[7] = static_cast<UINT8 *>(Request)[4];
  }
  return EFI_UNSUPPORTED;
}

}  // namespace

// Starts from the variant's default and lets later sources replace it: profile, the user's
// override, the recorded target, then the timing floor. Kinds outside 23 to 34 stop at the
// default. An unselectable kind gives 0 with *Unchanged TRUE.
UINT32 ItemAutoValue(TUNING_HUB *Hub, UINT32 Kind, BOOLEAN *Unchanged) {
  *Unchanged = TRUE;
  const TUNING_KIND_DESC *D = nullptr;
  const TUNING_ITEM_VARIANT *V = nullptr;
  if (EFI_ERROR(SelectItemVariant(Hub, Kind, &D, &V))) return 0;
  UINT32 Value = V->Value->Default;
  if (!IsPmicKind(Kind)) return Value;
  UINT32 Rail = Kind <= 26 ? TUNING_OC_RAIL_VDD : Kind <= 30 ? TUNING_OC_RAIL_VDDQ : TUNING_OC_RAIL_VPP;
  UINT32 Profile = 0;
  if (OcProfileVoltage(Hub, Rail, &Profile)) {
    Value = Profile;
    *Unchanged = FALSE;
  }
  if (OcOverrideVoltage(Hub, Rail, &Profile)) {  // the user's own voltage goes before the profile's
    Value = Profile;
    *Unchanged = FALSE;
  }
  // After the first pass its recorded target wins over profile and override, so that a later Auto
  // lookup agrees with what was decided there.
  if (!(Hub->Item.FlagWord & TUNING_ITEM_FLAG_FIRST_PASS) && Hub->Item.PmicRecorded[Kind] &&
      Hub->Item.PmicTarget[Kind] < TUNING_ITEM_VALUE_NORMAL) {
    Value = Hub->Item.PmicTarget[Kind];
    *Unchanged = Value == V->Value->Default;
  }
  // The selected timing tables' VDD and VDDQ are floors: their clock needs that voltage.
  UINT32 Bound = 0;
  // The floor only raises: 110000 with a bound of 125000 becomes 125000, while 130000 stays. It
  // comes last so that it also holds for a recorded target.
  if (Rail != TUNING_OC_RAIL_VPP && OcTimingVoltageBound(Hub, Rail, &Bound) && Value < Bound) {
    Value = Bound;
    *Unchanged = FALSE;
  }
  // With both profile bytes set the result is reported as changed, even if it equals the default.
  if (Hub->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE] != 0 && Hub->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE_CHANGED] != 0) {
    *Unchanged = FALSE;
  }
  return Value;
}

EFI_STATUS ItemSetupSetting(TUNING_HUB *Hub, UINT32 Kind, UINT32 *Status, UINT32 *Value,
                            UINT32 *StoredIndex) {
  const TUNING_KIND_DESC *D = nullptr;
  const TUNING_ITEM_VARIANT *V = nullptr;
  if (EFI_ERROR(SelectItemVariant(Hub, Kind, &D, &V)) || D->Setup == nullptr) return EFI_UNSUPPORTED;
  const TUNING_ITEM_SETUP *S = D->Setup;
  *Status = 0;
  *Value = TUNING_ITEM_VALUE_AUTO;
  *StoredIndex = 0;
  // Without a stored value, or with one that would reach past the end of "Setup", the kind stays
  // on Auto and the call still succeeds.
  if (S->Width == 0 || Hub->SetupData == nullptr || S->Offset + S->Width > TUNING_SETUP_SIZE) return EFI_SUCCESS;
  UINT32 Index = 0;
  // Index starts at zero and the platform is little-endian, so a one-byte 0x05 reads as 5.
  CopyMem(&Index, Hub->SetupData + S->Offset, S->Width);
  *StoredIndex = Index;
  TUNING_ITEM_VIEW View;
  if (EFI_ERROR(ItemView(Hub, Kind, &View))) return EFI_UNSUPPORTED;
  if (Index == 0) return EFI_SUCCESS;
  // Index 1 means Normal only where the view offers it; otherwise it is the first range value.
  if (View.OffersNormal && Index == 1) {
    *Status = 1;
    *Value = TUNING_ITEM_VALUE_NORMAL;
    return EFI_SUCCESS;
  }
  UINT32 Range = 0;
  // With FirstValue 2, index 5 asks for range value 3.
  if (Index >= View.Count || !ItemRangeValue(V->Value, Index - View.FirstValue, &Range)) {
    // An index past the list (a "Setup" from another board) stands for the default.
    *Status = 1;
    *Value = TUNING_ITEM_VALUE_NORMAL;
    return EFI_SUCCESS;
  }
  *Status = 2;
  *Value = Range;
  return EFI_SUCCESS;
}

// The slots are filled before the first initialization. If that fails they stay filled, but the
// hub flags are not raised and the ready marker is not installed.
EFI_STATUS EFIAPI InstallItemInterface(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_SLOT *Slot = P->Item.Slot;
  Slot[TUNING_ITEM_INIT_ITEMS] = InitItems;
  Slot[TUNING_ITEM_READ] = ReadItemSlot;
  Slot[TUNING_ITEM_WRITE] = WriteItemSlot;
  Slot[TUNING_ITEM_PREPARE_SIO_GPIO] = PrepareSioGpio;
  Slot[TUNING_ITEM_APPLY_ALL] = ApplyAllItems;
  Slot[TUNING_ITEM_CHECK_LIMITS] = CheckItemLimits;
  Slot[TUNING_ITEM_GET_AUTO_ENCODING] = GetAutoItemEncoding;
  Slot[TUNING_ITEM_GET_REVISION] = GetItemRevision;
  Slot[13] = StoreItemHookByte<0>;
  Slot[14] = StoreItemHookByte<1>;
  Slot[15] = StoreItemHookByte<2>;
  Slot[16] = StoreItemHookByte<3>;
  Slot[17] = StoreItemHookByte<4>;
  Slot[18] = StoreItemHookByte<5>;
  Slot[TUNING_ITEM_STORE_HOOK_BYTES] = StoreItemHookBytes;
  if (EFI_ERROR(InitItems(P, nullptr))) return EFI_UNSUPPORTED;
  P->UpdateHubFlags(P, 0xFFFFFFFF, TUNING_HUB_FLAG_ITEM | TUNING_HUB_FLAG_ITEM_OR_OC);
  // The marker comes last, so whoever waits for it finds the slots, the board revision and the hub
  // flags in place.
  return InstallMarker(&gTuningItemReadyProtocolGuid);
}

}  // namespace tuning_hub
