// The scroll bar (GUI_CLASS_SCROLL_BAR) with arrow buttons and a draggable thumb; it tells
// its parent GUI_MSG_CHILD_VALUE_CHANGED (id, value) at most once per batch of input.
#pragma once

#include "setup_gui/gui_controls.h"

namespace setup_gui {

// A bar Length long (vertical unless Init says otherwise); Init NULL takes the default
// record. The theme image ids are filled in, also into a given Init. NULL when it cannot be
// created.
GUI_WINDOW *EFIAPI CreateScrollBar(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Length,
                                   GUI_SCROLL_BAR_DATA *Init);
// Position, range 0..Max and page size in one call, line step 1; ignored (EFI_INVALID_PARAMETER)
// when Max < 0, Page <= 0, Position < 0, Max < Position or ScrollBar is not a scroll bar.
EFI_STATUS EFIAPI SetScrollRange(GUI_WINDOW *ScrollBar, INT32 Position, INT32 Max, INT32 Page);
// Places the thumb for the bar's Value and mirrors Value into the window value.
VOID UpdateScrollThumb(GUI_WINDOW *ScrollBar);
// Places the thumb only (the value still to be reported stays so).
VOID PlaceThumb(GUI_WINDOW *ScrollBar);
// The value for a thumb centre at Centre on the track: Min + (Max - Min) x offset / length,
// clamped; Min on a track of length 0.
INT32 ScrollValueAt(const GUI_SCROLL_BAR_DATA *Data, INT32 Centre);
UINT64 EFIAPI ScrollBarProc(GUI_MESSAGE *Message);
// Registers the thumb's dynamic class. RegisterDynamicClass's status.
EFI_STATUS RegisterScrollThumbClass();

extern UINT16 &gScrollThumbClassId;

}  // namespace setup_gui
