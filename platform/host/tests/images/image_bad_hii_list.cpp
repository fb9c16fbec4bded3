// The bad test image's package list: a list header (GUID, length) of 16 MiB with nothing
// behind it. In the image itself, not its code library, so that the name stays exported.
#include "uefi/uefi_base.h"

namespace {

const UINT8 mList[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x00, 0x00, 0x00, 0x01};

}  // namespace

extern "C" __attribute__((visibility("default"))) const UINT8 *const HostImageHiiPackageList = mList;
