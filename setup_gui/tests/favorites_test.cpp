// Favorites over the engine stand-in: the key list operations, filling and clearing the
// favorites page, the marks on home pages, remembered keys of class-1 statements, the
// toggle on a page and at a copy position of the favorites page (also after a key that made
// no copies), the full list's message and the bounded link table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_boot_fixture.h"
#include "engine_pages.h"
#include "front_end/favorites.h"
#include "front_end/page_builder.h"
#include "front_end/page_view.h"
#include "own_strings_fixture.h"
#include "front_end/statement_flags.h"
#include "front_end/value_popups.h"
#include "setup_gui/setup_settings.h"

namespace setup_gui {
extern SETUP_SETTINGS *&gSettings;
}

namespace setup_gui_test {
namespace {

using namespace setup_gui;

std::vector<std::u16string> gBoxes;
UINT64 RecordBox(const CHAR16 *Text, const CHAR16 *Title, UINT32 Flags) {
  gBoxes.push_back(std::u16string((const char16_t *)Title) + u"|" + (const char16_t *)Text);
  return 0;
}

constexpr UINT32 Key(UINT16 PageId, UINT16 Prompt) { return (UINT32)PageId << 16 | Prompt; }

class FavoritesTest : public EngineBootFixture {
 public:
  void SetUp() override {
    EngineBootFixture::SetUp();
    std::memset(&settings_, 0, sizeof(settings_));
    gSettings = &settings_;
    gShowMessageBox = RecordBox;
    gBoxes.clear();
  }
  void TearDown() override {
    FreeFavorites();
    FreeCustomPages();
    FreeStringTable();
    ResetCurrentLanguageIndex();
    gShowMessageBox = nullptr;
    gSettings = nullptr;
    EngineBootFixture::TearDown();
  }
  UINT32 Page(UINT16 Id, std::vector<UINT16> Prompts) { return AddPromptPage(engine_, Id, Prompts); }
  // Home pages 0x100 (prompts 0x10 0x11 0x11 0x30) and 0x101 (0x20 0x31), the favorites
  // page with one fixed statement.
  void StandardForm() {
    home_ = Page(0x100, {0x10, 0x11, 0x11, 0x30});
    other_ = Page(0x101, {0x20, 0x31});
    favorites_ = Page(SETUP_FAVORITES_PAGE_ID, {0x70});
    ImportTables();
  }
  SETUP_STATEMENT *At(UINT32 PageIndex, UINT32 Row) { return (SETUP_STATEMENT *)engine_.Statement(PageIndex, Row); }
  SETUP_STATEMENT_FRAME *Favorites() { return GetPageStatementFrame((INT32)favorites_); }
  std::vector<UINT16> Rows(UINT32 PageIndex) {
    std::vector<UINT16> Out;
    for (UINT32 i = 0; i < engine_.StatementCount(PageIndex); i++) {
      SETUP_STATEMENT *S = At(PageIndex, i);
      Out.push_back(S->Control.Ifr != nullptr && S->Control.Ifr[0] == IFR_TEXT_OP ? 0xEEEE
                                                                                 : GetControlPromptId(&S->Control));
    }
    return Out;
  }
  bool Marked(UINT32 PageIndex, UINT32 Row) {
    return (StatementFlags(At(PageIndex, Row)) & SETUP_STATEMENT_FLAG_MARK) != 0;
  }
  std::vector<UINT32> List() {
    std::vector<UINT32> Out;
    for (UINT32 k : settings_.Favorites)
      if (k != 0) Out.push_back(k);
    return Out;
  }

