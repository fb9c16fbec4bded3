// The easy-mode language button in the whole simulator, headless: keys/tour4_language_return.txt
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

// After a language was chosen through the button (the action runs on the engine's language
// page), the advanced frame shows its Main page again, row for row as before the change: its
// first four rows (prompts and values; the clock's row below them moves on) are unchanged,
// and the language button now names the chosen language.
TEST(LanguageButton, ChoosingALanguageLeavesTheMainPageAsItWas) {
  boardsim_test::ScratchDir scratch("language");
  std::string log;
  ASSERT_EQ(boardsim_test::RunShippedScript("tour4_language_return.txt", scratch.Path(), &log), 0) << log;
  const Image main = boardsim_test::Decode(scratch.Path() + "/main.png");
  const Image chooser = boardsim_test::Decode(scratch.Path() + "/chooser.png");
  const Image chosen = boardsim_test::Decode(scratch.Path() + "/chosen.png");
  const Image back = boardsim_test::Decode(scratch.Path() + "/back.png");
  for (const Image *shot : {&main, &chooser, &chosen, &back}) ASSERT_EQ(shot->width, 1920u);
  const Region rows = {60, 202, 1390, 330}, button = {360, 128, 610, 176};
  EXPECT_EQ(DifferingPixels(main, back, rows), 0u);
  EXPECT_GT(DifferingPixels(chooser, chosen, button), 0u) << "the button still names the old language";
}

}  // namespace
