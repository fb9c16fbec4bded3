// The flash service the flash-backed stores program through. Addresses are flash
// addresses; every member returns an EFI_STATUS. Writes are accepted only between
// EnableWrites and DisableWrites.
#pragma once

#include "uefi/uefi_base.h"

namespace var_store {

struct NVRAM_FLASH_PROTOCOL {
  EFI_STATUS(EFIAPI *Read)(VOID *Address, UINTN Length, VOID *Buffer);
  EFI_STATUS(EFIAPI *Erase)(VOID *Address, UINTN Length);
  EFI_STATUS(EFIAPI *Write)(VOID *Address, UINTN Length, VOID *Buffer);
  VOID *Reserved;
  EFI_STATUS(EFIAPI *EnableWrites)(VOID);
  EFI_STATUS(EFIAPI *DisableWrites)(VOID);
};
static_assert(offsetof(NVRAM_FLASH_PROTOCOL, Read) == 0x00);
static_assert(offsetof(NVRAM_FLASH_PROTOCOL, Erase) == 0x08);
static_assert(offsetof(NVRAM_FLASH_PROTOCOL, Write) == 0x10);
static_assert(offsetof(NVRAM_FLASH_PROTOCOL, EnableWrites) == 0x20);
static_assert(offsetof(NVRAM_FLASH_PROTOCOL, DisableWrites) == 0x28);

}  // namespace var_store
