// The file search (gFileSearchClassId, on the file browser): every file of every volume in
// one result list (those the browser's filter accepts), walked one folder per self-posted
// step so input is served in between.
// The walk keeps its own bounded stack of listings: it never relies on a parent entry being
// first (a volume's root has none), and folders deeper than the stack are not searched.
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/clock.h"
#include "toolkit/control_common.h"
#include "toolkit/file_dialog.h"
#include "toolkit/focus.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

// Walks the browser's volumes depth first and collects matching files in a list box, driven by
// messages the window posts to itself. GUI_MSG_SEARCH_START leads to StartWalk, which builds the
// walk stack and posts the first step; WalkStep then does one piece of work and posts its
// successor until the volumes run out and Finish frees the stack. The stack, volume index and
// result count live in the search's class data, while the folder path and Browse protocol come
// from the browser's data on the same window. The result texts belong to the list's ItemData and
// must be released through FreeResults while the list still exists.
struct GUI_FILE_WALK_LEVEL {
  VOLUME_BROWSE_NODE *Listing;  // this folder's entries
  VOLUME_BROWSE_NODE *Next;     // the next entry to look at
};

// Levels[0] is a volume's root and Levels[Depth - 1] the folder being scanned. With 16 levels, the
// root and 15 nested folders below it can be open at once.
struct GUI_FILE_WALK {
  UINT32 Depth;
  CHAR16 Letter;  // of the volume being walked
  GUI_FILE_WALK_LEVEL Levels[GUI_FILE_SEARCH_MAX_DEPTH];
};

