// The feature pages as windows of the setup program: the fan page with its curve editor,
// the LED colour page, the SPD setup window and the firmware update page, opened by the
// root's screen commands and hot keys, and the profile keys F3 and F4.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 FAN_PAGE_ID = 0xB0000000;
inline constexpr UINT32 FAN_CURVE_EDITOR_ID = 0xB0002004;
inline constexpr UINT32 FAN_TUNE_ALL_ID = 0xB0001100;
inline constexpr UINT32 FAN_SAVE_PROFILE_ID = 0xB0001200;
inline constexpr UINT32 FAN_LOAD_PROFILE_ID = 0xB0001201;
inline constexpr UINT32 LED_PAGE_ID = 0x12000001;
inline constexpr UINT32 SPD_SETUP_WINDOW_ID = 0x19590000;
inline constexpr UINT32 FLASH_PAGE_ID = 0x39000000;

// Registers the page classes and the front end's entries that open them. EFI_SUCCESS; the
// class registration's status.
EFI_STATUS RegisterFeaturePages();
// The SPD information dialog's class (the root opens it when the engine names its page).
// EFI_SUCCESS; the registration's status.
EFI_STATUS RegisterSpdInfoDialog();
// The module tab last chosen in the SPD information dialog (kept while the program runs).
UINT32 SpdInfoSelectedModule();
// What the dialog read from the engine's page: rows, the heading row (0xFFFFFFFF none),
// modules and columns. FALSE for a window that is no SPD information dialog.
BOOLEAN SpdInfoDialogShape(GUI_WINDOW *Dialog, UINT32 *Rows, UINT32 *Heading, UINT32 *Modules, UINT32 *Columns);
// The loadline chart's class (the advanced frame creates the chart). EFI_SUCCESS; the
// registration's status.
EFI_STATUS RegisterLoadlineChart();

}  // namespace setup_gui
