// The option search over the engine's live pages: which pages the main menu reaches, which
// prompts are searched, the key-word matching, the duplicate and access rules, the result
// cap, the page path of a result and the engine's current page on every way out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_boot_fixture.h"
#include "front_end/option_search.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class OptionSearchTest : public EngineBootFixture {
 public:
  void SetUp() override {
    EngineBootFixture::SetUp();
    index_ = std::make_unique<SEARCH_INDEX>();
  }
  void TearDown() override {
    FreeSearchIndex(index_.get());
    EngineBootFixture::TearDown();
  }
  UINT32 Page(UINT16 FormId) { return engine_.AddPage(FormId, 0x100 + FormId); }
  // A numeric question with its prompt in "en-US".
  void Question(UINT32 PageIndex, UINT16 Prompt, const std::u16string &Text, UINT8 Access = 0,
                UINT16 Type = 11) {
    host::SetupQuestion Q;
    Q.type = Type;
    Q.prompt_id = Prompt;
    Q.question_id = Prompt;
    Q.access = Access;
    engine_.AddQuestion(PageIndex, Q);
    engine_.SetString(engine_.MainHiiHandle(), Prompt, "en-US", Text);
  }
  void Link(UINT32 PageIndex, UINT32 Target, UINT8 Access = 0, UINT8 LinkKind = 0) {
    host::SetupQuestion Q;
    Q.type = SETUP_CONTROL_SUBMENU;
    Q.prompt_id = (UINT16)(0x900 + Target);
    Q.target_page = (UINT16)Target;
    Q.access = Access;
    Q.link_kind = LinkKind;
    Q.size = 0;
    engine_.AddQuestion(PageIndex, Q);
  }
  void Build() {
    ImportTables();
    ASSERT_EQ(BuildSearchIndex(index_.get()), EFI_SUCCESS);
  }
  std::vector<UINT16> Search(const std::u16string &Text) {
    RunOptionSearch(index_.get(), (const CHAR16 *)Text.c_str());
    std::vector<UINT16> Found;
    for (UINT32 i = 0; i < index_->ResultCount; i++) {
      Found.push_back(GetControlPromptId(&index_->Results[i]->Control));
    }
    return Found;
  }

  // Pages: 0 the root (never searched), 1 and 2 the tabs, 3 and 4 below 2, 5 only below 4
  // (whose form the engine skips), 6 linked by an "EXEC" link and a hidden link only.
  void BuildForm() {
    for (UINT16 p = 0; p < 7; p++) Page(0x10 + p);
    Question(0, 0x001, u"Memory Voltage root");
    Question(1, 0x101, u"  Memory Voltage\x7F" u"1.35 V\t");
    Question(1, 0x102, u"DRAM Frequency");
    Question(1, 0x103, u"memory SPEED hidden", 1);
    Question(1, 0x104, u"Memory grayed", 3);
    Link(1, 2);
    Link(2, 3);
    Link(2, 4);
    Link(2, 6, 0, 2);
    Link(2, 6, 1);
    Link(2, 2);  // to itself
    Question(3, 0x301, u"SoC Voltage");
    Question(3, 0x102, u"DRAM Frequency");  // the same question deeper
    Question(3, 0x302, u"\t \n");           // nothing left after trimming
    Question(4, 0x401, u"Skipped Voltage");
    Link(4, 5);
    Question(5, 0x501, u"Behind skipped Voltage");
    Question(6, 0x601, u"Unreached Voltage");
    Question(2, 0x201, u"Hidden by the engine Voltage");
    engine_.AddMenuEntry(1, 0x500);
    engine_.AddMenuEntry(2, 0x501);
    engine_.SkipSearchForm(0x14);
    engine_.HideSearchPrompt(0x201);
    Build();
  }

  std::unique_ptr<SEARCH_INDEX> index_;
};

TEST_F(OptionSearchTest, KeyWordsRulesAndReach) {
  BuildForm();
  struct Case { std::u16string text; std::vector<UINT16> found; };
  const Case Cases[] = {
      {u"mem volt", {0x101}},              // the second column is not searched
      {u"VOLT   mem", {0x101}},            // any order, runs of blanks, case of A-Z
      {u"memory", {0x101, 0x104}},         // hidden left out, grayed listed
      {u"1.35", {}},
      {u"voltage", {0x101, 0x301}},        // skipped, unreached and refused prompts absent
      {u"dram", {0x102}},                  // listed once
      {u"   ", {}},
      {u"mem xyz", {}},
      {u"\u00c4", {}},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Search(C.text), C.found) << std::string(C.text.begin(), C.text.end());
  }
  // The deeper occurrence wins and its control record names the page it was found on.
  Search(u"dram");
  EXPECT_EQ(index_->Results[0]->Control.PageIndex, 3);
  EXPECT_EQ(index_->Pages[3].Depth, 2);
  EXPECT_EQ(index_->Pages[5].Index, SEARCH_PAGE_UNMARKED);
  EXPECT_EQ(index_->Pages[6].Index, SEARCH_PAGE_UNMARKED);
  // Case folding covers A-Z only.
  EXPECT_EQ(Search(u"\u00e4"), std::vector<UINT16>{});
}

