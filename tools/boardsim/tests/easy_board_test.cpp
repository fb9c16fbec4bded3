// The easy-mode dashboard in the simulator, end to end: the shipped key script switches to the
// dashboard, walks to the boot sequence panel, opens the boot page, moves the first entry
// down and saves; the screenshots show the rows in their new order, and a later run of the
// saved state shows that order again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "boardsim.h"
#include "host/console/graphics_output.h"
#include "key_scripts.h"
#include "scratch_dir.h"

namespace {

struct Region {
  uint32_t left, top, right, bottom;
};
// The rows of the boot sequence panel and the system-information rows at 1920 x 1080.
constexpr Region kBootRows = {1470, 490, 1860, 700};
constexpr Region kSystemInfoRows = {60, 250, 480, 420};
constexpr Region kFanValues = {550, 505, 1000, 545};

host::PixelImage Load(const std::string &path) {
  host::PixelImage image;
  EXPECT_TRUE(host::GraphicsOutput::LoadPng(path, &image)) << path;
  return image;
}

bool SamePixel(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL &a, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL &b) {
  return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

// Pixels of the region that differ from the colour of its top-left corner (text drawn on
// the panel's background).
size_t InkIn(const host::PixelImage &image, const Region &r) {
  if (image.width < r.right || image.height < r.bottom) return 0;
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL &ground = image.pixels[(size_t)r.top * image.width + r.left];
  size_t ink = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) ink += !SamePixel(image.pixels[(size_t)y * image.width + x], ground);
  return ink;
}

// WCAG relative luminance and contrast ratio of two pixels.
double Luminance(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL &p) {
  auto channel = [](uint8_t v) {
    double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(p.Red) + 0.7152 * channel(p.Green) + 0.0722 * channel(p.Blue);
}
double Contrast(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL &a, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL &b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text of the region is readable: a good part of its ink (pixels unlike the background
// at the region's top-left corner; the rest are the glyphs' smoothed edges) stands at least
// 3:1 against that background, the large-text threshold that the 24-pixel panel text needs.
bool Readable(const host::PixelImage &image, const Region &r) {
  if (image.width < r.right || image.height < r.bottom) return false;
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL &ground = image.pixels[(size_t)r.top * image.width + r.left];
  size_t ink = 0, strong = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) {
      const EFI_GRAPHICS_OUTPUT_BLT_PIXEL &p = image.pixels[(size_t)y * image.width + x];
      if (SamePixel(p, ground)) continue;
      ink++;
      strong += Contrast(p, ground) >= 3.0;
    }
  return strong >= 100 && strong * 4 > ink;
}

bool SameRegion(const host::PixelImage &a, const host::PixelImage &b, const Region &r) {
  if (a.width < r.right || b.width < r.right || a.height < r.bottom || b.height < r.bottom) return false;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++)
      if (!SamePixel(a.pixels[(size_t)y * a.width + x], b.pixels[(size_t)y * b.width + x])) return false;
  return true;
}

std::string RunCaptured(const boardsim::Options &o, int *code) {
  testing::internal::CaptureStdout();
  *code = boardsim::Run(o);
  return testing::internal::GetCapturedStdout();
}

TEST(BoardsimEasyMode, BootEntryMovedOnTheDashboardSurvivesAReset) {
  boardsim_test::ScratchDir scratch("easy");
  const std::string &dir = scratch.Path();
  // The shipped script, its screenshots written into the test's folder.
  std::string keys = dir + "/keys.txt";
  ASSERT_TRUE(boardsim_test::CopyKeyScript(BOARDSIM_KEYS_DIR "/easy_boot_order.txt", keys, dir));
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 100;
  o.state_dir = dir + "/state";
  o.keys_file = keys;
  int code = -1;
  std::string out = RunCaptured(o, &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("setup program: exit code 1"), std::string::npos) << out;
  EXPECT_NE(out.find("variable BootOrder"), std::string::npos) << out;

  host::PixelImage dash = Load(dir + "/dashboard.png"), page = Load(dir + "/boot-page.png"),
                   back = Load(dir + "/dashboard-moved.png");
  // The dashboard shows the system information and three boot rows; the boot page covers
  // it and lists the entries.
  EXPECT_GT(InkIn(dash, kSystemInfoRows), 500u);
  EXPECT_GT(InkIn(dash, kBootRows), 500u);
  // The values are readable on the panels: system information, boot rows, fan speeds.
  EXPECT_TRUE(Readable(dash, kSystemInfoRows));
  EXPECT_TRUE(Readable(dash, kBootRows));
  EXPECT_TRUE(Readable(dash, kFanValues));
  EXPECT_FALSE(SameRegion(dash, page, kSystemInfoRows));
  EXPECT_GT(InkIn(page, {150, 180, 1560, 460}), 500u);
  // Back on the dashboard, the boot rows show the new order.
  EXPECT_TRUE(SameRegion(dash, back, kSystemInfoRows));
  EXPECT_FALSE(SameRegion(dash, back, kBootRows));

  // A new run of the saved state: the dashboard shows the moved order again.
  std::ofstream(keys) << "wait 400ms\nkey f2\nwait 400ms\nscreenshot " << dir << "/again\n";
  o.fresh = false;
  out = RunCaptured(o, &code);
  EXPECT_EQ(code, 0) << out;
  host::PixelImage again = Load(dir + "/again.png");
  EXPECT_TRUE(SameRegion(back, again, kBootRows));
  EXPECT_FALSE(SameRegion(dash, again, kBootRows));
}

}  // namespace
