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

}  // namespace var_store
