// Image records: life cycle, transforms (also in place), image references, and image record
// files with glyph sets, JPEG records and nested groups, damaged files included.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/boot.h"
#include "jpeg_builder.h"
#include "record_file_builder.h"
#include "setup_gui/gui_status.h"
#include "toolkit/gui_image.h"
#include "toolkit/image_record_file.h"
#include "toolkit/image_ref.h"
#include "toolkit/image_transform.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Checks image records and the functions that fill, copy, turn, scale and decode them, on a
// simulated machine with the library bound before each test. Transform tests start from images
// whose pixel values name their positions, so a result tells where a pixel came from. Decoder
// tests build record files, glyph sets and JPEG data in memory, load them and read the slots of
// the global gImageRecordTable. That table outlives a load, so the fixture's destructor frees it
// while machine_ and boot_ still exist.
class Images : public testing::Test {
 protected:
  Images() : boot_(machine_) { boot_.BindLibrary(); }
  ~Images() override { FreeImageRecordTable(); }

  // A W x H image whose pixel (x, y) names its position.
  static GUI_IMAGE *Numbered(INT32 w, INT32 h) {
    // y goes into bits 8 and up and x into the low eight, so pixel (3, 2) holds 0x0203. Values
    // stay distinct only while the width is at most 256.
    GUI_IMAGE *img = CreateImage(w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) img->Pixels[y * w + x] = (uint32_t)(y << 8 | x);
    return img;
  }
  static GUI_COLOUR At(const GUI_IMAGE *img, int x, int y) { return img->Pixels[y * img->Width + x]; }

  host::Machine machine_;
  host::Boot boot_;
};

TEST_F(Images, LifeCycleStatuses) {
  EXPECT_EQ(CreateImage(0, 5), nullptr);
  // 70000 x 70000 is 4,900,000,000 pixels, already too many for 32 bits: a 32-bit product would
  // wrap to 605,032,704 and pass for a valid size.
  EXPECT_EQ(CreateImage(70000, 70000), nullptr);  // more than 4 GiB of pixels
  GUI_IMAGE *img = CreateImage(3, 2);
  ASSERT_NE(img, nullptr);
  img->ColumnSplits = 0x00050003;
  img->Mode = 0x00010605;
  EXPECT_EQ(FreeImagePixels(img), EFI_SUCCESS);
  EXPECT_EQ(img->Width, 0);
  EXPECT_EQ(img->Pixels, nullptr);
  EXPECT_EQ(img->ColumnSplits, 0x00050003u);  // splits stay
  EXPECT_EQ(img->Mode, 0u);
  EXPECT_EQ(FreeImagePixels(img), GUI_STATUS_BAD_WINDOW);
  EXPECT_EQ(DestroyImage(img), GUI_STATUS_BAD_WINDOW);  // nothing freed
  // Uses the same record again, which works only because the refused DestroyImage left it
  // allocated.
  EXPECT_EQ(InitImage(img, 2, 2), EFI_SUCCESS);
  EXPECT_EQ(img->ColumnSplits, 0u);
  EXPECT_EQ(DestroyImage(img), EFI_SUCCESS);
  EXPECT_EQ(InitImage(nullptr, 2, 2), GUI_STATUS_NULL_OBJECT);
  EXPECT_EQ(FreeImagePixels(nullptr), GUI_STATUS_BAD_WINDOW);
}

TEST_F(Images, CopyKeepsTheDrawingModeButNotTheSplits) {
  GUI_IMAGE *src = Numbered(4, 3);
  src->Mode = 0x00010805;  // nine slice, slice 8, vertical
  src->ColumnSplits = 0x00030001;
  src->RowSplits = 0x00020001;
  GUI_IMAGE dst{};
  dst.Mode = 0x01000000;  // bits above the drawing bits are the caller's
  ASSERT_EQ(CopyImage(&dst, src), EFI_SUCCESS);
  EXPECT_EQ(dst.Mode, 0x01010805u);
  EXPECT_EQ(dst.ColumnSplits, 0u);
  EXPECT_EQ(dst.RowSplits, 0u);
  EXPECT_EQ(0, std::memcmp(dst.Pixels, src->Pixels, 4 * 3 * 4));
  // Source and destination share one buffer here, so releasing the old destination pixels before
  // copying would destroy the source.
  EXPECT_EQ(CopyImage(src, src), EFI_SUCCESS);  // onto itself: the pixels survive
  EXPECT_EQ(At(src, 3, 2), 0x0203u);
  GUI_IMAGE empty{};
  EXPECT_EQ(CopyImage(&dst, &empty), GUI_STATUS_BAD_WINDOW);
  EXPECT_EQ(CopyImage(nullptr, src), GUI_STATUS_NULL_OBJECT);
  FreeImagePixels(&dst);
  DestroyImage(src);
}

