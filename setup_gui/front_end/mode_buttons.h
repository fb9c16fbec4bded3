// The pair of mode buttons on full-screen pages of themes above 30: back to the easy-mode
// page (0xA0002001) and to the advanced frame (0xA0002002). Their clicks reach the page as
// GUI_MSG_COMMAND with their ids, which the page turns into the screen it hands back to.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

// Theme images of the mode halves, and the metrics that place them (design pixels).
inline constexpr UINT32 SETUP_MODE_IMAGE_EASY = 20, SETUP_MODE_IMAGE_EASY_HOT = 22;
inline constexpr UINT32 SETUP_MODE_IMAGE_ADVANCED = 10, SETUP_MODE_IMAGE_ADVANCED_HOT = 12;
inline constexpr UINTN SETUP_MODE_METRIC_X = 32, SETUP_MODE_METRIC_Y = 3, SETUP_MODE_METRIC_ADVANCED_DX = 33;
inline constexpr UINTN SETUP_MODE_DEFAULT_X = 876, SETUP_MODE_DEFAULT_Y = 0, SETUP_MODE_DEFAULT_ADVANCED_DX = 373;

// A skinned button of Image's size at (X, Y) in Parent, never focused, drawn with Image and
// with HotImage under the pointer, brought to the top. NULL without that theme image or
// when the window cannot be made.
GUI_WINDOW *CreateModeImageButton(GUI_WINDOW *Parent, UINT32 Id, INT32 X, INT32 Y, UINT32 Image,
                                  UINT32 HotImage);
// The easy-mode button (unless the engine's advanced-only value is set) and the advanced-mode
// button on a full-screen page. TRUE when at least one was made.
BOOLEAN CreateModeButtons(GUI_WINDOW *Parent);

}  // namespace setup_gui
