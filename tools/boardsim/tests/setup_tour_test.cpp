// The setup program toured end to end in the whole simulator, headless, from a fresh board:
// the shipped key script (keys/setup_tour.txt) walks every tab and submenu, a value chooser,
// easy mode, the fan, LED, firmware update and SPD pages, favorites, a screenshot onto the USB
// stick and a saved change that resets the board; a second run of the saved state shows the
// change again. One test runs the tour once and checks the screenshots stop by stop.
// Screenshots are decoded by libpng and judged by regions of the 1920 x 1080
// screen (which tab is lit, whether a region carries text, whether two stops show the same
// pixels), not against golden images.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "boardsim.h"
#include "usb_stick.h"

namespace {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
  // A pixel; outside the image (or of a missing screenshot) a value no pixel has.
  uint32_t At(uint32_t x, uint32_t y) const {
    return x < width && y < height ? pixels[(size_t)y * width + x] : 0xFF000000u;
  }
};

// The file as libpng reads it; an empty image when libpng refuses it.
Image Decode(const std::string &path) {
  Image out;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return out;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return out;
  }
  out.width = png.width;
  out.height = png.height;
  out.pixels.resize((size_t)out.width * out.height);
  for (size_t i = 0; i < out.pixels.size(); i++)
    out.pixels[i] = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  return out;
}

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

std::string TempDir() {
  char tmpl[] = "/tmp/boardsim-tour-XXXXXX";
  return mkdtemp(tmpl);
}

// Copies a shipped key script, its screenshots going into Folder.
bool CopyScript(const std::string &from, const std::string &to, const std::string &folder) {
  std::ifstream in(from);
  std::ofstream out(to);
  for (std::string line; std::getline(in, line);)
    out << (line.rfind("screenshot ", 0) == 0 ? "screenshot " + folder + "/" + line.substr(11) : line) << "\n";
  return in.eof() && out.good();
}

// One run of the tour and a second start on its saved state, with their screenshots.
struct Tour {
  std::string dir, log, second_log;
  int code = -1, second_code = -1;
  bool script_ok = false;
  std::map<std::string, Image> shots;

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
};

void RunTour(Tour *t) {
  t->dir = TempDir();
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 300;
  o.state_dir = t->dir + "/state";
  o.keys_file = t->dir + "/tour.txt";
  o.screenshot = t->dir + "/second-boot.png";
  t->script_ok = CopyScript(BOARDSIM_KEYS_DIR "/setup_tour.txt", o.keys_file, t->dir);
  testing::internal::CaptureStdout();
  t->code = boardsim::Run(o);
  t->log = testing::internal::GetCapturedStdout();
  // A new start of the simulator on the saved state, straight to the Boot tab.
  std::ofstream(t->dir + "/again.txt") << "wait 400ms\nkey right\nkey right\nkey right\nkey right\n"
                                       << "wait 100ms\nscreenshot " << t->dir << "/persisted\n";
  o.fresh = false;
  o.keys_file = t->dir + "/again.txt";
  o.screenshot.clear();
  o.run_ms = 50;
  testing::internal::CaptureStdout();
  t->second_code = boardsim::Run(o);
  t->second_log = testing::internal::GetCapturedStdout();
}

// The tour saves with exit code 1, lists the change, resets the board and boots it again
// into the setup program; nothing asserts and no boot is ended for hanging.
void CheckSavesTheChangeResetsAndEndsCleanly(Tour &t) {
  ASSERT_TRUE(t.script_ok);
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
  t.ExpectScreen("second-boot");
  EXPECT_EQ(SelectedTab(t.Shot("second-boot")), 0);
}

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
  EXPECT_EQ(Ink(t.Shot("tab-exit"), Row(6)), 0u);  // six actions, then nothing
  EXPECT_GT(Ink(t.Shot("tab-exit"), Row(5)), 100u);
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
  EXPECT_EQ(t.log.find("exit code 2"), std::string::npos);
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

