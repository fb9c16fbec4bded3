// The firmware update page as child windows on a 1920 x 1080 screen, over the flash tool
// stand-in and a USB stick: the task cards, the file browser, the progress bar and the
// reboot card shown page by page; a pointer run from the update card through a file picked
// in the browser to the flashed part and the countdown, the bar's fill seen on the screen
// while the scripted poll runs in virtual time; and the page's keys.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <memory>

#include "feature_script.h"
#include "feature_theme.h"
#include "feature_window_fixture.h"
#include "features/feature_page_common.h"
#include "own_strings_fixture.h"
#include "features/flash_page.h"
#include "features/flash_progress_bar.h"
#include "features/features_state.h"
#include "features/spd_setup_window.h"
#include "front_end/gui_state.h"
#include "toolkit/button.h"
#include "front_end/settings.h"
#include "host/console/file_volume.h"
#include "host/standins/flash_tool.h"
#include "host/standins/volume_browser.h"
#include "library/uefi_lib.h"
#include "toolkit/file_dialog.h"
#include "toolkit/focus.h"
#include "toolkit/list_box.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/text.h"

namespace setup_gui_test {
namespace {

constexpr UINT32 kUpdateCard = 0x39001000, kSaveCard = 0x39001001, kUpdateBrowser = 0x39001004;
constexpr UINT32 kSaveBrowser = 0x39001005, kBar = 0x39001008, kRebootCard = 0x39001009, kNext = 0x39500100;

class FlashPageWindowTest : public FeatureWindowFixture {
 protected:
  void SetUp() override {
    FeatureWindowFixture::SetUp();
    ASSERT_EQ(UseEnglishOwnStrings(engine_), EFI_SUCCESS);  // the page's own texts
    std::memset(&settings_, 0, sizeof(settings_));
    gSettings = &settings_;
    host::VolumeConfig stick;
    stick.pci = {{0x14, 0}};
    stick.usb = {{3, 0}};
    store_ = host::MakeMemoryStore();
    host::VolumeStore *store = store_.get();
    image_ = host::FlashTool::MakeImage(0x5A);
    ASSERT_TRUE(store->CreateFile({}, "bios.bin"));
    ASSERT_TRUE(store->Write({"bios.bin"}, 0, image_.data(), image_.size()));
    for (const char *name : {"other.zip", "b850_bios.zip", "b850_update.bin"}) ASSERT_TRUE(store->CreateFile({}, name));
    ASSERT_TRUE(store->Write({"b850_update.bin"}, 0, image_.data(), image_.size()));
    volume_ = std::make_unique<host::FileVolume>(std::move(store_), stick);
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(volume_->Install(boot_->BootServices(), &handle), EFI_SUCCESS);
    handle = nullptr;
    ASSERT_EQ(browser_.Install(boot_->BootServices(), &handle), EFI_SUCCESS);
    tool_ = std::make_unique<host::FlashTool>(machine_, true);
    std::vector<INTN> script(16, FLASH_STATE_RUNNING);
    script.push_back(FLASH_STATE_FINISHED);
    tool_->SetPollScript(script);
    engine_.SetTable(SETUP_TABLE_FLASH_TOOL, tool_->Table());
    engine_.SetString(nullptr, 136, engine_.CurrentLanguageCode(), u"b850");  // the board text of ZIP names
    engine_.SetString(nullptr, 135, engine_.CurrentLanguageCode(), u"b850_u");  // ... and of scanned images
    ASSERT_EQ(RegisterFeaturePages(), EFI_SUCCESS);
    FeatureScript::Install();  // the notices and questions answered "Ok" / "Yes"
    FeatureScript::answers = {FEATURE_ANSWER_OK, FEATURE_ANSWER_YES};
  }
  void TearDown() override {
    while (gCurrentScreen != nullptr && IsWindowAlive(gCurrentScreen)) DestroyWindow(gCurrentScreen);
    Drain();
    FeatureScript::Remove();
    browser_.Detach();
    volume_->Detach();
    gSettings = nullptr;
    FreeStringTable();
    ResetCurrentLanguageIndex();
    FeatureWindowFixture::TearDown();
  }
  GUI_WINDOW *Open() { return OpenPage(GuiSeamOpenFlashPage, FLASH_PAGE_ID); }
  bool Shown(UINT32 id) { return At(id) != nullptr && IsWindowVisible(At(id)); }
  // Virtual time passes in 20 ms steps with everything due dispatched.
  void Wait(int ms) {
    for (int t = 0; t < ms; t += 20) {
      gBS->Stall(20000);
      Drain();
    }
  }
  int BarPixels(uint32_t colour) {
    GUI_WINDOW *bar = At(kBar);
    int n = 0;
    for (int x = bar->Rect.Left; x < bar->Rect.Right; x += 4) n += Pixel(x, bar->Rect.Top + 4) == colour;
    return n;
  }

