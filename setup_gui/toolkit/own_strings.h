// The setup program's own string table (one row per engine language, loaded from the HII
// string packages of its image) and text lookup by id: own ids 0xF8000 | n, engine ids,
// and text pointers.
#pragma once

#include "setup_gui/gui_types.h"

namespace setup_gui {

inline constexpr UINT32 GUI_STRING_ROW_STEP = 256;
inline constexpr UINT32 GUI_OWN_STRING_ID_LIMIT = 0x8000;  // own ids are Id & 0x7FFF

// Loads one row per engine language from the package list on the setup program's image
// handle. EFI_SUCCESS (missing packages leave empty rows); EFI_OUT_OF_RESOURCES.
EFI_STATUS LoadStringTable();
// The same from a package list in memory (ListSize bounds it; NULL leaves all rows empty).
EFI_STATUS LoadStringTableFromList(const VOID *List, UINTN ListSize);
VOID FreeStringTable();

// The own string Id of a language, else of "en-US"; NULL when neither has it. A language
// index outside the table looks in "en-US" only.
const CHAR16 *LookupLocalString(UINT16 Id, INT32 LanguageIndex);
// Own string in the current language, else in "en-US"; else the built-in "Yes" (16) and
// "No" (15), else "?????".
const CHAR16 *GetLocalString(UINT16 Id);
// Copies text Id into Out (at most OutChars with the terminator; an own string the table
// lacks is empty, but for the built-in "Yes" and "No").
// EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL Out or OutChars <= 0.
EFI_STATUS GetStringInLanguage(INT32 LanguageIndex, UINT32 Id, CHAR16 *Out, INT32 OutChars);
// GetStringInLanguage for the current language.
EFI_STATUS EFIAPI GetString(UINT32 Id, CHAR16 *Out, INT32 OutChars);
// Cached HostGetValue(SETUP_VALUE_LANGUAGE_INDEX).
INT32 GetCurrentLanguageIndex();
// Forgets the cached language index (after a language switch).
VOID ResetCurrentLanguageIndex();
// A new pool copy of the text (the caller frees it); NULL for 0, no text or no memory.
CHAR16 *DuplicateTextRef(GUI_TEXT_REF Ref);
// DisplayName of the current language; "English" when it is missing or empty.
const CHAR16 *GetLanguageDisplayName();

// Rows loaded, the "en-US" row (-1 none) and a row's length in ids (0 outside the table).
INT32 StringTableRows();
INT32 StringTableEnglishRow();
UINT32 StringTableRowLength(INT32 LanguageIndex);

}  // namespace setup_gui
