/*
 * Turns reported setting writes into ring entries that hold an old and a new value, then uses
 * those entries for undo and for a printed report. A write comes in through JournalRecordChange,
 * directly or by way of the date and fan wrappers. It is folded into an entry of the same setting
 * if there is one; otherwise the current value is read, so the call has to come before the new
 * value is stored. Undo and withdrawal work on the newest end, while the report walks from the
 * oldest. The ring, its indexes and the enable counter live in gFrontEndState.
 */
#include "front_end/journal.h"

#include "front_end/engine_popups.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/question_access.h"
#include "front_end/value_rows.h"
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "toolkit/host_services.h"

namespace setup_gui {

SETUP_CHANGE_ENTRY (&gJournal)[SETUP_JOURNAL_RING] = gFrontEndState.Journal;
// Head is the slot the next entry goes into, tail the slot of the oldest one. Equal values mean an
// empty ring, which is why one slot stays free.
UINT32 &gJournalHead = gFrontEndState.JournalHead;
UINT32 &gJournalTail = gFrontEndState.JournalTail;
// A nesting counter, not a flag: changes are recorded only while it is above zero, so code that
// lowers it must raise it again.
INT64 &gJournalEnable = gFrontEndState.JournalEnable;

namespace {

constexpr UINTN NAME_CHARS = 128;  // "Var%d Offset=%d" names: 256 bytes
constexpr UINTN REPORT_BYTES = 64 * 1024;
constexpr UINTN REPORT_CHARS = 0x8000;
constexpr UINTN REPORT_DEFAULT_LINES = 128;
constexpr UINTN LINE_CHARS = 512;

// Lent by JournalRecordFanChange for the length of one call, so that ReadOldValue can reach the
// old fan settings; the journal does not own it.
VOID *&mPendingFanBlob = gFrontEndState.PendingFanBlob;

// Maps a logical position, 0 being the oldest entry, to a ring slot. With the tail at 125,
// position 4 is (125 + 4) % 128 = slot 1.
UINT32 Slot(UINT32 Logical) { return (gJournalTail + Logical) % SETUP_JOURNAL_RING; }

// Decides how OldValue and NewValue are to be read: as the value itself, or as a pointer to a
// copy. An 8-byte value is still inline, a 16-byte EFI_TIME is not.
BOOLEAN Inline(UINT64 Size) { return Size <= SETUP_JOURNAL_INLINE_MAX; }

// Exactly Size bytes, zero-extended: a 3-byte setting is not read as 8.
UINT64 ReadInline(const VOID *Data, UINTN Size) {
  // Starting from zero keeps the bytes beyond Size clear, so two stored values can be compared as
  // whole integers. Size must not exceed 8, the room in Value.
  UINT64 Value = 0;
  CopyMem(&Value, Data, Size);
  return Value;
}

// Releases what the entry owns and clears it. Size has to be intact until then, since it tells
// pointers from plain numbers.
VOID FreeEntry(SETUP_CHANGE_ENTRY *Entry) {
  if (!Inline(Entry->Size)) {
    if (Entry->OldValue != 0) FreePool((VOID *)(UINTN)Entry->OldValue);
    if (Entry->NewValue != 0) FreePool((VOID *)(UINTN)Entry->NewValue);
  }
  if (Entry->Name != NULL) FreePool(Entry->Name);
  ZeroMem(Entry, sizeof(*Entry));
}

// Drops the entry at logical position Index; the newer ones move down one place.
VOID RemoveAt(UINT32 Index) {
  UINT32 Count = JournalCount();
  FreeEntry(&gJournal[Slot(Index)]);
  // Entries are moved as plain structures, so ownership of the value copies and names goes with
  // them.
  for (UINT32 i = Index; i + 1 < Count; i++) {
    gJournal[Slot(i)] = gJournal[Slot(i + 1)];
  }
  // After a shift the last slot still holds the same pointers as the one before it. It is cleared,
  // not freed, or the moved entry would lose its buffers.
  ZeroMem(&gJournal[Slot(Count - 1)], sizeof(SETUP_CHANGE_ENTRY));
  // Adding the ring size less one steps back without going below zero in unsigned arithmetic: a
  // head of 0 becomes 127.
  gJournalHead = (gJournalHead + SETUP_JOURNAL_RING - 1) % SETUP_JOURNAL_RING;
}

// Moves the entry at logical position Index to the newest place.
VOID MoveToNewest(UINT32 Index) {
  UINT32 Count = JournalCount();
  // The local copy keeps the entry's pointers while the newer ones move over its slot; nothing is
  // allocated or freed.
  SETUP_CHANGE_ENTRY Entry = gJournal[Slot(Index)];
  for (UINT32 i = Index; i + 1 < Count; i++) {
    gJournal[Slot(i)] = gJournal[Slot(i + 1)];
  }
  gJournal[Slot(Count - 1)] = Entry;
}

// Stored is one side of the entry, OldValue or NewValue; Data must hold at least Entry->Size
// bytes.
BOOLEAN SameValue(const SETUP_CHANGE_ENTRY *Entry, UINT64 Stored, const VOID *Data) {
  return Inline(Entry->Size)
             ? Stored == ReadInline(Data, (UINTN)Entry->Size)
             : CompareMem((const VOID *)(UINTN)Stored, Data, (UINTN)Entry->Size) == 0;
}

// An entry of the same setting (and storage size) updated in place. TRUE when found.
BOOLEAN UpdateExisting(UINT32 VarStore, UINT32 Offset, UINTN Size, const VOID *NewData) {
  UINT32 Count = JournalCount();
  for (UINT32 i = Count; i-- > 0;) {
    SETUP_CHANGE_ENTRY *Entry = &gJournal[Slot(i)];
    if (Entry->VarStore != VarStore || Entry->Offset != Offset || Entry->Size != Size) {
      continue;
    }
    // The move comes first so that JournalUndoLast takes back the setting touched last. It shifts
    // the slots, hence the pointer is taken again afterwards.
    MoveToNewest(i);
    Entry = &gJournal[Slot(Count - 1)];
    // OldValue stays as first recorded. A setting noted as 1 to 2 and then set to 3 becomes 1 to
    // 3; set back to 1 it matches OldValue and the entry goes.
    if (SameValue(Entry, Entry->OldValue, NewData)) {
      RemoveAt(Count - 1);  // back to where it started
    } else if (!SameValue(Entry, Entry->NewValue, NewData)) {
      if (Inline(Size)) {
        Entry->NewValue = ReadInline(NewData, Size);
      } else {
        // The existing buffer is large enough because the match above required the same Size.
        CopyMem((VOID *)(UINTN)Entry->NewValue, NewData, Size);
      }
    }
    return TRUE;
  }
  return FALSE;
}

// Fetches the value in force before the change: the date from the clock, fan settings from the
// lent blob, the rest from the engine.
EFI_STATUS ReadOldValue(UINT32 VarStore, UINT32 Offset, UINTN Size, UINT8 *Buffer) {
  if (VarStore == SETUP_VARSTORE_DATE_TIME) {
    EFI_TIME Time = {};
    EFI_STATUS Status = gRT != NULL ? gRT->GetTime(&Time, NULL) : EFI_NOT_READY;
    if (!EFI_ERROR(Status)) {
      // Copies no more than one EFI_TIME; a longer Buffer keeps its other bytes, which
      // JournalRecordChange has zeroed.
      CopyMem(Buffer, &Time, Size < sizeof(Time) ? Size : sizeof(Time));
    }
    return Status;
  }
  if (VarStore == SETUP_VARSTORE_FANS) {
    if (mPendingFanBlob == NULL) {
      return EFI_NOT_READY;
    }
    CopyMem(Buffer, mPendingFanBlob, Size);
    return EFI_SUCCESS;
  }
  if (gControlOps == NULL || gControlOps->EngineReadVariable == NULL) {
    return EFI_NOT_READY;
  }
  return gControlOps->EngineReadVariable(VarStore, Offset, Size, Buffer);
}

// The entry owns the returned text and FreeEntry releases it. NULL, without a control or memory,
// is allowed: FormatLine then makes up the name itself.
CHAR16 *NameOf(const SETUP_CONTROL_RECORD *Control, UINT32 VarStore, UINT32 Offset) {
  if (Control == NULL) {
    return NULL;
  }
  UINT16 Prompt = GetControlPromptId(Control);
  if (Prompt != 0 && gHostServices != NULL && gHostServices->HostGetString != NULL) {
    CHAR16 *Text = gHostServices->HostGetString(Control->HiiHandle, Prompt, NULL);
    if (Text != NULL) {
      return Text;
    }
  }
  CHAR16 *Name = (CHAR16 *)AllocateZeroPool(NAME_CHARS * sizeof(CHAR16));
  if (Name != NULL) {
    UnicodeSPrint(Name, NAME_CHARS * sizeof(CHAR16), u"Var%d Offset=%d", VarStore, Offset);
  }
  return Name;
}

// The engine's text of the option whose value is Value; NULL when Value is no option. A
// check box's two states carry no engine strings: they read as its rows and chooser show
// them ("Disabled", "Enabled").
CHAR16 *OptionText(const SETUP_CONTROL_RECORD *Control, UINT64 Value) {
  // The caller frees the returned text. A check box value of 2 is neither state and gives NULL.
  if (Control->Type == SETUP_CONTROL_CHECK_BOX) {
    CHAR16 *Text = Value <= 1 ? (CHAR16 *)AllocateZeroPool(GUI_VALUE_CHOOSER_TEXT_CHARS * sizeof(CHAR16)) : NULL;
    if (Text != NULL) GetOptionText(Control, Value != 0 ? SETUP_TEXT_ENABLED : SETUP_TEXT_DISABLED, Text);
    return Text;
  }
  if (gControlOps == NULL || gControlOps->EngineGetOptionList == NULL || gHostServices == NULL ||
      gHostServices->HostGetString == NULL) {
    return NULL;
  }
  VOID *A = NULL, *B = NULL, *C = NULL;
  UINT16 *StringIds = NULL;
  UINT64 *Values = NULL;
  UINT16 Count = 0;
  CHAR16 *Text = NULL;
  if (!EFI_ERROR(
          gControlOps->EngineGetOptionList(Control, &A, &StringIds, &Values, &Count, &B, &C)) &&
      StringIds != NULL && Values != NULL) {
    for (UINT16 i = 0; i < Count && Text == NULL; i++) {
      if (Values[i] == Value) {
        Text = gHostServices->HostGetString(Control->HiiHandle, StringIds[i], NULL);
      }
    }
  }
  // Both arrays are released whatever the call returned, which is why they start out as NULL.
  if (StringIds != NULL) FreePool(StringIds);
  if (Values != NULL) FreePool(Values);
  return Text;
}

// Form A with the option texts of a one-of or check box; FALSE when either value is no
// option (the line is then the name alone).
BOOLEAN FormatOptionLine(const SETUP_CHANGE_ENTRY *Entry, const CHAR16 *Name, CHAR16 *Line) {
  const SETUP_CONTROL_RECORD *Control = FindJournalControl(Entry->VarStore, Entry->Offset);
  // Other kinds of control are refused here, which lets FormatLine go on to the numeric form.
  if (Control == NULL ||
      (Control->Type != SETUP_CONTROL_ONE_OF && Control->Type != SETUP_CONTROL_CHECK_BOX)) {
    return FALSE;
  }
  CHAR16 *Old = OptionText(Control, Entry->OldValue);
  CHAR16 *New = OptionText(Control, Entry->NewValue);
  if (Old != NULL && New != NULL) {
    UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"%s \x7F  [%s] \x2192 [%s]\n", Name, Old,
                  New);
  } else {
    // A missing text still counts as handled: the result is TRUE and FormatLine tries no further
    // form.
    UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"%s\n", Name);
  }
  if (Old != NULL) FreePool(Old);
  if (New != NULL) FreePool(New);
  return TRUE;
}

