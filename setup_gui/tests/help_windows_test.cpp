// The hot-key legend's rows over the screen mode and the engine's values, its key texts,
// the language chooser's grid and choice for seven languages, and the credits against the
// libraries the program links.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "front_end/help_windows.h"
#include "front_end/session.h"
#include "front_end/value_popups.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/dialogs.h"
#include "toolkit/group_box.h"
#include "toolkit/message_loop.h"
#include "toolkit/window_class.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class HelpWindowsTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The legend and the credits sit on the dialog base.
    ASSERT_EQ(RegisterClass(DialogProc, GUI_CLASS_BASE, sizeof(GUI_DIALOG_DATA), GUI_CLASS_DIALOG), EFI_SUCCESS);
  }
  void TearDown() override {
    gAdvancedFrame = nullptr;
    EngineFixture::TearDown();
  }
  std::vector<std::u16string> ShownDescriptions() {
    UINTN Indexes[LEGEND_ENTRY_COUNT];
    UINTN Count = ListShownLegendEntries(Indexes);
    std::vector<std::u16string> Out;
    for (UINTN i = 0; i < Count; i++) Out.push_back((const char16_t *)gHotkeyLegend[Indexes[i]].Description);
    return Out;
  }
};

TEST_F(HelpWindowsTest, LegendRowsFollowModeAndHostValues) {
  GUI_WINDOW *Root = CreateRoot();
  GUI_WINDOW *Frame = CreateWindow(0xA1000000, Root, 0, 0, 10, 10, 0, 0, GUI_CLASS_BASE, nullptr);
  ASSERT_NE(Frame, nullptr);
  gAdvancedFrame = Frame;
  const std::vector<std::u16string> kEasy = {u"Select", u"Move Cursor", u"Move Cursor Sequentially", u"Help",
                                             u"Advanced Mode", u"Save Profile", u"Load Profile",
                                             u"Previous Values"};
  const std::vector<std::u16string> kEasyTail = {u"Optimized Defaults", u"Korvo (BIOS Update Tool)", u"Save/Exit"};
  const std::vector<std::u16string> kAdvanced = {u"Select",        u"Select Screen", u"Select Item",
                                                 u"Page Up / Page Down", u"Select", u"Change Opt.",
                                                 u"Help",          u"Easy Mode",     u"Save Profile",
                                                 u"Load Profile",  u"Previous Values"};
  auto Join = [](std::vector<std::u16string> a, const std::vector<std::u16string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::u16string> kEnd = {u"Print Screen (FAT16/32 Format Only)"};
  const struct {
    const char *what;
    bool advanced;
    UINTN favorites, vimbo, fan, spd;
    std::vector<std::u16string> shown;
  } kCases[] = {
      {"easy, nothing on", false, 0, 0, 0, 0, Join(Join(Join(kEasy, kEasyTail), kEnd), {u"Exit"})},
      {"advanced, nothing on", true, 0, 0, 0, 0, Join(Join(Join(kAdvanced, kEasyTail), kEnd), {u"Exit"})},
      {"easy, all on", false, 1, 1, 1, 1,
       Join(Join(Join(Join(kEasy, {u"Aerix 6"}), kEasyTail), {u"Go to Favorites Page", u"Go to Vimbo Page"}),
            Join(kEnd, {u"SPD Info", u"Exit"}))},
      {"advanced, all on", true, 1, 1, 1, 1,
       Join(Join(Join(Join(kAdvanced, {u"Aerix 6"}), kEasyTail),
                 {u"Go to Favorites Page", u"Add/Remove Item From Favorites List", u"Go to Vimbo Page",
                  u"Add/Remove Item From Vimbo List"}),
            Join(kEnd, {u"SPD Info", u"Exit"}))},
      // The switches show their rows only at exactly 1; the SPD value names the information
      // page (low 16 bits) and its heading (high 16 bits), so any non-zero value shows Ctrl-S.
      {"advanced, switches at 2 are not 1", true, 2, 2, 2, 0, Join(Join(Join(kAdvanced, kEasyTail), kEnd), {u"Exit"})},
      {"easy, SPD page 0x2A40 with its heading", false, 0, 0, 0, 0x01230000 | 0x2A40,
       Join(Join(Join(kEasy, kEasyTail), kEnd), {u"SPD Info", u"Exit"})},
      {"advanced, SPD value 2", true, 0, 0, 0, 2, Join(Join(Join(kAdvanced, kEasyTail), kEnd), {u"SPD Info", u"Exit"})},
  };
  for (const auto &Case : kCases) {
    SCOPED_TRACE(Case.what);
    ShowWindow(Frame, Case.advanced);
    engine_.SetValue(SETUP_VALUE_FAVORITES_ENABLED, Case.favorites);
    engine_.SetValue(SETUP_VALUE_VIMBO_PAGE, Case.vimbo);
    engine_.SetValue(SETUP_VALUE_FAN_HOTKEY, Case.fan);
    engine_.SetValue(SETUP_VALUE_SPD_INFO_PAGE, Case.spd);
    EXPECT_EQ(ShownDescriptions(), Case.shown);
  }
  EXPECT_FALSE(IsLegendEntryShown(LEGEND_ENTRY_COUNT));
}

// When the engine names the general and the advanced select key alike, the advanced legend
// shows that row once; keys named apart keep both rows.
TEST_F(HelpWindowsTest, LegendShowsARowTheEngineNamesAlikeOnce) {
  GUI_WINDOW *Root = CreateRoot();
  GUI_WINDOW *Frame = CreateWindow(0xA1000000, Root, 0, 0, 10, 10, 0, 0, GUI_CLASS_BASE, nullptr);
  ASSERT_NE(Frame, nullptr);
  gAdvancedFrame = Frame;
  engine_.SetLanguages({{"en-US", u"en-US", u"English"}});
  const struct {
    std::u16string general, advanced;
    size_t selects;
  } kCases[] = {{u"Enter", u"Enter", 1}, {u"Enter", u"Space", 2}};
  for (const auto &Case : kCases) {
    engine_.SetString(engine_.MainHiiHandle(), 0x0AF0, "en-US", Case.general);
    engine_.SetString(engine_.MainHiiHandle(), 0x0B02, "en-US", Case.advanced);
    ImportHostBindings();
    ShowWindow(Frame, TRUE);
    auto shown = ShownDescriptions();
    EXPECT_EQ((size_t)std::count(shown.begin(), shown.end(), u"Select"), Case.selects);
    ShowWindow(Frame, FALSE);
    shown = ShownDescriptions();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), u"Select"), 1);  // easy mode has one anyway
  }
}

