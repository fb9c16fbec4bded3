// The page view's model: the rows of the engine's current page over the question access
// layer, their ids and keys, focus and scrolling kept in the engine's statement frame, the
// focus memory per page and the value CRC that tells when a key changed the page.
#pragma once

#include "front_end/question_access.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/gui_seams.h"

namespace setup_gui {

// Bounds of the view: rows beyond the first PAGE_VIEW_MAX_ROWS of a page are not listed.
inline constexpr UINT32 PAGE_VIEW_MAX_ROWS = 1024;
inline constexpr UINT32 PAGE_VIEW_FOCUS_PAGES = 512;
inline constexpr UINT32 PAGE_VIEW_MAX_LINES = 16;
// Row window ids: base + statement index + line x 256 while that stays unique (statement
// index below 256, line below 16); other rows take base2 + their row number.
inline constexpr UINT32 PAGE_VIEW_ROW_ID_BASE = 0x73218000;
inline constexpr UINT32 PAGE_VIEW_ROW_ID_BASE2 = 0x73220000;
// The engine's redraw buffer and its size in bytes (nothing is cleared without a size).
inline constexpr UINTN SETUP_VALUE_REDRAW_BUFFER = 54;
inline constexpr UINTN SETUP_VALUE_REDRAW_BUFFER_SIZE = 55;
inline constexpr UINTN PAGE_VIEW_REDRAW_CLEAR_BYTES = 12000004;

struct GUI_PAGE_ROW {
  UINT32 Id;
  UINT32 StatementIndex;
  UINT32 LineIndex;
  SETUP_STATEMENT *Statement;
  BOOLEAN Grayed;
  BOOLEAN Focusable;
};

// A navigation history entry: the page, tab + 1 (0 none), back to easy mode.
struct GUI_PAGE_HISTORY_ENTRY {
  UINT16 PageIndex;
  UINT8 TabPlusOne;
  UINT8 ToEasyMode;
};
static_assert(sizeof(GUI_PAGE_HISTORY_ENTRY) == 4);
inline constexpr UINT32 PAGE_VIEW_HISTORY_MAX = 16;

struct GUI_PAGE_VIEW {
  INT32 CurrentPage;  // page index whose rows are built, -1 none
  SETUP_PAGE_OBJECT *PageObject;  // a page handed in place of the engine's (NULL: the engine's)
  INT32 ReplacedOver;             // the engine's current page when PageObject was handed
  INT32 VisibleRows;
  UINT32 RowCount;
  BOOLEAN Truncated;  // the page had more rows than the view holds
  SETUP_STATEMENT_FRAME *Frame;
  UINT32 ValueCrc;
  UINT32 HistoryDepth;
  GUI_PAGE_HISTORY_ENTRY History[PAGE_VIEW_HISTORY_MAX];
  UINT64 FocusMemory[PAGE_VIEW_FOCUS_PAGES];
  GUI_PAGE_ROW Rows[PAGE_VIEW_MAX_ROWS];
};

// Lines of a multi-line statement (type 8); NULL: the rows of the engine's split.
extern decltype(GUI_SEAMS::SplitItemLineCount) &gSplitItemLineCount;

// NULL without memory. VisibleRows at least 1.
GUI_PAGE_VIEW *CreatePageView(INT32 VisibleRows);
VOID DestroyPageView(GUI_PAGE_VIEW *View);

UINT32 GetPageRowId(UINT32 StatementIndex, UINT32 LineIndex, UINT32 RowNumber);
// Low 32 bits prompt id << 16 | page index, high 32 bits varstore + (offset << 16).
UINT64 GetRowKey(const SETUP_STATEMENT *Statement);
// The statement frame of a page index; NULL for an index outside the engine's page list.
SETUP_STATEMENT_FRAME *GetPageStatementFrame(INT32 PageIndex);
// The first frame of kind 0 of a page object; NULL.
SETUP_STATEMENT_FRAME *FindStatementFrame(const SETUP_PAGE_OBJECT *Page);
// CRC32 over each statement's access byte and stored value. EFI_INVALID_PARAMETER.
EFI_STATUS ComputePageValueCrc(const SETUP_STATEMENT_FRAME *Frame, UINT32 *Crc);

// A page in place of the engine's (a page of found questions): with Page the view shows it
// from now on (CurrentPage -1), without one it rebuilds the page it shows; the engine's
// redraw buffer is cleared and no remembered row takes the focus. The view follows the
// engine's page again once the engine's current page changes.
VOID ReplacePageViewPage(GUI_PAGE_VIEW *View, SETUP_PAGE_OBJECT *Page);
// Rebuilds the rows of CurrentPage; the row whose key is RememberedKey takes the focus.
VOID BuildPageRows(GUI_PAGE_VIEW *View, UINT64 RememberedKey);
// Follows the engine: a new current page, the refresh and rebuild flags. An engine page
// index outside its page list shows no rows. TRUE when the rows were rebuilt.
BOOLEAN SyncPageView(GUI_PAGE_VIEW *View);
// After a key went to the engine: a changed page or value CRC asks for a rebuild. TRUE then.
BOOLEAN PageViewValuesChanged(GUI_PAGE_VIEW *View);

// The rows the view shows at once (at least 1); focus and top are kept within them.
VOID SetPageViewRows(GUI_PAGE_VIEW *View, INT32 VisibleRows);
// The focused row, -1 none; focus and top live in the engine's frame.
INT32 GetPageFocus(const GUI_PAGE_VIEW *View);
INT32 GetPageTop(const GUI_PAGE_VIEW *View);
// Up (Down FALSE) or down to the next focusable row, scrolling and wrapping at the ends.
// FALSE when no row is focusable.
BOOLEAN MovePageFocus(GUI_PAGE_VIEW *View, BOOLEAN Down);
VOID ScrollPageToRow(GUI_PAGE_VIEW *View, INT32 Index);
// Home (Last FALSE) or End: the first or last focusable row.
BOOLEAN FocusPageEnd(GUI_PAGE_VIEW *View, BOOLEAN Last);
// Shift+PageDown (Down) or Shift+PageUp: the focus moves by a screen of rows to the nearest
// focusable row at or above (at or below) it, scrolling with it. Only when not all rows
// are visible; FALSE when nothing moved.
BOOLEAN MovePageByScreen(GUI_PAGE_VIEW *View, BOOLEAN Down);
// The key of the focused question for the question access layer; 0 none.
SETUP_QUESTION_KEY GetPageFocusKey(const GUI_PAGE_VIEW *View);
// The engine moved from page Previous to New: back to an entry of the history truncates it
// there, another page pushes Previous (pages outside the engine's list and pushes beyond 16
// entries are dropped).
VOID NotePageChange(GUI_PAGE_VIEW *View, INT32 New, INT32 Previous);
// Pushes an entry as is (the favorites page remembers tab and mode); FALSE when full or the
// page is outside the engine's list.
BOOLEAN PushPageHistory(GUI_PAGE_VIEW *View, GUI_PAGE_HISTORY_ENTRY Entry);
// Back: pops the newest entry into *Entry and makes its page the engine's current page.
// FALSE with an empty history (the caller asks whether to leave setup).
BOOLEAN PageBack(GUI_PAGE_VIEW *View, GUI_PAGE_HISTORY_ENTRY *Entry);
// The way to a page found elsewhere (the option search): the history becomes Pages[Count-1]
// (the tab's page, oldest) down to Pages[0], the row with Key takes the focus on the
// engine's current page, and the rows are built afresh. Pages outside the engine's list
// and entries beyond 16 are dropped; Count 0 leaves no history. FALSE without pages for a
// Count.
BOOLEAN RestorePagePath(GUI_PAGE_VIEW *View, const UINT16 *Pages, UINT32 Count, UINT64 Key);
// Pops entries (Back each) until Depth are left; the last popped entry into *Entry.
BOOLEAN PopPageHistory(GUI_PAGE_VIEW *View, UINT32 Depth, GUI_PAGE_HISTORY_ENTRY *Entry);

// A key on the focused row: Enter without shift on a one-of, check box or numeric opens the
// value chooser; every other key goes to the statement's method slot 4 as an action record
// (statements without methods take only Enter, through their control class). A page the
// engine opened is noted in the history and shown, a changed value CRC rebuilds the rows.
// TRUE when the row took the key.
BOOLEAN HandlePageRowAction(GUI_PAGE_VIEW *View, UINT32 Key, UINT32 ShiftState);
// The list's own keys: Up, Down, Home and End move the focus, Escape is Back (not handled
// with an empty history). TRUE when handled.
BOOLEAN HandlePageListKey(GUI_PAGE_VIEW *View, UINT32 Key);
// The row first, then the list. TRUE when handled.
BOOLEAN HandlePageViewKey(GUI_PAGE_VIEW *View, UINT32 Key);
// The refresh tick of the action rows with a refresh interval: each such statement gets a
// refresh action record through its method slot 4. TRUE when any accepted it.
BOOLEAN RefreshPageActionRows(GUI_PAGE_VIEW *View);
// A key with a shift state: only Shift+PageUp and Shift+PageDown (shift bit 0 or 1) are
// handled. TRUE when handled.
BOOLEAN HandlePageViewShiftKey(GUI_PAGE_VIEW *View, UINT32 Key, UINT32 ShiftState);

// The advanced frame's view, brought up to date with the engine; it starts afresh when the
// engine's page list is another one (a new session).
inline constexpr INT32 PAGE_VIEW_FRAME_ROWS = 12;
GUI_PAGE_VIEW *GetFramePageView();

}  // namespace setup_gui