// Form A with the display names of the old and new language indexes; FALSE when either
// index is outside the engine's language list.
BOOLEAN FormatLanguageLine(const SETUP_CHANGE_ENTRY *Entry, const CHAR16 *Name, CHAR16 *Line) {
  const INT32 Count = LanguageCount();
  // The indexes are checked at full width before the casts to INT32; otherwise 0x100000002 would
  // pass as language 2.
  if (Entry->OldValue >= (UINT64)Count || Entry->NewValue >= (UINT64)Count) {
    return FALSE;
  }
  const SETUP_LANGUAGE_ENTRY *Old = LanguageEntry((INT32)Entry->OldValue);
  const SETUP_LANGUAGE_ENTRY *New = LanguageEntry((INT32)Entry->NewValue);
  if (Old == NULL || New == NULL || Old->DisplayName == NULL || New->DisplayName == NULL) {
    return FALSE;
  }
  UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"%s \x7F  [%s] \x2192 [%s]\n", Name,
                Old->DisplayName, New->DisplayName);
  return TRUE;
}

// A date and time in the engine's date order, then hour, minute and second.
VOID FormatDateTime(const EFI_TIME *Time, UINTN Order, CHAR16 *Out, UINTN OutChars) {
  const BOOLEAN YearFirst = Order == 1 || Order == 3;
  CHAR16 Format[40];
  // Two passes: this one inserts the date part and turns each %% into %, giving for example
  // %04d/%02d/%02d %02d:%02d:%02d, and the second call fills in the numbers. Those 29 characters
  // fit the 40 of Format.
  UnicodeSPrint(Format, sizeof(Format), u"%s %%02d:%%02d:%%02d",
                YearFirst ? u"%04d/%02d/%02d" : u"%02d/%02d/%04d");
  UINT16 Fields[3];
  DateFieldOrder((UINT32)Order, Time->Year, Time->Month, Time->Day, Fields);
  UnicodeSPrint(Out, OutChars * sizeof(CHAR16), Format, (INT32)Fields[0], (INT32)Fields[1],
                (INT32)Fields[2], (INT32)Time->Hour, (INT32)Time->Minute, (INT32)Time->Second);
}

