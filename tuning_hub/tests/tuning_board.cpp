#include "tuning_board.h"

#include <cstring>

#include "host/images.h"

namespace tuning_test {

TuningMachine::TuningMachine(host::TuningDeviceOptions devices, host::BoardOptions board) {
  board_ = &host::BuildStandardBoard(machine_, board);
  devices_ = &host::BuildTuningDevices(machine_, devices);
}

host::Boot &TuningMachine::NewBoot(const TuningPeiHobs &hobs) { return NewBoot(hobs.Build()); }

host::Boot &TuningMachine::NewBoot(std::vector<uint8_t> hob_list) {
  boot_.reset();
  host::BootConfig config;
  config.hob_list = std::move(hob_list);
  boot_ = std::make_unique<host::Boot>(machine_, config);
  boot_->BindLibrary();
  return *boot_;
}

EFI_STATUS TuningMachine::StartHub() {
  auto results = boot_->Images().Dispatch({"TuningHubDxe"});
  return results.empty() ? EFI_NOT_FOUND : results.back().status;
}

TUNING_HUB_PROTOCOL *TuningMachine::Hub() {
  void *hub = nullptr;
  if (boot_->BootServices()->LocateProtocol(&gTuningHubProtocolGuid, nullptr, &hub) != EFI_SUCCESS)
    return nullptr;
  return static_cast<TUNING_HUB_PROTOCOL *>(hub);
}

bool TuningMachine::Installed(const EFI_GUID &guid) {
  void *p = nullptr;
  return boot_->BootServices()->LocateProtocol(&guid, nullptr, &p) == EFI_SUCCESS;
}

EFI_STATUS TuningMachine::Failsafe(UINTN slot, uint32_t device, uint32_t value,
                                   TUNING_FAILSAFE_REQUEST *out) {
  TUNING_HUB_PROTOCOL *hub = Hub();
  if (hub == nullptr) return EFI_NOT_FOUND;
  TUNING_SUB_INTERFACE *sub = nullptr;
  EFI_STATUS status = hub->GetInterface(hub, &sub, TUNING_TYPE_FAILSAFE);
  if (status != EFI_SUCCESS) return status;
  TUNING_FAILSAFE_REQUEST request = {device, value};
  status = TUNING_SLOTS(sub)[slot](sub->Hub, &request);
  if (out) *out = request;
  return status;
}

uint32_t TuningMachine::CmosFlags() {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | board_->cmos().Peek((uint8_t)(0xC0 + i));
  return v;
}

void TuningMachine::SetCmosFlags(uint32_t flags) {
  for (int i = 0; i < 4; ++i) board_->cmos().Poke((uint8_t)(0xC0 + i), (uint8_t)(flags >> (8 * i)));
}

}  // namespace tuning_test
