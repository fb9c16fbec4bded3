// Add-ons from USB sticks: drivers (".efi", started through LoadImage with the file's device
// path, so the platform's image policy decides) and fonts (".ttf") from one folder path
// below a removable volume's root.
#pragma once

#include "setup_gui/volume_browse_protocol.h"

namespace setup_gui {

// Folder levels a folder path may name, and characters of one name.
inline constexpr UINTN GUI_ADD_ON_LEVELS_MAX = 8;
inline constexpr UINTN GUI_ADD_ON_NAME_MAX = 255;
// Largest add-on file read.
inline constexpr UINT64 GUI_ADD_ON_FILE_MAX = 32ull << 20;

// A font file loaded from add-on media (pool buffer; NULL when none).
struct GUI_ADD_ON_FONT {
  VOID *Buffer;
  UINTN Size;
};
extern GUI_ADD_ON_FONT &gAddOnFont;     // the primary add-on font
extern GUI_ADD_ON_FONT &gAddOnCjkFont;  // the CJK add-on font

// Loads every ".efi" and ".ttf" file (extension of any case) in FolderPath on each
// removable volume: FolderPath is a multi-string of folder names, one level each below the
// root, ended by an empty name, matched without regard to case. Files that cannot be read,
// loaded or started, and fonts the TrueType loader cannot read, are skipped.
// EFI_NOT_FOUND after the walk; EFI_INVALID_PARAMETER (NULL, no name, more than
// GUI_ADD_ON_LEVELS_MAX levels or a longer name); the status of locating or listing the
// volumes.
EFI_STATUS EFIAPI LoadAddOns(const CHAR16 *FolderPath);

// Puts a font file into the CJK or the primary add-on slot, freeing what was there; the
// slot takes Buffer over.
VOID InstallAddOnFont(BOOLEAN Cjk, VOID *Buffer, UINTN Size);

}  // namespace setup_gui
