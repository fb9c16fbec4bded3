// The SPD information dialog over the engine's information page: the rows it reads, the
// heading row named by the engine's value, the module tabs kept across openings, and the
// "Ok" button below the table that closes it like Esc.
#include "engine_fixture.h"
#include "feature_theme.h"
#include "features/feature_windows.h"
#include "own_strings_fixture.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/button.h"
#include "toolkit/controls.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_scale.h"
#include "toolkit/focus.h"
#include "toolkit/control_common.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/text.h"
#include "toolkit/message.h"
#include "toolkit/skins.h"
#include "setup_gui/gui_controls.h"

#include <algorithm>
#include <string>
#include <vector>

namespace setup_gui_test {
namespace {

class SpdInfoDialogTest : public EngineFixture {
 protected:
  SpdInfoDialogTest() : EngineFixture(SmallScreen(1920, 1080)) {}  // design units are pixels
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(UseEnglishOwnStrings(engine_), EFI_SUCCESS);  // the Ok button's own text
    ASSERT_EQ(RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE), EFI_SUCCESS);  // closes on request
    ASSERT_EQ(AllocateSkinTable(), EFI_SUCCESS);
    ASSERT_EQ(RegisterButtonClasses(), EFI_SUCCESS);
    ASSERT_EQ(RegisterControlClasses(), EFI_SUCCESS);
    ASSERT_EQ(RegisterSpdInfoDialog(), EFI_SUCCESS);
    LoadFeatureGlyphSets();
    CreateRoot();
    engine_.AddPage(0x400, 0x100);  // page index 0 row 0 would be key 0, "no question"
  }
  // The information page of these prompts; the row at Heading (-1: none) is the heading.
  void UsePage(const std::vector<std::u16string> &prompts, int heading_row) {
    const UINT16 page_id = (UINT16)(0x500 + pages_++);
    UINT32 page = engine_.AddPage(page_id, 0x100);
    UINT16 heading = 0;
    for (size_t i = 0; i < prompts.size(); i++) {
      host::SetupQuestion q;
      q.prompt_id = engine_.NewString(engine_.MainHiiHandle(), prompts[i]);
      q.question_id = (UINT16)(0x601 + i);
      engine_.AddQuestion(page, q);
      if ((int)i == heading_row) heading = q.prompt_id;
    }
    engine_.SetValue(SETUP_VALUE_SPD_INFO_PAGE, page_id | (UINTN)heading << 16);
    ImportHostBindings();
    ImportHostTables();
  }
  void UseFourRows() {
    UsePage({u"Module Info\x7f" u"DIMM A1\x7f" u"DIMM B1", u"Size\x7f" u"16 GB\x7f" u"32 GB",
             u"Timing\x7f" u"tCL\x7f" u"tRCD", u"Clocks\x7f" u"40\\39\x7f" u"36"},
            2);
  }
  GUI_WINDOW *Open() {
    GUI_WINDOW *d = CreateWindow(0x8D00, gRootWindow, 0, 0, 800, 300, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_SPD_INFO_DIALOG, nullptr);
    Drain();
    return d;
  }
  static INT32 Width(const std::u16string &text) {
    GUI_FONT font = MakeFont(ScaleY(24), 0xFFFFFFFF);
    INT32 size[2] = {0, 0};
    EXPECT_EQ(MeasureTextWithFont((const CHAR16 *)text.c_str(), &font, size), EFI_SUCCESS);
    return size[0];
  }
  // The rightmost screen column in rows Top..Bottom (screen) that differs from the dialog's
  // body colour at its left edge: where a row's text ends.
  int InkRight(GUI_WINDOW *dialog, int top, int bottom) {
    auto at = [&](int x, int y) {
      auto p = Display().Pixel(x, y);
      return (uint32_t)p.Red << 16 | (uint32_t)p.Green << 8 | p.Blue;
    };
    const uint32_t body = at(dialog->Rect.Left + 2, top);
    int right = -1;
    for (int y = top; y < bottom; y++)
      for (int x = dialog->Rect.Left; x < dialog->Rect.Right; x++)
        if (at(x, y) != body) right = std::max(right, x);
    return right;
  }
  void TearDown() override {
    FreeStringTable();
    ResetCurrentLanguageIndex();
    EngineFixture::TearDown();
  }
  UINT16 pages_ = 0;
};

