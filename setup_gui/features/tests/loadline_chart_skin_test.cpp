// The loadline chart's colours on the screen: the theme's style flag, colours and ground image
// choose them, and without a theme the chart keeps dark lines on white.
#include <cstdlib>

#include "feature_theme.h"
#include "feature_window_fixture.h"
#include "features/loadline_chart.h"

namespace setup_gui_test {
namespace {

constexpr GUI_COLOUR kCurrentColour = 0xFF00B4FF;  // theme colour 73
constexpr GUI_COLOUR kGroundColour = 0xFF203040;   // theme colour 44
constexpr GUI_COLOUR kGlowColour = 0xFF50C878;     // theme colour 71

struct Expected {
  int32_t column_width;
  uint32_t ground, grid, level, current, text;
};

class LoadlineChartSkinTest : public ThemedFeatureFixture<FeatureWindowFixture> {
 protected:
  void SetUp() override {
    FeatureWindowFixture::SetUp();
    LoadFeatureGlyphSets();
    ASSERT_EQ(RegisterLoadlineChart(), EFI_SUCCESS);
    for (int i = 0; i < 9; i++) {
      names_[i] = u"Level " + std::u16string(1, (char16_t)(u'0' + i));
      ptrs_[i] = (CHAR16 *)names_[i].data();
    }
    engine_.SetValue(106, (UINTN)ptrs_);
    LoadlineForgetNames();
  }
  void TearDown() override {
    if (frame_ != nullptr) DestroyWindow(frame_);
    LoadlineForgetNames();
    ThemedFeatureFixture<FeatureWindowFixture>::TearDown();
  }
  // Under the theme as it is now: the chart shown with levels 2, 5 and 8, level 5 current.
  GUI_WINDOW *Show() {
    frame_ = CreateWindow(0xA1000000, gRootWindow, 0, 0, 1920, 1080, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BASE, nullptr);
    GUI_WINDOW *chart = CreateLoadlineChart(frame_);
    if (chart == nullptr) return nullptr;
    SendMessage(chart, GUI_MSG_LOADLINE_ATTACH, 1u << 2 | 1u << 5 | 1u << 8, 0x1000);
    SendMessage(chart, GUI_MSG_LOADLINE_VALUE, (UINT64)(UINTN)u"Level 5", 0x1000);
    Drain();
    return chart;
  }
  const LOADLINE_CHART_DATA *Data(GUI_WINDOW *chart) {
    return (const LOADLINE_CHART_DATA *)GetWindowClassData(chart, GUI_CLASS_LOADLINE_CHART);
  }
  // Pixels of Colour in the band of the title above the grid.
  int TitlePixels(GUI_WINDOW *chart, uint32_t colour) {
    const LOADLINE_CHART_DATA *c = Data(chart);
    int n = 0;
    for (int y = chart->Rect.Top + c->Top - c->RowHeight - 36; y < chart->Rect.Top + c->Top - c->RowHeight; y++)
      for (int x = chart->Rect.Left + c->Left; x < chart->Rect.Left + c->Left + 240; x++) n += Pixel(x, y) == colour;
    return n;
  }

  // Whether a pixel within Rows of (x, y) up or down is Colour, give or take Tolerance per
  // channel (the smoothing of a sloped line's edge).
  bool NearIn(int x, int y, uint32_t colour, int rows, int tolerance = 0x18) {
    for (int dy = -rows; dy <= rows; dy++) {
      const uint32_t p = Pixel(x, y + dy);
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs((int)((p >> shift) & 0xFF) - (int)((colour >> shift) & 0xFF)) <= tolerance;
      if (near) return true;
    }
    return false;
  }
  void ExpectChart(GUI_WINDOW *chart, const LOADLINE_CHART_DATA *c, const Expected &e, int text_pixels) {
    const int x0 = chart->Rect.Left + c->Left, y0 = chart->Rect.Top + c->Top;
    EXPECT_EQ(c->ColumnWidth, e.column_width);
    // The empty lower left cell shows the ground; the top grid line; the flat level 8; level 5
    // at the grid's middle column, drawn three pixels thick.
    EXPECT_EQ(Pixel(x0 + c->ColumnWidth / 2, y0 + 5 * c->RowHeight + c->RowHeight / 2), e.ground);
    EXPECT_EQ(Pixel(x0 + 5, y0 - c->RowHeight), e.grid);
    EXPECT_EQ(Pixel(x0 + 3 * c->ColumnWidth + 5, y0), e.level);
    EXPECT_TRUE(NearIn(x0 + 3 * c->ColumnWidth + 6, y0 + 3 * c->RowHeight / 2, e.current, 2, 0x40));
    EXPECT_GT(text_pixels, 20);
  }

  std::u16string names_[9];
  CHAR16 *ptrs_[9];
  GUI_WINDOW *frame_ = nullptr;
};

TEST_F(LoadlineChartSkinTest, WithoutThemeDarkLinesOnWhite) {
  GUI_WINDOW *chart = Show();
  ASSERT_NE(chart, nullptr);
  ExpectChart(chart, Data(chart), {72, 0xFFFFFFFF, 0xFF808080, 0xFF000000, 0xFFFF6A00, 0xFF404040},
              TitlePixels(chart, 0xFF404040));
  // No ground image: a dark grey glow growing stronger towards the seventh frame, white inside.
  const int x = chart->Rect.Left + 40, y = chart->Rect.Top;
  EXPECT_TRUE(NearIn(x, y + 6, 0xFF404040, 0));
  EXPECT_FALSE(NearIn(x, y, 0xFF404040, 0));
  EXPECT_EQ(Pixel(x, y + 8), 0xFFFFFFFFu);
}

TEST_F(LoadlineChartSkinTest, ThemeStyleChoosesColoursColumnsAndGround) {
  const struct {
    host::ThemePreset preset;
    UINTN flag20;
  } kCases[] = {{host::ThemePreset::Legacy, 0}, {host::ThemePreset::Modern, 1}};
  for (const auto &k : kCases) {
    SCOPED_TRACE(k.flag20);
    theme_.Use(boot_->BootServices(), k.preset, {{20, k.flag20}});
    theme_.Plugin()->SetColour(73, kCurrentColour);
    theme_.Plugin()->SetColour(44, kGroundColour);
    theme_.Plugin()->SetColour(71, kGlowColour);
    GUI_WINDOW *chart = Show();
    ASSERT_NE(chart, nullptr);
    const uint32_t text = k.flag20 ? 0xFF404040u : setup_gui::GetThemeColour(98, 0, 0, 0);
    const Expected e = k.flag20 ? Expected{60, host::kLoadlineGroundColour, 0xFF808080, 0xFF000000, kCurrentColour, text}
                                : Expected{72, host::kLoadlineGroundColour, 0xFF404040, 0xFFA0A0A0, kCurrentColour, text};
    ExpectChart(chart, Data(chart), e, TitlePixels(chart, text));
    // The ground image covers the whole chart, its edge along the border.
    EXPECT_EQ(Pixel(chart->Rect.Left + 300, chart->Rect.Top), host::kLoadlineEdgeColour);
    DestroyWindow(frame_);
    frame_ = nullptr;
    Drain();
    theme_.Drop();
  }
}

}  // namespace
}  // namespace setup_gui_test
