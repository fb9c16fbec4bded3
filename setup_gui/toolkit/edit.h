// The single-line edit box (GUI_CLASS_EDIT): edits a caller's UCS-2 buffer in place with a
// blinking caret, insert and overwrite modes, password masking, a digits-only filter and a
// read-only mode.
#pragma once

#include "setup_gui/gui_controls.h"

namespace setup_gui {

// The edit; NULL for a NULL Buffer, MaxChars <= 0 or when it cannot be created.
GUI_WINDOW *EFIAPI CreateEdit(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                              INT32 Height, CHAR16 *Buffer, INT32 MaxChars);
UINT64 EFIAPI EditProc(GUI_MESSAGE *Message);
GUI_EDIT_DATA *EditDataOf(GUI_WINDOW *Window);
// Moves the caret to Index, clamped to 0..length.
VOID PlaceEditCaret(GUI_WINDOW *Window, INT32 Index);
// Inserts Ch at the caret (overwrite mode replaces); FALSE when the text is full.
BOOLEAN InsertEditChar(GUI_WINDOW *Window, CHAR16 Ch);
// Refreshes the shown copy from the buffer (after the owner changed the buffer).
VOID RefreshEditText(GUI_WINDOW *Window);

}  // namespace setup_gui
