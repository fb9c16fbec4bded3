// The password flow and the date and time dialog (see password_dialogs.h). Plaintext
// passwords live only in buffers of this file and are wiped before they are freed.
#include "front_end/password_dialogs.h"

#include "front_end/dialog_calls.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/journal.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_message.h"
#include "toolkit/combo_box.h"
#include "toolkit/focus.h"
#include "toolkit/label.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/timer.h"
#include "toolkit/utility_date.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr UINT32 MIN_PASSWORD_CHARS = 3;

VOID Wipe(CHAR16 *Text, UINTN Chars) {
  volatile CHAR16 *Cell = Text;
  for (UINTN i = 0; i < Chars; i++) Cell[i] = 0;
}

VOID WipeAndFree(CHAR16 *Text, UINTN Chars) {
  if (Text != NULL) {
    Wipe(Text, Chars);
    FreePool(Text);
  }
}

UINTN Length(const CHAR16 *Text, UINTN MaxChars) {
  UINTN n = 0;
  while (n < MaxChars && Text[n] != 0) n++;
  return n;
}

// Two entries are equal over what was typed: a stale tail after the terminator is not
// compared.
BOOLEAN SameEntry(const CHAR16 *A, const CHAR16 *B, UINTN MaxChars) {
  UINTN La = Length(A, MaxChars), Lb = Length(B, MaxChars);
  return La == Lb && CompareMem(A, B, La * sizeof(CHAR16)) == 0;
}

UINT64 Notice(UINT32 TextId, UINT32 TitleId, UINT32 Flags) {
  return gRunMessage != NULL ? gRunMessage(TextId, TitleId, Flags) : GUI_ANSWER_CANCEL;
}

EFI_STATUS Entry(UINT32 TitleId, CHAR16 *Buffer, UINTN Chars) {
  return gRunTextEntry != NULL ? gRunTextEntry(TitleId, Buffer, Chars, TRUE) : EFI_ABORTED;
}

// Asks for the old password until it matches, at most SETUP_PASSWORD_RETRIES times.
EFI_STATUS CheckOldPassword(UINT32 Which, UINT32 TitleId, CHAR16 *Buffer, UINTN Chars) {
  for (UINT32 Try = 0; Try < SETUP_PASSWORD_RETRIES; Try++) {
    Wipe(Buffer, Chars);
    if (EFI_ERROR(Entry(GUI_TEXT_OLD_PASSWORD, Buffer, Chars))) {
      return EFI_ABORTED;
    }
    if ((Which & gControlOps->EngineVerifyPassword(Buffer)) != 0) {
      return EFI_SUCCESS;
    }
    Notice(GUI_TEXT_AUTH_FAILED, TitleId, GUI_MB_OK);
  }
  DEBUG((DEBUG_ERROR, "password: old password refused %d times\n", SETUP_PASSWORD_RETRIES));
  return EFI_ACCESS_DENIED;
}

}  // namespace

BOOLEAN ReadNewPassword(UINT32 TitleId, CHAR16 *Buffer, UINTN MaxChars) {
  if (Buffer == NULL || MaxChars == 0) {
    return FALSE;
  }
  UINTN Chars = MaxChars + 1;
  CHAR16 *Confirm = (CHAR16 *)AllocateZeroPool(Chars * sizeof(CHAR16));
  BOOLEAN Accepted = FALSE;
  if (Confirm != NULL && !EFI_ERROR(Entry(TitleId, Buffer, Chars))) {
    UINTN Typed = Length(Buffer, Chars);
    if (Typed == 0) {
      if (Notice(GUI_TEXT_CLEAR_PASSWORD, TitleId, GUI_MB_YES_NO) == GUI_ANSWER_YES) {
        Notice(GUI_TEXT_PASSWORD_RESET, TitleId, GUI_MB_OK_INFO);
        Accepted = TRUE;
      }
    } else if (Typed < MIN_PASSWORD_CHARS) {
      Notice(GUI_TEXT_PASSWORD_SHORT, TitleId, GUI_MB_OK);
    } else if (!EFI_ERROR(Entry(GUI_TEXT_PASSWORD_AGAIN, Confirm, Chars))) {
      Accepted = SameEntry(Buffer, Confirm, Chars);
      if (!Accepted) Notice(GUI_TEXT_PASSWORD_MISMATCH, TitleId, GUI_MB_OK);
    }
  }
  WipeAndFree(Confirm, Chars);
  UINTN Typed = Length(Buffer, Chars);
  Wipe(Buffer + Typed, Chars - Typed);  // nothing of an earlier entry stays behind the text
  if (!Accepted) Wipe(Buffer, Chars);
  return Accepted;
}

