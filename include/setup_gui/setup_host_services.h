// The service table that the setup engine hands to the setup program: engine tables,
// values and commands by number, HII strings, sorting and unused keys. Members are called
// without an interface pointer. Ids are the engine's; only those the setup program uses
// are named here.
#pragma once

#include <cstddef>

#include "setup_gui/gui_message.h"
#include "uefi/hii.h"

// < 0 when A sorts before B, 0 when equal.
using SETUP_SORT_COMPARE = INTN(EFIAPI *)(const VOID *A, const VOID *B);

using SETUP_HOST_GET_FLAG = BOOLEAN(EFIAPI *)(UINTN Index);
using SETUP_HOST_SORT = VOID(EFIAPI *)(VOID *Base, UINTN Count, UINTN ElementSize,
                                       SETUP_SORT_COMPARE Compare);
// An allocated UCS-2 string (the caller frees it) or NULL.
using SETUP_HOST_GET_STRING = CHAR16 *(EFIAPI *)(EFI_HII_HANDLE Handle, EFI_STRING_ID Id,
                                                 const CHAR8 *Language);
using SETUP_HOST_SET_STRING = EFI_STATUS(EFIAPI *)(EFI_HII_HANDLE Handle, EFI_STRING_ID Id,
                                                   const CHAR8 *Language, const CHAR16 *String);
using SETUP_HOST_NEW_STRING = EFI_STRING_ID(EFIAPI *)(EFI_HII_HANDLE Handle,
                                                      const CHAR16 *String);
// EFI_SUCCESS with *Table; EFI_NOT_FOUND for a table the engine does not have.
using SETUP_HOST_GET_TABLE = EFI_STATUS(EFIAPI *)(UINTN TableId, VOID **Table);
using SETUP_HOST_GET_VALUE = UINTN(EFIAPI *)(UINTN ValueId, ...);
using SETUP_HOST_SEND_COMMAND = UINTN(EFIAPI *)(UINTN CommandId, UINTN Argument, ...);
// The Result of a key that no window and no global hot key took.
using SETUP_HOST_HANDLE_HOT_KEY = UINT64(EFIAPI *)(CHAR16 UpperCaseChar, UINT16 ScanCode,
                                                   UINT32 ShiftState);

struct SETUP_HOST_SERVICES {
  SETUP_HOST_GET_FLAG HostGetFlag;
  SETUP_HOST_SORT HostSort;
  VOID *Reserved10;
  VOID *Reserved18;
  SETUP_HOST_GET_STRING HostGetString;
  SETUP_HOST_SET_STRING HostSetString;
  SETUP_HOST_NEW_STRING HostNewString;
  SETUP_HOST_GET_TABLE HostGetTable;
  SETUP_HOST_GET_VALUE HostGetValue;
  SETUP_HOST_SEND_COMMAND HostSendCommand;
  VOID *Reserved50;
  SETUP_HOST_HANDLE_HOT_KEY HostHandleHotKey;
};
static_assert(offsetof(SETUP_HOST_SERVICES, HostSort) == 0x08);
static_assert(offsetof(SETUP_HOST_SERVICES, HostGetString) == 0x20);
static_assert(offsetof(SETUP_HOST_SERVICES, HostSetString) == 0x28);
static_assert(offsetof(SETUP_HOST_SERVICES, HostNewString) == 0x30);
static_assert(offsetof(SETUP_HOST_SERVICES, HostGetTable) == 0x38);
static_assert(offsetof(SETUP_HOST_SERVICES, HostGetValue) == 0x40);
static_assert(offsetof(SETUP_HOST_SERVICES, HostSendCommand) == 0x48);
static_assert(offsetof(SETUP_HOST_SERVICES, HostHandleHotKey) == 0x58);
static_assert(sizeof(SETUP_HOST_SERVICES) == 0x60);

// One entry of the engine's language list (SETUP_TABLE_LANGUAGE_LIST).
struct SETUP_LANGUAGE_ENTRY {
  CHAR8 *Code;           // "en-US"
  CHAR16 *HiiLanguage;   // as passed to HostGetString
  CHAR16 *DisplayName;
  UINT64 Reserved;
};
static_assert(sizeof(SETUP_LANGUAGE_ENTRY) == 32);
static_assert(offsetof(SETUP_LANGUAGE_ENTRY, DisplayName) == 16);

