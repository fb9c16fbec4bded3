/*
 * Keeps a set of radio buttons as child windows, lets one be selected and arranges them in rows.
 * Buttons have consecutive ids from GUI_RADIO_BUTTON_ID_BASE; the group's UserData counts them and
 * its Value holds the selected index. A selection is made by switching a button on: its change
 * notification then updates Value and switches the others off. Changes that affect size post
 * GUI_MSG_RADIO_RELAYOUT, which marks the layout as pending, and the next idle message does the
 * work once for several changes.
 */
#include "toolkit/radio_group.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/check_box.h"
#include "toolkit/control_common.h"
#include "toolkit/message.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

GUI_RADIO_GROUP_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_RADIO_GROUP_DATA *)GetWindowClassData(Window, GUI_CLASS_RADIO_GROUP);
}

INT32 ButtonCount(GUI_WINDOW *Group) { return (INT32)Group->UserData; }

GUI_WINDOW *ButtonAt(GUI_WINDOW *Group, INT32 Index) {
  return FindChild(Group, GUI_RADIO_BUTTON_ID_BASE + (UINT32)Index);
}

BOOLEAN IsButtonId(GUI_WINDOW *Group, UINT64 Id) {
  return Id >= GUI_RADIO_BUTTON_ID_BASE && Id < GUI_RADIO_BUTTON_ID_BASE + (UINT64)ButtonCount(Group);
}

// Offers the image to the button as a message first, and writes the icon skin directly only if the
// button did not handle it.
VOID SetIconSkin(GUI_WINDOW *Button, UINT32 State, UINT32 ImageId) {
  GUI_MESSAGE Record = {Button, GUI_MSG_SET_ICON_IMAGE, State, ImageId};
  SendMessageRecord(&Record);
  if (!IsMessageHandled(&Record)) SetSkinImage(Button, State, GuiSkinIcon, ImageId);
}

}  // namespace

// Works in two passes. The first gives each button its natural size and finds the largest width
// and height; the second places the buttons using those maxima. Bit 0 of LayoutFlags lets buttons
// keep their own widths, and bit 1 stretches them to the group's height.
VOID LayOutRadioGroup(GUI_WINDOW *Group) {
  GUI_RADIO_GROUP_DATA *Data = DataOf(Group);
  const INT32 W = Group->Rect.Right - Group->Rect.Left;
  const INT32 H = Group->Rect.Bottom - Group->Rect.Top;
  const INT32 Count = ButtonCount(Group);
  GUI_FONT Font = MakeFont(ScaleY(24), 0xFFFFFFFF);
  INT32 WMax = 0, HMax = 0;
  const GUI_BUTTON_DATA *LastIcon = nullptr;
  for (INT32 i = 0; i < Count; i++) {
    GUI_WINDOW *Button = ButtonAt(Group, i);
    if (Button == nullptr) continue;
    CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
    WindowTextOf(Button, Text, GUI_TEXT_RESOLVE_CHARS);
    INT32 Size[2];
    MeasureInFont(Text, &Font, Size);
    INT32 ItemW = Size[0], ItemH = Size[1];
    const GUI_SKIN *Icon = StateSkin(Button, GUI_STATE_NORMAL, GuiSkinIcon);
    const GUI_BUTTON_DATA *Bd = (const GUI_BUTTON_DATA *)GetWindowClassData(Button, GUI_CLASS_BUTTON);
    if (Icon->Image != nullptr) {
      // A size set on the button is used as it stands; otherwise the image's own size is scaled to
      // the screen.
      const INT32 Iw = Bd->IconWidth != 0 ? Bd->IconWidth : ScaleX(Icon->Image->Width);
      const INT32 Ih = Bd->IconHeight != 0 ? Bd->IconHeight : ScaleY(Icon->Image->Height);
      // At a scale of 1, an icon 20 wide with a text 50 wide gives 20 + 8 + 50 = 78.
      ItemW = Iw + ScaleX(8) + Size[0];
      ItemH = Ih > Size[1] ? Ih : Size[1];
      LastIcon = Bd;
    }
    if ((Data->LayoutFlags & 1) != 0) ItemW += ScaleX(12);
    if ((Data->LayoutFlags & 2) != 0 && ItemH < H) ItemH = H;
    INT32 NewSize[2] = {ItemW, ItemH};
    SetWindowPos(Button, nullptr, nullptr, NewSize);
    if (ItemW > WMax) WMax = ItemW;
    if (ItemH > HMax) HMax = ItemH;
  }
  // The last button that has an icon decides the gaps for the whole group: scaled if it has an
  // explicit icon size, plain pixels otherwise.
  const INT32 Mx = LastIcon != nullptr && LastIcon->IconWidth != 0 ? ScaleX(6) : 6;
  const INT32 My = LastIcon != nullptr && LastIcon->IconHeight != 0 ? ScaleY(4) : 4;
  INT32 CaptionSize[2] = {0, 0};
  if (Group->Text != 0) {
    CHAR16 Caption[GUI_TEXT_RESOLVE_CHARS];
    ResolveText(Group->Text, Caption, GUI_TEXT_RESOLVE_CHARS);
    MeasureInFont(Caption, &Group->Font, CaptionSize);
  }
  INT32 Y = Group->Text != 0 ? CaptionSize[1] + My : 0;
  const INT32 T = ((Data->LayoutFlags & 2) != 0 && HMax < H) ? H : HMax;
  const INT32 Pitch = T + 2 * Mx;
  INT32 X = 0;
  for (INT32 i = 0; i < Count; i++) {
    GUI_WINDOW *Button = ButtonAt(Group, i);
    if (Button == nullptr) continue;
    // Wraps when a button of the widest size would reach the right edge. With W 200, WMax 80 and
    // Mx 6 the step is 92: the second button at 92 ends at 184 and stays, the third would reach
    // 276 and starts a new row. The test on X keeps a button wider than the group from wrapping
    // forever downwards without ever filling a row.
    if (X > 0 && WMax + 2 * Mx + X >= W) {
      X = 0;
      Y += Pitch;
    }
    INT32 Position[2] = {X, Y};
    if ((Data->LayoutFlags & 1) != 0) {
      // Advances by the natural width the first pass gave this button, so that pass has to resize
      // before this one places.
      X += Button->Rect.Right - Button->Rect.Left;
      SetWindowPos(Button, nullptr, Position, nullptr);
    } else {
      INT32 NewSize[2] = {WMax + Mx, T + Mx};
      SetWindowPos(Button, nullptr, Position, NewSize);
      X += WMax + 2 * Mx;
    }
  }
  // The group grows to hold the last row but is not shrunk. With bit 1 set its height is an input
  // to the layout, so it is left alone.
  if ((Data->LayoutFlags & 2) == 0 && H < Y + Pitch) {
    INT32 NewSize[2] = {W, Y + Pitch};
    SetWindowPos(Group, nullptr, nullptr, NewSize);
  }
}

