// The option widget's choices and texts, and the option popup list's items: which child
// control presents a question (by kind, option count and presentation), the option texts a
// widget loads and reloads, and the items the engine's popup hook puts into the popup list.
#pragma once

#include "front_end/question_access.h"

namespace setup_gui {

enum GUI_OPTION_CHILD : UINT32 {
  GUI_OPTION_CHILD_NONE = 0,        // no child; the widget hides itself
  GUI_OPTION_CHILD_VALUE_BUTTON,    // button at ValueX with the value or option text
  GUI_OPTION_CHILD_FULL_BUTTON,     // full-width button with the current option text
  GUI_OPTION_CHILD_TOGGLE,          // two-state toggle, on for index 1
  GUI_OPTION_CHILD_COMBO_BOX,       // combo box at ValueX with the option texts
  GUI_OPTION_CHILD_PROMPT_BUTTON,   // full-width button with the prompt (or icon text)
};

inline constexpr UINT16 GUI_OPTION_PRESENT_COMBO = 1, GUI_OPTION_PRESENT_BUTTON = 2,
                        GUI_OPTION_PRESENT_FULL_BUTTON = 3;
// Icon-mode texts of the prompt buttons: "Set" (string, date, time), "Go", "Run".
inline constexpr UINT32 GUI_OPTION_TEXT_SET = 0xF8054, GUI_OPTION_TEXT_GO = 0xF8055,
                        GUI_OPTION_TEXT_RUN = 0xF8053;

// The child control of a question of Kind (SETUP_ITEM_KIND_*).
GUI_OPTION_CHILD ChooseOptionChild(UINT32 Kind, UINT64 OptionCount, UINT16 Presentation);
// The icon-mode text of a prompt button of Kind; 0 for kinds without one.
UINT32 OptionIconText(UINT32 Kind);

// Option texts of a widget: every buffer holds the longest text a load may put into it.
inline constexpr UINT32 GUI_OPTION_MAX = 64;
inline constexpr UINT32 GUI_OPTION_TEXT_CHARS = 128;   // 127 characters and the end
inline constexpr UINT32 GUI_OPTION_COMBO_CHARS = 31;   // texts of a new combo box
struct GUI_OPTION_TEXTS {
  UINT32 Count;
  UINT32 Current;
  CHAR16 Text[GUI_OPTION_MAX][GUI_OPTION_TEXT_CHARS];
};
// Loads the question's option texts, each cut at MaxChars characters (at most 127), and
// its current index. Options past the 64th are not loaded. EFI_SUCCESS; EFI_INVALID_PARAMETER;
// EFI_UNSUPPORTED for a question without options; GetItemValue's status.
EFI_STATUS LoadOptionTexts(SETUP_QUESTION_KEY Key, UINT32 MaxChars, GUI_OPTION_TEXTS *Texts);

// The items of the option popup list.
inline constexpr EFI_STATUS GUI_OPTPOPUP_BAD_POSITION = (EFI_STATUS)0x8000000000008106ULL;
struct GUI_OPTION_POPUP_ITEMS {
  INT32 ItemCount;  // at most GUI_OPTION_MAX
  INT32 Selected;   // -1 none
  CHAR16 *Texts[GUI_OPTION_MAX];
  UINT8 Flags[GUI_OPTION_MAX];  // 1: disabled look
};
VOID InitOptionPopupItems(GUI_OPTION_POPUP_ITEMS *Items, INT32 Count);
// Stores a copy of Text (NULL: an empty item) at Position. GUI_OPTPOPUP_BAD_POSITION for a
// position above 63; EFI_OUT_OF_RESOURCES.
EFI_STATUS SetOptionPopupItem(GUI_OPTION_POPUP_ITEMS *Items, UINT32 Position, const CHAR16 *Text,
                              UINT8 Flag);
EFI_STATUS SetOptionPopupSelection(GUI_OPTION_POPUP_ITEMS *Items, UINT32 Position);
VOID FreeOptionPopupItems(GUI_OPTION_POPUP_ITEMS *Items);

}  // namespace setup_gui