EFI_STATUS ChangePassword(UINT32 Which) {
  if (gControlOps == NULL || gControlOps->EngineGetInstalledPasswords == NULL ||
      gControlOps->EngineVerifyPassword == NULL || gControlOps->EngineEncodePassword == NULL ||
      gControlOps->EngineWriteVariable == NULL) {
    DEBUG((DEBUG_ERROR, "password: the engine's password functions are missing\n"));
    return EFI_NOT_READY;
  }
  UINTN Chars = SETUP_PASSWORD_CHARS + 1;
  CHAR16 *Buffer = (CHAR16 *)AllocateZeroPool(Chars * sizeof(CHAR16));
  if (Buffer == NULL) {
    DEBUG((DEBUG_ERROR, "password: no entry buffer\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  UINT32 TitleId = Which == SETUP_PASSWORD_ADMIN ? GUI_TEXT_ADMIN_PASSWORD : GUI_TEXT_USER_PASSWORD;
  EFI_STATUS Status = EFI_SUCCESS;
  if ((Which & gControlOps->EngineGetInstalledPasswords()) != 0) {
    Status = CheckOldPassword(Which, TitleId, Buffer, Chars);
    Wipe(Buffer, Chars);  // the old password never pre-fills the new one
  }
  if (!EFI_ERROR(Status)) {
    Status = ReadNewPassword(TitleId, Buffer, SETUP_PASSWORD_CHARS) ? EFI_SUCCESS : EFI_ABORTED;
  }
  if (!EFI_ERROR(Status)) {
    VOID *Encoded = gControlOps->EngineEncodePassword(Buffer, SETUP_PASSWORD_SIZE);
    if (Encoded == NULL) {
      DEBUG((DEBUG_ERROR, "password: the engine did not encode it\n"));
      Status = EFI_ABORTED;
    } else {
      Status = gControlOps->EngineWriteVariable(SETUP_PASSWORD_STORE,
                                                (Which & SETUP_PASSWORD_USER) ? 0 : SETUP_PASSWORD_SIZE,
                                                SETUP_PASSWORD_SIZE, Encoded);
      if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "password: write %r\n", Status));
      ZeroMem(Encoded, SETUP_PASSWORD_SIZE);
      FreePool(Encoded);
    }
  }
  WipeAndFree(Buffer, Chars);
  return Status;
}

UINT32 YearComboIndex(UINT16 Year) {
  UINT16 Clamped = Year < GUI_DATE_FIRST_YEAR ? GUI_DATE_FIRST_YEAR
                   : Year > GUI_DATE_LAST_YEAR ? GUI_DATE_LAST_YEAR
                                               : Year;
  return Clamped - GUI_DATE_FIRST_YEAR;
}

BOOLEAN SetDateTimeField(EFI_TIME *Time, UINT32 Id, UINT32 Value) {
  if (Time == NULL) {
    return FALSE;
  }
  switch (Id) {
    case GUI_DATE_YEAR_ID:
      if (Value < GUI_DATE_FIRST_YEAR || Value > GUI_DATE_LAST_YEAR) return FALSE;
      Time->Year = (UINT16)Value;
      break;
    case GUI_DATE_MONTH_ID:
      if (Value < 1 || Value > 12) return FALSE;
      Time->Month = (UINT8)Value;
      break;
    case GUI_DATE_DAY_ID:
      if (Value < 1 || Value > 31) return FALSE;
      Time->Day = (UINT8)Value;
      break;
    case GUI_TIME_HOUR_ID:
      if (Value > 23) return FALSE;
      Time->Hour = (UINT8)Value;
      break;
    case GUI_TIME_MINUTE_ID:
    case GUI_TIME_SECOND_ID:
      if (Value > 59) return FALSE;
      (Id == GUI_TIME_MINUTE_ID ? Time->Minute : Time->Second) = (UINT8)Value;
      break;
    default:
      return FALSE;
  }
  UINT32 Days = GetDaysInMonth(Time->Year, Time->Month);
  if (Days != 0 && Time->Day > Days) Time->Day = (UINT8)Days;
  if (Time->Day == 0) Time->Day = 1;
  return TRUE;
}

EFI_STATUS CommitDateTime(const EFI_TIME *Time) {
  if (Time == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (gRT == NULL || gRT->SetTime == NULL) {
    return EFI_NOT_READY;
  }
  EFI_TIME New = *Time;
  UINT32 Before = JournalCount();
  if (gAdvancedFrame != NULL) {
    SendMessage(gAdvancedFrame, GUI_MSG_JOURNAL_RECORD_DATE_TIME, (UINT64)(UINTN)&New, 0);
  } else {
    JournalRecordDateTime(&New);
  }
  EFI_STATUS Status = gRT->SetTime(&New);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "date and time: SetTime %r\n", Status));
    // The clock kept its time: the change list must not show one.
    if (JournalCount() > Before) {
      JournalWithdrawNewest(SETUP_VARSTORE_DATE_TIME);
    } else {
      EFI_TIME Kept;
      if (!EFI_ERROR(gRT->GetTime(&Kept, NULL))) JournalRecordDateTime(&Kept);
    }
  }
  return Status;
}

