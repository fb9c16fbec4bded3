#include "toolkit/numeric_edit.h"

#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/edit.h"
#include "toolkit/message.h"
#include "toolkit/text_helpers.h"
#include "toolkit/utility_memory.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr CHAR16 KEY_BACKSPACE = 8;
constexpr UINT32 MAX_DECIMALS = 18;

GUI_NUMERIC_EDIT_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_NUMERIC_EDIT_DATA *)GetWindowClassData(Window, GUI_CLASS_NUMERIC_EDIT);
}

INT64 Clamp(INT64 Value, INT64 Min, INT64 Max) { return Value < Min ? Min : Value > Max ? Max : Value; }

INT64 SaturatingAdd(INT64 A, INT64 B) {
  INT64 Sum;
  if (__builtin_add_overflow(A, B, &Sum)) return B > 0 ? INT64_MAX : INT64_MIN;
  return Sum;
}

// The text of the value (empty outside the range), caret at 0, not editing.
VOID ShowValue(GUI_WINDOW *Window, GUI_NUMERIC_EDIT_DATA *Data, INT64 Value) {
  GUI_EDIT_DATA *Edit = EditDataOf(Window);
  Edit->Buffer[0] = 0;
  if (Value >= Data->Min && Value <= Data->Max) {
    FormatDecimal(Edit->Buffer, (UINTN)Edit->MaxChars, Value, (UINT32)Data->Decimals);
  }
  Edit->Caret = 0;
  RefreshEditText(Window);
  Data->Editing = 0;
}

VOID Commit(GUI_WINDOW *Window, GUI_NUMERIC_EDIT_DATA *Data, INT64 Value) {
  Value = Clamp(Value, Data->Min, Data->Max);
  SetWindowValue(Window, (UINT64)Value);
  ShowValue(Window, Data, Value);  // also when the value stayed, so a clamped text is corrected
  if (Window->Parent != nullptr) PostMessage(Window->Parent, GUI_MSG_CHILD_ENTER, Window->Id, (UINT64)Value);
}

BOOLEAN HasChar(const CHAR16 *Text, CHAR16 Ch) {
  for (; *Text != 0; Text++) {
    if (*Text == Ch) return TRUE;
  }
  return FALSE;
}

// Clears the text first when a new number starts here.
VOID StartTyping(GUI_WINDOW *Window, GUI_NUMERIC_EDIT_DATA *Data, BOOLEAN ClearWhenNotEditing) {
  GUI_EDIT_DATA *Edit = EditDataOf(Window);
  if (ClearWhenNotEditing) {
    Edit->Buffer[0] = 0;
    Edit->Caret = 0;
    RefreshEditText(Window);
  }
  (VOID)Data;
}

