// The custom page builder over the engine stand-in: page selection and reuse, the copy ops
// and their ranges, the control-offset bound of a page record, IFR that stays where the
// statements point while it grows, links resolved after the tables are rebuilt, the
// page-GUID table, one run per set of pages, and the bytes of the opcodes it writes judged
// by an IFR checker written from the UEFI opcode encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_boot_fixture.h"
#include "engine_pages.h"
#include "front_end/favorites.h"
#include "front_end/page_builder.h"
#include "front_end/page_view.h"
#include "front_end/question_access.h"
#include "front_end/statement_flags.h"
#include "library/memory_allocation.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// UEFI IFR encoding: every opcode starts with its opcode byte and a length byte whose low
// 7 bits are the whole opcode's length (at least 2) and whose bit 7 opens a scope; an END
// opcode (0x29) closes the innermost scope. Known opcodes have their minimum lengths.
bool IfrWellFormed(const uint8_t *bytes, size_t size, std::string *why) {
  struct Known {
    uint8_t opcode;
    size_t min_length;
  };
  static const Known kKnown[] = {{0x02, 7}, {0x03, 8}, {0x05, 14}, {0x09, 7}, {0x0F, 15}, {0x29, 2}};
  size_t at = 0;
  int depth = 0;
  while (at < size) {
    if (size - at < 2) {
      *why = "truncated header at " + std::to_string(at);
      return false;
    }
    size_t length = bytes[at + 1] & 0x7F;
    if (length < 2 || length > size - at) {
      *why = "bad length " + std::to_string(length) + " at " + std::to_string(at);
      return false;
    }
    for (const Known &k : kKnown) {
      if (k.opcode == bytes[at] && length < k.min_length) {
        *why = "opcode " + std::to_string(bytes[at]) + " too short at " + std::to_string(at);
        return false;
      }
    }
    if (bytes[at] == 0x05 && (bytes[at + 1] & 0x80) == 0) {
      *why = "one-of without a scope at " + std::to_string(at);
      return false;
    }
    if (bytes[at] == 0x29 && --depth < 0) {
      *why = "END without a scope at " + std::to_string(at);
      return false;
    }
    if (bytes[at + 1] & 0x80) depth++;
    at += length;
  }
  if (depth != 0) {
    *why = std::to_string(depth) + " scopes left open";
    return false;
  }
  return true;
}

std::vector<uint32_t> gThemes;
UINT32 ListTestThemes(UINT32 **Entries) {
  *Entries = (UINT32 *)AllocateZeroPool(gThemes.size() * 4 + 4);
  std::copy(gThemes.begin(), gThemes.end(), *Entries);
  return (UINT32)gThemes.size();
}

class PageBuilderTest : public EngineBootFixture {
 public:
  void TearDown() override {
    FreeFavorites();
    FreeCustomPages();
    gListThemes = nullptr;
    EngineBootFixture::TearDown();
  }
  UINT32 Page(UINT16 Id, std::vector<UINT16> Prompts) { return AddPromptPage(engine_, Id, Prompts); }
  void Run(std::vector<SETUP_LAYOUT_RECORD> Script, std::vector<std::u16string> Strings = {}) {
    Script.push_back({-1, 0, 0, 0});
    engine_.SetLayoutScript(std::move(Script), std::move(Strings));
    ImportTables();
    BuildCustomPages();
  }
  std::vector<UINT16> Prompts(UINT32 PageIndex) {
    std::vector<UINT16> Out;
    SETUP_STATEMENT_FRAME *Frame = GetPageStatementFrame((INT32)PageIndex);
    for (UINT32 i = 0; Frame != nullptr && i < Frame->StatementCount; i++) {
      Out.push_back(GetControlPromptId(&Frame->Statements[i]->Control));
    }
    return Out;
  }
  SETUP_STATEMENT *At(UINT32 PageIndex, UINT32 Row) {
    return (SETUP_STATEMENT *)engine_.Statement(PageIndex, Row);
  }
  static std::vector<uint8_t> Bytes(const UINT8 *Start, size_t Size) { return {Start, Start + Size}; }
};

