// The page view's model over the engine stand-in's live pages: focus moves that wrap and
// skip grayed and passive rows, split-row ids, a page of 300 statements, the rebuild a
// value change of another question causes, and an engine page index outside its list.
#include "front_end/page_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine_fixture.h"
#include "found_page.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class PageViewTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    store_ = engine_.AddVarStore(u"Setup", kGuid, 7, 1024);
    ImportHostBindings();
  }
  void TearDown() override {
    gSplitItemLineCount = nullptr;
    DestroyPageView(view_);
    EngineFixture::TearDown();
  }
  // One question per access value: 0 normal, 3 grayed, 1 hidden; types as given.
  UINT32 AddPage(const std::vector<std::pair<UINT16, UINT8>> &questions) {
    UINT32 page = engine_.AddPage((UINT16)(0x10 + pages_), (UINT16)(0x100 + pages_));
    pages_++;
    for (auto &[type, access] : questions) {
      host::SetupQuestion q;
      q.type = type;
      q.access = access;
      q.prompt_id = (UINT16)(0x200 + offset_);
      q.varstore = store_;
      q.var_offset = offset_++;
      q.maximum = 255;
      if (type == SETUP_CONTROL_LABEL || type == SETUP_CONTROL_MULTI_LINE) q.size = 0;
      engine_.AddQuestion(page, q);
    }
    return page;
  }
  void Show(UINT32 page, INT32 visible = 4) {
    ImportHostTables();
    engine_.PageList()->CurrentPage = (INT32)page;
    if (view_ == nullptr) view_ = CreatePageView(visible);
    ASSERT_NE(view_, nullptr);
    SyncPageView(view_);
  }
  std::vector<INT32> FocusWalk(BOOLEAN down, int moves) {
    std::vector<INT32> walk;
    for (int i = 0; i < moves; i++) {
      MovePageFocus(view_, down);
      walk.push_back(GetPageFocus(view_));
    }
    return walk;
  }

  static constexpr EFI_GUID kGuid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  GUI_PAGE_VIEW *view_ = nullptr;
  UINT32 store_ = 0;
  UINT16 offset_ = 0;
  int pages_ = 0;
};

constexpr UINT16 kNum = SETUP_CONTROL_NUMERIC, kLabel = SETUP_CONTROL_LABEL;

TEST_F(PageViewTest, FocusWrapsAtBothEndsAndNeverLandsOnGrayedOrPassiveRows) {
  // Rows: 0 label, 1 numeric, 2 grayed, 3 numeric, (hidden: no row), 4 numeric, 5 grayed.
  UINT32 page = AddPage({{kLabel, 0}, {kNum, 0}, {kNum, 3}, {kNum, 0}, {kNum, 1}, {kNum, 0},
                         {kNum, 3}});
  Show(page, 3);
  ASSERT_EQ(view_->RowCount, 6u);
  EXPECT_TRUE(view_->Rows[2].Grayed);
  EXPECT_EQ(GetPageFocus(view_), 1);  // the first focusable row
  EXPECT_EQ(FocusWalk(TRUE, 4), (std::vector<INT32>{3, 4, 1, 3}));
  EXPECT_EQ(GetPageTop(view_), 1);
  EXPECT_EQ(FocusWalk(FALSE, 3), (std::vector<INT32>{1, 4, 3}));
  EXPECT_TRUE(FocusPageEnd(view_, TRUE));
  EXPECT_EQ(GetPageFocus(view_), 4);
  EXPECT_EQ(GetPageTop(view_), 3);  // the last screen is shown
  EXPECT_TRUE(FocusPageEnd(view_, FALSE));
  EXPECT_EQ(GetPageFocus(view_), 1);
  EXPECT_EQ(GetPageTop(view_), 0);
}

// Building the rows tells each statement its row (method slot 7) and asks it whether it
// takes the focus (slot 6): a numeric whose statement refuses is passed over like a label.
TEST_F(PageViewTest, StatementsAreToldTheirRowsAndDecideOnTheFocus) {
  UINT32 page = engine_.AddPage(0x30, 0x130);
  for (int i = 0; i < 4; i++) {
    host::SetupQuestion q;
    q.prompt_id = (UINT16)(0x240 + i), q.varstore = store_, q.var_offset = (UINT16)(100 + i);
    q.maximum = 9, q.refuses_focus = i == 1;
    engine_.AddQuestion(page, q);
  }
  Show(page);
  ASSERT_EQ(view_->RowCount, 4u);
  for (UINT32 i = 0; i < 4; i++) EXPECT_EQ(engine_.StatementRow(view_->Rows[i].Statement), (INT32)i);
  EXPECT_FALSE(view_->Rows[1].Focusable);
  EXPECT_EQ(GetPageFocus(view_), 0);
  EXPECT_EQ(FocusWalk(TRUE, 2), (std::vector<INT32>{2, 3}));
}

