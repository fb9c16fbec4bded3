// The SPD setup window as child windows on a 1920 x 1080 screen (design units are pixels):
// the panels, tick boxes, copy-source boxes, "Set" buttons, value cells, scroll bars and the
// chart as the provider's columns ask for them; the chart's bars seen on the screen; and the
// window driven by pointer clicks and keys down to the SPD bytes of the stand-in.
#include "feature_window_fixture.h"
#include "features/feature_dialogs.h"
#include "features/spd_setup_window.h"
#include "setup_gui/gui_controls.h"
#include "host/standins/spd_provider.h"

namespace setup_gui_test {
namespace {

constexpr host::Ddr5Timings kDdr4800 = host::kDdr5_4800;
constexpr host::Ddr5Timings kDdr6000 = host::kDdr5_6000;

class SpdSetupWindowTest : public FeatureWindowFixture {
 protected:
  void SetUp() override {
    FeatureWindowFixture::SetUp();
    ASSERT_EQ(RegisterFeaturePages(), EFI_SUCCESS);
  }
  GUI_WINDOW *Open(std::initializer_list<host::Ddr5Timings> modules) {
    for (const auto &m : modules) provider_.AddModule(m);
    engine_.SetTable(SETUP_TABLE_SPD_PROVIDER, provider_.Table());
    window_ = OpenPage(GuiSeamOpenSpdSetup, SPD_SETUP_WINDOW_ID);
    return window_;
  }
  // Pixels of the colour inside the chart's bar area.
  int ChartPixels(uint32_t colour) {
    GUI_WINDOW *chart = At(SPD_CHART_ID);
    int n = 0;
    for (int y = chart->Rect.Top + 40; y < chart->Rect.Top + 480; y += 2)
      for (int x = chart->Rect.Left + 62; x < chart->Rect.Left + 552; x += 2) n += Pixel(x, y) == colour;
    return n;
  }

