// The engine's statements stand for its controls here: a page's control list is its
// statement frame, a control's data pointer is its IFR pointer (copies share it), and its
// class byte and flag word are the statement bytes of setup_page_factory.h.
//
// Keys of class-1 statements are remembered per statement (by data pointer) when it is
// first copied, so each keeps its own home key. A copy on the favorites page is traced
// back to its key through its home page, never by counting copies, so a key that made no
// copies does not shift the others.
#include "front_end/favorites.h"

#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/page_builder.h"
#include "front_end/page_features.h"
#include "front_end/page_view.h"
#include "front_end/session.h"
#include "front_end/statement_flags.h"
#include "front_end/value_popups.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/setup_settings.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/own_strings.h"
#include "toolkit/window.h"

namespace setup_gui {

extern SETUP_SETTINGS *&gSettings;

namespace {

// The link table is one allocation of fixed size, so its capacity follows from the byte count and
// changes with the size of FAVORITE_LINK.
constexpr UINTN LINK_CAPACITY = FAVORITE_LINK_TABLE_BYTES / sizeof(FAVORITE_LINK);

constexpr UINTN REMEMBERED_CAPACITY = SETUP_REMEMBERED_KEY_CAPACITY;

// These names are references into gFrontEndState. Assigning to one writes the shared front-end
// state, and this file keeps no copy of its own.
FAVORITE_LINK *&mLinks = gFrontEndState.FavoriteLinks;
UINTN &mLinkCount = gFrontEndState.FavoriteLinkCount;
REMEMBERED_KEY (&mRemembered)[REMEMBERED_CAPACITY] = gFrontEndState.RememberedKeys;
UINTN &mRememberedCount = gFrontEndState.RememberedKeyCount;
// Index on the favorites page where copies and warnings begin; rows below it belong to the page
// itself. A fill sets it to the statement count, and the removal loops use it as their lower
// bound.
UINT32 &mFirstCopyPosition = gFrontEndState.FirstCopyPosition;
BOOLEAN &mFilled = gFrontEndState.FavoritesFilled;  // the favorites page holds the copies of a fill
// One string and one IFR record serve all the warning rows. A warning is recognized by its pointer
// to this record, and the key it stands for is kept in the row.
EFI_STRING_ID &mMissingTextId = gFrontEndState.MissingTextId;
UINT8 *&mMissingIfr = gFrontEndState.MissingIfr;

// The callers mask these with 0x7FFF to get the local string id: 0xF80C5 becomes 0x00C5 and
// 0xF80C4 becomes 0x00C4.
constexpr UINT32 FAVORITES_FULL_TEXT = 0xF80C5, FAVORITES_FULL_TITLE = 0xF80C4;
constexpr UINT64 FAVORITES_SHOW_ADVANCED_COMMAND = 0xA2000100;  // the easy-mode page's switch

// Element 0 of the offset table holds the number of pages. Without a table the count is 0, so the
// page loops simply do nothing.
UINT32 PageCount() { return gHostPageOffsets != NULL ? gHostPageOffsets[0] : 0; }

UINT16 PageIdOf(UINT32 PageIndex) {
  const SETUP_PAGE_RECORD *Record = GetPageRecord(PageIndex);
  return Record != NULL ? Record->PageId : 0;
}

// The first page with the id wins. *PageIndex is written only on TRUE, so a caller must not read
// it after FALSE.
BOOLEAN FindPage(UINT16 PageId, UINT32 *PageIndex) {
  for (UINT32 i = 0; i < PageCount(); i++) {
    if (PageIdOf(i) == PageId) {
      *PageIndex = i;
      return TRUE;
    }
  }
  return FALSE;
}

// The frame is looked up anew at each call. *PageIndex is set as soon as the page is found, even
// when the page then has no frame.
SETUP_STATEMENT_FRAME *FavoritesFrame(UINT32 *PageIndex) {
  UINT32 Index;
  if (!FindPage(SETUP_FAVORITES_PAGE_ID, &Index)) {
    return NULL;
  }
  if (PageIndex != NULL) {
    *PageIndex = Index;
  }
  return GetPageStatementFrame((INT32)Index);
}

UINT16 PromptOf(const SETUP_STATEMENT *Statement) { return GetControlPromptId(&Statement->Control); }

// The match is by IFR pointer, which a copy shares with its source, so a copy finds the entry made
// for the original.
const REMEMBERED_KEY *RememberedOf(const SETUP_STATEMENT *Statement) {
  for (UINTN i = 0; i < mRememberedCount; i++) {
    if (mRemembered[i].Data == Statement->Control.Ifr) {
      return &mRemembered[i];
    }
  }
  return NULL;
}

// The key of a statement on a page: the remembered one for class 1 when there is one.
UINT32 KeyOf(const SETUP_STATEMENT *Statement, UINT16 PageId) {
  if (StatementClass(Statement) == FAVORITE_CLASS_REMEMBERED) {
    const REMEMBERED_KEY *Remembered = RememberedOf(Statement);
    if (Remembered != NULL) {
      return Remembered->Key;
    }
  }
  // The page id fills the upper half and the prompt id the lower: page id 0x0012 with prompt
  // 0x0345 gives 0x00120345. CollectControls takes the key apart the same way.
  return (UINT32)PageId << 16 | PromptOf(Statement);
}

// A copy carries its home page index in its flag word, because its PageIndex names the favorites
// page. A zero field means that no home is stored, and the statement's own page is used.
UINT32 HomePageOf(const SETUP_STATEMENT *Statement) {
  UINT32 Home = (StatementFlags(Statement) & SETUP_STATEMENT_HOME_MASK) >> SETUP_STATEMENT_HOME_SHIFT;
  return Home != 0 ? Home : Statement->Control.PageIndex;
}

BOOLEAN IsReference(const SETUP_STATEMENT *Statement) {
  return Statement->Control.Type == SETUP_CONTROL_SUBMENU;
}

// The kind of the page a reference leads to; 0 without one.
UINT16 TargetKind(const SETUP_STATEMENT *Statement) {
  if (gControlOps == NULL || gControlOps->EngineGetControlTarget == NULL) {
    return 0;
  }
  const SETUP_PAGE_OBJECT *Target =
      (const SETUP_PAGE_OBJECT *)gControlOps->EngineGetControlTarget(&Statement->Control);
  return Target != NULL ? Target->Kind : 0;
}

// The IFR pointer alone is not compared: the package handle has to agree as well before two
// statements count as one question.
BOOLEAN SameQuestion(const SETUP_STATEMENT *A, const SETUP_STATEMENT *B) {
  return A->Control.HiiHandle == B->Control.HiiHandle && A->Control.Ifr == B->Control.Ifr;
}

// The page a link record relates to Page for the question; FALSE without one.
BOOLEAN LinkedPage(UINT16 PromptId, UINT32 Page, EFI_HII_HANDLE Handle, UINT32 *Other) {
  for (UINTN i = 0; i < mLinkCount; i++) {
    const FAVORITE_LINK &Link = mLinks[i];
    if (Link.PromptId != PromptId || Link.HiiHandle != Handle) {
      continue;
    }
    // A link works in both directions: whichever of its two pages is given, the other one is
    // returned. The first matching record decides.
    if (Link.PageA == Page || Link.PageB == Page) {
      *Other = Link.PageA == Page ? Link.PageB : Link.PageA;
      return TRUE;
    }
  }
  return FALSE;
}

// The linked page's key of the statement's question; 0 without a link.
UINT32 LinkedKey(const SETUP_STATEMENT *Statement, UINT32 Page) {
  UINT32 Other;
  if (!LinkedPage(PromptOf(Statement), Page, Statement->Control.HiiHandle, &Other)) {
    return 0;
  }
  return (UINT32)PageIdOf(Other) << 16 | PromptOf(Statement);
}

// Any result other than success counts as not listed, including EFI_NOT_READY when there are no
// settings yet.
BOOLEAN Listed(UINT32 Key) { return Key != 0 && FavoriteListOp(FavoriteFind, Key) == EFI_SUCCESS; }

// The first run of statements of Key's page whose prompt matches the key (at most 16).
UINT32 CollectControls(UINT32 Key, SETUP_STATEMENT **Out, UINT32 *PageIndex) {
  UINT32 Count = 0;
  // The search goes on to a further page with the same id only while nothing has been collected,
  // so all the results come from a single page.
  for (UINT32 p = 0; p < PageCount() && Count == 0; p++) {
    if (PageIdOf(p) != Key >> 16) {
      continue;
    }
    SETUP_STATEMENT_FRAME *Frame = GetPageStatementFrame((INT32)p);
    for (UINT32 i = 0; Frame != NULL && Frame->Statements != NULL && i < Frame->StatementCount; i++) {
      SETUP_STATEMENT *Statement = Frame->Statements[i];
      // Bit 15 of the prompt id is left out of the comparison, so prompts 0x8123 and 0x0123 both
      // match a key ending in 0x0123.
      if ((PromptOf(Statement) & 0x7FFF) != (Key & 0x7FFF)) {
        if (Count != 0) {
          break;  // the run is over
        }
        continue;
      }
      // Everything from the position shift upwards is cleared before the row index goes in.
      // Without that, the bits of an earlier position would mix with the new one.
      UINT32 Flags = StatementFlags(Statement) & ((1u << SETUP_STATEMENT_POSITION_SHIFT) - 1);
      SetStatementFlags(Statement, Flags | i << SETUP_STATEMENT_POSITION_SHIFT);
      Out[Count++] = Statement;
      *PageIndex = p;
      // The caller's array has room for FAVORITE_COLLECT_MAX pointers, so a longer run is cut
      // here. The nonzero count then ends the page loop too.
      if (Count == FAVORITE_COLLECT_MAX) {
        break;
      }
    }
  }
  return Count;
}

// Sets or clears the mark of the question's statements on the linked page.
VOID MarkLinked(const SETUP_STATEMENT *Statement, UINT32 Page, BOOLEAN Mark) {
  UINT32 Other;
  if (!LinkedPage(PromptOf(Statement), Page, Statement->Control.HiiHandle, &Other)) {
    return;
  }
  SETUP_STATEMENT_FRAME *Frame = GetPageStatementFrame((INT32)Other);
  for (UINT32 i = 0; Frame != NULL && Frame->Statements != NULL && i < Frame->StatementCount; i++) {
    SETUP_STATEMENT *Linked = Frame->Statements[i];
    // A link record holds only prompt and package, so these two select the statements. Several
    // rows of the linked page can match, and each of them is changed.
    if (PromptOf(Linked) == PromptOf(Statement) && Linked->Control.HiiHandle == Statement->Control.HiiHandle) {
      UINT32 Flags = StatementFlags(Linked);
      SetStatementFlags(Linked, Mark ? Flags | SETUP_STATEMENT_FLAG_MARK : Flags & ~SETUP_STATEMENT_FLAG_MARK);
    }
  }
}

// Changes to rows or marks only set this request; the view is not rebuilt here. Without a page
// list there is nothing to request.
VOID SetChanged() {
  if (gHostPageList != NULL) {
    gHostPageList->RebuildView = 1;
  }
}

// Writes the prompt and help texts into the copy's package under the same string ids, language by
// language. Id 0 means no text and is skipped, and a language without the string is left alone.
VOID CopyTexts(const REMEMBERED_KEY *Remembered, const SETUP_STATEMENT *Copy) {
  if (gHostServices == NULL || gHostServices->HostGetString == NULL || gHostServices->HostSetString == NULL) {
    return;
  }
  const UINT16 Ids[] = {Remembered->StringId, Remembered->SecondStringId};
  for (INT32 l = 0; l < LanguageCount(); l++) {
    for (UINT16 Id : Ids) {
      if (Id == 0) {
        continue;
      }
      const CHAR8 *Language = GetLanguageCode(l);
      CHAR16 *Text = gHostServices->HostGetString(Remembered->HiiHandle, Id, Language);
      if (Text != NULL) {
        gHostServices->HostSetString(Copy->Control.HiiHandle, Id, Language, Text);
        // The string returned by HostGetString belongs to this function and is released once it
        // has been set.
        FreePool(Text);
      }
    }
  }
}

SETUP_PAGE_OPS *PageOps() { return (SETUP_PAGE_OPS *)gHostPageOps; }

// Makes one row of the favorites page from a source statement. The key is remembered before the
// row is added, so a full table fails without leaving a row behind; home page, class, flags and
// texts are set once the engine has returned the copy.
EFI_STATUS AddFavoriteCopy(SETUP_STATEMENT_FRAME *Favorites, UINT32 FavoritesPage, SETUP_STATEMENT *Source,
                           UINT32 Flags) {
  if (IsReference(Source)) {
    UINT16 Kind = TargetKind(Source);
    if (Kind == FAVORITE_TARGET_KIND_NOT_COPIED) {
      // Skipping such a reference counts as success, so that AddFavorite goes on with the
      // remaining statements of the run.
      return EFI_SUCCESS;
    }
    if (Kind == FAVORITE_TARGET_KIND_OWN) {
      // The kind is noted on the source and passed to the copy further down. HookMarkFavorites
      // later uses it to point such references at the page being marked.
      Source->LinkKind = FAVORITE_TARGET_KIND_OWN;
    }
  }
  const BOOLEAN Remembers = StatementClass(Source) == FAVORITE_CLASS_REMEMBERED;
  if (Remembers && RememberedOf(Source) == NULL) {
    if (mRememberedCount == REMEMBERED_CAPACITY) {
      DEBUG((DEBUG_ERROR, "favorites: no room to remember the key of prompt %04x\n", PromptOf(Source)));
      return EFI_OUT_OF_RESOURCES;
    }
    REMEMBERED_KEY &Entry = mRemembered[mRememberedCount++];
    Entry.Data = Source->Control.Ifr;
    // The key is built from the home page, not from the page the source stands on, so it stays the
    // same when the source is itself a copy.
    Entry.Key = (UINT32)PageIdOf(HomePageOf(Source)) << 16 | PromptOf(Source);
    Entry.StringId = PromptOf(Source);
    Entry.SecondStringId = Source->Control.HelpId;
    Entry.HiiHandle = Source->Control.HiiHandle;
  }
  if (PageOps() == NULL || PageOps()->AddStatement == NULL) {
    return EFI_UNSUPPORTED;
  }
  SETUP_STATEMENT *Copy = (SETUP_STATEMENT *)PageOps()->AddStatement(Favorites, &Source->Control);
  if (Copy == NULL) {
    DEBUG((DEBUG_ERROR, "favorites: the engine refused a copy of prompt %04x\n", PromptOf(Source)));
    return EFI_OUT_OF_RESOURCES;
  }
  const UINT32 Home = HomePageOf(Source);
  // The copy now belongs to the favorites page. Its origin survives only in the home bits set
  // below, which HomePageOf and HookFindFavoriteHomePage read back.
  Copy->Control.PageIndex = (UINT16)FavoritesPage;
  ((UINT8 *)Copy)[SETUP_STATEMENT_CLASS_BYTE] = StatementClass(Source);
  SetStatementFlags(Copy, (Home << SETUP_STATEMENT_HOME_SHIFT & SETUP_STATEMENT_HOME_MASK) | Flags);
  // The copy's flag word is replaced as a whole, while the source keeps its other flags and only
  // gains these.
  AddStatementFlags(Source, Flags);
  if (IsReference(Source)) {
    Copy->LinkKind = Source->LinkKind;
    // A reference that leads to its own page has to do the same after copying, so the copy's
    // target becomes the favorites page.
    if (Source->Control.TargetPage == Source->Control.PageIndex) {
      Copy->Control.TargetPage = (UINT16)FavoritesPage;
    }
  }
  if ((Flags & SETUP_STATEMENT_FLAG_COPY) != 0) {
    AddFavoriteLink(PromptOf(Source), Home, FavoritesPage, Source->Control.HiiHandle);
  }
  if (Remembers) {
    CopyTexts(RememberedOf(Source), Copy);
  }
  return EFI_SUCCESS;
}

BOOLEAN IsMissingText(const SETUP_STATEMENT *Statement) {
  // The NULL test matters: before the record exists, a statement without an IFR pointer would
  // otherwise pass for a warning.
  return mMissingIfr != NULL && Statement->Control.Ifr == mMissingIfr;
}

// Adds a warning row for a key whose question was not found. The string and the record are made at
// the first need and then reused. The result is EFI_NOT_FOUND even when the row was added, since
// the question is still absent.
EFI_STATUS AddMissingText(SETUP_STATEMENT_FRAME *Favorites, UINT32 FavoritesPage, UINT32 Key) {
  if (mMissingIfr == NULL && gHostServices != NULL && gHostServices->HostNewString != NULL &&
      gHostHiiHandle != NULL) {
    mMissingTextId = gHostServices->HostNewString(*gHostHiiHandle, FAVORITE_MISSING_TEXT);
    mMissingIfr = AppendIfrRecord(IFR_TEXT_OP, 8);
    if (mMissingIfr != NULL) {
      // The prompt id of an IFR text statement follows its two-byte opcode header. The record has
      // no guaranteed alignment, hence the unaligned write.
      WriteUnaligned16(mMissingIfr + 2, mMissingTextId);
    }
  }
  if (mMissingIfr == NULL || PageOps() == NULL || PageOps()->AddStatement == NULL) {
    DEBUG((DEBUG_ERROR, "favorites: no warning text for the missing key %08x\n", Key));
    return EFI_NOT_FOUND;
  }
  SETUP_CONTROL_RECORD Control;
  ZeroMem(&Control, sizeof(Control));
  Control.HiiHandle = *gHostHiiHandle;
  Control.Type = SETUP_CONTROL_TEXT;
  Control.PageIndex = (UINT16)FavoritesPage;
  Control.Flags = 1;
  Control.Ifr = mMissingIfr;
  // FavoriteKeyAt and ToggleFavorite read the key back from here. The shared IFR record could not
  // tell two warnings apart.
  Control.SubtypeArgument = Key;  // which favorite the warning stands for
  PageOps()->AddStatement(Favorites, &Control);
  return EFI_NOT_FOUND;
}

// The favorite a statement of the favorites page stands for; 0 for none.
UINT32 FavoriteKeyAt(const SETUP_STATEMENT *Statement) {
  if (IsMissingText(Statement)) {
    return (UINT32)Statement->Control.SubtypeArgument;
  }
  UINT32 Key = KeyOf(Statement, PageIdOf(HomePageOf(Statement)));
  if (!Listed(Key)) {
    // The favorite may have been listed from the other page of a link, so that page's key is tried
    // before the row is given up.
    Key = LinkedKey(Statement, HomePageOf(Statement));
  }
  return Listed(Key) ? Key : 0;
}

// Removes the copies and warnings at and after the first copy position.
VOID RemoveCopies(SETUP_STATEMENT_FRAME *Favorites) {
  if (gControlOps == NULL || gControlOps->EngineRemoveControl == NULL) {
    return;
  }
  // Rows go from the end, so those before the first copy keep their indexes. The loop relies on
  // each successful removal lowering StatementCount; an error ends it.
  while (Favorites->StatementCount > mFirstCopyPosition && Favorites->Statements != NULL) {
    if (EFI_ERROR(gControlOps->EngineRemoveControl(Favorites, Favorites->StatementCount - 1))) {
      DEBUG((DEBUG_ERROR, "favorites: the engine kept a copy on the favorites page\n"));
      return;
    }
  }
}

}  // namespace

VOID AddFavoriteLink(UINT16 PromptId, UINT32 PageA, UINT32 PageB, EFI_HII_HANDLE HiiHandle) {
  for (UINTN i = 0; i < mLinkCount; i++) {
    const FAVORITE_LINK &Link = mLinks[i];
    // Only an identical record is a duplicate. The page order counts here, although LinkedPage
    // reads a link from either side.
    if (Link.PromptId == PromptId && Link.PageA == PageA && Link.PageB == PageB && Link.HiiHandle == HiiHandle) {
      return;
    }
  }
  if (mLinks == NULL) {
    mLinks = (FAVORITE_LINK *)AllocateZeroPool(FAVORITE_LINK_TABLE_BYTES);
  }
  // A failed allocation and a full table end the same way: the link is dropped and logged, and the
  // caller is not told.
  if (mLinks == NULL || mLinkCount == LINK_CAPACITY) {
    DEBUG((DEBUG_ERROR, "favorites: the link table is full, prompt %04x not linked\n", PromptId));
    return;
  }
  mLinks[mLinkCount++] = {PromptId, (UINT16)PageA, (UINT16)PageB, 0, HiiHandle};
}

UINTN GetFavoriteLinkCount() { return mLinkCount; }

// The result depends on Op: a status for find, add and remove, the number of keys for count, and
// the key itself for get, where Key is an index. The list is packed from the front and a 0 ends
// it, unless every slot is in use.
UINT64 FavoriteListOp(UINT32 Op, UINT32 Key) {
  if (gSettings == NULL) {
    return EFI_NOT_READY;
  }
  UINT32 *List = gSettings->Favorites;
  UINT32 Count = 0;
  while (Count < SETUP_FAVORITE_KEYS && List[Count] != 0) {
    Count++;
  }
  UINT32 Index = 0;
  while (Index < Count && List[Index] != Key) {
    Index++;
  }
  const BOOLEAN Present = Key != 0 && Index < Count;
  switch (Op) {
    case FavoriteFind:
      return Present ? EFI_SUCCESS : EFI_NOT_FOUND;
    case FavoriteAdd:
      if (Key == 0) {
        return EFI_INVALID_PARAMETER;  // a 0 would end the list
      }
      if (Present) {
        return EFI_ACCESS_DENIED;
      }
      if (Count == SETUP_FAVORITE_KEYS) {
        return EFI_VOLUME_FULL;
      }
      List[Count] = Key;
      return EFI_SUCCESS;
    case FavoriteRemove:
      if (!Present) {
        return EFI_INVALID_PARAMETER;
      }
      // Closes the gap so that no 0 appears in the middle: {A, B, C, 0} without B becomes {A, C,
      // 0, 0}. The ranges overlap, which CopyMem allows. For the last slot nothing is moved, and
      // clearing it is enough.
      CopyMem(&List[Index], &List[Index + 1], (SETUP_FAVORITE_KEYS - 1 - Index) * sizeof(UINT32));
      List[SETUP_FAVORITE_KEYS - 1] = 0;
      return EFI_SUCCESS;
    case FavoriteCount:
      return Count;
    case FavoriteGet:
      return Key < SETUP_FAVORITE_KEYS ? List[Key] : EFI_INVALID_PARAMETER;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

// Refuses statements of the refused class and certain references. With a link kind set, the kind
// of the target page decides; without one, a reference to the favorites page itself is refused.
// ToggleFavorite tests for exactly EFI_ABORTED.
EFI_STATUS CheckFavoriteCandidate(const SETUP_STATEMENT *Statement) {
  if (Statement == NULL || StatementClass(Statement) == FAVORITE_CLASS_REFUSED) {
    return EFI_ABORTED;
  }
  if (IsReference(Statement)) {
    if (Statement->LinkKind != 0 && TargetKind(Statement) == FAVORITE_TARGET_KIND_PAGE) {
      return EFI_ABORTED;
    }
    UINT32 FavoritesPage;
    if (Statement->LinkKind == 0 && FindPage(SETUP_FAVORITES_PAGE_ID, &FavoritesPage) &&
        Statement->Control.TargetPage == FavoritesPage) {
      return EFI_ABORTED;
    }
  }
  return EFI_SUCCESS;
}

// Places the copies of one key on the page without touching the key list, so it serves both a new
// favorite and a refill from the stored list. Favorites must be the current frame of the favorites
// page.
EFI_STATUS AddFavorite(SETUP_STATEMENT_FRAME *Favorites, UINT32 Key) {
  UINT32 FavoritesPage;
  if (Favorites == NULL || FavoritesFrame(&FavoritesPage) != Favorites) {
    return EFI_INVALID_PARAMETER;
  }
  SETUP_STATEMENT *Controls[FAVORITE_COLLECT_MAX];
  UINT32 Home = 0;
  UINT32 Count = CollectControls(Key, Controls, &Home);
  if (Count == 0) {
    // The key stays listed although its question was not found. The warning row gives the user
    // something to select and remove.
    AddMissingText(Favorites, FavoritesPage, Key);
    if (gRootWindow != NULL) {
      SendMessage(gRootWindow, GUI_MSG_ROOT_SET_NOTICE, 1, 0);
    }
    return EFI_NOT_FOUND;
  }
  for (UINT32 i = 0; i < Count; i++) {
    EFI_STATUS Status = AddFavoriteCopy(Favorites, FavoritesPage, Controls[i], SETUP_STATEMENT_FLAG_MARK);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "favorites: copying key %08x failed: %r\n", Key, Status));
      return Status;
    }
    MarkLinked(Controls[i], Home, TRUE);
  }
  return EFI_SUCCESS;
}

