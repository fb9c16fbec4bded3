// The option popup list (GUI_CLASS_OPTION_POPUP_LIST, window 0x5678): the graphical mirror
// of the engine's scrolling popup, filled through the GUI_MSG_OPTPOPUP_* messages and
// handing the user's input to an item callback.
#pragma once

#include "front_end/option_widget.h"

namespace setup_gui {

using GUI_OPTPOPUP_CALLBACK = UINT64(EFIAPI *)(GUI_MESSAGE *Message);

struct GUI_OPTION_POPUP_DATA {
  GUI_OPTION_POPUP_ITEMS Items;
  INT32 Top;  // first row shown
  INT32 VisibleRows;
  BOOLEAN TallRows;
  GUI_OPTPOPUP_CALLBACK ItemCallback;
  CHAR16 Title[64];
  CHAR16 Help[128];
  CHAR16 Prompt[64];
};

// Creates the popup list for the advanced frame (its children are hidden meanwhile).
// EFI_SUCCESS; EFI_ALREADY_STARTED while one exists; EFI_NOT_READY without a root;
// EFI_OUT_OF_RESOURCES.
EFI_STATUS ShowOptionPopupList(GUI_WINDOW *Owner, UINT32 Length);
// The popup list window; NULL when none is open.
GUI_WINDOW *FindOptionPopupList();
BOOLEAN OptionPopupExists();
GUI_OPTION_POPUP_DATA *OptionPopupDataOf(GUI_WINDOW *Popup);
EFI_STATUS RegisterOptionPopupListClass();

}  // namespace setup_gui
