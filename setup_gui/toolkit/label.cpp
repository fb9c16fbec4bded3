#include "toolkit/label.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/control_common.h"
#include "toolkit/image_draw.h"
#include "toolkit/message.h"
#include "toolkit/raster_window.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/text_helpers.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr UINT32 ALIGN_CENTRE_LEFT = 0x31;

GUI_LABEL_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_LABEL_DATA *)GetWindowClassData(Window, GUI_CLASS_LABEL);
}

VOID TakeText(GUI_WINDOW *Window, GUI_LABEL_DATA *Data, GUI_TEXT_REF Text) {
  if (Data->Text == nullptr) return;
  Data->Text[0] = 0;
  if (Text != 0) ResolveText(Text, Data->Text, GUI_LABEL_CHARS);
  Data->Text[GUI_LABEL_CHARS - 1] = 0;
  if (Data->WordWrap != 0) {
    WrapText(Data->Text, GUI_LABEL_CHARS, Window->Rect.Right - Window->Rect.Left, &Window->Font);
  }
}

VOID PaintLabel(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_LABEL_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const UINT32 State = WindowSkinState(Window);
  GUI_RECT Box = ClientBox(Window);
  const INT32 W = Box.Right - Box.Left, H = Box.Bottom - Box.Top;
  DrawSkinStretched(Pc, StateSkin(Window, State, GuiSkinBackground), &Box);
  const GUI_SKIN *Frame = StateSkin(Window, State, GuiSkinFrame);
  const INT32 FrameWidth = (INT32)(Frame->Param & 0xFF);
  if (FrameWidth != 0) {
    if (Data->FrameMode == 1) {
      GUI_RECT Bar = {Box.Left, Box.Bottom - FrameWidth, Box.Right, Box.Bottom};
      FillRect(Pc, &Bar, Frame->Colour);
    } else {
      DrawSkinFrame(Pc, Frame, &Box);
    }
  }
  INT32 X = ScaleX(2) + FrameWidth;
  const GUI_SKIN *Icon = StateSkin(Window, State, GuiSkinIcon);
  if (Icon->Image != nullptr) {
    const INT32 Iw = ScaleX(Icon->Image->Width), Ih = ScaleY(Icon->Image->Height);
    DrawImageScaled(Pc, Icon->Image, ScaleX(2), (H - Ih) / 2, Iw, Ih, GUI_ROP_BLEND);
    X += Iw + ScaleX(4);
  }
  if (Data->Text == nullptr || Data->Text[0] == 0) return;
  SetPaintFontColour(Pc, StateSkinColour(Window, State, GuiSkinText));
  INT32 Size[2];
  MeasureInFont(Data->Text, &Pc->Font, Size);
  const UINT32 Horizontal = Data->Align & 0xF, Vertical = Data->Align & 0xF0;
  const INT32 Tx = Horizontal == 1 ? X : Horizontal == 2 ? W - Size[0] : (W - Size[0]) / 2;
  const INT32 Ty = Vertical == 0x10 ? 0 : Vertical == 0x20 ? H - Size[1] : (H - Size[1]) / 2;
  DrawText(Pc, Tx, Ty, Data->Text);
}

}  // namespace

UINT64 EFIAPI LabelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_LABEL_DATA *Data = DataOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      SetSkinThemeColour(Window, GUI_SKIN_STATE_ALL, GuiSkinText, 98);
      break;
    case GUI_MSG_DESTROY:
      FreeAndClear((VOID **)&Data->Text);
      break;
    case GUI_MSG_SET_TEXT:
      TakeText(Window, Data, Message->Param1);
      RedrawWindow(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_GET_TEXT:
      if (Data->Text != nullptr && Message->Param1 != 0 && (INT64)Message->Param2 > 0) {
        CHAR16 *Out = (CHAR16 *)(UINTN)Message->Param1;
        INT32 i = 0;
        for (; i < (INT32)Message->Param2 - 1 && Data->Text[i] != 0; i++) Out[i] = Data->Text[i];
        Out[i] = 0;
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_SET_TEXT_ALIGN:
      Data->Align = (UINT32)Message->Param1;
      Data->WordWrap = Message->Param3 != 0 ? 1 : 0;
      RedrawWindow(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_SET_FRAME:
      Data->FrameMode = (UINT32)Message->Param4;
      SetSkinFrame(Window, Message->Param1 <= GUI_SKIN_STATE_ALL ? (UINT32)Message->Param1 : GUI_SKIN_STATE_ALL,
                   (GUI_COLOUR)Message->Param3, (UINT32)(Message->Param2 & 0xFF));
      RedrawWindow(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      PaintLabel(Message, Window, Data);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateLabel(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                               INT32 Height, GUI_TEXT_REF Text) {
  GUI_LABEL_DATA Data = {ALIGN_CENTRE_LEFT, 0, nullptr, 0, {}};
  if (EFI_ERROR(AllocateZeroed((VOID **)&Data.Text, GUI_LABEL_CHARS * sizeof(CHAR16)))) return nullptr;
  GUI_WINDOW *Label = CreateControl(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_LABEL,
                                    &Data, sizeof(Data));
  if (Label == nullptr) {
    FreeAndClear((VOID **)&Data.Text);
    return nullptr;
  }
  GUI_LABEL_DATA *Own = DataOf(Label);
  TakeText(Label, Own, Text);
  if (Height == 0) {
    INT32 Size[2];
    MeasureInFont(Own->Text[0] != 0 ? Own->Text : u"W", &Label->Font, Size);
    INT32 NewSize[2] = {Width, Size[1] + ScaleY(4)};
    SetWindowPos(Label, nullptr, nullptr, NewSize);
  }
  return Label;
}

}  // namespace setup_gui
