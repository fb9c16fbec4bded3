// SETUP_BOOT_DATA_PROTOCOL: the setup engine's variable tables, boot option records and
// boot-now service, as the board companion reaches them. Installed by the setup engine;
// every pointed-to object is the engine's.
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/protocols/device_path.h"

inline constexpr EFI_GUID gSetupBootDataProtocolGuid = {
    0x1d9cc454, 0xd3a6, 0x48fd, {0xa8, 0xdc, 0xf8, 0xc8, 0x49, 0x74, 0x29, 0x9c}};

// One engine variable by its engine number.
struct SETUP_VARIABLE_BUFFER {
  VOID *Buffer;
  UINTN Size;
};
static_assert(sizeof(SETUP_VARIABLE_BUFFER) == 16);

// Engine variable numbers the companion uses.
inline constexpr UINTN SETUP_ENGINE_VARIABLE_BOARD = 5;       // its first 80 bytes
inline constexpr UINTN SETUP_ENGINE_VARIABLE_BOOT_ORDER = 7;  // UINT16 entries
inline constexpr UINT8 SETUP_BOOT_ORDER_EMPTY = 0xFF;         // low byte of an empty entry

struct SETUP_LEGACY_DEVICE {
  UINT16 Reserved;
  CHAR16 Name[51];
};
static_assert(sizeof(SETUP_LEGACY_DEVICE) == 104 && offsetof(SETUP_LEGACY_DEVICE, Name) == 2);

inline constexpr UINT16 SETUP_BOOT_OPTION_HIDDEN = 0x0008;  // record flag

struct SETUP_BOOT_OPTION_RECORD {
  UINT16 OptionNumber;
  UINT16 Flags;
  CHAR16 *Name;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  UINT8 Reserved[32];
  UINT16 LegacyDeviceCount;
  SETUP_LEGACY_DEVICE *LegacyDevices;
};
static_assert(sizeof(SETUP_BOOT_OPTION_RECORD) == 72);
static_assert(offsetof(SETUP_BOOT_OPTION_RECORD, Flags) == 2 &&
              offsetof(SETUP_BOOT_OPTION_RECORD, Name) == 8 &&
              offsetof(SETUP_BOOT_OPTION_RECORD, DevicePath) == 16 &&
              offsetof(SETUP_BOOT_OPTION_RECORD, LegacyDeviceCount) == 56 &&
              offsetof(SETUP_BOOT_OPTION_RECORD, LegacyDevices) == 64);

typedef CHAR16 *(EFIAPI *SETUP_BOOT_DATA_GET_OPTION_NAME)(SETUP_BOOT_OPTION_RECORD *Record);
typedef VOID(EFIAPI *SETUP_BOOT_DATA_BOOT_NOW)(UINT8 Index, BOOLEAN Now);

struct SETUP_BOOT_DATA_PROTOCOL {
  UINT32 *BootDataVariableCount;
  SETUP_VARIABLE_BUFFER **BootDataVariables;       // current copies
  SETUP_VARIABLE_BUFFER **BootDataSavedVariables;  // saved copies
  VOID *Reserved;
  UINTN *BootDataOptionCount;
  SETUP_BOOT_OPTION_RECORD **BootDataOptions;
  SETUP_BOOT_DATA_GET_OPTION_NAME BootDataGetOptionName;
  SETUP_BOOT_DATA_BOOT_NOW BootDataBootNow;
  UINT8 *BootDataInBrowserCall;  // nonzero while a browser call comes from a companion
};
static_assert(offsetof(SETUP_BOOT_DATA_PROTOCOL, BootDataOptionCount) == 0x20 &&
              offsetof(SETUP_BOOT_DATA_PROTOCOL, BootDataGetOptionName) == 0x30 &&
              offsetof(SETUP_BOOT_DATA_PROTOCOL, BootDataInBrowserCall) == 0x40);
