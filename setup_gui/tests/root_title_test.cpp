// The root's header title on the older theme family: the theme's title image of the screen
// (2063 for the easy-mode page, 1797 for the advanced frame) stretched into its place, or
// the title as text when the theme asks for text.
#include <gtest/gtest.h>

#include "session_fixture.h"

#include "front_end/settings.h"
#include "host/standins/theme_plugin.h"
#include "host/standins/theme_presets.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/paint.h"
#include "toolkit/screen.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"

namespace setup_gui_test {
namespace {

class RootTitleTest : public SessionFixture {
 protected:
  // Starts on the easy-mode page or the advanced frame under the Legacy family; TextTitle
  // sets the theme's text-title metric.
  void StartOn(bool easy, bool text_title) {
    theme_ = std::make_unique<host::ThemePlugin>(host::ThemePresetConfig(host::ThemePreset::Legacy));
    host::ApplyThemePreset(*theme_, host::ThemePreset::Legacy);
    if (text_title) theme_->SetMetric(9, 1);
    ASSERT_EQ(theme_->Install(boot_->BootServices()), EFI_SUCCESS);
    engine_->SetValue(SETUP_VALUE_THEME_ID, theme_->Instance()->ThemeId);
    engine_->SetRequestAnswer(kInitialScreen, easy ? 1 : 2);
    InstallCompanionPage();
    ASSERT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
    ASSERT_EQ(RefreshFromHost(FALSE), EFI_SUCCESS);
    ASSERT_EQ(gActiveTheme, theme_->Instance());
    ASSERT_TRUE(IsWindowVisible(easy ? gEasyModePage : gAdvancedFrame));
    ASSERT_EQ(InvalidateRect(gRootWindow, nullptr, TRUE), EFI_SUCCESS);
    ASSERT_NE(gFrameImage, nullptr);
  }
  void Stop() {
    ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
    theme_->Detach();
    theme_.reset();
  }
  // The frame as the display gets it.
  GUI_COLOUR At(INT32 x, INT32 y) const { return gFrameImage->Pixels[(size_t)y * (size_t)gFrameImage->Width + (size_t)x]; }

  std::unique_ptr<host::ThemePlugin> theme_;
};

TEST_F(RootTitleTest, ScreenTitleImageStretchedIntoTheHeader) {
  struct Case {
    bool easy;
    GUI_COLOUR image, other;
  } cases[] = {{true, host::kLegacyEasyTitleColour, host::kLegacyAdvancedTitleColour},
               {false, host::kLegacyAdvancedTitleColour, host::kLegacyEasyTitleColour}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.easy ? "easy" : "advanced");
    StartOn(c.easy, false);
    // The image is half the title's design size: stretched to (640, 0) .. (1218, 64).
    const INT32 left = ScaleX(640), right = ScaleX(640 + 578), bottom = ScaleY(64);
    struct Probe {
      INT32 x, y;
      bool inside;
    } probes[] = {{left, 0, true},          {right - 1, 0, true},          {left, bottom - 1, true},
                  {right - 1, bottom - 1, true}, {(left + right) / 2, bottom / 2, true},
                  {left - 1, bottom / 2, false}, {right, bottom / 2, false}, {(left + right) / 2, bottom, false}};
    for (const Probe &p : probes) {
      SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
      if (p.inside) {
        EXPECT_EQ(At(p.x, p.y), c.image);
      } else {
        EXPECT_NE(At(p.x, p.y), c.image);
        EXPECT_NE(At(p.x, p.y), c.other);
      }
    }
    Stop();
  }
}

TEST_F(RootTitleTest, TextTitleLeavesTheImagesAlone) {
  StartOn(false, true);
  const INT32 left = ScaleX(640), right = ScaleX(640 + 578), bottom = ScaleY(64);
  for (INT32 y = 0; y < bottom; y += 3) {
    for (INT32 x = left; x < right; x += 3) {
      ASSERT_NE(At(x, y), host::kLegacyAdvancedTitleColour) << x << "," << y;
      ASSERT_NE(At(x, y), host::kLegacyEasyTitleColour) << x << "," << y;
    }
  }
  Stop();
}

}  // namespace
}  // namespace setup_gui_test
