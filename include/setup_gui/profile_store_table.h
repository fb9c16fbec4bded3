// SETUP_PROFILE_STORE (setup engine table 72): numbered profile slots of whole setup
// settings, and the settings as a blob for profile files.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr UINTN SETUP_TABLE_PROFILE_STORE = 72;
inline constexpr UINTN SETUP_COMMAND_SET_EXPORT_TEXT = 61;
inline constexpr UINT64 SETUP_REQUEST_REFRESH_VALUES = 0x20A0E;
inline constexpr UINTN PROFILE_TEXT_CHARS = 32;  // without the terminator

struct SETUP_PROFILE_STORE {
  VOID(EFIAPI *ProfileGetSlotRange)(BOOLEAN ForLoad, UINTN *First, UINTN *Last, UINTN *NameLength);  // 0x00
  VOID(EFIAPI *ProfileGetSlotName)(BOOLEAN ForLoad, UINTN Slot, CHAR16 *Text, UINTN TextChars, CHAR16 *Name);  // 0x08
  BOOLEAN(EFIAPI *ProfileLoadSlot)(UINTN Slot);                                  // 0x10
  BOOLEAN(EFIAPI *ProfileSaveSlot)(UINTN Slot, CHAR16 *Name);                    // 0x18
  VOID(EFIAPI *ProfileExportSettings)(VOID *Buffer, UINTN *Size);                // 0x20
  UINTN(EFIAPI *ProfileImportSettings)(VOID *Buffer, UINTN Size);                // 0x28: 0 or a string id
};
static_assert(sizeof(SETUP_PROFILE_STORE) == 0x30);
