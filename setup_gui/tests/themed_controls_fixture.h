// The controls fixture with the setup engine's host services, the toolkit's call tables for
// plug-ins, an optional stand-in theme family and the glyph sets for real text.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "host/standins/setup_engine.h"
#include "setup_gui/gui_button.h"
#include "toolkit/control_common.h"
#include "host/standins/theme_plugin.h"
#include "host/standins/theme_presets.h"
#include "toolkit/api_table.h"
#include "toolkit/font.h"
#include "toolkit/host_services.h"
#include "toolkit/image_record_file.h"
#include "toolkit/theme.h"
#include "toolkit/utility_table.h"
#include "controls_fixture.h"

namespace setup_gui_test {

// A link bar of the three items Main, Advanced and Boot (ids FirstId, FirstId + 1, ...) at
// Parent's (X, Y).
inline GUI_WINDOW *CreateThreeLinkBar(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                      CHAR16 Separator, INT32 Gap, UINT32 FirstId) {
  static CHAR16 Main[] = u"Main", Advanced[] = u"Advanced", Boot[] = u"Boot";
  CHAR16 *Texts[3] = {Main, Advanced, Boot};
  GUI_LINK_BAR_DATA Data = {};
  Data.Separator[0] = Separator;
  Data.Gap = Gap;
  Data.Count = 3;
  for (INT32 i = 0; i < 3; i++) {
    Data.ChildId[i] = FirstId + (UINT32)i;
    Data.Text[i] = Texts[i];
  }
  return CreateControl(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_LINK_BAR, &Data,
                       sizeof(Data));
}

// Frees the plug-in's images, forgets the themes and drops the plug-in (the fixture's reset
// takes the fonts and the host services).
inline void DropTheme(std::unique_ptr<host::ThemePlugin> &plugin) {
  if (plugin && plugin->Instance()->Images != nullptr) PluginFreeImages(plugin->Instance());
  ForgetThemePlugins();
  plugin.reset();
}

class ThemedControlsFixture : public ControlsFixture {
 protected:
  explicit ThemedControlsFixture(host::GraphicsConfig graphics) : ControlsFixture(graphics) {}
  void SetUp() override {
    ControlsFixture::SetUp();
    gHostServices = engine_.Services();
    SetThemeCallTables((VOID *)&gGuiApiTable, (VOID *)&gGuiUtilityTable);
  }
  void TearDown() override {
    DropTheme(plugin_);
    ControlsFixture::TearDown();
  }
  // The family as the active theme, with Colours set over its own.
  void UseTheme(host::ThemePreset preset, const std::vector<std::pair<UINTN, GUI_COLOUR>> &Colours = {}) {
    plugin_ = std::make_unique<host::ThemePlugin>(host::ThemePresetConfig(preset));
    host::ApplyThemePreset(*plugin_, preset);
    for (const auto &Colour : Colours) plugin_->SetColour(Colour.first, Colour.second);
    ASSERT_EQ(plugin_->Install(boot_->BootServices()), EFI_SUCCESS);
    ASSERT_EQ(ChooseThemePlugins(plugin_->Instance()->ThemeId, NoClasses), EFI_SUCCESS);
  }
  // Bitmap text from the glyph-set file the build makes.
  void LoadGlyphSets(const char *File) {
    std::ifstream In(File, std::ios::binary);
    std::vector<uint8_t> Glyphs((std::istreambuf_iterator<char>(In)), {});
    ASSERT_EQ(LoadImageRecordFile(Glyphs.data(), Glyphs.size()), EFI_SUCCESS);
    ASSERT_EQ(SetUpBitmapFonts(), EFI_SUCCESS);
  }
  static EFI_STATUS NoClasses() { return EFI_SUCCESS; }

  host::SetupEngine engine_;
  std::unique_ptr<host::ThemePlugin> plugin_;
};

}  // namespace setup_gui_test
