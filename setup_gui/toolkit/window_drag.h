// The window-drag service: a window that hands its pointer messages here can be dragged by
// its primary button (one drag at a time).
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

// Low byte 1 when the message was used for dragging, else 0.
UINT64 EFIAPI HandleWindowDrag(GUI_MESSAGE *Message);
// The window being dragged, NULL when no drag runs.
GUI_WINDOW *DraggedWindow();

}  // namespace setup_gui
