// The console popup: the text inside a box that the engine or a driver drew on the captured
// console, shown in a window of the GUI; keys typed there go back to whoever reads the
// console keyboard. Also the captured console's row history and the bands of it that
// changed.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 GUI_CONSOLE_POPUP_ID = 0x8810;
inline constexpr UINT32 GUI_CONSOLE_POPUP_IMAGE = 870;
inline constexpr UINTN GUI_CONSOLE_HISTORY_ROWS = 64;
inline constexpr UINTN GUI_CONSOLE_HISTORY_CHARS = 2048;

extern UINT16 &gConsolePopupClassId;
extern GUI_WINDOW *&gConsolePopup;

// One row record of the history.
struct SETUP_CONSOLE_ROW {
  INT32 Count;
  UINT64 *Values;  // per-row value array
  UINT64 Key;
  UINT64 Words[8];
};
static_assert(sizeof(SETUP_CONSOLE_ROW) == 88);

// Where the console's rows are drawn in the advanced frame (pixels of the design screen
// before scaling, as the frame's layout gives them).
struct SETUP_CONSOLE_LAYOUT {
  INT32 X;
  INT32 Top;
  INT32 RowHeight;  // 31 by default
  INT32 Width;      // theme metric 13, 1380 by default
  INT32 UpperLimit; // 0 none; theme metric 14 with newer themes
};
extern SETUP_CONSOLE_LAYOUT &gConsoleLayout;

// Creates the popup for Text (closing an open one). EFI_SUCCESS; EFI_INVALID_PARAMETER;
// EFI_NOT_READY without a root; the class registry's status; EFI_OUT_OF_RESOURCES.
EFI_STATUS ShowConsolePopup(const CHAR16 *Text);
// Reopen FALSE: closes the popup and forgets the box; TRUE with a text: shows it.
VOID CloseConsolePopup(BOOLEAN Reopen, const CHAR16 *Text);
// Registers the popup with the captured console and the clear-console request.
VOID InstallConsolePopup();

// The two copies of the row history (the advanced frame makes them with itself).
// EFI_SUCCESS; EFI_OUT_OF_RESOURCES.
EFI_STATUS AllocateConsoleRows();
VOID FreeConsoleRows();
// The current copy: record Row (NULL outside or unallocated) and its text (2048 characters).
SETUP_CONSOLE_ROW *ConsoleRow(UINTN Row);
CHAR16 *ConsoleRowText(UINTN Row);
// Clears the current text, re-initialises the current records and blanks the captured screen.
VOID ResetConsoleRows();
// The bands (frame coordinates) of consecutive rows that changed since the last call, at
// most Max; the count. The current copy then becomes the previous one.
UINTN ConsoleChangedBands(GUI_RECT *Bands, UINTN Max);
// Invalidates the changed bands in the advanced frame.
VOID RefreshConsoleRows();

}  // namespace setup_gui