TEST_F(SpdInfoDialogTest, RowsHeadingAndTabs) {
  UseFourRows();
  GUI_WINDOW *dialog = Open();
  ASSERT_NE(dialog, nullptr);
  UINT32 rows, heading, modules, columns;
  ASSERT_TRUE(SpdInfoDialogShape(dialog, &rows, &heading, &modules, &columns));
  EXPECT_EQ(rows, 4u);
  EXPECT_EQ(heading, 2u);
  EXPECT_EQ(modules, 2u);
  EXPECT_EQ(columns, 2u);
  SendMessage(dialog, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
  EXPECT_EQ(SpdInfoSelectedModule(), 1u);
  SendMessage(dialog, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  Drain();
  EXPECT_FALSE(IsWindowAlive(dialog));
  // Opened again, it starts on the module chosen last.
  dialog = Open();
  EXPECT_EQ(SpdInfoSelectedModule(), 1u);
  SendMessage(dialog, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // wraps to the first module
  EXPECT_EQ(SpdInfoSelectedModule(), 0u);
  DestroyWindow(dialog);
}

TEST_F(SpdInfoDialogTest, OkButtonBelowTheTableCloses) {
  const struct {
    const char *how;
    bool click;  // else Enter on the focused button
  } kWays[] = {{"click", true}, {"Enter", false}};
  UseFourRows();
  for (const auto &way : kWays) {
    SCOPED_TRACE(way.how);
    GUI_WINDOW *dialog = Open();
    ASSERT_NE(dialog, nullptr);
    GUI_WINDOW *ok = FindChild(dialog, 512);
    ASSERT_NE(ok, nullptr);
    CHAR16 caption[16] = {};
    ButtonText(ok, caption, 16);
    EXPECT_EQ(std::u16string((const char16_t *)caption), u"Ok");
    // 100 x 36, centred, below the last of the four rows, with a 24-unit margin under it.
    const INT32 width = dialog->Rect.Right - dialog->Rect.Left, height = dialog->Rect.Bottom - dialog->Rect.Top;
    EXPECT_EQ(ok->Rect.Right - ok->Rect.Left, ScaleX(100));
    EXPECT_EQ(ok->Rect.Bottom - ok->Rect.Top, ScaleY(36));
    EXPECT_NEAR(ok->Rect.Left * 2 + ScaleX(100), width, 2);
    EXPECT_GE(ok->Rect.Top, ScaleY(24 + 30 * 5));
    EXPECT_NEAR(height - ok->Rect.Bottom, ScaleY(24), 2);
    if (way.click) {
      SendMessage(ok, GUI_MSG_BUTTON1_DOWN, 0, 0);
      SendMessage(ok, GUI_MSG_BUTTON1_UP, 0, 0);
    } else {
      SetFocus(ok);
      SendMessage(ok, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
    }
    Drain();
    EXPECT_FALSE(IsWindowAlive(dialog));
  }
}

TEST_F(SpdInfoDialogTest, WidthIsMeasuredFromTheContentAndCappedToTheScreen) {
  const std::u16string long_value = u"DDR5-6000 CL30-36-36-76 1.35V on-die ECC, PMIC RT5462A";
  const std::u16string cell = u"123456789ABC";
  const struct {
    const char *what;
    std::vector<std::u16string> prompts;
    int heading;
    INT32 content;  // the widest row, margins included; 0: wider than the screen
  } kCases[] = {
      {"short", {u"I\x7f" u"A", u"S\x7f" u"8"}, -1, 0},
      {"long value", {u"Info\x7f" u"A\x7f" u"B", u"Serial Number\x7f" + long_value + u"\x7f" u"x"}, -1,
       24 + Width(u"Serial Number") + 24 + Width(long_value) + 24},
      {"table", {u"Info\x7f" u"A", u"Timing\x7f" u"a\x7f" u"b\x7f" u"c", u"Clocks\x7f" + cell + u"\\2\\3"}, 1,
       24 + std::max(Width(u"Timing"), Width(u"Clocks")) + 24 + 3 * (Width(cell) + 4) - 4 + 24},
      {"too wide", {u"Info\x7f" u"A", u"Name\x7f" + long_value + long_value + long_value + long_value}, -1, 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    UsePage(c.prompts, c.heading);
    GUI_WINDOW *dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const INT32 width = dialog->Rect.Right - dialog->Rect.Left;
    if (std::string(c.what) == "short") {
      EXPECT_EQ(width, 24 + 100 + 24);  // the button with its margins
    } else if (c.content == 0) {
      EXPECT_EQ(width, 1920);
      EXPECT_EQ(dialog->Rect.Left, 0);
    } else {
      EXPECT_EQ(width, c.content);
      EXPECT_NEAR(dialog->Rect.Left * 2 + width, 1920, 1);  // centred
    }
    GUI_WINDOW *ok = FindChild(dialog, 512);
    ASSERT_NE(ok, nullptr);
    EXPECT_NEAR(ok->Rect.Left * 2 + 100, width, 1);
    if (c.content != 0) {
      // The widest row's text ends at the right margin: the value right-aligned at the value
      // column, the table's last column at the right edge.
      const int row_top = dialog->Rect.Top + 24 + 30 * ((int)c.prompts.size());
      EXPECT_NEAR(InkRight(dialog, row_top, row_top + 28), dialog->Rect.Right - 24, 2);
    }
    DestroyWindow(dialog);
    Drain();
  }
}

// The module tabs are radio group 256 right of the title: one button per module with its
// label, the remembered module chosen; a click on a tab chooses its module, Left and Right
// move the group's choice as well. More than four modules wrap in a group 9/2 tabs wide, and
// the label rows move below the tabs.
TEST_F(SpdInfoDialogTest, TabsAreARadioGroupThatChoosesTheModule) {
  UseFourRows();
  GUI_WINDOW *dialog = Open();
  ASSERT_NE(dialog, nullptr);
  GUI_WINDOW *tabs = FindChild(dialog, 256);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->UserData, 2u);
  EXPECT_GE(tabs->Rect.Left, 24 + Width(u"Module Info") + 24);
  CHAR16 label[16] = {};
  GUI_WINDOW *second = FindChild(tabs, GUI_RADIO_BUTTON_ID_BASE + 1);
  ASSERT_NE(second, nullptr);
  ButtonText(second, label, 16);
  EXPECT_EQ(std::u16string((const char16_t *)label), u"DIMM B1");
  EXPECT_EQ(tabs->Value, (UINT64)SpdInfoSelectedModule());
  SendMessage(second, GUI_MSG_BUTTON1_DOWN, 0, 0);
  SendMessage(second, GUI_MSG_BUTTON1_UP, 0, 0);
  Drain();
  EXPECT_EQ(SpdInfoSelectedModule(), 1u);
  EXPECT_EQ(tabs->Value, 1u);
  SendMessage(dialog, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
  Drain();
  EXPECT_EQ(SpdInfoSelectedModule(), 0u);
  EXPECT_EQ(tabs->Value, 0u);
  const INT32 one_row = tabs->Rect.Bottom - tabs->Rect.Top;
  DestroyWindow(dialog);
  Drain();

  UsePage({u"Info\x7f" u"A1\x7f" u"A2\x7f" u"B1\x7f" u"B2\x7f" u"C1\x7f" u"C2", u"Size\x7f" u"1\x7f" u"2\x7f" u"3\x7f" u"4\x7f" u"5\x7f" u"6"}, -1);
  dialog = Open();
  ASSERT_NE(dialog, nullptr);
  tabs = FindChild(dialog, 256);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->UserData, 6u);
  GUI_WINDOW *first = FindChild(tabs, GUI_RADIO_BUTTON_ID_BASE), *fifth = FindChild(tabs, GUI_RADIO_BUTTON_ID_BASE + 4);
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->Rect.Left, first->Rect.Left);  // four to a row
  EXPECT_GT(fifth->Rect.Top, first->Rect.Top);
  EXPECT_GT(tabs->Rect.Bottom - tabs->Rect.Top, one_row);
  // The label row starts below the tabs: its ink lies under the group.
  const int row_top = dialog->Rect.Top + tabs->Rect.Bottom;
  EXPECT_GT(InkRight(dialog, row_top, row_top + 40), dialog->Rect.Left);
  DestroyWindow(dialog);
}

// The owner's skins: 2592 sets the background, line, text and row skins (0xFFFF keeps one),
// and 2594-2597 reach every tab as the skin setters 640-643.
TEST_F(SpdInfoDialogTest, OwnersSetTheDialogsAndTheTabsSkins) {
  UseFourRows();
  GUI_WINDOW *dialog = Open();
  ASSERT_NE(dialog, nullptr);
  auto at = [&](int x, int y) {
    auto p = Display().Pixel(dialog->Rect.Left + x, dialog->Rect.Top + y);
    return 0xFF000000u | (uint32_t)p.Red << 16 | (uint32_t)p.Green << 8 | p.Blue;
  };
  const UINT16 ground = InternSkin(nullptr, 0xFF102030, 0), row_a = InternSkin(nullptr, 0xFF405060, 0),
               row_b = InternSkin(nullptr, 0xFF607080, 0), text = InternSkin(nullptr, 0xFFFFD800, 0);
  SendMessage4(dialog, 2592, ground, 0xFFFF, text, (UINT64)row_a | (UINT64)row_b << 16);
  Drain();
  EXPECT_EQ(at(4, 4), 0xFF102030u);                          // the ground around the table
  EXPECT_EQ(at(4, 84 + 10), 0xFF405060u);                    // the first label row
  EXPECT_EQ(at(4, 84 + 30 + 10), 0xFF607080u);               // the second
  // 0xFFFF leaves every skin as it was.
  SendMessage4(dialog, 2592, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF);
  Drain();
  EXPECT_EQ(at(4, 84 + 10), 0xFF405060u);
  EXPECT_EQ(at(4, 4), 0xFF102030u);
  // A tab skin setter reaches every tab.
  const UINT16 tab_text = InternSkin(nullptr, 0xFF00FF00, 0);
  SendMessage(dialog, 2594, GUI_SKIN_STATE_ALL, tab_text);
  for (UINT32 i = 0; i < 2; i++) {
    GUI_WINDOW *tab = FindChild(FindChild(dialog, 256), GUI_RADIO_BUTTON_ID_BASE + i);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(GetStateSkins(tab, 0)->TextSkin, tab_text);
    EXPECT_EQ(GetStateSkins(tab, 3)->TextSkin, tab_text);
  }
  DestroyWindow(dialog);
}

}  // namespace
}  // namespace setup_gui_test