std::vector<std::u16string> gBoxes;
std::vector<UINT32> gBoxFlags;
UINT64 RecordBox(const CHAR16 *Text, const CHAR16 *Title, UINT32 Flags) {
  gBoxes.push_back(std::u16string((const char16_t *)Title) + u"|" + (const char16_t *)Text);
  gBoxFlags.push_back(Flags);
  return 0;
}

TEST_F(HelpWindowsTest, LegendGrowsWithItsRowsAndOpensOnce) {
  GUI_WINDOW *Root = CreateRoot();
  GUI_WINDOW *Frame = CreateWindow(0xA1000000, Root, 0, 0, 10, 10, 0, 0, GUI_CLASS_BASE, nullptr);
  gAdvancedFrame = Frame;
  ASSERT_EQ(RegisterHelpWindowClasses(), EFI_SUCCESS);
  ASSERT_EQ(RegisterHelpWindowClasses(), EFI_SUCCESS);  // once is enough
  INT32 Heights[2], Widths[2], ClientHeight = 0;
  for (int on = 0; on < 2; on++) {
    for (UINTN v : {SETUP_VALUE_FAVORITES_ENABLED, SETUP_VALUE_VIMBO_PAGE, SETUP_VALUE_FAN_HOTKEY, SETUP_VALUE_SPD_INFO_PAGE})
      engine_.SetValue(v, (UINTN)on);
    ShowWindow(Frame, on == 1);
    GUI_WINDOW *Legend = CreateWindow(LEGEND_WINDOW_ID, Root, 0, 0, 100, 100, 0, GUI_WINDOW_FLAG_VISIBLE,
                                      GUI_CLASS_HOTKEY_LEGEND, nullptr);
    ASSERT_NE(Legend, nullptr);
    Heights[on] = Legend->Rect.Bottom - Legend->Rect.Top;
    Widths[on] = Legend->Rect.Right - Legend->Rect.Left;
    GUI_RECT Client;
    GetDialogClientRect(Legend, &Client);
    ClientHeight = Client.Bottom - Client.Top;
    RedrawWindow(Legend);
    DestroyWindow(Legend);
  }
  UINTN Rows[LEGEND_ENTRY_COUNT];
  // The dialog base fits the window around a client area of one row per shown entry.
  EXPECT_EQ(ClientHeight, (INT32)ListShownLegendEntries(Rows) * ScaleY(40));
  EXPECT_GT(Heights[1], Heights[0]);
  EXPECT_GE(Widths[0], ScaleX(208));  // the widest description (no fonts here) and the key column
  // A second request while one is open does nothing.
  ASSERT_TRUE(TryEnterSingleton(LEGEND_SINGLETON));
  EXPECT_EQ(OpenHotkeyLegend(), EFI_ALREADY_STARTED);
  EXPECT_EQ(FindChild(Root, LEGEND_WINDOW_ID), nullptr);
  LeaveSingleton(LEGEND_SINGLETON);
}

