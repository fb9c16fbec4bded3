// The quick access windows: the dashboard panel with its option widgets, the order editor
// where the items are dragged into a new order, and the group popup of a key.
#pragma once

#include "front_end/dashboard.h"
#include "front_end/quick_access.h"
#include "setup_gui/gui_message.h"

namespace setup_gui {

inline constexpr UINT32 QUICK_ACCESS_CELL_ID_BASE = 0xDC000000;
inline constexpr UINT32 QUICK_ACCESS_ORDER_BUTTON_ID = 0xDC010000;
inline constexpr UINT32 QUICK_ACCESS_ORDER_ID = 0xDC011000;
inline constexpr UINT32 QUICK_ACCESS_GROUP_ID = 0xDC020000;
inline constexpr UINT64 QUICK_ACCESS_MSG_REBUILD = 0x16000;
inline constexpr UINTN SETUP_TABLE_QUICK_ACCESS_GROUPS = 76;

// The quick access panel's handling (a dashboard panel class).
UINT64 QuickAccessPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
// An option widget of question Key (its label two thirds of Width) at X, Y of Parent; Styled
// hands the id's style flag on. NULL when it cannot be made.
GUI_WINDOW *CreateQuestionWidget(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                 SETUP_QUESTION_KEY Key, BOOLEAN Styled);
// The engine's answer (0 or more) names a fan question by its prompt id.
inline constexpr UINTN SETUP_COMMAND_QUERY_FAN_QUESTION = 109;
// Registers the order editor and the group popup. EFI_SUCCESS or the
// class table's status.
EFI_STATUS RegisterQuickAccessClasses();

// Opens the group popup of Key (modal); "Not support yet" for a key without a group.
// EFI_SUCCESS; EFI_NOT_FOUND without a group; EFI_ALREADY_STARTED while one is open;
// EFI_OUT_OF_RESOURCES.
EFI_STATUS ShowQuickAccessGroup(UINT32 Key);
// The group popup of Key over the root, not yet run; NULL without a group or memory.
GUI_WINDOW *CreateQuickAccessGroup(UINT32 Key);
// The ids of Key's group in the engine's group table (at most QUICK_ACCESS_MAX_ITEMS);
// their count, 0 without a group. The table walk is bounded.
UINT32 FindQuickAccessGroup(UINT32 Key, UINT32 *Ids);

// The order editor for Owner over the root, not yet run; NULL when it cannot be made. Its
// destruction commits the order (the owner gets the rebuild request when it changed).
GUI_WINDOW *CreateQuickAccessOrder(GUI_WINDOW *Owner);
// Opens the order editor for Owner (modal); the owner is rebuilt when the order changed.
// EFI_SUCCESS; EFI_ALREADY_STARTED while one is open; EFI_OUT_OF_RESOURCES.
EFI_STATUS OpenQuickAccessOrder(GUI_WINDOW *Owner);

}  // namespace setup_gui
