// The full-screen page (GUI_CLASS_FULL_SCREEN_PAGE): the current screen while it is open,
// with a title and a Back button; the pager (GUI_CLASS_PAGER) on it with page buttons,
// arrows and card frames; cards (GUI_CLASS_CARD); the inert placeholder (GUI_CLASS_INERT).
#pragma once

#include "setup_gui/gui_controls.h"
#include "toolkit/gui_seams.h"
#include "toolkit/hot_keys.h"  // the easy-mode page and flash page ids

namespace setup_gui {

inline constexpr UINT32 GUI_PAGE_BACK_ID = 0x1900000;
inline constexpr UINT32 GUI_PAGE_TITLE_ID = 0x1100000;
inline constexpr UINT32 GUI_PAGE_TO_EASY_MODE = 0xA0002001;
inline constexpr UINT32 GUI_PAGE_TO_ADVANCED = 0xA0002002;
inline constexpr UINT32 GUI_PAGER_BUTTON_ID_BASE = 0x39500000;
inline constexpr UINT32 GUI_PAGER_NEXT_ID = 0x39500100;
inline constexpr UINT32 GUI_PAGER_PREVIOUS_ID = 0x39500101;
inline constexpr UINT32 GUI_PAGER_FRAME_ID_BASE = 0x39500200;
inline constexpr UINT32 GUI_PAGER_MAX_PAGES = 16;
inline constexpr UINT64 GUI_MSG_PAGER_SELECT = 2560;
inline constexpr UINT64 GUI_MSG_PAGER_GET_CARD_CLASS = 2561;
inline constexpr UINT64 GUI_MSG_PAGER_GET_PAGE_TEXT = 2562;  // Param1 page, Param2 buffer, Param3 length
inline constexpr UINT64 GUI_MSG_CARD_PAINT_CONTENT = 2563;
inline constexpr UINT64 GUI_MSG_PAGER_GET_SELECTED = 2564;

struct GUI_FULL_SCREEN_PAGE_DATA {
  GUI_WINDOW *SavedFocus;   // tracked: cleared when that window goes
  GUI_WINDOW *SavedScreen;  // tracked as well
  GUI_WINDOW *FirstFocus;   // NULL: the Back button
};
static_assert(sizeof(GUI_FULL_SCREEN_PAGE_DATA) == 24);

struct GUI_PAGER_DATA {
  INT32 Frames;
  INT32 Pages;
  INT32 Selected;
};
static_assert(sizeof(GUI_PAGER_DATA) == 12);

// The front end's mode-switch header of the pages of themes above 30 (the flash page
// excepted): TRUE when it made at least one button; NULL or FALSE: the page gets its title
// and Back button instead.
extern decltype(GUI_SEAMS::CreatePageModeButtons) &gCreatePageModeButtons;

GUI_WINDOW *CreateFullScreenPage(UINT32 Id, GUI_TEXT_REF Title);
// A pager of Pages pages (at most GUI_PAGER_MAX_PAGES) and Frames card frames.
GUI_WINDOW *CreatePager(UINT32 Id, GUI_TEXT_REF Title, INT32 Pages, INT32 Frames, INT32 Selected);
GUI_WINDOW *CreatePageTitleButton(GUI_WINDOW *Page, GUI_TEXT_REF Title);
GUI_WINDOW *CreateCard(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF Text,
                       UINT32 Image1, UINT32 Image2, UINT32 Image3, UINT32 Style);
// Splits String in place at the first of Delimiters; NULL String continues after the
// previous token. The token, NULL when nothing is left.
CHAR16 *Tokenize(CHAR16 *String, const CHAR16 *Delimiters);
UINT64 EFIAPI FullScreenPageProc(GUI_MESSAGE *Message);
UINT64 EFIAPI PagerProc(GUI_MESSAGE *Message);
UINT64 EFIAPI CardProc(GUI_MESSAGE *Message);
UINT64 EFIAPI CardFrameProc(GUI_MESSAGE *Message);
UINT64 EFIAPI InertProc(GUI_MESSAGE *Message);

}  // namespace setup_gui
