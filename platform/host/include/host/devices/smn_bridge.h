// The processor's root complex at PCI 0:0.0 as far as the system-management network goes:
// register 0xB8 takes an SMN address, register 0xBC reads and writes the SMN register
// there. SMN registers that were never written read as 0.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "host/machine.h"

namespace host {

class SmnBridge : public PciFunction {
 public:
  static constexpr uint16_t kIndex = 0xB8, kData = 0xBC;

  explicit SmnBridge(Machine &machine) : machine_(machine) {}
  void Attach() { machine_.AttachPci(0, 0, 0, this); }

  uint32_t Smn(uint32_t address) const;
  void SetSmn(uint32_t address, uint32_t value) { smn_[address] = value; }
  unsigned Writes() const { return writes_; }

  uint32_t ConfigRead(uint16_t offset, unsigned width) override;
  void ConfigWrite(uint16_t offset, unsigned width, uint32_t value) override;

 private:
  Machine &machine_;
  std::array<uint8_t, 256> config_{0x22, 0x10, 0xD8, 0x14};  // AMD root complex
  std::map<uint32_t, uint32_t> smn_;
  uint32_t index_ = 0;
  unsigned writes_ = 0;
};

}  // namespace host
