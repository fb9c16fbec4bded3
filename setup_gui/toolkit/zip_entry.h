// The first acceptable file of a ZIP archive in memory (firmware images delivered as ZIP
// files on USB sticks), read with zlib's minizip unzip API over the buffer.
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

// Largest entry taken out (uncompressed bytes); bigger entries are skipped.
inline constexpr UINT64 GUI_ZIP_ENTRY_MAX = 64ull << 20;
// Entries looked at before the walk gives up.
inline constexpr UINTN GUI_ZIP_ENTRIES_MAX = 4096;
// The engine's value query that refuses an entry (non-zero) given its uncompressed size.
inline constexpr UINTN SETUP_VALUE_ZIP_ENTRY_REFUSED = 131;

// Walks the entries in order, skipping folders, entries the engine refuses and entries
// that fail; with Data the first one left is extracted into a new pool buffer (the caller
// frees it), without it only its size is reported. EFI_SUCCESS; EFI_INVALID_PARAMETER
// (Zip NULL, ZipSize 0); EFI_VOLUME_CORRUPTED (no archive, or one without entries);
// EFI_NOT_FOUND (no entry taken); EFI_COMPROMISED_DATA (the last skipped entry's header
// could not be read or names a size above GUI_ZIP_ENTRY_MAX); EFI_ACCESS_DENIED (the last
// skipped entry did not inflate to its size and CRC); EFI_ABORTED (the reader did not end
// cleanly); EFI_UNSUPPORTED (a build without the unzip library).
EFI_STATUS EFIAPI ExtractZipEntry(const VOID *Zip, UINTN ZipSize, VOID **Data, UINTN *Size);

}  // namespace setup_gui