// Form B: the prompt of the first time control (else Name), the old and new date and time.
VOID FormatDateTimeLine(const SETUP_CHANGE_ENTRY *Entry, const CHAR16 *Name, CHAR16 *Line) {
  // An EFI_TIME is above the inline limit, so both values are pointers from here on. A record too
  // short or without its copies gives the name alone.
  if (Entry->Size < sizeof(EFI_TIME) || Entry->OldValue == 0 || Entry->NewValue == 0) {
    UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"%s\n", Name);
    return;
  }
  const SETUP_CONTROL_RECORD *Time = FindFirstControl(SETUP_CONTROL_TIME);
  CHAR16 *Prompt = NULL;
  if (Time != NULL && GetControlPromptId(Time) != 0 && gHostServices != NULL &&
      gHostServices->HostGetString != NULL) {
    Prompt = gHostServices->HostGetString(Time->HiiHandle, GetControlPromptId(Time), NULL);
  }
  const UINTN Order = gControlOps != NULL && gControlOps->EngineGetDateOrder != NULL
                          ? gControlOps->EngineGetDateOrder()
                          : 0;
  CHAR16 Old[32], New[32];
  FormatDateTime((const EFI_TIME *)(UINTN)Entry->OldValue, Order, Old, 32);
  FormatDateTime((const EFI_TIME *)(UINTN)Entry->NewValue, Order, New, 32);
  UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"%s \x7F [%s] \x2192 [%s]\n",
                Prompt != NULL ? Prompt : Name, Old, New);
  if (Prompt != NULL) FreePool(Prompt);
}

