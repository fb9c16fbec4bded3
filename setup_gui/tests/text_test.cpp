// Text in both font systems: TrueType pen metrics against FreeType's own numbers for the
// packaged DejaVu faces, the fallback face, missing and oversized glyphs, measurement
// against drawing; bitmap glyph scaling, control characters and line measurement.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/memory.h"
#include "host/standins/firmware_volume.h"
#include "library/memory_allocation.h"
#include "record_file_builder.h"
#include "setup_gui/gui_status.h"
#include "toolkit/font.h"
#include "toolkit/image_record_file.h"
#include "toolkit/png_codec.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

const std::string kFontDir = FW_TEST_FONT_DIR;

std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// FreeType opened by the test itself, at the scales the text code promises.
struct Judge {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit Judge(const std::string &path, int size) {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, path.c_str(), 0, &face);
    FT_Set_Char_Size(face, size * 384 / 10, size * 512 / 10, 72, 72);  // 0.6 s x 0.8 s
  }
  ~Judge() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  bool Has(FT_ULong ch) { return FT_Get_Char_Index(face, ch) != 0; }
  int Advance(FT_ULong ch) {
    FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_NO_HINTING);
    return (int)(face->glyph->linearHoriAdvance >> 16);
  }
  double Scaled(long units, int size) { return units * (size * 0.8) / face->units_per_EM; }
};

class TrueTypeText : public testing::Test {
 protected:
  TrueTypeText() : boot_(machine_) {
    boot_.BindLibrary();
    UseFaces("DejaVuSans.ttf", "DejaVuSerif.ttf");
  }
  ~TrueTypeText() override { UnloadFontSystem(); }
  void UseFaces(const std::string &primary, const std::string &fallback) {
    UnloadFontSystem();
    fv_.Detach();
    fv_.AddRawFile(gGuiPrimaryFontFileGuid, ReadFile(kFontDir + "/" + primary));
    fv_.AddRawFile(gGuiFallbackFontFileGuid, ReadFile(kFontDir + "/" + fallback));
    ASSERT_EQ(fv_.Install(boot_.BootServices()), EFI_SUCCESS);
    ASSERT_EQ(LoadFontSystem(), EFI_SUCCESS);
    ASSERT_TRUE(TrueTypeActive());
  }
  std::vector<GUI_COLOUR> pixels_ = std::vector<GUI_COLOUR>(400 * 200, 0);
  GUI_IMAGE surface_{400, 200, pixels_.data(), 0, 0, 0, 0};
  host::Machine machine_;
  host::Boot boot_;
  host::standins::FirmwareVolume fv_;
};

TEST_F(TrueTypeText, AdvancesAndLineHeightAreFreeTypesOwn) {
  for (int size : {10, 20, 45, 96}) {
    Judge judge(kFontDir + "/DejaVuSans.ttf", size);
    const char16_t *text = u"Hello, AVWAY 0123";
    int expected = 0;
    for (const char16_t *p = text; *p; p++)
      expected += *p == u' ' ? (size * 384 / 10 / 64) / 2 + 1 : judge.Advance(*p);
    GUI_FONT font;
    SelectFont(0, size, 0xFFFFFFFF, &font);
    INT32 measured[2];
    ASSERT_EQ(MeasureTextWithFont((const CHAR16 *)text, &font, measured), EFI_SUCCESS);
    EXPECT_EQ(measured[0], expected) << "size " << size;
    // One line is gap + ascender high, two lines twice that.
    double line = judge.Scaled(judge.face->height - judge.face->ascender + judge.face->descender, size) +
                  judge.Scaled(judge.face->ascender, size);
    EXPECT_NEAR(measured[1], (int)line, 1) << "size " << size;
    ASSERT_EQ(MeasureTextWithFont(u"A\nB", &font, measured), EFI_SUCCESS);
    EXPECT_NEAR(measured[1], 2 * (int)line, 2);
  }
}

