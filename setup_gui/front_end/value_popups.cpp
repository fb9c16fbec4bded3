// Host hooks of the engine's popups and the value chooser's stepped values and preview
// (see value_popups.h).
#include "front_end/value_popups.h"

#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"

namespace setup_gui {

// Connects the engine's popup, key and message box calls to dialogs reached through the seam
// table, and gives the value chooser its candidate list and live preview. The dialog hooks turn
// string ids into allocated texts, hold the dialog flag only while the dialog runs, translate its
// answer and free the texts. The preview functions share one GUI_VALUE_PREVIEW record: opening
// must succeed before candidates are written, and closing either keeps the last one or writes the
// saved value back. These references alias the table's fields, so a pointer installed there later
// takes effect here at once.
decltype(GUI_SEAMS::ShowChoiceList) &gShowChoiceList = gGuiSeams.ShowChoiceList;
decltype(GUI_SEAMS::ShowMessageBox) &gShowMessageBox = gGuiSeams.ShowMessageBox;

namespace {

// An engine string (allocated) or NULL for id 0 or none.
CHAR16 *HostString(EFI_HII_HANDLE Handle, UINT16 Id) {
  return Id != 0 && gHostServices != NULL && gHostServices->HostGetString != NULL
             ? gHostServices->HostGetString(Handle, Id, NULL)
             : NULL;
}

VOID FreeText(CHAR16 *Text) {
  if (Text != NULL) FreePool(Text);
}

// Marks the engine's wait in a dialog of ours for the length of a scope.
struct HOST_DIALOG_GUARD {
  HOST_DIALOG_GUARD() { gHostDialogOpen = TRUE; }
  // Clears the flag instead of restoring its earlier value, so guards must not be nested.
  ~HOST_DIALOG_GUARD() { gHostDialogOpen = FALSE; }
};

// Matched by number alone in MessageBoxFlagsOf, whatever the HII handle, so renumbered title
// strings need this table changed too.
constexpr UINT16 SAVE_TITLES[] = {36, 38, 41, 44, 47, 50, 52, 54};

}  // namespace

EFI_STATUS EFIAPI HookOptionPopup(EFI_HII_HANDLE HiiHandle, UINT16 TitleId, UINT16 HelpId,
                                  const SETUP_HOOK_OPTION *Options, UINT16 Count, UINT16 *Index) {
  if (Index == NULL || (Options == NULL && Count != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  // One spare entry keeps the size above zero when Count is 0; the sum is computed as int, so a
  // Count of 65535 does not wrap.
  CHAR16 **Texts = (CHAR16 **)AllocateZeroPool((Count + 1) * sizeof(CHAR16 *));
  UINT16 *Positions = (UINT16 *)AllocateZeroPool((Count + 1) * sizeof(UINT16));
  if (Texts == NULL || Positions == NULL) {
    if (Texts != NULL) FreePool(Texts);
    if (Positions != NULL) FreePool(Positions);
    return EFI_OUT_OF_RESOURCES;
  }
  UINT32 Listed = 0;
  // Stays -1 when the option at *Index is not listed.
  INT32 Preselected = -1;
  for (UINT16 i = 0; i < Count; i++) {
    if (Options[i].StringId <= 1) {
      continue;
    }
    CHAR16 *Text = HostString(HiiHandle, Options[i].StringId);
    if (Text == NULL) {
      continue;
    }
    if (i == *Index) Preselected = (INT32)Listed;
    // Skipped options make list positions differ from option indices. String ids 5, 1, 9 with
    // texts for 5 and 9 give Positions {0, 2}, so choosing entry 1 returns index 2.
    Positions[Listed] = i;
    Texts[Listed++] = Text;
  }
  CHAR16 *Title = HostString(HiiHandle, TitleId);
  CHAR16 *Help = HostString(HiiHandle, HelpId);
  INT32 Chosen = -1;
  if (gShowChoiceList != NULL && Listed > 0) {
    HOST_DIALOG_GUARD Guard;
    Chosen = gShowChoiceList(Title, Texts, Listed, Preselected, Help);
  }
  EFI_STATUS Status = EFI_ABORTED;
  // A cancelled or out-of-range answer leaves *Index untouched.
  if (Chosen >= 0 && (UINT32)Chosen < Listed) {
    *Index = Positions[Chosen];
    Status = EFI_SUCCESS;
  }
  for (UINT32 i = 0; i < Listed; i++) FreeText(Texts[i]);
  FreeText(Title);
  FreeText(Help);
  FreePool(Texts);
  FreePool(Positions);
  return Status;
}

EFI_STATUS ReadHookKey(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *Input, SETUP_HOOK_KEY_RECORD *Record) {
  if (Input == NULL || Input->ReadKeyStrokeEx == NULL || Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_KEY_DATA Data = {};
  EFI_STATUS Status = Input->ReadKeyStrokeEx(Input, &Data);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // With exposed toggle state, the protocol can report success for a shift or toggle change alone,
  // with no scan code or character. That is not a key press, and Record stays unwritten.
  if ((Data.KeyState.KeyToggleState & EFI_KEY_STATE_EXPOSED) != 0 && Data.Key.ScanCode == 0 &&
      Data.Key.UnicodeChar == 0) {
    return EFI_NOT_READY;
  }
  Record->Key = Data.Key;
  Record->State = Data.KeyState;
  return Status;
}

EFI_STATUS EFIAPI HookReadKey(SETUP_HOOK_KEY_RECORD *Record) {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *Input = NULL;
  if (gST == NULL || gBS == NULL) {
    return EFI_NOT_READY;
  }
  EFI_STATUS Status = gBS->HandleProtocol(
      gST->ConsoleInHandle, (EFI_GUID *)&gEfiSimpleTextInputExProtocolGuid, (VOID **)&Input);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return ReadHookKey(Input, Record);
}

UINT32 MessageBoxFlagsOf(UINT8 Type, UINT16 TitleId) {
  UINT32 Flags;
  switch (Type & 0xF) {
    case 1:
    case 5:
      Flags = 0x03;
      break;
    case 2:
      Flags = 0x12;
      break;
    case 3:
      Flags = 0x22;
      break;
    case 4:
      Flags = 0x31;
      break;
    case 7:
      Flags = 0x41;
      break;
    default:  // 0 and the types without flags of their own: a plain notice
      Flags = 0x60;
      break;
  }
  // The high nibble of Type lands in bits 12 to 15; the mask drops the low nibble, already used by
  // the switch. Type 0x12 gives 0x12 | 0x1000 = 0x1012.
  Flags |= ((UINT32)Type << 8) & ~0xFFFu;
  for (UINT16 Title : SAVE_TITLES) {
    if (Title == TitleId) Flags |= SETUP_HOOK_MB_CHANGE_LIST;
  }
  return Flags;
}

BOOLEAN EFIAPI HookMessageBox(const SETUP_HOOK_MESSAGE *Message, UINT8 Type) {
  if (Message == NULL || gShowMessageBox == NULL) {
    return TRUE;
  }
  CHAR16 *Text = HostString(Message->HiiHandle, Message->TextId);
  CHAR16 *Title = HostString(Message->HiiHandle, Message->TitleId);
  UINT64 Answer;
  {
    // The block ends the guard as soon as the dialog returns.
    HOST_DIALOG_GUARD Guard;
    Answer = gShowMessageBox(Text, Title, MessageBoxFlagsOf(Type, Message->TitleId));
  }
  FreeText(Text);
  FreeText(Title);
  return Answer == 0 || Answer == 2 ? FALSE : TRUE;
}

UINT32 CountSteppedValues(UINT64 Minimum, UINT64 Maximum, UINT64 Step) {
  if (Step == 0 || Maximum < Minimum) {
    return 0;
  }
  // Counts whole steps, one fewer than the values: 0 to 10 by 3 gives 3 steps and the values 0, 3,
  // 6, 9. The cap is tested before narrowing and adding 1, so a full 64-bit range neither
  // truncates nor wraps.
  UINT64 Count = (Maximum - Minimum) / Step;
  return Count >= SETUP_STEPPED_VALUE_MAX - 1 ? SETUP_STEPPED_VALUE_MAX : (UINT32)Count + 1;
}

EFI_STATUS ListSteppedValues(UINT64 Minimum, UINT64 Maximum, UINT64 Step, UINT64 *Values,
                             UINT32 *Count) {
  if (Step == 0 || Values == NULL || Count == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Count = CountSteppedValues(Minimum, Maximum, Step);
  for (UINT32 i = 0; i < *Count; i++) {
    // Cannot overflow, since i * Step is at most Maximum - Minimum.
    Values[i] = Minimum + (UINT64)i * Step;
  }
  return EFI_SUCCESS;
}

EFI_STATUS OpenValuePreview(GUI_VALUE_PREVIEW *Preview, SETUP_QUESTION_KEY Key) {
  if (Preview == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Opening again would replace Saved with a previewed candidate and lose the value to restore.
  if (Preview->Open) {
    return EFI_ALREADY_STARTED;
  }
  SETUP_ITEM_VALUE Value;
  EFI_STATUS Status = GetItemValue(Key, &Value, FALSE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN Choosable = Value.Kind == SETUP_ITEM_KIND_ONE_OF ||
                      Value.Kind == SETUP_ITEM_KIND_CHECK_BOX ||
                      Value.Kind == SETUP_ITEM_KIND_NUMERIC;
  Preview->Key = Key;
  Preview->Saved = Value.Current;
  // For an unsupported kind the record stays closed, so PreviewValue and CloseValuePreview refuse
  // it.
  Preview->Open = Choosable;
  FreeItemValue(&Value);
  return Choosable ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS PreviewValue(GUI_VALUE_PREVIEW *Preview, UINT64 Candidate) {
  if (Preview == NULL || !Preview->Open) {
    return EFI_NOT_READY;
  }
  SETUP_ITEM_VALUE Value;
  EFI_STATUS Status = GetItemValue(Preview->Key, &Value, FALSE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Skips the write when the candidate is already current; Status then still holds the successful
  // read.
  if (Value.Current != Candidate) {
    Value.Current = Candidate;
    Status = SetItemValue(NULL, &Value);
  }
  FreeItemValue(&Value);
  return Status;
}

EFI_STATUS CloseValuePreview(GUI_VALUE_PREVIEW *Preview, BOOLEAN Accepted) {
  if (Preview == NULL || !Preview->Open) {
    return EFI_NOT_READY;
  }
  // The restore goes through PreviewValue, which needs Open still set, so the flag is cleared
  // afterwards. A failed restore also closes the preview and is reported only through the status.
  EFI_STATUS Status = Accepted ? EFI_SUCCESS : PreviewValue(Preview, Preview->Saved);
  Preview->Open = FALSE;
  return Status;
}

}  // namespace setup_gui
