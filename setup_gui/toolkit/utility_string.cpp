#include "toolkit/utility_string.h"

#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "toolkit/toolkit_state.h"

namespace setup_gui {
namespace {

CHAR16 *&mNextTokenContinuation = gToolkitState.NextTokenContinuation;  // shared by every caller of NextToken

constexpr UINTN ASCII_DUPLICATE_LIMIT = 999999;

CHAR16 FoldCase(CHAR16 Char) { return CharToLowerCase(Char); }

BOOLEAN IsDelimiter(CHAR16 Char, const CHAR16 *Delimiters) {
  for (const CHAR16 *D = Delimiters; *D != 0; D++) {
    if (*D == Char) {
      return TRUE;
    }
  }
  return FALSE;
}

template <bool NoCase>
INTN CompareBounded(const CHAR16 *A, const CHAR16 *B, UINTN Limit) {
  for (UINTN Index = 0; Index < Limit; Index++) {
    CHAR16 Left = NoCase ? FoldCase(A[Index]) : A[Index];
    CHAR16 Right = NoCase ? FoldCase(B[Index]) : B[Index];
    if (Left != Right || Left == 0) {
      return (INTN)Left - (INTN)Right;
    }
  }
  return 0;
}

template <typename CHAR>
UINTN LengthOf(const CHAR *String) {
  if (String == nullptr) {
    return 0;
  }
  UINTN Length = 0;
  while (String[Length] != 0) {
    Length++;
  }
  return Length;
}

template <bool NoCase>
INTN CompareOrRefuse(const CHAR16 *A, const CHAR16 *B, INT64 Limit) {
  if (A == nullptr || B == nullptr || Limit <= 0) {
    return -1;
  }
  return CompareBounded<NoCase>(A, B, (UINTN)Limit);
}

template <bool NoCase>
CHAR16 *Find(const CHAR16 *String, const CHAR16 *Pattern) {
  if (String == nullptr || Pattern == nullptr || Pattern[0] == 0) {
    return nullptr;
  }
  for (const CHAR16 *S = String; *S != 0; S++) {
    UINTN Index = 0;
    while (Pattern[Index] != 0 && S[Index] != 0 &&
           (NoCase ? FoldCase(S[Index]) == FoldCase(Pattern[Index]) : S[Index] == Pattern[Index])) {
      Index++;
    }
    if (Pattern[Index] == 0) {
      return (CHAR16 *)S;
    }
  }
  return nullptr;
}

}  // namespace

UINTN EFIAPI StringLength(const CHAR16 *String) { return LengthOf(String); }

CHAR16 *EFIAPI StringAppend(CHAR16 *Destination, const CHAR16 *Source) {
  if (Destination != nullptr && Source != nullptr) {
    StringCopy(Destination + StringLength(Destination), Source);
  }
  return Destination;
}

CHAR16 *EFIAPI StringAppendN(CHAR16 *Destination, const CHAR16 *Source, INT32 Count) {
  if (Destination == nullptr || Source == nullptr || Count <= 0) {
    return Destination;
  }
  INT32 Length = 0;
  while (Length < Count && Destination[Length] != 0) {
    Length++;
  }
  if (Length == Count) {
    return Destination;  // no terminator inside the buffer: nothing safe to do
  }
  // The last character of the buffer is kept for the terminator.
  while (Length < Count - 1 && *Source != 0) {
    Destination[Length++] = *Source++;
  }
  Destination[Length] = 0;
  return Destination;
}

CHAR16 *EFIAPI StringCopy(CHAR16 *Destination, const CHAR16 *Source) {
  if (Destination == nullptr || Source == nullptr) {
    return Destination;
  }
  UINTN Index = 0;
  do {
    Destination[Index] = Source[Index];
  } while (Source[Index++] != 0);
  return Destination;
}

CHAR16 *EFIAPI StringDuplicate(const CHAR16 *Source) {
  if (Source == nullptr) {
    return nullptr;
  }
  return (CHAR16 *)AllocateCopyPool((StringLength(Source) + 1) * sizeof(CHAR16), Source);
}

CHAR16 *EFIAPI StringCopyN(CHAR16 *Destination, const CHAR16 *Source, UINT32 Size) {
  if (Destination == nullptr || Source == nullptr || Size == 0) {
    return Destination;
  }
  UINT32 Index = 0;
  while (Index + 1 < Size && Source[Index] != 0) {
    Destination[Index] = Source[Index];
    Index++;
  }
  Destination[Index] = 0;
  return Destination;
}

INTN EFIAPI StringCompare(const CHAR16 *A, const CHAR16 *B) {
  return CompareOrRefuse<false>(A, B, INT64_MAX);
}

INTN EFIAPI StringCompareN(const CHAR16 *A, const CHAR16 *B, INT32 N) {
  return CompareOrRefuse<false>(A, B, N);
}

CHAR16 EFIAPI CharToLowerCase(CHAR16 Char) {
  return (Char >= u'A' && Char <= u'Z') ? (CHAR16)(Char - u'A' + u'a') : Char;
}

CHAR16 EFIAPI CharToUpperCase(CHAR16 Char) {
  return (Char >= u'a' && Char <= u'z') ? (CHAR16)(Char - u'a' + u'A') : Char;
}

BOOLEAN EFIAPI IsLetterChar(CHAR16 Char) {
  return (Char >= u'A' && Char <= u'Z') || (Char >= u'a' && Char <= u'z');
}

BOOLEAN EFIAPI IsDigitChar(CHAR16 Char) { return Char >= u'0' && Char <= u'9'; }

BOOLEAN EFIAPI IsNumberChar(CHAR16 Char) {
  return IsDigitChar(Char) || Char == u'+' || Char == u'-' || Char == u'.';
}

BOOLEAN EFIAPI IsSpaceChar(CHAR16 Char) { return Char == u' ' || Char == u'\t' || Char == u'\n'; }

INTN EFIAPI StringCompareNoCase(const CHAR16 *A, const CHAR16 *B) {
  return CompareOrRefuse<true>(A, B, INT64_MAX);
}

INTN EFIAPI StringCompareNNoCase(const CHAR16 *A, const CHAR16 *B, INT32 N) {
  return CompareOrRefuse<true>(A, B, N);
}

CHAR16 *EFIAPI FindSubstring(const CHAR16 *String, const CHAR16 *Pattern) {
  return Find<false>(String, Pattern);
}

CHAR16 *EFIAPI FindSubstringNoCase(const CHAR16 *String, const CHAR16 *Pattern) {
  return Find<true>(String, Pattern);
}

CHAR16 *EFIAPI FindChar(const CHAR16 *String, CHAR16 Char) {
  if (String == nullptr) {
    return nullptr;
  }
  for (const CHAR16 *S = String; *S != 0; S++) {
    if (*S == Char) {
      return (CHAR16 *)S;
    }
  }
  return nullptr;
}

CHAR16 *EFIAPI FindLastChar(const CHAR16 *String, CHAR16 Char) {
  if (String == nullptr) {
    return nullptr;
  }
  const CHAR16 *Last = nullptr;
  for (const CHAR16 *S = String; *S != 0; S++) {
    if (*S == Char) {
      Last = S;
    }
  }
  return (CHAR16 *)Last;
}

CHAR16 *NextTokenWith(CHAR16 *String, const CHAR16 *Delimiters, CHAR16 **Continuation) {
  if (Delimiters == nullptr || Delimiters[0] == 0 || Continuation == nullptr) {
    return nullptr;
  }
  CHAR16 *Start = String != nullptr ? String : *Continuation;
  if (Start == nullptr) {
    return nullptr;
  }
  CHAR16 *Scan = Start;
  while (*Scan != 0 && !IsDelimiter(*Scan, Delimiters)) {
    Scan++;
  }
  if (*Scan == 0) {
    *Continuation = nullptr;
  } else {
    while (*Scan != 0 && IsDelimiter(*Scan, Delimiters)) {
      *Scan++ = 0;
    }
    *Continuation = *Scan != 0 ? Scan : nullptr;
  }
  return Start[0] != 0 ? Start : nullptr;
}

CHAR16 *EFIAPI NextToken(CHAR16 *String, const CHAR16 *Delimiters) {
  return NextTokenWith(String, Delimiters, &mNextTokenContinuation);
}

CHAR16 *EFIAPI TrimString(CHAR16 *String) {
  if (String == nullptr) {
    return nullptr;
  }
  UINTN Length = StringLength(String);
  while (Length > 0 && IsSpaceChar(String[Length - 1])) {
    String[--Length] = 0;
  }
  UINTN Lead = 0;
  while (Lead < Length && IsSpaceChar(String[Lead])) {
    Lead++;
  }
  if (Lead > 0) {
    CopyMem(String, String + Lead, (Length - Lead + 1) * sizeof(CHAR16));
  }
  return String;
}

BOOLEAN EFIAPI IsBlankString(const CHAR16 *String) {
  if (String == nullptr) {
    return TRUE;
  }
  for (const CHAR16 *S = String; *S != 0; S++) {
    if (*S > u' ') {
      return FALSE;
    }
  }
  return TRUE;
}

CHAR16 *EFIAPI AsciiToString(CHAR16 *Destination, const CHAR8 *Source, UINT32 Size) {
  if (Destination == nullptr || Source == nullptr || Size == 0) {
    return Destination;
  }
  UINT32 Index = 0;
  while (Index + 1 < Size && Source[Index] != 0) {
    Destination[Index] = (CHAR16)(UINT8)Source[Index];
    Index++;
  }
  Destination[Index] = 0;
  return Destination;
}

UINT32 EFIAPI CopyStringList(CHAR16 *Destination, const CHAR16 *Source, INT32 N) {
  if (Destination == nullptr || Source == nullptr || N < 1) {
    return 0;
  }
  UINTN Used = 0;
  UINT32 Copied = 0;
  const CHAR16 *Item = Source;
  while (Item[0] != 0) {
    UINTN Length = StringLength(Item);
    if (Used + Length + 1 + 1 > (UINTN)N) {  // the string, its terminator, the list end
      break;
    }
    CopyMem(Destination + Used, Item, (Length + 1) * sizeof(CHAR16));
    Used += Length + 1;
    Item += Length + 1;
    Copied++;
  }
  Destination[Used] = 0;
  return Copied;
}

CHAR16 *EFIAPI GetFileExtension(const CHAR16 *Name) {
  CHAR16 *Dot = FindLastChar(Name, u'.');
  return Dot != nullptr ? Dot + 1 : nullptr;
}

CHAR8 *EFIAPI StringToAsciiNoSpaces(CHAR8 *Destination, const CHAR16 *Source, INT32 N) {
  if (Destination == nullptr || Source == nullptr || N < 0) {
    return Destination;
  }
  INT32 Out = 0;
  for (const CHAR16 *S = Source; *S != 0 && Out < N; S++) {
    if (*S != u' ') {
      Destination[Out++] = (CHAR8)(*S & 0xFF);
    }
  }
  Destination[Out] = 0;
  return Destination;
}

UINTN EFIAPI AsciiStringLength(const CHAR8 *String) { return LengthOf(String); }

BOOLEAN EFIAPI StringStartsWith(const CHAR16 *String, const CHAR16 *Prefix) {
  if (String == nullptr || Prefix == nullptr) {
    return FALSE;
  }
  for (UINTN Index = 0; Prefix[Index] != 0; Index++) {
    if (String[Index] != Prefix[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

CHAR16 *EFIAPI CutAtColumnMark(CHAR16 *String) {
  if (String == nullptr) {
    return nullptr;
  }
  CHAR16 *Mark = String;
  while (*Mark != 0 && *Mark != GUI_COLUMN_MARK) {
    Mark++;
  }
  if (*Mark == GUI_COLUMN_MARK) {
    *Mark = 0;
    for (CHAR16 *Before = Mark; Before > String && Before[-1] == u' ';) {
      *--Before = 0;
    }
  }
  return Mark;
}

CHAR8 *AsciiStringDuplicate(const CHAR8 *Source) {
  if (Source == nullptr) {
    return nullptr;
  }
  UINTN Length = 0;
  while (Source[Length] != 0) {
    if (++Length > ASCII_DUPLICATE_LIMIT) {
      return nullptr;
    }
  }
  return (CHAR8 *)AllocateCopyPool(Length + 1, Source);
}

}  // namespace setup_gui
