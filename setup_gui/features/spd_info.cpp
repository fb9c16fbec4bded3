// Splitting the SPD information page's prompt strings.
#include "features/spd_info.h"

#include "library/base_memory.h"

namespace setup_gui {

namespace {

// Splits a prompt once into a row buffer, then reads pieces of it by offset. SpdInfoSplitRow must
// fill the row first; SpdInfoField returns pointers into it, valid only while the row lives, and
// the value and cell readers copy from there, cutting text that does not fit. A missing field
// reads as this empty string, not NULL.
const CHAR16 mEmpty[1] = {0};

VOID CopyBounded(CHAR16 *Out, UINTN OutChars, const CHAR16 *From, UINTN Length) {
  if (Out == NULL || OutChars == 0) return;
  if (Length > OutChars - 1) Length = OutChars - 1;
  CopyMem(Out, From, Length * sizeof(CHAR16));
  Out[Length] = 0;
}

UINTN Length(const CHAR16 *Text) {
  UINTN N = 0;
  while (Text[N] != 0) N++;
  return N;
}

}  // namespace

UINT32 SpdInfoSplitRow(const CHAR16 *Prompt, SPD_INFO_ROW *Row) {
  Row->Fields = 0;
  Row->Text[0] = 0;
  if (Prompt == NULL) return 0;
  UINTN N = 0;
  while (N < SPD_INFO_PROMPT_MAX && Prompt[N] != 0) {
    Row->Text[N] = Prompt[N];
    N++;
  }
  Row->Text[N] = 0;
  // An empty prompt still has one empty field; only NULL gives 0.
  Row->Start[Row->Fields++] = 0;
  for (UINTN i = 0; i < N && Row->Fields < SPD_INFO_FIELD_MAX; i++) {
    if (Row->Text[i] == SPD_INFO_FIELD_MARK) {
      Row->Text[i] = 0;
      // A mark at the very end starts an empty field on the final terminator.
      Row->Start[Row->Fields++] = (UINT16)(i + 1);
    }
  }
  return Row->Fields;
}

const CHAR16 *SpdInfoField(const SPD_INFO_ROW *Row, UINT32 Index) {
  return Index < Row->Fields ? Row->Text + Row->Start[Index] : mEmpty;
}

VOID SpdInfoValue(const SPD_INFO_ROW *Row, UINT32 Module, CHAR16 *Out, UINTN OutChars) {
  const CHAR16 *Value = SpdInfoField(Row, Module + 1);
  UINTN N = Length(Value);
  while (N > 0 && (Value[N - 1] == u' ' || Value[N - 1] == u'\t')) N--;
  CopyBounded(Out, OutChars, Value, N);
}

VOID SpdInfoCell(const SPD_INFO_ROW *Row, UINT32 Module, UINT32 Columns, UINT32 Column, CHAR16 *Out, UINTN OutChars) {
  // Emptied first, so the early returns below leave "".
  CopyBounded(Out, OutChars, mEmpty, 0);
  const CHAR16 *Field = SpdInfoField(Row, Module + 1);
  // Also keeps Start and Len in bounds: a row of 5 fields allows 26 cells.
  UINT32 Limit = Row->Fields < SPD_INFO_CELL_MAX ? SPD_INFO_CELL_MAX - Row->Fields : 0;
  if (Limit == 0 || Column >= Columns) return;
  // Cell starts, left to right.
  const CHAR16 *Start[SPD_INFO_CELL_MAX];
  UINTN Len[SPD_INFO_CELL_MAX];
  UINT32 Cells = 0;
  const CHAR16 *At = Field;
  while (Cells < Limit) {
    const CHAR16 *End = At;
    while (*End != 0 && *End != SPD_INFO_CELL_MARK) End++;
    Start[Cells] = At;
    Len[Cells] = (UINTN)(End - At);
    Cells++;
    if (*End == 0) break;
    At = End + 1;
  }
  // The last cell sits in the rightmost column; a short field leaves the leftmost empty.
  UINT32 FromRight = Columns - 1 - Column;
  if (FromRight >= Cells) return;
  // With 4 columns and "a\b", column 3 gets cell 1, column 2 cell 0, and columns 0 and 1 returned
  // above.
  UINT32 Cell = Cells - 1 - FromRight;
  CopyBounded(Out, OutChars, Start[Cell], Len[Cell]);
}

}  // namespace setup_gui
