// Question-list rows carry real option widgets over the engine stand-in: the child each
// kind calls for, a choice in a row written through to the engine's store with the change
// notice to the root, navigation keys from a row's control moving the list, and a grayed
// question's widget disabled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_fixture.h"
#include "front_end/host_bridge.h"
#include "front_end/option_widget_window.h"
#include "front_end/question_access.h"
#include "host/standins/setup_engine.h"
#include "library/uefi_lib.h"
#include "toolkit/combo_box.h"
#include "toolkit/focus.h"
#include "toolkit/list_box.h"
#include "toolkit/question_list.h"
#include "toolkit/question_source.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

constexpr EFI_GUID kGuid = {0x31, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

// Offsets of the questions in the store.
constexpr UINT16 kComboOffset = 1, kToggleOffset = 2, kNumericOffset = 3, kManyOffset = 4, kGrayedOffset = 5;

class QuestionListRowsTest : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    ASSERT_EQ(RegisterOptionWidgetClasses(), EFI_SUCCESS);
    engine_.AttachRuntime(gRT);
    gHostServices = engine_.Services();
    gHostCallback = engine_.Callback();
    store_ = engine_.AddVarStore(u"Setup", kGuid, 7, 16);
    EFI_HII_HANDLE hii = engine_.MainHiiHandle();
    engine_.AddPage(0x10, engine_.NewString(hii, u"Unused"));  // a first page: key 0 is no question
    UINT32 page = engine_.AddPage(0x11, engine_.NewString(hii, u"Boot"));
    // Option i has the value 10 + i and the text "Choice " plus the letter i places after A, so a
    // stored 12 means the third option, Choice C.
    auto one_of = [&](const char16_t *prompt, UINT16 offset, int options, UINT8 access = 0) {
      host::SetupQuestion q;
      q.type = SETUP_CONTROL_ONE_OF;
      q.prompt_id = engine_.NewString(hii, prompt);
      q.varstore = store_;
      q.var_offset = offset;
      q.access = access;
      for (int i = 0; i < options; i++) {
        std::u16string text = u"Choice ";
        text += (char16_t)(u'A' + i);
        q.options.push_back({(UINT64)(10 + i), engine_.NewString(hii, text)});
      }
      engine_.AddQuestion(page, q);
    };
    // The order of the AddQuestion calls fixes the indexes that Key() takes: Boot Mode 0, Fast
    // Boot 1, Timeout 2, Display 3, Locked 4. A question inserted in between would shift the rows
    // the tests expect.
    one_of(u"Boot Mode", kComboOffset, 3);
    host::SetupQuestion toggle;
    toggle.type = SETUP_CONTROL_CHECK_BOX;
    toggle.prompt_id = engine_.NewString(hii, u"Fast Boot");
    toggle.varstore = store_;
    toggle.var_offset = kToggleOffset;
    engine_.AddQuestion(page, toggle);
    host::SetupQuestion numeric;
    numeric.prompt_id = engine_.NewString(hii, u"Timeout");
    numeric.varstore = store_;
    numeric.var_offset = kNumericOffset;
    numeric.maximum = 60;
    engine_.AddQuestion(page, numeric);
    one_of(u"Display", kManyOffset, 5);
    one_of(u"Locked", kGrayedOffset, 3, 3);
    std::vector<uint8_t> &bytes = engine_.VarStoreBuffer(store_);
    // Starting values decide the texts checked later: 10 shows Choice A, 13 shows Choice D and the
    // numeric shows 15. The toggle's byte is not set here, and its test expects it to start at 0.
    bytes[kComboOffset] = 10;
    bytes[kNumericOffset] = 15;
    bytes[kManyOffset] = 13;
    bytes[kGrayedOffset] = 10;
    // The import comes after the pages, questions and starting values are in place, and before the
    // session source is handed to the controls.
    ImportHostBindings();
    ImportHostTables();
    gQuestionSource = SessionQuestionSource();
    page_ = page;
  }
  void TearDown() override {
    // Teardown undoes the setup in reverse: the source goes first, then the host bindings, then
    // the windows' base fixture. The engine is a member, so it outlives all three steps.
    gQuestionSource = nullptr;
    ForgetHostBindings();
    ControlsFixture::TearDown();
  }
  // The page number fills the high 16 bits and the question's index the low ones: page 1 with
  // index 3 gives 0x10003.
  SETUP_QUESTION_KEY Key(UINT32 index) const { return page_ << 16 | index; }
  // Adds questions 0 to 3, so row numbers equal question indexes. The locked question 4 is left
  // out and tested as a widget of its own.
  GUI_WINDOW *List() {
    GUI_WINDOW *list = CreateQuestionList(0x32, parent_, 0, 0, 600, 400);
    for (UINT32 i = 0; i < 4; i++) SendMessage(list, GUI_MSG_LIST_ADD, Key(i), 0);
    Drain();
    return list;
  }
  static GUI_WINDOW *Row(GUI_WINDOW *list, UINT32 i) { return FindChild(list, GUI_QUESTION_ROW_ID_BASE + i); }
  // Passing a null row through lets a test write ChildOf(Row(...)) and fail on its own null check
  // instead of crashing here.
  static GUI_WINDOW *ChildOf(GUI_WINDOW *row) { return row != nullptr ? FindChild(row, GUI_OPTION_CHILD_ID) : nullptr; }
  // The buffer's address travels as an integer message parameter, with its capacity of 128
  // characters beside it. The zeroed buffer yields an empty string if nothing is written.
  static std::u16string TextOf(GUI_WINDOW *window) {
    CHAR16 text[128] = {};
    SendMessage(window, GUI_MSG_GET_TEXT, (UINT64)(UINTN)text, 128);
    return std::u16string((const char16_t *)text);
  }
  UINT8 Stored(UINT16 offset) { return engine_.VarStoreBuffer(store_)[offset]; }

  host::SetupEngine engine_;
  UINT32 store_ = 0;
  UINT32 page_ = 0;
};

