// The boot option list and the boot-now list, built from the setup engine's records.
// Outside input: "BootNowCount", whose attributes are not checked (the OS may have written
// it). Only its first two bytes are read (a larger variable goes through a pool copy); the
// count is taken as it is, up to 65535 entries, and is not bounded by the boot options the
// entries are matched against.
#include "companion.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_variables.h"

namespace setup_companion {
namespace {

COMPANION_BOOT_ITEM *mBootOptions;
UINTN mBootOptionCount;
COMPANION_BOOT_ITEM *mBootNowItems;
UINT16 mBootNowCount;

constexpr UINT8 mBbsDevicePathType = 5;
constexpr UINT8 mBbsDevicePathSubType = 1;
constexpr UINTN mBbsDeviceTypeByte = 4;
constexpr CHAR16 mUefiPrefix[] = u"UEFI: ";
constexpr UINTN mUefiPrefixLength = sizeof(mUefiPrefix) / sizeof(CHAR16) - 1;
constexpr UINTN mLegacyNameLength = sizeof(SETUP_LEGACY_DEVICE::Name) / sizeof(CHAR16);

// The BBS node at the start of a record's device path, or NULL.
const UINT8 *BbsNode(const SETUP_BOOT_OPTION_RECORD &Record) {
  const auto *Node = reinterpret_cast<const UINT8 *>(Record.DevicePath);
  if (Node == nullptr || (Node[0] & 0x7F) != mBbsDevicePathType ||
      Node[1] != mBbsDevicePathSubType) {
    return nullptr;
  }
  UINT16 Length = static_cast<UINT16>(Node[2] | Node[3] << 8);
  return Length > mBbsDeviceTypeByte ? Node : nullptr;
}

VOID CopyName(CHAR16 *Name, const CHAR16 *Source, UINTN Limit) {
  if (Source == nullptr) {
    return;
  }
  for (UINTN Index = 0; Index < Limit && Index < COMPANION_BOOT_NAME_LENGTH && Source[Index] != 0;
       Index++) {
    Name[Index] = Source[Index];
  }
}

BOOLEAN IsUefiName(const CHAR16 *Name) {
  for (UINTN Index = 0; Index < mUefiPrefixLength; Index++) {
    if (Name[Index] != mUefiPrefix[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// A zeroed pool array of Count items in place of the list at *List.
COMPANION_BOOT_ITEM *ReplaceList(COMPANION_BOOT_ITEM **List, UINTN Count) {
  if (*List != nullptr) {
    FreePool(*List);
    *List = nullptr;
  }
  if (Count > MAX_UINTN / sizeof(COMPANION_BOOT_ITEM)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: boot list of %lx entries too large\n", (UINT64)Count));
    return nullptr;
  }
  *List = static_cast<COMPANION_BOOT_ITEM *>(AllocateZeroPool(Count * sizeof(COMPANION_BOOT_ITEM)));
  if (*List == nullptr) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: no memory for a boot list of %lx entries\n",
           (UINT64)Count));
  }
  return *List;
}

UINT32 CopyList(const COMPANION_BOOT_ITEM *List, UINTN Length, UINT32 *Count,
                COMPANION_BOOT_ITEM *Items) {
  const UINT32 Room = *Count;
  *Count = static_cast<UINT32>(Length);
  if (Room < Length) {
    return COMPANION_HOOK_BUFFER_TOO_SMALL;
  }
  if (Length != 0) {
    CopyMem(Items, List, Length * sizeof(COMPANION_BOOT_ITEM));
  }
  return COMPANION_HOOK_DONE;
}

}  // namespace

VOID BuildBootOptionList() {
  const UINTN Count = gBootData.OptionCount;
  if (Count == 0) {
    return;
  }
  mBootOptionCount = 0;
  if (ReplaceList(&mBootOptions, Count) == nullptr) {
    return;
  }
  const SETUP_VARIABLE_BUFFER *Order = EngineVariable(SETUP_ENGINE_VARIABLE_BOOT_ORDER);
  const UINTN Entries = Order != nullptr && Order->Buffer != nullptr ? Order->Size / sizeof(UINT16) : 0;
  const auto *OrderEntries = Order != nullptr ? static_cast<const UINT16 *>(Order->Buffer) : nullptr;
  for (UINTN Entry = 0; Entry < Count && Entry < Entries; Entry++) {
    const UINT8 Number = static_cast<UINT8>(OrderEntries[Entry]);
    if (Number == SETUP_BOOT_ORDER_EMPTY) {
      continue;
    }
    SETUP_BOOT_OPTION_RECORD *Record = nullptr;
    for (UINTN Index = 0; Index < Count; Index++) {
      if (gBootData.Options[Index].OptionNumber == Number) {
        Record = &gBootData.Options[Index];
        break;
      }
    }
    if (Record == nullptr) {
      continue;  // an entry without a record cannot be shown or booted
    }
    COMPANION_BOOT_ITEM &Item = mBootOptions[mBootOptionCount];
    Item.OptionNumber = Number;
    const UINT8 *Bbs = BbsNode(*Record);
    Item.DeviceType = Bbs != nullptr ? Bbs[mBbsDeviceTypeByte] : COMPANION_BOOT_DEVICE_NOT_LEGACY;
    if (gBootData.Protocol->BootDataGetOptionName != nullptr) {
      CopyName(Item.Name, gBootData.Protocol->BootDataGetOptionName(Record),
               COMPANION_BOOT_NAME_LENGTH);
    }
    if (IsUefiName(Item.Name)) {
      Item.Flags |= COMPANION_BOOT_ITEM_UEFI;
    }
    mBootOptionCount++;
  }
}

VOID BuildBootNowList() {
  UINT16 Small = 0;
  VOID *Data = &Small;
  UINTN Size = sizeof Small;
  UINT32 Attributes = 0;
  EFI_STATUS Status = gRT->GetVariable(u"BootNowCount", &gBootNowCountVariableGuid, &Attributes,
                                       &Size, Data);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    Data = AllocatePool(Size);
    if (Data == nullptr) {
      DEBUG((DEBUG_ERROR, "SetupCompanion: no memory for BootNowCount (%lx bytes)\n", (UINT64)Size));
      return;
    }
    Status = gRT->GetVariable(u"BootNowCount", &gBootNowCountVariableGuid, &Attributes, &Size, Data);
  }
  UINT16 Count = 0;
  if (!EFI_ERROR(Status) && Size >= sizeof(UINT16)) {
    CopyMem(&Count, Data, sizeof Count);
  }
  if (Data != &Small) {
    FreePool(Data);
  }
  if (Count == 0) {
    return;
  }
  mBootNowCount = 0;
  if (ReplaceList(&mBootNowItems, Count) == nullptr) {
    return;
  }
  mBootNowCount = Count;
  for (UINTN Entry = 0; Entry < Count; Entry++) {
    COMPANION_BOOT_ITEM &Item = mBootNowItems[Entry];
    UINTN Position = 0;
    for (UINTN Index = 0; Index < gBootData.OptionCount; Index++) {
      const SETUP_BOOT_OPTION_RECORD &Record = gBootData.Options[Index];
      const UINT8 *Bbs = BbsNode(Record);
      if (Bbs != nullptr) {
        if (Entry >= Position && Entry < Position + Record.LegacyDeviceCount) {
          Item.DeviceType = Bbs[mBbsDeviceTypeByte];
          Item.Flags &= ~COMPANION_BOOT_ITEM_UEFI;
          if (Record.LegacyDevices != nullptr) {
            CopyName(Item.Name, Record.LegacyDevices[Entry - Position].Name, mLegacyNameLength);
          }
          break;
        }
        Position += Record.LegacyDeviceCount;
      } else {
        if (Entry == Position) {
          Item.DeviceType = COMPANION_BOOT_DEVICE_NOT_LEGACY;
          Item.Flags |= COMPANION_BOOT_ITEM_UEFI;
          CopyName(Item.Name, Record.Name, COMPANION_BOOT_NAME_LENGTH);
          break;
        }
        Position++;
      }
    }
  }
}

UINT32 EFIAPI GetBootOptionList(UINT32 *Count, COMPANION_BOOT_ITEM *Items) {
  return CopyList(mBootOptions, mBootOptionCount, Count, Items);
}

UINT32 EFIAPI GetBootNowList(UINT32 *Count, COMPANION_BOOT_ITEM *Items) {
  return CopyList(mBootNowItems, mBootNowCount, Count, Items);
}

UINT32 EFIAPI SetBootOptionOrder(UINT32 Count, const COMPANION_BOOT_ITEM *Items) {
  if (Count != mBootOptionCount) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: boot order of %d entries for a list of %d\n", Count,
           (UINT32)mBootOptionCount));
    return COMPANION_HOOK_NOT_HANDLED;
  }
  if (Count == 0) {
    return COMPANION_HOOK_DONE;
  }
  CopyMem(mBootOptions, Items, Count * sizeof(COMPANION_BOOT_ITEM));
  SETUP_VARIABLE_BUFFER *Order = EngineVariable(SETUP_ENGINE_VARIABLE_BOOT_ORDER);
  if (Order == nullptr || Order->Buffer == nullptr) {
    return COMPANION_HOOK_DONE;
  }
  auto *Entries = static_cast<UINT16 *>(Order->Buffer);
  const UINTN EntryCount = Order->Size / sizeof(UINT16);
  for (UINTN Index = 0; Index < Count && Index < EntryCount; Index++) {
    Entries[Index] = static_cast<UINT16>((Entries[Index] & 0xFF00) | mBootOptions[Index].OptionNumber);
  }
  return COMPANION_HOOK_DONE;
}

UINT32 EFIAPI BootNow(UINT8 Index) {
  if (gBootData.Protocol != nullptr && gBootData.Protocol->BootDataBootNow != nullptr) {
    gBootData.Protocol->BootDataBootNow(Index, TRUE);
  }
  return COMPANION_HOOK_DONE;
}

VOID ForgetBootListLengths() {
  mBootOptionCount = 0;
  mBootNowCount = 0;
}

VOID ResetBootLists() {
  mBootOptions = nullptr;
  mBootNowItems = nullptr;
  ForgetBootListLengths();
}

}  // namespace setup_companion
