// One-call control styles: the per-state background images and text colours of the active
// theme family for a skinned button (API slots 177, 178). Nothing without a theme.
#pragma once

#include "setup_gui/gui_window.h"
#include "toolkit/paint.h"

namespace setup_gui {

VOID EFIAPI ApplyThemeStyle(GUI_WINDOW *Button);
// The same with ImageId as the background of every state.
VOID EFIAPI ApplyThemeStyleWithImage(GUI_WINDOW *Button, UINT32 ImageId);

// The header title as drawn: at most 31 characters of Text, a blank after every character
// but the last. Out holds OutChars characters with the terminator; returns the length.
UINTN SpaceOutHeaderTitle(const CHAR16 *Text, CHAR16 *Out, UINTN OutChars);
// Text spaced out as above, in theme colour 71 at ScaleY(32), centred in the header's title
// box. Nothing without a context or a text.
VOID DrawHeaderTitle(GUI_PAINT_CONTEXT *Pc, const CHAR16 *Text);
// "ADVANCED  MODE" as the header title while the advanced-mode frame is visible (API slot 175).
VOID EFIAPI DrawAdvancedModeTitle(GUI_PAINT_CONTEXT *Pc);
// A text reference (up to 31 characters) as the header title (API slot 176); nothing for 0.
VOID EFIAPI DrawHeaderText(GUI_PAINT_CONTEXT *Pc, GUI_TEXT_REF Text);

// The theme's header image (9) stretched to the header's place (API slot 174). Nothing
// without a context or the image.
VOID EFIAPI DrawHeaderImage(GUI_PAINT_CONTEXT *Pc);

}  // namespace setup_gui
