// The button base class (GUI_CLASS_BUTTON): hover cursor, press with pointer capture,
// click and double-click notifications to the parent, Enter and Space, a checked flag, a
// cached copy of the text and a frame setter. Derived classes add the look: the push button,
// link texts and the link bar, the close box and the chip, and the skinned button.
#pragma once

#include "setup_gui/gui_button.h"

namespace setup_gui {

extern UINT16 &gLinkTextClassId;
extern UINT16 &gCloseBoxClassId;

// The class-14 procedure.
UINT64 EFIAPI ButtonProc(GUI_MESSAGE *Message);
// The class-14 part of a button's window data.
GUI_BUTTON_DATA *ButtonData(GUI_WINDOW *Window);
// The text a button shows: its cached copy, else the resolved window text (empty for none).
VOID ButtonText(GUI_WINDOW *Window, CHAR16 *Buffer, INT32 Length);

// The derived looks.
UINT64 EFIAPI PushButtonProc(GUI_MESSAGE *Message);
UINT64 EFIAPI LinkTextProc(GUI_MESSAGE *Message);
UINT64 EFIAPI LinkBarProc(GUI_MESSAGE *Message);
UINT64 EFIAPI CloseBoxProc(GUI_MESSAGE *Message);
UINT64 EFIAPI ChipProc(GUI_MESSAGE *Message);

// Registers the button base and every class of the button family. The first failing
// registration's status.
EFI_STATUS RegisterButtonClasses();

}  // namespace setup_gui
