// Screenshots of the boardsim tests as libpng decodes them (the outside judge of the PNGs the
// simulator writes), as 0xRRGGBB pixels.
#pragma once

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace boardsim_test {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
  // A pixel; outside the image (or of a missing screenshot) a value no pixel has.
  uint32_t At(uint32_t x, uint32_t y) const {
    return x < width && y < height ? pixels[(size_t)y * width + x] : 0xFF000000u;
  }
};

// The file as libpng reads it; an empty image when libpng refuses it.
inline Image Decode(const std::string &path) {
  Image out;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return out;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return out;
  }
  out.width = png.width;
  out.height = png.height;
  out.pixels.resize((size_t)out.width * out.height);
  for (size_t i = 0; i < out.pixels.size(); i++)
    out.pixels[i] = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  return out;
}

// A pixel that stands out from Ground by more than Step in some channel: ink the eye can read,
// not ink in nearly the colour of its ground.
inline bool StandsOut(uint32_t pixel, uint32_t ground, uint32_t step = 64) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = (int)(pixel >> shift & 0xFF), b = (int)(ground >> shift & 0xFF);
    if ((uint32_t)(a > b ? a - b : b - a) > step) return true;
  }
  return false;
}

// A region of a screenshot.
struct Region {
  uint32_t left, top, right, bottom;  // right and bottom exclusive
};

// Pixels of the region in which two screenshots differ (a missing screenshot differs
// everywhere).
inline size_t DifferingPixels(const Image &a, const Image &b, const Region &r) {
  size_t n = 0;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++) n += a.At(x, y) != b.At(x, y);
  return n;
}

// The rightmost column of the region with a pixel that stands out from the region's ground
// (its top-left corner); r.left when none does.
inline uint32_t RightmostInk(const Image &image, const Region &r) {
  const uint32_t ground = image.At(r.left, r.top);
  uint32_t last = r.left;
  for (uint32_t y = r.top; y < r.bottom; y++)
    for (uint32_t x = r.left; x < r.right; x++)
      if (StandsOut(image.At(x, y), ground)) last = std::max(last, x);
  return last;
}

// Relative luminance of an 0xRRGGBB pixel (sRGB).
inline double Luminance(uint32_t rgb) {
  double l = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int c = 0; c < 3; c++) {
    const double v = (rgb >> (16 - 8 * c) & 0xFF) / 255.0;
    l += weights[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return l;
}

// The contrast ratio between the ground of the box from Left, Top to Right, Bottom (exclusive;
// its top-left corner) and its ink that stands out most: 1 for a box of one colour, 21 for
// black on white.
inline double StrongestContrast(const Image &image, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
  if (image.width < right || image.height < bottom) return 1;
  const double ground = Luminance(image.At(left, top));
  double best = 1;
  for (uint32_t y = top; y < bottom; y++)
    for (uint32_t x = left; x < right; x++) {
      const double l = Luminance(image.At(x, y));
      best = std::max(best, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
    }
  return best;
}

}  // namespace boardsim_test
