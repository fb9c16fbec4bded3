// The hot-key legend ("General Help"), the credits of the libraries linked into the setup
// program, the language chooser's grid and choice, and the openers of these windows and
// of the date and time dialog.
#pragma once

#include "setup_gui/gui_types.h"
#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINTN SETUP_VALUE_FAN_HOTKEY = 99;
inline constexpr UINTN SETUP_COMMAND_SET_LANGUAGE = 54;

inline constexpr UINT8 LEGEND_ADVANCED_ONLY = 1u << 0, LEGEND_EASY_ONLY = 1u << 1;
// The row's host value names a page (not a switch): any non-zero value shows the row.
inline constexpr UINT8 LEGEND_VALUE_NON_ZERO = 1u << 2;
inline constexpr UINT64 LEGEND_IMAGE_KEY = 0xFFFFFFFF00000000ull;  // | theme image id
inline constexpr UINTN LEGEND_ENTRY_COUNT = 25;
inline constexpr UINTN LEGEND_KEY_CHARS = 29;  // a text key's characters shown

inline constexpr UINT32 LEGEND_WINDOW_ID = 0x19590726, CREDITS_WINDOW_ID = 0x1202000,
                        LANGUAGE_BUTTON_ID = 0x3C2064;
inline constexpr UINT32 LEGEND_SINGLETON = 0xF8049, CREDITS_SINGLETON = 0x1202000;

struct HOTKEY_LEGEND_ENTRY {
  UINT64 KeyRef;          // an engine text id, LEGEND_IMAGE_KEY | image, or 0 for KeyText
  const CHAR16 *KeyText;  // shown in brackets
  const CHAR16 *Description;
  UINT8 Flags;
  UINT16 HostValue;  // non-zero: shown only when the engine answers exactly 1 (any non-zero
                     // value with LEGEND_VALUE_NON_ZERO)
};

struct CREDITS_ENTRY {
  const CHAR16 *Name;
  const CHAR16 *Author;
  const CHAR8 *Address;  // shown as a QR code
  const CHAR16 *LicenceName;
  const CHAR16 *Statement;
  const CHAR16 *LicenceText;
};
inline constexpr UINTN CREDITS_ENTRY_COUNT = 4;

extern const HOTKEY_LEGEND_ENTRY gHotkeyLegend[LEGEND_ENTRY_COUNT];
extern const CREDITS_ENTRY gCredits[CREDITS_ENTRY_COUNT];

// Entry Index is shown: its mode flag against the advanced frame's visibility and its host
// value. FALSE for an index outside the table.
BOOLEAN IsLegendEntryShown(UINTN Index);
// The entries shown, in table order, into Indexes (LEGEND_ENTRY_COUNT entries); their count.
// An entry with the key text and description of an earlier shown one is left out.
UINTN ListShownLegendEntries(UINTN *Indexes);
// The key of an entry as the legend shows it: "[" key "]" for a text key (the key cut to
// LEGEND_KEY_CHARS characters), the engine's text for a text id, empty for an image key.
VOID FormatLegendKey(UINTN Index, CHAR16 *Out, UINTN Chars);

// Unscaled position of language button Index relative to the client area, and the height
// of the grid of Count buttons (three to a row).
VOID LanguageButtonPosition(INT32 Index, INT32 *X, INT32 *Y);
INT32 LanguageGridHeight(INT32 Count);
// The command of language button Index: the engine switches to that language (0 for an
// index outside its list) and the screens take up its texts.
VOID ChooseLanguage(INT32 Index);
// A language button of the chooser: a skinned button 194 x 39 (unscaled) with Text in the
// theme's language-button colours and frames. NULL when it cannot be made.
GUI_WINDOW *CreateLanguageButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, GUI_TEXT_REF Text);

// The legend and the credits (each once at a time), modal on the current screen. EFI_SUCCESS; EFI_ALREADY_STARTED while one is open (nothing
// happens); EFI_NOT_READY without the root window or when the window cannot be made; the
// class registration's status.
EFI_STATUS OpenHotkeyLegend();
// Registers the legend, credits and language chooser classes (once). RegisterClass's status.
EFI_STATUS RegisterHelpWindowClasses();
EFI_STATUS OpenCreditsDialog();
// The full licence text of credits entry Index; NULL outside the table.
const CHAR16 *CreditsLicenceText(UINTN Index);

}  // namespace setup_gui
