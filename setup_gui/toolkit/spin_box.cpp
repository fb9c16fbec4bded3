#include "toolkit/spin_box.h"

#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/edit.h"
#include "toolkit/message.h"
#include "toolkit/text_helpers.h"
#include "toolkit/theme.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr INT32 DEFAULT_WIDTH = 50;
constexpr INT32 DEFAULT_HEIGHT = 30;
constexpr INT32 DEFAULT_ARROW = 14;

GUI_SPIN_BOX_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_SPIN_BOX_DATA *)GetWindowClassData(Window, GUI_CLASS_SPIN_BOX);
}

VOID ShowNumber(GUI_WINDOW *Window, GUI_SPIN_BOX_DATA *Data, INT64 Value) {
  FormatDecimal(Data->Text, 32, Value, 0);
  Data->Shown = Value;
  GUI_WINDOW *Edit = FindChild(Window, GUI_SPIN_EDIT_ID);
  if (Edit != nullptr) RefreshEditText(Edit);  // keeps the caret when still inside the text
  InvalidateRect(Window, nullptr, FALSE);
}

VOID CreateParts(GUI_WINDOW *Window, GUI_SPIN_BOX_DATA *Data) {
  const GUI_IMAGE *Down = GetThemeImageById(2856, FALSE);
  const INT32 Iw = Down != nullptr && Down->Width > 0 ? Down->Width : DEFAULT_ARROW;
  const INT32 Ih = Down != nullptr && Down->Height > 0 ? Down->Height : DEFAULT_ARROW;
  const INT32 W = Window->Rect.Right - Window->Rect.Left;
  FormatDecimal(Data->Text, 32, Data->Shown, 0);
  GUI_WINDOW *Edit = CreateEdit(GUI_SPIN_EDIT_ID, Window, 0, 0, W - Iw - 2, 2 * Ih + 1, Data->Text, 32);
  if (Edit != nullptr) {
    SendMessage(Edit, GUI_MSG_EDIT_SET_DIGITS_ONLY, 1, 0);
    SendMessage(Edit, GUI_MSG_EDIT_SET_NO_FRAME, 1, 0);
  }
  CreateImageArrow(GUI_SPIN_UP_ID, Window, W - Iw, 0, Iw, Ih, 2859, 2860, 2861);
  CreateImageArrow(GUI_SPIN_DOWN_ID, Window, W - Iw, Ih + 1, Iw, Ih, 2856, 2857, 2858);
  Window->Value = (UINT64)Data->Shown;
}

}  // namespace

UINT64 EFIAPI SpinBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_SPIN_BOX_DATA *Data = DataOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CreateParts(Window, Data);
      break;
    case GUI_MSG_VALUE_CHANGED:
      if ((INT64)Message->Param1 != Data->Shown) ShowNumber(Window, Data, (INT64)Message->Param1);
      break;
    case GUI_MSG_KEY:
      if ((UINT32)Message->Param1 == GUI_KEY_PAGE_UP || (UINT32)Message->Param1 == GUI_KEY_PAGE_DOWN) {
        PostMessage(Window, GUI_MSG_COMMAND, (UINT32)Message->Param1 == GUI_KEY_PAGE_UP ? GUI_SPIN_UP_ID : GUI_SPIN_DOWN_ID, 0);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_COMMAND: {
      const INT64 Value = (INT64)Window->Value;
      if (Message->Param1 == GUI_SPIN_UP_ID) {
        SetWindowValue(Window, (UINT64)(Value >= Data->Max ? Data->Min : Value + 1));
        return AnswerWith(Message, 0);
      }
      if (Message->Param1 == GUI_SPIN_DOWN_ID) {
        SetWindowValue(Window, (UINT64)(Value <= Data->Min ? Data->Max : Value - 1));
        return AnswerWith(Message, 0);
      }
      break;
    }
    case GUI_MSG_CHILD_TEXT_CHANGED: {
      const INT64 Value = ParseDecimal(Data->Text);
      if (Value == (INT64)Window->Value) return AnswerWith(Message, 0);
      if (Value < Data->Min || Value > Data->Max) {
        ShowNumber(Window, Data, (INT64)Window->Value);
      } else {
        Data->Shown = Value;
        SetWindowValue(Window, (UINT64)Value);
      }
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_CHILD_ENTER:
    case GUI_MSG_CLOSE_REQUEST:
      if (Message->Message == GUI_MSG_CHILD_ENTER && Data->ForwardEnter == 0) {
        return AnswerWith(Message, GUI_STATUS_REFUSED);
      }
      return ForwardToParent(Window, Message, FALSE);
    case GUI_MSG_SPIN_SET_FORWARD_ENTER:
      Data->ForwardEnter = Message->Param1 != 0 ? 1 : 0;
      return AnswerWith(Message, 0);
    case GUI_MSG_SPIN_SHOW_BUTTONS:
      ShowWindow(FindChild(Window, GUI_SPIN_UP_ID), Message->Param1 != 0);
      ShowWindow(FindChild(Window, GUI_SPIN_DOWN_ID), Message->Param1 != 0);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

EFI_STATUS SetSpinBoxRange(GUI_WINDOW *SpinBox, INT64 Min, INT64 Max) {
  if (!IsWindowAlive(SpinBox) || !IsWindowOfClass(SpinBox, GUI_CLASS_SPIN_BOX) || Min > Max) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_SPIN_BOX_DATA *Data = DataOf(SpinBox);
  Data->Min = Min;
  Data->Max = Max;
  return EFI_SUCCESS;
}

GUI_WINDOW *EFIAPI CreateSpinBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                 INT32 Height, INT64 Value) {
  GUI_SPIN_BOX_DATA Data = {};
  Data.Min = 0;
  Data.Max = 1000;
  Data.Shown = Value;
  Data.ForwardEnter = 1;
  return CreateControl(Id, Parent, X, Y, Width > 0 ? Width : DEFAULT_WIDTH, Height > 0 ? Height : DEFAULT_HEIGHT, 0,
                       GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_SPIN_BOX, &Data, sizeof(Data));
}

}  // namespace setup_gui