TEST_F(TrueTypeText, MeasureMatchesTheDrawnPen) {
  // Measurement adds one pixel per space and ignores carriage returns; otherwise it ends
  // where the pen does.
  struct Case {
    const char16_t *text;
    int spaces;
  } cases[] = {{u"Hello", 0}, {u"W", 0}, {u"1.5+2=3.5", 0}, {u"a b  c", 3}, {u"fi\u00e9", 0}};
  for (const Case &c : cases) {
    INT32 pen = 0, measured[2];
    ASSERT_EQ(RenderTrueTypeText(&surface_, 10, 10, (const CHAR16 *)c.text, 30, 0xFFFFFFFF, nullptr, &pen),
              EFI_SUCCESS);
    GUI_FONT font;
    SelectFont(0, 30, 0xFFFFFFFF, &font);
    MeasureTextWithFont((const CHAR16 *)c.text, &font, measured);
    EXPECT_EQ(measured[0], pen - 10 + c.spaces) << "case with " << c.spaces << " spaces";
  }
  INT32 pen = 0, measured[2], d[2];
  GUI_FONT font;
  SelectFont(0, 30, 0xFFFFFFFF, &font);
  RenderTrueTypeText(&surface_, 10, 10, (const CHAR16 *)u"abc\rd", 30, 0xFFFFFFFF, nullptr, &pen);
  MeasureTextWithFont((const CHAR16 *)u"abc\rd", &font, measured);
  MeasureTextWithFont((const CHAR16 *)u"d", &font, d);
  EXPECT_EQ(pen - 10, d[0]);  // the carriage return sent the pen back
  MeasureTextWithFont((const CHAR16 *)u"abcd", &font, d);
  EXPECT_EQ(measured[0], d[0]);
}

TEST_F(TrueTypeText, TextIsDrawnInsideTheClipOnly) {
  GUI_FONT font;
  SelectFont(0, 40, 0xFF00FF00, &font);
  GUI_RECT clip = {0, 0, 30, 200};
  ASSERT_EQ(RenderText(&surface_, 5, 5, u"MMMM", &font, &clip), EFI_SUCCESS);
  int inside = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 400; x++) {
      GUI_COLOUR p = pixels_[y * 400 + x];
      if (x >= 30) {
        ASSERT_EQ(p, 0u) << x << "," << y;
      }
      if (p != 0) {
        inside++;
        EXPECT_EQ(p & 0x00FFFFFF & ~0x0000FF00u, 0u);  // only green, blended over black
      }
    }
  EXPECT_GT(inside, 50);
}

