#include "host/standins/theme_feature_images.h"

#include <lodepng.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace host {
namespace {

// A width x height PNG whose pixel (x, y) is Pixel(x, y) (0xAARRGGBB).
template <typename PIXEL>
std::vector<uint8_t> DrawnPng(uint32_t width, uint32_t height, PIXEL Pixel) {
  std::vector<uint8_t> rgba((size_t)width * height * 4);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      const uint32_t argb = Pixel(x, y);
      uint8_t *p = &rgba[((size_t)y * width + x) * 4];
      p[0] = (argb >> 16) & 0xFF, p[1] = (argb >> 8) & 0xFF, p[2] = argb & 0xFF, p[3] = argb >> 24;
    }
  }
  unsigned char *png = nullptr;
  size_t size = 0;
  if (lodepng_encode32(&png, &size, rgba.data(), width, height) != 0) return {};
  std::vector<uint8_t> out(png, png + size);
  free(png);
  return out;
}

// A card's icon: a square of the task's colour with a white arrow (up for the update, down
// for the save) in its middle, on a transparent border.
std::vector<uint8_t> CardIcon(GUI_COLOUR colour, bool up) {
  constexpr int32_t kSize = 96;
  return DrawnPng(kSize, kSize, [&](uint32_t x, uint32_t y) -> uint32_t {
    if (x < 4 || y < 4 || x >= kSize - 4 || y >= kSize - 4) return 0;
    const int32_t dx = (int32_t)x - kSize / 2, row = up ? (int32_t)y - 24 : kSize - 1 - 24 - (int32_t)y;
    const bool head = row >= 0 && row < 24 && dx >= -row && dx <= row;
    const bool shaft = row >= 24 && row < 48 && dx >= -6 && dx <= 6;
    return head || shaft ? 0xFFFFFFFF : colour;
  });
}

// The family's feature images as (id, PNG), in package order.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> FeatureThemePngs(ThemePreset preset) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pngs;
  auto add = [&](uint32_t id, std::vector<uint8_t> png) { pngs.emplace_back(id, std::move(png)); };
  // The newer family's bars keep their cap (the toolkit slices them); the older families'
  // are stretched whole, so their light edge runs down the left side instead.
  const bool capped = preset == ThemePreset::Modern;
  for (uint32_t rank = 0; rank < 4; rank++) {
    add(808 + rank, DrawnPng(kSpdBarWidth, kSpdBarHeight, [&](uint32_t x, uint32_t y) {
          const bool edge = capped ? y < (uint32_t)kSpdBarCap : x < 2;
          return edge ? kSpdBarCapColour : kSpdBarColours[rank];
        }));
  }
  if (preset == ThemePreset::Modern) {
    add(3192, CardIcon(kUpdateCardColour, true));
    add(3193, CardIcon(kSaveCardColour, false));
  } else {
    // 3192 = 3076, 3080, 3074 side by side; 3193 = 3075, 3079, 3073; 3194/3195 take 3078/3077.
    add(3080, CardIcon(kUpdateCardColour, true));
    add(3079, CardIcon(kSaveCardColour, false));
    add(3078, CardIcon(kUpdateCardColour, true));
    add(3077, CardIcon(kSaveCardColour, false));
    for (uint32_t id : {3073u, 3074u, 3075u, 3076u}) add(id, SolidPng(24, 96, kCardEdgeColour));
  }
  add(3104, SolidPng(96, 64, kRebootCardColour));
  add(3103, SolidPng(96, 64, kRebootCardHoverColour));
  add(870, DrawnPng(62, 32, [](uint32_t x, uint32_t y) {
        return x < 2 || y < 2 || x >= 60 || y >= 30 ? kLoadlineEdgeColour : kLoadlineGroundColour;
      }));
  // The fan page's selectable read-out: a slate ground, a blue one while selected, each with
  // a 2-pixel lighter edge.
  for (const auto &[id, ground] : {std::pair{88u, kReadoutSkinColour}, std::pair{87u, kReadoutSkinSelectedColour}}) {
    add(id, DrawnPng(64, 40, [ground = ground](uint32_t x, uint32_t y) {
          return x < 2 || y < 2 || x >= 62 || y >= 38 ? kReadoutSkinEdgeColour : ground;
        }));
  }
  // The SPD information tabs' icon: a memory module, a green board with gold contacts.
  add(2110, DrawnPng(24, 16, [](uint32_t x, uint32_t y) -> uint32_t {
        if (y >= 12) return x % 3 == 1 ? kSpdTabContactColour : 0;
        return y < 2 || x < 1 || x >= 23 ? 0 : kSpdTabIconColour;
      }));
  // The update page's progress bar: its empty ground, its fill, and the three pieces the
  // toolkit puts side by side into its frame row (3197): two ends and a middle, each an edge
  // around a transparent inside.
  add(3172, SolidPng(48, 24, kProgressGroundColour));
  add(3173, SolidPng(48, 24, kProgressFillColour));
  for (uint32_t piece = 0; piece < 3; piece++) {
    add(3092 + piece, DrawnPng(kProgressFramePiece, 24, [piece](uint32_t x, uint32_t y) -> uint32_t {
          const bool side = (piece == 0 && x < 2) || (piece == 2 && x >= kProgressFramePiece - 2);
          return side || y < 2 || y >= 22 ? kProgressFrameColour : 0;
        }));
  }
  return pngs;
}

}  // namespace

void AddFeatureThemeImages(ImagePackageBuilder &images, std::map<uint32_t, UINTN> &index, UINTN &n,
                           ThemePreset preset) {
  for (const auto &[id, png] : FeatureThemePngs(preset)) {
    images.Png(png);
    index[id] = ++n;
  }
}

void AddFeatureThemeImages(ThemePlugin &plugin, ThemePreset preset) {
  plugin.AddImages(FeatureThemePngs(preset));
  for (const auto &[index, colour] : kReadoutTextColours) plugin.SetColour(index, colour);
}

}  // namespace host
