// The toolkit's 64-byte message record, the message numbers and the key codes carried by
// GUI_MSG_KEY. The same record is queued, sent, and handed to the setup engine's callback.
#pragma once

#include <cstddef>

#include "setup_gui/gui_status.h"
#include "setup_gui/gui_types.h"

struct GUI_WINDOW;

struct GUI_MESSAGE {
  GUI_WINDOW *Window;  // NULL: the root window
  UINT64 Message;
  UINT64 Param1;
  UINT64 Param2;
  UINT64 Param3;
  UINT64 Param4;
  UINT64 Found;        // the window a search found, or an extra answer word
  UINT64 Result;       // preset to GUI_RESULT_NOT_HANDLED by every send and post
};
static_assert(sizeof(GUI_MESSAGE) == 64);
static_assert(offsetof(GUI_MESSAGE, Message) == 8);
static_assert(offsetof(GUI_MESSAGE, Param1) == 16);
static_assert(offsetof(GUI_MESSAGE, Param4) == 40);
static_assert(offsetof(GUI_MESSAGE, Found) == 48);
static_assert(offsetof(GUI_MESSAGE, Result) == 56);

// Message numbers. The core messages lie below 0x1000; control classes define their own.
inline constexpr UINT64 GUI_MSG_EXITING = 258;
inline constexpr UINT64 GUI_MSG_TIMER = 259;
inline constexpr UINT64 GUI_MSG_QUERY_DESTROY = 260;
inline constexpr UINT64 GUI_MSG_FLUSH_RECT = 261;
inline constexpr UINT64 GUI_MSG_IDLE = 262;
inline constexpr UINT64 GUI_MSG_REDRAW = 263;
inline constexpr UINT64 GUI_MSG_SCREEN_SIZE_CHANGED = 264;
inline constexpr UINT64 GUI_MSG_QUERY_HOTKEYS = 273;
inline constexpr UINT64 GUI_MSG_QUIT = 384;
inline constexpr UINT64 GUI_MSG_GET_TICKS = 385;
inline constexpr UINT64 GUI_MSG_CALL = 386;
inline constexpr UINT64 GUI_MSG_PAINT = 512;
inline constexpr UINT64 GUI_MSG_CREATE = 513;
inline constexpr UINT64 GUI_MSG_DESTROY = 514;
inline constexpr UINT64 GUI_MSG_MOVED = 515;
inline constexpr UINT64 GUI_MSG_SIZED = 516;
inline constexpr UINT64 GUI_MSG_FOCUS_CHANGED = 517;
inline constexpr UINT64 GUI_MSG_STATE_CHANGED = 518;
inline constexpr UINT64 GUI_MSG_PAINT_REGION = 520;
inline constexpr UINT64 GUI_MSG_SET_TEXT = 521;
inline constexpr UINT64 GUI_MSG_VALUE_CHANGED = 522;
inline constexpr UINT64 GUI_MSG_USER_DATA_CHANGED = 523;
inline constexpr UINT64 GUI_MSG_SET_FONT = 524;
inline constexpr UINT64 GUI_MSG_ENABLE = 525;
inline constexpr UINT64 GUI_MSG_CARET_BLINK = 526;
inline constexpr UINT64 GUI_MSG_INVALIDATE_CARET = 527;
inline constexpr UINT64 GUI_MSG_HIDE_CARET = 528;
// The caret of an edit box: its position, size and colours.
inline constexpr UINT64 GUI_MSG_SET_CARET_POS = 529;
inline constexpr UINT64 GUI_MSG_SET_CARET_SIZE = 530;
inline constexpr UINT64 GUI_MSG_GET_CARET_POS = 531;
inline constexpr UINT64 GUI_MSG_SET_CARET_COLOURS = 532;
inline constexpr UINT64 GUI_MSG_GET_CARET_SIZE = 533;
inline constexpr UINT64 GUI_MSG_GET_CARET_COLOURS = 534;
inline constexpr UINT64 GUI_MSG_GET_TEXT = 535;
inline constexpr UINT64 GUI_MSG_ZORDER_CHANGED = 536;
inline constexpr UINT64 GUI_MSG_FIND_FOCUS = 538;
inline constexpr UINT64 GUI_MSG_KILL_FOCUS = 539;
inline constexpr UINT64 GUI_MSG_FIND_NEAREST = 540;
inline constexpr UINT64 GUI_MSG_ACTIVATE = 542;
inline constexpr UINT64 GUI_MSG_GET_USER_DATA = 572;
inline constexpr UINT64 GUI_MSG_SET_USER_DATA_QUIET = 573;
inline constexpr UINT64 GUI_MSG_GET_VALUE = 574;
inline constexpr UINT64 GUI_MSG_SET_VALUE_QUIET = 575;
inline constexpr UINT64 GUI_MSG_DESTROY_SELF = 576;
inline constexpr UINT64 GUI_MSG_GET_SCREEN_SIZE = 577;
inline constexpr UINT64 GUI_MSG_KEY = 592;
inline constexpr UINT64 GUI_MSG_NAVIGATE_TO = 594;
inline constexpr UINT64 GUI_MSG_GET_POS = 602;
inline constexpr UINT64 GUI_MSG_SET_POS = 603;
inline constexpr UINT64 GUI_MSG_GET_SIZE = 604;
inline constexpr UINT64 GUI_MSG_SET_SIZE = 605;
inline constexpr UINT64 GUI_MSG_MOVE_BY = 606;
inline constexpr UINT64 GUI_MSG_SIZE_BY = 607;
inline constexpr UINT64 GUI_MSG_GET_FLAGS = 612;
inline constexpr UINT64 GUI_MSG_SET_FLAGS = 613;
inline constexpr UINT64 GUI_MSG_GET_TEXT_REF = 615;
inline constexpr UINT64 GUI_MSG_GET_TOOLTIP = 616;
inline constexpr UINT64 GUI_MSG_SET_TOOLTIP = 617;
inline constexpr UINT64 GUI_MSG_SET_CURSOR_SHAPE = 621;
inline constexpr UINT64 GUI_MSG_GET_CURSOR_SHAPE = 622;
inline constexpr UINT64 GUI_MSG_SHOW_CURSOR = 623;
inline constexpr UINT64 GUI_MSG_SHIFT_STATE = 624;
inline constexpr UINT64 GUI_MSG_REQUEST_TAB_ORDER = 625;
inline constexpr UINT64 GUI_MSG_TRY_ENTER_SINGLETON = 628;
inline constexpr UINT64 GUI_MSG_LEAVE_SINGLETON = 629;
inline constexpr UINT64 GUI_MSG_SET_FOCUSABLE = 630;
inline constexpr UINT64 GUI_MSG_GET_ID = 631;
inline constexpr UINT64 GUI_MSG_GET_SPECIAL_WINDOW = 632;
inline constexpr UINT64 GUI_MSG_GET_STATE_SKINS = 633;
inline constexpr UINT64 GUI_MSG_CREATED = 634;
inline constexpr UINT64 GUI_MSG_GET_CLIENT_INSETS = 635;
inline constexpr UINT64 GUI_MSG_GET_NAV_ROOT = 636;
inline constexpr UINT64 GUI_MSG_BUILD_TAB_ORDER = 637;
inline constexpr UINT64 GUI_MSG_FIND_TAB_NEXT = 638;
inline constexpr UINT64 GUI_MSG_REACTIVATE = 639;
// The skin setters: a window's text, background, icon and frame skin (Param2 a skin index).
inline constexpr UINT64 GUI_MSG_SET_TEXT_SKIN = 640;
inline constexpr UINT64 GUI_MSG_SET_BACKGROUND_SKIN = 641;
inline constexpr UINT64 GUI_MSG_SET_ICON_SKIN = 642;
inline constexpr UINT64 GUI_MSG_SET_FRAME_SKIN = 643;
inline constexpr UINT64 GUI_MSG_DEACTIVATE_SCREEN = 644;
inline constexpr UINT64 GUI_MSG_MOUSE_MOVE = 768;
inline constexpr UINT64 GUI_MSG_MOUSE_ENTER = 769;
inline constexpr UINT64 GUI_MSG_MOUSE_LEAVE = 770;
inline constexpr UINT64 GUI_MSG_MOUSE_WHEEL = 771;
inline constexpr UINT64 GUI_MSG_BUTTON0_DOWN = 784;
inline constexpr UINT64 GUI_MSG_HIT_TEST = 1020;
inline constexpr UINT64 GUI_MSG_HIT_TEST_POINT = 1021;
inline constexpr UINT64 GUI_MSG_COMMAND = 1280;
inline constexpr UINT64 GUI_MSG_CHILD_VALUE_CHANGED = 1282;
inline constexpr UINT64 GUI_MSG_CHILD_DESTROYED = 1285;
inline constexpr UINT64 GUI_MSG_CHILD_USER_DATA_CHANGED = 1292;
inline constexpr UINT64 GUI_MSG_DESCENDANT_FOCUSED = 1293;
inline constexpr UINT64 GUI_MSG_CHILD_FOCUS_CHANGED = 1294;
inline constexpr UINT64 GUI_MSG_CLOSE_REQUEST = 1295;
inline constexpr UINT64 GUI_MSG_CHILD_KEY = 1296;
inline constexpr UINT64 GUI_MSG_CHILD_CLICKED = 1297;
inline constexpr UINT64 GUI_MSG_CHILD_HOVER_CHANGED = 1299;
inline constexpr UINT64 GUI_MSG_SCREEN_CHANGED = 1304;
inline constexpr UINT64 GUI_MSG_SET_BACKGROUND_IMAGE = 1538;
inline constexpr UINT64 GUI_MSG_SET_ICON_IMAGE = 1539;
inline constexpr UINT64 GUI_MSG_SET_TEXT_COLOUR = 1540;
inline constexpr UINT64 GUI_MSG_SET_FRAME = 1545;
inline constexpr UINT64 GUI_MSG_HELP = 2310;
inline constexpr UINT64 GUI_MSG_STOP_TIMER_EVENT = 2311;
inline constexpr UINT64 GUI_MSG_STOP_TIMER_EVENT2 = 2312;
inline constexpr UINT64 GUI_MSG_POST_TO_CHILDREN = 2314;
inline constexpr UINT64 GUI_MSG_REFRESH_TEXTS = 2315;
inline constexpr UINT64 GUI_MSG_TEXTS_CHANGED = 2316;
inline constexpr UINT64 GUI_MSG_IS_EASY_MODE = 2319;
inline constexpr UINT64 GUI_MSG_ROOT_SWITCH_MODE = 69633;
inline constexpr UINT64 GUI_MSG_ROOT_MESSAGE_BOX = 69634;
inline constexpr UINT64 GUI_MSG_ROOT_ENTER = 69635;
inline constexpr UINT64 GUI_MSG_ROOT_LEAVE = 69636;
inline constexpr UINT64 GUI_MSG_ROOT_RELOAD_SETTINGS = 69637;
inline constexpr UINT64 GUI_MSG_ROOT_SCREENSHOT = 69638;
inline constexpr UINT64 GUI_MSG_ROOT_SAVE_SETTINGS = 69640;
inline constexpr UINT64 GUI_MSG_ROOT_SET_PARAMS = 69641;
inline constexpr UINT64 GUI_MSG_ROOT_SET_PARAMS2 = 69643;
inline constexpr UINT64 GUI_MSG_ROOT_EXIT = 69645;
inline constexpr UINT64 GUI_MSG_ROOT_TIMING = 69647;
inline constexpr UINT64 GUI_MSG_ROOT_SET_NOTICE = 133125;
inline constexpr UINT64 GUI_MSG_ROOT_OPEN_FAN_PAGE = 133888;
inline constexpr UINT64 GUI_MSG_ROOT_LED_COMMAND = 133890;
inline constexpr UINT64 GUI_MSG_ROOT_OPEN_FLASH_PAGE = 133891;
inline constexpr UINT64 GUI_MSG_ROOT_CAPTURE = 133892;
inline constexpr UINT64 GUI_MSG_ROOT_CLEAR_CONSOLE = 133893;
inline constexpr UINT64 GUI_MSG_ROOT_TO_ADVANCED = 133894;
inline constexpr UINT64 GUI_MSG_ROOT_LOAD_PROFILES = 133895;
inline constexpr UINT64 GUI_MSG_ROOT_SAVE_PROFILES = 133896;
inline constexpr UINT64 GUI_MSG_ROOT_HOST_NOTICE = 133897;
inline constexpr UINT64 GUI_MSG_ROOT_OPEN_SPD_INFO = 133898;
inline constexpr UINT64 GUI_MSG_ROOT_HOST_ACTION = 133901;
inline constexpr UINT64 GUI_MSG_ROOT_GET_SETTINGS = 133903;
inline constexpr UINT64 GUI_MSG_ROOT_GET_TICKS = 133905;
inline constexpr UINT64 GUI_MSG_ROOT_RESET_RESOLUTION = 133906;
inline constexpr UINT64 GUI_MSG_ROOT_GET_USER_TEXT = 133907;
inline constexpr UINT64 GUI_MSG_ROOT_SET_USER_TEXT = 133908;
inline constexpr UINT64 GUI_MSG_ROOT_OPEN_SPD_SETUP = 133909;
inline constexpr UINT64 GUI_MSG_ROOT_SHOW_TEXT = 133910;
inline constexpr UINT64 GUI_MSG_ROOT_OPEN_SEARCH = 133911;
inline constexpr UINT64 GUI_MSG_ROOT_OPEN_CREDITS = 133915;
inline constexpr UINT64 GUI_MSG_OPTPOPUP_OPEN = 133952;
inline constexpr UINT64 GUI_MSG_OPTPOPUP_LAYOUT = 133953;        // width, rows, count, tall
inline constexpr UINT64 GUI_MSG_OPTPOPUP_SET_TEXTS = 133954;     // title, help, prompt
inline constexpr UINT64 GUI_MSG_OPTPOPUP_CLOSE = 133955;
inline constexpr UINT64 GUI_MSG_OPTPOPUP_SET_ITEM = 133956;      // position, text, flag
inline constexpr UINT64 GUI_MSG_OPTPOPUP_SET_SEL = 133957;       // position
inline constexpr UINT64 GUI_MSG_OPTPOPUP_SET_CALLBACK = 133958;  // item callback
inline constexpr UINT64 GUI_MSG_OPTPOPUP_SCROLL_TO = 133959;     // position, all-rows flag
inline constexpr UINT64 GUI_MSG_OPTPOPUP_SCROLLED = 133960;      // to the callback: first row
inline constexpr UINT64 GUI_MSG_OPTPOPUP_QUERY = 133961;
inline constexpr UINT64 GUI_MSG_OPTPOPUP_CLOSED = 133962;        // to every window
inline constexpr UINT64 GUI_MSG_OPTPOPUP_RUN = 133963;
// The advanced frame and its page view.
inline constexpr UINT64 GUI_MSG_SELECT_TAB = 133632;       // tab index, keep focus
inline constexpr UINT64 GUI_MSG_PAGE_CHANGED = 134144;     // new page, previous
inline constexpr UINT64 GUI_MSG_PAGE_REPLACED = 134146;    // a page object (or 0): rebuild from it
inline constexpr UINT64 GUI_MSG_POP_HISTORY = 115200;      // depth & 0xFFF
inline constexpr UINT64 GUI_MSG_JOURNAL_RECORD_DATE_TIME = 134020;  // the new EFI_TIME
inline constexpr UINT64 GUI_MSG_JOURNAL_REPORT = 134016;  // buffer pointer, size pointer, lines
inline constexpr UINT64 GUI_MSG_JOURNAL_UNDO = 134017;
inline constexpr UINT64 GUI_MSG_JOURNAL_CLEAR = 134018;
inline constexpr UINT64 GUI_MSG_JOURNAL_ENABLE = 134019;
inline constexpr UINT64 GUI_MSG_ROOT_SET_LANGUAGE = 134024;
inline constexpr UINT64 GUI_MSG_BUTTON0_UP = 800;          // button n: down 784 + n, up 800 + n
inline constexpr UINT64 GUI_MSG_BUTTON0_DOUBLE_CLICK = 816;  // double click 816 + n

