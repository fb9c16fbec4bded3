// The dashboard, the SPD setup window and the LED page at 1024x768 in the whole simulator, headless: keys/tour4_small_easy.txt from a
// fresh board; libpng decodes the screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Image;
using boardsim_test::Region;

// Rows of the region holding ink that stands out from the region's top-left pixel.
uint32_t InkRows(const Image &image, const Region &r) {
  const uint32_t ground = image.At(r.left, r.top);
  uint32_t first = r.bottom, last = r.top;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++)
      if (boardsim_test::StandsOut(image.At(x, y), ground)) {
        first = std::min(first, y);
        last = std::max(last, y);
      }
  return last >= first ? last - first + 1 : 0;
}

// One run of the script for all tests: its screenshots by name.
class SmallScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    boardsim_test::ScratchDir scratch("small");
    status_ = boardsim_test::RunShippedScript("tour4_small_easy.txt", scratch.Path(), &log_);
    for (const char *name : {"easy", "spd", "led"}) shots_[name] = boardsim_test::Decode(scratch.Path() + "/" + name + ".png");
  }
  void SetUp() override {
    ASSERT_EQ(status_, 0) << log_;
    for (const auto &[name, shot] : shots_) ASSERT_EQ(shot.width, 1024u) << name;
  }
  static const Image &Shot(const char *name) { return shots_[name]; }
  static int status_;
  static std::string log_;
  static std::map<std::string, Image> shots_;
};
int SmallScreen::status_ = -1;
std::string SmallScreen::log_;
std::map<std::string, Image> SmallScreen::shots_;

// At 1024x768 the memory panel keeps its texts inside: the slots' values end before the
// panel's frame, and its option prompts are as tall as the quick access panel's (both made
// for the new size, not left at the 1920 x 1080 size).
TEST_F(SmallScreen, MemoryPanelFitsItsTextsAt1024x768) {
  const Image &easy = Shot("easy");
  const Region slots = {28, 450, 262, 486};
  EXPECT_LT(boardsim_test::RightmostInk(easy, slots), 255u) << "the slot values run into the frame";
  EXPECT_GT(boardsim_test::RightmostInk(easy, slots), 150u) << "no slot values";
  const uint32_t memory = InkRows(easy, {30, 650, 180, 676}), quick = InkRows(easy, {540, 556, 680, 584});
  ASSERT_GT(quick, 4u);
  EXPECT_LE(memory, quick + 2) << "the memory options' prompts keep the large font";
}

// The SPD setup window's profile buttons keep their captions inside at 1024x768 (the buttons
// narrow with the screen's width, the font with its height): the captions' ink lies within
// the buttons' column left of the bottom panel, none of it at the window's left edge.
TEST_F(SmallScreen, SpdProfileButtonsKeepTheirCaptions) {
  const Image &spd = Shot("spd");
  const Region buttons = {0, 620, 98, 704};
  const uint32_t ground = spd.At(buttons.left, buttons.top);
  uint32_t left = buttons.right;
  for (uint32_t y = buttons.top; y < buttons.bottom; y++)
    for (uint32_t x = buttons.left; x < buttons.right; x++)
      if (boardsim_test::StandsOut(spd.At(x, y), ground)) left = std::min(left, x);
  EXPECT_GE(left, 22u) << "a caption runs out of its button at the left";
  EXPECT_LT(left, 60u) << "no captions";
  EXPECT_LT(boardsim_test::RightmostInk(spd, buttons), 96u);
}

// The LED page's eight presets stay apart at 1024x768: along a line through their middles the
// panel's ground shows between each two of them (their spacing follows the narrower swatch).
TEST_F(SmallScreen, LedPresetsKeepGapsBetweenThem) {
  const Image &led = Shot("led");
  const uint32_t y = 553, ground = led.At(48, y);
  uint32_t gaps = 0;
  bool in_ground = true;
  for (uint32_t x = 50; x < 600; x++) {
    const bool here = led.At(x, y) == ground;
    if (here && !in_ground) gaps++;
    in_ground = here;
  }
  EXPECT_GE(gaps, 8u) << "presets touch";  // after each of the eight
}

}  // namespace
