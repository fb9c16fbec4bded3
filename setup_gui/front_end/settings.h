// The persistent GUI settings: the record in memory, its load from "CoolConsole" (checked
// for size, signature and its "CoolConCRC") or the protected copy, the defaults, and the
// save that writes only what changed.
#pragma once

#include "setup_gui/setup_settings.h"

namespace setup_gui {

// The record in force; NULL before LoadSettings or when memory ran out.
extern SETUP_SETTINGS *&gSettings;

// Loads the record: the variable when it passes every check, else the protected copy,
// else new defaults, which are written at once. Clears the stored resolution unless the
// engine's keep-resolution value is set. EFI_SUCCESS; the save's status when defaults were
// made; EFI_OUT_OF_RESOURCES (gSettings stays NULL).
EFI_STATUS LoadSettings();
// Writes the record (made from defaults when there is none) when the stored one differs
// or could not be trusted, and with Mirror the protected copy when it differs. EFI_SUCCESS;
// the first failed variable write; else the protected copy's write status;
// EFI_OUT_OF_RESOURCES.
EFI_STATUS SaveSettings(BOOLEAN Mirror);
// Drops the record and what the save keeps about the stored copies (the session stops).
VOID FreeSettings();
// CRC-32 of the record in memory; 0 without one.
UINT32 SettingsCrc();
// TRUE when Size bytes at Record are a whole record with its signature whose CRC-32 is
// StoredCrc (what a load demands of "CoolConsole" and "CoolConCRC").
BOOLEAN StoredSettingsValid(const VOID *Record, UINTN Size, UINT32 StoredCrc);

// Favorites from the engine's default list (at most 64). EFI_SUCCESS; EFI_UNSUPPORTED
// without a host callback; EFI_NOT_READY without a record; the engine's non-zero answer;
// EFI_INVALID_PARAMETER for an answer with keys but no key array (the list stays empty).
EFI_STATUS LoadDefaultFavorites();
// Quick-access ids from the engine's zero-ended default list (at most 15, 0 after fewer).
VOID LoadQuickAccessDefaults();

// Reads or writes Length bytes at the start of a 1024-byte slot of the protected record.
// EFI_SUCCESS; GUI_STATUS_NULL_OBJECT for a NULL Buffer; EFI_INVALID_PARAMETER for a Slot
// above 1; GUI_STATUS_CLIPPED when Length > 1024 or the record has no such slot;
// EFI_OUT_OF_RESOURCES; the store's status otherwise (EFI_NOT_FOUND without a store).
EFI_STATUS EFIAPI AccessBackupSlot(UINTN Slot, BOOLEAN Write, UINTN Length, VOID *Buffer);
// Forgets the located store and the learnt record size.
VOID ForgetBackupStore();

// Drive letters ('A'..'Z', 0 = none) for the Count volume keys of one volume list, in
// Letters[Count]. A key held by a slot keeps its letter; a new key takes the first free
// slot, or when none is free the slot of a key that is not in the list. A key of 0, or a
// key already seen earlier in the list, gets a free letter that is stored nowhere, so no
// two volumes of one list share a letter. Without a record every letter is 0.
VOID AssignDriveLetters(const UINT32 *Keys, UINTN Count, CHAR8 *Letters);

}  // namespace setup_gui
