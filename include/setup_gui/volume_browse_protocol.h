// VOLUME_BROWSE_PROTOCOL: the setup engine's list of the machine's volumes and of their
// folders, as the setup program's file services and add-on loader use it. Members are called
// with the interface as first argument; lists are linked through Next and handed back with
// FreeNodeList, which frees every node and the strings it points to (pool memory, also a
// GeneratedName the setup program gave a node).
#pragma once

#include <cstddef>

#include "uefi/protocols/device_path.h"
#include "uefi/protocols/simple_file_system.h"

inline constexpr EFI_GUID gVolumeBrowseProtocolGuid = {
    0xBBBC1551, 0x235F, 0x4C6C, {0x8E, 0x55, 0x2F, 0xF1, 0x03, 0x86, 0x1E, 0x6A}};

// Media types of a volume node.
inline constexpr UINT16 VOLUME_MEDIA_FLOPPY = 1;
inline constexpr UINT16 VOLUME_MEDIA_HARD_DISK = 2;
inline constexpr UINT16 VOLUME_MEDIA_OPTICAL = 3;
inline constexpr UINT16 VOLUME_MEDIA_REMOVABLE_DISK = 5;
inline constexpr UINT16 VOLUME_MEDIA_NETWORK = 6;
inline constexpr UINT16 VOLUME_MEDIA_OPTICAL_2 = 7;

// One volume, or one entry of a folder listing.
struct VOLUME_BROWSE_NODE {
  VOLUME_BROWSE_NODE *Next;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;  // the volume's (entries: their volume's)
  EFI_FILE_PROTOCOL *File;  // the volume's root (NULL: no file system); entries: that root too
  CHAR16 *Path;             // inside the volume: "\" at the root, "\DIR\NAME" for entries
  CHAR16 *Name;             // entry name ("" for a volume)
  CHAR16 *Label;            // file-system label
  CHAR16 *Label2;           // medium label
  CHAR16 *GeneratedName;    // the engine's name of the volume; NULL until one is given
  UINT16 MediaType;
  BOOLEAN AtRoot;
  BOOLEAN IsDirectory;
};
static_assert(offsetof(VOLUME_BROWSE_NODE, DevicePath) == 8);
static_assert(offsetof(VOLUME_BROWSE_NODE, MediaType) == 64);
static_assert(sizeof(VOLUME_BROWSE_NODE) == 72);

struct VOLUME_BROWSE_PROTOCOL;
// The volumes, in the engine's order.
using VOLUME_BROWSE_GET_VOLUMES = EFI_STATUS(EFIAPI *)(VOLUME_BROWSE_PROTOCOL *This,
                                                       VOLUME_BROWSE_NODE **First, UINTN *Count);
// The entries of the folder a node names; Location is the address of the node's DevicePath
// field. A folder below the root lists ".." first.
using VOLUME_BROWSE_LIST_DIRECTORY = EFI_STATUS(EFIAPI *)(VOLUME_BROWSE_PROTOCOL *This,
                                                          EFI_DEVICE_PATH_PROTOCOL **Location,
                                                          VOLUME_BROWSE_NODE **First,
                                                          UINTN *Count);
// Looks at the machine's volumes afresh (media put in or pulled).
using VOLUME_BROWSE_REFRESH = EFI_STATUS(EFIAPI *)(VOLUME_BROWSE_PROTOCOL *This, UINTN Reserved,
                                                   VOID *Reserved2);
using VOLUME_BROWSE_FREE_NODE_LIST = EFI_STATUS(EFIAPI *)(VOLUME_BROWSE_PROTOCOL *This,
                                                          VOLUME_BROWSE_NODE **First);

struct VOLUME_BROWSE_PROTOCOL {
  VOLUME_BROWSE_GET_VOLUMES GetVolumes;
  VOLUME_BROWSE_LIST_DIRECTORY ListDirectory;
  VOLUME_BROWSE_REFRESH Refresh;
  VOLUME_BROWSE_FREE_NODE_LIST FreeNodeList;
};
static_assert(offsetof(VOLUME_BROWSE_PROTOCOL, ListDirectory) == 0x08);
static_assert(offsetof(VOLUME_BROWSE_PROTOCOL, Refresh) == 0x10);
static_assert(offsetof(VOLUME_BROWSE_PROTOCOL, FreeNodeList) == 0x18);