TEST_F(QuestionListRowsTest, EveryRowGetsTheControlItsKindCallsFor) {
  GUI_WINDOW *list = List();
  ASSERT_EQ(SendMessage(list, GUI_MSG_LIST_GET_COUNT, 0, 0), 4u);
  struct Case {
    UINT32 row;
    UINT16 child_class;
    const char16_t *text;  // nullptr: not checked
  } cases[] = {
      {0, GUI_CLASS_COMBO_BOX, u"Choice A"},
      {1, GUI_CLASS_CHECK_BOX, nullptr},
      {2, GUI_CLASS_BUTTON, u"15"},
      {3, GUI_CLASS_BUTTON, u"Choice D"},  // five options: a button with the current one
  };
  // Rows 0 and 3 are both one-of questions; the number of options, three against five, decides
  // between a combo box and a button.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    GUI_WINDOW *row = Row(list, c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ClassId, GUI_CLASS_OPTION_WIDGET);
    GUI_WINDOW *child = ChildOf(row);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(IsWindowOfClass(child, c.child_class));
    if (c.text != nullptr) {
      EXPECT_EQ(TextOf(child), c.text);
    }
    EXPECT_GT(child->Rect.Left, 0);  // the control follows the label part
  }
}

TEST_F(QuestionListRowsTest, ChoicesInRowsReachTheEngineStore) {
  GUI_WINDOW *list = List();
  GUI_WINDOW *combo = ChildOf(Row(list, 0));
  ASSERT_NE(combo, nullptr);
  // Index 2 is not what gets stored: the row writes that option's value, 10 + 2 = 12.
  SendMessage(combo, GUI_MSG_LIST_SELECT, 2, 0);
  Drain();
  EXPECT_EQ(Stored(kComboOffset), 12);
  GUI_WINDOW *toggle = ChildOf(Row(list, 1));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->Value, 0u);
  // The release message alone is enough to flip the check box, with no press before it. Both the
  // stored byte and the control's own value must follow.
  SendMessage(toggle, GUI_MSG_BUTTON1_UP, 0, 0);
  Drain();
  EXPECT_EQ(Stored(kToggleOffset), 1);
  EXPECT_EQ(toggle->Value, 1u);
  // The engine changes a value behind the row: a text refresh shows it.
  engine_.VarStoreBuffer(store_)[kComboOffset] = 11;
  // The direct write to the buffer sends no notice, so the row has to be told to read again. Value
  // 11 is option index 1, and the same combo window must still be there to show it.
  SendMessage(Row(list, 0), GUI_MSG_TEXTS_CHANGED, 0, 0);
  EXPECT_EQ(SendMessage(combo, GUI_MSG_LIST_GET_SELECTION, 0, 0), 1u);
}

TEST_F(QuestionListRowsTest, NavigationKeysFromARowMoveTheList) {
  GUI_WINDOW *list = List();
  SendMessage(list, GUI_MSG_LIST_SELECT, 0, 0);
  Drain();
  GUI_WINDOW *focus = GetFocus();
  ASSERT_NE(focus, nullptr);
  // The key goes to whichever window holds the focus after the selection, not to the list, so the
  // selection moves only if the row's control passes the key on.
  SendMessage(focus, GUI_MSG_KEY, GUI_KEY_DOWN, 0);
  Drain();
  EXPECT_EQ(SendMessage(list, GUI_MSG_LIST_GET_SELECTION, 0, 0), 1u);
  GUI_WINDOW *row = Row(list, 1);
  ASSERT_NE(row, nullptr);
  // Focus may rest on the row's widget or on the control inside it; either one counts as having
  // followed the selection.
  EXPECT_TRUE(GetFocus() == row || GetFocus() == ChildOf(row));
}

TEST_F(QuestionListRowsTest, GrayedQuestionGivesADisabledWidget) {
  GUI_WINDOW *widget = CreateOptionWidget(0x77, parent_, Key(4), 0, 0, 500, 36, 300, 0);
  ASSERT_NE(widget, nullptr);
  Drain();
  EXPECT_NE(widget->Flags & GUI_WINDOW_FLAG_DISABLED, 0u);
  ASSERT_NE(ChildOf(widget), nullptr);
  // The flag is checked on the inner control as well as on the widget around it.
  EXPECT_NE(ChildOf(widget)->Flags & GUI_WINDOW_FLAG_DISABLED, 0u);
  // The page has indexes 0 to 4, so index 9 names no question and no window is made.
  EXPECT_EQ(CreateOptionWidget(0x78, parent_, Key(9), 0, 0, 500, 36, 300, 0), nullptr);  // no such question
}

}  // namespace
}  // namespace setup_gui_test
