#include "toolkit/scroll_bar.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/image_draw.h"
#include "toolkit/message.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_window.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_drag.h"

namespace setup_gui {

UINT16 &gScrollThumbClassId = gToolkitState.ScrollThumbClassId;

namespace {

constexpr INT32 DEFAULT_THICKNESS = 16;
constexpr UINT8 REPORT_PENDING = 1;  // Reserved[0]: an idle pass is queued

const GUI_SCROLL_BAR_DATA mDefaultRecord = {20, 0, 100, 5, 20, {}, 1, {}, 0, 0, 0, 0, 0, 0};

GUI_SCROLL_BAR_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_SCROLL_BAR_DATA *)GetWindowClassData(Window, GUI_CLASS_SCROLL_BAR);
}

INT32 ImageWidth(UINT32 Id) {
  const GUI_IMAGE *Image = GetThemeImageById(Id, FALSE);
  return Image != nullptr && Image->Width > 0 ? Image->Width : DEFAULT_THICKNESS;
}

INT32 ImageHeight(UINT32 Id) {
  const GUI_IMAGE *Image = GetThemeImageById(Id, FALSE);
  return Image != nullptr && Image->Height > 0 ? Image->Height : DEFAULT_THICKNESS;
}

VOID FillImageIds(GUI_SCROLL_BAR_DATA *Data) {
  if (Data->Vertical != 0) {
    *Data = {Data->Value, Data->Min, Data->Max, Data->LineStep, Data->PageStep, Data->Track, 1, {}, 3694, 3695, 3702, 3703, 3704, 3705};
  } else {
    *Data = {Data->Value, Data->Min, Data->Max, Data->LineStep, Data->PageStep, Data->Track, 0, {}, 3696, 3697, 3700, 3701, 3698, 3699};
  }
}

INT32 Length(const GUI_RECT &R, BOOLEAN Vertical) { return Vertical ? R.Bottom - R.Top : R.Right - R.Left; }
INT32 TrackStart(const GUI_SCROLL_BAR_DATA *Data) { return Data->Vertical != 0 ? Data->Track.Top : Data->Track.Left; }
INT32 TrackLength(const GUI_SCROLL_BAR_DATA *Data) { return Length(Data->Track, Data->Vertical != 0); }

INT32 Clamp(INT64 Value, INT32 Min, INT32 Max) {
  return Value < Min ? Min : Value > Max ? Max : (INT32)Value;
}

