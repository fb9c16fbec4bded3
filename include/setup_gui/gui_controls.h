// Messages and class-data layouts of the toolkit's standard controls: check box, radio
// group, label, group box, message window, edit box, numeric edit, spin box, list box,
// scroll bar, value bar and the window-drag service. Shared with the front end, the feature
// pages and plug-ins.
#pragma once

#include <cstddef>

#include "setup_gui/gui_window.h"

// Notifications from a control to its parent.
inline constexpr UINT64 GUI_MSG_CHILD_TEXT_CHANGED = 1283;
inline constexpr UINT64 GUI_MSG_CHILD_HOVER_ENTER = 1286;
inline constexpr UINT64 GUI_MSG_CHILD_HOVER_LEAVE = 1287;
inline constexpr UINT64 GUI_MSG_DRAG_BEGIN = 1288;
inline constexpr UINT64 GUI_MSG_DRAG_MOVE = 1289;
inline constexpr UINT64 GUI_MSG_DRAG_END = 1290;
inline constexpr UINT64 GUI_MSG_CHILD_ENTER = 1291;

// Skin and label setters the controls send each other.
inline constexpr UINT64 GUI_MSG_SET_TEXT_ALIGN = 537;

// Radio group.
inline constexpr UINT64 GUI_MSG_RADIO_SET_ITEM_SKIN = 2240;
inline constexpr UINT64 GUI_MSG_RADIO_RELAYOUT = 2241;
inline constexpr UINT64 GUI_MSG_RADIO_SET_FOCUS_SELECTS = 2242;
inline constexpr UINT64 GUI_MSG_RADIO_REFRESH = 2243;  // Param1, Param2: icon width, height
inline constexpr UINT64 GUI_MSG_RADIO_ADD_ITEM = 2244;
inline constexpr UINT64 GUI_MSG_RADIO_SET_LAYOUT = 2245;
inline constexpr UINT32 GUI_RADIO_BUTTON_ID_BASE = 40960;
inline constexpr UINT32 GUI_RADIO_GROUP_MAX_BUTTONS = 64;

// Group box.
inline constexpr UINT64 GUI_MSG_GROUP_ADD_CHILD = 2305;
inline constexpr UINT64 GUI_MSG_GROUP_SET_COLOURS = 2306;
inline constexpr UINT64 GUI_MSG_GROUP_SET_CAPTION_FONT = 2307;
inline constexpr UINT32 GUI_GROUP_BOX_MAX_ITEMS = 32;

// Edit box (its caret messages are the core's, in gui_message.h): caret index, overwrite
// mode, frame, read-only, password masking and the digits-only filter.
inline constexpr UINT64 GUI_MSG_EDIT_SET_CARET = 1792;
inline constexpr UINT64 GUI_MSG_EDIT_SET_OVERWRITE = 1793;
inline constexpr UINT64 GUI_MSG_EDIT_GET_CARET = 1794;
inline constexpr UINT64 GUI_MSG_EDIT_SET_NO_FRAME = 1795;
inline constexpr UINT64 GUI_MSG_EDIT_SET_READ_ONLY = 1796;
inline constexpr UINT64 GUI_MSG_EDIT_SET_PASSWORD = 1797;
inline constexpr UINT64 GUI_MSG_EDIT_SET_DIGITS_ONLY = 1798;

// Spin box.
inline constexpr UINT64 GUI_MSG_SPIN_SET_FORWARD_ENTER = 2324;
inline constexpr UINT64 GUI_MSG_SPIN_SHOW_BUTTONS = 2325;
inline constexpr UINT32 GUI_SPIN_EDIT_ID = 30100;
inline constexpr UINT32 GUI_SPIN_UP_ID = 30101;
inline constexpr UINT32 GUI_SPIN_DOWN_ID = 30102;

