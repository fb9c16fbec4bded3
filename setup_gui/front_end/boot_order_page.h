// The boot sequence page: a full-screen frame with the list of boot options (or boot-now
// entries) that the user reorders; every completed move is written back to the engine.
#pragma once

#include "front_end/boot_lists.h"
#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 BOOT_ORDER_FRAME_ID = 0x8B00;
inline constexpr UINT32 BOOT_ORDER_LIST_ID = 0x8C00;
inline constexpr UINT32 BOOT_ORDER_SCROLL_UP_ID = 0x8D00, BOOT_ORDER_SCROLL_DOWN_ID = 0x8D01;
inline constexpr UINT64 BOOT_ORDER_MSG_MOVE = 0x10064;  // Param1 position, Param2 +1 or -1
inline constexpr INT32 BOOT_ORDER_ROW_HEIGHT = 64;

struct BOOT_ORDER_LIST_DATA {
  INT32 Drop;          // -1 none
  INT32 Focused;       // -1 none
  INT32 FirstVisible;
  INT32 VisibleRows;
  BOOT_ORDER_MODEL *Model;
  GUI_WINDOW *SavedCapture;  // the pointer capture before a drag
  INT32 PointerY;            // where the dragged row is drawn (list client)
};

// Registers the frame and list classes (once the full-screen page class is there).
// EFI_SUCCESS or the class table's status.
EFI_STATUS RegisterBootOrderClasses();
// Opens the boot sequence page over the current screen (BootNow: the boot-now list).
// The frame, or NULL when it cannot be made.
GUI_WINDOW *OpenBootOrderPage(BOOLEAN BootNow);
// Opens the page with the boot-now list for Owner: choosing an entry (Enter or a click)
// posts GUI_MSG_CHILD_VALUE_CHANGED (BOOT_ORDER_FRAME_ID, the entry's position) to Owner.
// The frame, or NULL when it cannot be made.
GUI_WINDOW *OpenBootNowPage(GUI_WINDOW *Owner);

}  // namespace setup_gui