TEST_F(PageBuilderTest, SelectingAPageReusesOrCreates) {
  const UINT32 Main = Page(0x100, {0x10, 0x11});
  const struct {
    const char *what;
    SETUP_LAYOUT_RECORD select;
    size_t created;
    std::vector<UINT16> main_prompts;
  } kCases[] = {
      // A2 = 0 and an existing id: statements go to that page.
      {"existing page", {0, 0x100, 0, 0}, 0, {0x10, 0x11, 0x500}},
      // A2 non-zero: a new page with that title, even for an existing id.
      {"titled page", {0, 0x100, 0x77, 0}, 1, {0x10, 0x11}},
      {"new id", {0, 0x300, 0, 0}, 1, {0x10, 0x11}},
  };
  for (const auto &Case : kCases) {
    SCOPED_TRACE(Case.what);
    FreeCustomPages();
    engine_.AddPage(0x999, 0);  // a fresh layout for every case
    Run({Case.select, {-14, 0, 0x500, 0}, Case.select, {-14, 0, 0x501, 0}});
    EXPECT_EQ(engine_.CreatedPages(), Case.created);
    std::vector<UINT16> Expected = Case.main_prompts;
    if (Case.created == 0) Expected.push_back(0x501);  // the same Op 0 again changes nothing
    EXPECT_EQ(Prompts(Main), Expected);
    if (Case.created == 1) {
      const UINT32 Built = gHostPageList->PageCount - 1;
      // The stored subtitle (prompt 0xFFFF) opens a new page; the record carries the title.
      EXPECT_EQ(Prompts(Built), (std::vector<UINT16>{0xFFFF, 0x500, 0x501}));
      const SETUP_PAGE_RECORD *Record = GetPageRecord(Built);
      ASSERT_NE(Record, nullptr);
      EXPECT_EQ(Record->PageId, Case.select.A1);
      EXPECT_EQ(Record->ControlCount, 3u);
      EXPECT_EQ(Record->TitleId, (UINT16)Case.select.A2);
    }
  }
}

TEST_F(PageBuilderTest, CopyRangesAndCounts) {
  // Prompts 0x20 0x21 0x22 0x22 0x23 0x24 on the source page; 0x23 is hidden for the
  // ranges by a -11 first.
  const struct {
    const char *what;
    SETUP_LAYOUT_RECORD copy;
    std::vector<UINT16> copied;
  } kCases[] = {
      {"-5 up to the end prompt", {-5, 0x200, 0x21, 0x24}, {0x21, 0x22, 0x22}},
      {"-5 without an end copies to the end", {-5, 0x200, 0x21, 0x77}, {0x21, 0x22, 0x22, 0x24}},
      {"-7 through the run", {-7, 0x200, 0x20, 0x22}, {0x20, 0x21, 0x22, 0x22}},
      {"-6 after the run", {-6, 0x200, 0x22, 0x24}, {0x24}},
      {"-15 all", {-15, 0x200, -1, 0}, {0x20, 0x21, 0x22, 0x22, 0x23, 0x24}},
      {"-15 counted", {-15, 0x200, 1, 2}, {0x21, 0x22}},
      {"-15 counted past the end", {-15, 0x200, 4, 100}, {0x23, 0x24}},
      {"-15 start past the end", {-15, 0x200, 6, 1}, {}},
      {"-15 negative start", {-15, 0x200, -3, 2}, {}},
      {"-15 negative count", {-15, 0x200, 1, -2}, {}},
      {"-15 by prompt", {-15, 0x200, 0x22, 0}, {0x22, 0x22}},
      {"unknown source", {-15, 0x777, -1, 0}, {}},
  };
  INT16 SourceId = 0x200;
  for (const auto &Case : kCases) {
    SCOPED_TRACE(Case.what);
    FreeCustomPages();
    // Every case lays the form out again with a source page of its own.
    SourceId++;
    const UINT32 Source = Page(SourceId, {0x20, 0x21, 0x22, 0x22, 0x23, 0x24});
    SETUP_LAYOUT_RECORD Copy = Case.copy;
    if (Copy.A1 == 0x200) Copy.A1 = SourceId;
    Run({{-11, SourceId, 0x23, 0}, {0, 0x300, 0x1, 0}, Copy});
    const UINT32 Built = gHostPageList->PageCount - 1;
    std::vector<UINT16> Expected = {0xFFFF};
    Expected.insert(Expected.end(), Case.copied.begin(), Case.copied.end());
    EXPECT_EQ(Prompts(Built), Expected);
    for (UINT32 i = 1; i < Expected.size(); i++) {
      SETUP_STATEMENT *Copy = At(Built, i);
      EXPECT_NE(StatementFlags(Copy) & SETUP_STATEMENT_FLAG_COPY, 0u);
      EXPECT_EQ(StatementFlags(Copy) & SETUP_STATEMENT_FLAG_HIDDEN, 0u);
    }
    EXPECT_EQ(GetPageRecord(Built)->ControlCount, Expected.size());
    EXPECT_NE(StatementFlags(At(Source, 4)) & SETUP_STATEMENT_FLAG_HIDDEN, 0u);
  }
}

