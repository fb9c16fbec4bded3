// Test image: does nothing; its exported package list (image_bad_hii_list.cpp) claims more
// bytes than the image holds, so the loader must not install it.
#include "library/uefi_lib.h"

EFI_STATUS EFIAPI HostTestBadHiiEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) { return EFI_SUCCESS; }