// Reports on the next pass: at most one notification per batch of queued input.
VOID ScheduleReport(GUI_WINDOW *Window, GUI_SCROLL_BAR_DATA *Data) {
  if ((Data->Reserved[0] & REPORT_PENDING) != 0) return;
  Data->Reserved[0] |= REPORT_PENDING;
  GUI_MESSAGE Idle = {Window, GUI_MSG_IDLE, 0, 0, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
  PostLowPriorityMessageTo(Window, &Idle);
}

// The window value keeps the value last reported; the idle pass reports the difference.
VOID Step(GUI_WINDOW *Window, GUI_SCROLL_BAR_DATA *Data, INT64 Delta) {
  if (Delta == 0) return;
  const INT32 New = Clamp((INT64)Data->Value + Delta, Data->Min, Data->Max);
  if (New == Data->Value) return;
  Data->Value = New;
  PlaceThumb(Window);
  InvalidateRect(Window, nullptr, FALSE);
  ScheduleReport(Window, Data);
}

// The thumb follows the pointer along the track only; the value follows the thumb.
VOID ThumbMoved(GUI_WINDOW *Bar, GUI_SCROLL_BAR_DATA *Data, GUI_WINDOW *Thumb) {
  const BOOLEAN Vertical = Data->Vertical != 0;
  const INT32 Half = Length(Thumb->Rect, Vertical) / 2;
  INT32 Centre = (Vertical ? Thumb->Rect.Top : Thumb->Rect.Left) + Half;
  Centre = Clamp(Centre, TrackStart(Data), TrackStart(Data) + TrackLength(Data));
  if (Vertical) MoveWindowImmediate(Thumb, 0, Centre - Half);
  else MoveWindowImmediate(Thumb, Centre - Half, 0);
  const INT32 Value = ScrollValueAt(Data, Centre);
  if (Value != Data->Value) {
    Data->Value = Value;
    InvalidateRect(Bar, nullptr, FALSE);
  }
  if ((INT64)Bar->Value != Data->Value) ScheduleReport(Bar, Data);
}

UINT64 EFIAPI ScrollThumbProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Thumb = MessageWindow(Message);
  if (Thumb == nullptr || Thumb->Parent == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      GUI_IMAGE *Image = GetThemeImageById((UINT32)Thumb->Value, FALSE);
      GUI_RECT Box = ClientBox(Thumb);
      if (Paint && Image != nullptr) DrawImageWithMode(Paint.Get(), Image, &Box, 0);
      else if (Paint) FillRect(Paint.Get(), &Box, ThemeColour(20));
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_BUTTON1_DOWN: {
      // The pointer jumps onto the thumb's centre, so the grab point is the centre.
      INT32 Screen[2];
      const INT32 Cx = (Thumb->Rect.Right - Thumb->Rect.Left) / 2, Cy = (Thumb->Rect.Bottom - Thumb->Rect.Top) / 2;
      ClientToScreen(Thumb, Cx, Cy, Screen);
      SetMouseCursorPos(Screen[0], Screen[1]);
      Message->Param1 = (UINT64)(INT64)Cx;
      Message->Param2 = (UINT64)(INT64)Cy;
      HandleWindowDrag(Message);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_DRAG_BEGIN:
    case GUI_MSG_DRAG_MOVE:
    case GUI_MSG_DRAG_END: {
      GUI_MESSAGE Copy = *Message;
      Copy.Window = Thumb->Parent;
      Copy.Param3 = (UINT64)(UINTN)Thumb;
      SendMessageRecord(&Copy);
      return AnswerWith(Message, 0);
    }
    default:
      if ((HandleWindowDrag(Message) & 0xFF) == 1) return AnswerWith(Message, 0);
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

VOID ConfineToTrack(GUI_WINDOW *Bar, const GUI_SCROLL_BAR_DATA *Data) {
  GUI_RECT Line = Data->Track;
  if (Data->Vertical != 0) {
    Line.Left = (Line.Left + Line.Right) / 2;
    Line.Right = Line.Left + 1;
  } else {
    Line.Top = (Line.Top + Line.Bottom) / 2;
    Line.Bottom = Line.Top + 1;
  }
  GUI_RECT Screen;
  ClientRectToScreen(Bar, &Line, &Screen);
  SetMouseConfinement(&Screen);
}

VOID CreateArrow(GUI_WINDOW *Bar, UINT32 Id, INT32 X, INT32 Y, UINT32 Image, UINT32 HotImage) {
  CreateImageArrow(Id, Bar, X, Y, ImageWidth(Image), ImageHeight(Image), Image, HotImage, HotImage);
}

VOID CreateParts(GUI_WINDOW *Bar, GUI_SCROLL_BAR_DATA *Data) {
  SetSkinImage(Bar, GUI_STATE_NORMAL, GuiSkinBackground, Data->TrackImage);
  const BOOLEAN Vertical = Data->Vertical != 0;
  const INT32 W = Bar->Rect.Right - Bar->Rect.Left, H = Bar->Rect.Bottom - Bar->Rect.Top;
  const INT32 Aw = ImageWidth(Data->EndArrowImage), Ah = ImageHeight(Data->EndArrowImage);
  CreateArrow(Bar, GUI_SCROLL_END_ARROW_ID, Vertical ? 0 : W - Aw, Vertical ? H - Ah : 0, Data->EndArrowImage,
              Data->EndArrowHotImage);
  CreateArrow(Bar, GUI_SCROLL_START_ARROW_ID, 0, 0, Data->StartArrowImage, Data->StartArrowHotImage);
  if (gScrollThumbClassId == 0 || GetClassProc(gScrollThumbClassId) != ScrollThumbProc) RegisterScrollThumbClass();
  const INT32 Tw = Vertical ? W : ImageWidth(Data->ThumbImage);
  const INT32 Th = Vertical ? ImageHeight(Data->ThumbImage) : H;
  GUI_WINDOW *Thumb = CreateWindow(GUI_SCROLL_THUMB_ID, Bar, 0, 0, Tw, Th, 0, GUI_WINDOW_FLAG_VISIBLE,
                                   gScrollThumbClassId, nullptr);
  if (Thumb != nullptr) Thumb->Value = Data->ThumbImage;
  UpdateScrollThumb(Bar);
}

}  // namespace

INT32 ScrollValueAt(const GUI_SCROLL_BAR_DATA *Data, INT32 Centre) {
  const INT32 Length = TrackLength(Data);
  if (Length <= 0 || Data->Max <= Data->Min) return Data->Min;
  const INT64 Offset = (INT64)Centre - TrackStart(Data);
  return Clamp((INT64)Data->Min + ((INT64)Data->Max - Data->Min) * Offset / Length, Data->Min, Data->Max);
}

VOID UpdateScrollThumb(GUI_WINDOW *Bar) {
  PlaceThumb(Bar);
  Bar->Value = (UINT64)(INT64)DataOf(Bar)->Value;
}

VOID PlaceThumb(GUI_WINDOW *Bar) {
  GUI_SCROLL_BAR_DATA *Data = DataOf(Bar);
  GUI_WINDOW *Thumb = FindChild(Bar, GUI_SCROLL_THUMB_ID);
  GUI_WINDOW *Arrow = FindChild(Bar, GUI_SCROLL_END_ARROW_ID);
  const BOOLEAN Vertical = Data->Vertical != 0;
  const INT32 ArrowLength = Arrow != nullptr ? Length(Arrow->Rect, Vertical) : 0;
  const INT32 ThumbLength = Thumb != nullptr ? Length(Thumb->Rect, Vertical) : 0;
  GUI_RECT Client = ClientBox(Bar);
  GUI_IMAGE *Image = Thumb != nullptr ? GetThemeImageById((UINT32)Thumb->Value, FALSE) : nullptr;
  if (Image != nullptr) SetThemeImageSplits((UINT32)Thumb->Value, Image->Width / 2, Image->Height / 2);
  Data->Track = Client;
  if (Vertical) {
    Data->Track.Top = Client.Top + ArrowLength + ThumbLength / 2;
    Data->Track.Bottom = Client.Bottom - ArrowLength - ThumbLength / 2;
    if (Data->Track.Bottom < Data->Track.Top) Data->Track.Bottom = Data->Track.Top;
  } else {
    Data->Track.Left = Client.Left + ArrowLength + ThumbLength / 2;
    Data->Track.Right = Client.Right - ArrowLength - ThumbLength / 2;
    if (Data->Track.Right < Data->Track.Left) Data->Track.Right = Data->Track.Left;
  }
  const INT64 Range = (INT64)Data->Max - Data->Min;
  const INT32 Offset = Range > 0 ? (INT32)((INT64)TrackLength(Data) * ((INT64)Data->Value - Data->Min) / Range) : 0;
  if (Thumb != nullptr) {
    const INT32 Start = (Vertical ? Client.Top : Client.Left) + ArrowLength + Offset;
    if (Vertical) MoveWindowImmediate(Thumb, 0, Start);
    else MoveWindowImmediate(Thumb, Start, 0);
  }
}

EFI_STATUS EFIAPI SetScrollRange(GUI_WINDOW *Bar, INT32 Position, INT32 Max, INT32 Page) {
  if (!IsWindowAlive(Bar) || !IsWindowOfClass(Bar, GUI_CLASS_SCROLL_BAR) || Max < 0 || Page <= 0 || Position < 0 ||
      Max < Position) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_SCROLL_BAR_DATA *Data = DataOf(Bar);
  Data->Value = Position;
  Data->Min = 0;
  Data->Max = Max;
  Data->LineStep = 1;
  Data->PageStep = Page;
  UpdateScrollThumb(Bar);
  InvalidateRect(Bar, nullptr, FALSE);
  return EFI_SUCCESS;
}

UINT64 EFIAPI ScrollBarProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_SCROLL_BAR_DATA *Data = DataOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CreateParts(Window, Data);
      break;
    case GUI_MSG_SIZED: {
      const BOOLEAN Vertical = Data->Vertical != 0;
      const INT32 Thickness = Vertical ? Window->Rect.Right - Window->Rect.Left : Window->Rect.Bottom - Window->Rect.Top;
      const INT32 Wanted = Vertical ? ImageWidth(Data->EndArrowImage) : ImageHeight(Data->EndArrowImage);
      if (Thickness != Wanted) {
        INT32 Size[2] = {Vertical ? Wanted : Window->Rect.Right - Window->Rect.Left,
                         Vertical ? Window->Rect.Bottom - Window->Rect.Top : Wanted};
        SetWindowPos(Window, nullptr, nullptr, Size);
      } else {
        GUI_WINDOW *Arrow = FindChild(Window, GUI_SCROLL_END_ARROW_ID);
        if (Arrow != nullptr) {
          MoveWindowImmediate(Arrow, Vertical ? 0 : Window->Rect.Right - Window->Rect.Left - (Arrow->Rect.Right - Arrow->Rect.Left),
                              Vertical ? Window->Rect.Bottom - Window->Rect.Top - (Arrow->Rect.Bottom - Arrow->Rect.Top) : 0);
        }
        UpdateScrollThumb(Window);
      }
      break;
    }
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (Paint) {
        GUI_WINDOW *Arrow = FindChild(Window, GUI_SCROLL_END_ARROW_ID);
        const INT32 ArrowLength = Arrow != nullptr ? Length(Arrow->Rect, Data->Vertical != 0) : 0;
        GUI_RECT Box = ClientBox(Window);
        if (Data->Vertical != 0) Box.Top += ArrowLength, Box.Bottom -= ArrowLength;
        else Box.Left += ArrowLength, Box.Right -= ArrowLength;
        const GUI_SKIN *Track = StateSkin(Window, GUI_STATE_NORMAL, GuiSkinBackground);
        if (Track->Image != nullptr) DrawSkinSliced(Paint.Get(), Track, &Box);
        else FillRect(Paint.Get(), &Box, ThemeColour(21));
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_BUTTON1_DOWN: {
      GUI_WINDOW *Thumb = FindChild(Window, GUI_SCROLL_THUMB_ID);
      const INT32 At = Data->Vertical != 0 ? (INT32)Message->Param2 : (INT32)Message->Param1;
      const INT32 ThumbStart = Thumb == nullptr ? 0 : Data->Vertical != 0 ? Thumb->Rect.Top : Thumb->Rect.Left;
      PostMessage(Window, GUI_MSG_COMMAND, At < ThumbStart ? GUI_SCROLL_PAGE_BACK : GUI_SCROLL_PAGE_FORWARD, 0);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_COMMAND:
      switch (Message->Param1) {
        case GUI_SCROLL_END_ARROW_ID: Step(Window, Data, Data->LineStep); break;
        case GUI_SCROLL_START_ARROW_ID: Step(Window, Data, -(INT64)Data->LineStep); break;
        case GUI_SCROLL_PAGE_FORWARD: Step(Window, Data, Data->PageStep); break;
        case GUI_SCROLL_PAGE_BACK: Step(Window, Data, -(INT64)Data->PageStep); break;
        default: return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_CHILD_VALUE_CHANGED:
      if (Message->Param1 < GUI_SCROLL_THUMB_ID || Message->Param1 > GUI_SCROLL_START_ARROW_ID) {
        Data->Value = Clamp((INT64)Message->Param2, Data->Min, Data->Max);
        UpdateScrollThumb(Window);  // the owner's value: nothing to report
        InvalidateRect(Window, nullptr, FALSE);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_DRAG_BEGIN:
      ConfineToTrack(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_DRAG_MOVE:
    case GUI_MSG_DRAG_END: {
      GUI_WINDOW *Thumb = (GUI_WINDOW *)(UINTN)Message->Param3;
      if (IsWindowAlive(Thumb) && Thumb->Parent == Window) ThumbMoved(Window, Data, Thumb);
      if (Message->Message == GUI_MSG_DRAG_END) {
        SetMouseConfinement(nullptr);
        PlaceThumb(Window);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_IDLE:
      Data->Reserved[0] &= (UINT8)~REPORT_PENDING;
      if ((INT64)Window->Value != Data->Value) {
        Window->Value = (UINT64)(INT64)Data->Value;
        if (Window->Parent != nullptr) {
          PostMessage(Window->Parent, GUI_MSG_CHILD_VALUE_CHANGED, Window->Id, (UINT64)(INT64)Data->Value);
        }
      }
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

EFI_STATUS RegisterScrollThumbClass() {
  return RegisterDynamicClass(ScrollThumbProc, GUI_CLASS_BASE, 0, &gScrollThumbClassId);
}

GUI_WINDOW *EFIAPI CreateScrollBar(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Length,
                                   GUI_SCROLL_BAR_DATA *Init) {
  GUI_SCROLL_BAR_DATA Data = Init != nullptr ? *Init : mDefaultRecord;
  FillImageIds(&Data);
  if (Init != nullptr) *Init = Data;
  Data.Reserved[0] = 0;
  if (Data.Max < Data.Min) Data.Max = Data.Min;
  Data.Value = Clamp(Data.Value, Data.Min, Data.Max);
  const BOOLEAN Vertical = Data.Vertical != 0;
  const INT32 W = Vertical ? ImageWidth(Data.EndArrowImage) : Length;
  const INT32 H = Vertical ? Length : ImageHeight(Data.EndArrowImage);
  return CreateControl(Id, Parent, X, Y, W, H, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_SCROLL_BAR, &Data, sizeof(Data));
}

}  // namespace setup_gui
