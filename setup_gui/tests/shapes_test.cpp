// Colour maths and shapes: vector angles, HSV both ways, arcs (equal, a degree apart,
// wrapping), ellipses and rounded rectangles, and shapes larger than any scratch.
#include <gtest/gtest.h>

#include <vector>

#include "host/boot.h"
#include "host/memory.h"
#include "setup_gui/gui_status.h"
#include "toolkit/shapes.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class Shapes : public testing::Test {
 protected:
  Shapes() : boot_(machine_) { boot_.BindLibrary(); }
  GUI_COLOUR At(int x, int y) const { return pixels_[(size_t)y * 100 + x]; }
  int Count(GUI_COLOUR c) const {
    int n = 0;
    for (GUI_COLOUR p : pixels_) n += p == c;
    return n;
  }
  host::Machine machine_;
  host::Boot boot_;
  std::vector<GUI_COLOUR> pixels_ = std::vector<GUI_COLOUR>(100 * 100, 0);
  GUI_IMAGE image_{100, 100, pixels_.data(), 0, 0, 0, 0};
};

TEST_F(Shapes, VectorAnglesAndHsv) {
  struct {
    INT32 dy, dx;
    UINT8 angle;
  } angles[] = {{0, 5, 0}, {5, 0, 64}, {0, -5, 128}, {-5, 0, 192}, {10, 10, 32}, {1000, 1000, 32},
                {-10, 10, 224}, {10, -10, 96}};
  for (auto a : angles) EXPECT_EQ(GetVectorAngle(a.dy, a.dx), a.angle) << a.dy << "," << a.dx;
  EXPECT_EQ(ConvertHsvToRgb(0, 255, 255), 0xFFFF0000u);
  EXPECT_EQ(ConvertHsvToRgb(9, 0, 77), 0xFF4D4D4Du);
  GUI_HSV hsv;
  ConvertRgbToHsv(&hsv, 0xFF0000FF);
  EXPECT_EQ(hsv.Hue, 171);
  EXPECT_EQ(hsv.Saturation, 255);
  EXPECT_EQ(hsv.Value, 255);
  // HSV to RGB and back within 2 (hue around the circle) for well-lit colours.
  for (int h = 0; h < 256; h++)
    for (int sv : {160, 200, 255}) {
      ConvertRgbToHsv(&hsv, ConvertHsvToRgb((UINT8)h, (UINT8)sv, (UINT8)sv));
      int dh = (hsv.Hue - h + 256) % 256;
      ASSERT_LE(dh < 128 ? dh : 256 - dh, 2) << "hue " << h;
      ASSERT_NEAR(hsv.Saturation, sv, 2);
      ASSERT_NEAR(hsv.Value, sv, 2);
    }
}

TEST_F(Shapes, GradientArcs) {
  // Equal angles: the whole ring.
  ASSERT_EQ(DrawGradientArc(&image_, 50, 50, 20, 5, 90, 90, 0xFFFFFFFF, 0xFFFFFFFF, nullptr, nullptr), EFI_SUCCESS);
  int ring = Count(0xFFFFFFFF);
  EXPECT_GT(ring, 400);
  EXPECT_EQ(At(50, 50), 0u);
  EXPECT_EQ(At(50 + 18, 50), 0xFFFFFFFFu);
  EXPECT_EQ(At(50 - 18, 50), 0xFFFFFFFFu);
  // A degree apart: a thin arc, no division by zero.
  std::fill(pixels_.begin(), pixels_.end(), 0);
  ASSERT_EQ(DrawGradientArc(&image_, 50, 50, 20, 0, 46, 45, 0xFF00FF00, 0xFF0000FF, nullptr, nullptr), EFI_SUCCESS);
  int thin = (int)pixels_.size() - Count(0);
  EXPECT_GT(thin, 0);
  EXPECT_LT(thin, ring / 4);
  // Wrapping through 0 degrees: from 30 clockwise to -30 covers the right side only.
  std::fill(pixels_.begin(), pixels_.end(), 0);
  DrawGradientArc(&image_, 50, 50, 20, 0, 30, -30, 0xFFFF0000, 0xFFFF0000, nullptr, nullptr);
  EXPECT_EQ(At(65, 50), 0xFFFF0000u);
  EXPECT_EQ(At(35, 50), 0u);
}

TEST_F(Shapes, EllipsesAndRoundedRects) {
  EXPECT_EQ(DrawEllipse(&image_, 10, 8, 50, 50, 10, 0xFFFFFFFF, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(DrawEllipse(&image_, 10, 8, 50, 50, -1, 0xFFFFFFFF, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(DrawEllipse(&image_, 20, 10, 50, 50, 0, 0xFFFFFFFF, nullptr), EFI_SUCCESS);
  EXPECT_EQ(At(50, 50), 0xFFFFFFFFu);
  EXPECT_EQ(At(70, 50), 0xFFFFFFFFu);
  EXPECT_EQ(At(50, 61), 0u);
  std::fill(pixels_.begin(), pixels_.end(), 0);
  ASSERT_EQ(DrawEllipse(&image_, 20, 20, 50, 50, 4, 0xFF00FF00, nullptr), EFI_SUCCESS);  // a ring
  EXPECT_EQ(At(50, 50), 0u);
  EXPECT_EQ(At(50 + 18, 50), 0xFF00FF00u);
  // Rounded rectangles: filled, and a 2-pixel outline.
  std::fill(pixels_.begin(), pixels_.end(), 0);
  GUI_RECT r = {10, 10, 60, 40};
  ASSERT_EQ(DrawRoundedRect(&image_, &r, 0, 10, 0xFFFF0000, nullptr), EFI_SUCCESS);
  EXPECT_EQ(At(35, 25), 0xFFFF0000u);
  EXPECT_EQ(At(10, 10), 0u);  // the corner is round
  EXPECT_EQ(At(10, 25), 0xFFFF0000u);
  std::fill(pixels_.begin(), pixels_.end(), 0);
  ASSERT_EQ(DrawRoundedRect(&image_, &r, 2, 10, 0xFFFF0000, nullptr), EFI_SUCCESS);
  EXPECT_EQ(At(35, 10), 0xFFFF0000u);
  EXPECT_EQ(At(35, 11), 0xFFFF0000u);
  EXPECT_EQ(At(35, 12), 0u);
  EXPECT_EQ(At(35, 25), 0u);
  EXPECT_EQ(DrawRoundedRect(&image_, &r, 10, 10, 0xFFFF0000, nullptr), EFI_UNSUPPORTED);
  // A shape whose box no scratch can hold is refused, not drawn past a buffer.
  EXPECT_EQ(DrawEllipse(&image_, 100000, 100000, 50, 50, 5, 0xFFFFFFFF, nullptr), EFI_BAD_BUFFER_SIZE);
  GUI_PAINT_CONTEXT pc = {};
  pc.Surface = &image_;
  pc.Clip = {0, 0, 10, 10};
  EXPECT_EQ(DrawEllipseInWindow(&pc, 5, 5, 80, 80, 0, 0xFFFFFFFF), GUI_STATUS_CLIPPED);
}

}  // namespace
}  // namespace setup_gui_test
