// How the fan and LED pages read in the whole simulator, headless: one run takes both
// screenshots, libpng decodes them, and regions of the 1920 x 1080 screen are judged by the
// contrast of their text against their ground, by where ink ends and by what shows around
// the colour wheel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "boardsim.h"
#include "host/standins/theme_feature_images.h"
#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Image;
using boardsim_test::Region;
using boardsim_test::RightmostInk;

double Contrast(const Image &image, const Region &r) {
  return boardsim_test::StrongestContrast(image, r.left, r.top, r.right, r.bottom);
}

// Pixels of exactly this colour within Radius of X, Y.
size_t Around(const Image &image, uint32_t x, uint32_t y, uint32_t radius, uint32_t colour) {
  size_t n = 0;
  for (uint32_t j = y - radius; j <= y + radius; j++)
    for (uint32_t i = x - radius; i <= x + radius; i++) n += image.At(i, j) == colour;
  return n;
}

// The bands of rows of the region that hold readable ink (see RightmostInk), top to bottom,
// as {first, last} rows; ink fewer than 6 rows apart (a name and its underline) is one band.
std::vector<std::pair<uint32_t, uint32_t>> InkBands(const Image &image, const Region &r) {
  std::vector<std::pair<uint32_t, uint32_t>> bands;
  for (uint32_t y = r.top; y < r.bottom; y++) {
    if (RightmostInk(image, {r.left, y, r.right, y + 1}) == r.left && image.At(r.left, y) == image.At(r.left, r.top)) continue;
    if (!bands.empty() && bands.back().second + 6 > y) {
      bands.back().second = y;
    } else {
      bands.push_back({y, y});
    }
  }
  return bands;
}

class FanLedLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    boardsim_test::ScratchDir scratch("look");
    const std::string &dir = scratch.Path();
    // A click on the second read-out selects it (and focuses it) for the third shot.
    std::ofstream(dir + "/keys.txt") << "wait 400ms\nkey F6\nwait 300ms\nscreenshot " << dir << "/fan\n"
                                     << "mouse move 500 95\nwait 100ms\nmouse left down\nwait 30ms\nmouse left up\n"
                                     << "wait 300ms\nscreenshot " << dir << "/selected\nkey esc\n"
                                     << "wait 300ms\nalt+F8\nwait 300ms\nscreenshot " << dir << "/led\n";
    status_ = boardsim_test::RunKeysIn(dir);
    fan_ = boardsim_test::Decode(dir + "/fan.png");
    led_ = boardsim_test::Decode(dir + "/led.png");
    selected_ = boardsim_test::Decode(dir + "/selected.png");
  }
  void SetUp() override {
    ASSERT_EQ(status_, 0);
    ASSERT_EQ(fan_.width, 1920u);
    ASSERT_EQ(led_.width, 1920u);
    ASSERT_EQ(selected_.width, 1920u);
  }
  static int status_;
  static Image fan_, led_, selected_;
};
int FanLedLook::status_ = -1;
Image FanLedLook::fan_, FanLedLook::led_, FanLedLook::selected_;

// The fan page's fields (the option rows' values, the curve editor's duty and temperature
// edits) read on their dark fields.
TEST_F(FanLedLook, FanPageFieldTextReads) {
  const Region fields[] = {
      {1722, 242, 1830, 264},  // fan mode
      {1722, 290, 1830, 312},  // step up
      {1722, 596, 1830, 618},  // temperature source
      {568, 931, 660, 952},    // duty of point 1
      {568, 965, 660, 987},    // temperature of point 1
      {1178, 931, 1270, 952},  // duty of the last point
  };
  for (const Region &r : fields) EXPECT_GE(Contrast(fan_, r), 4.5) << r.left << "," << r.top;
}

// Read-out prompts show whole ("Fan Temperature", "System Temperature"), not cut at a count
// of characters.
TEST_F(FanLedLook, FanPageReadoutPromptsShowWhole) {
  EXPECT_GT(RightmostInk(fan_, {670, 176, 1000, 204}), 786u);     // "Fan Temperatur" ends at 783
  EXPECT_GT(RightmostInk(fan_, {1612, 706, 1800, 734}), 1740u);  // "System Tempera" at 1714
}