TEST_F(OptionSearchTest, DuplicateRules) {
  // Page 2 lies deeper than page 3 but is searched first; page 4 is the deepest.
  for (UINT16 p = 0; p < 5; p++) Page(0x10 + p);
  Link(1, 3);
  Link(3, 2);
  Link(2, 4);
  Question(2, 0x10, u"Fan Mode", 3);  // grayed first, normal later: replaced
  Question(3, 0x10, u"Fan Mode");
  Question(2, 0x20, u"Fan Curve");    // deeper first, shallower later: kept
  Question(3, 0x20, u"Fan Curve");
  Question(3, 0x30, u"Fan Label");    // a label deeper later does not replace
  Question(4, 0x30, u"Fan Label", 0, SETUP_CONTROL_MULTI_LINE);
  Question(4, 0x40, u"Fan Stop");     // equal depth: the first is kept
  Question(4, 0x40, u"Fan Stop");
  engine_.AddMenuEntry(1, 0x500);
  Build();
  EXPECT_EQ(Search(u"fan"), (std::vector<UINT16>{0x10, 0x20, 0x30, 0x40}));
  EXPECT_EQ(index_->Results[0]->Control.PageIndex, 3);
  EXPECT_EQ(index_->Results[1]->Control.PageIndex, 2);
  EXPECT_EQ(index_->Results[2]->Control.PageIndex, 3);
  EXPECT_EQ(index_->Results[3], index_->Pages[4].Statements[1].Statement);
}

TEST_F(OptionSearchTest, ResultsStopAt256AndLargePagesAreIndexed) {
  UINT32 Root = Page(0x10), Tab = Page(0x11);
  (void)Root;
  // More statements on a page than a fixed 512-entry table would hold.
  for (UINT16 q = 0; q < 700; q++) Question(Tab, (UINT16)(0x1000 + q), u"Boost option " + std::u16string(40, u'x'));
  Question(Tab, 0x2000, u"Last Needle");
  engine_.AddMenuEntry((UINT16)Tab, 0x500);
  Build();
  EXPECT_EQ(Search(u"boost").size(), SEARCH_RESULT_MAX);
  EXPECT_EQ(Search(u"needle"), std::vector<UINT16>{0x2000});
}

TEST_F(OptionSearchTest, PathsEndAtTheTabAndNeverLeaveTheIndex) {
  BuildForm();
  UINT16 Path[SEARCH_PATH_MAX];
  ASSERT_EQ(GetSearchPath(index_.get(), 3, Path), 3u);
  EXPECT_EQ(Path[0], 3);
  EXPECT_EQ(Path[1], 2);
  EXPECT_EQ(Path[2], 1);
  EXPECT_EQ(GetSearchPath(index_.get(), 6, Path), 0u);  // unmarked: its parent is 0xFFFF
  EXPECT_EQ(GetSearchPath(index_.get(), 0xFFFF, Path), 0u);
  // A chain deeper than the path holds.
  FreeSearchIndex(index_.get());
  ForgetHostBindings();
  host::SetupEngine Deep;
  gHostServices = Deep.Services();
  gHostCallback = Deep.Callback();
  for (UINT16 p = 0; p < 40; p++) Deep.AddPage(0x10 + p, 0x100);
  for (UINT16 p = 1; p < 39; p++) {
    host::SetupQuestion Q;
    Q.type = SETUP_CONTROL_SUBMENU;
    Q.target_page = (UINT16)(p + 1);
    Q.size = 0;
    Deep.AddQuestion(p, Q);
  }
  Deep.AddMenuEntry(1, 0x500);
  ImportHostBindings();
  ImportHostTables();
  ASSERT_EQ(BuildSearchIndex(index_.get()), EFI_SUCCESS);
  EXPECT_EQ(index_->Pages[39].Depth, 38);
  EXPECT_EQ(GetSearchPath(index_.get(), 39, Path), SEARCH_PATH_MAX);
  EXPECT_EQ(Path[0], 39);
}

TEST_F(OptionSearchTest, CurrentPageIsRestoredOnEveryWayOut) {
  BuildForm();
  SEARCH_PAGE_STATE State = {};
  gHostPageList->CurrentPage = 7;
  EnterSearchPage(&State);
  EXPECT_EQ(gHostPageList->CurrentPage, SEARCH_CURRENT_PAGE);
  EnterSearchPage(&State);  // reactivated while still searching
  RestoreSearchPage(&State);
  EXPECT_EQ(gHostPageList->CurrentPage, 7);
  RestoreSearchPage(&State);  // a page chosen meanwhile stays
  gHostPageList->CurrentPage = 3;
  RestoreSearchPage(&State);
  EXPECT_EQ(gHostPageList->CurrentPage, 3);

  EnterSearchPage(&State);
  gHostPageList->RebuildView = 0;
  LeaveSearchPage(&State, 0);
  EXPECT_EQ(gHostPageList->CurrentPage, 3);
  EXPECT_EQ(gHostPageList->RebuildView, 1);
  EnterSearchPage(&State);
  LeaveSearchPage(&State, 5);
  EXPECT_EQ(gHostPageList->CurrentPage, 5);
}

}  // namespace
}  // namespace setup_gui_test
