/*
 * Draws and runs two controls that keep their state in the window value, 0 or 1. The radio
 * button's class derives from the check box, so its procedure handles what differs and passes the
 * rest up. Clicks and keys only change the value; the value-changed message that follows redraws
 * the window and, for a radio, brings the checked flag into step. Clearing the other radios of a
 * group is not done here.
 */
#include "toolkit/check_box.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/button.h"
#include "toolkit/control_common.h"
#include "toolkit/message.h"
#include "toolkit/image_draw.h"
#include "toolkit/raster_window.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr UINT32 SHIFT_KEYS = 3;  // the two shift bits of the key's shift state

// The key is in the low 32 bits of Param1. Shift may be held, other modifiers may not: a shift
// state of 2 leaves 0 after the mask and passes, 4 stays and fails.
BOOLEAN IsToggleKey(const GUI_MESSAGE *Message) {
  const UINT32 Ch = (UINT32)(Message->Param1 & 0xFFFFFFFF);
  return (Ch == GUI_KEY_ENTER || Ch == GUI_KEY_SPACE) && (Message->Param2 & ~(UINT64)SHIFT_KEYS) == 0;
}

VOID PaintCheckBox(GUI_MESSAGE *Message, GUI_WINDOW *Window) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const INT32 H = Window->Rect.Bottom - Window->Rect.Top;
  const INT32 Side = ScaleY(16);
  const INT32 Left = ScaleX(4);
  const GUI_COLOUR Colour = StateSkinColour(Window, WindowSkinState(Window), GuiSkinText);
  // The square is centred in the height: with H 32 and Side 16 it runs from 8 to 24.
  GUI_RECT Box = {Left, (H - Side) / 2, Left + Side, (H - Side) / 2 + Side};
  FrameRect(Pc, &Box, Colour);
  // The mark is two diagonals, kept inside the frame lines by the insets.
  if (GetWindowValue(Window) != 0) {
    DrawLine(Pc, Box.Left + 1, Box.Top + 1, Box.Right - 2, Box.Bottom - 2, Colour);
    DrawLine(Pc, Box.Right - 2, Box.Top + 1, Box.Left + 1, Box.Bottom - 2, Colour);
  }
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  ButtonText(Window, Text, GUI_TEXT_RESOLVE_CHARS);
  SetPaintFontColour(Pc, Colour);
  INT32 Size[2];
  MeasureInFont(Text, &Pc->Font, Size);
  DrawText(Pc, Left + Side - 1 + ScaleX(8), (H - Size[1]) / 2, Text);
}

VOID PaintRadioButton(GUI_MESSAGE *Message, GUI_WINDOW *Window) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const GUI_BUTTON_DATA *Button = (const GUI_BUTTON_DATA *)GetWindowClassData(Window, GUI_CLASS_BUTTON);
  const UINT32 State = WindowSkinState(Window);
  const INT32 H = Window->Rect.Bottom - Window->Rect.Top;
  const GUI_SKIN *Icon = StateSkin(Window, State, GuiSkinIcon);
  INT32 IconWidth = 0;
  if (Icon->Image != nullptr) {
    // A size stored in the button data wins and is used as it is; 0 falls back to the image's own
    // size, scaled. Width and height are decided separately.
    IconWidth = Button->IconWidth != 0 ? Button->IconWidth : ScaleX(Icon->Image->Width);
    const INT32 IconHeight = Button->IconHeight != 0 ? Button->IconHeight : ScaleY(Icon->Image->Height);
    DrawImageScaled(Pc, Icon->Image, 0, (H - IconHeight) / 2, IconWidth, IconHeight, GUI_ROP_BLEND);
  }
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  ButtonText(Window, Text, GUI_TEXT_RESOLVE_CHARS);
  SetPaintFontColour(Pc, StateSkinColour(Window, State, GuiSkinText));
  INT32 Size[2];
  MeasureInFont(Text, &Pc->Font, Size);
  DrawText(Pc, IconWidth + ScaleX(8), (H - Size[1]) / 2, Text);
  // The frame comes last so that it lies over the icon and the text. At creation the radio gives
  // one to the checked state.
  GUI_RECT Box = ClientBox(Window);
  const GUI_SKIN *Frame = StateSkin(Window, State, GuiSkinFrame);
  if (Frame->Param != 0) DrawSkinEdge(Pc, Frame, &Box, 0);
}

}  // namespace