  host::SpdProvider provider_;
  GUI_WINDOW *window_ = nullptr;
};

TEST_F(SpdSetupWindowTest, ChildrenFollowTheProvidersColumnsAndTheChartShowsTheRanking) {
  Open({kDdr4800, kDdr6000});
  ASSERT_NE(window_, nullptr);
  // Columns User 1, User 2 (writable) and JEDEC 1, JEDEC 2; five items.
  for (UINT32 id : {SPD_NAME_PANEL_ID, SPD_HEADER_PANEL_ID, SPD_CELL_PANEL_ID, SPD_BOTTOM_PANEL_ID, SPD_CHART_ID})
    EXPECT_NE(At(id), nullptr) << std::hex << id;
  EXPECT_EQ(At(SPD_CELL_PANEL_ID)->Rect.Left, 186);
  for (UINT32 k = 0; k < 4; k++) {
    GUI_WINDOW *tick = At(SPD_TICK_ID + k);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->Rect.Left, (INT32)(120 * k));
    const bool writable = k < 2;
    EXPECT_EQ(At(SPD_SOURCE_ID + k) != nullptr, writable) << k;
    EXPECT_EQ(At(SPD_SET_ID + k) != nullptr, writable) << k;
    for (UINT32 m = 0; m < 5; m++) EXPECT_EQ(At(SPD_CELL_ID + m * 256 + k) != nullptr, writable) << k << " " << m;
  }
  EXPECT_EQ(At(SPD_CELL_ID + 5 * 256), nullptr);
  EXPECT_NE(At(SPD_LOAD_ID), nullptr);
  EXPECT_NE(At(SPD_SAVE_ID), nullptr);
  // Four columns and five rows fit: no scroll bar shows.
  EXPECT_FALSE(IsWindowVisible(At(SPD_HSCROLL_ID)));
  EXPECT_FALSE(IsWindowVisible(At(SPD_VSCROLL_ID)));
  // The empty user profiles untick themselves; the two JEDEC profiles are ranked: the
  // faster one first (rank colour 0), the other in rank colour 1.
  EXPECT_EQ(At(SPD_TICK_ID + 0)->Value, 0u);
  EXPECT_EQ(At(SPD_TICK_ID + 2)->Value, 1u);
  EXPECT_GT(ChartPixels(0xFFFFD800), 20);
  EXPECT_GT(ChartPixels(0xFFFFDC64), 20);
  // Unticked by the pointer, one bar goes; with none ticked there is no bar at all.
  Click(SPD_TICK_ID + 3);
  EXPECT_EQ(At(SPD_TICK_ID + 3)->Value, 0u);
  EXPECT_GT(ChartPixels(0xFFFFD800), 20);
  EXPECT_EQ(ChartPixels(0xFFFFDC64), 0);
  Click(SPD_TICK_ID + 2);
  EXPECT_EQ(ChartPixels(0xFFFFD800), 0);
}

TEST_F(SpdSetupWindowTest, ManyColumnsScrollTheHeaderCellsAndBottomTogether) {
  Open({kDdr4800, kDdr4800, kDdr6000, kDdr6000, kDdr4800});  // ten columns
  ASSERT_NE(window_, nullptr);
  GUI_WINDOW *bar = At(SPD_HSCROLL_ID);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(IsWindowVisible(bar));
  SetWindowValue(bar, 1);
  Drain();
  EXPECT_EQ(At(SPD_TICK_ID + 1)->Rect.Left, 0);
  EXPECT_EQ(At(SPD_SET_ID + 1)->Rect.Left, 0);
  EXPECT_EQ(At(SPD_CELL_ID + 1)->Rect.Left, 0);
  EXPECT_EQ(At(SPD_CELL_ID + 1)->Rect.Top, 0);  // rows stay
  SetWindowValue(bar, 0);
  Drain();
  EXPECT_EQ(At(SPD_TICK_ID + 1)->Rect.Left, 120);
}

TEST_F(SpdSetupWindowTest, CopySourceCellKeysAndSetReachTheSpd) {
  Open({kDdr4800});
  ASSERT_NE(window_, nullptr);
  // The copy source "JEDEC 1" fills User 1's cells with its values.
  SendMessage(At(SPD_SOURCE_ID), GUI_MSG_LIST_SELECT, 1, 0);
  Drain();
  GUI_WINDOW *rate = At(SPD_CELL_ID + 0);
  GUI_WINDOW *tcl = At(SPD_CELL_ID + 256);
  EXPECT_EQ(rate->Value, 4800u);
  EXPECT_EQ(tcl->Value, 40u);
  // "+" on the rate (a list item) moves to the next allowed rate; Page Up on tCL one step.
  Key(rate, '+');
  EXPECT_EQ(rate->Value, 5200u);
  Key(tcl, GUI_KEY_PAGE_UP);
  EXPECT_EQ(tcl->Value, 42u);
  // A typed rate between two allowed ones snaps to the nearer.
  SetWindowValue(rate, 5500);
  Drain();
  EXPECT_EQ(rate->Value, 5600u);
  // "Set" by the pointer writes the column, with a progress dialog that is gone after.
  Click(SPD_SET_ID + 0);
  ASSERT_EQ(provider_.Writes(), 1u);
  EXPECT_EQ(FeatureProgressWindow(), nullptr);
  EXPECT_FALSE(provider_.Progress().empty());
  auto &spd = provider_.Spd(0);
  const uint16_t tck = (uint16_t)(spd[640 + 20] | spd[640 + 21] << 8);
  EXPECT_EQ(host::SpdProvider::RateOf(tck), 5600u);
  EXPECT_EQ(host::SpdProvider::ClocksOf((uint16_t)(spd[640 + 30] | spd[640 + 31] << 8), tck), 42u);
  // Ticked now that it holds a rate, the written profile joins the ranking ahead of JEDEC 1.
  EXPECT_EQ(At(SPD_TICK_ID + 0)->Value, 0u);
  Click(SPD_TICK_ID + 0);
  EXPECT_EQ(At(SPD_TICK_ID + 0)->Value, 1u);
  EXPECT_GT(ChartPixels(0xFFFFD800), 20);
  EXPECT_GT(ChartPixels(0xFFFFDC64), 20);
}

}  // namespace
}  // namespace setup_gui_test