  // White text pixels in the rows of info line Line (1: the first below the page heading).
  int InfoLinePixels(int line) {
    int n = 0;
    for (int y = 160 + 36 * line; y < 160 + 36 * (line + 1); y++)
      for (int x = 80; x < 900; x++) n += Pixel(x, y) == 0xFFFFFFFFu;
    return n;
  }

  SETUP_SETTINGS settings_{};
  std::unique_ptr<host::VolumeStore> store_;
  std::unique_ptr<host::FileVolume> volume_;
  host::VolumeBrowser browser_;
  std::unique_ptr<host::FlashTool> tool_;
  std::vector<uint8_t> image_;
};

TEST_F(FlashPageWindowTest, PointerRunFromTheCardThroughTheBrowserToTheFlashedPart) {
  ASSERT_NE(Open(), nullptr);
  // The task page: both cards, no browser, no bar.
  EXPECT_TRUE(Shown(kUpdateCard));
  EXPECT_TRUE(Shown(kSaveCard));
  EXPECT_FALSE(Shown(kUpdateBrowser));
  EXPECT_FALSE(Shown(kBar));
  // The update card: the file page with the update browser (filter A) only, which offers
  // the image and the ZIP named for this board, not another board's ZIP.
  Click(kUpdateCard);
  EXPECT_FALSE(Shown(kUpdateCard));
  EXPECT_TRUE(Shown(kUpdateBrowser));
  EXPECT_FALSE(Shown(kSaveBrowser));
  std::vector<std::u16string> offered;
  GUI_WINDOW *files = FindDescendant(At(kUpdateBrowser), GUI_FILE_LIST_ID);
  ASSERT_NE(files, nullptr);
  for (INT32 i = 0; i < ListBoxDataOf(files)->Count; i++) {
    CHAR16 text[64];
    ListItemText(files, i, text, 64);
    offered.push_back((const char16_t *)text);
  }
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"b850_bios.zip", u"b850_update.bin", u"bios.bin"}));
  // The file chosen in the browser, then "next": the run page starts the update (no
  // wait for a click on this engine) and the bar fills as the scripted poll goes on.
  SendMessage(At(kUpdateBrowser), GUI_MSG_BROWSER_SET_PATH, (UINT64)(UINTN)u"A:\\bios.bin", 0);
  Drain();
  Click(kNext);
  EXPECT_TRUE(Shown(kBar));
  EXPECT_FALSE(Shown(kUpdateBrowser));
  EXPECT_EQ(SendMessage(At(kBar), GUI_MSG_PROGRESS_BAR_GET_STATE, 0, 0), 2u);
  Wait(40);
  const UINT64 value = SendMessage(At(kBar), GUI_MSG_PROGRESS_BAR_GET_VALUE, 0, 0);
  EXPECT_GT(value, 0u);
  EXPECT_LT(value, 100u);
  EXPECT_GT(BarPixels(PROGRESS_BAR_FILL), 0);   // filled from the left ...
  EXPECT_GT(BarPixels(PROGRESS_BAR_TRACK), 0);  // ... not yet to the end
  Wait(600);
  // Finished: the part holds the image, the reboot card counts down, then the restart.
  EXPECT_TRUE(Shown(kRebootCard));
  EXPECT_FALSE(Shown(kBar));
  EXPECT_EQ(tool_->Part(), image_);
  Wait(5200);
  const auto &calls = tool_->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Reboot(0)"), calls.end());
  // Nothing was asked twice and nothing skipped: the notice and the update question.
  ASSERT_EQ(FeatureScript::shown.size(), 2u);
  EXPECT_EQ(FeatureScript::shown[1].text, 0xF808Du);
}