namespace {

constexpr UINT32 PUMP_INTERVAL_MS = 500;

GUI_FILE_SEARCH_DATA *SearchOf(GUI_WINDOW *W) { return (GUI_FILE_SEARCH_DATA *)GetWindowClassData(W, gFileSearchClassId); }

VOID FreeLevel(GUI_FILE_BROWSER_DATA *Data, GUI_FILE_WALK_LEVEL *Level) {
  if (Level->Listing != nullptr && Data->Browse != nullptr) Data->Browse->FreeNodeList(Data->Browse, &Level->Listing);
  // Next points into the listing just released, so both pointers are cleared together.
  Level->Listing = Level->Next = nullptr;
}

// Frees from the deepest level up: at Depth 3 it releases Levels[2], [1] and [0]. A second call
// finds Walk null and does nothing, so the start, finish and destroy paths can all call it.
VOID FreeWalk(GUI_FILE_BROWSER_DATA *Data, GUI_FILE_SEARCH_DATA *Search) {
  if (Search->Walk == nullptr) return;
  while (Search->Walk->Depth > 0) FreeLevel(Data, &Search->Walk->Levels[--Search->Walk->Depth]);
  FreePool(Search->Walk);
  Search->Walk = nullptr;
}

// Frees the texts before the list is cleared, because ItemData holds the pointers needed to free
// them.
VOID FreeResults(GUI_WINDOW *W, GUI_FILE_SEARCH_DATA *Search) {
  GUI_WINDOW *Results = FindChild(W, GUI_FILE_RESULTS_ID);
  if (Results != nullptr) {
    GUI_LIST_BOX_DATA *List = ListBoxDataOf(Results);
    for (INT32 i = 0; i < List->Count; i++) {
      if (List->ItemData[i] != 0) FreePool((VOID *)(UINTN)List->ItemData[i]);
      List->ItemData[i] = 0;
    }
    SendMessage(Results, GUI_MSG_LIST_CLEAR, 0, 0);
  }
  Search->Results = 0;
}

// Adds the files of a listing that pass the browser's filter; the result's text is its full
// path, shown from its name.
VOID AddFiles(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, GUI_FILE_SEARCH_DATA *Search, CHAR16 Letter,
              VOLUME_BROWSE_NODE *Listing) {
  GUI_WINDOW *Results = FindChild(W, GUI_FILE_RESULTS_ID);
  if (Results == nullptr) return;
  for (VOLUME_BROWSE_NODE *Entry = Listing; Entry != nullptr; Entry = Entry->Next) {
    if (Entry->IsDirectory || Entry->Path == nullptr || Entry->Name == nullptr) continue;
    // At the limit the walk still goes on through the remaining folders, but adds nothing more.
    if (Search->Results >= GUI_FILE_SEARCH_MAX_RESULTS) return;
    if (!PassesFilter(Data, Entry)) continue;
    // Each result takes a fixed 2048 bytes, so a full list of 4096 holds 8 MiB.
    CHAR16 *Full = (CHAR16 *)AllocateZeroPool(GUI_FILE_RESULT_CHARS * sizeof(CHAR16));
    if (Full == nullptr) {
      DEBUG((DEBUG_ERROR, "FileSearch: no memory for a result\n"));
      return;
    }
    UnicodeSPrint(Full, GUI_FILE_RESULT_CHARS * sizeof(CHAR16), u"%c:", Letter);
    StrnCatS(Full, GUI_FILE_RESULT_CHARS, Entry->Path, GUI_FILE_RESULT_CHARS);
    // For letter C and path "\dir\a.txt", Full is "C:\dir\a.txt" and Name points at "a.txt" inside
    // it. Without a backslash the whole text is shown.
    const CHAR16 *Name = FindLastChar(Full, u'\\');
    Name = Name != nullptr ? Name + 1 : Full;
    // Full goes along as the item's data: ChooseResult reads the path back from there and
    // FreeResults frees it.
    SendMessage4(Results, GUI_MSG_LIST_ADD, (UINT64)(UINTN)Name, 0, (UINT64)(UINTN)Full, 0);
    Search->Results++;
  }
}

// Lists Folder and pushes it; FALSE when it could not be listed.
BOOLEAN Descend(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, GUI_FILE_SEARCH_DATA *Search, VOLUME_BROWSE_NODE *Folder) {
  GUI_FILE_WALK *Walk = Search->Walk;
  if (Walk->Depth >= GUI_FILE_SEARCH_MAX_DEPTH || Data->Browse == nullptr) return FALSE;
  VOLUME_BROWSE_NODE *Listing = nullptr;
  UINTN Count = 0;
  EFI_STATUS Status = Data->Browse->ListDirectory(Data->Browse, &Folder->DevicePath, &Listing, &Count);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FileSearch: %s cannot be listed: %r\n", Folder->Path, Status));
    return FALSE;
  }
  // Shows progress: the paint handler draws FolderPath, so it follows the folder listed last.
  if (Data->FolderPath != nullptr && Folder->Path != nullptr) StringCopyN(Data->FolderPath, Folder->Path, GUI_FILE_PATH_CHARS);
  Walk->Levels[Walk->Depth++] = {Listing, Listing};
  AddFiles(W, Data, Search, Walk->Letter, Listing);
  return TRUE;
}

// Ends the walk but keeps the results for choosing. Emptying FolderPath takes the progress text
// off the window at the next paint.
VOID Finish(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, GUI_FILE_SEARCH_DATA *Search) {
  FreeWalk(Data, Search);
  if (Data->FolderPath != nullptr) Data->FolderPath[0] = 0;
  if (Data->PathOut != nullptr && Data->PathOutChars > 0) Data->PathOut[0] = 0;
  InvalidateRect(W, &Search->ResultArea, FALSE);
}

