#include "toolkit/image_button.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_ref.h"
#include "toolkit/message.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr INT32 CURSOR_ARROW = 0;
constexpr INT32 CURSOR_HAND = 1;
constexpr INT32 FOCUS_FRAME_WIDTH = 2;

GUI_IMAGE_BUTTON_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_IMAGE_BUTTON_DATA *)GetWindowClassData(Window, GUI_CLASS_IMAGE_BUTTON);
}

VOID PaintImageButton(GUI_MESSAGE *Message, GUI_WINDOW *Window) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const UINT32 State = WindowSkinState(Window);
  GUI_RECT Box = ClientBox(Window);
  const GUI_SKIN *Icon = StateSkin(Window, State, GuiSkinIcon);
  if (Icon->Image != nullptr) {
    const UINT32 Flags = Window->Flags;
    const GUI_ROP Shade = (Flags & GUI_WINDOW_FLAG_PRESSED) != 0   ? GUI_ROP_DARKEN_32
                          : (Flags & GUI_WINDOW_FLAG_FOCUSED) != 0 ? GUI_ROP_LIGHTEN_64
                          : (Flags & GUI_WINDOW_FLAG_HOVER) != 0   ? GUI_ROP_LIGHTEN_32
                                                                   : GUI_ROP_COPY;
    if (Shade != GUI_ROP_COPY) ShadeRect(Pc, &Box, Shade);
    DrawImage(Pc, Icon->Image, (Box.Right - Icon->Image->Width) / 2, (Box.Bottom - Icon->Image->Height) / 2, GUI_ROP_BLEND);
    return;
  }
  FillRect(Pc, &Box, Icon->Colour);
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  WindowTextOf(Window, Text, GUI_TEXT_RESOLVE_CHARS);
  INT32 Size[2];
  MeasureInFont(Text, &Pc->Font, Size);
  const GUI_COLOUR TextColour = StateSkinColour(Window, State, GuiSkinText);
  SetPaintFontColour(Pc, TextColour);
  DrawText(Pc, (Box.Right - Size[0]) / 2, (Box.Bottom - Size[1]) / 2, Text);
  // Without an image to lighten, the focus shows as a frame in the text's colour.
  if ((Window->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0) {
    for (INT32 Inset = 0; Inset < FOCUS_FRAME_WIDTH; Inset++) {
      GUI_RECT Frame = {Box.Left + Inset, Box.Top + Inset, Box.Right - Inset, Box.Bottom - Inset};
      FrameRect(Pc, &Frame, TextColour);
    }
  }
}

}  // namespace

UINT64 EFIAPI ImageButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_IMAGE_BUTTON_DATA *Data = DataOf(Window);
  const INT32 X = (INT32)Message->Param1, Y = (INT32)Message->Param2;
  switch (Message->Message) {
    case GUI_MSG_PAINT:
      PaintImageButton(Message, Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_IMAGE_BUTTON_SET_TAG:
      Data->Tag = (UINT32)Message->Param1;
      return AnswerWith(Message, 0);
    case GUI_MSG_IMAGE_BUTTON_SET_FIXED:
      Data->Fixed = (UINT32)Message->Param1;
      return AnswerWith(Message, 0);
    case GUI_MSG_BUTTON1_DOWN:
      if (Data->Fixed == 0) {
        Data->SavedCapture = SetCapture(Window);
        Data->GrabX = X;
        Data->GrabY = Y;
        Data->Dragging = 1;
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_MOUSE_MOVE:
      if (Data->Dragging != 0) {
        MoveWindowImmediate(Window, Window->Rect.Left + X - Data->GrabX, Window->Rect.Top + Y - Data->GrabY);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_BUTTON1_UP:
      if (Data->Dragging != 0) {
        SetCapture(IsWindowAlive(Data->SavedCapture) ? Data->SavedCapture : nullptr);
        Data->SavedCapture = nullptr;
        Data->Dragging = 0;
        return AnswerWith(Message, 0);  // a drag is no click
      }
      if (Data->Fixed != 0) NotifyParent(Window, GUI_MSG_COMMAND);
      return AnswerWith(Message, 0);
    case GUI_MSG_BUTTON1_DBLCLK:
      NotifyParent(Window, GUI_MSG_COMMAND_DBLCLK);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY: {
      // A fixed button takes Enter and Space as its click (the focus can reach it by Tab).
      const UINT32 Key = (UINT32)Message->Param1;
      if (Data->Fixed != 0 && (Key == GUI_KEY_ENTER || Key == GUI_KEY_SPACE)) {
        NotifyParent(Window, GUI_MSG_COMMAND);
        return AnswerWith(Message, 0);
      }
      break;
    }
    case GUI_MSG_MOUSE_ENTER:
      SetCursorShape(CURSOR_HAND);
      break;
    case GUI_MSG_FOCUS_CHANGED:
    case GUI_MSG_STATE_CHANGED:
      InvalidateRect(Window, nullptr, FALSE);
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

UINT64 EFIAPI HoverImageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      GUI_RECT Box = ClientBox(Window);
      if (Paint) DrawSkinStretched(Paint.Get(), StateSkin(Window, WindowSkinState(Window), GuiSkinBackground), &Box);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_MOUSE_ENTER:
      SetCursorShape(CURSOR_ARROW);
      NotifyParent(Window, GUI_MSG_CHILD_HOVER_ENTER);
      break;
    case GUI_MSG_MOUSE_LEAVE:
      NotifyParent(Window, GUI_MSG_CHILD_HOVER_LEAVE);
      break;
    case GUI_MSG_STATE_CHANGED:
      InvalidateRect(Window, nullptr, FALSE);
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateImageButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                     INT32 Height, UINT32 ImageId, GUI_TEXT_REF Text) {
  GUI_WINDOW *Button = CreateWindow(Id, Parent, X, Y, Width, Height, Text,
                                    GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_IMAGE_BUTTON, nullptr);
  if (Button == nullptr) return nullptr;
  SetSkinImage(Button, GUI_SKIN_STATE_ALL, GuiSkinIcon, ImageId);
  SetSkinThemeColour(Button, GUI_SKIN_STATE_ALL, GuiSkinText, 98);
  return Button;
}

GUI_WINDOW *EFIAPI CreateHoverImage(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                    INT32 Height, UINT64 ImageRef) {
  GUI_IMAGE *Image = ResolveImageRef(ImageRef);
  if (Width == 0 && Height == 0 && Image != nullptr) {
    Width = ScaleX(Image->Width);
    Height = ScaleY(Image->Height);
  }
  GUI_WINDOW *Window = CreateWindow(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_HOVER_IMAGE,
                                    nullptr);
  if (Window == nullptr) return nullptr;
  GUI_STATE_SKINS Skins = {GUI_SKIN_KEEP, InternSkin(Image, 0, 0), GUI_SKIN_KEEP, GUI_SKIN_KEEP};
  SetStateSkins(Window, GUI_SKIN_STATE_ALL, &Skins);
  return Window;
}

}  // namespace setup_gui
