/*
 * Works out the numbers and text pieces behind a statement row: threshold flags, numeric limits,
 * date field order and column starts, and the division of one marked-up string into rows and
 * columns. HookSplitItemText asks the host which mark and grid apply, then counts the pieces with
 * CountSplitPieces and turns them into rows with SplitRowCount; SplitPieceAt is the matching
 * lookup from a line and column back to a piece, so both must be given the same pieces per row.
 * The arithmetic helpers keep no state, while the others go through the host, engine and companion
 * hook tables, most of which are checked for NULL before use.
 */
#include "front_end/value_rows.h"

#include "front_end/host_bridge.h"
#include "library/memory_allocation.h"

namespace setup_gui {
namespace {

constexpr UINTN SETUP_VALUE_TABLE_PAGE = 110;
constexpr UINTN SETUP_COMMAND_QUERY_LINE_SPLIT = 83;
constexpr UINTN SETUP_COMMAND_QUERY_COLUMN_SPLIT = 111;
constexpr CHAR16 COLUMN_MARK = 0x7F;
constexpr CHAR16 LINE_FEED = 10;
const CHAR8 mRowLanguage[] = "en-US";

// Column starts handed out by pointer through Layout, so callers must neither free nor change
// them. The column count travels separately because it can differ from the array length: mSplit9
// holds ten entries for nine columns.
constexpr UINT32 mSplit2[] = {3, 31, 116};
constexpr UINT32 mSplit3[] = {3, 31, 116};
constexpr UINT32 mSplit4[] = {3, 31, 59, 87, 116};
constexpr UINT32 mSplit6[] = {3, 31, 51, 71, 91, 116};
constexpr UINT32 mSplit9[] = {3, 31, 41, 51, 61, 71, 81, 91, 101, 116};

BOOLEAN YearFirst(UINT32 Order) { return Order == 1 || Order == 3; }

// Without a host the result is all ones, which callers read as a negative INTN and so treat as "no
// split".
UINTN SendCommand(UINTN Command, UINTN Argument) {
  return gHostServices != NULL && gHostServices->HostSendCommand != NULL
             ? gHostServices->HostSendCommand(Command, Argument)
             : (UINTN)-1;
}

VOID FetchAndFree(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
  if (Id == 0 || gHostServices == NULL || gHostServices->HostGetString == NULL) {
    return;
  }
  CHAR16 *Text = gHostServices->HostGetString(Handle, Id, mRowLanguage);
  if (Text != NULL) {
    FreePool(Text);
  }
}

}  // namespace

// A threshold of 0 is switched off. With a warning at 70 and an alarm at 90, 69 gives 0, 70 the
// warning and 90 the alarm.
UINT32 ThresholdFlags(UINT64 Value, UINT64 Warning, UINT64 Alarm) {
  // At the alarm threshold the alarm wins, also when the value is past the warning too.
  if (Alarm != 0 && Value >= Alarm) {
    return SETUP_ROW_ALARM;
  }
  if (Warning != 0 && Value >= Warning) {
    return SETUP_ROW_WARNING;
  }
  return 0;
}

UINT32 ValueThresholdFlags(const SETUP_STATEMENT *Statement, UINT16 PromptId) {
  // The protocol must be located before gCompanionHook is dereferenced, so the order of these
  // tests matters.
  if (Statement == NULL || EFI_ERROR(LocateCompanionHookProtocol()) ||
      gCompanionHook->GetValueThresholds == NULL) {
    return 0;
  }
  UINT64 Warning = 0;
  UINT64 Alarm = 0;
  if (EFI_ERROR(gCompanionHook->GetValueThresholds(PromptId, NULL, &Warning, &Alarm))) {
    return 0;
  }
  return ThresholdFlags(Statement->Current, Warning, Alarm);
}

// A maximum below the minimum counts as no upper limit: 50 with limits 10 and 0 stays 50.
UINT64 ClampNumeric(UINT64 Value, UINT64 Minimum, UINT64 Maximum) {
  if (Value < Minimum) {
    return Minimum;
  }
  return Maximum >= Minimum && Value > Maximum ? Maximum : Value;
}

VOID DateFieldOrder(UINT32 Order, UINT16 Year, UINT8 Month, UINT8 Day, UINT16 Fields[3]) {
  switch (Order) {
    case 1:
      Fields[0] = Year;
      Fields[1] = Day;
      Fields[2] = Month;
      break;
    case 2:
      Fields[0] = Day;
      Fields[1] = Month;
      Fields[2] = Year;
      break;
    case 3:
      Fields[0] = Year;
      Fields[1] = Month;
      Fields[2] = Day;
      break;
    // Order 0 and unknown orders fall back to month, day, year.
    default:
      Fields[0] = Month;
      Fields[1] = Day;
      Fields[2] = Year;
      break;
  }
}

// The year-first test must agree with DateFieldOrder, since the first field's width depends on it.
// For day first in the older theme the widths 3, 2, 3, 2 put columns 3 to 6 at 65, 67, 70 and 72.
VOID DateColumnStarts(UINT32 Order, BOOLEAN NewerTheme, UINT32 Starts[SETUP_DATE_COLUMNS]) {
  // Widths of "[", the first field, "/" and the second field, which place columns 3 to 6.
  UINT32 First = YearFirst(Order) ? (NewerTheme ? 8 : 6) : (NewerTheme ? 5 : 3);
  const UINT32 Widths[4] = {First, 2, NewerTheme ? 5u : 3u, 2};
  Starts[0] = 3;
  Starts[1] = 60;
  Starts[2] = 62;
  UINT32 At = 62;
  for (UINT32 i = 0; i < 4; i++) {
    At += Widths[i];
    Starts[3 + i] = At;
  }
  Starts[7] = 78;
  Starts[8] = 82;
}

// Counts runs of non-separator characters, so leading, trailing and doubled separators add no
// empty pieces.
UINT32 CountSplitPieces(const CHAR16 *Text, CHAR16 Separator) {
  if (Text == NULL || Separator == 0 || Text[0] == 0) {
    return 0;
  }
  UINT32 Pieces = 0;
  BOOLEAN InPiece = FALSE;
  for (const CHAR16 *C = Text; *C != 0; C++) {
    if (*C == Separator) {
      InPiece = FALSE;
    } else if (!InPiece) {
      InPiece = TRUE;
      Pieces++;
    }
  }
  return Pieces;
}

UINT16 SplitRowCount(UINT32 Pieces, UINT16 PerRow) {
  // With one piece per row every piece is a column of the one row: counting more rows
  // would show that row again and again.
  if (Pieces < 2 || PerRow <= 1) {
    return 1;
  }
  // Piece 0 stands alone in column 0, so only the rest is divided, rounding up: 10 pieces at 4 per
  // row give 12 / 4 = 3 rows.
  return (UINT16)((Pieces + PerRow - 2) / PerRow);
}

INT32 SplitPieceAt(UINT32 Pieces, UINT16 PerRow, UINT16 Line, UINT32 Column) {
  UINT32 Piece;
  if (PerRow <= 1) {
    if (Line != 0) {
      return -1;
    }
    Piece = Column;
  } else if (Column == 0) {
    if (Line != 0) {
      return -1;
    }
    Piece = 0;
  } else if (Column > PerRow) {
    return -1;
  } else {
    Piece = (UINT32)PerRow * Line + Column;
  }
  return Piece < Pieces ? (INT32)Piece : -1;
}

// Returns the piece count. A string stored in *Text belongs to the caller, who frees it, and may
// be NULL; the early return of 0 leaves every output unwritten.
UINTN EFIAPI HookSplitItemText(SETUP_STATEMENT *Statement, CHAR16 **Text, CHAR16 *Separator,
                               const UINT32 **Layout, UINT32 *ColumnCount, UINT16 *Rows,
                               UINT16 *PerRow) {
  if (Statement == NULL || gControlOps == NULL || gControlOps->EngineGetLabelTextId == NULL) {
    return 0;
  }
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  UINT16 TextId = gControlOps->EngineGetLabelTextId(Control->Ifr);
  const SETUP_PAGE_RECORD *Page = GetPageRecord(Control->PageIndex);
  UINT16 PageId = Page != NULL ? Page->PageId : 0;
  UINTN Argument = (UINTN)TextId << 16 | PageId;
  CHAR16 Mark = COLUMN_MARK;
  const UINT32 *Grid = NULL;
  UINT32 Columns = 0;
  UINT16 Per = 1;
  if (HostValue(SETUP_VALUE_TABLE_PAGE) == PageId) {
    Columns = 6;
    Grid = mSplit6;
    Per = 4;
  } else if ((INTN)SendCommand(SETUP_COMMAND_QUERY_LINE_SPLIT, Argument) >= 0) {
    Mark = LINE_FEED;
    Columns = 3;
    Grid = mSplit3;
  } else {
    INTN Split = (INTN)SendCommand(SETUP_COMMAND_QUERY_COLUMN_SPLIT, Argument);
    if (Split < 0) {
      // A zero mark makes CountSplitPieces return 0, which SplitRowCount still turns into one row.
      Mark = 0;
    } else if (Split == 0) {
      Columns = 2;
      Grid = mSplit2;
    } else if (Split == 1) {
      Columns = 4;
      Grid = mSplit4;
    } else {
      Columns = 9;
      Grid = mSplit9;
    }
  }
  CHAR16 *String = gHostServices != NULL && gHostServices->HostGetString != NULL
                       ? gHostServices->HostGetString(Control->HiiHandle, TextId, gHostLanguageCode)
                       : NULL;
  UINT32 Pieces = CountSplitPieces(String, Mark);
  if (Separator != NULL) *Separator = Mark;
  if (Layout != NULL) *Layout = Grid;
  if (ColumnCount != NULL) *ColumnCount = Columns;
  if (PerRow != NULL) *PerRow = Per;
  if (Rows != NULL) *Rows = SplitRowCount(Pieces, Per);
  if (Text != NULL) {
    *Text = String;
  } else if (String != NULL) {
    FreePool(String);
  }
  return Pieces;
}

// The fetched texts are dropped at once, so only the lookups' effect on the host remains; failures
// are not reported.
EFI_STATUS EFIAPI PrefetchRowStrings(SETUP_STATEMENT *Statement) {
  if (Statement == NULL) {
    return EFI_SUCCESS;
  }
  FetchAndFree(Statement->Control.HiiHandle, GetControlPromptId(&Statement->Control));
  const SETUP_PAGE_RECORD *Page = GetPageRecord(Statement->Control.PageIndex);
  if (Page != NULL) {
    FetchAndFree(Page->HiiHandle, Page->TitleId);
  }
  return EFI_SUCCESS;
}

}  // namespace setup_gui
