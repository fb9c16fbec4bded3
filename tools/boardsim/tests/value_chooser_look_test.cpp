// The value chooser in the whole simulator, headless: one run of keys/tour4_value_chooser.txt
// from a fresh board; libpng decodes the screenshots, and the chooser is found by its white
// frame and its selected row (the chooser's own colours).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Image;

constexpr uint32_t kFrame = 0xFFFFFF, kSelected = 0x3C6E96, kGround = 0x1E2A36, kRule = 0xB4BEC8;

class ValueChooserLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    boardsim_test::ScratchDir scratch("chooser");
    const std::string &dir = scratch.Path();
    status_ = boardsim_test::RunShippedScript("tour4_value_chooser.txt", dir, &log_);
    for (const char *name : {"one-of", "tuning", "number", "clicked", "taken", "small", "small-wheel", "small-closed"})
      shots_[name] = boardsim_test::Decode(dir + "/" + name + ".png");
  }
  void SetUp() override {
    ASSERT_EQ(status_, 0) << log_;
    for (const auto &[name, shot] : shots_) ASSERT_GT(shot.width, 0u) << name;
  }
  static const Image &Shot(const char *name) { return shots_[name]; }
  static int status_;
  static std::string log_;
  static std::map<std::string, Image> shots_;
};
int ValueChooserLook::status_ = -1;
std::string ValueChooserLook::log_;
std::map<std::string, Image> ValueChooserLook::shots_;

// The chooser as seen down the screen's middle column: its frame's top, the rule under its
// title and its selected row's top (0 where the column has none).
struct Chooser {
  uint32_t left = 0, right = 0, top = 0, rule = 0, selected = 0;
};

Chooser Find(const Image &image) {
  Chooser c;
  const uint32_t x = image.width / 2;
  for (uint32_t y = image.height / 8; y < image.height && c.top == 0; y++)
    if (image.At(x, y) == kFrame && image.At(x, y + 1) == kGround) c.top = y;
  if (c.top == 0) return c;
  for (uint32_t l = x; l > 0 && c.left == 0; l--)
    if (image.At(l, c.top + 1) == kFrame) c.left = l;
  for (uint32_t r = x; r < image.width && c.right == 0; r++)
    if (image.At(r, c.top + 1) == kFrame) c.right = r;
  for (uint32_t y = c.top + 1; y < image.height; y++) {
    if (c.rule == 0 && image.At(x, y) == kRule) c.rule = y;
    if (image.At(x, y) == kSelected) {
      c.selected = y;
      break;
    }
  }
  return c;
}

// The chooser names its question: between its frame's top and the rule above its rows the
// prompt's text stands in the middle (ink left and right of the centre alike, within a few
// pixels), at 1920x1080 and at 1280x1024.
TEST_F(ValueChooserLook, TitleIsTheQuestionsPromptCentredAboveTheRows) {
  for (const char *name : {"one-of", "number", "small"}) {
    SCOPED_TRACE(name);
    const Image &shot = Shot(name);
    const Chooser c = Find(shot);
    ASSERT_NE(c.top, 0u);
    ASSERT_NE(c.rule, 0u);
    ASSERT_GT(c.selected, c.rule);
    ASSERT_GT(c.right, c.left);
    uint32_t ink_left = c.right, ink_right = c.left;
    for (uint32_t y = c.top + 2; y + 2 < c.rule; y++)
      for (uint32_t x = c.left + 2; x + 2 < c.right; x++)
        if (boardsim_test::StandsOut(shot.At(x, y), kGround)) {
          ink_left = std::min(ink_left, x);
          ink_right = std::max(ink_right, x);
        }
    ASSERT_LT(ink_left, ink_right) << "no title";
    const int gap_left = (int)(ink_left - c.left), gap_right = (int)(c.right - ink_right);
    EXPECT_LE(std::abs(gap_left - gap_right), 6) << gap_left << " vs " << gap_right;
    EXPECT_GT(gap_left, 40);  // a word, not a line across
  }
  EXPECT_EQ(Shot("small").width, 1280u);
}

// A click on a row selects it (the selection moves three rows down, from 8 to 11); a second
// click on it takes it: the chooser is gone and the row shows a wider value than before.
// At 1280x1024 the wheel moves the selection one (scaled) row down; Esc closes.
TEST_F(ValueChooserLook, ClickSelectsSecondClickTakesWheelMoves) {
  const Chooser number = Find(Shot("number")), clicked = Find(Shot("clicked"));
  ASSERT_NE(number.selected, 0u);
  ASSERT_NE(clicked.selected, 0u);
  EXPECT_NEAR((double)(clicked.selected - number.selected), 3 * 32.0, 2.0);
  EXPECT_EQ(Find(Shot("taken")).top, 0u) << "the chooser is still open";
  const boardsim_test::Region value = {766, 204, 1000, 232};
  EXPECT_GT(boardsim_test::RightmostInk(Shot("taken"), value), boardsim_test::RightmostInk(Shot("tuning"), value));
  const Chooser small = Find(Shot("small")), wheeled = Find(Shot("small-wheel"));
  ASSERT_NE(small.selected, 0u);
  EXPECT_NEAR((double)(wheeled.selected - small.selected), 32.0 * 1024 / 1080, 2.0);
  EXPECT_EQ(Find(Shot("small-closed")).top, 0u);
}

}  // namespace
