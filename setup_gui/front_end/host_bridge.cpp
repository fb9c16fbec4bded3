/*
 * Binds the setup screens to the engine behind them: it fetches the engine's tables and values
 * into shared globals, passes requests to its callback and brings the root window up to date with
 * its pages. The globals are references into one state record, so code using either name sees the
 * same storage. Table imports go through gHostServices, which has to be set before
 * ImportHostBindings or a refresh, and ForgetHostBindings clears it along with the tables.
 * RefreshFromHost repeats only the page and control imports; the handles, language data and flags
 * stay as ImportHostBindings left them. The string and language helpers at the end work on those
 * bindings and return early when the one they depend on is absent.
 */
#include "front_end/host_bridge.h"

#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_message.h"
#include "toolkit/gui_seams.h"
#include "toolkit/message.h"
#include "toolkit/window.h"
#include "uefi/system_table.h"
#include "front_end/front_end_state.h"

namespace setup_gui {

// References bound to fields of gFrontEndState, not copies: an assignment through one of these
// names changes the record itself.
SETUP_HOST_CALLBACK &gHostCallback = gFrontEndState.HostCallback;
BOOLEAN &gSettingsMirrorEnabled = gFrontEndState.SettingsMirrorEnabled;

COMPANION_HOOK_PROTOCOL *&gCompanionHook = gFrontEndState.CompanionHook;
SETUP_CONTROL_OPS *&gControlOps = gFrontEndState.ControlOps;
EFI_HII_HANDLE *&gHostHiiHandle = gFrontEndState.HostHiiHandle;
EFI_HII_HANDLE *&gHostHiiHandle2 = gFrontEndState.HostHiiHandle2;
UINTN *&gHostLanguageCount = gFrontEndState.HostLanguageCount;
SETUP_LANGUAGE_ENTRY *&gHostLanguageList = gFrontEndState.HostLanguageList;
CHAR8 *&gHostLanguageCode = gFrontEndState.HostLanguageCode;
VOID *&gHostVarStores = gFrontEndState.HostVarStores;
SETUP_DRIVER_CALLBACKS *&gHostDriverCallbacks = gFrontEndState.HostDriverCallbacks;
VOID *&gHostTable79 = gFrontEndState.HostTable79;
UINTN &gShowAgesaVersion = gFrontEndState.ShowAgesaVersion;
BOOLEAN &gFavoritesEnabled = gFrontEndState.FavoritesEnabled;

SETUP_PAGE_LIST *&gHostPageList = gFrontEndState.HostPageList;
VOID *&gHostPageData = gFrontEndState.HostPageData;
UINT32 *&gHostPageOffsets = gFrontEndState.HostPageOffsets;
VOID *&gHostControls = gFrontEndState.HostControls;
VOID *&gHostTable12 = gFrontEndState.HostTable12;
VOID *&gHostTable13 = gFrontEndState.HostTable13;
VOID *&gHostPageOps = gFrontEndState.HostPageOps;
VOID *&gHostTable15 = gFrontEndState.HostTable15;
VOID *(&gHostControlClasses)[SETUP_CONTROL_CLASS_COUNT] = gFrontEndState.HostControlClasses;
VOID *&gHostWeekdayNames = gFrontEndState.HostWeekdayNames;
VOID *&gHostDateEditText = gFrontEndState.HostDateEditText;
VOID *&gHostTimeEditText = gFrontEndState.HostTimeEditText;

// Aliases of the hook slots in gGuiSeams. A slot may be NULL, so the callers below test it before
// the call.
decltype(GUI_SEAMS::BuildCustomPages) &gBuildCustomPages = gGuiSeams.BuildCustomPages;
decltype(GUI_SEAMS::MarkFavorites) &gMarkFavorites = gGuiSeams.MarkFavorites;
decltype(GUI_SEAMS::SetRowColumnText) &gSetRowColumnText = gGuiSeams.SetRowColumnText;

namespace {

// Bounds the title array built during a refresh; menu entries from the ninth on are not passed to
// the root window.
constexpr UINTN MAX_MENU_TABS = 8;
constexpr UINTN TABLE_79 = 79;
constexpr UINTN TABLE_12 = 12;
constexpr UINTN TABLE_13 = 13;
constexpr UINTN TABLE_15 = 15;

const CHAR8 mKeywordLanguage[] = "x-ZEL";
const CHAR16 mPlatformLangName[] = u"PlatformLang";
// 7 combines the UEFI attribute bits 1, 2 and 4: non-volatile, boot-service access and runtime
// access.
constexpr UINT32 PLATFORM_LANG_ATTRIBUTES = 7;

struct KEYWORD_ENTRY {
  const CHAR16 *Text;
  UINT32 Flag;
  BOOLEAN Prefix;
};

// The flags are whole values, not independent bits: SHOW_DEFAULT (0x30000000) equals SUBMENU |
// HIDDEN_ITEM, so they must be compared for equality. With Prefix set, trailing characters are
// accepted: "SHOW_EXPO_BOOST_DEFAULT2" matches, while "SUBMENU2" does not.
constexpr KEYWORD_ENTRY mKeywords[] = {
    {u"SUBMENU", SETUP_KEYWORD_SUBMENU, FALSE},
    {u"HIDDEN_ITEM", SETUP_KEYWORD_HIDDEN_ITEM, FALSE},
    {u"SHOW_DEFAULT", SETUP_KEYWORD_SHOW_DEFAULT, FALSE},
    {u"SHOW_EXPO_BOOST_DEFAULT", SETUP_KEYWORD_SHOW_EXPO_BOOST_DEFAULT, TRUE},
};

// Turns absent services, an absent function and an error status alike into NULL, so users of a
// table need only a NULL test.
VOID *ImportTable(UINTN TableId) {
  VOID *Table = NULL;
  if (gHostServices == NULL || gHostServices->HostGetTable == NULL ||
      EFI_ERROR(gHostServices->HostGetTable(TableId, &Table))) {
    return NULL;
  }
  return Table;
}

// The live page object of the current page; NULL when the index lies outside the list.
const SETUP_PAGE_OBJECT *CurrentPageObject(const SETUP_PAGE_LIST *List) {
  // The sign is tested before the cast, since -1 would become 0xFFFFFFFF as UINT32. List itself
  // must not be NULL.
  if (List->PageObjects == NULL || List->CurrentPage < 0 ||
      (UINT32)List->CurrentPage >= List->PageCount) {
    return NULL;
  }
  return (const SETUP_PAGE_OBJECT *)List->PageObjects[List->CurrentPage];
}

}  // namespace

// A failed lookup leaves the pointer NULL, so the next call searches again; after a success the
// stored pointer is reused.
EFI_STATUS LocateCompanionHookProtocol() {
  if (gCompanionHook != NULL) {
    return EFI_SUCCESS;
  }
  VOID *Interface = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gCompanionHookProtocolGuid, NULL, &Interface);
  if (!EFI_ERROR(Status)) {
    gCompanionHook = (COMPANION_HOOK_PROTOCOL *)Interface;
  }
  return Status;
}

