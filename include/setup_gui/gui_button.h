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

// The skinned button (GUI_CLASS_SKIN_BUTTON) and its setters.
inline constexpr UINT64 GUI_MSG_SET_ICON_OFFSET = 1541;
inline constexpr UINT64 GUI_MSG_SET_BUTTON_BYTE = 1542;  // WrapText
inline constexpr UINT64 GUI_MSG_SET_BACKGROUND_MODE = 1543;
inline constexpr UINT64 GUI_MSG_SET_FRAME_SIZE = 1544;
inline constexpr UINT64 GUI_MSG_SET_PASS_ARROWS = 1546;
inline constexpr UINT64 GUI_MSG_SET_HINT = 1547;
inline constexpr UINT64 GUI_MSG_SET_ICON_MODE = 1549;
inline constexpr UINT64 GUI_MSG_GET_BUTTON_INDEX = 1550;
// Posted to the parent: Param1 the button's hint (0 when it goes), Param2 the button's id.
inline constexpr UINT64 GUI_MSG_SHOW_HINT = 1552;
// Sent to the parent by a button that passes arrows: Param1 the button's id, Param2 the key.
// An answer of 0 consumes the key.
inline constexpr UINT64 GUI_MSG_PASS_ARROW = 1553;
// Posted to the parent when a button that passes arrows is navigated away from (Param1 the
// button's id, Param2 the direction key); the focus stays.
inline constexpr UINT64 GUI_MSG_PASSED_UP_DOWN = 66744;
inline constexpr UINT64 GUI_MSG_PASSED_RIGHT = 66739;
inline constexpr UINT64 GUI_MSG_PASSED_LEFT = 66741;

// Button style bytes: text alignment (byte 0) and icon alignment (byte 1), each low nibble
// horizontal (1 left, 2 right, 3 centre, 4 before the text, 5 icon and text centred
// together) and high nibble vertical (0x10 top, 0x20 bottom, 0x30 centre); byte 2 the frame
// style (0 nested outlines, 1 an underline bar).
inline constexpr UINT32 GUI_ALIGN_LEFT = 1;
inline constexpr UINT32 GUI_ALIGN_RIGHT = 2;
inline constexpr UINT32 GUI_ALIGN_CENTRE = 3;
inline constexpr UINT32 GUI_ALIGN_BEFORE_TEXT = 4;
inline constexpr UINT32 GUI_ALIGN_WITH_TEXT = 5;
inline constexpr UINT32 GUI_ALIGN_TOP = 0x10;
inline constexpr UINT32 GUI_ALIGN_BOTTOM = 0x20;
inline constexpr UINT32 GUI_ALIGN_MIDDLE = 0x30;
inline constexpr UINT32 GUI_FRAME_STYLE_UNDERLINE = 1;

inline constexpr UINT16 GUI_ICON_MODE_STRETCH = 1;  // the icon over the whole button
inline constexpr UINT16 GUI_ICON_MODE_FILL = 2;     // stretched along its longer side
inline constexpr UINT8 GUI_BUTTON_INDEX_UNSET = 255;

struct GUI_SKIN_BUTTON_DATA {
  UINT16 BackgroundMode;  // default drawing mode of the background image
  UINT32 BackgroundParam;
  UINT16 IconMode;
  INT32 IconOffsetX;  // the origin the text position is derived from
  INT32 IconOffsetY;
  INT32 FrameWidth;  // 0: the frame goes round the client rectangle
  INT32 FrameHeight;
  UINT64 Hint;  // reported to the parent on hover and focus
  UINT8 WrapText;
  UINT8 PassArrows;
  UINT8 Index;
};
static_assert(sizeof(GUI_SKIN_BUTTON_DATA) == 48);
static_assert(offsetof(GUI_SKIN_BUTTON_DATA, BackgroundParam) == 4);
static_assert(offsetof(GUI_SKIN_BUTTON_DATA, IconOffsetX) == 12);
static_assert(offsetof(GUI_SKIN_BUTTON_DATA, FrameHeight) == 24);
static_assert(offsetof(GUI_SKIN_BUTTON_DATA, Hint) == 32);
static_assert(offsetof(GUI_SKIN_BUTTON_DATA, Index) == 42);

// The link bar (GUI_CLASS_LINK_BAR): a row of link texts with a separator between them.
inline constexpr INT32 GUI_LINK_BAR_MAX_ITEMS = 16;

struct GUI_LINK_BAR_DATA {
  CHAR16 Separator[2];  // a one-character string
  UINT32 ChildStyle;
  INT32 Gap;    // pixels between an item's end and the next item
  INT32 Count;  // 1..16
  INT32 Width[GUI_LINK_BAR_MAX_ITEMS];
  UINT32 ChildId[GUI_LINK_BAR_MAX_ITEMS];
  CHAR16 *Text[GUI_LINK_BAR_MAX_ITEMS];
  VOID *Block;  // the creator's allocation, freed with the bar
};
static_assert(sizeof(GUI_LINK_BAR_DATA) == 280);
static_assert(offsetof(GUI_LINK_BAR_DATA, Width) == 16);
static_assert(offsetof(GUI_LINK_BAR_DATA, ChildId) == 80);
static_assert(offsetof(GUI_LINK_BAR_DATA, Text) == 144);
static_assert(offsetof(GUI_LINK_BAR_DATA, Block) == 272);

// Ids of the chip's close box and of the value the chip posts when it is closed.
inline constexpr UINT32 GUI_CHIP_CLOSE_BOX_ID = 5511;
inline constexpr UINT64 GUI_CHIP_CLOSED = 0x9999;
