// The radio group (GUI_CLASS_RADIO_GROUP): owns, lays out and coordinates its radio
// buttons (ids GUI_RADIO_BUTTON_ID_BASE + index); the window value is the selected index and
// the user-data word the button count.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

struct GUI_RADIO_GROUP_DATA {
  UINT8 LayoutFlags;  // bit 0 own size + 12, bit 1 as high as the group
  UINT8 FocusSelects;
  UINT8 LayoutPending;
};
static_assert(sizeof(GUI_RADIO_GROUP_DATA) == 3);

// The group; NULL when it cannot be created. Count is limited to GUI_RADIO_GROUP_MAX_BUTTONS
// and a NULL ItemTexts gives an empty group.
GUI_WINDOW *EFIAPI CreateRadioGroup(UINT32 Id, GUI_WINDOW *Parent, GUI_TEXT_REF Caption, INT32 X,
                                    INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF *ItemTexts,
                                    INT32 Count, INT32 Selected);
UINT64 EFIAPI RadioGroupProc(GUI_MESSAGE *Message);
// Places the buttons in rows and grows the group to hold them.
VOID LayOutRadioGroup(GUI_WINDOW *Group);

}  // namespace setup_gui
