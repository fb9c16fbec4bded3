// The option widget window (GUI_CLASS_OPTION_WIDGET): one setup question on a row, its
// prompt on the left and at ValueX the child control its kind calls for (a button, a
// two-state toggle, a combo box). Question-list rows, easy-mode panels and feature pages
// place it; every value it writes goes through the question access layer.
#pragma once

#include "front_end/option_widget.h"
#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 GUI_OPTION_CHILD_ID = 0x99887766;
inline constexpr UINT32 GUI_OPTION_HELP_ID = 0xDDCCBBAA;
// Sent to the parent when a submenu row is chosen: Param1 the target page id, Param2 the key.
inline constexpr UINT64 GUI_MSG_OPTION_ACTION = 1300;
// Param1 the change hook, Param2 its argument.
inline constexpr UINT64 GUI_MSG_OPTION_SET_CHANGE_HOOK = 0x19500;
// Lays the child over the whole widget.
inline constexpr UINT64 GUI_MSG_OPTION_FULL_WIDTH = 0x19501;
// Sent to every window once the option popup list is gone.
inline constexpr UINT64 GUI_MSG_OPTPOPUP_CLOSED = 0x20B4A;
inline constexpr UINT32 GUI_OPTION_POPUP_WINDOW_ID = 0x5678;
inline constexpr UINT32 GUI_OPTION_STYLE_HELP = 1u << 16;
inline constexpr UINT32 GUI_OPTION_REFRESH_MS = 753;

using GUI_OPTION_CHANGE_HOOK = VOID (*)(SETUP_QUESTION_KEY Key, UINT64 Argument);

// Texts a widget shows: its option texts (and the combo's item references to them), the
// value text of its button.
struct GUI_OPTION_WIDGET_TEXTS {
  GUI_OPTION_TEXTS Options;
  UINT64 Items[GUI_OPTION_MAX];
  CHAR16 Value[GUI_OPTION_TEXT_CHARS];
};

struct GUI_OPTION_WIDGET_DATA {
  SETUP_ITEM_INFO Info;  // Info.Key is the widget's question
  INT32 ValueX;
  INT32 TimerId;         // 0: no refresh timer
  GUI_WINDOW *Child;     // tracked: NULL once it is gone
  BOOLEAN PopupOpen;     // the engine's popup was opened for this widget
  BOOLEAN Highlight;
  BOOLEAN ParentIsList;
  BOOLEAN IconMode;
  GUI_OPTION_CHANGE_HOOK ChangeHook;
  UINT64 ChangeHookArgument;
  UINT32 Style;
  UINT16 Presentation;
  UINT8 SubMode;         // 0 button, 1 combo box, 2 toggle
  BOOLEAN Tooltip;       // a full-width button shows the whole option text
  CHAR16 *HelpText;
  GUI_OPTION_WIDGET_TEXTS *Texts;
};
static_assert(offsetof(GUI_OPTION_WIDGET_DATA, ValueX) == 48);
static_assert(offsetof(GUI_OPTION_WIDGET_DATA, Child) == 56);
static_assert(offsetof(GUI_OPTION_WIDGET_DATA, ChangeHook) == 72);
static_assert(offsetof(GUI_OPTION_WIDGET_DATA, Style) == 88);
static_assert(offsetof(GUI_OPTION_WIDGET_DATA, HelpText) == 96);
static_assert(sizeof(GUI_OPTION_WIDGET_DATA) == 112);

// A visible widget of question Key; the low 16 bits of Style are the presentation
// (GUI_OPTION_PRESENT_*), the high bits the style (GUI_OPTION_STYLE_HELP). NULL when the
// question cannot be read or the window cannot be made.
GUI_WINDOW *CreateOptionWidget(UINT32 Id, GUI_WINDOW *Parent, SETUP_QUESTION_KEY Key, INT32 X, INT32 Y,
                               INT32 Width, INT32 Height, INT32 ValueX, UINT32 Style);
// Registers the class (the toggle class with it). EFI_SUCCESS; RegisterClass's status.
EFI_STATUS RegisterOptionWidgetClasses();
UINT64 EFIAPI OptionWidgetProc(GUI_MESSAGE *Message);

}  // namespace setup_gui
