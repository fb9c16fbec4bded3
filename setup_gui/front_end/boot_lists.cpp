// Outside input: the engine's option count and boot-order size, and "BootNowCount", which
// the OS can write. Every list is bounded by its 128-entry buffer; the boot order is
// written back only into the slots it was read from, so hidden options, empty slots and
// slots beyond the list keep their values, and each slot value (both bytes) moves with its
// option.
#include "front_end/boot_lists.h"
#include "front_end/front_end_state.h"

#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_variables.h"
#include "setup_gui/gui_status.h"
#include "toolkit/host_services.h"

namespace setup_gui {

// Turns the engine's boot order and option records into entry lists, lets a model reorder them by
// steps or by dragging, and puts the new order back into the engine's buffer. Collecting the boot
// order also notes in gFrontEndState which slot and value each entry came from; the model then
// permutes only entry indexes, and StoreBootOrder maps them back through those notes. A store
// therefore has to follow the collect its model was loaded from. Boot-now lists leave no such
// notes and cannot be reordered or stored.
SETUP_BOOT_DATA_PROTOCOL *&gBootData = gFrontEndState.BootData;

namespace {

constexpr UINT8 mBbsType = 5;
constexpr UINT8 mBbsSubType = 1;
constexpr UINTN mBbsDeviceTypeByte = 4;
constexpr CHAR16 mUefiMark[] = u"UEFI: ";
constexpr UINTN mUefiMarkLength = sizeof(mUefiMark) / sizeof(CHAR16) - 1;
constexpr UINTN mLegacyNameLength = sizeof(SETUP_LEGACY_DEVICE::Name) / sizeof(CHAR16);

// Where the entries of the last CollectBootEntries came from.
UINTN &mLastCount = gFrontEndState.BootLastCount;
UINT16 (&mSlotPosition)[SETUP_BOOT_ENTRY_MAX] = gFrontEndState.BootSlotPosition;
UINT16 (&mSlotValue)[SETUP_BOOT_ENTRY_MAX] = gFrontEndState.BootSlotValue;

// The BBS device type when the record's path begins with a BBS node, else -1.
INTN BbsDeviceType(const SETUP_BOOT_OPTION_RECORD &Record) {
  const auto *Node = reinterpret_cast<const UINT8 *>(Record.DevicePath);
  // The top bit of the type byte is ignored, so 0x85 matches type 5 as well as 0x05.
  if (Node == nullptr || (Node[0] & 0x7F) != mBbsType || Node[1] != mBbsSubType) {
    return -1;
  }
  // The node length is little-endian in bytes 2 and 3. It must be at least 5 for the device type
  // at byte 4 to belong to the node.
  const UINT16 Length = static_cast<UINT16>(Node[2] | Node[3] << 8);
  return Length > mBbsDeviceTypeByte ? Node[mBbsDeviceTypeByte] : -1;
}

// Writes no terminator and leaves the rest of Name alone, so both collectors zero the entry before
// calling it. A null Source copies nothing.
VOID CopyName(CHAR16 *Name, const CHAR16 *Source, UINTN Limit) {
  for (UINTN Index = 0; Source != nullptr && Index < Limit && Index < SETUP_BOOT_NAME_LENGTH &&
                        Source[Index] != 0;
       Index++) {
    Name[Index] = Source[Index];
  }
}

// Looks for the mark at every position, not just the start: "1: UEFI: Disk" matches at index 3.
// The bound on Start keeps the six compared characters inside the name buffer.
BOOLEAN HasUefiMark(const CHAR16 *Name) {
  for (UINTN Start = 0; Start + mUefiMarkLength <= SETUP_BOOT_NAME_LENGTH && Name[Start] != 0;
       Start++) {
    UINTN Index = 0;
    while (Index < mUefiMarkLength && Name[Start + Index] == mUefiMark[Index]) {
      Index++;
    }
    if (Index == mUefiMarkLength) {
      return TRUE;
    }
  }
  return FALSE;
}

// The engine's current boot order: its slots and their number (0 when missing).
UINT16 *BootOrderSlots(UINTN *SlotCount) {
  *SlotCount = 0;
  // The variable count is checked against the boot order's index before the array is indexed with
  // it.
  if (gBootData->BootDataVariableCount == nullptr || gBootData->BootDataVariables == nullptr ||
      *gBootData->BootDataVariables == nullptr ||
      *gBootData->BootDataVariableCount <= SETUP_ENGINE_VARIABLE_BOOT_ORDER) {
    return nullptr;
  }
  SETUP_VARIABLE_BUFFER &Order = (*gBootData->BootDataVariables)[SETUP_ENGINE_VARIABLE_BOOT_ORDER];
  if (Order.Buffer == nullptr) {
    return nullptr;
  }
  *SlotCount = Order.Size / sizeof(UINT16);
  return static_cast<UINT16 *>(Order.Buffer);
}

// The option records and their number (0 when missing).
SETUP_BOOT_OPTION_RECORD *OptionRecords(UINTN *Count) {
  *Count = 0;
  if (gBootData->BootDataOptionCount == nullptr || gBootData->BootDataOptions == nullptr ||
      *gBootData->BootDataOptions == nullptr) {
    return nullptr;
  }
  *Count = *gBootData->BootDataOptionCount;
  return *gBootData->BootDataOptions;
}

// "BootNowCount" (its first two bytes; a larger variable is read through a pool copy).
EFI_STATUS ReadBootNowCount(UINT16 *Count) {
  *Count = 0;
  UINT16 Small = 0;
  UINTN Size = sizeof(Small);
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(u"BootNowCount"),
                                       const_cast<EFI_GUID *>(&gBootNowCountVariableGuid),
                                       nullptr, &Size, &Small);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    VOID *Copy = AllocatePool(Size);
    if (Copy == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Status = gRT->GetVariable(const_cast<CHAR16 *>(u"BootNowCount"),
                              const_cast<EFI_GUID *>(&gBootNowCountVariableGuid), nullptr, &Size,
                              Copy);
    if (!EFI_ERROR(Status)) {
      CopyMem(&Small, Copy, sizeof(Small));
    }
    FreePool(Copy);
  }
  // A missing variable comes back as an error here, so the caller reports a status instead of an
  // empty list.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Count = Size >= sizeof(UINT16) ? Small : 0;
  return EFI_SUCCESS;
}

// Icons of device types 1 .. 6.
constexpr UINT32 mDeviceIcons[] = {2364, 2324, 2314, 2354, 2374, 2334};

// Needs Position below Count. With Count at 0 the decrement would wrap, which the callers' range
// checks rule out.
VOID RemoveAt(BOOT_ORDER_MODEL *Model, UINTN Position) {
  for (UINTN Index = Position; Index + 1 < Model->Count; Index++) {
    Model->Order[Index] = Model->Order[Index + 1];
  }
  Model->Count--;
}

// Shifts from the end down so that no index is overwritten before it has moved. Each insert in
// this file puts back an entry removed earlier, so Count never grows past what was loaded.
VOID InsertAt(BOOT_ORDER_MODEL *Model, UINTN Position, UINT8 Entry) {
  for (UINTN Index = Model->Count; Index > Position; Index--) {
    Model->Order[Index] = Model->Order[Index - 1];
  }
  Model->Order[Position] = Entry;
  Model->Count++;
}

}  // namespace

