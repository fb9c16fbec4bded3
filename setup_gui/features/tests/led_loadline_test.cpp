// The LED page's choices previewed on the LED controller stand-in and written back on
// close, the mode icons (no icon past the icon string), and the loadline chart's levels:
// folding, name matching, and a value walk that ends even when the engine never advances
// or overfills its text buffer.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "features/led_page.h"
#include "features/loadline_chart.h"
#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/standins/led_control.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

TEST(LedPageTest, ModeIconsStopAtTheIconString) {
  const UINT32 kIcons[] = {0xB32, 0xB33, 0xB35, 0xB36, 0xB37, 0xB34, 0xB38};
  for (UINT64 v = 0; v < 7; v++) EXPECT_EQ(LedModeIconId(v), kIcons[v]) << v;
  for (UINT64 v : {7ull, 8ull, 255ull, ~0ull}) EXPECT_EQ(LedModeIconId(v), 0u) << v;
}

class LedPageFixture : public testing::Test {
 protected:
  void SetUp() override {
    host::BuildStandardBoard(machine_);
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(led_.Install(boot_->BootServices(), &handle), EFI_SUCCESS);
    LED_CONTROL_PROTOCOL *located = nullptr;
    LedForget();
    ASSERT_EQ(LedLocate(&located), EFI_SUCCESS);
    ASSERT_EQ(located, led_.Protocol());
    const UINT8 modes[] = {0, 1, 2, 5};
    LedPageInit(&state_, located, 0x00FF00, modes, 4, 1);
  }
  void TearDown() override { LedForget(); }
  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  host::LedControl led_{0x1234};
  LED_PAGE_STATE state_{};
};

TEST_F(LedPageFixture, PresetsModesAndWheelReachTheLeds) {
  UINT32 rgb = 0;
  // Before the first paint nothing is taken.
  LedPresetChanged(&state_, gLedPresetColours[3]);
  EXPECT_TRUE(led_.Colours().empty());
  state_.Painted = TRUE;
  LedPresetChanged(&state_, gLedPresetColours[3]);
  EXPECT_EQ(led_.Colour(), 0xFF0000FFu);
  ASSERT_TRUE(LedPageWriteBack(&state_, &rgb));
  EXPECT_EQ(rgb, 0x0000FFu);
  // The mode: the option's value, with the colour shown again first.
  LedModeChanged(&state_, 3);
  EXPECT_EQ(led_.Mode(), 5);
  EXPECT_EQ(led_.Colours().size(), 2u);
  LedModeChanged(&state_, 3);  // unchanged
  LedModeChanged(&state_, 9);  // no such option
  EXPECT_EQ(led_.Modes().size(), 1u);
  // Dragging on the wheel: the LEDs follow when the button is released.
  state_.Dragging = TRUE;
  LedWheelChanged(&state_, 0 | 255 << 8 | 255 << 16, FALSE);
  EXPECT_EQ(led_.Colours().size(), 2u);
  EXPECT_EQ(state_.Colour, 0xFFFF0000u);
  state_.Dragging = FALSE;
  LedWheelChanged(&state_, 0 | 255 << 8 | 255 << 16, TRUE);
  EXPECT_EQ(led_.Colour(), 0xFFFF0000u);
}

TEST_F(LedPageFixture, ClosingWithoutAChangeKeepsTheColour) {
  UINT32 rgb = 0;
  state_.Painted = TRUE;
  EXPECT_FALSE(LedPageWriteBack(&state_, &rgb));
  EXPECT_EQ(rgb, 0x00FF00u);
  LedPresetChanged(&state_, 0xFF00FF00);  // the colour it had
  EXPECT_TRUE(led_.Colours().empty());
  EXPECT_EQ(state_.ModeIndex, 1u);
}

// An engine's value walk: texts per value, a step, and faults to inject.
struct Walk {
  std::vector<std::u16string> texts;  // by value - minimum
  UINT64 step = 1;
  bool overfill = false;
  int formats = 0;
  static void Format(VOID *c, UINT64 v, CHAR16 *text, UINTN bytes) {
    Walk &w = *(Walk *)c;
    w.formats++;
    if (w.overfill) {
      for (UINTN i = 0; i < bytes / 2; i++) text[i] = u'x';  // no terminator
      return;
    }
    const std::u16string &t = v < w.texts.size() ? w.texts[v] : u"";
    for (size_t i = 0; i <= t.size() && i < bytes / 2; i++) text[i] = i < t.size() ? t[i] : 0;
  }
  static void Next(VOID *c, UINT64 *v, BOOLEAN *more) {
    Walk &w = *(Walk *)c;
    *v += w.step;
    *more = TRUE;
  }
};

