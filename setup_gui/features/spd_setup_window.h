// The SPD setup window's child windows: ids, and the classes of its grid panels, value cells
// and performance-index chart.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 SPD_CELL_PANEL_ID = 0x19592000;
inline constexpr UINT32 SPD_NAME_PANEL_ID = 0x19592001;
inline constexpr UINT32 SPD_HEADER_PANEL_ID = 0x19592002;
inline constexpr UINT32 SPD_BOTTOM_PANEL_ID = 0x19592003;
inline constexpr UINT32 SPD_HSCROLL_ID = 0x19593000;
inline constexpr UINT32 SPD_VSCROLL_ID = 0x19593001;
inline constexpr UINT32 SPD_TICK_ID = 0x195A0000;    // + column
inline constexpr UINT32 SPD_SOURCE_ID = 0x195B0000;  // + column
inline constexpr UINT32 SPD_SET_ID = 0x195B0100;     // + column
inline constexpr UINT32 SPD_CELL_ID = 0x195E0000;    // + item x 256 + column
inline constexpr UINT32 SPD_LOAD_ID = 0x195D0000;
inline constexpr UINT32 SPD_SAVE_ID = 0x195D0001;
inline constexpr UINT32 SPD_CHART_ID = 0x19591000;

// The value cells' class: a numeric edit whose "+" and "-" step list items through their
// allowed values.
extern UINT16 &gSpdValueCellClassId;

// Registers the grid panel, the chart and the value cell classes. EFI_SUCCESS; the first
// failing registration's status.
EFI_STATUS RegisterSpdSetupClasses();

}  // namespace setup_gui
