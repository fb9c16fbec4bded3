// How the fan and LED pages read in the whole simulator, headless: one run takes both
// screenshots, libpng decodes them, and regions of the 1920 x 1080 screen are judged by the
// contrast of their text against their ground, by where ink ends and by what shows around
// the colour wheel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "boardsim.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Image;

struct Region {
  uint32_t left, top, right, bottom;  // right and bottom exclusive
};

// Relative luminance of an 0xRRGGBB pixel (sRGB).
double Luminance(uint32_t rgb) {
  double l = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int c = 0; c < 3; c++) {
    const double v = (rgb >> (16 - 8 * c) & 0xFF) / 255.0;
    l += weights[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return l;
}

// The contrast ratio between the region's ground (its top-left corner) and the ink in it
// that stands out most: 1 for a region of one colour.
double Contrast(const Image &image, const Region &r) {
  if (image.width < r.right || image.height < r.bottom) return 1;
  const double ground = Luminance(image.At(r.left, r.top));
  double best = 1;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) {
      const double l = Luminance(image.At(x, y));
      best = std::max(best, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
    }
  return best;
}

class FanLedLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/boardsim-look-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::ofstream(dir_ + "/keys.txt") << "wait 400ms\nkey F6\nwait 300ms\nscreenshot " << dir_ << "/fan\nkey esc\n"
                                      << "wait 300ms\nalt+F8\nwait 300ms\nscreenshot " << dir_ << "/led\n";
    boardsim::Options o;
    o.headless = true;
    o.quiet = true;
    o.state_dir = dir_ + "/state";
    o.keys_file = dir_ + "/keys.txt";
    o.run_ms = 100;
    status_ = boardsim::Run(o);
    fan_ = boardsim_test::Decode(dir_ + "/fan.png");
    led_ = boardsim_test::Decode(dir_ + "/led.png");
    std::filesystem::remove_all(dir_);
  }
  void SetUp() override {
    ASSERT_EQ(status_, 0);
    ASSERT_EQ(fan_.width, 1920u);
    ASSERT_EQ(led_.width, 1920u);
  }
  static std::string dir_;
  static int status_;
  static Image fan_, led_;
};
std::string FanLedLook::dir_;
int FanLedLook::status_ = -1;
Image FanLedLook::fan_, FanLedLook::led_;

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

}  // namespace
