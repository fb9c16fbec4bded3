#include "host/devices/smn_bridge.h"

namespace host {

uint32_t SmnBridge::Smn(uint32_t address) const {
  auto it = smn_.find(address);
  return it == smn_.end() ? 0 : it->second;
}

uint32_t SmnBridge::ConfigRead(uint16_t offset, unsigned width) {
  if (offset == kIndex && width == 4) return index_;
  if (offset == kData && width == 4) return Smn(index_);
  uint32_t v = 0;
  for (unsigned i = 0; i < width && offset + i < config_.size(); ++i) v |= uint32_t{config_[offset + i]} << (8 * i);
  return v;
}

void SmnBridge::ConfigWrite(uint16_t offset, unsigned width, uint32_t value) {
  if (offset == kIndex && width == 4) {
    index_ = value;
  } else if (offset == kData && width == 4) {
    smn_[index_] = value;
    ++writes_;
  } else if (offset >= 0x40) {  // the header stays as the part has it
    for (unsigned i = 0; i < width && offset + i < config_.size(); ++i) config_[offset + i] = (uint8_t)(value >> (8 * i));
  }
}

}  // namespace host
