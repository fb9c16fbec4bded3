// The advanced frame: the menu tabs, the page view's list and row windows, the help pane,
// the hardware-monitor panel, the bottom buttons, the clock of the top bar, and the
// commands the frame turns into root messages or engine requests.
#pragma once

#include <cstddef>

#include "front_end/value_row_format.h"
#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 GUI_ADVANCED_MAX_TABS = 8;
struct GUI_ADVANCED_FRAME_DATA {
  UINT32 SelectedTab;
  UINT32 TabCount;
  UINT16 TabValues[GUI_ADVANCED_MAX_TABS];  // the engine's tab text ids
};
static_assert(sizeof(GUI_ADVANCED_FRAME_DATA) == 24);
static_assert(offsetof(GUI_ADVANCED_FRAME_DATA, TabValues) == 8);

// Window ids of the frame's children and of the top bar's clock.
inline constexpr UINT32 GUI_PAGE_LIST_ID = 0xA100C900;
inline constexpr UINT32 GUI_MONITOR_PANEL_ID = 0xA100CB00;
inline constexpr UINT32 GUI_HELP_PANE_ID = 0xA100CA01;
inline constexpr UINT32 GUI_LOADLINE_CHART_ID = 0xA100CA03;
inline constexpr UINT32 GUI_TAB_ID_BASE = 0xA100C000;
inline constexpr UINT32 GUI_BACK_BUTTON_ID = 0xA100C100;
// The mode toggle (the skinned two-halved toggle at the theme's place, as the easy-mode page
// has it); its click, like F2, switches to easy mode.
inline constexpr UINT32 GUI_MODE_BUTTON_ID = 0xA100C101;
inline constexpr UINT32 GUI_HOST_ACTION_BUTTON_ID = 0xA100C102;
inline constexpr UINT32 GUI_FLASH_BUTTON_ID = 0xA100C103;
inline constexpr UINT32 GUI_FAN_BUTTON_ID = 0xA100C104;
inline constexpr UINT32 GUI_SEARCH_BUTTON_ID = 0xA100C10C;
inline constexpr UINT32 GUI_HELP_BUTTON_ID = 0xA100C114;
inline constexpr UINT32 GUI_CLOCK_ID = 0xA0001000;
inline constexpr UINT32 GUI_MONITOR_ITEM_ID_BASE = 0x4800;
inline constexpr UINT32 GUI_ROW_SLOT_ID_BASE = 0x73218000;
inline constexpr UINT32 GUI_PATH_BAR_FIRST = 0x73219000, GUI_PATH_BAR_LAST = 0x73219FFF;
inline constexpr UINT64 SETUP_REQUEST_ADVANCED_BUTTON = 0x20A01;
inline constexpr UINT64 GUI_MSG_OPEN_FAN_PAGE_COMMAND = 0x20B00;
inline constexpr UINT64 GUI_MSG_SHOW_BACK_BUTTON = 0x20A02;  // Param1 non-zero: shown
// To the page list: Param1 = UINT16 page indexes (the tab's page last), Param2 = count,
// Param3 = the row key to focus.
inline constexpr UINT64 GUI_MSG_RESTORE_PATH = 0x20C03;

// The column header over the page view: shown while the engine names the current page
// (value 57); its titles are the engine's NULL-ended list (value 105).
inline constexpr UINT32 GUI_COLUMN_HEADER_ID = 0xA100C901;
inline constexpr UINTN SETUP_VALUE_COLUMN_HEADER_PAGE = 57, SETUP_VALUE_COLUMN_TITLES = 105;
inline constexpr UINT32 GUI_COLUMN_HEADER_MAX_TITLES = 7;  // columns 3-9
// A favorite row's mark without the theme's image.
inline constexpr GUI_COLOUR GUI_FAVORITE_MARK_COLOUR = 0xFFFFD27F;