// One folder per step: the next folder of the deepest level, or up when it has none, or
// the next volume (from the last to the first) when the volume is done.
VOID WalkStep(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, GUI_FILE_SEARCH_DATA *Search) {
  GUI_FILE_WALK *Walk = Search->Walk;
  if (Walk == nullptr) return;
  if (Walk->Depth == 0) {
    // Volumes that are missing or cannot be listed are skipped within the same step, so the loop
    // ends with a root pushed or with the search finished.
    for (;;) {
      if (Search->VolumeIndex < 0) {
        Finish(W, Data, Search);
        // No further step is posted here, which is what ends the chain.
        return;
      }
      const INT32 Index = Search->VolumeIndex--;
      VOLUME_BROWSE_NODE *Volume = BrowserDriveVolume(W, Index);
      Walk->Letter = BrowserDriveLetter(W, Index);
      if (Volume != nullptr && Descend(W, Data, Search, Volume)) break;
    }
  } else {
    GUI_FILE_WALK_LEVEL *Level = &Walk->Levels[Walk->Depth - 1];
    VOLUME_BROWSE_NODE *Folder = Level->Next;
    while (Folder != nullptr && (!Folder->IsDirectory || IsDotEntry(Folder))) Folder = Folder->Next;
    if (Folder == nullptr) {
      FreeLevel(Data, Level);
      Walk->Depth--;
    } else {
      // Advance before descending, so that the scan resumes at the next sibling whether or not
      // Folder could be listed. Folder's own listing stays on the stack until its level is popped.
      Level->Next = Folder->Next;
      Descend(W, Data, Search, Folder);  // a folder too deep or unreadable is passed over
    }
  }
  InvalidateRect(W, &Search->ResultArea, FALSE);
  PostMessage(W, GUI_MSG_SEARCH_WALK_STEP, 0, 0);
}

// Restarting drops the previous walk and results first. The zeroed stack has Depth 0, which makes
// the first WalkStep open a volume.
VOID StartWalk(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, GUI_FILE_SEARCH_DATA *Search) {
  FreeWalk(Data, Search);
  FreeResults(W, Search);
  Search->Walk = (GUI_FILE_WALK *)AllocateZeroPool(sizeof(GUI_FILE_WALK));
  if (Search->Walk == nullptr) {
    DEBUG((DEBUG_ERROR, "FileSearch: no memory for the walk\n"));
    return;
  }
  // With 3 volumes the index runs 2, 1, 0 and then -1, which WalkStep takes as the end. With none
  // it starts at -1 and the first step finishes.
  Search->VolumeIndex = (INT32)Data->VolumeCount - 1;
  Search->NextPumpMs = (UINT32)GetMilliseconds() + PUMP_INTERVAL_MS;
  PostMessage(W, GUI_MSG_SEARCH_WALK_STEP, 0, 0);
}

// Turns the browser into a result view. The list is made once and found again on later calls; it
// takes the folder list's size, or half the window without one, and sits centred at the bottom
// edge: 600 wide in an 800 wide window gives X 100.
VOID PrepareView(GUI_WINDOW *W, GUI_FILE_SEARCH_DATA *Search) {
  GUI_WINDOW *Folders = FindChild(W, GUI_FILE_FOLDER_LIST_ID);
  const INT32 WinW = W->Rect.Right - W->Rect.Left, WinH = W->Rect.Bottom - W->Rect.Top;
  const INT32 ListW = Folders != nullptr ? Folders->Rect.Right - Folders->Rect.Left : WinW / 2;
  const INT32 ListH = Folders != nullptr ? Folders->Rect.Bottom - Folders->Rect.Top : WinH / 2;
  GUI_WINDOW *Results = FindChild(W, GUI_FILE_RESULTS_ID);
  if (Results == nullptr) {
    Results = CreateListBox(GUI_FILE_RESULTS_ID, W, (WinW - ListW) / 2, WinH - ListH, ListW, ListH, nullptr, 0);
    if (Results == nullptr) {
      DEBUG((DEBUG_ERROR, "FileSearch: the result list could not be made\n"));
      return;
    }
    Results->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
    if (Folders != nullptr) {
      Results->Font = Folders->Font;
      Results->StyleTag = Folders->StyleTag;
    }
    const GUI_COLOUR Row = ThemeColour(65);
    SendMessage4(Results, GUI_MSG_LIST_SET_COLOURS, 0, 0, Row, Row);
  }
  constexpr UINT32 BrowserControls[] = {GUI_FILE_FOLDER_LIST_ID, GUI_FILE_LIST_ID, GUI_FILE_DRIVE_COMBO_ID, GUI_FILE_NAME_ID};
  // The controls are hidden, not destroyed, because the browser class still owns them and the
  // folder list is measured above on every call.
  for (UINT32 Id : BrowserControls) {
    GUI_WINDOW *Child = FindChild(W, Id);
    if (Child != nullptr) ShowWindow(Child, FALSE);
  }
  // The strip above the result list, where the current folder is painted.
  Search->ResultArea = {ScaleX(8), ScaleY(16), WinW - ScaleX(8), WinH - ListH};
  Search->NextPumpMs = (UINT32)GetMilliseconds() + PUMP_INTERVAL_MS;
  SetFocus(Results);
}

