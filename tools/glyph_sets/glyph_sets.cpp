// Writes the setup program's bitmap glyph sets ("FONT", 8-bit coverage) from a TrueType
// face, as the image record file its firmware volume carries:
//   glyph_sets FACE.ttf OUT.bin
// Slot 0 holds the size-24 base set, slot 1 a size-48 set for large text. Glyphs are drawn
// 4/3 wide in their square cells: the toolkit narrows them to 3/4 when it scales them.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kRecordTag = 6500;
constexpr uint8_t kGlyphSetType = 6;
constexpr uint16_t kFirstChar = 33;

void Put16(std::vector<uint8_t> &v, size_t at, uint16_t x) {
  v[at] = (uint8_t)x;
  v[at + 1] = (uint8_t)(x >> 8);
}

bool BuildSet(FT_Face face, uint16_t size, std::vector<uint8_t> *out) {
  // The em at 0.8 of the cell (as the TrueType text), 4/3 wide.
  double em = size * 0.8;
  if (FT_Set_Char_Size(face, (FT_F26Dot6)std::lround(em * 64 * 4 / 3), (FT_F26Dot6)std::lround(em * 64), 72, 72))
    return false;
  int baseline = (int)std::lround(face->ascender * em / face->units_per_EM);
  std::vector<uint16_t> codes;
  for (uint16_t c = kFirstChar; c <= 255; c++)
    if (c < 127 || c >= 161) codes.push_back(c);
  const size_t record = (size_t)size * size + 4;
  std::vector<uint8_t> set(32 + codes.size() * record, 0);
  std::memcpy(set.data(), "FONT", 4);
  Put16(set, 4, size);
  Put16(set, 10, kFirstChar);
  Put16(set, 14, (uint16_t)codes.size());
  for (size_t i = 0; i < codes.size(); i++) {
    uint8_t *r = &set[32 + i * record];
    r[0] = (uint8_t)codes[i];
    r[1] = (uint8_t)(codes[i] >> 8);
    if (FT_Load_Char(face, codes[i], FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = face->glyph;
    int16_t advance = (int16_t)((g->advance.x + 32) >> 6);
    r[2] = (uint8_t)advance;
    r[3] = (uint8_t)((uint16_t)advance >> 8);
    for (unsigned y = 0; y < g->bitmap.rows; y++) {
      int cy = baseline - g->bitmap_top + (int)y;
      if (cy < 0 || cy >= size) continue;
      for (unsigned x = 0; x < g->bitmap.width; x++) {
        int cx = g->bitmap_left + (int)x;
        if (cx < 0 || cx >= size) continue;
        r[4 + cy * size + cx] = g->bitmap.buffer[y * g->bitmap.pitch + x];
      }
    }
  }
  *out = std::move(set);
  return true;
}

void AppendRecord(std::vector<uint8_t> &file, uint8_t slot, const std::vector<uint8_t> &data) {
  uint8_t head[8] = {(uint8_t)kRecordTag, (uint8_t)(kRecordTag >> 8), slot, kGlyphSetType};
  uint32_t n = (uint32_t)data.size();
  std::memcpy(head + 4, &n, 4);
  file.insert(file.end(), head, head + 8);
  file.insert(file.end(), data.begin(), data.end());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: glyph_sets FACE.ttf OUT.bin\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) {
    std::fprintf(stderr, "glyph_sets: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> file, set;
  uint8_t slot = 0;
  for (uint16_t size : {24, 48}) {
    if (!BuildSet(face, size, &set)) {
      std::fprintf(stderr, "glyph_sets: size %u failed\n", size);
      return 1;
    }
    AppendRecord(file, slot++, set);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  FILE *out = std::fopen(argv[2], "wb");
  if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out)) {
    std::fprintf(stderr, "glyph_sets: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