// Takes away the rows and marks of a key but leaves the key list to the caller. EFI_NOT_FOUND
// means that the question itself no longer turns up, and nothing was changed.
EFI_STATUS RemoveFavorite(SETUP_STATEMENT_FRAME *Favorites, UINT32 Key) {
  if (Favorites == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  SETUP_STATEMENT *Controls[FAVORITE_COLLECT_MAX];
  UINT32 Home = 0;
  UINT32 Count = CollectControls(Key, Controls, &Home);
  if (Count == 0) {
    return EFI_NOT_FOUND;
  }
  for (UINT32 c = 0; c < Count; c++) {
    // Searching down to the first copy position protects the page's own rows. One row is removed
    // per collected statement; i is the index plus one, so the unsigned count can end at 0.
    for (UINT32 i = Favorites->StatementCount; i > mFirstCopyPosition && Favorites->Statements != NULL; i--) {
      if (SameQuestion(Favorites->Statements[i - 1], Controls[c]) && gControlOps != NULL &&
          gControlOps->EngineRemoveControl != NULL) {
        gControlOps->EngineRemoveControl(Favorites, i - 1);
        break;
      }
    }
    SetStatementFlags(Controls[c], StatementFlags(Controls[c]) & ~SETUP_STATEMENT_FLAG_MARK);
    MarkLinked(Controls[c], Home, FALSE);
  }
  return EFI_SUCCESS;
}

// Turns the page index of a favorites row back into that of its home page, in place. Statement
// need not be the row itself: any record of the same question that carries the favorites page
// index is resolved. Others stay as they are.
VOID EFIAPI HookFindFavoriteHomePage(SETUP_STATEMENT *Statement) {
  UINT32 FavoritesPage;
  SETUP_STATEMENT_FRAME *Favorites = FavoritesFrame(&FavoritesPage);
  if (Statement == NULL || Favorites == NULL || Favorites->Statements == NULL ||
      Statement->Control.PageIndex != FavoritesPage) {
    return;
  }
  for (UINT32 i = 0; i < Favorites->StatementCount; i++) {
    const SETUP_STATEMENT *Copy = Favorites->Statements[i];
    if ((StatementFlags(Copy) & SETUP_STATEMENT_HOME_MASK) != 0 && SameQuestion(Copy, Statement)) {
      Statement->Control.PageIndex =
          (UINT16)((StatementFlags(Copy) & SETUP_STATEMENT_HOME_MASK) >> SETUP_STATEMENT_HOME_SHIFT);
      return;
    }
  }
}

VOID EFIAPI HookClearFavoritesPage() {
  SETUP_STATEMENT_FRAME *Favorites = FavoritesFrame(NULL);
  if (Favorites == NULL) {
    return;
  }
  UINT64 Count = FavoriteListOp(FavoriteCount, 0);
  // The copies go before mFirstCopyPosition is reset below, because RemoveFavorite uses it as its
  // limit. The key list is only read, so a later fill can bring the rows back.
  for (UINT32 i = 0; i < SETUP_FAVORITE_KEYS && i < Count; i++) {
    RemoveFavorite(Favorites, (UINT32)FavoriteListOp(FavoriteGet, i));
  }
  // Warnings have no question to collect, so RemoveFavorite does not reach them and they are
  // removed separately. Going backwards keeps the indexes still to be visited valid.
  for (UINT32 i = Favorites->StatementCount; i > 0 && Favorites->Statements != NULL; i--) {
    if (IsMissingText(Favorites->Statements[i - 1]) && gControlOps != NULL &&
        gControlOps->EngineRemoveControl != NULL) {
      gControlOps->EngineRemoveControl(Favorites, i - 1);
    }
  }
  Favorites->FocusedRow = -1;
  mFirstCopyPosition = 0;
  mFilled = FALSE;
  SetChanged();
}

// Has two uses: with a page object it marks the statements of that page that are favorites; with
// NULL it fills the favorites page from the key list. A page object that is not in the list marks
// nothing and still gives success.
EFI_STATUS EFIAPI HookMarkFavorites(VOID *Page) {
  UINT32 FavoritesPage;
  SETUP_STATEMENT_FRAME *Favorites = FavoritesFrame(&FavoritesPage);
  if (Page != NULL) {
    UINT32 PageIndex = 0;
    while (PageIndex < PageCount() && gHostPageList != NULL && PageIndex < gHostPageList->PageCount &&
           gHostPageList->PageObjects[PageIndex] != Page) {
      PageIndex++;
    }
    SETUP_STATEMENT_FRAME *Frame = gHostPageList != NULL && PageIndex < gHostPageList->PageCount
                                       ? GetPageStatementFrame((INT32)PageIndex)
                                       : NULL;
    for (UINT32 i = 0; Frame != NULL && Frame->Statements != NULL && i < Frame->StatementCount; i++) {
      SETUP_STATEMENT *Statement = Frame->Statements[i];
      // The favorites page is left out because its copies receive their marks when they are made.
      // Elsewhere a listed key of either linked page is enough for a mark.
      if (Frame != Favorites &&
          (Listed(KeyOf(Statement, PageIdOf(PageIndex))) || Listed(LinkedKey(Statement, PageIndex)))) {
        AddStatementFlags(Statement, SETUP_STATEMENT_FLAG_MARK);
      }
      if (IsReference(Statement) && Statement->LinkKind == FAVORITE_TARGET_KIND_OWN) {
        Statement->Control.TargetPage = (UINT16)PageIndex;
      }
    }
  } else {
    if (Favorites == NULL) {
      return EFI_NOT_FOUND;
    }
    // A refill replaces the copies of the last one, so nothing is listed twice.
    if (mFilled) {
      RemoveCopies(Favorites);
    }
    // Must be taken after the old copies are gone and before new ones arrive. With three rows of
    // the page's own it becomes 3, and the first copy lands at index 3.
    mFirstCopyPosition = Favorites->StatementCount;
    mFilled = TRUE;
    UINT64 Count = FavoriteListOp(FavoriteCount, 0);
    for (UINT32 i = 0; i < SETUP_FAVORITE_KEYS && i < Count; i++) {
      // The status is ignored on purpose of the loop: one key that cannot be copied must not keep
      // the following favorites off the page.
      AddFavorite(Favorites, (UINT32)FavoriteListOp(FavoriteGet, i));
    }
  }
  SetChanged();
  return EFI_SUCCESS;
}

// Position matters only on the favorites page. A row at or after the first copy is removed by the
// key it stands for; any other statement is switched on or off by its key on the current page.
EFI_STATUS ToggleFavorite(SETUP_STATEMENT *Statement, UINT32 Position) {
  UINT32 FavoritesPage;
  SETUP_STATEMENT_FRAME *Favorites = FavoritesFrame(&FavoritesPage);
  if (Statement == NULL || CheckFavoriteCandidate(Statement) == EFI_ABORTED || Favorites == NULL ||
      gHostPageList == NULL || gHostPageList->CurrentPage < 0 ||
      (UINT32)gHostPageList->CurrentPage >= PageCount()) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT32 Current = (UINT32)gHostPageList->CurrentPage;
  UINT32 Key;
  EFI_STATUS Status;
  if (Current == FavoritesPage && Position >= mFirstCopyPosition) {
    Key = Position < Favorites->StatementCount && Favorites->Statements != NULL
              ? FavoriteKeyAt(Favorites->Statements[Position])
              : 0;
    if (Key == 0 || FavoriteListOp(FavoriteRemove, Key) != EFI_SUCCESS) {
      DEBUG((DEBUG_ERROR, "favorites: row %u of the favorites page is no favorite\n", Position));
      return EFI_NOT_FOUND;
    }
    // Read before any removal, since afterwards Position may name another row or none.
    const BOOLEAN Missing = IsMissingText(Favorites->Statements[Position]);
    Status = RemoveFavorite(Favorites, Key);
    if (Missing && Status == EFI_NOT_FOUND) {
      Status = EFI_SUCCESS;  // a question that is gone has no copies to remove
    }
    // The warning of a missing question goes with its key.
    for (UINT32 i = Favorites->StatementCount; i > mFirstCopyPosition; i--) {
      const SETUP_STATEMENT *Row = Favorites->Statements[i - 1];
      if (IsMissingText(Row) && (UINT32)Row->Control.SubtypeArgument == Key && gControlOps != NULL &&
          gControlOps->EngineRemoveControl != NULL) {
        gControlOps->EngineRemoveControl(Favorites, i - 1);
      }
    }
  } else {
    Key = KeyOf(Statement, PageIdOf(Current));
    if (!Listed(Key)) {
      UINT32 Linked = LinkedKey(Statement, Current);
      // When the question was listed from its linked page, that key is used. Otherwise the same
      // question would be added a second time instead of being removed.
      Key = Listed(Linked) ? Linked : Key;
    }
    if (!Listed(Key)) {
      // The key enters the list before a row is made. A full list therefore ends here with a
      // message and leaves the page unchanged.
      Status = (EFI_STATUS)FavoriteListOp(FavoriteAdd, Key);
      if (Status == EFI_VOLUME_FULL) {
        if (gShowMessageBox != NULL) {
          gShowMessageBox(GetLocalString((UINT16)(FAVORITES_FULL_TEXT & 0x7FFF)),
                          GetLocalString((UINT16)(FAVORITES_FULL_TITLE & 0x7FFF)), 1);
        }
        return EFI_VOLUME_FULL;
      }
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "favorites: adding key %08x failed: %r\n", Key, Status));
        return Status;
      }
      Status = AddFavorite(Favorites, Key);
    } else {
      FavoriteListOp(FavoriteRemove, Key);
      Status = RemoveFavorite(Favorites, Key);
    }
  }
  SetChanged();
  return Status;
}