TEST_F(Images, TransformsMovePixelsWhereTheyBelong) {
  struct Case {
    const char *what;
    int kind;  // 0 mirror, 1 flip, else degrees
    INT32 w, h;
    // Maps a source position to where that pixel must land; w and h are the size expected of the
    // result. Rotating the 3 x 2 image by 90 gives 2 x 3, and (2, 1) goes to (2 - 1 - 1, 2) = (0,
    // 2).
    std::function<std::pair<int, int>(int x, int y)> to;
  };
  const INT32 W = 3, H = 2;
  const Case cases[] = {
      {"rotate 90", 90, H, W, [&](int x, int y) { return std::make_pair(H - 1 - y, x); }},
      {"rotate 180", 180, W, H, [&](int x, int y) { return std::make_pair(W - 1 - x, H - 1 - y); }},
      {"rotate 270", 270, H, W, [&](int x, int y) { return std::make_pair(y, W - 1 - x); }},
      {"mirror", 0, W, H, [&](int x, int y) { return std::make_pair(W - 1 - x, y); }},
      {"flip", 1, W, H, [&](int x, int y) { return std::make_pair(x, H - 1 - y); }},
  };
  for (bool in_place : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (in_place ? " in place" : ""));
      GUI_IMAGE *src = Numbered(W, H);
      GUI_IMAGE separate{};
      GUI_IMAGE *dst = in_place ? src : &separate;
      // In place the source is overwritten, so a second identical image keeps the values to
      // compare with.
      GUI_IMAGE *ref = Numbered(W, H);
      EFI_STATUS s = c.kind == 0 ? MirrorImage(dst, src) : c.kind == 1 ? FlipImage(dst, src) : RotateImage(dst, src, c.kind);
      ASSERT_EQ(s, EFI_SUCCESS);
      ASSERT_EQ(dst->Width, c.w);
      ASSERT_EQ(dst->Height, c.h);
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          auto [tx, ty] = c.to(x, y);
          EXPECT_EQ(At(dst, tx, ty), At(ref, x, y));
        }
      if (!in_place) FreeImagePixels(&separate);
      DestroyImage(src);
      DestroyImage(ref);
    }
  }
  // The top-left pixel of a 3 x 2 image turned by 90 lands in the top-right corner.
  GUI_IMAGE *src = Numbered(3, 2);
  GUI_IMAGE dst{};
  ASSERT_EQ(RotateImage(&dst, src, 90), EFI_SUCCESS);
  EXPECT_EQ(At(&dst, 1, 0), 0u);
  // Copies the record with its pixel pointer, not the pixels. The memcmp therefore shows that a
  // refused angle changes neither size, mode nor buffer address.
  GUI_IMAGE before = dst;
  EXPECT_EQ(RotateImage(&dst, src, 45), EFI_UNSUPPORTED);
  EXPECT_EQ(std::memcmp(&before, &dst, sizeof(dst)), 0);
  EXPECT_EQ(RotateImage(nullptr, src, 90), GUI_STATUS_NULL_OBJECT);
  FreeImagePixels(&dst);
  DestroyImage(src);
}

TEST_F(Images, ScaleInPlace) {
  GUI_IMAGE *img = Numbered(10, 1);
  img->Mode = 5;
  img->ColumnSplits = 7;
  EXPECT_EQ(ScaleImage(img, 0, 4), EFI_INVALID_PARAMETER);
  ASSERT_EQ(ScaleImage(img, 3, 2), EFI_SUCCESS);
  EXPECT_EQ(img->Width, 3);
  EXPECT_EQ(img->Height, 2);
  // With one source row, a pixel's value is its column. Result columns 0, 1 and 2 take source
  // columns 0, 3 and 9, and the second row repeats the only source row.
  EXPECT_EQ(At(img, 0, 1), 0u);
  EXPECT_EQ(At(img, 1, 1), 3u);
  EXPECT_EQ(At(img, 2, 0), 9u);
  EXPECT_EQ(img->ColumnSplits, 0u);
  EXPECT_EQ(img->Mode, 0u);  // a new buffer: mode and splits cleared
  DestroyImage(img);
}