UINT64 EFIAPI RadioGroupProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_RADIO_GROUP_DATA *Data = DataOf(Window);
  const INT32 Count = ButtonCount(Window);
  switch (Message->Message) {
    case GUI_MSG_IDLE:
      if (Data->LayoutPending != 0 && Count > 0) {
        LayOutRadioGroup(Window);
        Data->LayoutPending = 0;
      }
      break;
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (Paint && Window->Text != 0) DrawTextId(Paint.Get(), 1, 1, Window->Text);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_FIND_FOCUS: {
      // With no selection, such as a Value of -1, no button is expected under that id and the
      // parent class gets to answer.
      GUI_WINDOW *Selected = ButtonAt(Window, (INT32)Window->Value);
      if (Selected != nullptr) {
        Message->Found = (UINT64)(UINTN)Selected;
        return AnswerWith(Message, 0);
      }
      break;
    }
    case 640: case 641: case 642: case 643: case GUI_MSG_SET_ICON_IMAGE: case GUI_MSG_SET_TEXT_COLOUR:
    case GUI_MSG_RADIO_REFRESH: {
      // The buttons get a copy, so their answers do not end up in the message being handled here.
      // New icons or texts can change the sizes, hence the relayout.
      GUI_MESSAGE Copy = *Message;
      SendToDescendants(&Copy, nullptr, FALSE);
      PostMessage(Window, GUI_MSG_RADIO_RELAYOUT, 0, 0);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_CHILD_VALUE_CHANGED:
      // Reacts only to a button being switched on. Switching the others off below reports zero at
      // most, which fails this test, so the handling does not feed itself.
      if (Message->Param2 != 0 && IsButtonId(Window, Message->Param1)) {
        // Set before the loop, which uses it to spare the button that was just chosen.
        Window->Value = Message->Param1 - GUI_RADIO_BUTTON_ID_BASE;
        for (INT32 i = 0; i < Count; i++) {
          GUI_WINDOW *Button = ButtonAt(Window, i);
          if (Button != nullptr && i != (INT32)Window->Value && Button->Value != 0) SetWindowValue(Button, 0);
        }
        RedrawWindow(Window);
      }
      break;
    case GUI_MSG_CHILD_FOCUS_CHANGED:
      if (Message->Param2 != 0 && Data->FocusSelects != 0 && IsButtonId(Window, Message->Param1)) {
        SetWindowValue(FindChild(Window, (UINT32)Message->Param1), 1);
      }
      break;
    case GUI_MSG_LIST_SELECT: {
      if ((INT64)Message->Param1 < 0 || (INT64)Message->Param1 >= Count) {
        return AnswerWith(Message, EFI_INVALID_PARAMETER);
      }
      if (Message->Param1 == Window->Value) return AnswerWith(Message, EFI_ALREADY_STARTED);
      // Value is not written here; it follows when the button's change arrives as
      // GUI_MSG_CHILD_VALUE_CHANGED.
      SetWindowValue(ButtonAt(Window, (INT32)Message->Param1), 1);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_RADIO_SET_ITEM_SKIN:
      for (INT32 i = 0; i < Count; i++) {
        // An index at or above Count addresses all the buttons; a smaller one addresses just that
        // button.
        if (Message->Param1 >= (UINT64)Count || (UINT64)i == Message->Param1) {
          GUI_WINDOW *Button = ButtonAt(Window, i);
          if (Button != nullptr) SetIconSkin(Button, (UINT32)Message->Param2, (UINT32)Message->Param3);
        }
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_RADIO_RELAYOUT:
      if (Count > 0) {
        // A nonzero Param1 lays out at once and clears the pending mark; zero leaves the work to
        // the next GUI_MSG_IDLE.
        if (Message->Param1 != 0) {
          LayOutRadioGroup(Window);
          Data->LayoutPending = 0;
        } else {
          Data->LayoutPending = 1;
        }
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_RADIO_SET_FOCUS_SELECTS:
      Data->FocusSelects = Message->Param1 != 0 ? 1 : 0;
      return AnswerWith(Message, 0);
    case GUI_MSG_RADIO_ADD_ITEM: {
      if (Count >= (INT32)GUI_RADIO_GROUP_MAX_BUTTONS) return AnswerWith(Message, EFI_OUT_OF_RESOURCES);
      GUI_WINDOW *Button = CreateRadioButton(GUI_RADIO_BUTTON_ID_BASE + (UINT32)Count, Window, 0, 0, ScaleX(50),
                                             ScaleY(32), Message->Param1, FALSE);
      if (Button == nullptr) return AnswerWith(Message, EFI_OUT_OF_RESOURCES);
      if (Message->Param2 != 0) {
        // Param2 packs two 16-bit image ids. For 0x00200010 all states first get 0x10, then the
        // checked state gets 0x20; in the reverse order the first image would overwrite the
        // second.
        SetIconSkin(Button, GUI_SKIN_STATE_ALL, (UINT32)(Message->Param2 & 0xFFFF));
        SetIconSkin(Button, GUI_STATE_CHECKED, (UINT32)((Message->Param2 >> 16) & 0xFFFF));
      }
      // Raised only once the button exists, so the ids stay without gaps. The answer is the old
      // count, which is the new button's index.
      Window->UserData = (UINT64)(Count + 1);
      PostMessage(Window, GUI_MSG_RADIO_RELAYOUT, 0, 0);
      return AnswerWith(Message, (UINT64)Count);
    }
    case GUI_MSG_RADIO_SET_LAYOUT:
      // An unchanged value posts nothing, which avoids a needless layout.
      if (Data->LayoutFlags != (UINT8)Message->Param1) {
        Data->LayoutFlags = (UINT8)Message->Param1;
        PostMessage(Window, GUI_MSG_RADIO_RELAYOUT, 0, 0);
      }
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateRadioGroup(UINT32 Id, GUI_WINDOW *Parent, GUI_TEXT_REF Caption, INT32 X,
                                    INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF *ItemTexts,
                                    INT32 Count, INT32 Selected) {
  // A missing text array gives an empty group, which can still be filled with
  // GUI_MSG_RADIO_ADD_ITEM.
  if (ItemTexts == nullptr || Count < 0) Count = 0;
  if (Count > (INT32)GUI_RADIO_GROUP_MAX_BUTTONS) Count = (INT32)GUI_RADIO_GROUP_MAX_BUTTONS;
  GUI_WINDOW *Group = CreateWindow(Id, Parent, X, Y, Width, Height, Caption, GUI_WINDOW_FLAG_VISIBLE,
                                   GUI_CLASS_RADIO_GROUP, nullptr);
  if (Group == nullptr) return nullptr;
  // The cast through INT64 keeps the sign, so -1 reads back as -1 when Value is narrowed to INT32.
  Group->Value = (UINT64)(INT64)Selected;
  for (INT32 i = 0; i < Count; i++) {
    // The first failure ends the loop. UserData then counts just the buttons made, and the caller
    // still gets the shorter group.
    if (CreateRadioButton(GUI_RADIO_BUTTON_ID_BASE + (UINT32)i, Group, 0, 0, Height, ScaleY(32), ItemTexts[i],
                          i == Selected) == nullptr) {
      break;
    }
    Group->UserData = (UINT64)(i + 1);
  }
  // Sent rather than posted, with 1 as parameter, so the buttons are in place before the group is
  // returned.
  SendMessage(Group, GUI_MSG_RADIO_RELAYOUT, Count > 0 ? 1 : 0, 0);
  return Group;
}

}  // namespace setup_gui
