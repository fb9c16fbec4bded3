// Test support without the toolkit: a running boot and the setup engine stand-in bound as the setup program's
// host services; the tables are imported by the test once its form is built.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "front_end/gui_state.h"
#include "front_end/host_bridge.h"
#include "host/boot.h"
#include "host/standins/setup_engine.h"
#include "toolkit/host_services.h"

namespace setup_gui_test {

class EngineBootFixture : public testing::Test {
 public:
  void SetUp() override {
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
    setup_gui::gHostServices = engine_.Services();
    setup_gui::gHostCallback = engine_.Callback();
  }
  void TearDown() override {
    setup_gui::ResetGuiState();
  }
  // The engine's start tables and page tables, as the session imports them.
  void ImportTables() {
    setup_gui::ImportHostBindings();
    setup_gui::ImportHostTables();
  }

  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  host::SetupEngine engine_;
};

}  // namespace setup_gui_test
