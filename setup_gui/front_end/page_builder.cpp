// The IFR storage is a chain of blocks that are never reallocated: statements of built pages
// keep pointers into it for as long as the session runs. A record never spans two blocks,
// and every block ends with slack, so a reader that looks a few bytes past a short record
// stays inside the allocation.
#include "front_end/page_builder.h"

#include "front_end/favorites.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/page_view.h"
#include "front_end/statement_flags.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"

namespace setup_gui {

// Builds extra setup pages inside the engine by running a layout script that the engine supplies.
// BuildCustomPages fetches the script and passes its records to RunRecord: a select record makes a
// page current, and later records add statements to it, copied from other pages or made from fresh
// IFR. The engine's page object receives statements at once, but its page data tables are extended
// only in Finish, which then re-imports them, resolves links and frees the run's lists. State
// lives in gFrontEndState; the IFR blocks outlast a run and are released by FreeCustomPages.
BOOLEAN &gPageGuidTableCreated = gFrontEndState.PageGuidTableCreated;
decltype(GUI_SEAMS::ListThemes) &gListThemes = gGuiSeams.ListThemes;

namespace {

constexpr UINTN IFR_BLOCK_SIZE = 1024;
constexpr UINTN IFR_BLOCK_SLACK = 16;
constexpr UINTN BUILDER_GROW = 128;
// Bounds the run when a script lacks its OpFinish record.
constexpr UINTN SCRIPT_MAX_RECORDS = 0x10000;
constexpr UINTN EXEC_TABLE_MAX = 256;
// Marks a BUILT_PAGE that the engine already had: statements can be added to its frame, but there
// is no builder record to list them in.
constexpr UINT32 NO_RECORD = 0xFFFFFFFF;
// RESOLVE marks a submenu whose TargetPage is not known yet; ResolveLink clears it once the form
// is found among the engine's pages.
constexpr UINT8 CONTROL_FLAG_LISTED = 0x01, CONTROL_FLAG_RESOLVE = 0x80;
constexpr UINT16 HIDE_BEFORE_SCRIPT[] = {0x2713, 0x2714, 0x2718};
constexpr EFI_GUID BUILDER_PAGE_GUID = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
constexpr CHAR8 PROMPT_LANGUAGE[] = "en-US";

// The operands A1 to A3 change meaning with the op. For a select they are page id, title id (0
// reuses an existing page) and -1 to make the page the engine's current one. For copies and hides
// A1 is the source page and A2 a prompt or index. For links A1 is the form or action id, A2 the
// prompt and A3 the help. For the theme chooser A1 is the value width in bytes.
enum SCRIPT_OP : INT16 {
  OpSelectPage = 0,
  OpFinish = -1,
  OpThemeChooser = -4,
  OpCopyUpTo = -5,
  OpCopyAfterRun = -6,
  OpCopyThroughRun = -7,
  OpExecLink = -8,
  OpPageGuid = -9,
  OpText = -10,
  OpHide = -11,
  OpLink = -12,
  OpStoredSubtitle = -13,
  OpSubtitle = -14,
  OpCopy = -15,
};



IFR_BLOCK *&mIfrFirst = gFrontEndState.IfrFirst;
IFR_BLOCK *&mIfrLast = gFrontEndState.IfrLast;
// One record shared by the statements that show it. It points into the IFR chain, so it has to be
// reset whenever the chain is freed.
UINT8 *&mStoredSubtitle = gFrontEndState.StoredSubtitle;

// Packed entries of BUILDER_PAGE_RECORD_SIZE bytes, each a SETUP_PAGE_RECORD followed by its
// UINT32 control offsets. Growing may move the array, which is why BUILT_PAGE keeps an index into
// it and not a pointer.
UINT8 *&mRecords = gFrontEndState.BuilderRecords;
UINTN &mRecordCount = gFrontEndState.BuilderRecordCount;
UINTN &mRecordCapacity = gFrontEndState.BuilderRecordCapacity;
BUILT_PAGE *&mBuilt = gFrontEndState.BuiltPages;
UINTN &mBuiltCount = gFrontEndState.BuiltPageCount;
UINTN &mBuiltCapacity = gFrontEndState.BuiltPageCapacity;
INT32 &mCurrent = gFrontEndState.CurrentBuiltPage;  // index into mBuilt
BOOLEAN &mSelected = gFrontEndState.BuilderSelected;
UINT16 &mSelectedPageId = gFrontEndState.SelectedPageId;
// The script's own strings, set for the length of one run; PromptMatches reads them and
// BuildCustomPages clears them at the end.
UINT32 &mCustomCount = gFrontEndState.CustomStringCount;
CHAR16 **&mCustomStrings = gFrontEndState.CustomStrings;

// What the last run left, to tell whether its pages are still the engine's.
const SETUP_PAGE_LIST *&mRunList = gFrontEndState.RunList;
UINT32 &mRunPageCount = gFrontEndState.RunPageCount;
const VOID *&mRunLastPage = gFrontEndState.RunLastPage;

// Only the last block is tried for room. With 1020 of 1024 bytes used, a 15-byte request opens a
// new block and the 4 bytes left stay unused; a request above 1024 gets a block of its own size.
// The bytes come back zeroed, so callers write just the fields that are not zero.
UINT8 *ReserveIfr(UINTN Size) {
  if (mIfrLast == NULL || mIfrLast->Size - mIfrLast->Used < Size) {
    UINTN BlockSize = Size > IFR_BLOCK_SIZE ? Size : IFR_BLOCK_SIZE;
    IFR_BLOCK *Block = (IFR_BLOCK *)AllocateZeroPool(sizeof(IFR_BLOCK) + BlockSize + IFR_BLOCK_SLACK);
    if (Block == NULL) {
      DEBUG((DEBUG_ERROR, "page builder: no memory for an IFR block of %u bytes\n", (UINT32)BlockSize));
      return NULL;
    }
    Block->Size = BlockSize;
    if (mIfrLast != NULL) {
      mIfrLast->Next = Block;
    } else {
      mIfrFirst = Block;
    }
    mIfrLast = Block;
  }
  UINT8 *Bytes = mIfrLast->Bytes + mIfrLast->Used;
  mIfrLast->Used += Size;
  return Bytes;
}

// Makes sure entry Count can be written. Starting from a NULL array and capacity 0, the first call
// allocates 128 entries, and the call with Count 128 extends that to 256. On failure the old array
// and capacity stay valid. Pointers into the array must not be kept across a call.
BOOLEAN Grow(VOID **Array, UINTN *Capacity, UINTN Count, UINTN EntrySize) {
  if (Count < *Capacity) {
    return TRUE;
  }
  VOID *Grown = ReallocatePool(*Capacity * EntrySize, (*Capacity + BUILDER_GROW) * EntrySize, *Array);
  if (Grown == NULL) {
    DEBUG((DEBUG_ERROR, "page builder: no memory to grow a list past %u entries\n", (UINT32)Count));
    return FALSE;
  }
  *Array = Grown;
  *Capacity += BUILDER_GROW;
  return TRUE;
}

SETUP_PAGE_RECORD *RecordOf(const BUILT_PAGE *Page) {
  return Page->Record == NO_RECORD ? NULL
                                   : (SETUP_PAGE_RECORD *)(mRecords + Page->Record * BUILDER_PAGE_RECORD_SIZE);
}
// The offsets start right behind the record header. Engine records are read with the same layout
// in CopyStatement and ResolveBuilderLinks.
UINT32 *RecordOffsets(SETUP_PAGE_RECORD *Record) { return (UINT32 *)(Record + 1); }

BUILT_PAGE *CurrentPage() { return mCurrent >= 0 ? &mBuilt[mCurrent] : NULL; }

SETUP_STATEMENT_FRAME *FrameOf(UINT32 PageIndex) { return GetPageStatementFrame((INT32)PageIndex); }

// Room for one more control on the current page (an engine page has no record to fill).
BOOLEAN HasRoom(const BUILT_PAGE *Page) {
  SETUP_PAGE_RECORD *Record = RecordOf(Page);
  if (Record != NULL && Record->ControlCount >= BUILDER_PAGE_MAX_CONTROLS) {
    DEBUG((DEBUG_ERROR, "page builder: page %04x holds %u controls, the rest are dropped\n",
           Page->PageId, (UINT32)BUILDER_PAGE_MAX_CONTROLS));
    return FALSE;
  }
  return TRUE;
}

// Does nothing for an engine page, so a statement added there exists in the page's frame but not
// in its record's control list.
VOID AddPageControlOffset(BUILT_PAGE *Page, UINT32 Offset) {
  SETUP_PAGE_RECORD *Record = RecordOf(Page);
  if (Record != NULL && Record->ControlCount < BUILDER_PAGE_MAX_CONTROLS) {
    RecordOffsets(Record)[Record->ControlCount++] = Offset;
  }
}

SETUP_PAGE_OPS *PageOps() { return (SETUP_PAGE_OPS *)gHostPageOps; }

// Adds a statement the builder made: a new control record for it in the engine's block.
SETUP_STATEMENT *AddSynthesised(UINT16 Type, const UINT8 *Ifr, UINT8 Flags, UINT16 Help) {
  BUILT_PAGE *Page = CurrentPage();
  SETUP_STATEMENT_FRAME *Frame = Page != NULL ? FrameOf(Page->PageIndex) : NULL;
  // The checks cover both engine calls below, so no statement is added when its control record
  // could not be. A NULL Ifr is accepted here, which lets callers pass on the result of a failed
  // StoredSubtitle. Frame is tested first because HasRoom needs a page.
  if (Frame == NULL || Ifr == NULL || !HasRoom(Page) || PageOps() == NULL ||
      PageOps()->AddStatement == NULL || gControlOps == NULL ||
      gControlOps->EngineAddControlRecord == NULL) {
    return NULL;
  }
  SETUP_CONTROL_RECORD Control;
  ZeroMem(&Control, sizeof(Control));
  Control.HiiHandle = gHostHiiHandle != NULL ? *gHostHiiHandle : NULL;
  Control.Type = Type;
  Control.PageIndex = (UINT16)Page->PageIndex;
  Control.Flags = Flags;
  Control.HelpId = Help;
  Control.Ifr = Ifr;
  SETUP_STATEMENT *Statement = (SETUP_STATEMENT *)PageOps()->AddStatement(Frame, &Control);
  if (Statement == NULL) {
    DEBUG((DEBUG_ERROR, "page builder: the engine refused a statement of type %u\n", Type));
    return NULL;
  }
  // The engine returns the record's offset in its control block; ResolveBuilderLinks later adds it
  // to gHostControls to reach this second copy of the control.
  AddPageControlOffset(Page, gControlOps->EngineAddControlRecord(&Control, sizeof(Control)));
  return Statement;
}

// Made on first use and kept across runs, as FreeRunLists leaves the IFR chain alone. If memory
// runs out it returns NULL and the next call tries again.
UINT8 *StoredSubtitle() {
  if (mStoredSubtitle == NULL) {
    mStoredSubtitle = AppendIfrRecord(IFR_SUBTITLE_OP, 7);
    if (mStoredSubtitle != NULL) {
      WriteUnaligned16(mStoredSubtitle + 2, 0xFFFF);
    }
  }
  return mStoredSubtitle;
}

// Entry 0 of the offsets table is the page count. The first record with the id wins, and PageIndex
// is left untouched when none matches, so callers must test the result before using it.
const SETUP_PAGE_RECORD *EnginePageRecord(UINT16 PageId, UINT32 *PageIndex) {
  UINT32 Count = gHostPageOffsets != NULL ? gHostPageOffsets[0] : 0;
  for (UINT32 i = 0; i < Count; i++) {
    const SETUP_PAGE_RECORD *Record = GetPageRecord(i);
    if (Record != NULL && Record->PageId == PageId) {
      *PageIndex = i;
      return Record;
    }
  }
  return NULL;
}

// The page a copy reads from: a page built in this run, else the engine's.
BOOLEAN FindSourcePage(UINT16 PageId, UINT32 *PageIndex, const SETUP_PAGE_RECORD **Record) {
  // Pages made in this run have to be searched here, since the engine's offset table does not list
  // them until Finish. Entries without a record are engine pages, which the lookup below finds.
  for (UINTN i = 0; i < mBuiltCount; i++) {
    if (mBuilt[i].PageId == PageId && mBuilt[i].Record != NO_RECORD) {
      *PageIndex = mBuilt[i].PageIndex;
      *Record = RecordOf(&mBuilt[i]);
      return TRUE;
    }
  }
  *Record = EnginePageRecord(PageId, PageIndex);
  return *Record != NULL;
}

// Script operands are signed, so the id is read back as 16 unsigned bits: -2 means 0xFFFE. An id
// that falls inside the custom string list is compared by text, using the statement's en-US
// prompt; other ids, including those past the end of the list, are compared as string ids.
BOOLEAN PromptMatches(const SETUP_STATEMENT *Statement, INT16 Id) {
  UINT16 Wanted = (UINT16)Id;
  UINT16 Prompt = GetControlPromptId(&Statement->Control);
  // Wraps to a huge number for ids below the base; the base test in the condition keeps that value
  // from being used.
  UINT32 Custom = (UINT32)Wanted - BUILDER_CUSTOM_STRING_BASE;
  if (Wanted >= BUILDER_CUSTOM_STRING_BASE && Custom < mCustomCount && mCustomStrings != NULL &&
      mCustomStrings[Custom] != NULL) {
    if (gHostServices == NULL || gHostServices->HostGetString == NULL) {
      return FALSE;
    }
    CHAR16 *Text = gHostServices->HostGetString(Statement->Control.HiiHandle, Prompt, PROMPT_LANGUAGE);
    BOOLEAN Same = Text != NULL && StrCmp(Text, mCustomStrings[Custom]) == 0;
    if (Text != NULL) {
      FreePool(Text);
    }
    return Same;
  }
  return Prompt == Wanted;
}

BOOLEAN Hidden(const SETUP_STATEMENT *Statement) {
  return (StatementFlags(Statement) & SETUP_STATEMENT_FLAG_HIDDEN) != 0;
}

// Copies statement Index of the source page to the current page.
VOID CopyStatement(SETUP_STATEMENT_FRAME *Source, const SETUP_PAGE_RECORD *SourceRecord, UINT32 Index) {
  BUILT_PAGE *Page = CurrentPage();
  SETUP_STATEMENT_FRAME *Frame = Page != NULL ? FrameOf(Page->PageIndex) : NULL;
  if (Frame == NULL || !HasRoom(Page) || PageOps() == NULL || PageOps()->AddStatement == NULL) {
    return;
  }
  const SETUP_STATEMENT *From = Source->Statements[Index];
  SETUP_STATEMENT *Copy = (SETUP_STATEMENT *)PageOps()->AddStatement(Frame, &From->Control);
  if (Copy == NULL) {
    DEBUG((DEBUG_ERROR, "page builder: the engine refused a copy for page %04x\n", Page->PageId));
    return;
  }
  // The copy is shown even if its source is hidden, so a statement hidden by an earlier record can
  // still be placed on a built page.
  SetStatementFlags(Copy, (StatementFlags(From) & ~SETUP_STATEMENT_FLAG_HIDDEN) | SETUP_STATEMENT_FLAG_COPY);
  Copy->LinkKind = From->LinkKind;
  ((UINT8 *)Copy)[SETUP_STATEMENT_CLASS_BYTE] = StatementClass(From);
  // A favorite marked on either page marks the question on the other.
  AddFavoriteLink(GetControlPromptId(&From->Control), From->Control.PageIndex, Page->PageIndex,
                  From->Control.HiiHandle);
  // Relies on the frame's statements and the record's offsets being in the same order. If the
  // source record lists 10 controls, statement 3 shares the engine's existing control record
  // through offset 3, while statement 12, added to the frame later, needs a new record.
  if (Index < SourceRecord->ControlCount) {
    AddPageControlOffset(Page, ((const UINT32 *)(SourceRecord + 1))[Index]);
  } else if (gControlOps != NULL && gControlOps->EngineAddControlRecord != NULL) {
    AddPageControlOffset(Page, gControlOps->EngineAddControlRecord(&Copy->Control, sizeof(Copy->Control)));
  }
}

// Fails when the page is unknown or has no frame or statement array; the copy and hide operations
// then do nothing. Frame and Record are usable only after TRUE.
BOOLEAN OpenSource(INT16 PageId, SETUP_STATEMENT_FRAME **Frame, const SETUP_PAGE_RECORD **Record) {
  UINT32 PageIndex;
  if (!FindSourcePage((UINT16)PageId, &PageIndex, Record)) {
    DEBUG((DEBUG_ERROR, "page builder: no source page %04x\n", (UINT16)PageId));
    return FALSE;
  }
  *Frame = FrameOf(PageIndex);
  return *Frame != NULL && (*Frame)->Statements != NULL;
}

// -15: all statements, a counted range, or those matching a prompt (-11 in A3 hides them).
VOID CopyStatements(const SETUP_LAYOUT_RECORD *R) {
  SETUP_STATEMENT_FRAME *Source;
  const SETUP_PAGE_RECORD *Record;
  if (!OpenSource(R->A1, &Source, &Record)) {
    return;
  }
  const UINT32 Count = Source->StatementCount;  // the copies may land on the same page
  // Hidden statements are included, unlike in CopyRange.
  if (R->A2 == -1) {
    for (UINT32 i = 0; i < Count; i++) {
      CopyStatement(Source, Record, i);
    }
    return;
  }
  // Here A2 is a start index and A3 a count: 4 and 3 copy statements 4, 5 and 6. If the page has
  // only 6 statements, the copy stops after statement 5. OpHide (-11) is excluded first, because
  // as a count it would be refused as negative.
  if (R->A3 != 0 && R->A3 != OpHide) {
    if (R->A2 < 0 || R->A3 < 0 || (UINT32)R->A2 >= Count) {
      DEBUG((DEBUG_ERROR, "page builder: copy range %d+%d outside the %u statements of %04x\n",
             R->A2, R->A3, Count, (UINT16)R->A1));
      return;
    }
    UINT32 End = (UINT32)R->A2 + (UINT32)R->A3;
    for (UINT32 i = (UINT32)R->A2; i < End && i < Count; i++) {
      CopyStatement(Source, Record, i);
    }
    return;
  }
  // Each matching statement is copied, not just the first. With OpHide in A3 the source is then
  // hidden, which in effect moves the question to the current page.
  for (UINT32 i = 0; i < Count; i++) {
    SETUP_STATEMENT *From = Source->Statements[i];
    if (PromptMatches(From, R->A2)) {
      CopyStatement(Source, Record, i);
      if (R->A3 == OpHide) {
        AddStatementFlags(From, SETUP_STATEMENT_FLAG_HIDDEN);
      }
    }
  }
}

// -7, -6, -5: ranges delimited by prompts; hidden statements are skipped.
VOID CopyRange(const SETUP_LAYOUT_RECORD *R) {
  // Take prompts A A B C C D with A2 = A and A3 = C. OpCopyUpTo copies A A B, OpCopyThroughRun
  // copies A A B C C, and OpCopyAfterRun copies B C C. If the start prompt is not found nothing is
  // copied; if the end prompt is not found the copy runs to the end of the page.
  SETUP_STATEMENT_FRAME *Source;
  const SETUP_PAGE_RECORD *Record;
  if (!OpenSource(R->A1, &Source, &Record)) {
    return;
  }
  const UINT32 Count = Source->StatementCount;
  UINT32 Start = 0;
  while (Start < Count && !PromptMatches(Source->Statements[Start], R->A2)) {
    Start++;
  }
  if (R->Op == OpCopyAfterRun) {
    while (Start < Count && PromptMatches(Source->Statements[Start], R->A2)) {
      Start++;
    }
  }
  BOOLEAN InEndRun = FALSE;
  for (UINT32 i = Start; i < Count; i++) {
    const SETUP_STATEMENT *From = Source->Statements[i];
    BOOLEAN IsEnd = PromptMatches(From, R->A3);
    if (R->Op == OpCopyUpTo) {
      // The first statement never ends the range, so A2 and A3 may name the same prompt: on A B A,
      // with A for both, A B is copied.
      if (IsEnd && i > Start) {
        break;
      }
    } else if (InEndRun && !IsEnd) {
      break;  // the run of end statements is over
    }
    // Updated before the hidden test, so a hidden end statement still marks the end run although
    // it is not copied.
    InEndRun = InEndRun || IsEnd;
    if (!Hidden(From)) {
      CopyStatement(Source, Record, i);
    }
  }
}

// The statements stay in the frame and only gain a flag, so the indexes used by counted copies do
// not shift. CopyRange skips them afterwards.
VOID HideMatching(const SETUP_LAYOUT_RECORD *R) {
  SETUP_STATEMENT_FRAME *Source;
  const SETUP_PAGE_RECORD *Record;
  if (!OpenSource(R->A1, &Source, &Record)) {
    return;
  }
  for (UINT32 i = 0; i < Source->StatementCount; i++) {
    if (PromptMatches(Source->Statements[i], R->A2)) {
      AddStatementFlags(Source->Statements[i], SETUP_STATEMENT_FLAG_HIDDEN);
    }
  }
}

// The page-GUID table: replaced by a fresh one of the builder's on first use.
SETUP_PAGE_GUID_RECORD (&mPageGuidTable)[SETUP_PAGE_GUID_TABLE_RECORDS] = gFrontEndState.PageGuidTable;
UINTN &mPageGuidCount = gFrontEndState.PageGuidCount;

VOID RegisterPageGuid(INT16 PageId) {
  if (gHostServices == NULL || gHostServices->HostSendCommand == NULL) {
    return;
  }
  // BuildCustomPages clears the flag, so the table starts empty in each run that registers a page.
  // Finish also reads the flag to decide whether frames have to be attached.
  if (!gPageGuidTableCreated) {
    ZeroMem(mPageGuidTable, sizeof(mPageGuidTable));
    mPageGuidCount = 0;
    gHostServices->HostSendCommand(SETUP_COMMAND_SET_PAGE_GUID_TABLE, (UINTN)mPageGuidTable);
    gHostServices->HostSendCommand(SETUP_COMMAND_SET_PAGE_GUID_COUNT, 0);
    gHostServices->HostSendCommand(SETUP_COMMAND_PAGE_GUID_OWNED, 1);
    gPageGuidTableCreated = TRUE;
  }
  if (mPageGuidCount >= SETUP_PAGE_GUID_TABLE_RECORDS) {
    DEBUG((DEBUG_ERROR, "page builder: the page-GUID table is full, page %04x left out\n", (UINT16)PageId));
    return;
  }
  SETUP_PAGE_GUID_RECORD *Entry = &mPageGuidTable[mPageGuidCount];
  CopyGuid(&Entry->Guid, &BUILDER_PAGE_GUID);
  Entry->PageId = (UINT16)PageId;
  // The default handle, replaced below when the page's own record has one.
  Entry->HiiHandle = (UINT64)(UINTN)(gHostHiiHandle != NULL ? *gHostHiiHandle : NULL);
  UINT32 PageIndex;
  const SETUP_PAGE_RECORD *EngineRecord = EnginePageRecord((UINT16)PageId, &PageIndex);
  // A page created in this run is missing from the engine's offset table, so its own record is
  // taken here and overrides an engine page with the same id. PageIndex is set on every path that
  // sets EngineRecord, and it is read only when EngineRecord is not NULL.
  for (UINTN i = 0; i < mBuiltCount; i++) {
    if (mBuilt[i].PageId == (UINT16)PageId) {
      PageIndex = mBuilt[i].PageIndex;
      SETUP_PAGE_RECORD *Own = RecordOf(&mBuilt[i]);
      if (Own != NULL) {
        WriteUnaligned16((UINT8 *)Own + 18, 0);
        EngineRecord = Own;
      }
    }
  }
  if (EngineRecord != NULL) {
    if (EngineRecord->HiiHandle != NULL) {
      Entry->HiiHandle = (UINT64)(UINTN)EngineRecord->HiiHandle;
    }
    if (gHostPageList != NULL && PageIndex < gHostPageList->PageCount &&
        gHostPageList->PageObjects[PageIndex] != NULL) {
      WriteUnaligned16((UINT8 *)gHostPageList->PageObjects[PageIndex] + 50, 0);
    }
  }
  // The count goes up and is sent only after the entry is filled in, so the engine is not told of
  // a half-written one.
  mPageGuidCount++;
  gHostServices->HostSendCommand(SETUP_COMMAND_SET_PAGE_GUID_COUNT, mPageGuidCount);
}

VOID AddExecLink(const SETUP_LAYOUT_RECORD *R) {
  const SETUP_EXEC_ACTION *Actions = NULL;
  if (gHostServices == NULL || gHostServices->HostGetTable == NULL ||
      EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_EXEC_ACTIONS, (VOID **)&Actions)) || Actions == NULL) {
    DEBUG((DEBUG_ERROR, "page builder: the engine has no EXEC action table\n"));
    return;
  }
  const SETUP_EXEC_ACTION *Action = NULL;
  // The table ends at an entry with Id 0; the limit stops the scan if there is none.
  for (UINTN i = 0; i < EXEC_TABLE_MAX && Actions[i].Id != 0; i++) {
    if (Actions[i].Id == (UINT16)R->A1) {
      Action = &Actions[i];
      break;
    }
  }
  BUILT_PAGE *Page = CurrentPage();
  if (Action == NULL || Page == NULL) {
    DEBUG((DEBUG_ERROR, "page builder: no EXEC action %u\n", (UINT16)R->A1));
    return;
  }
  // Longer than the 15-byte reference OpLink builds: the extra bytes carry the signature at 16,
  // the function at 24 and its argument at 32. A zero argument is replaced by the signature.
  UINT8 *Ifr = AppendIfrRecord(IFR_REF_OP, 40);
  if (Ifr == NULL) {
    return;
  }
  WriteUnaligned16(Ifr + 2, (UINT16)R->A2);
  WriteUnaligned16(Ifr + 4, (UINT16)R->A3);
  WriteUnaligned16(Ifr + 13, (UINT16)R->A1);
  WriteUnaligned32(Ifr + 16, BUILDER_EXEC_SIGNATURE);
  WriteUnaligned64(Ifr + 24, Action->Function);
  WriteUnaligned64(Ifr + 32, Action->Argument != 0 ? Action->Argument : BUILDER_EXEC_SIGNATURE);
  SETUP_STATEMENT *Statement = AddSynthesised(SETUP_CONTROL_SUBMENU, Ifr, CONTROL_FLAG_LISTED, (UINT16)R->A3);
  if (Statement != NULL) {
    // The statement was made without CONTROL_FLAG_RESOLVE, so ResolveLink does not look up the
    // action id at byte 13 as if it were a form id. The link targets the page it stands on.
    Statement->LinkKind = 2;
    Statement->Control.TargetPage = (UINT16)Page->PageIndex;
  }
}

