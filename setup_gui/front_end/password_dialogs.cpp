// The password flow and the date and time dialog (see password_dialogs.h). Plaintext
// passwords live only in buffers of this file and are wiped before they are freed.
#include "front_end/password_dialogs.h"

#include "front_end/dialog_calls.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/journal.h"
#include "front_end/question_access.h"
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
#include "toolkit/dialogs.h"
#include "toolkit/focus.h"
#include "toolkit/label.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/own_strings.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/timer.h"
#include "toolkit/text.h"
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

UINT64 Notice(GUI_TEXT_REF TextId, UINT32 TitleId, UINT32 Flags) {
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
      // "Require at least %d characters." with the least length in it (the text's first
      // "%d" only: it is no format string).
      CHAR16 Text[GUI_TEXT_RESOLVE_CHARS], Shown[GUI_TEXT_RESOLVE_CHARS];
      GetString(GUI_TEXT_PASSWORD_SHORT, Text, GUI_TEXT_RESOLVE_CHARS);
      FormatCountDown(Text, (INT32)MIN_PASSWORD_CHARS, Shown, GUI_TEXT_RESOLVE_CHARS);
      Notice((GUI_TEXT_REF)(UINTN)Shown, TitleId, GUI_MB_OK);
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

const CHAR16 *PasswordRowState(const SETUP_STATEMENT *Statement) {
  if (Statement == NULL || Statement->Control.Ifr == NULL || gControlOps == NULL ||
      gControlOps->EngineReadVariable == NULL || gControlOps->EngineEncodePassword == NULL ||
      gControlOps->EngineGetVarOffset == NULL || gControlOps->EngineGetVarWidth == NULL) {
    return NULL;
  }
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  UINTN Width = gControlOps->EngineGetVarWidth(Control->Ifr);
  if (Width == 0) return NULL;
  if (Width > SETUP_PASSWORD_SIZE) Width = SETUP_PASSWORD_SIZE;  // the encoded form's size
  UINT8 Stored[SETUP_PASSWORD_SIZE] = {};
  EFI_STATUS Status =
      gControlOps->EngineReadVariable(Control->VarStore, gControlOps->EngineGetVarOffset(Control->Ifr), Width, Stored);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "password: the row's storage was not read: %r\n", Status));
    return NULL;
  }
  BOOLEAN Zero = TRUE;
  for (UINTN i = 0; i < Width; i++) Zero = Zero && Stored[i] == 0;
  if (Zero) return GUI_TEXT_PASSWORD_NOT_INSTALLED;
  VOID *Empty = gControlOps->EngineEncodePassword(u"", SETUP_PASSWORD_SIZE);
  if (Empty == NULL) {
    DEBUG((DEBUG_ERROR, "password: the engine did not encode the empty text\n"));
    return NULL;
  }
  const BOOLEAN Cleared = CompareMem(Stored, Empty, Width) == 0;
  FreePool(Empty);
  return Cleared ? GUI_TEXT_PASSWORD_NOT_INSTALLED : GUI_TEXT_PASSWORD_INSTALLED;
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

constexpr UINT32 TIMER_MS = 661;
constexpr INT32 COMBO_HEIGHT = 28, YEAR_WIDTH = 84, FIELD_WIDTH = 72, GAP = 8;
constexpr INT32 MOVE_UP = 64;  // pixels, after the dialog is centred
constexpr INT32 OPEN_X = 219, OPEN_Y = 91, OPEN_WIDTH = 400, OPEN_HEIGHT = 300;
// Enter on a field: the dialog closes and keeps what was set.
constexpr UINT32 KEEP_COMMAND = 0x3C2401;

// The rows: "System Date" and "System Time", each label before the combos of its row.
struct ROW_LABEL {
  UINT32 Id;
  GUI_TEXT_REF Text;
};
constexpr ROW_LABEL ROW_LABELS[] = {{30948, 0xF8005}, {30949, 0xF8006}};

struct FIELD {
  UINT32 Id;
  UINT16 First, Last;
  UINT8 Row;
  INT32 Width;  // design units
};
// Year and month come before the day, so that a restore clamps the day to the month it lands in.
constexpr FIELD FIELDS[] = {
    {GUI_DATE_YEAR_ID, GUI_DATE_FIRST_YEAR, GUI_DATE_LAST_YEAR, 0, YEAR_WIDTH},
    {GUI_DATE_MONTH_ID, 1, 12, 0, FIELD_WIDTH},
    {GUI_DATE_DAY_ID, 1, 31, 0, FIELD_WIDTH},
    {GUI_TIME_HOUR_ID, 0, 23, 1, FIELD_WIDTH},
    {GUI_TIME_MINUTE_ID, 0, 59, 1, FIELD_WIDTH},
    {GUI_TIME_SECOND_ID, 0, 59, 1, FIELD_WIDTH},
};
constexpr UINTN DAY_FIELD = 2;
static_assert(ARRAY_SIZE(FIELDS) == ARRAY_SIZE(gFrontEndState.DateTimeShown));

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