// Copies from a page with a text statement (whose value part is a record and statement of
// its own) keep every copy on its own control record: statement i of the built page holds
// record i, the text still finds its value record after it, and the question after the text
// is read as itself.
TEST_F(PageBuilderTest, CopiesOfATextKeepItsValueRecordAndTheirOrder) {
  const UINT32 Source = engine_.AddPage(0x210, 0x310);
  host::SetupQuestion text;
  text.type = 3, text.size = 0, text.prompt_id = 0x30, text.question_id = 0x30, text.text_two_id = 0x31;
  engine_.AddQuestion(Source, text);
  host::SetupQuestion number;
  number.prompt_id = 0x32, number.question_id = 0x32, number.var_offset = 3, number.maximum = 200;
  engine_.AddQuestion(Source, number);
  Run({{0, 0x300, 0x1, 0}, {-15, 0x210, -1, 0}});
  const UINT32 Built = gHostPageList->PageCount - 1;
  SETUP_STATEMENT_FRAME *Frame = GetPageStatementFrame((INT32)Built);
  const SETUP_PAGE_RECORD *Record = GetPageRecord(Built);
  ASSERT_NE(Frame, nullptr);
  ASSERT_NE(Record, nullptr);
  ASSERT_EQ(Record->ControlCount, Frame->StatementCount);
  ASSERT_EQ(Frame->StatementCount, 4u);  // the title, the text, its value part, the numeric
  const UINT32 *Offsets = (const UINT32 *)(Record + 1);
  for (UINT32 i = 0; i < Frame->StatementCount; i++) {
    const SETUP_CONTROL_RECORD *Control = (const SETUP_CONTROL_RECORD *)((const UINT8 *)gHostControls + Offsets[i]);
    EXPECT_EQ(Control->Type, Frame->Statements[i]->Control.Type) << i;
    EXPECT_EQ(Control->QuestionId, Frame->Statements[i]->Control.QuestionId) << i;
  }
  const SETUP_QUESTION_KEY TextKey = Built << 16 | 1, NumberKey = Built << 16 | 2;
  const SETUP_CONTROL_RECORD *Value = GetControlRecord(TextKey, 1);
  ASSERT_NE(Value, nullptr);
  EXPECT_EQ(ControlTypeToItemKind(Value), (UINT32)SETUP_ITEM_KIND_NONE);
  EXPECT_EQ(Value->QuestionId, 0x30);
  SETUP_ITEM_INFO Info;
  ASSERT_EQ(GetItemInfo(NumberKey, &Info), EFI_SUCCESS);
  EXPECT_EQ(Info.Kind, (UINT32)SETUP_ITEM_KIND_NUMERIC);
  EXPECT_EQ(Info.PromptId, 0x32u);
  EXPECT_EQ(GetPageItemRange(0x300) & 0xFFFF, 3u);  // the value part is not counted
}

TEST_F(PageBuilderTest, CustomStringsMatchByText) {
  Page(0x200, {0x40, 0x41, 0x42});
  engine_.SetString(engine_.MainHiiHandle(), 0x41, "en-US", u"Fan Speed");
  engine_.SetString(engine_.MainHiiHandle(), 0x42, "en-US", u"Fan Speed Low");
  // 0xFE00 is custom string 0; 0xFE01 is past the strings and compared as an id.
  Run({{0, 0x300, 1, 0}, {-15, 0x200, (INT16)0xFE00, 0}, {-15, 0x200, (INT16)0xFE01, 0}},
      {u"Fan Speed"});
  EXPECT_EQ(Prompts(gHostPageList->PageCount - 1), (std::vector<UINT16>{0xFFFF, 0x41}));
}

