// Host hooks of the engine's popups and text entries (see engine_popups.h). The engine's
// popup record and its entries are outside input: counts, positions and lengths are bounded
// here before they index anything.
#include "front_end/engine_popups.h"

#include "front_end/dialog_calls.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/option_widget.h"
#include "front_end/value_popups.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_dialogs.h"
#include "setup_gui/gui_message.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/text.h"
#include "toolkit/window.h"

namespace setup_gui {

SETUP_POPUP_RECORD *&gActivePopup = gFrontEndState.ActivePopup;
SETUP_POPUP_RECORD *&gValuePopup = gFrontEndState.ValuePopup;
UINT64 &gSavedNumericValue = gFrontEndState.SavedNumericValue;
BOOLEAN &gValuePopupClosing = gFrontEndState.ValuePopupClosing;
BOOLEAN &gValuePopupAccepted = gFrontEndState.ValuePopupAccepted;

namespace {

constexpr UINTN SETUP_VALUE_POPUP_ROWS = 52;
constexpr UINT32 POPUP_SCROLL_MARGIN = 12;
constexpr UINT16 VALUE_POPUP_WIDTH = 24;
constexpr UINTN VALUE_POPUP_KIND = 170;
constexpr UINT32 TEXT_LAST_SETTING = 0xF80CD;
constexpr UINT32 ACTION_FIRST = 21, ACTION_LAST = 22, ACTION_DOWN = 10, ACTION_UP = 11;
constexpr UINT16 DIRECTION_UP = 1, DIRECTION_DOWN = 2;
constexpr UINTN POPUP_SLOT_CLASS = SETUP_TABLE_POPUP - SETUP_TABLE_CONTROL_CLASSES;

struct HOST_DIALOG_SCOPE {
  HOST_DIALOG_SCOPE() { gHostDialogOpen = TRUE; }
  ~HOST_DIALOG_SCOPE() { gHostDialogOpen = FALSE; }
};

const SETUP_POPUP_CLASS *PopupClass() {
  return (const SETUP_POPUP_CLASS *)gHostControlClasses[POPUP_SLOT_CLASS];
}

// The entries the popup's index range may address: First..Last within ItemCount.
UINT32 PopupRangeCount(const SETUP_POPUP_RECORD *Popup) {
  if (Popup->Last < Popup->First) {
    return 0;
  }
  UINT32 Count = (UINT32)Popup->Last - Popup->First + 1;
  return Count;
}

// The display text of Value as the engine formats it, without disturbing the statement's
// own text.
VOID FormatValueText(SETUP_STATEMENT *Statement, UINT64 Value, CHAR16 *Out, UINTN OutChars) {
  Out[0] = 0;
  if (gControlOps == NULL || gControlOps->EngineFormatNumeric == NULL || Statement->TextBuffer == NULL) {
    return;
  }
  CHAR16 Saved[SETUP_STATEMENT_TEXT_CHARS];
  CopyMem(Saved, Statement->TextBuffer, sizeof(Saved));
  gControlOps->EngineFormatNumeric(Statement, Value, FALSE);
  UINTN i = 0;
  for (; i + 1 < OutChars && i < SETUP_STATEMENT_TEXT_CHARS && Statement->TextBuffer[i] != 0; i++) {
    Out[i] = Statement->TextBuffer[i];
  }
  Out[i] = 0;
  CopyMem(Statement->TextBuffer, Saved, sizeof(Saved));
}

UINT64 SendToRoot(UINT64 Message, UINT64 P1, UINT64 P2, UINT64 P3, UINT64 P4) {
  return gRootWindow == NULL ? EFI_NOT_READY : SendMessage4(gRootWindow, Message, P1, P2, P3, P4);
}

// Keys of the mirrored popup go to the engine; a click or scroll moves its selection.
UINT64 EFIAPI PopupListCallback(GUI_MESSAGE *Message) {
  SETUP_POPUP_RECORD *Popup = gActivePopup;
  if (Popup == NULL || Message == NULL) {
    return EFI_NOT_READY;
  }
  UINT32 Count = PopupRangeCount(Popup);
  if (Message->Message == GUI_MSG_OPTPOPUP_SET_SEL) {
    if (Message->Param1 < Count) Popup->Selected = (UINT16)(Popup->First + Message->Param1);
    return EFI_SUCCESS;
  }
  if (Message->Message == GUI_MSG_OPTPOPUP_SCROLLED) {
    // A row outside the popup's range is not taken (the engine pages its own lists).
    if (Message->Param1 >= Popup->First && Message->Param1 <= Popup->Last) {
      Popup->Selected = (UINT16)Message->Param1;
    }
    return EFI_SUCCESS;
  }
  if (Message->Message != GUI_MSG_KEY) {
    return EFI_UNSUPPORTED;
  }
  UINT32 Key = (UINT32)Message->Param1;
  switch (Key) {
    case GUI_KEY_ENTER:
    case GUI_KEY_UP:
    case GUI_KEY_DOWN:
    case GUI_KEY_HOME:
    case GUI_KEY_END:
    case GUI_KEY_PAGE_UP:
    case GUI_KEY_PAGE_DOWN:
    case GUI_KEY_ESC:
      break;
    default:
      return EFI_UNSUPPORTED;
  }
  UINT8 Record[SETUP_ACTION_RECORD_SIZE];
  BuildActionRecord(Record, SETUP_ACTION_KIND_KEY, Key, 0);
  SETUP_STATEMENT *Statement = (SETUP_STATEMENT *)Popup->Statement;
  if (Popup == gValuePopup && Statement != NULL) {
    return HookValuePopupInput(Statement, Record, 0, 0);
  }
  const SETUP_POPUP_CLASS *Class = PopupClass();
  if (Class == NULL || Class->HandleInput == NULL) {
    DEBUG((DEBUG_ERROR, "popup list: the engine's popup class is missing\n"));
    return EFI_NOT_READY;
  }
  EFI_STATUS Status = Class->HandleInput(Popup, Record, 0, 0);
  if (gActivePopup == Popup && Popup->Selected >= Popup->First) {
    SendToRoot(GUI_MSG_OPTPOPUP_SET_SEL, Popup->Selected - Popup->First, 0, 0, 0);
  }
  return Status;
}

// The value list's entries as items of the mirrored list.
VOID FillValueItems(SETUP_POPUP_RECORD *Popup, UINT32 Count) {
  SETUP_STATEMENT *Statement = (SETUP_STATEMENT *)Popup->Statement;
  if (Popup->Entries == NULL || Statement == NULL) {
    return;
  }
  UINT32 Items = Popup->ItemCount;
  CHAR16 Text[SETUP_STATEMENT_TEXT_CHARS];
  for (UINT32 i = 0; i < Count && i < GUI_OPTION_MAX && Popup->First + i < Items; i++) {
    FormatValueText(Statement, Popup->Entries[Popup->First + i].Value, Text, ARRAY_SIZE(Text));
    SendToRoot(GUI_MSG_OPTPOPUP_SET_ITEM, i, (UINT64)(UINTN)Text, 0, 0);
  }
  if (Popup->Selected >= Popup->First && Popup->Selected <= Popup->Last) {
    SendToRoot(GUI_MSG_OPTPOPUP_SET_SEL, Popup->Selected - Popup->First, 0, 0, 0);
  }
}

// Writes Value through the engine's numeric editor, as if it had been typed and entered.
VOID ApplyPopupValue(SETUP_STATEMENT *Statement, UINT64 Value) {
  if (gControlOps == NULL || gControlOps->EngineFormatNumeric == NULL ||
      gControlOps->EngineNumericInput == NULL) {
    return;
  }
  UINT8 Record[SETUP_ACTION_RECORD_SIZE];
  Statement->Typing = 1;
  gControlOps->EngineFormatNumeric(Statement, Value, FALSE);
  BuildActionRecord(Record, SETUP_ACTION_KIND_KEY, GUI_KEY_ENTER, 0);
  gControlOps->EngineNumericInput(Statement, Record);
  Statement->Typing = 0;
  gValuePopupAccepted = FALSE;
}

VOID EFIAPI ValuePopupCallback(VOID *Statement, SETUP_POPUP_RECORD *Popup, UINT64 Value) {
  if (Popup == gValuePopup) {
    gValuePopupClosing = TRUE;
    gValuePopupAccepted = Value != 0;
  } else if (Statement != NULL && gControlOps != NULL && gControlOps->EngineFormatNumeric != NULL) {
    gControlOps->EngineFormatNumeric(Statement, Value, FALSE);
  }
}

// The value the typed text names: the engine parses and checks it; all-ones when refused.
UINT64 ParseTypedValue(SETUP_STATEMENT *Statement, VOID *Input) {
  if (gControlOps == NULL || gControlOps->EngineNumericInput == NULL) {
    return UINT64_MAX;
  }
  Statement->Typing = Statement->TextBuffer != NULL && Statement->TextBuffer[0] != 0;
  gControlOps->EngineNumericInput(Statement, Input);
  Statement->Typing = 0;
  if (gControlOps->EngineParseNumber == NULL || gControlOps->EngineCheckNumeric == NULL ||
      Statement->TextBuffer == NULL) {
    return UINT64_MAX;
  }
  UINT64 Value = gControlOps->EngineParseNumber(Statement->TextBuffer, 10);
  return gControlOps->EngineCheckNumeric(Statement, &Value) ? Value : UINT64_MAX;
}

}  // namespace

VOID EFIAPI HookShowPopupList(SETUP_POPUP_RECORD *Popup) {
  if (Popup == NULL) {
    return;
  }
  UINT32 Count = PopupRangeCount(Popup);
  UINT16 PromptId = 0;
  if (Popup->Ifr != NULL && gControlOps != NULL && gControlOps->EngineGetPromptId != NULL) {
    PromptId = gControlOps->EngineGetPromptId(Popup->Ifr);
  }
  SendToRoot(GUI_MSG_OPTPOPUP_OPEN, Popup->OwnerValue, Count, PromptId, 0);
  SendToRoot(GUI_MSG_OPTPOPUP_SET_TEXTS, (UINT64)(UINTN)Popup->Title, (UINT64)(UINTN)Popup->Help,
             (UINT64)(UINTN)Popup->Name, 0);
  BOOLEAN Tall = Popup->Style != SETUP_POPUP_STYLE_PLAIN && Count <= 6;
  SendToRoot(GUI_MSG_OPTPOPUP_LAYOUT, Popup->Width, Popup->Height, Count, Tall);
  SendToRoot(GUI_MSG_OPTPOPUP_SET_CALLBACK, (UINT64)(UINTN)PopupListCallback, 0, 0, 0);
  UINTN Rows = HostValue(SETUP_VALUE_POPUP_ROWS);
  if (Rows > POPUP_SCROLL_MARGIN && Count > Rows - POPUP_SCROLL_MARGIN && Count > 0) {
    SendToRoot(GUI_MSG_OPTPOPUP_SCROLL_TO, Count - 1, 0, 0, 0);
  }
  gActivePopup = Popup;
  if (Popup->Style == SETUP_POPUP_STYLE_VALUES) {
    FillValueItems(Popup, Count);
  }
  if (Popup->Style != SETUP_POPUP_STYLE_PLAIN && gRootWindow != NULL) {
    PostMessage(gRootWindow, GUI_MSG_OPTPOPUP_RUN, 0, 0);
  }
}

EFI_STATUS EFIAPI HookPopupListAction(SETUP_POPUP_RECORD *Popup, VOID *Input, UINT32 Action) {
  if (Popup == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Count = PopupRangeCount(Popup);
  if (Action == ACTION_FIRST) {
    Popup->Selected = 0;
    return EFI_SUCCESS;
  }
  if (Action == ACTION_LAST) {
    Popup->Selected = Popup->ItemCount == 0 ? 0 : (UINT16)(Popup->ItemCount - 1);
    return EFI_SUCCESS;
  }
  if (Popup->Style != SETUP_POPUP_STYLE_VALUES) {
    return Action == 1 || Action == 2 ? EFI_SUCCESS : EFI_UNSUPPORTED;
  }
  if (Action == ACTION_DOWN || Action == ACTION_UP) {
    if (gControlOps == NULL || gControlOps->EngineMovePopup == NULL) {
      return EFI_NOT_READY;
    }
    for (UINT32 i = 0; i < Count; i++) {
      gControlOps->EngineMovePopup(Popup, Input, Action == ACTION_DOWN ? DIRECTION_DOWN : DIRECTION_UP);
    }
    return EFI_SUCCESS;
  }
  if (Action == 12 || (Action >= 14 && Action <= 18)) {
    SETUP_STATEMENT *Statement = (SETUP_STATEMENT *)Popup->Statement;
    if (Statement == NULL || Popup->Entries == NULL) {
      return EFI_INVALID_PARAMETER;
    }
    UINT64 Typed = ParseTypedValue(Statement, Input);
    for (UINT32 i = 0; i < Popup->ItemCount; i++) {
      if (Popup->Entries[i].Value <= Typed) Popup->Selected = (UINT16)i;
    }
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI HookOpenValuePopup(SETUP_STATEMENT *Statement) {
  if (Statement == NULL || Statement->Control.Ifr == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  const SETUP_POPUP_CLASS *Class = PopupClass();
  if (gControlOps == NULL || gControlOps->EngineGetStep == NULL ||
      gControlOps->EngineNextValue == NULL || Class == NULL || Class->Create == NULL ||
      Class->SetItems == NULL) {
    DEBUG((DEBUG_ERROR, "value popup: the engine's functions are missing\n"));
    return EFI_NOT_READY;
  }
  if (gValuePopup != NULL) {
    return EFI_ALREADY_STARTED;
  }
  const UINT8 *Ifr = Statement->Control.Ifr;
  if (gControlOps->EngineGetStep(Ifr) == 0) {
    DEBUG((DEBUG_ERROR, "value popup: step 0\n"));
    return EFI_INVALID_PARAMETER;
  }
  gSavedNumericValue = Statement->Current;
  UINT64 Minimum = gControlOps->EngineGetMinimum != NULL ? gControlOps->EngineGetMinimum(Ifr) : 0;
  // Counting stops at the cap: a range of 2^32 steps would otherwise take gigabytes.
  SETUP_POPUP_VALUE_ENTRY *Entries = (SETUP_POPUP_VALUE_ENTRY *)AllocateZeroPool(
      SETUP_STEPPED_VALUE_MAX * sizeof(SETUP_POPUP_VALUE_ENTRY));
  if (Entries == NULL) {
    DEBUG((DEBUG_ERROR, "value popup: no room for the stepped values\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  UINT32 Count = 0, SavedIndex = 0;
  UINT64 Cursor = Minimum;
  BOOLEAN More = TRUE;
  while (More && Count < SETUP_STEPPED_VALUE_MAX) {
    if (Cursor == gSavedNumericValue) SavedIndex = Count;
    Entries[Count++].Value = Cursor;
    More = FALSE;
    gControlOps->EngineNextValue(&Cursor, Statement, 10, &More);
  }
  Statement->Current = gSavedNumericValue;
  if (gControlOps->EngineFormatNumeric != NULL) {
    gControlOps->EngineFormatNumeric(Statement, gSavedNumericValue, FALSE);
  }
  SETUP_POPUP_RECORD *Popup = NULL;
  EFI_STATUS Status = Class->Create(&Popup);
  if (!EFI_ERROR(Status) && Popup != NULL) {
    Popup->Width = VALUE_POPUP_WIDTH;
    Popup->Ifr = Ifr;
    Popup->Statement = Statement;
    CHAR16 Help[SETUP_STATEMENT_TEXT_CHARS] = {};
    if (Statement->TextBuffer != NULL) CopyMem(Help, Statement->TextBuffer, sizeof(Help) - sizeof(CHAR16));
    CHAR16 Name[SETUP_STATEMENT_TEXT_CHARS];
    ResolveText(TEXT_LAST_SETTING, Name, ARRAY_SIZE(Name));
    Popup->Help = Help;
    Popup->Name = Name;
    Popup->Entries = Entries;
    Popup->ItemCount = (UINT16)Count;
    UINT16 PromptId = gControlOps->EngineGetPromptId != NULL ? gControlOps->EngineGetPromptId(Ifr) : 0;
    Status = Class->SetItems(Popup, PromptId, VALUE_POPUP_KIND);
    Popup->Help = Popup->Name = NULL;  // the copies end here
    if (!EFI_ERROR(Status)) {
      Popup->Selected = (UINT16)SavedIndex;
      Popup->Style = SETUP_POPUP_STYLE_VALUES;
      gValuePopup = Popup;
      gValuePopupClosing = FALSE;
      if (Statement->TextBuffer != NULL) Statement->TextBuffer[0] = 0;
      if (Class->AttachCallback != NULL) Class->AttachCallback(Popup, Statement, ValuePopupCallback, 0);
      if (Class->Draw != NULL) Class->Draw(Popup);
    } else {
      DEBUG((DEBUG_ERROR, "value popup: SetItems %r\n", Status));
      if (Class->Destroy != NULL) Class->Destroy(Popup, 1);
    }
  } else {
    DEBUG((DEBUG_ERROR, "value popup: Create %r\n", Status));
  }
  FreePool(Entries);
  return Status;
}

EFI_STATUS EFIAPI HookValuePopupInput(SETUP_STATEMENT *Statement, VOID *Input, UINTN Reserved,
                                      UINTN Extra) {
  SETUP_POPUP_RECORD *Popup = gValuePopup;
  const SETUP_POPUP_CLASS *Class = PopupClass();
  if (Popup == NULL || Class == NULL || Class->HandleInput == NULL) {
    return EFI_NOT_READY;
  }
  EFI_STATUS Status = Class->HandleInput(Popup, Input, 0, Extra);
  if (!gValuePopupClosing) {
    if (gActivePopup == Popup && Popup->Selected >= Popup->First) {
      SendToRoot(GUI_MSG_OPTPOPUP_SET_SEL, Popup->Selected - Popup->First, 0, 0, 0);
    }
    return Status;
  }
  SETUP_STATEMENT *Target = Statement != NULL ? Statement : (SETUP_STATEMENT *)Popup->Statement;
  if (Target != NULL) {
    if (gValuePopupAccepted && Popup->Entries != NULL && Popup->Selected < Popup->ItemCount) {
      ApplyPopupValue(Target, Popup->Entries[Popup->Selected].Value);
    } else if (!gValuePopupAccepted && Target->Current != gSavedNumericValue) {
      ApplyPopupValue(Target, gSavedNumericValue);
    } else if (gControlOps != NULL && gControlOps->EngineFormatNumeric != NULL) {
      gControlOps->EngineFormatNumeric(Target, Target->Current, FALSE);
    }
  }
  if (gActivePopup == Popup) {
    gActivePopup = NULL;
    SendToRoot(GUI_MSG_OPTPOPUP_CLOSE, 0, 0, 0, 0);
  }
  if (Class->Destroy != NULL) Class->Destroy(Popup, 1);
  gValuePopup = NULL;
  gValuePopupClosing = FALSE;
  gValuePopupAccepted = FALSE;
  if (Target != NULL) Target->Typing = 0;
  if (gHostPageList != NULL) gHostPageList->RebuildView = 1;
  return Status;
}

namespace {

VOID WipeText(CHAR16 *Text, UINTN Chars) {
  volatile CHAR16 *Cell = Text;
  for (UINTN i = 0; i < Chars; i++) Cell[i] = 0;
}

EFI_STATUS ReadEntry(SETUP_STATEMENT *Statement, UINT16 TitleId, CHAR16 **Buffer,
                     BOOLEAN Password) {
  if (Statement == NULL || Buffer == NULL || Statement->Control.Ifr == NULL ||
      gControlOps == NULL || gControlOps->EngineGetMaximum == NULL) {
    DEBUG((DEBUG_ERROR, "text entry: no statement, buffer or engine maximum\n"));
    return EFI_INVALID_PARAMETER;
  }
  UINT64 Maximum = gControlOps->EngineGetMaximum(Statement->Control.Ifr);
  if (Maximum >= SETUP_TEXT_ENTRY_MAX_CHARS) {
    Maximum = SETUP_TEXT_ENTRY_MAX_CHARS - 1;  // the engine's length is outside input
  }
  UINTN MaxChars = (UINTN)Maximum + 1;
  EFI_HII_HANDLE Handle = Password ? (EFI_HII_HANDLE)(UINTN)MAX_UINTN : Statement->Control.HiiHandle;
  CHAR16 *Title = gHostServices != NULL && gHostServices->HostGetString != NULL && TitleId != 0
                      ? gHostServices->HostGetString(Handle, TitleId, NULL)
                      : NULL;
  BOOLEAN Allocated = *Buffer == NULL;
  if (Allocated) {
    *Buffer = (CHAR16 *)AllocateZeroPool(MaxChars * sizeof(CHAR16));
    if (*Buffer == NULL) {
      DEBUG((DEBUG_ERROR, "text entry: no buffer of %u characters\n", (UINT32)MaxChars));
      if (Title != NULL) FreePool(Title);
      return EFI_OUT_OF_RESOURCES;
    }
  }
  EFI_STATUS Status = EFI_ABORTED;
  if (gRunTextEntry != NULL) {
    HOST_DIALOG_SCOPE Scope;
    Status = gRunTextEntry((GUI_TEXT_REF)(UINTN)Title, *Buffer, MaxChars, Password);
  }
  if (Title != NULL) FreePool(Title);
  if (EFI_ERROR(Status) && Allocated) {
    WipeText(*Buffer, MaxChars);
    FreePool(*Buffer);
    *Buffer = NULL;
  } else if (!EFI_ERROR(Status) && !Password) {
    // The text moves into a fresh buffer of exactly MaxChars characters.
    CHAR16 *Fresh = (CHAR16 *)AllocateZeroPool(MaxChars * sizeof(CHAR16));
    if (Fresh == NULL) {
      DEBUG((DEBUG_ERROR, "text entry: no buffer for the entered text\n"));
      return EFI_OUT_OF_RESOURCES;
    }
    for (UINTN i = 0; i + 1 < MaxChars && (*Buffer)[i] != 0; i++) Fresh[i] = (*Buffer)[i];
    FreePool(*Buffer);
    *Buffer = Fresh;
  }
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI HookReadPassword(SETUP_STATEMENT *Statement, UINT16 TitleId, CHAR16 **Buffer) {
  return ReadEntry(Statement, TitleId, Buffer, TRUE);
}

EFI_STATUS EFIAPI HookReadString(SETUP_STATEMENT *Statement, UINT16 TitleId, CHAR16 **Buffer) {
  return ReadEntry(Statement, TitleId, Buffer, FALSE);
}

EFI_STATUS EFIAPI HookTextFieldsPopup(EFI_HII_HANDLE HiiHandle, UINT16 TitleId,
                                      SETUP_TEXT_FIELD *Fields, UINT16 Count, UINTN Reserved,
                                      VOID **Out) {
  if (Out != NULL && *Out != NULL) {
    return EFI_UNSUPPORTED;
  }
  if ((Fields == NULL && Count != 0) || Count > SETUP_TEXT_FIELDS_MAX) {
    DEBUG((DEBUG_ERROR, "text fields: %u fields refused\n", Count));
    return EFI_INVALID_PARAMETER;
  }
  if (Count == 0) {
    return EFI_SUCCESS;
  }
  constexpr UINTN FIELD_CHARS = 256;  // MaxChars is a byte: at most 255 + 1
  // The dialog edits copies: the engine's texts change only when every field is valid.
  CHAR16 *Copies = (CHAR16 *)AllocateZeroPool((UINTN)Count * FIELD_CHARS * sizeof(CHAR16));
  GUI_INPUT_FIELD *Records = (GUI_INPUT_FIELD *)AllocateZeroPool((UINTN)Count * sizeof(GUI_INPUT_FIELD));
  if (Copies == NULL || Records == NULL) {
    DEBUG((DEBUG_ERROR, "text fields: no copies of %u fields\n", Count));
    if (Copies != NULL) FreePool(Copies);
    if (Records != NULL) FreePool(Records);
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT16 i = 0; i < Count; i++) {
    SETUP_TEXT_FIELD *Field = &Fields[i];
    CHAR16 *Copy = Copies + (UINTN)i * FIELD_CHARS;
    UINTN Chars = (UINTN)Field->MaxChars + 1;
    for (UINTN c = 0; Field->Text != NULL && c + 1 < Chars && Field->Text[c] != 0; c++) {
      Copy[c] = Field->Text[c];
    }
    Records[i].Label = gHostServices != NULL && gHostServices->HostGetString != NULL
                           ? (GUI_TEXT_REF)(UINTN)gHostServices->HostGetString(HiiHandle, Field->StringId, NULL)
                           : 0;
    Records[i].Text = Copy;
    Records[i].MaxChars = (UINT32)Chars;
    Records[i].ReadOnly = Field->Mode == 0 || Field->Text == NULL ? 1 : 0;
    Records[i].DigitsOnly = Field->Mode == 1 ? 1 : 0;
  }
  CHAR16 *Title = gHostServices != NULL && gHostServices->HostGetString != NULL && TitleId != 0
                      ? gHostServices->HostGetString(HiiHandle, TitleId, NULL)
                      : NULL;
  EFI_STATUS Status = gRunFieldsEntry != NULL
                          ? gRunFieldsEntry(Records, (INT32)Count, (GUI_TEXT_REF)(UINTN)Title)
                          : EFI_ABORTED;
  for (UINT16 i = 0; i < Count && !EFI_ERROR(Status); i++) {
    const CHAR16 *Copy = Copies + (UINTN)i * FIELD_CHARS;
    for (UINTN c = 0; Fields[i].Mode == 1 && c < FIELD_CHARS && Copy[c] != 0; c++) {
      if (Copy[c] < u'0' || Copy[c] > u'9') {
        DEBUG((DEBUG_ERROR, "text fields: field %u is not a number\n", i));
        Status = EFI_ABORTED;
        break;
      }
    }
  }
  if (!EFI_ERROR(Status)) {
    for (UINT16 i = 0; i < Count; i++) {
      if (Records[i].ReadOnly == 0) {
        CopyMem(Fields[i].Text, Copies + (UINTN)i * FIELD_CHARS, Records[i].MaxChars * sizeof(CHAR16));
        Fields[i].Text[Records[i].MaxChars - 1] = 0;
      }
    }
  }
  for (UINT16 i = 0; i < Count; i++) {
    if (Records[i].Label != 0) FreePool((VOID *)(UINTN)Records[i].Label);
  }
  if (Title != NULL) FreePool(Title);
  FreePool(Records);
  FreePool(Copies);
  return EFI_ERROR(Status) ? EFI_ABORTED : EFI_SUCCESS;
}

}  // namespace setup_gui