// A new page: its record, the engine's page object and the stored subtitle first.
SETUP_STATEMENT_FRAME *CreateBuilderPage(UINT16 PageId, UINT16 TitleId, UINT32 *PageIndex) {
  SETUP_PAGE_FACTORY *Factory = (SETUP_PAGE_FACTORY *)gHostTable12;
  if (Factory == NULL || Factory->CreatePage == NULL || gHostPageList == NULL ||
      !Grow((VOID **)&mRecords, &mRecordCapacity, mRecordCount, BUILDER_PAGE_RECORD_SIZE)) {
    DEBUG((DEBUG_ERROR, "page builder: no page factory or memory for page %04x\n", PageId));
    return NULL;
  }
  UINT8 *Record = mRecords + mRecordCount * BUILDER_PAGE_RECORD_SIZE;
  // The slot may hold data from a creation that failed, as mRecordCount is not raised in that
  // case.
  ZeroMem(Record, BUILDER_PAGE_RECORD_SIZE);
  SETUP_PAGE_RECORD *Header = (SETUP_PAGE_RECORD *)Record;
  Header->HiiHandle = gHostHiiHandle != NULL ? *gHostHiiHandle : NULL;
  WriteUnaligned16(Record + 8, 1);
  Header->PageId = PageId;
  Header->TitleId = TitleId;
  *PageIndex = gHostPageList->PageCount;
  // The new page is expected to be appended, so its index is the page count before CreatePage
  // runs.
  WriteUnaligned16(Record + 16, (UINT16)*PageIndex);
  if (Factory->CreatePage(gHostPageList, Record) != 0) {
    DEBUG((DEBUG_ERROR, "page builder: the engine could not create page %04x\n", PageId));
    return NULL;
  }
  SETUP_STATEMENT_FRAME *Frame = FrameOf(*PageIndex);
  if (Frame == NULL) {
    DEBUG((DEBUG_ERROR, "page builder: new page %04x has no statement frame\n", PageId));
    return NULL;
  }
  // Counted only once the page and its frame exist; SelectPage relies on this to find the new
  // record at mRecordCount - 1.
  mRecordCount++;
  return Frame;
}