// The last value of a field's combo: the day combo holds the days of the clock's month.
UINT16 FieldLast(const FIELD &F, const EFI_TIME &T) {
  if (F.Id != GUI_DATE_DAY_ID) return F.Last;
  UINT32 Days = GetDaysInMonth(T.Year, T.Month);
  return Days >= 28 && Days <= 31 ? (UINT16)Days : F.Last;
}

// The combo item of a clock value: a value outside the field's range (a year the combo does
// not list) takes the nearest end, never an index past the list.
INT32 FieldIndex(const FIELD &F, UINT32 Value, UINT16 Last) {
  if (F.Id == GUI_DATE_YEAR_ID) return (INT32)YearComboIndex(Value > 0xFFFF ? 0xFFFF : (UINT16)Value);
  if (Value < F.First) return 0;
  return Value > Last ? Last - F.First : (INT32)(Value - F.First);
}

UINT16 &mFieldClass = gFrontEndState.DateTimeClassId;
UINT32 &mTimer = gFrontEndState.DateTimeTimer;
UINT32 &mChangedFields = gFrontEndState.DateTimeChangedFields;
// The item each combo was last set to by the dialog or chosen by the user: a selection
// notice of that item is the dialog's own setting arriving, not a change.
INT32 (&mShown)[ARRAY_SIZE(FIELDS)] = gFrontEndState.DateTimeShown;

VOID EFIAPI NumberItemText(UINT64 Item, CHAR16 *Buffer, INT32 Length) {
  if (Buffer != NULL && Length > 0) UnicodeSPrint(Buffer, (UINTN)Length * sizeof(CHAR16), u"%d", (UINT32)Item);
}

// The combo passes the list's count message to the base procedure: read its list data.
INT32 ComboCount(GUI_WINDOW *Combo) { return Combo != NULL ? ListBoxDataOf(Combo)->Count : 0; }

BOOLEAN ReadClock(EFI_TIME *Time, const CHAR8 *Why) {
  if (gRT == NULL || gRT->GetTime == NULL || EFI_ERROR(gRT->GetTime(Time, NULL))) {
    DEBUG((DEBUG_ERROR, "date and time: the clock could not be read %a\n", Why));
    return FALSE;
  }
  return TRUE;
}

// Shows item Index of field f's combo as the dialog's own setting.
VOID ShowFieldIndex(GUI_WINDOW *Combo, UINTN f, INT32 Index) {
  if (Combo == NULL || Index < 0 || Index >= ComboCount(Combo)) return;
  mShown[f] = Index;
  if ((INT32)SendMessage(Combo, GUI_MSG_LIST_GET_SELECTION, 0, 0) != Index) {
    SendMessage(Combo, GUI_MSG_LIST_SELECT, (UINT64)Index, 0);
  }
}

UINTN FieldOf(UINT32 Id) {
  for (UINTN f = 0; f < ARRAY_SIZE(FIELDS); f++) {
    if (FIELDS[f].Id == Id) return f;
  }
  return ARRAY_SIZE(FIELDS);
}

// Every combo shows the clock's value of its field; the day combo follows the month's length.
VOID SyncDateTimeCombos(GUI_WINDOW *Dialog) {
  EFI_TIME Time;
  if (!ReadClock(&Time, "to follow it")) return;
  for (UINTN f = 0; f < ARRAY_SIZE(FIELDS); f++) {
    GUI_WINDOW *Combo = FindChild(Dialog, FIELDS[f].Id);
    if (Combo == NULL) continue;
    const UINT16 Last = FieldLast(FIELDS[f], Time);
    if (f == DAY_FIELD && ComboCount(Combo) != Last - FIELDS[f].First + 1) {
      mShown[f] = FieldIndex(FIELDS[f], Time.Day, Last);
      FillNumberCombo(Combo, FIELDS[f].First, Last, mShown[f]);
    } else {
      mShown[f] = SyncNumberCombo(Combo, FieldValue(Time, FIELDS[f].Id));
    }
  }
}

