// Theme families as the setup program meets them, on top of the plain theme plug-in: the
// colours, metrics and rectangles the toolkit's text, skins, buttons and header read.
//   Classic: ThemeId 14 (an older theme with its own button images)
//   Dark:    ThemeId 15
//   Legacy:  ThemeId 20 (below 21: the older dialog and button look), its own glyph sets,
//            screen title images and dialog frame images
//   Modern:  ThemeId 31 (above 30: newer image scripts)
// "No theme" is the absence of a plug-in.
#pragma once

#include "host/standins/theme_plugin.h"

namespace host {

enum class ThemePreset { Classic, Dark, Legacy, Modern };

inline constexpr ThemePreset kAllThemePresets[] = {ThemePreset::Classic, ThemePreset::Dark,
                                                   ThemePreset::Legacy, ThemePreset::Modern};

// The plug-in configuration of the family (its ThemeId).
ThemePluginConfig ThemePresetConfig(ThemePreset preset);
// Sets the family's colours, metrics and rectangles on the plug-in.
void ApplyThemePreset(ThemePlugin &plugin, ThemePreset preset);
// The text colour (theme colour 98) of the family.
GUI_COLOUR ThemePresetTextColour(ThemePreset preset);

// The Legacy family's dialog frame images (3585-3593).
inline constexpr GUI_COLOUR kLegacyDialogFrameColour = 0xFF3A4A5C;
inline constexpr GUI_COLOUR kLegacyDialogTitleColour = 0xFF56708C;
// The Legacy family's screen title images: 2063 (easy) and 1797 (advanced).
inline constexpr GUI_COLOUR kLegacyEasyTitleColour = 0xFF2E7D32;
inline constexpr GUI_COLOUR kLegacyAdvancedTitleColour = 0xFF6A1B9A;

}  // namespace host
