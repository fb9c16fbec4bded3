// The list box: items keep their flags and data through inserts and deletes, capacity
// always has room for one more, end modes with disabled items, popups, check lists and
// index checks; the scroll bar's clamping and reporting; the value bar's geometry.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "host/standins/hii_package_builder.h"
#include "host/standins/theme_plugin.h"

#include "toolkit/focus.h"
#include "toolkit/list_box.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/value_bar.h"
#include "controls_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Builds lists whose items can be told apart by value, and hands keys straight to the list
// procedure. Tests that count notices to the parent read them from got_ after draining the queue.
class ListBoxTest : public ControlsFixture {
 protected:
  // Item i holds 1000 + i, so a value read back tells which item has moved to an index. The height
  // is Rows scaled rows plus 2 pixels, which fixes the number of visible rows that the paging test
  // counts on.
  GUI_WINDOW *MakeList(INT32 Count, INT32 Rows = 4) {
    items_.clear();
    for (INT32 i = 0; i < Count; i++) items_.push_back(1000 + i);
    return CreateListBox(0x51, parent_, 0, 0, 200, ScaleY(25) * Rows + 2, items_.data(), Count);
  }
  // Returns what the procedure returns, not the record's Result field. That is how a test can tell
  // a key passed to the parent class from one that was handled or aborted.
  UINT64 Key(GUI_WINDOW *List, UINT32 Key) {
    GUI_MESSAGE Record = {List, GUI_MSG_KEY, Key, 0, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
    return ListBoxProc(&Record);  // the list's own answer, before any default handling
  }
  std::vector<UINT64> items_;
};

// Index -1 appends, so the loop leaves items 10, 11, 12 with flags 0x100 to 0x102 and data 0x200
// to 0x202. Inserting 9 at index 0 answers the new index and moves the rest up by one.
TEST_F(ListBoxTest, InsertAndDeleteKeepFlagsAndDataWithTheirItem) {
  GUI_WINDOW *List = MakeList(0);
  for (UINT64 i = 0; i < 3; i++) SendMessage4(List, GUI_MSG_LIST_INSERT, (UINT64)-1, 10 + i, 0x100 + i, 0x200 + i);
  EXPECT_EQ(SendMessage4(List, GUI_MSG_LIST_INSERT, 0, 9, 0x1FF, 0x2FF), 0u);
  for (UINT64 i = 0; i < 4; i++) {
    EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM, i, 0), 9 + i);
    // Index 0 holds the inserted 0x1FF; the appended items now sit one higher, so index 1 gives
    // 0xFF + 1 = 0x100.
    EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM_FLAGS, i, 0), i == 0 ? 0x1FFu : 0xFF + i);
    EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM_DATA, i, 0), i == 0 ? 0x2FFu : 0x1FF + i);
  }
  // Removes item 10, so item 11 drops to index 1 and must bring its own flags 0x101 and data 0x201
  // along.
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_DELETE, 1, 0), 0u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM, 1, 0), 11u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM_FLAGS, 1, 0), 0x101u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM_DATA, 1, 0), 0x201u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_FIND_ITEM, 12, 0), 2u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_FIND_ITEM, 77, 0), (UINT64)-1);
}

TEST_F(ListBoxTest, EveryIndexIsChecked) {
  GUI_WINDOW *List = MakeList(0);
  // An empty list answers with a different status from a list whose index is out of range, so both
  // calls come before the first add.
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_DELETE, 0, 0), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM_DATA, 0, 0), EFI_BAD_BUFFER_SIZE);
  SendMessage(List, GUI_MSG_LIST_ADD, 5, 0);
  // The list holds one item, so index 0 alone is valid. The refusal differs by message: a status,
  // 0 for an item's value, or -1 where an index is the answer. The values (UINT64)-3 and
  // 0x80000000 turn negative when narrowed to a signed 32-bit index, which an upper-bound check
  // alone would let through.
  const struct { UINT64 Message, Index, Expected; } Cases[] = {
      {GUI_MSG_LIST_DELETE, 1, GUI_STATUS_CLIPPED},
      {GUI_MSG_LIST_DELETE, (UINT64)-3, GUI_STATUS_CLIPPED},
      {GUI_MSG_LIST_GET_ITEM_FLAGS, 7, GUI_STATUS_CLIPPED},
      {GUI_MSG_LIST_SET_ITEM_DATA, 0x80000000, GUI_STATUS_CLIPPED},
      {GUI_MSG_LIST_GET_ITEM, 9, 0},
      {GUI_MSG_LIST_GET_SELECTION_IF, 9, (UINT64)-1},
      {GUI_MSG_LIST_GET_TOP, (UINT64)-1, (UINT64)-1},
      {GUI_MSG_LIST_SELECT, 1, GUI_STATUS_REFUSED},
      {GUI_MSG_LIST_SET_HOVER, 2, GUI_STATUS_REFUSED},
      {GUI_MSG_LIST_SET_TOP, 1, GUI_STATUS_REFUSED},
      {GUI_MSG_LIST_GET_ITEM_TEXT, 4, EFI_INVALID_PARAMETER},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Message);
    EXPECT_EQ(SendMessage(List, Case.Message, Case.Index, 0), Case.Expected);
  }
  // Index 1 would be the end of a one-item list, so 2 would leave a gap. The count that follows
  // shows the refused insert added nothing.
  EXPECT_EQ(SendMessage4(List, GUI_MSG_LIST_INSERT, 2, 1, 0, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_COUNT, 0, 0), 1u);
}

