// The Main page's date and time rows edited in place in the whole simulator, from the shipped
// key script (keys/date_time_in_place.txt): the field being edited is boxed, typed digits
// show in a box of the typing colour, the weekday follows the new date, the change list
// before saving names the date and time change, the board's clock keeps the new date
// through the reset, and the stored-text row shows the asset tag set on the Security page. Screenshots are read by libpng and judged by regions
// of the 1920 x 1080 screen.
#include <gtest/gtest.h>

#include <string>

#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Decode;
using boardsim_test::Image;
using boardsim_test::Region;

// Rows of the advanced frame's page list and, on the date row (order month/day/year), the
// places of its fields: column starts x 12 from the row's left edge at x 47.
constexpr uint32_t kRowTop = 202, kRowHeight = 32;
constexpr uint32_t kDateRow = 3, kTimeRow = 4, kStoredTextRow = 6;
Region Field(uint32_t row, uint32_t start, uint32_t end) {
  return {47 + start * 12 - 4, kRowTop + row * kRowHeight + 1, 47 + end * 12 - 4, kRowTop + (row + 1) * kRowHeight - 1};
}
const Region kMonth = Field(kDateRow, 62, 65), kDay = Field(kDateRow, 67, 70), kYear = Field(kDateRow, 72, 78),
             kWeekday = Field(kDateRow, 82, 100), kMinute = Field(kTimeRow, 67, 70),
             kStoredText = Field(kStoredTextRow, 60, 100), kStoredPrompt = Field(kStoredTextRow, 3, 40);
constexpr uint32_t kTypingBox = 0x00FFFF;  // the box of a field being typed into

// Pixels of the region in Colour, or (Colour 0) standing out from the region's top-left pixel.
size_t Pixels(const Image &image, const Region &r, uint32_t colour = 0) {
  const uint32_t ground = image.At(r.left, r.top);
  size_t n = 0;
  for (uint32_t y = r.top; y < r.bottom && y < image.height; y++)
    for (uint32_t x = r.left; x < r.right && x < image.width; x++)
      n += colour != 0 ? image.At(x, y) == colour : boardsim_test::StandsOut(image.At(x, y), ground);
  return n;
}

// Both screenshots there and alike in the region.
bool Same(const Image &a, const Image &b, const Region &r) {
  return a.width >= r.right && a.height >= r.bottom && boardsim_test::DifferingPixels(a, b, r) == 0;
}

struct ScriptRun {
  boardsim_test::ScratchDir scratch{"datetime"};
  std::string dir = scratch.Path(), log;
  int code = -1;
  Image Shot(const std::string &name) const { return Decode(dir + "/" + name + ".png"); }
};

TEST(BoardsimDateTimeRows, EditedInPlaceListedSavedAndKeptByTheClock) {
  ScriptRun run;
  run.code = boardsim_test::RunShippedScript("date_time_in_place.txt", run.dir, &run.log);
  ASSERT_EQ(run.code, 0) << run.log;
  const std::string &log = run.log;
  // The clock as the first start found it, the change list of the save, the second boot.
  EXPECT_NE(log.find("board clock: 2026-01-01 00:00"), std::string::npos) << log;
  size_t change = log.find("setup program: change System Time");
  ASSERT_NE(change, std::string::npos) << log;
  const std::string line = log.substr(change, log.find('\n', change) - change);
  EXPECT_NE(line.find("[01/01/2026 00:00:00]"), std::string::npos) << line;
  EXPECT_NE(line.find("[02/15/2026 00:42:00]"), std::string::npos) << line;
  size_t saved = log.find("setup program: exit code 1 (save and exit)");
  ASSERT_NE(saved, std::string::npos) << log;
  size_t second = log.find("== boot 2", saved);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_NE(log.find("board clock: 2026-02-15 00:42", second), std::string::npos) << log;
  EXPECT_EQ(log.find("ASSERT"), std::string::npos) << log;

  const Image main = run.Shot("main"), editing = run.Shot("editing"), typing = run.Shot("typing"),
              date_set = run.Shot("date-set"), time_typing = run.Shot("time-typing"), time_set = run.Shot("time-set"),
              confirm = run.Shot("save-confirm");
  ASSERT_EQ(main.width, 1920u);
  // Enter boxes the month only; typing the day shows it boxed in the typing colour.
  EXPECT_FALSE(Same(main, editing, kMonth));
  EXPECT_TRUE(Same(main, editing, kDay));
  EXPECT_EQ(Pixels(editing, kDay, kTypingBox), 0u);
  EXPECT_GT(Pixels(typing, kDay, kTypingBox), 40u);
  EXPECT_FALSE(Same(editing, typing, kDay));
  // The new date (02/15/2026) and its weekday, a Sunday where the first showed a Thursday.
  EXPECT_FALSE(Same(main, date_set, kMonth));
  EXPECT_FALSE(Same(main, date_set, kDay));
  EXPECT_TRUE(Same(main, date_set, kYear));
  EXPECT_FALSE(Same(main, date_set, kWeekday));
  EXPECT_GT(Pixels(main, kWeekday), 100u);
  EXPECT_GT(Pixels(date_set, kWeekday), 100u);
  EXPECT_EQ(Pixels(date_set, kDay, kTypingBox), 0u);
  // The minute typed on the time row, then taken.
  EXPECT_GT(Pixels(time_typing, kMinute, kTypingBox), 20u);
  EXPECT_EQ(Pixels(time_set, kMinute, kTypingBox), 0u);
  EXPECT_FALSE(Same(date_set, time_set, kMinute));
  // The confirmation covers the page's middle.
  EXPECT_FALSE(Same(time_set, confirm, {660, 420, 1260, 660}));
  // The stored-text row shows what its storage holds: nothing at first, then the asset tag
  // set on the Security page.
  EXPECT_GT(Pixels(main, kStoredPrompt), 100u);
  EXPECT_EQ(Pixels(main, kStoredText), 0u);
  EXPECT_GT(Pixels(run.Shot("tagged"), kStoredText), 100u);
}

}  // namespace
