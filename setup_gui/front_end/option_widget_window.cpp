// The option widget window (see option_widget_window.h).
#include "front_end/option_widget_window.h"

#include "front_end/advanced_frame.h"
#include "front_end/engine_popups.h"
#include "front_end/option_popup_list.h"
#include "front_end/password_dialogs.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_message.h"
#include "toolkit/combo_box.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr UINT32 ACTION_ENTER = 13;
constexpr UINT64 INFO_GRAYED = 1, INFO_HIDDEN = 2 | 4;
constexpr GUI_COLOUR TEXT_COLOUR = 0xFFFFFFFF, DISABLED_COLOUR = 0xFF808080;

// The text the child button shows: the formatted value or the current option.
VOID ValueText(GUI_OPTION_WIDGET_DATA *Data, CHAR16 *Out, UINTN Chars) {
  Out[0] = 0;
  SETUP_ITEM_VALUE Value;
  if (EFI_ERROR(GetItemValue(Data->Info.Key, &Value, FALSE))) {
    return;
  }
  Data->Current = Value.Current;
  FreeItemValue(&Value);
  if (Data->Info.Kind == SETUP_ITEM_KIND_NUMERIC) {
    UnicodeSPrint(Out, Chars * sizeof(CHAR16), u"%lu", Data->Current);
    return;
  }
  GUI_OPTION_TEXTS *Texts = (GUI_OPTION_TEXTS *)AllocateZeroPool(sizeof(GUI_OPTION_TEXTS));
  if (Texts != NULL && !EFI_ERROR(LoadOptionTexts(Data->Info.Key, GUI_OPTION_TEXT_CHARS - 1, Texts)) &&
      Texts->Current < Texts->Count) {
    UnicodeSPrint(Out, Chars * sizeof(CHAR16), u"%s", Texts->Text[Texts->Current]);
  }
  if (Texts != NULL) FreePool(Texts);
}

VOID CreateChild(GUI_WINDOW *Widget, GUI_OPTION_WIDGET_DATA *Data) {
  INT32 Width = Widget->Rect.Right - Widget->Rect.Left, Height = Widget->Rect.Bottom - Widget->Rect.Top;
  INT32 M = ScaleY(8);
  INT32 ChildHeight = (Height < 2 * M + ScaleY(24) ? Height : 2 * M + ScaleY(24)) - 2;
  INT32 Y = (Height - ChildHeight) / 2;
  BOOLEAN Full = Data->ChildKind == GUI_OPTION_CHILD_FULL_BUTTON ||
                 Data->ChildKind == GUI_OPTION_CHILD_PROMPT_BUTTON;
  INT32 X = Full ? M : Data->ValueX;
  INT32 ChildWidth = Full ? Width - 2 * M : Width - Data->ValueX - M;
  CHAR16 Text[GUI_OPTION_TEXT_CHARS] = {};
  switch (Data->ChildKind) {
    case GUI_OPTION_CHILD_COMBO_BOX: {
      GUI_OPTION_TEXTS *Texts = (GUI_OPTION_TEXTS *)AllocateZeroPool(sizeof(GUI_OPTION_TEXTS));
      UINT64 Items[GUI_OPTION_MAX];
      if (Texts != NULL && !EFI_ERROR(LoadOptionTexts(Data->Info.Key, GUI_OPTION_COMBO_CHARS, Texts))) {
        for (UINT32 i = 0; i < Texts->Count; i++) Items[i] = (UINT64)(UINTN)Texts->Text[i];
        Data->Child = CreateComboBox(GUI_OPTION_WIDGET_CHILD_ID, Widget, X, Y, ChildWidth, ScaleY(30),
                                     Items, (INT32)Texts->Count, (INT32)Texts->Current, FALSE);
        Data->Current = Texts->Current;
      }
      if (Texts != NULL) FreePool(Texts);
      break;
    }
    case GUI_OPTION_CHILD_TOGGLE:
      ValueText(Data, Text, GUI_OPTION_TEXT_CHARS);
      Data->Child = CreateToggleButton(GUI_OPTION_WIDGET_CHILD_ID, Widget, X, Y, ChildWidth, ChildHeight,
                                       SETUP_TEXT_DISABLED, SETUP_TEXT_ENABLED, Data->Current == 1);
      break;
    case GUI_OPTION_CHILD_PROMPT_BUTTON:
      Data->Child = CreateFramePart(GUI_OPTION_WIDGET_CHILD_ID, Widget, X, Y, ChildWidth, ChildHeight,
                                    OptionIconText(Data->Info.Kind), TRUE);
      break;
    case GUI_OPTION_CHILD_VALUE_BUTTON:
    case GUI_OPTION_CHILD_FULL_BUTTON:
      ValueText(Data, Text, GUI_OPTION_TEXT_CHARS);
      Data->Child = CreateFramePart(GUI_OPTION_WIDGET_CHILD_ID, Widget, X, Y, ChildWidth, ChildHeight, 0, TRUE);
      if (Data->Child != NULL) SetWindowText(Data->Child, (GUI_TEXT_REF)(UINTN)Text);
      break;
    default:
      ShowWindow(Widget, FALSE);
      break;
  }
}