// A run to the countdown leaves its traces in the feature pages' record (the page, what it
// showed, the card's countdown text, the value cell class); the reset gives every byte back,
// so a second session starts as the first did.
TEST_F(FlashPageWindowTest, TheResetClearsWhatTheRunLeftInTheRecord) {
  ASSERT_NE(Open(), nullptr);
  Click(kUpdateCard);
  SendMessage(At(kUpdateBrowser), GUI_MSG_BROWSER_SET_PATH, (UINT64)(UINTN)u"A:\\bios.bin", 0);
  Drain();
  Click(kNext);
  Wait(1800);
  ASSERT_TRUE(Shown(kRebootCard));
  // The card shows the countdown line the record holds.
  CHAR16 shown[64] = {};
  ButtonText(At(kRebootCard), shown, 64);
  EXPECT_EQ(std::u16string((const char16_t *)shown), std::u16string((const char16_t *)gFeaturesState.FlashCountdown));
  EXPECT_EQ(std::u16string((const char16_t *)shown).rfind(u"Reboot in ", 0), 0u);
  EXPECT_EQ(gFeaturesState.FlashWindow, page_);
  EXPECT_NE(gFeaturesState.SpdValueCellClassId, GUI_CLASS_NONE);
  DestroyWindow(page_);
  Drain();
  ResetGuiState();
  static const SETUP_FEATURES_STATE kFresh{};
  EXPECT_EQ(std::memcmp(&gFeaturesState, &kFresh, sizeof(kFresh)), 0);
  EXPECT_EQ(gSpdValueCellClassId, GUI_CLASS_NONE);
}

// Esc while the tool reads the image: the page stays until the read ends, then closes
// without starting anything; the part keeps what it held.
GUI_WINDOW *gClosingPage = nullptr;
UINT64 CloseWhileAsked(GUI_TEXT_REF text, GUI_TEXT_REF title, UINT32 flags, BOOLEAN with_status, EFI_STATUS status) {
  if (text == 0xF808D && gClosingPage != nullptr) PostMessage(gClosingPage, GUI_MSG_CLOSE_REQUEST, 0, 0);
  return FeatureScript::Message(text, title, flags, with_status, status);
}

TEST_F(FlashPageWindowTest, LeavingDuringTheImageReadClosesAfterItWithoutStarting) {
  ASSERT_NE(Open(), nullptr);
  const std::vector<uint8_t> before = tool_->Part();
  Click(kUpdateCard);
  SendMessage(At(kUpdateBrowser), GUI_MSG_BROWSER_SET_PATH, (UINT64)(UINTN)u"A:\\bios.bin", 0);
  Drain();
  gClosingPage = page_;
  gFeatureDialogs.MessageBox = CloseWhileAsked;  // Esc arrives with the update question
  Click(kNext);
  Wait(100);
  gClosingPage = nullptr;
  EXPECT_EQ(FindChild(gRootWindow, FLASH_PAGE_ID), nullptr);
  const auto &calls = tool_->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Poll=read"), calls.end());  // the read ran to its end
  for (const auto &call : calls) EXPECT_NE(call.rfind("Start", 0), 0u) << call;
  EXPECT_EQ(tool_->Part(), before);
}

