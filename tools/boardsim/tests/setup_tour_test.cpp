// The setup program toured end to end in the whole simulator, headless, each part from a
// fresh board with its shipped key script (keys/setup_tour_*.txt): the advanced frame's
// tabs, submenus, discard question and a value chooser; the pages the hot keys open (easy
// mode, fan, LED, firmware update, SPD information and setup, favorites); a screenshot onto
// the USB stick and a saved change that resets the board, seen again by a second start of
// the saved state. The parts run as tests of their own (so in parallel). Screenshots are
// decoded by libpng and judged by regions of the 1920 x 1080 screen (which tab is lit,
// whether a region carries text, whether two stops show the same pixels), not against
// golden images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "boardsim.h"
#include "host/standins/theme_feature_images.h"
#include "image_dir.h"
#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"
#include "usb_stick.h"

namespace {

using boardsim_test::Decode;
using boardsim_test::Image;

struct Region {
  uint32_t left, top, right, bottom;  // right and bottom exclusive
};

// Places of the advanced frame at 1920 x 1080.
constexpr Region kPageList = {45, 202, 1400, 910};   // the questions of the page
constexpr Region kPathBar = {45, 172, 600, 198};     // the pages above a submenu
constexpr Region kHeaderTitle = {700, 10, 1220, 50};  // "ADVANCED MODE" / "EASY MODE"
constexpr Region kTabStrip = {40, 108, 1880, 164};
constexpr uint32_t kTabs = 7;                         // Main ... Save & Exit
constexpr uint32_t kRowTop = 202, kRowHeight = 32;

// Pixels of the region that differ from its top-left corner (text or a box on a background).
size_t Ink(const Image &image, const Region &r) {
  if (image.width < r.right || image.height < r.bottom) return 0;
  uint32_t ground = image.At(r.left, r.top);
  size_t ink = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) ink += image.At(x, y) != ground;
  return ink;
}

// Pixels of the region that stand out from its top-left corner by more than Step in some
// channel: text the eye can read, not text in nearly the colour of its ground.
size_t ReadableInk(const Image &image, const Region &r, uint32_t step = 64) {
  if (image.width < r.right || image.height < r.bottom) return 0;
  const uint32_t ground = image.At(r.left, r.top);
  size_t ink = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) {
      const uint32_t p = image.At(x, y);
      bool stands_out = false;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int a = (int)(p >> shift & 0xFF), b = (int)(ground >> shift & 0xFF);
        stands_out = stands_out || (uint32_t)(a > b ? a - b : b - a) > step;
      }
      ink += stands_out;
    }
  return ink;
}

