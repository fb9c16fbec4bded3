// Registration of the toolkit's standard control classes.
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

// Registers every standard control class (after the button base) and fills the singleton
// seams. The first failing RegisterClass status.
EFI_STATUS RegisterControlClasses();

}  // namespace setup_gui