TEST(LoadlineTest, LevelsFoldAndMatch) {
  std::u16string names[9] = {u"Auto", u"Level 1", u"Level 2", u"Level 3", u"Level 4",
                             u"Level 5", u"Level 6", u"Level 5", u"Level 8"};
  CHAR16 *ptrs[9];
  for (int i = 0; i < 9; i++) ptrs[i] = (CHAR16 *)names[i].data();
  EXPECT_EQ(LoadlineLevelBit((const CHAR16 *)u"Level 5", ptrs), 1u << 5);  // the lower of two
  EXPECT_EQ(LoadlineLevelBit((const CHAR16 *)u"Level 9", ptrs), 0u);
  EXPECT_EQ(LoadlineFold(1u << 0 | 1u << 5), (1u << 2) | (1u << 5));
  EXPECT_EQ(LoadlineFold(1u << 1), 1u << 2);
  EXPECT_EQ(LoadlineFold(1u << 7), 1u << 7);
  EXPECT_TRUE(LoadlineQualifies(0, 9));
  EXPECT_FALSE(LoadlineQualifies(0, 10));
  EXPECT_FALSE(LoadlineQualifies(5, 2));  // an inverted range is not ten values

  Walk walk{{u"Auto", u"Level 1", u"Level 5"}};
  LOADLINE_VALUES values = {0, 2, Walk::Format, Walk::Next, &walk};
  EXPECT_EQ(LoadlineFold(LoadlineLevelMask(&values, ptrs)), (1u << 2) | (1u << 5));
  // An engine that never advances, or one that runs past the maximum forever: bounded.
  Walk stuck{{u"Level 3"}, 0};
  LOADLINE_VALUES stuck_values = {0, 9, Walk::Format, Walk::Next, &stuck};
  EXPECT_EQ(LoadlineLevelMask(&stuck_values, ptrs), 1u << 3);
  EXPECT_EQ(stuck.formats, 1);
  Walk endless{{}, 1};
  LOADLINE_VALUES endless_values = {0, ~0ULL, Walk::Format, Walk::Next, &endless};
  EXPECT_EQ(LoadlineLevelMask(&endless_values, ptrs), 0u);
  EXPECT_EQ(endless.formats, (int)LOADLINE_WALK_MAX);
  // Text that fills the whole buffer without a terminator matches nothing.
  Walk full{{}, 1, true};
  LOADLINE_VALUES full_values = {0, 3, Walk::Format, Walk::Next, &full};
  EXPECT_EQ(LoadlineLevelMask(&full_values, ptrs), 0u);
  EXPECT_EQ(full.formats, 4);
}

}  // namespace
}  // namespace setup_gui_test

namespace setup_gui_test {
namespace {

TEST(LedPageTest, WheelPicksInsideItsCircleOnly) {
  UINT8 hue = 0, saturation = 0;
  ASSERT_TRUE(LedWheelPick(127, 128, &hue, &saturation));  // the centre
  EXPECT_EQ(saturation, 0);
  ASSERT_TRUE(LedWheelPick(127 + 100, 128, &hue, &saturation));  // right of the centre
  EXPECT_EQ(saturation, 200);
  EXPECT_EQ(hue, GetVectorAngle(0, 100));
  ASSERT_TRUE(LedWheelPick(127, 128 - 127, &hue, &saturation));  // straight up, r 127
  EXPECT_EQ(saturation, 254);
  EXPECT_EQ(hue, GetVectorAngle(127, 0));
  for (auto [x, y] : {std::pair{0, 0}, {255, 255}, {127 + 128, 128}, {-1, 10}, {10, 256}}) {
    EXPECT_FALSE(LedWheelPick(x, y, &hue, &saturation)) << x << "," << y;
  }
}

}  // namespace
}  // namespace setup_gui_test
