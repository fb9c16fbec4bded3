// The two-state switch images a theme plug-in carries (1114 off, 1115 on): a rounded track
// with a round knob, drawn here and added to the stand-in plug-in's images.
#pragma once

#include <cstdint>
#include <vector>

#include "host/standins/theme_plugin.h"

namespace host {

inline constexpr uint32_t kToggleOffImage = 1114, kToggleOnImage = 1115;
inline constexpr uint32_t kToggleImageWidth = 96, kToggleImageHeight = 32;
// Track colours: off dark with a light outline, on the accent colour; the knob is light.
inline constexpr uint32_t kToggleOffTrack = 0xFF3A4450, kToggleOnTrack = 0xFF2F7FD8;
inline constexpr uint32_t kToggleOutline = 0xFF8A949E, kToggleKnob = 0xFFF0F4F8;

// RGBA pixels (row-major, 4 bytes each) of the switch: knob left when off, right when on;
// outside the track fully transparent, edges smoothed.
std::vector<uint8_t> ToggleSwitchPixels(bool on, uint32_t width, uint32_t height);
// The same as a PNG.
std::vector<uint8_t> ToggleSwitchPng(bool on, uint32_t width = kToggleImageWidth,
                                     uint32_t height = kToggleImageHeight);
// Rebuilds the plug-in's package: its standard images, then the two switch images.
void AddToggleImages(ThemePlugin &plugin);

}  // namespace host
