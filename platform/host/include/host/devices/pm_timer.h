// The ACPI power-management timer: a free-running 3.579545 MHz counter on an I/O port
// (PmBase + 8 = 0x808 on this board), 24 or 32 bits wide, counted from the machine's
// clock. It restarts at its start value at every boot.
//
// Tests can script it: stuck at one value, or started close to a wrap. Reads do not move it;
// a polling loop ends because every port read costs the machine's I/O time.
#pragma once

#include <cstdint>
#include <optional>

#include "host/machine.h"

namespace host {

class PmTimer final : public IoDevice, public ResetListener {
 public:
  static constexpr uint64_t kFrequencyHz = 3579545;
  static constexpr uint16_t kDefaultPort = 0x808;

  // A timer of 32 bits (extended) or 24 bits; map it with Map.
  PmTimer(Machine &machine, bool bits32 = true);
  void Map(uint16_t port);
  uint16_t Port() const { return port_; }
  bool Is32Bit() const { return mask_ == 0xFFFFFFFFu; }
  uint32_t Mask() const { return mask_; }

  // The count a read would answer now (not counted as a read).
  uint32_t Value() const;
  // The counter reads value now and counts on from there; every later boot restarts at it.
  void SetStartValue(uint32_t value);
  // Every read answers value; time and reads no longer move it.
  void SetStuck(uint32_t value) { stuck_ = value; }
  void ClearStuck() { stuck_.reset(); }
  uint64_t ReadCount() const { return reads_; }

  // Ticks of the clock at virtual time ns.
  static uint64_t TicksAt(uint64_t ns);

  uint32_t IoRead(uint16_t port, unsigned width) override;
  void IoWrite(uint16_t port, unsigned width, uint32_t value) override {}  // read-only
  void OnReset(ResetKind kind) override;

 private:
  Machine &machine_;
  uint16_t port_ = kDefaultPort;
  uint32_t mask_;
  uint32_t start_value_ = 0;
  uint64_t anchor_ticks_;  // clock ticks when the count was start_value_
  std::optional<uint32_t> stuck_;
  uint64_t reads_ = 0;
};

}  // namespace host