VOID SelectPage(const SETUP_LAYOUT_RECORD *R) {
  UINT16 PageId = (UINT16)R->A1;
  // Selecting the same id again changes nothing, even with other operands. The id is stored before
  // the work is done, so a page that failed is not retried until another page has been selected;
  // its statements are ignored meanwhile.
  if (mSelected && PageId == mSelectedPageId) {
    return;
  }
  mSelected = TRUE;
  mSelectedPageId = PageId;
  mCurrent = -1;
  if (!Grow((VOID **)&mBuilt, &mBuiltCapacity, mBuiltCount, sizeof(BUILT_PAGE))) {
    return;
  }
  BUILT_PAGE Page = {0, NO_RECORD, PageId};
  BOOLEAN Found = FALSE;
  // A nonzero A2 is a title and leads to a new page even if the id is already in use. With A2 = 0
  // an existing page is looked for first, and a page with title id 0 is created only if there is
  // none.
  if (R->A2 == 0) {
    for (UINTN i = 0; i < mBuiltCount; i++) {
      if (mBuilt[i].PageId == PageId) {
        mCurrent = (INT32)i;  // already on the built list
        break;
      }
    }
    Found = mCurrent >= 0 || EnginePageRecord(PageId, &Page.PageIndex) != NULL;
  }
  if (mCurrent < 0) {
    if (!Found) {
      if (CreateBuilderPage(PageId, (UINT16)R->A2, &Page.PageIndex) == NULL) {
        return;  // statements are ignored until the next page
      }
      Page.Record = (UINT32)(mRecordCount - 1);
    }
    mBuilt[mBuiltCount] = Page;
    // Has to be set before AddSynthesised, which adds to the current page.
    mCurrent = (INT32)mBuiltCount++;
    if (Page.Record != NO_RECORD) {
      // A new page opens with the stored subtitle, listed only with the version line.
      AddSynthesised(SETUP_CONTROL_LABEL, StoredSubtitle(),
                     HostValue(SETUP_VALUE_SHOW_AGESA_VERSION) != 0 ? CONTROL_FLAG_LISTED : 0, 0);
    }
  }
  if (R->A3 == -1 && gHostPageList != NULL) {
    gHostPageList->CurrentPage = (INT32)mBuilt[mCurrent].PageIndex;
  }
}