TEST_F(ListBoxTest, CapacityAlwaysHasRoomForOneMore) {
  // Capacity moves in steps of 256 and stays above the count. Creating with 255 items fits in 256,
  // but one append brings the count to 256 and forces 512. Creating with 256 starts at 512
  // straight away, and 511 plus one goes to 768.
  const struct { INT32 Created, Capacity, AfterAppend; } Cases[] = {
      {0, 256, 256}, {255, 256, 512}, {256, 512, 512}, {257, 512, 512}, {511, 512, 768}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Created);
    GUI_WINDOW *List = MakeList(Case.Created);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(ListBoxDataOf(List)->Capacity, Case.Capacity);
    // An add answers the new item's index, which equals the count before it.
    EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_ADD, 1, 0), (UINT64)Case.Created);
    EXPECT_EQ(ListBoxDataOf(List)->Capacity, Case.AfterAppend);
    EXPECT_GT(ListBoxDataOf(List)->Capacity, ListBoxDataOf(List)->Count);
    DestroyWindow(List);
  }
}

// Follows one list through deletes at, after and before the selection. An index above the deleted
// one drops by one so that it still names the same item; deleting the selected last item moves the
// selection to the new last one.
TEST_F(ListBoxTest, DeletingKeepsSelectionAndTopOnTheirItems) {
  GUI_WINDOW *List = MakeList(10);
  SendMessage(List, GUI_MSG_LIST_SELECT, 9, 0);
  SendMessage(List, GUI_MSG_LIST_DELETE, 9, 0);  // the selected last item
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_SELECTION, 0, 0), 8u);
  SendMessage(List, GUI_MSG_LIST_SELECT, 5, 0);
  SendMessage(List, GUI_MSG_LIST_DELETE, 8, 0);  // the last item, not selected
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_SELECTION, 0, 0), 5u);
  SendMessage(List, GUI_MSG_LIST_DELETE, 2, 0);  // before the selection
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_SELECTION, 0, 0), 4u);
  // Item 1005 was at index 5; with item 1002 gone it sits at 4, where the selection followed it.
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM, 4, 0), 1005u);
  SendMessage(List, GUI_MSG_LIST_SET_TOP, 3, 0);
  SendMessage(List, GUI_MSG_LIST_DELETE, 0, 0);
  // The top row follows its item in the same way, from 3 to 2, when item 0 goes.
  EXPECT_EQ(ListBoxDataOf(List)->Top, 2);
  SendMessage(List, GUI_MSG_LIST_CLEAR, 0, 0);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_SELECTION, 0, 0), (UINT64)-1);
  SendMessage(List, GUI_MSG_LIST_ADD, 1, 0);
  SendMessage(List, GUI_MSG_LIST_SELECT, 0, 0);
  // With the only item deleted there is no neighbour to take the selection, so it becomes -1.
  SendMessage(List, GUI_MSG_LIST_DELETE, 0, 0);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_SELECTION, 0, 0), (UINT64)-1);
}

