// The button base class: clicks reach the parent only from an enabled button, double-click
// mode, Enter and Space, the pointer capture given back on release and on disable, the
// cached text copy, checked flag and frame setter.
#include <gtest/gtest.h>

#include <vector>

#include "setup_gui/gui_button.h"
#include "toolkit/button.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/pointer.h"
#include "toolkit/skins.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Drives a button through window messages and watches what its parent window gets. The fixture
// registers ParentProc as a dynamic class, makes the parent from it and puts the button inside.
// ParentProc logs command messages in gParentGot, and the tests read that log once Drain has run.
// Pressed state, capture and skins are read straight from the window, gCaptureWindow and the skin
// table. The skin setter test leaves the button aside and calls DefWindowProc on the parent
// itself.
UINT16 gParentClass;
// It outlives a single test, so SetUp has to empty it.
std::vector<std::pair<UINT64, UINT64>> gParentGot;  // (message, param1)

UINT64 EFIAPI ParentProc(GUI_MESSAGE *Message) {
  // Other messages stay out of the log, so the size checks count commands alone.
  if (Message->Message == GUI_MSG_COMMAND || Message->Message == GUI_MSG_COMMAND_DBLCLK)
    gParentGot.push_back({Message->Message, Message->Param1});
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

class ButtonTest : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    ASSERT_EQ(RegisterButtonClasses(), EFI_SUCCESS);
    gParentClass = 0;
    // Fills gParentClass, so it must come before the parent is created with that class.
    ASSERT_EQ(RegisterDynamicClass(ParentProc, GUI_CLASS_BASE, 0, &gParentClass), EFI_SUCCESS);
    ASSERT_EQ(AllocateSkinTable(), EFI_SUCCESS);
    CreateRoot();
    parent_ = CreateWindow(7, gRootWindow, 0, 0, 300, 200, 0, GUI_WINDOW_FLAG_VISIBLE, gParentClass, nullptr);
    // The id 0x42 is what the parent later finds in Param1 of a command.
    button_ = CreateWindow(0x42, parent_, 10, 10, 100, 30, (GUI_TEXT_REF)(UINTN)u"Save",
                           GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_BUTTON, nullptr);
    ASSERT_NE(button_, nullptr);
    // Drain first, then clear: anything that creating the windows left in the queue is logged
    // before the log is emptied.
    Drain();
    gParentGot.clear();
  }
  // A full press and release. It drains as well, so callers can check the log right away.
  void Click() {
    SendMessage(button_, GUI_MSG_BUTTON1_DOWN, 0, 0);
    SendMessage(button_, GUI_MSG_BUTTON1_UP, 0, 0);
    Drain();
  }
  GUI_WINDOW *parent_ = nullptr;
  GUI_WINDOW *button_ = nullptr;
};

TEST_F(ButtonTest, ClickReachesTheParentAndCaptureReturns) {
  // With the parent holding the capture beforehand, the release must hand it back to that window;
  // merely clearing it would fail the check below.
  GUI_WINDOW *before = SetCapture(parent_);
  SendMessage(button_, GUI_MSG_BUTTON1_DOWN, 0, 0);
  EXPECT_EQ(gCaptureWindow, button_);
  EXPECT_NE(button_->Flags & GUI_WINDOW_FLAG_PRESSED, 0u);
  SendMessage(button_, GUI_MSG_BUTTON1_UP, 0, 0);
  Drain();
  EXPECT_EQ(gCaptureWindow, parent_);
  EXPECT_EQ(button_->Flags & GUI_WINDOW_FLAG_PRESSED, 0u);
  ASSERT_EQ(gParentGot.size(), 1u);
  EXPECT_EQ(gParentGot[0], std::make_pair(GUI_MSG_COMMAND, (UINT64)0x42));
  SetCapture(before);
}

TEST_F(ButtonTest, DisabledButtonSendsNothingAndDisablingReleasesTheCapture) {
  SendMessage(button_, GUI_MSG_BUTTON1_DOWN, 0, 0);
  ASSERT_EQ(gCaptureWindow, button_);
  // Disabled between press and release: no button-up comes, so disabling alone has to drop the
  // pressed flag and the capture.
  EnableWindow(button_, FALSE);
  EXPECT_EQ(gCaptureWindow, nullptr);
  EXPECT_EQ(button_->Flags & GUI_WINDOW_FLAG_PRESSED, 0u);
  // The log must stay empty after both the interrupted press and this complete click.
  Click();
  EXPECT_TRUE(gParentGot.empty());
  EXPECT_EQ(gCaptureWindow, nullptr);
}