TEST_F(PageBuilderTest, APageRecordHoldsAtMost514Controls) {
  std::vector<UINT16> Many(600);
  for (size_t i = 0; i < Many.size(); i++) Many[i] = (UINT16)(0x1000 + i);
  Page(0x200, Many);
  Run({{0, 0x300, 1, 0}, {-15, 0x200, -1, 0}, {-14, 0, 0x55, 0}});
  const UINT32 Built = gHostPageList->PageCount - 1;
  const SETUP_PAGE_RECORD *Record = GetPageRecord(Built);
  ASSERT_NE(Record, nullptr);
  EXPECT_EQ(Record->ControlCount, BUILDER_PAGE_MAX_CONTROLS);
  // The statements shown are the ones the record lists.
  EXPECT_EQ(engine_.StatementCount(Built), BUILDER_PAGE_MAX_CONTROLS);
  // The next page record starts where this one ends: nothing was written past it.
  EXPECT_EQ(gHostPageOffsets[0], gHostPageList->PageCount);
}

TEST_F(PageBuilderTest, GrowingIfrKeepsEveryStatementsOpcode) {
  Page(0x200, {0x20});
  Page(0x201, {0x21});
  std::vector<SETUP_LAYOUT_RECORD> Script = {{0, 0x300, 1, 0}};
  // About 4.5 KB of opcodes: several IFR blocks.
  for (INT16 i = 0; i < 150; i++) {
    Script.push_back({-14, 0, (INT16)(0x600 + i), 0});
    Script.push_back({-12, 0x201, (INT16)(0x800 + i), 0x33});
    Script.push_back({-10, 0, (INT16)(0xA00 + i), 0x44});
  }
  Run(Script);
  const UINT32 Built = gHostPageList->PageCount - 1;
  ASSERT_EQ(engine_.StatementCount(Built), 451u);
  for (UINT32 i = 0; i < 150; i++) {
    const UINT8 *Subtitle = At(Built, 1 + 3 * i)->Control.Ifr;
    const UINT8 *Link = At(Built, 2 + 3 * i)->Control.Ifr;
    const UINT8 *Text = At(Built, 3 + 3 * i)->Control.Ifr;
    ASSERT_EQ(Bytes(Subtitle, 7), (std::vector<uint8_t>{0x02, 7, (uint8_t)i, 0x06, 0, 0, 0}));
    ASSERT_EQ(Link[0], 0x0F);
    ASSERT_EQ(ReadUnaligned16(Link + 2), 0x800 + i);
    ASSERT_EQ(ReadUnaligned16(Link + 13), 0x201);
    ASSERT_EQ(Bytes(Text, 8), (std::vector<uint8_t>{0x03, 8, (uint8_t)i, 0x0A, 0, 0, 0x44, 0}));
    // Links find their form's page once the tables are rebuilt.
    const SETUP_STATEMENT *L = At(Built, 2 + 3 * i);
    ASSERT_EQ(L->Control.TargetPage, 1u);
    ASSERT_EQ(L->Control.Flags & 0x80, 0);
  }
  // Everything the builder wrote is well-formed IFR.
  const UINT8 *Block;
  size_t Blocks = 0;
  for (UINTN Size; (Size = GetIfrBlock(Blocks, &Block)) != 0; Blocks++) {
    std::string Why;
    EXPECT_TRUE(IfrWellFormed(Block, Size, &Why)) << "block " << Blocks << ": " << Why;
  }
  EXPECT_GT(Blocks, 1u);
}

TEST_F(PageBuilderTest, ExecLinksAndThePageGuidTable) {
  Page(0x200, {0x20});
  engine_.AddExecAction(5, 0x1122334455667788ull, 0);
  engine_.AddExecAction(6, 0x99, 0xABCD);
  std::vector<SETUP_LAYOUT_RECORD> Script = {{0, 0x300, 1, 0}, {-8, 5, 0x70, 0x71}, {-8, 6, 0x72, 0},
                                             {-8, 9, 0x73, 0}};  // no action 9: nothing
  for (INT16 i = 0; i < 10; i++) Script.push_back({-9, (INT16)(0x300 + i), 0, 0});  // 8 fit
  Run(Script);
  const UINT32 Built = gHostPageList->PageCount - 1;
  ASSERT_EQ(Prompts(Built), (std::vector<UINT16>{0xFFFF, 0x70, 0x72}));
  const SETUP_STATEMENT *Exec = At(Built, 1);
  EXPECT_EQ(Exec->LinkKind, 2);
  EXPECT_EQ(Exec->Control.TargetPage, Built);
  EXPECT_EQ(Exec->Control.Ifr[1], 40);
  EXPECT_EQ(ReadUnaligned32(Exec->Control.Ifr + 16), BUILDER_EXEC_SIGNATURE);
  EXPECT_EQ(ReadUnaligned64(Exec->Control.Ifr + 24), 0x1122334455667788ull);
  EXPECT_EQ(ReadUnaligned64(Exec->Control.Ifr + 32), BUILDER_EXEC_SIGNATURE);  // argument 0
  EXPECT_EQ(ReadUnaligned64(At(Built, 2)->Control.Ifr + 32), 0xABCDu);
  ASSERT_EQ(engine_.PageGuidCount(), SETUP_PAGE_GUID_TABLE_RECORDS);
  EXPECT_EQ(engine_.PageGuidTable()[0].PageId, 0x300);
  EXPECT_EQ(engine_.PageGuidTable()[7].PageId, 0x307);
  EXPECT_EQ(engine_.PageGuidTable()[0].Guid.Data1, 0x7B59104Au);
  // Each page's frame of kind 4 was attached.
  EXPECT_EQ(engine_.AttachedFrames().size(), (size_t)gHostPageList->PageCount - 1);  // engine pages have none
}

