// The SPD setup window as child windows on a 1920 x 1080 screen (design units are pixels):
// the panels, tick boxes, copy-source boxes, "Set" buttons, value cells, scroll bars and the
// chart as the provider's columns ask for them; the chart's bars seen on the screen; and the
// window driven by pointer clicks and keys down to the SPD bytes of the stand-in.
#include <algorithm>

#include "feature_theme.h"
#include "feature_window_fixture.h"
#include "features/feature_dialogs.h"
#include "features/feature_page_common.h"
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

// The window under a stand-in theme family: bars from the theme's images, row colours from
// its value 18, the vertical-text variant of the family with its own glyph sets.
class SpdSetupThemedTest : public ThemedFeatureFixture<SpdSetupWindowTest> {
 protected:
  void SetUp() override {
    SpdSetupWindowTest::SetUp();
    LoadFeatureGlyphSets();
  }
  // White text pixels left of the vertical axis (x 0-57 of the chart) in its rows [Top, Bottom).
  int InkLeftOfAxis(int top, int bottom) {
    GUI_WINDOW *chart = At(SPD_CHART_ID);
    int n = 0;
    for (int y = chart->Rect.Top + top; y < chart->Rect.Top + bottom; y++)
      for (int x = chart->Rect.Left; x < chart->Rect.Left + 58; x++) n += Pixel(x, y) == 0xFFFFFFFFu;
    return n;
  }
  // Pixels of the colour between the chart's axes (the bars and their names).
  int BarAreaPixels(uint32_t colour, int axis) {
    GUI_WINDOW *chart = At(SPD_CHART_ID);
    int n = 0;
    for (int y = chart->Rect.Top + axis - 440; y < chart->Rect.Top + axis; y++)
      for (int x = chart->Rect.Left + 62; x < chart->Rect.Left + 552; x++) n += Pixel(x, y) == colour;
    return n;
  }
};

TEST_F(SpdSetupThemedTest, AxisTitleStaysClearOfTheIndexLabelsAndTheLegend) {
  for (bool styled : {false, true}) {
    SCOPED_TRACE(styled);
    theme_.Use(boot_->BootServices(), styled ? host::ThemePreset::Modern : host::ThemePreset::Legacy);
    // The provider keeps its modules: they are added once.
    ASSERT_NE(styled ? Open({}) : Open({kDdr4800, kDdr6000}), nullptr);
    const int axis = styled ? 524 : 480, top = axis - 440;
    // The highest index at the axis's top, the lowest at its foot, the title between.
    EXPECT_GT(InkLeftOfAxis(top, top + 24), 20);
    EXPECT_GT(InkLeftOfAxis(axis, axis + 24), 20);
    EXPECT_GT(InkLeftOfAxis((top + axis) / 2 - 12, (top + axis) / 2 + 12), 10);
    // Nothing between them, nor between the lowest index and the legend.
    EXPECT_EQ(InkLeftOfAxis(top + 30, (top + axis) / 2 - 16), 0);
    EXPECT_EQ(InkLeftOfAxis((top + axis) / 2 + 16, axis - 2), 0);
    EXPECT_EQ(InkLeftOfAxis(axis + 26, axis + 44), 0);
    DestroyWindow(page_);
    Drain();
    theme_.Drop();
  }
}

TEST_F(SpdSetupThemedTest, BarsAreTheRanksThemeImagesWithTheirCapsKept) {
  theme_.Use(boot_->BootServices(), host::ThemePreset::Modern);
  ASSERT_NE(Open({kDdr4800, kDdr6000}), nullptr);
  constexpr int kAxis = 524;  // the styled layout
  // Rank 0 (DDR5-6000) and rank 1 in the theme's first two bar images, not in the fills.
  const int best = BarAreaPixels(host::kSpdBarColours[0], kAxis);
  const int second = BarAreaPixels(host::kSpdBarColours[1], kAxis);
  EXPECT_GT(best, 12 * 40);
  EXPECT_GT(second, 12 * 40);
  EXPECT_EQ(BarAreaPixels(0xFFFFD800, kAxis), 0);
  EXPECT_EQ(BarAreaPixels(0xFFFFDC64, kAxis), 0);
  // The newer family's bars keep their 8-row caps however tall the bar: two caps of 12 x 8.
  EXPECT_EQ(BarAreaPixels(host::kSpdBarCapColour, kAxis), 2 * host::kSpdBarWidth * host::kSpdBarCap);
  // The legend's small bars are the same images.
  GUI_WINDOW *chart = At(SPD_CHART_ID);
  EXPECT_EQ(Pixel(chart->Rect.Left + 16, chart->Rect.Top + 568 + 18), host::kSpdBarColours[0]);
  EXPECT_EQ(Pixel(chart->Rect.Left + 16, chart->Rect.Top + 598 + 18), host::kSpdBarColours[1]);
}

