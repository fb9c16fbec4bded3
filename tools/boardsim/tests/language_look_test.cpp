// The setup program's own texts follow the language: after the switch to Deutsch in the
// language chooser (key script language_german.txt) the dashboard's panel titles and the
// advanced frame's check-box values are the German own strings. Screenshots are decoded by
// libpng and judged by regions of the 1920 x 1080 screen: the regions of own texts change
// (still holding a text), what the engine or the board shows stays.
#include <gtest/gtest.h>

#include <string>

#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Decode;
using boardsim_test::Image;

struct Region {
  uint32_t left, top, right, bottom;  // right and bottom exclusive
};

size_t Changed(const Image &a, const Image &b, const Region &r) {
  size_t n = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) n += a.At(x, y) != b.At(x, y);
  return n;
}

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
  const Image adv_en = Decode(scratch.Path() + "/advanced-english.png");
  const Image adv_de = Decode(scratch.Path() + "/advanced-german.png");
  for (const Image *shot : {&easy_en, &easy_de, &adv_en, &adv_de}) {
    ASSERT_EQ(shot->width, 1920u);
    ASSERT_EQ(shot->height, 1080u);
  }
  // Panel titles: "Peripherals" / "Peripherie", "Boot Sequence" / "Bootreihenfolge", "Quick
  // Access" / "Schnellzugriff".
  constexpr Region kPeripheralTitle = {1030, 448, 1300, 480}, kBootTitle = {1460, 448, 1800, 480},
                   kQuickTitle = {545, 724, 900, 756};
  for (const Region &r : {kPeripheralTitle, kBootTitle, kQuickTitle}) {
    EXPECT_GT(Changed(easy_en, easy_de, r), 50u) << r.left << "," << r.top;
    EXPECT_GT(InkWidth(easy_en, r), 40) << r.left << "," << r.top;
    EXPECT_GT(InkWidth(easy_de, r), 40) << r.left << "," << r.top;  // a text, not a gap
  }
  // The board's own information (engine and board texts) is the same in both.
  EXPECT_EQ(Changed(easy_en, easy_de, {170, 250, 480, 420}), 0u);

  // The advanced frame's monitor panel: the last tile's check-box value "Disabled" becomes
  // "Deaktiviert"; the tile's engine prompt above it stays.
  constexpr Region kTileValue = {1690, 880, 1840, 918}, kTilePrompt = {1690, 852, 1840, 876};
  EXPECT_GT(Changed(adv_en, adv_de, kTileValue), 50u);
  EXPECT_GT(InkWidth(adv_de, kTileValue), InkWidth(adv_en, kTileValue) + 15);
  EXPECT_EQ(Changed(adv_en, adv_de, kTilePrompt), 0u);
}

}  // namespace
