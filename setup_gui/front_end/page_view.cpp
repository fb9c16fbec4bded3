// The page view's model over the engine's live page (see page_view.h).
#include "front_end/page_view.h"

#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/value_rows.h"
#include "library/base_memory.h"
#include "library/crc32.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_message.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"

namespace setup_gui {

// A reference to the seam, not a copy, so a function stored there later is picked up by the next
// BuildPageRows.
decltype(GUI_SEAMS::SplitItemLineCount) &gSplitItemLineCount = gGuiSeams.SplitItemLineCount;

namespace {

// The frame's view lives in the shared front end state. mFrameViewList records the page list it
// was set up for, and GetFramePageView starts over when the engine's list is another one.
GUI_PAGE_VIEW &mFrameView = gFrontEndState.FrameView;
const SETUP_PAGE_LIST *&mFrameViewList = gFrontEndState.FrameViewList;

// Page 0 is a real page, so zeroing is not enough: -1 marks "no page yet" and makes the first sync
// on a valid page see a change. At least one visible row keeps the scroll window from being empty.
VOID InitPageView(GUI_PAGE_VIEW *View, INT32 VisibleRows) {
  ZeroMem(View, sizeof(*View));
  View->CurrentPage = -1;
  View->VisibleRows = VisibleRows > 0 ? VisibleRows : 1;
}

// BuildPageRows gives rows only to these two access values; a statement with another value is left
// out.
constexpr UINT8 ACCESS_NORMAL = 0, ACCESS_GRAYED = 3;
constexpr UINT8 CONTROL_FLAG_LISTED = 0x01;

// Checks the list and the index but not the entry itself, which may be NULL; FindStatementFrame
// handles that.
BOOLEAN ValidPage(INT32 PageIndex) {
  return gHostPageList != NULL && gHostPageList->PageObjects != NULL && PageIndex >= 0 &&
         (UINT32)PageIndex < gHostPageList->PageCount;
}

// Clears the engine's redraw buffer, never past the size the engine states for it.
VOID ClearRedrawBuffer() {
  VOID *Buffer = (VOID *)HostValue(SETUP_VALUE_REDRAW_BUFFER);
  UINTN Size = HostValue(SETUP_VALUE_REDRAW_BUFFER_SIZE);
  if (Buffer != NULL && Size != 0) {
    ZeroMem(Buffer, Size < PAGE_VIEW_REDRAW_CLEAR_BYTES ? Size : PAGE_VIEW_REDRAW_CLEAR_BYTES);
  }
}

// The rows the engine's split of a multi-line text takes.
UINT32 SplitLines(SETUP_STATEMENT *Statement) {
  // Starting at 1 means a hook that leaves the count alone still yields one row.
  UINT16 Rows = 1;
  HookSplitItemText(Statement, NULL, NULL, NULL, NULL, &Rows, NULL);
  return Rows;
}

BOOLEAN RowFocusable(const GUI_PAGE_VIEW *View, INT32 Index) {
  return Index >= 0 && (UINT32)Index < View->RowCount && View->Rows[Index].Focusable;
}

// The edit-mode byte of a statement follows the focus: the row that loses it leaves edit
// mode, the one that takes it enters it.
VOID SetFocusAndTop(GUI_PAGE_VIEW *View, INT32 Focus, INT32 Top) {
  // The old focus must be read before the frame is written, because the frame holds the only copy
  // of it.
  INT32 Old = GetPageFocus(View);
  if (Old != Focus && Old >= 0 && (UINT32)Old < View->RowCount) {
    View->Rows[Old].Statement->EditMode = 0;
  }
  // Setting comes after clearing on purpose: two lines of one multi-line text share a statement,
  // and the reverse order would leave it out of edit mode.
  if (Focus >= 0 && (UINT32)Focus < View->RowCount) {
    View->Rows[Focus].Statement->EditMode = 1;
  }
  if (View->Frame != NULL) {
    View->Frame->FocusedRow = Focus;
    View->Frame->TopRow = Top;
  }
  // A page handed over directly has CurrentPage -1, so its focus is not remembered.
  if (Focus >= 0 && (UINT32)Focus < View->RowCount && View->CurrentPage >= 0 &&
      (UINT32)View->CurrentPage < PAGE_VIEW_FOCUS_PAGES) {
    // The statement's key is stored instead of the row number, so the focus finds the same
    // statement again when a rebuild shifts the rows.
    View->FocusMemory[View->CurrentPage] = GetRowKey(View->Rows[Focus].Statement);
  }
}

// The highest top row that still fills the window: 30 rows with 20 visible give 10, and 5 rows
// give 0.
INT32 MaxTop(const GUI_PAGE_VIEW *View) {
  INT32 Top = (INT32)View->RowCount - View->VisibleRows;
  return Top > 0 ? Top : 0;
}

// The first focusable row from From in direction Step within [Low, High]; -1.
INT32 FindFocusable(const GUI_PAGE_VIEW *View, INT32 From, INT32 Step, INT32 Low, INT32 High) {
  // A From outside [Low, High] ends the loop at once with -1, so callers may pass a start just
  // past either end. Step must not be 0.
  for (INT32 i = From; i >= Low && i <= High; i += Step) {
    if (RowFocusable(View, i)) {
      return i;
    }
  }
  return -1;
}

// Focus repair after a build: a focus past the end or on a row that cannot take it moves
// to the next focusable row in the window, else the nearest one above.
VOID RepairFocus(GUI_PAGE_VIEW *View) {
  INT32 Count = (INT32)View->RowCount;
  INT32 Focus = GetPageFocus(View);
  INT32 Top = GetPageTop(View);
  // The top is clamped first, since the search below uses it as the window's start. With 12 rows
  // and 5 visible, a top of 10 becomes 7.
  if (Top > MaxTop(View)) Top = MaxTop(View);
  if (Top < 0) Top = 0;
  if (Count == 0) {
    SetFocusAndTop(View, -1, 0);
    return;
  }
  if (Focus >= Count) Focus = Count - 1;
  if (!RowFocusable(View, Focus)) {
    INT32 Start = Focus < 0 ? Top : Focus;
    // With top 5, 4 visible rows and the focus on unusable row 7, this tries rows 7 to 8, then 7
    // up to row 0, then 7 down to the last row. A start above the window fails here at once and
    // goes on to the upward search.
    INT32 Found = FindFocusable(View, Start, 1, Top, Top + View->VisibleRows - 1);
    if (Found < 0) Found = FindFocusable(View, Start, -1, 0, Count - 1);
    if (Found < 0) Found = FindFocusable(View, Start, 1, 0, Count - 1);
    Focus = Found;
  }
  if (Focus >= 0 && Focus < Top) Top = Focus;
  // Scrolls just far enough: focus 12 with 10 visible rows and top 0 gives top 3, showing rows 3
  // to 12. A focus of -1, when no row can take it, passes both tests and leaves the top alone.
  if (Focus >= Top + View->VisibleRows) Top = Focus - View->VisibleRows + 1;
  SetFocusAndTop(View, Focus, Top);
}

// A method slot of the statement's table; NULL without one.
template <typename METHOD>
METHOD StatementMethod(const SETUP_STATEMENT *Statement, UINTN Offset) {
  METHOD Method = NULL;
  // Offset counts bytes into the method table, so the pointer is copied out bytewise. An empty
  // slot also gives NULL, which callers must test before calling.
  if (Statement->Methods != NULL) CopyMem(&Method, (const UINT8 *)Statement->Methods + Offset, sizeof(Method));
  return Method;
}

// Tells the statement the row it got and asks whether it takes the focus; a statement
// without the methods takes it unless it is passive.
BOOLEAN PrepareStatementRow(SETUP_STATEMENT *Statement, UINT32 Row, BOOLEAN Passive) {
  SETUP_STATEMENT_ROW_CALL SetRow = StatementMethod<SETUP_STATEMENT_ROW_CALL>(Statement, SETUP_STATEMENT_METHOD_SET_ROW);
  SETUP_STATEMENT_ROW_CALL Style = StatementMethod<SETUP_STATEMENT_ROW_CALL>(Statement, SETUP_STATEMENT_METHOD_ROW_STYLE);
  SETUP_STATEMENT_FOCUS_QUERY Focus = StatementMethod<SETUP_STATEMENT_FOCUS_QUERY>(Statement, SETUP_STATEMENT_METHOD_FOCUS);
  if (SetRow != NULL) SetRow(Statement, 0, Row);
  if (Style != NULL) Style(Statement, 80, 1);
  if (Focus == NULL) {
    return !Passive;
  }
  // A nonzero answer to the call with 1 refuses the focus. Only an accepting statement gets the
  // second call with 0, whose answer is ignored.
  if (Focus(Statement, 1) != 0) {
    return FALSE;
  }
  Focus(Statement, 0);
  return TRUE;
}

// The frame the view shows: that of the page it was handed, else the engine's page's.
SETUP_STATEMENT_FRAME *ViewFrame(const GUI_PAGE_VIEW *View) {
  // The lookup is repeated on every call, which lets SyncPageView compare it with View->Frame and
  // notice that the stored frame is outdated.
  return View->PageObject != NULL ? FindStatementFrame(View->PageObject) : GetPageStatementFrame(View->CurrentPage);
}

}  // namespace

// The caller owns the view and releases it with DestroyPageView. It is NULL when memory runs out,
// and has no rows until it is synced or built.
GUI_PAGE_VIEW *CreatePageView(INT32 VisibleRows) {
  GUI_PAGE_VIEW *View = (GUI_PAGE_VIEW *)AllocatePool(sizeof(GUI_PAGE_VIEW));
  if (View != NULL) {
    InitPageView(View, VisibleRows);
  }
  return View;
}

// Frees the view alone; the frame and statements its rows point to are not touched.
VOID DestroyPageView(GUI_PAGE_VIEW *View) {
  if (View != NULL) {
    FreePool(View);
  }
}

UINT32 GetPageRowId(UINT32 StatementIndex, UINT32 LineIndex, UINT32 RowNumber) {
  if (StatementIndex < 256 && LineIndex < PAGE_VIEW_MAX_LINES) {
    return PAGE_VIEW_ROW_ID_BASE + StatementIndex + LineIndex * 256;
  }
  return PAGE_VIEW_ROW_ID_BASE2 + RowNumber;
}

// Packs the variable offset, variable store, prompt id and page index into one number, from high
// to low. Offset 0x20, store 1, prompt 0x10 and page 2 give 0x0020000100100002. Zero stands for no
// statement, and BuildPageRows reads it as nothing to remember.
UINT64 GetRowKey(const SETUP_STATEMENT *Statement) {
  if (Statement == NULL) {
    return 0;
  }
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  UINT16 Offset = 0;
  if (Control->Ifr != NULL) {
    // The offset sits inside raw IFR bytes and may be unaligned, hence the copy. A control without
    // IFR keeps offset 0.
    CopyMem(&Offset, Control->Ifr + SETUP_IFR_VAR_OFFSET, sizeof(Offset));
  }
  UINT32 Low = ((UINT32)GetControlPromptId(Control) << 16) | Control->PageIndex;
  UINT32 High = Control->VarStore + ((UINT32)Offset << 16);
  return ((UINT64)High << 32) | Low;
}

SETUP_STATEMENT_FRAME *GetPageStatementFrame(INT32 PageIndex) {
  if (!ValidPage(PageIndex)) {
    return NULL;
  }
  return FindStatementFrame((const SETUP_PAGE_OBJECT *)gHostPageList->PageObjects[PageIndex]);
}

SETUP_STATEMENT_FRAME *FindStatementFrame(const SETUP_PAGE_OBJECT *Page) {
  if (Page == NULL || Page->Frames == NULL) {
    return NULL;
  }
  for (UINT32 f = 0; f < Page->FrameCount; f++) {
    SETUP_STATEMENT_FRAME *Frame = (SETUP_STATEMENT_FRAME *)Page->Frames[f];
    // The first frame of kind 0 wins; later ones of that kind are ignored.
    if (Frame != NULL && Frame->Kind == 0) {
      return Frame;
    }
  }
  return NULL;
}

// Sums up each statement's access byte and, where it can be read, its current value, so that a
// change in either shows as a different checksum. A frame without a statement array succeeds with
// the checksum of no data.
EFI_STATUS ComputePageValueCrc(const SETUP_STATEMENT_FRAME *Frame, UINT32 *Crc) {
  if (Frame == NULL || Crc == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Value = CalculateCrc32(NULL, 0);
  for (UINT32 i = 0; Frame->Statements != NULL && i < Frame->StatementCount; i++) {
    const SETUP_STATEMENT *Statement = Frame->Statements[i];
    if (Statement == NULL) {
      continue;
    }
    const SETUP_CONTROL_RECORD *Control = &Statement->Control;
    UINT8 Access = GetControlAccess(Control);
    Value = CalculateCrc32Update(Value, &Access, 1);
    UINTN Size = gControlOps != NULL && gControlOps->EngineGetValueSize != NULL
                     ? gControlOps->EngineGetValueSize(Control)
                     : 0;
    UINT8 Bytes[64];
    // The order of these tests matters: a nonzero Size proves gControlOps is set before it is used
    // again here. Values over 64 bytes add only their access byte.
    if (Size == 0 || Size > sizeof(Bytes) || Control->Ifr == NULL ||
        gControlOps->EngineReadVariable == NULL) {
      continue;
    }
    UINT16 Offset;
    CopyMem(&Offset, Control->Ifr + SETUP_IFR_VAR_OFFSET, sizeof(Offset));
    // A failed read adds nothing for the value, and the remaining statements are still included.
    if (!EFI_ERROR(gControlOps->EngineReadVariable(Control->VarStore, Offset, Size, Bytes))) {
      Value = CalculateCrc32Update(Value, Bytes, Size);
    }
  }
  *Crc = Value;
  return EFI_SUCCESS;
}

// Rebuilds the row table from the frame's statements, then places the focus and takes a new
// checksum. RememberedKey is a GetRowKey result for the row that should get the focus, or 0 to
// keep the frame's own focused row.
VOID BuildPageRows(GUI_PAGE_VIEW *View, UINT64 RememberedKey) {
  if (View == NULL) {
    return;
  }
  View->RowCount = 0;
  View->Truncated = FALSE;
  View->Frame = ViewFrame(View);
  SETUP_STATEMENT_FRAME *Frame = View->Frame;
  if (Frame == NULL || Frame->Statements == NULL) {
    // Without a frame, GetPageFocus answers -1 and GetPageTop 0, so nothing reads rows of a
    // previous page.
    View->Frame = NULL;
    return;
  }
  INT32 Remembered = -1;
  // The inner break leaves only the line loop, so the Truncated test is what stops the walk over
  // statements.
  for (UINT32 i = 0; i < Frame->StatementCount && !View->Truncated; i++) {
    SETUP_STATEMENT *Statement = Frame->Statements[i];
    if (Statement == NULL || (Statement->Control.Flags & CONTROL_FLAG_LISTED) == 0) {
      continue;
    }
    UINT8 Access = GetControlAccess(&Statement->Control);
    if (Access != ACCESS_NORMAL && Access != ACCESS_GRAYED) {
      continue;
    }
    UINT16 Type = Statement->Control.Type;
    UINT32 Lines = 1;
    if (Type == SETUP_CONTROL_MULTI_LINE) {
      Lines = gSplitItemLineCount != NULL ? gSplitItemLineCount(Statement) : SplitLines(Statement);
      // The row count is held between 1 and PAGE_VIEW_MAX_LINES, so an empty text still gets a row
      // and GetPageRowId can encode each line index.
      Lines = Lines == 0 ? 1 : Lines > PAGE_VIEW_MAX_LINES ? PAGE_VIEW_MAX_LINES : Lines;
    }
    // Labels, texts and multi-line texts are shown but never take the focus (unless the
    // statement's own method says otherwise).
    BOOLEAN Passive = Type == SETUP_CONTROL_LABEL || Type == SETUP_CONTROL_TEXT ||
                      Type == SETUP_CONTROL_MULTI_LINE;
    for (UINT32 j = 0; j < Lines; j++) {
      if (View->RowCount >= PAGE_VIEW_MAX_ROWS) {
        View->Truncated = TRUE;
        break;
      }
      GUI_PAGE_ROW *Row = &View->Rows[View->RowCount];
      Row->Id = GetPageRowId(i, j, View->RowCount);
      Row->StatementIndex = i;
      Row->LineIndex = j;
      Row->Statement = Statement;
      Row->Grayed = Access == ACCESS_GRAYED;
      // PrepareStatementRow comes first in the condition so that a grayed statement is still told
      // its row. For a multi-line text it runs once per line, and the last line's row is the last
      // one reported.
      Row->Focusable = PrepareStatementRow(Statement, View->RowCount, Passive) && !Row->Grayed;
      Statement->EditMode = 0;  // until the focus lands on it
      // The first matching row wins, because all lines of a multi-line text share one key.
      if (Row->Focusable && RememberedKey != 0 && Remembered < 0 &&
          GetRowKey(Statement) == RememberedKey) {
        Remembered = (INT32)View->RowCount;
      }
      View->RowCount++;
    }
  }
  if (Remembered >= 0) {
    // Only the row number is set here; RepairFocus then scrolls to it and turns on its edit mode,
    // which the loop above cleared for every row.
    Frame->FocusedRow = Remembered;
  }
  RepairFocus(View);
  // This is the baseline that PageViewValuesChanged compares against later.
  ComputePageValueCrc(Frame, &View->ValueCrc);
}

// Brings the view in line with the engine's current page and returns TRUE only when the rows were
// rebuilt. It also consumes the engine's RefreshRequest and RebuildView flags.
BOOLEAN SyncPageView(GUI_PAGE_VIEW *View) {
  if (View == NULL || gHostPageList == NULL) {
    return FALSE;
  }
  INT32 EnginePage = gHostPageList->CurrentPage;
  // An index outside the page list (the search dialog parks the engine at 9999) has no
  // rows and is never used to index the page or focus tables.
  if (!ValidPage(EnginePage)) {
    EnginePage = -1;
  }
  // A handed page stays until the engine moves to another page.
  BOOLEAN Rebuild = FALSE;
  // This must precede the page comparison below, which is skipped while a handed page is set.
  // Dropping it here lets the same call switch to the engine's new page.
  if (View->PageObject != NULL && gHostPageList->CurrentPage != View->ReplacedOver) {
    View->PageObject = NULL;
    Rebuild = TRUE;
  }
  if (View->PageObject == NULL && EnginePage != View->CurrentPage) {
    View->CurrentPage = EnginePage;
    Rebuild = TRUE;
  }
  // A frame that is no longer the page's (the engine rebuilt its pages) is never used.
  Rebuild = Rebuild || gHostPageList->RebuildView != 0 || View->Frame != ViewFrame(View);
  // The request is cleared once the buffer is, so one request causes one forced rebuild.
  if (gHostPageList->RefreshRequest != 0) {
    ClearRedrawBuffer();
    gHostPageList->RefreshRequest = 0;
    Rebuild = TRUE;
  }
  if (!Rebuild) {
    return FALSE;
  }
  // Pages beyond the focus table, and no page at all, use key 0 and so keep the row the frame
  // already holds.
  UINT64 Key = View->CurrentPage >= 0 && (UINT32)View->CurrentPage < PAGE_VIEW_FOCUS_PAGES
                   ? View->FocusMemory[View->CurrentPage]
                   : 0;
  BuildPageRows(View, Key);
  // Left set, this flag would force another rebuild at every sync.
  gHostPageList->RebuildView = 0;
  return TRUE;
}

BOOLEAN PageViewValuesChanged(GUI_PAGE_VIEW *View) {
  if (View == NULL || gHostPageList == NULL) {
    return FALSE;
  }
  UINT32 Crc = 0;
  // The checksum counts only while the view shows the engine's current page. A handed page has
  // CurrentPage -1, so it normally fails the first test and is rebuilt without a comparison.
  if (View->CurrentPage == gHostPageList->CurrentPage && View->Frame != NULL &&
      !EFI_ERROR(ComputePageValueCrc(View->Frame, &Crc)) && Crc == View->ValueCrc) {
    return FALSE;
  }
  // SyncPageView might otherwise find the same page and frame and keep the old rows; the flag
  // forces the rebuild.
  gHostPageList->RebuildView = 1;
  return SyncPageView(View);
}

INT32 GetPageFocus(const GUI_PAGE_VIEW *View) {
  return View != NULL && View->Frame != NULL ? View->Frame->FocusedRow : -1;
}

INT32 GetPageTop(const GUI_PAGE_VIEW *View) {
  return View != NULL && View->Frame != NULL ? View->Frame->TopRow : 0;
}

// Moves the focus to Index, clamped to the rows, and scrolls as little as needed. It does not ask
// whether the row can take the focus, so callers pick a focusable one first; FocusPageEnd relies
// on this to reach the ends of the page.
VOID ScrollPageToRow(GUI_PAGE_VIEW *View, INT32 Index) {
  if (View == NULL || View->RowCount == 0) {
    return;
  }
  if (Index < 0) Index = 0;
  if ((UINT32)Index >= View->RowCount) Index = (INT32)View->RowCount - 1;
  INT32 Top = GetPageTop(View);
  if (Index < Top) {
    Top = Index;
  } else if (Index >= Top + View->VisibleRows) {
    Top = Index - View->VisibleRows + 1;
  }
  // A numeric, date or time row left while its text is being typed commits it first (Enter
  // to its method).
  INT32 Focus = GetPageFocus(View);
  // This has to run before SetFocusAndTop, which takes the old row out of edit mode.
  if (Focus >= 0 && Focus != Index && (UINT32)Focus < View->RowCount) {
    SETUP_STATEMENT *Left = View->Rows[Focus].Statement;
    const UINT16 LeftType = Left->Control.Type;
    if ((LeftType == SETUP_CONTROL_NUMERIC || LeftType == SETUP_CONTROL_DATE || LeftType == SETUP_CONTROL_TIME) &&
        Left->Typing != 0 &&
        EFI_ERROR(InvokeStatementMethod(Left, SETUP_ACTION_KIND_KEY, GUI_KEY_ENTER, 0))) {
      // A refused value is only logged; the focus still moves on.
      DEBUG((DEBUG_ERROR, "page view: the typed value of row %d was not taken\n", Focus));
    }
  }
  SetFocusAndTop(View, Index, Top);
}

BOOLEAN FocusPageEnd(GUI_PAGE_VIEW *View, BOOLEAN Last) {
  if (View == NULL || View->RowCount == 0) {
    return FALSE;
  }
  INT32 End = (INT32)View->RowCount - 1;
  // The target is found before anything scrolls, so a page without focusable rows stays as it is.
  INT32 Found = Last ? FindFocusable(View, End, -1, 0, End) : FindFocusable(View, 0, 1, 0, End);
  if (Found < 0) {
    return FALSE;
  }
  // The first call shows the page's edge, the second sets the real focus. With labels in rows 0
  // and 1, the first focusable row 2 and top 5, the top becomes 0 and stays there; the second call
  // alone would stop at top 2 and hide the labels.
  ScrollPageToRow(View, Last ? End : 0);
  ScrollPageToRow(View, Found);
  return TRUE;
}

BOOLEAN MovePageFocus(GUI_PAGE_VIEW *View, BOOLEAN Down) {
  if (View == NULL || View->RowCount == 0) {
    return FALSE;
  }
  INT32 End = (INT32)View->RowCount - 1;
  INT32 Focus = GetPageFocus(View);
  INT32 Step = Down ? 1 : -1;
  // Without a focus, the search starts at the first row going down and at the last going up.
  INT32 From = Focus < 0 ? (Down ? 0 : End) : Focus + Step;
  INT32 Found = FindFocusable(View, From, Step, 0, End);
  if (Found >= 0) {
    ScrollPageToRow(View, Found);
    return TRUE;
  }
  // Past the end (start): the first (last) screen and its first (last) focusable row.
  return FocusPageEnd(View, !Down);
}

BOOLEAN MovePageByScreen(GUI_PAGE_VIEW *View, BOOLEAN Down) {
  if (View == NULL || View->RowCount == 0 || (INT32)View->RowCount <= View->VisibleRows) {
    return FALSE;  // every row is on the screen already
  }
  INT32 End = (INT32)View->RowCount - 1;
  INT32 Focus = GetPageFocus(View);
  if (Focus < 0) Focus = GetPageTop(View);
  INT32 Top = GetPageTop(View);
  INT32 Found;
  if (Down) {
    // With 30 rows, 10 visible, top 5 and focus 7, the target is 17, and the search then runs back
    // up to a focusable row. With top 20 the last screen is already shown, so the target is the
    // last row, 29.
    INT32 Target = Top + View->VisibleRows < (INT32)View->RowCount ? Focus + View->VisibleRows : End;
    if (Target > End) Target = End;
    Found = FindFocusable(View, Target, -1, 0, End);
  } else {
    // Near the start, where a full screen up would pass row 0, the target is row 0 and the search
    // runs downward from it.
    INT32 Target = Top - View->VisibleRows < 0 ? 0 : Focus - View->VisibleRows;
    if (Target < 0) Target = 0;
    Found = FindFocusable(View, Target, 1, 0, End);
  }
  // Landing on the current focus counts as no move.
  if (Found < 0 || Found == GetPageFocus(View)) {
    return FALSE;
  }
  ScrollPageToRow(View, Found);
  return TRUE;
}

// Builds the question key from the page number and the focused statement's position among the
// statements that have an item kind. On page 4, statement 6 with two kindless statements before it
// gives 0x40004. Without a focused row the result is 0.
SETUP_QUESTION_KEY GetPageFocusKey(const GUI_PAGE_VIEW *View) {
  INT32 Focus = GetPageFocus(View);
  if (Focus < 0 || (UINT32)Focus >= View->RowCount || View->Frame == NULL) {
    return 0;
  }
  UINT32 Shown = 0;
  // Counts over the frame's statements, not the view's rows, so statements without a row on screen
  // count too.
  for (UINT32 i = 0; i < View->Rows[Focus].StatementIndex; i++) {
    SETUP_STATEMENT *Statement = View->Frame->Statements[i];
    if (Statement != NULL && ControlTypeToItemKind(&Statement->Control) != SETUP_ITEM_KIND_NONE) {
      Shown++;
    }
  }
  return ((SETUP_QUESTION_KEY)View->CurrentPage << 16) | Shown;
}

BOOLEAN PushPageHistory(GUI_PAGE_VIEW *View, GUI_PAGE_HISTORY_ENTRY Entry) {
  // A full history refuses the new entry and keeps the old ones.
  if (View == NULL || View->HistoryDepth >= PAGE_VIEW_HISTORY_MAX ||
      !ValidPage(Entry.PageIndex)) {
    return FALSE;
  }
  View->History[View->HistoryDepth++] = Entry;
  return TRUE;
}

VOID NotePageChange(GUI_PAGE_VIEW *View, INT32 New, INT32 Previous) {
  if (View == NULL || New == Previous) {
    return;
  }
  // Moving to a page already in the history cuts back to before it, so the path never loops: with
  // 1 and 4 stored, going from 6 to 4 leaves just 1.
  for (UINT32 i = 0; i < View->HistoryDepth; i++) {
    if ((INT32)View->History[i].PageIndex == New) {
      View->HistoryDepth = i;
      return;
    }
  }
  // The entry stores 16 bits, so a previous page of -1 must be kept out before the cast.
  if (Previous >= 0 && Previous <= 0xFFFF) {
    PushPageHistory(View, GUI_PAGE_HISTORY_ENTRY{(UINT16)Previous, 0, 0});
  }
}

// Takes the newest step off the history and points the engine at its page. The rows do not change
// until the caller syncs the view.
BOOLEAN PageBack(GUI_PAGE_VIEW *View, GUI_PAGE_HISTORY_ENTRY *Entry) {
  if (View == NULL || View->HistoryDepth == 0) {
    return FALSE;
  }
  GUI_PAGE_HISTORY_ENTRY Top = View->History[--View->HistoryDepth];
  if (Entry != NULL) {
    *Entry = Top;
  }
  // Only an index of the engine's list is written into the engine.
  if (ValidPage(Top.PageIndex)) {
    gHostPageList->CurrentPage = Top.PageIndex;
  }
  // The step is used up and reported even when its page is no longer in the list and the engine
  // stays where it is.
  return TRUE;
}

BOOLEAN RestorePagePath(GUI_PAGE_VIEW *View, const UINT16 *Pages, UINT32 Count, UINT64 Key) {
  if (View == NULL || (Pages == NULL && Count != 0) || gHostPageList == NULL) {
    return FALSE;
  }
  View->HistoryDepth = 0;
  // Pages is ordered newest first, so it is pushed from its end: {7, 3} pushes 3, then 7, and
  // PageBack returns to 7 first. Invalid pages are skipped by PushPageHistory.
  for (UINT32 i = Count; i > 0 && View->HistoryDepth < PAGE_VIEW_HISTORY_MAX; i--) {
    PushPageHistory(View, GUI_PAGE_HISTORY_ENTRY{Pages[i - 1], 0, 0});
  }
  INT32 Current = gHostPageList->CurrentPage;
  if (Current >= 0 && (UINT32)Current < PAGE_VIEW_FOCUS_PAGES) {
    // The key must be stored before the sync below, which reads it to place the focus.
    View->FocusMemory[Current] = Key;
  }
  View->CurrentPage = -1;  // built afresh at the next sync
  SyncPageView(View);
  return TRUE;
}

BOOLEAN PopPageHistory(GUI_PAGE_VIEW *View, UINT32 Depth, GUI_PAGE_HISTORY_ENTRY *Entry) {
  BOOLEAN Popped = FALSE;
  // Each PageBack overwrites Entry and moves the engine, so both end at the oldest step removed.
  // From depth 4 down to 1, that is History[1].
  while (View != NULL && View->HistoryDepth > Depth && PageBack(View, Entry)) {
    Popped = TRUE;
  }
  return Popped;
}

VOID SetPageViewRows(GUI_PAGE_VIEW *View, INT32 VisibleRows) {
  if (View == NULL) {
    return;
  }
  View->VisibleRows = VisibleRows > 0 ? VisibleRows : 1;
  // A smaller window can leave the focus outside it, so the scroll position is worked out again.
  if (View->Frame != NULL) RepairFocus(View);
}

VOID ReplacePageViewPage(GUI_PAGE_VIEW *View, SETUP_PAGE_OBJECT *Page) {
  if (View == NULL) {
    return;
  }
  // A NULL page keeps what the view shows and only rebuilds its rows. Otherwise the engine's
  // current page is noted, and SyncPageView drops the handed page once the engine leaves it.
  if (Page != NULL) {
    View->CurrentPage = -1;
    View->PageObject = Page;
    View->ReplacedOver = gHostPageList != NULL ? gHostPageList->CurrentPage : -1;
  }
  ClearRedrawBuffer();
  BuildPageRows(View, 0);
}

BOOLEAN HandlePageRowAction(GUI_PAGE_VIEW *View, UINT32 Key, UINT32 ShiftState) {
  INT32 Focus = GetPageFocus(View);
  if (Focus < 0 || (UINT32)Focus >= View->RowCount || gHostPageList == NULL) {
    return FALSE;
  }
  SETUP_STATEMENT *Statement = View->Rows[Focus].Statement;
  UINT16 Type = Statement->Control.Type;
  // Saved before the handler runs, since the handler may move the engine to another page.
  INT32 Previous = View->CurrentPage;
  BOOLEAN Handled;
  if (Key == GUI_KEY_ENTER && ShiftState == 0 &&
      (Type == SETUP_CONTROL_ONE_OF || Type == SETUP_CONTROL_CHECK_BOX || Type == SETUP_CONTROL_NUMERIC)) {
    // The value chooser; cancelled, the key was still taken.
    Handled = InvokeStatementHandler(Statement, Key) != EFI_UNSUPPORTED;
  } else if (Statement->Methods == NULL) {
    // An engine whose statements bring no methods: Enter goes to the control class's handler.
    Handled = Key == GUI_KEY_ENTER && ShiftState == 0 && InvokeStatementHandler(Statement, Key) != EFI_UNSUPPORTED;
  } else {
    Handled = !EFI_ERROR(InvokeStatementMethod(Statement, SETUP_ACTION_KIND_KEY, Key, ShiftState));
  }
  if (!Handled) {
    return FALSE;
  }
  // A page move is recorded as a history step and synced; otherwise the checksum decides on a
  // rebuild. With a handed page Previous is -1, so NotePageChange stores no step for it.
  if (gHostPageList->CurrentPage != Previous) {
    NotePageChange(View, gHostPageList->CurrentPage, Previous);
    SyncPageView(View);
  } else {
    PageViewValuesChanged(View);
  }
  return TRUE;
}

BOOLEAN HandlePageListKey(GUI_PAGE_VIEW *View, UINT32 Key) {
  switch (Key) {
    case GUI_KEY_UP:
    case GUI_KEY_DOWN:
      // The key counts as taken even when no row can take the focus.
      MovePageFocus(View, Key == GUI_KEY_DOWN);
      return TRUE;
    case GUI_KEY_HOME:
    case GUI_KEY_END:
      FocusPageEnd(View, Key == GUI_KEY_END);
      return TRUE;
    case GUI_KEY_ESC:
      // With an empty history Esc is left to the caller.
      if (!PageBack(View, NULL)) {
        return FALSE;
      }
      SyncPageView(View);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN HandlePageViewKey(GUI_PAGE_VIEW *View, UINT32 Key) {
  // The focused row gets the key first; the list moves the focus or goes back only when the row
  // declines it.
  return HandlePageRowAction(View, Key, 0) || HandlePageListKey(View, Key);
}

// Sends a refresh action to each action statement that has a refresh interval and reports whether
// at least one accepted it. View must not be NULL.
BOOLEAN RefreshPageActionRows(GUI_PAGE_VIEW *View) {
  BOOLEAN Accepted = FALSE;
  const SETUP_STATEMENT *Last = NULL;
  for (UINT32 i = 0; i < View->RowCount; i++) {
    SETUP_STATEMENT *Statement = View->Rows[i].Statement;
    // Rows of one statement are adjacent, so comparing with the last one is enough to call each
    // statement once.
    if (Statement == Last || Statement->Control.Type != SETUP_CONTROL_ACTION ||
        Statement->Control.RefreshInterval == 0) {
      continue;
    }
    Last = Statement;
    Accepted |= !EFI_ERROR(InvokeStatementMethod(Statement, SETUP_ACTION_KIND_REFRESH, 0, 0));
  }
  return Accepted;
}

BOOLEAN HandlePageViewShiftKey(GUI_PAGE_VIEW *View, UINT32 Key, UINT32 ShiftState) {
  constexpr UINT32 SHIFT_BITS = 0x3;  // right and left shift
  if ((Key != GUI_KEY_PAGE_UP && Key != GUI_KEY_PAGE_DOWN) || (ShiftState & SHIFT_BITS) == 0) {
    return FALSE;
  }
  // The result is ignored: the key is taken even when the page cannot move.
  MovePageByScreen(View, Key == GUI_KEY_PAGE_DOWN);
  return TRUE;
}

GUI_PAGE_VIEW *GetFramePageView() {
  // History and remembered focus hold page numbers of the old list, so a new list resets them.
  if (mFrameViewList != gHostPageList) {
    // The rows the list has room for stay.
    InitPageView(&mFrameView, mFrameView.VisibleRows > 0 ? mFrameView.VisibleRows : PAGE_VIEW_FRAME_ROWS);
    mFrameViewList = gHostPageList;
  }
  // Every call syncs, so the caller gets rows that match the engine's current page.
  SyncPageView(&mFrameView);
  return &mFrameView;
}

}  // namespace setup_gui