// Pixels of the region in exactly this colour (0xAARRGGBB, alpha ignored).
size_t Count(const Image &image, const Region &r, uint32_t colour) {
  if (image.width < r.right || image.height < r.bottom) return 0;
  size_t n = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) n += (image.At(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

// The contrast ratio between the region's ground (its top-left corner) and its ink that
// stands out most.
double StrongestContrast(const Image &image, const Region &r) {
  return boardsim_test::StrongestContrast(image, r.left, r.top, r.right, r.bottom);
}

bool Same(const Image &a, const Image &b, const Region &r) {
  if (a.width < r.right || b.width < r.right || a.height < r.bottom || b.height < r.bottom) return false;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

// Distinct colours, counted up to 64: a screen that is one colour has 1.
size_t Colours(const Image &image) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i < image.pixels.size() && seen.size() < 64; i += 97) seen.insert(image.pixels[i]);
  return seen.size();
}

// The Main page's list as in another stop, but for the System Time row's value, which
// follows the running clock.
bool SameMainPageButTheClock(const Image &a, const Image &b) {
  const uint32_t top = kRowTop + 4 * kRowHeight, bottom = top + kRowHeight;
  return Same(a, b, {kPageList.left, kPageList.top, kPageList.right, top}) &&
         Same(a, b, {kPageList.left, top, 700, bottom}) &&
         Same(a, b, {kPageList.left, bottom, kPageList.right, kPageList.bottom});
}

Region Row(uint32_t n) { return {50, kRowTop + n * kRowHeight + 4, 1000, kRowTop + (n + 1) * kRowHeight - 4}; }

// The lit tab of the advanced frame: the one tab whose face differs from the other six;
// -1 when no tab (or more than one) stands out.
int SelectedTab(const Image &image) {
  if (image.width != 1920 || image.height != 1080) return -1;
  uint32_t face[kTabs];
  std::map<uint32_t, int> count;
  for (uint32_t i = 0; i < kTabs; i++) count[face[i] = image.At(140 + 273 * i, 155)]++;
  if (count.size() != 2) return -1;
  for (uint32_t i = 0; i < kTabs; i++)
    if (count[face[i]] == 1) return (int)i;
  return -1;
}

// One headless run of a tour script from a fresh board, with its screenshots.
struct Tour {
  boardsim_test::ScratchDir scratch{"tour"};
  std::string dir = scratch.Path(), log;
  int code = -1;
  bool script_ok = false;
  std::map<std::string, Image> shots;
  boardsim::Options options;

  // Runs keys/Script; the screen at the end of the run goes to "end.png".
  explicit Tour(const char *script) {
    options.headless = options.quiet = options.fresh = true;
    options.run_ms = 300;
    options.state_dir = dir + "/state";
    options.keys_file = dir + "/keys.txt";
    options.screenshot = dir + "/end.png";
    script_ok = boardsim_test::CopyKeyScript(std::string(BOARDSIM_KEYS_DIR "/") + script, options.keys_file, dir);
    if (!script_ok) return;
    boardsim_test::ImageDirGuard images;
    testing::internal::CaptureStdout();
    code = boardsim::Run(options);
    log = testing::internal::GetCapturedStdout();
  }
  // The stop's screenshot (decoded once); an empty image when it is missing.
  const Image &Shot(const std::string &name) {
    auto it = shots.find(name);
    if (it == shots.end()) it = shots.emplace(name, Decode(dir + "/" + name + ".png")).first;
    return it->second;
  }
  // A screenshot of the setup program: the full screen, more than one colour.
  void ExpectScreen(const std::string &name) {
    const Image &image = Shot(name);
    EXPECT_EQ(image.width, 1920u) << name;
    EXPECT_EQ(image.height, 1080u) << name;
    EXPECT_GT(Colours(image), 4u) << name;
  }
  // The run ended as the user left it: no save, no reset, nothing asserted or hanging.
  void ExpectStayedInSetup() {
    EXPECT_EQ(code, 0) << log;
    EXPECT_NE(log.find("setup program: exit code 0 (none)"), std::string::npos) << log;
    EXPECT_EQ(log.find("== boot 2"), std::string::npos) << log;
    EXPECT_EQ(log.find("boot ended: idle"), std::string::npos) << log;
    EXPECT_EQ(log.find("ASSERT"), std::string::npos) << log;
  }
};

// Left and right walk the seven tabs (and wrap); each lights its tab and shows a page of
// its own.
void CheckEveryTabShowsItsOwnPage(Tour &t) {
  const char *const stops[] = {"main",    "tab-advanced", "tab-tuning", "tab-monitor",
                               "tab-boot", "tab-security", "tab-exit",   "tab-main-again"};
  for (uint32_t i = 0; i < 8; i++) {
    t.ExpectScreen(stops[i]);
    EXPECT_EQ(SelectedTab(t.Shot(stops[i])), (int)(i % kTabs)) << stops[i];
    EXPECT_GT(Ink(t.Shot(stops[i]), Row(0)), 100u) << stops[i];
    EXPECT_EQ(Ink(t.Shot(stops[i]), kPathBar), 0u) << stops[i];
    if (i > 0 && i < kTabs) {
      EXPECT_FALSE(Same(t.Shot(stops[i - 1]), t.Shot(stops[i]), kPageList)) << stops[i];
    }
  }
  EXPECT_EQ(Ink(t.Shot("tab-exit"), Row(9)), 0u);  // nine actions, then nothing
  EXPECT_GT(Ink(t.Shot("tab-exit"), Row(8)), 100u);
}

// The Main page's first rows tell the board's firmware version, processor and memory: each
// value column carries its own text (a placeholder would paint the same on all three).
void CheckMainPageShowsWhatTheBoardHolds(Tour &t) {
  auto value = [](uint32_t n) { return Region{760, kRowTop + n * kRowHeight + 4, 1300, kRowTop + (n + 1) * kRowHeight - 4}; };
  for (uint32_t n = 0; n < 3; n++) EXPECT_GT(ReadableInk(t.Shot("main"), value(n)), 100u) << n;
  const Image &main = t.Shot("main");
  // No placeholder block where a logo would be (left of the mode toggle, which starts at 60).
  EXPECT_EQ(Ink(main, {30, 14, 58, 56}), 0u);
  // Prompts and values read well, the focused row's (System Date) on its bar too.
  for (uint32_t n : {2u, 3u, 5u}) {
    EXPECT_GE(StrongestContrast(main, Row(n)), 4.5) << n;
    EXPECT_GE(StrongestContrast(main, value(n)), 4.5) << n;
  }
  EXPECT_NE(Ink(main, value(0)), Ink(main, value(1)));
  EXPECT_NE(Ink(main, value(1)), Ink(main, value(2)));
  EXPECT_NE(Ink(main, value(0)), Ink(main, value(2)));
}

// The help pane under the page tells what the focused question does: each tab's first
// question has its own text there.
void CheckHelpPaneFollowsTheFocus(Tour &t) {
  constexpr Region kHelpPane = {50, 915, 1250, 955};
  for (const char *stop : {"main", "tab-advanced", "tab-boot"}) EXPECT_GT(ReadableInk(t.Shot(stop), kHelpPane), 200u) << stop;
  EXPECT_FALSE(Same(t.Shot("main"), t.Shot("tab-advanced"), kHelpPane));
  EXPECT_FALSE(Same(t.Shot("tab-advanced"), t.Shot("tab-boot"), kHelpPane));
}

// Esc on a first page asks (with a title and a question, not an empty box) whether to
// discard and exit; Esc declines, the box goes and the program stays.
void CheckDiscardIsAskedAndDeclined(Tour &t) {
  constexpr Region kBox = {790, 470, 1070, 600};
  t.ExpectScreen("discard-confirm");
  EXPECT_EQ(Ink(t.Shot("tab-main-again"), kBox), 0u);
  EXPECT_GT(Ink(t.Shot("discard-confirm"), {790, 470, 1070, 505}), 200u);  // the title
  EXPECT_GT(Ink(t.Shot("discard-confirm"), {790, 530, 1070, 565}), 200u);  // "Are you sure?"
  EXPECT_TRUE(Same(t.Shot("tab-main-again"), t.Shot("discard-declined"), kBox));
  EXPECT_EQ(SelectedTab(t.Shot("discard-declined")), 0);
}

// Enter on the Advanced tab's first three rows opens each submenu under a path bar; Esc
// goes back to the tab's own page as it was.
void CheckSubmenusOpenUnderTheirPathAndGoBack(Tour &t) {
  const char *const stops[] = {"submenu-cpu", "submenu-pci", "submenu-usb"};
  for (const char *stop : stops) {
    t.ExpectScreen(stop);
    EXPECT_EQ(SelectedTab(t.Shot(stop)), 1) << stop;
    EXPECT_GT(Ink(t.Shot(stop), kPathBar), 200u) << stop;
    EXPECT_FALSE(Same(t.Shot("tab-advanced"), t.Shot(stop), kPageList)) << stop;
  }
  EXPECT_FALSE(Same(t.Shot("submenu-cpu"), t.Shot("submenu-pci"), kPageList));
  EXPECT_FALSE(Same(t.Shot("submenu-pci"), t.Shot("submenu-usb"), kPageList));
  EXPECT_GT(Ink(t.Shot("submenu-usb"), Row(12)), 100u);  // twelve ports and the legacy switch
  EXPECT_EQ(Ink(t.Shot("back-from-cpu"), kPathBar), 0u);
  EXPECT_TRUE(Same(t.Shot("tab-advanced"), t.Shot("back-from-cpu"), kPageList));
}

// Enter on Fast Boot opens its chooser over the page; Esc closes it and leaves the page
// (and the value) as it was.
void CheckValueChooserClosedWithEscChangesNothing(Tour &t) {
  t.ExpectScreen("chooser");
  EXPECT_EQ(SelectedTab(t.Shot("before-chooser")), 4);
  EXPECT_FALSE(Same(t.Shot("before-chooser"), t.Shot("chooser"), kPageList));
  EXPECT_TRUE(Same(t.Shot("before-chooser"), t.Shot("after-chooser"), kPageList));
}

// F1 opens the hot-key legend over the frame: a key in brackets and its description per
// row (the fan page's F6 among them), readable against the rows; Esc closes it.
void CheckHotKeyLegendOpensWithF1(Tour &t) {
  constexpr Region kKeys = {740, 185, 900, 900}, kDescriptions = {900, 185, 1190, 900};
  t.ExpectScreen("help-legend");
  EXPECT_EQ(Ink(t.Shot("boot-tab"), {1100, 600, 1190, 900}), 0u);
  EXPECT_GT(Ink(t.Shot("help-legend"), kKeys), 3000u);
  EXPECT_GT(Ink(t.Shot("help-legend"), kDescriptions), 5000u);
  // Keys and descriptions read well on their rows (4.5:1 for text).
  EXPECT_GE(StrongestContrast(t.Shot("help-legend"), {740, 190, 900, 220}), 4.5);
  EXPECT_GE(StrongestContrast(t.Shot("help-legend"), {900, 190, 1190, 220}), 4.5);
  EXPECT_TRUE(Same(t.Shot("boot-tab"), t.Shot("help-closed"), kPageList));
}

// F2 shows the easy-mode dashboard without the tabs and another header; F2 again brings
// the advanced frame back on the page it left.
void CheckEasyModeAndBackWithF2(Tour &t) {
  t.ExpectScreen("easy-mode");
  EXPECT_FALSE(Same(t.Shot("boot-tab"), t.Shot("easy-mode"), kHeaderTitle));
  EXPECT_FALSE(Same(t.Shot("boot-tab"), t.Shot("easy-mode"), kTabStrip));
  EXPECT_GT(Ink(t.Shot("easy-mode"), {60, 250, 480, 420}), 500u);  // system information
  // The quick access's two-state questions show their toggle (Precision Boost Overdrive, Fast
  // Boot), not an empty place.
  EXPECT_GT(Ink(t.Shot("easy-mode"), {830, 846, 975, 892}), 3000u);
  EXPECT_GT(Ink(t.Shot("easy-mode"), {1272, 846, 1417, 892}), 3000u);
  // Its legend: the cursor keys' row ("Move Cursor", second) names its keys, as every row does.
  t.ExpectScreen("easy-legend");
  for (uint32_t row = 0; row < 3; row++) {
    const uint32_t top = 250 + 40 * row;
    EXPECT_GT(ReadableInk(t.Shot("easy-legend"), {740, top, 900, top + 36}), 50u) << row;
  }
  EXPECT_EQ(SelectedTab(t.Shot("easy-mode-back")), 4);
  EXPECT_TRUE(Same(t.Shot("boot-tab"), t.Shot("easy-mode-back"), kHeaderTitle));
  EXPECT_TRUE(Same(t.Shot("boot-tab"), t.Shot("easy-mode-back"), kPageList));
}

// F6 opens the fan page (its curve editor's panel), Alt+F8 the LED page (the "Current" and,
// below it, the "New" swatch); both are full screens of their own.
void CheckFanAndLedPagesOpenFromTheirKeys(Tour &t) {
  t.ExpectScreen("fan-page");
  t.ExpectScreen("led-page");
  EXPECT_EQ(SelectedTab(t.Shot("fan-page")), -1);
  EXPECT_EQ(t.Shot("fan-page").At(400, 880), 0x2C3238u);
  EXPECT_EQ(SelectedTab(t.Shot("led-page")), -1);
  EXPECT_EQ(t.Shot("led-page").At(488, 450), 0xFFFFFFu);
  EXPECT_EQ(t.Shot("led-page").At(488, 640), 0xFFFFFFu);
  EXPECT_NE(t.Shot("fan-page").At(488, 400), 0xFFFFFFu);
  // Both pages' Back button reads on its face.
  EXPECT_GE(StrongestContrast(t.Shot("fan-page"), {1740, 956, 1870, 992}), 4.5);
  EXPECT_GE(StrongestContrast(t.Shot("led-page"), {1740, 956, 1870, 992}), 4.5);
}

// F8 opens the firmware update page: the board has drives, so the backup notice comes
// first (with its text), then the task page; Esc leaves it for the frame.
void CheckFirmwareUpdatePageOpensWithF8(Tour &t) {
  t.ExpectScreen("flash-notice");
  EXPECT_EQ(SelectedTab(t.Shot("flash-notice")), 4);
  EXPECT_GT(Ink(t.Shot("flash-notice"), {450, 520, 1400, 600}), 1000u);  // the notice's lines
  EXPECT_GE(StrongestContrast(t.Shot("flash-notice"), {880, 585, 980, 612}), 4.5);  // its "Ok"
  t.ExpectScreen("flash-page");
  EXPECT_EQ(SelectedTab(t.Shot("flash-page")), -1);
  EXPECT_GT(Ink(t.Shot("flash-page"), {60, 150, 400, 185}), 100u);  // "Task - Update BIOS"
  // The task cards show the board theme's task images.
  EXPECT_GT(Count(t.Shot("flash-page"), {360, 300, 920, 720}, host::kUpdateCardColour), 10000u);
  EXPECT_GT(Count(t.Shot("flash-page"), {1000, 300, 1560, 720}, host::kSaveCardColour), 10000u);
  EXPECT_EQ(SelectedTab(t.Shot("flash-closed")), 4);
  EXPECT_TRUE(Same(t.Shot("boot-tab"), t.Shot("flash-closed"), kPageList));
}

// Ctrl+S opens the SPD information over the frame, one module at a time (Right shows the
// second, whose EXPO timings the first lacks); Ctrl+D the SPD setup window with its chart
// and the copy-source boxes' captions readable; Esc closes each and the frame is back as
// it was.
void CheckSpdPagesOpenFromTheBoardsKeys(Tour &t) {
  t.ExpectScreen("spd-info");
  constexpr Region kSpdTable = {360, 180, 1560, 900};
  constexpr Region kSpdExpoRow = {740, 595, 1200, 630};  // the dialog fits its seven rows
  EXPECT_EQ(SelectedTab(t.Shot("spd-info")), 4);
  EXPECT_FALSE(Same(t.Shot("flash-closed"), t.Shot("spd-info"), kSpdTable));
  EXPECT_GT(Ink(t.Shot("spd-info"), kSpdTable), 2000u);
  EXPECT_FALSE(Same(t.Shot("spd-info"), t.Shot("spd-info-module-2"), kSpdExpoRow));
  EXPECT_EQ(SelectedTab(t.Shot("spd-info-module-2")), 4);  // Right stayed in the dialog
  // Its "Ok" button reads well on the dialog's body.
  EXPECT_GE(StrongestContrast(t.Shot("spd-info"), {900, 655, 1020, 695}), 4.5);
  t.ExpectScreen("spd-setup");
  EXPECT_EQ(SelectedTab(t.Shot("spd-setup")), -1);
  EXPECT_GT(Ink(t.Shot("spd-setup"), {1370, 240, 1880, 700}), 1000u);  // the performance chart
  // Its bars are the board theme's bar images of the two ranks.
  EXPECT_GT(Count(t.Shot("spd-setup"), {1380, 200, 1880, 650}, host::kSpdBarColours[0]), 500u);
  EXPECT_GT(Count(t.Shot("spd-setup"), {1380, 200, 1880, 650}, host::kSpdBarColours[1]), 200u);
  EXPECT_GE(StrongestContrast(t.Shot("spd-setup"), {100, 252, 186, 274}), 4.5);  // "Data Rate"
  // The first two columns' copy-source boxes: a caption on each box's own background.
  for (uint32_t column = 0; column < 2; column++) {
    const uint32_t left = 190 + 120 * column;
    EXPECT_GT(ReadableInk(t.Shot("spd-setup"), {left, 911, left + 80, 934}), 60u) << "source box " << column;
  }
  EXPECT_EQ(SelectedTab(t.Shot("spd-closed")), 4);
  EXPECT_TRUE(Same(t.Shot("boot-tab"), t.Shot("spd-closed"), kPageList));
}

// F11 shows the favorites page under a path bar: the board's three default favorites.
void CheckFavoritesPageListsTheDefaults(Tour &t) {
  t.ExpectScreen("favorites");
  EXPECT_GT(Ink(t.Shot("favorites"), kPathBar), 200u);
  for (uint32_t n = 0; n < 3; n++) EXPECT_GT(Ink(t.Shot("favorites"), Row(n)), 100u) << n;
  EXPECT_EQ(Ink(t.Shot("favorites"), Row(3)), 0u);
  EXPECT_FALSE(Same(t.Shot("spd-closed"), t.Shot("favorites"), kPageList));
  // Esc went back to the page before.
  EXPECT_TRUE(Same(t.Shot("spd-closed"), t.Shot("favorites-closed"), kPageList));
}

// F12 writes the screen as it was onto the USB stick: one PNG that libpng reads, with the
// pixels of the screen before the key (without the pointer); the result box follows.
void CheckF12PutsTheScreenOntoTheUsbStick(Tour &t) {
  std::vector<std::string> pngs;
  for (const auto &entry : std::filesystem::directory_iterator(boardsim::UsbStickFolder(t.options.state_dir)))
    if (entry.path().extension() == ".PNG") pngs.push_back(entry.path().string());
  ASSERT_EQ(pngs.size(), 1u);
  Image capture = Decode(pngs[0]);
  ASSERT_EQ(capture.width, 1920u);
  ASSERT_EQ(capture.height, 1080u);
  // The screen shows the pointer at the top-left corner; the capture is of the frame below it.
  EXPECT_TRUE(Same(t.Shot("before-capture"), capture, {32, 0, 1920, 1080}));
  EXPECT_TRUE(Same(t.Shot("before-capture"), capture, {0, 32, 32, 1080}));
  t.ExpectScreen("capture-done");
  EXPECT_FALSE(Same(t.Shot("before-capture"), t.Shot("capture-done"), kPageList));
}

// F10 and Enter save with exit code 1 after the change was listed, the board resets and
// boots again into the setup program; nothing asserts and no boot is ended for hanging.
void CheckSavesTheChangeAndResets(Tour &t) {
  EXPECT_EQ(t.code, 0) << t.log;
  EXPECT_NE(t.log.find("setup program: change Fast Boot"), std::string::npos) << t.log;
  size_t started = t.log.find("setup program: start ok");
  size_t saved = t.log.find("setup program: exit code 1 (save and exit)");
  ASSERT_NE(saved, std::string::npos) << t.log;
  EXPECT_LT(t.log.find("variable Setup ", started), saved) << t.log;
  size_t second = t.log.find("== boot 2", saved);
  ASSERT_NE(second, std::string::npos) << t.log;
  EXPECT_NE(t.log.find("setup program: start ok", second), std::string::npos) << t.log;
  EXPECT_EQ(t.log.find("== boot 3"), std::string::npos) << t.log;
  EXPECT_EQ(t.log.find("boot ended: idle"), std::string::npos) << t.log;
  EXPECT_EQ(t.log.find("ASSERT"), std::string::npos) << t.log;
  // The confirmation, titled "Save & Exit", covered the page and listed the change before
  // it was taken.
  t.ExpectScreen("save-confirm");
  constexpr Region kSaveTitle = {880, 445, 1040, 478};
  EXPECT_EQ(Ink(t.Shot("changed"), kSaveTitle), 0u);
  EXPECT_GT(Ink(t.Shot("save-confirm"), kSaveTitle), 100u);
  EXPECT_FALSE(Same(t.Shot("changed"), t.Shot("save-confirm"), kPageList));
  // The second boot ends on the advanced frame's first tab.
  t.ExpectScreen("end");
  EXPECT_EQ(SelectedTab(t.Shot("end")), 0);
}

// The changed Fast Boot survives the reset and a new start of the simulator on the saved
// state: its Boot tab shows the value the tour set, not the fresh one.
void CheckSavedValueSurvivesARestart(Tour &t) {
  std::ofstream(t.dir + "/again.txt") << "wait 400ms\nkey right\nkey right\nkey right\nkey right\n"
                                      << "wait 100ms\nscreenshot " << t.dir << "/persisted\n";
  boardsim::Options o = t.options;
  o.fresh = false;
  o.keys_file = t.dir + "/again.txt";
  o.screenshot.clear();
  o.run_ms = 50;
  boardsim_test::ImageDirGuard images;
  testing::internal::CaptureStdout();
  int code = boardsim::Run(o);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(log.find("setup program: exit code 0 (none)"), std::string::npos) << log;
  t.ExpectScreen("persisted");
  EXPECT_EQ(SelectedTab(t.Shot("persisted")), 4);
  EXPECT_FALSE(Same(t.Shot("before-capture"), t.Shot("changed"), Row(0)));
  EXPECT_TRUE(Same(t.Shot("changed"), t.Shot("persisted"), kPageList));
}

TEST(BoardsimTour, AdvancedFrameTabsSubmenusDiscardQuestionAndChooser) {
  Tour t("setup_tour_1_frame.txt");
  ASSERT_TRUE(t.script_ok);
  t.ExpectStayedInSetup();
  {
    SCOPED_TRACE("tabs");
    CheckEveryTabShowsItsOwnPage(t);
  }
  {
    SCOPED_TRACE("main page");
    CheckMainPageShowsWhatTheBoardHolds(t);
  }
  {
    SCOPED_TRACE("help pane");
    CheckHelpPaneFollowsTheFocus(t);
  }
  {
    SCOPED_TRACE("discard question");
    CheckDiscardIsAskedAndDeclined(t);
  }
  {
    SCOPED_TRACE("submenus");
    CheckSubmenusOpenUnderTheirPathAndGoBack(t);
  }
  {
    SCOPED_TRACE("value chooser");
    CheckValueChooserClosedWithEscChangesNothing(t);
  }
}

// A message box has a body of its own: inside the discard question's box (487 x 279 at
// 716, 400; without frame images the body is drawn 40 units inside the window) the page no
// longer shows through, away from the texts.
TEST(BoardsimTour, MessageBoxesPaintTheirBody) {
  Tour t("setup_tour_1_frame.txt");
  ASSERT_TRUE(t.script_ok);
  for (uint32_t x : {780u, 1100u})
    for (uint32_t y : {460u, 600u})
      EXPECT_NE(t.Shot("discard-confirm").At(x, y), t.Shot("tab-main-again").At(x, y)) << x << "," << y;
}

// Alt+F opens the option search (the board allows it, as its top bar's "Search (Alt-F)"
// button offers): typing "fan" lists the fan questions with a count; F2 closes it and the
// frame is back on its first tab. Opened again, a result chosen with Enter shows on its page.
TEST(BoardsimTour, OptionSearchOpensWithAltFAndListsMatches) {
  Tour t("option_search.txt");
  ASSERT_TRUE(t.script_ok);
  t.ExpectStayedInSetup();
  constexpr Region kSearchField = {40, 180, 680, 230}, kFirstResult = {50, 310, 900, 345};
  t.ExpectScreen("search");
  EXPECT_EQ(SelectedTab(t.Shot("search")), -1);
  EXPECT_FALSE(Same(t.Shot("frame"), t.Shot("search"), kPageList));
  EXPECT_FALSE(Same(t.Shot("search"), t.Shot("search-fan"), kSearchField));  // "fan", "N found"
  EXPECT_EQ(Ink(t.Shot("search"), kFirstResult), 0u);
  EXPECT_GT(Ink(t.Shot("search-fan"), kFirstResult), 100u);
  // The page's title and results read well on its ground.
  EXPECT_GE(StrongestContrast(t.Shot("search-fan"), {40, 130, 300, 160}), 4.5);
  EXPECT_GE(StrongestContrast(t.Shot("search-fan"), kFirstResult), 4.5);
  EXPECT_EQ(SelectedTab(t.Shot("search-closed")), 0);
  // The chosen result, "Fan 3 Mode", shows on its page: the Hardware Monitor tab lit, its
  // row (the eighth, below the five live readings and two fan modes) focused.
  t.ExpectScreen("search-chosen");
  EXPECT_EQ(SelectedTab(t.Shot("search-chosen")), 3);
  EXPECT_EQ(t.Shot("search-chosen").At(60, kRowTop + 7 * kRowHeight + 16), 0x3C6E96u);
  EXPECT_NE(t.Shot("search-chosen").At(60, kRowTop + 6 * kRowHeight + 16), 0x3C6E96u);
}

// The console's mouse drives the setup program's pointer: moved onto "Help (F1)" the pointer
// shows there, and a click opens the hot-key legend as F1 does; Esc closes it.
TEST(BoardsimTour, MouseMovesThePointerAndClicksAButton) {
  Tour t("pointer_click.txt");
  ASSERT_TRUE(t.script_ok);
  t.ExpectStayedInSetup();
  constexpr Region kAtHelpButton = {1680, 955, 1730, 1000}, kLegendKeys = {740, 185, 900, 900};
  t.ExpectScreen("pointer-on-help");
  EXPECT_FALSE(Same(t.Shot("frame"), t.Shot("pointer-on-help"), kAtHelpButton));
  EXPECT_EQ(Ink(t.Shot("frame"), {1100, 600, 1190, 900}), 0u);
  EXPECT_GT(Ink(t.Shot("legend-by-click"), kLegendKeys), 3000u);
  EXPECT_TRUE(SameMainPageButTheClock(t.Shot("frame"), t.Shot("legend-closed")));
}

// F7 and F5 (the legend's "Optimized Defaults" and "Previous Values") and the Save & Exit
// page's "Load Optimized Defaults" reach the board's engine: a changed Fast Boot shows its
// default again after F7 and the action, and its saved value after F5.
TEST(BoardsimTour, F7LoadsDefaultsAndF5ThePreviousValues) {
  Tour t("load_values.txt");
  ASSERT_TRUE(t.script_ok);
  t.ExpectStayedInSetup();
  const Region kFastBootValue = {760, kRowTop + 4, 1300, kRowTop + kRowHeight - 4};
  t.ExpectScreen("changed");
  EXPECT_FALSE(Same(t.Shot("boot-tab"), t.Shot("changed"), kFastBootValue));
  EXPECT_TRUE(Same(t.Shot("boot-tab"), t.Shot("defaults"), kFastBootValue));
  EXPECT_FALSE(Same(t.Shot("boot-tab"), t.Shot("changed-again"), kFastBootValue));
  EXPECT_TRUE(Same(t.Shot("boot-tab"), t.Shot("previous"), kFastBootValue));
  EXPECT_FALSE(Same(t.Shot("boot-tab"), t.Shot("changed-third"), kFastBootValue));
  EXPECT_TRUE(Same(t.Shot("boot-tab"), t.Shot("after-action"), kFastBootValue));  // "Load Optimized Defaults"
}

// Ctrl+I opens the credits: four rows, each with its library's QR code (black and white
// modules); Esc closes them and the frame is as it was.
TEST(BoardsimTour, CreditsOpenWithCtrlI) {
  Tour t("credits.txt");
  ASSERT_TRUE(t.script_ok);
  t.ExpectStayedInSetup();
  t.ExpectScreen("credits");
  for (uint32_t row = 0; row < 4; row++) {
    const uint32_t top = 312 + 126 * row;
    EXPECT_GT(StrongestContrast(t.Shot("credits"), {1040, top, 1105, top + 60}), 10.0) << row;  // a QR code
    EXPECT_FALSE(Same(t.Shot("frame"), t.Shot("credits"), {1040, top, 1105, top + 60})) << row;
  }
  EXPECT_TRUE(SameMainPageButTheClock(t.Shot("frame"), t.Shot("credits-closed")));
}

TEST(BoardsimTour, HotKeyPagesOpenAndCloseBackToTheFrame) {
  Tour t("setup_tour_2_pages.txt");
  ASSERT_TRUE(t.script_ok);
  t.ExpectStayedInSetup();
  {
    SCOPED_TRACE("hot-key legend");
    CheckHotKeyLegendOpensWithF1(t);
  }
  {
    SCOPED_TRACE("easy mode");
    CheckEasyModeAndBackWithF2(t);
  }
  {
    SCOPED_TRACE("fan and LED pages");
    CheckFanAndLedPagesOpenFromTheirKeys(t);
  }
  {
    SCOPED_TRACE("firmware update page");
    CheckFirmwareUpdatePageOpensWithF8(t);
  }
  {
    SCOPED_TRACE("SPD pages");
    CheckSpdPagesOpenFromTheBoardsKeys(t);
  }
  {
    SCOPED_TRACE("favorites");
    CheckFavoritesPageListsTheDefaults(t);
  }
}

TEST(BoardsimTour, ScreenshotToTheStickThenASavedChangeSurvivesResetAndRestart) {
  Tour t("setup_tour_3_save.txt");
  ASSERT_TRUE(t.script_ok);
  {
    SCOPED_TRACE("F12");
    CheckF12PutsTheScreenOntoTheUsbStick(t);
  }
  {
    SCOPED_TRACE("save and reset");
    CheckSavesTheChangeAndResets(t);
  }
  {
    SCOPED_TRACE("restart");
    CheckSavedValueSurvivesARestart(t);
  }
}

}  // namespace