// Leaving a numeric row while its text is being typed commits it: an Enter action record
// to the statement's own method, which its editor takes; a row not being typed into is left
// without one.
TEST_F(PageViewTest, LeavingANumericBeingTypedIntoCommitsIt) {
  UINT32 page = AddPage({{kNum, 0}, {kNum, 0}, {kNum, 0}});
  Show(page);
  ASSERT_EQ(GetPageFocus(view_), 0);
  SETUP_STATEMENT *typed = view_->Rows[0].Statement;
  typed->Typing = 1;
  EXPECT_TRUE(MovePageFocus(view_, TRUE));
  ASSERT_EQ(engine_.StatementActions().size(), 1u);
  EXPECT_EQ(engine_.StatementActions()[0].action, GUI_KEY_ENTER);
  EXPECT_TRUE(engine_.StatementActions()[0].accepted);
  EXPECT_EQ(typed->Typing, 0);
  EXPECT_TRUE(MovePageFocus(view_, TRUE));
  EXPECT_EQ(engine_.StatementActions().size(), 1u);
}

// Date and time rows: every key goes to the statement first, Enter included; the typed
// digits of a row the focus leaves are taken, whether the row is left by a click (an Enter
// record) or by Down (which the engine leaves to the list after taking them).
TEST_F(PageViewTest, LeavingADateOrTimeBeingTypedIntoTakesTheDigits) {
  EFI_TIME t = {};
  t.Year = 2026, t.Month = 5, t.Day = 20, t.Hour = 8, t.Minute = 15, t.Second = 0;
  t.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  ASSERT_EQ(gRT->SetTime(&t), EFI_SUCCESS);
  UINT32 page = AddPage({{SETUP_CONTROL_DATE, 0}, {SETUP_CONTROL_TIME, 0}, {kNum, 0}});
  Show(page);
  ASSERT_EQ(GetPageFocus(view_), 0);
  SETUP_STATEMENT *date = view_->Rows[0].Statement, *time = view_->Rows[1].Statement;
  for (UINT32 key : {GUI_KEY_ENTER, GUI_KEY_RIGHT, (UINT32)u'7'}) EXPECT_TRUE(HandlePageViewKey(view_, key));
  EXPECT_EQ(GetPageFocus(view_), 0);  // Right moved the field, not the tab or the focus
  ASSERT_NE(date->Typing, 0);
  ScrollPageToRow(view_, 1);
  EXPECT_EQ(date->Typing, 0);
  EFI_TIME now = {};
  ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
  EXPECT_EQ(now.Day, 7);
  EXPECT_EQ(now.Month, 5);
  for (UINT32 key : {GUI_KEY_ENTER, GUI_KEY_RIGHT, (UINT32)u'4', (UINT32)u'0'}) HandlePageViewKey(view_, key);
  EXPECT_TRUE(HandlePageViewKey(view_, GUI_KEY_DOWN));
  EXPECT_EQ(GetPageFocus(view_), 2);
  EXPECT_EQ(time->Typing, 0);
  ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
  EXPECT_EQ(now.Minute, 40);
  EXPECT_EQ(now.Hour, 8);
}

