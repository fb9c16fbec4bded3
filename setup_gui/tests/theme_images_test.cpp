// Theme images as the toolkit's own decoder leaves them: JPEG blocks of a plug-in's package
// decoded opaque, image references resolved through the active theme, the cache entry made
// on demand, and the fixed split and hot-spot words written only where the theme has the
// image.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "host/boot.h"
#include "host/standins/hii_package_builder.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"
#include "jpeg_builder.h"
#include "theme_fixture.h"
#include "toolkit/api_table.h"
#include "toolkit/host_services.h"
#include "toolkit/image_ref.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_table.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

std::vector<uint8_t> GreyJpeg(uint32_t size, int dc) {
  JpegSpec spec;
  spec.width = size;
  spec.height = size;
  spec.coefficients = [dc](uint32_t, uint32_t c) {
    std::array<int, 64> z{};
    z[0] = c == 0 ? dc : 0;
    return z;
  };
  return JpegBuilder::Build(spec);
}

class ThemeImages : public ThemeFixture {
 protected:
  void SetUp() override {
    ThemeFixture::SetUp();
    host::ImagePackageBuilder images;
    images.Jpeg(GreyJpeg(16, 400)).Jpeg(GreyJpeg(8, -400)).End();
    auto plugin = std::make_unique<host::ThemePlugin>();
    plugin->SetPackageList(host::BuildPackageList({images.Build()}), {{1537, 1}, {2829, 2}}, 3);
    UseTheme(std::move(plugin));
  }
};

TEST_F(ThemeImages, JpegBlocksDecodeOpaqueAndResolveById) {
  GUI_IMAGE *big = GetThemeImage(1537);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Width, 16);
  EXPECT_EQ(big->Height, 16);
  EXPECT_EQ(big->Pixels[255], 0xFFB1B1B1u);
  GUI_IMAGE *small = GetThemeImage(2829);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Width, 8);
  EXPECT_EQ(small->Pixels[0] >> 24, 0xFFu);
  EXPECT_EQ(ResolveImage(1537), big);
  EXPECT_EQ(gGuiApiTable.ResolveImage(2829), small);
  EXPECT_EQ(GetThemeImage(4242), nullptr);
  GUI_IMAGE *made = GetOrCreateThemeImage(4242);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Pixels, nullptr);
  EXPECT_EQ(GetThemeImage(4242), made);
}

TEST_F(ThemeImages, SplitAndHotSpotWordsOnlyWhereTheThemeHasTheImage) {
  InitThemeImageSlices();
  GUI_IMAGE *cursor = GetThemeImage(1537);
  EXPECT_EQ(cursor->ColumnSplits, 7u);  // the second entry for 1537 wins
  EXPECT_EQ(cursor->RowSplits, 2u);
  GUI_IMAGE *marker = GetThemeImage(2829);
  EXPECT_EQ(marker->ColumnSplits, 13u);
  EXPECT_EQ(marker->RowSplits, 13u);
  EXPECT_EQ(GetThemeImage(1538), nullptr);  // not made by writing its words
  EXPECT_EQ(GetThemeImage(2850), nullptr);
}

}  // namespace
}  // namespace setup_gui_test