// Copies the chosen path, drive letter included, into the caller's buffer and tells the parent by
// a posted message carrying this window's Id. Indexes outside the list are ignored.
VOID ChooseResult(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, INT32 Index) {
  GUI_WINDOW *Results = FindChild(W, GUI_FILE_RESULTS_ID);
  if (Results == nullptr) return;
  GUI_LIST_BOX_DATA *List = ListBoxDataOf(Results);
  if (Index < 0 || Index >= List->Count || List->ItemData[Index] == 0) return;
  const CHAR16 *Full = (const CHAR16 *)(UINTN)List->ItemData[Index];
  // A result holds up to 1024 characters; PathOut and the folder path hold what they hold.
  if (Data->PathOut != nullptr && Data->PathOutChars > 0) StringCopyN(Data->PathOut, Full, Data->PathOutChars);
  if (Data->FolderPath != nullptr) StringCopyN(Data->FolderPath, Full, GUI_FILE_PATH_CHARS);
  if (W->Parent != nullptr) PostMessage(W->Parent, GUI_MSG_CHILD_TEXT_CHANGED, W->Id, 0);
}

}  // namespace

UINT64 EFIAPI FileSearchProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = MessageWindow(Message);
  if (W == nullptr || W == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_FILE_BROWSER_DATA *Data = FileBrowserDataOf(W);
  GUI_FILE_SEARCH_DATA *Search = SearchOf(W);
  switch (Message->Message) {
    case GUI_MSG_REQUEST_TAB_ORDER:
      PrepareView(W, Search);
      return AnswerWith(Message, 0);
    case GUI_MSG_SEARCH_START:
      // Posted rather than called, so the sender gets its answer before old results are freed and
      // the walk begins.
      PostMessage(W, GUI_MSG_SEARCH_START_STEP, 0, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_SEARCH_START_STEP:
      StartWalk(W, Data, Search);
      return AnswerWith(Message, 0);
    case GUI_MSG_SEARCH_WALK_STEP:
      WalkStep(W, Data, Search);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SEL_CHANGED:
      // Selections in other lists fall through to the browser class.
      if ((UINT32)Message->Param1 == GUI_FILE_RESULTS_ID) {
        ChooseResult(W, Data, (INT32)Message->Param2);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_PAINT: {
      // The browser class paints first, so the folder path lands on top of its background.
      CallParentClass(gFileSearchClassId, Message);
      PAINT_SCOPE Paint(Message);
      if (Paint && Data->FolderPath != nullptr) {
        INT32 Size[2];
        MeasureInFont(Data->FolderPath, &Paint.Get()->Font, Size);
        const GUI_RECT &A = Search->ResultArea;
        DrawText(Paint.Get(), A.Left + ((A.Right - A.Left) - Size[0]) / 2, A.Top + ((A.Bottom - A.Top) - Size[1]) / 2,
                 Data->FolderPath);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_QUERY_DESTROY:
      // The result list goes before this window hears GUI_MSG_DESTROY: free its texts now.
      FreeWalk(Data, Search);
      FreeResults(W, Search);
      break;
    case GUI_MSG_DESTROY:
      // Only the walk is released here, since the results went in GUI_MSG_QUERY_DESTROY. Passing
      // the message on lets the browser class do its own cleanup.
      FreeWalk(Data, Search);
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

}  // namespace setup_gui