// "Auto Scan": the scan list takes the browser's place and finds the images named for the
// board on the stick.
TEST_F(FlashPageWindowTest, AutoScanListsTheBoardsImages) {
  ASSERT_NE(Open(), nullptr);
  Click(kUpdateCard);
  GUI_WINDOW *toggle = At(0x39001002);
  ASSERT_NE(toggle, nullptr);
  SetWindowValue(toggle, 1);
  Drain();
  EXPECT_TRUE(Shown(0x39001003));
  EXPECT_FALSE(Shown(kUpdateBrowser));
  Wait(1000);  // the search walks the stick
  GUI_WINDOW *results = FindDescendant(At(0x39001003), GUI_FILE_RESULTS_ID);
  ASSERT_NE(results, nullptr);
  std::vector<std::u16string> found;
  for (INT32 i = 0; i < ListBoxDataOf(results)->Count; i++) {
    CHAR16 text[GUI_FILE_RESULT_CHARS];
    ListItemText(results, i, text, GUI_FILE_RESULT_CHARS);
    found.push_back((const char16_t *)text);
  }
  for (const char16_t *name : {u"b850_bios.zip", u"b850_update.bin"})
    EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << (char)name[0];
  // Another board's file is not taken from the list; this board's image goes on to the run.
  auto choose = [&](const char16_t *name) {
    auto at = std::find(found.begin(), found.end(), name);
    ASSERT_NE(at, found.end());
    SendMessage(results, GUI_MSG_LIST_SELECT, (UINT64)(at - found.begin()), 0);
    PostMessage(At(0x39001003), GUI_MSG_LIST_SEL_CHANGED, GUI_FILE_RESULTS_ID, (UINT64)(at - found.begin()));
    Drain();
  };
  std::vector<std::u16string> listed;
  for (INT32 i = 0; i < ListBoxDataOf(results)->Count; i++) {
    CHAR16 text[GUI_FILE_RESULT_CHARS];
    ListItemText(results, i, text, GUI_FILE_RESULT_CHARS);
    listed.push_back((const char16_t *)text);
  }
  found = listed;
  if (std::find(found.begin(), found.end(), u"other.zip") != found.end()) {
    choose(u"other.zip");
    EXPECT_TRUE(Shown(0x39001003));
  }
  choose(u"b850_update.bin");
  EXPECT_TRUE(Shown(kBar));
  Wait(600);
  EXPECT_EQ(tool_->Part(), image_);
}