// After a value change: the widget's owner hears of it, and every text on screen refreshes.
VOID ChangeNotice(GUI_OPTION_WIDGET_DATA *Data) {
  if (Data->ChangeHook != NULL) Data->ChangeHook((SETUP_QUESTION_KEY)Data->Info.Key, Data->ChangeHookArgument);
  if (gRootWindow != NULL) PostMessage(gRootWindow, GUI_MSG_REFRESH_TEXTS, 0, 0);
}

VOID WriteIndex(GUI_WINDOW *Widget, GUI_OPTION_WIDGET_DATA *Data, UINT64 Index) {
  SETUP_ITEM_VALUE Value;
  if (EFI_ERROR(GetItemValue(Data->Info.Key, &Value, FALSE))) {
    return;
  }
  Value.Current = Index;
  EFI_STATUS Status = SetItemValue(NULL, &Value);
  FreeItemValue(&Value);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "option widget: write %r\n", Status));
    return;
  }
  Data->Current = Index;
  ChangeNotice(Data);
}

// Enter or a click on the child: the kind's action.
VOID ChildCommand(GUI_WINDOW *Widget, GUI_OPTION_WIDGET_DATA *Data) {
  SETUP_QUESTION_KEY Key = (SETUP_QUESTION_KEY)Data->Info.Key;
  switch (Data->Info.Kind) {
    case SETUP_ITEM_KIND_SUBMENU: {
      SETUP_ITEM_VALUE Value;
      if (!EFI_ERROR(GetItemValue(Key, &Value, FALSE))) {
        PostMessage(Widget->Parent, GUI_MSG_OPTION_ACTION, Value.Current, Value.Count);
        FreeItemValue(&Value);
      }
      return;
    }
    case SETUP_ITEM_KIND_DATE:
    case SETUP_ITEM_KIND_TIME:
      OpenDateTimeDialog();
      return;
    default: {
      UINT64 Before = Data->Current;
      InvokeControlHandler(Key, ACTION_ENTER);
      Data->PopupOpen = OptionPopupExists();
      CHAR16 Text[GUI_OPTION_TEXT_CHARS];
      ValueText(Data, Text, GUI_OPTION_TEXT_CHARS);
      if (Data->Child != NULL && Data->ChildKind != GUI_OPTION_CHILD_PROMPT_BUTTON) {
        SetWindowText(Data->Child, (GUI_TEXT_REF)(UINTN)Text);
      }
      if (Data->Current != Before) ChangeNotice(Data);
      return;
    }
  }
}

VOID PaintWidget(GUI_MESSAGE *Message, GUI_OPTION_WIDGET_DATA *Data) {
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  CHAR16 Prompt[GUI_OPTION_TEXT_CHARS] = {};
  if (EFI_ERROR(GetItemString((EFI_STRING_ID)Data->Info.PromptId, Prompt, GUI_OPTION_TEXT_CHARS,
                              (EFI_HII_HANDLE)(UINTN)Data->Info.HiiHandle))) {
    UnicodeSPrint(Prompt, sizeof(Prompt), u"Error on ID %08X", (UINT32)Data->Info.Key);
  }
  for (UINTN i = 0; Prompt[i] != 0; i++) {
    if (Prompt[i] == 0x7F) Prompt[i] = 0;  // the prompt ends at its first column mark
  }
  BOOLEAN Disabled = (Message->Window->Flags & GUI_WINDOW_FLAG_DISABLED) != 0;
  SetPaintFont(&Context, 0, ScaleY(24), Disabled ? DISABLED_COLOUR : TEXT_COLOUR);
  DrawText(&Context, 8, ScaleY(8), Prompt);
  EndPaint(&Context);
}

