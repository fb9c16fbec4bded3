// Value rows: the parts of the statement-row formatters that turn the engine's view of a
// question into row texts and flags: numeric display value and thresholds, the date and
// time field order and column grid, and how a multi-line text splits into columns and rows.
#pragma once

#include <cstddef>

#include "front_end/question_access.h"

namespace setup_gui {

inline constexpr UINT32 SETUP_ROW_WARNING = 0x1000000;
inline constexpr UINT32 SETUP_ROW_ALARM = 0x2000000;

// The alarm flag when Value reached a non-zero alarm threshold, else the warning flag when
// it reached a non-zero warning threshold, else 0.
UINT32 ThresholdFlags(UINT64 Value, UINT64 Warning, UINT64 Alarm);
// ThresholdFlags of the statement's current value against the companion's thresholds of
// the prompt; 0 without them.
UINT32 ValueThresholdFlags(const SETUP_STATEMENT *Statement, UINT16 PromptId);
// A stored numeric as the row shows it: clamped into [Minimum, Maximum].
UINT64 ClampNumeric(UINT64 Value, UINT64 Minimum, UINT64 Maximum);

// Date fields in the order of the engine's date order (0 month/day/year, 1 year/day/month,
// 2 day/month/year, 3 year/month/day; other orders as 0).
VOID DateFieldOrder(UINT32 Order, UINT16 Year, UINT8 Month, UINT8 Day, UINT16 Fields[3]);
inline constexpr UINT32 SETUP_DATE_COLUMNS = 9;
// The date row's weekday column and the names of table 58 (string ids in the engine's second
// HII handle, indexed by EngineGetWeekday).
inline constexpr UINT32 SETUP_DATE_WEEKDAY_COLUMN = 8, SETUP_WEEKDAY_COUNT = 7;
// Start positions (12-design-pixel units) of the date row's nine columns.
VOID DateColumnStarts(UINT32 Order, BOOLEAN NewerTheme, UINT32 Starts[SETUP_DATE_COLUMNS]);

// Pieces of Text split at Separator: runs count as one, a trailing separator adds none; 0
// without a separator or for an empty text.
UINT32 CountSplitPieces(const CHAR16 *Text, CHAR16 Separator);
// Rows a split text takes: one piece per column on one row when PerRow is 1 or less; else
// piece 0 on the first row and PerRow pieces on each row.
UINT16 SplitRowCount(UINT32 Pieces, UINT16 PerRow);
// The piece shown in Column of row Line (-1: none).
INT32 SplitPieceAt(UINT32 Pieces, UINT16 PerRow, UINT16 Line, UINT32 Column);

// How the engine splits a multi-line text statement: hook slot 17. Returns the piece count;
// every out-pointer may be NULL (Text receives the allocated string, else it is freed).
UINTN EFIAPI HookSplitItemText(SETUP_STATEMENT *Statement, CHAR16 **Text, CHAR16 *Separator,
                               const UINT32 **Layout, UINT32 *ColumnCount, UINT16 *Rows,
                               UINT16 *PerRow);
// The draw member the engine's controls get while the setup program runs: fetches and frees
// the statement's prompt and its page's title; draws nothing. EFI_SUCCESS.
EFI_STATUS EFIAPI PrefetchRowStrings(SETUP_STATEMENT *Statement);

}  // namespace setup_gui
