#include "toolkit/utility_table.h"

#include "toolkit/clock.h"
#include "toolkit/sorted_array.h"
#include "toolkit/png_codec.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_date.h"
#include "toolkit/utility_delay.h"
#include "toolkit/utility_fv.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_rect.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"

namespace setup_gui {

constinit const GUI_UTILITY_PROTOCOL gGuiUtilityTable = {
    AllocateZeroed, FreeAndClear, ResizeBuffer, ZeroBuffer, MoveBuffer, CompareBuffer,
    StringLength, StringAppend, StringAppendN, StringCopy, StringDuplicate, StringCopyN,
    StringCompare, StringCompareN, CharToLowerCase, CharToUpperCase, IsLetterChar, IsDigitChar,
    IsNumberChar, IsSpaceChar, StringCompareNoCase, StringCompareNNoCase, FindSubstring,
    FindSubstringNoCase, FindChar, FindLastChar, NextToken, TrimString, IsBlankString,
    AsciiToString, CopyStringList, GetFileExtension, AbsInt, SquareInt, IsLeapYear,
    GetDaysInMonth, GetDayOfWeek, ReadFvRawSection, IsPointInRect, SetRect, OffsetRect,
    InflateRect, IntersectRect, UnionRect, ClearRect, IsRectZero, RectWidth, RectHeight,
    HalfDifference, Rect64ToRect, RectToRect64, GetMilliseconds, GetMicroseconds, EncodePng,
    DecodePng, EncodeBytesAsPng, DecodeBytesFromPng, GetLastPngError, ScaleDesignRect, ScaleX,
    ScaleY, UnscaleX, UnscaleY, TuningHubDelay, CreateSortedArray, FreeSortedArray,
    FindSortedArrayItem, InsertSortedArrayItem, AppendSortedArrayItems, RemoveSortedArrayItemAt,
    RemoveSortedArrayItem, GetSortedArrayItem, StringToAsciiNoSpaces, AsciiStringLength,
    StringStartsWith, CutAtColumnMark,
};

}  // namespace setup_gui
