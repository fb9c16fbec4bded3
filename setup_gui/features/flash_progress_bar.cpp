// The firmware update page's progress bar.
#include "features/flash_progress_bar.h"

#include "library/debug.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"

namespace setup_gui {

namespace {

GUI_PROGRESS_BAR_DATA *BarOf(GUI_WINDOW *Window) {
  return (GUI_PROGRESS_BAR_DATA *)GetWindowClassData(Window, GUI_CLASS_PROGRESS_BAR);
}

INT32 Clamp(const GUI_PROGRESS_BAR_DATA *Bar, INT64 Value) {
  if (Value < Bar->Low) return Bar->Low;
  if (Value > Bar->High) return Bar->High;
  return (INT32)Value;
}

VOID PaintBar(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  const GUI_PROGRESS_BAR_DATA *Bar = BarOf(Window);
  GUI_RECT Box = ClientBox(Window);
  FillRect(Pc, &Box, Bar->State == 1 ? PROGRESS_BAR_READY : PROGRESS_BAR_TRACK);
  if (Bar->State == 2 && Bar->High > Bar->Low) {
    GUI_RECT Fill = Box;
    const INT64 Width = Box.Right - Box.Left;
    Fill.Right = Box.Left + (INT32)((INT64)(Bar->Value - Bar->Low) * Width / (Bar->High - Bar->Low));
    if (Fill.Right > Fill.Left) FillRect(Pc, &Fill, PROGRESS_BAR_FILL);
  }
  if (Window->Text == 0) return;
  SetPaintFont(Pc, 0, ScaleY(24), 0xFFFFFFFF);
  INT32 Size[2] = {0, 0};
  MeasureTextId(Pc, Window->Text, Size);
  DrawTextId(Pc, Box.Left + (Box.Right - Box.Left - Size[0]) / 2, Box.Top + (Box.Bottom - Box.Top - Size[1]) / 2,
             Window->Text);
}

UINT64 ProgressBar(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_PROGRESS_BAR_DATA *Bar) {
  switch (Message->Message) {
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintBar);
    case GUI_MSG_PROGRESS_BAR_SET_STATE:
      Bar->State = (UINT32)Message->Param1 <= 2 ? (UINT32)Message->Param1 : 0;
      if (Bar->State == 2) Bar->Value = Bar->Low;  // running from the range start
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_BAR_GET_STATE:
      return AnswerWith(Message, Bar->State);
    case GUI_MSG_PROGRESS_BAR_STEP:
      Bar->Value = Clamp(Bar, (INT64)Bar->Value + Bar->Step);
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, (UINT64)(INT64)Bar->Value);
    case GUI_MSG_PROGRESS_BAR_SET_STEP:
      Bar->Step = (INT32)(INT64)Message->Param1;
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_BAR_SET_VALUE:
      Bar->Value = Clamp(Bar, (INT64)Message->Param1);
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_BAR_SET_RANGE:
      if ((INT64)Message->Param2 <= (INT64)Message->Param1) {
        DEBUG((DEBUG_ERROR, "ProgressBar: empty range %ld..%ld refused\n", (INT64)Message->Param1, (INT64)Message->Param2));
        return AnswerWith(Message, EFI_INVALID_PARAMETER);
      }
      Bar->Low = (INT32)(INT64)Message->Param1;
      Bar->High = (INT32)(INT64)Message->Param2;
      Bar->Value = Clamp(Bar, Bar->Value);
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_BAR_GET_VALUE:
      return AnswerWith(Message, (UINT64)(INT64)Bar->Value);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace

GUI_WINDOW *CreateProgressBar(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
  GUI_PROGRESS_BAR_DATA Data = {};
  Data.High = 100;
  Data.Step = 5;
  GUI_WINDOW *Bar = CreateControl(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                  GUI_CLASS_PROGRESS_BAR, &Data, sizeof(Data), GUI_CLASS_PROGRESS_BAR);
  if (Bar == NULL) DEBUG((DEBUG_ERROR, "ProgressBar: window %x could not be made\n", Id));
  return Bar;
}

EFI_STATUS RegisterProgressBarClass() {
  EFI_STATUS Status = RegisterClass(WindowDataProc<GUI_PROGRESS_BAR_DATA, BarOf, ProgressBar>, GUI_CLASS_CARD,
                                    sizeof(GUI_PROGRESS_BAR_DATA), GUI_CLASS_PROGRESS_BAR);
  if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "ProgressBar: registering the class failed: %r\n", Status));
  return Status;
}

}  // namespace setup_gui