TEST_F(Images, ReferencesAndThemeImagesWithoutATheme) {
  EXPECT_EQ(ResolveImage(0), nullptr);
  // From 0x100000 up a reference is taken as an address and returned as it is; the value just
  // below, 0xFFFFF, is still an id.
  EXPECT_EQ(ResolveImageRef(0x100000), (GUI_IMAGE *)(UINTN)0x100000);
  EXPECT_EQ(ResolveImage(0xFFFFF), nullptr);  // a theme id, and no theme is active
  EXPECT_EQ(GetThemeImage(5), nullptr);
  EXPECT_EQ(GetOrCreateThemeImage(5), nullptr);
}


// Only a 24-byte header with its tag and a little-endian size at bytes 4 and 5, without glyph
// data. Once loaded, the size becomes both width and height of the image.
std::vector<uint8_t> GlyphSet(uint16_t size) {
  std::vector<uint8_t> g(24, 0);
  std::memcpy(g.data(), "FONT", 4);
  g[4] = (uint8_t)size;
  g[5] = (uint8_t)(size >> 8);
  return g;
}

std::vector<uint8_t> Jpeg(uint32_t w, uint32_t h) {
  JpegSpec spec;
  spec.width = w;
  spec.height = h;
  spec.coefficients = [](uint32_t, uint32_t c) {
    std::array<int, 64> z{};
    z[0] = c == 0 ? 400 : 0;
    return z;
  };
  return JpegBuilder::Build(spec);
}

TEST_F(Images, RecordFileDecodesEachRecordIntoItsSlot) {
  RecordFile file;
  file.Record(3, 6, GlyphSet(16)).Record(7, 4, Jpeg(17, 9)).Record(40, 6, GlyphSet(8)).Record(9, 7, {1, 2, 3});
  gGlyphSetCount = 0;
  ASSERT_EQ(LoadImageRecordFile(file.bytes.data(), file.bytes.size()), EFI_SUCCESS);
  ASSERT_NE(gImageRecordTable, nullptr);
  const GUI_IMAGE &glyphs = gImageRecordTable[3];
  EXPECT_EQ(glyphs.Width, 16);
  EXPECT_EQ(glyphs.Height, 16);
  // For a glyph set, Pixels points to bytes, not colours. GlyphSet left bytes 16 to 19 zero, so
  // these two values are written by the load: 16, and 16 * 16 + 4 = 260.
  const uint8_t *g = (const uint8_t *)glyphs.Pixels;
  EXPECT_EQ(g[18] | g[19] << 8, 16);
  EXPECT_EQ(g[16] | g[17] << 8, 16 * 16 + 4);
  const GUI_IMAGE &jpeg = gImageRecordTable[7];
  EXPECT_EQ(jpeg.Width, 17);
  EXPECT_EQ(jpeg.Height, 9);
  EXPECT_EQ(jpeg.Pixels[17 * 9 - 1], 0xFFB1B1B1u);  // packed rows, opaque grey: Y about 400 / 8 + 128
  EXPECT_EQ(gImageRecordTable[9].Pixels, nullptr);  // no PNG codec yet: the slot stays empty
  EXPECT_EQ(gGlyphSetCount, 2u);  // the record past the table still counts
}

TEST_F(Images, RecordFileScanStops) {
  // Record 0 is sound in each case, and slot1 tells whether record 1 is loaded too. Headers start
  // with the tag 0x64, 0x19, little-endian 6500, so 6501 is foreign; the second case claims 0xFFFF
  // payload bytes, far more than follow.
  struct Case { const char *what; RecordFile file; bool slot1; };
  Case cases[] = {
      {"a foreign tag ends the scan", RecordFile().Record(0, 6, GlyphSet(8)).Record(1, 6, GlyphSet(8), 6501), false},
      {"a record past the end", RecordFile().Record(0, 6, GlyphSet(8)).Raw({0x64, 0x19, 1, 6, 0xFF, 0xFF, 0, 0}, GlyphSet(8)), false},
      {"a header cut short", RecordFile().Record(0, 6, GlyphSet(8)).Raw({0x64, 0x19, 1}, {}), false},
      {"both records", RecordFile().Record(0, 6, GlyphSet(8)).Record(1, 6, GlyphSet(8)), true},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "a header cut short") c.file.bytes.resize(c.file.bytes.size() - 5);
    // A fresh vector holding just the file's bytes, so those cut off by resize do not linger
    // behind the end, where an overrun would read them unnoticed.
    std::vector<uint8_t> exact = c.file.bytes;
    // A bad tail is no error: the scan stops, keeps what it has loaded and reports success.
    ASSERT_EQ(LoadImageRecordFile(exact.data(), exact.size()), EFI_SUCCESS);
    EXPECT_EQ(gImageRecordTable[0].Width, 8);
    EXPECT_EQ(gImageRecordTable[1].Pixels != nullptr, c.slot1);
  }
}

