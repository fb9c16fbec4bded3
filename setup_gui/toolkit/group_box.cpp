#include "toolkit/group_box.h"

#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/control_common.h"
#include "toolkit/message.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

GUI_GROUP_BOX_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_GROUP_BOX_DATA *)GetWindowClassData(Window, GUI_CLASS_GROUP_BOX);
}

INT32 Width(const GUI_WINDOW *W) { return W->Rect.Right - W->Rect.Left; }
INT32 Height(const GUI_WINDOW *W) { return W->Rect.Bottom - W->Rect.Top; }
INT32 Max(INT32 A, INT32 B) { return A > B ? A : B; }

VOID Resize(GUI_WINDOW *Window, INT32 W, INT32 H) {
  INT32 Size[2] = {W, H};
  SetWindowPos(Window, nullptr, nullptr, Size);
}

VOID Place(GUI_WINDOW *Window, INT32 X, INT32 Y) {
  INT32 Position[2] = {X, Y};
  SetWindowPos(Window, nullptr, Position, nullptr);
}

INT32 CaptionHeight(GUI_GROUP_BOX_DATA *Data) {
  INT32 Size[2];
  MeasureInFont(Data->Caption[0] != 0 ? Data->Caption : u"W", &Data->CaptionFont, Size);
  return Size[1];
}

VOID AddChild(GUI_WINDOW *Group, GUI_GROUP_BOX_DATA *Data, GUI_TEXT_REF Caption, GUI_WINDOW *Child) {
  if (Data->Items == nullptr || Data->Count >= (INT32)GUI_GROUP_BOX_MAX_ITEMS || !IsWindowAlive(Child)) return;
  GUI_GROUP_BOX_ITEM *Item = &Data->Items[Data->Count];
  Item->Caption[0] = 0;
  if (Caption != 0) ResolveText(Caption, Item->Caption, 32);
  Item->Caption[31] = 0;
  Item->Child = Child;
  const INT32 Gw = Width(Group), Gh = Height(Group), Cw = Width(Child), Ch = Height(Child);
  switch (Data->Layout) {
    case 0:
      Place(Child, Data->CaptionWidth, Gh);
      Resize(Group, Max(Gw, Data->CaptionWidth + Cw + 4), Gh + Ch + 4);
      break;
    case 1: {
      const INT32 X = Data->Count == 0 ? 4 : Data->Items[Data->Count - 1].Child->Rect.Right + 4;
      Place(Child, X, Data->CaptionWidth);
      Resize(Group, Gw + Cw + 4, Max(Gh, Data->CaptionWidth + Ch + 4));
      break;
    }
    default: {
      INT32 Size[2];
      MeasureInFont(Item->Caption[0] != 0 ? Item->Caption : u"W", &Group->Font, Size);
      Place(Child, 8, Gh + Size[1] + 4);
      Resize(Group, Max(Gw, Cw + 16), Gh + Size[1] + Ch + 8);
      break;
    }
  }
  Data->Count++;
}

VOID PaintGroup(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_GROUP_BOX_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  GUI_RECT Box = ClientBox(Window);
  if (Data->Top != Data->Bottom) {
    GradientFillRect(Pc, &Box, Data->Top, Data->Bottom, GUI_GRADIENT_VERTICAL);
  } else if (Data->Top != 0) {
    FillRect(Pc, &Box, Data->Top);
  }
  GUI_FONT WindowFont = Pc->Font;
  Pc->Font = Data->CaptionFont;
  DrawText(Pc, 4, 4, Data->Caption);
  Pc->Font = WindowFont;
  for (INT32 i = 0; Data->Items != nullptr && i < Data->Count; i++) {
    const GUI_GROUP_BOX_ITEM *Item = &Data->Items[i];
    if (!IsWindowAlive(Item->Child) || Item->Caption[0] == 0) continue;
    INT32 Size[2];
    MeasureInFont(Item->Caption, &Pc->Font, Size);
    const GUI_RECT &R = Item->Child->Rect;
    if (Data->Layout == 0) {
      DrawText(Pc, 16, R.Top + (R.Bottom - R.Top - Size[1]) / 2, Item->Caption);
    } else {
      DrawText(Pc, R.Left, R.Top - Size[1], Item->Caption);
    }
  }
}

}  // namespace

UINT64 EFIAPI GroupBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_GROUP_BOX_DATA *Data = DataOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      AllocateZeroed((VOID **)&Data->Items, GUI_GROUP_BOX_MAX_ITEMS * sizeof(GUI_GROUP_BOX_ITEM));
      Data->CaptionFont = MakeFont(24, 0xFFFFFFFF);
      if (Data->Layout == 0) {
        Resize(Window, Width(Window), CaptionHeight(Data) + 20);
      } else {
        if (Data->Layout == 1) {
          INT32 Size[2];
          MeasureInFont(u"W", &Window->Font, Size);
          Data->CaptionWidth = CaptionHeight(Data) + 20 + Size[1] + 4;
        }
        Resize(Window, 4, Height(Window));
      }
      SendMessage(Window, GUI_MSG_GROUP_SET_COLOURS, 0, 0);
      break;
    case GUI_MSG_DESTROY:
      FreeAndClear((VOID **)&Data->Items);
      break;
    case GUI_MSG_GROUP_ADD_CHILD:
      AddChild(Window, Data, Message->Param1, (GUI_WINDOW *)(UINTN)Message->Param2);
      return AnswerWith(Message, 0);
    case GUI_MSG_GROUP_SET_COLOURS:
      Data->Top = Message->Param1 != 0 ? (GUI_COLOUR)Message->Param1 : ThemeColour(26);
      Data->Bottom = Message->Param2 != 0 ? (GUI_COLOUR)Message->Param2 : ThemeColour(26);
      RedrawWindow(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_GROUP_SET_CAPTION_FONT:
      Data->CaptionFont = MakeFont((INT32)Message->Param1, (GUI_COLOUR)Message->Param2);
      return AnswerWith(Message, 0);
    case GUI_MSG_SIZED:
      if (Data->Layout == 2 && Data->Items != nullptr) {
        for (INT32 i = 0; i < Data->Count; i++) {
          GUI_WINDOW *Child = Data->Items[i].Child;
          if (IsWindowAlive(Child)) Resize(Child, Width(Window) - 16, Height(Child));
        }
      }
      break;
    case GUI_MSG_COMMAND: case GUI_MSG_CHILD_VALUE_CHANGED: case GUI_MSG_CHILD_ENTER: case GUI_MSG_CLOSE_REQUEST:
    case GUI_MSG_CHILD_KEY: case GUI_MSG_LIST_SEL_CHANGED: case GUI_MSG_LIST_QUERY_ITEM_FLAGS:
    case GUI_MSG_LIST_ITEM_FLAGS_CHANGED: case GUI_MSG_LIST_ITEM_CHOSEN:
      return ForwardToParent(Window, Message, FALSE);
    case GUI_MSG_PAINT:
      PaintGroup(Message, Window, Data);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateGroupBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height, INT32 CaptionWidth, GUI_TEXT_REF Caption, UINT32 Layout) {
  GUI_GROUP_BOX_DATA Data = {};
  Data.CaptionWidth = CaptionWidth;
  Data.Layout = Layout;
  if (Caption != 0) ResolveText(Caption, Data.Caption, 32);
  Data.Caption[31] = 0;
  return CreateControl(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_GROUP_BOX, &Data,
                       sizeof(Data));
}

}  // namespace setup_gui