// HostGetValue ids.
inline constexpr UINTN SETUP_VALUE_MAIN_MENU = 4;
inline constexpr UINTN SETUP_VALUE_QUICK_ACCESS_DEFAULTS = 75;  // zero-ended UINT32 list
inline constexpr UINTN SETUP_VALUE_REFRESH_TO_ADVANCED = 84;
inline constexpr UINTN SETUP_VALUE_SCREENSHOT_ALLOWED = 62;
inline constexpr UINTN SETUP_VALUE_FAVORITES_ENABLED = 63;
inline constexpr UINTN SETUP_VALUE_CUSTOM_PAGES = 64;
inline constexpr UINTN SETUP_VALUE_SEARCH_ALLOWED = 65;
inline constexpr UINTN SETUP_VALUE_SHOW_AGESA_VERSION = 68;
inline constexpr UINTN SETUP_VALUE_ADVANCED_ONLY = 95;
inline constexpr UINTN SETUP_VALUE_SPD_INFO_PAGE = 96;
inline constexpr UINTN SETUP_VALUE_RESET_RESOLUTION = 98;
inline constexpr UINTN SETUP_VALUE_VIMBO_PAGE = 104;
inline constexpr UINTN SETUP_VALUE_HOST_ACTION_ITEM = 121;
inline constexpr UINTN SETUP_VALUE_POINTER_SPEED = 122;
inline constexpr UINTN SETUP_VALUE_THEME_ID = 123;
inline constexpr UINTN SETUP_VALUE_LANGUAGE_INDEX = 124;
inline constexpr UINTN SETUP_VALUE_START_IN_EASY_MODE = 127;
inline constexpr UINTN SETUP_VALUE_KEEP_RESOLUTION = 138;
// Non-zero: the fan page's second read-out may be selected (it then shows a flow rate).
inline constexpr UINTN SETUP_VALUE_SENSOR_SELECTABLE = 100;
// Non-zero while a driver callback of a question runs (RefreshItem sets and restores it).
inline constexpr UINTN SETUP_VALUE_IN_CALLBACK = 141;

// HostGetTable ids. The count table is a pointer to a UINTN count.
inline constexpr UINTN SETUP_TABLE_PAGE_LIST = 0;
inline constexpr UINTN SETUP_TABLE_PAGE_DATA = 1;
inline constexpr UINTN SETUP_TABLE_PAGE_OFFSETS = 2;
inline constexpr UINTN SETUP_TABLE_CONTROLS = 3;
inline constexpr UINTN SETUP_TABLE_PAGE_OPS = 14;
inline constexpr UINTN SETUP_TABLE_CONTROL_CLASSES = 16;  // 16..34
inline constexpr UINTN SETUP_CONTROL_CLASS_COUNT = 19;
inline constexpr UINTN SETUP_TABLE_POPUP = 20;
inline constexpr UINTN SETUP_TABLE_LANGUAGE_LIST = 8;
inline constexpr UINTN SETUP_TABLE_LANGUAGE_COUNT = 9;
inline constexpr UINTN SETUP_TABLE_LANGUAGE_CODE = 10;
inline constexpr UINTN SETUP_TABLE_HII_HANDLE = 43;
inline constexpr UINTN SETUP_TABLE_VARSTORES = 35;
inline constexpr UINTN SETUP_TABLE_HII_HANDLE2 = 44;
inline constexpr UINTN SETUP_TABLE_DRIVER_CALLBACKS = 45;
inline constexpr UINTN SETUP_TABLE_CONTROL_OPS = 46;
inline constexpr UINTN SETUP_TABLE_WEEKDAY_NAMES = 58;
inline constexpr UINTN SETUP_TABLE_DATE_EDIT_TEXT = 59;
inline constexpr UINTN SETUP_TABLE_TIME_EDIT_TEXT = 60;
inline constexpr UINTN SETUP_TABLE_GRAPHICS_OUTPUT = 81;

// HostSendCommand ids.
inline constexpr UINTN SETUP_COMMAND_SET_MENU_TAB = 53;
inline constexpr UINTN SETUP_COMMAND_SAVE_CHANGES = 55;  // TRUE save, FALSE discard
inline constexpr UINTN SETUP_COMMAND_EXIT = 56;          // TRUE leave setup, FALSE stay
inline constexpr UINTN SETUP_COMMAND_SEARCH_CHECK_PROMPT = 126;  // EFI_UNSUPPORTED: not searched
inline constexpr UINTN SETUP_COMMAND_SEARCH_SKIP_PAGE = 129;     // non-zero: form not searched
inline constexpr UINTN SETUP_COMMAND_SET_IN_CALLBACK = 141;      // Argument: the new state

