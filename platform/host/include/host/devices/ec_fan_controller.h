// The embedded controller of the second Super I/O chip as the fan settings reach it: a
// 4 KiB register file that is decoded only while its memory window is open. Setting bit 1
// of register 0x947 makes it take the fan registers (they become the applied settings) and
// the bit clears itself once they are taken. The window words at 0x0A, 0x0C, 0x14 and 0x16
// count the tachometers of channels 3-6 as its listener reports them.
#pragma once

#include <array>
#include <cstdint>

#include "host/machine.h"

namespace host {

// The part of the board that runs the fans on the controller's settings.
class EcFanListener {
 public:
  virtual ~EcFanListener() = default;
  // A register was written (by firmware through the window, or set directly).
  virtual void OnFanRegistersWritten() = 0;
  // The tachometer count of channel 3-6; 0 without a fan there.
  virtual uint16_t TachometerCount(unsigned channel) = 0;
};

class EcFanController : public MmioDevice {
 public:
  static constexpr uint64_t kWindowSize = 0x1000;
  static constexpr uint16_t kTakeSettingsRegister = 0x947;
  static constexpr uint8_t kTakeSettings = 1u << 1;

  explicit EcFanController(Machine &machine) : machine_(machine) {}
  ~EcFanController() override;

  // Opens the window at base (a second open elsewhere moves it) or closes it. False for a
  // base that is not 4 KiB aligned.
  bool SetWindow(uint64_t base, bool open);
  bool WindowOpen() const { return open_; }

  uint8_t Register(uint16_t reg) const { return registers_[reg % kWindowSize]; }
  void SetRegister(uint16_t reg, uint8_t value);
  // Nullptr: no listener (the window words read as written).
  void SetListener(EcFanListener *listener) { listener_ = listener; }
  // The value a register held when the controller last took the settings.
  uint8_t Applied(uint16_t reg) const { return applied_[reg % kWindowSize]; }
  unsigned TakeCount() const { return takes_; }

  uint64_t MmioRead(uint64_t offset, unsigned width) override;
  void MmioWrite(uint64_t offset, unsigned width, uint64_t value) override;

 private:
  Machine &machine_;
  bool open_ = false;
  uint64_t base_ = 0;
  std::array<uint8_t, kWindowSize> registers_{};
  std::array<uint8_t, kWindowSize> applied_{};
  unsigned takes_ = 0;
  EcFanListener *listener_ = nullptr;
};

}  // namespace host
