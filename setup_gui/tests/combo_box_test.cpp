// Combo box: selection wrap by Page keys, the popup and its hover text, list messages the
// combo leaves to the base procedure; labeled combo value; toggle captions.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/focus.h"
#include "toolkit/list_box.h"
#include "controls_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Exercises combo boxes, the labeled combo and the toggle button under the parent window of the
// fixture. Each test creates its own controls, sends them messages or keys and drains the queue
// before it looks for posted results. Shown and Data read the combo's class data directly, which
// gives the displayed text and the open popup. Got tells which notices reached the parent and from
// which id.
class ComboBoxTest : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    // Entries are passed as integers holding text pointers; kTexts is static, so they stay valid
    // for every test.
    for (int i = 0; i < 3; i++) items_[i] = (UINT64)(UINTN)kTexts[i];
  }
  std::u16string Shown(GUI_WINDOW *Combo) {
    return std::u16string((const char16_t *)((GUI_COMBO_BOX_DATA *)GetWindowClassData(Combo, GUI_CLASS_COMBO_BOX))->Text);
  }
  // Popup in this data is null while the list is closed, so the tests use it as the open or closed
  // state.
  GUI_COMBO_BOX_DATA *Data(GUI_WINDOW *Combo) {
    return (GUI_COMBO_BOX_DATA *)GetWindowClassData(Combo, GUI_CLASS_COMBO_BOX);
  }
  static constexpr const char16_t *kTexts[3] = {u"Auto", u"Manual", u"Off"};
  UINT64 items_[3];
};

TEST_F(ComboBoxTest, PageKeysWrapAroundTheSelection) {
  // Starts on the last entry, index 2, so one Page Down must wrap to 0 and one Page Up must wrap
  // back to 2.
  GUI_WINDOW *Combo = CreateComboBox(0x40, parent_, 0, 0, 200, 0, items_, 3, 2, FALSE);
  ASSERT_NE(Combo, nullptr);
  EXPECT_EQ(Shown(Combo), u"Off");
  SendMessage(Combo, GUI_MSG_KEY, GUI_KEY_PAGE_DOWN, 0);
  EXPECT_EQ(SendMessage(Combo, GUI_MSG_LIST_GET_SELECTION, 0, 0), 0u);
  EXPECT_EQ(Shown(Combo), u"Auto");
  SendMessage(Combo, GUI_MSG_KEY, GUI_KEY_PAGE_UP, 0);
  EXPECT_EQ(SendMessage(Combo, GUI_MSG_LIST_GET_SELECTION, 0, 0), 2u);
  // Left to the base procedure, not the list box.
  EXPECT_NE(SendMessage(Combo, GUI_MSG_LIST_GET_COUNT, 0, 0), 3u);
  Drain();
  EXPECT_TRUE(Got(GUI_MSG_LIST_SEL_CHANGED, 0x40));
}