TEST_F(HelpWindowsTest, CreditsShowCodesAndLicences) {
  GUI_WINDOW *Root = CreateRoot();
  ASSERT_EQ(RegisterHelpWindowClasses(), EFI_SUCCESS);
  gShowMessageBox = RecordBox;
  gBoxes.clear();
  gBoxFlags.clear();
  GUI_WINDOW *Credits = CreateWindow(CREDITS_WINDOW_ID, Root, 0, 0, 100, 100, 0, GUI_WINDOW_FLAG_VISIBLE,
                                     GUI_CLASS_CREDITS_DIALOG, nullptr);
  ASSERT_NE(Credits, nullptr);
  for (UINT32 n = 0; n < CREDITS_ENTRY_COUNT; n++) {
    EXPECT_NE(FindChild(Credits, 0x7700 + n), nullptr) << n;  // the project's address as a QR code
    EXPECT_NE(FindChild(Credits, 0x7800 + n), nullptr) << n;  // its licence button
  }
  // One row per entry: the codes stand one below the other, each beside its button.
  for (UINT32 n = 0; n + 1 < CREDITS_ENTRY_COUNT; n++) {
    EXPECT_LT(FindChild(Credits, 0x7700 + n)->Rect.Bottom, FindChild(Credits, 0x7701 + n)->Rect.Top) << n;
    EXPECT_GT(FindChild(Credits, 0x7700 + n)->Rect.Left, FindChild(Credits, 0x7800 + n)->Rect.Right) << n;
  }
  SendMessage(Credits, GUI_MSG_COMMAND, 0x7802, 0);
  SendMessage(Credits, GUI_MSG_COMMAND, 0x7809, 0);  // no such entry
  gShowMessageBox = nullptr;
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].substr(0, 8), u"License|");
  EXPECT_EQ(gBoxFlags[0], 0x3C0000u);  // wrapped at 60 characters
  EXPECT_NE(gBoxes[0].find(u"Permission is hereby granted"), std::u16string::npos);
  RedrawWindow(Credits);
  DestroyWindow(Credits);
}

TEST_F(HelpWindowsTest, LegendKeyTexts) {
  engine_.SetString(engine_.MainHiiHandle(), 0x0AF0, "en-US", u"Enter");
  engine_.SetLanguages({{"en-US", u"en-US", u"English"}});
  ImportHostBindings();
  const struct {
    UINTN index;
    UINTN chars;
    std::u16string key;
  } kCases[] = {
      {0, 64, u"Enter"},          // an engine string
      {1, 64, u""},               // an image key has no text
      {2, 64, u"[TAB, S-TAB]"},   // a text key in brackets
      {5, 64, u"[S-PgUp/S-PgDn]"},
      {5, 8, u"[S-PgU]"},         // cut to the buffer
      {99, 64, u""},
  };
  for (const auto &Case : kCases) {
    CHAR16 Out[64] = {0x7777};
    FormatLegendKey(Case.index, Out, Case.chars);
    EXPECT_EQ(std::u16string((const char16_t *)Out), Case.key) << Case.index;
  }
}

