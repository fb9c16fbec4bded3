// Clicks on the feature pages in the whole simulator, headless: keys/tour4_fan_clicks.txt from
// a fresh board; libpng decodes the 1920 x 1080 screenshots.
#include <gtest/gtest.h>

#include <string>

#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Image;
using boardsim_test::Region;

bool Same(const Image &a, const Image &b, const Region &r) {
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

// "QJ Tuning" answers a click: the "Apply" button appears above it (the place was the plot's
// ground before), and a click on "Apply" changes the points' duty row under the graph.
TEST(FeatureClicks, QjTuningAndApplyAnswerClicks) {
  boardsim_test::ScratchDir scratch("fanclicks");
  std::string log;
  ASSERT_EQ(boardsim_test::RunShippedScript("tour4_fan_clicks.txt", scratch.Path(), &log), 0) << log;
  const Image fan = boardsim_test::Decode(scratch.Path() + "/fan.png");
  const Image qj = boardsim_test::Decode(scratch.Path() + "/qj-tuning.png");
  const Image applied = boardsim_test::Decode(scratch.Path() + "/qj-applied.png");
  ASSERT_EQ(fan.width, 1920u);
  ASSERT_EQ(qj.width, 1920u);
  ASSERT_EQ(applied.width, 1920u);
  const Region apply = {1090, 748, 1240, 772}, duty_row = {600, 930, 1270, 954};
  EXPECT_FALSE(Same(fan, qj, apply)) << "no Apply button after the click on QJ Tuning";
  EXPECT_TRUE(Same(fan, qj, duty_row));
  EXPECT_FALSE(Same(qj, applied, duty_row)) << "Apply left the points as they were";
}

}  // namespace
