// The standard controls: numeric commits and their clamping, spin-box wrap and restore,
// the edit's limits, radio groups, group boxes, labels and the singleton set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/button.h"
#include "toolkit/check_box.h"
#include "toolkit/controls.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/edit.h"
#include "toolkit/group_box.h"
#include "toolkit/image_button.h"
#include "toolkit/window_drag.h"
#include "toolkit/label.h"
#include "toolkit/numeric_edit.h"
#include "toolkit/radio_group.h"
#include "toolkit/spin_box.h"
#include "toolkit/text.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_scale.h"
#include "controls_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Drives real controls with the messages a user's keys and mouse would cause, and checks the
// value, the text and what the parent was told. SendMessage acts at once, while reports to the
// parent can wait in the queue; so the tests call Drain before they ask Got. Text buffers and
// class data are read directly, to tell what a control shows from what it has committed.
class ControlsTest : public ControlsFixture {};

// Sends one key message per character up to the terminator, straight to the window whether or not
// it has the focus.
void Type(GUI_WINDOW *Window, const char16_t *Keys) {
  for (; *Keys != 0; Keys++) SendMessage(Window, GUI_MSG_KEY, *Keys, 0);
}

std::u16string TextOf(const CHAR16 *Text) { return std::u16string((const char16_t *)Text); }

// Value is the number scaled by ten to the power of Decimals: "1.5" with 2 decimals is committed
// as 150 and shown as "1.50".
struct NumericCase {
  const char16_t *Typed;
  INT64 Min, Max;
  UINT64 Decimals;
  INT64 Value;           // committed
  const char16_t *Shown;  // text after the commit
};

TEST_F(ControlsTest, NumericEditCommits) {
  // The cases cover padding with zeros, a negative number, a whole number scaled up (7 becomes
  // 700) and clamping: 250 in the range 0 to 100 is committed as 100 and the text follows.
  const NumericCase Cases[] = {
      {u"1.5", -10000, 10000, 2, 150, u"1.50"},
      {u"-1.5", -10000, 10000, 2, -150, u"-1.50"},
      {u"7", -10000, 10000, 2, 700, u"7.00"},
      {u"250", 0, 100, 0, 100, u"100"},
      {u"-1234567", -99999999, 99999999, 0, -1234567, u"-1234567"},
      {u"12345.678", 0, 99999999, 3, 12345678, u"12345.678"},
  };
  for (const NumericCase &Case : Cases) {
    SCOPED_TRACE(std::string(Case.Typed, Case.Typed + std::char_traits<char16_t>::length(Case.Typed)));
    GUI_WINDOW *Edit = CreateNumericEdit(5, parent_, 0, 0, 200, 30, 0, Case.Min, Case.Max, 10, Case.Decimals);
    ASSERT_NE(Edit, nullptr);
    Drain();
    Type(Edit, Case.Typed);
    // The carriage return is what commits the typed text.
    Type(Edit, u"\r");
    Drain();
    // The window keeps its value unsigned; the cast brings back negative numbers such as -150.
    EXPECT_EQ((INT64)Edit->Value, Case.Value);
    EXPECT_EQ(TextOf(EditDataOf(Edit)->Buffer), Case.Shown);
    EXPECT_TRUE(Got(GUI_MSG_CHILD_ENTER, 5));
    // The next case reuses id 5, so the old edit goes, and the record is cleared below; otherwise
    // an earlier GUI_MSG_CHILD_ENTER would satisfy the next check.
    DestroyWindow(Edit);
    Drain();
    got_.clear();
  }
}

TEST_F(ControlsTest, NumericEditEscapeAndPageKeys) {
  GUI_WINDOW *Edit = CreateNumericEdit(5, parent_, 0, 0, 200, 30, 40, 0, 100, 25, 0);
  Drain();
  EXPECT_EQ(TextOf(EditDataOf(Edit)->Buffer), u"40");
  // The first key replaces the "40" of the fresh edit instead of being added to it, which is why
  // the text is "93".
  Type(Edit, u"93");
  EXPECT_EQ(TextOf(EditDataOf(Edit)->Buffer), u"93");
  // Nothing has been committed yet, so Escape puts back the text of the value, 40.
  SendMessage(Edit, GUI_MSG_KEY, GUI_KEY_ESC, 0);
  Drain();
  EXPECT_EQ(TextOf(EditDataOf(Edit)->Buffer), u"40");
  EXPECT_EQ(Edit->Value, 40u);
  // With a step of 25 the three keys would lead from 40 over 65 and 90 to 115, which is past the
  // maximum of 100.
  SendMessage(Edit, GUI_MSG_KEY, GUI_KEY_PAGE_UP, 0);
  SendMessage(Edit, GUI_MSG_KEY, GUI_KEY_PAGE_UP, 0);
  SendMessage(Edit, GUI_MSG_KEY, GUI_KEY_PAGE_UP, 0);
  Drain();
  EXPECT_EQ(Edit->Value, 100u);  // clamped
  EXPECT_EQ(TextOf(EditDataOf(Edit)->Buffer), u"100");
}