UINT64 HandleKey(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_NUMERIC_EDIT_DATA *Data) {
  GUI_EDIT_DATA *Edit = EditDataOf(Window);
  const UINT32 Key = (UINT32)Message->Param1;
  const INT64 Committed = (INT64)Window->Value;
  switch (Key) {
    case GUI_KEY_ENTER:
      if (Data->Editing != 0) Commit(Window, Data, ParseFixedPoint(Edit->Buffer, Data->Decimals));
      return AnswerWith(Message, 0);
    case GUI_KEY_ESC:
      if (Data->Editing != 0) {
        PostMessage(Window, GUI_MSG_VALUE_CHANGED, (UINT64)Committed, 0);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_KEY_PAGE_UP:
      Commit(Window, Data, SaturatingAdd(Committed, Data->Step));
      return AnswerWith(Message, 0);
    case GUI_KEY_PAGE_DOWN:
      Commit(Window, Data, Data->Step == INT64_MIN ? INT64_MAX : SaturatingAdd(Committed, -Data->Step));
      return AnswerWith(Message, 0);
    case KEY_BACKSPACE:
    case GUI_KEY_DELETE:
      CallParentClass(GUI_CLASS_NUMERIC_EDIT, Message);
      if (Message->Result == 0) Data->Editing = 1;
      return Message->Result;
    default:
      break;
  }
  if (Key == L'-') {
    if (Edit->AllowMinus == 0 || Edit->Caret != 0 || Edit->Buffer[0] == L'-') return AnswerWith(Message, 0);
    StartTyping(Window, Data, Data->Editing == 0);
  } else if (Key == L'.') {
    if (Edit->AllowPoint == 0 || HasChar(Edit->Buffer, L'.')) return AnswerWith(Message, 0);
    StartTyping(Window, Data, Data->Editing == 0 && Edit->Caret == 0);
  } else if (Key >= L'0' && Key <= L'9') {
    StartTyping(Window, Data, Data->Editing == 0 && Edit->Caret == 0);
  } else {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  InsertEditChar(Window, (CHAR16)Key);
  Data->Editing = 1;
  return AnswerWith(Message, 0);
}

}  // namespace

INT64 ParseFixedPoint(const CHAR16 *Text, UINT64 Decimals) {
  if (Decimals > MAX_DECIMALS) Decimals = MAX_DECIMALS;
  while (*Text == L' ') Text++;
  const BOOLEAN Negative = *Text == L'-';
  if (Negative) Text++;
  // The magnitude as a negative number, so INT64_MIN fits.
  INT64 Value = 0;
  BOOLEAN Saturated = FALSE;
  auto Append = [&](CHAR16 Digit) {
    INT64 Next;
    if (__builtin_mul_overflow(Value, (INT64)10, &Next) || __builtin_sub_overflow(Next, (INT64)(Digit - L'0'), &Next)) {
      Saturated = TRUE;
      return;
    }
    Value = Next;
  };
  for (; *Text >= L'0' && *Text <= L'9'; Text++) Append(*Text);
  UINT64 Typed = 0;
  if (*Text == L'.') {
    for (Text++; Typed < Decimals && *Text >= L'0' && *Text <= L'9'; Text++, Typed++) Append(*Text);
  }
  for (; Typed < Decimals; Typed++) Append(L'0');
  if (Saturated) return Negative ? INT64_MIN : INT64_MAX;
  if (Negative) return Value;
  return Value == INT64_MIN ? INT64_MAX : -Value;
}

UINT64 EFIAPI NumericEditProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_NUMERIC_EDIT_DATA *Data = DataOf(Window);
  switch (Message->Message) {
    case GUI_MSG_VALUE_CHANGED:
      ShowValue(Window, Data, (INT64)Message->Param1);
      break;
    case GUI_MSG_FIND_FOCUS:
      Data->Editing = 0;
      break;
    case GUI_MSG_KILL_FOCUS:
      if (Data->Editing != 0) PostMessage(Window, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
      break;
    case GUI_MSG_KEY:
      if ((Message->Param2 & ~(UINT64)3) != 0) break;
      return HandleKey(Message, Window, Data);
    case GUI_MSG_DESTROY: {
      CallParentClass(GUI_CLASS_NUMERIC_EDIT, Message);
      GUI_EDIT_DATA *Edit = EditDataOf(Window);
      FreeAndClear((VOID **)&Edit->Buffer);
      return Message->Result;
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateNumericEdit(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                     INT32 Height, INT64 Value, INT64 Min, INT64 Max, INT64 Step,
                                     UINT64 Decimals) {
  CHAR16 *Buffer = nullptr;
  if (EFI_ERROR(AllocateZeroed((VOID **)&Buffer, GUI_NUMERIC_EDIT_CHARS * sizeof(CHAR16)))) return nullptr;
  GUI_WINDOW *Window = CreateEdit(Id, Parent, X, Y, Width, Height, Buffer, GUI_NUMERIC_EDIT_CHARS);
  if (Window == nullptr) {
    FreeAndClear((VOID **)&Buffer);
    return nullptr;
  }
  Window->Flags &= ~GUI_WINDOW_FLAG_PASS_KEYS;
  Window->ClassId = ClassChainEnd(GUI_CLASS_NUMERIC_EDIT);
  GUI_NUMERIC_EDIT_DATA *Data = DataOf(Window);
  ZeroBuffer(Data, sizeof(*Data));
  GUI_EDIT_DATA *Edit = EditDataOf(Window);
  Edit->DigitsOnly = 1;
  Edit->AllowPoint = Decimals != 0 ? 1 : 0;
  Edit->AllowMinus = Min < 0 ? 1 : 0;
  Edit->Overwrite = 1;
  Data->Min = Min;
  Data->Max = Max;
  Data->Step = Step;
  Data->Decimals = Decimals > MAX_DECIMALS ? MAX_DECIMALS : Decimals;
  Window->Value = ~(UINT64)Value;
  SetWindowValue(Window, (UINT64)Value);
  return Window;
}

}  // namespace setup_gui