TEST_F(HelpWindowsTest, SevenLanguagesMakeThreeRows) {
  std::vector<host::SetupLanguage> Languages;
  for (const char *Code : {"en-US", "de-DE", "fr-FR", "es-ES", "ja-JP", "zh-CN", "ko-KR"}) {
    Languages.push_back({Code, std::u16string(Code, Code + 5), u"x"});
  }
  engine_.SetLanguages(Languages);
  ImportHostBindings();
  const INT32 kPositions[7][2] = {{0, 25}, {195, 25}, {390, 25}, {0, 65}, {195, 65}, {390, 65}, {0, 105}};
  for (INT32 i = 0; i < 7; i++) {
    INT32 X, Y;
    LanguageButtonPosition(i, &X, &Y);
    EXPECT_EQ(X, kPositions[i][0]) << i;
    EXPECT_EQ(Y, kPositions[i][1]) << i;
  }
  // The chooser is a dialog titled "System Language", fitted around its grid; its buttons
  // stand there over its client area; choosing one tells the engine and closes it.
  GUI_WINDOW *Root = CreateRoot();
  ASSERT_EQ(RegisterHelpWindowClasses(), EFI_SUCCESS);
  EXPECT_EQ(GetParentClass(GUI_CLASS_LANGUAGE_DIALOG), GUI_CLASS_DIALOG);
  GUI_WINDOW *Chooser = CreateWindow(0x3C2000, Root, 0, 0, 600, 300, 0, GUI_WINDOW_FLAG_VISIBLE,
                                     GUI_CLASS_LANGUAGE_DIALOG, nullptr);
  ASSERT_NE(Chooser, nullptr);
  CHAR16 Title[32] = {};
  ASSERT_EQ(GetWindowText(Chooser, Title, 32), EFI_SUCCESS);
  EXPECT_EQ(std::u16string((const char16_t *)Title), u"System Language");
  GUI_RECT Client = {};
  GetDialogClientRect(Chooser, &Client);
  EXPECT_GE(Client.Right - Client.Left, 390 + 194);
  EXPECT_GE(Client.Bottom - Client.Top, LanguageGridHeight(7));
  for (INT32 i = 0; i < 7; i++) {
    GUI_WINDOW *Button = FindChild(Chooser, LANGUAGE_BUTTON_ID + (UINT32)i);
    ASSERT_NE(Button, nullptr) << i;
    EXPECT_EQ(Button->Rect.Left, Client.Left + kPositions[i][0]) << i;
    EXPECT_EQ(Button->Rect.Top, Client.Top + kPositions[i][1]) << i;
    EXPECT_EQ(Button->Rect.Right - Button->Rect.Left, 194);
    EXPECT_EQ(Button->Rect.Bottom - Button->Rect.Top, 39);
  }
  EXPECT_EQ(FindChild(Chooser, LANGUAGE_BUTTON_ID + 7), nullptr);
  // The hint follows the hovered or focused button's language and falls back to the first.
  const INT32 *Data = (const INT32 *)GetWindowClassData(Chooser, GUI_CLASS_LANGUAGE_DIALOG);  // count, current, shown
  SendMessage(Chooser, GUI_MSG_SET_TOOLTIP, 0xF80E0, 0);
  SendMessage(FindChild(Chooser, LANGUAGE_BUTTON_ID + 5), GUI_MSG_MOUSE_ENTER, 0, 0);
  PumpMessages();
  EXPECT_EQ(Data[2], 5);
  RedrawWindow(Chooser);  // paints the hint in language 5
  SendMessage(FindChild(Chooser, LANGUAGE_BUTTON_ID + 5), GUI_MSG_MOUSE_LEAVE, 0, 0);
  PumpMessages();
  EXPECT_EQ(Data[2], 0);
  GUI_WINDOW *Third = FindChild(Chooser, LANGUAGE_BUTTON_ID + 3);
  Third->Flags |= GUI_WINDOW_FLAG_FOCUSED;  // as the focus change marks it
  SendMessage(Third, GUI_MSG_FOCUS_CHANGED, 1, 0);
  PumpMessages();
  EXPECT_EQ(Data[2], 3);
  Third->Flags &= ~GUI_WINDOW_FLAG_FOCUSED;
  SendMessage(Third, GUI_MSG_FOCUS_CHANGED, 0, 0);
  PumpMessages();
  EXPECT_EQ(Data[2], 0);
  SendMessage(Chooser, GUI_MSG_COMMAND, LANGUAGE_BUTTON_ID + 4, 0);  // ends its loop, destroys itself
  DestroyWindow(Chooser);  // this fixture's base class does not serve the self-destruction
  EXPECT_EQ(LanguageGridHeight(7), 121);
  EXPECT_EQ(LanguageGridHeight(6), 81);
  EXPECT_EQ(LanguageGridHeight(1), 41);
  ChooseLanguage(6);
  ChooseLanguage(7);  // past the list: the first language
  ChooseLanguage(-1);
  std::vector<UINTN> Chosen;
  for (const auto &c : engine_.Commands())
    if (c.id == SETUP_COMMAND_SET_LANGUAGE) Chosen.push_back(c.argument);
  EXPECT_EQ(Chosen, (std::vector<UINTN>{4, 6, 0, 0}));
}

}  // namespace
}  // namespace setup_gui_test

