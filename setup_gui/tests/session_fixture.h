// A started setup session over the engine stand-in on a simulated board with a console:
// one store, one page in the menu, the advanced screen first; StartAndEnter starts the
// program and enters it as the engine's refresh does.
#pragma once

#include "front_end/session.h"
#include <gtest/gtest.h>
#include <memory>
#include "front_end/gui_state.h"
#include "front_end/host_bridge.h"
#include "toolkit/window.h"
#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "host/events.h"
#include "host/runtime.h"
#include "host/standins/setup_engine.h"
#include "setup_companion/companion_page_protocol.h"

namespace setup_gui_test {

using namespace setup_gui;

constexpr UINT64 kInitialScreen = 0x20A0B;

inline UINT64 EFIAPI SilentEngine(GUI_MESSAGE *Request) { return Request->Result; }

class SessionFixture : public testing::Test {
 protected:
  SessionFixture() : SessionFixture(MakeConsole()) {}
  // A fixture over a console of its own; without MenuPage the form starts empty.
  explicit SessionFixture(host::ConsoleConfig console, bool menu_page = true)
      : board_(host::BuildStandardBoard(machine_, {})), console_(console), menu_page_(menu_page) {}

  void SetUp() override {
    host::BootConfig config;
    config.arena_bytes = 512u << 20;
    boot_ = std::make_unique<host::Boot>(machine_, config);
    boot_->BindLibrary();
    ASSERT_EQ(console_.Install(*boot_), EFI_SUCCESS);
    engine_ = std::make_unique<host::SetupEngine>();
    engine_->AttachRuntime(boot_->RuntimeServices());
    engine_->AddVarStore(u"Setup", {1, 2, 3, {4}}, 7, 64);
    if (menu_page_) {
      UINT32 page = engine_->AddPage(1, 0x10, 1);
      engine_->AddMenuEntry((UINT16)page, 0x10);
    }
    engine_->SetRequestAnswer(kInitialScreen, 2);
  }

  void TearDown() override {
    ResetGuiState();
    engine_.reset();
    console_.Detach();
    boot_.reset();
  }

  void InstallCompanionPage() {
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(boot_->BootServices()->InstallProtocolInterface(
                  &handle, (EFI_GUID *)&gCompanionPageProtocolGuid, EFI_NATIVE_INTERFACE, &page_),
              EFI_SUCCESS);
  }

  // Started and entered on the advanced screen, as the engine's refresh does it.
  void StartAndEnter() {
    InstallCompanionPage();
    ASSERT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
    ASSERT_EQ(RefreshFromHost(FALSE), EFI_SUCCESS);
    ASSERT_TRUE(IsWindowVisible(gAdvancedFrame));
  }

  size_t CommandCount(UINTN id, UINTN argument) const {
    size_t n = 0;
    for (const host::SetupCommand &c : engine_->Commands())
      n += c.id == id && c.argument == argument;
    return n;
  }

  static host::ConsoleConfig MakeConsole() {
    host::ConsoleConfig config;
    config.graphics.modes = {{640, 480}, {1920, 1080}};
    config.mouse = false;
    return config;
  }

  host::Machine machine_;
  host::StandardBoard &board_;
  host::ConsoleDevices console_;
  std::unique_ptr<host::Boot> boot_;
  std::unique_ptr<host::SetupEngine> engine_;
  UINT8 page_[256] = {};
  bool menu_page_ = true;
};

}  // namespace setup_gui_test
