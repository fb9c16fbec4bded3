#include "toolkit/host_services.h"

#include "library/base_memory.h"
#include "setup_gui/gui_status.h"
#include "toolkit/toolkit_state.h"

namespace setup_gui {

SETUP_HOST_SERVICES *&gHostServices = gToolkitState.HostServices;

namespace {

const CHAR8 mEnglishCode[] = "en-US";

VOID *HostTable(UINTN TableId) {
  VOID *Table = NULL;
  if (gHostServices == NULL || gHostServices->HostGetTable == NULL ||
      EFI_ERROR(gHostServices->HostGetTable(TableId, &Table))) {
    return NULL;
  }
  return Table;
}

}  // namespace

UINTN HostValue(UINTN ValueId) {
  if (gHostServices == NULL || gHostServices->HostGetValue == NULL) {
    return 0;
  }
  return gHostServices->HostGetValue(ValueId);
}

VOID HostSortArray(VOID *Base, UINTN Count, UINTN ElementSize, SETUP_SORT_COMPARE Compare) {
  if (Base == NULL || Compare == NULL || Count < 2 || ElementSize == 0) {
    return;
  }
  if (gHostServices != NULL && gHostServices->HostSort != NULL) {
    gHostServices->HostSort(Base, Count, ElementSize, Compare);
    return;
  }
  // Swap byte by byte so that no element-sized buffer is needed.
  UINT8 *Bytes = (UINT8 *)Base;
  for (UINTN i = 1; i < Count; i++) {
    for (UINTN j = i; j > 0; j--) {
      UINT8 *A = Bytes + (j - 1) * ElementSize;
      UINT8 *B = Bytes + j * ElementSize;
      if (Compare(A, B) <= 0) {
        break;
      }
      for (UINTN k = 0; k < ElementSize; k++) {
        UINT8 T = A[k];
        A[k] = B[k];
        B[k] = T;
      }
    }
  }
}

UINT64 HostHotKey(CHAR16 UpperCaseChar, UINT16 ScanCode, UINT32 ShiftState) {
  if (gHostServices == NULL || gHostServices->HostHandleHotKey == NULL) {
    return GUI_RESULT_NOT_HANDLED;
  }
  return gHostServices->HostHandleHotKey(UpperCaseChar, ScanCode, ShiftState);
}

INT32 LanguageCount() {
  const UINTN *Count = (const UINTN *)HostTable(SETUP_TABLE_LANGUAGE_COUNT);
  if (Count == NULL || HostTable(SETUP_TABLE_LANGUAGE_LIST) == NULL) {
    return 0;
  }
  return *Count > 0x7FFF ? 0x7FFF : (INT32)*Count;
}

const SETUP_LANGUAGE_ENTRY *LanguageEntry(INT32 LanguageIndex) {
  if (LanguageIndex < 0 || LanguageIndex >= LanguageCount()) {
    return NULL;
  }
  const SETUP_LANGUAGE_ENTRY *List =
      (const SETUP_LANGUAGE_ENTRY *)HostTable(SETUP_TABLE_LANGUAGE_LIST);
  return List == NULL ? NULL : &List[LanguageIndex];
}

const CHAR8 *GetLanguageCode(INT32 LanguageIndex) {
  const SETUP_LANGUAGE_ENTRY *Entry = LanguageEntry(LanguageIndex);
  if (Entry == NULL || Entry->Code == NULL || Entry->Code[0] == 0) {
    return mEnglishCode;
  }
  return Entry->Code;
}

CHAR16 *GetHostStringForLanguage(UINT32 StringId, INT32 LanguageIndex) {
  if (gHostServices == NULL || gHostServices->HostGetString == NULL) {
    return NULL;
  }
  EFI_HII_HANDLE *Handle;
  EFI_STRING_ID Id;
  if ((StringId & 0xF8000) == 0x8000) {
    Handle = (EFI_HII_HANDLE *)HostTable(SETUP_TABLE_HII_HANDLE2);
    Id = (EFI_STRING_ID)(StringId & 0x7FFF);
  } else {
    Handle = (EFI_HII_HANDLE *)HostTable(SETUP_TABLE_HII_HANDLE);
    Id = (EFI_STRING_ID)StringId;
  }
  if (Handle == NULL) {
    return NULL;
  }
  return gHostServices->HostGetString(*Handle, Id, GetLanguageCode(LanguageIndex));
}

}  // namespace setup_gui
