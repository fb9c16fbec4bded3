// Messages of the button family (window class GUI_CLASS_BUTTON and the classes derived
// from it) and the class-14 part of a button's window data.
#pragma once

#include <cstddef>

#include "setup_gui/gui_message.h"
#include "setup_gui/gui_window.h"

inline constexpr UINT64 GUI_MSG_BUTTON1_DOWN = 785;
inline constexpr UINT64 GUI_MSG_BUTTON1_UP = 801;
inline constexpr UINT64 GUI_MSG_BUTTON1_DBLCLK = 817;
inline constexpr UINT64 GUI_MSG_COMMAND_DBLCLK = 1281;
inline constexpr UINT64 GUI_MSG_SET_CHECKED = 1537;
inline constexpr UINT64 GUI_MSG_GET_CHECKED = 1548;
inline constexpr UINT64 GUI_MSG_SET_DBLCLK_MODE = 1551;

// Style: byte 0 text alignment, byte 1 icon alignment, byte 2 frame style, bit 24
// double-click mode (a double click, not a release, reports the click).
inline constexpr UINT32 GUI_BUTTON_STYLE_DBLCLK = 1u << 24;

struct GUI_BUTTON_DATA {
  UINT32 Style;
  INT32 IconWidth;  // the icon size a radio button uses; 0 = the image's scaled size
  INT32 IconHeight;
  CHAR16 *CachedText;  // an allocated copy of the window text, or NULL
  GUI_WINDOW *SavedCapture;  // the capture window before a press
};
static_assert(sizeof(GUI_BUTTON_DATA) == 32);
static_assert(offsetof(GUI_BUTTON_DATA, CachedText) == 16);
static_assert(offsetof(GUI_BUTTON_DATA, SavedCapture) == 24);
