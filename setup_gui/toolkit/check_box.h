// The check box (GUI_CLASS_CHECK_BOX) and the radio button (GUI_CLASS_RADIO_BUTTON), both
// on the button base; the window value is the checked state.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

struct GUI_CHECK_BOX_DATA {
  UINT8 InitialChecked;
};
static_assert(sizeof(GUI_CHECK_BOX_DATA) == 1);

// The window; NULL when it cannot be created.
GUI_WINDOW *EFIAPI CreateCheckBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height, GUI_TEXT_REF Text, BOOLEAN Checked);
GUI_WINDOW *EFIAPI CreateRadioButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                     INT32 Height, GUI_TEXT_REF Text, BOOLEAN Selected);
UINT64 EFIAPI CheckBoxProc(GUI_MESSAGE *Message);
UINT64 EFIAPI RadioButtonProc(GUI_MESSAGE *Message);

}  // namespace setup_gui
