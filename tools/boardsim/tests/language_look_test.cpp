// The setup program's own texts follow the language: after the switch to Deutsch in the
// language chooser (key script language_german.txt) the dashboard's panel titles and hot-key
// buttons and the advanced frame's check-box states are the German own strings. Screenshots
// are decoded by libpng and judged by regions of the 1920 x 1080 screen: the regions of own
// texts change (still holding a text), what the engine or the board shows stays.
#include <gtest/gtest.h>

#include <string>

#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Decode;
using boardsim_test::DifferingPixels;
using boardsim_test::Image;
using boardsim_test::Region;

// The width of the light text in the region (columns from the first to the last one with a
// pixel whose every channel is above 0xA0); 0 when there is none.
int InkWidth(const Image &image, const Region &r) {
  int first = -1, last = -1;
  for (uint32_t x = r.left; x < r.right; x++)
    for (uint32_t y = r.top; y < r.bottom; y++) {
      const uint32_t p = image.At(x, y);
      if (p <= 0xFFFFFF && (p >> 16 & 0xFF) > 0xA0 && (p >> 8 & 0xFF) > 0xA0 && (p & 0xFF) > 0xA0) {
        if (first < 0) first = (int)x;
        last = (int)x;
        break;
      }
    }
  return first < 0 ? 0 : last - first + 1;
}

TEST(BoardsimLanguage, DeutschTurnsTheOwnTextsOfBothModesGerman) {
  boardsim_test::ScratchDir scratch("language_german");
  std::string log;
  ASSERT_EQ(boardsim_test::RunShippedScript("language_german.txt", scratch.Path(), &log), 0) << log;
  const Image easy_en = Decode(scratch.Path() + "/easy-english.png");
  const Image easy_de = Decode(scratch.Path() + "/easy-german.png");
  const Image fav_en = Decode(scratch.Path() + "/favorites-english.png");
  const Image fav_de = Decode(scratch.Path() + "/favorites-german.png");
  for (const Image *shot : {&easy_en, &easy_de, &fav_en, &fav_de}) {
    ASSERT_EQ(shot->width, 1920u);
    ASSERT_EQ(shot->height, 1080u);
  }
  // Panel titles: "Peripherals" / "Peripherie", "Boot Sequence" / "Bootreihenfolge", "Quick
  // Access" / "Schnellzugriff"; hot-key buttons "Help (F1)" / "Hilfe (F1)", "Load Defaults
  // (F7)" / "Standardwerte laden (F7)".
  constexpr Region kPeripheralTitle = {1030, 448, 1300, 480}, kBootTitle = {1460, 448, 1800, 480},
                   kQuickTitle = {545, 724, 900, 756}, kHelpButton = {50, 135, 290, 170},
                   kDefaultsButton = {680, 135, 920, 170};
  for (const Region &r : {kPeripheralTitle, kBootTitle, kQuickTitle, kHelpButton, kDefaultsButton}) {
    EXPECT_GT(DifferingPixels(easy_en, easy_de, r), 50u) << r.left << "," << r.top;
    EXPECT_GT(InkWidth(easy_en, r), 40) << r.left << "," << r.top;
    EXPECT_GT(InkWidth(easy_de, r), 40) << r.left << "," << r.top;  // a text, not a gap
  }
  EXPECT_GT(InkWidth(easy_de, kDefaultsButton), InkWidth(easy_en, kDefaultsButton) + 30);
  // The board's own information (engine and board texts) is the same in both.
  EXPECT_EQ(DifferingPixels(easy_en, easy_de, {170, 250, 480, 420}), 0u);

  // The advanced frame's favorites page: the first row's check-box state "Disabled" becomes
  // "Deaktiviert"; the row's engine prompt stays.
  constexpr Region kRowValue = {760, 203, 1000, 226}, kRowPrompt = {80, 203, 400, 226};
  EXPECT_GT(DifferingPixels(fav_en, fav_de, kRowValue), 50u);
  EXPECT_GT(InkWidth(fav_de, kRowValue), InkWidth(fav_en, kRowValue) + 10);
  EXPECT_EQ(DifferingPixels(fav_en, fav_de, kRowPrompt), 0u);
}

}  // namespace
