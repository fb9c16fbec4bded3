// The list box (GUI_CLASS_LIST_BOX): items with per-item flags and data, a selection, a
// hover that keys move, scrolling by keys, wheel, dragging and a child scroll bar, a popup
// mode, owner-supplied texts, a marquee for long items and owner notifications. Its three
// forms: a plain list, a popup list and a check list.
#pragma once

#include "setup_gui/gui_controls.h"

namespace setup_gui {

inline constexpr UINT16 GUI_CHECK_LIST_TAG = 0x2081;

// A visible list without a selection; Items (Count values) are copied. NULL when it cannot
// be created (also for Count < 0, or Items NULL with Count > 0).
GUI_WINDOW *EFIAPI CreateListBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                 INT32 Height, UINT64 *Items, INT32 Count);
// A popup on the root below Owner's client point (X, Y) that holds the capture until it
// closes; gets the focus unless NoFocus.
GUI_WINDOW *EFIAPI CreatePopupList(UINT32 Id, GUI_WINDOW *Owner, INT32 X, INT32 Y, INT32 Width,
                                   INT32 MaxHeight, UINT64 *Items, INT32 Count, INT32 Selected,
                                   BOOLEAN NoFocus);
// A list whose choosing toggles an item's checked bit; ItemFlags (Count words) may be NULL.
GUI_WINDOW *EFIAPI CreateCheckList(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                   INT32 Height, UINT64 *Items, INT32 Count, UINT64 *ItemFlags);
UINT64 EFIAPI ListBoxProc(GUI_MESSAGE *Message);
GUI_LIST_BOX_DATA *ListBoxDataOf(GUI_WINDOW *Window);
// Fills a list's class data with copies of the items (Flags may be NULL); FALSE for bad
// arguments or no memory.
BOOLEAN MakeListData(GUI_LIST_BOX_DATA *Data, const UINT64 *Items, INT32 Count, const UINT64 *Flags, INT32 RowHeight);
VOID FreeListArrays(GUI_LIST_BOX_DATA *Data);
// The text of item Index (owner text, text callback or the text reference) into Buffer.
VOID ListItemText(GUI_WINDOW *Window, INT32 Index, CHAR16 *Buffer, INT32 Length);
// Rows that fit the list's height (at least 1).
INT32 ListVisibleRows(GUI_WINDOW *Window);
// The array size for Count items: always room for one more.
INT32 ListCapacityFor(INT32 Count);

}  // namespace setup_gui