VOID RunRecord(const SETUP_LAYOUT_RECORD *R) {
  if (R->Op == OpSelectPage) {
    SelectPage(R);
    return;
  }
  // Hiding and page-GUID records name their page in A1, so they work without a current page.
  if (CurrentPage() == NULL && R->Op != OpHide && R->Op != OpPageGuid) {
    return;  // no page to add to
  }
  UINT8 *Ifr;
  switch (R->Op) {
    case OpCopy:
      CopyStatements(R);
      break;
    case OpCopyThroughRun:
    case OpCopyAfterRun:
    case OpCopyUpTo:
      CopyRange(R);
      break;
    case OpSubtitle:
      if ((Ifr = AppendIfrRecord(IFR_SUBTITLE_OP, 7)) != NULL) {
        WriteUnaligned16(Ifr + 2, (UINT16)R->A2);
        // The 7-byte subtitle keeps its prompt at byte 2; the remaining fields stay zero.
        AddSynthesised(SETUP_CONTROL_LABEL, Ifr, CONTROL_FLAG_LISTED, 0);
      }
      break;
    case OpStoredSubtitle:
      AddSynthesised(SETUP_CONTROL_LABEL, StoredSubtitle(), CONTROL_FLAG_LISTED, 0);
      break;
    case OpLink:
      if ((Ifr = AppendIfrRecord(IFR_REF_OP, 15)) != NULL) {
        WriteUnaligned16(Ifr + 2, (UINT16)R->A2);
        WriteUnaligned16(Ifr + 4, (UINT16)R->A3);
        WriteUnaligned16(Ifr + 13, (UINT16)R->A1);
        // The target may be a page that a later record creates, so its index is left open with the
        // resolve flag and filled in by Finish. The form id waits at byte 13 of the reference.
        AddSynthesised(SETUP_CONTROL_SUBMENU, Ifr, CONTROL_FLAG_LISTED | CONTROL_FLAG_RESOLVE, (UINT16)R->A3);
      }
      break;
    case OpHide:
      HideMatching(R);
      break;
    case OpText:
      if ((Ifr = AppendIfrRecord(IFR_TEXT_OP, 8)) != NULL) {
        WriteUnaligned16(Ifr + 2, (UINT16)R->A2);
        // A3 is the second text of the statement, at byte 6, and not the help string at byte 4.
        WriteUnaligned16(Ifr + 6, (UINT16)R->A3);
        AddSynthesised(SETUP_CONTROL_TEXT, Ifr, CONTROL_FLAG_LISTED, 0);
      }
      break;
    case OpPageGuid:
      RegisterPageGuid(R->A1);
      break;
    case OpExecLink:
      AddExecLink(R);
      break;
    case OpThemeChooser:
      if ((Ifr = BuildOneOfOpcode((UINT16)R->A2, (UINT16)R->A3, (UINT8)R->A1)) != NULL) {
        AddSynthesised(SETUP_CONTROL_ONE_OF, Ifr, CONTROL_FLAG_LISTED, (UINT16)R->A3);
      }
      break;
    default:
      DEBUG((DEBUG_ERROR, "page builder: unknown script op %d\n", R->Op));
      break;
  }
}