TEST_F(PageBuilderTest, TwoRefreshesBuildThePagesOnce) {
  Page(0x200, {0x20, 0x21});
  engine_.SetValue(SETUP_VALUE_CUSTOM_PAGES, 1);
  engine_.SetLayoutScript({{0, 0x300, 1, 0}, {-15, 0x200, -1, 0}, {0, 0x301, 1, 0}, {-1, 0, 0, 0}}, {});
  ImportTables();
  gBuildCustomPages = BuildCustomPages;
  ASSERT_EQ(RefreshFromHost(FALSE), EFI_SUCCESS);
  const UINT32 Pages = gHostPageList->PageCount;
  ASSERT_EQ(RefreshFromHost(FALSE), EFI_SUCCESS);
  ASSERT_EQ(RefreshFromHost(TRUE), EFI_SUCCESS);
  gBuildCustomPages = nullptr;
  EXPECT_EQ(engine_.CreatedPages(), 2u);
  EXPECT_EQ(gHostPageList->PageCount, Pages);
  EXPECT_EQ(gHostPageOffsets[0], Pages);
  EXPECT_EQ(GetPageItemRange(0x300) & 0xFFFF, 3u);  // the subtitle and two copies, not four
}

TEST_F(PageBuilderTest, FailedCreatePageIgnoresItsStatements) {
  Page(0x200, {0x20});
  engine_.FailCreatePage(0x300);
  Run({{0, 0x300, 1, 0}, {-14, 0, 0x50, 0}, {-15, 0x200, -1, 0}, {0, 0x301, 1, 0}, {-14, 0, 0x51, 0}});
  EXPECT_EQ(engine_.CreatedPages(), 1u);
  EXPECT_EQ(Prompts(gHostPageList->PageCount - 1), (std::vector<UINT16>{0xFFFF, 0x51}));
  EXPECT_EQ(Prompts(0), (std::vector<UINT16>{0x20}));
}

TEST_F(PageBuilderTest, StatementsThatCannotBeFavoritesAreHiddenFirst) {
  const UINT32 Fixed = engine_.AddPage(0x2713, 0);
  for (UINT16 Type : {SETUP_CONTROL_NUMERIC, SETUP_CONTROL_MULTI_LINE, SETUP_CONTROL_NUMERIC, SETUP_CONTROL_MULTI_LINE}) {
    host::SetupQuestion Q;
    Q.type = Type;
    Q.prompt_id = 0x30;
    engine_.AddQuestion(Fixed, Q);
  }
  const UINT32 Other = Page(0x2800, {0x31});
  // Class 7 cannot be a favorite: it and the multi-line text after it are hidden; the same
  // class elsewhere, and a plain statement, stay.
  ((UINT8 *)At(Fixed, 0))[SETUP_STATEMENT_CLASS_BYTE] = 7;
  ((UINT8 *)At(Other, 0))[SETUP_STATEMENT_CLASS_BYTE] = 7;
  Run({});
  const bool kHidden[] = {true, true, false, false};
  for (UINT32 i = 0; i < 4; i++) {
    EXPECT_EQ((StatementFlags(At(Fixed, i)) & SETUP_STATEMENT_FLAG_HIDDEN) != 0, kHidden[i]) << i;
  }
  EXPECT_EQ(StatementFlags(At(Other, 0)) & SETUP_STATEMENT_FLAG_HIDDEN, 0u);
}

