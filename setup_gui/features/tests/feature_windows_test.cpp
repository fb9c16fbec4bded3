// The feature page windows on the toolkit: opened through the front end's entries, the
// current screen once open, refused a second time, and driven by their keys down to the
// stand-ins (an SPD write from the grid, an LED preset).
#include "controls_fixture.h"
#include "features/feature_windows.h"
#include "features/led_page.h"
#include "host/standins/led_control.h"
#include "host/standins/setup_engine.h"
#include "host/standins/spd_provider.h"
#include "toolkit/front_end_seams.h"
#include "toolkit/host_services.h"

namespace setup_gui_test {
namespace {

class FeatureWindowsTest : public ControlsFixture {
 protected:
  FeatureWindowsTest() : ControlsFixture(SmallScreen(1024, 768)) {}
  void SetUp() override {
    ControlsFixture::SetUp();
    ASSERT_EQ(RegisterFeaturePages(), EFI_SUCCESS);
    gHostServices = engine_.Services();
    LedForget();
  }
  void TearDown() override {
    while (gCurrentScreen != nullptr && IsWindowAlive(gCurrentScreen)) DestroyWindow(gCurrentScreen);
    gHostServices = nullptr;
    LedForget();
    for (auto seam : {GuiSeamOpenFanPage, GuiSeamOpenLedPage, GuiSeamOpenSpdSetup, GuiSeamOpenFlashPage, GuiSeamSaveLoadProfiles})
      gFrontEndSeams[seam] = nullptr;
    ControlsFixture::TearDown();
  }
  UINT64 Open(GUI_SEAM seam) {
    UINT64 r = CallSeamWith(seam, gRootWindow, 0, 0);
    Drain();
    return r;
  }
  void Key(GUI_WINDOW *w, UINT64 key) {
    SendMessage(w, GUI_MSG_KEY, key, 0);
    Drain();
  }
  host::SetupEngine engine_;
};

TEST_F(FeatureWindowsTest, SpdSetupOpensOnceAndWritesFromItsGrid) {
  EXPECT_EQ(Open(GuiSeamOpenSpdSetup), EFI_UNSUPPORTED);  // no provider table
  host::SpdProvider provider;
  provider.AddModule({416, 16640, 16640, 16640, 32000});
  engine_.SetTable(SETUP_TABLE_SPD_PROVIDER, provider.Table());
  ASSERT_EQ(Open(GuiSeamOpenSpdSetup), EFI_SUCCESS);
  GUI_WINDOW *window = FindChild(gRootWindow, SPD_SETUP_WINDOW_ID);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(gCurrentScreen, window);
  EXPECT_EQ(Open(GuiSeamOpenSpdSetup), EFI_ALREADY_STARTED);
  // The cursor starts on User 1: take JEDEC 1 as its source, one tCL step up, "Set".
  Key(window, 'c');
  Key(window, GUI_KEY_DOWN);
  Key(window, '+');
  Key(window, GUI_KEY_ENTER);
  ASSERT_EQ(provider.Writes(), 1u);
  auto &spd = provider.Spd(0);
  EXPECT_EQ(spd[640 + 20] | spd[640 + 21] << 8, 416);
  EXPECT_EQ(spd[640 + 30] | spd[640 + 31] << 8, 42 * 416);  // tCL 40 + one step of 2
}

TEST_F(FeatureWindowsTest, LedPageShowsAPresetOnTheLeds) {
  host::LedControl led(0x2800);
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(led.Install(boot_->BootServices(), &handle), EFI_SUCCESS);
  ASSERT_EQ(Open(GuiSeamOpenLedPage), EFI_SUCCESS);
  GUI_WINDOW *page = FindChild(gRootWindow, LED_PAGE_ID);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Open(GuiSeamOpenLedPage), EFI_ALREADY_STARTED);
  Key(page, '4');
  EXPECT_EQ(led.Colour(), 0xFF0000FFu);
  Key(page, GUI_KEY_RIGHT);
  EXPECT_EQ(led.Mode(), 1);
  DestroyWindow(page);
  Drain();
  led.Detach();
}

TEST_F(FeatureWindowsTest, PagesWithoutTheirServicesDoNotOpen) {
  EXPECT_TRUE(EFI_ERROR(Open(GuiSeamOpenLedPage)));   // no LED controller
  EXPECT_TRUE(EFI_ERROR(Open(GuiSeamOpenFanPage)));   // no fan control
  EXPECT_TRUE(EFI_ERROR(Open(GuiSeamOpenFlashPage))); // no flash tool table
  EXPECT_EQ(FindChild(gRootWindow, FAN_PAGE_ID), nullptr);
}

}  // namespace
}  // namespace setup_gui_test
