// What the board adds for the setup program's fan and LED pages: one setup page per fan
// header with its live speed and temperature, temperature source, fan mode and step times, the
// page of sensor read-outs listed after the fans, the fans' fields of "VtSensorVarName" in
// the form browser, filled from the controllers, so curves written on the page reach the
// hardware; and the LED settings page with its colour and effect mode.
#pragma once

#include <cstdint>

#include "host/boot.h"
#include "host/devices/tuning_devices.h"
#include "host/standins/form_browser.h"
#include "host/standins/setup_engine.h"

namespace boardsim {

// The first controller's temperature sensors, whose readings its fan headers follow.
void SetFanHeaderSensors(host::TuningDevices &devices);

class FanLedBoard {
 public:
  FanLedBoard() = default;
  FanLedBoard(const FanLedBoard &) = delete;
  FanLedBoard &operator=(const FanLedBoard &) = delete;
  ~FanLedBoard();
  // Adds the fan pages and their stores to the engine's form.
  void AddToForm(host::SetupEngine &engine);
  // After the drivers: the sensor variable into the browser (the saved one, else each fan's
  // settings as its controller holds them, in manual mode), the first readings and a
  // 250 ms timer event that keeps them live.
  void Start(host::Boot &boot, host::standins::FormBrowser &browser);

  static constexpr unsigned kFans = 8;
  // Live fields: per fan its speed (rpm) and the temperature it follows, then the
  // processor and system temperatures.
  static constexpr unsigned kLiveFields = 2 * kFans + 2;

 private:
  static void EFIAPI Refresh(EFI_EVENT Event, VOID *Context);
  void ReadSensors();

  host::SetupEngine *engine_ = nullptr;
  UINT32 setup_store_ = 0;
  UINT32 led_store_ = 0;
  host::Boot *boot_ = nullptr;
  UINT32 live_store_ = 0;
  EFI_EVENT timer_ = nullptr;
};

}  // namespace boardsim
