// Image record files and "FONT" glyph sets written for the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace setup_gui_test {

struct RecordFile {
  std::vector<uint8_t> bytes;
  RecordFile &Record(uint8_t index, uint8_t type, const std::vector<uint8_t> &data, uint16_t tag = 6500) {
    return Raw({(uint8_t)tag, (uint8_t)(tag >> 8), index, type}, data);
  }
  RecordFile &Sub(uint8_t param, uint8_t index, uint8_t type, const std::vector<uint8_t> &data) {
    return Raw({204, param, index, type}, data);
  }
  RecordFile &Raw(std::vector<uint8_t> head, const std::vector<uint8_t> &data) {
    uint32_t n = (uint32_t)data.size();
    for (int i = 0; i < 4; i++) head.push_back((uint8_t)(n >> (8 * i)));
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
};

// A glyph set of cell size `size`: each glyph is {code, advance, coverage fill}.
struct GlyphSpec {
  uint16_t code;
  int16_t advance;
  uint8_t fill;  // every coverage byte of the glyph
};
inline std::vector<uint8_t> BuildGlyphSet(uint16_t size, const std::vector<GlyphSpec> &glyphs,
                                          uint16_t face = 0, uint16_t first_char = 33) {
  const size_t record = (size_t)size * size + 4;
  std::vector<uint8_t> g(32 + glyphs.size() * record, 0);
  std::memcpy(g.data(), "FONT", 4);
  auto put16 = [&](size_t at, uint16_t v) {
    g[at] = (uint8_t)v;
    g[at + 1] = (uint8_t)(v >> 8);
  };
  put16(4, size);
  put16(6, face);
  put16(10, first_char);
  put16(14, (uint16_t)glyphs.size());
  for (size_t i = 0; i < glyphs.size(); i++) {
    uint8_t *r = &g[32 + i * record];
    r[0] = (uint8_t)glyphs[i].code;
    r[1] = (uint8_t)(glyphs[i].code >> 8);
    r[2] = (uint8_t)glyphs[i].advance;
    r[3] = (uint8_t)((uint16_t)glyphs[i].advance >> 8);
    std::memset(r + 4, glyphs[i].fill, record - 4);
  }
  return g;
}

// Glyphs for 'a'..'z' and '!' with one advance.
inline std::vector<GlyphSpec> Letters(int16_t advance) {
  std::vector<GlyphSpec> out;
  for (uint16_t c = 'a'; c <= 'z'; c++) out.push_back({c, advance, 255});
  out.push_back({'!', advance, 255});
  return out;
}

}  // namespace setup_gui_test
