// The page builder, favorites, screenshots and the help windows join the session here.
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

// Hands the refresh its builder and favorites work and fills the seams these features serve.
VOID RegisterPageFeatures();
// Frees what they keep for the session (the session stops).
VOID FreePageFeatures();

}  // namespace setup_gui
