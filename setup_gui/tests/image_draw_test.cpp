// Images into rectangles by drawing mode (tiles at the far end cut, never scaled; tiny
// images end), skins painted as fills, frames and edges, and the skin store.
#include <gtest/gtest.h>

#include <vector>

#include "host/boot.h"
#include "host/memory.h"
#include "toolkit/image_draw.h"
#include "toolkit/skins.h"
#include "toolkit/toolkit_seams.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Pixel (x, y) of a source image says where it came from.
GUI_COLOUR Coded(int x, int y) { return 0xFF000000u | (uint32_t)x << 8 | (uint32_t)y; }

struct Picture {
  std::vector<GUI_COLOUR> pixels;
  GUI_IMAGE image{};
  Picture(int w, int h, bool coded, GUI_COLOUR fill = 0) : pixels((size_t)w * h + 1, fill) {
    for (int y = 0; y < h && coded; y++)
      for (int x = 0; x < w; x++) pixels[(size_t)y * w + x] = Coded(x, y);
    image = {w, h, pixels.data(), 0, 0, 0, 0};
  }
  GUI_COLOUR At(int x, int y) const { return pixels[(size_t)y * image.Width + x]; }
};

class ImageDraw : public testing::Test {
 protected:
  ImageDraw() : boot_(machine_) {
    boot_.BindLibrary();
    pc_.Surface = &surface_.image;
    pc_.Clip = {0, 0, 120, 60};
  }
  host::Machine machine_;
  host::Boot boot_;
  Picture surface_{120, 60, false};
  GUI_PAINT_CONTEXT pc_{};
};

TEST_F(ImageDraw, NineSliceTilesAreCutAtTheFarEnd) {
  Picture src(30, 30, true);
  GUI_RECT dst = {0, 0, 95, 50};
  ASSERT_EQ(BlitNineSlice(&surface_.image, &src.image, &dst, nullptr, GUI_ROP_COPY), EFI_SUCCESS);
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 95; x++) {
      int sx = x < 10 ? x : x >= 85 ? 20 + (x - 85) : 10 + (x - 10) % 10;
      int sy = y < 10 ? y : y >= 40 ? 20 + (y - 40) : 10 + (y - 10) % 10;
      ASSERT_EQ(surface_.At(x, y), Coded(sx, sy)) << x << "," << y;
    }
  EXPECT_EQ(surface_.At(95, 0), 0u);  // nothing past the target
}

TEST_F(ImageDraw, ThirdsTakeWholeThirdsOfTheImage) {
  Picture src(31, 4, true);  // thirds of 10: columns 0-9, 10-19 tiled, 21-30
  GUI_RECT dst = {0, 0, 45, 4};
  ASSERT_EQ(BlitTiledThirdsH(&surface_.image, &src.image, &dst, nullptr, GUI_ROP_COPY), EFI_SUCCESS);
  for (int x = 0; x < 45; x++) {
    int sx = x < 10 ? x : x >= 35 ? 21 + (x - 35) : 10 + (x - 10) % 10;
    ASSERT_EQ(surface_.At(x, 2), Coded(sx, 2)) << x;
  }
}

TEST_F(ImageDraw, TinyAndEmptyImagesEnd) {
  // Widths 0, 1 and 2 have empty cells and thirds: every form returns.
  for (int w : {0, 1, 2}) {
    Picture src(w, w == 0 ? 0 : 3, true);
    GUI_RECT dst = {0, 0, 100, 50};
    BlitNineSlice(&surface_.image, &src.image, &dst, nullptr, GUI_ROP_COPY);
    BlitTiledThirdsH(&surface_.image, &src.image, &dst, nullptr, GUI_ROP_COPY);
    BlitTiledThirdsV(&surface_.image, &src.image, &dst, nullptr);
    BlitThreeSlice(&surface_.image, &src.image, 5, &dst, nullptr, GUI_ROP_COPY);
    EXPECT_EQ(TileImage(&pc_, &src.image, &dst), EFI_SUCCESS);
  }
  Picture packed(10, 10, true);
  packed.image.ColumnSplits = 2 | 1 << 16;  // second split before the first
  GUI_RECT dst = {0, 0, 100, 50};
  EXPECT_EQ(BlitNineSlice(&surface_.image, &packed.image, &dst, nullptr, GUI_ROP_COPY), EFI_SUCCESS);
}

TEST_F(ImageDraw, ModesAndTiling) {
  Picture src(4, 4, false, 0xFF00FF00);
  GUI_RECT dst = {0, 0, 20, 10};
  for (UINT32 mode : {2u, 3u}) {
    src.image.Mode = mode;
    DrawImageWithMode(&pc_, &src.image, &dst, GUI_DRAW_MODE_STRETCH);
    ASSERT_EQ(surface_.At(5, 5), 0u) << "mode " << mode;
  }
  src.image.Mode = 0;  // the caller's default: stretched over the whole rectangle
  DrawImageWithMode(&pc_, &src.image, &dst, GUI_DRAW_MODE_STRETCH);
  EXPECT_EQ(surface_.At(19, 9), 0xFF00FF00u);
  EXPECT_EQ(surface_.At(20, 9), 0u);
  // Tiles repeat at the image's size and stop at the area.
  Picture tile(7, 3, true);
  GUI_RECT area = {30, 20, 50, 27};
  ASSERT_EQ(TileImage(&pc_, &tile.image, &area), EFI_SUCCESS);
  EXPECT_EQ(surface_.At(30 + 7 + 2, 20 + 3 + 1), Coded(2, 1));
  EXPECT_EQ(surface_.At(49, 26), Coded((49 - 30) % 7, (26 - 20) % 3));
  EXPECT_EQ(surface_.At(50, 26), 0u);
  EXPECT_EQ(pc_.Clip.Right, 120);  // the clip is the context's again
}

