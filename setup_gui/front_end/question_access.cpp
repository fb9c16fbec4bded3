/*
 * Maps the keys, kinds and values the front end uses onto the engine's packed page and control
 * records and onto the statements of its live pages. A key carries the page index in its high 16
 * bits and, in the low 16, a rank that counts only controls whose item kind is not NONE. Lookups
 * in records and in live pages count ranks the same way, so one key serves both. Values are read
 * and written through gControlOps by the control's store and offset, while actions go to the live
 * statement's handlers. A value filled by GetItemValue goes back through FreeItemValue, since it
 * may own pool memory.
 */
#include "front_end/question_access.h"

#include "front_end/engine_popups.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_message.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"

namespace setup_gui {

// Both are references into shared state, not copies: a flag set or a chooser installed later is
// seen here at the next use.
BOOLEAN &gHostDialogOpen = gFrontEndState.HostDialogOpen;
decltype(GUI_SEAMS::ShowValueChooser) &gShowValueChooser = gGuiSeams.ShowValueChooser;

namespace {

// One option takes three 64-bit words: value, string id and grayed flag. FillOptions lays them out
// as three arrays in one block.
constexpr UINTN OPTION_BLOCK_ENTRY = 3 * sizeof(UINT64);
// Codes compared with what EngineGetAccess returns. FindItemKey prefers a control whose code is 0,
// which is also what AccessOf gives when the engine function is absent.
constexpr UINT8 ACCESS_HIDDEN = 1, ACCESS_HIDDEN2 = 2, ACCESS_GRAYED = 3;

// The engine's current language, "en-US" while its buffer is empty.
const CHAR8 *TextLanguage() {
  // Static storage, because the pointer is handed to the caller and has to outlive this call.
  static constexpr CHAR8 DEFAULT_LANGUAGE[] = "en-US";
  return gHostLanguageCode != NULL && gHostLanguageCode[0] != 0 ? gHostLanguageCode : DEFAULT_LANGUAGE;
}

// The page offset list: count, then one offset per page.
UINT32 PageCount() { return gHostPageOffsets != NULL ? gHostPageOffsets[0] : 0; }

// Offsets are in bytes from gHostPageData. Slot 0 of the list is the count, so page p sits in slot
// 1 + p: with a count of 3, index 2 reads slot 3 and index 3 gives NULL.
const SETUP_PAGE_RECORD *PageRecord(UINT32 PageIndex) {
  if (gHostPageData == NULL || PageIndex >= PageCount()) {
    return NULL;
  }
  return (const SETUP_PAGE_RECORD *)((const UINT8 *)gHostPageData +
                                     gHostPageOffsets[1 + PageIndex]);
}

// The page's table of control offsets starts right behind its header, hence Page + 1; each entry
// is a byte offset into gHostControls. An index at ControlCount gives NULL, which callers asking
// for the record after the last one depend on.
SETUP_CONTROL_RECORD *ControlAt(const SETUP_PAGE_RECORD *Page, UINT32 Index) {
  if (gHostControls == NULL || Index >= Page->ControlCount) {
    return NULL;
  }
  const UINT32 *Offsets = (const UINT32 *)(Page + 1);
  return (SETUP_CONTROL_RECORD *)((UINT8 *)gHostControls + Offsets[Index]);
}

// Depends on type and, for actions, subtype, but not on access. A control hidden by its access
// code therefore still takes a rank, and keys do not shift when access changes.
BOOLEAN Shown(const SETUP_CONTROL_RECORD *Control) {
  return ControlTypeToItemKind(Control) != SETUP_ITEM_KIND_NONE;
}

// The list position of the addressed control; FALSE when the key addresses none.
BOOLEAN ResolveKey(SETUP_QUESTION_KEY Key, const SETUP_PAGE_RECORD **Page, UINT32 *Position) {
  *Page = PageRecord(Key >> 16);
  if (*Page == NULL) {
    return FALSE;
  }
  // Key 0x20001 asks for page index 2, rank 1. If that page's list is shown, not shown, shown, the
  // loop skips the middle one and Position becomes 2.
  UINT32 Wanted = Key & 0xFFFF;
  UINT32 Count = 0;
  for (UINT32 i = 0; i < (*Page)->ControlCount; i++) {
    if (!Shown(ControlAt(*Page, i))) {
      continue;
    }
    if (Count == Wanted) {
      *Position = i;
      return TRUE;
    }
    Count++;
  }
  return FALSE;
}

// The engine has separate getters for text, multi-line and other controls, so the type picks the
// function. 0 stands for no prompt, also when the getter is missing.
UINT16 PromptOf(const SETUP_CONTROL_RECORD *Control) {
  if (gControlOps == NULL) {
    return 0;
  }
  auto Get = Control->Type == SETUP_CONTROL_TEXT         ? gControlOps->EngineGetTextPromptId
             : Control->Type == SETUP_CONTROL_MULTI_LINE ? gControlOps->EngineGetLabelTextId
                                                         : gControlOps->EngineGetPromptId;
  return Get != NULL ? Get(Control->Ifr) : 0;
}

UINT8 AccessOf(const SETUP_CONTROL_RECORD *Control) {
  return gControlOps != NULL && gControlOps->EngineGetAccess != NULL
             ? gControlOps->EngineGetAccess(Control)
             : 0;
}

// A size of 0 lets ReadStored succeed with a zero value, but makes SetItemValue refuse the write.
UINTN ValueSize(const SETUP_CONTROL_RECORD *Control) {
  return gControlOps != NULL && gControlOps->EngineGetValueSize != NULL
             ? gControlOps->EngineGetValueSize(Control)
             : 0;
}

UINT64 IfrValue(UINT64(EFIAPI *Get)(const VOID *), const SETUP_CONTROL_RECORD *Control) {
  return Get != NULL ? Get(Control->Ifr) : 0;
}

// The two bytes are copied rather than read through a UINT16 pointer, as nothing guarantees that
// this place in the IFR bytes is aligned.
UINTN VarOffset(const SETUP_CONTROL_RECORD *Control) {
  UINT16 Offset;
  CopyMem(&Offset, Control->Ifr + SETUP_IFR_VAR_OFFSET, sizeof(Offset));
  return Offset;
}

// Reads 1-8 bytes of the question's storage into a zeroed word.
EFI_STATUS ReadStored(const SETUP_CONTROL_RECORD *Control, UINTN Size, UINT64 *Value) {
  *Value = 0;
  // No storage, or storage wider than a word, is not an error: a 40-byte string reads as 0 with
  // EFI_SUCCESS, so GetItemValue can still fill in the rest of the item.
  if (Size == 0 || Size > sizeof(UINT64)) {
    return EFI_SUCCESS;
  }
  if (gControlOps == NULL || gControlOps->EngineReadVariable == NULL) {
    return EFI_UNSUPPORTED;
  }
  // The engine fills only Size bytes. The word was zeroed first, so the upper bytes of a short
  // value do not hold stack leftovers.
  return gControlOps->EngineReadVariable(Control->VarStore, VarOffset(Control), Size, Value);
}

// The engine's option list; the caller frees both arrays.
EFI_STATUS OptionList(const SETUP_CONTROL_RECORD *Control, UINT16 **StringIds, UINT64 **Values,
                      UINT16 *Count) {
  *StringIds = NULL;
  *Values = NULL;
  *Count = 0;
  if (gControlOps == NULL || gControlOps->EngineGetOptionList == NULL) {
    return EFI_UNSUPPORTED;
  }
  VOID *A = NULL, *B = NULL, *C = NULL;
  return gControlOps->EngineGetOptionList(Control, &A, StringIds, Values, Count, &B, &C);
}

// Each pointer is tested on its own, so this can be called after a failed OptionList, which leaves
// both NULL when it returns early.
VOID FreeOptionList(UINT16 *StringIds, UINT64 *Values) {
  if (StringIds != NULL) FreePool(StringIds);
  if (Values != NULL) FreePool(Values);
}

// Sets Count and the index of the stored value; with WithOptions it also builds the option arrays.
// The engine's own lists are released on each way out.
EFI_STATUS FillOptions(const SETUP_CONTROL_RECORD *Control, SETUP_ITEM_VALUE *Value, UINT64 Stored,
                       BOOLEAN WithOptions) {
  UINT16 *StringIds;
  UINT64 *Values;
  UINT16 Count;
  EFI_STATUS Status = OptionList(Control, &StringIds, &Values, &Count);
  if (EFI_ERROR(Status)) {
    FreeOptionList(StringIds, Values);
    return Status;
  }
  Value->Count = Count;
  // Current becomes an index, not the stored value: 5 stored with values 1, 5, 9 gives 1. The
  // first match wins, and without a match Current keeps the 0 that GetItemValue put there.
  for (UINT16 i = 0; i < Count && Values != NULL; i++) {
    if (Values[i] == Stored) {
      Value->Current = i;
      break;
    }
  }
  if (WithOptions && Count > 0 && Values != NULL && StringIds != NULL) {
    // With 3 options the block is 72 bytes: words 0-2 hold the values, 3-5 the string ids, 6-8 the
    // grayed flags. Records is scratch space for the engine's option records.
    UINT64 *Block = (UINT64 *)AllocateZeroPool(Count * OPTION_BLOCK_ENTRY);
    UINT8 *Records = (UINT8 *)AllocateZeroPool(Count * SETUP_OPTION_RECORD_SIZE);
    // Checked together so that whichever allocation did succeed is released.
    if (Block == NULL || Records == NULL) {
      if (Block != NULL) FreePool(Block);
      if (Records != NULL) FreePool(Records);
      FreeOptionList(StringIds, Values);
      return EFI_OUT_OF_RESOURCES;
    }
    // Grayed flags are optional: when the engine has no such function or it fails, each option is
    // stored as not grayed. gControlOps needs no test here because OptionList has already
    // succeeded through it.
    BOOLEAN Grayed = gControlOps->EngineGetOptionRecords != NULL &&
                     !EFI_ERROR(gControlOps->EngineGetOptionRecords(Control, Records, Count));
    BOOLEAN CheckBox = Control->Type == SETUP_CONTROL_CHECK_BOX;
    for (UINT16 i = 0; i < Count; i++) {
      Block[i] = Values[i];
      // The first two options of a check box get the fixed disabled and enabled texts by position,
      // whatever string ids the engine listed. Other options keep the engine's ids.
      Block[Count + i] =
          CheckBox && i < 2 ? (i == 0 ? SETUP_TEXT_DISABLED : SETUP_TEXT_ENABLED) : StringIds[i];
      Block[2 * Count + i] =
          Grayed && Records[i * SETUP_OPTION_RECORD_SIZE + SETUP_OPTION_GRAYED_BYTE] == 1;
    }
    FreePool(Records);
    // Array1 is the start of the allocation and the other two point inside it, so freeing Array1
    // releases all three.
    Value->Array1 = (UINT64)(UINTN)Block;
    Value->Array2 = (UINT64)(UINTN)(Block + Count);
    Value->Array3 = (UINT64)(UINTN)(Block + 2 * Count);
  }
  FreeOptionList(StringIds, Values);
  return EFI_SUCCESS;
}

}  // namespace

// Besides choosing how an item is presented, this decides which controls are numbered. Turning a
// type to or from NONE shifts the rank of each later control on its page, and with it their keys.
UINT32 ControlTypeToItemKind(const SETUP_CONTROL_RECORD *Control) {
  if (Control == NULL) {
    return SETUP_ITEM_KIND_NONE;
  }
  switch (Control->Type) {
    case SETUP_CONTROL_TEXT:
      return SETUP_ITEM_KIND_TEXT;
    case SETUP_CONTROL_LABEL:
    case SETUP_CONTROL_MULTI_LINE:
      return SETUP_ITEM_KIND_LABEL;
    case SETUP_CONTROL_NUMERIC:
      return SETUP_ITEM_KIND_NUMERIC;
    case SETUP_CONTROL_ONE_OF:
      return SETUP_ITEM_KIND_ONE_OF;
    case SETUP_CONTROL_CHECK_BOX:
      return SETUP_ITEM_KIND_CHECK_BOX;
    case SETUP_CONTROL_STRING:
    case SETUP_CONTROL_PASSWORD:
      return SETUP_ITEM_KIND_STRING;
    case SETUP_CONTROL_SUBMENU:
      return SETUP_ITEM_KIND_SUBMENU;
    case SETUP_CONTROL_DATE:
      return SETUP_ITEM_KIND_DATE;
    case SETUP_CONTROL_TIME:
      return SETUP_ITEM_KIND_TIME;
    case SETUP_CONTROL_ACTION:
      // The subtype can take an action out of the numbering. If the engine cannot be asked, the
      // action counts as an ordinary one.
      if (gControlOps != NULL && gControlOps->EngineGetActionSubtype != NULL &&
          gControlOps->EngineGetActionSubtype(Control->SubtypeArgument, Control->Ifr) ==
              SETUP_ACTION_SUBTYPE_HIDDEN) {
        return SETUP_ITEM_KIND_NONE;
      }
      return SETUP_ITEM_KIND_ACTION;
    default:
      return SETUP_ITEM_KIND_NONE;
  }
}

namespace {

// The statement frame (the first of kind 0) of a live page; NULL.
const SETUP_STATEMENT_FRAME *StatementFrame(UINT32 PageIndex) {
  const SETUP_PAGE_LIST *List = gHostPageList;
  if (List == NULL || List->PageObjects == NULL || PageIndex >= List->PageCount) {
    return NULL;
  }
  const SETUP_PAGE_OBJECT *Page = (const SETUP_PAGE_OBJECT *)List->PageObjects[PageIndex];
  if (Page == NULL || Page->Frames == NULL) {
    return NULL;
  }
  for (UINT32 f = 0; f < Page->FrameCount; f++) {
    const SETUP_STATEMENT_FRAME *Candidate = (const SETUP_STATEMENT_FRAME *)Page->Frames[f];
    if (Candidate != NULL && Candidate->Kind == 0) {
      // The search ends at the first frame of kind 0 even if it has no statements; later frames
      // are not tried.
      return Candidate->Statements != NULL ? Candidate : NULL;
    }
  }
  return NULL;
}

}  // namespace

// Searches live pages in order and returns the first numeric with this store and offset. A page
// without a statement frame is passed over.
SETUP_STATEMENT *FindLiveNumeric(UINT32 VarStore, UINT32 Offset) {
  for (UINT32 p = 0; gHostPageList != NULL && p < gHostPageList->PageCount; p++) {
    const SETUP_STATEMENT_FRAME *Frame = StatementFrame(p);
    for (UINT32 i = 0; Frame != NULL && i < Frame->StatementCount; i++) {
      SETUP_STATEMENT *Statement = Frame->Statements[i];
      if (Statement != NULL && Statement->Control.Type == SETUP_CONTROL_NUMERIC &&
          Statement->Control.VarStore == VarStore && VarOffset(&Statement->Control) == Offset) {
        return Statement;
      }
    }
  }
  return NULL;
}

// Live counterpart of ResolveKey: it applies the same Shown test, so a rank means the same here.
// Empty statement slots take no rank.
SETUP_STATEMENT *GetPageStatement(SETUP_QUESTION_KEY Key) {
  const SETUP_STATEMENT_FRAME *Frame = StatementFrame(Key >> 16);
  if (Frame == NULL) {
    return NULL;
  }
  UINT32 Wanted = Key & 0xFFFF;
  UINT32 Count = 0;
  for (UINT32 i = 0; i < Frame->StatementCount; i++) {
    SETUP_STATEMENT *Statement = Frame->Statements[i];
    if (Statement == NULL || !Shown(&Statement->Control)) {
      continue;
    }
    if (Count++ == Wanted) {
      return Statement;
    }
  }
  return NULL;
}

// Starts from the page list's template when there is one, otherwise from zeros, then overwrites
// only the fields that identify the event.
VOID BuildActionRecord(UINT8 *Record, UINT16 Kind, UINT32 Action, UINT32 ShiftState) {
  ZeroMem(Record, SETUP_ACTION_RECORD_SIZE);
  if (gHostPageList != NULL && gHostPageList->ActionTemplate != NULL) {
    CopyMem(Record, gHostPageList->ActionTemplate, SETUP_ACTION_RECORD_SIZE);
  }
  // The action is stored as two separate halves: 0x00120034 puts 0x0012 in the high field and
  // 0x0034 in the low one.
  const UINT16 High = (UINT16)(Action >> 16), Low = (UINT16)Action;
  CopyMem(Record + SETUP_ACTION_KIND_BYTE, &Kind, sizeof(Kind));
  CopyMem(Record + SETUP_ACTION_KEY_HIGH_BYTE, &High, sizeof(High));
  CopyMem(Record + SETUP_ACTION_KEY_LOW_BYTE, &Low, sizeof(Low));
  // The template's own bytes stay as they are unless there is a shift state to carry.
  if (ShiftState != 0) CopyMem(Record + SETUP_ACTION_SHIFT_BYTE, &ShiftState, sizeof(ShiftState));
}

// Calls the statement's own method directly. Unlike InvokeStatementHandler it leaves the current
// page and the edit mode as they are.
EFI_STATUS InvokeStatementMethod(SETUP_STATEMENT *Statement, UINT16 Kind, UINT32 Action, UINT32 ShiftState) {
  if (Statement == NULL) {
    DEBUG((DEBUG_ERROR, "question access: no statement for method action %x\n", Action));
    return EFI_INVALID_PARAMETER;
  }
  SETUP_HANDLE_ACTION Handle = NULL;
  if (Statement->Methods != NULL) {
    // The handler is fetched by its byte offset in the method table; a missing table or an empty
    // entry both end as EFI_UNSUPPORTED.
    CopyMem(&Handle, (const UINT8 *)Statement->Methods + SETUP_STATEMENT_METHOD_HANDLE_ACTION, sizeof(Handle));
  }
  if (Handle == NULL) {
    return EFI_UNSUPPORTED;
  }
  UINT8 Record[SETUP_ACTION_RECORD_SIZE];
  BuildActionRecord(Record, Kind, Action, ShiftState);
  return Handle(Statement, Record);
}

EFI_STATUS InvokeControlHandler(SETUP_QUESTION_KEY Key, UINT32 Action) {
  return InvokeStatementHandler(GetPageStatement(Key), Action);
}

// Submenus, strings, passwords and actions go to the handler of their control class; option and
// numeric controls go to the value chooser. The handler is settled before any engine state is
// touched, so a refusal leaves nothing to undo.
EFI_STATUS InvokeStatementHandler(SETUP_STATEMENT *Statement, UINT32 Action) {
  if (Statement == NULL || gHostPageList == NULL) {
    DEBUG((DEBUG_ERROR, "question access: no statement or page list for action %x\n", Action));
    return EFI_NOT_FOUND;
  }
  UINTN Table;
  switch (Statement->Control.Type) {
    case SETUP_CONTROL_SUBMENU:
      Table = SETUP_CLASS_TABLE_SUBMENU;
      break;
    case SETUP_CONTROL_STRING:
      Table = SETUP_CLASS_TABLE_STRING;
      break;
    case SETUP_CONTROL_PASSWORD:
      Table = SETUP_CLASS_TABLE_PASSWORD;
      break;
    case SETUP_CONTROL_ACTION:
      Table = SETUP_CLASS_TABLE_ACTION;
      break;
    case SETUP_CONTROL_ONE_OF:
    case SETUP_CONTROL_CHECK_BOX:
      // The chooser and the row read the options from the statement's fresh cache.
      if (EFI_ERROR(LoadOptionCache(Statement, TRUE))) {
        DEBUG((DEBUG_ERROR, "question access: the option cache was not loaded\n"));
      }
      // 0 marks the value chooser instead of a class table. A cache that failed to load is only
      // logged, and the chooser still runs.
      Table = 0;
      break;
    case SETUP_CONTROL_NUMERIC:
      Table = 0;
      break;
    default:
      return EFI_UNSUPPORTED;
  }
  SETUP_HANDLE_ACTION Handle = NULL;
  if (Table != 0) {
    // Table numbers start at SETUP_TABLE_CONTROL_CLASSES, while the array starts at 0.
    VOID *Class = gHostControlClasses[Table - SETUP_TABLE_CONTROL_CLASSES];
    if (Class != NULL) {
      CopyMem(&Handle, (UINT8 *)Class + SETUP_CONTROL_CLASS_HANDLE_ACTION, sizeof(Handle));
    }
  } else if (gShowValueChooser == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (Table != 0 && Handle == NULL) {
    return EFI_UNSUPPORTED;
  }
  UINT8 Record[SETUP_ACTION_RECORD_SIZE];
  BuildActionRecord(Record, SETUP_ACTION_KIND_KEY, Action, 0);
  // The statement's page is made current for the call. Saved page 4 and statement page 7: if the
  // page is still 7 afterwards, 4 is restored; if the handler moved on to 9, that navigation
  // stands.
  INT32 SavedPage = gHostPageList->CurrentPage;
  UINT8 SavedEditMode = Statement->EditMode;
  INT32 Page = (INT32)Statement->Control.PageIndex;
  gHostPageList->CurrentPage = Page;
  Statement->EditMode = 1;  // the engine's handler runs with the statement in edit mode
  EFI_STATUS Status = Table != 0 ? Handle(Statement, Record) : gShowValueChooser(Statement);
  if (gHostPageList != NULL && gHostPageList->CurrentPage == Page) {
    gHostPageList->CurrentPage = SavedPage;  // the handler stayed: back to where we were
  }
  Statement->EditMode = SavedEditMode;
  return Status;
}

// Next steps one place in the page's list, not one rank, so it reaches the neighbouring record
// even if that one is not shown. This is how the second record of a text is found; past the end it
// gives NULL.
SETUP_CONTROL_RECORD *GetControlRecord(SETUP_QUESTION_KEY Key, UINT32 Next) {
  const SETUP_PAGE_RECORD *Page;
  UINT32 Position;
  if (!ResolveKey(Key, &Page, &Position)) {
    return NULL;
  }
  return ControlAt(Page, Position + (Next != 0 ? 1 : 0));
}

// Packs the page index and the number of shown controls: page index 2 with 5 of them gives
// 0x20005. An unknown page id gives 0.
UINT32 GetPageItemRange(UINT16 PageId) {
  for (UINT32 p = 0; p < PageCount(); p++) {
    const SETUP_PAGE_RECORD *Page = PageRecord(p);
    if (Page->PageId != PageId) {
      continue;
    }
    UINT32 Count = 0;
    for (UINT32 i = 0; i < Page->ControlCount; i++) {
      Count += Shown(ControlAt(Page, i)) ? 1 : 0;
    }
    return p << 16 | Count;
  }
  return 0;
}

// Id holds the page id in its high 16 bits and the prompt id in the low ones. Among neighbouring
// shown controls with the same prompt, one with access 0 is preferred to the first.
SETUP_QUESTION_KEY FindItemKey(SETUP_ITEM_ID Id) {
  if (Id == 0) {
    return 0;
  }
  for (UINT32 p = 0; p < PageCount(); p++) {
    const SETUP_PAGE_RECORD *Page = PageRecord(p);
    if (Page->PageId != (UINT16)(Id >> 16)) {
      continue;
    }
    SETUP_QUESTION_KEY First = 0;
    UINT32 Shown_ = 0;
    for (UINT32 i = 0; i < Page->ControlCount; i++) {
      const SETUP_CONTROL_RECORD *Control = ControlAt(Page, i);
      if (!Shown(Control)) {
        continue;
      }
      UINT32 n = Shown_++;
      // Bit 15 is masked off on both sides, so prompts 0x8123 and 0x0123 count as equal.
      BOOLEAN Equal = (PromptOf(Control) & 0x7FFF) == (Id & 0x7FFF);
      SETUP_QUESTION_KEY Candidate = p << 16 | n;
      if (First == 0) {
        // Key 0 means no item, so the first shown control of page index 0 cannot be the answer.
        if (Equal && Candidate != 0) {
          if (AccessOf(Control) == 0) {
            return Candidate;
          }
          First = Candidate;
        }
        continue;
      }
      // A different prompt ends the run. With ranks 3 and 4 equal but neither at access 0, and
      // rank 5 different, the key of rank 3 is returned; had rank 4 access 0, its key would have
      // been.
      if (!Equal) {
        return First;
      }
      if (AccessOf(Control) == 0) {
        return Candidate;
      }
    }
    return 0;
  }
  return 0;
}

EFI_STATUS GetItemInfo(SETUP_QUESTION_KEY Key, SETUP_ITEM_INFO *Info) {
  if (Key == 0 || Info == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  SETUP_CONTROL_RECORD *Control = GetControlRecord(Key, 0);
  if (Control == NULL) {
    return EFI_NOT_FOUND;
  }
  // A text statement needs the record that follows it; without one the page data is treated as
  // damaged.
  if (Control->Type == SETUP_CONTROL_TEXT && GetControlRecord(Key, 1) == NULL) {
    return EFI_COMPROMISED_DATA;
  }
  ZeroMem(Info, sizeof(*Info));
  Info->Key = Key;
  Info->Kind = ControlTypeToItemKind(Control);
  if (Control->Type == SETUP_CONTROL_SUBMENU) {
    const SETUP_STATEMENT *Statement = GetPageStatement(Key);
    // A submenu that leads to its own page, or whose live statement has link kind 2, opens no
    // other page and is reported as an action. Without a live statement only the first test
    // applies.
    if (Control->TargetPage == Control->PageIndex ||
        (Statement != NULL && Statement->LinkKind == 2)) {
      Info->Kind = SETUP_ITEM_KIND_ACTION;
    }
  }
  Info->PromptId = PromptOf(Control);
  Info->HelpId = gControlOps != NULL && gControlOps->EngineGetHelpId != NULL
                     ? gControlOps->EngineGetHelpId(Control->Ifr)
                     : 0;
  UINT8 Access = AccessOf(Control);
  // The access code gives at most one of these flags; the refresh flag below is added
  // independently.
  Info->Flags = Access == ACCESS_HIDDEN    ? SETUP_ITEM_FLAG_HIDDEN
                : Access == ACCESS_HIDDEN2 ? SETUP_ITEM_FLAG_HIDDEN2
                : Access == ACCESS_GRAYED  ? SETUP_ITEM_FLAG_GRAYED
                                           : 0;
  if (Control->RefreshInterval != 0) {
    Info->Flags |= SETUP_ITEM_FLAG_REFRESHED;
  }
  Info->HiiHandle = (UINT64)(UINTN)Control->HiiHandle;
  return EFI_SUCCESS;
}

// Fills Value for the control's type. What Current, Count and the arrays mean depends on that
// type, and the caller hands the result to FreeItemValue afterwards.
EFI_STATUS GetItemValue(SETUP_QUESTION_KEY Key, SETUP_ITEM_VALUE *Value, BOOLEAN WithOptions) {
  if (Value == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  SETUP_CONTROL_RECORD *Control = GetControlRecord(Key, 0);
  if (Control == NULL) {
    return EFI_NOT_FOUND;
  }
  UINT64 Stored = 0;
  EFI_STATUS Status = ReadStored(Control, ValueSize(Control), &Stored);
  // Checked before Value is cleared, so a failed read leaves the caller's structure unchanged.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ZeroMem(Value, sizeof(*Value));
  Value->Key = Key;
  Value->Kind = ControlTypeToItemKind(Control);
  Value->HiiHandle = (UINT64)(UINTN)Control->HiiHandle;
  switch (Control->Type) {
    case SETUP_CONTROL_SUBMENU: {
      // For a submenu, Current is the target's page id and Count its page index. A target outside
      // the page list gives id 0.
      const SETUP_PAGE_RECORD *Target = PageRecord(Control->TargetPage);
      Value->Current = Target != NULL ? Target->PageId : 0;
      Value->Count = Control->TargetPage;
      break;
    }
    case SETUP_CONTROL_TEXT:
      if (gControlOps != NULL && gControlOps->EngineGetTextTwoId != NULL && gHostServices != NULL &&
          gHostServices->HostGetString != NULL) {
        // Current carries a pointer here: the engine's string is pool memory that FreeItemValue
        // releases.
        Value->Current = (UINT64)(UINTN)gHostServices->HostGetString(
            Control->HiiHandle, gControlOps->EngineGetTextTwoId(Control->Ifr), TextLanguage());
      }
      break;
    case SETUP_CONTROL_ONE_OF:
    case SETUP_CONTROL_CHECK_BOX:
      return FillOptions(Control, Value, Stored, WithOptions);
    case SETUP_CONTROL_NUMERIC:
      // All 64 bits: an 8-byte numeric above 2^32 keeps its value.
      Value->Current = Stored;
      // For a numeric the arrays are plain numbers: minimum, maximum and step, each 0 when its
      // getter is missing.
      if (gControlOps != NULL) {
        Value->Array1 = IfrValue(gControlOps->EngineGetMinimum, Control);
        Value->Array2 = IfrValue(gControlOps->EngineGetMaximum, Control);
        Value->Array3 = IfrValue(gControlOps->EngineGetStep, Control);
      }
      break;
    default:
      break;
  }
  return EFI_SUCCESS;
}

// Checks the new value against the control's options or range, writes it, runs the question's
// callback and then asks Notify to refresh. For option controls Current is an index, as
// GetItemValue returns it.
EFI_STATUS SetItemValue(GUI_WINDOW *Notify, SETUP_ITEM_VALUE *Value) {
  if (Value == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // While the engine's dialog is open, nothing is written.
  if (gHostDialogOpen) {
    return EFI_WRITE_PROTECTED;
  }
  SETUP_CONTROL_RECORD *Control = GetControlRecord((SETUP_QUESTION_KEY)Value->Key, 0);
  if (Control == NULL) {
    return EFI_NOT_FOUND;
  }
  UINTN Size = ValueSize(Control);
  if (Size == 0) {
    return EFI_UNSUPPORTED;
  }
  BOOLEAN Options =
      Control->Type == SETUP_CONTROL_ONE_OF || Control->Type == SETUP_CONTROL_CHECK_BOX;
  // Types other than options and numerics report success without a write.
  if (!Options && Control->Type != SETUP_CONTROL_NUMERIC) {
    return EFI_SUCCESS;
  }
  // The new value comes from a UINT64: wider storage cannot be written from it.
  if (Size > sizeof(UINT64) || gControlOps == NULL || gControlOps->EngineWriteVariable == NULL) {
    return EFI_UNSUPPORTED;
  }
  UINT64 Stored;
  // A store that cannot be read ends the call here, before anything is written.
  EFI_STATUS Status = ReadStored(Control, Size, &Stored);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT64 New = Value->Current;
  if (Options) {
    UINT16 *StringIds;
    UINT64 *Values;
    UINT16 Count;
    Status = OptionList(Control, &StringIds, &Values, &Count);
    // The index is turned back into a value while the list is still allocated: with values 1, 5,
    // 9, index 1 writes 5 and index 3 is refused.
    BOOLEAN Inside = !EFI_ERROR(Status) && Values != NULL && Value->Current < Count;
    if (Inside) {
      New = Values[Value->Current];
    }
    FreeOptionList(StringIds, Values);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (!Inside) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    UINT64 Minimum = IfrValue(gControlOps->EngineGetMinimum, Control);
    UINT64 Maximum = IfrValue(gControlOps->EngineGetMaximum, Control);
    // A maximum of 0 means no range to check, as does a missing maximum getter. Otherwise both
    // ends are allowed: for 10-20, 20 passes and 21 does not. The comparison is unsigned.
    if (Maximum != 0 && (New < Minimum || New > Maximum)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  Status = gControlOps->EngineWriteVariable(Control->VarStore, VarOffset(Control), Size, &New);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Runs after the write, so the callback finds the new value in storage. Its result does not
  // change the returned status.
  if (gControlOps->EngineHasCallback != NULL && gControlOps->EngineHasCallback(Control) &&
      gControlOps->EngineRunCallback != NULL) {
    UINT16 QuestionId =
        gControlOps->EngineGetQuestionId != NULL ? gControlOps->EngineGetQuestionId(Control) : 0;
    gControlOps->EngineRunCallback(Control, QuestionId, 0, 1);
  }
  if (Notify != NULL) {
    // Posted last, so the refresh also picks up what the callback changed.
    PostMessage(Notify, GUI_MSG_REFRESH_TEXTS, 0, 0);
  }
  return EFI_SUCCESS;
}

// Runs the driver callback of the question so that it can update what the item shows. A text is
// refreshed through its second record, whose question id is the one used.
EFI_STATUS RefreshItem(SETUP_QUESTION_KEY Key) {
  const SETUP_CONTROL_RECORD *Control = GetControlRecord(Key, 0);
  if (gHostDialogOpen) {
    return EFI_INVALID_PARAMETER;  // the engine waits in its dialog: refreshed on a later tick
  }
  if (Control == NULL) {
    DEBUG((DEBUG_ERROR, "question access: no question %x to refresh\n", Key));
    return EFI_INVALID_PARAMETER;
  }
  if (Control->Type == SETUP_CONTROL_TEXT) {
    Control = GetControlRecord(Key, 1);  // the value part of a text statement
    if (Control == NULL) {
      DEBUG((DEBUG_ERROR, "question access: text %x has no value record to refresh\n", Key));
      return EFI_INVALID_PARAMETER;
    }
  }
  if (Control->QuestionId == 0 || gHostDriverCallbacks == NULL ||
      gHostDriverCallbacks->RunQuestionCallback == NULL) {
    return EFI_UNSUPPORTED;  // most questions have no driver refresh: not a fault
  }
  const BOOLEAN Host = gHostServices != NULL && gHostServices->HostGetValue != NULL &&
                       gHostServices->HostSendCommand != NULL;
  // The engine's in-callback value is saved, set to 1 for the call and put back before the status
  // is looked at, so a failing callback does not leave it set.
  const UINTN Saved = Host ? gHostServices->HostGetValue(SETUP_VALUE_IN_CALLBACK) : 0;
  if (Host) gHostServices->HostSendCommand(SETUP_COMMAND_SET_IN_CALLBACK, 1);
  EFI_STATUS Status = gHostDriverCallbacks->RunQuestionCallback(Control->HiiHandle, 1, 0, Control->QuestionId);
  if (Host) gHostServices->HostSendCommand(SETUP_COMMAND_SET_IN_CALLBACK, Saved & 0xFF);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "question access: the callback of question %u failed: %r\n", Control->QuestionId, Status));
  }
  return Status;
}

VOID FreeItemValue(SETUP_ITEM_VALUE *Value) {
  if (Value == NULL) {
    return;
  }
  // Kind tells whether Current is a pointer or a number, so it must still be as GetItemValue set
  // it. Clearing the field makes a second call do nothing.
  if ((Value->Kind == SETUP_ITEM_KIND_TEXT || Value->Kind == SETUP_ITEM_KIND_LABEL) &&
      Value->Current != 0) {
    FreePool((VOID *)(UINTN)Value->Current);
    Value->Current = 0;
  }
  // Array2 and Array3 of an option list lie inside the Array1 block: one free covers them, and all
  // three are cleared so that none dangles.
  if (Value->Kind >= SETUP_ITEM_KIND_ONE_OF && Value->Kind <= SETUP_ITEM_KIND_STRING &&
      Value->Array1 != 0) {
    FreePool((VOID *)(UINTN)Value->Array1);
    Value->Array1 = Value->Array2 = Value->Array3 = 0;
  }
}

const SETUP_PAGE_RECORD *GetPageRecord(UINT32 PageIndex) { return PageRecord(PageIndex); }

// Looks a page up by its id, where GetPageRecord takes its index. The first page with the id is
// returned.
const SETUP_PAGE_RECORD *FindPageRecord(UINT16 PageId) {
  for (UINT32 p = 0; p < PageCount(); p++) {
    const SETUP_PAGE_RECORD *Page = PageRecord(p);
    if (Page != NULL && Page->PageId == PageId) {
      return Page;
    }
  }
  return NULL;
}

// Compares the raw control type in page order, so it also finds controls that are not shown and
// have no key.
SETUP_CONTROL_RECORD *FindFirstControl(UINT16 Type) {
  for (UINT32 p = 0; p < PageCount(); p++) {
    const SETUP_PAGE_RECORD *Page = PageRecord(p);
    for (UINT32 i = 0; Page != NULL && i < Page->ControlCount; i++) {
      SETUP_CONTROL_RECORD *Control = ControlAt(Page, i);
      if (Control->Type == Type) {
        return Control;
      }
    }
  }
  return NULL;
}
UINT16 GetControlPromptId(const SETUP_CONTROL_RECORD *Control) { return PromptOf(Control); }
UINT8 GetControlAccess(const SETUP_CONTROL_RECORD *Control) { return AccessOf(Control); }

// Finds the question behind a storage location, among the types listed in the switch. The first
// match with a prompt is returned; controls with ACCESS_HIDDEN are passed over, while grayed ones
// and ACCESS_HIDDEN2 still match.
SETUP_CONTROL_RECORD *FindJournalControl(UINT32 VarStore, UINT32 Offset) {
  for (UINT32 p = 0; p < PageCount(); p++) {
    const SETUP_PAGE_RECORD *Page = PageRecord(p);
    for (UINT32 i = 0; i < Page->ControlCount; i++) {
      SETUP_CONTROL_RECORD *Control = ControlAt(Page, i);
      switch (Control->Type) {
        case SETUP_CONTROL_DATE:
        case SETUP_CONTROL_TIME:
        case SETUP_CONTROL_ONE_OF:
        case SETUP_CONTROL_CHECK_BOX:
        case SETUP_CONTROL_NUMERIC:
        case SETUP_CONTROL_STRING:
        case SETUP_CONTROL_PASSWORD:
        case 15:
        case 16:
          break;
        default:
          // Continues the loop over controls, so the store and offset of other types are never
          // compared.
          continue;
      }
      if (Control->VarStore == VarStore && VarOffset(Control) == Offset && PromptOf(Control) != 0 &&
          AccessOf(Control) != ACCESS_HIDDEN) {
        return Control;
      }
    }
  }
  return NULL;
}

// Copies the text into Buffer, cut to fit, or with MaxChars 0 hands over the engine's string
// itself. In that mode Buffer must really be the address of a CHAR16 pointer, and the caller has
// to free the string.
EFI_STATUS GetItemString(EFI_STRING_ID Id, CHAR16 *Buffer, UINTN MaxChars, EFI_HII_HANDLE Handle) {
  if (Buffer == NULL || Id == 0) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR16 *Text = gHostServices != NULL && gHostServices->HostGetString != NULL
                     ? gHostServices->HostGetString(Handle, Id, NULL)
                     : NULL;
  if (Text == NULL) {
    return EFI_NOT_FOUND;
  }
  if (MaxChars == 0) {
    *(CHAR16 **)Buffer = Text;
    return EFI_SUCCESS;
  }
  UINTN i = 0;
  // One place is kept for the terminator: with MaxChars 5, "Bootable" becomes "Boot". With
  // MaxChars 1 the result is an empty string.
  for (; i + 1 < MaxChars && Text[i] != 0; i++) {
    Buffer[i] = Text[i];
  }
  Buffer[i] = 0;
  FreePool(Text);
  return EFI_SUCCESS;
}

}  // namespace setup_gui
