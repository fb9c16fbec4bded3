// What the SMM driver's fuzz targets run on: boot services that allocate from the C heap,
// a memory NV store and the volatile store (no hand-off block), and the engine over them.
#pragma once

#include <cstdlib>
#include <cstring>

#include "library/uefi_lib.h"
#include "var_store_smm.h"

namespace smm_fuzz {

using namespace var_store_smm;

inline EFI_STATUS EFIAPI Pool(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  *Buffer = std::malloc(Size == 0 ? 1 : Size);
  return *Buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
inline EFI_STATUS EFIAPI Free(VOID *Buffer) {
  std::free(Buffer);
  return EFI_SUCCESS;
}
inline VOID *EFIAPI Pages(NVRAM_PLATFORM *, UINTN Count) {
  return std::aligned_alloc(EFI_PAGE_SIZE, Count * EFI_PAGE_SIZE);
}
inline VOID EFIAPI FreeAll(NVRAM_PLATFORM *, VOID *Buffer, UINTN) { std::free(Buffer); }

// The driver state cleared and the stores open, with SetVariable ready; aborts when the
// stores cannot be opened.
inline void StartSmmEngine() {
  static EFI_BOOT_SERVICES fake_bs;
  static NVRAM_STARTUP_SERVICES startup = {};
  fake_bs.AllocatePool = Pool;
  fake_bs.FreePool = Free;
  gBS = &fake_bs;
  std::memset(&gNvramSmm, 0, sizeof(gNvramSmm));
  gNvramSmm.Platform = {Pages, FreeAll, NULL, NULL, TRUE};
  NvramContextInit(&gNvramSmm.Context, &gNvramSmm.Platform);
  if (EFI_ERROR(InitNvramStores(&gNvramSmm.Context, &startup))) std::abort();
  SetVariableInit(&gNvramSmm.Set, &gNvramSmm.Context);
}

}  // namespace smm_fuzz