// ForgetHostBindings leaves this pointer alone, so it has to be dropped separately.
VOID ForgetCompanionHookProtocol() { gCompanionHook = NULL; }

UINT64 SendHostRequest(UINT64 Request, UINT64 Param1, UINT64 Param2, UINT64 Param3,
                       GUI_MESSAGE *Answer) {
  GUI_MESSAGE Record = {};
  Record.Message = Request;
  Record.Param1 = Param1;
  Record.Param2 = Param2;
  Record.Param3 = Param3;
  // Preset so that a missing callback, or one that leaves Result untouched, reads as not handled.
  Record.Result = GUI_RESULT_NOT_HANDLED;
  if (gHostCallback != NULL) {
    gHostCallback(&Record);
  }
  // Copied after the callback has run, so Answer also carries changes the callback made to the
  // parameters.
  if (Answer != NULL) {
    *Answer = Record;
  }
  return Record.Result;
}

VOID ImportHostBindings() {
  gControlOps = (SETUP_CONTROL_OPS *)ImportTable(SETUP_TABLE_CONTROL_OPS);
  gHostHiiHandle = (EFI_HII_HANDLE *)ImportTable(SETUP_TABLE_HII_HANDLE);
  gHostHiiHandle2 = (EFI_HII_HANDLE *)ImportTable(SETUP_TABLE_HII_HANDLE2);
  gHostLanguageCount = (UINTN *)ImportTable(SETUP_TABLE_LANGUAGE_COUNT);
  gHostLanguageList = (SETUP_LANGUAGE_ENTRY *)ImportTable(SETUP_TABLE_LANGUAGE_LIST);
  gHostLanguageCode = (CHAR8 *)ImportTable(SETUP_TABLE_LANGUAGE_CODE);
  gHostVarStores = ImportTable(SETUP_TABLE_VARSTORES);
  gHostDriverCallbacks = (SETUP_DRIVER_CALLBACKS *)ImportTable(SETUP_TABLE_DRIVER_CALLBACKS);
  gHostTable79 = ImportTable(TABLE_79);
  // This value and the favorites flag are snapshots, unlike the table pointers around them: they
  // change only when this function runs again or the bindings are forgotten.
  gShowAgesaVersion = HostValue(SETUP_VALUE_SHOW_AGESA_VERSION);
  gFavoritesEnabled =
      HostValue(SETUP_VALUE_FAVORITES_ENABLED) != 0 || HostValue(SETUP_VALUE_VIMBO_PAGE) != 0;
}

