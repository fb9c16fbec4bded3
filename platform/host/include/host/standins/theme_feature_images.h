// The feature pages' images of a theme family: the SPD chart's bars (808-811: a light cap of
// 8 rows over the body for the newer family, a light left edge for the older ones), the
// flash page's task cards (the pieces 3073-3080 that the toolkit composes into 3192-3195, or,
// for the newer family that composes nothing, 3192 and 3193 whole) and the reboot card
// (3103, 3104), the loadline chart's ground (870: a panel with a lighter edge) and the fan
// page's selectable read-out (skins 88 and 87, and on a plain plug-in its text colours) and
// the update page's progress bar (3172, 3173, and the pieces 3092-3094 of its frame row) and
// the SPD information tabs' icon (2110).
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "host/standins/hii_package_builder.h"
#include "host/standins/theme_presets.h"

namespace host {

inline constexpr GUI_COLOUR kSpdBarColours[4] = {0xFF2E9BFF, 0xFF36C46A, 0xFFB05CE0, 0xFF8890A0};
inline constexpr GUI_COLOUR kSpdBarCapColour = 0xFFF4F8FC;
inline constexpr int32_t kSpdBarWidth = 12, kSpdBarHeight = 32, kSpdBarCap = 8;
inline constexpr GUI_COLOUR kUpdateCardColour = 0xFF1E88E5;  // the update task's icon
inline constexpr GUI_COLOUR kSaveCardColour = 0xFF43A047;    // the save task's icon
inline constexpr GUI_COLOUR kCardEdgeColour = 0xFF546E7A;    // the composed cards' side pieces
inline constexpr GUI_COLOUR kRebootCardColour = 0xFFE53935;
inline constexpr GUI_COLOUR kRebootCardHoverColour = 0xFFFF7043;
inline constexpr GUI_COLOUR kLoadlineGroundColour = 0xFF1E2A36;  // the chart panel's body
inline constexpr GUI_COLOUR kLoadlineEdgeColour = 0xFF3C6E96;    // its 2-pixel edge
inline constexpr GUI_COLOUR kReadoutSkinColour = 0xFF26303A;       // read-out ground (88)
inline constexpr GUI_COLOUR kReadoutSkinSelectedColour = 0xFF1E5A8C;  // selected (87)
inline constexpr GUI_COLOUR kReadoutSkinEdgeColour = 0xFF4A6A86;
inline constexpr GUI_COLOUR kSpdTabIconColour = 0xFF2E7D32;      // the SPD tabs' icon (2110)
inline constexpr GUI_COLOUR kSpdTabContactColour = 0xFFFFC107;
inline constexpr GUI_COLOUR kProgressGroundColour = 0xFF263238;  // the update page's bar (3172)
inline constexpr GUI_COLOUR kProgressFillColour = 0xFF00A0E0;    // its fill (3173)
inline constexpr GUI_COLOUR kProgressFrameColour = 0xFFB0BEC5;   // its frame pieces (3092-3094)
inline constexpr uint32_t kProgressFramePiece = 6;               // each piece's width
// The read-out's text: normal (64), focused (61), selected (63), selected and focused (62).
inline constexpr std::pair<UINTN, GUI_COLOUR> kReadoutTextColours[4] = {
    {64, 0xFFD0D8E0}, {61, 0xFFFFFFFF}, {63, 0xFFFFD800}, {62, 0xFFFFFFFF}};

// Appends the family's feature images to the package being built; each gets index ++n.
void AddFeatureThemeImages(ImagePackageBuilder &images, std::map<uint32_t, UINTN> &index, UINTN &n,
                           ThemePreset preset);

// Adds the family's feature images to a plain plug-in's images (ThemePlugin::AddImages).
void AddFeatureThemeImages(ThemePlugin &plugin, ThemePreset preset);

}  // namespace host
