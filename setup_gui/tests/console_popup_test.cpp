// The console popup over the captured console: a drawn box opens it, the same box updates
// it, output without a box closes it; keys typed into it reach the engine's next console
// key read; the row history reports the bands that changed.
#include <string>

#include "dialogs_fixture.h"
#include "front_end/console_popup.h"
#include "front_end/dialog_hooks.h"
#include "library/uefi_lib.h"
#include "toolkit/captured_console.h"
#include "toolkit/console_takeover.h"
#include "toolkit/utility_scale.h"

namespace setup_gui_test {
namespace {

class ConsolePopupTest : public DialogsFixture {
 protected:
  void SetUp() override {
    DialogsFixture::SetUp();
    InstallConsolePopup();
    ResetConsoleCapture();
  }
  void TearDown() override {
    ReleaseConsole();
    CloseConsolePopup(FALSE, nullptr);
    gConsoleBoxChanged = nullptr;
    gConsoleCleared = nullptr;
    FreeConsoleRows();
    DialogsFixture::TearDown();
  }
  static void At(UINTN Column, UINTN Row, const char16_t *Text) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = &gCapturedTextOutput;
    Out->SetCursorPosition(Out, Column, Row);
    Out->OutputString(Out, (const CHAR16 *)Text);
  }
  static void DrawBox(UINTN Left, UINTN Top, const char16_t *Line) {
    At(Left, Top, u"\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510");
    At(Left, Top + 1, u"\u2502        \u2502");
    At(Left + 2, Top + 1, Line);
    At(Left, Top + 2, u"\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518");
  }
  static GUI_WINDOW *Popup() { return FindDescendant(gRootWindow, GUI_CONSOLE_POPUP_ID); }
  static std::u16string PopupText() {
    GUI_WINDOW *p = Popup();
    if (p == nullptr) return u"<none>";
    const CHAR16 *text = *(CHAR16 **)GetWindowClassData(p, gConsolePopupClassId);
    return text ? std::u16string((const char16_t *)text) : u"";
  }
};

TEST_F(ConsolePopupTest, ABoxOpensTheSameBoxUpdatesAndNoBoxCloses) {
  // Plain output opens nothing and runs nothing of the GUI.
  bool ran = false;
  Probe([&] { ran = true; });
  At(0, 0, u"POST 0x2B ... ok");
  EXPECT_EQ(Popup(), nullptr);
  EXPECT_FALSE(ran);
  Drain();
  EXPECT_TRUE(ran);

  DrawBox(20, 4, u"Reset?");
  GUI_WINDOW *first = Popup();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PopupText(), u"Reset?");
  EXPECT_EQ(gFocusWindow, first);
  At(22, 5, u"Sure? ");
  EXPECT_EQ(Popup(), first);  // updated, not made again
  EXPECT_EQ(PopupText(), u"Sure?");
  // The engine clears the screen and writes text without a box: the popup goes.
  gCapturedTextOutput.ClearScreen(&gCapturedTextOutput);
  At(0, 0, u"\u2500 done");
  EXPECT_EQ(Popup(), nullptr);
  // A new box after that is a new popup.
  DrawBox(2, 2, u"Again");
  EXPECT_NE(Popup(), nullptr);
  EXPECT_EQ(PopupText(), u"Again");
}

TEST_F(ConsolePopupTest, KeysTypedIntoThePopupReachTheEnginesKeyRead) {
  ASSERT_EQ(TakeOverConsole(), EFI_SUCCESS);
  DrawBox(20, 4, u"Y/N?");
  ASSERT_NE(Popup(), nullptr);
  Type(u'y');
  EFI_INPUT_KEY key = {};
  // The read runs the GUI, which hands the typed key to the popup and on to the reader.
  EFI_STATUS status = EFI_NOT_READY;
  for (int tries = 0; tries < 8 && status == EFI_NOT_READY; tries++) status = gST->ConIn->ReadKeyStroke(gST->ConIn, &key);
  ASSERT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'y');
  EXPECT_EQ(gST->ConIn->ReadKeyStroke(gST->ConIn, &key), EFI_NOT_READY);
}

TEST_F(ConsolePopupTest, AForeignKeyReadWithAModalQuitPendingLeavesTheQuitToItsLoop) {
  ASSERT_EQ(TakeOverConsole(), EFI_SUCCESS);
  EFI_STATUS read = EFI_SUCCESS;
  Probe([&] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    ASSERT_NE(box, nullptr);
    PostMessage(box, GUI_MSG_COMMAND, GUI_MSGBOX_BUTTON_ID + 2, 0);  // "Yes": the box goes, its quit is posted
    EFI_INPUT_KEY key;
    read = gST->ConIn->ReadKeyStroke(gST->ConIn, &key);  // runs the GUI from inside this message
  });
  // The box's loop still ends on its own quit (the watchdog would close it otherwise).
  EXPECT_EQ(MessageBox((GUI_TEXT_REF)(UINTN)u"Sure?", 0, 0x20), GUI_MSGBOX_YES);
  EXPECT_EQ(read, EFI_NOT_READY);
  EXPECT_EQ(gModalWindow, nullptr);
}

TEST_F(ConsolePopupTest, ChangedRowsGiveOneBandPerRun) {
  ASSERT_EQ(AllocateConsoleRows(), EFI_SUCCESS);
  gConsoleLayout = {10, 100, 31, 1380, 0};
  GUI_RECT bands[8];
  EXPECT_EQ(ConsoleChangedBands(bands, 8), 0u);
  for (int i = 0; i < 130; i++) ConsoleRowText(7)[i] = ConsoleRowText(9)[i] = u'x';
  EXPECT_EQ(ConsoleChangedBands(bands, 8), 2u);
  ConsoleRowText(2)[0] = u'A';
  ConsoleRow(3)->Key = 5;
  ConsoleRowText(7)[126] = u'B';  // the last compared character
  ConsoleRowText(9)[127] = u'C';  // beyond the compared text: no change
  ASSERT_EQ(ConsoleChangedBands(bands, 8), 2u);
  EXPECT_EQ(bands[0].Top, ScaleY(2 * 31 - 2) + 100);
  EXPECT_EQ(bands[0].Bottom - bands[0].Top, ScaleY(2 * 31 + 2));
  EXPECT_EQ(bands[0].Left, 10);
  EXPECT_EQ(bands[0].Right - bands[0].Left, ScaleX(1380));
  EXPECT_EQ(bands[1].Top, ScaleY(7 * 31 - 2) + 100);
  EXPECT_EQ(ConsoleChangedBands(bands, 8), 0u);  // the current copy became the previous one
  // Clearing the console resets the rows: the ones changed before differ again.
  ResetConsoleRows();
  EXPECT_EQ(ConsoleRow(3)->Key, 0u);
  EXPECT_EQ(ConsoleRow(3)->Count, 10);
  EXPECT_EQ(ConsoleChangedBands(bands, 1), 1u);  // never more than asked for
  EXPECT_EQ(ConsoleRow(70), nullptr);
}

}  // namespace
}  // namespace setup_gui_test