// The newer layout (themes above 30): the vertical tab bar and the top bar's buttons.
inline constexpr UINT32 GUI_TAB_BAR_ID = 0xA100CD00;
inline constexpr UINT32 GUI_TOP_BAR_ICON_FIRST = 0xA0001001;  // three icon buttons
inline constexpr UINT32 GUI_LANGUAGE_BUTTON_ID = 0xA0001004;
inline constexpr UINT64 GUI_MSG_TAB_BAR_ADD = 2327;  // (id, icon, text, selected)
inline constexpr UINTN SETUP_COMMAND_NEW_STYLE_TAB_BAR = 133;
inline constexpr UINTN SETUP_COMMAND_GET_ICON = 134;
inline constexpr UINT32 GUI_TAB_BAR_MAX_TABS = 16;
struct GUI_MENU_TAB_BAR_DATA {
  INT32 Selected;
  INT32 Count;
  UINT32 Ids[GUI_TAB_BAR_MAX_TABS];
  BOOLEAN NeedsLayout;
  UINT8 Reserved[3];
};
static_assert(sizeof(GUI_MENU_TAB_BAR_DATA) == 76);
static_assert(offsetof(GUI_MENU_TAB_BAR_DATA, NeedsLayout) == 72);

// TRUE when the engine asks for the vertical tab bar (command 133) and the current screen
// or Window is the advanced frame.
BOOLEAN IsNewStyleTabBar(GUI_WINDOW *Window);
// The top bar's icon and language buttons on the root (themes above 30 only).
VOID CreateTopBarButtons(GUI_WINDOW *Root);
// The first and third icon button and the language button are enabled only while the
// advanced frame or the easy-mode page is the current screen.
VOID UpdateTopBarButtons(GUI_WINDOW *Root);
// The icon of a picture tab by the engine's tab text id (0: none); InternetCafe: the
// engine shows the internet-cafe page.
UINT32 PictureTabIcon(UINT16 TextId, BOOLEAN InternetCafe);

// Spacing (design pixels) between TabCount picture tabs of TabWidth across Span: with a
// single tab there is no gap to divide (0).
INT32 PictureTabSpacing(INT32 Span, INT32 TabWidth, INT32 TabCount);
// The language button's label of a language code ("en-US" -> "EN", "zh-cht" -> "CHT"),
// at most 8 characters, letters upper-cased, into Out (9 characters).
VOID FormatLanguageLabel(const CHAR8 *Code, CHAR16 *Out);
// The label of the engine's current language (a static buffer).
CHAR16 *GetLanguageLabel();

// What a command from child Id does: the root message it posts (Message, Param1) or, with
// Message 0, the engine request with the id. Tab commands answer GUI_MSG_SELECT_TAB.
struct GUI_FRAME_COMMAND {
  GUI_WINDOW *Target;  // NULL: the host callback
  UINT64 Message;
  UINT64 Param1;
};
GUI_FRAME_COMMAND FrameCommandOf(GUI_WINDOW *Frame, UINT32 Id);

// The page list's texts of a row: prompt and value (each Chars characters).
VOID FormatPageRow(UINT32 Row, CHAR16 *Prompt, CHAR16 *Value, UINTN Chars);

// A row slot of the page list (class data of its row windows): the columns of the row it
// shows and the timer of that row's refresh interval.
struct GUI_ROW_SLOT {
  GUI_ROW_COLUMNS Columns;
  SETUP_STATEMENT *Statement;  // the statement shown, NULL none
  UINT32 TimerId;              // GUI_TIMER_NONE: none
  UINT32 TimerInterval;        // ms
};

// A boxed text (tab, bottom button, widget button) whose click or Enter posts
// GUI_MSG_COMMAND(Id) to its parent; replaces a child of the same id. Screen units.
GUI_WINDOW *CreateFramePart(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                            INT32 Height, GUI_TEXT_REF Text, BOOLEAN Visible);

// (Re)creates the frame's bottom buttons, each replacing the child of its id (after the
// engine's host action changed what they offer).
VOID CreateBottomButtons(GUI_WINDOW *Frame);

UINT64 EFIAPI AdvancedFrameProc(GUI_MESSAGE *Message);
// Registers the frame, page list, row, help pane, monitor panel and item classes and the
// dynamic classes of the frame's parts, the clock, the dialogs and the value chooser, and
// connects the value chooser and the option popup list. The registry's status.
EFI_STATUS RegisterAdvancedClasses();

}  // namespace setup_gui
