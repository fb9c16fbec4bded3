// Quick access: resolving the list into cells with one reset to the defaults per run, the
// order editor's merge with the defaults, its drags and the commit that only a real
// change makes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine_boot_fixture.h"
#include "front_end/quick_access.h"
#include "front_end/settings.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

constexpr UINT16 kForm = 0x30;
UINT32 Id(UINT16 Prompt) { return (UINT32)kForm << 16 | Prompt; }

class QuickAccessTest : public EngineBootFixture {
 public:
  void SetUp() override {
    EngineBootFixture::SetUp();
    engine_.AddPage(0x10, 0x100);
    UINT32 Page = engine_.AddPage(kForm, 0x101);
    for (UINT16 p = 1; p <= 20; p++) {  // prompts 1..20 exist
      host::SetupQuestion Q;
      Q.prompt_id = p;
      Q.question_id = p;
      engine_.AddQuestion(Page, Q);
    }
    ImportTables();
    record_ = {};
    gSettings = &record_;
    ResetQuickAccessRetries();
  }
  void TearDown() override {
    gSettings = nullptr;
    EngineBootFixture::TearDown();
  }
  void SetDefaults(std::vector<UINT32> Ids) {
    defaults_ = std::move(Ids);
    defaults_.push_back(0);
    engine_.SetValue(SETUP_VALUE_QUICK_ACCESS_DEFAULTS, (UINTN)defaults_.data());
  }
  void SetList(std::vector<UINT32> Ids) {
    for (UINTN i = 0; i < SETUP_QUICK_ACCESS_COUNT; i++) record_.QuickAccess[i] = i < Ids.size() ? Ids[i] : 0;
  }
  std::vector<UINT32> List() {
    std::vector<UINT32> L;
    for (UINTN i = 0; i < SETUP_QUICK_ACCESS_COUNT && record_.QuickAccess[i] != 0; i++) L.push_back(record_.QuickAccess[i]);
    return L;
  }
  std::vector<UINT32> Edited(const QUICK_ACCESS_ORDER &Order) {
    return std::vector<UINT32>(Order.Ids, Order.Ids + Order.Count);
  }
  UINTN Resolve(EFI_STATUS *Status) {
    UINTN Count = 0;
    *Status = ResolveQuickAccessCells(record_.QuickAccess, SETUP_QUICK_ACCESS_COUNT, 9, FALSE, 0, 0,
                                      300, 100, 50, cells_, &Count);
    return Count;
  }

  SETUP_SETTINGS record_;
  std::vector<UINT32> defaults_;
  QUICK_ACCESS_CELL cells_[QUICK_ACCESS_MAX_ITEMS];
};

TEST_F(QuickAccessTest, CellsRunThreePerRowAndABadIdResetsOnce) {
  std::vector<UINT32> Full;
  for (UINT16 p = 1; p <= 15; p++) Full.push_back(Id(p) | (p == 2 ? QUICK_ACCESS_STYLE_FLAG : 0));
  SetList(Full);
  EFI_STATUS Status;
  ASSERT_EQ(Resolve(&Status), 9u);  // the first nine of fifteen
  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_TRUE(cells_[1].Styled);
  EXPECT_EQ(cells_[2].X, 232);
  EXPECT_EQ(cells_[3].X, 0);
  EXPECT_EQ(cells_[3].Y, 66);
  EXPECT_EQ(cells_[8].Y, 132);

  SetDefaults({Id(7), Id(8)});
  SetList({Id(1), Id(99), Id(3)});
  EXPECT_EQ(Resolve(&Status), 0u);
  EXPECT_EQ(Status, QUICK_ACCESS_STATUS_RESET);
  EXPECT_EQ(List(), (std::vector<UINT32>{Id(7), Id(8)}));
  // The reset is spent: a bad id is now skipped and takes no cell.
  SetList({Id(1), Id(99), Id(3)});
  ASSERT_EQ(Resolve(&Status), 2u);
  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_EQ(cells_[1].Position, 2u);
  EXPECT_EQ(cells_[1].X, 116);
  EXPECT_EQ(List(), (std::vector<UINT32>{Id(1), Id(99), Id(3)}));
}

