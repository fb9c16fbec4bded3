// Start-up services both variable drivers take from the firmware the same way.
#pragma once

#include "var_store/nvram_defaults.h"

namespace var_store {

// The NVRAM hand-off block from the HOB list (a FindNvramHob), or NULL when there is none
// or it is too short.
NVRAM_HOB *NvramHobFromHobList(NVRAM_STARTUP_SERVICES *This);
// The memory-space region holding Address from the DXE services (a GetMemorySpaceRegion):
// EFI_SUCCESS; EFI_UNSUPPORTED  no DXE services; GetMemorySpaceDescriptor's error.
EFI_STATUS NvramRegionFromDxeServices(NVRAM_STARTUP_SERVICES *This, UINT64 Address, UINT64 *Base, UINT64 *Length);

// The PEI phase's variable-store block from the HOB list (authenticated format first):
// the block with *Size, or NULL when no valid one is there.
const UINT8 *NvramFindPeiStore(UINTN *Size);

// Hardware error records ("HwErrRec####", NV|BS|RT|HR) have a quota of their own, so they
// cannot take the store and QueryVariableInfo with EFI_VARIABLE_HARDWARE_ERROR_RECORD
// answers for them alone.
inline constexpr UINT64 NVRAM_HW_ERROR_QUOTA = 0x2000;
// Whether a write of DataSize bytes of a hardware error record fits its quota (a delete, or
// any other variable, always does): EFI_SUCCESS or EFI_OUT_OF_RESOURCES.
EFI_STATUS NvramHwErrQuotaCheck(NVRAM_CONTEXT *Context, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                UINTN DataSize);
// QueryVariableInfo for the hardware error records' quota: the engine's answer for the
// NV store, bounded by the quota.
EFI_STATUS NvramHwErrQueryInfo(NVRAM_CONTEXT *Context, UINT32 Attributes, UINT64 *MaximumStorageSize,
                               UINT64 *RemainingStorageSize, UINT64 *MaximumVariableSize);

}  // namespace var_store
