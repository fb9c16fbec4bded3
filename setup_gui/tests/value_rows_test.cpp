// Value rows as tables of cases: date field order and column grid, the clamped numeric,
// alarm against warning at equality, and how split texts fill columns and rows.
#include "front_end/value_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace setup_gui;

TEST(ValueRows, DateOrderPutsEachFieldInItsColumn) {
  struct Case {
    UINT32 order;
    UINT16 col2, col4, col6;  // the fields in columns 2, 4 and 6
  } cases[] = {
      {0, 12, 31, 2026}, {1, 2026, 31, 12}, {2, 31, 12, 2026}, {3, 2026, 12, 31}, {9, 12, 31, 2026},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.order);
    UINT16 f[3];
    DateFieldOrder(c.order, 2026, 12, 31, f);
    EXPECT_EQ(f[0], c.col2);
    EXPECT_EQ(f[1], c.col4);
    EXPECT_EQ(f[2], c.col6);
  }
}

TEST(ValueRows, DateColumnGrid) {
  struct Case {
    UINT32 order;
    BOOLEAN newer;
    std::vector<UINT32> starts;
  } cases[] = {
      {0, FALSE, {3, 60, 62, 65, 67, 70, 72, 78, 82}},
      {3, FALSE, {3, 60, 62, 68, 70, 73, 75, 78, 82}},
      {2, TRUE, {3, 60, 62, 67, 69, 74, 76, 78, 82}},
      {1, TRUE, {3, 60, 62, 70, 72, 77, 79, 78, 82}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.order * 10 + c.newer);
    UINT32 s[SETUP_DATE_COLUMNS];
    DateColumnStarts(c.order, c.newer, s);
    EXPECT_EQ(std::vector<UINT32>(s, s + SETUP_DATE_COLUMNS), c.starts);
  }
}

TEST(ValueRows, NumericClampAndThresholds) {
  EXPECT_EQ(ClampNumeric(120, 10, 100), 100u);  // stored above the maximum: shown as it
  EXPECT_EQ(ClampNumeric(5, 10, 100), 10u);
  EXPECT_EQ(ClampNumeric(0x500000000ull, 0, 0x600000000ull), 0x500000000ull);
  struct Case {
    UINT64 value, warning, alarm;
    UINT32 flags;
  } cases[] = {
      {90, 80, 90, SETUP_ROW_ALARM},    // equal to the alarm, past the warning: alarm
      {85, 80, 90, SETUP_ROW_WARNING},  // equal or past the warning only
      {80, 80, 90, SETUP_ROW_WARNING}, {79, 80, 90, 0}, {95, 0, 0, 0},  // no thresholds
      {95, 0, 90, SETUP_ROW_ALARM},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ThresholdFlags(c.value, c.warning, c.alarm), c.flags) << c.value;
}

TEST(ValueRows, SplitTextPiecesRowsAndColumns) {
  struct Case {
    const char16_t *text;
    CHAR16 separator;
    UINT32 pieces;
  } counts[] = {
      {u"a\x7F"
       u"b\x7F\x7F"
       u"c\x7F",
       0x7F, 3},  // runs count once, a trailing mark adds none
      {u"", 0x7F, 0},
      {u"abc", 0, 0},
      {u"abc", 0x7F, 1},
      {u"1\n2\n3", u'\n', 3},
  };
  for (const Case &c : counts)
    EXPECT_EQ(CountSplitPieces((const CHAR16 *)c.text, c.separator), c.pieces);

  // Seven pieces on the table page (four per row): piece 0 once, then two rows of four.
  EXPECT_EQ(SplitRowCount(7, 4), 2u);
  EXPECT_EQ(SplitPieceAt(7, 4, 0, 0), 0);
  EXPECT_EQ(SplitPieceAt(7, 4, 0, 4), 4);
  EXPECT_EQ(SplitPieceAt(7, 4, 1, 0), -1);
  EXPECT_EQ(SplitPieceAt(7, 4, 1, 2), 6);
  EXPECT_EQ(SplitPieceAt(7, 4, 1, 3), -1);
  // One per row: every piece is a column of the one row, so there is one row, not one per
  // piece showing the same columns again.
  EXPECT_EQ(SplitRowCount(5, 1), 1u);
  EXPECT_EQ(SplitPieceAt(5, 1, 0, 4), 4);
  EXPECT_EQ(SplitPieceAt(5, 1, 1, 0), -1);
  EXPECT_EQ(SplitRowCount(1, 4), 1u);
}

}  // namespace
