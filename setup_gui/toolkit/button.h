// The button base class (GUI_CLASS_BUTTON): hover cursor, press with pointer capture,
// click and double-click notifications to the parent, Enter and Space, a checked flag, a
// cached copy of the text and a frame setter. Derived classes add the look.
#pragma once

#include "setup_gui/gui_button.h"

namespace setup_gui {

// The class-14 procedure.
UINT64 EFIAPI ButtonProc(GUI_MESSAGE *Message);
// Registers the button base class. RegisterClass's status.
EFI_STATUS RegisterButtonClasses();

}  // namespace setup_gui
