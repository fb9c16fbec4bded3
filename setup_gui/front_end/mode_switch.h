// The switch between the easy-mode page and the advanced frame (the two-halved toggle and
// the page's switch command; the mode buttons of full-screen pages are in mode_buttons.h)
// and the theme choice question the page builder places on a built page.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 MODE_TOGGLE_ADVANCED_ID = 0xA100C101;
inline constexpr UINT16 THEME_QUESTION_PROMPT = 0x0989;

extern UINT16 &gModeButtonClassId;
extern BOOLEAN &gModeSwitchBusy;

// The toggle on Parent; NULL with the advanced-only value set, without an active theme or
// when the window cannot be made.
GUI_WINDOW *CreateModeToggle(GUI_WINDOW *Parent, UINT32 Id);
// The easy-mode page's switch command: FALSE (not handled) while a switch is running.
BOOLEAN RunEasyModeSwitch();

// The theme instances as string id | (ThemeId & 0xFF) << 16 | 0x10000000 for the current
// theme, in handle order, into *Entries (the caller frees it); their count (0 without any).
UINTN ListThemes(UINT32 **Entries);
// The same list in the page builder's form (its theme chooser's options).
UINT32 ListThemeEntries(UINT32 **Entries);

// The page builder's IFR buffer.
struct SETUP_IFR_BUFFER {
  UINT8 *Data;
  UINTN Size;
  UINTN Used;
};
// Appends Length bytes; the first byte of the record, NULL when it does not fit.
UINT8 *AppendIfrRecord(SETUP_IFR_BUFFER *Buffer, const VOID *Record, UINTN Length);
// A one-of question over "Setup" offset 0x199 (with the theme options for prompt 0x0989)
// and its end; the first byte, NULL when the buffer is too small or Width is not 1, 2, 4
// or 8.
UINT8 *BuildOneOfOpcode(SETUP_IFR_BUFFER *Buffer, UINT16 Prompt, UINT16 Help, UINT8 Width);

}  // namespace setup_gui
