// Screenshots of the boardsim tests as libpng decodes them (the outside judge of the PNGs the
// simulator writes), as 0xRRGGBB pixels.
#pragma once

#include <png.h>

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

}  // namespace boardsim_test
