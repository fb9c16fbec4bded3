// The numeric edit (GUI_CLASS_NUMERIC_EDIT, on the edit box): a 64-bit value with a range,
// a Page Up / Page Down step and a fixed number of decimals; the window value is the
// committed value.
#pragma once

#include "setup_gui/gui_controls.h"

namespace setup_gui {

// The edit; NULL when it cannot be created.
GUI_WINDOW *EFIAPI CreateNumericEdit(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                     INT32 Height, INT64 Value, INT64 Min, INT64 Max, INT64 Step,
                                     UINT64 Decimals);
UINT64 EFIAPI NumericEditProc(GUI_MESSAGE *Message);
// The value a text stands for with Decimals decimals: "1.5" with 2 gives 150, "-1.5" -150,
// "7" 700; saturates at the INT64 limits.
INT64 ParseFixedPoint(const CHAR16 *Text, UINT64 Decimals);

}  // namespace setup_gui
