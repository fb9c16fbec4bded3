// The theme images the toolkit makes from a theme's pieces: the derived set rebuilt at start
// and after a resolution change, and the set theme plug-ins ask for (API slot 173).
// Missing pieces leave their targets alone.
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

// EFI_SUCCESS; EFI_NOT_FOUND without an active theme.
EFI_STATUS EFIAPI BuildThemeImages();
VOID BuildDerivedThemeImages();

}  // namespace setup_gui
