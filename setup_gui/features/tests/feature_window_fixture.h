// A 1920 x 1080 screen (design units are pixels) with the feature pages registered and the
// engine stand-in's services: pointer clicks and keys on a page's children, and the colour
// of a screen pixel.
#pragma once

#include <cstdint>

#include "controls_fixture.h"
#include "features/feature_windows.h"
#include "host/standins/setup_engine.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"

namespace setup_gui_test {

class FeatureWindowFixture : public ControlsFixture {
 protected:
  FeatureWindowFixture() : ControlsFixture(SmallScreen(1920, 1080)) {}
  void SetUp() override {
    ControlsFixture::SetUp();
    gHostServices = engine_.Services();
  }
  void TearDown() override {
    while (gCurrentScreen != nullptr && IsWindowAlive(gCurrentScreen)) DestroyWindow(gCurrentScreen);
    Drain();
    gHostServices = nullptr;
    for (auto seam : {GuiSeamOpenFanPage, GuiSeamOpenLedPage, GuiSeamOpenSpdSetup, GuiSeamOpenFlashPage, GuiSeamSaveLoadProfiles})
      gGuiSeams.*seam = nullptr;
    ControlsFixture::TearDown();
  }
  // Opens a page through its seam; the page window with Id.
  GUI_WINDOW *OpenPage(GUI_SEAM seam, UINT32 id) {
    EXPECT_EQ(CallSeamWith(seam, gRootWindow, 0, 0), EFI_SUCCESS);
    Drain();
    page_ = FindChild(gRootWindow, id);
    return page_;
  }
  GUI_WINDOW *At(UINT32 id) { return FindDescendant(page_, id); }
  void Click(UINT32 id) {
    GUI_WINDOW *w = At(id);
    ASSERT_NE(w, nullptr) << std::hex << id;
    SendMessage(w, GUI_MSG_BUTTON1_DOWN, 0, 0);
    SendMessage(w, GUI_MSG_BUTTON1_UP, 0, 0);
    Drain();
  }
  void Key(GUI_WINDOW *w, UINT64 key) {
    SendMessage(w, GUI_MSG_KEY, key, 0);
    Drain();
  }
  uint32_t Pixel(uint32_t x, uint32_t y) {
    auto p = Display().Pixel(x, y);
    return 0xFF000000u | (uint32_t)p.Red << 16 | (uint32_t)p.Green << 8 | p.Blue;
  }

  host::SetupEngine engine_;
  GUI_WINDOW *page_ = nullptr;
};

}  // namespace setup_gui_test