TEST_F(ComboBoxTest, EditableComboShowsTheHoveredText) {
  // Both kinds go through the same steps; the combo is destroyed at the end of each pass, so the
  // next one can use id 0x40 again.
  for (BOOLEAN Editable : {FALSE, TRUE}) {
    SCOPED_TRACE(Editable);
    GUI_WINDOW *Combo = CreateComboBox(0x40, parent_, 0, 0, 200, 30, items_, 3, 0, Editable);
    SendMessage(Combo, GUI_MSG_COMBO_TOGGLE, 0, 0);
    Drain();
    GUI_WINDOW *Popup = Data(Combo)->Popup;
    ASSERT_NE(Popup, nullptr);
    // Moves the hover from entry 0 to entry 1 without choosing it: the editable combo shows
    // "Manual" at once, the other keeps "Auto" until Enter.
    SendMessage(Popup, GUI_MSG_KEY, GUI_KEY_DOWN, 0);
    Drain();
    EXPECT_EQ(Shown(Combo), Editable ? u"Manual" : u"Auto");
    SendMessage(Popup, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
    Drain();
    // Enter must both close the popup and reset the drop button's Value, or the button would still
    // look open.
    EXPECT_EQ(Data(Combo)->Popup, nullptr);
    EXPECT_EQ(Shown(Combo), u"Manual");
    EXPECT_EQ(FindChild(Combo, GUI_COMBO_DROP_ID)->Value, 0u);
    DestroyWindow(Combo);
    Drain();
  }
}

TEST_F(ComboBoxTest, EmptyComboNeverOpens) {
  GUI_WINDOW *Combo = CreateComboBox(0x40, parent_, 0, 0, 200, 30, nullptr, 0, -1, FALSE);
  ASSERT_NE(Combo, nullptr);
  // Tries both ways to open, the toggle and the explicit set; neither may leave a popup or a set
  // drop button.
  SendMessage(Combo, GUI_MSG_COMBO_TOGGLE, 0, 0);
  SendMessage(Combo, GUI_MSG_COMBO_SET_DROP, 1, 0);
  Drain();
  EXPECT_EQ(Data(Combo)->Popup, nullptr);
  EXPECT_EQ(FindChild(Combo, GUI_COMBO_DROP_ID)->Value, 0u);
}

// Tab stops once on a combo (at its edit field) and never on its drop button, both ways.
TEST_F(ComboBoxTest, EditFieldAndComboShareOneTabStop) {
  const UINT32 Flags = GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE;
  // Plain focusable windows on both sides give Tab somewhere to come from and go to.
  GUI_WINDOW *Before = CreateWindow(0x50, parent_, 0, 0, 100, 30, 0, Flags, GUI_CLASS_BASE, nullptr);
  GUI_WINDOW *Combo = CreateComboBox(0x40, parent_, 0, 50, 200, 30, items_, 3, 0, FALSE);
  GUI_WINDOW *After = CreateWindow(0x51, parent_, 0, 100, 100, 30, 0, Flags, GUI_CLASS_BASE, nullptr);
  ASSERT_NE(Before, nullptr);
  ASSERT_NE(Combo, nullptr);
  ASSERT_NE(After, nullptr);
  GUI_WINDOW *Edit = FindChild(Combo, GUI_COMBO_EDIT_ID);
  GUI_WINDOW *Drop = FindChild(Combo, GUI_COMBO_DROP_ID);
  // Sent once all three windows exist, as the indexes are compared with each other. If Before gets
  // n, the combo and its edit field share n + 1, After gets n + 2 and the drop button stays at 0.
  SendMessage(gRootWindow, GUI_MSG_BUILD_TAB_ORDER, 0, 0);
  EXPECT_EQ(Combo->TabIndex, Before->TabIndex + 1);
  EXPECT_EQ(Edit->TabIndex, Combo->TabIndex);
  EXPECT_EQ(Drop->TabIndex, 0);
  EXPECT_EQ(After->TabIndex, Combo->TabIndex + 1);

  SetFocus(Before);
  // FALSE steps forward and TRUE backward. From the edit field one step must leave the combo
  // entirely, though the combo window has the same index.
  NavigateTab(Before, FALSE);
  EXPECT_EQ(GetFocus(), Edit);
  NavigateTab(GetFocus(), FALSE);
  EXPECT_EQ(GetFocus(), After);
  NavigateTab(After, TRUE);
  EXPECT_EQ(GetFocus(), Edit);
  NavigateTab(GetFocus(), TRUE);
  EXPECT_EQ(GetFocus(), Before);
}

// Keys the combo leaves go the base procedure's way (hot keys, arrow navigation, then the
// parent) instead of ending in the combo.
TEST_F(ComboBoxTest, KeysItLeavesReachTheParent) {
  GUI_WINDOW *Combo = CreateComboBox(0x40, parent_, 0, 0, 200, 30, items_, 3, 0, FALSE);
  ASSERT_NE(Combo, nullptr);
  // Focus given to the combo must land on its edit field, where typed keys then go.
  SetFocus(Combo);
  Drain();
  GUI_WINDOW *Edit = FindChild(Combo, GUI_COMBO_EDIT_ID);
  ASSERT_EQ(GetFocus(), Edit);
  // Drops the notices from creation and focus, so the one found below comes from the key.
  got_.clear();
  SendMessage(Edit, GUI_MSG_KEY, u'q', 0);
  Drain();
  // The notice carries the combo's id, although the key was sent to the edit field inside it.
  EXPECT_TRUE(Got(GUI_MSG_CHILD_KEY, 0x40));
  EXPECT_EQ(Data(Combo)->Popup, nullptr);
}

TEST_F(ComboBoxTest, LabeledComboTakesTheSelectionAsItsValue) {
  GUI_WINDOW *Labeled = CreateLabeledComboBox(0x41, parent_, (GUI_TEXT_REF)(UINTN)u"Mode", 0, 0, 400, 100, items_, 3, 0);
  ASSERT_NE(Labeled, nullptr);
  // UserData holds the number of entries, 3 here.
  EXPECT_EQ(Labeled->UserData, 3u);
  // Sent to the labeled window rather than a combo inside it; index 1 must become its own Value
  // and be reported under its own id, 0x41.
  EXPECT_EQ(SendMessage(Labeled, GUI_MSG_LIST_SELECT, 1, 0), 0u);
  Drain();
  EXPECT_EQ(Labeled->Value, 1u);
  EXPECT_TRUE(Got(GUI_MSG_CHILD_VALUE_CHANGED, 0x41));
}

TEST_F(ComboBoxTest, ToggleShowsTheOtherCaptionAfterAClick) {
  GUI_WINDOW *Toggle = CreateToggleButton(0x42, parent_, 0, 0, 100, 30, (GUI_TEXT_REF)(UINTN)u"Enabled",
                                          (GUI_TEXT_REF)(UINTN)u"Disabled", FALSE);
  ASSERT_NE(Toggle, nullptr);
  SendMessage(Toggle, GUI_MSG_BUTTON1_DOWN, 1, 1);
  SendMessage(Toggle, GUI_MSG_BUTTON1_UP, 1, 1);
  Drain();
  EXPECT_EQ(Toggle->Value, 1u);
  CHAR16 Text[32] = {};
  // Param2 is the buffer size in characters, not bytes.
  SendMessage(Toggle, GUI_MSG_GET_TEXT, (UINT64)(UINTN)Text, 32);
  EXPECT_EQ(std::u16string((const char16_t *)Text), u"Disabled");
  // Space flips the toggle as a click does, so Value goes from 1 back to 0 rather than on to 2.
  SendMessage(Toggle, GUI_MSG_KEY, GUI_KEY_SPACE, 0);
  Drain();
  EXPECT_EQ(Toggle->Value, 0u);  // 0 and 1 only
}

}  // namespace
}  // namespace setup_gui_test
