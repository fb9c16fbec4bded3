// The front end's small modal dialogs (text entry and message box) behind one pair of
// calls, so that the flows that use them do not depend on which dialog draws them. The
// built-in forms are an edit box or a text in a box of their own; a test or a fuller
// dialog family puts its own function into the pointers.
#pragma once

#include "setup_gui/gui_window.h"
#include "toolkit/gui_seams.h"

namespace setup_gui {

// Message-box answers.
inline constexpr UINT64 GUI_ANSWER_OK = 0, GUI_ANSWER_CANCEL = 1, GUI_ANSWER_YES = 2,
                        GUI_ANSWER_NO = 3;
// Message-box flag words: the low nibble chooses the buttons (1 Ok, 2 Yes/No with the
// high nibble 0x20, 3 Ok/Cancel).
inline constexpr UINT32 GUI_MB_OK = 0x01, GUI_MB_OK_CANCEL = 0x03, GUI_MB_YES_NO = 0x22;

// Edits Buffer (BufferChars characters with the terminator) under Title; Password masks
// the text. EFI_SUCCESS when confirmed; EFI_ABORTED when cancelled or not shown;
// EFI_INVALID_PARAMETER.
extern decltype(GUI_SEAMS::RunTextEntry) &gRunTextEntry;
// Shows Text under Title with the buttons of Flags: the answer (GUI_ANSWER_*); Cancel
// (or No for a Yes/No box) when it could not be shown.
extern decltype(GUI_SEAMS::RunMessage) &gRunMessage;

// Runs Window modally with the focus on Focus, destroys it when the run ends and gives the
// focus back to the window that had it before.
VOID RunModalWindow(GUI_WINDOW *Window, GUI_WINDOW *Focus);

EFI_STATUS RunBuiltInTextEntry(GUI_TEXT_REF Title, CHAR16 *Buffer, UINTN BufferChars,
                               BOOLEAN Password);
UINT64 RunBuiltInMessage(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags);
// Registers the built-in dialogs' class (at every toolkit start). The registry's status.
EFI_STATUS RegisterDialogCallClass();

}  // namespace setup_gui
