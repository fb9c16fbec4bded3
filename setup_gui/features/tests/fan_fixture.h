// The tuning board with the real tuning hub and setup companion images booted: the fan
// page's code reaches the simulated fan controllers through the companion's
// FAN_CONTROL_PROTOCOL, and the sensor variable lives in the form browser stand-in. A
// wrapper around the protocol can change the capabilities a fan reports and refuse writes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "features/fan_curve.h"
#include "front_end/gui_state.h"
#include "front_end/journal.h"
#include "host/boot.h"
#include "host/devices/environment_controllers.h"
#include "host/devices/standard_board.h"
#include "host/devices/tuning_devices.h"
#include "host/images.h"
#include "host/standins/ec_mmio_window.h"
#include "host/standins/form_browser.h"
#include "host/standins/tuning_pei_hobs.h"
#include "setup_companion/companion_variables.h"

namespace setup_gui_test {

using namespace setup_gui;

inline constexpr UINT16 kSioFan = 0x27B7;  // fan 5, on the Super I/O controller
inline constexpr size_t kSioFanBlock = 10 + 45 * 5;

struct FanWrapper {
  static inline FAN_CONTROL_PROTOCOL *real = nullptr;
  static inline bool override_caps = false;
  static inline UINT64 caps = 0;
  static inline EFI_STATUS set_status = EFI_SUCCESS;
  static inline int sets = 0;

  static EFI_STATUS EFIAPI GetList(UINT16 *b) { return real->GetFanList(b); }
  static EFI_STATUS EFIAPI GetDefaults(UINT16 id, FAN_DEFAULTS_DATA *d) {
    EFI_STATUS s = real->GetFanDefaults(id, d);
    if (override_caps && !EFI_ERROR(s)) d->Capabilities = caps;
    return s;
  }
  static EFI_STATUS EFIAPI Get(UINT16 id, FAN_SETTINGS_DATA *d) { return real->GetFanSettings(id, d); }
  static EFI_STATUS EFIAPI Set(UINT16 id, FAN_SETTINGS_DATA *d) {
    sets++;
    if (EFI_ERROR(set_status)) return set_status;
    return real->SetFanSettings(id, d);
  }
  static EFI_STATUS EFIAPI Variable(BOOLEAN w, UINTN *s, UINT8 *b) { return real->AccessFanVariable(w, s, b); }
  static inline FAN_CONTROL_PROTOCOL table = {GetList, GetDefaults, Get, Set, Variable};
};

class FanFixture : public testing::Test {
 protected:
  FanFixture() {
    host::BuildStandardBoard(machine_);
    devices_ = &host::BuildTuningDevices(machine_);
    host::BootConfig config;
    config.hob_list = host::TuningPeiHobs{}.Build();
    boot_ = std::make_unique<host::Boot>(machine_, config);
    boot_->BindLibrary();
    window_ = std::make_unique<host::standins::EcMmioWindow>(devices_->ec());
  }
  void SetUp() override {
    ASSERT_EQ(browser_.Install(*boot_), EFI_SUCCESS);
    ASSERT_EQ(window_->Install(*boot_), EFI_SUCCESS);
    std::vector<uint8_t> sensor(SENSOR_VARIABLE_SIZE, 0);
    sensor[kSioFanBlock] = 2;  // the fan takes the caller's values
    browser_.AddStorage(gSensorVariableGuid, u"VtSensorVarName", sensor);
    auto results = boot_->Images().Dispatch({"TuningHubDxe", "SetupCompanionDxe"});
    ASSERT_EQ(results.size(), 2u);
    for (auto &r : results) ASSERT_EQ(r.status, EFI_SUCCESS) << r.name;
    gFanControl = nullptr;
    ASSERT_EQ(LocateFanControl(), EFI_SUCCESS);
    FanWrapper::real = gFanControl;
    FanWrapper::override_caps = false;
    FanWrapper::set_status = EFI_SUCCESS;
    FanWrapper::sets = 0;
    JournalClear(FALSE);
    gJournalEnable = 1;
  }
  void TearDown() override { ResetGuiState(); }
  // Fan calls go through the wrapper from here on.
  void Wrap(bool override_caps = false, UINT64 caps = 0) {
    FanWrapper::override_caps = override_caps;
    FanWrapper::caps = caps;
    gFanControl = &FanWrapper::table;
  }
  std::vector<uint8_t> Sensor() { return browser_.Storage(gSensorVariableGuid, u"VtSensorVarName"); }
  host::SioEnvironmentController &Sio() { return devices_->sio_environment(); }
  // The Super I/O registers of curve point K of fan 5.
  static uint16_t PointRegister(int k) { return (uint16_t)(0x100 + 8 * (27 + k)); }

  host::Machine machine_;
  host::TuningDevices *devices_ = nullptr;
  std::unique_ptr<host::Boot> boot_;
  std::unique_ptr<host::standins::EcMmioWindow> window_;
  host::standins::FormBrowser browser_;
};

}  // namespace setup_gui_test