TEST_F(TrueTypeText, FallbackFaceAndMissingGlyphs) {
  // A character the monospaced face lacks and the proportional one has.
  UseFaces("DejaVuSansMono.ttf", "DejaVuSans.ttf");
  Judge mono(kFontDir + "/DejaVuSansMono.ttf", 30), sans(kFontDir + "/DejaVuSans.ttf", 30);
  char16_t only_fallback = 0;
  for (char16_t c = 0x100; c < 0x3000 && !only_fallback; c++)
    if (!mono.Has(c) && sans.Has(c)) only_fallback = c;
  ASSERT_NE(only_fallback, 0);
  char16_t text[] = {only_fallback, 0};
  GUI_FONT font;
  SelectFont(0, 30, 0xFFFFFFFF, &font);
  INT32 measured[2];
  MeasureTextWithFont((const CHAR16 *)text, &font, measured);
  EXPECT_EQ(measured[0], sans.Advance(only_fallback));
  EXPECT_EQ(RenderText(&surface_, 0, 0, (const CHAR16 *)text, &font, nullptr), EFI_SUCCESS);
  // In neither face: the fallback answers glyph 0; without a fallback face the lookup fails.
  EXPECT_EQ(RenderText(&surface_, 0, 0, u"\u4e00", &font, nullptr), EFI_NO_MEDIA);
  TtfFree(&gFallbackFace);
  EXPECT_EQ(RenderText(&surface_, 0, 0, u"\u4e00", &font, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(RenderText(&surface_, 0, 0, u" ", &font, nullptr), EFI_NOT_STARTED);  // nothing drawn
}

TEST_F(TrueTypeText, OversizedGlyphOfAnOutsideFontIsRefused) {
  // The face claims 16 units per em: its glyphs come out 128 times their size.
  std::vector<uint8_t> font = ReadFile(kFontDir + "/DejaVuSans.ttf");
  uint16_t tables = (uint16_t)(font[4] << 8 | font[5]);
  for (uint16_t i = 0; i < tables; i++) {
    const uint8_t *entry = &font[12 + 16 * i];
    if (std::memcmp(entry, "head", 4) == 0) {
      uint32_t at = (uint32_t)entry[8] << 24 | entry[9] << 16 | entry[10] << 8 | entry[11];
      font[at + 18] = 0;
      font[at + 19] = 16;
    }
  }
  UnloadFontSystem();
  fv_.AddRawFile(gGuiPrimaryFontFileGuid, font);
  ASSERT_EQ(LoadFontSystem(), EFI_SUCCESS);
  GUI_FONT f;
  SelectFont(0, 96, 0xFFFFFFFF, &f);
  EXPECT_EQ(RenderText(&surface_, 0, 0, u"W", &f, nullptr), EFI_ABORTED);
  for (GUI_COLOUR p : pixels_) ASSERT_EQ(p, 0u);
}

TEST_F(TrueTypeText, TextReferences) {
  GUI_PAINT_CONTEXT pc = {};
  pc.Surface = &surface_;
  pc.Clip = {0, 0, 400, 200};
  SetPaintFont(&pc, 0, 20, 0xFFFFFFFF);
  EXPECT_EQ(DrawTextId(&pc, 0, 0, 0xF8000 | 0x7FFE), EFI_NOT_FOUND);  // an empty own string
  for (GUI_COLOUR p : pixels_) ASSERT_EQ(p, 0u);
  const CHAR16 *hello = u"hello";
  CHAR16 buffer[4];
  EXPECT_EQ(ResolveText((GUI_TEXT_REF)(UINTN)hello, buffer, 4), 3u);  // cut to the buffer
  EXPECT_EQ(ResolveText((GUI_TEXT_REF)(UINTN)hello, buffer, 0), 0u);
  INT32 size[2];
  EXPECT_EQ(MeasureTextId(&pc, (GUI_TEXT_REF)(UINTN)hello, size), EFI_SUCCESS);
  EXPECT_GT(size[0], 0);
  GUI_RECT outside = {500, 0, 600, 10};
  EXPECT_EQ(DrawTextClipped(&pc, 0, 0, (GUI_TEXT_REF)(UINTN)hello, &outside), GUI_STATUS_CLIPPED);
  SetPaintFontSize(&pc, 200);
  EXPECT_EQ(pc.Font.Size, 96);
  EXPECT_EQ(pc.Font.Colour, 0xFFFFFFFFu);
}

// Bitmap glyph sets, used when no TrueType face loads.
class BitmapText : public testing::Test {
 protected:
  BitmapText() : boot_(machine_) { boot_.BindLibrary(); }
  ~BitmapText() override { UnloadFontSystem(); }
  void Load(const std::vector<uint8_t> &set) {
    RecordFile file;
    file.Record(5, 6, set);  // any slot serves
    ASSERT_EQ(LoadImageRecordFile(file.bytes.data(), file.bytes.size()), EFI_SUCCESS);
    ASSERT_EQ(SetUpBitmapFonts(), EFI_SUCCESS);
  }
  host::Machine machine_;
  host::Boot boot_;
};

TEST_F(BitmapText, SizesAdvancesAndLines) {
  Load(BuildGlyphSet(24, {{'A', 10, 255}, {'!', 8, 255}}));
  GUI_FONT font;
  SelectFont(0, 0, 0, &font);
  EXPECT_EQ(font.Size, ScaleY(24));
  SelectFont(0, 200, 0, &font);
  EXPECT_EQ(font.Size, 96);
  SelectFont(0, 48, 0, &font);
  ASSERT_NE(font.GlyphTable, nullptr);
  const UINT8 *coverage = nullptr;
  EXPECT_EQ(GetBitmapGlyph(font.GlyphTable, u'A', &coverage), 15);  // (10 x 48 / 24 x 3 + 3) / 4
  EXPECT_NE(coverage, nullptr);
  INT32 size[2];
  MeasureTextWithFont(u"A\n", &font, size);
  EXPECT_EQ(size[1], 48);  // the empty last line adds nothing
  MeasureTextWithFont(u"\nA", &font, size);
  EXPECT_EQ(size[1], 96);
  MeasureTextWithFont(u"", &font, size);
  EXPECT_EQ(size[0], 0);
  EXPECT_EQ(size[1], 0);
  MeasureTextWithFont(u"A A", &font, size);  // a space advances as '!'
  EXPECT_EQ(size[0], 15 + 12 + 15);
}

TEST_F(BitmapText, GlyphsBlendByCoverage) {
  Load(BuildGlyphSet(24, {{'A', 24, 255}, {'B', 24, 128}}));
  std::vector<GUI_COLOUR> pixels(100 * 40, 0x00000000);
  GUI_IMAGE surface{100, 40, pixels.data(), 0, 0, 0, 0};
  GUI_FONT font;
  SelectFont(0, 24, 0x80FF0000, &font);
  ASSERT_EQ(RenderText(&surface, 0, 0, u"AB\x01", &font, nullptr), EFI_SUCCESS);
  // Full coverage stores the whole colour; partial coverage blends and, over a
  // transparent pixel, takes the coverage as alpha.
  GUI_COLOUR full = pixels[10 * 100 + 5], part = pixels[10 * 100 + 18 + 5];
  // 'B' is coverage 128, raised by 128 / 112 in the scaled glyph: 146.
  EXPECT_EQ(full, 0x80FF0000u);
  EXPECT_EQ(part, (146u << 24) | (((255u * 146) >> 8) << 16));
}

TEST_F(BitmapText, DamagedGlyphCountIsBounded) {
  std::vector<uint8_t> set = BuildGlyphSet(24, {{'A', 10, 255}});
  set[14] = 0xFF;  // 65535 glyphs claimed, one held
  set[15] = 0xFF;
  Load(set);
  GUI_FONT font;
  SelectFont(0, 24, 0, &font);
  INT32 size[2];
  MeasureTextWithFont(u"AZ", &font, size);
  EXPECT_EQ(size[0], (10 * 3 + 3) / 4);
}

// A base set cut inside its 32-byte header still loads, but every per-size table copies
// that header whole: the bytes the set lacks must read as zeros, not past its copy.
TEST_F(BitmapText, SetCutInsideItsHeaderServesNoGlyphs) {
  std::vector<uint8_t> set = BuildGlyphSet(24, {{'A', 10, 255}});
  set.resize(20);
  Load(set);
  GUI_FONT font;
  SelectFont(0, 30, 0, &font);
  ASSERT_NE(font.GlyphTable, nullptr);
  const UINT8 *table = (const UINT8 *)font.GlyphTable;
  EXPECT_EQ(table[4] | table[5] << 8, 30);
  for (int at = 20; at < 32; at++) EXPECT_EQ(table[at], 0) << "header byte " << at;
  INT32 size[2];
  MeasureTextWithFont(u"A", &font, size);
  EXPECT_EQ(size[0], 0);  // no whole record follows the header: no glyph
}

// A square PNG record whose first pixels spell a size-24 glyph-set header claiming 65535
// glyphs: it is a picture, not a glyph set, and the base set stays the real one.
TEST_F(BitmapText, PictureThatSpellsAGlyphSetIsNoGlyphSet) {
  std::vector<uint32_t> pixels(24 * 24, 0xFF000000);
  std::vector<uint8_t> header(32, 0);
  std::memcpy(header.data(), "FONT", 4);
  header[4] = 24;
  header[14] = header[15] = 0xFF;
  std::memcpy(pixels.data(), header.data(), header.size());
  VOID *png = nullptr;
  UINT64 png_size = 0;
  ASSERT_EQ(EncodePng((UINT8 *)pixels.data(), 24, 24, &png, &png_size), EFI_SUCCESS);
  std::vector<uint8_t> png_bytes((uint8_t *)png, (uint8_t *)png + png_size);
  FreePool(png);
  RecordFile file;
  file.Record(0, 6, BuildGlyphSet(24, {{'A', 8, 255}})).Record(1, 7, png_bytes);
  ASSERT_EQ(LoadImageRecordFile(file.bytes.data(), file.bytes.size()), EFI_SUCCESS);
  ASSERT_EQ(gImageRecordTable[1].Width, 24) << "the picture was not decoded";
  ASSERT_EQ(SetUpBitmapFonts(), EFI_SUCCESS);
  EXPECT_EQ(gBaseGlyphSet, (const UINT8 *)gImageRecordTable[0].Pixels);
  GUI_FONT font;
  SelectFont(0, 24, 0, &font);
  INT32 size[2];
  MeasureTextWithFont(u"AZ", &font, size);
  EXPECT_EQ(size[0], (8 * 3 + 3) / 4);
  // Alone, the picture gives no bitmap font at all.
  RecordFile only;
  only.Record(1, 7, png_bytes);
  ASSERT_EQ(LoadImageRecordFile(only.bytes.data(), only.bytes.size()), EFI_SUCCESS);
  EXPECT_EQ(SetUpBitmapFonts(), EFI_NOT_FOUND);
}

TEST_F(BitmapText, SetsTheBuildMadeFromTheTrueTypeFace) {
  std::vector<uint8_t> file = ReadFile(FW_TEST_GLYPH_SET_FILE);
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(LoadImageRecordFile(file.data(), file.size()), EFI_SUCCESS);
  ASSERT_EQ(SetUpBitmapFonts(), EFI_SUCCESS);
  ASSERT_NE(gLargeGlyphSet, nullptr);
  GUI_FONT font;
  SelectFont(0, 24, 0xFFFFFFFF, &font);
  INT32 narrow[2], wide[2];
  MeasureTextWithFont(u"il", &font, narrow);
  MeasureTextWithFont(u"WM", &font, wide);
  EXPECT_GT(narrow[0], 0);
  EXPECT_GT(wide[0], narrow[0]);  // proportional
  EXPECT_EQ(wide[1], 24);
  // At 48 the large set's own bitmaps serve, unscaled.
  SelectFont(0, 48, 0xFFFFFFFF, &font);
  const UINT8 *coverage = nullptr;
  GetBitmapGlyph(font.GlyphTable, u'W', &coverage);
  const UINT8 *set = gLargeGlyphSet;
  EXPECT_TRUE(coverage > set && coverage < set + 32 + 300 * (48 * 48 + 4));
}

}  // namespace
}  // namespace setup_gui_test