// Items 1, 2 and 4 stay enabled. The hover starts on the last item, so one Down key meets the end
// of the list under each of the three end modes.
TEST_F(ListBoxTest, EndModesStepOverDisabledItems) {
  GUI_WINDOW *List = MakeList(5);
  SendMessage(List, GUI_MSG_LIST_SET_ITEM_FLAGS, 0, GUI_LIST_ITEM_DISABLED);
  SendMessage(List, GUI_MSG_LIST_SET_ITEM_FLAGS, 3, GUI_LIST_ITEM_DISABLED);
  SendMessage(List, GUI_MSG_LIST_SET_HOVER, 4, 0);
  EXPECT_EQ(Key(List, GUI_KEY_DOWN), GUI_RESULT_PASS_TO_PARENT_CLASS);  // mode 0: the key goes on
  SendMessage(List, GUI_MSG_LIST_SET_END_MODE, 1, 0);
  EXPECT_EQ(Key(List, GUI_KEY_DOWN), EFI_ABORTED);  // clamped back onto itself
  SendMessage(List, GUI_MSG_LIST_SET_END_MODE, 2, 0);
  EXPECT_EQ(Key(List, GUI_KEY_DOWN), 0u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_HOVER, 0, 0), 1u);  // wrapped past disabled item 0
  // Up from 1 meets disabled item 0, wraps to the end and lands on 4.
  EXPECT_EQ(Key(List, GUI_KEY_UP), 0u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_HOVER, 0, 0), 4u);
  EXPECT_EQ(Key(List, GUI_KEY_UP), 0u);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_HOVER, 0, 0), 2u);  // over disabled item 3
  // With nothing enabled, a wrapping search has no place to stop. The key must end as aborted
  // instead of circling for ever.
  for (UINT64 i = 0; i < 5; i++) SendMessage(List, GUI_MSG_LIST_SET_ITEM_FLAGS, i, GUI_LIST_ITEM_DISABLED);
  EXPECT_EQ(Key(List, GUI_KEY_DOWN), EFI_ABORTED);
  EXPECT_EQ(Key(List, 'x'), 0u);  // with an end mode other keys are swallowed
}

TEST_F(ListBoxTest, KeysScrollTheHoverIntoView) {
  GUI_WINDOW *List = MakeList(100, 4);
  SendMessage(List, GUI_MSG_LIST_SET_END_MODE, 1, 0);
  SendMessage(List, GUI_MSG_LIST_SET_HOVER, 0, 0);
  // Four rows are visible, so a page moves the hover from 0 to 4. The list scrolls just far enough
  // to show it: top 1 shows items 1 to 4.
  Key(List, GUI_KEY_PAGE_DOWN);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_HOVER, 0, 0), 4u);
  EXPECT_EQ(ListBoxDataOf(List)->Top, 1);
  Key(List, GUI_KEY_END);
  // The hover is on item 99, and 100 - 4 = 96 is the top that puts it on the last row.
  EXPECT_EQ(ListBoxDataOf(List)->Top, 96);
  Key(List, GUI_KEY_ENTER);
  Drain();
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_SELECTION, 0, 0), 99u);
  EXPECT_TRUE(Got(GUI_MSG_LIST_SEL_CHANGED, 0x51));
  EXPECT_TRUE(Got(GUI_MSG_LIST_ITEM_CHOSEN, 0x51));
}

