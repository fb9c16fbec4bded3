// The statement-row formatters (see value_row_format.h).
#include "front_end/value_row_format.h"

#include "features/spd_profile_tag.h"
#include "front_end/engine_popups.h"
#include "front_end/host_bridge.h"
#include "front_end/password_dialogs.h"
#include "front_end/statement_flags.h"
#include "front_end/value_rows.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/uefi_lib.h"
#include "toolkit/control_common.h"
#include "toolkit/host_services.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"

namespace setup_gui {
namespace {

constexpr CHAR16 COLUMN_MARK = 0x7F;
constexpr UINT32 MAX_PIECES = 40;
constexpr UINTN SETUP_COMMAND_WIDE_TEXT_COLUMNS = 112, SETUP_COMMAND_SPLIT_TEXT_COLUMNS = 113;
constexpr UINTN STATEMENT_MASK_CHAR = 152;  // string questions: shown as this character

constexpr UINT32 mDefaultLayout[GUI_ROW_DEFAULT_COLUMNS] = {1, 3, 60, 79, 88, 97, 106, 115, 124, 133};
constexpr UINT32 mHeaderLayout[GUI_ROW_DEFAULT_COLUMNS] = {1, 3, 60, 75, 84, 93, 102, 111, 120, 129};
constexpr UINT32 mTextWide[10] = {3, 15, 27, 39, 51, 63, 75, 87, 99, 116};
constexpr UINT32 mTextNarrow[7] = {3, 23, 43, 63, 83, 103, 116};
constexpr UINT32 mTimeOlder[8] = {3, 60, 62, 65, 67, 70, 71, 74};
constexpr UINT32 mTimeNewer[8] = {3, 60, 62, 67, 69, 74, 76, 81};

VOID UseLayout(GUI_ROW_COLUMNS *Row, const UINT32 *Starts, UINT32 Count) {
  Row->ColumnCount = Count < GUI_ROW_MAX_COLUMNS ? Count : GUI_ROW_MAX_COLUMNS;
  for (UINT32 i = 0; i < GUI_ROW_MAX_COLUMNS; i++) {
    Row->Starts[i] = i < Row->ColumnCount && Starts != NULL ? Starts[i] : 0;
  }
}

UINTN SendCommand(UINTN Command, UINTN Argument) {
  return gHostServices != NULL && gHostServices->HostSendCommand != NULL
             ? gHostServices->HostSendCommand(Command, Argument)
             : 0;
}

// The engine string; NULL when there is none (the caller frees it).
CHAR16 *HostString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language) {
  return Id != 0 && gHostServices != NULL && gHostServices->HostGetString != NULL
             ? gHostServices->HostGetString(Handle, Id, Language)
             : NULL;
}

// Part Index (0 first) of Text split at the column mark into Out; FALSE past the last part.
BOOLEAN MarkPart(const CHAR16 *Text, UINT32 Index, CHAR16 *Out) {
  Out[0] = 0;
  if (Text == NULL) {
    return FALSE;
  }
  const CHAR16 *Start = Text;
  for (UINT32 i = 0; i < Index; i++) {
    while (*Start != 0 && *Start != COLUMN_MARK) Start++;
    if (*Start == 0) {
      return FALSE;
    }
    Start++;
  }
  UINTN n = 0;
  while (Start[n] != 0 && Start[n] != COLUMN_MARK && n + 1 < GUI_ROW_TEXT_CHARS) {
    Out[n] = Start[n];
    n++;
  }
  Out[n] = 0;
  return TRUE;
}

// Column 1 the prompt cut at its first mark, columns 3.. the further parts (without the
// threshold bits).
VOID PromptColumns(GUI_ROW_COLUMNS *Row, const CHAR16 *Prompt, INT32 Flags) {
  CHAR16 Part[GUI_ROW_TEXT_CHARS];
  MarkPart(Prompt, 0, Part);
  SetRowColumnText(Row, 1, Part, Flags | (INT32)SETUP_ROW_SPLIT_AT_MARK);
  for (UINT32 c = 3, Index = 1; c < Row->ColumnCount && MarkPart(Prompt, Index, Part); c++, Index++) {
    SetRowColumnText(Row, c, Part, (Flags & ~(SETUP_ROW_WARNING | SETUP_ROW_ALARM)) | (INT32)SETUP_ROW_SPLIT_AT_MARK |
                                       (INT32)SETUP_ROW_TAKE_AFTER_MARK);
  }
}

VOID FormatNumber(CHAR16 *Out, UINT32 Value, UINT32 Digits) {
  UnicodeSPrint(Out, GUI_ROW_TEXT_CHARS * sizeof(CHAR16), Digits == 4 ? u"%04d" : u"%02d", Value);
}

// The stored value of a numeric clamped into its limits becomes the statement's current
// value and its display text (unless the user is typing into it).
VOID RefreshNumeric(SETUP_STATEMENT *Statement) {
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  if (Statement->Typing != 0 || gControlOps->EngineGetValueSize == NULL ||
      gControlOps->EngineReadVariable == NULL) {
    return;
  }
  UINT64 Stored = 0;
  UINTN Size = gControlOps->EngineGetValueSize(Control);
  UINT16 Offset;
  CopyMem(&Offset, Control->Ifr + SETUP_IFR_VAR_OFFSET, sizeof(Offset));
  if (Size == 0 || Size > sizeof(Stored) ||
      EFI_ERROR(gControlOps->EngineReadVariable(Control->VarStore, Offset, Size, &Stored))) {
    return;
  }
  if (gControlOps->EngineNeedsConversion != NULL && gControlOps->EngineConvertValue != NULL &&
      gControlOps->EngineNeedsConversion(Statement, &Stored)) {
    Stored = gControlOps->EngineConvertValue(Control, &Stored);
  }
  if (gControlOps->EngineGetMinimum != NULL && gControlOps->EngineGetMaximum != NULL) {
    Stored = ClampNumeric(Stored, gControlOps->EngineGetMinimum(Control->Ifr),
                          gControlOps->EngineGetMaximum(Control->Ifr));
  }
  Statement->Current = Stored;
  if (gControlOps->EngineFormatNumeric != NULL && Statement->TextBuffer != NULL) {
    gControlOps->EngineFormatNumeric(Statement, Stored, TRUE);
  } else if (Statement->TextBuffer != NULL) {
    UnicodeSPrint(Statement->TextBuffer, SETUP_STATEMENT_TEXT_CHARS * sizeof(CHAR16), u"%lu", Stored);
  }
}

// The engine marks the statement for its row tags (the low byte of value 114).
BOOLEAN MarkedByEngine(SETUP_STATEMENT *Statement) {
  return gHostServices != NULL && gHostServices->HostGetValue != NULL &&
         (gHostServices->HostGetValue(SETUP_VALUE_MEMORY_PROFILE_QUESTION, Statement) & 0xFF) != 0;
}

// A numeric whose prompt carries the boost-default keyword shows the setup program's boost
// tag (the engine's value 82, at most 80 characters) in column 3 while the engine has the
// tag on (value 70) and marks the question.
VOID AddBoostTag(SETUP_STATEMENT *Statement, INT32 Flags, GUI_ROW_COLUMNS *Row) {
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  if (HostValue(SETUP_VALUE_BOOST_TAG_ENABLED) == 0 || !MarkedByEngine(Statement) ||
      GetItemKeywordFlags(Control->HiiHandle, GetControlPromptId(Control)) != SETUP_KEYWORD_SHOW_EXPO_BOOST_DEFAULT) {
    return;
  }
  UINTN Tag = HostValue(SETUP_VALUE_BOOST_TAG_TEXT);
  if (Tag == 0) {
    return;
  }
  // A string number of the setup program's own strings, or the text itself.
  GUI_TEXT_REF Ref = Tag < GUI_OWN_STRING_BASE ? (GUI_TEXT_REF)(GUI_OWN_STRING_BASE | Tag) : (GUI_TEXT_REF)Tag;
  CHAR16 Text[SETUP_BOOST_TAG_CHARS + 1] = {};
  ResolveText(Ref, Text, (INT32)ARRAY_SIZE(Text));
  Text[SETUP_BOOST_TAG_CHARS] = 0;
  SetRowColumnText(Row, SETUP_ROW_TAG_COLUMN, Text, Flags & ~(SETUP_ROW_WARNING | SETUP_ROW_ALARM));
}

// Numerics and strings: prompt, the statement's text (masked for strings with a mask
// character), threshold and typing flags; numerics may carry the boost tag.
VOID FormatValueRow(SETUP_STATEMENT *Statement, const CHAR16 *Prompt, INT32 Flags, GUI_ROW_COLUMNS *Row) {
  BOOLEAN Numeric = Statement->Control.Type == SETUP_CONTROL_NUMERIC;
  if (Numeric) {
    RefreshNumeric(Statement);
    Flags |= (INT32)ValueThresholdFlags(Statement, GetControlPromptId(&Statement->Control));
  }
  if (Statement->Typing != 0) Flags |= GUI_ROW_EDITING;
  if (Numeric) AddBoostTag(Statement, Flags, Row);  // further prompt parts take column 3 first
  PromptColumns(Row, Prompt, Flags);
  CHAR16 Value[GUI_ROW_TEXT_CHARS] = {};
  CHAR16 Mask = 0;
  if (!Numeric) CopyMem(&Mask, (const UINT8 *)Statement + STATEMENT_MASK_CHAR, sizeof(Mask));
  for (UINTN i = 0; Statement->TextBuffer != NULL && i < SETUP_STATEMENT_TEXT_CHARS &&
                    i + 1 < GUI_ROW_TEXT_CHARS && Statement->TextBuffer[i] != 0;
       i++) {
    Value[i] = Mask != 0 ? Mask : Statement->TextBuffer[i];
  }
  SetRowColumnText(Row, 2, Value, Flags);
}

VOID FormatOneOfRow(SETUP_STATEMENT *Statement, const CHAR16 *Prompt, INT32 Flags, GUI_ROW_COLUMNS *Row) {
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  // Without the engine's own preparation the stored value marks the current option.
  LoadOptionCache(Statement, TRUE);
  INT32 Keyword = (INT32)GetItemKeywordFlags(Control->HiiHandle, GetControlPromptId(Control));
  if (Keyword == (INT32)SETUP_KEYWORD_HIDDEN_ITEM) {
    SetRowColumnText(Row, 0, u"", Flags | Keyword);
  }
  if (Keyword == (INT32)SETUP_KEYWORD_SHOW_DEFAULT) {
    AddMemoryProfileTag(Statement, Row);  // further prompt parts take column 3 first
  }
  PromptColumns(Row, Prompt, Flags);
  UINT16 Count = 0, Current = 0;
  const SETUP_OPTION_CACHE_ENTRY *Cache = GetOptionCache(Statement, &Count, &Current);
  CHAR16 Text[GUI_VALUE_CHOOSER_TEXT_CHARS] = {};
  if (Cache != NULL && Current < Count) {
    UINT64 Id = Control->Type == SETUP_CONTROL_CHECK_BOX
                    ? (Cache[Current].Value != 0 ? SETUP_TEXT_ENABLED : SETUP_TEXT_DISABLED)
                    : Cache[Current].TextId;
    GetOptionText(Control, Id, Text);
  }
  SetRowColumnText(Row, 2, Text, Flags);
}

// The clock of a date or time question into Record (SETUP_DATE_TIME_RECORD_SIZE bytes):
// the engine's reading, the runtime's clock for an engine without one. FALSE when the
// record holds no date (or no time) afterwards.
BOOLEAN ReadClockRecord(const SETUP_STATEMENT *Statement, BOOLEAN Date, UINT8 *Record) {
  if (gControlOps->EngineReadDateTime != NULL) {
    gControlOps->EngineReadDateTime(&Statement->Control, Record);
  } else {
    EFI_TIME Time = {};
    if (gRT == NULL || EFI_ERROR(gRT->GetTime(&Time, NULL))) {
      return FALSE;
    }
    CopyMem(Record, &Time.Year, sizeof(Time.Year));
    Record[2] = Time.Month, Record[3] = Time.Day;
    Record[4] = Time.Hour, Record[5] = Time.Minute, Record[6] = Time.Second;
  }
  return !Date || (Record[2] != 0 && Record[3] != 0);
}

// The engine's text of one date or time field.
VOID FormatClockField(UINT32 Value, BOOLEAN Year, CHAR16 *Out) {
  if (gControlOps->EngineFormatDateField != NULL) {
    gControlOps->EngineFormatDateField(Value, Out);
    Out[SETUP_DATE_FIELD_CHARS - 1] = 0;
  } else {
    FormatNumber(Out, Value, Year ? 4 : 2);
  }
}

// The engine's text being typed into a date (table 59) or time (table 60) field.
VOID TypedClockText(BOOLEAN Date, CHAR16 *Out) {
  const CHAR16 *Typed = (const CHAR16 *)(Date ? gHostDateEditText : gHostTimeEditText);
  UINTN n = 0;
  for (; Typed != NULL && n + 1 < SETUP_DATE_FIELD_CHARS && Typed[n] != 0; n++) Out[n] = Typed[n];
  Out[n] = 0;
}

// The weekday's name of the date in Record (table 58, second HII handle) into column 8,
// when the engine shows it.
VOID WeekdayColumn(const UINT8 *Record, INT32 Flags, GUI_ROW_COLUMNS *Row) {
  if (gControlOps->EngineShowWeekday == NULL || gControlOps->EngineGetWeekday == NULL ||
      !gControlOps->EngineShowWeekday() || gHostWeekdayNames == NULL || gHostHiiHandle2 == NULL) {
    return;
  }
  UINTN Weekday = gControlOps->EngineGetWeekday(Record);
  if (Weekday >= SETUP_WEEKDAY_COUNT) {
    DEBUG((DEBUG_ERROR, "row: weekday %d of the engine out of range\n", (UINT32)Weekday));
    return;
  }
  CHAR16 *Name = HostString(*gHostHiiHandle2, ((const EFI_STRING_ID *)gHostWeekdayNames)[Weekday], NULL);
  SetRowColumnText(Row, SETUP_DATE_WEEKDAY_COLUMN, Name != NULL ? Name : u"", Flags);
  if (Name != NULL) FreePool(Name);
}

// Date and time rows: column 0 the prompt, columns 1-7 "[", three fields apart by "/" or
// ":", "]", from the engine's clock; dates in the engine's field order and grid with the
// weekday in column 8. In edit mode the field being edited (byte 123) is boxed and, while it
// is typed into, shows the engine's typed text.
VOID FormatClockRow(const SETUP_STATEMENT *Statement, const CHAR16 *Prompt, INT32 Flags, BOOLEAN Date,
                    GUI_ROW_COLUMNS *Row) {
  UINT32 Order = Date && gControlOps->EngineGetDateOrder != NULL ? (UINT32)gControlOps->EngineGetDateOrder() : 0;
  UINT32 Starts[SETUP_DATE_COLUMNS];
  if (Date) {
    DateColumnStarts(Order, gThemeFlag21, Starts);
    UseLayout(Row, Starts, SETUP_DATE_COLUMNS);
  } else {
    UseLayout(Row, gThemeFlag21 ? mTimeNewer : mTimeOlder, 8);
  }
  CHAR16 Part[GUI_ROW_TEXT_CHARS];
  MarkPart(Prompt, 0, Part);
  SetRowColumnText(Row, 0, Part, Flags | (INT32)SETUP_ROW_SPLIT_AT_MARK);
  // A time statement keeps its own record, not read again while it is typed into.
  UINT8 Own[SETUP_DATE_TIME_RECORD_SIZE] = {};
  UINT8 *Record = Date ? NULL : StatementTimeRecord(Statement);
  BOOLEAN Typing = Statement->Typing != 0;
  if (Record == NULL) {
    Record = Own;
    Typing = Typing && Date;
  }
  if ((Date || !Typing) && !ReadClockRecord(Statement, Date, Record)) {
    DEBUG((DEBUG_ERROR, "row: the clock could not be read\n"));
    return;
  }
  UINT16 Year;
  CopyMem(&Year, Record, sizeof(Year));
  UINT16 Fields[3] = {Record[4], Record[5], Record[6]};
  if (Date) DateFieldOrder(Order, Year, Record[2], Record[3], Fields);
  const CHAR16 *Mark = Date ? u"/" : u":";
  const CHAR16 *Marks[4] = {u"[", Mark, Mark, u"]"};
  for (UINT32 i = 0; i < 4; i++) SetRowColumnText(Row, 1 + 2 * i, Marks[i], Flags);
  UINT8 Editing = Statement->EditMode != 0 ? StatementByte(Statement, SETUP_STATEMENT_EDIT_FIELD) : 0xFF;
  for (UINT32 i = 0; i < 3; i++) {
    BOOLEAN IsYear = Date && i == (Order == 1 || Order == 3 ? 0u : 2u);
    INT32 FieldFlags = Flags;
    if (i == Editing && Typing) {
      TypedClockText(Date, Part);
      FieldFlags |= GUI_ROW_EDIT_BOX | GUI_ROW_EDITING;
    } else {
      FormatClockField(Fields[i], IsYear, Part);
      if (i == Editing) FieldFlags |= GUI_ROW_EDIT_BOX;
    }
    SetRowColumnText(Row, 2 + 2 * i, Part, FieldFlags);
  }
  if (Date) WeekdayColumn(Record, Flags, Row);
}

// Text rows: the prompt and second text, or the prompt split at its marks into columns
// when the engine asks for it on this page.
VOID FormatTextRow(SETUP_STATEMENT *Statement, INT32 Flags, GUI_ROW_COLUMNS *Row) {
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  const SETUP_PAGE_RECORD *Page = GetPageRecord(Control->PageIndex);
  UINT16 PageId = Page != NULL ? Page->PageId : 0;
  EFI_STRING_ID PromptId = gControlOps->EngineGetTextPromptId != NULL ? gControlOps->EngineGetTextPromptId(Control->Ifr) : 0;
  CHAR16 *Prompt = HostString(Control->HiiHandle, PromptId, NULL);
  if (SendCommand(SETUP_COMMAND_SPLIT_TEXT_COLUMNS, PageId) != 0) {
    BOOLEAN Wide = SendCommand(SETUP_COMMAND_WIDE_TEXT_COLUMNS, PageId) != 0;
    UseLayout(Row, Wide ? mTextWide : mTextNarrow, Wide ? 10 : 7);
    CHAR16 Part[GUI_ROW_TEXT_CHARS];
    for (UINT32 c = 0; c < Row->ColumnCount && c < MAX_PIECES && MarkPart(Prompt, c, Part); c++) {
      SetRowColumnText(Row, c, Part, Flags);
    }
  } else {
    SetRowColumnText(Row, 1, Prompt != NULL ? Prompt : u"", Flags);
    EFI_STRING_ID TwoId = gControlOps->EngineGetTextTwoId != NULL ? gControlOps->EngineGetTextTwoId(Control->Ifr) : 0;
    CHAR16 *Two = HostString(Control->HiiHandle, TwoId, NULL);
    SetRowColumnText(Row, 2, Two != NULL ? Two : u"", Flags);
    if (Two != NULL) FreePool(Two);
  }
  if (Prompt != NULL) FreePool(Prompt);
}

// A multi-line text: the engine's split gives the pieces and the layout; with several
// pieces a row, piece 0 opens the first line and each line shows PerRow further pieces.
VOID FormatMultiLineRow(SETUP_STATEMENT *Statement, UINT32 Line, const CHAR16 *Prompt, INT32 Flags,
                        GUI_ROW_COLUMNS *Row) {
  CHAR16 *Text = NULL;
  CHAR16 Separator = 0;
  const UINT32 *Layout = NULL;
  UINT32 Columns = 0;
  UINT16 Rows = 1, PerRow = 1;
  UINTN Pieces = HookSplitItemText(Statement, &Text, &Separator, &Layout, &Columns, &Rows, &PerRow);
  if (Pieces <= 1 || Text == NULL || Separator == 0) {
    SetRowColumnText(Row, 1, Prompt, Flags);
  } else {
    if (Layout != NULL && Columns != 0) UseLayout(Row, Layout, Columns);
    // The pieces, runs of separators counting as one.
    const CHAR16 *Starts[MAX_PIECES];
    UINT32 Count = 0;
    for (const CHAR16 *C = Text; *C != 0 && Count < MAX_PIECES;) {
      while (*C == Separator) C++;
      if (*C == 0) break;
      Starts[Count++] = C;
      while (*C != 0 && *C != Separator) C++;
    }
    for (UINT32 c = 0; c < Row->ColumnCount; c++) {
      INT32 Piece = SplitPieceAt(Count, PerRow, (UINT16)Line, c);
      if (Piece < 0) continue;
      CHAR16 Part[GUI_ROW_TEXT_CHARS];
      UINTN n = 0;
      for (const CHAR16 *C = Starts[Piece]; *C != 0 && *C != Separator && n + 1 < GUI_ROW_TEXT_CHARS; C++) Part[n++] = *C;
      Part[n] = 0;
      SetRowColumnText(Row, c, Part, Flags);
    }
  }
  if (Text != NULL) FreePool(Text);
}

// A stored text: the text read from the question's storage (at most 127 characters).
VOID FormatStoredTextRow(SETUP_STATEMENT *Statement, const CHAR16 *Prompt, INT32 Flags, GUI_ROW_COLUMNS *Row) {
  SetRowColumnText(Row, 1, Prompt, Flags);
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  CHAR16 Text[GUI_ROW_TEXT_CHARS] = {};
  UINTN Width = gControlOps->EngineGetVarWidth != NULL ? gControlOps->EngineGetVarWidth(Control->Ifr) : 0;
  if (Width > (GUI_ROW_TEXT_CHARS - 1) * sizeof(CHAR16)) Width = (GUI_ROW_TEXT_CHARS - 1) * sizeof(CHAR16);
  if (Width != 0 && gControlOps->EngineReadVariable != NULL && gControlOps->EngineGetVarOffset != NULL &&
      EFI_ERROR(gControlOps->EngineReadVariable(Control->VarStore, gControlOps->EngineGetVarOffset(Control->Ifr),
                                                Width, Text))) {
    DEBUG((DEBUG_ERROR, "row: stored text not read\n"));
    Text[0] = 0;
  }
  Text[GUI_ROW_TEXT_CHARS - 1] = 0;
  SetRowColumnText(Row, 2, Text, Flags);
}

// The theme's colour of Index, Fallback without a theme.
GUI_COLOUR ThemeOr(UINT32 Index, GUI_COLOUR Fallback) {
  GUI_COLOUR Colour = gActiveTheme != NULL ? ThemeColour(Index) : 0;
  return Colour != 0 ? Colour : Fallback;
}

}  // namespace

