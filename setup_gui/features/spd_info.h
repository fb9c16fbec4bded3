// The SPD information dialog's text fields: each prompt string of the engine's information
// page is split at 0x7F into fields (field 0 the row label), and table fields at "\" into
// cells. Prompts are outside input: every split is bounded.
#pragma once

#include "setup_gui/gui_types.h"

namespace setup_gui {

inline constexpr UINTN SPD_INFO_PROMPT_MAX = 8192;  // characters without the terminator
inline constexpr UINT32 SPD_INFO_FIELD_MAX = 64;
inline constexpr UINT32 SPD_INFO_CELL_MAX = 31;
inline constexpr CHAR16 SPD_INFO_FIELD_MARK = 0x7F;
inline constexpr CHAR16 SPD_INFO_CELL_MARK = u'\\';

struct SPD_INFO_ROW {
  CHAR16 Text[SPD_INFO_PROMPT_MAX + 1];  // the prompt with its marks replaced by terminators
  UINT32 Fields;
  UINT16 Start[SPD_INFO_FIELD_MAX];      // offsets of the fields in Text
};

// Splits Prompt (at most SPD_INFO_PROMPT_MAX characters are read) into Row. Returns the
// field count (0 for NULL); fields past SPD_INFO_FIELD_MAX stay joined in the last one.
UINT32 SpdInfoSplitRow(const CHAR16 *Prompt, SPD_INFO_ROW *Row);
// Field Index of the row, "" beyond the fields.
const CHAR16 *SpdInfoField(const SPD_INFO_ROW *Row, UINT32 Index);
// The value of a label-and-value row for Module (field Module + 1) without trailing blanks
// and tabs, into Out (OutChars with the terminator).
VOID SpdInfoValue(const SPD_INFO_ROW *Row, UINT32 Module, CHAR16 *Out, UINTN OutChars);
// Cell Column of a table row's module field, counted from the right as the dialog draws
// them (Columns columns, the last cell in the rightmost column); "" for a column the field
// leaves empty. At most SPD_INFO_CELL_MAX minus the row's fields cells are taken.
VOID SpdInfoCell(const SPD_INFO_ROW *Row, UINT32 Module, UINT32 Columns, UINT32 Column, CHAR16 *Out, UINTN OutChars);

}  // namespace setup_gui