// The statement's edit-mode byte follows the focus and is set while a handler of the engine
// runs (restored after it); the typing byte beside it and the text pointer after it stay.
TEST_F(PageViewTest, EditModeFollowsTheFocusAndIsSetWhileAHandlerRuns) {
  constexpr UINT16 kString = SETUP_CONTROL_STRING;
  UINT32 page = AddPage({{kNum, 0}, {kString, 0}, {kString, 0}});
  Show(page);
  ASSERT_EQ(view_->RowCount, 3u);
  SETUP_STATEMENT *numeric = view_->Rows[0].Statement, *focused = view_->Rows[1].Statement,
                  *other = view_->Rows[2].Statement;
  CHAR16 *text = numeric->TextBuffer;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(((const UINT8 *)numeric)[114], 1);
  EXPECT_EQ(focused->EditMode, 0);
  EXPECT_EQ(other->EditMode, 0);
  EXPECT_TRUE(MovePageFocus(view_, TRUE));
  EXPECT_EQ(numeric->EditMode, 0);
  EXPECT_EQ(focused->EditMode, 1);
  EXPECT_EQ(numeric->Typing, 0);
  EXPECT_EQ(numeric->TextBuffer, text);
  SETUP_QUESTION_KEY base = (SETUP_QUESTION_KEY)page << 16;
  ASSERT_EQ(InvokeControlHandler(base | 1, GUI_KEY_ENTER), EFI_SUCCESS);
  ASSERT_EQ(InvokeControlHandler(base | 2, GUI_KEY_ENTER), EFI_SUCCESS);
  ASSERT_EQ(engine_.Actions().size(), 2u);
  EXPECT_EQ(engine_.Actions()[0].busy, 1);
  EXPECT_EQ(engine_.Actions()[1].busy, 1);
  EXPECT_EQ(focused->EditMode, 1);  // still the focused row
  EXPECT_EQ(other->EditMode, 0);
  // A rebuild puts the byte where the focus lands again.
  engine_.PageList()->RebuildView = 1;
  EXPECT_TRUE(SyncPageView(view_));
  EXPECT_EQ(view_->Rows[GetPageFocus(view_)].Statement->EditMode, 1);
  EXPECT_EQ(view_->Rows[0].Statement->EditMode, 0);
}

// Shift+PageDown and Shift+PageUp move by a screen to the nearest focusable row (above,
// below), stop at the ends, and do nothing while every row is on the screen; other keys
// with a shift state are not the list's.
TEST_F(PageViewTest, ShiftPageKeysMoveByAScreen) {
  // Rows 0-9: numerics, row 4 and row 9 grayed.
  UINT32 page = AddPage({{kNum, 0}, {kNum, 0}, {kNum, 0}, {kNum, 0}, {kNum, 3}, {kNum, 0},
                         {kNum, 0}, {kNum, 0}, {kNum, 0}, {kNum, 3}});
  Show(page, 4);
  constexpr UINT32 kShift = 0x2;  // left shift
  struct Step {
    UINT32 key;
    INT32 focus;
  } steps[] = {
      {GUI_KEY_PAGE_DOWN, 3},  // 0 + 4 is grayed: the nearest above
      {GUI_KEY_PAGE_DOWN, 7},
      {GUI_KEY_PAGE_DOWN, 8},  // the last screen: the last row, grayed: the one above
      {GUI_KEY_PAGE_UP, 5},    // 8 - 4 is grayed: the nearest below
      {GUI_KEY_PAGE_UP, 1},
      {GUI_KEY_PAGE_UP, 0},    // the top screen: row 0
  };
  for (const Step &s : steps) {
    EXPECT_TRUE(HandlePageViewShiftKey(view_, s.key, kShift));
    EXPECT_EQ(GetPageFocus(view_), s.focus) << (s.key == GUI_KEY_PAGE_DOWN ? "down" : "up");
    EXPECT_LE(GetPageTop(view_), s.focus);
    EXPECT_GT(GetPageTop(view_) + 4, s.focus);
  }
  EXPECT_FALSE(HandlePageViewShiftKey(view_, GUI_KEY_DOWN, kShift));
  EXPECT_FALSE(HandlePageViewShiftKey(view_, GUI_KEY_PAGE_DOWN, 0x4));  // control only
  UINT32 short_page = AddPage({{kNum, 0}, {kNum, 0}});
  Show(short_page, 4);
  EXPECT_FALSE(MovePageByScreen(view_, TRUE));
  EXPECT_EQ(GetPageFocus(view_), 0);
}

TEST_F(PageViewTest, APageOfOnlyGrayedRowsHasNoFocus) {
  UINT32 page = AddPage({{kNum, 3}, {kNum, 3}, {kLabel, 0}});
  Show(page);
  EXPECT_EQ(view_->RowCount, 3u);
  EXPECT_EQ(GetPageFocus(view_), -1);
  EXPECT_FALSE(MovePageFocus(view_, TRUE));
  EXPECT_EQ(GetPageFocusKey(view_), 0u);
}

