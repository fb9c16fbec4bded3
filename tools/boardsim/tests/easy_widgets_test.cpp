// The easy-mode dashboard's controls in the whole simulator, headless, from a fresh board
// with the shipped key script (keys/easy_widgets.txt): the quick access switches of
// two-state questions and the processor panel's mode options show the theme's switch
// images (Space turns a switch on), the combo box shows its caption, and Alt+F opens the
// option search, which lists the questions of a key word. Screenshots are decoded by
// libpng and judged by regions of the 1920 x 1080 screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "boardsim.h"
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

// The value column of the quick access cells whose questions have two options (Precision
// Boost Overdrive, Fast Boot, Onboard LAN, Above 4G Decoding, SVM Mode), all off on a
// fresh board.
constexpr Region kSwitches[] = {{837, 850, 970, 888},
                                {1279, 850, 1412, 888},
                                {1721, 850, 1854, 888},
                                {837, 915, 970, 953},
                                {1279, 915, 1412, 953}};
// The processor panel's mode options "Disabled" (current) and "Enabled": their marks.
constexpr Region kModeChecked = {1780, 285, 1870, 320}, kModeUnchecked = {1780, 355, 1870, 390};
// The EXPO Profile combo box's caption in the quick access panel.
constexpr Region kComboCaption = {1722, 786, 1820, 814};
// The search page's result list and the dashboard's system information.
constexpr Region kSearchResults = {45, 310, 1230, 400};
constexpr Region kSystemInfo = {60, 250, 480, 420};

size_t Count(const Image &image, const Region &r, uint32_t rgb) {
  size_t n = 0;
  for (uint32_t y = r.top; y < std::min(r.bottom, image.height); y++)
    for (uint32_t x = r.left; x < std::min(r.right, image.width); x++) n += image.pixels[(size_t)y * image.width + x] == rgb;
  return n;
}

// Pixels of the region that differ from its top-left corner.
size_t Ink(const Image &image, const Region &r) {
  if (image.width < r.right || image.height < r.bottom) return 0;
  const uint32_t ground = image.pixels[(size_t)r.top * image.width + r.left];
  return (size_t)(r.right - r.left) * (r.bottom - r.top) - Count(image, r, ground);
}

double Luminance(uint32_t rgb) {
  auto channel = [](uint32_t v) {
    double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

// Pixels of the region standing at least 4.5:1 against its top-left corner (readable text).
size_t ReadableInk(const Image &image, const Region &r) {
  if (image.width < r.right || image.height < r.bottom) return 0;
  const double ground = Luminance(image.pixels[(size_t)r.top * image.width + r.left]);
  size_t n = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) {
      const double l = Luminance(image.pixels[(size_t)y * image.width + x]);
      n += (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05) >= 4.5;
    }
  return n;
}

// The knob's pixels lie in the left half of the region (off) or the right half (on).
bool KnobLeft(const Image &image, const Region &r) {
  const uint32_t knob = host::kToggleKnob & 0xFFFFFF, middle = (r.left + r.right) / 2;
  return Count(image, {r.left, r.top, middle, r.bottom}, knob) > Count(image, {middle, r.top, r.right, r.bottom}, knob);
}

TEST(BoardsimEasyWidgets, SwitchesComboCaptionAndAltFSearch) {
  boardsim_test::ScratchDir scratch("widgets");
  const std::string &dir = scratch.Path();
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 100;
  o.state_dir = dir + "/state";
  o.keys_file = dir + "/keys.txt";
  ASSERT_TRUE(boardsim_test::CopyKeyScript(BOARDSIM_KEYS_DIR "/easy_widgets.txt", o.keys_file, dir));
  boardsim_test::ImageDirGuard images;
  testing::internal::CaptureStdout();
  const int code = boardsim::Run(o);
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0) << log;

  const Image dash = Decode(dir + "/dashboard.png");
  ASSERT_EQ(dash.width, 1920u);
  ASSERT_EQ(dash.height, 1080u);
  const uint32_t off = host::kToggleOffTrack & 0xFFFFFF, on = host::kToggleOnTrack & 0xFFFFFF,
                 knob = host::kToggleKnob & 0xFFFFFF;
  for (const Region &r : kSwitches) {
    SCOPED_TRACE(testing::Message() << "switch at " << r.left << "," << r.top);
    EXPECT_GT(Count(dash, r, off), 1000u);  // the off track, stretched over the cell's value column
    EXPECT_GT(Count(dash, r, knob), 150u);
    EXPECT_TRUE(KnobLeft(dash, r));
    EXPECT_EQ(Count(dash, r, on), 0u);
  }
  // The current mode option shows the on switch, the other the off one.
  EXPECT_GT(Count(dash, kModeChecked, on), 300u);
  EXPECT_FALSE(KnobLeft(dash, kModeChecked));
  EXPECT_GT(Count(dash, kModeUnchecked, off), 300u);
  EXPECT_EQ(Count(dash, kModeUnchecked, on), 0u);
  EXPECT_TRUE(KnobLeft(dash, kModeUnchecked));
  // The combo box's caption ("Disabled") is there and readable on the box.
  EXPECT_GT(ReadableInk(dash, kComboCaption), 60u);
  // Space on the focused Fast Boot switch turns it on; the others stay off.
  const Image turned = Decode(dir + "/switch-on.png");
  EXPECT_GT(Count(turned, kSwitches[1], on), 1000u);
  EXPECT_FALSE(KnobLeft(turned, kSwitches[1]));
  EXPECT_EQ(Count(turned, kSwitches[0], on) + Count(turned, kSwitches[2], on), 0u);

  // Alt+F: the search page covers the dashboard; a key word lists its questions; F2 is back.
  const Image search = Decode(dir + "/search.png"), found = Decode(dir + "/search-boost.png"),
              back = Decode(dir + "/dashboard-again.png");
  EXPECT_LT(Ink(search, kSystemInfo) * 4, Ink(dash, kSystemInfo));
  EXPECT_LT(Ink(search, kSearchResults), 50u);
  EXPECT_GT(ReadableInk(found, kSearchResults), 300u);
  EXPECT_GT(Ink(back, kSystemInfo), Ink(dash, kSystemInfo) / 2);
}

}  // namespace