// "%s Fan settings changed" with the title of the fan's page (the fan id is its page id).
VOID FormatFanLine(const SETUP_CHANGE_ENTRY *Entry, CHAR16 *Line) {
  // Page ids are 16 bits wide, so a larger offset must not be cast and looked up: 0x10005 would
  // find page 5.
  const SETUP_PAGE_RECORD *Page = Entry->Offset <= 0xFFFF ? FindPageRecord((UINT16)Entry->Offset) : NULL;
  CHAR16 *Title = NULL;
  if (Page != NULL && Page->TitleId != 0 && gHostServices != NULL && gHostServices->HostGetString != NULL) {
    Title = gHostServices->HostGetString(Page->HiiHandle, Page->TitleId, NULL);
  }
  if (Title != NULL) {
    UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"%s Fan settings changed\n", Title);
    FreePool(Title);
  } else {
    UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"Fan %d settings changed\n", Entry->Offset);
  }
}

constexpr UINTN DISPLAY_CHARS = 64;  // the longest display text of a numeric taken

// Copies a NUL-ended text of at most Chars - 1 characters; the copy ends there.
VOID CopyText(CHAR16 *To, const CHAR16 *From, UINTN Chars) {
  // A NULL source gives an empty text. Chars must be at least 1, since the terminator is written
  // in any case.
  UINTN i = 0;
  for (; From != NULL && i + 1 < Chars && From[i] != 0; i++) To[i] = From[i];
  To[i] = 0;
}

