#include "library/hob.h"
#include "library/uefi_lib.h"
#include "var_store/nvram_driver_services.h"
#include "var_store/nvram_pei_store.h"
#include "var_store/nvram_set_variable.h"
#include "library/base_memory.h"
#include "library/strings.h"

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

namespace {

constexpr UINTN NVRAM_HW_ERR_NAME_CHARS = 64;

// Bytes the hardware error records take (name and data), leaving out Except.
UINT64 HwErrUsage(NVRAM_CONTEXT *Context, const CHAR16 *Except) {
  CHAR16 name[NVRAM_HW_ERR_NAME_CHARS];
  name[0] = 0;
  EFI_GUID guid;
  ZeroMem(&guid, sizeof(guid));
  UINT64 used = 0;
  for (UINTN guard = 0; guard < 0x10000; guard++) {
    UINTN size = sizeof(name);
    EFI_STATUS status = GetNextVariableName(Context, &size, name, &guid);
    if (status == EFI_BUFFER_TOO_SMALL) {
      break;  // not a record name: records are 12 characters
    }
    if (status != EFI_SUCCESS) {
      break;
    }
    if (!CompareGuid(&guid, &gNvramHardwareErrorGuid) || (Except != NULL && StrCmp(name, Except) == 0)) {
      continue;
    }
    UINTN data = 0;
    if (GetVariable(Context, name, &guid, NULL, &data, NULL) == EFI_BUFFER_TOO_SMALL) {
      used += StrSize(name) + data;
    }
  }
  return used;
}

}  // namespace

EFI_STATUS NvramHwErrQuotaCheck(NVRAM_CONTEXT *Context, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                UINTN DataSize) {
  if (!(Attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) || DataSize == 0 || Name == NULL || Guid == NULL ||
      !CompareGuid(Guid, &gNvramHardwareErrorGuid)) {
    return EFI_SUCCESS;
  }
  UINT64 used = HwErrUsage(Context, (Attributes & EFI_VARIABLE_APPEND_WRITE) ? NULL : Name);
  UINT64 need = StrSize(Name) + (UINT64)DataSize;
  return used + need > NVRAM_HW_ERROR_QUOTA ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS NvramHwErrQueryInfo(NVRAM_CONTEXT *Context, UINT32 Attributes, UINT64 *MaximumStorageSize,
                               UINT64 *RemainingStorageSize, UINT64 *MaximumVariableSize) {
  EFI_STATUS status =
      QueryVariableInfo(Context, Attributes, MaximumStorageSize, RemainingStorageSize, MaximumVariableSize);
  if (status != EFI_SUCCESS) {
    return status;
  }
  UINT64 used = HwErrUsage(Context, NULL);
  UINT64 left = used < NVRAM_HW_ERROR_QUOTA ? NVRAM_HW_ERROR_QUOTA - used : 0;
  *MaximumStorageSize = NVRAM_HW_ERROR_QUOTA;
  if (*RemainingStorageSize > left) {
    *RemainingStorageSize = left;
  }
  if (*MaximumVariableSize > NVRAM_HW_ERROR_QUOTA) {
    *MaximumVariableSize = NVRAM_HW_ERROR_QUOTA;
  }
  return EFI_SUCCESS;
}

}  // namespace var_store
