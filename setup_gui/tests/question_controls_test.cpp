// The question-bound controls over a fake question source: gauge angles, the gauge's
// binding and refresh, the question list's refusals and its row widgets.
#include <gtest/gtest.h>

#include <map>

#include "toolkit/gauge.h"
#include "toolkit/list_box.h"
#include "toolkit/question_list.h"
#include "toolkit/utility_scale.h"
#include "controls_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Supplies the controls with questions from an in-memory table and checks what they make of it.
// The fake callbacks are gathered in one source table, which the fixture installs through the
// global source pointer. A gauge turns an item id into a key through it, then asks for info, text
// and refreshes; a question list asks for info and row widgets by key. The question map and the
// refresh counter are shared globals, so the fixture resets both before each test.
std::map<UINT32, GUI_QUESTION_INFO> gQuestions;
int gRefreshes;

// One item id resolves, to key 0x10002. Any other gives 0, which a gauge treats as unbound.
UINT32 FakeFind(UINT32 ItemId) { return ItemId == 0x00100005 ? 0x10002 : 0; }
EFI_STATUS FakeInfo(UINT32 Key, GUI_QUESTION_INFO *Info) {
  auto It = gQuestions.find(Key);
  if (It == gQuestions.end()) return EFI_NOT_FOUND;
  *Info = It->second;
  return EFI_SUCCESS;
}
// The text is five characters, so the limit of 6 copies its terminator too.
EFI_STATUS FakeValue(UINT32, CHAR16 *Buffer, INT32 Chars) {
  const char16_t Text[] = u" 45 %";
  for (INT32 i = 0; i < Chars && i < 6; i++) Buffer[i] = Text[i];
  return EFI_SUCCESS;
}
// The counter rises on each call and odd calls succeed, so the first refresh after a reset reports
// success and the second EFI_NOT_READY.
EFI_STATUS FakeRefresh(UINT32) { return ++gRefreshes % 2 == 1 ? EFI_SUCCESS : EFI_NOT_READY; }
// Keeping the question key in UserData lets a test tell which question a row's widget stands for.
GUI_WINDOW *FakeWidget(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 W, INT32 H, UINT32 Key, INT32) {
  GUI_WINDOW *Widget = CreateWindow(Id, Parent, X, Y, W, H, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                    GUI_CLASS_BASE, nullptr);
  Widget->UserData = Key;
  return Widget;
}
const GUI_QUESTION_SOURCE kFakeSource = {FakeFind, FakeInfo, FakeValue, FakeValue, FakeRefresh, FakeWidget};

// A list height of Rows question rows.
INT32 ListVisibleRowsFor(INT32 Rows) { return ScaleY(36) * Rows + 2; }

class QuestionControlsTest : public ControlsFixture {
 protected:
  void SetUp() override {
    // Keys 0x10004 and 0x10005 are there to be refused: the first differs from 0x10003 in its
    // third field, the second has no kind.
    gQuestions = {{0x10002, {0x10002, 2, 0, 0}}, {0x10003, {0x10003, 3, 0, 0}}, {0x10004, {0x10004, 3, 2, 0}},
                  {0x10005, {0x10005, GUI_QUESTION_KIND_NONE, 0, 0}}, {0x10006, {0x10006, 4, 0, 0}}};
    gRefreshes = 0;
    gQuestionSource = &kFakeSource;
    ControlsFixture::SetUp();
  }
  void TearDown() override {
    ControlsFixture::TearDown();
    gQuestionSource = nullptr;
  }
};

TEST_F(QuestionControlsTest, GaugeAngles) {
  // The sweep runs 300 degrees down from 225: 45 of 100 gives 225 - 135 = 90. Values outside the
  // range stop at its ends.
  const struct { INT64 Value; INT32 Angle; } Cases[] = {{0, 225}, {45, 90}, {100, -75}, {250, -75}, {-5, 225}};
  for (const auto &Case : Cases) EXPECT_EQ(GaugeAngle(Case.Value, 0, 100), Case.Angle) << Case.Value;
  EXPECT_EQ(GaugeAngle(5, 10, 10), 225);  // an empty range never divides
  EXPECT_EQ(GaugeNumber((const CHAR16 *)u"45 %"), 45);
  EXPECT_EQ(GaugeNumber((const CHAR16 *)u"100"), 100);
  EXPECT_EQ(GaugeNumber((const CHAR16 *)u"Auto"), 0);
}

