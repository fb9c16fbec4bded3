// The setup engine's service table as the toolkit uses it: values, sorting, unused keys,
// the language list and engine strings. Every call works without an engine (the toolkit
// runs alone in tests and before the start exchange) and answers as an engine that has
// nothing would.
#pragma once

#include "setup_gui/setup_host_services.h"

namespace setup_gui {

extern SETUP_HOST_SERVICES *&gHostServices;

// HostGetValue(Id); 0 without an engine.
UINTN HostValue(UINTN ValueId);
// HostSort; without an engine a stable insertion sort in place.
VOID HostSortArray(VOID *Base, UINTN Count, UINTN ElementSize, SETUP_SORT_COMPARE Compare);
// HostHandleHotKey; GUI_RESULT_NOT_HANDLED without an engine.
UINT64 HostHotKey(CHAR16 UpperCaseChar, UINT16 ScanCode, UINT32 ShiftState);

// Entries of the engine's language list; 0 without a list.
INT32 LanguageCount();
// The entry, NULL for an index outside the list.
const SETUP_LANGUAGE_ENTRY *LanguageEntry(INT32 LanguageIndex);
// ASCII code of a language; "en-US" for an index outside the list or an empty code.
const CHAR8 *GetLanguageCode(INT32 LanguageIndex);
// The engine's allocated string (the caller frees it) or NULL: ids with Id & 0xF8000 ==
// 0x8000 from the second HII handle (Id & 0x7FFF), all others from the main one.
CHAR16 *GetHostStringForLanguage(UINT32 StringId, INT32 LanguageIndex);

}  // namespace setup_gui
