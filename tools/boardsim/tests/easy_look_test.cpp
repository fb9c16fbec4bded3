// The easy-mode dashboard and the pages it opens in the whole simulator, headless, from a
// fresh board with shipped key scripts: mouse clicks on its buttons and panels, and how its
// panels and pages look. Screenshots are decoded by libpng and judged by regions of the
// 1920 x 1080 screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "boardsim.h"
#include "host/standins/theme_mode_images.h"
#include "host/standins/theme_toggle_images.h"
#include "image_dir.h"
#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Decode;
using boardsim_test::Image;

struct Region {
  uint32_t left, top, right, bottom;  // right and bottom exclusive
};

// One run of a shipped key script; its screenshots by name.
class EasyRun {
 public:
  explicit EasyRun(const char *script) : scratch_(script) {
    boardsim::Options o;
    o.headless = o.quiet = o.fresh = true;
    o.run_ms = 100;
    o.state_dir = scratch_.Path() + "/state";
    o.keys_file = scratch_.Path() + "/keys.txt";
    script_ok = boardsim_test::CopyKeyScript(std::string(BOARDSIM_KEYS_DIR "/") + script, o.keys_file, scratch_.Path());
    boardsim_test::ImageDirGuard images;
    testing::internal::CaptureStdout();
    code = script_ok ? boardsim::Run(o) : -1;
    log = testing::internal::GetCapturedStdout();
  }
  Image Shot(const std::string &name) const { return Decode(scratch_.Path() + "/" + name + ".png"); }
  // The script was read and the simulator ended well.
  bool Ok() const { return script_ok && code == 0; }

  bool script_ok = false;
  int code = -1;
  std::string log;

 private:
  boardsim_test::ScratchDir scratch_;
};

// Pixels of the region that differ between the two screenshots.
size_t Changed(const Image &a, const Image &b, const Region &r) {
  if (a.width < r.right || a.height < r.bottom || b.width != a.width || b.height != a.height) return SIZE_MAX;
  size_t n = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) n += a.At(x, y) != b.At(x, y);
  return n;
}

// A left click on the hot-key bar's "Help (F1)" opens the hot-key legend as F1 does, one on
// "Search (Alt-F)" the option search, one on the boot sequence panel the boot order page.
TEST(BoardsimEasyMouse, ClicksActOnHotkeyButtonsAndTheBootPanel) {
  EasyRun run("easy_mouse.txt");
  ASSERT_TRUE(run.Ok()) << run.log;
  const Image dash = run.Shot("dashboard");
  ASSERT_EQ(dash.width, 1920u);
  ASSERT_EQ(dash.height, 1080u);
  // The legend's last keys over the quick access panel; gone again after Esc.
  constexpr Region kLegendKeys = {715, 800, 860, 875}, kSystemInfo = {60, 250, 480, 420};
  EXPECT_GT(Changed(dash, run.Shot("legend-by-click"), kLegendKeys), 500u);
  EXPECT_EQ(Changed(dash, run.Shot("legend-closed"), kLegendKeys), 0u);
  // The search page and the boot order page each cover the dashboard.
  EXPECT_GT(Changed(dash, run.Shot("search-by-click"), kSystemInfo), 3000u);
  const Image boot = run.Shot("boot-order-by-click");
  EXPECT_GT(Changed(dash, boot, kSystemInfo), 3000u);
  EXPECT_GT(Changed(run.Shot("search-by-click"), boot, {100, 190, 1500, 420}), 3000u);
  EXPECT_EQ(Changed(dash, run.Shot("boot-order-closed"), kSystemInfo), 0u);
}