// The new page records and offsets join the engine's page data block.
BOOLEAN RebuildPageTables() {
  if (gHostServices == NULL || gHostServices->HostSendCommand == NULL || gHostPageOffsets == NULL) {
    return FALSE;
  }
  // Still a success: links added to engine pages have to be resolved even if the run created no
  // page.
  if (mRecordCount == 0) {
    return TRUE;
  }
  UINTN Parts[SETUP_PAGE_DATA_PARTS];
  UINTN OldSize = 0;
  for (UINTN p = 0; p < SETUP_PAGE_DATA_PARTS; p++) {
    Parts[p] = HostValue(SETUP_VALUE_PAGE_DATA_PART0 + p);
    OldSize += Parts[p];
  }
  const UINT32 OldCount = gHostPageOffsets[0];
  // The new records start 8-aligned (they begin with a handle).
  const UINTN Start = (Parts[0] + 7) & ~(UINTN)7;
  // Includes the alignment padding. With 100 bytes in part 0 the new records start at 104, so
  // Added is 4 plus the size of the records.
  const UINTN Added = Start - Parts[0] + mRecordCount * BUILDER_PAGE_RECORD_SIZE;
  UINT8 *Block = (UINT8 *)AllocateZeroPool(OldSize + Added);
  UINT32 *Offsets = (UINT32 *)AllocateZeroPool((1 + OldCount + mRecordCount) * sizeof(UINT32));
  if (Block == NULL || Offsets == NULL || (OldSize != 0 && gHostPageData == NULL)) {
    DEBUG((DEBUG_ERROR, "page builder: no memory for a page data block of %u bytes\n", (UINT32)(OldSize + Added)));
    if (Block != NULL) FreePool(Block);
    if (Offsets != NULL) FreePool(Offsets);
    return FALSE;
  }
  // Part 0 holds the page records; the new ones follow it, the other parts follow them.
  CopyMem(Block, gHostPageData, Parts[0]);
  CopyMem(Block + Start, mRecords, mRecordCount * BUILDER_PAGE_RECORD_SIZE);
  // The parts behind part 0 keep their order and move up by Added bytes.
  CopyMem(Block + Parts[0] + Added, (const UINT8 *)gHostPageData + Parts[0], OldSize - Parts[0]);
  Offsets[0] = OldCount + (UINT32)mRecordCount;
  // The old offsets stay valid because part 0 still starts the block. The new ones follow in
  // creation order: with 5 old pages and 2 new ones, Offsets[0] becomes 7 and entries 6 and 7
  // point at the new records. That order must agree with the page indexes handed out by
  // CreateBuilderPage.
  CopyMem(Offsets + 1, gHostPageOffsets + 1, OldCount * sizeof(UINT32));
  for (UINTN i = 0; i < mRecordCount; i++) {
    Offsets[1 + OldCount + i] = (UINT32)(Start + i * BUILDER_PAGE_RECORD_SIZE);
  }
  // Only part 0 grew, so the other sizes are sent back unchanged.
  Parts[0] += Added;
  for (UINTN p = 0; p < SETUP_PAGE_DATA_PARTS; p++) {
    gHostServices->HostSendCommand(SETUP_COMMAND_SET_PAGE_PART0 + p, Parts[p]);
  }
  // Both allocations are handed to the engine here and are not freed by the builder.
  gHostServices->HostSendCommand(SETUP_COMMAND_SET_PAGE_DATA, (UINTN)Block);
  gHostServices->HostSendCommand(SETUP_COMMAND_SET_PAGE_OFFSETS, (UINTN)Offsets);
  return TRUE;
}

