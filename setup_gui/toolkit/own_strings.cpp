// Outside input: the string packages of the program's package list, walked by
// hii_package_walk.cpp within the list's own length. Ids at or above GUI_OWN_STRING_ID_LIMIT
// are dropped, and the copy pass stores only into the row and the storage the measuring
// pass sized; a lookup outside a row answers the English text or nothing.
#include "toolkit/own_strings.h"

#include "toolkit/host_services.h"
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "toolkit/hii_package_walk.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_string.h"

namespace setup_gui {
namespace {


STRING_ROW *&mRows = gToolkitState.StringRows;
INT32 &mRowCount = gToolkitState.StringRowCount;
INT32 &mEnglishRow = gToolkitState.EnglishStringRow;
UINT32 &mLargestRow = gToolkitState.LargestStringRow;
INT32 &mLanguageIndex = gToolkitState.LanguageIndex;

const CHAR16 mYes[] = u"Yes";
const CHAR16 mNo[] = u"No";
const CHAR16 mUnknown[] = u"?????";
const CHAR16 mEnglish[] = u"English";
const CHAR16 mEmpty[] = u"";

// The built-in texts for an image whose string package lacks them: the answers of the
// toolkit's own questions. Every other own text comes from the package only.
struct OWN_DEFAULT {
  UINT16 Id;
  const CHAR16 *Text;
};
constexpr OWN_DEFAULT mOwnDefaults[] = {{0x0F, mNo}, {0x10, mYes}};

const CHAR16 *OwnDefault(UINT16 Id) {
  for (const OWN_DEFAULT &Default : mOwnDefaults) {
    if (Default.Id == Id) {
      return Default.Text;
    }
  }
  return NULL;
}

struct SIZE_PASS {
  UINT32 MaxId;
  UINTN Chars;
};

VOID MeasureString(VOID *Context, UINT32 Id, const UINT8 *Text, UINTN Chars) {
  SIZE_PASS *Pass = (SIZE_PASS *)Context;
  if (Id >= GUI_OWN_STRING_ID_LIMIT) {
    return;
  }
  if (Id > Pass->MaxId) {
    Pass->MaxId = Id;
  }
  Pass->Chars += Chars + 1;
}

struct COPY_PASS {
  STRING_ROW *Row;
  UINTN Used;
};

VOID CopyString(VOID *Context, UINT32 Id, const UINT8 *Text, UINTN Chars) {
  COPY_PASS *Pass = (COPY_PASS *)Context;
  if (Id >= GUI_OWN_STRING_ID_LIMIT || Id >= Pass->Row->Length) {
    return;
  }
  CHAR16 *Copy = Pass->Row->Storage + Pass->Used;
  CopyMem(Copy, Text, Chars * sizeof(CHAR16));  // the package's text may be unaligned
  Copy[Chars] = 0;
  Pass->Used += Chars + 1;
  Pass->Row->Entries[Id] = Copy;
}

BOOLEAN AsciiEqual(const CHAR8 *A, const CHAR8 *B) { return AsciiStrCmp(A, B) == 0; }

EFI_STATUS LoadRow(STRING_ROW *Row, const VOID *List, UINTN ListSize, const CHAR8 *Code) {
  SIZE_PASS Size = {0, 0};
  if (List != NULL) {
    WalkStringPackage(List, ListSize, Code, MeasureString, &Size);
  }
  UINT32 Length = mLargestRow;
  if (Size.MaxId != 0) {
    UINT32 Needed = (Size.MaxId / GUI_STRING_ROW_STEP + 1) * GUI_STRING_ROW_STEP;
    if (Needed > Length) {
      Length = Needed;
    }
  }
  Row->Length = Length;
  if (Length != 0) {
    Row->Entries = (const CHAR16 **)AllocateZeroPool(Length * sizeof(CHAR16 *));
    if (Row->Entries == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  if (Size.Chars != 0) {
    Row->Storage = (CHAR16 *)AllocateZeroPool(Size.Chars * sizeof(CHAR16));
    if (Row->Storage == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    COPY_PASS Copy = {Row, 0};
    WalkStringPackage(List, ListSize, Code, CopyString, &Copy);
  }
  if (Length > mLargestRow) {
    mLargestRow = Length;
  }
  return EFI_SUCCESS;
}

}  // namespace

VOID FreeStringTable() {
  for (INT32 i = 0; i < mRowCount; i++) {
    if (mRows[i].Entries != NULL) {
      FreePool((VOID *)mRows[i].Entries);
    }
    if (mRows[i].Storage != NULL) {
      FreePool(mRows[i].Storage);
    }
  }
  if (mRows != NULL) {
    FreePool(mRows);
  }
  mRows = NULL;
  mRowCount = 0;
  mEnglishRow = -1;
  mLargestRow = 0;
}

EFI_STATUS LoadStringTableFromList(const VOID *List, UINTN ListSize) {
  FreeStringTable();
  INT32 Count = LanguageCount();
  if (Count == 0) {
    return EFI_SUCCESS;
  }
  mRows = (STRING_ROW *)AllocateZeroPool((UINTN)Count * sizeof(STRING_ROW));
  if (mRows == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  mRowCount = Count;
  for (INT32 i = 0; i < Count; i++) {
    const CHAR8 *Code = GetLanguageCode(i);
    if (mEnglishRow < 0 && AsciiEqual(Code, "en-US")) {
      mEnglishRow = i;
    }
    EFI_STATUS Status = LoadRow(&mRows[i], List, ListSize, Code);
    if (EFI_ERROR(Status)) {
      FreeStringTable();
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS LoadStringTable() {
  VOID *List = NULL;
  if (gBS == NULL ||
      EFI_ERROR(gBS->OpenProtocol(gImageHandle, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid,
                                  &List, gImageHandle, NULL, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    List = NULL;
  }
  // The list's own length is the only bound the protocol gives.
  UINTN Size = List == NULL ? 0 : ReadUnaligned32((const UINT8 *)List + 16);
  return LoadStringTableFromList(List, Size);
}

const CHAR16 *LookupLocalString(UINT16 Id, INT32 LanguageIndex) {
  if (LanguageIndex >= 0 && LanguageIndex < mRowCount) {
    const STRING_ROW *Row = &mRows[LanguageIndex];
    if (Id < Row->Length && Row->Entries[Id] != NULL) {
      return Row->Entries[Id];
    }
    if (LanguageIndex == mEnglishRow) {
      return NULL;
    }
  }
  if (mEnglishRow >= 0) {
    const STRING_ROW *Row = &mRows[mEnglishRow];
    if (Id < Row->Length && Row->Entries[Id] != NULL) {
      return Row->Entries[Id];
    }
  }
  return NULL;
}

const CHAR16 *GetLocalString(UINT16 Id) {
  const CHAR16 *Text = LookupLocalString(Id, GetCurrentLanguageIndex());
  if (Text == NULL) {
    Text = OwnDefault(Id);
  }
  return Text != NULL ? Text : mUnknown;
}

EFI_STATUS GetStringInLanguage(INT32 LanguageIndex, UINT32 Id, CHAR16 *Out, INT32 OutChars) {
  if (Out == NULL || OutChars <= 0) {
    return EFI_INVALID_PARAMETER;
  }
  Out[0] = 0;
  if (Id == 0) {
    return EFI_SUCCESS;
  }
  if ((Id & GUI_OWN_STRING_BASE) == GUI_OWN_STRING_BASE) {
    const CHAR16 *Text = LookupLocalString((UINT16)(Id & 0x7FFF), LanguageIndex);
    if (Text == NULL) {
      Text = OwnDefault((UINT16)(Id & 0x7FFF));
    }
    StringCopyN(Out, Text == NULL ? mEmpty : Text, (UINT32)OutChars);
    return EFI_SUCCESS;
  }
  CHAR16 *Text = GetHostStringForLanguage(Id, LanguageIndex);
  if (Text != NULL) {
    StringCopyN(Out, Text, (UINT32)OutChars);
    FreePool(Text);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetString(UINT32 Id, CHAR16 *Out, INT32 OutChars) {
  return GetStringInLanguage(GetCurrentLanguageIndex(), Id, Out, OutChars);
}

INT32 GetCurrentLanguageIndex() {
  if (mLanguageIndex < 0) {
    mLanguageIndex = (INT32)HostValue(SETUP_VALUE_LANGUAGE_INDEX);
  }
  return mLanguageIndex;
}

VOID ResetCurrentLanguageIndex() { mLanguageIndex = -1; }

CHAR16 *DuplicateTextRef(GUI_TEXT_REF Ref) {
  if (Ref == 0) {
    return NULL;
  }
  if (Ref > GUI_TEXT_ID_MAX) {
    return StringDuplicate((const CHAR16 *)(UINTN)Ref);
  }
  UINT32 Id = (UINT32)Ref;
  if ((Id & GUI_OWN_STRING_BASE) == GUI_OWN_STRING_BASE) {
    return StringDuplicate(GetLocalString((UINT16)(Id & 0x7FFF)));
  }
  return GetHostStringForLanguage(Id, GetCurrentLanguageIndex());
}

const CHAR16 *GetLanguageDisplayName() {
  const SETUP_LANGUAGE_ENTRY *Entry = LanguageEntry(GetCurrentLanguageIndex());
  if (Entry == NULL || Entry->DisplayName == NULL || Entry->DisplayName[0] == 0) {
    return mEnglish;
  }
  return Entry->DisplayName;
}

INT32 StringTableRows() { return mRowCount; }
INT32 StringTableEnglishRow() { return mEnglishRow; }
UINT32 StringTableRowLength(INT32 LanguageIndex) {
  return LanguageIndex >= 0 && LanguageIndex < mRowCount ? mRows[LanguageIndex].Length : 0;
}

}  // namespace setup_gui
