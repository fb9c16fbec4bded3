// The status-code runtime protocol of the firmware core: progress, error and debug codes
// reported to whatever listens (PI 1.8 volume 2, chapter 14).
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiStatusCodeRuntimeProtocolGuid = {
    0xd2b2b828, 0x0826, 0x48a7, {0xb3, 0xdf, 0x98, 0x3c, 0x00, 0x60, 0x24, 0xf0}};

inline constexpr UINT32 EFI_PROGRESS_CODE = 0x00000001;
inline constexpr UINT32 EFI_ERROR_CODE = 0x00000002;

struct EFI_STATUS_CODE_PROTOCOL {
  EFI_STATUS(EFIAPI *ReportStatusCode)(UINT32 Type, UINT32 Value, UINT32 Instance, const EFI_GUID *CallerId,
                                       const VOID *Data);
};