UINT64 EFIAPI OptionWidgetProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Widget = Message->Window;
  GUI_OPTION_WIDGET_DATA *Data = OptionWidgetDataOf(Widget);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CreateChild(Widget, Data);
      if ((Data->Info.Flags & INFO_GRAYED) != 0) EnableWindow(Widget, FALSE);
      if ((Data->Info.Flags & INFO_HIDDEN) != 0) ShowWindow(Widget, FALSE);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 == GUI_OPTION_WIDGET_CHILD_ID) ChildCommand(Widget, Data);
      Message->Result = 0;
      return 0;
    case GUI_MSG_LIST_SEL_CHANGED:
      if ((UINT32)Message->Param1 == GUI_OPTION_WIDGET_CHILD_ID) WriteIndex(Widget, Data, Message->Param2);
      Message->Result = 0;
      return 0;
    case GUI_MSG_CHILD_VALUE_CHANGED:
      if (Data->ChildKind == GUI_OPTION_CHILD_TOGGLE && Data->Child != NULL) {
        WriteIndex(Widget, Data, GetWindowValue(Data->Child) != 0 ? 1 : 0);
      }
      Message->Result = 0;
      return 0;
    case GUI_MSG_KEY:
      if (Data->PopupOpen) {
        Message->Result = InvokeControlHandler((SETUP_QUESTION_KEY)Data->Info.Key, (UINT32)Message->Param1);
        return 0;
      }
      if ((UINT32)Message->Param1 == GUI_KEY_ENTER) {
        ChildCommand(Widget, Data);
        Message->Result = 0;
        return 0;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_OPTPOPUP_CLOSED:
      if (Data->PopupOpen) {
        Data->PopupOpen = FALSE;
        ChangeNotice(Data);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_OPTION_SET_HOOK:
      Data->ChangeHook = (GUI_OPTION_CHANGE_HOOK)(UINTN)Message->Param1;
      Data->ChangeHookArgument = Message->Param2;
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAINT:
      PaintWidget(Message, Data);
      Message->Result = 0;
      return 0;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace

GUI_OPTION_WIDGET_DATA *OptionWidgetDataOf(GUI_WINDOW *Widget) {
  return Widget == NULL ? NULL
                        : (GUI_OPTION_WIDGET_DATA *)GetWindowClassData(Widget, GUI_CLASS_OPTION_WIDGET);
}

GUI_WINDOW *CreateOptionWidget(UINT32 Id, GUI_WINDOW *Parent, SETUP_QUESTION_KEY Key, INT32 X,
                               INT32 Y, INT32 Width, INT32 Height, INT32 ValueX, UINT32 Style) {
  GUI_OPTION_WIDGET_DATA Create = {};
  if (EFI_ERROR(GetItemInfo(Key, &Create.Info))) {
    DEBUG((DEBUG_ERROR, "option widget: no question %x\n", Key));
    return NULL;
  }
  Create.ValueX = ValueX;
  Create.Presentation = (UINT16)Style;
  Create.Style = Style & 0xFFFF0000u;
  SETUP_ITEM_VALUE Value;
  UINT64 Count = 0;
  if (!EFI_ERROR(GetItemValue(Key, &Value, FALSE))) {
    Count = Value.Count;
    Create.Current = Value.Current;
    FreeItemValue(&Value);
  }
  Create.ChildKind = ChooseOptionChild(Create.Info.Kind, Count, Create.Presentation);
  return CreateWindow(Id, Parent, X, Y, Width, Height, 0,
                      GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_OPTION_WIDGET,
                      &Create);
}

EFI_STATUS RegisterOptionWidgetClass() {
  return RegisterClass(OptionWidgetProc, GUI_CLASS_BASE, sizeof(GUI_OPTION_WIDGET_DATA),
                       GUI_CLASS_OPTION_WIDGET);
}

}  // namespace setup_gui