TEST_F(ButtonTest, DoubleClickModeAndKeys) {
  EXPECT_EQ(SendMessage(button_, GUI_MSG_SET_DBLCLK_MODE, 1, 0), 0u);
  Click();
  EXPECT_TRUE(gParentGot.empty());  // a single click says nothing
  SendMessage(button_, GUI_MSG_BUTTON1_DBLCLK, 0, 0);
  SendMessage(button_, GUI_MSG_KEY, 13, 0);  // Enter
  Drain();
  // One entry from the double click and one from Enter; the single click before them added none.
  ASSERT_EQ(gParentGot.size(), 2u);
  EXPECT_EQ(gParentGot[0].first, GUI_MSG_COMMAND_DBLCLK);
  EXPECT_EQ(gParentGot[1].first, GUI_MSG_COMMAND_DBLCLK);
  SendMessage(button_, GUI_MSG_SET_DBLCLK_MODE, 0, 0);
  SendMessage(button_, GUI_MSG_KEY, 32, 0);  // Space
  SendMessage(button_, GUI_MSG_KEY, 'x', 0);
  Drain();
  // Space and 'x' together add one entry, 2 to 3, so the letter sends no command.
  ASSERT_EQ(gParentGot.size(), 3u);
  EXPECT_EQ(gParentGot[2].first, GUI_MSG_COMMAND);
}

TEST_F(ButtonTest, TextCopyCheckedFlagAndFrame) {
  EXPECT_EQ(button_->Text, 0u);  // only the copy remains
  CHAR16 text[8] = {};
  // Param2 counts characters including the terminator: 3 leaves room for "Sa" and the null.
  EXPECT_EQ(SendMessage(button_, GUI_MSG_GET_TEXT, (UINT64)(UINTN)text, 3), 0u);
  EXPECT_EQ(std::u16string(text), u"Sa");
  SendMessage(button_, GUI_MSG_SET_CHECKED, 1, 0);
  EXPECT_EQ(SendMessage(button_, GUI_MSG_GET_CHECKED, 0, 0), 1u);
  SendMessage(button_, GUI_MSG_SET_CHECKED, 0, 0);
  EXPECT_EQ(SendMessage(button_, GUI_MSG_GET_CHECKED, 0, 0), 0u);
  EXPECT_EQ(SendMessage3(button_, GUI_MSG_SET_FRAME, 6, 3, 0xFF00FF00), 0u);
  // Each state holds a skin index, which GetSkin resolves; colour and width must have reached them
  // all.
  for (UINT32 s = 0; s < GUI_SKIN_STATE_COUNT; s++) {
    const GUI_SKIN *frame = GetSkin(button_->StateSkins[s].FrameSkin);
    EXPECT_EQ(frame->Colour, 0xFF00FF00u);
    EXPECT_EQ(frame->Param, 3u);
  }
}

// The skin setters every window takes through the default window procedure.
TEST_F(ButtonTest, SkinSettersOfTheDefaultProcedure) {
  // Builds the message by hand and calls the default procedure directly, so ParentProc takes no
  // part.
  auto send = [&](UINT64 msg, UINT64 p1, UINT64 p2, UINT64 p3 = 0) {
    GUI_MESSAGE m = {parent_, msg, p1, p2, p3, 0, 0, GUI_RESULT_NOT_HANDLED};
    DefWindowProc(&m);
    return m.Result;
  };
  send(1540, GUI_SKIN_STATE_ALL, 0xFFFF0000);  // text colour in every state
  UINT16 red = parent_->StateSkins[0].TextSkin;
  EXPECT_NE(red, 0);
  for (UINT32 s = 0; s < GUI_SKIN_STATE_COUNT; s++) EXPECT_EQ(parent_->StateSkins[s].TextSkin, red);
  EXPECT_EQ(GetSkin(red)->Colour, 0xFFFF0000u);
  // The index travels in the upper 32 bits of Param2, the colour in the lower: 7ULL << 32 has
  // colour 0 and index 7. State 1 must keep the red skin.
  send(1540, 2, 7ULL << 32);  // a raw index for the hover state
  EXPECT_EQ(parent_->StateSkins[2].TextSkin, 7);
  EXPECT_EQ(parent_->StateSkins[1].TextSkin, red);
  // This message takes the index unshifted, so 9 arrives as 9.
  send(640, 3, 9);
  EXPECT_EQ(parent_->StateSkins[3].TextSkin, 9);
  send(1545, GUI_SKIN_STATE_ALL, 2, 0xFF0000FF);
  EXPECT_EQ(GetSkin(parent_->StateSkins[4].FrameSkin)->Param, 2u);
  send(1545, GUI_SKIN_STATE_ALL, 0, 0xFF0000FF);  // width 0: no frame at all
  EXPECT_EQ(parent_->StateSkins[4].FrameSkin, 0);
  // Index and colour are both 0 here, unlike the 7ULL << 32 case, whose colour is 0 too but which
  // still names a skin.
  send(1540, 0, 0);  // colour 0: the slot is emptied
  EXPECT_EQ(parent_->StateSkins[0].TextSkin, 0);
  // GUI_MSG_SET_FONT: size Param1, colour Param2.
  GUI_MESSAGE font = {parent_, GUI_MSG_SET_FONT, 30, 0xFF00FF00, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
  DefWindowProc(&font);
  EXPECT_EQ(parent_->Font.Size, 30);
  EXPECT_EQ(parent_->Font.Colour, 0xFF00FF00u);
}

}  // namespace
}  // namespace setup_gui_test