VOID InstallRowColumnTextHook() { gSetRowColumnText = RowColumnTextHook; }

VOID RowColumnTextHook(UINTN Column, VOID *Row, const CHAR16 *Text, UINT32 Flags) {
  SetRowColumnText((GUI_ROW_COLUMNS *)Row, Column > 0xFFFFFFFF ? GUI_ROW_MAX_COLUMNS : (UINT32)Column, Text,
                   (INT32)Flags);
}

VOID SetRowColumnText(GUI_ROW_COLUMNS *Row, UINT32 Column, const CHAR16 *Text, INT32 Flags) {
  if (Row == NULL || Text == NULL || Column >= Row->ColumnCount) {
    return;
  }
  CHAR16 *Cell = Row->Texts[Column];
  BOOLEAN Changed = Row->Flags[Column] != Flags;
  UINTN n = 0;
  for (; n + 1 < GUI_ROW_TEXT_CHARS && Text[n] != 0; n++) {
    Changed = Changed || Cell[n] != Text[n];
    Cell[n] = Text[n];
  }
  Changed = Changed || Cell[n] != 0;
  Cell[n] = 0;
  Row->Flags[Column] = Flags;
  Row->Dirty = Row->Dirty || Changed;
}

EFI_STATUS ApplyRowAccessFlags(const SETUP_STATEMENT *Statement, INT32 *Flags) {
  if (Statement == NULL || Flags == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  switch (GetControlAccess(&Statement->Control)) {
    case 0:
      return EFI_SUCCESS;
    case 3:
      *Flags = Statement->Control.Type == GUI_ROW_KIND_STORED_TEXT ? 0x401 : *Flags | GUI_ROW_GRAYED;
      return EFI_SUCCESS;
    default:
      return EFI_UNSUPPORTED;
  }
}

namespace {

EFI_STATUS FormatInto(SETUP_STATEMENT *Statement, UINT32 Line, BOOLEAN ColumnHeader, GUI_ROW_COLUMNS *Row) {
  if (Statement == NULL || Row == NULL || gControlOps == NULL || Statement->Control.Ifr == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT16 Type = Statement->Control.Type;
  INT32 Kind = Type == SETUP_CONTROL_CHECK_BOX ? GUI_ROW_KIND_ONE_OF
               : Type == SETUP_CONTROL_PASSWORD ? GUI_ROW_KIND_ACTION
                                                : (INT32)Type;
  // The low byte of every column's flags is the statement's selection mark; a stored text
  // in edit mode carries the engine's mark of byte 120 instead.
  UINT8 Mark = Type == GUI_ROW_KIND_STORED_TEXT && Statement->EditMode != 0
                   ? StatementByte(Statement, SETUP_STATEMENT_EDIT_MARK)
                   : Statement->SelectionMark;
  INT32 Flags = ((Kind << GUI_ROW_KIND_SHIFT) & GUI_ROW_KIND_MASK) | Mark;
  EFI_STATUS Status = ApplyRowAccessFlags(Statement, &Flags);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Type == 14) {
    return EFI_SUCCESS;  // shows nothing
  }
  if (Type == SETUP_CONTROL_MULTI_LINE && Statement->FormatHold != 0) {
    return EFI_UNSUPPORTED;  // the engine holds the text (left unformatted)
  }
  UseLayout(Row, ColumnHeader ? mHeaderLayout : mDefaultLayout, GUI_ROW_DEFAULT_COLUMNS);
  CHAR16 *Prompt = NULL;
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  if (Type != SETUP_CONTROL_TEXT) {
    Prompt = HostString(Control->HiiHandle, GetControlPromptId(Control), NULL);
  }
  const CHAR16 *P = Prompt != NULL ? Prompt : u"";
  switch (Type) {
    case SETUP_CONTROL_SUBMENU:
      if (Statement->LinkKind == 0) SetRowColumnText(Row, 0, u"+", Flags);
      SetRowColumnText(Row, 1, P, Flags);
      break;
    case SETUP_CONTROL_LABEL:
      SetRowColumnText(Row, 1, P, Flags);
      break;
    case SETUP_CONTROL_TEXT:
      FormatTextRow(Statement, Flags, Row);
      break;
    case SETUP_CONTROL_DATE:
    case SETUP_CONTROL_TIME:
      FormatClockRow(Statement, P, Flags, Type == SETUP_CONTROL_DATE, Row);
      break;
    case SETUP_CONTROL_ONE_OF:
    case SETUP_CONTROL_CHECK_BOX:
      FormatOneOfRow(Statement, P, Flags, Row);
      break;
    case SETUP_CONTROL_MULTI_LINE:
      FormatMultiLineRow(Statement, Line, P, Flags, Row);
      break;
    case SETUP_CONTROL_NUMERIC:
    case SETUP_CONTROL_STRING:
      FormatValueRow(Statement, P, Flags, Row);
      break;
    case SETUP_CONTROL_PASSWORD:
    case SETUP_CONTROL_ACTION: {
      SetRowColumnText(Row, 1, P, Flags);
      const CHAR16 *State = Type == SETUP_CONTROL_PASSWORD ? PasswordRowState(Statement) : NULL;
      if (State != NULL) SetRowColumnText(Row, 2, State, Flags);  // whether one is set
      break;
    }
    case GUI_ROW_KIND_STORED_TEXT:
      FormatStoredTextRow(Statement, P, Flags, Row);
      break;
    default: {
      SetRowColumnText(Row, 1, P, Flags);
      CHAR16 Unknown[GUI_ROW_TEXT_CHARS];
      UnicodeSPrint(Unknown, sizeof(Unknown), u"?Type%d", (UINT32)Type);
      SetRowColumnText(Row, 2, Unknown, Flags);
      break;
    }
  }
  if (Prompt != NULL) FreePool(Prompt);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FormatRowColumns(SETUP_STATEMENT *Statement, UINT32 Line, BOOLEAN ColumnHeader,
                            GUI_ROW_COLUMNS *Row) {
  if (Row == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Formatted afresh into a scratch record: the row is dirty when anything differs.
  GUI_ROW_COLUMNS *Fresh = (GUI_ROW_COLUMNS *)AllocateZeroPool(sizeof(GUI_ROW_COLUMNS));
  if (Fresh == NULL) {
    DEBUG((DEBUG_ERROR, "row: no memory to format\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = FormatInto(Statement, Line, ColumnHeader, Fresh);
  if (!EFI_ERROR(Status)) {
    BOOLEAN Dirty = Row->Dirty || CompareMem(Row, Fresh, offsetof(GUI_ROW_COLUMNS, Dirty)) != 0;
    CopyMem(Row, Fresh, sizeof(*Row));
    Row->Dirty = Dirty;
  }
  FreePool(Fresh);
  return Status;
}

UINT32 RowColumnStart(UINT32 Column, BOOLEAN ColumnHeader) {
  if (Column >= GUI_ROW_DEFAULT_COLUMNS) {
    return 0;
  }
  return ColumnHeader ? mHeaderLayout[Column] : mDefaultLayout[Column];
}

GUI_COLOUR RowColumnColour(const GUI_ROW_COLUMNS *Row, UINT32 Column, BOOLEAN Focused,
                           BOOLEAN UnderHeader) {
  if (Row == NULL || Column >= GUI_ROW_MAX_COLUMNS) {
    return 0;
  }
  INT32 Flags = Row->Flags[Column];
  GUI_COLOUR Colour;
  if (((Flags & GUI_ROW_KIND_MASK) >> GUI_ROW_KIND_SHIFT) == GUI_ROW_KIND_MULTI_LINE) {
    Colour = ThemeOr(111, 0xFFC8D2DC);
  } else if ((Flags & GUI_ROW_GRAYED) != 0) {
    Colour = 0xFF808080;
  } else if ((Flags & GUI_ROW_EDIT_BOX) != 0) {
    Colour = ThemeOr(48, 0xFFFFFFFF);
  } else if (Focused) {
    Colour = ThemeOr(110, 0xFFFFFFFF);
  } else if ((Flags & SETUP_ROW_ALARM) != 0) {
    Colour = 0xFFFF0000;
  } else if ((Flags & SETUP_ROW_WARNING) != 0) {
    Colour = 0xFFFFFF00;
  } else {
    Colour = ThemeOr(112, 0xFFFFFFFF);
  }
  if (UnderHeader && Column == 3 && (Flags & GUI_ROW_GRAYED) == 0) {
    Colour = ThemeOr(34, Colour);
  }
  return Colour;
}

}  // namespace setup_gui