TEST_F(ListBoxTest, PopupStartsWithTheSelectionVisibleAndGivesFocusBack) {
  GUI_WINDOW *Owner = CreateWindow(0x60, parent_, 10, 10, 100, 30, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                   parent_class_, nullptr);
  SetFocus(Owner);
  std::vector<UINT64> Items(10, 1);
  GUI_WINDOW *Popup = CreatePopupList(0x61, Owner, 0, 30, 100, ScaleY(25) * 5 + 2, Items.data(), 10, 8, FALSE);
  ASSERT_NE(Popup, nullptr);
  // Five rows from top 5 show items 5 to 9, which include selection 8. It is also the last top
  // without blank rows, since 10 - 5 = 5.
  EXPECT_EQ(ListBoxDataOf(Popup)->Top, 5);
  EXPECT_EQ(Popup->Rect.Bottom - Popup->Rect.Top, ScaleY(25) * 5 + 2);
  EXPECT_EQ(gCaptureWindow, Popup);
  EXPECT_EQ(gFocusWindow, Popup);
  // Esc must destroy the popup, release the capture and return the focus to the window that had it
  // before.
  SendMessage(Popup, GUI_MSG_KEY, GUI_KEY_ESC, 0);
  Drain();
  EXPECT_FALSE(IsWindowAlive(Popup));
  EXPECT_EQ(gFocusWindow, Owner);
  EXPECT_NE(gCaptureWindow, Popup);

  // The window that had the focus is gone by the time the popup closes.
  GUI_WINDOW *Other = CreateWindow(0x62, parent_, 10, 50, 100, 30, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                   parent_class_, nullptr);
  SetFocus(Other);
  // The height passed in is a limit: ten rows need less than 400 here, so the popup is made only
  // as tall as its items.
  Popup = CreatePopupList(0x61, Owner, 0, 30, 100, 400, Items.data(), 10, 2, FALSE);
  ASSERT_NE(Popup, nullptr);
  EXPECT_EQ(Popup->Rect.Bottom - Popup->Rect.Top, ScaleY(25) * 10 + 2);  // all fit
  // Other had the focus when the popup opened and Owner is its owner window. Both go first, so the
  // popup holds references to two windows that no longer exist.
  DestroyWindow(Other);
  DestroyWindow(Owner);
  Drain();
  // The owner reference must be cleared when that window dies, so that closing the popup has no
  // dead window to reach.
  EXPECT_EQ(ListBoxDataOf(Popup)->Owner, nullptr);
  DestroyWindow(Popup);
  Drain();
  EXPECT_FALSE(IsWindowAlive(Popup));
  // Either outcome is accepted, no focus or a live window; what must not happen is focus on the
  // destroyed one.
  EXPECT_TRUE(gFocusWindow == nullptr || IsWindowAlive(gFocusWindow));
}

TEST_F(ListBoxTest, CheckListTogglesTheCheckedBit) {
  UINT64 Items[3] = {1, 2, 3};
  // Row 0 carries other bits, 0x5, which must survive the toggle, and row 2 starts checked so that
  // selecting it clears the bit.
  UINT64 Flags[3] = {0x5, 0, GUI_LIST_ITEM_CHECKED};
  GUI_WINDOW *List = CreateCheckList(0x70, parent_, 0, 0, 200, 120, Items, 3, Flags);
  ASSERT_NE(List, nullptr);
  SendMessage(List, GUI_MSG_LIST_SELECT, 0, 0);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM_FLAGS, 0, 0), 0x5 | GUI_LIST_ITEM_CHECKED);
  SendMessage(List, GUI_MSG_LIST_SELECT, 2, 0);
  EXPECT_EQ(SendMessage(List, GUI_MSG_LIST_GET_ITEM_FLAGS, 2, 0), 0u);
  Drain();
  int Changes = 0;
  for (const ParentRecord &R : got_)
    if (R.Message == GUI_MSG_LIST_ITEM_FLAGS_CHANGED) Changes++;
  // Two selects toggled two rows, one on and one off, and each gives one notice.
  EXPECT_EQ(Changes, 2);
}

// The selected, checked row of a check list shows the newer themes' check image only with a
// theme whose id is above 30 (the theme's id, whatever the instance's address).
TEST_F(ListBoxTest, CheckListImageFollowsTheThemeId) {
  // Four distinct solid colours let a single screen pixel tell which image was drawn.
  constexpr GUI_COLOUR kUnchecked = 0xFF102030, kChecked = 0xFF00C000, kNewChecked = 0xFFC00000, kNewUnchecked = 0xFF0000C0;
  // One id on each side of the limit of 30.
  for (uint32_t ThemeId : {20u, 41u}) {
    SCOPED_TRACE(ThemeId);
    host::ThemePlugin Theme(host::ThemePluginConfig{ThemeId});
    host::ImagePackageBuilder Images;
    std::map<uint32_t, UINTN> Index;
    UINTN N = 0;
    for (auto [Id, Colour] : {std::pair{828u, kUnchecked}, {830u, kChecked}, {831u, kNewChecked}, {832u, kNewUnchecked}}) {
      Images.Png(host::SolidPng(16, 16, Colour));
      // Images are numbered from 1 in the order they are added: 828 becomes 1 and 832 becomes 4,
      // and the last argument of SetPackageList is then 5.
      Index[Id] = ++N;
    }
    Images.End();
    Theme.SetPackageList(host::BuildPackageList({Images.Build()}), Index, (uint32_t)N + 1);
    ASSERT_EQ(Theme.Install(boot_->BootServices()), EFI_SUCCESS);
    ASSERT_EQ(ChooseThemePlugins(ThemeId, [] { return EFI_SUCCESS; }), EFI_SUCCESS);
    UINT64 Items[2] = {1, 2};
    UINT64 Flags[2] = {0, 0};
    GUI_WINDOW *List = CreateCheckList(0x71, parent_, 0, 0, 200, 120, Items, 2, Flags);
    ASSERT_NE(List, nullptr);
    SendMessage(List, GUI_MSG_LIST_SELECT, 0, 0);  // selects and checks row 0
    Drain();
    RedrawWindow(List);
    Drain();
    EXPECT_EQ(ScreenColour(Display(), 12, List->Rect.Top + 6), ThemeId > 30 ? kNewChecked : kChecked);  // row 0's box
    DestroyWindow(List);
    Drain();
    // The plug-in and the choice made from it are dropped before the next pass, so theme 41 is not
    // judged with theme 20's images.
    Theme.Detach();
    ForgetThemePlugins();
  }
}