// Value bar.
inline constexpr UINT64 GUI_MSG_VALUE_BAR_STEP = 1856;
inline constexpr UINT64 GUI_MSG_VALUE_BAR_SET_STEP = 1857;
inline constexpr UINT64 GUI_MSG_VALUE_BAR_SET_VALUE = 1858;
inline constexpr UINT64 GUI_MSG_VALUE_BAR_SET_RANGE = 1859;
inline constexpr UINT64 GUI_MSG_VALUE_BAR_SET_COLOURS = 1860;

// Scroll bar: its children and the commands they send it.
inline constexpr UINT32 GUI_SCROLL_THUMB_ID = 4096;
inline constexpr UINT32 GUI_SCROLL_END_ARROW_ID = 4097;    // + LineStep
inline constexpr UINT32 GUI_SCROLL_START_ARROW_ID = 4098;  // - LineStep
inline constexpr UINT32 GUI_SCROLL_PAGE_FORWARD = 4099;    // + PageStep
inline constexpr UINT32 GUI_SCROLL_PAGE_BACK = 4100;       // - PageStep

// List box.
inline constexpr UINT64 GUI_MSG_LIST_OWNER_TEXT = 543;  // to the owner: list id, index, buffer, 255
inline constexpr UINT64 GUI_MSG_LIST_ADD = 2048;
inline constexpr UINT64 GUI_MSG_LIST_INSERT = 2049;
inline constexpr UINT64 GUI_MSG_LIST_DELETE = 2050;
inline constexpr UINT64 GUI_MSG_LIST_GET_ITEM = 2052;
inline constexpr UINT64 GUI_MSG_LIST_FIND_ITEM = 2053;
inline constexpr UINT64 GUI_MSG_LIST_GET_SELECTION_IF = 2054;
inline constexpr UINT64 GUI_MSG_LIST_GET_SELECTION = 2055;
inline constexpr UINT64 GUI_MSG_LIST_GET_TOP = 2056;
inline constexpr UINT64 GUI_MSG_LIST_SELECT = 2057;
inline constexpr UINT64 GUI_MSG_LIST_SET_CALLBACKS = 2058;
inline constexpr UINT64 GUI_MSG_LIST_SEL_CHANGED = 2059;
inline constexpr UINT64 GUI_MSG_LIST_GET_ITEM_FLAGS = 2060;
inline constexpr UINT64 GUI_MSG_LIST_SET_ITEM_FLAGS = 2061;
inline constexpr UINT64 GUI_MSG_LIST_GET_ITEM_DATA = 2062;
inline constexpr UINT64 GUI_MSG_LIST_SET_ITEM_DATA = 2063;
inline constexpr UINT64 GUI_MSG_LIST_QUERY_ITEM_FLAGS = 2064;
inline constexpr UINT64 GUI_MSG_LIST_ITEM_FLAGS_CHANGED = 2065;
inline constexpr UINT64 GUI_MSG_LIST_GET_HOVER = 2066;
inline constexpr UINT64 GUI_MSG_LIST_SET_COLOURS = 2067;
inline constexpr UINT64 GUI_MSG_LIST_SET_MARQUEE = 2068;
inline constexpr UINT64 GUI_MSG_LIST_GET_ITEM_TEXT = 2069;
inline constexpr UINT64 GUI_MSG_LIST_CLEAR = 2070;
inline constexpr UINT64 GUI_MSG_LIST_GET_COUNT = 2071;
inline constexpr UINT64 GUI_MSG_LIST_SET_OWNER_TEXT = 2072;
inline constexpr UINT64 GUI_MSG_LIST_ITEM_CHOSEN = 2073;
inline constexpr UINT64 GUI_MSG_LIST_HOVER_CHANGED = 2074;
inline constexpr UINT64 GUI_MSG_LIST_SET_TOP = 2075;
inline constexpr UINT64 GUI_MSG_LIST_SET_SELECT_ON_PRESS = 2076;
inline constexpr UINT64 GUI_MSG_LIST_SET_FRAMES = 2077;
inline constexpr UINT64 GUI_MSG_LIST_SET_NO_SELECTION = 2078;
inline constexpr UINT64 GUI_MSG_LIST_SET_ALWAYS_NOTIFY = 2079;
inline constexpr UINT64 GUI_MSG_LIST_SET_HOVER = 2080;
inline constexpr UINT64 GUI_MSG_LIST_SET_ROW_IMAGES = 2081;
inline constexpr UINT64 GUI_MSG_LIST_SET_ROW_HEIGHT = 2082;
inline constexpr UINT64 GUI_MSG_LIST_SET_END_MODE = 2083;
inline constexpr UINT64 GUI_MSG_LIST_SET_ROW_SKINS = 2084;
inline constexpr UINT64 GUI_MSG_LIST_SET_TEXT_SKINS = 2085;
inline constexpr UINT64 GUI_MSG_LIST_SET_CLICK_ACTIVATES = 2086;
inline constexpr UINT64 GUI_MSG_LIST_SET_ROW_FRAMES = 2087;

