// The easy-mode page and its dashboard panels: the window procedures, the panel creation
// from the companion's dashboard keys and the page's commands.
#pragma once

#include "front_end/dashboard.h"
#include "setup_gui/gui_message.h"

namespace setup_gui {

inline constexpr UINT32 EASY_MODE_TOGGLE_ID = 0xA2000100;

// Registers the page, the panel base and the panel classes. EFI_SUCCESS or the class
// table's status.
EFI_STATUS RegisterEasyModeClasses();

// Registers the front end's classes that derive from the toolkit's controls (the boot
// sequence page, the option search), once those are registered. EFI_SUCCESS or the class
// table's status.
EFI_STATUS RegisterFrontEndControlClasses();

// Creates the panels of the page from the companion's dashboard keys. EFI_SUCCESS;
// EFI_NOT_READY without the companion's page data; the key query's error (no panel is
// made then); EFI_ALREADY_STARTED when the panels exist.
EFI_STATUS CreateDashboardPanels(GUI_WINDOW *Page);

// The page's command handling. TRUE when the command was handled.
BOOLEAN HandleEasyModeCommand(GUI_WINDOW *Page, UINT32 CommandId, UINT64 Text);

// A focusable button that draws its frame, its icon (a theme image id, 0 none) and its
// text, filled while focused or hovered; its click reaches the parent as GUI_MSG_COMMAND.
// NULL when it cannot be made.
GUI_WINDOW *CreateDashboardButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                  GUI_TEXT_REF Text, UINT32 Icon);

// Moves and sizes a window of the page to its design place at the current screen size
// (after a screen-size change): the place is taken from its rectangle at the previous size
// the first time and kept, so repeated changes give the same rectangles back.
VOID PlaceAtDesignScale(GUI_WINDOW *Window);
// The same for the window and all its descendants.
VOID PlaceTreeAtDesignScale(GUI_WINDOW *Window);

// The panel data of a dashboard panel; NULL for another window.
DASHBOARD_PANEL_DATA *DashboardPanelData(GUI_WINDOW *Panel);

}  // namespace setup_gui
