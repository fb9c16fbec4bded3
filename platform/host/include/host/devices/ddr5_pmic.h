// A DDR5 module's power-management IC on the SMBus (0x90-0x96). Identification in 0x3B
// (revision) and 0x3C/0x3D (vendor id, 0x3D the high byte). Protected registers ignore
// writes and read 0 while the chip is locked: writing the chip's two-byte code to 0x37 and
// 0x38 and then 0x40 to 0x39 unlocks it (0x49 reads 1), any other value in 0x39 locks it.
// With a clock the unlock takes kUnlockNs: until then the chip still acts locked.
#pragma once

#include <cstdint>
#include <set>

#include "host/devices/bus_slaves.h"
#include "host/virtual_clock.h"

namespace host {

class Ddr5Pmic final : public RegisterFileSlave {
 public:
  Ddr5Pmic(uint16_t vendor, uint8_t revision, uint16_t unlock_code);

  static constexpr uint64_t kUnlockNs = 50000;

  void Protect(uint8_t reg) { protected_.insert(reg); }
  // The clock the unlock time runs on (none: unlocking is instant).
  void SetClock(const VirtualClock *clock) { clock_ = clock; }
  bool Unlocked() const {
    return unlocked_ && (clock_ == nullptr || clock_->NowNs() >= unlocked_at_ns_);
  }
  unsigned Unlocks() const { return unlocks_; }
  unsigned IgnoredWrites() const { return ignored_; }

  bool SmbusWriteByte(uint8_t command, uint8_t data) override;

 protected:
  void OnWrite(uint8_t reg, uint8_t value) override;
  uint8_t OnRead(uint8_t reg) override;

 private:
  uint16_t code_;
  const VirtualClock *clock_ = nullptr;
  uint64_t unlocked_at_ns_ = 0;
  std::set<uint8_t> protected_;
  bool unlocked_ = false;
  unsigned unlocks_ = 0, ignored_ = 0;
};

}  // namespace host