// Value as the numeric's row shows it: converted when the engine asks for it, held to the
// statement's limits and written by the engine's formatter into the statement's text.
VOID DisplayNumeric(SETUP_STATEMENT *Statement, UINT64 Value, UINTN Size, CHAR16 *Out) {
  // The conversion calls take raw bytes, so the low Size bytes of Value go into a cleared buffer.
  // The caller has already made sure that EngineFormatNumeric exists.
  UINT8 Raw[8] = {};
  CopyMem(Raw, &Value, Size < sizeof(Raw) ? Size : sizeof(Raw));
  if (gControlOps->EnginePrepareNumeric != NULL) gControlOps->EnginePrepareNumeric(&Statement->Control);
  if (gControlOps->EngineNeedsConversion != NULL && gControlOps->EngineConvertValue != NULL &&
      gControlOps->EngineNeedsConversion(Statement, Raw)) {
    Value = gControlOps->EngineConvertValue(&Statement->Control, Raw);
  }
  gControlOps->EngineFormatNumeric(Statement, ClampNumeric(Value, Statement->Minimum, Statement->Maximum), TRUE);
  CopyText(Out, Statement->TextBuffer, DISPLAY_CHARS);
}

// Form A for a numeric of the live pages: the prompt up to its column mark, the old and new
// values as displayed; the statement keeps its own display text. FALSE when the numeric is
// not on a live page or the engine cannot format it.
BOOLEAN FormatNumericLine(const SETUP_CHANGE_ENTRY *Entry, CHAR16 *Line) {
  if (gControlOps == NULL || gControlOps->EngineFormatNumeric == NULL) {
    return FALSE;
  }
  SETUP_STATEMENT *Statement = FindLiveNumeric(Entry->VarStore, Entry->Offset);
  if (Statement == NULL || Statement->TextBuffer == NULL) {
    return FALSE;
  }
  CHAR16 Prompt[NAME_CHARS] = {};
  if (EFI_ERROR(GetItemString(GetControlPromptId(&Statement->Control), Prompt, NAME_CHARS,
                              Statement->Control.HiiHandle))) {
    return FALSE;
  }
  // The prompt is cut at its own column mark because the line puts one after it.
  for (UINTN i = 0; i < NAME_CHARS && Prompt[i] != 0; i++) {
    if (Prompt[i] == 0x7F) {
      Prompt[i] = 0;
      break;
    }
  }
  CHAR16 Saved[DISPLAY_CHARS], Old[DISPLAY_CHARS], New[DISPLAY_CHARS];
  // DisplayNumeric writes through the live statement's TextBuffer, so the text on display is put
  // aside here and restored after both values are done.
  CopyText(Saved, Statement->TextBuffer, DISPLAY_CHARS);
  DisplayNumeric(Statement, Entry->OldValue, (UINTN)Entry->Size, Old);
  DisplayNumeric(Statement, Entry->NewValue, (UINTN)Entry->Size, New);
  CopyText(Statement->TextBuffer, Saved, DISPLAY_CHARS);
  UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"%s \x7F  [%s] \x2192 [%s]\n", Prompt, Old, New);
  return TRUE;
}

// Tries the most telling form first: language names, option texts, numeric display, then raw
// numbers for inline values and the bare name for larger ones. Date and fan entries go straight to
// their own forms.
VOID FormatLine(const SETUP_CHANGE_ENTRY *Entry, CHAR16 *Line) {
  CHAR16 Fallback[NAME_CHARS];
  const CHAR16 *Name = Entry->Name;
  if (Name == NULL) {
    UnicodeSPrint(Fallback, sizeof(Fallback), u"Var%d Offset=%d", Entry->VarStore, Entry->Offset);
    Name = Fallback;
  }
  if (Entry->VarStore == SETUP_VARSTORE_LANGUAGE && Inline(Entry->Size) &&
      FormatLanguageLine(Entry, Name, Line)) {
    return;
  }
  if (Entry->VarStore != SETUP_VARSTORE_DATE_TIME && Entry->VarStore != SETUP_VARSTORE_FANS &&
      Inline(Entry->Size) && FormatOptionLine(Entry, Name, Line)) {
    return;
  }
  if (Entry->VarStore != SETUP_VARSTORE_DATE_TIME && Entry->VarStore != SETUP_VARSTORE_FANS &&
      Inline(Entry->Size) && FormatNumericLine(Entry, Line)) {
    return;
  }
  if (Entry->VarStore == SETUP_VARSTORE_DATE_TIME) {
    FormatDateTimeLine(Entry, Name, Line);
  } else if (Entry->VarStore == SETUP_VARSTORE_FANS) {
    FormatFanLine(Entry, Line);
  } else if (Entry->VarStore != SETUP_VARSTORE_DATE_TIME && Inline(Entry->Size)) {
    UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"%s \x7F  [%ld] \x2192 [%ld]\n", Name,
                  Entry->OldValue, Entry->NewValue);
  } else {
    UnicodeSPrint(Line, LINE_CHARS * sizeof(CHAR16), u"%s\n", Name);
  }
}

}  // namespace

