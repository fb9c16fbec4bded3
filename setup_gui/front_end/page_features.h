// The page builder, favorites, screenshots and the help windows join the session here.
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

// Hands the refresh its builder and favorites work and fills the seams these features serve.
VOID RegisterPageFeatures();
// The own string Id (0xF8000 | n) in the current language, else Fallback (the English text).
const CHAR16 *OwnTextOr(UINT32 Id, const CHAR16 *Fallback);
// Frees what they keep for the session (the session stops).
VOID FreePageFeatures();

}  // namespace setup_gui
