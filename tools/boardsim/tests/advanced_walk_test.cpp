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

TEST(BoardsimAdvancedMode, KeyScriptWalksPagesOpensAPopupEditsThePasswordAndTheDateAndSaves) {
  boardsim_test::ScratchDir scratch("advanced");
  const std::string &dir = scratch.Path();
  std::string keys = dir + "/keys.txt";
  ASSERT_TRUE(boardsim_test::CopyKeyScript(BOARDSIM_KEYS_DIR "/advanced_walk.txt", keys, dir));
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 100;
  o.state_dir = dir + "/state";
  o.keys_file = keys;
  testing::internal::CaptureStdout();
  int code = boardsim::Run(o);
  std::string out = testing::internal::GetCapturedStdout();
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

}  // namespace
