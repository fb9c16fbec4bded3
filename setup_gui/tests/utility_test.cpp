// The utility library's exported edge behaviour: string bounds and terminators, NULL and
// size-0 arguments, calendar inputs straight from a cleared RTC, decimal text, and the
// sorted array against a reference container.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/memory.h"
#include "record_file_builder.h"
#include "toolkit/font.h"
#include "toolkit/sorted_array.h"
#include "toolkit/text_helpers.h"
#include "toolkit/utility_date.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_rect.h"
#include "toolkit/utility_string.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class UtilityTest : public testing::Test {
 protected:
  UtilityTest() : boot_(machine_) { boot_.BindLibrary(); }
  host::Machine machine_;
  host::Boot boot_;
};

std::u16string Str(const CHAR16 *s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// A buffer with guard characters behind its end, so a write past Count shows.
struct Guarded {
  explicit Guarded(const char16_t *initial, size_t size) : data(size + 4, u'#'), size(size) {
    std::u16string s(initial);
    std::copy(s.begin(), s.end(), data.begin());
    data[s.size()] = 0;
  }
  bool GuardIntact() const { return std::all_of(data.begin() + size, data.end(), [](char16_t c) { return c == u'#'; }); }
  bool TerminatedInside() const { return std::find(data.begin(), data.begin() + size, u'\0') != data.begin() + size; }
  std::vector<char16_t> data;
  size_t size;
};

TEST_F(UtilityTest, StringAppendNAlwaysTerminatesInsideItsBuffer) {
  struct Case {
    const char16_t *initial;
    const char16_t *source;
    int count;
    const char16_t *expected;
  } cases[] = {
      {u"ab", u"cd", 8, u"abcd"},
      {u"ab", u"cdef", 5, u"abcd"},      // room for two more and the terminator
      {u"ab", u"cd", 4, u"abc"},
      {u"abc", u"d", 4, u"abc"},         // full: nothing fits with the terminator
      {u"", u"xyz", 1, u""},
      {u"ab", u"cd", 0, u"ab"},
      {u"ab", u"cd", -3, u"ab"},
  };
  for (const Case &c : cases) {
    Guarded buffer(c.initial, std::max(c.count, 4));
    StringAppendN(buffer.data.data(), c.source, c.count);
    EXPECT_EQ(Str(buffer.data.data()), c.expected) << "count " << c.count;
    EXPECT_TRUE(buffer.GuardIntact());
    if (c.count > 0) {
      EXPECT_TRUE(buffer.TerminatedInside());
    }
  }
  EXPECT_EQ(StringAppendN(nullptr, u"x", 4), nullptr);
}

TEST_F(UtilityTest, BoundedCopiesTerminateAndRefuseSizeZero) {
  struct Case {
    const char *source;
    unsigned size;
    const char16_t *expected;
  } cases[] = {{"hello", 10, u"hello"}, {"hello", 6, u"hello"}, {"hello", 5, u"hell"}, {"hello", 1, u""}};
  for (const Case &c : cases) {
    Guarded wide(u"", c.size);
    AsciiToString(wide.data.data(), c.source, c.size);
    EXPECT_EQ(Str(wide.data.data()), c.expected);
    EXPECT_TRUE(wide.GuardIntact());
    std::u16string source16(c.source, c.source + strlen(c.source));
    Guarded copy(u"", c.size);
    StringCopyN(copy.data.data(), source16.c_str(), c.size);
    EXPECT_EQ(Str(copy.data.data()), c.expected);
    EXPECT_TRUE(copy.GuardIntact());
  }
  // Size 0 touches nothing (it used to widen 4 billion characters).
  Guarded untouched(u"keep", 4);
  AsciiToString(untouched.data.data(), "zzzzzzzz", 0);
  StringCopyN(untouched.data.data(), u"zzzzzzzz", 0);
  EXPECT_EQ(std::u16string(untouched.data.data(), 4), u"keep");
  EXPECT_EQ(AsciiToString(nullptr, "a", 4), nullptr);
}

TEST_F(UtilityTest, ComparesSearchesAndNullArguments) {
  EXPECT_EQ(StringLength(nullptr), 0u);
  EXPECT_EQ(StringCompare(u"abc", u"abd"), u'c' - u'd');
  EXPECT_EQ(StringCompare(nullptr, u"a"), -1);
  EXPECT_EQ(StringCompareN(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(StringCompareN(u"a", u"a", 0), -1);
  EXPECT_EQ(StringCompareNoCase(u"HeLLo", u"hello"), 0);
  EXPECT_EQ(StringCompareNNoCase(u"ABx", u"aby", 2), 0);
  const CHAR16 *text = u"One two TWO";
  EXPECT_EQ(FindSubstring(text, u"two"), text + 4);
  EXPECT_EQ(FindSubstringNoCase(text, u"TWO"), text + 4);
  EXPECT_EQ(FindSubstring(text, u""), nullptr);
  EXPECT_EQ(FindSubstring(nullptr, u"a"), nullptr);
  EXPECT_EQ(FindChar(text, u'w'), text + 5);
  EXPECT_EQ(FindLastChar(text, u'O'), text + 10);
  EXPECT_EQ(Str(GetFileExtension(u"a.b.png")), u"png");
  EXPECT_EQ(GetFileExtension(u"noext"), nullptr);
  EXPECT_FALSE(IsNumberChar(u','));
  EXPECT_TRUE(IsNumberChar(u'.'));
  EXPECT_TRUE(IsSpaceChar(u'\n'));
  EXPECT_FALSE(IsSpaceChar(u'\r'));
  EXPECT_TRUE(IsBlankString(nullptr));
  EXPECT_TRUE(IsBlankString(u" \t\r"));
  EXPECT_FALSE(IsBlankString(u"  x"));
  EXPECT_TRUE(StringStartsWith(u"Boot0001", u"Boot"));
  EXPECT_FALSE(StringStartsWith(u"Bo", u"Boot"));
  EXPECT_FALSE(StringStartsWith(nullptr, u""));
}

TEST_F(UtilityTest, TrimCutAndListCopy) {
  CHAR16 trim[] = u" \t padded \n";
  EXPECT_EQ(Str(TrimString(trim)), u"padded");
  CHAR16 row[] = u"Prompt   \x7Fvalue";
  CHAR16 *stop = CutAtColumnMark(row);
  EXPECT_EQ(Str(row), u"Prompt");
  EXPECT_EQ(stop, row + 9);

  const CHAR16 list[] = u"ab\0cde\0f\0";
  struct Case {
    int n;
    unsigned copied;
    std::u16string expected;
  } cases[] = {{20, 3, std::u16string(u"ab\0cde\0f\0\0", 10)},
               {8, 2, std::u16string(u"ab\0cde\0\0", 8)},
               {7, 1, std::u16string(u"ab\0\0", 4)},
               {1, 0, std::u16string(u"\0", 1)}};
  for (const Case &c : cases) {
    std::vector<CHAR16> out(24, u'#');
    EXPECT_EQ(CopyStringList(out.data(), list, c.n), c.copied) << c.n;
    EXPECT_EQ(std::u16string(out.data(), c.expected.size()), c.expected) << c.n;
    EXPECT_EQ(out[c.n], u'#') << "wrote past " << c.n;
  }
  EXPECT_EQ(CopyStringList(nullptr, list, 4), 0u);

  CHAR8 ascii[8];
  memset(ascii, '#', sizeof(ascii));
  StringToAsciiNoSpaces(ascii, u"A B C D", 3);
  EXPECT_STREQ(ascii, "ABC");
}

TEST_F(UtilityTest, NextTokenKeepsItsSharedContinuationAndInternalCallersTheirOwn) {
  CHAR16 text[] = u"one,two";
  EXPECT_EQ(Str(NextToken(text, u",")), u"one");
  // Another user of the tokeniser in between: the internal form leaves the shared one alone.
  CHAR16 other[] = u"x;y";
  CHAR16 *continuation = nullptr;
  EXPECT_EQ(Str(NextTokenWith(other, u";", &continuation)), u"x");
  EXPECT_EQ(Str(NextTokenWith(nullptr, u";", &continuation)), u"y");
  EXPECT_EQ(NextTokenWith(nullptr, u";", &continuation), nullptr);
  EXPECT_EQ(Str(NextToken(nullptr, u",")), u"two");
  EXPECT_EQ(NextToken(nullptr, u","), nullptr);

  CHAR16 runs[] = u",,a,,b";
  EXPECT_EQ(NextToken(runs, u","), nullptr);  // an empty first token
  EXPECT_EQ(Str(NextToken(nullptr, u",")), u"a");
  EXPECT_EQ(Str(NextToken(nullptr, u",")), u"b");
  EXPECT_EQ(NextToken(runs, u""), nullptr);
}

TEST_F(UtilityTest, SplitAndWrapStayInsideTheirBuffers) {
  CHAR16 lines[] = u"a\n\nb\nc";
  CHAR16 *parts[2];
  EXPECT_EQ(SplitString(lines, u'\n', parts, 2), 2u);
  EXPECT_EQ(Str(parts[0]), u"a");
  EXPECT_EQ(Str(parts[1]), u"b\nc");

  // Bitmap glyphs of base advance 16: 10 pixels a character at size 20.
  RecordFile file;
  file.Record(0, 6, BuildGlyphSet(24, Letters(16)));
  ASSERT_EQ(LoadImageRecordFile(file.bytes.data(), file.bytes.size()), EFI_SUCCESS);
  ASSERT_EQ(SetUpBitmapFonts(), EFI_SUCCESS);
  GUI_FONT font;
  SelectFont(0, 20, 0xFFFFFFFF, &font);
  CHAR16 spaced[32] = u"aaa bbb ccc";
  EXPECT_EQ(WrapText(spaced, 32, 75, &font), 2u);
  EXPECT_EQ(Str(spaced), u"aaa bbb\nccc");
  // No space: a break goes in before the character that overflowed, when there is room.
  CHAR16 solid[8] = u"abcdef";
  EXPECT_EQ(WrapText(solid, 8, 40, &font), 2u);
  EXPECT_EQ(Str(solid), u"abcd\nef");
  CHAR16 full[7] = u"abcdef";
  WrapText(full, 7, 40, &font);
  EXPECT_EQ(Str(full), u"abcdef");
  UnloadFontSystem();
}

TEST_F(UtilityTest, DecimalsKeepTheSignAndParseStopsAtTheFirstOtherCharacter) {
  struct Case {
    INT64 value;
    UINT32 decimals;
    const char16_t *text;
  } cases[] = {{1234, 0, u"1234"},   {-5, 0, u"-5"},     {1234, 2, u"12.34"}, {-1234, 3, u"-1.234"},
               {-5, 1, u"-0.5"},     {-5, 3, u"-0.005"}, {7, 2, u"0.07"},     {0, 2, u"0.00"},
               {INT64_MIN, 0, u"-9223372036854775808"}};
  for (const Case &c : cases) {
    CHAR16 buffer[32];
    FormatDecimal(buffer, 32, c.value, c.decimals);
    EXPECT_EQ(Str(buffer), c.text) << c.value << " " << c.decimals;
  }
  CHAR16 small[4];
  FormatDecimal(small, 4, 123456, 0);
  EXPECT_EQ(Str(small), u"123");

  EXPECT_EQ(ParseDecimal(u"  -42x7"), -42);
  EXPECT_EQ(ParseDecimal(u"17"), 17);
  EXPECT_EQ(ParseDecimal(u"x1"), 0);
  EXPECT_EQ(ParseDecimal(u"99999999999999999999999"), INT64_MAX);
  EXPECT_EQ(ParseDecimal(nullptr), 0);
}

TEST_F(UtilityTest, CalendarBoundsGarbageFromAClearedRtc) {
  struct Case {
    UINT32 year, month, days;
  } months[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {1996, 2, 28}, {2000, 2, 29},
                {2100, 2, 28}, {2024, 12, 31}, {2024, 4, 30}, {2024, 0, 0},  {2024, 13, 0},
                {2024, 0xFF, 0}};
  for (const Case &c : months) {
    EXPECT_EQ(GetDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
  struct Weekday {
    UINT32 year, month, day, weekday;
  } days[] = {{2012, 1, 1, 0}, {1995, 1, 1, 4} /* read as 1998 */, {1998, 1, 1, 4}, {2011, 12, 31, 6}, {2026, 12, 26, 6},
              {2100, 12, 31, 5}, {1996, 6, 1, 1}, {2024, 2, 29, 4}, {2024, 0, 1, 0},  {2024, 13, 1, 0}};
  for (const Weekday &d : days) {
    EXPECT_EQ(GetDayOfWeek(d.year, d.month, d.day), d.weekday) << d.year << "-" << d.month << "-" << d.day;
  }
  EXPECT_LT(GetDayOfWeek(2024, 5, 0xFFFFFFFF), 7u);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
}

TEST_F(UtilityTest, RectanglesTouchingEdgesDoNotIntersect) {
  GUI_RECT a = {0, 0, 10, 10}, b = {10, 0, 20, 10}, out = {1, 1, 1, 1};
  EXPECT_FALSE(IntersectRect(&a, &b, &out));
  EXPECT_TRUE(IsRectZero(&out));
  GUI_RECT c = {5, 5, 15, 15};
  EXPECT_TRUE(IntersectRect(&a, &c, &a));  // Out may be an input
  EXPECT_EQ(a.Left, 5);
  EXPECT_EQ(a.Right, 10);
  EXPECT_FALSE(IntersectRect(nullptr, &b, nullptr));
  EXPECT_TRUE(UnionRect(&b, &c, nullptr));
  INT32 inside[2] = {10, 0}, outside[2] = {20, 0};
  EXPECT_TRUE(IsPointInRect(inside, &b));
  EXPECT_FALSE(IsPointInRect(outside, &b));
  EXPECT_EQ(AbsInt(INT32_MIN), INT32_MIN);  // no trap
  EXPECT_EQ(HalfDifference(10, 3), 3);
}

TEST_F(UtilityTest, MemoryHelpersRefuseNullAndNegativeSizes) {
  VOID *buffer = nullptr;
  ASSERT_EQ(AllocateZeroed(&buffer, 8), EFI_SUCCESS);
  memcpy(buffer, "abcdefgh", 8);
  ASSERT_EQ(ResizeBuffer(&buffer, 8, 4), EFI_SUCCESS);
  EXPECT_EQ(memcmp(buffer, "abcd", 4), 0);
  VOID *kept = buffer;  // a same-size resize keeps the buffer and its bytes
  EXPECT_EQ(ResizeBuffer(&buffer, 4, 4), EFI_SUCCESS);
  EXPECT_EQ(buffer, kept);
  EXPECT_EQ(memcmp(buffer, "abcd", 4), 0);
  EXPECT_EQ(ResizeBuffer(&buffer, 4, -1), EFI_INVALID_PARAMETER);
  ASSERT_EQ(ResizeBuffer(&buffer, 4, 0), EFI_SUCCESS);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(FreeAndClear(&buffer), EFI_SUCCESS);
  EXPECT_EQ(AllocateZeroed(nullptr, 4), EFI_INVALID_PARAMETER);
  char overlap[] = "abcdef";
  MoveBuffer(overlap + 1, overlap, 4);
  EXPECT_STREQ(overlap, "aabcdf");
  EXPECT_EQ(CompareBuffer("ab", "ac", 2), 'b' - 'c');
  EXPECT_EQ(CompareBuffer("\xff", "\x01", 1), 0xfe);
  EXPECT_EQ(CompareBuffer(nullptr, "a", 1), -1);
}

INTN EFIAPI CompareInts(VOID *element, VOID *key) {
  int32_t a = *(int32_t *)element, b = *(int32_t *)key;
  return a < b ? -1 : (a > b ? 1 : 0);
}

class SortedArrayTest : public UtilityTest {
 protected:
  void ExpectSame(GUI_SORTED_ARRAY *array, const std::vector<int32_t> &reference) {
    ASSERT_EQ(array->Count, reference.size());
    ASSERT_LT(array->Count, array->Capacity);
    for (UINT32 i = 0; i < array->Count; i++) {
      ASSERT_EQ(*(int32_t *)GetSortedArrayItem(array, i), reference[i]) << i;
    }
    EXPECT_EQ(GetSortedArrayItem(array, array->Count), nullptr);
  }
};

TEST_F(SortedArrayTest, RandomOperationsMatchASortedReference) {
  GUI_SORTED_ARRAY *array = nullptr;
  ASSERT_EQ(CreateSortedArray(&array, 3, sizeof(int32_t), CompareInts), EFI_SUCCESS);
  std::vector<int32_t> reference;
  std::mt19937 random(7);
  int32_t probe = 5;
  INT32 index = 0;
  EXPECT_EQ(FindSortedArrayItem(array, &probe, &index), EFI_NOT_FOUND);  // empty: no underflow
  EXPECT_EQ(index, -1);
  for (int step = 0; step < 3000; step++) {
    int32_t value = (int32_t)(random() % 50);
    switch (random() % 4) {
      case 0:
      case 1:
        ASSERT_EQ(InsertSortedArrayItem(array, &value), EFI_SUCCESS);
        reference.insert(std::upper_bound(reference.begin(), reference.end(), value), value);
        break;
      case 2: {
        EFI_STATUS status = RemoveSortedArrayItem(array, &value);
        auto it = std::lower_bound(reference.begin(), reference.end(), value);
        if (it != reference.end() && *it == value) {
          EXPECT_EQ(status, EFI_SUCCESS);
          reference.erase(it);
        } else {
          EXPECT_EQ(status, EFI_NOT_FOUND);
        }
        break;
      }
      default: {
        int32_t batch[3] = {value, (value * 7) % 50, (value * 13) % 50};
        ASSERT_EQ(AppendSortedArrayItems(array, batch, 3), EFI_SUCCESS);
        reference.insert(reference.end(), batch, batch + 3);
        std::sort(reference.begin(), reference.end());
        break;
      }
    }
    ExpectSame(array, reference);
    if (HasFatalFailure()) break;
  }
  EXPECT_EQ(RemoveSortedArrayItemAt(array, array->Count), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FreeSortedArray(array), EFI_SUCCESS);
}

TEST_F(SortedArrayTest, FillingToCapacityGrowsAndAFailedGrowthKeepsTheArrayWhole) {
  GUI_SORTED_ARRAY *array = nullptr;
  ASSERT_EQ(CreateSortedArray(&array, 4, sizeof(int32_t), nullptr), EFI_SUCCESS);
  int32_t four[4] = {1, 2, 3, 4};
  ASSERT_EQ(AppendSortedArrayItems(array, four, 4), EFI_SUCCESS);  // exactly fills: grows
  EXPECT_EQ(array->Capacity, 8u);
  std::vector<int32_t> reference = {1, 2, 3, 4};
  for (int32_t v = 5; v <= 8; v++) {
    boot_.Memory().FailAllocation(1);
    EFI_STATUS status = InsertSortedArrayItem(array, &v);
    boot_.Memory().FailAllocation(0);
    if (status == EFI_SUCCESS) {
      reference.push_back(v);
    } else {
      EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
    }
    ExpectSame(array, reference);  // Count < Capacity in every case
  }
  EXPECT_EQ(reference.size(), 7u);  // the growth at 8 failed, the rest needed none
  int32_t v = 8;
  ASSERT_EQ(InsertSortedArrayItem(array, &v), EFI_SUCCESS);
  EXPECT_EQ(array->Capacity, 12u);
  EXPECT_EQ(CreateSortedArray(&array, 0, 4, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FindSortedArrayItem(array, &v, nullptr), EFI_INVALID_PARAMETER);
  FreeSortedArray(array);
}

}  // namespace
}  // namespace setup_gui_test
