// The text entry and message box over the toolkit's dialogs (see dialog_calls.h).
#include "front_end/dialog_calls.h"

#include "library/debug.h"
#include "setup_gui/gui_dialogs.h"
#include "toolkit/dialogs.h"
#include "toolkit/focus.h"
#include "toolkit/gui_seams.h"
#include "toolkit/window.h"

namespace setup_gui {

// These are references into gGuiSeams, not copies, so a function assigned through one of them
// replaces the entry in the shared table.
decltype(GUI_SEAMS::RunTextEntry) &gRunTextEntry = gGuiSeams.RunTextEntry;
decltype(GUI_SEAMS::RunMessage) &gRunMessage = gGuiSeams.RunMessage;
decltype(GUI_SEAMS::RunFieldsEntry) &gRunFieldsEntry = gGuiSeams.RunFieldsEntry;

// Blocks until the modal run ends. Window must not be used afterwards, as it has been destroyed by
// then.
VOID RunModalWindow(GUI_WINDOW *Window, GUI_WINDOW *Focus) {
  GUI_WINDOW *Before = GetFocus();
  // The address of a local is registered here, so it has to be withdrawn before the function
  // returns.
  TrackWindowPointer(&Before);
  SetFocus(Focus);
  RunModal(Window);
  // The run may already have destroyed the window, and destroying it again must be avoided.
  if (IsWindowAlive(Window)) {
    SetWindowUserData(Window, 0);  // the state it names ends with its caller
    DestroyWindow(Window);
  }
  UntrackWindowPointer(&Before);
  SetFocus(Before);
}

namespace {

// Gives the focus back to the window that had it before a dialog ran.
class FOCUS_KEEPER {
 public:
  // The constructor registers the member's own address and the destructor withdraws it, so the
  // focus returns on every way out of the scope.
  FOCUS_KEEPER() : mBefore(GetFocus()) { TrackWindowPointer(&mBefore); }
  ~FOCUS_KEEPER() {
    UntrackWindowPointer(&mBefore);
    if (mBefore != NULL) SetFocus(mBefore);
  }
  // A copy would hold a pointer at an address that was never registered.
  FOCUS_KEEPER(const FOCUS_KEEPER &) = delete;
  FOCUS_KEEPER &operator=(const FOCUS_KEEPER &) = delete;

 private:
  GUI_WINDOW *mBefore;
};

}  // namespace

EFI_STATUS RunDialogTextEntry(GUI_TEXT_REF Title, CHAR16 *Buffer, UINTN BufferChars,
                              BOOLEAN Password) {
  if (Buffer == NULL || BufferChars == 0 || BufferChars > (UINTN)GUI_MSGBOX_TEXT_CHARS) {
    DEBUG((DEBUG_ERROR, "text entry: no buffer or %u characters\n", (UINT32)BufferChars));
    return EFI_INVALID_PARAMETER;
  }
  // Ends the caller's starting text within the buffer before the dialog reads it.
  Buffer[BufferChars - 1] = 0;
  FOCUS_KEEPER Keeper;
  EFI_STATUS Status = InputTextEx(Buffer, (UINT32)BufferChars, Title, 0, NULL, Password);
  if (Status == EFI_INVALID_PARAMETER || Status == EFI_OUT_OF_RESOURCES) {
    DEBUG((DEBUG_ERROR, "text entry: the input dialog %r\n", Status));
  }
  // Callers see three results only: running out of memory is logged above, then reported as
  // EFI_ABORTED like a cancel.
  return Status == EFI_SUCCESS ? EFI_SUCCESS
                               : Status == EFI_INVALID_PARAMETER ? Status : EFI_ABORTED;
}

EFI_STATUS RunDialogFieldsEntry(GUI_INPUT_FIELD *Fields, INT32 Count, GUI_TEXT_REF Title) {
  FOCUS_KEEPER Keeper;
  // An open modal window becomes the parent, so the popup belongs to it and not to the root behind
  // it.
  EFI_STATUS Status = InputMultipleFieldsAs(GUI_TEXT_FIELDS_DIALOG_ID, gModalWindow != NULL ? gModalWindow : gRootWindow,
                                            Fields, Count, Title);
  if (Status == EFI_INVALID_PARAMETER || Status == EFI_OUT_OF_RESOURCES) {
    DEBUG((DEBUG_ERROR, "fields entry: the input dialog %r\n", Status));
  }
  return Status == EFI_SUCCESS ? EFI_SUCCESS
                               : Status == EFI_INVALID_PARAMETER ? Status : EFI_ABORTED;
}

UINT64 RunDialogMessage(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags) {
  // GUI_MB_YES_NO is 0x22, whose bits 4-7 hold 2, so it counts as a Yes/No box.
  BOOLEAN YesNo = ((Flags >> GUI_MSGBOX_BUTTONS_SHIFT) & 0xF) == 2;
  FOCUS_KEEPER Keeper;
  INT64 Answer = MessageBox(Text, Title, Flags);
  if (Answer == GUI_MSGBOX_YES && YesNo) return GUI_ANSWER_YES;
  if (Answer == GUI_MSGBOX_OK && !YesNo) return GUI_ANSWER_OK;
  // A negative answer counts as a refusal, in the wording of the box that was shown.
  if (Answer == GUI_MSGBOX_NO || Answer == GUI_MSGBOX_CANCEL || Answer < 0) {
    return YesNo ? GUI_ANSWER_NO : GUI_ANSWER_CANCEL;
  }
  return (UINT64)Answer;
}

}  // namespace setup_gui
