// The feature pages in the whole simulator, headless: F6 opens the fan page over the real
// companion and tuning hub, Alt+F8 the LED page over the LED controller stand-in, where a
// preset key changes the "New" swatch; both are seen on the screenshots.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "boardsim.h"
#include "host/console/graphics_output.h"
#include "key_scripts.h"
#include "scratch_dir.h"

namespace {

uint32_t Pixel(const host::PixelImage &image, uint32_t x, uint32_t y) {
  const auto &p = image.pixels[(size_t)y * image.width + x];
  return 0xFF000000u | (uint32_t)p.Red << 16 | (uint32_t)p.Green << 8 | p.Blue;
}

TEST(BoardsimFeaturePages, FanAndLedPagesShowOnTheScreen) {
  boardsim_test::ScratchDir scratch("features");
  const std::string &dir = scratch.Path();
  std::ofstream(dir + "/keys.txt") << "wait 300ms\nscreenshot " << dir << "/before\n"
                                   << "key F6\nwait 200ms\nscreenshot " << dir << "/fan\nkey esc\nwait 100ms\n"
                                   << "alt+F8\nwait 200ms\nchar 4\nwait 100ms\nscreenshot " << dir << "/led\n";
  ASSERT_EQ(boardsim_test::RunKeysIn(dir), 0);
  host::PixelImage before, fan, led;
  ASSERT_TRUE(host::GraphicsOutput::LoadPng(dir + "/before.png", &before));
  ASSERT_TRUE(host::GraphicsOutput::LoadPng(dir + "/fan.png", &fan));
  ASSERT_TRUE(host::GraphicsOutput::LoadPng(dir + "/led.png", &led));
  ASSERT_EQ(fan.width, 1920u);
  // The curve editor's panel below its plot, and the LED page's "New" swatch in the
  // colour of preset 4 (blue) below the "Current" one.
  EXPECT_EQ(Pixel(fan, 400, 880), 0xFF2C3238u);
  EXPECT_NE(Pixel(before, 400, 880), 0xFF2C3238u);
  EXPECT_EQ(Pixel(led, 480, 640), 0xFF0000FFu);
  EXPECT_EQ(Pixel(led, 480, 450), 0xFFFFFFFFu);
  // The child windows: the curve's point handles, the read-outs above the curve and the
  // mode box on the fan page; the colour wheel (red right of its centre) and the presets
  // (the fourth one blue) on the LED page.
  size_t handle_pixels = 0;
  for (uint32_t y = 220; y < 830; y++)
    for (uint32_t x = 360; x < 1280; x++) handle_pixels += Pixel(fan, x, y) == 0xFF3C82DCu;
  EXPECT_GT(handle_pixels, 8 * 50u);
  EXPECT_EQ(Pixel(fan, 380, 180), 0xFF343B42u);  // the speed read-out's background
  const uint32_t wheel_red = Pixel(led, 116 + 250, 372 + 128);
  EXPECT_GT((wheel_red >> 16) & 0xFF, 0xF0u);
  EXPECT_LT(wheel_red & 0xFF, 0x20u);
  EXPECT_EQ(Pixel(led, 116 + 3 * 60 + 24, 742 + 24), 0xFF0000FFu);
  std::filesystem::remove_all(dir);
}

}  // namespace
