// The board's external reference-clock generator on the first I2C master (0xD2). Its
// registers are 16-bit numbers: register 0xFD holds the high byte of the number that the
// next access uses. Registers 0-1 identify the chip (low 11 bits 51).
//
// Output dividers: an integer part N (9 bits, low byte and bit 0 of the next register) and
// a 32-bit fraction F in units of 2^-28, so that the output is 10^10 / (N x 1000 +
// F x 1000 / 2^28) kHz x 10. The plain output reads at 496-503, the spread-spectrum one at
// 480-487. A new divider staged at 710-715 takes effect when 716 is written 1 while 705 is
// 3; bit 7 of 704 selects which output it goes to (set: plain). The output settles on
// the new divider kSettleNs later; control 705 leaving 3 before then abandons the change.
//
// Watchdog: register 709 bits 6-7 set run it for ((bits 0-5) + 1) x 300 ms; on expiry it
// resets the machine and sets bit 0 of register 763, which survives the reset; writing a
// one to it clears it.
#pragma once

#include <array>
#include <cstdint>

#include "host/devices/bus_slaves.h"
#include "host/machine.h"

namespace host {

class ClockGenerator final : public RegisterFileSlave, public ResetListener {
 public:
  static constexpr uint8_t kAddress = 0xD2;
  static constexpr uint16_t kPlainOutput = 496, kSpreadOutput = 480;
  static constexpr uint64_t kSettleNs = 20000000;  // the PLL's lock time

  explicit ClockGenerator(Machine &machine);
  ~ClockGenerator() override;

  uint8_t Reg(uint16_t reg) const { return paged_[reg]; }
  void SetReg(uint16_t reg, uint8_t value) { paged_[reg] = value; }
  // Sets an output's divider for a frequency in units of 0.01 MHz.
  void SetOutput(uint16_t output, uint32_t centi_mhz);
  // The output's frequency in units of 0.01 MHz (0 for a zero divider).
  uint32_t Output(uint16_t output) const;
  unsigned Applies() const { return applies_; }
  bool WatchdogRunning() const { return alarm_ != 0; }
  bool Settling() const { return settle_alarm_ != 0; }

  void OnReset(ResetKind kind) override;

 protected:
  void OnWrite(uint8_t reg, uint8_t value) override;
  uint8_t OnRead(uint8_t reg) override;

 private:
  void Apply();
  void Settled();
  void CancelSettle();
  void Watchdog(uint8_t value);

  Machine &machine_;
  std::array<uint8_t, 0x10000> paged_{};
  unsigned applies_ = 0;
  uint64_t alarm_ = 0;
  uint64_t settle_alarm_ = 0;
};

}  // namespace host
