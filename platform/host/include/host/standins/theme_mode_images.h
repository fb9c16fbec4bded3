// The mode toggle's images a theme plug-in carries: the easy half (20, 21 while the easy-mode
// page is shown, 22 under the pointer) and the advanced half (10, 11 while the advanced frame
// is shown, 12 under the pointer). Each is a rounded button face with a plain sign: a square
// of four tiles for the easy half, three lines for the advanced half.
#pragma once

#include <cstdint>
#include <vector>

#include "host/standins/theme_plugin.h"

namespace host {

inline constexpr uint32_t kModeEasyImage = 20, kModeEasyShownImage = 21, kModeEasyHotImage = 22;
inline constexpr uint32_t kModeAdvancedImage = 10, kModeAdvancedShownImage = 11, kModeAdvancedHotImage = 12;
// Each half fits the toggle's default 373-pixel step between its halves, the advanced half
// ending clear of the top bar's clock.
inline constexpr uint32_t kModeImageWidth = 330, kModeImageHeight = 48;
// Face colours: idle, the shown screen's half (the accent), under the pointer; the edge and sign.
inline constexpr uint32_t kModeIdleFace = 0xFF2A323C, kModeShownFace = 0xFF2F7FD8, kModeHotFace = 0xFF4A5866;
inline constexpr uint32_t kModeEdge = 0xFF8A949E, kModeSign = 0xFFF0F4F8;

enum class ModeFace { Idle, Shown, Hot };

// RGBA pixels (row-major, 4 bytes each) of one half; outside the rounded face transparent.
std::vector<uint8_t> ModeHalfPixels(bool advanced, ModeFace face);
// Adds the six images to the plug-in's images.
void AddModeToggleImages(ThemePlugin &plugin);

}  // namespace host
