// Clicks and keys on the feature pages in the whole simulator, headless: keys/tour4_fan_clicks.txt,
// keys/tour4_spd_cursor.txt and keys/tour4_led_keys.txt from a fresh board; libpng decodes
// the 1920 x 1080 screenshots.
#include <gtest/gtest.h>

#include <string>

#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Image;
using boardsim_test::Region;

bool Same(const Image &a, const Image &b, const Region &r) { return boardsim_test::DifferingPixels(a, b, r) == 0; }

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

// The SPD setup window shows where its keys act: the cursor's row names itself in the focus
// colour (the name moves with Down), and a read-only value under the cursor changes colour;
// on a writable column the cell is framed. Only the cursor's places change between stops.
TEST(FeatureClicks, SpdSetupShowsItsKeyboardCursor) {
  boardsim_test::ScratchDir scratch("spdcursor");
  std::string log;
  ASSERT_EQ(boardsim_test::RunShippedScript("tour4_spd_cursor.txt", scratch.Path(), &log), 0) << log;
  const Image open = boardsim_test::Decode(scratch.Path() + "/open.png");
  const Image right = boardsim_test::Decode(scratch.Path() + "/right2.png");
  const Image down = boardsim_test::Decode(scratch.Path() + "/down.png");
  const Image writable = boardsim_test::Decode(scratch.Path() + "/writable.png");
  for (const Image *shot : {&open, &right, &down, &writable}) ASSERT_EQ(shot->width, 1920u);
  const Region name0 = {40, 252, 190, 272}, name1 = {40, 282, 190, 302};
  const Region value20 = {430, 252, 540, 272}, value21 = {430, 282, 540, 302};
  const Region cell01 = {184, 276, 308, 308}, chart = {1330, 200, 1870, 640};
  EXPECT_TRUE(Same(open, right, name0));       // the row stays
  EXPECT_FALSE(Same(open, right, value20));    // the read-only value under the cursor
  EXPECT_FALSE(Same(right, down, name0));      // Down: row 0's name back to normal
  EXPECT_FALSE(Same(right, down, name1));      // and row 1's in the focus colour
  EXPECT_FALSE(Same(right, down, value21));
  EXPECT_FALSE(Same(down, writable, cell01));  // the writable cell framed
  EXPECT_TRUE(Same(open, down, chart));        // moving the cursor ranks nothing
}

// The LED page's mode list answers the arrows: Down and Up choose the mode below or above
// (the list changes between the stops, the colour half of the page does not), Right steps
// on; the mode chosen last is what the board saves.
TEST(FeatureClicks, LedModesFollowTheArrowKeys) {
  boardsim_test::ScratchDir scratch("ledkeys");
  std::string log;
  ASSERT_EQ(boardsim_test::RunShippedScript("tour4_led_keys.txt", scratch.Path(), &log), 0) << log;
  const Image open = boardsim_test::Decode(scratch.Path() + "/open.png");
  const Image down = boardsim_test::Decode(scratch.Path() + "/down.png");
  const Image up = boardsim_test::Decode(scratch.Path() + "/up.png");
  const Image right = boardsim_test::Decode(scratch.Path() + "/right.png");
  for (const Image *shot : {&open, &down, &up, &right}) ASSERT_EQ(shot->width, 1920u);
  const Region modes = {1250, 250, 1500, 560}, colour = {100, 360, 600, 800};
  EXPECT_FALSE(Same(open, down, modes)) << "Down did not reach the mode list";
  EXPECT_TRUE(Same(open, down, colour));
  EXPECT_FALSE(Same(up, right, modes)) << "Right did not step the mode";
  EXPECT_NE(log.find("LED Mode"), std::string::npos) << log;
  EXPECT_NE(log.find("[Static]"), std::string::npos) << log;
  EXPECT_NE(log.find("[Flash]"), std::string::npos) << log;
}

}  // namespace