TEST_F(PageBuilderTest, OneOfOpcodeBytes) {
  ImportTables();
  gThemes = {0x10000000 | 3u << 16 | 0x0A01, 5u << 16 | 0x0A02};
  gListThemes = ListTestThemes;
  const UINT8 *Themes = BuildOneOfOpcode(BUILDER_THEME_PROMPT, 0x1234, 1);
  ASSERT_NE(Themes, nullptr);
  const std::vector<uint8_t> kThemeGolden = {
      0x05, 0x91, 0x89, 0x09, 0x34, 0x12, 0x00, 0x00, 0x01, 0xF1, 0x99, 0x01, 0x10, 0x00,
      0x00, 0x00, 0x00,                          // one-of, minimum/maximum/step of 1 byte
      0x09, 0x07, 0x01, 0x0A, 0x10, 0x00, 0x03,  // the current theme, default
      0x09, 0x07, 0x02, 0x0A, 0x00, 0x00, 0x05,  // another theme
      0x29, 0x02};
  EXPECT_EQ(Bytes(Themes, kThemeGolden.size()), kThemeGolden);
  // Another prompt gets no options; a 2-byte width widens the limits.
  const UINT8 *Plain = BuildOneOfOpcode(0x0555, 0, 2);
  ASSERT_NE(Plain, nullptr);
  const std::vector<uint8_t> kPlainGolden = {0x05, 0x94, 0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0xF1,
                                             0x99, 0x01, 0x10, 0x01, 0, 0, 0, 0, 0, 0, 0x29, 0x02};
  EXPECT_EQ(Bytes(Plain, kPlainGolden.size()), kPlainGolden);
  EXPECT_EQ(BuildOneOfOpcode(0x0555, 0, 3), nullptr);
  // Every width: the limits take Width bytes each, the size code follows it, options too.
  const struct {
    UINT8 width, size_code;
  } kWidths[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}};
  for (const auto &W : kWidths) {
    const UINT8 *OneOf = BuildOneOfOpcode(BUILDER_THEME_PROMPT, 0, W.width);
    ASSERT_NE(OneOf, nullptr);
    const size_t Length = 14 + 3 * W.width + 2 * (6 + W.width) + 2;
    EXPECT_EQ(OneOf[1], (14 + 3 * W.width) | 0x80) << (int)W.width;
    EXPECT_EQ(OneOf[13], W.size_code);
    EXPECT_EQ(OneOf[14 + 3 * W.width + 5], W.size_code);  // the first option's value type
    std::string Why;
    EXPECT_TRUE(IfrWellFormed(OneOf, Length, &Why)) << (int)W.width << ": " << Why;
  }
  for (const auto *Golden : {&kThemeGolden, &kPlainGolden}) {
    std::string Why;
    EXPECT_TRUE(IfrWellFormed(Golden->data(), Golden->size(), &Why)) << Why;
  }
  // The theme chooser of a script is a one-of statement over these bytes.
  Page(0x200, {0x20});
  Run({{0, 0x300, 1, 0}, {-4, 1, (INT16)BUILDER_THEME_PROMPT, 0x1234}});
  const SETUP_STATEMENT *Chooser = At(gHostPageList->PageCount - 1, 1);
  EXPECT_EQ(Chooser->Control.Type, SETUP_CONTROL_ONE_OF);
  EXPECT_EQ(Bytes(Chooser->Control.Ifr, kThemeGolden.size()), kThemeGolden);
}

TEST(IfrCheckerTest, RejectsMalformedStreams) {
  const struct {
    std::vector<uint8_t> bytes;
    bool good;
  } kCases[] = {
      {{0x02, 0x07, 0, 0, 0, 0, 0}, true},
      {{0x02, 0x87, 0, 0, 0, 0, 0, 0x29, 0x02}, true},
      {{0x02, 0x87, 0, 0, 0, 0, 0}, false},                  // scope never closed
      {{0x29, 0x02}, false},                                 // END without a scope
      {{0x02, 0x01}, false},                                 // length below 2
      {{0x02, 0x09, 0, 0, 0, 0, 0}, false},                  // runs past the end
      {{0x02, 0x05, 0, 0, 0}, false},                        // subtitle too short
      {{0x05, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},  // one-of, no scope
  };
  for (const auto &Case : kCases) {
    std::string Why;
    EXPECT_EQ(IfrWellFormed(Case.bytes.data(), Case.bytes.size(), &Why), Case.good) << Why;
  }
}

}  // namespace
}  // namespace setup_gui_test