// Only painting and the toggle keys are answered here. The other messages go on to the parent
// class even after they were acted on, so the button base sees them too.
UINT64 EFIAPI CheckBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      const GUI_CHECK_BOX_DATA *Data = (const GUI_CHECK_BOX_DATA *)GetWindowClassData(Window, GUI_CLASS_CHECK_BOX);
      // Any non-zero start value becomes 1. It is stored straight into the field and not through
      // SetWindowValue.
      Window->Value = Data->InitialChecked != 0 ? 1 : 0;
      // The entries for all states come first and the single states then replace theirs; in the
      // other order the general ones would cover them.
      SetSkinThemeColour(Window, GUI_SKIN_STATE_ALL, GuiSkinText, 98);
      SetSkinImage(Window, GUI_SKIN_STATE_ALL, GuiSkinIcon, 829);
      SetSkinThemeColour(Window, GUI_STATE_DISABLED, GuiSkinText, 8);
      SetSkinThemeColour(Window, GUI_STATE_CHECKED, GuiSkinText, 25);
      SetSkinThemeColour(Window, GUI_STATE_HOVER, GuiSkinText, 25);
      SetSkinThemeColour(Window, GUI_STATE_FOCUSED, GuiSkinText, 25);
      SetSkinImage(Window, GUI_STATE_DISABLED, GuiSkinIcon, 828);
      SetSkinImage(Window, GUI_STATE_CHECKED, GuiSkinIcon, 830);
      break;
    }
    case GUI_MSG_PAINT:
      // A class derived from the check box gets the check box look unless it is a radio button,
      // which paints itself in RadioButtonProc.
      if (Window->ClassId == GUI_CLASS_CHECK_BOX || !IsWindowOfClass(Window, GUI_CLASS_RADIO_BUTTON)) {
        PaintCheckBox(Message, Window);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_BUTTON1_UP:
      if ((Window->Flags & GUI_WINDOW_FLAG_DISABLED) == 0) {
        SetWindowValue(Window, GetWindowValue(Window) != 0 ? 0 : 1);
      }
      break;
    case GUI_MSG_KEY:
      if (IsToggleKey(Message)) {
        SetWindowValue(Window, GetWindowValue(Window) != 0 ? 0 : 1);
        // Answered, so the key does not travel on to the button base after the toggle.
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_VALUE_CHANGED:
      RedrawWindow(Window);
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

UINT64 EFIAPI RadioButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_BUTTON_DATA *Button = (GUI_BUTTON_DATA *)GetWindowClassData(Window, GUI_CLASS_BUTTON);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      // The check box's creation first, then the radio's own skins over it.
      CallParentClass(GUI_CLASS_RADIO_BUTTON, Message);
      SetSkinImage(Window, GUI_SKIN_STATE_ALL, GuiSkinIcon, 828);
      SetSkinImage(Window, GUI_STATE_CHECKED, GuiSkinIcon, 829);
      SetSkinFrame(Window, GUI_STATE_CHECKED, ThemeColour(25), (UINT32)ScaleY(3));
      // The start value was stored directly in the field, so the flag is set by hand here; later
      // changes set it in the value-changed case.
      if (Window->Value != 0) Window->Flags |= GUI_WINDOW_FLAG_CHECKED;
      // The parent class has already run through CallParentClass. Passing the message on would run
      // its creation a second time.
      return Message->Result;
    case GUI_MSG_PAINT:
      PaintRadioButton(Message, Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_VALUE_CHANGED:
      // The flag follows the value, then the message goes on to the check box, which redraws.
      if (Message->Param1 != 0) Window->Flags |= GUI_WINDOW_FLAG_CHECKED;
      else Window->Flags &= ~GUI_WINDOW_FLAG_CHECKED;
      break;
    case GUI_MSG_KEY:
      if (IsToggleKey(Message)) {
        // A key can select but never clear: on a selected radio nothing changes, though the key
        // still counts as used.
        if (GetWindowValue(Window) == 0) SetWindowValue(Window, 1);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_BUTTON1_UP:
      // Posted and not sent, because it must arrive after the toggle further up the chain. A radio
      // at 1 is toggled to 0 and the key sets it to 1; one at 0 is toggled to 1 and the key finds
      // nothing to do.
      if ((Window->Flags & GUI_WINDOW_FLAG_DISABLED) == 0) {
        // The check box toggles; the posted Enter then selects again a radio that the
        // toggle cleared, so a click always ends selected.
        PostMessage(Window, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
      }
      break;
    case GUI_MSG_RADIO_REFRESH:
      // Sizes for PaintRadioButton; 0 in either returns that side to the image's scaled size.
      Button->IconWidth = (INT32)Message->Param1;
      Button->IconHeight = (INT32)Message->Param2;
      RedrawWindow(Window);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateCheckBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height, GUI_TEXT_REF Text, BOOLEAN Checked) {
  GUI_CHECK_BOX_DATA Data = {(UINT8)(Checked ? 1 : 0)};
  return CreateControl(Id, Parent, X, Y, Width, Height, Text, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                       GUI_CLASS_CHECK_BOX, &Data, sizeof(Data));
}

GUI_WINDOW *EFIAPI CreateRadioButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                     INT32 Height, GUI_TEXT_REF Text, BOOLEAN Selected) {
  GUI_CHECK_BOX_DATA Data = {(UINT8)(Selected ? 1 : 0)};
  // The data is the check box's record, which CheckBoxProc reads at creation, so that class is
  // named besides the radio's own.
  return CreateControl(Id, Parent, X, Y, Width, Height, Text, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                       GUI_CLASS_RADIO_BUTTON, &Data, sizeof(Data), GUI_CLASS_CHECK_BOX);
}

}  // namespace setup_gui