// The user chose item Index of field f: that field of the clock changes (the others keep
// running), the day follows a shorter month, and the change is journalled and written.
VOID ChangeField(GUI_WINDOW *Dialog, UINTN f, INT32 Index) {
  const FIELD &F = FIELDS[f];
  GUI_WINDOW *Combo = FindChild(Dialog, F.Id);
  if (Combo == NULL || Index < 0 || Index >= ComboCount(Combo) || Index == mShown[f]) return;
  mShown[f] = Index;
  EFI_TIME Time;
  if (!ReadClock(&Time, "for a change")) return;
  const UINT32 Value = (UINT32)SendMessage(Combo, GUI_MSG_LIST_GET_ITEM, (UINT64)Index, 0);
  if (FieldValue(Time, F.Id) == Value) return;
  const UINT8 DayBefore = Time.Day;
  if (!SetDateTimeField(&Time, F.Id, Value)) {
    DEBUG((DEBUG_ERROR, "date and time: %u is no value of field %u\n", Value, F.Id));
    return;
  }
  if (F.Id == GUI_DATE_YEAR_ID || F.Id == GUI_DATE_MONTH_ID) {
    GUI_WINDOW *Day = FindChild(Dialog, GUI_DATE_DAY_ID);
    const UINT16 Days = FieldLast(FIELDS[DAY_FIELD], Time);
    const INT32 DayIndex = (INT32)Time.Day - 1;
    if (Day != NULL && ComboCount(Day) != Days) {
      mShown[DAY_FIELD] = DayIndex;
      FillNumberCombo(Day, 1, Days, DayIndex);
    } else {
      ShowFieldIndex(Day, DAY_FIELD, DayIndex);
    }
  }
  if (!EFI_ERROR(CommitDateTime(&Time))) {
    // A day clamped to a shorter month is a change as well: Escape puts it back too.
    mChangedFields |= 1U << f | (Time.Day != DayBefore ? 1U << DAY_FIELD : 0);
  }
}

