// A boot with the setup engine's host services and the toolkit's call tables handed to
// theme plug-ins; UseTheme installs a plug-in and makes it the active theme.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "front_end/gui_state.h"
#include "host/boot.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"
#include "toolkit/api_table.h"
#include "toolkit/host_services.h"
#include "toolkit/theme.h"
#include "toolkit/utility_table.h"

namespace setup_gui_test {

class ThemeFixture : public testing::Test {
 protected:
  void SetUp() override {
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
    setup_gui::gHostServices = engine_.Services();
    setup_gui::SetThemeCallTables((VOID *)&setup_gui::gGuiApiTable, (VOID *)&setup_gui::gGuiUtilityTable);
  }
  void TearDown() override {
    DropTheme();
    setup_gui::ResetGuiState();
    boot_.reset();
  }
  // Installs the plug-in and chooses it (its ThemeId) as the active theme.
  void UseTheme(std::unique_ptr<host::ThemePlugin> plugin) {
    plugin_ = std::move(plugin);
    ASSERT_EQ(plugin_->Install(boot_->BootServices()), EFI_SUCCESS);
    ASSERT_EQ(setup_gui::ChooseThemePlugins(plugin_->Instance()->ThemeId, NoClasses), EFI_SUCCESS);
    ASSERT_EQ(setup_gui::gActiveTheme, plugin_->Instance());
  }
  void DropTheme() {
    if (plugin_ != nullptr && plugin_->Instance()->Images != nullptr) {
      setup_gui::PluginFreeImages(plugin_->Instance());
    }
    plugin_.reset();
    setup_gui::ForgetThemePlugins();
  }
  static EFI_STATUS NoClasses() { return EFI_SUCCESS; }

  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  host::SetupEngine engine_;
  std::unique_ptr<host::ThemePlugin> plugin_;
};

}  // namespace setup_gui_test