TEST_F(Images, GroupsKeepTheirTallestEntryAndNestOnlySoDeep) {
  RecordFile group;
  group.Sub(5, 0, 6, GlyphSet(10)).Sub(9, 200, 6, GlyphSet(30)).Sub(1, 200, 6, GlyphSet(12));
  RecordFile file;
  file.Record(2, 8, group.bytes);
  ASSERT_EQ(LoadImageRecordFile(file.bytes.data(), file.bytes.size()), EFI_SUCCESS);
  const GUI_IMAGE &g = gImageRecordTable[2];
  EXPECT_EQ(g.Width, 0);
  // Still 30 from the replaced entry 200: the height is the maximum over the records read, not
  // over the entries that remain. With width 0, Pixels points to an array of GUI_IMAGE.
  EXPECT_EQ(g.Height, 30);
  const GUI_IMAGE *entries = (const GUI_IMAGE *)g.Pixels;
  EXPECT_EQ(entries[0].Width, 10);
  EXPECT_EQ(entries[0].RowSplits, 5u);
  EXPECT_EQ(entries[200].Width, 12);  // the later record of an index wins, the earlier is freed
  EXPECT_EQ(entries[200].RowSplits, 1u);
  // Groups inside groups: the ones past the depth limit stay empty.
  std::vector<uint8_t> inner = RecordFile().Sub(0, 1, 6, GlyphSet(4)).bytes;
  // Makes twenty-one groups with the one around the glyph set, each held in entry 1 of the next.
  for (int depth = 0; depth < 20; depth++) inner = RecordFile().Sub(0, 1, 8, inner).bytes;
  RecordFile deep;
  deep.Record(0, 8, inner);
  ASSERT_EQ(LoadImageRecordFile(deep.bytes.data(), deep.bytes.size()), EFI_SUCCESS);
  int levels = 0;
  // Follows entry 1 down while it is a group, that is, has an array but no width. An empty slot or
  // a glyph set ends the walk.
  for (const GUI_IMAGE *e = &gImageRecordTable[0]; e->Pixels != nullptr && e->Width == 0; levels++) {
    e = &((const GUI_IMAGE *)e->Pixels)[1];
  }
  EXPECT_EQ(levels, (int)GUI_IMAGE_GROUP_DEPTH_MAX);
}

TEST_F(Images, DecodeImageBlockTypes) {
  std::vector<uint8_t> jpeg = Jpeg(16, 16);
  GUI_IMAGE out{};
  out.Mode = 0x42;
  EXPECT_EQ(DecodeImage(0x17, (UINT32)jpeg.size(), jpeg.data(), &out), EFI_UNSUPPORTED);
  ASSERT_EQ(DecodeImage(24, (UINT32)jpeg.size(), jpeg.data(), &out), EFI_SUCCESS);
  EXPECT_EQ(out.Width, 16);
  EXPECT_EQ(out.Mode, 0x42u);  // not touched
  FreeImagePixels(&out);
  GUI_IMAGE untouched{};
  untouched.Width = 77;
  // Spoils the last byte, part of the end marker FF D9 that closes a JPEG stream. The failed
  // decode must leave the output record alone.
  jpeg[jpeg.size() - 1] = 0;
  EXPECT_EQ(DecodeImage(24, (UINT32)jpeg.size(), jpeg.data(), &untouched), EFI_UNSUPPORTED);
  EXPECT_EQ(untouched.Width, 77);
  EXPECT_EQ(DecodeImage(25, 3, jpeg.data(), &untouched), GUI_STATUS_NO_MESSAGE);  // no PNG
  EXPECT_EQ(untouched.Width, 77);
}

}  // namespace
}  // namespace setup_gui_test
