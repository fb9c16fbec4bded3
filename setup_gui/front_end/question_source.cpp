// The question source of the toolkit's question-bound controls (gauge, question list) over
// the question access layer: keys, item information, the value and prompt texts and a
// change check per question.
#include "front_end/option_widget_window.h"
#include "front_end/front_end_state.h"
#include "front_end/question_access.h"
#include "library/crc32.h"
#include "library/strings.h"
#include "toolkit/question_source.h"
#include "toolkit/text_helpers.h"

namespace setup_gui {
namespace {

constexpr UINT32 WATCHED = SETUP_WATCHED_QUESTIONS;

WATCHED_VALUE (&mWatched)[WATCHED] = gFrontEndState.Watched;
UINT32 &mNextWatched = gFrontEndState.NextWatched;

UINT32 SourceFindItemKey(UINT32 ItemId) { return FindItemKey(ItemId); }

EFI_STATUS SourceGetItemInfo(UINT32 Key, GUI_QUESTION_INFO *Out) {
  SETUP_ITEM_INFO Info;
  EFI_STATUS Status = GetItemInfo(Key, &Info);
  if (EFI_ERROR(Status)) return Status;
  *Out = {Key, Info.Kind, Info.Flags, Info.PromptId};
  return EFI_SUCCESS;
}

EFI_STATUS SourceGetValueText(UINT32 Key, CHAR16 *Buffer, INT32 Chars) {
  if (Buffer == nullptr || Chars <= 0) return EFI_INVALID_PARAMETER;
  Buffer[0] = 0;
  SETUP_ITEM_VALUE Value;
  EFI_STATUS Status = GetItemValue(Key, &Value, FALSE);
  if (EFI_ERROR(Status)) return Status;
  if (Value.Kind == SETUP_ITEM_KIND_TEXT && Value.Current != 0) {
    const CHAR16 *Text = (const CHAR16 *)(UINTN)Value.Current;
    INT32 i = 0;
    for (; i < Chars - 1 && Text[i] != 0; i++) Buffer[i] = Text[i];
    Buffer[i] = 0;
  } else if (Value.Kind != SETUP_ITEM_KIND_TEXT) {
    FormatDecimal(Buffer, (UINTN)Chars, (INT64)Value.Current, 0);
  }
  FreeItemValue(&Value);
  return EFI_SUCCESS;
}

EFI_STATUS SourceGetPromptText(UINT32 Key, CHAR16 *Buffer, INT32 Chars) {
  if (Buffer == nullptr || Chars <= 0) return EFI_INVALID_PARAMETER;
  Buffer[0] = 0;
  SETUP_ITEM_INFO Info;
  EFI_STATUS Status = GetItemInfo(Key, &Info);
  if (EFI_ERROR(Status)) return Status;
  return GetItemString((EFI_STRING_ID)Info.PromptId, Buffer, (UINTN)Chars, (EFI_HII_HANDLE)(UINTN)Info.HiiHandle);
}

// The question's driver refreshes it first (RefreshItem); EFI_SUCCESS then when the value
// (a text's characters) differs from the one the last refresh of Key saw, EFI_NOT_READY when
// it is the same. A question without a driver refresh is still compared; a refresh that
// failed (or waits for a host dialog) answers its status.
EFI_STATUS SourceRefreshItem(UINT32 Key) {
  EFI_STATUS Status = RefreshItem(Key);
  if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED) return Status;
  SETUP_ITEM_VALUE Value;
  Status = GetItemValue(Key, &Value, FALSE);
  if (EFI_ERROR(Status)) return Status;
  UINT64 Now = Value.Current;
  if (Value.Kind == SETUP_ITEM_KIND_TEXT) {
    const CHAR16 *Text = (const CHAR16 *)(UINTN)Value.Current;
    Now = Text != NULL ? CalculateCrc32(Text, StrSize(Text)) : 0;
  }
  FreeItemValue(&Value);
  for (WATCHED_VALUE &Watched : mWatched) {
    if (Watched.Used && Watched.Key == Key) {
      const BOOLEAN Changed = Watched.Value != Now;
      Watched.Value = Now;
      return Changed ? EFI_SUCCESS : EFI_NOT_READY;
    }
  }
  mWatched[mNextWatched] = {Key, TRUE, Now};
  mNextWatched = (mNextWatched + 1) % WATCHED;
  return EFI_SUCCESS;
}

// A row's option widget: the label part is LabelWidth wide, the control follows it.
GUI_WINDOW *SourceCreateOptionWidget(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                     UINT32 Key, INT32 LabelWidth) {
  return CreateOptionWidget(Id, Parent, Key, X, Y, Width, Height, LabelWidth, 0);
}

constexpr GUI_QUESTION_SOURCE mSessionQuestions = {SourceFindItemKey,   SourceGetItemInfo, SourceGetValueText,
                                                   SourceGetPromptText, SourceRefreshItem, SourceCreateOptionWidget};

}  // namespace

const GUI_QUESTION_SOURCE *SessionQuestionSource() { return &mSessionQuestions; }

}  // namespace setup_gui