UINT32 BootDeviceIconImage(UINT8 DeviceType) {
  // Type 3 gives 2314; type 0 and types above 6 fall back to the icon of type 1.
  return DeviceType >= 1 && DeviceType <= sizeof(mDeviceIcons) / sizeof(mDeviceIcons[0])
             ? mDeviceIcons[DeviceType - 1]
             : mDeviceIcons[0];
}

EFI_STATUS LocateBootData() {
  if (gBootData != nullptr) {
    return EFI_SUCCESS;
  }
  VOID *Interface = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(const_cast<EFI_GUID *>(&gSetupBootDataProtocolGuid),
                                          nullptr, &Interface);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gBootData = static_cast<SETUP_BOOT_DATA_PROTOCOL *>(Interface);
  return gBootData != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

VOID ForgetBootData() {
  gBootData = nullptr;
  // With the count at 0, StoreBootOrder aborts for a model loaded before this call until the
  // entries are collected again.
  mLastCount = 0;
}

// Walks the order's slots, not the records, so entries come out in boot order. Entries must have
// room for SETUP_BOOT_ENTRY_MAX items.
INTN CollectBootEntries(SETUP_BOOT_ENTRY *Entries) {
  if (Entries == nullptr) {
    return static_cast<INTN>(GUI_STATUS_NULL_OBJECT);
  }
  mLastCount = 0;
  EFI_STATUS Status = LocateBootData();
  if (EFI_ERROR(Status)) {
    // EFI error codes have the top bit set, so as an INTN they are negative and cannot be mistaken
    // for a count.
    return static_cast<INTN>(Status);
  }
  UINTN SlotCount = 0;
  UINT16 *Slots = BootOrderSlots(&SlotCount);
  UINTN RecordCount = 0;
  SETUP_BOOT_OPTION_RECORD *Records = OptionRecords(&RecordCount);
  const BOOLEAN HideHidden = HostValue(SETUP_VALUE_HIDE_HIDDEN_BOOT_OPTIONS) != 0;
  UINTN Count = 0;
  for (UINTN Slot = 0; Slot < RecordCount && Slot < SlotCount && Count < SETUP_BOOT_ENTRY_MAX;
       Slot++) {
    // Slots and records are matched by their low byte only; the full 16-bit slot value is kept
    // separately for the store.
    const UINT8 Number = static_cast<UINT8>(Slots[Slot]);
    if (Number == SETUP_BOOT_ORDER_EMPTY) {
      continue;
    }
    SETUP_BOOT_OPTION_RECORD *Record = nullptr;
    for (UINTN Index = 0; Index < RecordCount; Index++) {
      // A hidden record is passed over like one that does not match, so its slot yields no entry
      // and is later left untouched.
      if (static_cast<UINT8>(Records[Index].OptionNumber) == Number &&
          !(HideHidden && (Records[Index].Flags & SETUP_BOOT_OPTION_HIDDEN) != 0)) {
        Record = &Records[Index];
        break;
      }
    }
    if (Record == nullptr) {
      continue;
    }
    SETUP_BOOT_ENTRY &Entry = Entries[Count];
    SetMem(&Entry, sizeof(Entry), 0);
    Entry.OptionNumber = Number;
    const INTN Type = BbsDeviceType(*Record);
    Entry.DeviceType = Type >= 0 ? static_cast<UINT8>(Type) : SETUP_BOOT_DEVICE_NOT_LEGACY;
    if (gBootData->BootDataGetOptionName != nullptr) {
      CopyName(Entry.Name, gBootData->BootDataGetOptionName(Record), SETUP_BOOT_NAME_LENGTH);
    }
    if (HasUefiMark(Entry.Name)) {
      Entry.Flags |= SETUP_BOOT_ENTRY_UEFI;
    }
    // Entry numbers and slot numbers drift apart once a slot is skipped. With three records and
    // the slots 3, empty, 1, the entries 0 and 1 note positions 0 and 2 with values 3 and 1.
    mSlotPosition[Count] = static_cast<UINT16>(Slot);
    mSlotValue[Count] = Slots[Slot];
    Count++;
  }
  mLastCount = Count;
  return static_cast<INTN>(Count);
}

INTN CollectBootNowEntries(SETUP_BOOT_ENTRY *Entries) {
  if (Entries == nullptr) {
    return static_cast<INTN>(GUI_STATUS_NULL_OBJECT);
  }
  UINT16 Wanted = 0;
  EFI_STATUS Status = ReadBootNowCount(&Wanted);
  if (EFI_ERROR(Status)) {
    return static_cast<INTN>(Status);
  }
  Status = LocateBootData();
  if (EFI_ERROR(Status)) {
    return static_cast<INTN>(Status);
  }
  UINTN RecordCount = 0;
  SETUP_BOOT_OPTION_RECORD *Records = OptionRecords(&RecordCount);
  UINTN Count = 0;
  for (UINTN Entry = 0; Entry < Wanted && Entry < SETUP_BOOT_ENTRY_MAX; Entry++) {
    SETUP_BOOT_ENTRY &Item = Entries[Entry];
    SetMem(&Item, sizeof(Item), 0);
    BOOLEAN Covered = FALSE;
    UINTN Position = 0;
    // Each entry is found by counting devices from the first record again. A BBS record spans
    // LegacyDeviceCount positions and any other record spans one. With a three-device BBS record
    // followed by a UEFI one, entries 0 to 2 are the legacy devices and entry 3 is the UEFI
    // record.
    for (UINTN Index = 0; Index < RecordCount && !Covered; Index++) {
      const SETUP_BOOT_OPTION_RECORD &Record = Records[Index];
      const INTN Type = BbsDeviceType(Record);
      if (Type >= 0) {
        if (Entry >= Position && Entry < Position + Record.LegacyDeviceCount) {
          Item.DeviceType = static_cast<UINT8>(Type);
          if (Record.LegacyDevices != nullptr) {
            CopyName(Item.Name, Record.LegacyDevices[Entry - Position].Name, mLegacyNameLength);
          }
          Covered = TRUE;
        }
        Position += Record.LegacyDeviceCount;
      } else {
        if (Entry == Position) {
          Item.DeviceType = SETUP_BOOT_DEVICE_NOT_LEGACY;
          Item.Flags = SETUP_BOOT_ENTRY_UEFI;
          CopyName(Item.Name, Record.Name, SETUP_BOOT_NAME_LENGTH);
          Covered = TRUE;
        }
        Position++;
      }
    }
    if (!Covered) {
      break;  // a count beyond the devices the records hold
    }
    Count++;
  }
  return static_cast<INTN>(Count);
}

INTN LoadBootOrderModel(BOOT_ORDER_MODEL *Model, BOOLEAN BootNow) {
  SetMem(Model, sizeof(*Model), 0);
  // 0 is a valid entry index, so -1 has to mark that nothing is being dragged.
  Model->Dragged = -1;
  Model->BootNow = BootNow;
  const INTN Count = BootNow ? CollectBootNowEntries(Model->Entries)
                             : CollectBootEntries(Model->Entries);
  // On failure the model stays zeroed with Count 0, so moves and drags on it are refused.
  if (Count < 0) {
    return Count;
  }
  Model->Count = static_cast<UINTN>(Count);
  for (UINTN Index = 0; Index < Model->Count; Index++) {
    Model->Order[Index] = static_cast<UINT8>(Index);
  }
  return Count;
}

// Returns the entry's new position, its old one when the move would leave the list, or -1 when the
// model cannot be edited now. Moving position 0 by 2 in the order 0, 1, 2, 3 gives 1, 2, 0, 3 and
// returns 2.
INTN MoveBootEntry(BOOT_ORDER_MODEL *Model, UINTN Position, INTN Delta) {
  if (Model->BootNow || Model->Dragged >= 0 || Position >= Model->Count) {
    return -1;
  }
  const INTN Target = static_cast<INTN>(Position) + Delta;
  if (Target < 0 || Target >= static_cast<INTN>(Model->Count) || Delta == 0) {
    return static_cast<INTN>(Position);
  }
  const UINT8 Entry = Model->Order[Position];
  RemoveAt(Model, Position);
  InsertAt(Model, static_cast<UINTN>(Target), Entry);
  Model->Changed = TRUE;
  return Target;
}

// Takes the entry out of Order until EndBootEntryDrag puts it back, so Count is one lower
// meanwhile and moves, further drags and stores are refused. Returns the entry index, not a
// position.
INTN BeginBootEntryDrag(BOOT_ORDER_MODEL *Model, UINTN Position) {
  if (Model->BootNow || Model->Dragged >= 0 || Position >= Model->Count) {
    return -1;
  }
  Model->Dragged = Model->Order[Position];
  Model->DragSource = Position;
  RemoveAt(Model, Position);
  return Model->Dragged;
}

INTN BootDropPosition(const BOOT_ORDER_MODEL *Model, UINTN FirstVisible, INTN Y) {
  if (Y < 0) {
    return -1;
  }
  // Each position takes 64 units of Y: with FirstVisible 2, a Y of 130 gives position 4.
  const UINTN Position = FirstVisible + static_cast<UINTN>(Y) / 64;
  return Position < Model->Count ? static_cast<INTN>(Position) : -1;
}

INTN EndBootEntryDrag(BOOT_ORDER_MODEL *Model, INTN Drop) {
  if (Model->Dragged < 0) {
    return -1;
  }
  // A drop outside the list, including the -1 from BootDropPosition, appends the entry at the end.
  const UINTN Position =
      Drop < 0 || static_cast<UINTN>(Drop) > Model->Count ? Model->Count : static_cast<UINTN>(Drop);
  InsertAt(Model, Position, static_cast<UINT8>(Model->Dragged));
  // Reinserting at the source position restores the order from before the drag, so it does not
  // count as a change.
  if (Position != Model->DragSource) {
    Model->Changed = TRUE;
  }
  Model->Dragged = -1;
  return static_cast<INTN>(Position);
}

EFI_STATUS StoreBootOrder(BOOT_ORDER_MODEL *Model) {
  if (!Model->Changed || Model->BootNow) {
    return EFI_NOT_STARTED;
  }
  // Cleared before the checks, so after an abort another call returns EFI_NOT_STARTED until the
  // order is edited again.
  Model->Changed = FALSE;
  // The slot notes describe only the latest collect; a differing count shows that the model does
  // not belong to them.
  if (Model->Count == 0 || Model->Count != mLastCount || Model->Dragged >= 0 ||
      EFI_ERROR(LocateBootData())) {
    return EFI_ABORTED;
  }
  UINTN SlotCount = 0;
  UINT16 *Slots = BootOrderSlots(&SlotCount);
  // All values are gathered and checked before the first slot is written, so an abort leaves the
  // engine's order whole.
  UINT16 Values[SETUP_BOOT_ENTRY_MAX];
  for (UINTN Position = 0; Position < Model->Count; Position++) {
    // The engine's order may have shrunk since the collect; then nothing is written.
    if (Model->Order[Position] >= mLastCount || mSlotPosition[Position] >= SlotCount) {
      return EFI_ABORTED;
    }
    Values[Position] = mSlotValue[Model->Order[Position]];
  }
  for (UINTN Position = 0; Position < Model->Count; Position++) {
    // The noted positions stay fixed and only the values move: swapping two entries noted as
    // positions 0 and 2 with values 3 and 1 puts 1 in slot 0 and 3 in slot 2.
    Slots[mSlotPosition[Position]] = Values[Position];
  }
  return EFI_SUCCESS;
}

}  // namespace setup_gui
