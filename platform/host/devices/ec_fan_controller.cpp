#include "host/devices/ec_fan_controller.h"

namespace host {

EcFanController::~EcFanController() {
  if (open_) machine_.UnmapMmio(base_);
}

bool EcFanController::SetWindow(uint64_t base, bool open) {
  if (base % kWindowSize != 0) return false;
  if (open_) {
    machine_.UnmapMmio(base_);
    open_ = false;
  }
  if (open) {
    machine_.MapMmio(base, kWindowSize, this);
    base_ = base;
    open_ = true;
  }
  return true;
}

namespace {
// Window words counting the tachometers of channels 3-6 (low byte first).
constexpr uint16_t kTachWords[4] = {0x0A, 0x0C, 0x14, 0x16};
}  // namespace

void EcFanController::SetRegister(uint16_t reg, uint8_t value) {
  registers_[reg % kWindowSize] = value;
  if (listener_ != nullptr) listener_->OnFanRegistersWritten();
}

uint64_t EcFanController::MmioRead(uint64_t offset, unsigned width) {
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    const uint16_t reg = (uint16_t)((offset + i) % kWindowSize);
    uint8_t byte = registers_[reg];
    for (unsigned ch = 0; ch < 4 && listener_ != nullptr; ++ch) {
      if (reg == kTachWords[ch] || reg == kTachWords[ch] + 1) {
        const uint16_t count = listener_->TachometerCount(3 + ch);
        byte = (uint8_t)(reg == kTachWords[ch] ? count : count >> 8);
      }
    }
    value |= uint64_t{byte} << (8 * i);
  }
  return value;
}

void EcFanController::MmioWrite(uint64_t offset, unsigned width, uint64_t value) {
  for (unsigned i = 0; i < width; ++i) {
    registers_[(offset + i) % kWindowSize] = static_cast<uint8_t>(value >> (8 * i));
  }
  uint8_t &take = registers_[kTakeSettingsRegister];
  if ((take & kTakeSettings) != 0) {
    applied_ = registers_;
    ++takes_;
    take &= static_cast<uint8_t>(~kTakeSettings);
  }
  if (listener_ != nullptr) listener_->OnFanRegistersWritten();
}

}  // namespace host
