// The firmware update page's progress bar.
#include "features/flash_progress_bar.h"

#include "library/debug.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"
#include "toolkit/gui_image.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_ref.h"
#include "toolkit/raster_blit.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"

namespace setup_gui {

namespace {

// Runs a progress bar control whose state, range, step and value live in the window's class data.
// Messages change those fields and mark the window for redraw; painting then turns them into a
// filled width, so nothing is drawn from the message cases themselves. The ground and frame are
// composed into one image when the window is created and destroyed with it. The class has to be
// registered before a bar can be created, and messages the bar does not handle go on to the card
// class beneath it.
GUI_PROGRESS_BAR_DATA *BarOf(GUI_WINDOW *Window) {
  return (GUI_PROGRESS_BAR_DATA *)GetWindowClassData(Window, GUI_CLASS_PROGRESS_BAR);
}

// Takes a 64-bit value so that a caller can add the step to the current value without wrapping
// first: with range 0 to 100, 98 + 5 arrives as 103 and comes back as 100.
INT32 Clamp(const GUI_PROGRESS_BAR_DATA *Bar, INT64 Value) {
  if (Value < Bar->Low) return Bar->Low;
  if (Value > Bar->High) return Bar->High;
  return (INT32)Value;
}

// An image without pixels counts as missing, so callers need only one NULL test before falling
// back to plain colours.
GUI_IMAGE *UsableThemeImage(UINT32 Id) {
  GUI_IMAGE *Image = GetThemeImage(Id);
  return Image != NULL && ImageHasPixels(Image) ? Image : NULL;
}

// The ground (3172 stretched) with the frame row (3197: its two ends kept, the middle
// stretched) over it, composed once; NULL when the theme has neither or there is no memory.
GUI_IMAGE *ComposeBarImage() {
  GUI_IMAGE *Ground = UsableThemeImage(PROGRESS_BAR_GROUND_IMAGE), *Frame = UsableThemeImage(PROGRESS_BAR_FRAME_IMAGE);
  // One of the two images is enough; the steps below skip the one that is missing.
  if (Ground == NULL && Frame == NULL) return NULL;
  GUI_IMAGE *Composite = CreateImage(PROGRESS_BAR_COMPOSITE_WIDTH, PROGRESS_BAR_COMPOSITE_HEIGHT);
  if (Composite == NULL) {
    DEBUG((DEBUG_ERROR, "ProgressBar: no memory for the bar image\n"));
    return NULL;
  }
  // A failed draw is only logged: the composite is still returned with whatever was drawn on it.
  EFI_STATUS Status = EFI_SUCCESS;
  if (Ground != NULL) {
    Status = StretchBlit(Composite, Ground, 0, 0, PROGRESS_BAR_COMPOSITE_WIDTH, PROGRESS_BAR_COMPOSITE_HEIGHT, 0, 0, 0, 0,
                         GUI_ROP_COPY, NULL);
    if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "ProgressBar: the bar's ground was not drawn: %r\n", Status));
  }
  if (Frame != NULL) {
    const GUI_RECT All = {0, 0, PROGRESS_BAR_COMPOSITE_WIDTH, PROGRESS_BAR_COMPOSITE_HEIGHT};
    // Without a slice size of its own, the frame is cut into thirds: a 90 pixel wide image keeps
    // 30 pixels at each end. The frame is blended after the ground is copied, so the order
    // matters.
    const UINT32 Cap = ImageSliceSize(Frame) != 0 ? ImageSliceSize(Frame) : (UINT32)(Frame->Width / 3);
    Status = BlitThreeSliceH(Composite, Frame, Cap, &All, NULL, GUI_ROP_BLEND);
    if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "ProgressBar: the bar's frame was not drawn: %r\n", Status));
  }
  return Composite;
}

