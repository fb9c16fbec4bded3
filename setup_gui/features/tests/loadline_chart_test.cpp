// The loadline chart window: attached with the levels a question offers (levels 0 and 1
// drawn as 2), fed the value's text, kept for the attached statement, and cleared only when
// it is detached while shown.
#include "features/feature_windows.h"
#include "features/loadline_chart.h"
#include "host/standins/setup_engine.h"
#include "toolkit/host_services.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

class LoadlineChartTest : public ToolkitFixture {
 protected:
  LoadlineChartTest() : ToolkitFixture(SmallScreen(640, 480)) {}
  void SetUp() override {
    ToolkitFixture::SetUp();
    ASSERT_EQ(RegisterLoadlineChart(), EFI_SUCCESS);
    for (int i = 0; i < 9; i++) {
      names_[i] = i == 0 ? u"Auto" : u"Level " + std::u16string(1, (char16_t)(u'0' + i));
      ptrs_[i] = (CHAR16 *)names_[i].data();
    }
    engine_.SetValue(106, (UINTN)ptrs_);
    gHostServices = engine_.Services();
    LoadlineForgetNames();
    CreateRoot();
    chart_ = CreateWindow(0xA100CA03, gRootWindow, 10, 10, 300, 200, 0, 0, GUI_CLASS_LOADLINE_CHART, nullptr);
    ASSERT_NE(chart_, nullptr);
  }
  void TearDown() override {
    gHostServices = nullptr;
    LoadlineForgetNames();
    ToolkitFixture::TearDown();
  }
  LOADLINE_CHART_DATA *Data() { return (LOADLINE_CHART_DATA *)GetWindowClassData(chart_, GUI_CLASS_LOADLINE_CHART); }
  UINT64 Value(const char16_t *text, SETUP_STATEMENT *s) {
    return SendMessage(chart_, GUI_MSG_LOADLINE_VALUE, (UINT64)(UINTN)text, (UINT64)(UINTN)s);
  }

  host::SetupEngine engine_;
  std::u16string names_[9];
  CHAR16 *ptrs_[9];
  GUI_WINDOW *chart_ = nullptr;
};

TEST_F(LoadlineChartTest, AttachValueAndDetach) {
  auto *first = (SETUP_STATEMENT *)0x1000, *second = (SETUP_STATEMENT *)0x2000;
  // Hidden at creation: values are not taken.
  Value(u"Level 5", first);
  EXPECT_EQ(Data()->CurrentMask, 0u);
  EXPECT_EQ(SendMessage(chart_, GUI_MSG_LOADLINE_ATTACH, 1u << 0 | 1u << 1 | 1u << 5, (UINT64)(UINTN)first), 0u);
  EXPECT_TRUE(IsWindowVisible(chart_));
  EXPECT_EQ(Data()->LevelMask, 1u << 2 | 1u << 5);
  EXPECT_GT(Data()->ColumnWidth, 0);
  Value(u"Level 1", first);
  EXPECT_EQ(Data()->CurrentMask, 1u << 2);  // level 1 is drawn as level 2
  Value(u"not a level", first);
  EXPECT_EQ(Data()->CurrentMask, 0u);
  Value(u"Level 5", first);
  Drain();  // paints with the highlighted line
  // The attached statement focused again: nothing changes.
  EXPECT_EQ(SendMessage(chart_, GUI_MSG_LOADLINE_DETACH, (UINT64)(UINTN)first, 0), EFI_ALREADY_STARTED);
  EXPECT_TRUE(IsWindowVisible(chart_));
  // Hidden by the root, another statement's detach keeps the fields.
  ShowWindow(chart_, FALSE);
  EXPECT_EQ(SendMessage(chart_, GUI_MSG_LOADLINE_DETACH, (UINT64)(UINTN)second, 0), 0u);
  EXPECT_EQ(Data()->Statement, first);
  EXPECT_EQ(Data()->CurrentMask, 1u << 5);
  // Shown, it is hidden and cleared.
  ShowWindow(chart_, TRUE);
  EXPECT_EQ(SendMessage(chart_, GUI_MSG_LOADLINE_DETACH, (UINT64)(UINTN)second, 0), 0u);
  EXPECT_FALSE(IsWindowVisible(chart_));
  EXPECT_EQ(Data()->Statement, nullptr);
  EXPECT_EQ(Data()->LevelMask, 0u);
}

TEST_F(LoadlineChartTest, WithoutLevelNamesNoLevelIsCurrent) {
  engine_.SetValue(106, 0);
  LoadlineForgetNames();
  SendMessage(chart_, GUI_MSG_LOADLINE_ATTACH, 1u << 3, 0x1000);
  Value(u"Level 3", (SETUP_STATEMENT *)0x1000);
  EXPECT_EQ(Data()->CurrentMask, 0u);
  EXPECT_EQ(Data()->LevelMask, 1u << 3);
}

}  // namespace
}  // namespace setup_gui_test
