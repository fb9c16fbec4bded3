// Feature page stand-ins of the simulated board.
#include "feature_standins.h"

#include <cstdio>

#include "host/standins/flash_tool.h"
#include "host/standins/led_control.h"
#include "host/standins/profile_store.h"
#include "host/standins/spd_provider.h"

namespace boardsim {

namespace {
constexpr uint16_t kLedSettingsPage = 0x2800;
// DDR5-4800 40-40-40-77 and DDR5-6000 30-36-36-97.
constexpr host::Ddr5Timings kModules[] = {{416, 16640, 16640, 16640, 32000}, {333, 9990, 11988, 11988, 32000}};
}  // namespace

struct FeatureStandins::Parts {
  explicit Parts(host::Machine &machine) : led(kLedSettingsPage), flash(machine, true) {}
  host::LedControl led;
  host::SpdProvider spd;
  host::FlashTool flash;
  host::ProfileStore profiles;
};

FeatureStandins::FeatureStandins(host::Machine &machine) : parts_(std::make_unique<Parts>(machine)) {
  for (const auto &m : kModules) parts_->spd.AddModule(m);
  parts_->profiles.SetRange(1, 2, 32);
  parts_->profiles.SetSlot(1, u"Profile 1", u"Profile 1");
  parts_->profiles.SetSlot(2, u"Profile 2", u"Profile 2");
  parts_->profiles.SetSettings(host::ProfileStore::MakeSettings(568, 0));
}

FeatureStandins::~FeatureStandins() = default;

void FeatureStandins::Install(host::Boot &boot, host::SetupEngine &engine) {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = parts_->led.Install(boot.BootServices(), &handle);
  if (EFI_ERROR(status)) std::printf("   LED control: status 0x%llx\n", (unsigned long long)status);
  engine.SetTable(SETUP_TABLE_SPD_PROVIDER, parts_->spd.Table());
  engine.SetTable(SETUP_TABLE_PROFILE_STORE, parts_->profiles.Table());
  engine.SetTable(SETUP_TABLE_FLASH_TOOL, parts_->flash.Table());
}

}  // namespace boardsim