VOID PaintBar(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  const GUI_PROGRESS_BAR_DATA *Bar = BarOf(Window);
  GUI_RECT Box = ClientBox(Window);
  const INT32 Width = Box.Right - Box.Left, Height = Box.Bottom - Box.Top;
  GUI_IMAGE *Fill = Bar->ImageId != 0 ? UsableThemeImage(Bar->ImageId) : NULL;
  // The ready colour stands in for a missing fill image; with the image present, the ready bar is
  // filled further down instead.
  FillRect(Pc, &Box, Bar->State == 1 && Fill == NULL ? PROGRESS_BAR_READY : PROGRESS_BAR_TRACK);
  if (Bar->Composite != NULL) DrawImageScaled(Pc, Bar->Composite, Box.Left, Box.Top, Width, Height, GUI_ROP_BLEND);
  // Ready: the whole bar in the fill, for the click that starts the run; running: the part done.
  INT32 Filled = 0;
  if (Bar->State == 1 && Fill != NULL) Filled = Width;
  // The range test keeps the division below from dividing by zero. The product is taken in 64
  // bits: value 40 in 0 to 100 on a 300 pixel bar gives 40 * 300 / 100 = 120 pixels.
  if (Bar->State == 2 && Bar->High > Bar->Low) {
    Filled = (INT32)((INT64)(Bar->Value - Bar->Low) * Width / (Bar->High - Bar->Low));
  }
  // A positive Filled also means a positive Width, which the source width calculation divides by.
  if (Filled > 0 && Fill != NULL) {
    // The fill image laid over the whole bar, shown as far as the bar is filled.
    const INT32 SrcWidth = (INT32)((INT64)Fill->Width * Filled / Width);
    // The source is at least one pixel wide: a 100 pixel image with 2 of 300 pixels filled would
    // otherwise round down to 0.
    DrawImageStretched(Pc, Fill, Box.Left, Box.Top, Filled, Height, 0, 0, SrcWidth > 0 ? SrcWidth : 1, Fill->Height,
                       GUI_ROP_BLEND);
  } else if (Filled > 0) {
    GUI_RECT Part = {Box.Left, Box.Top, Box.Left + Filled, Box.Bottom};
    FillRect(Pc, &Part, PROGRESS_BAR_FILL);
  }
  // Text id 0 means no label, so the font setup and measuring are skipped.
  if (Window->Text == 0) return;
  SetPaintFont(Pc, 0, ScaleY(24), 0xFFFFFFFF);
  INT32 Size[2] = {0, 0};
  MeasureTextId(Pc, Window->Text, Size);
  DrawTextId(Pc, Box.Left + (Box.Right - Box.Left - Size[0]) / 2, Box.Top + (Box.Bottom - Box.Top - Size[1]) / 2,
             Window->Text);
}

UINT64 ProgressBar(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_PROGRESS_BAR_DATA *Bar) {
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Bar->Composite = ComposeBarImage();
      Bar->ImageId = UsableThemeImage(PROGRESS_BAR_FILL_IMAGE) != NULL ? PROGRESS_BAR_FILL_IMAGE : 0;
      // Creation and destruction are both passed on, so the parent class gets to do its own part
      // as well.
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      if (Bar->Composite != NULL) DestroyImage(Bar->Composite);
      Bar->Composite = NULL;
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintBar);
    case GUI_MSG_PROGRESS_BAR_SET_STATE:
      // An unknown state falls back to idle, so painting only ever meets 0, 1 or 2.
      Bar->State = (UINT32)Message->Param1 <= 2 ? (UINT32)Message->Param1 : 0;
      if (Bar->State == 2) Bar->Value = Bar->Low;  // running from the range start
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_BAR_GET_STATE:
      return AnswerWith(Message, Bar->State);
    case GUI_MSG_PROGRESS_BAR_STEP:
      // The step is signed, so a negative one moves the bar back, stopping at the low end.
      Bar->Value = Clamp(Bar, (INT64)Bar->Value + Bar->Step);
      InvalidateRect(Window, NULL, FALSE);
      // Widened through a signed type, so a negative value in a range below zero keeps its sign in
      // the answer.
      return AnswerWith(Message, (UINT64)(INT64)Bar->Value);
    case GUI_MSG_PROGRESS_BAR_SET_STEP:
      Bar->Step = (INT32)(INT64)Message->Param1;
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_BAR_SET_VALUE:
      Bar->Value = Clamp(Bar, (INT64)Message->Param1);
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_BAR_SET_RANGE:
      // The high end must lie above the low end; a refused range leaves the old range and value as
      // they were.
      if ((INT64)Message->Param2 <= (INT64)Message->Param1) {
        DEBUG((DEBUG_ERROR, "ProgressBar: empty range %ld..%ld refused\n", (INT64)Message->Param1, (INT64)Message->Param2));
        return AnswerWith(Message, EFI_INVALID_PARAMETER);
      }
      Bar->Low = (INT32)(INT64)Message->Param1;
      Bar->High = (INT32)(INT64)Message->Param2;
      // Pulls the value into the new range: 80 becomes 50 when the range changes to 0 to 50.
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
  // The zeroed fields mean idle, with low end and value 0; with the step of 5, twenty steps fill
  // the bar.
  GUI_PROGRESS_BAR_DATA Data = {};
  Data.High = 100;
  Data.Step = 5;
  GUI_WINDOW *Bar = CreateControl(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                  GUI_CLASS_PROGRESS_BAR, &Data, sizeof(Data), GUI_CLASS_PROGRESS_BAR);
  if (Bar == NULL) DEBUG((DEBUG_ERROR, "ProgressBar: window %x could not be made\n", Id));
  return Bar;
}

// Based on the card class. The window procedure template uses BarOf to find the data that
// ProgressBar receives, whose size is registered here.
EFI_STATUS RegisterProgressBarClass() {
  EFI_STATUS Status = RegisterClass(WindowDataProc<GUI_PROGRESS_BAR_DATA, BarOf, ProgressBar>, GUI_CLASS_CARD,
                                    sizeof(GUI_PROGRESS_BAR_DATA), GUI_CLASS_PROGRESS_BAR);
  if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "ProgressBar: registering the class failed: %r\n", Status));
  return Status;
}

}  // namespace setup_gui