// A click on the top bar's clock opens the date and time dialog: a box of its own, centred
// and moved up, over the page; Up steps the focused year (only the year field changes), Esc puts
// the clock back (the row shows its date as before), and a year stepped with Down and kept
// with Enter shows in the row.
TEST(BoardsimTour, DateTimeDialogStepsTheYearEscRestoresEnterKeeps) {
  Tour t("date_time.txt");
  ASSERT_TRUE(t.script_ok);
  t.ExpectStayedInSetup();
  constexpr Region kDialog = {714, 374, 1206, 578}, kDateFields = {850, 470, 1110, 500};
  constexpr Region kDateValue = {760, kRowTop + 3 * kRowHeight + 4, 1300, kRowTop + 4 * kRowHeight - 4};
  t.ExpectScreen("dialog");
  EXPECT_EQ(Ink(t.Shot("frame"), {714, 440, 1206, 578}), 0u);  // the page is empty there
  EXPECT_GT(Ink(t.Shot("dialog"), kDialog), 2000u);
  EXPECT_GE(StrongestContrast(t.Shot("dialog"), kDateFields), 4.5);
  EXPECT_FALSE(Same(t.Shot("dialog"), t.Shot("year-up"), {850, 470, 950, 500}));  // the year
  EXPECT_TRUE(Same(t.Shot("dialog"), t.Shot("year-up"), {950, 470, 1110, 500}));   // month, day
  EXPECT_TRUE(Same(t.Shot("frame"), t.Shot("restored"), kDateValue));
  EXPECT_TRUE(Same(t.Shot("frame"), t.Shot("restored"), kDialog));
  EXPECT_FALSE(Same(t.Shot("frame"), t.Shot("kept"), kDateValue));
}

