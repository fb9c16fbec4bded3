// A toolkit fixture with the setup-engine stand-in bound as the running engine: its
// services, callback and start tables imported; subclasses add pages and call
// ImportHostTables.
#pragma once

#include "front_end/host_bridge.h"
#include "host/runtime.h"
#include "host/standins/setup_engine.h"
#include "library/uefi_lib.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {

class EngineFixture : public ToolkitFixture {
 protected:
  explicit EngineFixture(host::GraphicsConfig graphics = SmallScreen()) : ToolkitFixture(graphics) {}
  void SetUp() override {
    ToolkitFixture::SetUp();
    engine_.AttachRuntime(gRT);
    setup_gui::gHostServices = engine_.Services();
    setup_gui::gHostCallback = engine_.Callback();
  }
  void TearDown() override { ToolkitFixture::TearDown(); }
  host::SetupEngine engine_;
};

}  // namespace setup_gui_test
