// The LED controller stand-in.
#include "host/standins/led_control.h"

namespace host {
namespace {
LedControl *gCurrent = nullptr;
}  // namespace

LedControl::LedControl(uint16_t settings_page) : page_(settings_page) {
  protocol_.LedGetSettingsPage = GetSettingsPage;
  protocol_.LedSetColour = SetColour;
  protocol_.LedSetMode = SetMode;
  gCurrent = this;
}

LedControl::~LedControl() {
  Detach();
  if (gCurrent == this) gCurrent = nullptr;
}

EFI_STATUS LedControl::Install(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handle) {
  EFI_STATUS s = bs->InstallProtocolInterface(handle, const_cast<EFI_GUID *>(&gLedControlProtocolGuid),
                                              EFI_NATIVE_INTERFACE, &protocol_);
  if (s == EFI_SUCCESS) bs_ = bs, handle_ = *handle;
  return s;
}

void LedControl::Detach() {
  if (bs_ != nullptr && handle_ != nullptr) {
    bs_->UninstallProtocolInterface(handle_, const_cast<EFI_GUID *>(&gLedControlProtocolGuid), &protocol_);
  }
  bs_ = nullptr;
  handle_ = nullptr;
}

EFI_STATUS EFIAPI LedControl::GetSettingsPage(UINT16 *PageId) {
  if (gCurrent == nullptr || PageId == nullptr) return EFI_NOT_READY;
  *PageId = gCurrent->page_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LedControl::SetColour(UINT32 Colour) {
  gCurrent->colour_ = Colour;
  gCurrent->colours_.push_back(Colour);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LedControl::SetMode(UINT8 Mode) {
  gCurrent->mode_ = Mode;
  gCurrent->modes_.push_back(Mode);
  return EFI_SUCCESS;
}

}  // namespace host
