// The built-in text entry and message box (see dialog_calls.h).
#include "front_end/dialog_calls.h"

#include "front_end/front_end_state.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/gui_status.h"
#include "toolkit/edit.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/gui_seams.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

decltype(GUI_SEAMS::RunTextEntry) &gRunTextEntry = gGuiSeams.RunTextEntry;
decltype(GUI_SEAMS::RunMessage) &gRunMessage = gGuiSeams.RunMessage;

namespace {

constexpr UINT32 DIALOG_BOX_ID = 0xA0F800A0;
constexpr UINT32 DIALOG_EDIT_ID = 0xA0F800A1;
constexpr INT32 BOX_WIDTH = 720, BOX_HEIGHT = 200;
constexpr INT32 TEXT_SIZE = 24, MARGIN = 24;
constexpr GUI_COLOUR BOX_COLOUR = 0xFF23303C, TITLE_COLOUR = 0xFFFFD27F,
                     TEXT_COLOUR = 0xFFFFFFFF;

UINT16 &mDialogClass = gFrontEndState.DialogClassId;

struct DIALOG_STATE {
  GUI_TEXT_REF Title;
  GUI_TEXT_REF Text;  // message boxes
  UINT32 Flags;
  BOOLEAN Entry;
  UINT64 Answer;
};

DIALOG_STATE *StateOf(GUI_WINDOW *Box) { return (DIALOG_STATE *)(UINTN)GetWindowUserData(Box); }

VOID Finish(GUI_WINDOW *Box, UINT64 Answer) {
  DIALOG_STATE *State = StateOf(Box);
  if (State != NULL) {
    State->Answer = Answer;
  }
  PostMessage(Box, GUI_MSG_QUIT, 0, 0);
}

// Enter confirms (Yes in a Yes/No box), Escape cancels (No); Y and N answer a Yes/No box.
UINT64 AnswerOfKey(const DIALOG_STATE *State, UINT32 Code, BOOLEAN *Done) {
  CHAR16 Char = (CHAR16)(Code & 0xFFFF);
  BOOLEAN YesNo = !State->Entry && (State->Flags & 0x0F) == 2;
  *Done = TRUE;
  if (Code == GUI_KEY_ENTER || (YesNo && (Char == u'y' || Char == u'Y'))) {
    return YesNo ? GUI_ANSWER_YES : GUI_ANSWER_OK;
  }
  if (Code == GUI_KEY_ESC || (YesNo && (Char == u'n' || Char == u'N'))) {
    return YesNo ? GUI_ANSWER_NO : GUI_ANSWER_CANCEL;
  }
  *Done = FALSE;
  return 0;
}

VOID PaintBox(GUI_MESSAGE *Message, const DIALOG_STATE *State) {
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_WINDOW *Box = Message->Window;
  GUI_RECT Rect = {0, 0, Box->Rect.Right - Box->Rect.Left, Box->Rect.Bottom - Box->Rect.Top};
  FillRect(&Context, &Rect, BOX_COLOUR);
  FrameRect(&Context, &Rect, TITLE_COLOUR);
  if (State != NULL && !EFI_ERROR(SetPaintFont(&Context, 0, TEXT_SIZE, TITLE_COLOUR))) {
    DrawTextId(&Context, MARGIN, MARGIN / 2, State->Title);
    if (!State->Entry) {
      SetPaintFontColour(&Context, TEXT_COLOUR);
      DrawTextId(&Context, MARGIN, MARGIN * 3, State->Text);
    }
  }
  EndPaint(&Context);
}

UINT64 EFIAPI DialogBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Box = Message->Window;
  DIALOG_STATE *State = StateOf(Box);
  switch (Message->Message) {
    case GUI_MSG_KEY: {
      BOOLEAN Done = FALSE;
      UINT64 Answer = State == NULL ? GUI_ANSWER_CANCEL
                                    : AnswerOfKey(State, (UINT32)Message->Param1, &Done);
      GUI_WINDOW *Edit = FindChild(Box, DIALOG_EDIT_ID);
      if (Done || State == NULL) {
        Finish(Box, Answer);
      } else if (Edit != NULL) {
        // The box keeps the keys: the edit would keep Escape to itself.
        SendMessage(Edit, GUI_MSG_KEY, Message->Param1, Message->Param2);
      }
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_CHILD_ENTER:  // Enter in the edit box
      Finish(Box, GUI_ANSWER_OK);
      Message->Result = 0;
      return 0;
    case GUI_MSG_CLOSE_REQUEST:
      Finish(Box, State != NULL && !State->Entry && (State->Flags & 0x0F) == 2 ? GUI_ANSWER_NO
                                                                              : GUI_ANSWER_CANCEL);
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAINT:
      PaintBox(Message, State);
      Message->Result = 0;
      return 0;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// Runs a box centred on the screen until it is answered.
UINT64 RunDialogBox(DIALOG_STATE *State, CHAR16 *Buffer, UINTN BufferChars, BOOLEAN Password) {
  if (gRootWindow == NULL || mDialogClass == GUI_CLASS_NONE) {
    DEBUG((DEBUG_ERROR, "dialog box: no root window or class\n"));
    return GUI_STATUS_NULL_OBJECT;
  }
  INT32 X = ((INT32)ScreenWidth(gCurrentScreenSize) - BOX_WIDTH) / 2;
  INT32 Y = ((INT32)ScreenHeight(gCurrentScreenSize) - BOX_HEIGHT) / 2;
  GUI_WINDOW *Parent = gModalWindow != NULL ? gModalWindow : gRootWindow;
  GUI_WINDOW *Box = CreateWindow(DIALOG_BOX_ID, Parent, X, Y, BOX_WIDTH, BOX_HEIGHT, 0,
                                 GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                 mDialogClass, NULL);
  if (Box == NULL) {
    DEBUG((DEBUG_ERROR, "dialog box: window not created\n"));
    return GUI_STATUS_NULL_OBJECT;
  }
  State->Answer = GUI_ANSWER_CANCEL;
  SetWindowUserData(Box, (UINT64)(UINTN)State);
  GUI_WINDOW *Focus = Box;
  if (State->Entry) {
    GUI_WINDOW *Edit = CreateEdit(DIALOG_EDIT_ID, Box, MARGIN, MARGIN * 3, BOX_WIDTH - 2 * MARGIN,
                                  TEXT_SIZE + 12, Buffer, (INT32)BufferChars);
    if (Edit != NULL) {
      GUI_EDIT_DATA *Data = EditDataOf(Edit);
      if (Data != NULL) Data->Password = Password ? 1 : 0;
      PlaceEditCaret(Edit, (INT32)BufferChars);
    }
  }
  RunModalWindow(Box, Focus);
  return State->Answer;
}

}  // namespace

VOID RunModalWindow(GUI_WINDOW *Window, GUI_WINDOW *Focus) {
  GUI_WINDOW *Before = GetFocus();
  TrackWindowPointer(&Before);
  SetFocus(Focus);
  RunModal(Window);
  if (IsWindowAlive(Window)) {
    SetWindowUserData(Window, 0);  // the state it names ends with its caller
    DestroyWindow(Window);
  }
  UntrackWindowPointer(&Before);
  SetFocus(Before);
}

EFI_STATUS RegisterDialogCallClass() {
  mDialogClass = GUI_CLASS_NONE;
  return RegisterDynamicClass(DialogBoxProc, GUI_CLASS_BASE, 0, &mDialogClass);
}

EFI_STATUS RunBuiltInTextEntry(GUI_TEXT_REF Title, CHAR16 *Buffer, UINTN BufferChars,
                               BOOLEAN Password) {
  if (Buffer == NULL || BufferChars == 0) {
    return EFI_INVALID_PARAMETER;
  }
  Buffer[BufferChars - 1] = 0;
  DIALOG_STATE State = {Title, 0, 0, TRUE, GUI_ANSWER_CANCEL};
  return RunDialogBox(&State, Buffer, BufferChars, Password) == GUI_ANSWER_OK ? EFI_SUCCESS
                                                                              : EFI_ABORTED;
}

UINT64 RunBuiltInMessage(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags) {
  DIALOG_STATE State = {Title, Text, Flags, FALSE, GUI_ANSWER_CANCEL};
  UINT64 Answer = RunDialogBox(&State, NULL, 0, FALSE);
  if (Answer == GUI_STATUS_NULL_OBJECT) {
    return (Flags & 0x0F) == 2 ? GUI_ANSWER_NO : GUI_ANSWER_CANCEL;
  }
  return Answer;
}

}  // namespace setup_gui
