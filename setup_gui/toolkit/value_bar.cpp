#include "toolkit/value_bar.h"

#include "library/print.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/message.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr INT32 FORMAT_CHARS = 32;

GUI_VALUE_BAR_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_VALUE_BAR_DATA *)GetWindowClassData(Window, GUI_CLASS_VALUE_BAR);
}

BOOLEAN InRange(const GUI_VALUE_BAR_DATA *Data, INT64 Value) { return Value >= Data->Min && Value <= Data->Max; }

// The value shown through the window text used as a format: only the first %d (or %u, %x)
// takes the value, so a caller's text can never make the format read further arguments.
VOID FormatValue(const CHAR16 *Format, INT32 Value, CHAR16 *Out, INT32 Size) {
  INT32 o = 0;
  BOOLEAN Used = FALSE;
  for (INT32 i = 0; Format[i] != 0 && o < Size - 1; i++) {
    if (Format[i] == L'%' && Format[i + 1] == L'%') {
      Out[o++] = L'%';
      i++;
    } else if (Format[i] == L'%' && !Used && (Format[i + 1] == L'd' || Format[i + 1] == L'u' || Format[i + 1] == L'x')) {
      CHAR16 Number[24];
      UnicodeSPrint(Number, sizeof(Number), Format[i + 1] == L'x' ? u"%x" : u"%d", Value);
      for (INT32 n = 0; Number[n] != 0 && o < Size - 1; n++) Out[o++] = Number[n];
      Used = TRUE;
      i++;
    } else {
      Out[o++] = Format[i];
    }
  }
  Out[o] = 0;
}

VOID PaintBar(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_VALUE_BAR_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  GUI_RECT Box = ClientBox(Window);
  GUI_RECT Filled = ValueBarFill(Data, &Box);
  FillRect(Pc, &Box, Data->Back);
  CHAR16 Text[FORMAT_CHARS * 2] = {};
  if (Window->Text != 0) {
    CHAR16 Format[FORMAT_CHARS];
    ResolveText(Window->Text, Format, FORMAT_CHARS);
    Format[FORMAT_CHARS - 1] = 0;
    FormatValue(Format, (INT32)(INT64)Window->Value, Text, FORMAT_CHARS * 2);
  }
  INT32 Size[2];
  MeasureInFont(Text, &Pc->Font, Size);
  const INT32 Tx = (Box.Right - Box.Left - Size[0]) / 2, Ty = (Box.Bottom - Box.Top - Size[1]) / 2;
  if (Text[0] != 0) {
    SetPaintFontColour(Pc, Data->Fill);
    DrawTextClipped(Pc, Tx, Ty, (GUI_TEXT_REF)(UINTN)Text, &Box);
  }
  if (Filled.Right > Filled.Left && Filled.Bottom > Filled.Top) {
    FillRect(Pc, &Filled, Data->Fill);
    if (Text[0] != 0) {
      SetPaintFontColour(Pc, Data->Back);
      DrawTextClipped(Pc, Tx, Ty, (GUI_TEXT_REF)(UINTN)Text, &Filled);
    } else {
      FrameRect(Pc, &Filled, Data->Frame);
    }
  }
  FrameRect(Pc, &Box, Data->Frame);
}

}  // namespace

GUI_RECT ValueBarFill(const GUI_VALUE_BAR_DATA *Data, const GUI_RECT *Box) {
  GUI_RECT Filled = *Box;
  const INT64 Range = (INT64)Data->Max - Data->Min;
  INT64 Part = Range > 0 ? (INT64)Data->Value - Data->Min : 0;
  if (Part < 0) Part = 0;
  if (Part > Range) Part = Range;
  if (Data->Vertical != 0) {
    Filled.Top = Range > 0 ? (INT32)(Box->Bottom - (INT64)(Box->Bottom - Box->Top) * Part / Range) : Box->Bottom;
  } else {
    Filled.Right = Range > 0 ? (INT32)(Box->Left + (INT64)(Box->Right - Box->Left) * Part / Range) : Box->Left;
  }
  return Filled;
}

UINT64 EFIAPI ValueBarProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_VALUE_BAR_DATA *Data = DataOf(Window);
  const INT64 P1 = (INT64)Message->Param1, P2 = (INT64)Message->Param2;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Window->Value = (UINT64)(INT64)Data->Value;
      Window->UserData = 0;
      break;
    case GUI_MSG_VALUE_CHANGED:
      Data->Value = (INT32)P1;
      if (Data->Value == Data->Max) SetWindowUserData(Window, 1);
      RedrawWindow(Window);
      break;
    case GUI_MSG_VALUE_BAR_STEP:
      if (InRange(Data, (INT64)Data->Value + Data->Step)) SetWindowValue(Window, (UINT64)((INT64)Data->Value + Data->Step));
      return AnswerWith(Message, 0);
    case GUI_MSG_VALUE_BAR_SET_VALUE:
      if (!InRange(Data, P1)) return AnswerWith(Message, EFI_INVALID_PARAMETER);
      SetWindowValue(Window, (UINT64)P1);
      return AnswerWith(Message, 0);
    case GUI_MSG_VALUE_BAR_SET_STEP:
      Data->Step = (INT32)P1;
      return AnswerWith(Message, 0);
    case GUI_MSG_VALUE_BAR_SET_RANGE:
      if (!(P1 < P2) || P1 < INT32_MIN || P2 > INT32_MAX) return AnswerWith(Message, EFI_INVALID_PARAMETER);
      Data->Min = (INT32)P1;
      Data->Max = (INT32)P2;
      if (!(Data->Value > Data->Min && Data->Value < Data->Max)) {
        Data->Value = Data->Min;
        Window->Value = (UINT64)(INT64)Data->Min;
      }
      RedrawWindow(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_VALUE_BAR_SET_COLOURS:
      if (Message->Param1 != 0) Data->Fill = (GUI_COLOUR)Message->Param1;
      if (Message->Param2 != 0) Data->Back = (GUI_COLOUR)Message->Param2;
      if (Message->Param3 != 0) Data->Frame = (GUI_COLOUR)Message->Param3;
      RedrawWindow(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      PaintBar(Message, Window, Data);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateValueBar(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height) {
  GUI_VALUE_BAR_DATA Data = {0, 0, 100, 1, ThemeColour(68), ThemeColour(67), ThemeColour(4), 0, {}};
  return CreateControl(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_VALUE_BAR, &Data,
                       sizeof(Data));
}

}  // namespace setup_gui