// List item flag words: bit 56 disabled, bit 57 checked; the owner's flags lie in bits 0-55
// (a flag word of 57 owner bits would overlap the disabled bit).
inline constexpr UINT64 GUI_LIST_ITEM_DISABLED = 1ULL << 56;
inline constexpr UINT64 GUI_LIST_ITEM_CHECKED = 1ULL << 57;
inline constexpr UINT64 GUI_LIST_OWNER_FLAGS = (1ULL << 56) - 1;
inline constexpr UINT32 GUI_LIST_CAPACITY_STEP = 256;
inline constexpr UINT32 GUI_LIST_SCROLL_BAR_ID = 0x19371025;

// List Flags word.
inline constexpr UINT32 GUI_LIST_HELD = 1u << 0;
inline constexpr UINT32 GUI_LIST_DRAGGED = 1u << 1;
inline constexpr UINT32 GUI_LIST_MARQUEE = 1u << 2;
inline constexpr UINT32 GUI_LIST_OWNER_TEXTS = 1u << 3;
inline constexpr UINT32 GUI_LIST_END_MODE_SHIFT = 4;  // 0 pass the key on, 1 stop, 2 wrap
inline constexpr UINT32 GUI_LIST_END_MODE_MASK = 3u << 4;
inline constexpr UINT32 GUI_LIST_SELECT_ON_PRESS = 1u << 6;
inline constexpr UINT32 GUI_LIST_NO_SELECTION = 1u << 7;
inline constexpr UINT32 GUI_LIST_ALWAYS_NOTIFY = 1u << 8;
inline constexpr UINT32 GUI_LIST_ALTERNATE_ROWS = 1u << 9;
inline constexpr UINT32 GUI_LIST_CLICK_ACTIVATES = 1u << 10;

struct GUI_PAINT_CONTEXT;
// Row drawing: the row rectangle in client coordinates, the item value and its index.
using GUI_LIST_DRAW_ROW = VOID(EFIAPI *)(GUI_PAINT_CONTEXT *Context, GUI_RECT *Row, UINT64 Item,
                                         INT32 Index);
// Item text into Buffer of Length characters.
using GUI_LIST_GET_TEXT = VOID(EFIAPI *)(UINT64 Item, CHAR16 *Buffer, INT32 Length);

