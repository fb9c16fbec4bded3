/*
 * Plays the board's part around the tuning hub: Install prepares the controller's registers and
 * publishes its window, and AfterDriver finds the hub by its protocol and calls two of its slots.
 * The boot and devices are held by reference and must outlive the hook.
 */
#include "tuning_hub_hook.h"

#include <cstdio>

#include "tuning_hub/tuning_hub_protocol.h"
#include "uefi/system_table.h"

namespace boardsim {

TuningHubHook::TuningHubHook(host::Boot &boot, host::TuningDevices &devices)
    : boot_(boot), devices_(devices), window_(devices.ec()) {}

EFI_STATUS TuningHubHook::Install() {
  // The controller's firmware keeps its overclocking record header at 0x100.
  host::EcFanController &ec = devices_.ec();
  const char signature[4] = {'O', 'C', 'O', 'V'};
  // Fills 0x100 ('O') to 0x103 ('V') before the window is installed, so a client of the protocol
  // finds the signature in place.
  for (uint16_t i = 0; i < 4; ++i) ec.SetRegister((uint16_t)(0x100 + i), (uint8_t)signature[i]);
  return window_.Install(boot_);
}

void TuningHubHook::AfterDriver(const std::string &name) {
  if (name != "TuningHubDxe") return;
  void *interface = nullptr;
  if (boot_.BootServices()->LocateProtocol(&gTuningHubProtocolGuid, nullptr, &interface) != EFI_SUCCESS) return;
  auto *hub = static_cast<TUNING_HUB_PROTOCOL *>(interface);
  hub->Monitor.Slot[TUNING_MONITOR_APPLY_SENSOR_VARIABLE](hub, nullptr);
  hub->Item.Slot[TUNING_ITEM_EXPORT_TABLE](hub, nullptr);
  UINT32 address = 0;
  UINTN size = sizeof address;
  // A variable longer than four bytes fails with a status too, and nothing is printed.
  if (boot_.RuntimeServices()->GetVariable(const_cast<CHAR16 *>(u"VeloraSetupAddress"),
                                           const_cast<EFI_GUID *>(&gTuningExportVariableGuid), nullptr, &size,
                                           &address) == EFI_SUCCESS)
    std::printf("   tuning table $QJSETUP at 0x%08x (VeloraSetupAddress)\n", address);
}

}  // namespace boardsim