// The credited libraries are the ones linked: a symbol of each resolves in this program.
#include <lodepng.h>
extern "C" {
int FT_Init_FreeType(void **);
bool qrcodegen_encodeText(const char *, unsigned char *, unsigned char *, int, int, int, int, bool);
void *unzOpen2_64(const void *, void *);
}

namespace setup_gui_test {
namespace {

TEST(CreditsTest, NameTheLinkedLibrariesWithTheirLicences) {
  const struct {
    const char16_t *name, *licence;
    const void *symbol;
    const char16_t *phrase;  // from the licence's own text
  } kLinked[] = {
      {u"lodepng", u"Zlib License", (const void *)&lodepng_encode_memory, u"This notice may not be removed"},
      {u"FreeType", u"FreeType License", (const void *)&FT_Init_FreeType, u"The FreeType Project"},
      {u"QR-Code-generator", u"MIT License", (const void *)&qrcodegen_encodeText, u"Permission is hereby granted"},
      {u"zlib / minizip", u"Zlib License", (const void *)&unzOpen2_64, u"Jean-loup Gailly and Mark Adler"},
  };
  ASSERT_EQ(setup_gui::CREDITS_ENTRY_COUNT, std::size(kLinked));
  for (size_t i = 0; i < std::size(kLinked); i++) {
    const setup_gui::CREDITS_ENTRY &Entry = setup_gui::gCredits[i];
    EXPECT_NE(kLinked[i].symbol, nullptr);
    EXPECT_EQ(std::u16string((const char16_t *)Entry.Name), kLinked[i].name);
    EXPECT_EQ(std::u16string((const char16_t *)Entry.LicenceName), kLinked[i].licence);
    EXPECT_EQ(std::u16string((const char16_t *)Entry.Statement), u"Not Altered");
    EXPECT_GT(std::string(Entry.Address).size(), 8u);
    std::u16string Text((const char16_t *)setup_gui::CreditsLicenceText(i));
    EXPECT_NE(Text.find(kLinked[i].phrase), std::u16string::npos) << i;
  }
  // zlib's terms follow both zlib-licensed notices.
  EXPECT_NE(std::u16string((const char16_t *)setup_gui::CreditsLicenceText(3)).find(u"Altered source versions"),
            std::u16string::npos);
  EXPECT_EQ(setup_gui::CreditsLicenceText(4), nullptr);
}

}  // namespace
}  // namespace setup_gui_test
