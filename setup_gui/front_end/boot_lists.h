// The boot option list and the boot-now list of the boot sequence page, read from the
// setup engine's boot data, and the reorder model the page's list window drives: moves,
// drags and the write-back into the engine's boot order.
#pragma once

#include "setup_companion/setup_boot_data_protocol.h"
#include "uefi/uefi_base.h"

namespace setup_gui {

// HostGetValue id: non-zero leaves options flagged hidden out of the list.
inline constexpr UINTN SETUP_VALUE_HIDE_HIDDEN_BOOT_OPTIONS = 42;

inline constexpr UINTN SETUP_BOOT_ENTRY_MAX = 128;  // entries of a list buffer
inline constexpr UINTN SETUP_BOOT_NAME_LENGTH = 80;
inline constexpr UINT8 SETUP_BOOT_DEVICE_NOT_LEGACY = 2;
inline constexpr UINT16 SETUP_BOOT_ENTRY_UEFI = 0x0001;

struct SETUP_BOOT_ENTRY {
  UINT8 OptionNumber;  // not set in boot-now entries
  UINT8 DeviceType;    // BBS device type of a legacy entry, else 2
  UINT16 Flags;
  CHAR16 Name[SETUP_BOOT_NAME_LENGTH];  // not terminated when all 80 are used
};
static_assert(sizeof(SETUP_BOOT_ENTRY) == 164 && offsetof(SETUP_BOOT_ENTRY, Name) == 4);

// The engine's boot data protocol, located once.
extern SETUP_BOOT_DATA_PROTOCOL *&gBootData;
EFI_STATUS LocateBootData();
VOID ForgetBootData();

// Fills Entries (room for SETUP_BOOT_ENTRY_MAX) with the boot options in boot order and
// returns their count; GUI_STATUS_NULL_OBJECT for NULL; the lookup status without the
// protocol. Keeps which boot-order slots the entries came from for StoreBootOrder.
INTN CollectBootEntries(SETUP_BOOT_ENTRY *Entries);
// Fills Entries with the boot-now entries ("BootNowCount" of them, at most
// SETUP_BOOT_ENTRY_MAX and at most as many as the records cover); the count, or the
// variable read's or the lookup's status.
INTN CollectBootNowEntries(SETUP_BOOT_ENTRY *Entries);

// The theme image of a row's device icon (its hover image is the id + 1); a type without
// an icon of its own takes the icon of type 1.
UINT32 BootDeviceIconImage(UINT8 DeviceType);

// The list window's model: the entries as collected and the order they are shown in.
struct BOOT_ORDER_MODEL {
  SETUP_BOOT_ENTRY Entries[SETUP_BOOT_ENTRY_MAX];
  UINT8 Order[SETUP_BOOT_ENTRY_MAX];  // entry index shown at each position
  UINTN Count;                        // positions in Order (one less while dragging)
  INTN Dragged;                       // entry index, -1 none
  UINTN DragSource;                   // where the dragged entry was taken from
  BOOLEAN BootNow;
  BOOLEAN Changed;
};

// Collects the list of the mode into Model; Order becomes 0 .. count - 1. The count or
// the collector's error (the model is then empty).
INTN LoadBootOrderModel(BOOT_ORDER_MODEL *Model, BOOLEAN BootNow);
// Moves the entry at Position by Delta (+1 down, -1 up) when the new position lies in the
// list: the new position, else Position (nothing changes). -1 for a bad position or in
// boot-now mode.
INTN MoveBootEntry(BOOT_ORDER_MODEL *Model, UINTN Position, INTN Delta);
// Takes the entry at Position out of the order for a drag: its entry index, or -1.
INTN BeginBootEntryDrag(BOOT_ORDER_MODEL *Model, UINTN Position);
// The drop position under a row y (pixels from the list top, 64 per row): -1 at or
// beyond the count.
INTN BootDropPosition(const BOOT_ORDER_MODEL *Model, UINTN FirstVisible, INTN Y);
// Puts the dragged entry back at Drop (-1 or beyond the end: appended); its position,
// or -1 without a drag. Marks the model changed when the position differs.
INTN EndBootEntryDrag(BOOT_ORDER_MODEL *Model, INTN Drop);
// Writes a changed order back into the engine's boot order: each option into the slot
// positions the collect read, in display order; the hidden and empty slots keep their
// values. Only when the count equals the last collect's and is non-zero. Clears Changed.
// EFI_SUCCESS when written; EFI_NOT_STARTED unchanged; EFI_ABORTED when dropped.
EFI_STATUS StoreBootOrder(BOOT_ORDER_MODEL *Model);

}  // namespace setup_gui
