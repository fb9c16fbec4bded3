#include "library/hob.h"
#include "library/uefi_lib.h"
#include "var_store/nvram_driver_services.h"
#include "var_store/nvram_pei_store.h"

namespace var_store {

NVRAM_HOB *NvramHobFromHobList(NVRAM_STARTUP_SERVICES *) {
  VOID *hob = GetFirstGuidHob(&gNvramHobGuid);
  if (hob == NULL || GET_GUID_HOB_DATA_SIZE(hob) < sizeof(NVRAM_HOB)) {
    return NULL;
  }
  return (NVRAM_HOB *)GET_GUID_HOB_DATA(hob);
}

EFI_STATUS NvramRegionFromDxeServices(NVRAM_STARTUP_SERVICES *, UINT64 Address, UINT64 *Base, UINT64 *Length) {
  if (gDS == NULL) {
    return EFI_UNSUPPORTED;
  }
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR d;
  EFI_STATUS status = gDS->GetMemorySpaceDescriptor(Address, &d);
  if (!EFI_ERROR(status)) {
    *Base = d.BaseAddress;
    *Length = d.Length;
  }
  return status;
}

const UINT8 *NvramFindPeiStore(UINTN *Size) {
  const EFI_GUID *guids[] = {&gEfiAuthenticatedVariableGuid, &gEfiVariableGuid};
  for (const EFI_GUID *guid : guids) {
    VOID *hob = GetFirstGuidHob(guid);
    if (hob == NULL) {
      continue;
    }
    const UINT8 *block = (const UINT8 *)GET_GUID_HOB_DATA(hob);
    UINTN size = GET_GUID_HOB_DATA_SIZE(hob);
    BOOLEAN authenticated = FALSE;
    if (NvramPeiStoreCheck(block, size, &authenticated) == NvramPeiStoreValid) {
      *Size = size;
      return block;
    }
  }
  return NULL;
}

}  // namespace var_store