// The mode toggle at the top of the dashboard: its easy half lit while the dashboard shows, its
// advanced half lighter under the pointer; a click there shows the advanced frame (the
// dashboard and its toggle gone), a click on the easy half of the frame's toggle (the same
// place) brings the dashboard back as it was.
TEST(BoardsimEasyMouse, ModeToggleShowsAndSwitchesToAdvancedAndBack) {
  EasyRun run("easy_mode_toggle.txt");
  ASSERT_TRUE(run.Ok()) << run.log;
  const Image dash = run.Shot("dashboard");
  ASSERT_EQ(dash.width, 1920u);
  // A point of each half's face away from its sign and edge (toggle at 60, halves 300 apart).
  constexpr uint32_t kEasyX = 60 + 40, kAdvancedX = 60 + 300 + 40, kFaceY = 24;
  auto rgb = [](uint32_t argb) { return argb & 0xFFFFFF; };
  EXPECT_EQ(dash.At(kEasyX, kFaceY), rgb(host::kModeShownFace));
  EXPECT_EQ(dash.At(kAdvancedX, kFaceY), rgb(host::kModeIdleFace));
  const Image hot = run.Shot("advanced-half-hot");
  EXPECT_EQ(hot.At(kEasyX, kFaceY), rgb(host::kModeShownFace));
  EXPECT_EQ(hot.At(kAdvancedX, kFaceY), rgb(host::kModeHotFace));
  constexpr Region kSystemInfo = {60, 250, 480, 420};
  const Image advanced = run.Shot("advanced-by-click");
  EXPECT_GT(Changed(dash, advanced, kSystemInfo), 3000u);
  EXPECT_NE(advanced.At(kEasyX, kFaceY), rgb(host::kModeShownFace));
  EXPECT_NE(advanced.At(kAdvancedX, kFaceY), rgb(host::kModeHotFace));
  const Image back = run.Shot("easy-by-click");
  EXPECT_EQ(Changed(dash, back, kSystemInfo), 0u);
  EXPECT_EQ(back.At(kEasyX, kFaceY), rgb(host::kModeShownFace));
  EXPECT_EQ(back.At(kAdvancedX, kFaceY), rgb(host::kModeIdleFace));
}

// A click in the processor panel below its mode rows moves the focus into the panel (the toolkit
// focuses the first window of the panel that takes it) and chooses nothing: both switches stay
// as they were; a click on the "Enabled" row then chooses that mode.
TEST(BoardsimEasyMouse, ProcessorPanelClickAwayFromRowsChoosesNothing) {
  EasyRun run("easy_processor_click.txt");
  ASSERT_TRUE(run.Ok()) << run.log;
  const Image before = run.Shot("before-click");
  ASSERT_EQ(before.width, 1920u);
  constexpr Region kDisabledSwitch = {1796, 290, 1860, 316}, kEnabledSwitch = {1796, 360, 1860, 386};
  constexpr Region kEnabledText = {1476, 360, 1700, 386};
  // A switch is on when its track shows the accent colour.
  auto on = [](const Image &image, const Region &r) {
    size_t n = 0;
    for (uint32_t y = r.top; y < r.bottom; y++)
      for (uint32_t x = r.left; x < r.right; x++) n += image.At(x, y) == (host::kToggleOnTrack & 0xFFFFFF);
    return n > 200;
  };
  EXPECT_TRUE(on(before, kDisabledSwitch));
  EXPECT_FALSE(on(before, kEnabledSwitch));
  const Image clicked = run.Shot("panel-clicked");
  EXPECT_TRUE(on(clicked, kDisabledSwitch));
  EXPECT_FALSE(on(clicked, kEnabledSwitch));
  EXPECT_GT(Changed(before, clicked, kEnabledText), 500u);  // the focused row's highlight
  const Image chosen = run.Shot("enabled-clicked");
  EXPECT_FALSE(on(chosen, kDisabledSwitch));
  EXPECT_TRUE(on(chosen, kEnabledSwitch));
}

// Separate runs of rows with ink (pixels that differ from the region's top-left corner):
// one per text line that stands apart from its neighbours.
size_t InkRuns(const Image &image, const Region &r) {
  const uint32_t ground = image.At(r.left, r.top);
  size_t runs = 0;
  bool in_run = false;
  for (uint32_t y = r.top; y < r.bottom; y++) {
    bool ink = false;
    for (uint32_t x = r.left; x < r.right && !ink; x++) ink = image.At(x, y) != ground;
    runs += ink && !in_run;
    in_run = ink;
  }
  return runs;
}

// The pixels of region a of one screenshot equal those of the region of the same size at
// (x, y) of another.
bool SameAt(const Image &a, const Region &r, const Image &b, uint32_t x, uint32_t y) {
  if (a.width < r.right || a.height < r.bottom || b.width < x + (r.right - r.left) || b.height < y + (r.bottom - r.top))
    return false;
  for (uint32_t dy = 0; dy < r.bottom - r.top; dy++)
    for (uint32_t dx = 0; dx < r.right - r.left; dx++)
      if (a.At(r.left + dx, r.top + dy) != b.At(x + dx, y + dy)) return false;
  return true;
}

