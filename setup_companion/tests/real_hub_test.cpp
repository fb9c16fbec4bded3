// The companion's fan control and memory-profile step against the real tuning hub on the
// tuning board (its monitor on the environment-controller models, its OC blocks from PEI).
#include <cstring>

#include "companion.h"
#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/devices/tuning_devices.h"
#include "host/images.h"
#include "host/standins/ec_mmio_window.h"
#include "host/standins/form_browser.h"
#include "host/standins/tuning_pei_hobs.h"
#include "setup_companion/companion_page_protocol.h"
#include "setup_companion/companion_variables.h"
#include "setup_companion/fan_control_protocol.h"
#include <gtest/gtest.h>

namespace companion_test {
namespace {

class RealHubTest : public ::testing::Test {
 protected:
  RealHubTest() {
    host::BuildStandardBoard(machine_);
    devices_ = &host::BuildTuningDevices(machine_);
    host::BootConfig config;
    config.hob_list = host::TuningPeiHobs{}.Build();
    boot_ = std::make_unique<host::Boot>(machine_, config);
    boot_->BindLibrary();
    setup_companion::ResetCompanionState();
    window_ = std::make_unique<host::standins::EcMmioWindow>(devices_->ec());
  }
  ~RealHubTest() override { setup_companion::ResetCompanionState(); }
  void SetUp() override {
    ASSERT_EQ(browser_.Install(*boot_), EFI_SUCCESS);
    ASSERT_EQ(window_->Install(*boot_), EFI_SUCCESS);
    sensor_.assign(SENSOR_VARIABLE_SIZE, 0);
    browser_.AddStorage(gSensorVariableGuid, u"VtSensorVarName", sensor_);
    auto results = boot_->Images().Dispatch({"TuningHubDxe"});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].status, EFI_SUCCESS);
  }

  host::Machine machine_;
  host::TuningDevices *devices_ = nullptr;
  std::unique_ptr<host::Boot> boot_;
  std::unique_ptr<host::standins::EcMmioWindow> window_;
  host::standins::FormBrowser browser_;
  std::vector<uint8_t> sensor_;
  FAN_CONTROL_PROTOCOL &fan_ = setup_companion::gFanControlProtocol;
};

TEST_F(RealHubTest, FanSettingsGoThroughTheHubsMonitorToTheControllers) {
  FAN_SETTINGS_DATA data{};
  data.Control[0] = 1, data.Control[1] = 0x22, data.Control[2] = 0x33, data.Control[3] = 0x44;
  data.ControlWord = 0x00A8;
  for (auto &p : data.Point) p.Temperature = 40, p.Duty = 90;
  // Fan 5 (0x27B7) sits on the first controller; its mode byte asks for the caller's values.
  sensor_[10 + 45 * 5] = 2;
  browser_.AddStorage(gSensorVariableGuid, u"VtSensorVarName", sensor_);
  ASSERT_EQ(fan_.SetFanSettings(0x27B7, &data), EFI_SUCCESS);
  host::SioEnvironmentController &sio = devices_->sio_environment();
  EXPECT_EQ(sio.Reg(0x110), 1);
  EXPECT_EQ(sio.Reg(0x113), 0x44);
  FAN_SETTINGS_DATA back{};
  ASSERT_EQ(fan_.GetFanSettings(0x27B7, &back), EFI_SUCCESS);
  EXPECT_EQ(back.Control[1], 0x22);
  EXPECT_EQ(back.Point[3].Duty, 90);
  // Fan 0 lives in the embedded controller's window.
  sensor_[10] = 2;
  browser_.AddStorage(gSensorVariableGuid, u"VtSensorVarName", sensor_);
  ASSERT_EQ(fan_.SetFanSettings(0x27A0, &data), EFI_SUCCESS);
  ASSERT_EQ(fan_.GetFanSettings(0x27A0, &back), EFI_SUCCESS);
  EXPECT_EQ(back.Control[3], 0x44);
  // The variable's write path sets every fan from the variable.
  std::vector<uint8_t> variable(SENSOR_VARIABLE_SIZE, 0);
  variable[10 + 45 * 6] = 3;  // fan 6 off
  UINTN size = variable.size();
  EXPECT_EQ(fan_.AccessFanVariable(TRUE, &size, variable.data()), EFI_SUCCESS);
  ASSERT_EQ(fan_.GetFanSettings(0x27BC, &back), EFI_SUCCESS);
  EXPECT_EQ(back.Control[1], 0);
}

TEST_F(RealHubTest, MemoryProfileStepReadsTheHubsMemoryBlock) {
  void *page = nullptr;
  ASSERT_EQ(boot_->BootServices()->LocateProtocol(&gTuningHubProtocolGuid, nullptr, &page), EFI_SUCCESS);
  UINT8 op = COMPANION_PAGE_OP_READ, state = 0;
  UINT16 index = 0;
  // Without "MemMitAttrib" the step has no profile state; the hub answered its block.
  EFI_STATUS s = setup_companion::gCompanionPageProtocol.AccessMemoryProfileStep(&op, &state, &index);
  EXPECT_NE(s, EFI_UNSUPPORTED);
}

}  // namespace
}  // namespace companion_test
