// Files by drive letter and path ("X:\dir\name") on the volumes of VOLUME_BROWSE_PROTOCOL,
// read and written through each volume's EFI_FILE_PROTOCOL. Letters stay with their volume
// through the drive keys of the settings record.
#pragma once

#include "setup_gui/volume_browse_protocol.h"

namespace setup_gui {

// Longest path the services take, in characters without the terminator.
inline constexpr UINTN GUI_DRIVE_PATH_MAX = 1024;
// Volumes of one list that get letters; later ones are reachable by generated name only.
inline constexpr UINTN GUI_DRIVE_LIST_MAX = 64;

// The volume list of one call: located, refreshed, listed, named, lettered; freed when it
// goes out of scope.
class DRIVE_VOLUME_LIST {
 public:
  DRIVE_VOLUME_LIST() = default;
  ~DRIVE_VOLUME_LIST();
  DRIVE_VOLUME_LIST(const DRIVE_VOLUME_LIST &) = delete;
  DRIVE_VOLUME_LIST &operator=(const DRIVE_VOLUME_LIST &) = delete;
  // EFI_SUCCESS; the status of locating the protocol or listing the volumes.
  EFI_STATUS Load();
  // Hands the nodes back (also done at scope end); a zeroed record is an empty list.
  VOID Release();
  VOLUME_BROWSE_PROTOCOL *Browse = NULL;
  VOLUME_BROWSE_NODE *First = NULL;
  UINTN Count = 0;
  // Letter of each of the first GUI_DRIVE_LIST_MAX volumes in list order (0 = none).
  CHAR8 Letters[GUI_DRIVE_LIST_MAX] = {};
};

// A volume's drive key: the partition signature's first 32 bits (plus the partition number
// - 1 on MBR) for disks ending in a hard-drive node, else the CRC-32 of the generated name
// for the known media types, else 0.
UINT32 VolumeDriveKey(const VOLUME_BROWSE_NODE *Volume);
// The partition node that ends a volume's device path; FALSE when there is none.
BOOLEAN VolumePartition(const VOLUME_BROWSE_NODE *Volume, HARDDRIVE_DEVICE_PATH *Partition);
// Gives every unnamed volume of the list a generated name: "Drive %08X" of its device
// path's CRC-32 (stable across boots), "Drive %d" in list order without a device path.
VOID NameVolumes(VOLUME_BROWSE_NODE *First);
// The letter of Volume in the list ('A'..'Z'), 0 when it has none.
CHAR8 GetDriveLetter(const DRIVE_VOLUME_LIST *List, const VOLUME_BROWSE_NODE *Volume);
// The letters of the volumes with a file system, in list order, at most 26, no terminator.
// Returns how many were written; 0 for NULL Letters or when listing failed.
UINTN EFIAPI GetDriveLetters(CHAR16 *Letters);

// Opens "X:path" (letter of either case) or "generated name\npath" with OpenMode; Path is
// not changed. Finishes a write a power cut interrupted before opening. EFI_SUCCESS;
// EFI_INVALID_PARAMETER (NULL argument, path longer than GUI_DRIVE_PATH_MAX);
// EFI_LOAD_ERROR (no drive prefix); EFI_NOT_FOUND (unknown drive, no file system); the
// volume's status.
EFI_STATUS OpenFileByPath(const CHAR16 *Path, UINT64 OpenMode, EFI_FILE_PROTOCOL **File);
// Reads a whole file into a new pool buffer (the caller frees it); with Buffer NULL only
// the size. EFI_SUCCESS; EFI_INVALID_PARAMETER (NULL Path or Size); EFI_OUT_OF_RESOURCES;
// the statuses of OpenFileByPath and of the volume.
EFI_STATUS EFIAPI ReadFileByPath(const CHAR16 *Path, VOID **Buffer, UINTN *Size);
// Replaces the file with Size bytes of Data (creating it): the bytes go to a side file
// first, so a power cut leaves the old or the new file. EFI_SUCCESS;
// EFI_INVALID_PARAMETER (NULL Path or Data, Size 0); EFI_ACCESS_DENIED (the old file
// cannot be deleted); EFI_OUT_OF_RESOURCES; the statuses of OpenFileByPath and the volume
// (EFI_WRITE_PROTECTED, EFI_VOLUME_FULL, EFI_NO_MEDIA: the old file stays).
EFI_STATUS EFIAPI WriteFileByPath(const CHAR16 *Path, const VOID *Data, UINTN Size);
// Deletes a file. EFI_SUCCESS; EFI_ACCESS_DENIED (the volume kept it); the statuses of
// OpenFileByPath.
EFI_STATUS DeleteFileByPath(const CHAR16 *Path);

}  // namespace setup_gui