TEST_F(SpdSetupThemedTest, RowsAlternateInTheThemesPairOfColours) {
  constexpr uint32_t kEven = 0xFF263040, kOdd = 0xFF3A2630;
  theme_.Use(boot_->BootServices(), host::ThemePreset::Modern, {{18, (UINTN)kOdd << 32 | kEven}});
  ASSERT_NE(Open({kDdr4800}), nullptr);
  GUI_WINDOW *names = At(SPD_NAME_PANEL_ID);
  GUI_WINDOW *cells = At(SPD_CELL_PANEL_ID);
  // Away from the texts: the names' left edge, and the read-only column 1 beside its value.
  for (int row = 0; row < 5; row++) {
    const uint32_t want = (row & 1) != 0 ? kOdd : kEven;
    EXPECT_EQ(Pixel(names->Rect.Left + 2, names->Rect.Top + 30 * row + 4), want) << row;
    EXPECT_EQ(Pixel(cells->Rect.Left + 120 + 4, cells->Rect.Top + 30 * row + 4), want) << row;
  }
  // Below the last row the panel keeps its own colour.
  EXPECT_EQ(Pixel(names->Rect.Left + 2, names->Rect.Top + 30 * 5 + 4), setup_gui::feature_page::COLOUR_PANEL);
}

TEST_F(SpdSetupThemedTest, WithoutRowColoursTheRowsKeepThePanelColour) {
  theme_.Use(boot_->BootServices(), host::ThemePreset::Modern);
  ASSERT_NE(Open({kDdr4800}), nullptr);
  GUI_WINDOW *names = At(SPD_NAME_PANEL_ID);
  for (int row = 0; row < 2; row++)
    EXPECT_EQ(Pixel(names->Rect.Left + 2, names->Rect.Top + 30 * row + 4), setup_gui::feature_page::COLOUR_PANEL) << row;
}

TEST_F(SpdSetupThemedTest, VerticalTextStyleDrawsLinesAndStackedNamesInItsOwnColours) {
  theme_.Use(boot_->BootServices(), host::ThemePreset::Legacy);  // its own glyph sets
  ASSERT_TRUE(gThemeFlag21);
  ASSERT_NE(Open({kDdr4800, kDdr6000}), nullptr);
  constexpr int kAxis = 480;  // the plain layout
  // No bar images: a two-pixel line per profile in the style's colours.
  for (uint32_t c : host::kSpdBarColours) EXPECT_EQ(BarAreaPixels(c, kAxis), 0) << std::hex << c;
  GUI_WINDOW *chart = At(SPD_CHART_ID);
  int lines = 0;
  for (uint32_t colour : {0xFFFFD800u, 0xFFFFDC64u}) {
    // A line reaches down to the axis: find its columns just above it.
    int width = 0;
    for (int x = chart->Rect.Left + 62; x < chart->Rect.Left + 552; x++)
      width += Pixel(x, chart->Rect.Top + kAxis - 3) == colour;
    EXPECT_EQ(width, 2) << std::hex << colour;
    lines += width;
  }
  EXPECT_EQ(lines, 4);
  // The name stands above its line, one character under the other: ink in the rank colour
  // in a narrow column over the line's top, as tall as the name's characters.
  int line_x = -1, line_top = chart->Rect.Top + kAxis;
  for (int x = chart->Rect.Left + 62; x < chart->Rect.Left + 552 && line_x < 0; x++)
    if (Pixel(x, chart->Rect.Top + kAxis - 3) == 0xFFFFD800u) line_x = x;
  ASSERT_GE(line_x, 0);
  while (Pixel(line_x, line_top - 1) == 0xFFFFD800u) line_top--;
  int ink_top = line_top, ink_left = line_x, ink_right = line_x;
  for (int y = line_top - 8 * 14; y < line_top; y++)
    for (int x = line_x - 30; x < line_x + 30; x++)
      if (Pixel(x, y) == 0xFFFFD800u) ink_top = std::min(ink_top, y), ink_left = std::min(ink_left, x), ink_right = std::max(ink_right, x);
  EXPECT_LT(ink_right - ink_left, 16);           // one character wide
  EXPECT_GT(line_top - ink_top, 6 * 14 - 4);     // "JEDEC 2": seven characters stacked
}

}  // namespace
}  // namespace setup_gui_test
