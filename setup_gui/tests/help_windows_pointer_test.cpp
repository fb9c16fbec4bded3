// The help windows under the pointer in a running session (where the focus moves): the
// language chooser and the credits keep the focus on their buttons when a press lands
// beside them, and a primary click on a button acts as its Enter does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_end/help_windows.h"
#include "front_end/value_popups.h"
#include "session_fixture.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/focus.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

std::vector<std::u16string> gLicences;
UINT64 RecordLicence(const CHAR16 *Text, const CHAR16 *, UINT32) {
  gLicences.push_back((const char16_t *)Text);
  return 0;
}

class HelpWindowsPointerTest : public SessionFixture {};

// The host's left button is the toolkit's primary button 1, the right one button 0: a press
// of any of them beside the dialog's buttons leaves the focus where it was (the chooser's
// hint stays on the current language; Enter in the credits then opens a licence instead of
// closing them); a primary click on a licence button opens its licence, on a language's
// button chooses that language.
TEST_F(HelpWindowsPointerTest, PressesBesideTheButtonsKeepTheFocusAndPrimaryClicksChoose) {
  engine_->SetLanguages({{"en-US", u"en-US", u"English"}, {"de-DE", u"de-DE", u"Deutsch"}, {"fr-FR", u"fr-FR", u"Francais"}});
  StartAndEnter();
  gShowMessageBox = RecordLicence;
  gLicences.clear();
  GUI_WINDOW *Chooser = CreateWindow(0x3C2000, gRootWindow, 0, 0, 600, 300, 0, GUI_WINDOW_FLAG_VISIBLE,
                                     GUI_CLASS_LANGUAGE_DIALOG, nullptr);
  GUI_WINDOW *Credits = CreateWindow(CREDITS_WINDOW_ID, gRootWindow, 0, 0, 100, 100, 0, GUI_WINDOW_FLAG_VISIBLE,
                                     GUI_CLASS_CREDITS_DIALOG, nullptr);
  ASSERT_NE(Chooser, nullptr);
  ASSERT_NE(Credits, nullptr);
  const INT32 *Data = (const INT32 *)GetWindowClassData(Chooser, GUI_CLASS_LANGUAGE_DIALOG);  // count, current, shown
  GUI_WINDOW *Current = FindChild(Chooser, LANGUAGE_BUTTON_ID);
  GUI_WINDOW *Licence = FindChild(Credits, 0x7801);
  ASSERT_NE(Current, nullptr);
  ASSERT_NE(Licence, nullptr);
  const struct {
    const char *what;
    GUI_WINDOW *dialog, *focused;
  } kDialogs[] = {{"language chooser", Chooser, Current}, {"credits", Credits, Licence}};
  for (const auto &d : kDialogs) {
    for (UINT64 Button = 0; Button < 3; Button++) {
      SCOPED_TRACE(testing::Message() << d.what << ", button " << Button);
      SetFocus(d.focused);
      PumpMessages();
      ASSERT_EQ(GetFocus(), d.focused);
      const INT32 Shown = Data[2];
      // Low in the dialog's client area, below its buttons.
      const UINT64 Y = (UINT64)(d.dialog->Rect.Bottom - d.dialog->Rect.Top - 6);
      SendMessage(d.dialog, GUI_MSG_BUTTON0_DOWN + Button, 4, Y);
      SendMessage(d.dialog, GUI_MSG_BUTTON0_UP + Button, 4, Y);
      PumpMessages();
      EXPECT_EQ(GetFocus(), d.focused);
      EXPECT_EQ(Data[2], Shown);
    }
  }
  // Enter on the focused licence button and a primary click on it open its licence.
  SetFocus(Licence);
  SendMessage(Licence, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  PumpMessages();
  SendMessage(Licence, GUI_MSG_BUTTON1_DOWN, 2, 2);
  SendMessage(Licence, GUI_MSG_BUTTON1_UP, 2, 2);
  PumpMessages();
  ASSERT_EQ(gLicences.size(), 2u);
  EXPECT_EQ(gLicences[0], std::u16string((const char16_t *)CreditsLicenceText(1)));
  EXPECT_EQ(gLicences[1], gLicences[0]);
  EXPECT_TRUE(IsWindowAlive(Credits));
  gShowMessageBox = nullptr;
  DestroyWindow(Credits);
  // A primary click on a language's button chooses it.
  GUI_WINDOW *Third = FindChild(Chooser, LANGUAGE_BUTTON_ID + 2);
  SendMessage(Third, GUI_MSG_BUTTON1_DOWN, 2, 2);
  SendMessage(Third, GUI_MSG_BUTTON1_UP, 2, 2);
  PumpMessages();
  EXPECT_EQ(engine_->CurrentLanguageCode(), "fr-FR");
  if (IsWindowAlive(Chooser)) DestroyWindow(Chooser);
}

}  // namespace
}  // namespace setup_gui_test
