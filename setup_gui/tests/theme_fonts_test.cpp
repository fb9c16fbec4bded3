// The fonts and text colour each theme family gives: the text colour is theme colour 98
// (0xFFFF0000 without a theme); without TrueType faces a theme with its own glyph sets
// (metric 21) has them serve bitmap text, every other theme the standard sets.
#include <gtest/gtest.h>

#include <memory>

#include "host/boot.h"
#include "host/standins/firmware_volume.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_presets.h"
#include "record_file_builder.h"
#include "toolkit/api_table.h"
#include "toolkit/font.h"
#include "toolkit/host_services.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_table.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

EFI_STATUS NoClasses() { return EFI_SUCCESS; }

class ThemeFonts : public testing::Test {
 protected:
  void SetUp() override {
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
    gHostServices = engine_.Services();
    SetThemeCallTables((VOID *)&gGuiApiTable, (VOID *)&gGuiUtilityTable);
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
    plugin_.reset();
    ForgetThemePlugins();
    gHostServices = nullptr;
    fv_.Detach();
    boot_.reset();
  }
  void Choose(host::ThemePreset preset) {
    plugin_ = std::make_unique<host::ThemePlugin>(host::ThemePresetConfig(preset));
    host::ApplyThemePreset(*plugin_, preset);
    ASSERT_EQ(plugin_->Install(boot_->BootServices()), EFI_SUCCESS);
    ASSERT_EQ(ChooseThemePlugins(plugin_->Instance()->ThemeId, NoClasses), EFI_SUCCESS);
  }
  INT32 WidthOfAbc() {
    GUI_FONT font;
    SelectFont(0, 24, 0, &font);
    INT32 size[2];
    MeasureTextWithFont(u"abc", &font, size);
    return size[0];
  }
  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  host::SetupEngine engine_;
  host::standins::FirmwareVolume fv_;
  std::unique_ptr<host::ThemePlugin> plugin_;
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
    plugin_.reset();
    ForgetThemePlugins();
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