EFI_STATUS ShowFavoritesPage(GUI_PAGE_VIEW *View, UINT32 TabIndex) {
  UINT32 FavoritesPage;
  if (View == NULL || gHostPageList == NULL || FavoritesFrame(&FavoritesPage) == NULL) {
    return EFI_NOT_FOUND;
  }
  const BOOLEAN FrameShown = gAdvancedFrame != NULL && IsWindowVisible(gAdvancedFrame);
  if (View->CurrentPage == (INT32)FavoritesPage && FrameShown) {
    return EFI_ALREADY_STARTED;
  }
  const INT32 From = View->CurrentPage >= 0 ? View->CurrentPage : gHostPageList->CurrentPage;
  // The tab is stored plus one, with 0 kept for tab 0: tab 2 is stored as 3. The last field is 1
  // when the advanced frame was not visible.
  GUI_PAGE_HISTORY_ENTRY Entry = {(UINT16)From, (UINT8)(TabIndex != 0 ? TabIndex + 1 : 0), (UINT8)(FrameShown ? 0 : 1)};
  // The history entry comes before any change of page, so a failure leaves the user on the present
  // page.
  if (!PushPageHistory(View, Entry)) {
    DEBUG((DEBUG_ERROR, "favorites: no room in the page history for page %d\n", From));
    return EFI_OUT_OF_RESOURCES;
  }
  if (!FrameShown && gRootWindow != NULL) {
    PostMessage(gRootWindow, GUI_MSG_COMMAND, FAVORITES_SHOW_ADVANCED_COMMAND, 0);
  }
  // SyncPageView receives only the view, so the new page has to be set in the page list before the
  // call.
  gHostPageList->CurrentPage = (INT32)FavoritesPage;
  SyncPageView(View);
  return EFI_SUCCESS;
}

UINT32 GetFirstCopyPosition() { return mFirstCopyPosition; }

VOID FreeFavorites() {
  if (mLinks != NULL) {
    FreePool(mLinks);
  }
  mLinks = NULL;
  // The remembered keys lie in a fixed array, so resetting their count is enough to discard them.
  // With mLinks NULL, the next link allocates a new table.
  mLinkCount = 0;
  mRememberedCount = 0;
  mFirstCopyPosition = 0;
  mFilled = FALSE;
  mMissingTextId = 0;
  // Only the pointer is dropped, the record is not freed here. The next missing key then makes a
  // new string and record.
  mMissingIfr = NULL;
}

}  // namespace setup_gui
