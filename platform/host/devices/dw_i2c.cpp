#include "host/devices/dw_i2c.h"

namespace host {

DwI2cController::DwI2cController(Machine &machine) : machine_(machine) {
  machine.AddResetListener(this);
}

void DwI2cController::Map(uint64_t base) { machine_.MapMmio(base, 0x100, this); }

void DwI2cController::SetHold(bool hold) {
  Run();
  if (hold_ && !hold) StartHead();  // the head command starts again from now
  hold_ = hold;
}

void DwI2cController::SetAbortStuck(bool stuck) {
  abort_stuck_ = stuck;
  if (stuck) raw_ |= kRawTxAbort;
}

void DwI2cController::OnReset(ResetKind kind) {
  tx_.clear();
  rx_.clear();
  enabled_ = enable_status_ = false;
  raw_ = abort_source_ = 0;
  in_transaction_ = false;
  current_ = nullptr;
}

uint32_t DwI2cController::Status() const {
  uint32_t s = 0;
  if (tx_.size() < kFifoDepth) s |= 1u << 1;
  if (tx_.empty()) s |= 1u << 2;
  if (!rx_.empty()) s |= 1u << 3;
  if (rx_.size() >= kFifoDepth) s |= 1u << 4;
  if (!tx_.empty() && enabled_) s |= 1u << 5;
  return s;
}

uint64_t DwI2cController::MmioRead(uint64_t offset, unsigned width) {
  Run();
  switch (offset) {
    case 0x00: return control_;
    case 0x04: return target_;
    case 0x10: {
      if (rx_.empty()) return 0;
      uint8_t v = rx_.front();
      rx_.pop_front();
      return v;
    }
    case 0x30: return intr_mask_;
    case 0x34: return raw_;
    case 0x38: return rx_tl_;
    case 0x3C: return tx_tl_;
    case 0x54: {
      uint32_t was = (raw_ & kRawTxAbort) ? 1 : 0;
      if (!abort_stuck_) {
        raw_ &= ~kRawTxAbort;
        abort_source_ = 0;
      }
      return was;
    }
    case 0x6C: return enabled_ ? 1 : 0;
    case 0x70: return Status();
    case 0x74: return (uint32_t)tx_.size();
    case 0x78: return (uint32_t)rx_.size();
    case 0x7C: return sda_hold_;
    case 0x80: return abort_source_;
    case 0x9C: return enable_status_ ? 1 : 0;
    default: return 0;
  }
}

void DwI2cController::MmioWrite(uint64_t offset, unsigned width, uint64_t value) {
  Run();
  uint32_t v = (uint32_t)value;
  switch (offset) {
    // Configuration registers take writes only while the controller is disabled.
    case 0x00: if (!enabled_) control_ = v & 0x7FF; break;
    case 0x04: if (!enabled_) target_ = v & 0x1FFF; break;
    case 0x7C: if (!enabled_) sda_hold_ = v; break;
    case 0x10: if (enabled_) Push(v); break;
    case 0x30: intr_mask_ = v; break;
    case 0x38: rx_tl_ = v & 0xFF; break;
    case 0x3C: tx_tl_ = v & 0xFF; break;
    case 0x6C: {
      bool on = (v & 1) != 0;
      if (!on && enabled_) {
        tx_.clear();
        rx_.clear();
        if (in_transaction_) EndTransaction();
      }
      enabled_ = on;
      if (!enable_stuck_) enable_status_ = on;
      break;
    }
    default: break;
  }
}

void DwI2cController::Push(uint32_t command) {
  if (tx_.size() >= kFifoDepth) return;  // overflow: the command is lost
  tx_.push_back(command & 0x3FF);
  if (tx_.size() == 1) StartHead();
}

// The head command starts shifting now.
void DwI2cController::StartHead() {
  if (!tx_.empty()) head_done_ns_ = machine_.Clock().NowNs() + CommandNs(tx_.front());
}

uint64_t DwI2cController::CommandNs(uint32_t command) const {
  static constexpr uint64_t kHz[4] = {100000, 100000, 400000, 3400000};
  bool read = (command & 0x100) != 0;
  bool starts = !in_transaction_ || read != current_read_;
  uint64_t bits = 9 + (starts ? 10 : 0) + ((command & 0x200) ? 1 : 0);
  return bits * 1000000000ull / kHz[(control_ >> 1) & 3];
}

void DwI2cController::Run() {
  uint64_t now = machine_.Clock().NowNs();
  while (!hold_ && enabled_ && !tx_.empty() && now >= head_done_ns_) {
    uint64_t done = head_done_ns_;
    uint32_t c = tx_.front();
    tx_.pop_front();
    Execute(c);
    if (!tx_.empty()) head_done_ns_ = done + CommandNs(tx_.front());
  }
}

void DwI2cController::Abort(uint32_t source) {
  raw_ |= kRawTxAbort;
  abort_source_ |= source;
  tx_.clear();
  if (current_) current_->I2cStop();
  in_transaction_ = false;
  current_ = nullptr;
}

void DwI2cController::EndTransaction() {
  if (current_) current_->I2cStop();
  current_ = nullptr;
  in_transaction_ = false;
}

void DwI2cController::Execute(uint32_t command) {
  if (raw_ & kRawTxAbort) {  // the FIFO stays flushed until the abort is cleared
    tx_.clear();
    return;
  }
  bool read = (command & 0x100) != 0;
  if (!in_transaction_ || read != current_read_) {
    // A start, or a repeated start when the direction changes.
    auto it = slaves_.find((uint8_t)((target_ & 0x7F) << 1));
    ++transactions_;
    if (it == slaves_.end() || !it->second->I2cStart(read)) {
      Abort(kAbortAddressNak);
      return;
    }
    current_ = it->second;
    current_read_ = read;
    in_transaction_ = true;
  }
  if (read) {
    if (!rx_stall_) {
      uint8_t b = current_->I2cRead();
      if (rx_.size() < kFifoDepth) rx_.push_back(b);
    }
  } else if (!current_->I2cWrite((uint8_t)command)) {
    Abort(kAbortDataNak);
    return;
  }
  if (command & 0x200) EndTransaction();
}

}  // namespace host
