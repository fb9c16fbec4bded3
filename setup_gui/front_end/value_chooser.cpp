// The setup program's modal value chooser (see engine_popups.h): the choices of a one-of,
// check box or numeric, a list to pick one from, and the write of the chosen value.
#include "front_end/dialog_calls.h"
#include "front_end/engine_popups.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/value_popups.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/gui_seams.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

// Lets the user pick a value for a question and writes it through the engine's operations.
// ShowValueChooser is the way in: one-ofs and check boxes become an array of entries, while a
// numeric shown in the window keeps just its limits and position and formats rows as they are
// painted. Both kinds share one window procedure and one CHOOSER_STATE, which lives on the
// caller's stack and is reached through the window's user data. Keys, clicks and the wheel all end
// in ChooserKey, which sets Chosen; ApplyChosenValue then does the write. When gChooseValueEntry
// is set it replaces the window, and numerics are listed as entries too.
decltype(GUI_SEAMS::ChooseValueEntry) &gChooseValueEntry = gGuiSeams.ChooseValueEntry;

namespace {

// Design units (1920x1080), scaled to the screen when the chooser opens.
constexpr INT32 CHOOSER_WIDTH = 560, ROW_HEIGHT = 32, VISIBLE_ROWS = 16, MARGIN = 16, FONT_SIZE = 24,
                TITLE_FONT_SIZE = 30;
constexpr GUI_COLOUR CHOOSER_COLOUR = 0xFF1E2A36, SELECTED_COLOUR = 0xFF3C6E96, NOTE_COLOUR = 0xFFB4BEC8,
                     TEXT_COLOUR = 0xFFFFFFFF, GRAYED_COLOUR = 0xFF808080;
// GUI_CLASS_NONE until RegisterValueChooserClass succeeds; RunChooser opens no window before that.
UINT16 &mChooserClass = gFrontEndState.ChooserClassId;

constexpr UINT64 SETUP_TEXT_LAST_SETTING = 0xF80CD;

// Works in one of two modes. With Number NULL the list fields Entries, Count, Selected and Top are
// in use; otherwise Number, Statement, NumberTop and Note are. The handlers test Number to tell
// them apart.
struct CHOOSER_STATE {
  // Borrowed: ShowValueChooser owns the array and frees it after the window has finished.
  const GUI_VALUE_ENTRY *Entries;
  UINT32 Count;
  INT32 Selected;
  // Index of the entry in the first visible row; MoveChooser keeps Selected within Top to Top +
  // VISIBLE_ROWS - 1.
  INT32 Top;
  INT32 Chosen;  // -1 until an entry is taken
  // A numeric's chooser: its values are made as they are shown.
  GUI_NUMBER_CHOICE *Number;
  SETUP_STATEMENT *Statement;
  // The step index of the first visible row, not its value: with minimum 10 and step 5, 3 means
  // that the top row shows 25.
  UINT64 NumberTop;
  CHAR16 Note[GUI_VALUE_CHOOSER_TEXT_CHARS];  // "Last Setting : " and the stored value
  CHAR16 Title[GUI_VALUE_CHOOSER_TEXT_CHARS];  // the question's prompt; empty: no title row
  // Pixels at the current screen size: row height, margin, font, title row, rows' top.
  INT32 RowHeight, Margin, FontSize, TitleHeight, ListTop;
};

// Callers must accept NULL, since the window exists before RunChooser stores the pointer.
CHOOSER_STATE *ChooserOf(GUI_WINDOW *Window) {
  return (CHOOSER_STATE *)(UINTN)GetWindowUserData(Window);
}

// OutChars must be at least 1, as the end mark is always written. Longer text is cut: "Enabled"
// with OutChars 4 gives "Ena". A NULL In gives an empty string.
VOID CopyText(CHAR16 *Out, const CHAR16 *In, UINTN OutChars) {
  UINTN i = 0;
  for (; In != NULL && i + 1 < OutChars && In[i] != 0; i++) Out[i] = In[i];
  Out[i] = 0;
}

// The question's prompt as the chooser's title: the text before its first column mark,
// trailing blanks removed; empty when the engine has none.
VOID PromptTitle(const SETUP_STATEMENT *Statement, CHAR16 *Out) {
  // Set first, so each early return leaves an empty title, which RunChooser takes as no title row.
  Out[0] = 0;
  if (Statement == NULL || gHostServices == NULL || gHostServices->HostGetString == NULL) {
    DEBUG((DEBUG_ERROR, "value chooser: no engine strings for the title\n"));
    return;
  }
  UINT16 Prompt = GetControlPromptId(&Statement->Control);
  CHAR16 *Text = Prompt != 0 ? gHostServices->HostGetString(Statement->Control.HiiHandle, Prompt, NULL) : NULL;
  if (Text == NULL) {
    DEBUG((DEBUG_ERROR, "value chooser: prompt %x of the question not found\n", Prompt));
    return;
  }
  UINTN n = 0;
  for (; n + 1 < GUI_VALUE_CHOOSER_TEXT_CHARS && Text[n] != 0 && Text[n] != 0x7F; n++) Out[n] = Text[n];
  while (n > 0 && (Out[n - 1] == u' ' || Out[n - 1] == u'\t')) n--;
  Out[n] = 0;
  FreePool(Text);
}

// Needs gControlOps to be set, which the callers check. The value is cleared beforehand because
// the read fills just Size bytes: a one-byte 5 must come out as 5, with the upper seven bytes
// zero. Sizes above 8 are refused, as they would run past Value.
BOOLEAN ReadStoredValue(const SETUP_CONTROL_RECORD *Control, UINT64 *Value) {
  *Value = 0;
  UINTN Size = gControlOps->EngineGetValueSize != NULL ? gControlOps->EngineGetValueSize(Control) : 0;
  if (Size == 0 || Size > sizeof(*Value) || Control->Ifr == NULL ||
      gControlOps->EngineReadVariable == NULL) {
    return FALSE;
  }
  // Copied bytewise because fields in IFR opcodes need not be aligned.
  UINT16 Offset;
  CopyMem(&Offset, Control->Ifr + SETUP_IFR_VAR_OFFSET, sizeof(Offset));
  return !EFI_ERROR(gControlOps->EngineReadVariable(Control->VarStore, Offset, Size, Value));
}

// The engine's options of a control: allocated string-id and value arrays (the caller frees
// both; NULL for none) and their count. EFI_NOT_READY; the engine's status; EFI_NOT_FOUND
// for a list without its arrays.
EFI_STATUS FetchOptionList(const SETUP_CONTROL_RECORD *Control, UINT16 **Ids, UINT64 **Values, UINT16 *Count) {
  *Ids = NULL;
  *Values = NULL;
  *Count = 0;
  if (gControlOps == NULL || gControlOps->EngineGetOptionList == NULL) {
    DEBUG((DEBUG_ERROR, "options: the engine lists no options\n"));
    return EFI_NOT_READY;
  }
  VOID *A = NULL, *B = NULL, *C = NULL;
  EFI_STATUS Status = gControlOps->EngineGetOptionList(Control, &A, Ids, Values, Count, &B, &C);
  // A count without both arrays is treated as a failure, so callers may index Ids and Values up to
  // Count unchecked. A count of 0 with no arrays is a success.
  if (EFI_ERROR(Status) || (*Count != 0 && (*Ids == NULL || *Values == NULL))) {
    DEBUG((DEBUG_ERROR, "options: option list %r\n", Status));
    if (*Ids != NULL) FreePool(*Ids);
    if (*Values != NULL) FreePool(*Values);
    *Ids = NULL;
    *Values = NULL;
    *Count = 0;
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

// Turns the engine's parallel id and value arrays into entries; the caller frees *Entries. One
// spare entry is allocated, so a question without options still gets an array. *Selected is left
// as the caller set it (-1 from BuildValueEntries) when no option holds the stored value.
EFI_STATUS BuildOptionEntries(SETUP_STATEMENT *Statement, GUI_VALUE_ENTRY **Entries,
                              UINT32 *Count, INT32 *Selected) {
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  UINT16 *Ids = NULL;
  UINT64 *Values = NULL;
  UINT16 Options = 0;
  EFI_STATUS Status = FetchOptionList(Control, &Ids, &Values, &Options);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *Records = Options == 0 ? NULL
                                : (UINT8 *)AllocateZeroPool((UINTN)Options * SETUP_OPTION_RECORD_SIZE);
  if (Records != NULL && gControlOps->EngineGetOptionRecords != NULL) {
    gControlOps->EngineGetOptionRecords(Control, Records, Options);
  }
  *Entries = (GUI_VALUE_ENTRY *)AllocateZeroPool(((UINTN)Options + 1) * sizeof(GUI_VALUE_ENTRY));
  UINT64 Stored = 0;
  BOOLEAN HaveStored = ReadStoredValue(Control, &Stored);
  BOOLEAN CheckBox = Control->Type == SETUP_CONTROL_CHECK_BOX;
  // The entry allocation is tested in the loop condition rather than with an early return, so the
  // three temporary arrays are freed in one place below.
  for (UINT16 i = 0; *Entries != NULL && i < Options; i++) {
    GUI_VALUE_ENTRY *Entry = &(*Entries)[i];
    Entry->Value = Values[i];
    // A check box shows the program's own Enabled or Disabled text, chosen by the option's value,
    // instead of the engine's string id.
    UINT64 Id = CheckBox ? (Values[i] != 0 ? SETUP_TEXT_ENABLED : SETUP_TEXT_DISABLED) : Ids[i];
    GetOptionText(Control, Id, Entry->Text);
    // Just a byte of exactly 1 grays the option. The records start zeroed, so options the engine
    // does not fill in stay selectable.
    Entry->Grayed = Records != NULL && Records[i * SETUP_OPTION_RECORD_SIZE + SETUP_OPTION_GRAYED_BYTE] == 1;
    // HaveStored keeps a failed read from marking the option whose value happens to be 0. If two
    // options share the stored value, the later one is selected.
    if (HaveStored && Values[i] == Stored) *Selected = (INT32)i;
  }
  *Count = Options;
  if (Ids != NULL) FreePool(Ids);
  if (Values != NULL) FreePool(Values);
  if (Records != NULL) FreePool(Records);
  return *Entries == NULL ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

}  // namespace

// An option's text: own strings by text id, engine strings from the control's package.
VOID GetOptionText(const SETUP_CONTROL_RECORD *Control, UINT64 Id, CHAR16 *Out) {
  Out[0] = 0;
  // Engine string ids are 16 bits wide, at most 0xFFFF, so they can't collide with own text ids,
  // which start at 0xF8000.
  if (Id >= 0xF8000) {
    ResolveText((GUI_TEXT_REF)Id, Out, GUI_VALUE_CHOOSER_TEXT_CHARS);
    return;
  }
  CHAR16 *Text = gHostServices != NULL && gHostServices->HostGetString != NULL && Id != 0
                     ? gHostServices->HostGetString(Control->HiiHandle, (EFI_STRING_ID)Id, NULL)
                     : NULL;
  CopyText(Out, Text, GUI_VALUE_CHOOSER_TEXT_CHARS);
  if (Text != NULL) FreePool(Text);
}

// Stores a fresh copy of the question's options inside the statement, for GetOptionCache to hand
// out. The new array is complete before the old one is released, so a failure on the way leaves
// the previous cache in place. EFI_UNSUPPORTED is the answer for anything but a one-of or check
// box.
EFI_STATUS LoadOptionCache(SETUP_STATEMENT *Statement, BOOLEAN MarkCurrent) {
  if (Statement == NULL || Statement->Control.Ifr == NULL) {
    DEBUG((DEBUG_ERROR, "option cache: no statement\n"));
    return EFI_INVALID_PARAMETER;
  }
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  if (Control->Type != SETUP_CONTROL_ONE_OF && Control->Type != SETUP_CONTROL_CHECK_BOX) {
    return EFI_UNSUPPORTED;
  }
  UINT16 *Ids = NULL;
  UINT64 *Values = NULL;
  UINT16 Options = 0;
  EFI_STATUS Status = FetchOptionList(Control, &Ids, &Values, &Options);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Stays NULL for a question without options; that NULL and a count of 0 are stored like any
  // other result.
  SETUP_OPTION_CACHE_ENTRY *Cache = NULL;
  if (Options != 0) {
    Cache = (SETUP_OPTION_CACHE_ENTRY *)AllocateZeroPool((UINTN)Options * sizeof(*Cache));
    if (Cache == NULL) {
      DEBUG((DEBUG_ERROR, "option cache: no memory for %u options\n", Options));
      if (Ids != NULL) FreePool(Ids);
      if (Values != NULL) FreePool(Values);
      return EFI_OUT_OF_RESOURCES;
    }
  }
  for (UINT16 i = 0; i < Options; i++) {
    Cache[i].TextId = Ids[i];
    Cache[i].Value = Values[i];
  }
  // The cache pointer, count and index have no named fields here. They lie at byte offsets in the
  // statement and are moved with CopyMem, which needs no alignment.
  UINT8 *Bytes = (UINT8 *)Statement;
  SETUP_OPTION_CACHE_ENTRY *Old = NULL;
  CopyMem(&Old, Bytes + SETUP_STATEMENT_OPTION_CACHE, sizeof(Old));
  // Frees the array that an earlier GetOptionCache may have returned, so such a pointer must not
  // be kept across a reload.
  if (Old != NULL) FreePool(Old);
  CopyMem(Bytes + SETUP_STATEMENT_OPTION_CACHE, &Cache, sizeof(Cache));
  CopyMem(Bytes + SETUP_STATEMENT_OPTION_COUNT, &Options, sizeof(Options));
  // The stored value, read as wide as the question's storage (at most 8 bytes).
  UINT16 Width = gControlOps->EngineGetVarWidth != NULL ? gControlOps->EngineGetVarWidth(Control->Ifr) : 0;
  UINT64 Stored = 0;
  // The width limit keeps the read within Stored, and the zero start makes narrow values compare
  // correctly with the 64-bit option values.
  if (MarkCurrent && Width != 0 && Width <= sizeof(Stored) && gControlOps->EngineReadVariable != NULL &&
      gControlOps->EngineGetVarOffset != NULL &&
      !EFI_ERROR(gControlOps->EngineReadVariable(Control->VarStore, gControlOps->EngineGetVarOffset(Control->Ifr),
                                                 Width, &Stored))) {
    // Here the first matching option is marked and the search stops.
    for (UINT16 i = 0; i < Options; i++) {
      if (Cache[i].Value == Stored) {
        CopyMem(Bytes + SETUP_STATEMENT_OPTION_INDEX, &i, sizeof(i));
        break;
      }
    }
  }
  if (Ids != NULL) FreePool(Ids);
  if (Values != NULL) FreePool(Values);
  return EFI_SUCCESS;
}

// Returns a borrowed array that stays the statement's property, or NULL when there are no options.
// For a NULL statement or another control type, Count and Current are not written, so callers must
// test the result or preset them.
const SETUP_OPTION_CACHE_ENTRY *GetOptionCache(const SETUP_STATEMENT *Statement, UINT16 *Count,
                                               UINT16 *Current) {
  if (Statement == NULL || (Statement->Control.Type != SETUP_CONTROL_ONE_OF &&
                            Statement->Control.Type != SETUP_CONTROL_CHECK_BOX)) {
    return NULL;
  }
  const UINT8 *Bytes = (const UINT8 *)Statement;
  const SETUP_OPTION_CACHE_ENTRY *Cache = NULL;
  UINT16 N = 0, Index = 0;
  CopyMem(&Cache, Bytes + SETUP_STATEMENT_OPTION_CACHE, sizeof(Cache));
  CopyMem(&N, Bytes + SETUP_STATEMENT_OPTION_COUNT, sizeof(N));
  CopyMem(&Index, Bytes + SETUP_STATEMENT_OPTION_INDEX, sizeof(Index));
  if (Count != NULL) *Count = Cache != NULL ? N : 0;
  if (Current != NULL) *Current = Index;
  return N != 0 ? Cache : NULL;
}

namespace {

// Serves both as the value of typed digits that do not fit and as a step count that reaches the
// end of any range.
constexpr UINT64 NUMBER_ALL_ONES = ~(UINT64)0;

// The stepped value not above Value, within the range.
UINT64 StepDown(const GUI_NUMBER_CHOICE *Choice, UINT64 Value) {
  // Step must not be 0, and Maximum must itself lie on a step, as InitNumberChoice makes it;
  // otherwise the second return could give a value that is not in the list. Example: minimum 10,
  // maximum 50, step 5 and value 23 give 10 + 13 / 5 * 5 = 20.
  if (Value <= Choice->Minimum) return Choice->Minimum;
  if (Value >= Choice->Maximum) return Choice->Maximum;
  return Choice->Minimum + (Value - Choice->Minimum) / Choice->Step * Choice->Step;
}

// Steps up (Down FALSE) or down the list, stopping at its ends.
VOID MoveNumber(GUI_NUMBER_CHOICE *Choice, BOOLEAN Down, UINT64 Steps) {
  // Counting the steps left before moving keeps the multiplication below from wrapping. With
  // maximum 100, step 10 and value 90, moving down 3 finds room for 1 and stops at 100.
  UINT64 Room = Down ? (Choice->Maximum - Choice->Value) / Choice->Step : (Choice->Value - Choice->Minimum) / Choice->Step;
  if (Steps > Room) {
    Choice->Value = Down ? Choice->Maximum : Choice->Minimum;
  } else {
    Choice->Value = Down ? Choice->Value + Steps * Choice->Step : Choice->Value - Steps * Choice->Step;
  }
  // A move ends the typing, so the next digit starts a new number.
  Choice->TypedLength = 0;
  Choice->Typed[0] = 0;
}

// The typed digits as a number; one that does not fit saturates.
UINT64 TypedNumber(const GUI_NUMBER_CHOICE *Choice) {
  UINT64 Value = 0;
  for (UINT32 i = 0; i < Choice->TypedLength; i++) {
    UINT64 Digit = (UINT64)(Choice->Typed[i] - u'0');
    // Tests before multiplying whether Value * 10 + Digit still fits 64 bits. For
    // 1844674407370955161 the digit 5 passes and gives the largest value, while 6 lowers the limit
    // to 1844674407370955160 and saturates.
    if (Value > (NUMBER_ALL_ONES - Digit) / 10) {
      return NUMBER_ALL_ONES;
    }
    Value = Value * 10 + Digit;
  }
  return Value;
}

}  // namespace

// Sets up a choice whose values are Minimum, Minimum + Step and so on. A step of 0 is refused
// because later code divides by it. Maximum is lowered to the last value the steps reach: 0 to 10
// by 3 ends at 9, and a Current of 8 becomes 6.
EFI_STATUS InitNumberChoice(GUI_NUMBER_CHOICE *Choice, UINT64 Minimum, UINT64 Maximum, UINT64 Step,
                            UINT64 Current) {
  if (Choice == NULL || Step == 0 || Maximum < Minimum) {
    return EFI_INVALID_PARAMETER;
  }
  ZeroMem(Choice, sizeof(*Choice));
  Choice->Minimum = Minimum;
  Choice->Step = Step;
  Choice->Maximum = Minimum + (Maximum - Minimum) / Step * Step;
  Choice->Value = StepDown(Choice, Current);
  return EFI_SUCCESS;
}

// Position of the selected value in the stepped list, counted from 0; a NULL or zeroed choice
// gives 0.
UINT64 NumberChoiceIndex(const GUI_NUMBER_CHOICE *Choice) {
  return Choice == NULL || Choice->Step == 0 ? 0 : (Choice->Value - Choice->Minimum) / Choice->Step;
}

// Applies one key to the choice and reports what the window should do; nothing is drawn or written
// here. Typed digits select the nearest step not above the number, within the range. With 10 to 50
// by 5, typing 1, 2, 3 makes the numbers 1, 12 and 123, and so selects 10, 10 and 50.
GUI_NUMBER_KEY_RESULT NumberChoiceKey(GUI_NUMBER_CHOICE *Choice, UINT32 Key) {
  constexpr UINT32 BACKSPACE = 8;
  if (Choice == NULL || Choice->Step == 0) {
    return GUI_NUMBER_KEY_IGNORED;
  }
  if (Key >= u'0' && Key <= u'9') {
    // The test leaves room for the end mark after the last digit.
    if (Choice->TypedLength + 1 >= GUI_NUMBER_TYPED_CHARS) {
      return GUI_NUMBER_KEY_IGNORED;  // as many digits as any value has
    }
    Choice->Typed[Choice->TypedLength++] = (CHAR16)Key;
    Choice->Typed[Choice->TypedLength] = 0;
    Choice->Value = StepDown(Choice, TypedNumber(Choice));
    return GUI_NUMBER_KEY_MOVED;
  }
  switch (Key) {
    case BACKSPACE:
      if (Choice->TypedLength == 0) {
        return GUI_NUMBER_KEY_IGNORED;
      }
      Choice->Typed[--Choice->TypedLength] = 0;
      // Erasing the last digit keeps the current selection instead of jumping to the value for 0.
      // MOVED is still returned, so that the footer is redrawn.
      if (Choice->TypedLength != 0) Choice->Value = StepDown(Choice, TypedNumber(Choice));
      return GUI_NUMBER_KEY_MOVED;
    case GUI_KEY_UP:
    // Smaller values stand higher in the list, so minus goes the same way as the up key.
    case u'-':
      MoveNumber(Choice, FALSE, 1);
      return GUI_NUMBER_KEY_MOVED;
    case GUI_KEY_DOWN:
    case u'+':
      MoveNumber(Choice, TRUE, 1);
      return GUI_NUMBER_KEY_MOVED;
    case GUI_KEY_PAGE_UP:
    case GUI_KEY_PAGE_DOWN:
      MoveNumber(Choice, Key == GUI_KEY_PAGE_DOWN, GUI_NUMBER_SCREEN_ROWS);
      return GUI_NUMBER_KEY_MOVED;
    case GUI_KEY_HOME:
    case GUI_KEY_END:
      // The step count is at least the room left in any 64-bit range, so the move lands on the
      // first or last value.
      MoveNumber(Choice, Key == GUI_KEY_END, NUMBER_ALL_ONES);
      return GUI_NUMBER_KEY_MOVED;
    case GUI_KEY_ENTER:
      return GUI_NUMBER_KEY_TAKEN;
    case GUI_KEY_ESC:
      return GUI_NUMBER_KEY_CANCELLED;
    default:
      return GUI_NUMBER_KEY_IGNORED;
  }
}

namespace {

// Lists each stepped value as an entry, for callers of BuildValueEntries; the built-in window does
// not use it. The caller frees *Entries, which has one spare element so that it is never empty.
EFI_STATUS BuildNumericEntries(SETUP_STATEMENT *Statement, GUI_VALUE_ENTRY **Entries,
                               UINT32 *Count, INT32 *Selected) {
  const UINT8 *Ifr = Statement->Control.Ifr;
  if (gControlOps->EngineGetMinimum == NULL || gControlOps->EngineGetMaximum == NULL ||
      gControlOps->EngineGetStep == NULL || gControlOps->EngineFormatNumeric == NULL) {
    return EFI_NOT_READY;
  }
  UINT64 Minimum = gControlOps->EngineGetMinimum(Ifr), Maximum = gControlOps->EngineGetMaximum(Ifr);
  UINT64 Step = gControlOps->EngineGetStep(Ifr);
  UINT32 Values = CountSteppedValues(Minimum, Maximum, Step);
  if (Step == 0) {
    DEBUG((DEBUG_ERROR, "value chooser: step 0\n"));
    return EFI_INVALID_PARAMETER;
  }
  *Entries = (GUI_VALUE_ENTRY *)AllocateZeroPool(((UINTN)Values + 1) * sizeof(GUI_VALUE_ENTRY));
  if (*Entries == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT64 Stored = 0;
  ReadStoredValue(&Statement->Control, &Stored);
  CHAR16 Saved[SETUP_STATEMENT_TEXT_CHARS] = {};
  // EngineFormatNumeric puts its text into the statement's own buffer, so the row's text is saved
  // here and put back after the loop. The buffer must hold SETUP_STATEMENT_TEXT_CHARS characters.
  if (Statement->TextBuffer != NULL) CopyMem(Saved, Statement->TextBuffer, sizeof(Saved));
  for (UINT32 i = 0; i < Values; i++) {
    GUI_VALUE_ENTRY *Entry = &(*Entries)[i];
    Entry->Value = Minimum + (UINT64)i * Step;
    gControlOps->EngineFormatNumeric(Statement, Entry->Value, FALSE);
    CopyText(Entry->Text, Statement->TextBuffer, GUI_VALUE_CHOOSER_TEXT_CHARS);
    if (Entry->Value == Stored) *Selected = (INT32)i;
  }
  if (Statement->TextBuffer != NULL) CopyMem(Statement->TextBuffer, Saved, sizeof(Saved));
  *Count = Values;
  return EFI_SUCCESS;
}

// The rows a numeric's chooser shows: a screen, or all values when they are fewer.
INT32 NumberRows(const GUI_NUMBER_CHOICE *Choice) {
  // Works with the last index rather than the count, because a full 64-bit range with step 1 has
  // one value more than a UINT64 can hold. For 0 to 100 by 25 the last index is 4, which makes 5
  // rows if the screen has that many.
  UINT64 Last = (Choice->Maximum - Choice->Minimum) / Choice->Step;
  return Last >= GUI_NUMBER_SCREEN_ROWS - 1 ? (INT32)GUI_NUMBER_SCREEN_ROWS : (INT32)Last + 1;
}

// The display text of a value through the engine (the statement's own text is kept).
VOID FormatNumberText(SETUP_STATEMENT *Statement, UINT64 Value, CHAR16 *Out) {
  // Without a text buffer or a formatter the value is printed as plain decimal.
  if (Statement->TextBuffer == NULL || gControlOps->EngineFormatNumeric == NULL) {
    UnicodeSPrint(Out, GUI_VALUE_CHOOSER_TEXT_CHARS * sizeof(CHAR16), u"%lu", Value);
    return;
  }
  CHAR16 Saved[SETUP_STATEMENT_TEXT_CHARS];
  CopyMem(Saved, Statement->TextBuffer, sizeof(Saved));
  gControlOps->EngineFormatNumeric(Statement, Value, FALSE);
  CopyText(Out, Statement->TextBuffer, GUI_VALUE_CHOOSER_TEXT_CHARS);
  CopyMem(Statement->TextBuffer, Saved, sizeof(Saved));
}

// Row Row's rectangle (window coordinates).
GUI_RECT RowRect(const CHOOSER_STATE *State, const GUI_RECT *Rect, INT32 Row) {
  // With the design sizes and no title, ListTop is 16, so row 2 covers 16 + 2 * 32 = 80 up to 112.
  // Painting and RowIndexAt must agree on this layout.
  INT32 Top = State->ListTop + Row * State->RowHeight;
  return {State->Margin / 2, Top, Rect->Right - State->Margin / 2, Top + State->RowHeight};
}

// Centres the font in the row: a height of 32 and a font of 24 put the text 4 pixels below the
// row's top.
INT32 TextTop(const CHOOSER_STATE *State, const GUI_RECT *Line) {
  return Line->Top + (State->RowHeight - State->FontSize) / 2;
}

// Computes each row's value from its index, so even a huge range needs no array.
// ScrollNumberChooser keeps NumberTop low enough that the last row never passes the maximum.
VOID PaintNumberChooser(GUI_PAINT_CONTEXT *Context, const GUI_RECT *Rect, CHOOSER_STATE *State) {
  const GUI_NUMBER_CHOICE *Choice = State->Number;
  INT32 Rows = NumberRows(Choice);
  UINT64 Selected = NumberChoiceIndex(Choice);
  CHAR16 Text[GUI_VALUE_CHOOSER_TEXT_CHARS];
  for (INT32 Row = 0; Row < Rows; Row++) {
    UINT64 Index = State->NumberTop + (UINT64)Row;
    GUI_RECT Line = RowRect(State, Rect, Row);
    if (Index == Selected) FillRect(Context, &Line, SELECTED_COLOUR);
    FormatNumberText(State->Statement, Choice->Minimum + Index * Choice->Step, Text);
    DrawText(Context, State->Margin, TextTop(State, &Line), Text);
  }
  // The stored value, and the digits typed so far.
  CHAR16 Footer[2 * GUI_VALUE_CHOOSER_TEXT_CHARS];
  if (Choice->TypedLength != 0) {
    UnicodeSPrint(Footer, sizeof(Footer), u"%s    Typed : %s", State->Note, Choice->Typed);
  } else {
    UnicodeSPrint(Footer, sizeof(Footer), u"%s", State->Note);
  }
  SetPaintFontColour(Context, NOTE_COLOUR);
  // The footer takes the row just below the values, the extra one RunChooser adds to the window
  // height.
  GUI_RECT Note = RowRect(State, Rect, Rows);
  DrawText(Context, State->Margin, TextTop(State, &Note), Footer);
}

// The question's prompt centred over the rows.
VOID PaintTitle(GUI_PAINT_CONTEXT *Context, const GUI_RECT *Rect, const CHOOSER_STATE *State) {
  if (State->TitleHeight == 0) {
    return;
  }
  // The title may use a larger font, so the rows' font is set again before returning.
  INT32 Size = gThemeIdOver20 ? ScaleY(TITLE_FONT_SIZE) : State->FontSize;
  SetPaintFont(Context, 0, Size, TEXT_COLOUR);
  INT32 Extent[2] = {0, 0};
  MeasureText(Context, State->Title, Extent);
  INT32 X = (Rect->Right - Extent[0]) / 2;
  // A title too wide for the window starts at the margin and runs off to the right, rather than
  // starting left of the window.
  DrawText(Context, X < State->Margin ? State->Margin : X, State->Margin / 2 + (State->TitleHeight - Size) / 2,
           State->Title);
  GUI_RECT Rule = {State->Margin / 2, State->ListTop - State->Margin / 2 - 1, Rect->Right - State->Margin / 2,
                   State->ListTop - State->Margin / 2};
  FillRect(Context, &Rule, NOTE_COLOUR);
  SetPaintFont(Context, 0, State->FontSize, TEXT_COLOUR);
}

// Once InitPaintContext has succeeded, each way out has to call EndPaint. With no state yet, just
// the background and frame are drawn.
VOID PaintChooser(GUI_MESSAGE *Message, CHOOSER_STATE *State) {
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_WINDOW *Window = Message->Window;
  GUI_RECT Rect = {0, 0, Window->Rect.Right - Window->Rect.Left, Window->Rect.Bottom - Window->Rect.Top};
  FillRect(&Context, &Rect, CHOOSER_COLOUR);
  FrameRect(&Context, &Rect, TEXT_COLOUR);
  if (State == NULL) {
    EndPaint(&Context);
    return;
  }
  PaintTitle(&Context, &Rect, State);
  SetPaintFont(&Context, 0, State->FontSize, TEXT_COLOUR);
  if (State->Number != NULL) {
    PaintNumberChooser(&Context, &Rect, State);
    EndPaint(&Context);
    return;
  }
  for (INT32 Row = 0; Row < VISIBLE_ROWS && State->Top + Row < (INT32)State->Count; Row++) {
    INT32 Index = State->Top + Row;
    GUI_RECT Line = RowRect(State, &Rect, Row);
    if (Index == State->Selected) FillRect(&Context, &Line, SELECTED_COLOUR);
    // Set for each row, so a grayed entry does not pass its colour on to the next one.
    SetPaintFontColour(&Context, State->Entries[Index].Grayed ? GRAYED_COLOUR : TEXT_COLOUR);
    DrawText(&Context, State->Margin, TextTop(State, &Line), State->Entries[Index].Text);
  }
  EndPaint(&Context);
}

// Moves the selection, clamped to the list, and scrolls just far enough to show it. Selecting
// entry 20 with Top at 0 gives Top = 20 - 16 + 1 = 5, so rows 5 to 20 are visible. A Delta of 0
// brings the current selection into view.
VOID MoveChooser(GUI_WINDOW *Window, CHOOSER_STATE *State, INT32 Delta) {
  if (State->Count == 0) return;
  INT32 Next = State->Selected + Delta;
  if (Next < 0) Next = 0;
  if (Next >= (INT32)State->Count) Next = (INT32)State->Count - 1;
  State->Selected = Next;
  if (Next < State->Top) State->Top = Next;
  if (Next >= State->Top + VISIBLE_ROWS) State->Top = Next - VISIBLE_ROWS + 1;
  RedrawWindow(Window);
}

// Keeps the numeric chooser's selection on the screen.
VOID ScrollNumberChooser(CHOOSER_STATE *State) {
  // Does for step indexes what MoveChooser does for entries, in unsigned 64-bit numbers because
  // the index can exceed an INT32.
  UINT64 Index = NumberChoiceIndex(State->Number);
  UINT64 Rows = (UINT64)NumberRows(State->Number);
  if (Index < State->NumberTop) State->NumberTop = Index;
  if (Index >= State->NumberTop + Rows) State->NumberTop = Index - Rows + 1;
}

VOID NumberChooserKey(GUI_WINDOW *Window, CHOOSER_STATE *State, UINT32 Key) {
  switch (NumberChoiceKey(State->Number, Key)) {
    case GUI_NUMBER_KEY_MOVED:
      ScrollNumberChooser(State);
      RedrawWindow(Window);
      break;
    case GUI_NUMBER_KEY_TAKEN: {
      // The engine gets the address of a copy and may adjust it. The copy goes back into the
      // choice just when it is accepted, so a refusal leaves the selection alone.
      UINT64 Value = State->Number->Value;
      if (gControlOps->EngineCheckNumeric != NULL && !gControlOps->EngineCheckNumeric(State->Statement, &Value)) {
        DEBUG((DEBUG_ERROR, "value chooser: the engine refused %lu\n", Value));
        break;  // the chooser stays open for another value
      }
      State->Number->Value = Value;
      // For a numeric this is just a sign that a value was taken; ShowNumberChooser reads the
      // value itself from its GUI_NUMBER_CHOICE.
      State->Chosen = 0;
      PostMessage(Window, GUI_MSG_QUIT, 0, 0);
      break;
    }
    case GUI_NUMBER_KEY_CANCELLED:
      // Chosen stays -1, which the caller reports as EFI_ABORTED.
      PostMessage(Window, GUI_MSG_QUIT, 0, 0);
      break;
    default:
      break;
  }
}

// Without a state any key closes the window, so the modal loop can't get stuck. In the list mode,
// Enter on a grayed entry does nothing and the window stays open.
VOID ChooserKey(GUI_WINDOW *Window, CHOOSER_STATE *State, UINT32 Key) {
  if (State != NULL && State->Number != NULL) {
    NumberChooserKey(Window, State, Key);
  } else if (State == NULL || Key == GUI_KEY_ESC) {
    PostMessage(Window, GUI_MSG_QUIT, 0, 0);
  } else if (Key == GUI_KEY_UP || Key == GUI_KEY_DOWN) {
    MoveChooser(Window, State, Key == GUI_KEY_UP ? -1 : 1);
  } else if (Key == GUI_KEY_PAGE_UP || Key == GUI_KEY_PAGE_DOWN) {
    MoveChooser(Window, State, Key == GUI_KEY_PAGE_UP ? -VISIBLE_ROWS : VISIBLE_ROWS);
  } else if (Key == GUI_KEY_HOME || Key == GUI_KEY_END) {
    // Moving by the whole count overshoots from any position, and MoveChooser clamps it to the
    // first or last entry.
    MoveChooser(Window, State, Key == GUI_KEY_HOME ? -(INT32)State->Count : (INT32)State->Count);
  } else if (Key == GUI_KEY_ENTER && State->Selected >= 0 && State->Selected < (INT32)State->Count &&
             !State->Entries[State->Selected].Grayed) {
    State->Chosen = State->Selected;
    PostMessage(Window, GUI_MSG_QUIT, 0, 0);
  }
}

// The row under a client point (-1: none): its index among the entries or the numeric's
// stepped values.
INT64 RowIndexAt(GUI_WINDOW *Window, const CHOOSER_STATE *State, INT32 X, INT32 Y) {
  INT32 Width = Window->Rect.Right - Window->Rect.Left;
  // Points above the list are rejected before the division, which rounds toward zero: a Y 5 pixels
  // above the first row would otherwise count as row 0.
  if (State->RowHeight <= 0 || X < 0 || X >= Width || Y < State->ListTop) {
    return -1;
  }
  INT32 Row = (Y - State->ListTop) / State->RowHeight;
  if (State->Number != NULL) {
    return Row < NumberRows(State->Number) ? (INT64)(State->NumberTop + (UINT64)Row) : -1;
  }
  // With ListTop 16 and RowHeight 32, a Y of 100 is row 84 / 32 = 2, and with Top at 5 that is
  // entry 7.
  INT64 Index = (INT64)State->Top + Row;
  return Row < VISIBLE_ROWS && Index < (INT64)State->Count ? Index : -1;
}

// A click selects the row under the pointer; a click on the selected row, or a double
// click, takes it as Enter does.
VOID ChooserClick(GUI_WINDOW *Window, CHOOSER_STATE *State, INT32 X, INT32 Y, BOOLEAN Double) {
  INT64 Index = RowIndexAt(Window, State, X, Y);
  if (Index < 0) {
    return;
  }
  BOOLEAN Again;
  if (State->Number != NULL) {
    GUI_NUMBER_CHOICE *Choice = State->Number;
    // Compared before the value is overwritten below. While digits are typed, a click on the
    // selected row just clears them, and the next click takes the value.
    Again = NumberChoiceIndex(Choice) == (UINT64)Index && Choice->TypedLength == 0;
    Choice->Value = Choice->Minimum + (UINT64)Index * Choice->Step;
    Choice->TypedLength = 0;
    Choice->Typed[0] = 0;
  } else {
    Again = State->Selected == (INT32)Index;
    State->Selected = (INT32)Index;
  }
  RedrawWindow(Window);
  // Goes through the Enter path, so grayed entries and the engine's numeric check apply to clicks
  // as well.
  if (Again || Double) ChooserKey(Window, State, GUI_KEY_ENTER);
}

// Routes input and painting to the helpers for both modes. Messages handled here are reported as
// done with a result of 0; the rest go to the base class.
UINT64 EFIAPI ValueChooserProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = Message->Window;
  CHOOSER_STATE *State = ChooserOf(Window);
  switch (Message->Message) {
    case GUI_MSG_KEY:
      ChooserKey(Window, State, (UINT32)Message->Param1);
      Message->Result = 0;
      return 0;
    case GUI_MSG_BUTTON1_DOWN:
    case GUI_MSG_BUTTON1_DBLCLK:
      if (State != NULL) {
        ChooserClick(Window, State, (INT32)Message->Param1, (INT32)Message->Param2,
                     Message->Message == GUI_MSG_BUTTON1_DBLCLK);
      }
      Message->Result = 0;
      return 0;
    case GUI_MSG_MOUSE_WHEEL:
      // Param4 is read as signed: values below 1 move the selection one row up, others one row
      // down, whatever their size.
      if (State != NULL) ChooserKey(Window, State, (INT64)Message->Param4 < 1 ? GUI_KEY_UP : GUI_KEY_DOWN);
      Message->Result = 0;
      return 0;
    case GUI_MSG_CLOSE_REQUEST:
      PostMessage(Window, GUI_MSG_QUIT, 0, 0);
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAINT:
      PaintChooser(Message, State);
      Message->Result = 0;
      return 0;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// Runs the chooser window over State (entries, or a numeric's range); State.Chosen after it.
VOID RunChooser(CHOOSER_STATE &State) {
  // Returning early leaves Chosen at -1, so to the caller it looks as if the user cancelled.
  if (gRootWindow == NULL || mChooserClass == GUI_CLASS_NONE) {
    DEBUG((DEBUG_ERROR, "value chooser: no root window or class\n"));
    return;
  }
  // Painting and hit testing use these pixel sizes, so they are computed before the window is
  // created.
  State.RowHeight = ScaleY(ROW_HEIGHT);
  State.Margin = ScaleY(MARGIN);
  State.FontSize = ScaleY(FONT_SIZE);
  State.TitleHeight = State.Title[0] != 0 ? (gThemeIdOver20 ? ScaleY(TITLE_FONT_SIZE) : State.FontSize) + State.Margin : 0;
  // At design size with the larger title font, the title row is 30 + 16 = 46 high and the rows
  // start at 16 + 46 + 8 = 70; without a title they start at 16.
  State.ListTop = State.Margin + (State.TitleHeight != 0 ? State.TitleHeight + State.Margin / 2 : 0);
  INT32 Rows = State.Number != NULL        ? NumberRows(State.Number) + 1  // and the note
               : State.Count < (UINT32)VISIBLE_ROWS ? (INT32)State.Count
                                                    : VISIBLE_ROWS;
  INT32 Width = ScaleX(CHOOSER_WIDTH);
  // Sixteen entries without a title need 16 + 16 * 32 + 16 = 544 pixels, which puts the window at
  // Y = (1080 - 544) / 2 = 268 on a 1080-line screen.
  INT32 Height = State.ListTop + Rows * State.RowHeight + State.Margin;
  INT32 X = ((INT32)ScreenWidth(gCurrentScreenSize) - Width) / 2;
  INT32 Y = ((INT32)ScreenHeight(gCurrentScreenSize) - Height) / 2;
  // When a dialog is already modal the chooser becomes its child, otherwise a child of the root.
  GUI_WINDOW *Parent = gModalWindow != NULL ? gModalWindow : gRootWindow;
  GUI_WINDOW *Window = CreateWindow(GUI_VALUE_CHOOSER_ID, Parent, X, Y < 0 ? 0 : Y, Width, Height, 0,
                                    GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                    mChooserClass, NULL);
  if (Window == NULL) {
    DEBUG((DEBUG_ERROR, "value chooser: window not created\n"));
    return;
  }
  // The window holds a plain pointer to the caller's State, which therefore has to stay in scope
  // for the whole modal run.
  SetWindowUserData(Window, (UINT64)(UINTN)&State);
  if (State.Number != NULL) {
    // Brings the stored value into view before the user sees the list, as its index may lie far
    // below the first screen.
    ScrollNumberChooser(&State);
  } else {
    MoveChooser(Window, &State, 0);
  }
  RunModalWindow(Window, Window);
}

// Runs the window over a finished entry array and returns the index taken, or -1. When no entry
// holds the stored value, the first one is selected, so that Enter and the arrows have a starting
// point.
INT32 RunChooserWindow(const SETUP_STATEMENT *Statement, const GUI_VALUE_ENTRY *Entries, UINT32 Count,
                       INT32 Selected) {
  CHOOSER_STATE State = {Entries, Count, Selected < 0 ? 0 : Selected, 0, -1, NULL, NULL, 0, {}, {}, 0, 0, 0, 0, 0};
  PromptTitle(Statement, State.Title);
  RunChooser(State);
  return State.Chosen;
}

// A numeric: its whole range, the stored value selected, the chosen value written.
EFI_STATUS ShowNumberChooser(SETUP_STATEMENT *Statement) {
  const UINT8 *Ifr = Statement->Control.Ifr;
  if (gControlOps->EngineGetMinimum == NULL || gControlOps->EngineGetMaximum == NULL ||
      gControlOps->EngineGetStep == NULL) {
    DEBUG((DEBUG_ERROR, "value chooser: the engine gives no numeric limits\n"));
    return EFI_NOT_READY;
  }
  UINT64 Stored = Statement->Current;
  ReadStoredValue(&Statement->Control, &Stored);
  // The key and click handlers change this in place through State.Number, so after the window has
  // closed it holds the value to write.
  GUI_NUMBER_CHOICE Choice;
  EFI_STATUS Status = InitNumberChoice(&Choice, gControlOps->EngineGetMinimum(Ifr), gControlOps->EngineGetMaximum(Ifr),
                                       gControlOps->EngineGetStep(Ifr), Stored);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "value chooser: numeric limits %r\n", Status));
    return Status;
  }
  CHOOSER_STATE State = {NULL, 0, 0, 0, -1, &Choice, Statement, 0, {}, {}, 0, 0, 0, 0, 0};
  PromptTitle(Statement, State.Title);
  CHAR16 Label[GUI_VALUE_CHOOSER_TEXT_CHARS] = {}, Value[GUI_VALUE_CHOOSER_TEXT_CHARS] = {};
  ResolveText((GUI_TEXT_REF)SETUP_TEXT_LAST_SETTING, Label, GUI_VALUE_CHOOSER_TEXT_CHARS);
  FormatNumberText(Statement, Stored, Value);
  UnicodeSPrint(State.Note, sizeof(State.Note), u"%s%s", Label, Value);
  RunChooser(State);
  if (State.Chosen < 0) {
    return EFI_ABORTED;
  }
  Status = ApplyChosenValue(Statement, Choice.Value);
  // Storage of an unsupported size is reported like a cancelled choice, as ShowValueChooser does
  // for entries.
  return Status == EFI_UNSUPPORTED ? EFI_ABORTED : Status;
}

}  // namespace

// Has to succeed before a chooser window can open. Clearing the id first means that a failed
// registration leaves RunChooser refusing rather than using an old class.
EFI_STATUS RegisterValueChooserClass() {
  mChooserClass = GUI_CLASS_NONE;
  return RegisterDynamicClass(ValueChooserProc, GUI_CLASS_BASE, 0, &mChooserClass);
}

// Builds the entry list by control type; the caller frees *Entries. The outputs are preset once
// the arguments have passed, so after an unsupported type or a missing engine they read as NULL, 0
// and -1.
EFI_STATUS BuildValueEntries(SETUP_STATEMENT *Statement, GUI_VALUE_ENTRY **Entries,
                             UINT32 *Count, INT32 *Selected) {
  if (Statement == NULL || Entries == NULL || Count == NULL || Selected == NULL ||
      Statement->Control.Ifr == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Entries = NULL;
  *Count = 0;
  *Selected = -1;
  if (gControlOps == NULL) {
    return EFI_NOT_READY;
  }
  switch (Statement->Control.Type) {
    case SETUP_CONTROL_ONE_OF:
    case SETUP_CONTROL_CHECK_BOX:
      return BuildOptionEntries(Statement, Entries, Count, Selected);
    case SETUP_CONTROL_NUMERIC:
      return BuildNumericEntries(Statement, Entries, Count, Selected);
    default:
      return EFI_UNSUPPORTED;
  }
}

// Writes the low Size bytes of Value to the question's storage, then runs the control's callback
// and asks the root window to refresh. The write comes first, so the callback finds the new value
// stored, and a failed write skips both later steps. EFI_UNSUPPORTED means a storage size of 0 or
// above 8 bytes.
EFI_STATUS ApplyChosenValue(SETUP_STATEMENT *Statement, UINT64 Value) {
  if (Statement == NULL || gControlOps == NULL || gControlOps->EngineWriteVariable == NULL ||
      Statement->Control.Ifr == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  UINTN Size = gControlOps->EngineGetValueSize != NULL ? gControlOps->EngineGetValueSize(Control) : 0;
  if (Size == 0 || Size > sizeof(Value)) {
    DEBUG((DEBUG_ERROR, "value chooser: storage of %u bytes\n", (UINT32)Size));
    return EFI_UNSUPPORTED;
  }
  UINT16 Offset;
  CopyMem(&Offset, Control->Ifr + SETUP_IFR_VAR_OFFSET, sizeof(Offset));
  EFI_STATUS Status = gControlOps->EngineWriteVariable(Control->VarStore, Offset, Size, &Value);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "value chooser: write %r\n", Status));
    return Status;
  }
  // Keeps the statement's own copy in step with the storage, and just after the write has
  // succeeded.
  if (Control->Type == SETUP_CONTROL_NUMERIC) Statement->Current = Value;
  if (gControlOps->EngineHasCallback != NULL && gControlOps->EngineHasCallback(Control) &&
      gControlOps->EngineRunCallback != NULL) {
    UINT16 Question = gControlOps->EngineGetQuestionId != NULL ? gControlOps->EngineGetQuestionId(Control) : 0;
    gControlOps->EngineRunCallback(Control, Question, 0, 1);
  }
  // Posted rather than done at once, so the texts are redrawn from the message loop after this
  // call; other rows may depend on the new value.
  if (gRootWindow != NULL) PostMessage(gRootWindow, GUI_MSG_REFRESH_TEXTS, 0, 0);
  return EFI_SUCCESS;
}

// EFI_SUCCESS once the value is written; EFI_ABORTED when nothing was taken; otherwise the status
// of the step that failed. A second chooser is refused while one is open, since the modal loop
// keeps handling input that could ask for another.
EFI_STATUS ShowValueChooser(SETUP_STATEMENT *Statement) {
  if (gRootWindow != NULL && FindDescendant(gRootWindow, GUI_VALUE_CHOOSER_ID) != NULL) {
    return EFI_ALREADY_STARTED;
  }
  // A numeric asks the user over its whole range; a chooser put in place of the window
  // picks among the listed stepped values.
  if (Statement != NULL && Statement->Control.Type == SETUP_CONTROL_NUMERIC && Statement->Control.Ifr != NULL &&
      gControlOps != NULL && gChooseValueEntry == NULL) {
    return ShowNumberChooser(Statement);
  }
  GUI_VALUE_ENTRY *Entries = NULL;
  UINT32 Count = 0;
  INT32 Selected = -1;
  EFI_STATUS Status = BuildValueEntries(Statement, &Entries, &Count, &Selected);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "value chooser: entries %r\n", Status));
    if (Entries != NULL) FreePool(Entries);
    return Status;
  }
  INT32 Chosen = gChooseValueEntry != NULL ? gChooseValueEntry(Entries, Count, Selected)
                                           : RunChooserWindow(Statement, Entries, Count, Selected);
  Status = EFI_ABORTED;
  // The index may come from a replacement chooser, so its range and the grayed mark are checked
  // here again, whatever the window has already ruled out.
  if (Chosen >= 0 && (UINT32)Chosen < Count && !Entries[Chosen].Grayed) {
    Status = ApplyChosenValue(Statement, Entries[Chosen].Value);
    if (Status == EFI_UNSUPPORTED) Status = EFI_ABORTED;
  }
  FreePool(Entries);
  return Status;
}

}  // namespace setup_gui
