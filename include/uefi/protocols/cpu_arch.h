// The CPU architectural protocol (PI 1.8 volume 2, chapter 12): only the memory-attribute
// member is typed; the others keep their slots.
#pragma once

#include <cstddef>

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiCpuArchProtocolGuid = {
    0x26baccb1, 0x6f42, 0x11d4, {0xbc, 0xe7, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81}};

struct EFI_CPU_ARCH_PROTOCOL;
using EFI_CPU_SET_MEMORY_ATTRIBUTES = EFI_STATUS(EFIAPI *)(EFI_CPU_ARCH_PROTOCOL *This,
                                                           EFI_PHYSICAL_ADDRESS BaseAddress,
                                                           UINT64 Length, UINT64 Attributes);

struct EFI_CPU_ARCH_PROTOCOL {
  VOID *FlushDataCache;
  VOID *EnableInterrupt;
  VOID *DisableInterrupt;
  VOID *GetInterruptState;
  VOID *Init;
  VOID *RegisterInterruptHandler;
  VOID *GetTimerValue;
  EFI_CPU_SET_MEMORY_ATTRIBUTES SetMemoryAttributes;
  UINT32 NumberOfTimers;
  UINT32 DmaBufferAlignment;
};
static_assert(offsetof(EFI_CPU_ARCH_PROTOCOL, SetMemoryAttributes) == 56);
static_assert(offsetof(EFI_CPU_ARCH_PROTOCOL, DmaBufferAlignment) == 68);
static_assert(sizeof(EFI_CPU_ARCH_PROTOCOL) == 72);
