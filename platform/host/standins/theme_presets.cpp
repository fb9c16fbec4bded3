#include "host/standins/theme_presets.h"

#include <algorithm>
#include <iterator>

#include "host/standins/hii_package_builder.h"
#include "host/standins/theme_feature_images.h"

namespace host {
namespace {

struct Preset {
  uint32_t theme_id;
  GUI_COLOUR text;         // 98: window text
  GUI_COLOUR button_text;  // 0: skinned button text
  GUI_COLOUR title;        // 5: page title tab text
  GUI_COLOUR focused;      // 28: focused button text (ThemeId 15)
  GUI_COLOUR states[6];    // 104 normal, 100 disabled, 105 hover, 106 checked, 108 pressed, 102 focused
  bool own_glyph_sets;     // metric 21: the theme's glyph-set file serves bitmap text
  uint32_t title_x;        // metric 25: the page title tab's design x
  uint32_t hover_image;    // metric 1: the hover and focused button image
};

constexpr Preset kPresets[] = {
    {14, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFE0E0E0, 0xFFFFD800,
     {0xFFFFFFFF, 0xFF808080, 0xFF404040, 0xFFFFFFFF, 0xFFA0A0A0, 0xFFFFD800}, false, 180, 1054},
    {15, 0xFFF0F0F0, 0xFFFFFFFF, 0xFFC0C0C0, 0xFF00B4FF,
     {0xFFFFFFFF, 0xFF707070, 0xFFFFFFFF, 0xFF00B4FF, 0xFF000000, 0xFF00B4FF}, false, 200, 1054},
    {20, 0xFFFFD800, 0xFFFFD800, 0xFFFFFFFF, 0xFFFFD800,
     {0xFFFFFFFF, 0xFF909090, 0xFFFFFFFF, 0xFFFFD800, 0xFFA0A0A0, 0xFFFFD800}, true, 160, 1054},
    {31, 0xFFE8E8E8, 0xFFE8E8E8, 0xFFFF6A00, 0xFFFF6A00,
     {0xFFE8E8E8, 0xFF606060, 0xFFFF6A00, 0xFFFFFFFF, 0xFFB0B0B0, 0xFFFF6A00}, false, 220, 1056},
};

const Preset &Of(ThemePreset preset) { return kPresets[(int)preset]; }

// The theme images the toolkit's styles, buttons and header read: header (9), button
// backgrounds (1025-1030, 1054-1056, 1104, 1105, 1842), tab icons (1035-1037), the Back
// icon (1096). Each family colours them its own way.
constexpr uint32_t kStyleImageIds[] = {9,    1025, 1026, 1027, 1028, 1029, 1030, 1035, 1036, 1037,
                                       1054, 1055, 1056, 1096, 1104, 1105, 1842};

// The older family's own pieces: the screens' title images (2063 easy, 1797 advanced; half
// the header title's design size, so that the root stretches them) and the dialog frame
// (3585-3593: corners as large as the frame's insets, edges one pixel long, the title piece).
struct PresetImage {
  uint32_t id;
  int32_t width, height;
  GUI_COLOUR colour;
};
constexpr PresetImage kLegacyImages[] = {
    {2063, 289, 32, kLegacyEasyTitleColour}, {1797, 289, 32, kLegacyAdvancedTitleColour},
    {3585, 170, 140, kLegacyDialogFrameColour}, {3586, 172, 140, kLegacyDialogTitleColour},
    {3587, 1, 140, kLegacyDialogFrameColour},   {3588, 170, 140, kLegacyDialogFrameColour},
    {3589, 170, 1, kLegacyDialogFrameColour},   {3591, 170, 1, kLegacyDialogFrameColour},
    {3592, 170, 140, kLegacyDialogFrameColour}, {3593, 1, 140, kLegacyDialogFrameColour},
    {3590, 170, 140, kLegacyDialogFrameColour},
};

}  // namespace

ThemePluginConfig ThemePresetConfig(ThemePreset preset) {
  ThemePluginConfig config;
  config.theme_id = Of(preset).theme_id;
  return config;
}

void ApplyThemePreset(ThemePlugin &plugin, ThemePreset preset) {
  const Preset &p = Of(preset);
  plugin.SetColour(98, p.text);
  plugin.SetColour(0, p.button_text);
  plugin.SetColour(5, p.title);
  plugin.SetColour(28, p.focused);
  const UINTN state_colours[6] = {104, 100, 105, 106, 108, 102};
  for (int i = 0; i < 6; i++) plugin.SetColour(state_colours[i], p.states[i]);
  plugin.SetMetric(21, p.own_glyph_sets ? 1 : 0);
  plugin.SetMetric(25, p.title_x);
  plugin.SetMetric(1, p.hover_image);
  plugin.SetRect(6, GUI_RECT{40, 980, 340, 1060});  // the Back button's area

  // The standard images (cursors among them), then the family's style images.
  ImagePackageBuilder images;
  std::map<uint32_t, UINTN> index;
  UINTN n = 0;
  for (uint32_t id : ThemePlugin::StandardImageIds()) {
    // A family's own style image of the same id takes the place.
    if (std::find(std::begin(kStyleImageIds), std::end(kStyleImageIds), id) != std::end(kStyleImageIds)) continue;
    int32_t w, h;
    ThemePlugin::StandardImageSize(id, &w, &h);
    images.Png(SolidPng(w, h, ThemePlugin::StandardImageColour(id)));
    index[id] = ++n;
  }
  for (uint32_t id : kStyleImageIds) {
    images.Png(SolidPng(id == 9 ? 64 : 24, 24, 0xFF000000u | ((id * 40503u + p.theme_id * 977u) & 0xFFFFFF)));
    index[id] = ++n;
  }
  if (preset == ThemePreset::Legacy) {
    for (const PresetImage &image : kLegacyImages) {
      images.Png(SolidPng(image.width, image.height, image.colour));
      index[image.id] = ++n;
    }
  }
  AddFeatureThemeImages(images, index, n, preset);
  images.End();
  plugin.SetPackageList(BuildPackageList({images.Build()}), index, (uint32_t)n + 1);
}

GUI_COLOUR ThemePresetTextColour(ThemePreset preset) { return Of(preset).text; }

}  // namespace host