namespace {

constexpr UINT32 DATE_TIME_DIALOG_ID = 0x19170500;
constexpr UINT32 TIMER_MS = 661;
constexpr INT32 FOCUS_MARK_GAP = 3;
constexpr GUI_COLOUR FOCUS_MARK_COLOUR = 0xFFF0B400;

// The row labels: "System Date" and "System Time" before the combos of their row.
struct ROW_LABEL {
  UINT32 Id;
  GUI_TEXT_REF Text;
  INT32 Y;
};
constexpr ROW_LABEL ROW_LABELS[] = {
    {30948, 0xF8005, 16},
    {30949, 0xF8006, 60},
};

struct FIELD {
  UINT32 Id;
  UINT16 First, Last;
  INT32 X, Y, Width;
};
constexpr FIELD FIELDS[] = {
    {GUI_DATE_YEAR_ID, GUI_DATE_FIRST_YEAR, GUI_DATE_LAST_YEAR, 160, 16, 84},
    {GUI_DATE_MONTH_ID, 1, 12, 252, 16, 72},
    {GUI_DATE_DAY_ID, 1, 31, 332, 16, 72},
    {GUI_TIME_HOUR_ID, 0, 23, 160, 60, 72},
    {GUI_TIME_MINUTE_ID, 0, 59, 240, 60, 72},
    {GUI_TIME_SECOND_ID, 0, 59, 320, 60, 72},
};

UINT32 FieldValue(const EFI_TIME &T, UINT32 Id) {
  switch (Id) {
    case GUI_DATE_YEAR_ID: return T.Year;
    case GUI_DATE_MONTH_ID: return T.Month;
    case GUI_DATE_DAY_ID: return T.Day;
    case GUI_TIME_HOUR_ID: return T.Hour;
    case GUI_TIME_MINUTE_ID: return T.Minute;
    default: return T.Second;
  }
}

// The selection of a combo for a clock value (the year clamped to the combo's range).
INT32 FieldIndex(const FIELD &F, UINT32 Value) {
  if (F.Id == GUI_DATE_YEAR_ID) return (INT32)YearComboIndex((UINT16)Value);
  if (Value < F.First) return 0;
  return Value > F.Last ? F.Last - F.First : (INT32)(Value - F.First);
}

UINT16 &mDateTimeClass = gFrontEndState.DateTimeClassId;
UINTN &mActiveField = gFrontEndState.PasswordActiveField;

// Each combo shows the clock's value of its field.
VOID SyncDateTimeCombos(GUI_WINDOW *Dialog) {
  EFI_TIME Time;
  if (gRT == NULL || EFI_ERROR(gRT->GetTime(&Time, NULL))) {
    DEBUG((DEBUG_ERROR, "date and time: the clock could not be read\n"));
    return;
  }
  for (const FIELD &G : FIELDS) {
    GUI_WINDOW *Combo = FindChild(Dialog, G.Id);
    if (Combo != NULL) SendMessage(Combo, GUI_MSG_LIST_SELECT, (UINT64)FieldIndex(G, FieldValue(Time, G.Id)), 0);
  }
}

UINT32 &mChangedFields = gFrontEndState.DateTimeChangedFields;

// Writes one field of the clock (the others keep running) and remembers that it changed.
VOID ChangeField(UINTN FieldIndexInTable, EFI_TIME *Time, UINT32 Value) {
  const FIELD &F = FIELDS[FieldIndexInTable];
  if (SetDateTimeField(Time, F.Id, Value) && !EFI_ERROR(CommitDateTime(Time))) {
    mChangedFields |= 1U << FieldIndexInTable;
  }
}

// Escape leaves the clock as it was: every field changed in the dialog gets its value from
// when the dialog opened; the fields left alone keep the time that passed meanwhile.
VOID RestoreOpenedFields(GUI_WINDOW *Dialog) {
  if (mChangedFields == 0) return;
  EFI_TIME Time;
  if (gRT == NULL || EFI_ERROR(gRT->GetTime(&Time, NULL))) {
    DEBUG((DEBUG_ERROR, "date and time: the clock could not be read to undo the change\n"));
    return;
  }
  // Year and month first so the day's clamp sees the month it lands in.
  for (UINTN f = 0; f < ARRAY_SIZE(FIELDS); f++) {
    if ((mChangedFields & (1U << f)) != 0 && !SetDateTimeField(&Time, FIELDS[f].Id, FieldValue(gFrontEndState.DateTimeOpened, FIELDS[f].Id))) {
      DEBUG((DEBUG_ERROR, "date and time: field %u could not be put back\n", (UINT32)f));
    }
  }
  if (EFI_ERROR(CommitDateTime(&Time))) {
    DEBUG((DEBUG_ERROR, "date and time: the opening time could not be written back\n"));
    return;
  }
  mChangedFields = 0;
  SyncDateTimeCombos(Dialog);
}

// The dialog keeps the keys: Left, Right and Tab choose the field, Up and Down step its
// value (written at once), Enter and Escape close.
BOOLEAN DateTimeKey(GUI_WINDOW *Dialog, UINT32 Key) {
  if (Key == GUI_KEY_ESC) {
    RestoreOpenedFields(Dialog);
  }
  if (Key == GUI_KEY_ESC || Key == GUI_KEY_ENTER) {
    PostMessage(Dialog, GUI_MSG_QUIT, 0, 0);
    return TRUE;
  }
  if (Key == GUI_KEY_LEFT || Key == GUI_KEY_RIGHT || Key == GUI_KEY_TAB) {
    mActiveField = (mActiveField + (Key == GUI_KEY_LEFT ? ARRAY_SIZE(FIELDS) - 1 : 1)) % ARRAY_SIZE(FIELDS);
    InvalidateRect(Dialog, NULL, FALSE);
    return TRUE;
  }
  EFI_TIME Time;
  if ((Key != GUI_KEY_UP && Key != GUI_KEY_DOWN) || gRT == NULL || EFI_ERROR(gRT->GetTime(&Time, NULL))) {
    return FALSE;
  }
  const FIELD &F = FIELDS[mActiveField];
  INT32 Index = FieldIndex(F, FieldValue(Time, F.Id)) + (Key == GUI_KEY_UP ? 1 : -1);
  INT32 Last = F.Last - F.First;
  Index = Index < 0 ? Last : Index > Last ? 0 : Index;
  ChangeField(mActiveField, &Time, F.First + (UINT32)Index);
  SyncDateTimeCombos(Dialog);
  return TRUE;
}

UINT64 EFIAPI DateTimeDialogProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Dialog = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_LIST_SEL_CHANGED: {
      EFI_TIME Time;
      if (gRT == NULL || EFI_ERROR(gRT->GetTime(&Time, NULL))) break;
      for (UINTN f = 0; f < ARRAY_SIZE(FIELDS); f++) {
        const FIELD &F = FIELDS[f];
        UINT32 Chosen = F.First + (UINT32)Message->Param2;
        if (F.Id == (UINT32)Message->Param1 && FieldValue(Time, F.Id) != Chosen) {
          ChangeField(f, &Time, Chosen);
        }
      }
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_TIMER:
      SyncDateTimeCombos(Dialog);
      Message->Result = 0;
      return 0;
    case GUI_MSG_KEY:
      if (DateTimeKey(Dialog, (UINT32)Message->Param1)) {
        Message->Result = 0;
        return 0;
      }
      break;
    case GUI_MSG_PAINT: {
      GUI_PAINT_CONTEXT Context = {};
      if (InitPaintContext(Message, &Context)) {
        GUI_RECT Rect = {0, 0, Dialog->Rect.Right - Dialog->Rect.Left, Dialog->Rect.Bottom - Dialog->Rect.Top};
        FillRect(&Context, &Rect, 0xFF1E2A36);
        // The field the arrow keys step is framed.
        GUI_WINDOW *Active = FindChild(Dialog, FIELDS[mActiveField].Id);
        if (Active != NULL) {
          INT32 M = ScaleX(FOCUS_MARK_GAP);
          GUI_RECT Mark = {Active->Rect.Left - Dialog->Rect.Left - M, Active->Rect.Top - Dialog->Rect.Top - M,
                           Active->Rect.Right - Dialog->Rect.Left + M, Active->Rect.Bottom - Dialog->Rect.Top + M};
          FrameRect(&Context, &Mark, FOCUS_MARK_COLOUR);
        }
        EndPaint(&Context);
      }
      Message->Result = 0;
      return 0;
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// A combo of the numbers First..Last (shown with "%d"), Selected selected.
GUI_WINDOW *NumberCombo(GUI_WINDOW *Dialog, const FIELD &F, INT32 Selected, CHAR16 (*Texts)[8],
                        UINT64 *Items) {
  INT32 Count = F.Last - F.First + 1;
  for (INT32 i = 0; i < Count; i++) {
    UnicodeSPrint(Texts[i], sizeof(Texts[i]), u"%d", F.First + i);
    Items[i] = (UINT64)(UINTN)Texts[i];
  }
  return CreateComboBox(F.Id, Dialog, ScaleX(F.X), ScaleY(F.Y), ScaleX(F.Width), ScaleY(28), Items,
                        Count, Selected, FALSE);
}

}  // namespace

EFI_STATUS OpenDateTimeDialog() {
  EFI_TIME Time;
  if (gRootWindow == NULL || mDateTimeClass == GUI_CLASS_NONE || gRT == NULL ||
      EFI_ERROR(gRT->GetTime(&Time, NULL))) {
    DEBUG((DEBUG_ERROR, "date and time: no root, class or clock\n"));
    return EFI_NOT_READY;
  }
  GUI_WINDOW *Dialog = CreateWindow(DATE_TIME_DIALOG_ID, gRootWindow, ScaleX(700), ScaleY(400),
                                    ScaleX(440), ScaleY(110), 0,
                                    GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                    mDateTimeClass, NULL);
  if (Dialog == NULL) {
    DEBUG((DEBUG_ERROR, "date and time: dialog not created\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  constexpr UINTN MAX_ITEMS = GUI_DATE_LAST_YEAR - GUI_DATE_FIRST_YEAR + 1;
  CHAR16 (*Texts)[8] = (CHAR16(*)[8])AllocateZeroPool(ARRAY_SIZE(FIELDS) * MAX_ITEMS * sizeof(*Texts));
  UINT64 *Items = (UINT64 *)AllocateZeroPool(ARRAY_SIZE(FIELDS) * MAX_ITEMS * sizeof(UINT64));
  for (UINTN f = 0; Texts != NULL && Items != NULL && f < ARRAY_SIZE(FIELDS); f++) {
    const FIELD &F = FIELDS[f];
    NumberCombo(Dialog, F, FieldIndex(F, FieldValue(Time, F.Id)), Texts + f * MAX_ITEMS,
                Items + f * MAX_ITEMS);
  }
  for (const ROW_LABEL &L : ROW_LABELS) {
    if (CreateLabel(L.Id, Dialog, ScaleX(16), ScaleY(L.Y), ScaleX(136), ScaleY(28), L.Text) == NULL) {
      DEBUG((DEBUG_ERROR, "date and time: label %u not created\n", L.Id));
    }
  }
  mActiveField = 0;
  gFrontEndState.DateTimeOpened = Time;
  mChangedFields = 0;
  // The combos follow the clock while the dialog is open.
  UINT32 Timer = SetTimer(Dialog, TIMER_MS);
  if (Timer == GUI_TIMER_NONE) {
    DEBUG((DEBUG_ERROR, "date and time: no timer\n"));
  }
  RunModalWindow(Dialog, Dialog);
  if (Timer != GUI_TIMER_NONE) KillTimer(Timer);
  if (Texts != NULL) FreePool(Texts);
  if (Items != NULL) FreePool(Items);
  return EFI_SUCCESS;
}

EFI_STATUS RegisterDateTimeDialogClass() {
  mDateTimeClass = GUI_CLASS_NONE;
  return RegisterDynamicClass(DateTimeDialogProc, GUI_CLASS_BASE, 0, &mDateTimeClass);
}

}  // namespace setup_gui
