// Advanced mode in the simulator, end to end from the shipped key script: the date dialog,
// a submenu and its value chooser, the administrator password, then F10 and Enter save. The
// change list the engine was shown names every change, the screenshots show each dialog
// over the page, and the board resets into a second boot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "boardsim.h"
#include "host/console/graphics_output.h"
#include "key_scripts.h"
#include "scratch_dir.h"

namespace {

host::PixelImage Load(const std::string &path) {
  host::PixelImage image;
  EXPECT_TRUE(host::GraphicsOutput::LoadPng(path, &image)) << path;
  return image;
}

struct Region {
  uint32_t left, top, right, bottom;
};
// At 1920 x 1080: the middle of the screen, where dialogs open, and the page view's rows.
constexpr Region kCentre = {480, 270, 1440, 810};
constexpr Region kRows = {45, 202, 1400, 910};

// Pixels that differ between two screenshots inside the region.
size_t ChangedIn(const host::PixelImage &a, const host::PixelImage &b, const Region &r) {
  if (a.width != b.width || a.height != b.height || a.width < r.right || a.height < r.bottom) return 0;
  size_t changed = 0;
  for (uint32_t y = r.top; y < r.bottom; y++) {
    for (uint32_t x = r.left; x < r.right; x++) {
      const auto &p = a.pixels[(size_t)y * a.width + x], &q = b.pixels[(size_t)y * b.width + x];
      changed += p.Red != q.Red || p.Green != q.Green || p.Blue != q.Blue;
    }
  }
  return changed;
}

// Runs the shipped key script Name on a fresh board in Folder (its screenshots land there);
// the simulator's output, its exit code into *Code (-1 when the script was not copied).
std::string RunShippedScript(const std::string &name, const std::string &folder, int *code) {
  *code = -1;
  std::string keys = folder + "/keys.txt";
  if (!boardsim_test::CopyKeyScript(std::string(BOARDSIM_KEYS_DIR "/") + name, keys, folder)) return "";
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 100;
  o.state_dir = folder + "/state";
  o.keys_file = keys;
  testing::internal::CaptureStdout();
  *code = boardsim::Run(o);
  return testing::internal::GetCapturedStdout();
}

TEST(BoardsimAdvancedMode, KeyScriptWalksPagesOpensAPopupEditsThePasswordAndTheDateAndSaves) {
  boardsim_test::ScratchDir scratch("advanced");
  const std::string &dir = scratch.Path();
  int code;
  std::string out = RunShippedScript("advanced_walk.txt", dir, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("setup program: exit code 1"), std::string::npos) << out;
  EXPECT_NE(out.find("== boot 2"), std::string::npos) << out;
  // The change list before the save: the processor setting, the password and the date.
  size_t changes = out.find("setup program: change");
  ASSERT_NE(changes, std::string::npos) << out;
  EXPECT_NE(out.find("SVM Mode", changes), std::string::npos) << out;
  EXPECT_NE(out.find("change Administrator Password"), std::string::npos) << out;
  size_t count = 0;
  for (size_t at = changes; at != std::string::npos; at = out.find("setup program: change", at + 1)) count++;
  EXPECT_EQ(count, 3u) << out;

  host::PixelImage main = Load(dir + "/main.png"), date = Load(dir + "/date-dialog.png"),
                   cpu = Load(dir + "/cpu-page.png"), chooser = Load(dir + "/chooser.png"),
                   security = Load(dir + "/security.png");
  EXPECT_GT(ChangedIn(main, date, kCentre), 1000u);    // the date dialog over the main page
  EXPECT_GT(ChangedIn(main, cpu, kRows), 1000u);       // another page's rows
  EXPECT_GT(ChangedIn(cpu, chooser, kCentre), 1000u);  // the value chooser over it
  EXPECT_LT(ChangedIn(cpu, chooser, {45, 202, 480, 270}), 2000u);  // the page stays behind it
  EXPECT_GT(ChangedIn(cpu, security, kRows), 1000u);   // the Security tab's rows
}

// Ctrl+F6 from the shipped key script takes the screen to 1280x1024: the frame's page list
// takes its place at the new scale (the focused row ends at the list's scaled right edge,
// not where it ended at 1920x1080), and Enter on the submenu row opens its page there.
TEST(BoardsimAdvancedMode, AResolutionChangeLaysTheFrameOutAtTheNewScale) {
  boardsim_test::ScratchDir scratch("advanced");
  const std::string &dir = scratch.Path();
  int code;
  std::string out = RunShippedScript("advanced_resolution.txt", dir, &code);
  ASSERT_EQ(code, 0) << out;
  host::PixelImage large = Load(dir + "/large.png"), small = Load(dir + "/small.png"),
                   cpu = Load(dir + "/small-cpu.png");
  ASSERT_EQ(large.width, 1920u);
  ASSERT_EQ(small.width, 1280u);
  ASSERT_EQ(small.height, 1024u);
  ASSERT_EQ(cpu.width, 1280u);
  auto same = [](const host::PixelImage &a, uint32_t ax, uint32_t ay, const host::PixelImage &b, uint32_t bx,
                 uint32_t by) {
    const auto &p = a.pixels[(size_t)ay * a.width + ax], &q = b.pixels[(size_t)by * b.width + bx];
    return p.Red == q.Red && p.Green == q.Green && p.Blue == q.Blue;
  };
  // The focused first row: at 1920x1080 from x 47 to 1398 at y 218; at 1280x1024 the list
  // spans x 30 to 933 from y 191, one row ScaleY(32) = 30 high.
  const uint32_t focus_x = 600, focus_y = 218;
  ASSERT_FALSE(same(large, focus_x, focus_y, large, 1405, focus_y));  // the row is not the ground
  EXPECT_TRUE(same(small, focus_x, 205, large, focus_x, focus_y));
  EXPECT_TRUE(same(small, 928, 205, large, focus_x, focus_y));
  EXPECT_FALSE(same(small, 940, 205, large, focus_x, focus_y));
  EXPECT_FALSE(same(small, 1200, 205, large, focus_x, focus_y));
  EXPECT_GT(ChangedIn(small, cpu, {30, 191, 933, 862}), 1000u);  // the submenu's rows
}

}  // namespace