// Escape leaves the clock as it was: every field changed in the dialog gets its value from
// when the dialog opened; the fields left alone keep the time that passed meanwhile.
VOID RestoreOpenedFields(GUI_WINDOW *Dialog) {
  if (mChangedFields == 0) return;
  EFI_TIME Time;
  if (!ReadClock(&Time, "to undo the change")) return;
  for (UINTN f = 0; f < ARRAY_SIZE(FIELDS); f++) {
    if ((mChangedFields & (1U << f)) != 0 &&
        !SetDateTimeField(&Time, FIELDS[f].Id, FieldValue(gFrontEndState.DateTimeOpened, FIELDS[f].Id))) {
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

// The combos and labels in two rows, the dialog fitted around them and moved up.
VOID LayOutDateTimeDialog(GUI_WINDOW *Dialog, const EFI_TIME &Time) {
  INT32 LabelWidth = 0, LabelHeight = 0;
  for (const ROW_LABEL &L : ROW_LABELS) {
    INT32 Size[2] = {0, 0};
    MeasureTextRef(L.Text, &Dialog->Font, Size);
    LabelWidth = Size[0] > LabelWidth ? Size[0] : LabelWidth;
    LabelHeight = Size[1] > LabelHeight ? Size[1] : LabelHeight;
  }
  LabelWidth += ScaleX(GAP);
  INT32 RowWidth[2] = {LabelWidth, LabelWidth};
  for (const FIELD &F : FIELDS) RowWidth[F.Row] += ScaleX(GAP) + ScaleX(F.Width);
  const INT32 Width = RowWidth[0] > RowWidth[1] ? RowWidth[0] : RowWidth[1];
  const INT32 Height = 2 * ScaleY(COMBO_HEIGHT) + ScaleY(GAP);
  if (EFI_ERROR(FitDialog(Dialog, (UINT64)(UINT32)Width | (UINT64)(UINT32)Height << 32))) {
    DEBUG((DEBUG_ERROR, "date and time: the dialog could not be fitted\n"));
  }
  INT32 Position[2] = {Dialog->Rect.Left, Dialog->Rect.Top - MOVE_UP};  // in the parent, as Rect
  SetWindowPos(Dialog, NULL, Position, NULL);
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  INT32 X[2] = {Client.Left + LabelWidth, Client.Left + LabelWidth};
  for (UINTN r = 0; r < ARRAY_SIZE(ROW_LABELS); r++) {
    const INT32 Y = Client.Top + (INT32)r * (ScaleY(COMBO_HEIGHT) + ScaleY(GAP));
    if (CreateLabel(ROW_LABELS[r].Id, Dialog, Client.Left, Y, LabelWidth, ScaleY(COMBO_HEIGHT), ROW_LABELS[r].Text) == NULL) {
      DEBUG((DEBUG_ERROR, "date and time: label %u not created\n", ROW_LABELS[r].Id));
    }
  }
  for (UINTN f = 0; f < ARRAY_SIZE(FIELDS); f++) {
    const FIELD &F = FIELDS[f];
    const INT32 Y = Client.Top + F.Row * (ScaleY(COMBO_HEIGHT) + ScaleY(GAP));
    X[F.Row] += ScaleX(GAP);
    GUI_WINDOW *Combo = CreateComboBoxOfClass(mFieldClass, F.Id, Dialog, X[F.Row], Y, ScaleX(F.Width),
                                              ScaleY(COMBO_HEIGHT), NULL, 0, -1, FALSE);
    X[F.Row] += ScaleX(F.Width);
    if (Combo == NULL) {
      DEBUG((DEBUG_ERROR, "date and time: combo %u not created\n", F.Id));
      continue;
    }
    SendMessage(Combo, GUI_MSG_LIST_SET_CALLBACKS, 0, (UINT64)(UINTN)NumberItemText);
    const UINT16 Last = FieldLast(F, Time);
    mShown[f] = FieldIndex(F, FieldValue(Time, F.Id), Last);
    FillNumberCombo(Combo, F.First, Last, mShown[f]);
  }
  GUI_WINDOW *Year = FindChild(Dialog, GUI_DATE_YEAR_ID);
  if (Year != NULL) DialogDataOf(Dialog)->FirstFocus = Year;
}

// A field of the dialog (a combo box): Up and Down (and "+" and "-") step its value, Enter
// closes the dialog keeping what was set; Space still opens the list, and an open list keeps
// its own keys.
UINT64 EFIAPI DateTimeFieldProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Combo = Message->Window;
  if (Message->Message != GUI_MSG_KEY || Combo == NULL || Combo->Parent == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  GUI_COMBO_BOX_DATA *Data = (GUI_COMBO_BOX_DATA *)GetWindowClassData(Combo, GUI_CLASS_COMBO_BOX);
  if (Data->Popup != NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  const UINT32 Key = (UINT32)Message->Param1;
  const BOOLEAN Up = Key == GUI_KEY_UP || Key == u'+', Down = Key == GUI_KEY_DOWN || Key == u'-';
  if (Key == GUI_KEY_ENTER) {
    PostMessage(Combo->Parent, GUI_MSG_COMMAND, KEEP_COMMAND, 0);
  } else if (Up || Down) {
    const INT32 Count = ComboCount(Combo);
    if (Count > 0) {
      INT32 Index = (INT32)SendMessage(Combo, GUI_MSG_LIST_GET_SELECTION, 0, 0) + (Up ? 1 : -1);
      SendMessage(Combo, GUI_MSG_LIST_SELECT, (UINT64)(Index < 0 ? Count - 1 : Index >= Count ? 0 : Index), 0);
    }
  } else {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  Message->Result = 0;
  return 0;
}

UINT64 EFIAPI DateTimeDialogProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Dialog = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      CallParentClass(GUI_CLASS_DATE_TIME_DIALOG, Message);
      EFI_TIME Time = {};
      if (!ReadClock(&Time, "to open the dialog")) {
        Time = gFrontEndState.DateTimeOpened;
      }
      gFrontEndState.DateTimeOpened = Time;
      mChangedFields = 0;
      LayOutDateTimeDialog(Dialog, Time);
      // The combos follow the clock while the dialog is open.
      mTimer = SetTimer(Dialog, TIMER_MS);
      if (mTimer == GUI_TIMER_NONE) DEBUG((DEBUG_ERROR, "date and time: no timer\n"));
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_ACTIVATE: {
      CallParentClass(GUI_CLASS_DATE_TIME_DIALOG, Message);
      GUI_WINDOW *Year = FindChild(Dialog, GUI_DATE_YEAR_ID);
      if (Year != NULL) SetFocus(Year);
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_TIMER:
      if ((UINT32)Message->Param1 != mTimer) break;
      SyncDateTimeCombos(Dialog);
      Message->Result = 0;
      return 0;
    case GUI_MSG_LIST_SEL_CHANGED: {
      const UINTN f = FieldOf((UINT32)Message->Param1);
      if (f < ARRAY_SIZE(FIELDS)) {
        ChangeField(Dialog, f, (INT32)Message->Param2);
        Message->Result = 0;
        return 0;
      }
      break;
    }
    case GUI_MSG_CLOSE_REQUEST:
      RestoreOpenedFields(Dialog);
      break;  // the dialog base closes it
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 == KEEP_COMMAND) {
        CloseDialog(Dialog);
        Message->Result = 0;
        return 0;
      }
      break;
    case GUI_MSG_DESTROY:
      if (mTimer != GUI_TIMER_NONE) KillTimer(mTimer);
      mTimer = GUI_TIMER_NONE;
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

}  // namespace

VOID FillNumberCombo(GUI_WINDOW *Combo, UINT32 First, UINT32 Last, INT32 SelectedIndex) {
  if (Combo == NULL) return;
  SendMessage(Combo, GUI_MSG_LIST_CLEAR, 0, 0);
  for (UINT32 Value = First; Value <= Last; Value++) {
    if ((INT64)SendMessage4(Combo, GUI_MSG_LIST_ADD, Value, 0, Value, 0) < 0) {
      DEBUG((DEBUG_ERROR, "date and time: item %u not added\n", Value));
      break;
    }
  }
  const INT32 Count = ComboCount(Combo);
  if (SelectedIndex >= 0 && SelectedIndex < Count) {
    SendMessage(Combo, GUI_MSG_LIST_SELECT, (UINT64)SelectedIndex, 0);
  }
}

INT32 SyncNumberCombo(GUI_WINDOW *Combo, UINT32 Value) {
  const INT32 Count = Combo != NULL ? ComboCount(Combo) : 0;
  if (Count <= 0) return -1;
  INT64 Index = (INT64)SendMessage(Combo, GUI_MSG_LIST_FIND_ITEM, Value, 0);
  if (Index < 0 || Index >= Count) {
    // A value the combo does not list shows as the nearer end of the list.
    Index = Value < (UINT32)SendMessage(Combo, GUI_MSG_LIST_GET_ITEM, 0, 0) ? 0 : Count - 1;
  }
  if (Index != (INT64)SendMessage(Combo, GUI_MSG_LIST_GET_SELECTION, 0, 0)) {
    SendMessage(Combo, GUI_MSG_LIST_SELECT, (UINT64)Index, 0);
  }
  return (INT32)Index;
}

EFI_STATUS OpenDateTimeDialog() {
  GUI_WINDOW *Parent = DialogParent();
  if (Parent == NULL || EFI_ERROR(RegisterDateTimeDialogClass()) || mFieldClass == GUI_CLASS_NONE) {
    DEBUG((DEBUG_ERROR, "date and time: no root or no dialog class\n"));
    return EFI_NOT_READY;
  }
  GUI_WINDOW *Dialog = CreateWindow(GUI_DATE_TIME_DIALOG_ID, Parent, OPEN_X, OPEN_Y, ScaleX(OPEN_WIDTH),
                                    ScaleY(OPEN_HEIGHT), 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_DATE_TIME_DIALOG, NULL);
  if (Dialog == NULL) {
    DEBUG((DEBUG_ERROR, "date and time: dialog not created\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  RunModal(Dialog);
  // The dialog closes itself; one whose loop ended otherwise is destroyed here.
  if (IsWindowAlive(Dialog)) DestroyWindow(Dialog);
  return EFI_SUCCESS;
}

EFI_STATUS RegisterDateTimeDialogClass() {
  if (GetClassProc(GUI_CLASS_DATE_TIME_DIALOG) != DateTimeDialogProc) {
    EFI_STATUS Status = RegisterClass(DateTimeDialogProc, GUI_CLASS_DIALOG, 0, GUI_CLASS_DATE_TIME_DIALOG);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "date and time: dialog class not registered: %r\n", Status));
      return Status;
    }
  }
  // The field class is made once the combo box's class stands (its data lies after the
  // combo's); a class table made afresh (a new session) gives its id to another class.
  if (GetClassProc(GUI_CLASS_COMBO_BOX) != ComboBoxProc) {
    return EFI_SUCCESS;
  }
  if (mFieldClass != GUI_CLASS_NONE && GetClassProc(mFieldClass) == DateTimeFieldProc &&
      GetClassDataSize(mFieldClass) == GetClassDataSize(GUI_CLASS_COMBO_BOX)) {
    return EFI_SUCCESS;
  }
  mFieldClass = GUI_CLASS_NONE;
  EFI_STATUS Status = RegisterDynamicClass(DateTimeFieldProc, GUI_CLASS_COMBO_BOX, 0, &mFieldClass);
  if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "date and time: field class not registered: %r\n", Status));
  return Status;
}

}  // namespace setup_gui