TEST_F(QuickAccessTest, GroupsNeverResetTheList) {
  SetList({Id(1)});
  const UINT32 Group[] = {Id(2), Id(98), Id(4), 0};
  UINTN Count = 0;
  EXPECT_EQ(ResolveQuickAccessCells(Group, 4, QUICK_ACCESS_MAX_ITEMS, TRUE, 0, 0, 600, 600, 72,
                                    cells_, &Count),
            QUICK_ACCESS_STATUS_RESET);
  EXPECT_EQ(List(), std::vector<UINT32>{Id(1)});
}

TEST_F(QuickAccessTest, EditorMergesTheDefaultsUpToFifteen) {
  struct Case { std::vector<UINT32> list, defaults, edited; };
  std::vector<UINT32> Sixteen, Fifteen;
  for (UINT16 p = 1; p <= 16; p++) Sixteen.push_back(Id(p));
  Fifteen.assign(Sixteen.begin(), Sixteen.end() - 1);
  const Case Cases[] = {
      // Missing and resolving defaults are appended; bad ids are dropped.
      {{Id(3), Id(99)}, {Id(1), Id(3), Id(97), Id(5)}, {Id(3), Id(1), Id(5)}},
      // Equal counts: no merge.
      {{Id(3), Id(4)}, {Id(1), Id(2)}, {Id(3), Id(4)}},
      // A 16-entry default list gives only its first 15.
      {{}, Sixteen, Fifteen},
      {{Id(20)}, Sixteen, {Id(20), Id(1), Id(2), Id(3), Id(4), Id(5), Id(6), Id(7), Id(8),
                           Id(9), Id(10), Id(11), Id(12), Id(13), Id(14)}},
      {Fifteen, Sixteen, Fifteen},
  };
  for (const Case &C : Cases) {
    SetList(C.list);
    SetDefaults(C.defaults);
    QUICK_ACCESS_ORDER Order;
    PrepareQuickAccessOrder(&Order);
    EXPECT_EQ(Edited(Order), C.edited);
  }
}

TEST_F(QuickAccessTest, DragsAndCommit) {
  SetList({Id(1), Id(2), Id(3), Id(4), Id(5)});
  SetDefaults({Id(1), Id(2), Id(3), Id(4), Id(5)});
  QUICK_ACCESS_ORDER Order;
  struct Case { INT32 source, drop, result; std::vector<UINT16> after; };
  const Case Cases[] = {
      {0, 2, 2, {2, 3, 1, 4, 5}},   // into the middle
      {1, 4, 4, {1, 3, 4, 5, 2}},   // onto the last
      {1, -1, 4, {1, 3, 4, 5, 2}},  // beyond the last
      {4, 0, 0, {5, 1, 2, 3, 4}},
      {2, 2, 2, {1, 2, 3, 4, 5}},   // back to its source
  };
  for (const Case &C : Cases) {
    PrepareQuickAccessOrder(&Order);
    ASSERT_TRUE(BeginQuickAccessDrag(&Order, C.source));
    EXPECT_EQ(EndQuickAccessDrag(&Order, C.drop), C.result);
    std::vector<UINT32> After;
    for (UINT16 p : C.after) After.push_back(Id(p));
    EXPECT_EQ(Edited(Order), After) << C.source << " " << C.drop;
  }
  EXPECT_FALSE(BeginQuickAccessDrag(&Order, 5));
  EXPECT_EQ(EndQuickAccessDrag(&Order, 0), -1);
  // Cells of the 3 x 5 grid.
  EXPECT_EQ(QuickAccessCellAt(&Order, 650, 90, 300, 80), -1);  // beyond the items
  EXPECT_EQ(QuickAccessCellAt(&Order, 350, 90, 300, 80), 4);
  EXPECT_EQ(QuickAccessCellAt(&Order, 950, 10, 300, 80), -1);
  EXPECT_EQ(QuickAccessCellAt(&Order, -1, 10, 300, 80), -1);

  // Closing without a change keeps the list; a change replaces it.
  PrepareQuickAccessOrder(&Order);
  BeginQuickAccessDrag(&Order, 3);
  EndQuickAccessDrag(&Order, 3);
  EXPECT_FALSE(CommitQuickAccessOrder(&Order));
  BeginQuickAccessDrag(&Order, 3);
  EndQuickAccessDrag(&Order, 0);
  EXPECT_TRUE(CommitQuickAccessOrder(&Order));
  EXPECT_EQ(List(), (std::vector<UINT32>{Id(4), Id(1), Id(2), Id(3), Id(5)}));
}

}  // namespace
}  // namespace setup_gui_test
