// The advanced frame's monitor panel over the simulated board's tuning hub, headless: one
// run of keys/monitor_readings.txt from a fresh board, the processor's sensor raised from
// 46 C to 58 C on the EC model during the run. The board's refresh callback reports every
// new text it writes; the screenshots (decoded by libpng) show the panel's value items
// changing where the reading changed and staying where it did not.
#include <gtest/gtest.h>

#include <string>

#include "key_scripts.h"
#include "scratch_dir.h"
#include "screenshot_image.h"

namespace {

using boardsim_test::Image;
using boardsim_test::Region;

// The value items of the panel at 1920 x 1080 (panel at 1402, 172; half rows 68 high, the
// left 248 wide at 32, the right 152 wide at 288), the reading's value line below its label.
Region ValueArea(unsigned index) {
  const uint32_t x = 1402 + (index % 2 == 0 ? 32 : 288), width = index % 2 == 0 ? 248 : 152;
  const uint32_t y = 172 + 68 * (index / 2);
  return {x, y + 28, x + width, y + 64};
}

size_t Ink(const Image &image, const Region &r) {
  const uint32_t ground = image.At(r.right - 2, r.top + 1);
  size_t n = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) n += boardsim_test::StandsOut(image.At(x, y), ground);
  return n;
}

bool Same(const Image &a, const Image &b, const Region &r) {
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

TEST(MonitorReadings, PanelShowsTheHubsReadingsAndFollowsTheSensor) {
  boardsim_test::ScratchDir scratch("readings");
  std::string log;
  // The processor's sensor reads 58 C from 1 s after the script's start.
  const int status = boardsim_test::RunShippedScript("monitor_readings.txt", scratch.Path(), &log, {{1000, 0, 58}});
  ASSERT_EQ(status, 0) << log;
  // What the refresh callback wrote: the board's readings with their units.
  const size_t first = log.find("board form: CPU Temperature reads 46 C");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("board form: System Temperature reads 34 C"), std::string::npos) << log;
  EXPECT_NE(log.find("board form: CPU Core Voltage reads 1.2"), std::string::npos) << log;
  EXPECT_NE(log.find("board form: CPU Fan Speed reads "), std::string::npos) << log;
  EXPECT_NE(log.find("board form: System Fan Speed reads "), std::string::npos) << log;
  const size_t later = log.find("board form: CPU Temperature reads 58 C");
  ASSERT_NE(later, std::string::npos) << log;
  EXPECT_LT(first, later);

  const Image before = boardsim_test::Decode(scratch.Path() + "/readings.png");
  const Image after = boardsim_test::Decode(scratch.Path() + "/readings-later.png");
  ASSERT_EQ(before.width, 1920u);
  ASSERT_EQ(after.width, 1920u);
  // Every reading shows a value; the processor's changed on screen, the board's did not.
  for (unsigned i = 0; i < 5; i++) EXPECT_GT(Ink(before, ValueArea(i)), 30u) << "no value in reading " << i;
  EXPECT_FALSE(Same(before, after, ValueArea(0))) << "the processor's temperature stayed";
  EXPECT_TRUE(Same(before, after, ValueArea(1))) << "the board's temperature changed";
}

}  // namespace
