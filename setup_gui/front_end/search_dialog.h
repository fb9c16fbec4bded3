// The option search screen: a full-screen page with the key-word edit, the live result
// list over the search index, the page path and the help text of the focused result.
#pragma once

#include "front_end/option_search.h"

namespace setup_gui {

inline constexpr UINT32 SEARCH_EDIT_ID = 0x14531000;
inline constexpr UINT32 SEARCH_COUNT_ID = 0x14531001;
inline constexpr UINT32 SEARCH_RESULT_LIST_ID = 0x14533000;
inline constexpr UINT32 SEARCH_PATH_ID = 0x14534000;
inline constexpr UINT32 SEARCH_HELP_ID = 0x14535000;
inline constexpr UINT32 SEARCH_PATH_BUTTON_ID = 0x14534100;  // + position in the path
inline constexpr UINTN SETUP_VALUE_SEARCH_TEXT = 128;
inline constexpr UINT32 SEARCH_KEY_WORD_CHARS = 80;
inline constexpr UINT32 SEARCH_PATH_TITLE_CHARS = 32;

// The dialog's data after the full-screen page's part (the buffers are allocated: the class
// data area is small).
struct SEARCH_DIALOG_DATA {
  SEARCH_INDEX *Index;
  SEARCH_PAGE_STATE PageState;
  CHAR16 *EditBuffer;  // SEARCH_TEXT_LENGTH + 1
  CHAR16 *KeyWords;    // SEARCH_KEY_WORD_CHARS, a list of words ended by an empty one
  INT32 Focused;       // result row, -1 none
  INT32 Top;           // first result row shown
  UINT16 Path[SEARCH_PATH_MAX];  // the focused result's pages, its own first
  UINT32 PathCount;
  CHAR16 *PathTitles;  // the path buttons' texts, SEARCH_PATH_TITLE_CHARS each
};

// Registers the dialog and its result list (after the full-screen page class). EFI_SUCCESS
// or the class table's status.
EFI_STATUS RegisterSearchDialogClasses();
// Runs the search over the edit's text and shows the results. The result count.
UINT32 UpdateSearchResults(GUI_WINDOW *Dialog, BOOLEAN FocusResults);
// Leaves for Screen with the focus on FocusWindow and the engine on Page (0: the page
// that was current when the search opened); the dialog stays, hidden.
VOID LeaveSearchDialog(GUI_WINDOW *Dialog, GUI_WINDOW *Screen, GUI_WINDOW *FocusWindow, INT32 Page);
// Opens page Step of the focused result's path (0 its own page) in the advanced frame, with
// the pages above it as the frame's navigation history (Back leads up the path).
VOID OpenSearchPathPage(GUI_WINDOW *Dialog, UINT32 Step);

}  // namespace setup_gui