// A built link gets the page index of its form; a form that is no page stays unresolved.
VOID ResolveLink(SETUP_CONTROL_RECORD *Control) {
  if (Control->Type != SETUP_CONTROL_SUBMENU || (Control->Flags & CONTROL_FLAG_RESOLVE) == 0 ||
      Control->Ifr == NULL) {
    return;
  }
  UINT32 Target;
  // Finds pages of this run as well, provided the rebuilt tables have been imported.
  if (EnginePageRecord(ReadUnaligned16(Control->Ifr + 13), &Target) != NULL) {
    Control->TargetPage = (UINT16)Target;
    Control->Flags &= (UINT8)~CONTROL_FLAG_RESOLVE;
  }
}

// Every control exists twice, in the page's statement and in the engine's control block, and both
// copies need the target index. ImportHostTables must run first, or the records and offsets of new
// pages cannot be found.
VOID ResolveBuilderLinks() {
  for (UINTN i = 0; i < mBuiltCount; i++) {
    SETUP_STATEMENT_FRAME *Frame = FrameOf(mBuilt[i].PageIndex);
    for (UINT32 s = 0; Frame != NULL && Frame->Statements != NULL && s < Frame->StatementCount; s++) {
      ResolveLink(&Frame->Statements[s]->Control);
    }
    const SETUP_PAGE_RECORD *Record = GetPageRecord(mBuilt[i].PageIndex);
    for (UINT32 c = 0; Record != NULL && gHostControls != NULL && c < Record->ControlCount; c++) {
      ResolveLink((SETUP_CONTROL_RECORD *)((UINT8 *)gHostControls + ((const UINT32 *)(Record + 1))[c]));
    }
  }
}

