// The feature page windows on the toolkit: opened through the front end's entries, the
// current screen once open, refused a second time, and driven by their keys down to the
// stand-ins (an SPD write from the grid, an LED preset).
#include "controls_fixture.h"
#include "features/feature_windows.h"
#include "features/fan_page.h"
#include "features/led_page.h"
#include "front_end/host_bridge.h"
#include "front_end/question_access.h"
#include "library/uefi_lib.h"
#include "host/standins/led_control.h"
#include "host/standins/setup_engine.h"
#include "host/standins/spd_provider.h"
#include "toolkit/gui_seams.h"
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
      gGuiSeams.*seam = nullptr;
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

TEST_F(FeatureWindowsTest, LedPageWritesItsQuestionsBackOnClose) {
  engine_.AttachRuntime(gRT);
  gHostCallback = engine_.Callback();
  UINT32 store = engine_.AddVarStore(u"LedSetup", EFI_GUID{0x1234, 0, 0, {0}}, 7, 8);
  engine_.AddPage(0x2700, 0x100);  // the LED page is not the first
  UINT32 page = engine_.AddPage(0x2800, 0x101);
  host::SetupQuestion colour;
  colour.type = 11, colour.prompt_id = 0x10, colour.question_id = 0x10, colour.varstore = store;
  colour.var_offset = 0, colour.size = 4, colour.maximum = 0xFFFFFF;
  engine_.AddQuestion(page, colour);
  host::SetupQuestion mode;
  mode.type = 6, mode.prompt_id = 0x11, mode.question_id = 0x11, mode.varstore = store, mode.var_offset = 4;
  mode.options = {{0, 0x20}, {1, 0x21}, {5, 0x22}};
  engine_.AddQuestion(page, mode);
  std::vector<uint8_t> &bytes = engine_.VarStoreBuffer(store);
  bytes[0] = 0x00, bytes[1] = 0xFF, bytes[2] = 0x00;  // green
  ImportHostBindings();
  ImportHostTables();
  host::LedControl led(0x2800);
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(led.Install(boot_->BootServices(), &handle), EFI_SUCCESS);
  // Unchanged: the colour stays, the mode option is written all the same.
  ASSERT_EQ(Open(GuiSeamOpenLedPage), EFI_SUCCESS);
  GUI_WINDOW *page_window = FindChild(gRootWindow, LED_PAGE_ID);
  ASSERT_NE(page_window, nullptr);
  Key(page_window, GUI_KEY_RIGHT);
  Key(page_window, GUI_KEY_RIGHT);
  EXPECT_EQ(led.Mode(), 5);  // the third option's value
  DestroyWindow(page_window);
  Drain();
  EXPECT_EQ(bytes[4], 5);
  EXPECT_EQ(bytes[1], 0xFF);
  // A preset: its colour reaches the colour question on close.
  ASSERT_EQ(Open(GuiSeamOpenLedPage), EFI_SUCCESS);
  page_window = FindChild(gRootWindow, LED_PAGE_ID);
  ASSERT_NE(page_window, nullptr);
  Key(page_window, '4');
  DestroyWindow(page_window);
  Drain();
  EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16, 0x0000FF);
  EXPECT_EQ(bytes[4], 5);
  led.Detach();
  ForgetHostBindings();
}

TEST_F(FeatureWindowsTest, FanModeQuestionIsReadAndWrittenByOptionValue) {
  engine_.AttachRuntime(gRT);
  gHostCallback = engine_.Callback();
  UINT32 store = engine_.AddVarStore(u"FanSetup", EFI_GUID{0x5678, 0, 0, {0}}, 7, 8);
  engine_.AddPage(0x2700, 0x100);
  UINT32 page = engine_.AddPage(0x27A0, 0x101);
  for (UINT16 row = 0; row < 5; row++) {
    host::SetupQuestion q;
    q.type = row == 4 ? 6 : 11, q.prompt_id = (UINT16)(0x30 + row), q.question_id = q.prompt_id;
    q.varstore = store, q.var_offset = row, q.maximum = 100;
    if (row == 4) q.options = {{0, 0x40}, {1, 0x41}, {3, 0x43}, {2, 0x42}};  // values out of order
    engine_.AddQuestion(page, q);
  }
  ImportHostBindings();
  ImportHostTables();
  FAN_PAGE_ENTRY fan{};
  fan.FormId = 0x27A0;
  fan.HasPage = TRUE;
  fan.PageIndex = GetPageItemRange(0x27A0) >> 16;
  ASSERT_EQ(gFanModeAccess.Set(&fan, FAN_MODE_MANUAL), EFI_SUCCESS);
  EXPECT_EQ(engine_.VarStoreBuffer(store)[4], FAN_MODE_MANUAL);  // the option of value 2, the fourth
  UINT64 mode = 0;
  ASSERT_EQ(gFanModeAccess.Get(&fan, &mode), EFI_SUCCESS);
  EXPECT_EQ(mode, FAN_MODE_MANUAL);
  EXPECT_EQ(gFanModeAccess.Set(&fan, 7), EFI_NOT_FOUND);  // no such option
  fan.HasPage = FALSE;
  EXPECT_EQ(gFanModeAccess.Get(&fan, &mode), EFI_NOT_FOUND);
  ForgetHostBindings();
}

TEST_F(FeatureWindowsTest, PagesWithoutTheirServicesDoNotOpen) {
  EXPECT_TRUE(EFI_ERROR(Open(GuiSeamOpenLedPage)));   // no LED controller
  EXPECT_TRUE(EFI_ERROR(Open(GuiSeamOpenFanPage)));   // no fan control
  EXPECT_TRUE(EFI_ERROR(Open(GuiSeamOpenFlashPage))); // no flash tool table
  EXPECT_EQ(FindChild(gRootWindow, FAN_PAGE_ID), nullptr);
}

}  // namespace
}  // namespace setup_gui_test
