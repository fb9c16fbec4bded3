// The change journal: per setting the value it had before the user changed it and the value
// it has now, in a ring of 128 entries (127 used), with undo of the newest change and the
// report listed before saving. The engine reports its varstore writes through hook slot 3.
#pragma once

#include <cstddef>

#include "uefi/system_table.h"

namespace setup_gui {

inline constexpr UINT32 SETUP_JOURNAL_RING = 128;
// The engine's varstore of the language setting.
inline constexpr UINT32 SETUP_VARSTORE_LANGUAGE = 1;
inline constexpr UINT32 SETUP_VARSTORE_DATE_TIME = 0xFFFF0000;
inline constexpr UINT32 SETUP_VARSTORE_FANS = 0xFFFF0001;
inline constexpr UINT32 SETUP_VARSTORE_NOT_JOURNALED = 7;
inline constexpr UINTN SETUP_JOURNAL_INLINE_MAX = 8;
inline constexpr EFI_STATUS SETUP_STATUS_NOTHING_WRITTEN = 0xA000000000000002ull;

struct SETUP_CHANGE_ENTRY {
  UINT32 VarStore;
  UINT32 Offset;  // the fan id for fan settings
  UINT64 Size;
  UINT64 OldValue;  // up to 8 bytes inline, else a pointer to a copy
  UINT64 NewValue;
  CHAR16 *Name;
};
static_assert(sizeof(SETUP_CHANGE_ENTRY) == 40);
static_assert(offsetof(SETUP_CHANGE_ENTRY, OldValue) == 16);

extern SETUP_CHANGE_ENTRY (&gJournal)[SETUP_JOURNAL_RING];
extern UINT32 &gJournalHead;
extern UINT32 &gJournalTail;
extern INT64 &gJournalEnable;

// Records a change the engine is about to write. EFI_SUCCESS (also when the value does not
// change); EFI_NOT_READY when nothing new is recorded (off, not journaled, or an entry was
// updated); EFI_ACCESS_DENIED for a grayed or hidden setting; the read's error.
EFI_STATUS EFIAPI JournalRecordChange(UINT32 VarStore, UINT32 Offset, UINTN Size, VOID *NewData);
// Writes the newest entry's old value back and drops it. EFI_NO_MEDIA when empty; else
// the write's status (the entry stays when it failed).
EFI_STATUS EFIAPI JournalUndoLast();
// One line per entry, oldest first, into *Buffer (64 KiB allocated when *Buffer is NULL or
// *Size 0; *Size counts characters). EFI_SUCCESS; SETUP_STATUS_NOTHING_WRITTEN;
// EFI_INVALID_PARAMETER; EFI_OUT_OF_RESOURCES.
EFI_STATUS EFIAPI JournalFormatReport(CHAR16 **Buffer, UINTN *Size, UINTN MaxLines);
EFI_STATUS EFIAPI JournalClear(BOOLEAN KeepBuffers);
INT64 EFIAPI JournalSetEnabled(BOOLEAN Enable);
EFI_STATUS EFIAPI JournalRecordDateTime(EFI_TIME *NewTime);
// EFI_ALREADY_STARTED when re-entered; else as JournalRecordChange.
EFI_STATUS EFIAPI JournalRecordFanChange(UINT16 FanId, UINTN Size, VOID *OldBlob, VOID *NewBlob);
// Entries in the ring.
UINT32 JournalCount();
// Drops the newest entry without writing anything when it belongs to VarStore (a change
// that did not happen after all). EFI_SUCCESS; EFI_NO_MEDIA when empty; EFI_NOT_FOUND.
EFI_STATUS JournalWithdrawNewest(UINT32 VarStore);

}  // namespace setup_gui