struct GUI_LIST_BOX_DATA {
  UINT64 *Items;
  UINT64 *ItemFlags;  // NULL: no item has flags
  UINT64 *ItemData;
  INT32 Count;
  INT32 Selected;  // -1 none
  GUI_LIST_DRAW_ROW DrawRow;
  GUI_LIST_GET_TEXT GetText;
  INT32 RowHeight;
  INT32 Capacity;  // entries each array holds
  GUI_WINDOW *Owner;  // popup mode: the window that opened it
  GUI_WINDOW *SavedCapture;
  GUI_WINDOW *SavedFocus;
  INT32 Top;
  INT32 Hover;  // -1 none
  INT32 MarqueeStep;
  INT32 MarqueeOffset;
  INT32 MarqueeTextWidth;
  INT32 MarqueePause;
  UINT16 MarqueeTimer;
  UINT16 MarqueeInterval;
  UINT32 Flags;
  INT32 DragRow;  // the row the pointer held at the last drag step
  INT32 OwnerCount;
};
static_assert(sizeof(GUI_LIST_BOX_DATA) == 120);
static_assert(offsetof(GUI_LIST_BOX_DATA, Count) == 24);
static_assert(offsetof(GUI_LIST_BOX_DATA, DrawRow) == 32);
static_assert(offsetof(GUI_LIST_BOX_DATA, Owner) == 56);

struct GUI_EDIT_DATA {
  CHAR16 *Buffer;   // the caller's buffer, edited in place
  CHAR16 *Display;  // the shown copy, MaxChars characters
  INT32 MaxChars;   // Buffer's size in characters, terminator included
  INT32 TextLeft;
  INT32 Caret;
  UINT32 BlinkTimer;
  INT32 CaretX;
  INT32 CaretY;
  INT32 CaretWidth;
  INT32 CaretHeight;
  GUI_COLOUR CaretColour;
  GUI_COLOUR KeyColour;
  UINT8 Overwrite;
  UINT8 ReadOnly;
  UINT8 NoFrame;
  UINT8 Password;
  UINT8 DigitsOnly;
  UINT8 AllowMinus;
  UINT8 AllowPoint;
  UINT8 Reserved;
};
static_assert(sizeof(GUI_EDIT_DATA) == 64);
static_assert(offsetof(GUI_EDIT_DATA, MaxChars) == 16);
static_assert(offsetof(GUI_EDIT_DATA, Overwrite) == 56);

// A numeric edit's text: a sign, up to 19 digits and a point fit with room to spare.
inline constexpr INT32 GUI_NUMERIC_EDIT_CHARS = 33;  // terminator included

struct GUI_NUMERIC_EDIT_DATA {
  INT64 Min;
  INT64 Max;
  UINT8 Editing;  // typed since the last commit
  UINT8 Reserved[7];
  INT64 Step;
  UINT64 Decimals;
};
static_assert(offsetof(GUI_NUMERIC_EDIT_DATA, Step) == 24);
static_assert(sizeof(GUI_NUMERIC_EDIT_DATA) == 40);

struct GUI_SPIN_BOX_DATA {
  INT64 Min;
  INT64 Max;
  INT64 Shown;
  CHAR16 Text[32];
  UINT8 ForwardEnter;
  UINT8 Reserved[7];
};
static_assert(sizeof(GUI_SPIN_BOX_DATA) == 96);

struct GUI_VALUE_BAR_DATA {
  INT32 Value;
  INT32 Min;
  INT32 Max;
  INT32 Step;
  GUI_COLOUR Fill;
  GUI_COLOUR Back;
  GUI_COLOUR Frame;
  UINT8 Vertical;
  UINT8 Reserved[3];
};
static_assert(sizeof(GUI_VALUE_BAR_DATA) == 32);

struct GUI_SCROLL_BAR_DATA {
  INT32 Value;
  INT32 Min;
  INT32 Max;
  INT32 LineStep;
  INT32 PageStep;
  GUI_RECT Track;  // range of the thumb's centre, client coordinates
  UINT8 Vertical;
  UINT8 Reserved[3];
  UINT32 TrackImage;
  UINT32 ThumbImage;
  UINT32 EndArrowImage;
  UINT32 EndArrowHotImage;
  UINT32 StartArrowImage;
  UINT32 StartArrowHotImage;
};
static_assert(sizeof(GUI_SCROLL_BAR_DATA) == 64);
static_assert(offsetof(GUI_SCROLL_BAR_DATA, Track) == 20);
static_assert(offsetof(GUI_SCROLL_BAR_DATA, TrackImage) == 40);