// GUI_MSG_KEY Param1: EFI scan code << 16 | Unicode character.
inline constexpr UINT32 GUI_KEY_TAB = 9;
inline constexpr UINT32 GUI_KEY_ENTER = 13;
inline constexpr UINT32 GUI_KEY_SHIFT_TAB = 15;
inline constexpr UINT32 GUI_KEY_SPACE = 32;
inline constexpr UINT32 GUI_KEY_UP = 0x10000;
inline constexpr UINT32 GUI_KEY_DOWN = 0x20000;
inline constexpr UINT32 GUI_KEY_RIGHT = 0x30000;
inline constexpr UINT32 GUI_KEY_LEFT = 0x40000;
inline constexpr UINT32 GUI_KEY_HOME = 0x50000;
inline constexpr UINT32 GUI_KEY_END = 0x60000;
inline constexpr UINT32 GUI_KEY_INSERT = 0x70000;
inline constexpr UINT32 GUI_KEY_DELETE = 0x80000;
inline constexpr UINT32 GUI_KEY_PAGE_UP = 0x90000;
inline constexpr UINT32 GUI_KEY_PAGE_DOWN = 0xA0000;
inline constexpr UINT32 GUI_KEY_F1 = 0xB0000;
inline constexpr UINT32 GUI_KEY_F10 = 0x140000;
inline constexpr UINT32 GUI_KEY_F11 = 0x150000;
inline constexpr UINT32 GUI_KEY_F12 = 0x160000;
inline constexpr UINT32 GUI_KEY_ESC = 0x170000;