TEST_F(ControlsTest, ParseFixedPointSaturates) {
  // Twenty nines do not fit in 64 bits. The result stops at the limit on the side of the sign
  // instead of wrapping round.
  EXPECT_EQ(ParseFixedPoint(u"99999999999999999999", 0), INT64_MAX);
  EXPECT_EQ(ParseFixedPoint(u"-99999999999999999999", 2), INT64_MIN);
  // The minus sign must survive although the whole part is 0: "-0.5" with one decimal is -5.
  EXPECT_EQ(ParseFixedPoint(u"-0.5", 1), -5);
  EXPECT_EQ(ParseFixedPoint(u"3.14159", 2), 314);
}

TEST_F(ControlsTest, EditLimitsOverwriteAndCaret) {
  CHAR16 Buffer[8] = {};
  GUI_WINDOW *Edit = CreateEdit(9, parent_, 0, 0, 200, 30, Buffer, 8);
  ASSERT_NE(Edit, nullptr);
  Type(Edit, u"abcdefgh");
  EXPECT_EQ(TextOf(Buffer), u"abcdefg");  // MaxChars 8 holds 7 characters
  SendMessage(Edit, GUI_MSG_KEY, GUI_KEY_HOME, 0);
  EXPECT_EQ(SendMessage(Edit, GUI_MSG_KEY, 8, 0), 0u);  // Backspace at the start
  EXPECT_EQ(TextOf(Buffer), u"abcdefg");
  // EditProc is called directly because its own answer is wanted here; through SendMessage the
  // default procedure's result would hide it. The caret is at 0, so Left has nowhere to go.
  GUI_MESSAGE Left = {Edit, GUI_MSG_KEY, GUI_KEY_LEFT, 0, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
  EXPECT_EQ(EditProc(&Left), GUI_RESULT_PASS_TO_PARENT_CLASS);  // left to the default procedure
  EXPECT_EQ(SendMessage(Edit, GUI_MSG_EDIT_GET_CARET, 0, 0), 0u);
  // The caret is still at the start, so X and Y replace a and b and the length stays 7.
  SendMessage(Edit, GUI_MSG_KEY, GUI_KEY_INSERT, 0);  // overwrite works on a full text
  Type(Edit, u"XY");
  EXPECT_EQ(TextOf(Buffer), u"XYcdefg");
  SendMessage(Edit, GUI_MSG_KEY, GUI_KEY_END, 0);
  EXPECT_EQ(SendMessage(Edit, GUI_MSG_EDIT_GET_CARET, 0, 0), 7u);
  SendMessage(Edit, GUI_MSG_SET_TEXT, (UINT64)(UINTN)u"hi", 0);
  EXPECT_EQ(SendMessage(Edit, GUI_MSG_EDIT_GET_CARET, 0, 0), 2u);  // clamped to the new text
  Type(Edit, u"!");
  EXPECT_EQ(TextOf(Buffer), u"hi!");
  SendMessage(Edit, GUI_MSG_SET_TEXT, (UINT64)(UINTN)u"a much longer text", 0);
  EXPECT_EQ(TextOf(Buffer), u"a much ");
  Drain();
  EXPECT_TRUE(Got(GUI_MSG_CHILD_TEXT_CHANGED, 9));
  // Positions that go wrong if narrowed carelessly: -5 as a huge unsigned number, 2 to the power
  // of 40, whose low 32 bits are zero, and the largest signed 32-bit number.
  for (UINT64 Wild : {(UINT64)-5, (UINT64)1 << 40, (UINT64)0x7FFFFFFF}) {
    SendMessage(Edit, GUI_MSG_EDIT_SET_CARET, Wild, 0);
    EXPECT_LE(SendMessage(Edit, GUI_MSG_EDIT_GET_CARET, 0, 0), 7u);  // never past the text "a much "
  }
  // An edit needs a buffer with room for at least the terminator, so a size of 0 and a null buffer
  // are both refused.
  EXPECT_EQ(CreateEdit(9, parent_, 0, 0, 10, 10, Buffer, 0), nullptr);
  EXPECT_EQ(CreateEdit(9, parent_, 0, 0, 10, 10, nullptr, 8), nullptr);
}

TEST_F(ControlsTest, SpinBoxWrapsAndRestores) {
  GUI_WINDOW *Spin = CreateSpinBox(3, parent_, 0, 0, 0, 0, 1000);
  ASSERT_NE(Spin, nullptr);
  GUI_SPIN_BOX_DATA *Data = (GUI_SPIN_BOX_DATA *)GetWindowClassData(Spin, GUI_CLASS_SPIN_BOX);
  // Sends the spin box the command of its up button. From 1000 the value goes round to 0, and the
  // down command below brings it back to 1000.
  SendMessage(Spin, GUI_MSG_COMMAND, GUI_SPIN_UP_ID, 0);
  Drain();
  EXPECT_EQ(Spin->Value, 0u);
  EXPECT_EQ(TextOf(Data->Text), u"0");
  SendMessage(Spin, GUI_MSG_COMMAND, GUI_SPIN_DOWN_ID, 0);
  Drain();
  EXPECT_EQ(Spin->Value, 1000u);
  GUI_WINDOW *Edit = FindChild(Spin, GUI_SPIN_EDIT_ID);
  ASSERT_NE(Edit, nullptr);
  // Empties the edit first, so the digits typed next form 2000 and do not join the old text.
  SendMessage(Edit, GUI_MSG_SET_TEXT, (UINT64)(UINTN)u"", 0);
  Type(Edit, u"2000");
  Drain();
  EXPECT_EQ(Spin->Value, 1000u);
  EXPECT_EQ(TextOf(Data->Text), u"1000");  // out of range: the text of the value returns
  // The lower bound 5 lies above the upper bound 1, so the range is refused.
  EXPECT_EQ(SetSpinBoxRange(Spin, 5, 1), EFI_INVALID_PARAMETER);
}

TEST_F(ControlsTest, CheckBoxToggles) {
  GUI_WINDOW *Box = CreateCheckBox(4, parent_, 0, 0, 100, 30, (GUI_TEXT_REF)(UINTN)u"Fan", TRUE);
  ASSERT_NE(Box, nullptr);
  EXPECT_EQ(Box->Value, 1u);
  SendMessage(Box, GUI_MSG_KEY, GUI_KEY_SPACE, 0);
  EXPECT_EQ(Box->Value, 0u);
  SendMessage(Box, GUI_MSG_KEY, GUI_KEY_SPACE, 4);  // a control key held: not a toggle
  EXPECT_EQ(Box->Value, 0u);
  // A click is a press and a release, both inside the box.
  SendMessage(Box, GUI_MSG_BUTTON1_DOWN, 1, 1);
  SendMessage(Box, GUI_MSG_BUTTON1_UP, 1, 1);
  EXPECT_EQ(Box->Value, 1u);
}

TEST_F(ControlsTest, RadioGroupKeepsOneSelectedAndWraps) {
  GUI_TEXT_REF Items[5] = {(GUI_TEXT_REF)(UINTN)u"One", (GUI_TEXT_REF)(UINTN)u"Two", (GUI_TEXT_REF)(UINTN)u"Three",
                           (GUI_TEXT_REF)(UINTN)u"Four", (GUI_TEXT_REF)(UINTN)u"Five"};
  // The last argument is the index of the radio selected at the start, here "Two".
  GUI_WINDOW *Group = CreateRadioGroup(6, parent_, 0, 0, 0, 10, 10, Items, 5, 1);
  ASSERT_NE(Group, nullptr);
  Drain();
  EXPECT_EQ(Group->UserData, 5u);
  // A radio button's id is the base plus its index in Items.
  GUI_WINDOW *Second = FindChild(Group, GUI_RADIO_BUTTON_ID_BASE + 1);
  GUI_WINDOW *Fourth = FindChild(Group, GUI_RADIO_BUTTON_ID_BASE + 3);
  // Clicking the selected radio leaves it selected.
  SendMessage(Second, GUI_MSG_BUTTON1_DOWN, 1, 1);
  SendMessage(Second, GUI_MSG_BUTTON1_UP, 1, 1);
  Drain();
  EXPECT_EQ(Second->Value, 1u);
  EXPECT_EQ(Group->Value, 1u);
  SendMessage(Fourth, GUI_MSG_BUTTON1_DOWN, 1, 1);
  SendMessage(Fourth, GUI_MSG_BUTTON1_UP, 1, 1);
  Drain();
  EXPECT_EQ(Group->Value, 3u);
  EXPECT_EQ(Second->Value, 0u);
  // Selecting the current index and selecting one outside the five items give different errors, so
  // a caller can tell them apart.
  EXPECT_EQ(SendMessage(Group, GUI_MSG_LIST_SELECT, 3, 0), EFI_ALREADY_STARTED);
  EXPECT_EQ(SendMessage(Group, GUI_MSG_LIST_SELECT, 9, 0), EFI_INVALID_PARAMETER);
  // A group too narrow for one button per row stacks them and grows to hold them.
  INT32 Rows = 0, LastTop = -1;
  for (INT32 i = 0; i < 5; i++) {
    GUI_WINDOW *B = FindChild(Group, GUI_RADIO_BUTTON_ID_BASE + (UINT32)i);
    // Counts a row whenever the top changes. LastTop starts at -1, which makes the first button
    // count too.
    if (B->Rect.Top != LastTop) Rows++, LastTop = B->Rect.Top;
    // A child's rectangle is relative to its parent, so its bottom is compared with the group's
    // height, not with the group's own bottom.
    EXPECT_LE(B->Rect.Bottom, Group->Rect.Bottom - Group->Rect.Top);
  }
  EXPECT_EQ(Rows, 5);
}

TEST_F(ControlsTest, GroupBoxIgnoresThe33rdChild) {
  GUI_WINDOW *Box = CreateGroupBox(7, parent_, 0, 0, 100, 10, 40, (GUI_TEXT_REF)(UINTN)u"Fans", 2);
  ASSERT_NE(Box, nullptr);
  for (int i = 0; i < 33; i++) {
    // The ids run from 100 to 132, so 131 is the 32nd child, the last one placed, and 132 the one
    // too many.
    GUI_WINDOW *Child = CreateWindow(100 + i, Box, 0, 0, 20, 4, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BASE, nullptr);
    SendMessage(Box, GUI_MSG_GROUP_ADD_CHILD, (UINT64)(UINTN)u"c", (UINT64)(UINTN)Child);
  }
  GUI_GROUP_BOX_DATA *Data = (GUI_GROUP_BOX_DATA *)GetWindowClassData(Box, GUI_CLASS_GROUP_BOX);
  EXPECT_EQ(Data->Count, 32);
  GUI_WINDOW *Last = FindChild(Box, 132);
  EXPECT_EQ(Last->Rect.Left, 0);  // never placed
  EXPECT_EQ(FindChild(Box, 131)->Rect.Left, 8);
}

TEST_F(ControlsTest, LabelOfHeightZeroIsItsTextHigh) {
  GUI_WINDOW *Label = CreateLabel(8, parent_, 0, 0, 100, 0, (GUI_TEXT_REF)(UINTN)u"Voltage");
  ASSERT_NE(Label, nullptr);
  INT32 Size[2];
  // Measured with the label's own font, so the expected height holds whatever font is loaded; the
  // 4 added below is scaled like the control's.
  MeasureTextWithFont(u"Voltage", &Label->Font, Size);
  EXPECT_EQ(Label->Rect.Bottom - Label->Rect.Top, Size[1] + ScaleY(4));
  EXPECT_EQ(CreateMessageWindow(nullptr, (CHAR16 *)u"Title"), nullptr);
}

TEST_F(ControlsTest, MovableImageButtonDragsAndOnlyAFixedOneClicks) {
  GUI_WINDOW *Button = CreateImageButton(0x21, parent_, 50, 50, 40, 40, 0, (GUI_TEXT_REF)(UINTN)u"Go");
  ASSERT_NE(Button, nullptr);
  SendMessage(Button, GUI_MSG_BUTTON1_DOWN, 5, 5);
  // From 5, 5 to 25, 15 is 20 across and 10 down, so the button goes from 50, 50 to 70, 60. As a
  // drag it must not report a command.
  SendMessage(Button, GUI_MSG_MOUSE_MOVE, 25, 15);
  SendMessage(Button, GUI_MSG_BUTTON1_UP, 25, 15);
  Drain();
  EXPECT_EQ(Button->Rect.Left, 70);
  EXPECT_EQ(Button->Rect.Top, 60);
  EXPECT_FALSE(Got(GUI_MSG_COMMAND, 0x21));
  SendMessage(Button, GUI_MSG_IMAGE_BUTTON_SET_FIXED, 1, 0);
  // The same gesture on the fixed button: it stays at 70 and the release counts as a click.
  SendMessage(Button, GUI_MSG_BUTTON1_DOWN, 5, 5);
  SendMessage(Button, GUI_MSG_MOUSE_MOVE, 25, 15);
  SendMessage(Button, GUI_MSG_BUTTON1_UP, 25, 15);
  Drain();
  EXPECT_EQ(Button->Rect.Left, 70);
  EXPECT_TRUE(Got(GUI_MSG_COMMAND, 0x21));
}

// The focus reaches a fixed image button by Tab: Enter and Space are its click there, while a
// movable one (a picture to drag) takes neither.
TEST_F(ControlsTest, FixedImageButtonTakesEnterAndSpaceAsItsClick) {
  GUI_WINDOW *Button = CreateImageButton(0x22, parent_, 50, 50, 40, 40, 0, (GUI_TEXT_REF)(UINTN)u"Back");
  ASSERT_NE(Button, nullptr);
  SendMessage(Button, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  Drain();
  EXPECT_FALSE(Got(GUI_MSG_COMMAND, 0x22));
  SendMessage(Button, GUI_MSG_IMAGE_BUTTON_SET_FIXED, 1, 0);
  for (UINT32 Key : {GUI_KEY_ENTER, GUI_KEY_SPACE}) {
    SCOPED_TRACE(Key);
    // Without this the command from Enter would also satisfy the check for Space.
    got_.clear();
    SendMessage(Button, GUI_MSG_KEY, Key, 0);
    Drain();
    EXPECT_TRUE(Got(GUI_MSG_COMMAND, 0x22));
  }
  got_.clear();
  SendMessage(Button, GUI_MSG_KEY, 'x', 0);
  Drain();
  EXPECT_FALSE(Got(GUI_MSG_COMMAND, 0x22));
}

TEST_F(ControlsTest, WindowDragMovesTheMessageWindowAndTellsIt) {
  GUI_WINDOW *Window = CreateMessageWindow((CHAR16 *)u"Saved", (CHAR16 *)u"Notice");
  ASSERT_NE(Window, nullptr);
  // The window chooses its own place, so the start is noted and the drag is checked as a
  // difference of 30 and 20.
  const INT32 Left = Window->Rect.Left, Top = Window->Rect.Top;
  SendMessage(Window, GUI_MSG_BUTTON1_DOWN, 4, 4);
  EXPECT_EQ(gCaptureWindow, Window);
  SendMessage(Window, GUI_MSG_MOUSE_MOVE, 34, 24);
  SendMessage(Window, GUI_MSG_BUTTON1_UP, 34, 24);
  Drain();
  EXPECT_EQ(Window->Rect.Left, Left + 30);
  EXPECT_EQ(Window->Rect.Top, Top + 20);
  EXPECT_NE(gCaptureWindow, Window);
  // The message parameter is unsigned, so -3, a point left of the window's edge, has to be cast.
  // The handler is called directly because its return value is what is checked.
  GUI_MESSAGE Outside = {Window, GUI_MSG_BUTTON1_DOWN, (UINT64)-3, 2, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
  EXPECT_EQ(HandleWindowDrag(&Outside) & 0xFF, 0u);  // a press outside starts no drag
}

TEST_F(ControlsTest, SingletonLimits) {
  // Eight ids fill the set, which makes the ninth fail although nobody holds it.
  for (UINT32 Id = 1; Id <= 8; Id++) EXPECT_TRUE(TryEnterSingleton(Id));
  EXPECT_FALSE(TryEnterSingleton(9));   // full
  EXPECT_FALSE(TryEnterSingleton(3));   // held
  EXPECT_FALSE(LeaveSingleton(42));     // not held
  EXPECT_TRUE(LeaveSingleton(3));
  // An id entered by a window is let go when the window is destroyed.
  GUI_WINDOW *Dialog = CreateWindow(0x77, parent_, 0, 0, 10, 10, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BASE, nullptr);
  // Fits because id 3 was let go just above; the set has one free place again.
  EXPECT_EQ(SendMessage(Dialog, GUI_MSG_TRY_ENTER_SINGLETON, 0x500, 0), 1u);
  EXPECT_FALSE(TryEnterSingleton(0x500));
  DestroyWindow(Dialog);
  // Succeeds only if destroying the dialog gave the id back, since the set refused it a moment
  // ago.
  EXPECT_TRUE(TryEnterSingleton(0x500));
}

}  // namespace
}  // namespace setup_gui_test