TEST_F(PageViewTest, SplitRowsTakeIdsOfTheirLineAndStayUniqueOnLongPages) {
  std::vector<std::pair<UINT16, UINT8>> questions(300, {kNum, 0});
  questions[2] = {SETUP_CONTROL_MULTI_LINE, 0};
  questions[280] = {SETUP_CONTROL_MULTI_LINE, 0};
  gSplitItemLineCount = [](SETUP_STATEMENT *) -> UINT32 { return 3; };
  UINT32 page = AddPage(questions);
  Show(page, 10);
  ASSERT_EQ(view_->RowCount, 304u);
  EXPECT_EQ(view_->Rows[2].Id, 0x73218002u);
  EXPECT_EQ(view_->Rows[3].Id, 0x73218102u);
  EXPECT_EQ(view_->Rows[4].Id, 0x73218202u);
  EXPECT_EQ(view_->Rows[5].Id, 0x73218003u);
  std::vector<UINT32> ids;
  for (UINT32 i = 0; i < view_->RowCount; i++) ids.push_back(view_->Rows[i].Id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  // The last row is reached, scrolled into view, and Down wraps to the first screen.
  EXPECT_TRUE(FocusPageEnd(view_, TRUE));
  EXPECT_EQ(GetPageFocus(view_), 303);
  EXPECT_EQ(GetPageTop(view_), 294);
  MovePageFocus(view_, TRUE);
  EXPECT_EQ(GetPageFocus(view_), 0);
  EXPECT_EQ(GetPageTop(view_), 0);
}

TEST_F(PageViewTest, APageLongerThanTheViewIsCutAtItsRowLimit) {
  std::vector<std::pair<UINT16, UINT8>> questions(PAGE_VIEW_MAX_ROWS - 2, {kNum, 0});
  questions.push_back({SETUP_CONTROL_MULTI_LINE, 0});
  gSplitItemLineCount = [](SETUP_STATEMENT *) -> UINT32 { return 1000; };  // capped at 16
  UINT32 page = AddPage(questions);
  Show(page);
  EXPECT_EQ(view_->RowCount, PAGE_VIEW_MAX_ROWS);
  EXPECT_TRUE(view_->Truncated);
}

TEST_F(PageViewTest, AChangedValueOfAnotherQuestionRebuildsTheRows) {
  UINT32 page = AddPage({{kNum, 0}, {kNum, 0}, {kNum, 0}});
  Show(page);
  MovePageFocus(view_, TRUE);
  ASSERT_EQ(GetPageFocus(view_), 1);
  EXPECT_FALSE(PageViewValuesChanged(view_));  // nothing changed: no rebuild
  engine_.VarStoreBuffer(store_)[2] = 7;        // the key changed the third question
  EXPECT_TRUE(PageViewValuesChanged(view_));
  EXPECT_EQ(GetPageFocus(view_), 1);  // the focused question keeps the focus
  EXPECT_FALSE(PageViewValuesChanged(view_));
}

TEST_F(PageViewTest, FocusIsRememberedPerPage) {
  UINT32 first = AddPage({{kNum, 0}, {kNum, 0}, {kNum, 0}});
  UINT32 second = AddPage({{kNum, 0}, {kNum, 0}});
  Show(first);
  MovePageFocus(view_, TRUE);
  MovePageFocus(view_, TRUE);
  EXPECT_EQ(GetPageFocusKey(view_), (first << 16) | 2);
  engine_.PageList()->CurrentPage = (INT32)second;
  EXPECT_TRUE(SyncPageView(view_));
  EXPECT_EQ(GetPageFocus(view_), 0);
  engine_.PageList()->CurrentPage = (INT32)first;
  GetPageStatementFrame((INT32)first)->FocusedRow = -1;  // the engine forgot it
  EXPECT_TRUE(SyncPageView(view_));
  EXPECT_EQ(GetPageFocus(view_), 2);
}

TEST_F(PageViewTest, AnEnginePageOutsideItsListShowsNoRows) {
  UINT32 page = AddPage({{kNum, 0}});
  Show(page);
  ASSERT_EQ(view_->RowCount, 1u);
  engine_.PageList()->CurrentPage = 9999;
  EXPECT_TRUE(SyncPageView(view_));
  EXPECT_EQ(view_->CurrentPage, -1);
  EXPECT_EQ(view_->RowCount, 0u);
  EXPECT_FALSE(MovePageFocus(view_, TRUE));
  EXPECT_EQ(GetPageStatementFrame(9999), nullptr);
  EXPECT_EQ(GetPageStatementFrame(-2), nullptr);
}

// A page of found questions in place of the engine's (as the option search builds it): its
// own statement frame over statements of other pages; 0 rebuilds it after its count
// changed; the engine's next page change brings the engine's page back.
TEST_F(PageViewTest, AReplacedPageShowsItsOwnFrameUntilTheEngineMoves) {
  UINT32 first = AddPage({{kNum, 0}, {kNum, 0}});
  UINT32 second = AddPage({{kNum, 0}, {kNum, 3}, {kNum, 0}});
  Show(first);
  ASSERT_EQ(view_->RowCount, 2u);
  std::vector<UINT8> redraw(16, 0xAA);
  engine_.SetValue(SETUP_VALUE_REDRAW_BUFFER, (UINTN)redraw.data());
  engine_.SetValue(SETUP_VALUE_REDRAW_BUFFER_SIZE, redraw.size());
  SETUP_STATEMENT *found[3] = {(SETUP_STATEMENT *)engine_.Statement(second, 2),
                               (SETUP_STATEMENT *)engine_.Statement(second, 1),
                               (SETUP_STATEMENT *)engine_.Statement(first, 0)};
  FoundPage found_page(found, 3);
  SETUP_STATEMENT_FRAME &frame = found_page.frame;
  engine_.PageList()->CurrentPage = 9999;  // the search's own page
  ReplacePageViewPage(view_, &found_page.page);
  EXPECT_EQ(view_->CurrentPage, -1);
  EXPECT_EQ(view_->Frame, &frame);
  ASSERT_EQ(view_->RowCount, 3u);
  EXPECT_EQ(view_->Rows[0].Statement, found[0]);
  EXPECT_TRUE(view_->Rows[1].Grayed);
  EXPECT_EQ(GetPageFocus(view_), 0);
  EXPECT_EQ(redraw[0], 0);
  EXPECT_FALSE(SyncPageView(view_));  // the engine still parks at 9999: the found rows stay
  EXPECT_EQ(view_->RowCount, 3u);
  frame.StatementCount = 1;
  ReplacePageViewPage(view_, nullptr);
  ASSERT_EQ(view_->RowCount, 1u);
  EXPECT_EQ(view_->Rows[0].Statement, found[0]);
  engine_.PageList()->CurrentPage = (INT32)second;
  EXPECT_TRUE(SyncPageView(view_));
  EXPECT_EQ(view_->PageObject, nullptr);
  EXPECT_EQ(view_->RowCount, 3u);
  EXPECT_EQ(view_->Frame, GetPageStatementFrame((INT32)second));
}

TEST_F(PageViewTest, TheRefreshClearsTheRedrawBufferOnlyWithinItsStatedSize) {
  UINT32 page = AddPage({{kNum, 0}});
  Show(page);
  std::vector<UINT8> buffer(64, 0xAA);
  engine_.SetValue(SETUP_VALUE_REDRAW_BUFFER, (UINTN)buffer.data());
  engine_.PageList()->RefreshRequest = 1;
  EXPECT_TRUE(SyncPageView(view_));  // no size stated: rebuilt, nothing cleared
  EXPECT_EQ(buffer[0], 0xAA);
  engine_.SetValue(SETUP_VALUE_REDRAW_BUFFER_SIZE, 32);
  engine_.PageList()->RefreshRequest = 1;
  EXPECT_TRUE(SyncPageView(view_));
  EXPECT_EQ(engine_.PageList()->RefreshRequest, 0);
  EXPECT_EQ(buffer[31], 0);
  EXPECT_EQ(buffer[32], 0xAA);
}

TEST_F(PageViewTest, HistoryPushesTruncatesOnReturnAndBackRestoresOnlyValidPages) {
  for (int p = 0; p < 20; p++) AddPage({{kNum, 0}});
  Show(0);
  NotePageChange(view_, 1, 0);
  NotePageChange(view_, 2, 1);
  NotePageChange(view_, 3, 2);
  EXPECT_EQ(view_->HistoryDepth, 3u);
  NotePageChange(view_, 1, 3);  // back through a link to page 1: entries from it go
  EXPECT_EQ(view_->HistoryDepth, 1u);
  NotePageChange(view_, 5, 9999);  // an index outside the list is not remembered
  NotePageChange(view_, 6, 6);
  EXPECT_EQ(view_->HistoryDepth, 1u);
  for (int p = 2; p < 20; p++) NotePageChange(view_, p + 1, p);
  EXPECT_EQ(view_->HistoryDepth, PAGE_VIEW_HISTORY_MAX);  // pushes beyond 16 are dropped
  EXPECT_FALSE(PushPageHistory(view_, GUI_PAGE_HISTORY_ENTRY{4, 0, 0}));
  GUI_PAGE_HISTORY_ENTRY entry{};
  EXPECT_TRUE(PopPageHistory(view_, 1, &entry));  // the path bar's second entry
  EXPECT_EQ(view_->HistoryDepth, 1u);
  EXPECT_EQ(engine_.PageList()->CurrentPage, entry.PageIndex);
  EXPECT_TRUE(PageBack(view_, &entry));
  EXPECT_EQ(entry.PageIndex, 0);
  EXPECT_EQ(engine_.PageList()->CurrentPage, 0);
  EXPECT_FALSE(PageBack(view_, &entry));  // empty: the caller asks whether to leave
  EXPECT_TRUE(PushPageHistory(view_, GUI_PAGE_HISTORY_ENTRY{3, 2, 1}));
  EXPECT_FALSE(PushPageHistory(view_, GUI_PAGE_HISTORY_ENTRY{9999 & 0xFFFF, 0, 0}));
  EXPECT_TRUE(PageBack(view_, &entry));
  EXPECT_EQ(entry.TabPlusOne, 2);
  EXPECT_EQ(entry.ToEasyMode, 1);
}

TEST_F(PageViewTest, EnterOnASubmenuOpensItsPageAndEscapeComesBackToTheFocusedRow) {
  UINT32 first = AddPage({});
  UINT32 second = AddPage({{kNum, 0}, {kNum, 0}});
  host::SetupQuestion link;
  link.type = SETUP_CONTROL_SUBMENU;
  link.size = 0;
  link.target_page = (UINT16)second;
  AddPage({});  // page indexes: the link goes on page 0 after a numeric
  host::SetupQuestion numeric;
  numeric.maximum = 9;
  numeric.var_offset = 100;
  engine_.AddQuestion(first, numeric);
  engine_.AddQuestion(first, link);
  Show(first);
  MovePageFocus(view_, TRUE);
  ASSERT_EQ(GetPageFocus(view_), 1);
  EXPECT_TRUE(HandlePageViewKey(view_, GUI_KEY_ENTER));
  EXPECT_EQ(view_->CurrentPage, (INT32)second);
  EXPECT_EQ(view_->RowCount, 2u);
  EXPECT_EQ(view_->HistoryDepth, 1u);
  EXPECT_TRUE(HandlePageViewKey(view_, GUI_KEY_ESC));
  EXPECT_EQ(view_->CurrentPage, (INT32)first);
  EXPECT_EQ(GetPageFocus(view_), 1);  // the link keeps the focus
  EXPECT_FALSE(HandlePageViewKey(view_, GUI_KEY_ESC));  // empty history: passed on
  EXPECT_FALSE(HandlePageViewKey(view_, u'x'));
}

// The first row of page index 0 has question key 0 ("no question"): Enter on it still
// reaches the engine through the row's own statement, and the key-based calls keep
// treating 0 as no question.
TEST_F(PageViewTest, FirstRowOfPageZeroTakesEnter) {
  UINT32 first = AddPage({});
  UINT32 second = AddPage({{kNum, 0}});
  ASSERT_EQ(first, 0u);
  host::SetupQuestion link;
  link.type = SETUP_CONTROL_SUBMENU;
  link.size = 0;
  link.target_page = (UINT16)second;
  engine_.AddQuestion(first, link);
  Show(first);
  ASSERT_EQ(GetPageFocus(view_), 0);
  EXPECT_EQ(GetPageFocusKey(view_), 0u);
  EXPECT_TRUE(HandlePageViewKey(view_, GUI_KEY_ENTER));
  EXPECT_EQ(view_->CurrentPage, (INT32)second);
  EXPECT_EQ(view_->HistoryDepth, 1u);
  SETUP_ITEM_INFO info;
  EXPECT_EQ(GetItemInfo(0, &info), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace setup_gui_test