VOID ImportHostTables() {
  gHostPageList = (SETUP_PAGE_LIST *)ImportTable(SETUP_TABLE_PAGE_LIST);
  gHostPageData = ImportTable(SETUP_TABLE_PAGE_DATA);
  gHostPageOffsets = (UINT32 *)ImportTable(SETUP_TABLE_PAGE_OFFSETS);
  gHostControls = ImportTable(SETUP_TABLE_CONTROLS);
  gHostTable12 = ImportTable(TABLE_12);
  gHostTable13 = ImportTable(TABLE_13);
  gHostPageOps = ImportTable(SETUP_TABLE_PAGE_OPS);
  gHostTable15 = ImportTable(TABLE_15);
  for (UINTN i = 0; i < SETUP_CONTROL_CLASS_COUNT; i++) {
    // The control class tables have consecutive ids, so class i is found at the base id plus i.
    gHostControlClasses[i] = ImportTable(SETUP_TABLE_CONTROL_CLASSES + i);
  }
  gHostWeekdayNames = ImportTable(SETUP_TABLE_WEEKDAY_NAMES);
  gHostDateEditText = ImportTable(SETUP_TABLE_DATE_EDIT_TEXT);
  gHostTimeEditText = ImportTable(SETUP_TABLE_TIME_EDIT_TEXT);
}

VOID ForgetHostBindings() {
  gHostCallback = NULL;
  gSettingsMirrorEnabled = FALSE;
  gHostServices = NULL;
  gControlOps = NULL;
  gHostHiiHandle = gHostHiiHandle2 = NULL;
  gHostLanguageCount = NULL;
  gHostLanguageList = NULL;
  gHostLanguageCode = NULL;
  gHostVarStores = NULL;
  gHostDriverCallbacks = NULL;
  gHostTable79 = NULL;
  gShowAgesaVersion = 0;
  gFavoritesEnabled = FALSE;
  gHostPageList = NULL;
  gHostPageData = gHostControls = NULL;
  gHostPageOffsets = NULL;
  gHostTable12 = gHostTable13 = gHostPageOps = gHostTable15 = NULL;
  // The UEFI SetMem takes the length before the value, the reverse of memset. sizeof on the
  // reference gives the size of the whole array.
  SetMem(gHostControlClasses, sizeof(gHostControlClasses), 0);
  gHostWeekdayNames = gHostDateEditText = gHostTimeEditText = NULL;
}

EFI_STATUS EFIAPI RefreshFromHost(BOOLEAN ReloadSettings) {
  // Comes first so that the leave request and the current page below are read from the freshly
  // imported list.
  ImportHostTables();
  SETUP_PAGE_LIST *List = gHostPageList;
  if (List != NULL && List->LeaveRunLoop != 0) {
    return EFI_SUCCESS;
  }

  const SETUP_MAIN_MENU *Menu = (const SETUP_MAIN_MENU *)HostValue(SETUP_VALUE_MAIN_MENU);
  // Captured before the page builder and the root messages run; it selects the menu tab and is
  // written back at the end. Without a list, page 0 is assumed.
  INT32 CurrentPage = List != NULL ? List->CurrentPage : 0;
  BOOLEAN SwitchToAdvanced = FALSE;
  if (List != NULL && HostValue(SETUP_VALUE_REFRESH_TO_ADVANCED) != 0) {
    const SETUP_PAGE_OBJECT *Page = CurrentPageObject(List);
    SwitchToAdvanced = Page != NULL && Page->Kind == SETUP_PAGE_KIND_ADVANCED;
  }

  if (HostValue(SETUP_VALUE_CUSTOM_PAGES) != 0 && gBuildCustomPages != NULL) {
    gBuildCustomPages();
  }
  if (ReloadSettings && gRootWindow != NULL) {
    SendMessage(gRootWindow, GUI_MSG_ROOT_RELOAD_SETTINGS, 1, ReloadSettings);
  }
  if (gFavoritesEnabled && gMarkFavorites != NULL) {
    gMarkFavorites(NULL);
  }

  if (Menu != NULL && Menu->Entries != NULL) {
    UINT16 Titles[MAX_MENU_TABS] = {};
    UINTN TitleCount = Menu->EntryCount < MAX_MENU_TABS ? Menu->EntryCount : MAX_MENU_TABS;
    // Stays 0, the first tab, when none of the entries taken leads to the current page. If several
    // do, the last one wins.
    UINTN Selected = 0;
    for (UINTN i = 0; i < TitleCount; i++) {
      Titles[i] = Menu->Entries[i].TitleId;
      if ((INT32)Menu->Entries[i].PageIndex == CurrentPage) {
        Selected = i;
      }
    }
    if (gHostServices != NULL && gHostServices->HostSendCommand != NULL) {
      gHostServices->HostSendCommand(SETUP_COMMAND_SET_MENU_TAB, Selected);
    }
    if (gRootWindow != NULL) {
      // The tab count sits in the low 16 bits and the selected tab above them: tab 2 of 5 gives
      // 0x20005. Titles is a local array, so its address is valid only until this block ends.
      SendMessage(gRootWindow, GUI_MSG_ROOT_ENTER, (UINT64)Selected << 16 | TitleCount,
                  (UINT64)(UINTN)Titles);
    }
  }

  // Can be TRUE only when List is not NULL, which makes the write below valid.
  if (SwitchToAdvanced) {
    // What ran above may have moved the engine to another page.
    List->CurrentPage = CurrentPage;
    if (gRootWindow != NULL) {
      PostMessage(gRootWindow, GUI_MSG_ROOT_SWITCH_MODE, 1, 0);
    }
  }
  return EFI_SUCCESS;
}

