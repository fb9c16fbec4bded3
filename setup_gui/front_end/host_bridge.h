// The setup engine's side of the setup program: what the start exchange hands over, the
// engine tables imported at start and on every refresh, the refresh itself, keyword flags
// of engine strings, statement-row text from engine strings and the platform language.
#pragma once

#include "setup_companion/companion_hook_protocol.h"
#include "setup_gui/setup_control_ops.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"

namespace setup_gui {

// Received in the start exchange.
extern SETUP_HOST_CALLBACK &gHostCallback;
extern BOOLEAN &gSettingsMirrorEnabled;

// The board companion's hooks (optional): located once and kept until forgotten.
extern COMPANION_HOOK_PROTOCOL *&gCompanionHook;
// EFI_SUCCESS when already located; else the LocateProtocol status.
EFI_STATUS LocateCompanionHookProtocol();
VOID ForgetCompanionHookProtocol();

// Imported at start (ImportHostBindings). A table the engine lacks stays NULL.
extern SETUP_CONTROL_OPS *&gControlOps;
extern EFI_HII_HANDLE *&gHostHiiHandle;
extern EFI_HII_HANDLE *&gHostHiiHandle2;
extern UINTN *&gHostLanguageCount;
extern SETUP_LANGUAGE_ENTRY *&gHostLanguageList;
extern CHAR8 *&gHostLanguageCode;
extern VOID *&gHostVarStores;
extern SETUP_DRIVER_CALLBACKS *&gHostDriverCallbacks;
extern VOID *&gHostTable79;
extern UINTN &gShowAgesaVersion;
extern BOOLEAN &gFavoritesEnabled;

// Imported on every refresh (ImportHostTables).
extern SETUP_PAGE_LIST *&gHostPageList;
extern VOID *&gHostPageData;
extern UINT32 *&gHostPageOffsets;
extern VOID *&gHostControls;
extern VOID *&gHostTable12;
extern VOID *&gHostTable13;
extern VOID *&gHostPageOps;
extern VOID *&gHostTable15;
extern VOID *(&gHostControlClasses)[SETUP_CONTROL_CLASS_COUNT];
extern VOID *&gHostWeekdayNames;
extern VOID *&gHostDateEditText;
extern VOID *&gHostTimeEditText;

// Work the refresh hands over to the page code that registers for it; NULL does nothing.
extern decltype(GUI_SEAMS::BuildCustomPages) &gBuildCustomPages;  // the custom page builder
extern decltype(GUI_SEAMS::MarkFavorites) &gMarkFavorites;  // refills the favorites page
extern decltype(GUI_SEAMS::SetRowColumnText) &gSetRowColumnText;

// Sends a request record through the engine's callback and returns its Result;
// GUI_RESULT_NOT_HANDLED without a callback. Answer (optional) receives the record.
UINT64 SendHostRequest(UINT64 Request, UINT64 Param1, UINT64 Param2, UINT64 Param3,
                       GUI_MESSAGE *Answer);

// Imports the start tables and values into the globals above.
VOID ImportHostBindings();
// Imports the page, control and date/time tables into the globals above.
VOID ImportHostTables();
// Clears every imported table and the exchange state (the session stops).
VOID ForgetHostBindings();

// Re-imports the tables and brings the root up to date with the engine's pages: settings
// reload, favorites, menu tabs, the switch to the advanced screen. EFI_SUCCESS, also when
// the engine asked to leave the run loop (nothing is done then).
EFI_STATUS EFIAPI RefreshFromHost(BOOLEAN ReloadSettings);

inline constexpr UINT32 SETUP_KEYWORD_SUBMENU = 0x10000000;
inline constexpr UINT32 SETUP_KEYWORD_HIDDEN_ITEM = 0x20000000;
inline constexpr UINT32 SETUP_KEYWORD_SHOW_DEFAULT = 0x30000000;
inline constexpr UINT32 SETUP_KEYWORD_SHOW_EXPO_BOOST_DEFAULT = 0x40000000;
// The keyword flag of a string in the engine's "x-ZEL" language; 0 for none or no string.
UINT32 GetItemKeywordFlags(EFI_HII_HANDLE Handle, EFI_STRING_ID Id);

inline constexpr UINT32 SETUP_ROW_SPLIT_AT_MARK = 0x800000;
inline constexpr UINT32 SETUP_ROW_TAKE_AFTER_MARK = 0x400000;
inline constexpr CHAR16 SETUP_COLUMN_MARK = 0x7F;
// Sets a statement-row column from an engine string (split at its first column mark when
// Flags asks for it). Nothing without the string.
VOID SetRowColumnFromHostString(UINTN Index, VOID *Row, EFI_HII_HANDLE Handle, EFI_STRING_ID Id,
                                UINT32 Flags);

// Switches the platform language to the engine's language LanguageIndex: the engine's
// current code, "PlatformLang" and the engine's language-changed callback. EFI_SUCCESS
// (also when that language is current: nothing is written); EFI_NOT_READY without the
// current-code buffer; EFI_UNSUPPORTED without the engine's control functions; the
// variable write's status otherwise.
EFI_STATUS SetPlatformLanguage(INT32 LanguageIndex);

}  // namespace setup_gui
