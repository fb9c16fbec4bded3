// The dialogs the feature pages open (choice list, file dialog, message box, text input,
// progress), reached through one table so the pages run the same flows under the toolkit's
// dialogs and under a script. Texts are GUI_TEXT_REFs; the feature pages' own texts have an
// English fallback for languages that lack them.
#pragma once

#include "setup_gui/gui_types.h"
#include "setup_gui/gui_window.h"

namespace setup_gui {

// Message-box flag words: icon (low nibble) and buttons.
inline constexpr UINT32 FEATURE_MB_ERROR_OK = 1;      // icon 1, "Ok"
inline constexpr UINT32 FEATURE_MB_INFO_OK = 3;       // icon 3, "Ok"
inline constexpr UINT32 FEATURE_MB_ASK_OK_CANCEL = 18;  // icon 2, "Ok" and "Cancel"
inline constexpr UINT32 FEATURE_MB_ERROR_YES_NO = 33;   // icon 1, "Yes" and "No"
inline constexpr UINT32 FEATURE_MB_ASK_YES_NO = 34;     // icon 2, "Yes" and "No"
inline constexpr UINT64 FEATURE_ANSWER_OK = 0;
inline constexpr UINT64 FEATURE_ANSWER_CANCEL = 1;
inline constexpr UINT64 FEATURE_ANSWER_YES = 2;
inline constexpr UINT64 FEATURE_ANSWER_NO = 3;
inline constexpr UINT32 FEATURE_FILE_OPEN = 0;
inline constexpr UINT32 FEATURE_FILE_SAVE = 1;

struct FEATURE_DIALOGS {
  // The chosen item's index; negative when cancelled.
  INT32 (*ChoiceList)(GUI_TEXT_REF Title, const GUI_TEXT_REF *Items, UINT32 Count, INT32 Selected);
  // A path chosen into Path (MaxChars with the terminator). EFI_SUCCESS; EFI_ABORTED.
  EFI_STATUS (*OpenFile)(CHAR16 *Path, UINTN MaxChars, GUI_TEXT_REF Title, UINT32 Mode);
  // Text, followed by the status as "%r" when ShowStatus. The answer.
  UINT64 (*MessageBox)(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, BOOLEAN ShowStatus,
                       EFI_STATUS Status);
  // Edits Text (MaxChars with the terminator). EFI_SUCCESS; EFI_ABORTED.
  EFI_STATUS (*InputText)(CHAR16 *Text, UINTN MaxChars, GUI_TEXT_REF Title);
  // Progress dialog: opened, set to a percentage (pumping messages), closed.
  VOID (*Progress)(UINT32 Op, UINT32 Percent);
};
inline constexpr UINT32 FEATURE_PROGRESS_OPEN = 0;
inline constexpr UINT32 FEATURE_PROGRESS_SET = 1;
inline constexpr UINT32 FEATURE_PROGRESS_CLOSE = 2;

extern FEATURE_DIALOGS gFeatureDialogs;
// The progress dialog the default table has open; NULL when none.
GUI_WINDOW *FeatureProgressWindow();

// The text of Ref (an own or engine id in the current language, or a pointer) into Out.
VOID FeatureText(GUI_TEXT_REF Ref, CHAR16 *Out, UINTN OutChars);

// Shorthands over gFeatureDialogs that tolerate missing entries (cancelled / "Cancel").
INT32 FeatureChoice(GUI_TEXT_REF Title, const GUI_TEXT_REF *Items, UINT32 Count, INT32 Selected);
EFI_STATUS FeatureOpenFile(CHAR16 *Path, UINTN MaxChars, GUI_TEXT_REF Title, UINT32 Mode);
UINT64 FeatureMessage(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags);
UINT64 FeatureFailure(GUI_TEXT_REF Text, GUI_TEXT_REF Title, EFI_STATUS Status);
EFI_STATUS FeatureInputText(CHAR16 *Text, UINTN MaxChars, GUI_TEXT_REF Title);
VOID FeatureProgress(UINT32 Op, UINT32 Percent);

}  // namespace setup_gui
