// The option widget window (GUI_CLASS_OPTION_WIDGET): one question bound to its key, the
// prompt on the left and, at ValueX, the child control its kind, option count and
// presentation choose; value changes are written back and announced.
#pragma once

#include <cstddef>

#include "front_end/option_widget.h"

namespace setup_gui {

inline constexpr UINT32 GUI_OPTION_WIDGET_CHILD_ID = 0x99887766;
inline constexpr UINT64 GUI_MSG_OPTION_SET_HOOK = 0x19500;   // Param1 hook, Param2 argument
inline constexpr UINT64 GUI_MSG_OPTION_FULL_CHILD = 0x19501;  // the child over the whole widget
inline constexpr UINT64 GUI_MSG_OPTION_ACTION = 1300;        // to the parent: page id, index

using GUI_OPTION_CHANGE_HOOK = VOID (*)(SETUP_QUESTION_KEY Key, UINT64 Argument);

struct GUI_OPTION_WIDGET_DATA {
  SETUP_ITEM_INFO Info;
  INT32 ValueX;
  UINT32 Style;         // bit 16: help button (not drawn here)
  UINT16 Presentation;
  UINT8 PopupOpen;
  UINT8 Reserved;
  GUI_OPTION_CHILD ChildKind;
  GUI_WINDOW *Child;
  GUI_OPTION_CHANGE_HOOK ChangeHook;
  UINT64 ChangeHookArgument;
  UINT64 Current;  // option index or numeric value shown
};
static_assert(offsetof(GUI_OPTION_WIDGET_DATA, ValueX) == 48);

// A visible widget for Key (Style: low 16 bits the presentation). NULL when the class is
// not registered or the window cannot be made.
GUI_WINDOW *CreateOptionWidget(UINT32 Id, GUI_WINDOW *Parent, SETUP_QUESTION_KEY Key, INT32 X,
                               INT32 Y, INT32 Width, INT32 Height, INT32 ValueX, UINT32 Style);
GUI_OPTION_WIDGET_DATA *OptionWidgetDataOf(GUI_WINDOW *Widget);
EFI_STATUS RegisterOptionWidgetClass();

}  // namespace setup_gui
