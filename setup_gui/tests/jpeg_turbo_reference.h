// libjpeg-turbo as the reference the JPEG decoder's speed is measured against: test
// pictures it compresses and its own decode of them (kept apart from the firmware headers,
// whose INT32 its headers define too).
#pragma once

#include <cstdint>
#include <vector>

namespace setup_gui_test {

// A photograph-like picture, quality 90, baseline with the standard Huffman tables: 4:2:0
// when subsampled, else 4:4:4.
std::vector<uint8_t> MakeReferenceJpeg(int w, int h, bool subsampled);
// libjpeg-turbo's decode into four bytes a pixel (B, G, R, X).
void DecodeWithLibjpegTurbo(const std::vector<uint8_t> &file, std::vector<uint8_t> *out);

}  // namespace setup_gui_test