VOID AttachBuilderFrames() {
  SETUP_PAGE_OPS *Ops = PageOps();
  if (gHostPageList == NULL || Ops == NULL || gControlOps == NULL || gControlOps->EngineAttachFrame == NULL) {
    return;
  }
  // RegisterPageGuid tested gHostServices before setting the flag that leads here, so it is not
  // tested again.
  gHostServices->HostSendCommand(SETUP_COMMAND_PREPARE_ATTACH, 0);
  for (UINT32 p = 0; p < gHostPageList->PageCount; p++) {
    SETUP_PAGE_OBJECT *Page = (SETUP_PAGE_OBJECT *)gHostPageList->PageObjects[p];
    for (UINT32 f = 0; Page != NULL && Page->Frames != NULL && f < Page->FrameCount; f++) {
      SETUP_STATEMENT_FRAME *Frame = (SETUP_STATEMENT_FRAME *)Page->Frames[f];
      // Goes over the engine's whole page list, not just the built pages, and handles the first
      // frame of kind 4 on each page, in the order prepare, bind, attach.
      if (Frame != NULL && Frame->Kind == 4) {
        if (Ops->PrepareFrame != NULL) Ops->PrepareFrame(Frame);
        if (Ops->BindFrame != NULL) Ops->BindFrame(Frame);
        gControlOps->EngineAttachFrame(Frame, 4, Page);
        break;
      }
    }
  }
}

// Releases only what a run needs. The IFR blocks stay, because statements keep pointing into them.
VOID FreeRunLists() {
  if (mRecords != NULL) FreePool(mRecords);
  if (mBuilt != NULL) FreePool(mBuilt);
  mRecords = NULL;
  mBuilt = NULL;
  mRecordCount = mRecordCapacity = mBuiltCount = mBuiltCapacity = 0;
  mCurrent = -1;
  mSelected = FALSE;
}

VOID Finish() {
  // The order matters: the tables are extended, then imported so that lookups see the new pages,
  // then links are resolved. The lists go last, since resolving walks mBuilt and rebuilding copies
  // mRecords.
  BOOLEAN Rebuilt = RebuildPageTables();
  ImportHostTables();
  if (Rebuilt) {
    ResolveBuilderLinks();
  }
  if (gPageGuidTableCreated) {
    AttachBuilderFrames();
  }
  FreeRunLists();
}

// Statements the favorites refuse on the fixed pages are hidden, with a multi-line text
// that follows one.
VOID HideRefusedFavorites() {
  for (UINT16 PageId : HIDE_BEFORE_SCRIPT) {
    UINT32 PageIndex;
    if (EnginePageRecord(PageId, &PageIndex) == NULL) {
      continue;
    }
    SETUP_STATEMENT_FRAME *Frame = FrameOf(PageIndex);
    for (UINT32 i = 0; Frame != NULL && Frame->Statements != NULL && i < Frame->StatementCount; i++) {
      // Only EFI_ABORTED counts as a refusal; any other status leaves the statement as it was.
      if (CheckFavoriteCandidate(Frame->Statements[i]) != EFI_ABORTED) {
        continue;
      }
      AddStatementFlags(Frame->Statements[i], SETUP_STATEMENT_FLAG_HIDDEN);
      if (i + 1 < Frame->StatementCount &&
          Frame->Statements[i + 1]->Control.Type == SETUP_CONTROL_MULTI_LINE) {
        // Stepping i forward hides the text together with its question and keeps it from being
        // checked as a candidate itself.
        AddStatementFlags(Frame->Statements[++i], SETUP_STATEMENT_FLAG_HIDDEN);
      }
    }
  }
}

// The earlier pages count as present while the list pointer, the page count and the last page
// object are all unchanged. If the engine has made its list anew, one of them normally differs and
// the script runs again. A count of 0 is accepted before the last page is indexed.
BOOLEAN AlreadyBuilt() {
  if (gHostPageList == NULL || gHostPageList != mRunList || gHostPageList->PageCount != mRunPageCount) {
    return FALSE;
  }
  return mRunPageCount == 0 || gHostPageList->PageObjects[mRunPageCount - 1] == mRunLastPage;
}

}  // namespace

// The top bit of Length is the IFR scope flag and the low 7 bits the size: 0x8E reserves 14 bytes
// and opens a scope. Sizes below 2 cannot hold the header and give NULL. Everything after the
// header is zero.
UINT8 *AppendIfrRecord(UINT8 Opcode, UINT8 Length) {
  UINTN Size = Length & 0x7F;
  if (Size < 2) {
    return NULL;
  }
  UINT8 *Record = ReserveIfr(Size);
  if (Record != NULL) {
    Record[0] = Opcode;
    Record[1] = Length;
  }
  return Record;
}

