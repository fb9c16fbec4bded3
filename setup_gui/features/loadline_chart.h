// The loadline chart's model: level names from the engine, the levels a numeric question
// offers (its values' texts matched against the names, levels 0 and 1 drawn as 2) and the
// level of its current value. The walk over the values is bounded.
#pragma once

#include "setup_gui/gui_types.h"
#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 LOADLINE_LEVELS = 9;
inline constexpr UINTN LOADLINE_TEXT_BYTES = 256;
inline constexpr UINT64 LOADLINE_MAX_SPAN = 9;  // at most ten values
// Values the walk visits before it gives up on an engine that never finishes.
inline constexpr UINT32 LOADLINE_WALK_MAX = 16;

inline constexpr UINT64 GUI_MSG_LOADLINE_DETACH = 133912;  // Param1 statement
inline constexpr UINT64 GUI_MSG_LOADLINE_ATTACH = 133913;  // Param1 level mask, Param2 statement, Param3 its text
inline constexpr UINT64 GUI_MSG_LOADLINE_VALUE = 133914;   // Param1 the value's text, Param2 statement

struct SETUP_STATEMENT;

// The chart's class data.
struct LOADLINE_CHART_DATA {
  INT32 Left;         // the grid's left edge and the lines' common start
  INT32 Top;          // y of the level-8 line
  INT32 ColumnWidth;  // one of six grid columns
  INT32 RowHeight;
  SETUP_STATEMENT *Statement;  // attached, NULL when none
  UINT64 LevelMask;    // folded
  UINT64 CurrentMask;  // folded; 0 when the value names no level
};

// A question's values as the engine walks them.
struct LOADLINE_VALUES {
  UINT64 Minimum;
  UINT64 Maximum;
  // The value's text into Text (TextBytes bytes).
  VOID (*Format)(VOID *Context, UINT64 Value, CHAR16 *Text, UINTN TextBytes);
  // Advances *Value; *More FALSE at the end.
  VOID (*Next)(VOID *Context, UINT64 *Value, BOOLEAN *More);
  VOID *Context;
};

// Levels 0 and 1 fold into level 2.
UINT64 LoadlineFold(UINT64 Mask);
// 1 << i for the first of the nine names equal to Text (NULL names never match); 0 when
// none is. Text is read up to LOADLINE_TEXT_BYTES.
UINT64 LoadlineLevelBit(const CHAR16 *Text, CHAR16 *const *Names);
// The levels the values name (not folded). The walk stops at the maximum, at the engine's
// end, when a value does not advance, and after LOADLINE_WALK_MAX values.
UINT64 LoadlineLevelMask(const LOADLINE_VALUES *Values, CHAR16 *const *Names);
// TRUE when a numeric question with these limits may drive the chart.
BOOLEAN LoadlineQualifies(UINT64 Minimum, UINT64 Maximum);
// Forgets the engine's level names (a new session).
VOID LoadlineForgetNames();
// Offers the focused statement to the advanced frame's chart: a numeric question of at
// most ten values that the engine confirms as a loadline question is attached with the
// levels its values name (Values walks them) and its current text; any other is detached.
VOID AttachLoadlineChart(SETUP_STATEMENT *Statement, const LOADLINE_VALUES *Values, const CHAR16 *CurrentText);
// The same over the engine's numeric formatting and stepping (the page view's focus hook).
VOID AttachLoadlineChart(SETUP_STATEMENT *Statement);
// The hidden chart 0xA100CA03 on the advanced frame at (100, 560), 620 x 320 design units;
// NULL when it cannot be created.
GUI_WINDOW *CreateLoadlineChart(GUI_WINDOW *Frame);

}  // namespace setup_gui
