// The board's LED controller (LED_CONTROL_PROTOCOL): keeps the colour and effect mode it
// shows, and every colour and mode it was given, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "setup_gui/led_control_protocol.h"
#include "uefi/system_table.h"

namespace host {

class LedControl {
 public:
  explicit LedControl(uint16_t settings_page);
  ~LedControl();
  LedControl(const LedControl &) = delete;
  LedControl &operator=(const LedControl &) = delete;

  LED_CONTROL_PROTOCOL *Protocol() { return &protocol_; }
  EFI_STATUS Install(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handle);
  void Detach();
  uint32_t Colour() const { return colour_; }
  uint8_t Mode() const { return mode_; }
  const std::vector<uint32_t> &Colours() const { return colours_; }
  const std::vector<uint8_t> &Modes() const { return modes_; }

 private:
  static EFI_STATUS EFIAPI GetSettingsPage(UINT16 *PageId);
  static EFI_STATUS EFIAPI SetColour(UINT32 Colour);
  static EFI_STATUS EFIAPI SetMode(UINT8 Mode);

  LED_CONTROL_PROTOCOL protocol_{};
  uint16_t page_;
  uint32_t colour_ = 0xFFFFFFFF;
  uint8_t mode_ = 0;
  std::vector<uint32_t> colours_;
  std::vector<uint8_t> modes_;
  EFI_BOOT_SERVICES *bs_ = nullptr;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace host
