// The front end's connection points reach the toolkit's dialogs once they are installed:
// the root's question, text and choice boxes and the engine's popups.
#include "dialogs_fixture.h"
#include "own_strings_fixture.h"
#include "front_end/dialog_hooks.h"
#include "front_end/root_window.h"
#include "front_end/value_popups.h"

namespace setup_gui_test {
namespace {

class DialogHooksTest : public DialogsFixture {
 protected:
  void SetUp() override {
    DialogsFixture::SetUp();
    ASSERT_EQ(UseEnglishOwnStrings(engine_), EFI_SUCCESS);
    InstallDialogHooks();
  }
  void TearDown() override {
    ReleaseOwnStrings();
    gRootMessageBox = nullptr;
    gRootTextBox = nullptr;
    gRootChoiceList = nullptr;
    gShowChoiceList = nullptr;
    gShowMessageBox = nullptr;
    DialogsFixture::TearDown();
  }
  // The flag word of the box the next dialog run shows.
  void ExpectBoxFlags(UINT32 flags, CHAR16 key) {
    Probe([this, flags, key] {
      GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(((GUI_MSGBOX_DATA *)GetWindowClassData(box, GUI_CLASS_MESSAGE_BOX))->Flags, flags);
      Type(key);
    });
  }

  host::SetupEngine engine_;
};

TEST_F(DialogHooksTest, RootBoxesAnswerThroughTheMessageBox) {
  ASSERT_NE(gRootMessageBox, nullptr);
  ExpectBoxFlags(0x122, u'y');
  EXPECT_EQ(gRootMessageBox(0x33, 0x09, 0x122), 2u);  // Yes confirms
  ExpectBoxFlags(0x122, u'n');
  EXPECT_EQ(gRootMessageBox(0x33, 0x09, 0x122), 3u);
  ExpectBoxFlags(3, u'\r');
  EXPECT_EQ(gRootTextBox(u"1920x1080\n", 0x48, 3), 0u);
}

// A box titled by an easy-mode text shows that own text: the quick access panel's "Not
// support yet" box.
TEST_F(DialogHooksTest, EasyModeTitlesAreOwnTexts) {
  Probe([this] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    ASSERT_NE(box, nullptr);
    CHAR16 title[64] = {};
    GetWindowText(box, title, 64);
    EXPECT_EQ(std::u16string((const char16_t *)title), u"Quick Access");
    Type(u'\r');
  });
  EXPECT_EQ(gRootTextBox(u"Not support yet", 0xF805C, 3), 0u);
}

TEST_F(DialogHooksTest, ChoiceListsAnswerTheChosenIndex) {
  const CHAR16 *items[3] = {u"640x480", u"800x600", u"1024x768"};
  TypeScan(SCAN_DOWN);
  Type(u'\r');
  EXPECT_EQ(gRootChoiceList(0x4F, items, 3, 0), 1);
  TypeScan(SCAN_ESC);
  EXPECT_EQ(gRootChoiceList(0x4F, items, 3, 2), -1);
  EXPECT_EQ(gRootChoiceList(0x4F, items, 0, 0), -1);
  CHAR16 a[] = u"Enabled", b[] = u"Disabled";
  CHAR16 *texts[2] = {a, b};
  Type(u'\r');
  EXPECT_EQ(gShowChoiceList(u"Mode", texts, 2, 1, u"Help"), 1);
}

TEST_F(DialogHooksTest, EngineMessageBoxTurnsItsChangeListFlagIntoTheList) {
  ExpectBoxFlags(0x122, u'y');
  EXPECT_EQ(gShowMessageBox(u"Save?", u"Save & Exit", 0x22 | SETUP_HOOK_MB_CHANGE_LIST), 2u);
  // A box without buttons is ended by its caller.
  Probe([] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(((GUI_MSGBOX_DATA *)GetWindowClassData(box, GUI_CLASS_MESSAGE_BOX))->Flags, 0x60u);
    PostMessage(box, GUI_MSG_CLOSE_REQUEST, 0, 0);
  });
  EXPECT_EQ(gShowMessageBox(u"Note", u"Title", 0x60), 1u);
}

}  // namespace
}  // namespace setup_gui_test