// The quick access order editor by mouse: its button opens it over the dashboard, the first
// cell dragged onto the eighth moves "CPU Ratio" (and its number box) to the eighth place of
// the panel, the others move up one.
TEST(BoardsimEasyMouse, OrderEditorDragMovesAQuickAccessItem) {
  EasyRun run("easy_order_drag.txt");
  ASSERT_TRUE(run.Ok()) << run.log;
  const Image dash = run.Shot("dashboard"), after = run.Shot("reordered");
  ASSERT_EQ(dash.width, 1920u);
  constexpr Region kEditorCells = {520, 350, 1400, 580}, kEditorTitle = {860, 300, 1060, 340};
  const Image editor = run.Shot("editor");
  EXPECT_GT(Changed(dash, editor, kEditorCells), 20000u);
  EXPECT_GT(InkRuns(editor, kEditorTitle), 0u);  // "Quick Access Order"
  // The first cell's number box ("8") now stands in the eighth cell (third row, middle).
  constexpr Region kFirstBox = {830, 780, 975, 826};
  EXPECT_TRUE(SameAt(dash, kFirstBox, after, 1272, 910));
  EXPECT_FALSE(SameAt(dash, kFirstBox, after, kFirstBox.left, kFirstBox.top));
}

// One run of easy_look.txt for all its checks.
class BoardsimEasyLook : public testing::Test {
 protected:
  static void SetUpTestSuite() { run_ = new EasyRun("easy_look.txt"); }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(run_->Ok()) << run_->log; }
  static EasyRun *run_;
};
EasyRun *BoardsimEasyLook::run_ = nullptr;

// The peripherals panel lists its headings ("PCIe", "M.2") and slots one list row apart:
// four lines, none touching the next; the order button is there. A "Not support yet" box
// has its title.
TEST_F(BoardsimEasyLook, PeripheralLinesStandApartAndBoxesHaveTitles) {
  const EasyRun &run = *run_;
  const Image dash = run.Shot("dashboard");
  ASSERT_EQ(dash.width, 1920u);
  constexpr Region kPeripheralList = {1058, 498, 1380, 688};
  EXPECT_EQ(InkRuns(dash, kPeripheralList), 4u);
  // The quick access panel's order button shows its three bars.
  constexpr Region kOrderButton = {1852, 730, 1880, 756};
  EXPECT_EQ(InkRuns(dash, kOrderButton), 3u);
  // The box for a row without a quick access group carries its title over the text.
  const Image box = run.Shot("no-group");
  constexpr Region kBoxTitle = {880, 470, 1040, 505}, kBoxText = {790, 535, 960, 565};
  EXPECT_GT(InkRuns(box, kBoxTitle), 0u);
  EXPECT_GT(InkRuns(box, kBoxText), 0u);
}

// The boot order page's focused row is no white bar: its ground is the theme's highlight
// and its number and name stand out from it at least 4.5:1.
TEST_F(BoardsimEasyLook, BootPageFocusedRowIsReadable) {
  const EasyRun &run = *run_;
  const Image page = run.Shot("boot-page");
  ASSERT_EQ(page.width, 1920u);
  constexpr Region kFocusedRow = {165, 204, 700, 262}, kSecondRow = {165, 270, 700, 326};
  EXPECT_NE(page.At(kFocusedRow.left, kFocusedRow.top), 0xFFFFFFu);
  EXPECT_NE(page.At(kFocusedRow.left, kFocusedRow.top), page.At(kSecondRow.left, kSecondRow.top));
  EXPECT_GE(boardsim_test::StrongestContrast(page, kFocusedRow.left, kFocusedRow.top, kFocusedRow.right, kFocusedRow.bottom),
            4.5);
  EXPECT_GE(boardsim_test::StrongestContrast(page, kSecondRow.left, kSecondRow.top, kSecondRow.right, kSecondRow.bottom), 4.5);
}

// The clock of the top bar stays above the full-screen boot page, and a click on it over
// the dashboard opens the date and time dialog.
TEST_F(BoardsimEasyLook, ClockStaysOnTopAndOpensTheDateAndTime) {
  const EasyRun &run = *run_;
  constexpr Region kClockText = {1590, 24, 1745, 68}, kDialog = {700, 400, 1140, 510};
  EXPECT_GT(InkRuns(run.Shot("boot-page"), kClockText), 0u);
  EXPECT_GT(Changed(run.Shot("dashboard"), run.Shot("clock-dialog"), kDialog), 3000u);
}

}  // namespace