UINT8 *BuildOneOfOpcode(UINT16 Prompt, UINT16 Help, UINT8 Width) {
  UINT8 SizeCode;
  // The size code is the power of two of the width, so 8 bytes give 3. Other widths are refused
  // before anything is reserved.
  switch (Width) {
    case 1: SizeCode = 0; break;
    case 2: SizeCode = 1; break;
    case 4: SizeCode = 2; break;
    case 8: SizeCode = 3; break;
    default:
      DEBUG((DEBUG_ERROR, "page builder: one-of width %u refused\n", Width));
      return NULL;
  }
  UINT32 *Themes = NULL;
  UINT32 ThemeCount = 0;
  // Any other prompt gets a one-of without options, closed by its end record.
  if (Prompt == BUILDER_THEME_PROMPT && gListThemes != NULL) {
    ThemeCount = gListThemes(&Themes);
    if (Themes == NULL) {
      ThemeCount = 0;
    }
  }
  // The one-of has 14 fixed bytes and three values of the chosen width. Width 1 gives 17 bytes and
  // 7 per option, so three themes need 17 + 21 + 2 = 40 bytes.
  const UINTN OneOfSize = 14 + 3 * (UINTN)Width, OptionSize = 6 + (UINTN)Width;
  // One block: the engine reads the one-of, its options and its end as one stream.
  UINT8 *OneOf = ReserveIfr(OneOfSize + ThemeCount * OptionSize + 2);
  if (OneOf != NULL) {
    OneOf[0] = IFR_ONE_OF_OP;
    // The size is at most 38, so it never reaches the scope bit. The scope opened here is closed
    // by the end record behind the options.
    OneOf[1] = (UINT8)(OneOfSize | IFR_SCOPE);
    WriteUnaligned16(OneOf + 2, Prompt);
    WriteUnaligned16(OneOf + 4, Help);
    WriteUnaligned16(OneOf + 8, 0xF101);
    WriteUnaligned16(OneOf + 10, 0x0199);
    OneOf[12] = 0x10;
    OneOf[13] = SizeCode;
    UINT8 *Option = OneOf + OneOfSize;
    // A theme entry packs its text id in the low 16 bits, its value in bits 16 to 23 and a flag in
    // bit 28: 0x10030123 becomes text 0x0123, value 3 and option flag 0x10. For widths above 1 the
    // upper value bytes stay zero.
    for (UINT32 i = 0; i < ThemeCount; i++, Option += OptionSize) {
      Option[0] = IFR_ONE_OF_OPTION_OP;
      Option[1] = (UINT8)OptionSize;
      WriteUnaligned16(Option + 2, (UINT16)Themes[i]);
      Option[4] = (Themes[i] & 0x10000000) != 0 ? 0x10 : 0;
      Option[5] = SizeCode;
      Option[6] = (UINT8)(Themes[i] >> 16);
    }
    Option[0] = IFR_END_OP;
    Option[1] = 2;
  }
  // The list belongs to this method and is freed even when no IFR could be reserved.
  if (Themes != NULL) {
    FreePool(Themes);
  }
  return OneOf;
}

// Lets a caller walk the chain by raising Index until 0 comes back. A block is created only for
// bytes that are reserved at once, so 0 means the end and not an empty block; Bytes is then left
// unset.
UINTN GetIfrBlock(UINTN Index, const UINT8 **Bytes) {
  IFR_BLOCK *Block = mIfrFirst;
  for (UINTN i = 0; Block != NULL && i < Index; i++) {
    Block = Block->Next;
  }
  if (Block == NULL) {
    return 0;
  }
  *Bytes = Block->Bytes;
  return Block->Used;
}

VOID BuildCustomPages() {
  if (AlreadyBuilt()) {
    return;
  }
  ImportHostTables();
  CHAR16 **Strings = NULL;
  UINT32 StringCount = 0;
  GUI_MESSAGE Answer;
  UINT64 Result = SendHostRequest(SETUP_REQUEST_LAYOUT_SCRIPT, (UINT64)(UINTN)&StringCount,
                                  (UINT64)(UINTN)&Strings, 0, &Answer);
  // Returning before the run is recorded means the next call asks for the script again.
  if (Result == 0 || Result == GUI_RESULT_NOT_HANDLED) {
    DEBUG((DEBUG_ERROR, "page builder: the engine gave no layout script\n"));
    return;
  }
  const SETUP_LAYOUT_RECORD *Script = (const SETUP_LAYOUT_RECORD *)(UINTN)Result;
  mCustomCount = Strings != NULL ? StringCount : 0;
  mCustomStrings = Strings;
  gPageGuidTableCreated = FALSE;
  FreeRunLists();
  // Must come before the script, so that CopyRange already skips the refused statements.
  HideRefusedFavorites();
  UINTN n = 0;
  for (; n < SCRIPT_MAX_RECORDS && Script[n].Op != OpFinish; n++) {
    RunRecord(&Script[n]);
  }
  if (n == SCRIPT_MAX_RECORDS) {
    DEBUG((DEBUG_ERROR, "page builder: the layout script has no end within %u records\n", (UINT32)n));
  }
  // Runs even for a script without an end, so the pages built so far are still completed.
  Finish();
  mCustomStrings = NULL;
  mCustomCount = 0;
  // Recorded after Finish, because the run has added pages and the import may have changed the
  // list. An earlier snapshot would make AlreadyBuilt fail on the next call.
  mRunList = gHostPageList;
  mRunPageCount = gHostPageList != NULL ? gHostPageList->PageCount : 0;
  mRunLastPage = mRunPageCount != 0 ? gHostPageList->PageObjects[mRunPageCount - 1] : NULL;
}

// Statements and control records that still hold Ifr pointers are left dangling, so this may run
// only once the built pages are no longer used. Clearing mRunList makes the next BuildCustomPages
// run the script again.
VOID FreeCustomPages() {
  FreeRunLists();
  while (mIfrFirst != NULL) {
    IFR_BLOCK *Next = mIfrFirst->Next;
    FreePool(mIfrFirst);
    mIfrFirst = Next;
  }
  mIfrLast = NULL;
  mStoredSubtitle = NULL;
  mRunList = NULL;
  mRunPageCount = 0;
  mRunLastPage = NULL;
  gPageGuidTableCreated = FALSE;
  mPageGuidCount = 0;
}

}  // namespace setup_gui
