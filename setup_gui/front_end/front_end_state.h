// The front end's run-time state in one record: the session and its screens, the engine's
// tables, popups, the change journal, the page builder and view, favorites, the console popup
// and screenshots. The names the code uses (gSettings, gAdvancedFrame, mBuilt, ...) are
// references to its fields; ResetGuiState releases what they own and returns every field to
// the value it has here.
#pragma once

#include <type_traits>

#include "front_end/advanced_frame.h"
#include "front_end/boot_lists.h"
#include "front_end/console_popup.h"
#include "front_end/dashboard.h"
#include "front_end/engine_popups.h"
#include "front_end/favorites.h"
#include "front_end/host_bridge.h"
#include "front_end/journal.h"
#include "front_end/page_view.h"
#include "front_end/screenshot.h"
#include "front_end/session.h"
#include "front_end/settings.h"
#include "setup_gui/setup_page_factory.h"

namespace setup_gui {

inline constexpr UINT32 SETUP_ROOT_TIMING_SLOTS = 8;
inline constexpr UINT32 SETUP_WATCHED_QUESTIONS = 16;  // questions whose last value a refresh compares against
inline constexpr UINTN SETUP_REMEMBERED_KEY_CAPACITY = SETUP_FAVORITE_KEYS * FAVORITE_COLLECT_MAX;
inline constexpr INT32 SETUP_CONSOLE_DEFAULT_ROWS = 10;

// The engine's draw functions, kept while the toolkit draws: the object each came from,
// so a table the engine replaces meanwhile gets nothing that was not its own.
struct SAVED_DRAW {
  VOID *Object;
  VOID *Draw;
};

// A watched question's last value. Used marks a taken slot: key 0 (row 0 of the first page)
// is a question like any other.
struct WATCHED_VALUE {
  UINT32 Key;
  BOOLEAN Used;
  UINT64 Value;
};
static_assert(sizeof(WATCHED_VALUE) == 16);

// A block of the page builder's IFR buffer chain.
struct IFR_BLOCK {
  IFR_BLOCK *Next;
  UINTN Used;
  UINTN Size;
  UINT8 Bytes[1];
};

// A page the script selected: a new one (with its record) or one of the engine's.
struct BUILT_PAGE {
  UINT32 PageIndex;
  UINT32 Record;  // index into mRecords; NO_RECORD for an engine page
  UINT16 PageId;
};

// A link of the favorites page to a page of the engine.
struct FAVORITE_LINK {
  UINT16 PromptId;
  UINT16 PageA;
  UINT16 PageB;
  UINT16 Reserved;
  EFI_HII_HANDLE HiiHandle;
};
static_assert(sizeof(FAVORITE_LINK) == 16);

// The key of a class-1 statement, remembered when it is first copied.
struct REMEMBERED_KEY {
  const UINT8 *Data;
  UINT32 Key;
  UINT16 StringId;
  UINT16 SecondStringId;
  EFI_HII_HANDLE HiiHandle;
};

struct SETUP_FRONT_END_STATE {
  // Session and screens
  INT32 StartMode = 0;
  VOID *CompanionPage = NULL;
  GUI_WINDOW *AdvancedFrame = NULL;
  GUI_WINDOW *EasyModePage = NULL;
  INT32 ExitCode = SETUP_EXIT_NONE;
  BOOLEAN AdvancedEntered = FALSE;
  UINT32 ModeSwitchTime = 0;
  INT32 ScreenParameters[5] = {127, 33, 3, 0, 0};
  UINT32 SavedGopMode = 0;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *SessionGraphicsOutput = NULL;
  BOOLEAN GuiLeft = FALSE;
  BOOLEAN GuiEntered = FALSE;
  SAVED_DRAW *DrawStack = NULL;
  UINTN DrawDepth = 0;
  UINTN HostRunNesting = 0;
  UINT32 SettingsCrc = 0;
  UINT64 PendingNotice = 0;
  UINT64 RootStopwatch[SETUP_ROOT_TIMING_SLOTS] = {};
  BOOLEAN RootConfirmOpen = FALSE;
  BOOLEAN RootModeSwitchBusy = FALSE;
  BOOLEAN RootCallAllowed = FALSE;
  BOOLEAN LoadingHostValues = FALSE;  // RequestHostLoadValues runs
  UINT16 ModeButtonClassId = GUI_CLASS_NONE;
  BOOLEAN ModeSwitchBusy = FALSE;
  SETUP_SETTINGS *Settings = NULL;
  BOOLEAN StoredRecordTrusted = FALSE;
  // The engine's tables and bindings
  SETUP_HOST_CALLBACK HostCallback = NULL;
  BOOLEAN SettingsMirrorEnabled = FALSE;
  COMPANION_HOOK_PROTOCOL *CompanionHook = NULL;
  SETUP_CONTROL_OPS *ControlOps = NULL;
  EFI_HII_HANDLE *HostHiiHandle = NULL;
  EFI_HII_HANDLE *HostHiiHandle2 = NULL;
  UINTN *HostLanguageCount = NULL;
  SETUP_LANGUAGE_ENTRY *HostLanguageList = NULL;
  CHAR8 *HostLanguageCode = NULL;
  VOID *HostVarStores = NULL;
  SETUP_DRIVER_CALLBACKS *HostDriverCallbacks = NULL;
  VOID *HostTable79 = NULL;
  UINTN ShowAgesaVersion = 0;
  BOOLEAN FavoritesEnabled = FALSE;
  SETUP_PAGE_LIST *HostPageList = NULL;
  VOID *HostPageData = NULL;
  UINT32 *HostPageOffsets = NULL;
  VOID *HostControls = NULL;
  VOID *HostTable12 = NULL;
  VOID *HostTable13 = NULL;
  VOID *HostPageOps = NULL;
  VOID *HostTable15 = NULL;
  VOID *HostControlClasses[SETUP_CONTROL_CLASS_COUNT] = {};
  VOID *HostWeekdayNames = NULL;
  VOID *HostDateEditText = NULL;
  VOID *HostTimeEditText = NULL;
  SETUP_PROTECTED_STORE_PROTOCOL *BackupStore = NULL;
  UINTN BackupRecordSize = 0;
  BOOLEAN BackupRecordSizeKnown = FALSE;
  SETUP_BOOT_DATA_PROTOCOL *BootData = {};
  UINTN BootLastCount = {};
  UINT16 BootSlotPosition[SETUP_BOOT_ENTRY_MAX] = {};
  UINT16 BootSlotValue[SETUP_BOOT_ENTRY_MAX] = {};
  // Engine popups and questions
  SETUP_POPUP_RECORD *ActivePopup = NULL;
  SETUP_POPUP_RECORD *ValuePopup = NULL;
  UINT64 SavedNumericValue = 0;
  BOOLEAN ValuePopupClosing = FALSE;
  BOOLEAN ValuePopupAccepted = FALSE;
  BOOLEAN HostDialogOpen = FALSE;
  WATCHED_VALUE Watched[SETUP_WATCHED_QUESTIONS] = {};
  UINT32 NextWatched = {};
  UINT32 QuickAccessRetries = 1;
  // Change journal
  SETUP_CHANGE_ENTRY Journal[SETUP_JOURNAL_RING] = {};
  UINT32 JournalHead = 0;
  UINT32 JournalTail = 0;
  INT64 JournalEnable = 0;
  VOID *PendingFanBlob = NULL;
  // Pages: builder, view, favorites
  BOOLEAN PageGuidTableCreated = FALSE;
  IFR_BLOCK *IfrFirst = NULL;
  IFR_BLOCK *IfrLast = NULL;
  UINT8 *StoredSubtitle = NULL;
  UINT8 *BuilderRecords = NULL;
  UINTN BuilderRecordCount = 0;
  UINTN BuilderRecordCapacity = 0;
  BUILT_PAGE *BuiltPages = NULL;
  UINTN BuiltPageCount = 0;
  UINTN BuiltPageCapacity = 0;
  INT32 CurrentBuiltPage = -1;  // index into mBuilt
  BOOLEAN BuilderSelected = FALSE;
  UINT16 SelectedPageId = 0;
  UINT32 CustomStringCount = 0;
  CHAR16 **CustomStrings = NULL;
  const SETUP_PAGE_LIST *RunList = NULL;
  UINT32 RunPageCount = 0;
  const VOID *RunLastPage = NULL;
  SETUP_PAGE_GUID_RECORD PageGuidTable[SETUP_PAGE_GUID_TABLE_RECORDS] = {};
  UINTN PageGuidCount = 0;
  GUI_PAGE_VIEW FrameView = {};
  const SETUP_PAGE_LIST *FrameViewList = NULL;
  FAVORITE_LINK *FavoriteLinks = NULL;
  UINTN FavoriteLinkCount = 0;
  REMEMBERED_KEY RememberedKeys[SETUP_REMEMBERED_KEY_CAPACITY] = {};
  UINTN RememberedKeyCount = 0;
  UINT32 FirstCopyPosition = 0;
  BOOLEAN FavoritesFilled = FALSE;  // the favorites page holds the copies of a fill
  EFI_STRING_ID MissingTextId = 0;
  UINT8 *MissingIfr = NULL;
  CHAR16 TabTitles[GUI_ADVANCED_MAX_TABS][64] = {};
  CHAR16 PathTitles[PAGE_VIEW_HISTORY_MAX + 1][64] = {};
  CHAR16 LanguageLabel[9] = {};
  CHAR16 BootOrderTitle[DASHBOARD_TITLE_CHARS] = {};
  INT32 DateTimeShown[6] = {};         // the item each date and time combo shows
  UINT32 DateTimeTimer = 0xFFFFFFFF;  // the dialog's clock timer (none)
  EFI_TIME DateTimeOpened = {};   // the clock when the date and time dialog opened
  UINT32 DateTimeChangedFields = 0;  // bit n: field n was changed in the dialog
  // Console popup and screenshots
  UINT16 ConsolePopupClassId = GUI_CLASS_NONE;
  GUI_WINDOW *ConsolePopup = NULL;
  SETUP_CONSOLE_LAYOUT ConsoleLayout = {0, 0, 31, 1380, 0};
  SETUP_CONSOLE_ROW *ConsoleRows[2] = {NULL, NULL};
  CHAR16 *ConsoleRowText[2] = {NULL, NULL};
  UINT64 ConsoleSharedValues[SETUP_CONSOLE_DEFAULT_ROWS] = {};
  BOOLEAN CaptureBusy = FALSE;
  EFI_HANDLE UsbVolume = NULL;
  CHAR16 UsbDeviceName[SCREENSHOT_DEVICE_NAME_CHARS] = {};
  CHAR16 CaptureFileName[SCREENSHOT_FILE_NAME_CHARS] = {};
  CHAR16 CaptureStatusText[SCREENSHOT_STATUS_CHARS] = {};
  // Dashboard detection
  BOOLEAN X3dDetected = {};
  BOOLEAN OptionsDetected = {};
  UINT32 OptionKeys[2] = {};
  BOOLEAN X3dFound = {};
  UINT32 X3dKeys[2] = {};
  // Class ids the front end registers
  UINT16 PartClassId = GUI_CLASS_NONE;
  UINT16 ClockClassId = GUI_CLASS_NONE;
  UINT16 DialogClassId = GUI_CLASS_NONE;
  UINT16 OptionToggleClassId = 0;
  UINT16 DateTimeClassId = GUI_CLASS_NONE;
  UINT16 ConfirmClassId = GUI_CLASS_NONE;
  UINT32 ConfirmText = 0;
  UINT16 ChooserClassId = GUI_CLASS_NONE;
  UINT16 TabBarClassId = GUI_CLASS_NONE;
  UINT16 ColumnHeaderClassId = GUI_CLASS_NONE;
  UINT16 BoostPanelClassId = GUI_CLASS_NONE;
  UINT16 PanelButtonClassId = GUI_CLASS_NONE;
  // The advanced frame's tab keys: the last Left or Right and when it came
  UINT32 LastTabKey = 0;
  UINT64 LastTabKeyMs = 0;
  // Dashboard texts built while the page runs
  CHAR16 FanButtonText[48] = {};
  CHAR16 HotkeyLabels[DASHBOARD_HOTKEY_ROWS][48] = {};
  CHAR16 LanguageName[48] = {};
  CHAR16 NotAvailable[25] = {};
  // Design places of the easy-mode page's windows
  EASY_DESIGN_PLACE EasyDesignPlaces[EASY_DESIGN_PLACE_ROOM] = {};

};
static_assert(std::is_trivially_copyable_v<SETUP_FRONT_END_STATE>);

extern SETUP_FRONT_END_STATE gFrontEndState;

// Puts every field of gFrontEndState back to its start value; frees nothing (ResetGuiState
// releases first).
VOID RestoreFrontEndStartState();

}  // namespace setup_gui
