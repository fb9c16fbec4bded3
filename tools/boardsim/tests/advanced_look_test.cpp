// How the advanced frame looks and answers in the whole simulator, headless: one run of
// keys/advanced_look.txt from a fresh board takes every screenshot, libpng decodes them,
// and regions of the 1920 x 1080 screen are judged by where ink and item grounds lie.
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
using boardsim_test::Region;
using boardsim_test::RightmostInk;

// The box around the region's readable ink (boardsim_test::StandsOut of the region's
// top-left corner); right and bottom inclusive, left > right when there is none.
Region InkBox(const Image &image, const Region &r) {
  const uint32_t ground = image.At(r.left, r.top);
  Region box = {r.right, r.bottom, 0, 0};
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) {
      if (!boardsim_test::StandsOut(image.At(x, y), ground)) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
  return box;
}

// The caption of the box (or button) in Face stands in its middle: the gaps left and right
// of its ink differ by at most 3 pixels, those above and below by at most 4.
void ExpectCentred(const Image &image, const Region &face) {
  const Region ink = InkBox(image, face);
  ASSERT_LE(ink.left, ink.right) << "no caption at " << face.left << "," << face.top;
  const int left = (int)(ink.left - face.left), right = (int)(face.right - 1 - ink.right);
  const int top = (int)(ink.top - face.top), bottom = (int)(face.bottom - 1 - ink.bottom);
  EXPECT_LE(std::abs(left - right), 3) << face.left << "," << face.top << ": " << left << " vs " << right;
  EXPECT_LE(std::abs(top - bottom), 4) << face.left << "," << face.top << ": " << top << " vs " << bottom;
}

bool Same(const Image &a, const Image &b, const Region &r) {
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

// Pixels of the region that differ from the colour.
size_t Unlike(const Image &image, const Region &r, uint32_t colour) {
  size_t n = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) n += image.At(x, y) != colour;
  return n;
}

class AdvancedLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    boardsim_test::ScratchDir scratch("advlook");
    const std::string &dir = scratch.Path();
    status_ = boardsim_test::RunShippedScript("advanced_look.txt", dir, &log_);
    for (const char *name : {"frame", "monitor-paged", "monitor-wheeled", "favorites", "clock-clicked", "clock-closed"})
      shots_[name] = boardsim_test::Decode(dir + "/" + name + ".png");
  }
  void SetUp() override {
    ASSERT_EQ(status_, 0) << log_;
    for (const auto &[name, shot] : shots_) ASSERT_EQ(shot.width, 1920u) << name;
  }
  static const Image &Shot(const char *name) { return shots_[name]; }
  static int status_;
  static std::string log_;
  static std::map<std::string, Image> shots_;
};
int AdvancedLook::status_ = -1;
std::string AdvancedLook::log_;
std::map<std::string, Image> AdvancedLook::shots_;

// The monitor panel (472 x 768 at 1402, 172) shows its values in two columns: the first
// row's left item (x 32..280 of the panel) and right item (288..440) with the panel's
// ground between them; a one-of ("Fan 1 Mode", the third row's right item after the five
// readings) shows its option's text ("Silent"), wider than a digit;
// nothing is drawn between the panel's bottom and the bottom buttons; a click low on the
// scroll track brings later rows up, the wheel the first ones back.
TEST_F(AdvancedLook, MonitorPanelKeepsItsItemsInsideAndPages) {
  const Image &frame = Shot("frame");
  const uint32_t ground = frame.At(1402 + 284, 200);
  EXPECT_NE(frame.At(1402 + 100, 200), ground);
  EXPECT_NE(frame.At(1402 + 360, 200), ground);
  EXPECT_EQ(frame.At(1402 + 284, 210), ground);
  EXPECT_GT(RightmostInk(frame, {1402 + 292, 172 + 136 + 33, 1402 + 436, 172 + 136 + 64}), 1402u + 292 + 50);
  const Region below = {1402, 940, 1874, 952};
  EXPECT_EQ(Unlike(frame, below, frame.At(below.left, below.top)), 0u);
  const Image &paged = Shot("monitor-paged");
  EXPECT_EQ(Unlike(paged, below, paged.At(below.left, below.top)), 0u);
  EXPECT_FALSE(Same(frame, paged, {1402 + 32, 172, 1402 + 440, 240}));
  EXPECT_TRUE(Same(frame, Shot("monitor-wheeled"), {1402 + 32, 172, 1402 + 440, 240}));
}

}  // namespace

namespace {

// The help pane (45, 910) shows the focused row's help text a margin in (the theme's layout
// value 89; 16 on this board) and a quarter of that margin down.
TEST_F(AdvancedLook, HelpTextStandsAtTheMargin) {
  const Region ink = InkBox(Shot("frame"), {45, 910, 1285, 1050});
  ASSERT_LE(ink.left, ink.right) << "no help text";
  EXPECT_GE(ink.left, 45u + 16);
  EXPECT_LE(ink.left, 45u + 16 + 3);
  EXPECT_GE(ink.top, 910u + 4);
  EXPECT_LE(ink.top, 910u + 4 + 8);
}

}  // namespace

namespace {

// The seven picture tabs (200 x 56 from x 40, 73 apart, at y 108) and the bottom buttons
// (y 952, 44 high) show their captions in their middle, the selected tab as well.
TEST_F(AdvancedLook, TabAndButtonCaptionsAreCentred) {
  const Image &frame = Shot("frame");
  for (uint32_t i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    const uint32_t left = 40 + 273 * i;
    ExpectCentred(frame, {left, 108, left + 200, 164});
  }
  for (uint32_t left : {1300u, 1472u, 1644u}) ExpectCentred(frame, {left, 952, left + 164, 996});
}

}  // namespace

namespace {

// Favorites (F11) show the Back button above the page list's right end (x 1400), on the
// path bar's line: its face is the parts' colour, and its caption lies whole inside the
// face, at least two rows clear of its top and bottom edges.
TEST_F(AdvancedLook, FavoritesBackButtonShowsItsCaptionWhole) {
  const Image &shot = Shot("favorites");
  constexpr uint32_t kFace = 0x2B3A48;
  Region face = {1400, 1080, 0, 0};
  for (uint32_t y = 165; y < 202; y++)  // below the tabs
    for (uint32_t x = 1300; x < 1400; x++)
      if (shot.At(x, y) == kFace)
        face = {std::min(face.left, x), std::min(face.top, y), std::max(face.right, x), std::max(face.bottom, y)};
  ASSERT_LT(face.left, face.right) << "no Back button";
  EXPECT_EQ(face.right, 1399u);
  EXPECT_GT(face.top, 165u);
  EXPECT_LE(face.bottom, 201u);
  const Region ink = InkBox(shot, {face.left, face.top, face.right + 1, face.bottom + 1});
  ASSERT_LE(ink.left, ink.right) << "no caption";
  EXPECT_GE(ink.top, face.top + 2);
  EXPECT_LE(ink.bottom + 2, face.bottom);
  EXPECT_GE(ink.left, face.left + 4);
  EXPECT_LE(ink.right + 4, face.right);
}

}  // namespace

namespace {

// A left click on the top bar's clock opens the date and time dialog over the page list's
// empty part; Esc closes it and the frame shows there as before.
TEST_F(AdvancedLook, ClockClickOpensTheDateTimeDialog) {
  const Region dialog = {720, 410, 1130, 490};
  EXPECT_FALSE(Same(Shot("clock-clicked"), Shot("clock-closed"), dialog));
  EXPECT_TRUE(Same(Shot("frame"), Shot("clock-closed"), dialog));
}

}  // namespace