// The curve editor keeps its point handles and its axis labels inside what it draws: point 0
// (at the plot's corner) shows as much of its handle as a point in the middle, and the last
// temperature label ends inside the editor.
TEST_F(FanLedLook, CurveHandlesAndAxisLabelsStayInsideTheEditor) {
  constexpr uint32_t kHandle = 0x3C82DC;
  const size_t corner = Around(fan_, 388, 820, 24, kHandle), middle = Around(fan_, 733, 472, 24, kHandle);
  EXPECT_GT(middle, 400u);
  EXPECT_GE(corner * 10, middle * 9) << corner << " of " << middle;
  // "100" centred on the plot's right edge (x 1251), clear of the editor's edge (x 1279).
  const uint32_t label_end = RightmostInk(fan_, {1200, 822, 1282, 838});
  EXPECT_GT(label_end, 1252u);
  EXPECT_LT(label_end, 1272u);
}

// The LED modes stand each on a row of its own with a clear gap between rows, and the colour
// wheel's corners show the panel it sits on, not a black square.
TEST_F(FanLedLook, LedModesApartAndWheelOnThePanel) {
  const auto bands = InkBands(led_, {1262, 250, 1800, 700});
  ASSERT_EQ(bands.size(), 7u);  // Static ... Off
  for (size_t i = 1; i < bands.size(); i++) EXPECT_GE(bands[i].first - bands[i - 1].second, 12u) << i;
  constexpr uint32_t kWheelX = 116, kWheelY = 372, kSide = 256;
  const uint32_t panel = led_.At(kWheelX - 4, kWheelY + 4);
  EXPECT_EQ(led_.At(kWheelX + 2, kWheelY + 2), panel);
  EXPECT_EQ(led_.At(kWheelX + kSide - 3, kWheelY + 2), panel);
  EXPECT_EQ(led_.At(kWheelX + 2, kWheelY + kSide - 3), panel);
  EXPECT_EQ(led_.At(kWheelX + kSide - 3, kWheelY + kSide - 3), panel);
}

// Pixels of exactly this colour (0xRRGGBB) in the region.
size_t Count(const Image &image, const Region &r, uint32_t colour) {
  size_t n = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) n += image.At(x, y) == colour;
  return n;
}

// The fan page's title is the engine's string ("Aerix 6 Smart Fan", wider than the menu name
// "Aerix 6"); the selectable read-out stands on the theme's skin 88, its text in theme colour
// 64, and once selected on skin 87.
TEST_F(FanLedLook, FanPageTitleAndSelectableReadoutFromTheTheme) {
  EXPECT_GT(RightmostInk(fan_, {70, 30, 600, 70}), 200u);
  const Region readout = {672, 174, 1270, 206};
  const uint32_t ground = host::kReadoutSkinColour & 0xFFFFFF, chosen = host::kReadoutSkinSelectedColour & 0xFFFFFF;
  EXPECT_EQ(fan_.At(1100, 178), ground);
  EXPECT_EQ(fan_.At(662, 172), host::kReadoutSkinEdgeColour & 0xFFFFFF);
  EXPECT_GT(Count(fan_, readout, host::kReadoutTextColours[0].second & 0xFFFFFF), 20u);
  EXPECT_EQ(Count(selected_, readout, ground), 0u);
  EXPECT_EQ(selected_.At(1100, 178), chosen);
}

// The LED page's ground is the theme's image 870 as a skin: its edge at the screen's border,
// its body inside.
TEST_F(FanLedLook, LedPageGroundIsTheThemeSkin) {
  EXPECT_EQ(led_.At(0, 540), host::kLoadlineEdgeColour & 0xFFFFFF);
  EXPECT_EQ(led_.At(20, 1060), host::kLoadlineGroundColour & 0xFFFFFF);
  EXPECT_EQ(led_.At(960, 1060), host::kLoadlineGroundColour & 0xFFFFFF);
}

// The SPD information dialog's module tabs carry the theme's icon 2110, one per tab.
TEST(SpdInfoLook, TabsCarryTheThemesIcon) {
  boardsim_test::ScratchDir scratch("spdlook");
  const std::string &dir = scratch.Path();
  std::ofstream(dir + "/keys.txt") << "wait 400ms\nctrl+s\nwait 300ms\nscreenshot " << dir << "/spd\n";
  ASSERT_EQ(boardsim_test::RunKeysIn(dir), 0);
  const Image spd = boardsim_test::Decode(dir + "/spd.png");
  ASSERT_EQ(spd.width, 1920u);
  const uint32_t icon = host::kSpdTabIconColour & 0xFFFFFF;
  size_t n = 0;
  uint32_t left = spd.width, right = 0;
  for (uint32_t y = 0; y < spd.height; y++)
    for (uint32_t x = 0; x < spd.width; x++)
      if (spd.At(x, y) == icon) n++, left = std::min(left, x), right = std::max(right, x);
  EXPECT_GT(n, 2u * 100);       // two icons of about 22 x 10 pixels
  EXPECT_GT(right - left, 60u);  // one on each tab
}

}  // namespace