TEST_F(ImageDraw, SkinFillsFramesAndEdges) {
  std::fill(surface_.pixels.begin(), surface_.pixels.end(), 0xFFC8C8C8);
  GUI_SKIN overlay = {nullptr, 0, 0x80000000};  // black at half alpha: half the brightness
  GUI_RECT r = {0, 0, 10, 10};
  DrawSkinSliced(&pc_, &overlay, &r);
  EXPECT_EQ(surface_.At(5, 5) & 0xFF, (0xC8u * 127) >> 8);
  // Three nested outlines; a 4-pixel-high rectangle has room for two.
  GUI_SKIN frame = {nullptr, 0xFF0000FF, 3};
  GUI_RECT low = {20, 0, 40, 4};
  DrawSkinFrame(&pc_, &frame, &low);
  EXPECT_EQ(surface_.At(21, 1), 0xFF0000FFu);
  EXPECT_EQ(surface_.At(25, 1), 0xFF0000FFu);
  EXPECT_EQ(surface_.At(25, 2), 0xFF0000FFu);
  EXPECT_EQ(surface_.At(25, 4), 0xFFC8C8C8u);
  GUI_RECT five = {60, 10, 80, 15};  // five rows: the third outline is the middle row
  DrawSkinFrame(&pc_, &frame, &five);
  EXPECT_EQ(surface_.At(65, 12), 0xFF0000FFu);
  // Width 0 is no frame at all.
  GUI_SKIN none = {nullptr, 0xFFFF0000, 0};
  GUI_RECT other = {50, 0, 60, 10};
  DrawSkinFrame(&pc_, &none, &other);
  DrawSkinEdge(&pc_, &none, &other, 0);
  EXPECT_EQ(surface_.At(50, 0), 0xFFC8C8C8u);
  GUI_SKIN edge = {nullptr, 0xFF00FF00, 2};
  DrawSkinEdge(&pc_, &edge, &other, 1);  // the top two rows
  EXPECT_EQ(surface_.At(55, 0), 0xFF00FF00u);
  EXPECT_EQ(surface_.At(55, 1), 0xFF00FF00u);
  EXPECT_EQ(surface_.At(55, 2), 0xFFC8C8C8u);
}

TEST_F(ImageDraw, SkinStoreInternsOnceAndGrowsKeepingEntries) {
  ASSERT_EQ(AllocateSkinTable(), EFI_SUCCESS);
  EXPECT_EQ(InternSkin(nullptr, 0xFF000001, 0), 1);
  EXPECT_EQ(InternSkin(nullptr, 0xFF000001, 0), 1);
  EXPECT_EQ(InternSkin(nullptr, 0, 0), 0);  // the empty skin is entry 0
  for (uint32_t i = 2; i < GUI_SKIN_TABLE_STEP; i++) ASSERT_EQ(InternSkin(nullptr, 0xFF000000 | i, 0), i);
  EXPECT_EQ(gSkinCapacity, GUI_SKIN_TABLE_STEP);
  EXPECT_EQ(InternSkin(nullptr, 0xFF000005, 0), 5);  // a known skin needs no room
  EXPECT_EQ(gSkinCapacity, GUI_SKIN_TABLE_STEP);
  EXPECT_EQ(InternSkin(nullptr, 0xFF000000 | GUI_SKIN_TABLE_STEP, 7), GUI_SKIN_TABLE_STEP);
  EXPECT_EQ(gSkinCapacity, 2 * GUI_SKIN_TABLE_STEP);
  for (uint32_t i = 1; i <= GUI_SKIN_TABLE_STEP; i++) ASSERT_EQ(GetSkin(i)->Colour, 0xFF000000 | i);
  EXPECT_EQ(GetSkin(gSkinCount), GetSkin(0));
  GUI_WINDOW window = {};
  GUI_STATE_SKINS text_only = {5, GUI_SKIN_KEEP, GUI_SKIN_KEEP, GUI_SKIN_KEEP};
  window.StateSkins[2].FrameSkin = 9;
  ASSERT_EQ(SetStateSkins(&window, GUI_SKIN_STATE_ALL, &text_only), EFI_SUCCESS);
  for (uint32_t s = 0; s < GUI_SKIN_STATE_COUNT; s++) EXPECT_EQ(GetStateSkins(&window, s)->TextSkin, 5);
  EXPECT_EQ(window.StateSkins[2].FrameSkin, 9);
  EXPECT_EQ(SetStateSkins(&window, 7, &text_only), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetStateSkins(&window, 6), nullptr);
  FreeSkinTable();
}

}  // namespace
}  // namespace setup_gui_test