UINT32 JournalCount() {
  // Adding the ring size keeps the unsigned difference from wrapping: head 3 and tail 125 give (3
  // + 128 - 125) % 128 = 6.
  return (gJournalHead + SETUP_JOURNAL_RING - gJournalTail) % SETUP_JOURNAL_RING;
}

EFI_STATUS EFIAPI JournalRecordChange(UINT32 VarStore, UINT32 Offset, UINTN Size, VOID *NewData) {
  if (NewData == NULL || Size == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (gJournalEnable <= 0 || VarStore == SETUP_VARSTORE_NOT_JOURNALED) {
    return EFI_NOT_READY;
  }
  // Runs before the old value is read, so that an entry keeps the value from before its first
  // change. The access check below therefore applies to new entries only.
  if (UpdateExisting(VarStore, Offset, Size, NewData)) {
    return EFI_NOT_READY;
  }
  // Date and fan varstore numbers have no control behind them, so they skip the lookup and the
  // access check, and their entries carry no name.
  BOOLEAN Real = VarStore != SETUP_VARSTORE_DATE_TIME && VarStore != SETUP_VARSTORE_FANS;
  SETUP_CONTROL_RECORD *Control = Real ? FindJournalControl(VarStore, Offset) : NULL;
  if (Control != NULL && GetControlAccess(Control) != 0) {
    return EFI_ACCESS_DENIED;
  }
  UINT8 *Old = (UINT8 *)AllocateZeroPool(Size);
  if (Old == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = ReadOldValue(VarStore, Offset, Size, Old);
  // Writing the value already in place leaves no entry, and Status is then a success code.
  if (EFI_ERROR(Status) || CompareMem(Old, NewData, Size) == 0) {
    FreePool(Old);
    return Status;
  }
  SETUP_CHANGE_ENTRY Entry = {};
  Entry.VarStore = VarStore;
  Entry.Offset = Offset;
  Entry.Size = Size;
  if (Inline(Size)) {
    Entry.OldValue = ReadInline(Old, Size);
    Entry.NewValue = ReadInline(NewData, Size);
    // The numbers are now in the entry, so the buffer can go. In the other branch it becomes the
    // entry's own copy and lives until FreeEntry.
    FreePool(Old);
  } else {
    VOID *New = AllocateCopyPool(Size, NewData);
    if (New == NULL) {
      FreePool(Old);
      return EFI_OUT_OF_RESOURCES;
    }
    Entry.OldValue = (UINT64)(UINTN)Old;
    Entry.NewValue = (UINT64)(UINTN)New;
  }
  Entry.Name = NameOf(Control, VarStore, Offset);
  // A full ring gives up its oldest entry: with the tail at 0 this happens when the head reaches
  // 127. Its buffers are freed before the tail passes it.
  if ((gJournalHead + 1) % SETUP_JOURNAL_RING == gJournalTail) {
    FreeEntry(&gJournal[gJournalTail]);
    gJournalTail = (gJournalTail + 1) % SETUP_JOURNAL_RING;
  }
  gJournal[gJournalHead] = Entry;
  gJournalHead = (gJournalHead + 1) % SETUP_JOURNAL_RING;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI JournalUndoLast() {
  UINT32 Count = JournalCount();
  if (Count == 0) {
    return EFI_NO_MEDIA;
  }
  if (gControlOps == NULL || gControlOps->EngineWriteVariable == NULL) {
    return EFI_NOT_READY;
  }
  SETUP_CHANGE_ENTRY *Entry = &gJournal[Slot(Count - 1)];
  // The write takes an address, so an inline value is passed as the address of its field; the low
  // bytes come first in memory, which makes the first Size bytes the value.
  VOID *Old = Inline(Entry->Size) ? (VOID *)&Entry->OldValue : (VOID *)(UINTN)Entry->OldValue;
  // With the counter at 1 this stops recording, so the undo is not journaled as a new change and
  // the newest entry is still the same one afterwards.
  gJournalEnable--;
  EFI_STATUS Status =
      gControlOps->EngineWriteVariable(Entry->VarStore, Entry->Offset, (UINTN)Entry->Size, Old);
  gJournalEnable++;
  if (!EFI_ERROR(Status)) {
    RemoveAt(Count - 1);
  }
  return Status;
}

EFI_STATUS EFIAPI JournalFormatReport(CHAR16 **Buffer, UINTN *Size, UINTN MaxLines) {
  if (Buffer == NULL || Size == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (*Buffer == NULL || *Size == 0) {
    *Buffer = (CHAR16 *)AllocateZeroPool(REPORT_BYTES);
    if (*Buffer == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    *Size = REPORT_CHARS;
  }
  if (MaxLines == 0) {
    MaxLines = REPORT_DEFAULT_LINES;
  }
  // Keeps the ring still while it is walked, should formatting lead to a reported change. There is
  // no return between here and the matching raise.
  gJournalEnable--;
  // *Size counts characters; one stays for the terminator and a line goes in whole or not
  // at all.
  UINTN Budget = *Size - 1;
  UINTN Written = 0;
  UINTN Lines = 0;
  // If this fails the loop does not run, the counter is still restored and the result is
  // SETUP_STATUS_NOTHING_WRITTEN.
  CHAR16 *Line = (CHAR16 *)AllocatePool(LINE_CHARS * sizeof(CHAR16));
  (*Buffer)[0] = 0;
  UINT32 Count = JournalCount();
  for (UINT32 i = 0; Line != NULL && i < Count && Lines < MaxLines; i++) {
    FormatLine(&gJournal[Slot(i)], Line);
    UINTN Length = StrLen(Line);
    // Written never exceeds Budget, so the subtraction cannot wrap. The first line that does not
    // fit ends the report; shorter ones after it are not tried.
    if (Length > Budget - Written) {
      break;
    }
    CopyMem(*Buffer + Written, Line, Length * sizeof(CHAR16));
    Written += Length;
    (*Buffer)[Written] = 0;
    Lines++;
  }
  if (Line != NULL) {
    FreePool(Line);
  }
  gJournalEnable++;
  return Written > 0 ? EFI_SUCCESS : SETUP_STATUS_NOTHING_WRITTEN;
}

EFI_STATUS EFIAPI JournalClear(BOOLEAN KeepBuffers) {
  if (!KeepBuffers) {
    // Has to run before the ring is zeroed, as FreeEntry needs the sizes and pointers in it. With
    // KeepBuffers the allocations are left alone.
    for (UINT32 i = JournalCount(); i-- > 0;) {
      FreeEntry(&gJournal[Slot(i)]);
    }
  }
  ZeroMem(gJournal, sizeof(gJournal));
  gJournalHead = gJournalTail = 0;
  return EFI_SUCCESS;
}

INT64 EFIAPI JournalSetEnabled(BOOLEAN Enable) {
  // Calls nest: after two disables it takes two enables to get back.
  gJournalEnable += Enable ? 1 : -1;
  return gJournalEnable;
}

EFI_STATUS JournalWithdrawNewest(UINT32 VarStore) {
  UINT32 Count = JournalCount();
  if (Count == 0) {
    return EFI_NO_MEDIA;
  }
  // Only the newest entry is looked at, so this has to be called before another change is
  // recorded.
  if (gJournal[Slot(Count - 1)].VarStore != VarStore) {
    return EFI_NOT_FOUND;
  }
  RemoveAt(Count - 1);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI JournalRecordDateTime(EFI_TIME *NewTime) {
  // The fixed offset 0 makes a later change of the clock meet the same entry in UpdateExisting.
  return JournalRecordChange(SETUP_VARSTORE_DATE_TIME, 0, sizeof(EFI_TIME), NewTime);
}

EFI_STATUS EFIAPI JournalRecordFanChange(UINT16 FanId, UINTN Size, VOID *OldBlob, VOID *NewBlob) {
  // A blob in place means another fan record is still running; going on would replace its old
  // settings and then clear them.
  if (mPendingFanBlob != NULL) {
    return EFI_ALREADY_STARTED;
  }
  // ReadOldValue copies Size bytes from here, so OldBlob must be that long. The journal stores
  // copies, and the caller keeps both blobs.
  mPendingFanBlob = OldBlob;
  EFI_STATUS Status = JournalRecordChange(SETUP_VARSTORE_FANS, FanId, Size, NewBlob);
  mPendingFanBlob = NULL;
  return Status;
}

}  // namespace setup_gui
