// The spin box (GUI_CLASS_SPIN_BOX): a frameless digits-only edit with up and down buttons;
// values wrap around at the ends of the range.
#pragma once

#include "setup_gui/gui_controls.h"

namespace setup_gui {

// A spin box at (X, Y); Width or Height 0 gives the standard 50 x 30. NULL when it cannot
// be created.
GUI_WINDOW *EFIAPI CreateSpinBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                 INT32 Height, INT64 Value);
// EFI_SUCCESS; EFI_INVALID_PARAMETER for a window that is not a spin box or Min > Max.
EFI_STATUS SetSpinBoxRange(GUI_WINDOW *SpinBox, INT64 Min, INT64 Max);
UINT64 EFIAPI SpinBoxProc(GUI_MESSAGE *Message);

}  // namespace setup_gui
