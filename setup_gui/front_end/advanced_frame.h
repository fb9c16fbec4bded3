// The advanced frame: the menu tabs, the page view's list and row windows, the help pane,
// the hardware-monitor panel, the bottom buttons, the clock of the top bar, and the
// commands the frame turns into root messages or engine requests.
#pragma once

#include <cstddef>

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
inline constexpr UINT32 GUI_TAB_ID_BASE = 0xA100C000;
inline constexpr UINT32 GUI_BACK_BUTTON_ID = 0xA100C100;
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