TEST_F(FlashPageWindowTest, KeysChooseTheSaveTaskAndTheProgressBarKeepsItsRange) {
  ASSERT_NE(Open(), nullptr);
  SendMessage(page_, GUI_MSG_KEY, 's', 0);
  SendMessage(page_, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  Drain();
  EXPECT_TRUE(Shown(kSaveBrowser));
  EXPECT_FALSE(Shown(kUpdateBrowser));
  // The browser's name field has the focus: typing names the file to save into.
  ASSERT_NE(gFocusWindow, nullptr);
  EXPECT_EQ(gFocusWindow->Id, GUI_FILE_NAME_ID);
  EXPECT_EQ(gFocusWindow->Parent, At(kSaveBrowser));
  SendMessage(gFocusWindow, GUI_MSG_KEY, 8, 0);  // a key of its own: the page stays
  Drain();
  EXPECT_TRUE(Shown(kSaveBrowser));
  SetFocus(page_);
  SendMessage(page_, GUI_MSG_KEY, 8, 0);  // Backspace: back to the task page
  Drain();
  EXPECT_TRUE(Shown(kSaveCard));
  // The bar: value held to its range, an empty range refused.
  GUI_WINDOW *bar = At(kBar);
  SendMessage(bar, GUI_MSG_PROGRESS_BAR_SET_VALUE, 250, 0);
  EXPECT_EQ(SendMessage(bar, GUI_MSG_PROGRESS_BAR_GET_VALUE, 0, 0), 100u);
  EXPECT_EQ(SendMessage(bar, GUI_MSG_PROGRESS_BAR_SET_RANGE, 50, 50), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SendMessage(bar, GUI_MSG_PROGRESS_BAR_STEP, 0, 0), 100u);
}

// The task cards under a theme family show its task images: composed by the toolkit from the
// family's pieces (older families) or carried whole (the newer one).
TEST_F(FlashPageWindowTest, CurrentFlashShowsTheToolsLinesAndTheTaskPageNoArrow) {
  LoadFeatureGlyphSets();
  constexpr UINT32 title = 0x200, version = 0x201;
  engine_.SetString(engine_.MainHiiHandle(), title, "en-US", u"Korvo Flash Utility");
  engine_.SetString(engine_.MainHiiHandle(), version, "en-US", u"BIOS Version: 1.02 (12/27/2026)");
  // Without texts of the engine the lines under "Current Flash" stay empty.
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(InfoLinePixels(2), 0);
  DestroyWindow(page_);
  Drain();
  tool_->SetInfoTexts(0, {title, version});
  ASSERT_NE(Open(), nullptr);
  EXPECT_GT(InfoLinePixels(1), 100);  // the tool's title
  EXPECT_GT(InfoLinePixels(2), 100);  // the version
  EXPECT_EQ(InfoLinePixels(3), 0);
  // The task page goes on by its cards: no pager arrow; the file page has both.
  EXPECT_FALSE(Shown(kNext));
  EXPECT_FALSE(Shown(0x39500101));
  Click(kUpdateCard);
  EXPECT_TRUE(Shown(kNext));
  EXPECT_TRUE(Shown(0x39500101));
}

// The page's title is the tool's first line at opening; a tool whose first line has no text
// leaves the page "Korvo".
TEST_F(FlashPageWindowTest, PageTitleIsTheToolsFirstLine) {
  constexpr UINT32 title = 0x200, board = 0x202;
  engine_.SetString(engine_.MainHiiHandle(), title, "en-US", u"Korvo Flash Utility");
  engine_.SetString(engine_.MainHiiHandle(), board, "en-US", u"Board: B850");
  CHAR16 text[32];
  const struct {
    std::vector<UINT32> lines;
    const char16_t *shown;
  } kCases[] = {{{}, u"Korvo"}, {{title, board}, u"Korvo Flash Utility"}, {{board, title}, u"Board: B850"}, {{0x9FF}, u"Korvo"}};
  for (const auto &c : kCases) {
    SCOPED_TRACE((int)c.lines.size());
    tool_->SetInfoTexts(0, c.lines);
    ASSERT_NE(Open(), nullptr);
    ResolveText(page_->Text, text, 32);
    EXPECT_EQ(std::u16string((const char16_t *)text), c.shown);
    DestroyWindow(page_);
    Drain();
  }
}

// The page's arrows carry the ids of a pager's arrows: with a pager open under the page,
// each one's arrows move only their own pages, and the page's arrows answer themselves while
// the page holds off input.
TEST_F(FlashPageWindowTest, ArrowsMoveOnlyTheirOwnPages) {
  GUI_WINDOW *pager = CreatePager(0x39400000, (GUI_TEXT_REF)(UINTN)u"Pages", 3, 0, 0);
  ASSERT_NE(pager, nullptr);
  Drain();
  ASSERT_NE(Open(), nullptr);
  FLASH_PAGE_STATE *state = feature_page::StateOf<FLASH_PAGE_STATE>(page_);
  ASSERT_NE(state, nullptr);
  Click(kUpdateCard);
  ASSERT_EQ(state->Page, (UINT32)FLASH_PAGE_FILE);
  GUI_WINDOW *pager_next = FindChild(pager, GUI_PAGER_NEXT_ID);
  ASSERT_NE(pager_next, nullptr);
  SendMessage(pager_next, GUI_MSG_BUTTON1_DOWN, 0, 0);
  SendMessage(pager_next, GUI_MSG_BUTTON1_UP, 0, 0);
  Drain();
  EXPECT_EQ(SendMessage(pager, GUI_MSG_PAGER_GET_SELECTED, 0, 0), 1u);
  EXPECT_EQ(state->Page, (UINT32)FLASH_PAGE_FILE);
  Click(0x39500101);  // the page's back arrow
  EXPECT_EQ(state->Page, (UINT32)FLASH_PAGE_TASK);
  EXPECT_EQ(SendMessage(pager, GUI_MSG_PAGER_GET_SELECTED, 0, 0), 1u);
  // Held off: the arrow's command is answered by the page and moves nothing.
  Click(kUpdateCard);
  state->Enabled = FALSE;
  EXPECT_EQ(SendMessage(page_, GUI_MSG_COMMAND, kNext, 0), 0u);
  EXPECT_EQ(SendMessage(page_, GUI_MSG_COMMAND, 0x39500101, 0), 0u);
  EXPECT_EQ(state->Page, (UINT32)FLASH_PAGE_FILE);
  state->Enabled = TRUE;
  DestroyWindow(page_);
  Drain();
  DestroyWindow(pager);
  Drain();
}

class FlashPageThemedTest : public ThemedFeatureFixture<FlashPageWindowTest> {
 protected:
  int CardPixels(UINT32 id, uint32_t colour) {
    GUI_WINDOW *card = At(id);
    int n = 0;
    for (int y = card->Rect.Top; y < card->Rect.Bottom; y += 2)
      for (int x = card->Rect.Left; x < card->Rect.Right; x += 2) n += Pixel(x, y) == colour;
    return n;
  }
};

TEST_F(FlashPageThemedTest, TaskCardsShowTheThemesTaskImages) {
  const struct {
    host::ThemePreset preset;
    bool composed;
  } kCases[] = {{host::ThemePreset::Legacy, true}, {host::ThemePreset::Dark, true}, {host::ThemePreset::Modern, false}};
  for (const auto &c : kCases) {
    SCOPED_TRACE((int)c.preset);
    theme_.Use(boot_->BootServices(), c.preset);
    ASSERT_NE(Open(), nullptr);
    // Each card its own task's icon (scaled to the card's width), the other's not.
    EXPECT_GT(CardPixels(kUpdateCard, host::kUpdateCardColour), 2000);
    EXPECT_EQ(CardPixels(kUpdateCard, host::kSaveCardColour), 0);
    EXPECT_GT(CardPixels(kSaveCard, host::kSaveCardColour), 2000);
    EXPECT_EQ(CardPixels(kSaveCard, host::kUpdateCardColour), 0);
    EXPECT_GT(CardPixels(kUpdateCard, 0xFFFFFFFF), 100);  // the arrow
    // The composed images carry the side pieces beside the icon.
    EXPECT_EQ(CardPixels(kUpdateCard, host::kCardEdgeColour) > 0, c.composed);
    DestroyWindow(page_);
    Drain();
    theme_.Drop();
  }
}

// The progress bar: with the theme's images, the ground (3172) under the frame row (3197),
// both composed at creation, and the fill (3173) over the part done or, ready to start, over
// the whole bar; without a theme the plain colours.
TEST_F(FlashPageThemedTest, ProgressBarDrawsTheThemesBarImages) {
  constexpr UINT32 kTestBar = 0x39001F00;
  for (const bool themed : {true, false}) {
    SCOPED_TRACE(themed ? "themed" : "plain");
    if (themed) theme_.Use(boot_->BootServices(), host::ThemePreset::Legacy);
    ASSERT_NE(Open(), nullptr);
    GUI_WINDOW *bar = CreateProgressBar(kTestBar, page_, 700, 700, 500, 120);
    ASSERT_NE(bar, nullptr);
    auto seen = [&](int x, int y) {
      InvalidateRect(bar, nullptr, FALSE);
      Drain();
      return Pixel(bar->Rect.Left + x, bar->Rect.Top + y);
    };
    const uint32_t ground = themed ? host::kProgressGroundColour : PROGRESS_BAR_TRACK;
    const uint32_t fill = themed ? host::kProgressFillColour : PROGRESS_BAR_FILL;
    EXPECT_EQ(seen(250, 60), ground);
    if (themed) {
      EXPECT_EQ(seen(250, 0), host::kProgressFrameColour);  // the frame's top edge
      EXPECT_EQ(seen(0, 60), host::kProgressFrameColour);   // its left end
    }
    SendMessage(bar, GUI_MSG_PROGRESS_BAR_SET_STATE, 1, 0);
    EXPECT_EQ(seen(400, 60), themed ? fill : PROGRESS_BAR_READY);
    SendMessage(bar, GUI_MSG_PROGRESS_BAR_SET_STATE, 2, 0);
    SendMessage(bar, GUI_MSG_PROGRESS_BAR_SET_VALUE, 50, 0);
    EXPECT_EQ(seen(100, 60), fill);
    EXPECT_EQ(seen(400, 60), ground);
    DestroyWindow(page_);
    Drain();
    theme_.Drop();
  }
}

}  // namespace
}  // namespace setup_gui_test
