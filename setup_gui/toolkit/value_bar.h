// The value bar (GUI_CLASS_VALUE_BAR): a bar filled in proportion to its value in a range,
// with an optional format text for the value drawn over it.
#pragma once

#include "setup_gui/gui_controls.h"

namespace setup_gui {

GUI_WINDOW *EFIAPI CreateValueBar(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height);
// The filled part of Box for the bar's value (empty for an empty range).
GUI_RECT ValueBarFill(const GUI_VALUE_BAR_DATA *Data, const GUI_RECT *Box);
UINT64 EFIAPI ValueBarProc(GUI_MESSAGE *Message);

}  // namespace setup_gui
