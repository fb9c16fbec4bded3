// Outside input: the engine's page count, its frames' statement counts and its prompt
// strings. The index is sized from those counts (bounded by the 16-bit page and statement
// indexes it keeps), an unmarked page ends a path walk, and pages are marked with an
// explicit stack so a deep menu cannot exhaust the firmware stack.
#include "front_end/option_search.h"

#include "front_end/host_bridge.h"
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "toolkit/host_services.h"

namespace setup_gui {
namespace {

// With at most 0xFFFE pages the highest index is 0xFFFD, so a real page index fits in 16 bits and
// cannot equal SEARCH_PAGE_UNMARKED (0xFFFF).
constexpr UINT32 mPageLimit = 0xFFFE;        // page indexes below the unmarked mark
constexpr UINT32 mStatementLimit = 0xFFFF;
// Doubling from 147456 gives 9437184 after six steps and 18874368 after seven. The seventh is
// above mPoolLimit, so the largest pool ReservePool hands out is 9437184 characters.
constexpr UINTN mPoolStart = 147456;         // characters; doubled when full
constexpr UINTN mPoolLimit = 0x1000000;      // characters
constexpr UINTN mSearchTextScan = 256;       // characters of SearchText looked at
constexpr CHAR8 mPromptLanguage[] = "en-US";
constexpr CHAR16 mSecondColumnMark = 0x7F;

// Takes the first frame of Kind 0. NULL covers a missing page, a missing frame table and a page
// without such a frame, so callers need just one test.
SETUP_STATEMENT_FRAME *StatementFrame(SETUP_PAGE_OBJECT *Page) {
  if (Page == NULL || Page->Frames == NULL) {
    return NULL;
  }
  for (UINT32 f = 0; f < Page->FrameCount; f++) {
    SETUP_STATEMENT_FRAME *Frame = (SETUP_STATEMENT_FRAME *)Page->Frames[f];
    if (Frame != NULL && Frame->Kind == 0) {
      return Frame;
    }
  }
  return NULL;
}

// Without a host the answer is EFI_UNSUPPORTED. MarkPage skips a page on any nonzero answer, while
// AddPromptText gives up on EFI_UNSUPPORTED alone.
UINTN SendCommand(UINTN Command, UINTN Argument) {
  if (gHostServices == NULL || gHostServices->HostSendCommand == NULL) {
    return EFI_UNSUPPORTED;
  }
  return gHostServices->HostSendCommand(Command, Argument);
}

BOOLEAN IsTrimmed(CHAR16 C) { return C == L' ' || C == L'\t' || C == L'\n' || C == L'\r'; }

CHAR16 FoldCase(CHAR16 C) { return C >= L'A' && C <= L'Z' ? (CHAR16)(C - L'A' + L'a') : C; }

// Word points into the user's search text and is not zero-terminated, so Length alone ends it. For
// Text "Boot Mode" and the word "mod" the match starts at index 5.
BOOLEAN ContainsNoCase(const CHAR16 *Text, const CHAR16 *Word, UINTN Length) {
  for (; *Text != 0; Text++) {
    UINTN i = 0;
    while (i < Length && Text[i] != 0 && FoldCase(Text[i]) == FoldCase(Word[i])) {
      i++;
    }
    if (i == Length) {
      return TRUE;
    }
  }
  return FALSE;
}

// Room for Needed more characters in the pool; FALSE when it cannot grow.
BOOLEAN ReservePool(SEARCH_INDEX *Index, UINTN Needed) {
  if (Index->PoolUsed + Needed <= Index->PoolSize) {
    return TRUE;
  }
  UINTN Size = Index->PoolSize == 0 ? mPoolStart : Index->PoolSize;
  // With 147450 characters used and 10 needed, 147460 does not fit in 147456, so Size doubles once
  // to 294912.
  while (Size < Index->PoolUsed + Needed && Size < mPoolLimit) {
    Size *= 2;
  }
  if (Size < Index->PoolUsed + Needed || Size > mPoolLimit) {
    return FALSE;
  }
  CHAR16 *Pool = (CHAR16 *)AllocatePool(Size * sizeof(CHAR16));
  if (Pool == NULL) {
    return FALSE;
  }
  // The old pool is released only after the copy, so a failed allocation above leaves the index
  // intact. Moving the pool is harmless to the entries because they keep offsets, not pointers.
  if (Index->TextPool != NULL) {
    CopyMem(Pool, Index->TextPool, Index->PoolUsed * sizeof(CHAR16));
    FreePool(Index->TextPool);
  }
  Index->TextPool = Pool;
  Index->PoolSize = Size;
  return TRUE;
}

// The statement's prompt in "en-US", up to a second column, trimmed, added to the pool.
UINT32 AddPromptText(SEARCH_INDEX *Index, const SETUP_CONTROL_RECORD *Control) {
  const UINT16 Prompt = GetControlPromptId(Control);
  // Prompt id 0 means no prompt. Any answer other than EFI_UNSUPPORTED lets the text be loaded.
  if (Prompt == 0 || SendCommand(SETUP_COMMAND_SEARCH_CHECK_PROMPT, Prompt) == EFI_UNSUPPORTED ||
      gHostServices == NULL || gHostServices->HostGetString == NULL) {
    return SEARCH_NO_TEXT;
  }
  CHAR16 *Text = gHostServices->HostGetString(Control->HiiHandle, Prompt, mPromptLanguage);
  if (Text == NULL) {
    return SEARCH_NO_TEXT;
  }
  // For two blanks, "Boot Mode", a blank and then 0x7F, End stops at 12, Start moves to 2 and End
  // goes back to 11. Nine characters remain and ten are reserved, one for the terminator.
  UINTN End = 0;
  while (Text[End] != 0 && Text[End] != mSecondColumnMark) {
    End++;
  }
  UINTN Start = 0;
  while (Start < End && IsTrimmed(Text[Start])) {
    Start++;
  }
  while (End > Start && IsTrimmed(Text[End - 1])) {
    End--;
  }
  // A blank prompt or a full pool leaves SEARCH_NO_TEXT. That statement is then not searchable,
  // but the build goes on.
  UINT32 Offset = SEARCH_NO_TEXT;
  if (End > Start && ReservePool(Index, End - Start + 1)) {
    Offset = (UINT32)Index->PoolUsed;
    CopyMem(&Index->TextPool[Index->PoolUsed], &Text[Start], (End - Start) * sizeof(CHAR16));
    Index->PoolUsed += End - Start;
    Index->TextPool[Index->PoolUsed++] = 0;
  }
  // The string from HostGetString is released here whether or not it was added to the pool.
  FreePool(Text);
  return Offset;
}

// One level of the walk. Next keeps the place in the page's statements, so the walk can resume
// there once a linked page has been finished.
struct MARK_FRAME {
  UINT16 Page;
  UINT32 Next;  // statement to look at next
};

// Marks a page and pushes it in one step. Setting Index before the page's links are read makes a
// link back to it fail the first test, which ends cycles. Page 0 is refused because Parent 0
// stands for "no page above".
BOOLEAN MarkPage(SEARCH_INDEX *Index, MARK_FRAME *Stack, UINT32 *Depth, UINTN Page, UINT16 Parent,
                 UINT16 PageDepth) {
  if (Page == 0 || Page >= Index->PageCount || Index->Pages[Page].Index != SEARCH_PAGE_UNMARKED) {
    return FALSE;
  }
  // Page records follow each other's offset lists: they need not be aligned.
  const UINT8 *Record = (const UINT8 *)GetPageRecord((UINT32)Page);
  UINT16 FormId = 0;
  if (Record != NULL) {
    CopyMem(&FormId, Record + offsetof(SETUP_PAGE_RECORD, PageId), sizeof(FormId));
  }
  // A refused page stays unmarked, so its links are not followed from here and a later link to it
  // asks the engine again.
  if (Record != NULL && SendCommand(SETUP_COMMAND_SEARCH_SKIP_PAGE, FormId) != 0) {
    return FALSE;
  }
  SEARCH_PAGE_ENTRY &Entry = Index->Pages[Page];
  Entry.Index = (UINT16)Page;
  Entry.Parent = Parent;
  Entry.Depth = PageDepth;
  Stack[(*Depth)++] = {(UINT16)Page, 0};
  return TRUE;
}

// Depth first from a tab's first page, statements in order: a page reached twice keeps
// the first way. Each page is pushed at most once, so the stack holds PageCount frames.
VOID MarkSearchPages(SEARCH_INDEX *Index, MARK_FRAME *Stack, UINT16 Page) {
  UINT32 Depth = 0;
  MarkPage(Index, Stack, &Depth, Page, 0, 0);
  while (Depth > 0) {
    // Top stays valid across MarkPage because the stack is allocated once at full size and never
    // moves.
    MARK_FRAME &Top = Stack[Depth - 1];
    const SEARCH_PAGE_ENTRY &Entry = Index->Pages[Top.Page];
    if (Top.Next >= Entry.StatementCount) {
      Depth--;
      continue;
    }
    // Next is advanced before a linked page is pushed, so the walk continues with the following
    // statement when that page is popped.
    SETUP_STATEMENT *Statement = Entry.Statements[Top.Next++].Statement;
    if (Statement == NULL || Statement->Control.Type != SETUP_CONTROL_SUBMENU ||
        Statement->LinkKind == 2 || Statement->Control.TargetPage == Top.Page ||
        GetControlAccess(&Statement->Control) != 0) {
      continue;
    }
    // If tab page 5 links to 9 and 9 links to 12, their depths become 0, 1 and 2 and their parents
    // 0, 5 and 9.
    MarkPage(Index, Stack, &Depth, Statement->Control.TargetPage, Top.Page,
             (UINT16)(Entry.Depth + 1));
  }
}

// Relies on Control.PageIndex, which RunOptionSearch writes before a statement is compared or
// stored. A page index outside the table counts as depth 0.
UINT16 DepthOfStatement(const SEARCH_INDEX *Index, const SETUP_STATEMENT *Statement) {
  const UINT16 Page = Statement->Control.PageIndex;
  return Page < Index->PageCount ? Index->Pages[Page].Depth : 0;
}

}  // namespace

// The index must be zeroed before its first use, since any pointer in it is freed. The final
// clearing makes a second call harmless.
VOID FreeSearchIndex(SEARCH_INDEX *Index) {
  if (Index->Pages != NULL) {
    for (UINT32 p = 0; p < Index->PageCount; p++) {
      if (Index->Pages[p].Statements != NULL) {
        FreePool(Index->Pages[p].Statements);
      }
    }
    FreePool(Index->Pages);
  }
  if (Index->TextPool != NULL) {
    FreePool(Index->TextPool);
  }
  SetMem(Index, sizeof(*Index), 0);
}

// Works in three passes: copy the statement pointers of the pages, mark what the menu reaches,
// then load prompts. Loading last means that unmarked pages take no pool space.
EFI_STATUS BuildSearchIndex(SEARCH_INDEX *Index) {
  FreeSearchIndex(Index);
  const SETUP_PAGE_LIST *List = gHostPageList;
  if (List == NULL || List->PageObjects == NULL || List->PageCount == 0) {
    return EFI_SUCCESS;
  }
  const UINT32 PageCount = List->PageCount < mPageLimit ? List->PageCount : mPageLimit;
  // Zeroed memory matters for the error paths: FreeSearchIndex frees each Statements pointer that
  // is not NULL, including in entries not yet filled.
  Index->Pages = (SEARCH_PAGE_ENTRY *)AllocateZeroPool(PageCount * sizeof(SEARCH_PAGE_ENTRY));
  MARK_FRAME *Stack = (MARK_FRAME *)AllocatePool(PageCount * sizeof(MARK_FRAME));
  if (Index->Pages == NULL || Stack == NULL) {
    if (Stack != NULL) {
      FreePool(Stack);
    }
    FreeSearchIndex(Index);
    return EFI_OUT_OF_RESOURCES;
  }
  // Set only once Pages exists. From here FreeSearchIndex can release a partly filled table.
  Index->PageCount = PageCount;
  for (UINT32 p = 0; p < PageCount; p++) {
    SEARCH_PAGE_ENTRY &Entry = Index->Pages[p];
    Entry.Index = Entry.Parent = SEARCH_PAGE_UNMARKED;
    Entry.PageObject = (SETUP_PAGE_OBJECT *)List->PageObjects[p];
    Entry.Frame = StatementFrame(Entry.PageObject);
    if (Entry.Frame == NULL || Entry.Frame->Statements == NULL || Entry.Frame->StatementCount == 0) {
      continue;
    }
    const UINT32 Count = Entry.Frame->StatementCount < mStatementLimit ? Entry.Frame->StatementCount
                                                                       : mStatementLimit;
    Entry.Statements =
        (SEARCH_STATEMENT_ENTRY *)AllocatePool(Count * sizeof(SEARCH_STATEMENT_ENTRY));
    if (Entry.Statements == NULL) {
      FreePool(Stack);
      FreeSearchIndex(Index);
      return EFI_OUT_OF_RESOURCES;
    }
    // Count was cut to 0xFFFF above, so the cast loses nothing.
    Entry.StatementCount = (UINT16)Count;
    for (UINT32 s = 0; s < Count; s++) {
      Entry.Statements[s] = {Entry.Frame->Statements[s], SEARCH_NO_TEXT};
    }
  }
  const SETUP_MAIN_MENU *Menu = (const SETUP_MAIN_MENU *)HostValue(SETUP_VALUE_MAIN_MENU);
  if (Menu != NULL && Menu->Entries != NULL) {
    // Tabs are walked in menu order, so a page reachable from two tabs gets its parent and depth
    // from the earlier one.
    for (UINT32 t = 0; t < Menu->EntryCount && t < SEARCH_MENU_TAB_MAX; t++) {
      MarkSearchPages(Index, Stack, Menu->Entries[t].PageIndex);
    }
  }
  FreePool(Stack);
  for (UINT32 p = 0; p < PageCount; p++) {
    SEARCH_PAGE_ENTRY &Entry = Index->Pages[p];
    if (Entry.Index == SEARCH_PAGE_UNMARKED) {
      continue;
    }
    for (UINT32 s = 0; s < Entry.StatementCount; s++) {
      if (Entry.Statements[s].Statement != NULL) {
        Entry.Statements[s].Text = AddPromptText(Index, &Entry.Statements[s].Statement->Control);
      }
    }
  }
  return EFI_SUCCESS;
}

// Matches prompts against the pool, but reads access and prompt ids from the live statements, so a
// question whose access changed after the build is judged by its present state.
UINT32 RunOptionSearch(SEARCH_INDEX *Index, const CHAR16 *SearchText) {
  Index->ResultCount = 0;
  if (SearchText == NULL || Index->Pages == NULL || Index->TextPool == NULL) {
    return 0;
  }
  const CHAR16 *Words[SEARCH_WORD_MAX];
  UINTN Lengths[SEARCH_WORD_MAX];
  UINT32 WordCount = 0;
  // "boot  mode" gives two words of length 4, at offsets 0 and 6. Words after the sixteenth are
  // ignored, and one that crosses character 256 is cut there.
  for (UINTN i = 0; i < mSearchTextScan && SearchText[i] != 0 && WordCount < SEARCH_WORD_MAX;) {
    if (SearchText[i] == L' ' || SearchText[i] == L'\t') {
      i++;
      continue;
    }
    Words[WordCount] = &SearchText[i];
    UINTN Length = 0;
    while (i < mSearchTextScan && SearchText[i] != 0 && SearchText[i] != L' ' &&
           SearchText[i] != L'\t') {
      i++;
      Length++;
    }
    Lengths[WordCount++] = Length;
  }
  if (WordCount == 0) {
    return 0;
  }
  for (UINT32 p = 0; p < Index->PageCount; p++) {
    SEARCH_PAGE_ENTRY &Entry = Index->Pages[p];
    if (Entry.Index == SEARCH_PAGE_UNMARKED) {
      continue;
    }
    for (UINT32 s = 0; s < Entry.StatementCount; s++) {
      SETUP_STATEMENT *Statement = Entry.Statements[s].Statement;
      if (Statement == NULL || Entry.Statements[s].Text == SEARCH_NO_TEXT) {
        continue;
      }
      const CHAR16 *Text = &Index->TextPool[Entry.Statements[s].Text];
      BOOLEAN All = TRUE;
      for (UINT32 w = 0; w < WordCount && All; w++) {
        All = ContainsNoCase(Text, Words[w], Lengths[w]);
      }
      if (!All) {
        continue;
      }
      const UINT8 Access = GetControlAccess(&Statement->Control);
      // Only access values 0 and 3 are listed; the duplicate rule below treats 0 as the better
      // one.
      if (Access != 0 && Access != 3) {
        continue;
      }
      // Written into the engine's own record. DepthOfStatement needs it below, for this statement
      // and for those already in Results.
      Statement->Control.PageIndex = (UINT16)p;
      const UINT16 Prompt = GetControlPromptId(&Statement->Control);
      // Two statements count as the same question when both prompt id and HII handle agree; prompt
      // ids alone may repeat between handles.
      UINT32 Earlier = 0;
      while (Earlier < Index->ResultCount &&
             !(GetControlPromptId(&Index->Results[Earlier]->Control) == Prompt &&
               Index->Results[Earlier]->Control.HiiHandle == Statement->Control.HiiHandle)) {
        Earlier++;
      }
      if (Earlier == Index->ResultCount) {
        Index->Results[Index->ResultCount++] = Statement;
        // Returning as soon as the table is full keeps the write above inside Results.
        if (Index->ResultCount == SEARCH_RESULT_MAX) {
          return Index->ResultCount;
        }
        continue;
      }
      SETUP_STATEMENT *Old = Index->Results[Earlier];
      // With the earlier occurrence at depth 1 and this one at depth 3, this one takes its slot.
      // At equal depth the earlier stays unless its access is nonzero. A multi-line statement
      // never replaces another.
      if (Statement->Control.Type != SETUP_CONTROL_MULTI_LINE &&
          (GetControlAccess(&Old->Control) != 0 ||
           DepthOfStatement(Index, Old) < DepthOfStatement(Index, Statement))) {
        Index->Results[Earlier] = Statement;  // the deeper or the usable occurrence
      }
    }
  }
  return Index->ResultCount;
}

// With page 12 under 9 and 9 under tab page 5, Pages receives 12, 9, 5 and the count is 3. Parent
// 0 ends the walk.
UINT32 GetSearchPath(const SEARCH_INDEX *Index, UINT16 PageIndex, UINT16 *Pages) {
  UINT32 Count = 0;
  UINT32 Page = PageIndex;
  while (Count < SEARCH_PATH_MAX && Page != 0 && Page < Index->PageCount &&
         Index->Pages[Page].Index != SEARCH_PAGE_UNMARKED) {
    Pages[Count++] = (UINT16)Page;
    Page = Index->Pages[Page].Parent;
  }
  return Count;
}

VOID EnterSearchPage(SEARCH_PAGE_STATE *State) {
  if (gHostPageList == NULL) {
    return;
  }
  // A second call while 9999 is already set must not overwrite SavedPage, or the page to return to
  // would be lost.
  if (gHostPageList->CurrentPage != SEARCH_CURRENT_PAGE) {
    State->SavedPage = gHostPageList->CurrentPage;
  }
  gHostPageList->CurrentPage = SEARCH_CURRENT_PAGE;
}

VOID LeaveSearchPage(SEARCH_PAGE_STATE *State, INT32 Page) {
  if (gHostPageList == NULL) {
    return;
  }
  // Page 0 means going back to where the search was opened, as saved by EnterSearchPage.
  gHostPageList->CurrentPage = Page != 0 ? Page : State->SavedPage;
  gHostPageList->RebuildView = 1;
}

VOID RestoreSearchPage(SEARCH_PAGE_STATE *State) {
  // After LeaveSearchPage has set another page this does nothing, so a later restore does not undo
  // the chosen target.
  if (gHostPageList != NULL && gHostPageList->CurrentPage == SEARCH_CURRENT_PAGE) {
    gHostPageList->CurrentPage = State->SavedPage;
  }
}

}  // namespace setup_gui