// The easy mode's language button runs the board's language action: the chooser opens as a
// dialog over the page with a readable button per language and a hint; moving to the next
// language repaints the hint in it, and Enter switches: the chooser goes and the language
// button names the new language.
TEST(BoardsimTour, LanguageButtonOpensTheChooserAndSwitches) {
  Tour t("language.txt");
  ASSERT_TRUE(t.script_ok);
  EXPECT_EQ(t.code, 0) << t.log;
  EXPECT_EQ(t.log.find("ASSERT"), std::string::npos) << t.log;
  constexpr Region kChooser = {600, 400, 1315, 680}, kButtons = {640, 520, 1220, 555}, kHint = {640, 600, 1280, 640};
  constexpr Region kLanguageButton = {360, 130, 610, 172}, kPeripherals = {1040, 490, 1300, 600};
  t.ExpectScreen("chooser");
  EXPECT_FALSE(Same(t.Shot("easy"), t.Shot("chooser"), kChooser));
  EXPECT_GE(StrongestContrast(t.Shot("chooser"), kButtons), 4.5);
  EXPECT_GT(ReadableInk(t.Shot("chooser"), kHint), 200u);
  EXPECT_FALSE(Same(t.Shot("chooser"), t.Shot("chooser-next"), kHint));  // in the next language
  EXPECT_TRUE(Same(t.Shot("easy"), t.Shot("switched"), kPeripherals));   // the chooser is gone
  EXPECT_FALSE(Same(t.Shot("chooser"), t.Shot("switched"), kLanguageButton));
}

// The Security tab's password rows say beside their prompts whether a password is set; once
// the administrator password is set its row says so, the user password's row stays as it was.
TEST(BoardsimTour, PasswordRowsTellWhetherAPasswordIsSet) {
  Tour t("password_state.txt");
  ASSERT_TRUE(t.script_ok);
  t.ExpectStayedInSetup();
  auto value = [](uint32_t n) { return Region{760, kRowTop + n * kRowHeight + 4, 1300, kRowTop + (n + 1) * kRowHeight - 4}; };
  t.ExpectScreen("security");
  EXPECT_EQ(SelectedTab(t.Shot("security")), 5);
  for (uint32_t n : {0u, 1u}) EXPECT_GT(ReadableInk(t.Shot("security"), value(n)), 100u) << n;
  EXPECT_FALSE(Same(t.Shot("security"), t.Shot("password-set"), value(0)));  // now "Installed"
  EXPECT_TRUE(Same(t.Shot("security"), t.Shot("password-set"), value(1)));
}
