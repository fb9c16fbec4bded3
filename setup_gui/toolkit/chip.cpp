// The close box (an X in its parent's text colour) and the text chip (GUI_CLASS_CHIP) that
// carries one: a filled, framed text whose close box tells the parent it was closed.
#include "library/debug.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/button.h"
#include "toolkit/control_common.h"
#include "toolkit/image_draw.h"
#include "toolkit/message.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace {

constexpr INT32 CLOSE_BOX_X = 10;
constexpr INT32 CLOSE_BOX_Y = 10;
constexpr INT32 CLOSE_BOX_SIDE = 12;
// The close box ends at 10 + 12 = 22, and a gap of 10, equal to its left margin, follows.
constexpr INT32 TEXT_AFTER_CLOSE_BOX = 32;
constexpr UINT32 CHIP_TEXT_COLOUR = 0;
constexpr UINT32 CHIP_FILL_COLOUR = 42;
constexpr UINT32 CHIP_HOT_FILL_COLOUR = 14;
constexpr UINT32 CHIP_FOCUS_FRAME_COLOUR = 15;

// The parent's text skin colour that matches the box's own state.
GUI_COLOUR CloseBoxColour(GUI_WINDOW *Box) {
  GUI_WINDOW *Parent = Box->Parent;
  if (Parent == nullptr) return 0;
  // The parent's own state is the default. The box's flags override it, pressed before hover,
  // since a box under a held button can carry both.
  UINT32 State = WindowSkinState(Parent);
  if ((Box->Flags & GUI_WINDOW_FLAG_PRESSED) != 0) {
    State = GUI_STATE_PRESSED;
  } else if ((Box->Flags & GUI_WINDOW_FLAG_HOVER) != 0) {
    State = GUI_STATE_HOVER;
  }
  return StateSkinColour(Parent, State, GuiSkinText);
}

VOID CreateChipParts(GUI_WINDOW *Chip) {
  // A failure is only logged: the chip still works as a plain text, and PaintChip centres it when
  // it finds no box.
  if (CreateWindow(GUI_CHIP_CLOSE_BOX_ID, Chip, CLOSE_BOX_X, CLOSE_BOX_Y, CLOSE_BOX_SIDE, CLOSE_BOX_SIDE, 0,
                   GUI_WINDOW_FLAG_VISIBLE, gCloseBoxClassId, nullptr) == nullptr) {
    DEBUG((DEBUG_ERROR, "chip 0x%x: close box not created\n", Chip->Id));
  }
  // The general colours first, then the hover and focus ones that replace them.
  SetSkinThemeColour(Chip, GUI_SKIN_STATE_ALL, GuiSkinText, CHIP_TEXT_COLOUR);
  SetSkinThemeColour(Chip, GUI_SKIN_STATE_ALL, GuiSkinBackground, CHIP_FILL_COLOUR);
  SetSkinThemeColour(Chip, GUI_STATE_HOVER, GuiSkinBackground, CHIP_HOT_FILL_COLOUR);
  SetSkinThemeColour(Chip, GUI_STATE_FOCUSED, GuiSkinBackground, CHIP_HOT_FILL_COLOUR);
  SetSkinFrame(Chip, GUI_STATE_FOCUSED, ThemeColour(CHIP_FOCUS_FRAME_COLOUR), 1);
}

VOID PaintChip(GUI_MESSAGE *Message, GUI_WINDOW *Chip) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const UINT32 State = WindowSkinState(Chip);
  GUI_RECT Client = ClientBox(Chip);
  DrawSkinStretched(Pc, StateSkin(Chip, State, GuiSkinBackground), &Client);
  DrawSkinFrame(Pc, StateSkin(Chip, State, GuiSkinFrame), &Client);
  const GUI_SKIN *TextSkin = StateSkin(Chip, State, GuiSkinText);
  Pc->Font.FillImage = TextSkin->Image;
  Pc->Font.Colour = TextSkin->Colour;
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  ButtonText(Chip, Text, GUI_TEXT_RESOLVE_CHARS);
  INT32 Size[2] = {0, 0};
  // An empty text leaves just the fill and the frame, which are already drawn.
  if (Text[0] == 0) return;
  MeasureText(Pc, Text, Size);
  GUI_WINDOW *Box = FindChild(Chip, GUI_CHIP_CLOSE_BOX_ID);
  const BOOLEAN BoxShown = Box != nullptr && (Box->Flags & GUI_WINDOW_FLAG_VISIBLE) != 0;
  // With a client width of 200 and a text width of 80, the text starts at 60 when centred and at
  // 32 beside a visible close box.
  const INT32 X = BoxShown ? TEXT_AFTER_CLOSE_BOX : (Client.Right - Size[0]) / 2;
  DrawText(Pc, X, (Client.Bottom - Size[1]) / 2, Text);
}

}  // namespace

UINT64 EFIAPI CloseBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  // The box only paints itself. Its clicks are handled further up the class chain and reach the
  // chip as a command that carries the box's id.
  if (Window == nullptr || Message->Message != GUI_MSG_PAINT) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  PAINT_SCOPE Paint(Message);
  if (Paint) {
    const GUI_RECT Box = ClientBox(Window);
    const GUI_COLOUR Colour = CloseBoxColour(Window);
    DrawLine(Paint.Get(), Box.Left, Box.Top, Box.Right, Box.Bottom, Colour);
    DrawLine(Paint.Get(), Box.Left, Box.Bottom, Box.Right, Box.Top, Colour);
  }
  // Answered even when there was nothing to paint on, so no parent class paints over the cross.
  return AnswerWith(Message, 0);
}

UINT64 EFIAPI ChipProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CreateChipParts(Window);
      break;
    case GUI_MSG_PAINT:
      PaintChip(Message, Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_COMMAND:
      // The box's command is turned into one from the chip: the parent gets the chip's id with
      // GUI_CHIP_CLOSED. The chip neither hides nor destroys itself; that is left to the parent,
      // which gets the posted message after this call has ended.
      if (Message->Param1 == GUI_CHIP_CLOSE_BOX_ID) {
        if (Window->Parent != nullptr) PostMessage(Window->Parent, GUI_MSG_COMMAND, Window->Id, GUI_CHIP_CLOSED);
        return AnswerWith(Message, 0);
      }
      break;
    // For a chip this message shows or hides the close box: Param1 0 hides it, and the next paint
    // then centres the text. It still goes on to the parent class.
    case GUI_MSG_SET_DBLCLK_MODE: {
      GUI_WINDOW *Box = FindChild(Window, GUI_CHIP_CLOSE_BOX_ID);
      if (Box != nullptr) ShowWindow(Box, Message->Param1 != 0);
      break;
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

}  // namespace setup_gui
