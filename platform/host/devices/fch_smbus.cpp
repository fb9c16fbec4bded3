#include "host/devices/fch_smbus.h"

namespace host {

void SmbusController::Map(uint16_t base) {
  base_ = base;
  machine_.MapIo(base, (uint16_t)(base + 0x1F), this);
}

unsigned SmbusController::TransfersTo(uint8_t address) const {
  auto it = transfers_to_.find(address & 0xFE);
  return it == transfers_to_.end() ? 0 : it->second;
}

// A transfer that has had its bus time shows its result.
void SmbusController::Settle() {
  if (!pending_ || machine_.Clock().NowNs() < done_ns_) return;
  pending_ = false;
  data0_ = result_data0_;
  if (result_block_valid_) block_ = result_block_;
  status_ |= result_status_;
}

uint32_t SmbusController::IoRead(uint16_t port, unsigned width) {
  Settle();
  uint32_t v = 0;
  for (unsigned i = 0; i < width; ++i)
    v |= (uint32_t)ReadRegister((uint8_t)(port - base_ + i)) << (8 * i);
  return v;
}

void SmbusController::IoWrite(uint16_t port, unsigned width, uint32_t value) {
  Settle();
  for (unsigned i = 0; i < width; ++i)
    WriteRegister((uint8_t)(port - base_ + i), (uint8_t)(value >> (8 * i)));
}

uint8_t SmbusController::ReadRegister(uint8_t reg) {
  switch (reg) {
    case 0: return (uint8_t)(status_ | (stuck_busy_ || pending_ ? kBusy : 0));
    case 2: index_ = 0; return control_;
    case 3: return command_;
    case 4: return address_;
    case 5: return data0_;
    case 7: {
      uint8_t v = block_[index_ & 31];
      index_ = (uint8_t)((index_ + 1) & 31);
      return v;
    }
    default: return 0;
  }
}

void SmbusController::WriteRegister(uint8_t reg, uint8_t value) {
  switch (reg) {
    case 0: status_ &= (uint8_t)~value; break;
    case 2:
      if (pending_) break;  // busy: the controller takes no new transfer
      control_ = value & 0x1C;  // the start bit does not read back
      if (value & 0x40) Execute(value & 0x1C);
      break;
    case 3: command_ = value; break;
    case 4: address_ = value; break;
    case 5: data0_ = value; break;
    case 7:
      block_[index_ & 31] = value;
      index_ = (uint8_t)((index_ + 1) & 31);
      break;
    default: break;
  }
}

void SmbusController::Execute(uint8_t protocol) {
  ++transfers_;
  ++transfers_to_[address_ & 0xFE];
  index_ = 0;
  if (stuck_busy_) return;
  auto it = slaves_.find(address_ & 0xFE);
  bool read = (address_ & 1) != 0;
  bool ack = false;
  unsigned bytes = 1, starts = 1;  // a NAK ends the transfer after the address
  result_data0_ = data0_;
  result_block_valid_ = false;
  if (it != slaves_.end()) {
    SmbusSlave *slave = it->second;
    if (protocol == (kByteData & 0x1C)) {
      if (read) {
        ack = slave->SmbusReadByte(command_, &result_data0_);
        bytes = 4, starts = 2;
      } else {
        ack = slave->SmbusWriteByte(command_, data0_);
        bytes = 3;
      }
    } else if (protocol == (kBlock & 0x1C)) {
      if (read) {
        uint8_t count = 0;
        result_block_ = block_;
        ack = slave->SmbusBlockRead(command_, result_block_.data(), &count);
        if (count > 32) count = 32;
        if (ack) result_data0_ = count, result_block_valid_ = true;
        bytes = 4u + count, starts = 2;
      } else {
        uint8_t count = data0_ > 32 ? 32 : data0_;
        ack = slave->SmbusBlockWrite(command_, block_.data(), count);
        bytes = 3u + count;
      }
    }
  }
  if (!ack) bytes = 1, starts = 1;
  pending_ = true;
  done_ns_ = machine_.Clock().NowNs() + BusTimeNs(bytes, starts);
  result_status_ = ack ? kDone : kDeviceError;
}

}  // namespace host
