// LED_CONTROL_PROTOCOL: the board's LED controller as the setup program's LED page uses it:
// the engine page holding the LED settings, a colour preview and the effect mode.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gLedControlProtocolGuid = {
    0x32d69708, 0x7001, 0x4744, {0x95, 0xf2, 0x2e, 0x4d, 0x76, 0x39, 0x6c, 0x72}};

struct LED_CONTROL_PROTOCOL {
  EFI_STATUS(EFIAPI *LedGetSettingsPage)(UINT16 *PageId);
  EFI_STATUS(EFIAPI *LedSetColour)(UINT32 Colour);  // 0xAARRGGBB
  EFI_STATUS(EFIAPI *LedSetMode)(UINT8 Mode);
};
static_assert(sizeof(LED_CONTROL_PROTOCOL) == 24);
