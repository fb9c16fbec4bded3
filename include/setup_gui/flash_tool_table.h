// FLASH_TOOL_TABLE (setup engine table 87): the board's firmware update tool. The page opens
// a run (an update from an image, or a save of the current firmware), starts it, polls its
// state and confirms, restarts the system. Older engines leave FlashReset empty.
#pragma once

#include <cstddef>

#include "uefi/uefi_base.h"

inline constexpr UINTN SETUP_TABLE_FLASH_TOOL = 87;
inline constexpr UINTN SETUP_VALUE_FLASH_SECURE = 84;
inline constexpr UINTN SETUP_VALUE_FLASH_KIND = 85;     // 3 capsule, 5 deferred (secure updates)
inline constexpr UINTN SETUP_VALUE_FLASH_WAIT_START = 86;
inline constexpr UINTN SETUP_VALUE_FLASH_KEEP_DMI = 93;

inline constexpr INTN FLASH_STATE_RUNNING = 0;
inline constexpr INTN FLASH_STATE_CONFIRM = 1;
inline constexpr INTN FLASH_STATE_RUNNING2 = 2;
inline constexpr INTN FLASH_STATE_FINISHED = 5;
inline constexpr INTN FLASH_STATE_SAVED = 6;
inline constexpr INTN FLASH_STATE_FAILED = -1;
inline constexpr UINTN FLASH_CONFIRM_CONTINUE = 1;
inline constexpr UINTN FLASH_CONFIRM_USER = 257;
inline constexpr UINTN FLASH_INFO_LINES = 16;

struct FLASH_INFO {
  UINTN Lines;
  UINT32 TextId[FLASH_INFO_LINES];  // kind 0: TextId[0] is the page title
};

struct FLASH_TOOL_TABLE {
  EFI_STATUS(EFIAPI *FlashGetInfo)(UINTN Kind, FLASH_INFO *Info);           // 0x00
  UINTN(EFIAPI *FlashOpenUpdate)(VOID *Image, UINTN Size);                   // 0x08
  UINTN(EFIAPI *FlashOpenSave)();                                            // 0x10
  VOID(EFIAPI *FlashCloseRun)(UINTN Run);                                    // 0x18
  VOID(EFIAPI *FlashReboot)(UINTN Mode);                                     // 0x20
  INTN(EFIAPI *FlashPoll)(UINTN Run, VOID *PageData);                        // 0x28
  UINTN(EFIAPI *FlashGetProgress)(UINTN Run);                                // 0x30
  UINT32(EFIAPI *FlashGetStatusText)(UINTN Run);                             // 0x38
  UINTN(EFIAPI *FlashGetSavedImage)(UINTN Run, VOID **Buffer);               // 0x40
  VOID *Reserved48;                                                          // 0x48
  VOID *Reserved50;                                                          // 0x50
  VOID(EFIAPI *FlashConfirm)(VOID *PageData, UINTN Answer);                  // 0x58
  VOID(EFIAPI *FlashStart)(UINTN Run, BOOLEAN Mode0, BOOLEAN Mode2);         // 0x60
  BOOLEAN(EFIAPI *FlashHasBackupRom)();                                      // 0x68
  VOID(EFIAPI *FlashSetUpdateBackup)(BOOLEAN On);                            // 0x70
  BOOLEAN(EFIAPI *FlashNeedsRestart)();                                      // 0x78
  VOID(EFIAPI *FlashSetPendingFile)(const CHAR16 *Path, UINTN Characters);   // 0x80
  VOID(EFIAPI *FlashSetKeepDmi)(BOOLEAN On);                                 // 0x88
  VOID(EFIAPI *FlashSelectFile)(const CHAR16 *Path);                         // 0x90
  VOID(EFIAPI *FlashReset)();                                                // 0x98 (newer engines)
  BOOLEAN(EFIAPI *FlashNeedsConfirmation)(UINTN Run);                        // 0xA0
};
static_assert(offsetof(FLASH_TOOL_TABLE, FlashConfirm) == 0x58);
static_assert(offsetof(FLASH_TOOL_TABLE, FlashReset) == 0x98);
static_assert(sizeof(FLASH_TOOL_TABLE) == 0xA8);
