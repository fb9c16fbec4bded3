// The attribute combinations the variable services name (the variable tables, the
// drivers' own variables, the tests): one name each, built from the UEFI bits.
#pragma once

#include "uefi/system_table.h"

namespace var_store {

inline constexpr UINT32 NVRAM_ATTR_BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
inline constexpr UINT32 NVRAM_ATTR_BS_RT = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
inline constexpr UINT32 NVRAM_ATTR_NV_BS = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
inline constexpr UINT32 NVRAM_ATTR_NV_BS_RT = EFI_VARIABLE_NON_VOLATILE | NVRAM_ATTR_BS_RT;
// With time-based authenticated writes (the Secure Boot keys and other signed variables).
inline constexpr UINT32 NVRAM_ATTR_NV_BS_RT_AT =
    NVRAM_ATTR_NV_BS_RT | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
// A hardware error record.
inline constexpr UINT32 NVRAM_ATTR_NV_BS_RT_HR = NVRAM_ATTR_NV_BS_RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD;
static_assert(NVRAM_ATTR_BS_RT == 0x06 && NVRAM_ATTR_NV_BS == 0x03 && NVRAM_ATTR_NV_BS_RT == 0x07);
static_assert(NVRAM_ATTR_NV_BS_RT_AT == 0x27 && NVRAM_ATTR_NV_BS_RT_HR == 0x0F);

}  // namespace var_store