TEST_F(ListBoxTest, ScrollBarClampsIgnoresStepZeroAndReportsOncePerBatch) {
  // Value 90, range 0 to 100, line step 5, page 20.
  GUI_SCROLL_BAR_DATA Init = {90, 0, 100, 5, 20, {}, 1, {}, 0, 0, 0, 0, 0, 0};
  GUI_WINDOW *Bar = CreateScrollBar(0x80, parent_, 0, 0, 200, &Init);
  ASSERT_NE(Bar, nullptr);
  EXPECT_EQ(Init.EndArrowImage, 3702u);  // the image ids are filled into the caller's record
  GUI_SCROLL_BAR_DATA *Data = (GUI_SCROLL_BAR_DATA *)GetWindowClassData(Bar, GUI_CLASS_SCROLL_BAR);
  Drain();
  // Drops what creating the bar sent, so that only the arrow commands are counted.
  got_.clear();
  // Steps of 5 give 95, then 100, and the last two are clamped at Max. All four are sent before
  // the queue is drained, so the parent gets one report, with the final value 100.
  for (int i = 0; i < 4; i++) SendMessage(Bar, GUI_MSG_COMMAND, GUI_SCROLL_END_ARROW_ID, 0);
  EXPECT_EQ(Data->Value, 100);
  Drain();
  int Reports = 0;
  for (const ParentRecord &R : got_)
    if (R.Message == GUI_MSG_CHILD_VALUE_CHANGED && R.Param1 == 0x80) {
      Reports++;
      EXPECT_EQ(R.Param2, 100u);
    }
  EXPECT_EQ(Reports, 1);
  got_.clear();
  SendMessage(Bar, GUI_MSG_COMMAND, GUI_SCROLL_END_ARROW_ID, 0);  // at Max
  // At Max the end arrow changes nothing, and with a step of zero the start arrow cannot move
  // either, so neither may report.
  Data->LineStep = 0;
  SendMessage(Bar, GUI_MSG_COMMAND, GUI_SCROLL_START_ARROW_ID, 0);
  Drain();
  EXPECT_EQ(Data->Value, 100);
  EXPECT_FALSE(Got(GUI_MSG_CHILD_VALUE_CHANGED, 0x80));
  // Refused are a minimum above the maximum and a last argument of zero.
  EXPECT_EQ(SetScrollRange(Bar, 5, 3, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SetScrollRange(Bar, 0, 10, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SetScrollRange(Bar, 4, 10, 2), EFI_SUCCESS);
  // A new range puts the value at its minimum: 100 becomes 4, not the nearer bound 10.
  EXPECT_EQ(Data->Value, 4);
}

TEST_F(ListBoxTest, ThumbDragClampsAndAShortTrackGivesMin) {
  // The track runs from y 20 to 120 and the values from 10 to 60. Position 70 is halfway, so 10 +
  // 50 * 50 / 100 = 35; positions off the track take the nearer end.
  GUI_SCROLL_BAR_DATA Data = {0, 10, 60, 1, 5, {0, 20, 16, 120}, 1, {}, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ScrollValueAt(&Data, 20), 10);
  EXPECT_EQ(ScrollValueAt(&Data, 70), 35);
  EXPECT_EQ(ScrollValueAt(&Data, -500), 10);
  EXPECT_EQ(ScrollValueAt(&Data, 5000), 60);
  // Top equals bottom, so there is no length to divide by, and the minimum is the answer.
  Data.Track = {0, 40, 16, 40};  // a bar too short for a track
  EXPECT_EQ(ScrollValueAt(&Data, 40), 10);
}

TEST_F(ListBoxTest, DraggingTheThumbPastTheTrackClampsAndReportsOnce) {
  GUI_SCROLL_BAR_DATA Init = {50, 0, 100, 1, 10, {}, 1, {}, 0, 0, 0, 0, 0, 0};
  GUI_WINDOW *Bar = CreateScrollBar(0x81, parent_, 0, 0, 300, &Init);
  ASSERT_NE(Bar, nullptr);
  GUI_SCROLL_BAR_DATA *Data = (GUI_SCROLL_BAR_DATA *)GetWindowClassData(Bar, GUI_CLASS_SCROLL_BAR);
  GUI_WINDOW *Thumb = FindChild(Bar, GUI_SCROLL_THUMB_ID);
  ASSERT_NE(Thumb, nullptr);
  Drain();
  got_.clear();
  // The first drag goes from 50 to 100 and the second from there down to 0, so both ends are tried
  // on one bar.
  for (INT32 Target : {5000, -5000}) {
    SCOPED_TRACE(Target);
    SendMessage(Thumb, GUI_MSG_BUTTON1_DOWN, 1, 1);
    EXPECT_EQ(gCaptureWindow, Thumb);
    // Four moves of 1250 pixels, up or down, each go well past a bar 300 high. The cast through
    // INT64 keeps the sign of an upward move. Nothing is drained in between, which is why one
    // report is expected for the whole drag.
    for (INT32 Step = 1; Step <= 4; Step++) SendMessage(Thumb, GUI_MSG_MOUSE_MOVE, 8, (UINT64)(INT64)(Target / 4));
    SendMessage(Thumb, GUI_MSG_BUTTON1_UP, 8, 0);
    Drain();
    EXPECT_EQ(Data->Value, Target > 0 ? 100 : 0);
    const INT32 Centre = Thumb->Rect.Top + (Thumb->Rect.Bottom - Thumb->Rect.Top) / 2;
    EXPECT_EQ(Centre, Target > 0 ? Data->Track.Bottom : Data->Track.Top);  // the thumb stays on the track
    int Reports = 0;
    for (const ParentRecord &R : got_) Reports += R.Message == GUI_MSG_CHILD_VALUE_CHANGED && R.Param1 == 0x81;
    EXPECT_EQ(Reports, 1);
    got_.clear();
  }
}

TEST_F(ListBoxTest, ValueBarGeometryAndRangeRefusal) {
  GUI_WINDOW *Bar = CreateValueBar(0x90, parent_, 0, 0, 200, 20);
  ASSERT_NE(Bar, nullptr);
  // Value 100 is halfway between 50 and 150, so half of the 200-pixel box is filled and the right
  // edge is 100.
  EXPECT_EQ(SendMessage(Bar, GUI_MSG_VALUE_BAR_SET_RANGE, 50, 150), 0u);
  EXPECT_EQ(SendMessage(Bar, GUI_MSG_VALUE_BAR_SET_VALUE, 100, 0), 0u);
  Drain();
  GUI_VALUE_BAR_DATA *Data = (GUI_VALUE_BAR_DATA *)GetWindowClassData(Bar, GUI_CLASS_VALUE_BAR);
  GUI_RECT Box = {0, 0, 200, 20};
  EXPECT_EQ(ValueBarFill(Data, &Box).Right, 100);
  EXPECT_EQ(SendMessage(Bar, GUI_MSG_VALUE_BAR_SET_RANGE, 10, 10), EFI_INVALID_PARAMETER);
  // The refused empty range must leave the old one in force; 151 is then refused against the old
  // maximum of 150.
  EXPECT_EQ(Data->Min, 50);
  EXPECT_EQ(SendMessage(Bar, GUI_MSG_VALUE_BAR_SET_VALUE, 151, 0), EFI_INVALID_PARAMETER);
  Data->Vertical = 1;
  // A vertical bar fills from the bottom: half of 20 leaves the top of the fill at 10.
  EXPECT_EQ(ValueBarFill(Data, &Box).Top, 10);
  SendMessage(Bar, GUI_MSG_VALUE_BAR_SET_VALUE, 150, 0);
  Drain();
  EXPECT_EQ(Bar->UserData, 1u);  // reached Max
}

}  // namespace
}  // namespace setup_gui_test
