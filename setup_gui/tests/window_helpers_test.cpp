// The window-procedure helpers: a class over its own data paints through its painter, a
// window without that data goes to the parent class untouched, and focus or hover changes
// repaint the window while other messages do not.
#include "toolkit/window_helpers.h"

#include "toolkit/message.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

constexpr UINT16 kHelperClass = 62;
constexpr UINT16 kPlainClass = 63;
constexpr UINT64 kProbe = 0x9A51;

struct HELPER_DATA {
  GUI_COLOUR Colour;
  UINT32 Paints;
  UINT32 Probes;
};

HELPER_DATA *HelperData(GUI_WINDOW *Window) {
  return IsWindowOfClass(Window, kHelperClass) ? (HELPER_DATA *)GetWindowClassData(Window, kHelperClass) : nullptr;
}

VOID PaintHelper(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  HELPER_DATA *Data = HelperData(Window);
  Data->Paints++;
  FillClip(*Pc, Data->Colour);
}

UINT64 HelperWindow(GUI_MESSAGE *Message, GUI_WINDOW *, HELPER_DATA *Data) {
  if (RepaintOnHighlight(Message)) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintHelper);
    case kProbe:
      Data->Probes++;
      return AnswerWith(Message, 7);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

constexpr GUI_WINDOW_PROC HelperProc = WindowDataProc<HELPER_DATA, HelperData, HelperWindow>;

class WindowHelpersTest : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    ASSERT_EQ(RegisterClass(HelperProc, GUI_CLASS_BASE, sizeof(HELPER_DATA), kHelperClass), EFI_SUCCESS);
    ASSERT_EQ(RegisterClass(TestBaseProc, GUI_CLASS_BASE, sizeof(HELPER_DATA), kPlainClass), EFI_SUCCESS);
    ASSERT_NE(CreateRoot(), nullptr);
    window_ = CreateWindow(5, gRootWindow, 8, 6, 20, 10, 0, GUI_WINDOW_FLAG_VISIBLE, kHelperClass, nullptr);
    ASSERT_NE(window_, nullptr);
    data_ = HelperData(window_);
    ASSERT_NE(data_, nullptr);
    data_->Colour = 0xFF20A040;
    InvalidateRect(window_, nullptr, FALSE);
    Drain();
  }
  GUI_WINDOW *window_ = nullptr;
  HELPER_DATA *data_ = nullptr;
};

TEST_F(WindowHelpersTest, PainterDrawsTheWindowWithItsOwnData) {
  EXPECT_GE(data_->Paints, 1u);
  EXPECT_EQ(ScreenColour(Display(), 10, 8), 0xFF20A040u);
  EXPECT_EQ(ScreenColour(Display(), 27, 15), 0xFF20A040u);
  EXPECT_NE(ScreenColour(Display(), 28, 8), 0xFF20A040u);  // outside the window
  EXPECT_EQ(SendMessage(window_, kProbe, 0, 0), 7u);
  EXPECT_EQ(data_->Probes, 1u);
}

TEST_F(WindowHelpersTest, WindowWithoutTheClassDataPassesToTheParentClass) {
  GUI_WINDOW *Plain = CreateWindow(6, gRootWindow, 0, 0, 4, 4, 0, GUI_WINDOW_FLAG_VISIBLE, kPlainClass, nullptr);
  ASSERT_NE(Plain, nullptr);
  GUI_MESSAGE Message = {};
  Message.Window = Plain;
  Message.Message = kProbe;
  Message.Result = 0x55;
  EXPECT_EQ(HelperProc(&Message), GUI_RESULT_PASS_TO_PARENT_CLASS);
  EXPECT_EQ(Message.Result, 0x55u);  // the handler never ran
  EXPECT_EQ(data_->Probes, 0u);
}

TEST_F(WindowHelpersTest, FocusAndHoverChangesRepaintOtherMessagesDoNot) {
  struct CASE {
    UINT64 Message;
    BOOLEAN Repaints;
  };
  constexpr CASE Cases[] = {
      {GUI_MSG_FOCUS_CHANGED, TRUE}, {GUI_MSG_MOUSE_ENTER, TRUE}, {GUI_MSG_MOUSE_LEAVE, TRUE}, {kProbe, FALSE}};
  for (const CASE &C : Cases) {
    const UINT32 Before = data_->Paints;
    GUI_MESSAGE Message = {};
    Message.Window = window_;
    Message.Message = C.Message;
    EXPECT_EQ(RepaintOnHighlight(&Message), C.Repaints) << C.Message;
    Drain();
    EXPECT_EQ(data_->Paints > Before, (bool)C.Repaints) << C.Message;
  }
}

}  // namespace
}  // namespace setup_gui_test
