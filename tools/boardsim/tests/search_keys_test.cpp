// The option search by keyboard in the whole simulator, headless: keys/tour4_search_back.txt
// from a fresh board; libpng decodes the 1920 x 1080 screenshots.
#include <gtest/gtest.h>

#include <string>

#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Image;
using boardsim_test::Region;

using boardsim_test::DifferingPixels;

// Tab from the results puts the focus on Back, which then shows a frame along its edges
// (its middle, the caption's ground, stays as it was); Enter there leaves the search: the
// advanced frame's tab bar is back where the search showed nothing.
TEST(SearchKeys, TabReachesAVisibleBackThatEnterTakes) {
  boardsim_test::ScratchDir scratch("searchback");
  std::string log;
  ASSERT_EQ(boardsim_test::RunShippedScript("tour4_search_back.txt", scratch.Path(), &log), 0) << log;
  const Image results = boardsim_test::Decode(scratch.Path() + "/results.png");
  const Image focused = boardsim_test::Decode(scratch.Path() + "/back-focused.png");
  const Image left = boardsim_test::Decode(scratch.Path() + "/left.png");
  for (const Image *shot : {&results, &focused, &left}) ASSERT_EQ(shot->width, 1920u);
  const Region back_top = {1740, 952, 1876, 955}, back_middle = {1745, 962, 1760, 990};
  const Region tabs = {40, 108, 1880, 164};
  EXPECT_GT(DifferingPixels(results, focused, back_top), 100u) << "Back shows no focus";
  EXPECT_EQ(DifferingPixels(results, focused, back_middle), 0u);
  EXPECT_GT(DifferingPixels(focused, left, tabs), 1000u) << "Enter on Back did not leave the search";
}

}  // namespace
