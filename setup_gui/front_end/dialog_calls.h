// The front end's small modal dialogs (text entry and message box) behind one pair of
// calls, so that the flows that use them do not depend on which dialog draws them. By
// default they are the toolkit's dialogs (the input dialog with hidden characters for
// passwords, the message box); a test puts its own function into the pointers.
#pragma once

#include "setup_gui/gui_dialogs.h"
#include "setup_gui/gui_window.h"
#include "toolkit/gui_seams.h"

namespace setup_gui {

// Message-box answers.
inline constexpr UINT64 GUI_ANSWER_OK = 0, GUI_ANSWER_CANCEL = 1, GUI_ANSWER_YES = 2,
                        GUI_ANSWER_NO = 3;
// Message-box flag words of the toolkit: bits 4-7 choose the buttons (0 Ok, 2 Yes/No), bits
// 0-2 the icon.
inline constexpr UINT32 GUI_MB_OK = 0x01, GUI_MB_OK_INFO = 0x03, GUI_MB_YES_NO = 0x22;

// Edits Buffer (BufferChars characters with the terminator) under Title; Password masks
// the text. EFI_SUCCESS when confirmed; EFI_ABORTED when cancelled or not shown;
// EFI_INVALID_PARAMETER.
extern decltype(GUI_SEAMS::RunTextEntry) &gRunTextEntry;
// Shows Text under Title with the buttons of Flags: the answer (GUI_ANSWER_*); Cancel
// (or No for a Yes/No box) when it was closed without an answer or could not be shown.
extern decltype(GUI_SEAMS::RunMessage) &gRunMessage;

// Edits Count fields in one dialog under Title; texts come back only when it is accepted.
// EFI_SUCCESS; EFI_ABORTED when cancelled or not shown; EFI_INVALID_PARAMETER.
extern decltype(GUI_SEAMS::RunFieldsEntry) &gRunFieldsEntry;

// Runs Window modally with the focus on Focus, destroys it when the run ends and gives the
// focus back to the window that had it before.
VOID RunModalWindow(GUI_WINDOW *Window, GUI_WINDOW *Focus);

// The toolkit's input dialog (InputTextEx) over Buffer. Its statuses as gRunTextEntry's.
EFI_STATUS RunDialogTextEntry(GUI_TEXT_REF Title, CHAR16 *Buffer, UINTN BufferChars,
                              BOOLEAN Password);
// The toolkit's multi-field input dialog, as the engine's text-fields popup (window
// GUI_TEXT_FIELDS_DIALOG_ID on the modal window or the root, at least the theme's dialog
// size). Its statuses as gRunFieldsEntry's.
inline constexpr UINT32 GUI_TEXT_FIELDS_DIALOG_ID = 0x19370000;
EFI_STATUS RunDialogFieldsEntry(GUI_INPUT_FIELD *Fields, INT32 Count, GUI_TEXT_REF Title);
// The toolkit's message box. The answer as gRunMessage's.
UINT64 RunDialogMessage(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags);

}  // namespace setup_gui
