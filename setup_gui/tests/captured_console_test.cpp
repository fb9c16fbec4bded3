// The captured text console: text lands in its own 127 x 33 screen, boxes drawn there are
// found and handed to the popup (new, the same box again, gone), writes run nothing at a
// raised TPL, and text written before anything else exists is kept.
#include <string>
#include <vector>

#include "library/uefi_lib.h"
#include "toolkit/captured_console.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

struct BoxCall {
  GUI_CONSOLE_BOX kind;
  std::u16string text;
};
std::vector<BoxCall> gBoxCalls;

VOID RecordBox(GUI_CONSOLE_BOX Kind, const CHAR16 *Text) {
  gBoxCalls.push_back({Kind, Text ? std::u16string((const char16_t *)Text) : u""});
}

class CapturedConsoleTest : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    gBoxCalls.clear();
    gConsoleBoxChanged = RecordBox;
    ResetConsoleCapture();
  }
  void TearDown() override {
    gConsoleBoxChanged = nullptr;
    ResetConsoleCapture();
    ToolkitFixture::TearDown();
  }
  static void At(UINTN Column, UINTN Row, const char16_t *Text) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = &gCapturedTextOutput;
    Out->SetCursorPosition(Out, Column, Row);
    Out->OutputString(Out, (const CHAR16 *)Text);
  }
  // A box of double lines around two rows of text.
  static void DrawBox(UINTN Left, UINTN Top, const char16_t *First, const char16_t *Second) {
    At(Left, Top, u"\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2557");
    At(Left, Top + 1, u"\u2551        \u2551");
    At(Left + 2, Top + 1, First);
    At(Left, Top + 2, u"\u2551        \u2551");
    At(Left + 2, Top + 2, Second);
    At(Left, Top + 3, u"\u255A\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u255D");
  }
};

TEST_F(CapturedConsoleTest, ABoxOpensUpdatesAndClosesThePopup) {
  DrawBox(10, 5, u"Load", u"Yes?");
  ASSERT_FALSE(gBoxCalls.empty());  // no box until its bottom line is drawn
  EXPECT_EQ(gBoxCalls.back().kind, GUI_CONSOLE_BOX_NEW);
  EXPECT_EQ(gBoxCalls.back().text, u"Load\nYes?");
  gBoxCalls.clear();
  At(12, 6, u"Save");  // the same box, new text
  ASSERT_EQ(gBoxCalls.size(), 1u);
  EXPECT_EQ(gBoxCalls[0].kind, GUI_CONSOLE_BOX_UPDATED);
  EXPECT_EQ(gBoxCalls[0].text, u"Save\nYes?");
  gBoxCalls.clear();
  At(10, 8, u"          ");  // the bottom line goes: no box
  ASSERT_EQ(gBoxCalls.size(), 1u);
  EXPECT_EQ(gBoxCalls[0].kind, GUI_CONSOLE_BOX_NONE);
  gBoxCalls.clear();
  At(0, 0, u"plain text");  // nothing drawn with boxes since: nothing asked
  EXPECT_TRUE(gBoxCalls.empty());
}

TEST_F(CapturedConsoleTest, WritesStayOnTheScreenAndRunNothingAtARaisedTpl) {
  At(125, 32, u"xyz");  // the end of the screen stops the write
  EXPECT_EQ(ConsoleScreenCell(125, 32), L'x');
  EXPECT_EQ(ConsoleScreenCell(126, 32), L'y');
  At(200, 40, u"w");  // past the last column: the next row, past the last row: row 0
  EXPECT_EQ(ConsoleScreenCell(0, 0), L'w');
  UINTN Columns = 0, Rows = 0;
  EXPECT_EQ(gCapturedTextOutput.QueryMode(&gCapturedTextOutput, 0, &Columns, &Rows), EFI_SUCCESS);
  EXPECT_EQ(Columns * Rows, 4191u);
  EFI_TPL Old = gBS->RaiseTPL(TPL_NOTIFY);
  DrawBox(0, 10, u"a", u"b");
  gBS->RestoreTPL(Old);
  EXPECT_TRUE(gBoxCalls.empty());
  At(0, 20, u"\u2500");  // the next write at application level looks
  ASSERT_EQ(gBoxCalls.size(), 1u);
  EXPECT_EQ(gBoxCalls[0].text, u"a\nb");
}

}  // namespace
}  // namespace setup_gui_test
