// Fields and cells of the SPD information page's prompt strings: labels, module values
// without trailing blanks, table cells right-aligned into their columns, and prompts
// longer than the dialog reads or with more fields than it keeps.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "features/spd_info.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

std::u16string Cell(const SPD_INFO_ROW &row, UINT32 module, UINT32 columns, UINT32 column) {
  CHAR16 out[64];
  SpdInfoCell(&row, module, columns, column, out, 64);
  return std::u16string((const char16_t *)out);
}

TEST(SpdInfoTest, FieldsValuesAndCells) {
  auto row = std::make_unique<SPD_INFO_ROW>();
  ASSERT_EQ(SpdInfoSplitRow((const CHAR16 *)u"Size\x7f" u"16 GB \t\x7f" u"32 GB", row.get()), 3u);
  EXPECT_EQ(std::u16string((const char16_t *)SpdInfoField(row.get(), 0)), u"Size");
  CHAR16 out[8];
  SpdInfoValue(row.get(), 0, out, 8);
  EXPECT_EQ(std::u16string((const char16_t *)out), u"16 GB");
  SpdInfoValue(row.get(), 5, out, 8);  // no such module
  EXPECT_EQ(out[0], 0);
  SpdInfoValue(row.get(), 1, out, 3);  // cut to the buffer
  EXPECT_EQ(std::u16string((const char16_t *)out), u"32");

  ASSERT_EQ(SpdInfoSplitRow((const CHAR16 *)u"tCL\x7f" u"40\\40\\77\x7f" u"36", row.get()), 3u);
  const struct {
    UINT32 module, column;
    std::u16string cell;
  } kCells[] = {
      {0, 3, u"77"}, {0, 2, u"40"}, {0, 1, u"40"}, {0, 0, u""},  // the leftmost column stays empty
      {1, 3, u"36"}, {1, 2, u""},   {0, 4, u""},  {7, 3, u""},
  };
  for (const auto &c : kCells) EXPECT_EQ(Cell(*row, c.module, 4, c.column), c.cell) << c.module << "," << c.column;
}

TEST(SpdInfoTest, OutsizedPromptsAreBounded) {
  auto row = std::make_unique<SPD_INFO_ROW>();
  std::u16string marks(200, u'\x7f');
  EXPECT_EQ(SpdInfoSplitRow((const CHAR16 *)marks.c_str(), row.get()), SPD_INFO_FIELD_MAX);
  std::u16string cells = u"x\x7f" + std::u16string(100, u'\\');
  ASSERT_EQ(SpdInfoSplitRow((const CHAR16 *)cells.c_str(), row.get()), 2u);
  EXPECT_EQ(Cell(*row, 0, 40, 39), u"");  // at most 31 - 2 cells are taken
  std::u16string longer(SPD_INFO_PROMPT_MAX + 500, u'a');
  ASSERT_EQ(SpdInfoSplitRow((const CHAR16 *)longer.c_str(), row.get()), 1u);
  EXPECT_EQ(std::u16string((const char16_t *)SpdInfoField(row.get(), 0)).size(), SPD_INFO_PROMPT_MAX);
  EXPECT_EQ(SpdInfoSplitRow(nullptr, row.get()), 0u);
  EXPECT_EQ(Cell(*row, 0, 4, 3), u"");
}

}  // namespace
}  // namespace setup_gui_test
