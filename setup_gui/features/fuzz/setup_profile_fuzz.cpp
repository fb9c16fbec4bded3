// Setup profile files as a drive could hold them: a file taken as a profile PNG must give
// exactly its width of bytes, within the limit; any other file is handed over untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "features/setup_profiles.h"
#include "fuzz_boot.h"
#include "library/memory_allocation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > (1u << 20)) return 0;
  setup_gui_fuzz::FuzzBoot Boot(16u << 20);
  setup_gui_fuzz::ExactCopy Copy(Data, Size);
  VOID *Blob = nullptr;
  UINTN BlobSize = 0;
  EFI_STATUS Status = setup_gui::DecodeProfileFile(Copy.Bytes, Copy.Length, &Blob, &BlobSize);
  if (Status == EFI_SUCCESS) {
    if (Blob == nullptr || BlobSize == 0 || BlobSize > setup_gui::PROFILE_BLOB_MAX) abort();
    volatile UINT8 Last = ((UINT8 *)Blob)[BlobSize - 1];
    (void)Last;
    FreePool(Blob);
  } else if (Blob != nullptr) {
    abort();
  }
  return 0;
}
