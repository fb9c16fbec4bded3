// The tooltip bubble (GUI_CLASS_TOOLTIP, window 0x8800): one at a time, shown by the
// pointer code over a window with a tooltip text, closed by any button press.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 GUI_TOOLTIP_ID = 0x8800;
inline constexpr INT32 GUI_TOOLTIP_CHARS = 768;

struct GUI_TOOLTIP_DATA {
  GUI_TEXT_REF Text;
  GUI_RECT Inner;     // screen coordinates
  INT32 TitleHeight;
  INT32 Reserved;
  CHAR16 *Resolved;   // GUI_TOOLTIP_CHARS, pool
  CHAR16 *Title;      // NULL: none
  CHAR16 *Body;
};
static_assert(sizeof(GUI_TOOLTIP_DATA) == 56);

// The bubble near the screen point (X, Y), kept on the screen; NULL for an empty text.
GUI_WINDOW *ShowTooltip(INT32 X, INT32 Y, GUI_TEXT_REF Text);
VOID CloseTooltipWindow();
UINT64 EFIAPI TooltipProc(GUI_MESSAGE *Message);
// Points the pointer code's tooltip entries here.
VOID InstallTooltipSeam();

}  // namespace setup_gui