// F2 shows the easy-mode dashboard without the tabs and another header; F2 again brings
// the advanced frame back on the page it left.
void CheckEasyModeAndBackWithF2(Tour &t) {
  t.ExpectScreen("easy-mode");
  EXPECT_FALSE(Same(t.Shot("after-chooser"), t.Shot("easy-mode"), kHeaderTitle));
  EXPECT_FALSE(Same(t.Shot("after-chooser"), t.Shot("easy-mode"), kTabStrip));
  EXPECT_GT(Ink(t.Shot("easy-mode"), {60, 250, 480, 420}), 500u);  // system information
  EXPECT_EQ(SelectedTab(t.Shot("easy-mode-back")), 4);
  EXPECT_TRUE(Same(t.Shot("after-chooser"), t.Shot("easy-mode-back"), kHeaderTitle));
  EXPECT_TRUE(Same(t.Shot("after-chooser"), t.Shot("easy-mode-back"), kPageList));
}

// F6 opens the fan page (its curve editor's panel), Alt+F8 the LED page (the "Current" and
// "New" swatches); both are full screens of their own.
void CheckFanAndLedPagesOpenFromTheirKeys(Tour &t) {
  t.ExpectScreen("fan-page");
  t.ExpectScreen("led-page");
  EXPECT_EQ(SelectedTab(t.Shot("fan-page")), -1);
  EXPECT_EQ(t.Shot("fan-page").At(400, 880), 0x2C3238u);
  EXPECT_EQ(SelectedTab(t.Shot("led-page")), -1);
  EXPECT_EQ(t.Shot("led-page").At(488, 400), 0xFFFFFFu);
  EXPECT_EQ(t.Shot("led-page").At(720, 400), 0xFFFFFFu);
  EXPECT_NE(t.Shot("fan-page").At(488, 400), 0xFFFFFFu);
}

// F8 opens the firmware update page: the board has drives, so the backup notice comes
// first (with its text), then the task page; Esc leaves it for the frame.
void CheckFirmwareUpdatePageOpensWithF8(Tour &t) {
  t.ExpectScreen("flash-notice");
  EXPECT_EQ(SelectedTab(t.Shot("flash-notice")), 4);
  EXPECT_GT(Ink(t.Shot("flash-notice"), {450, 520, 1400, 600}), 1000u);  // the notice's lines
  t.ExpectScreen("flash-page");
  EXPECT_EQ(SelectedTab(t.Shot("flash-page")), -1);
  EXPECT_GT(Ink(t.Shot("flash-page"), {60, 150, 400, 185}), 100u);  // "Task - Update BIOS"
  EXPECT_EQ(SelectedTab(t.Shot("flash-closed")), 4);
  EXPECT_TRUE(Same(t.Shot("after-chooser"), t.Shot("flash-closed"), kPageList));
}

// Ctrl+S opens the SPD information over the frame, one module at a time (Right shows the
// second, whose EXPO timings the first lacks); Ctrl+D the SPD setup window with its chart;
// Esc closes each and the frame is back as it was.
void CheckSpdPagesOpenFromTheBoardsKeys(Tour &t) {
  t.ExpectScreen("spd-info");
  constexpr Region kSpdTable = {360, 180, 1560, 900};
  constexpr Region kSpdExpoRow = {740, 410, 1200, 440};
  EXPECT_EQ(SelectedTab(t.Shot("spd-info")), 4);
  EXPECT_FALSE(Same(t.Shot("flash-closed"), t.Shot("spd-info"), kSpdTable));
  EXPECT_GT(Ink(t.Shot("spd-info"), kSpdTable), 2000u);
  EXPECT_FALSE(Same(t.Shot("spd-info"), t.Shot("spd-info-module-2"), kSpdExpoRow));
  t.ExpectScreen("spd-setup");
  EXPECT_EQ(SelectedTab(t.Shot("spd-setup")), -1);
  EXPECT_GT(Ink(t.Shot("spd-setup"), {1370, 240, 1880, 700}), 1000u);  // the performance chart
  EXPECT_EQ(SelectedTab(t.Shot("spd-closed")), 4);
  EXPECT_TRUE(Same(t.Shot("flash-closed"), t.Shot("spd-closed"), kPageList));
}

