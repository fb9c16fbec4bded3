// The advanced frame's hardware-monitor panel: one item window per shown question of the
// companion's monitor page, labels across the panel and values in two columns, scrolled by
// rows when they do not all fit.
#pragma once

#include "front_end/question_access.h"
#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 GUI_MONITOR_MAX_ITEMS = 48;
inline constexpr UINT32 GUI_MONITOR_UNIT_CHARS = 8;

// Where an item stands in the panel's content (design units, before scrolling).
struct GUI_MONITOR_PLACE {
  INT16 X, Y, Width, Height;
  UINT16 Row;  // the content row; rows scroll as a whole
};

// The panel's class data: the items' places and the first row shown.
struct GUI_MONITOR_PANEL_DATA {
  UINT32 ItemCount;
  UINT32 RowCount;
  UINT32 FirstRow;
  UINT32 ShownRows;  // rows shown from FirstRow on (the rest lies below the panel)
  GUI_MONITOR_PLACE Places[GUI_MONITOR_MAX_ITEMS];
  INT16 RowTop[GUI_MONITOR_MAX_ITEMS];  // content y of each row
};
static_assert(sizeof(GUI_MONITOR_PLACE) == 10);
static_assert(sizeof(GUI_MONITOR_PANEL_DATA) <= GUI_CLASS_DATA_SIZE);

// An item's class data: what its value showed when it was last painted, so that a refresh
// repaints only an item whose value changed.
struct GUI_MONITOR_ITEM_DATA {
  UINT32 ShownCrc;  // of the value text painted last
  BOOLEAN Painted;
};
static_assert(sizeof(GUI_MONITOR_ITEM_DATA) <= GUI_CLASS_DATA_SIZE);

// One refresh tick of a value item: the question's driver refreshes it (RefreshItem), then
// the item repaints when its value text differs from the one painted last. TRUE when it was
// repainted.
BOOLEAN RefreshMonitorItem(GUI_WINDOW *Item);

// Lays out Count items of the kinds in Kinds: a label (SETUP_ITEM_KIND_LABEL) takes a full
// row 416 x 34 at x 32 and closes an open half row; values take half rows 68 high, the left
// 248 wide at x 32, the right 152 wide at x 288. Rows into Data (RowCount, RowTop, Places).
VOID LayoutMonitorItems(const UINT32 *Kinds, UINT32 Count, GUI_MONITOR_PANEL_DATA *Data);

// A value text split for painting: the text before '|' is the value, the rest the note;
// the value is cut after its last digit, and what follows (blanks skipped, at most 8
// characters) is the unit. A value without digits stays whole, without unit.
struct GUI_MONITOR_VALUE_TEXT {
  CHAR16 Value[64];
  CHAR16 Unit[GUI_MONITOR_UNIT_CHARS + 1];
  CHAR16 Note[64];
};
VOID SplitMonitorValue(const CHAR16 *Text, GUI_MONITOR_VALUE_TEXT *Out);

// The text an item shows for question Key: the option's text for a one-of or check box,
// the text of a text question, the number of a numeric. Chars at least 1.
VOID MonitorItemValueText(SETUP_QUESTION_KEY Key, CHAR16 *Buffer, UINT32 Chars);

// Scrolls the panel by Rows (negative: up), kept within its rows; the items follow.
VOID ScrollMonitorPanel(GUI_WINDOW *Panel, INT32 Rows);

UINT64 EFIAPI MonitorItemProc(GUI_MESSAGE *Message);
UINT64 EFIAPI MonitorPanelProc(GUI_MESSAGE *Message);

}  // namespace setup_gui