TEST_F(QuestionControlsTest, GaugeBindsAndRepaintsOnChange) {
  GUI_WINDOW *Gauge = CreateGauge(0x30, parent_, 0, 0, 120, 0x00100005);
  ASSERT_NE(Gauge, nullptr);
  GUI_GAUGE_DATA *Data = (GUI_GAUGE_DATA *)GetWindowClassData(Gauge, GUI_CLASS_GAUGE);
  EXPECT_EQ(Data->Info.Key, 0x10002u);
  EXPECT_NE(Gauge->Value, 0u);  // the refresh timer
  SendMessage(Gauge, GUI_MSG_TIMER, Gauge->Value, 0);
  EXPECT_EQ(gRefreshes, 1);
  Drain();  // paints with the fake value
  // The fake finder returns 0 for this id; the gauge is still created, but with key 0 and no
  // timer.
  GUI_WINDOW *Unbound = CreateGauge(0x31, parent_, 0, 0, 120, 0x00100009);
  EXPECT_EQ(((GUI_GAUGE_DATA *)GetWindowClassData(Unbound, GUI_CLASS_GAUGE))->Info.Key, 0u);
  EXPECT_EQ(Unbound->Value, 0u);
  DestroyWindow(Gauge);
}

TEST_F(QuestionControlsTest, QuestionListRefusesAndShowsWidgetsForVisibleRows) {
  GUI_WINDOW *List = CreateQuestionList(0x32, parent_, 0, 0, 300, ListVisibleRowsFor(2));
  ASSERT_NE(List, nullptr);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_ADD, 0x10004, 0), GUI_STATUS_REFUSED);  // hidden
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_ADD, 0x10005, 0), GUI_STATUS_REFUSED);  // no kind
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_ADD, 0x10009, 0), GUI_STATUS_REFUSED);  // unknown
  // Refused questions use up no index, so the first accepted one is row 0.
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_ADD, 0x10002, 0), 0u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_ADD, 0x10003, 0), 1u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_ADD, 0x10006, 0), 2u);
  EXPECT_NE(FindChild(List, GUI_QUESTION_ROW_ID_BASE + 0), nullptr);
  EXPECT_NE(FindChild(List, GUI_QUESTION_ROW_ID_BASE + 1), nullptr);
  EXPECT_EQ(FindChild(List, GUI_QUESTION_ROW_ID_BASE + 2), nullptr);  // below the visible rows
  SendMessage(List, GUI_MSG_LIST_SELECT, 2, 0);
  // Two rows fit, so top row 1 shows rows 1 and 2 and drops the widget of row 0.
  SendMessage(List, GUI_MSG_LIST_SET_TOP, 1, 0);
  EXPECT_EQ(FindChild(List, GUI_QUESTION_ROW_ID_BASE + 0), nullptr);
  GUI_WINDOW *Row = FindChild(List, GUI_QUESTION_ROW_ID_BASE + 2);
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->UserData, 0x10006u);
  SendMessage(List, GUI_MSG_LIST_DELETE, 1, 0);
  // Widget ids follow the row index, so after the deletion 0x10006 must be looked up again, as row
  // 1 instead of 2.
  Row = FindChild(List, GUI_QUESTION_ROW_ID_BASE + 1);
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->UserData, 0x10006u);  // the widget moved with its question
  SendMessage(List, GUI_MSG_LIST_CLEAR, 0, 0);
  EXPECT_EQ(FindChild(List, GUI_QUESTION_ROW_ID_BASE + 0), nullptr);
  EXPECT_EQ(FindChild(List, GUI_QUESTION_ROW_ID_BASE + 1), nullptr);
}

}  // namespace
}  // namespace setup_gui_test