  SETUP_SETTINGS settings_;
  UINT32 home_ = 0, other_ = 0, favorites_ = 0;
};

TEST_F(FavoritesTest, ListOperations) {
  const UINT64 Full = EFI_VOLUME_FULL;
  struct Step {
    UINT32 op, key;
    UINT64 result;
  };
  std::vector<Step> Steps = {
      {FavoriteFind, 0x1, EFI_NOT_FOUND},    {FavoriteAdd, 0x1, 0},
      {FavoriteAdd, 0x1, EFI_ACCESS_DENIED}, {FavoriteFind, 0x1, 0},
      {FavoriteAdd, 0, EFI_INVALID_PARAMETER},  // a 0 would end the list
      {FavoriteCount, 0, 1},                 {FavoriteRemove, 0x2, EFI_INVALID_PARAMETER},
      {9, 0, EFI_INVALID_PARAMETER},
  };
  for (UINT32 k = 2; k <= 64; k++) Steps.push_back({FavoriteAdd, k, 0});
  Steps.insert(Steps.end(), {{FavoriteAdd, 65, Full},
                             {FavoriteCount, 0, 64},
                             {FavoriteGet, 63, 64},
                             {FavoriteGet, 64, EFI_INVALID_PARAMETER},
                             {FavoriteRemove, 10, 0},  // the later keys move down
                             {FavoriteGet, 9, 11},
                             {FavoriteGet, 62, 64},
                             {FavoriteGet, 63, 0},
                             {FavoriteCount, 0, 63},
                             {FavoriteAdd, 65, 0},
                             {FavoriteGet, 63, 65}});
  for (size_t i = 0; i < Steps.size(); i++) {
    EXPECT_EQ(FavoriteListOp(Steps[i].op, Steps[i].key), Steps[i].result) << "step " << i;
  }
  gSettings = nullptr;
  EXPECT_EQ(FavoriteListOp(FavoriteCount, 0), EFI_NOT_READY);
}

TEST_F(FavoritesTest, FillMarkToggleAtCopiesAndClear) {
  StandardForm();
  // 0x100/0x11 has two statements; 0x100/0x99 no longer exists; 0x101/0x20 one.
  for (UINT32 k : {Key(0x100, 0x11), Key(0x100, 0x99), Key(0x101, 0x20)}) {
    ASSERT_EQ(FavoriteListOp(FavoriteAdd, k), 0u);
  }
  ASSERT_EQ(HookMarkFavorites(nullptr), EFI_SUCCESS);
  EXPECT_EQ(GetFirstCopyPosition(), 1u);
  EXPECT_EQ(Rows(favorites_), (std::vector<UINT16>{0x70, 0x11, 0x11, 0xEEEE, 0x20}));
  EXPECT_EQ(At(favorites_, 1)->Control.PageIndex, favorites_);
  EXPECT_EQ((StatementFlags(At(favorites_, 1)) & SETUP_STATEMENT_HOME_MASK) >> SETUP_STATEMENT_HOME_SHIFT, home_);
  EXPECT_TRUE(Marked(home_, 1) && Marked(home_, 2) && Marked(other_, 0));
  EXPECT_FALSE(Marked(home_, 0));
  EXPECT_EQ(gHostPageList->RebuildView, 1);
  // The engine asks where a copy's question lives: its home page.
  SETUP_STATEMENT Shown = *At(favorites_, 4);
  Shown.Control.PageIndex = (UINT16)favorites_;
  HookFindFavoriteHomePage(&Shown);
  EXPECT_EQ(Shown.Control.PageIndex, other_);
  // A second fill (the engine re-imported its tables) lists nothing twice.
  ASSERT_EQ(HookMarkFavorites(nullptr), EFI_SUCCESS);
  EXPECT_EQ(Rows(favorites_), (std::vector<UINT16>{0x70, 0x11, 0x11, 0xEEEE, 0x20}));

  // Toggling at a copy removes that copy's key: after a key with no copies the count of
  // question changes would name the wrong one.
  gHostPageList->CurrentPage = (INT32)favorites_;
  ASSERT_EQ(ToggleFavorite(At(favorites_, 4), 4), EFI_SUCCESS);
  EXPECT_EQ(List(), (std::vector<UINT32>{Key(0x100, 0x11), Key(0x100, 0x99)}));
  EXPECT_EQ(Rows(favorites_), (std::vector<UINT16>{0x70, 0x11, 0x11, 0xEEEE}));
  EXPECT_FALSE(Marked(other_, 0));
  // At the warning: the missing key goes, with its warning.
  ASSERT_EQ(ToggleFavorite(At(favorites_, 3), 3), EFI_SUCCESS);
  EXPECT_EQ(List(), (std::vector<UINT32>{Key(0x100, 0x11)}));
  EXPECT_EQ(Rows(favorites_), (std::vector<UINT16>{0x70, 0x11, 0x11}));
  // A fixed statement of the favorites page before the copies is toggled as itself.
  ASSERT_EQ(ToggleFavorite(At(favorites_, 0), 0), EFI_SUCCESS);
  EXPECT_EQ(List(), (std::vector<UINT32>{Key(0x100, 0x11), Key(SETUP_FAVORITES_PAGE_ID, 0x70)}));

  HookClearFavoritesPage();
  EXPECT_EQ(Rows(favorites_), (std::vector<UINT16>{0x70}));
  EXPECT_EQ(Favorites()->FocusedRow, -1);
  EXPECT_EQ(GetFirstCopyPosition(), 0u);
  EXPECT_FALSE(Marked(home_, 1) || Marked(home_, 2));
}

TEST_F(FavoritesTest, ToggleOnAHomePage) {
  StandardForm();
  ((UINT8 *)At(other_, 0))[SETUP_STATEMENT_CLASS_BYTE] = FAVORITE_CLASS_REFUSED;
  ASSERT_EQ(HookMarkFavorites(nullptr), EFI_SUCCESS);
  gHostPageList->CurrentPage = (INT32)home_;
  const struct {
    const char *what;
    UINT32 page, row;
    EFI_STATUS status;
    std::vector<UINT32> list;
    std::vector<UINT16> favorites;
  } kSteps[] = {
      {"add", home_, 0, EFI_SUCCESS, {Key(0x100, 0x10)}, {0x70, 0x10}},
      {"add a run", home_, 2, EFI_SUCCESS, {Key(0x100, 0x10), Key(0x100, 0x11)}, {0x70, 0x10, 0x11, 0x11}},
      {"remove", home_, 0, EFI_SUCCESS, {Key(0x100, 0x11)}, {0x70, 0x11, 0x11}},
      {"class 7 is refused", other_, 0, EFI_INVALID_PARAMETER, {Key(0x100, 0x11)}, {0x70, 0x11, 0x11}},
  };
  for (const auto &Step : kSteps) {
    SCOPED_TRACE(Step.what);
    gHostPageList->CurrentPage = (INT32)Step.page;
    EXPECT_EQ(ToggleFavorite(At(Step.page, Step.row), Step.row), Step.status);
    EXPECT_EQ(List(), Step.list);
    EXPECT_EQ(Rows(favorites_), Step.favorites);
  }
  EXPECT_EQ(ToggleFavorite(nullptr, 0), EFI_INVALID_PARAMETER);
  // A full list says so (in the own text) and adds nothing.
  ASSERT_EQ(UseEnglishOwnStrings(engine_), EFI_SUCCESS);
  for (UINT32 k = 1; FavoriteListOp(FavoriteCount, 0) < 64; k++) FavoriteListOp(FavoriteAdd, Key(0x500, (UINT16)k));
  gHostPageList->CurrentPage = (INT32)home_;
  EXPECT_EQ(ToggleFavorite(At(home_, 3), 3), EFI_VOLUME_FULL);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(u"Favorites"), std::u16string::npos);
  EXPECT_EQ(FavoriteListOp(FavoriteFind, Key(0x100, 0x30)), EFI_NOT_FOUND);
}

TEST_F(FavoritesTest, RefillsOfAPageWithoutFixedStatements) {
  home_ = Page(0x100, {0x10});
  favorites_ = Page(SETUP_FAVORITES_PAGE_ID, {});
  ImportTables();
  ASSERT_EQ(FavoriteListOp(FavoriteAdd, Key(0x100, 0x10)), 0u);
  for (int Fill = 0; Fill < 3; Fill++) {
    ASSERT_EQ(HookMarkFavorites(nullptr), EFI_SUCCESS);
    EXPECT_EQ(Rows(favorites_), (std::vector<UINT16>{0x10})) << "fill " << Fill;
  }
  HookClearFavoritesPage();
  EXPECT_TRUE(Rows(favorites_).empty());
}

TEST_F(FavoritesTest, EachClassOneStatementKeepsItsOwnKey) {
  StandardForm();
  // Class-1 statements on both pages; only the first is a favorite.
  ((UINT8 *)At(home_, 3))[SETUP_STATEMENT_CLASS_BYTE] = FAVORITE_CLASS_REMEMBERED;
  ((UINT8 *)At(other_, 1))[SETUP_STATEMENT_CLASS_BYTE] = FAVORITE_CLASS_REMEMBERED;
  engine_.SetLanguages({{"en-US", u"en-US", u"English"}, {"de-DE", u"de-DE", u"Deutsch"}});
  engine_.SetString(engine_.MainHiiHandle(), 0x30, "de-DE", u"Spannung");
  ASSERT_EQ(FavoriteListOp(FavoriteAdd, Key(0x100, 0x30)), 0u);
  ASSERT_EQ(HookMarkFavorites(nullptr), EFI_SUCCESS);
  ASSERT_EQ(HookMarkFavorites(engine_.PageObject(other_)), EFI_SUCCESS);
  ASSERT_EQ(HookMarkFavorites(engine_.PageObject(home_)), EFI_SUCCESS);
  EXPECT_TRUE(Marked(home_, 3));
  EXPECT_FALSE(Marked(other_, 1));  // not marked by the other statement's remembered key
  // The copy's texts were copied for every language.
  EXPECT_EQ(engine_.StringOf(engine_.MainHiiHandle(), 0x30, "de-DE"), u"Spannung");
  // The copy on the favorites page toggles the key of its own statement.
  gHostPageList->CurrentPage = (INT32)favorites_;
  ASSERT_EQ(ToggleFavorite(At(favorites_, 1), 1), EFI_SUCCESS);
  EXPECT_TRUE(List().empty());
}

TEST_F(FavoritesTest, FavoritesFromEasyModeAndEscapeBack) {
  StandardForm();
  GUI_PAGE_VIEW *View = CreatePageView(12);
  ASSERT_NE(View, nullptr);
  gHostPageList->CurrentPage = (INT32)other_;
  SyncPageView(View);
  // The advanced frame is hidden: the user is in easy mode.
  ASSERT_EQ(ShowFavoritesPage(View, 2), EFI_SUCCESS);
  EXPECT_EQ(gHostPageList->CurrentPage, (INT32)favorites_);
  EXPECT_EQ(View->CurrentPage, (INT32)favorites_);
  ASSERT_EQ(View->HistoryDepth, 1u);
  // Escape goes back to the page, the tab and easy mode it came from.
  GUI_PAGE_HISTORY_ENTRY Entry = {};
  ASSERT_TRUE(PageBack(View, &Entry));
  EXPECT_EQ(Entry.PageIndex, other_);
  EXPECT_EQ(Entry.TabPlusOne, 3);
  EXPECT_EQ(Entry.ToEasyMode, 1);
  EXPECT_EQ(gHostPageList->CurrentPage, (INT32)other_);
  EXPECT_FALSE(PageBack(View, &Entry));  // nothing more: the caller asks about leaving
  DestroyPageView(View);
}

TEST_F(FavoritesTest, LinkTableIsBoundedAndLinksMarkBothPages) {
  StandardForm();
  const UINTN Capacity = FAVORITE_LINK_TABLE_BYTES / 16;
  for (UINTN i = 0; i < Capacity + 10; i++) {
    AddFavoriteLink((UINT16)(0x1000 + i % 0x8000), (UINT32)(i / 0x8000), 7, nullptr);
  }
  EXPECT_EQ(GetFavoriteLinkCount(), Capacity);
  FreeFavorites();
  // A built page's copy links its question to the home page: a favorite kept under the
  // built page's key marks the home statement too.
  AddFavoriteLink(0x20, other_, home_, engine_.MainHiiHandle());
  AddFavoriteLink(0x20, other_, home_, engine_.MainHiiHandle());
  EXPECT_EQ(GetFavoriteLinkCount(), 1u);
  ASSERT_EQ(FavoriteListOp(FavoriteAdd, Key(0x100, 0x20)), 0u);
  ASSERT_EQ(HookMarkFavorites(engine_.PageObject(other_)), EFI_SUCCESS);
  EXPECT_TRUE(Marked(other_, 0));
  EXPECT_FALSE(Marked(other_, 1));
}

}  // namespace
}  // namespace setup_gui_test