// The engine's callback: a request record (Result preset to GUI_RESULT_NOT_HANDLED); the
// engine sets Result 0 when it handled the request.
using SETUP_HOST_CALLBACK = UINT64(EFIAPI *)(GUI_MESSAGE *Request);

inline constexpr UINT64 SETUP_REQUEST_EXCHANGE_TABLES = 0x20802;
inline constexpr UINT64 SETUP_REQUEST_SCREEN_PARAMETERS = 0x20803;
inline constexpr UINT64 SETUP_REQUEST_DEFAULT_FAVORITES = 0x20804;  // Param1 count, Param2 keys

// Exchange flags (Param1 of the answer to SETUP_REQUEST_EXCHANGE_TABLES).
inline constexpr UINT32 SETUP_EXCHANGE_NO_SETTINGS_MIRROR = 1u << 3;

// The engine's page list (table 0); only these fields are the setup program's to read.
struct SETUP_PAGE_LIST {
  UINT8 Reserved0[32];
  VOID *ActionTemplate;   // 48-byte action record
  INT32 CurrentPage;
  UINT32 PageCount;
  VOID **PageObjects;     // by page index
  UINT8 Reserved56[32];
  UINT8 RebuildView;
  UINT8 RefreshRequest;
  UINT8 LeaveRunLoop;
  UINT8 Reserved91[5];
};
static_assert(offsetof(SETUP_PAGE_LIST, ActionTemplate) == 32);
static_assert(offsetof(SETUP_PAGE_LIST, CurrentPage) == 40);
static_assert(offsetof(SETUP_PAGE_LIST, PageCount) == 44);
static_assert(offsetof(SETUP_PAGE_LIST, PageObjects) == 48);
static_assert(offsetof(SETUP_PAGE_LIST, RebuildView) == 88);
static_assert(offsetof(SETUP_PAGE_LIST, LeaveRunLoop) == 90);
static_assert(sizeof(SETUP_PAGE_LIST) == 96);

// The engine's live page (the entries of SETUP_PAGE_LIST.PageObjects).
struct SETUP_PAGE_OBJECT {
  UINT8 Reserved0[42];
  UINT16 Kind;            // SETUP_PAGE_KIND_ADVANCED: a refresh may switch to advanced
  UINT8 Reserved44[32];
  UINT32 FrameCount;
  VOID **Frames;
};
static_assert(offsetof(SETUP_PAGE_OBJECT, Kind) == 42);
static_assert(offsetof(SETUP_PAGE_OBJECT, FrameCount) == 76);
static_assert(offsetof(SETUP_PAGE_OBJECT, Frames) == 80);
static_assert(sizeof(SETUP_PAGE_OBJECT) == 88);

inline constexpr UINT16 SETUP_PAGE_KIND_ADVANCED = 1;

struct SETUP_MAIN_MENU_ENTRY {
  UINT64 Reserved0;
  UINT16 PageIndex;
  UINT16 TitleId;
  UINT32 Reserved12;
};
static_assert(sizeof(SETUP_MAIN_MENU_ENTRY) == 16);
static_assert(offsetof(SETUP_MAIN_MENU_ENTRY, PageIndex) == 8);
static_assert(offsetof(SETUP_MAIN_MENU_ENTRY, TitleId) == 10);

// The main-menu record of SETUP_VALUE_MAIN_MENU.
struct SETUP_MAIN_MENU {
  UINT8 Reserved0[122];
  UINT16 EntryCount;
  UINT8 Reserved124[12];
  SETUP_MAIN_MENU_ENTRY *Entries;
};
static_assert(offsetof(SETUP_MAIN_MENU, EntryCount) == 122);
static_assert(offsetof(SETUP_MAIN_MENU, Entries) == 136);
static_assert(sizeof(SETUP_MAIN_MENU) == 144);

// The engine's driver-callback object (table 45).
struct SETUP_DRIVER_CALLBACKS {
  UINT8 Reserved0[24];
  UINT16 LanguageContext;  // handed to LanguageChanged
  UINT8 Reserved26[46];
  VOID(EFIAPI *LanguageChanged)(UINTN Context);
  VOID *Reserved50;
  EFI_STATUS(EFIAPI *RunQuestionCallback)(EFI_HII_HANDLE Handle, UINTN Action, UINTN Reserved,
                                          UINTN QuestionId);
};
static_assert(offsetof(SETUP_DRIVER_CALLBACKS, LanguageContext) == 24);
static_assert(offsetof(SETUP_DRIVER_CALLBACKS, LanguageChanged) == 0x48);
static_assert(offsetof(SETUP_DRIVER_CALLBACKS, RunQuestionCallback) == 0x58);

