#include "host/standins/theme_mode_images.h"

#include "host/standins/hii_package_builder.h"

namespace host {
namespace {

constexpr int32_t kRadius = 12, kEdgeWidth = 2;

// TRUE when (x, y) lies inside the rectangle inset by Inset with rounded corners.
bool InsideRounded(int32_t x, int32_t y, int32_t inset) {
  const int32_t w = (int32_t)kModeImageWidth, h = (int32_t)kModeImageHeight, r = kRadius - inset;
  if (x < inset || y < inset || x >= w - inset || y >= h - inset) return false;
  const int32_t cx = x < inset + r ? inset + r : x >= w - inset - r ? w - inset - r - 1 : x;
  const int32_t cy = y < inset + r ? inset + r : y >= h - inset - r ? h - inset - r - 1 : y;
  const int32_t dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= r * r;
}

// The sign in the face's middle: four tiles (easy) or three lines (advanced), 24 pixels high.
bool InSign(bool advanced, int32_t x, int32_t y) {
  const int32_t sx = x - ((int32_t)kModeImageWidth / 2 - 12), sy = y - ((int32_t)kModeImageHeight / 2 - 12);
  if (sx < 0 || sy < 0 || sx >= 24 || sy >= 24) return false;
  if (advanced) return sy % 9 < 5;  // lines at 0-4, 9-13, 18-22
  return sx % 14 < 10 && sy % 14 < 10;  // tiles of 10 with a gap of 4
}

}  // namespace

std::vector<uint8_t> ModeHalfPixels(bool advanced, ModeFace face) {
  const uint32_t ground = face == ModeFace::Shown ? kModeShownFace : face == ModeFace::Hot ? kModeHotFace : kModeIdleFace;
  std::vector<uint8_t> rgba((size_t)kModeImageWidth * kModeImageHeight * 4);
  for (int32_t y = 0; y < (int32_t)kModeImageHeight; y++)
    for (int32_t x = 0; x < (int32_t)kModeImageWidth; x++) {
      uint32_t argb = 0;
      if (InsideRounded(x, y, 0)) {
        argb = !InsideRounded(x, y, kEdgeWidth) ? kModeEdge : InSign(advanced, x, y) ? kModeSign : ground;
      }
      uint8_t *p = &rgba[((size_t)y * kModeImageWidth + x) * 4];
      p[0] = (argb >> 16) & 0xFF, p[1] = (argb >> 8) & 0xFF, p[2] = argb & 0xFF, p[3] = argb >> 24;
    }
  return rgba;
}

void AddModeToggleImages(ThemePlugin &plugin) {
  auto png = [](bool advanced, ModeFace face) {
    return RgbaPng(ModeHalfPixels(advanced, face), kModeImageWidth, kModeImageHeight);
  };
  plugin.AddImages({{kModeEasyImage, png(false, ModeFace::Idle)},
                    {kModeEasyShownImage, png(false, ModeFace::Shown)},
                    {kModeEasyHotImage, png(false, ModeFace::Hot)},
                    {kModeAdvancedImage, png(true, ModeFace::Idle)},
                    {kModeAdvancedShownImage, png(true, ModeFace::Shown)},
                    {kModeAdvancedHotImage, png(true, ModeFace::Hot)}});
}

}  // namespace host