// F11 shows the favorites page under a path bar: the board's three default favorites.
void CheckFavoritesPageListsTheDefaults(Tour &t) {
  t.ExpectScreen("favorites");
  EXPECT_GT(Ink(t.Shot("favorites"), kPathBar), 200u);
  for (uint32_t n = 0; n < 3; n++) EXPECT_GT(Ink(t.Shot("favorites"), Row(n)), 100u) << n;
  EXPECT_EQ(Ink(t.Shot("favorites"), Row(3)), 0u);
  EXPECT_FALSE(Same(t.Shot("spd-closed"), t.Shot("favorites"), kPageList));
  // Esc went back to the page before.
  EXPECT_TRUE(Same(t.Shot("spd-closed"), t.Shot("before-capture"), kPageList));
}

// F12 writes the screen as it was onto the USB stick: one PNG that libpng reads, with the
// pixels of the screen before the key (without the pointer); the result box follows.
void CheckF12PutsTheScreenOntoTheUsbStick(Tour &t) {
  std::vector<std::string> pngs;
  for (const auto &entry : std::filesystem::directory_iterator(boardsim::UsbStickFolder(t.dir + "/state")))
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

// The changed Fast Boot survives the reset and a new start of the simulator: the Boot tab
// shows the value the tour set, not the fresh one.
void CheckSavedValueSurvivesTheResetAndARestart(Tour &t) {
  EXPECT_EQ(t.second_code, 0) << t.second_log;
  EXPECT_NE(t.second_log.find("setup program: exit code 0 (none)"), std::string::npos) << t.second_log;
  t.ExpectScreen("persisted");
  EXPECT_EQ(SelectedTab(t.Shot("persisted")), 4);
  EXPECT_FALSE(Same(t.Shot("tab-boot"), t.Shot("changed"), Row(0)));
  EXPECT_TRUE(Same(t.Shot("changed"), t.Shot("persisted"), kPageList));
}

// The whole tour in one run (each stop's checks below are kept apart by their traces).
TEST(BoardsimTour, EveryStopShowsWhatItMustAndTheSavedValueStays) {
  Tour t;
  RunTour(&t);
  ASSERT_TRUE(t.script_ok);
  {
    SCOPED_TRACE("SavesTheChangeResetsAndEndsCleanly");
    CheckSavesTheChangeResetsAndEndsCleanly(t);
  }
  {
    SCOPED_TRACE("EveryTabShowsItsOwnPage");
    CheckEveryTabShowsItsOwnPage(t);
  }
  {
    SCOPED_TRACE("DiscardIsAskedAndDeclined");
    CheckDiscardIsAskedAndDeclined(t);
  }
  {
    SCOPED_TRACE("SubmenusOpenUnderTheirPathAndGoBack");
    CheckSubmenusOpenUnderTheirPathAndGoBack(t);
  }
  {
    SCOPED_TRACE("ValueChooserClosedWithEscChangesNothing");
    CheckValueChooserClosedWithEscChangesNothing(t);
  }
  {
    SCOPED_TRACE("EasyModeAndBackWithF2");
    CheckEasyModeAndBackWithF2(t);
  }
  {
    SCOPED_TRACE("FanAndLedPagesOpenFromTheirKeys");
    CheckFanAndLedPagesOpenFromTheirKeys(t);
  }
  {
    SCOPED_TRACE("FirmwareUpdatePageOpensWithF8");
    CheckFirmwareUpdatePageOpensWithF8(t);
  }
  {
    SCOPED_TRACE("SpdPagesOpenFromTheBoardsKeys");
    CheckSpdPagesOpenFromTheBoardsKeys(t);
  }
  {
    SCOPED_TRACE("FavoritesPageListsTheDefaults");
    CheckFavoritesPageListsTheDefaults(t);
  }
  {
    SCOPED_TRACE("F12PutsTheScreenOntoTheUsbStick");
    CheckF12PutsTheScreenOntoTheUsbStick(t);
  }
  {
    SCOPED_TRACE("SavedValueSurvivesTheResetAndARestart");
    CheckSavedValueSurvivesTheResetAndARestart(t);
  }
}

}  // namespace