UINT32 GetItemKeywordFlags(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
  if (gHostServices == NULL || gHostServices->HostGetString == NULL) {
    return 0;
  }
  CHAR16 *Text = gHostServices->HostGetString(Handle, Id, mKeywordLanguage);
  if (Text == NULL) {
    return 0;
  }
  UINT32 Flag = 0;
  for (const KEYWORD_ENTRY &Keyword : mKeywords) {
    BOOLEAN Match = Keyword.Prefix ? StrnCmp(Text, Keyword.Text, StrLen(Keyword.Text)) == 0
                                   : StrCmp(Text, Keyword.Text) == 0;
    if (Match) {
      Flag = Keyword.Flag;
      break;
    }
  }
  // The string belongs to this function, and Flag no longer depends on it.
  FreePool(Text);
  return Flag;
}

VOID SetRowColumnFromHostString(UINTN Index, VOID *Row, EFI_HII_HANDLE Handle, EFI_STRING_ID Id,
                                UINT32 Flags) {
  if (gHostServices == NULL || gHostServices->HostGetString == NULL) {
    return;
  }
  CHAR16 *Text = gHostServices->HostGetString(Handle, Id, NULL);
  if (Text == NULL) {
    return;
  }
  const CHAR16 *Column = Text;
  // For "Speed", the mark, "3200", the split alone yields "Speed", and with
  // SETUP_ROW_TAKE_AFTER_MARK it yields "3200". That second flag has no effect here without the
  // split flag.
  if ((Flags & SETUP_ROW_SPLIT_AT_MARK) != 0) {
    CHAR16 *Mark = Text;
    while (*Mark != 0 && *Mark != SETUP_COLUMN_MARK) {
      Mark++;
    }
    if ((Flags & SETUP_ROW_TAKE_AFTER_MARK) != 0) {
      // Without a mark the scan ends at the terminator; staying there gives an empty column, where
      // one step further would read past the string.
      Column = *Mark == 0 ? Mark : Mark + 1;
    } else {
      *Mark = 0;
    }
  }
  if (gSetRowColumnText != NULL) {
    gSetRowColumnText(Index, Row, Column, Flags);
  }
  // Column points into Text, so the release has to follow the setter call.
  FreePool(Text);
}

EFI_STATUS SetPlatformLanguage(INT32 LanguageIndex) {
  const CHAR8 *Code = GetLanguageCode(LanguageIndex);
  if (gHostLanguageCode == NULL) {
    return EFI_NOT_READY;
  }
  if (AsciiStrCmp(gHostLanguageCode, Code) == 0) {
    return EFI_SUCCESS;
  }
  // Includes the terminator, so "en-US" counts 6 bytes, both in the engine's buffer and in the
  // variable.
  UINTN CodeSize = AsciiStrSize(Code);
  CopyMem(gHostLanguageCode, Code, CodeSize);
  // Remains the result when there is no function to write the variable with.
  EFI_STATUS Status = EFI_UNSUPPORTED;
  if (gControlOps != NULL && gControlOps->EngineSetVariable != NULL) {
    Status = gControlOps->EngineSetVariable(mPlatformLangName, &gEfiGlobalVariableGuid,
                                            PLATFORM_LANG_ATTRIBUTES, gHostLanguageCode, CodeSize);
  }
  // Runs after the buffer holds the new code, and whatever the write returned; the caller still
  // gets the write's status.
  if (gHostDriverCallbacks != NULL && gHostDriverCallbacks->LanguageChanged != NULL) {
    gHostDriverCallbacks->LanguageChanged(gHostDriverCallbacks->LanguageContext);
  }
  return Status;
}

}  // namespace setup_gui
