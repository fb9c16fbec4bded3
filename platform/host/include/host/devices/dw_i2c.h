// A DesignWare-type I2C master in MMIO (the FCH has them at 0xFEDC3000 and 0xFEDC5000).
// Commands written to data/command (bits 0-7 data, bit 8 read, bit 9 stop) go through a
// 16-entry transmit FIFO to the addressed slave; read data comes back through a 16-entry
// receive FIFO. A NAK aborts: raw interrupt bit 6 and the abort source are set, the
// transmit FIFO is flushed, and reading the clear-abort register (0x54) clears both.
//
// Registers: 0x00 control, 0x04 target, 0x10 data/command, 0x30 interrupt mask, 0x34 raw
// interrupt status, 0x38/0x3C FIFO thresholds, 0x54 clear abort, 0x6C enable, 0x70 status
// (bit 1 TX not full, bit 2 TX empty, bit 3 RX not empty, bit 4 RX full, bit 5 activity),
// 0x74 TX level, 0x78 RX level, 0x7C SDA hold, 0x80 abort source, 0x9C enable status.
//
// Commands shift at the speed control bits 1-2 select (1 standard 100 kHz, 2 fast
// 400 kHz, 3 high 3.4 MHz): 9 bits a byte, plus a start and the address byte when a
// transaction begins or changes direction, plus a stop bit. A command leaves the transmit
// FIFO (and its read data arrives) when its last bit is on the wire, so FIFO levels,
// activity and TX-empty change with the machine's clock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "host/devices/bus_slaves.h"
#include "host/machine.h"

namespace host {

class DwI2cController final : public MmioDevice, public ResetListener {
 public:
  static constexpr uint64_t kFirstBase = 0xFEDC3000, kSecondBase = 0xFEDC5000;
  static constexpr unsigned kFifoDepth = 16;
  static constexpr uint32_t kRawTxAbort = 1u << 6;
  static constexpr uint32_t kAbortAddressNak = 1u << 0, kAbortDataNak = 1u << 3;

  explicit DwI2cController(Machine &machine);
  void Map(uint64_t base);

  void Attach(uint8_t address, I2cSlave *slave) { slaves_[address & 0xFE] = slave; }
  void Detach(uint8_t address) { slaves_.erase(address & 0xFE); }

  // The FIFO stops draining (the bus is held by a slave stretching the clock).
  void SetHold(bool hold);
  // Read commands produce no data (a slave that never sends).
  void SetRxStall(bool stall) { rx_stall_ = stall; }
  // The abort bit comes back after every clear.
  void SetAbortStuck(bool stuck);
  // The enable status bit no longer follows the enable register.
  void SetEnableStuck(bool stuck) { enable_stuck_ = stuck; }

  uint32_t Control() const { return control_; }
  uint32_t Target() const { return target_; }
  uint32_t SdaHold() const { return sda_hold_; }
  bool Enabled() const { return enabled_; }
  unsigned Transactions() const { return transactions_; }

  uint64_t MmioRead(uint64_t offset, unsigned width) override;
  void MmioWrite(uint64_t offset, unsigned width, uint64_t value) override;
  void OnReset(ResetKind kind) override;

 private:
  void Push(uint32_t command);
  void StartHead();
  void Execute(uint32_t command);
  void Abort(uint32_t source);
  void EndTransaction();
  uint32_t Status() const;
  // Runs the commands whose bus time has passed by now.
  void Run();
  uint64_t CommandNs(uint32_t command) const;

  Machine &machine_;
  std::map<uint8_t, I2cSlave *> slaves_;
  std::deque<uint32_t> tx_;
  std::deque<uint8_t> rx_;
  uint32_t control_ = 0x7F, target_ = 0x55, intr_mask_ = 0, rx_tl_ = 0, tx_tl_ = 0,
           sda_hold_ = 1, raw_ = 0, abort_source_ = 0;
  bool enabled_ = false, enable_status_ = false, enable_stuck_ = false;
  bool hold_ = false, rx_stall_ = false, abort_stuck_ = false;
  I2cSlave *current_ = nullptr;  // the slave of the open transaction
  bool current_read_ = false;
  bool in_transaction_ = false;
  unsigned transactions_ = 0;
  uint64_t head_done_ns_ = 0;  // when the command at the FIFO's head is on the wire
};

}  // namespace host
