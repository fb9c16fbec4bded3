// The choice list (GUI_CLASS_CHOICE_LIST), the text input dialog (GUI_CLASS_INPUT_DIALOG)
// and the multi-field input dialog (GUI_CLASS_MULTI_INPUT_DIALOG).
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/combo_box.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/edit.h"
#include "toolkit/focus.h"
#include "toolkit/label.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr INT32 CHOICE_MIN_W = 380;
constexpr INT32 CHOICE_ROW_H = 38;
constexpr UINT16 CHOICE_LIST_TAG = 0x3003;
constexpr INT32 FIELD_W = 300;
constexpr INT32 FIELD_H = 34;
constexpr INT32 BUTTON_W = 100;
constexpr INT32 GAP = 4;
constexpr INT32 FIELD_GAP = 8;
constexpr INT32 MULTI_ROW = 42;
constexpr INT32 MULTI_CHAR_W = 12;
constexpr INT32 MULTI_BUTTON_GAP = 16;

UINT16 &mChoiceRowsClassId = gToolkitState.ChoiceRowsClassId;

// The choice list's rows: a list box whose wrap mode swallows every key it does not use, so
// Esc is handed to the dialog here.
UINT64 EFIAPI ChoiceRowsProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *List = MessageWindow(Message);
  if (Message->Message == GUI_MSG_KEY && (UINT32)Message->Param1 == GUI_KEY_ESC && List != nullptr &&
      List->Parent != nullptr) {
    PostMessage(List->Parent, GUI_MSG_CLOSE_REQUEST, List->Id, 0);
    return AnswerWith(Message, 0);
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// Makes a dialog of ClassId with its own class data part; NULL when it cannot be made.
// On Parent, or (NULL) on the current screen.
GUI_WINDOW *CreateDialog(UINT32 Id, GUI_TEXT_REF Title, UINT16 ClassId, const VOID *Own, UINT32 OwnSize,
                         GUI_WINDOW *Parent = nullptr) {
  if (Parent == nullptr) Parent = DialogParent();
  if (Parent == nullptr) return nullptr;
  return CreateControl(Id, Parent, 0, 0, ScaleX((INT32)GetThemeMetric(7, 487)), ScaleY((INT32)GetThemeMetric(8, 243)),
                       Title, 0, ClassId, Own, OwnSize);
}

// Ok and Cancel centred on CentreX, Top their upper edge.
VOID MakeOkCancel(GUI_WINDOW *Dialog, INT32 CentreX, INT32 Top) {
  const INT32 W = ScaleX(BUTTON_W), Gap = ScaleX(GAP);
  CreateDialogButton(GUI_DIALOG_OK_ID, Dialog, CentreX - W - Gap / 2, Top, W, ScaleY(FIELD_H), (GUI_TEXT_REF)(UINTN)u"Ok");
  CreateDialogButton(GUI_DIALOG_CANCEL_ID, Dialog, CentreX + Gap - Gap / 2, Top, W, ScaleY(FIELD_H),
                     (GUI_TEXT_REF)(UINTN)u"Cancel");
}

INT32 TextWidth(GUI_TEXT_REF Text, const GUI_FONT *Font) {
  INT32 Size[2] = {0, 0};
  if (Text != 0) MeasureTextRef(Text, Font, Size);
  return Size[0];
}

VOID EFIAPI DrawCentredRow(GUI_PAINT_CONTEXT *Pc, GUI_RECT *Row, UINT64 Item, INT32 Index) {
  (void)Index;
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  ResolveText(Item, Text, GUI_TEXT_RESOLVE_CHARS);
  INT32 Size[2];
  MeasureInFont(Text, &Pc->Font, Size);
  DrawText(Pc, Row->Left + (Row->Right - Row->Left - Size[0]) / 2, Row->Top + (Row->Bottom - Row->Top - Size[1]) / 2, Text);
}

VOID BuildChoiceList(GUI_WINDOW *Dialog, GUI_CHOICE_DATA *Data) {
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  INT32 Width = ScaleX(CHOICE_MIN_W);
  const INT32 TitleW = TextWidth(Dialog->Text, &Dialog->Font) + ScaleX(8);
  if (TitleW > Width) Width = TitleW;
  for (INT32 I = 0; I < Data->Count; I++) {
    const INT32 W = TextWidth(Data->Items[I], &Dialog->Font);
    if (W > Width) Width = W;
  }
  const INT32 Rows = Data->Count < GUI_CHOICE_MAX_ROWS ? Data->Count : GUI_CHOICE_MAX_ROWS;
  const INT32 ListH = Rows * ScaleY(CHOICE_ROW_H) + 2;  // the rows and the list's frame
  GUI_WINDOW *List = CreateListBox(GUI_CHOICE_LIST_ID, Dialog, Client.Left + ScaleX(4), Client.Top + ScaleY(4), Width,
                                   ListH, Data->Items, Data->Count);
  if (List == nullptr) {
    DEBUG((DEBUG_ERROR, "ChoiceList: the list could not be made\n"));
    return;
  }
  // The rows class adds no data of its own: the list's record is unchanged.
  if (mChoiceRowsClassId != 0 && GetParentClass(mChoiceRowsClassId) == GUI_CLASS_LIST_BOX) List->ClassId = mChoiceRowsClassId;
  List->StyleTag = CHOICE_LIST_TAG;
  List->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
  SendMessage(List, GUI_MSG_LIST_SET_SELECT_ON_PRESS, 1, 0);
  SendMessage(List, GUI_MSG_LIST_SET_END_MODE, 2, 0);
  SendMessage(List, GUI_MSG_LIST_SET_ALWAYS_NOTIFY, 1, 0);
  SendMessage(List, GUI_MSG_LIST_SET_ROW_HEIGHT, (UINT64)ScaleY(CHOICE_ROW_H), 0);
  SendMessage(List, GUI_MSG_LIST_SET_CALLBACKS, (UINT64)(UINTN)DrawCentredRow, 0);
  const GUI_COLOUR Row = ThemeColour(45);
  SendMessage4(List, GUI_MSG_LIST_SET_COLOURS, Row, 0, Row, Row);
  List->Font.Colour = ThemeColour(46);
  INT32 NoteH = 0;
  if (Data->Note != 0) {
    GUI_WINDOW *Note = CreateLabel(GUI_CHOICE_NOTE_ID, Dialog, Client.Left + ScaleX(4), Client.Top + ScaleY(8) + ListH,
                                   Width, 0, Data->Note);
    if (Note != nullptr) NoteH = Note->Rect.Bottom - Note->Rect.Top + ScaleY(4);
  }
  FitDialog(Dialog, (UINT64)(UINT32)(Width + ScaleX(8)) | (UINT64)(UINT32)(ListH + ScaleY(8) + NoteH) << 32);
}

VOID BuildInputDialog(GUI_WINDOW *Dialog, GUI_INPUT_DATA *Data) {
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  const INT32 X = Client.Left + ScaleX(4), Y = Client.Top + ScaleY(FIELD_GAP);
  GUI_WINDOW *Field;
  if (Data->Choices != nullptr) {
    UINT64 Items[GUI_INPUT_MAX_CHOICES];
    INT32 Count = 0;
    for (CHAR16 *P = Data->Choices; *P != 0 && Count < GUI_INPUT_MAX_CHOICES; P += StringLength(P) + 1) {
      Items[Count++] = (UINT64)(UINTN)P;
    }
    Field = CreateComboBox(GUI_INPUT_FIELD_ID, Dialog, X, Y, ScaleX(FIELD_W), ScaleY(FIELD_H), Items, Count, -1, TRUE);
    if (Field != nullptr) {
      SendMessage(Field, GUI_MSG_SET_TEXT, (UINT64)(UINTN)Data->Work, 0);
      // Enter and Esc in the combo's field reach the dialog (Ok and Cancel).
      SendMessage(Field, GUI_MSG_COMBO_SET_FORWARD_KEYS, 1, 0);
    }
  } else {
    Field = CreateEdit(GUI_INPUT_FIELD_ID, Dialog, X, Y, ScaleX(FIELD_W), ScaleY(FIELD_H), Data->Work, (INT32)Data->MaxChars);
    if (Field != nullptr && Data->Password) SendMessage(Field, GUI_MSG_EDIT_SET_PASSWORD, 1, 0);
  }
  if (Field == nullptr) {
    DEBUG((DEBUG_ERROR, "InputText: the field could not be made\n"));
    return;
  }
  Field->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
  Field->TabIndex = 0;
  DialogDataOf(Dialog)->FirstFocus = Field;
  const INT32 ButtonTop = Y + ScaleY(FIELD_H) + ScaleY(FIELD_GAP);
  MakeOkCancel(Dialog, X + ScaleX(FIELD_W) / 2, ButtonTop);
  INT32 NoteH = 0;
  if (Data->Note != 0) {
    GUI_WINDOW *Note = CreateLabel(GUI_INPUT_NOTE_ID, Dialog, X, ButtonTop + ScaleY(FIELD_H) + ScaleY(FIELD_GAP),
                                   ScaleX(FIELD_W), 0, Data->Note);
    if (Note != nullptr) {
      Note->Font.Colour = ThemeColour(7);
      NoteH = Note->Rect.Bottom - Note->Rect.Top + ScaleY(FIELD_GAP);
    }
  }
  FitDialog(Dialog, (UINT64)(UINT32)ScaleX(FIELD_W + 8) |
                        (UINT64)(UINT32)(ScaleY(2 * 36 + 3 * FIELD_GAP) + NoteH) << 32);
}

VOID BuildMultiInputDialog(GUI_WINDOW *Dialog, GUI_MULTI_INPUT_DATA *Data) {
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  INT32 LabelW = 0, EditW = ScaleX(FIELD_W);
  for (INT32 I = 0; I < Data->Count; I++) {
    const INT32 W = TextWidth(Data->Fields[I].Label, &Dialog->Font);
    if (W > LabelW) LabelW = W;
    const INT32 ByChars = ScaleX(MULTI_CHAR_W) * (INT32)Data->Fields[I].MaxChars;
    if (ByChars > EditW) EditW = ByChars;
    const INT32 TextW = MeasureTextWidth(Data->WorkTexts[I], StringLength(Data->WorkTexts[I]), &Dialog->Font);
    if (TextW > EditW) EditW = TextW;
  }
  const INT32 Left = Client.Left + ScaleX(4);
  INT32 Y = Client.Top;
  GUI_WINDOW *FirstEdit = nullptr;
  for (INT32 I = 0; I < Data->Count; I++, Y += ScaleY(MULTI_ROW)) {
    const GUI_INPUT_FIELD &F = Data->Fields[I];
    CreateLabel(GUI_MULTI_LABEL_ID + (UINT32)I, Dialog, Left, Y, LabelW, ScaleY(FIELD_H), F.Label);
    GUI_WINDOW *Edit = CreateEdit(GUI_MULTI_EDIT_ID + (UINT32)I, Dialog, Left + LabelW + ScaleX(4), Y, EditW, ScaleY(FIELD_H),
                                  Data->WorkTexts[I], (INT32)F.MaxChars);
    if (Edit == nullptr) {
      DEBUG((DEBUG_ERROR, "InputMultipleFields: field %d could not be made\n", I));
      continue;
    }
    Edit->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
    if (F.ReadOnly) SendMessage(Edit, GUI_MSG_EDIT_SET_READ_ONLY, 1, 0);
    if (F.Password) SendMessage(Edit, GUI_MSG_EDIT_SET_PASSWORD, 1, 0);
    if (F.DigitsOnly) SendMessage(Edit, GUI_MSG_EDIT_SET_DIGITS_ONLY, 1, 0);
    if (FirstEdit == nullptr && !F.ReadOnly) FirstEdit = Edit;
  }
  const INT32 Width = LabelW + ScaleX(4) + EditW + ScaleX(8);
  const INT32 ButtonTop = Y + ScaleY(MULTI_BUTTON_GAP);
  MakeOkCancel(Dialog, Client.Left + Width / 2, ButtonTop);
  DialogDataOf(Dialog)->FirstFocus = Data->AllReadOnly || FirstEdit == nullptr ? FindChild(Dialog, GUI_DIALOG_OK_ID) : FirstEdit;
  FitDialog(Dialog, (UINT64)(UINT32)Width | (UINT64)(UINT32)(ButtonTop + ScaleY(FIELD_H) - Client.Top) << 32);
}

// Ok (value 0) and Cancel (value 1) close the dialog; Enter means Ok when EnterMeansOk, Esc
// means Cancel. GUI_RESULT_PASS_TO_PARENT_CLASS for every other message.
UINT64 OkCancelMessage(GUI_MESSAGE *Message, GUI_WINDOW *Dialog, BOOLEAN EnterMeansOk) {
  switch (Message->Message) {
    case GUI_MSG_COMMAND: {
      const UINT32 Id = (UINT32)Message->Param1;
      if (Id != GUI_DIALOG_OK_ID && Id != GUI_DIALOG_CANCEL_ID) break;
      Dialog->Value = Id - GUI_DIALOG_OK_ID;
      CloseDialog(Dialog);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_CHILD_ENTER:
      if (EnterMeansOk) PostMessage(Dialog, GUI_MSG_COMMAND, GUI_DIALOG_OK_ID, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_CLOSE_REQUEST:
      PostMessage(Dialog, GUI_MSG_COMMAND, GUI_DIALOG_CANCEL_ID, 0);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

}  // namespace

EFI_STATUS RegisterChoiceRowsClass() {
  EFI_STATUS Status = RegisterDynamicClass(ChoiceRowsProc, GUI_CLASS_LIST_BOX, 0, &mChoiceRowsClassId);
  return Status == EFI_ALREADY_STARTED ? EFI_SUCCESS : Status;
}

UINT64 EFIAPI ChoiceListProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Dialog = MessageWindow(Message);
  if (Dialog == nullptr || Dialog == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_CHOICE_DATA *Data = (GUI_CHOICE_DATA *)GetWindowClassData(Dialog, GUI_CLASS_CHOICE_LIST);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CallParentClass(GUI_CLASS_CHOICE_LIST, Message);
      Dialog->Value = (UINT64)(INT64)-1;
      BuildChoiceList(Dialog, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_ACTIVATE: {
      CallParentClass(GUI_CLASS_CHOICE_LIST, Message);
      GUI_WINDOW *List = FindChild(Dialog, GUI_CHOICE_LIST_ID);
      if (List != nullptr) {
        SetFocus(List);
        if (Data->Selected >= GUI_CHOICE_MAX_ROWS) SendMessage(List, GUI_MSG_LIST_SET_TOP, (UINT64)(Data->Selected - GUI_CHOICE_MAX_ROWS + 1), 0);
        SendMessage(List, GUI_MSG_LIST_SET_HOVER, (UINT64)Data->Selected, 0);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_LIST_SEL_CHANGED:
      if ((UINT32)Message->Param1 == GUI_CHOICE_LIST_ID && Message->Param3 != 0) {
        Dialog->Value = Message->Param2;
        CloseDialog(Dialog);
        return AnswerWith(Message, 0);
      }
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

UINT64 EFIAPI InputDialogProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Dialog = MessageWindow(Message);
  if (Dialog == nullptr || Dialog == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_INPUT_DATA *Data = (GUI_INPUT_DATA *)GetWindowClassData(Dialog, GUI_CLASS_INPUT_DIALOG);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CallParentClass(GUI_CLASS_INPUT_DIALOG, Message);
      Dialog->Value = 1;
      BuildInputDialog(Dialog, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_QUERY_DESTROY:
      // Children are gone by the time the dialog hears GUI_MSG_DESTROY: take the text now.
      if (Data->Choices != nullptr) {
        GUI_WINDOW *Combo = FindChild(Dialog, GUI_INPUT_FIELD_ID);
        // The combo holds up to 256 characters; the work buffer only MaxChars + 1.
        if (Combo != nullptr) WindowTextOf(Combo, Data->Work, (INT32)Data->MaxChars + 1);
      }
      break;
    default:
      break;
  }
  return OkCancelMessage(Message, Dialog, TRUE);
}

UINT64 EFIAPI MultiInputDialogProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Dialog = MessageWindow(Message);
  if (Dialog == nullptr || Dialog == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_MULTI_INPUT_DATA *Data = (GUI_MULTI_INPUT_DATA *)GetWindowClassData(Dialog, GUI_CLASS_MULTI_INPUT_DIALOG);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CallParentClass(GUI_CLASS_MULTI_INPUT_DIALOG, Message);
      Dialog->Value = 1;
      BuildMultiInputDialog(Dialog, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_DESTROY:
      if (Dialog->Value == 0 && Data->Block != nullptr) {
        for (INT32 I = 0; I < Data->Count; I++) {
          GUI_INPUT_FIELD &F = Data->Fields[I];
          if (!F.ReadOnly && F.Text != nullptr) StringCopyN(F.Text, Data->WorkTexts[I], F.MaxChars);
        }
      }
      if (Data->Block != nullptr) FreePool(Data->Block);
      Data->Block = nullptr;
      break;
    default:
      break;
  }
  // Enter in a field means Ok only when there is one field.
  return OkCancelMessage(Message, Dialog, Data->Count == 1);
}

INT32 EFIAPI ShowChoiceList(GUI_TEXT_REF Title, GUI_TEXT_REF *Items, INT32 Count, INT32 Selected, GUI_TEXT_REF Note) {
  if (Items == nullptr || Count <= 0) return -1;
  if (Selected < 0 || Selected >= Count) Selected = 0;
  GUI_CHOICE_DATA Data = {Selected, Count, Note, Items};
  GUI_WINDOW *Dialog = CreateDialog(GUI_CHOICE_DIALOG_ID, Title, GUI_CLASS_CHOICE_LIST, &Data, sizeof(Data));
  if (Dialog == nullptr) {
    DEBUG((DEBUG_ERROR, "ShowChoiceList: the dialog could not be made\n"));
    return -1;
  }
  RunModal(Dialog);
  const INT64 Chosen = (INT64)Dialog->Value;
  return Chosen >= 0 && Chosen < Count ? (INT32)Chosen : -1;
}

EFI_STATUS EFIAPI InputTextEx(CHAR16 *Buffer, UINT32 MaxChars, GUI_TEXT_REF Title, GUI_TEXT_REF Note, CHAR16 *Choices,
                              BOOLEAN Password) {
  if (Buffer == nullptr || MaxChars == 0 || MaxChars > GUI_MSGBOX_TEXT_CHARS) return EFI_INVALID_PARAMETER;
  CHAR16 *Work = (CHAR16 *)AllocateZeroPool(((UINTN)MaxChars + 1) * sizeof(CHAR16));
  if (Work == nullptr) {
    DEBUG((DEBUG_ERROR, "InputText: no memory for the work buffer\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  // MaxChars counts the caller's buffer with its terminator: never more comes back.
  StringCopyN(Work, Buffer, MaxChars);
  GUI_INPUT_DATA Data = {Buffer, Work, Choices, MaxChars, 0, Note, Password, {}};
  GUI_WINDOW *Dialog = CreateDialog(GUI_INPUT_DIALOG_ID, Title, GUI_CLASS_INPUT_DIALOG, &Data, sizeof(Data));
  EFI_STATUS Status = EFI_ABORTED;
  if (Dialog == nullptr) {
    DEBUG((DEBUG_ERROR, "InputText: the dialog could not be made\n"));
  } else {
    RunModal(Dialog);
    if (Dialog->Value == 0) {
      StringCopyN(Buffer, Work, MaxChars);
      Status = EFI_SUCCESS;
    }
  }
  if (Password) ZeroMem(Work, ((UINTN)MaxChars + 1) * sizeof(CHAR16));  // no plaintext left in pool
  FreePool(Work);
  return Status;
}

EFI_STATUS EFIAPI InputText(CHAR16 *Buffer, UINT32 MaxChars, GUI_TEXT_REF Title, BOOLEAN Password) {
  return InputTextEx(Buffer, MaxChars, Title, 0, nullptr, Password);
}

EFI_STATUS InputMultipleFields(GUI_INPUT_FIELD *Fields, INT32 Count, GUI_TEXT_REF Title) {
  return InputMultipleFieldsAs(GUI_INPUT_DIALOG_ID, nullptr, Fields, Count, Title);
}

EFI_STATUS InputMultipleFieldsAs(UINT32 Id, GUI_WINDOW *Parent, GUI_INPUT_FIELD *Fields, INT32 Count,
                                 GUI_TEXT_REF Title) {
  if (Fields == nullptr || Count <= 0 || Count > 64) return EFI_INVALID_PARAMETER;
  UINTN Bytes = (UINTN)Count * sizeof(CHAR16 *);
  for (INT32 I = 0; I < Count; I++) {
    if (Fields[I].MaxChars == 0 || Fields[I].MaxChars > GUI_MSGBOX_TEXT_CHARS) return EFI_INVALID_PARAMETER;
    Bytes += ((UINTN)Fields[I].MaxChars + 1) * sizeof(CHAR16);
  }
  UINT8 *Block = (UINT8 *)AllocateZeroPool(Bytes);
  if (Block == nullptr) {
    DEBUG((DEBUG_ERROR, "InputMultipleFields: no memory for the work texts\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 **Work = (CHAR16 **)Block;
  CHAR16 *Text = (CHAR16 *)(Block + (UINTN)Count * sizeof(CHAR16 *));
  BOOLEAN AllReadOnly = TRUE;
  for (INT32 I = 0; I < Count; I++) {
    Work[I] = Text;
    if (Fields[I].Text != nullptr) StringCopyN(Text, Fields[I].Text, Fields[I].MaxChars);
    Text += Fields[I].MaxChars + 1;
    if (!Fields[I].ReadOnly) AllReadOnly = FALSE;
  }
  GUI_MULTI_INPUT_DATA Data = {Fields, Work, Block, Count, AllReadOnly, {}};
  GUI_WINDOW *Dialog = CreateDialog(Id, Title, GUI_CLASS_MULTI_INPUT_DIALOG, &Data, sizeof(Data), Parent);
  if (Dialog == nullptr) {
    DEBUG((DEBUG_ERROR, "InputMultipleFields: the dialog could not be made\n"));
    FreePool(Block);
    return EFI_ABORTED;
  }
  RunModal(Dialog);
  return Dialog->Value == 0 ? EFI_SUCCESS : EFI_ABORTED;
}

}  // namespace setup_gui
