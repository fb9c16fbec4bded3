#include "host/devices/ddr5_pmic.h"

namespace host {
namespace {
constexpr uint8_t kCodeLow = 0x37, kCodeHigh = 0x38, kLockControl = 0x39, kLockStatus = 0x49;
constexpr uint8_t kUnlockCommand = 0x40;
}  // namespace

Ddr5Pmic::Ddr5Pmic(uint16_t vendor, uint8_t revision, uint16_t unlock_code) : code_(unlock_code) {
  Poke(0x3B, revision);
  Poke(0x3C, (uint8_t)vendor);
  Poke(0x3D, (uint8_t)(vendor >> 8));
}

bool Ddr5Pmic::SmbusWriteByte(uint8_t command, uint8_t data) {
  if (!Unlocked() && protected_.count(command)) {
    ++ignored_;
    return true;  // the chip acknowledges and drops the byte
  }
  if (command == kLockStatus) return true;  // read-only
  return RegisterFileSlave::SmbusWriteByte(command, data);
}

void Ddr5Pmic::OnWrite(uint8_t reg, uint8_t value) {
  if (reg != kLockControl) return;
  uint16_t code = (uint16_t)(regs_[kCodeHigh] << 8 | regs_[kCodeLow]);
  bool was = unlocked_;
  unlocked_ = value == kUnlockCommand && code == code_;
  if (unlocked_ && !was) {
    ++unlocks_;
    unlocked_at_ns_ = clock_ ? clock_->NowNs() + kUnlockNs : 0;
  }
}

uint8_t Ddr5Pmic::OnRead(uint8_t reg) {
  if (reg == kLockStatus) return Unlocked() ? 1 : 0;
  if (!Unlocked() && protected_.count(reg)) return 0;
  return regs_[reg];
}

}  // namespace host
