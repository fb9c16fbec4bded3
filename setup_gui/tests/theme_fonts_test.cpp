// The fonts and text colour each theme family gives: the text colour is theme colour 98
// (0xFFFF0000 without a theme); without TrueType faces a theme with its own glyph sets
// (metric 21) has them serve bitmap text, every other theme the standard sets.
#include <gtest/gtest.h>

#include <memory>

#include "host/standins/firmware_volume.h"
#include "host/standins/theme_presets.h"
#include "record_file_builder.h"
#include "theme_fixture.h"
#include "toolkit/font.h"
#include "toolkit/text.h"
#include "toolkit/toolkit_seams.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class ThemeFonts : public ThemeFixture {
 protected:
  void SetUp() override {
    ThemeFixture::SetUp();
    // No TrueType files: the glyph sets serve. The theme's set has wider glyphs.
    RecordFile standard, themed;
    standard.Record(0, 6, BuildGlyphSet(24, Letters(8)));
    themed.Record(0, 6, BuildGlyphSet(24, Letters(16)));
    fv_.AddRawFile(gGuiGlyphSetFileGuid, standard.bytes);
    fv_.AddRawFile(gGuiThemeGlyphSetFileGuid, themed.bytes);
    ASSERT_EQ(fv_.Install(boot_->BootServices()), EFI_SUCCESS);
  }
  void TearDown() override {
    UnloadFonts();
    fv_.Detach();
    ThemeFixture::TearDown();
  }
  void Choose(host::ThemePreset preset) {
    auto plugin = std::make_unique<host::ThemePlugin>(host::ThemePresetConfig(preset));
    host::ApplyThemePreset(*plugin, preset);
    UseTheme(std::move(plugin));
  }
  INT32 WidthOfAbc() {
    GUI_FONT font;
    SelectFont(0, 24, 0, &font);
    INT32 size[2];
    MeasureTextWithFont(u"abc", &font, size);
    return size[0];
  }
  host::standins::FirmwareVolume fv_;
};

TEST_F(ThemeFonts, EachFamilyItsColourAndGlyphSets) {
  for (host::ThemePreset preset : host::kAllThemePresets) {
    Choose(preset);
    LoadFonts();
    ASSERT_FALSE(TrueTypeActive());
    GUI_FONT font;
    SelectWindowFont(&font);
    EXPECT_EQ(font.Colour, host::ThemePresetTextColour(preset)) << "preset " << (int)preset;
    bool own = preset == host::ThemePreset::Legacy;
    EXPECT_EQ(WidthOfAbc(), own ? 3 * ((16 * 3 + 3) / 4) : 3 * ((8 * 3 + 3) / 4)) << "preset " << (int)preset;
    UnloadFonts();
    DropTheme();
  }
}

TEST_F(ThemeFonts, NoTheme) {
  LoadFonts();
  GUI_FONT font;
  SelectWindowFont(&font);
  EXPECT_EQ(font.Colour, 0xFFFF0000u);
  EXPECT_EQ(WidthOfAbc(), 3 * ((8 * 3 + 3) / 4));
  // A theme whose own glyph-set file is missing falls back to the standard one.
  fv_.RemoveFile(gGuiThemeGlyphSetFileGuid);
  Choose(host::ThemePreset::Legacy);
  UnloadFonts();
  LoadFonts();
  EXPECT_EQ(WidthOfAbc(), 3 * ((8 * 3 + 3) / 4));
  EXPECT_FALSE(gThemeFlag21);
}

}  // namespace
}  // namespace setup_gui_test
