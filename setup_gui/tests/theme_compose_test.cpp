// Theme images composed from pieces and edited in place, in the cache of a plug-in theme;
// without a theme every composition answers EFI_NOT_FOUND.
#include <gtest/gtest.h>

#include <memory>

#include "theme_fixture.h"
#include "toolkit/gui_image.h"
#include "toolkit/image_draw.h"
#include "toolkit/theme_compose.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class ThemeCompose : public ThemeFixture {
 protected:
  void SetUp() override {
    ThemeFixture::SetUp();
    UseTheme(std::make_unique<host::ThemePlugin>());
  }
  // A cache image of W x H in one colour.
  GUI_IMAGE *Piece(UINT32 id, INT32 w, INT32 h, GUI_COLOUR c) {
    GUI_IMAGE *image = GetThemeImageById(id, TRUE);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(InitImage(image, w, h), EFI_SUCCESS);
    for (INT32 i = 0; i < w * h; i++) image->Pixels[i] = c;
    return image;
  }
};

TEST_F(ThemeCompose, RowsColumnsAndNineSlices) {
  Piece(9001, 10, 4, 0xFF000001);
  Piece(9002, 20, 8, 0xFF000002);
  Piece(9003, 5, 2, 0xFF000003);
  ASSERT_EQ(ComposeImageRowSpaced(9100, 9001, 9002, 9003), EFI_SUCCESS);
  GUI_IMAGE *row = GetThemeImageById(9100, FALSE);
  ASSERT_EQ(row->Width, 51);
  ASSERT_EQ(row->Height, 8);
  EXPECT_EQ(row->Pixels[2 * 51 + 0], 0xFF000001u);  // the first piece at (0, 2)
  EXPECT_EQ(row->Pixels[1 * 51 + 0], 0u);
  EXPECT_EQ(row->Pixels[0 * 51 + 18], 0xFF000002u);
  ASSERT_EQ(ComposeImageColumn(9101, 9001, 9002, 9003, 0), EFI_SUCCESS);
  GUI_IMAGE *column = GetThemeImageById(9101, FALSE);
  EXPECT_EQ(column->Width, 10);
  EXPECT_EQ(column->Height, 14);
  EXPECT_EQ(column->Pixels[13 * 10 + 9], 0xFF000003u);  // stretched to the width
  // Nine pieces: 4-pixel corners around 8-pixel edges.
  for (UINT32 i = 0; i < 9; i++) {
    INT32 w = i % 3 == 1 ? 8 : 4, h = i / 3 == 1 ? 8 : 4;
    Piece(9200 + i, w, h, 0xFF000000 | i);
  }
  ASSERT_EQ(ComposeNineSliceImage(9300, 9200, FALSE), EFI_SUCCESS);
  GUI_IMAGE *nine = GetThemeImageById(9300, FALSE);
  EXPECT_EQ(nine->Width, 16);
  EXPECT_EQ(nine->Height, 16);
  EXPECT_EQ(nine->ColumnSplits, 0x000C0004u);
  EXPECT_EQ(nine->Mode & 0xFF, GUI_DRAW_MODE_NINE_SLICE);
  EXPECT_EQ(nine->Pixels[8 * 16 + 8], 0xFF000004u);
  EXPECT_EQ(ComposeImageRow(9102, 9001, 9999, 9003, 0), EFI_NOT_FOUND);  // a missing piece
}

TEST_F(ThemeCompose, EditsInPlace) {
  GUI_IMAGE *image = Piece(9400, 2, 2, 0xFFF0F0F0);
  image->Pixels[3] = 0x00F0F0F0;  // transparent: brightness and fills leave it
  ShiftImageBrightness(9400, 0x20);
  EXPECT_EQ(image->Pixels[0], 0xFF101010u);
  EXPECT_EQ(image->Pixels[3], 0x00F0F0F0u);
  ScaleImageAlpha(9400, 1, 2);
  EXPECT_EQ(image->Pixels[0] >> 24, 0x7Fu);
  ScaleImageAlpha(9400, 1, 0);  // no scale: nothing changes
  EXPECT_EQ(image->Pixels[0] >> 24, 0x7Fu);
  FillImageRgb(9400, 0x123456);
  EXPECT_EQ(image->Pixels[0], 0x7F123456u);
  EXPECT_EQ(image->Pixels[3], 0x00F0F0F0u);
  ReplaceImageRgb(9400, 0x123456, 0xABCDEF);
  EXPECT_EQ(image->Pixels[1], 0x7FABCDEFu);
  ReplaceImageColour(9400, 0x7FABCDEF, 0x01020304);
  EXPECT_EQ(image->Pixels[2], 0x01020304u);
}

TEST_F(ThemeCompose, NothingWithoutATheme) {
  Piece(9001, 10, 4, 0xFF000001);
  DropTheme();
  EXPECT_EQ(ComposeImageRowSpaced(9100, 9001, 9001, 9001), EFI_NOT_FOUND);
  EXPECT_EQ(ComposeImageColumn(9100, 9001, 9001, 9001, 0), EFI_NOT_FOUND);
  EXPECT_EQ(ComposeImageRow(9100, 9001, 9001, 9001, 0), EFI_NOT_FOUND);
  EXPECT_EQ(ComposeNineSliceImage(9100, 9001, TRUE), EFI_NOT_FOUND);
  ShiftImageBrightness(9001, 1);  // does nothing, and does not fail
}

}  // namespace
}  // namespace setup_gui_test
