#include "host/standins/theme_toggle_images.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "host/standins/hii_package_builder.h"

namespace host {
namespace {

constexpr int kSamples = 4;  // per axis, for smooth edges

// Distance of (x, y) outside the stadium of the given height and width inset by Inset
// (negative inside).
double StadiumDistance(double x, double y, double width, double height, double inset) {
  const double r = height / 2 - inset;
  const double cx = std::clamp(x, height / 2, width - height / 2);
  return std::hypot(x - cx, y - height / 2) - r;
}

// The colour at one sample point; 0 (transparent) outside the track.
uint32_t SampleColour(bool on, double x, double y, double width, double height) {
  const double knob_x = on ? width - height / 2 : height / 2;
  if (std::hypot(x - knob_x, y - height / 2) <= height / 2 - 5) return kToggleKnob;
  if (StadiumDistance(x, y, width, height, 0.5) > 0) return 0;
  if (!on && StadiumDistance(x, y, width, height, 2.5) > 0) return kToggleOutline;
  return on ? kToggleOnTrack : kToggleOffTrack;
}

}  // namespace

std::vector<uint8_t> ToggleSwitchPixels(bool on, uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba((size_t)width * height * 4);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      // Premultiplied sums over the samples, then back to straight alpha.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; sy++)
        for (int sx = 0; sx < kSamples; sx++) {
          const uint32_t c = SampleColour(on, x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples, width, height);
          const double alpha = (c >> 24) / 255.0;
          r += alpha * ((c >> 16) & 0xFF);
          g += alpha * ((c >> 8) & 0xFF);
          b += alpha * (c & 0xFF);
          a += alpha;
        }
      uint8_t *p = &rgba[((size_t)y * width + x) * 4];
      if (a > 0) {
        p[0] = (uint8_t)std::lround(r / a);
        p[1] = (uint8_t)std::lround(g / a);
        p[2] = (uint8_t)std::lround(b / a);
      }
      p[3] = (uint8_t)std::lround(255.0 * a / (kSamples * kSamples));
    }
  return rgba;
}

std::vector<uint8_t> ToggleSwitchPng(bool on, uint32_t width, uint32_t height) {
  return RgbaPng(ToggleSwitchPixels(on, width, height), width, height);
}

void AddToggleImages(ThemePlugin &plugin) {
  plugin.AddImages({{kToggleOffImage, ToggleSwitchPng(false)}, {kToggleOnImage, ToggleSwitchPng(true)}});
}

}  // namespace host
