// The setup program's own string package list as built from setup_gui/strings/*.txt, linked
// into the host image (whose loader installs it on the image handle, as the firmware does
// with the PE image's HII resource) and into the tests that read the own texts.
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

extern const UINT8 gOwnStringPackageList[];
extern const UINTN gOwnStringPackageListSize;

}  // namespace setup_gui
