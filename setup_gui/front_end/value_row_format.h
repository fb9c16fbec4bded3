// The statement-row formatters: a row's columns (texts, flags, start positions on the grid
// of 12 design pixels) from the engine's view of its question, chosen by control type, and
// the colour each column is drawn in.
#pragma once

#include "front_end/question_access.h"

namespace setup_gui {

inline constexpr UINT32 GUI_ROW_MAX_COLUMNS = 16;
inline constexpr UINT32 GUI_ROW_TEXT_CHARS = 128;  // 127 characters and the terminator

// Column flag bits.
inline constexpr INT32 GUI_ROW_GRAYED = 0x400, GUI_ROW_EDIT_BOX = 0x800, GUI_ROW_EDITING = 0x1000;
inline constexpr INT32 GUI_ROW_KIND_SHIFT = 16, GUI_ROW_KIND_MASK = 0x3F0000;
// Bits 24-25: SETUP_ROW_WARNING and SETUP_ROW_ALARM (value_rows.h).
// Bit 22 and 23: SETUP_ROW_TAKE_AFTER_MARK and SETUP_ROW_SPLIT_AT_MARK; bits 28-30 the
// prompt's keyword class (SETUP_KEYWORD_*, host_bridge.h).
inline constexpr INT32 GUI_ROW_KEYWORD_MASK = 0x70000000;
// Row kind codes (bits 16-21).
inline constexpr INT32 GUI_ROW_KIND_SUBMENU = 1, GUI_ROW_KIND_LABEL = 2, GUI_ROW_KIND_TEXT = 3,
                       GUI_ROW_KIND_DATE = 4, GUI_ROW_KIND_TIME = 5, GUI_ROW_KIND_ONE_OF = 6,
                       GUI_ROW_KIND_MULTI_LINE = 8, GUI_ROW_KIND_NUMERIC = 11,
                       GUI_ROW_KIND_STRING = 12, GUI_ROW_KIND_STORED_TEXT = 19,
                       GUI_ROW_KIND_ACTION = 27;
// The default layout's columns 3-9 move left while a column header is shown.
inline constexpr UINT32 GUI_ROW_DEFAULT_COLUMNS = 10;

struct GUI_ROW_COLUMNS {
  UINT32 ColumnCount;
  UINT32 Starts[GUI_ROW_MAX_COLUMNS];
  INT32 Flags[GUI_ROW_MAX_COLUMNS];
  CHAR16 Texts[GUI_ROW_MAX_COLUMNS][GUI_ROW_TEXT_CHARS];
  BOOLEAN Dirty;  // a column changed since the last paint
};

// Stores up to 127 characters and the flags of a column; Dirty when either changed.
// Ignored for a column outside 0..ColumnCount-1 or a NULL text.
VOID SetRowColumnText(GUI_ROW_COLUMNS *Row, UINT32 Column, const CHAR16 *Text, INT32 Flags);
// The same for the engine's and the feature pages' per-row column texts (gSetRowColumnText):
// Row is the GUI_ROW_COLUMNS being formatted.
VOID RowColumnTextHook(UINTN Column, VOID *Row, const CHAR16 *Text, UINT32 Flags);
// Points gSetRowColumnText at RowColumnTextHook.
VOID InstallRowColumnTextHook();
// The boost tag of a numeric row: on while the engine's value 70 is non-zero; its text is
// the engine's value 82; it goes to column 3.
inline constexpr UINTN SETUP_VALUE_BOOST_TAG_ENABLED = 70, SETUP_VALUE_BOOST_TAG_TEXT = 82;
inline constexpr UINT32 SETUP_ROW_TAG_COLUMN = 3, SETUP_BOOST_TAG_CHARS = 80;
// Access 0: EFI_SUCCESS; 3 (grayed): *Flags gets GUI_ROW_GRAYED (stored texts: 0x401) and
// EFI_SUCCESS; any other access: EFI_UNSUPPORTED (the row is left unformatted).
EFI_STATUS ApplyRowAccessFlags(const SETUP_STATEMENT *Statement, INT32 *Flags);
// Column texts of line Line of the statement's row (ColumnHeader: a column header is
// shown). EFI_SUCCESS; EFI_INVALID_PARAMETER; EFI_UNSUPPORTED for a hidden statement or a
// multi-line text being edited (Row is then left as it was).
EFI_STATUS FormatRowColumns(SETUP_STATEMENT *Statement, UINT32 Line, BOOLEAN ColumnHeader,
                            GUI_ROW_COLUMNS *Row);
// Where Column of the default layout starts (12-design-pixel units); 0 past its columns.
UINT32 RowColumnStart(UINT32 Column, BOOLEAN ColumnHeader);
// The colour of a column: its own state first (grayed, edit box, focus, thresholds), the
// theme's row colours otherwise.
GUI_COLOUR RowColumnColour(const GUI_ROW_COLUMNS *Row, UINT32 Column, BOOLEAN Focused,
                           BOOLEAN UnderHeader);

}  // namespace setup_gui
