// Setup profiles: whole sets of settings in the engine's profile slots or in a file (the
// settings blob as a one-row 8-bit grey PNG), behind F3 (save) and F4 (load).
#pragma once

#include "setup_gui/profile_store_table.h"

namespace setup_gui {

inline constexpr UINT32 PROFILE_SAVE_SINGLETON = 0x576008;
inline constexpr UINT32 PROFILE_LOAD_SINGLETON = 0x576007;
inline constexpr UINTN PROFILE_SLOT_MAX = 64;       // slots listed from one range
inline constexpr UINTN PROFILE_BLOB_MAX = 32768;    // widest profile PNG taken
inline constexpr UINT32 PROFILE_FILE_ENTRY = 0x8000;
inline constexpr UINT32 PROFILE_EXIT_ENTRY = 0x8800;

struct PROFILE_CHOICE_ROW {
  UINT32 Slot;
  CHAR16 Name[PROFILE_TEXT_CHARS + 1];
  CHAR16 Text[PROFILE_TEXT_CHARS + 1];
};

// A profile file's settings blob: a PNG of height 1, 8-bit grey and at most
// PROFILE_BLOB_MAX pixels wide is decoded into a new pool buffer (the header is checked
// before anything is allocated). EFI_SUCCESS; EFI_UNSUPPORTED for any other file (it is
// handed over as it stands); the decoder's status.
EFI_STATUS DecodeProfileFile(const UINT8 *File, UINTN Size, VOID **Blob, UINTN *BlobSize);

// The save or load flow; the outcome is shown in message boxes.
VOID SaveLoadProfiles(BOOLEAN Save);

}  // namespace setup_gui
