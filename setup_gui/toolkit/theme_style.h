// One-call control styles: the per-state background images and text colours of the active
// theme family for a skinned button (API slots 177, 178). Nothing without a theme.
#pragma once

#include "setup_gui/gui_window.h"
#include "toolkit/paint.h"

namespace setup_gui {

VOID EFIAPI ApplyThemeStyle(GUI_WINDOW *Button);
// The same with ImageId as the background of every state.
VOID EFIAPI ApplyThemeStyleWithImage(GUI_WINDOW *Button, UINT32 ImageId);

// The theme's header image (9) stretched to the header's place (API slot 174). Nothing
// without a context or the image.
VOID EFIAPI DrawHeaderImage(GUI_PAINT_CONTEXT *Pc);

}  // namespace setup_gui
