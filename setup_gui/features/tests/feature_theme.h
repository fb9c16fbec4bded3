// The glyph sets and a stand-in theme family for the feature page tests: the family is
// installed, chosen, and its images composed as the session start composes them (the plug-in
// asks for its own at that point).
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "host/standins/theme_feature_images.h"
#include "host/standins/theme_plugin.h"
#include "host/standins/theme_presets.h"
#include "toolkit/api_table.h"
#include "toolkit/font.h"
#include "toolkit/image_record_file.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_table.h"
#include "toolkit/window.h"
#include "gtest/gtest.h"

namespace setup_gui_test {

// Bitmap text from the glyph-set file the build makes (the fixture's reset takes it again).
inline void LoadFeatureGlyphSets() {
  std::ifstream in(FW_TEST_GLYPH_SET_FILE, std::ios::binary);
  std::vector<uint8_t> glyphs((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(setup_gui::LoadImageRecordFile(glyphs.data(), glyphs.size()), EFI_SUCCESS);
  ASSERT_EQ(setup_gui::SetUpBitmapFonts(), EFI_SUCCESS);
}

class FeatureTheme {
 public:
  ~FeatureTheme() { Drop(); }
  // The family as the active theme, Metrics set over its own; its images composed.
  void Use(EFI_BOOT_SERVICES *bs, host::ThemePreset preset,
           std::initializer_list<std::pair<UINTN, UINTN>> metrics = {}) {
    setup_gui::SetThemeCallTables((VOID *)&setup_gui::gGuiApiTable, (VOID *)&setup_gui::gGuiUtilityTable);
    plugin_ = std::make_unique<host::ThemePlugin>(host::ThemePresetConfig(preset));
    host::ApplyThemePreset(*plugin_, preset);
    for (const auto &m : metrics) plugin_->SetMetric(m.first, m.second);
    ASSERT_EQ(plugin_->Install(bs), EFI_SUCCESS);
    ASSERT_EQ(setup_gui::ChooseThemePlugins(plugin_->Instance()->ThemeId, [] { return EFI_SUCCESS; }), EFI_SUCCESS);
    setup_gui::InitThemeImageSlices();
  }
  // Frees the images and forgets the theme (before the toolkit is reset).
  void Drop() {
    if (!plugin_) return;
    if (plugin_->Instance()->Images != nullptr) setup_gui::PluginFreeImages(plugin_->Instance());
    setup_gui::ForgetThemePlugins();
    plugin_.reset();
  }
  host::ThemePlugin *Plugin() { return plugin_.get(); }

 private:
  std::unique_ptr<host::ThemePlugin> plugin_;
};

// A feature page fixture under a theme family: its screens close before the theme's images go.
template <typename BASE>
class ThemedFeatureFixture : public BASE {
 protected:
  void TearDown() override {
    while (setup_gui::gCurrentScreen != nullptr && setup_gui::IsWindowAlive(setup_gui::gCurrentScreen))
      setup_gui::DestroyWindow(setup_gui::gCurrentScreen);
    this->Drain();
    theme_.Drop();
    BASE::TearDown();
  }
  FeatureTheme theme_;
};

}  // namespace setup_gui_test
