// The FCH SMBus host controller and its ASF twin: one register block of each on the I/O
// bus (the ASF block sits 0x20 above the host block). A transfer takes its time on the bus
// at 100 kHz (9 bits a byte, one for each start and the stop): status shows busy until
// then, and data 0 and the block register keep their old contents until it is done. A
// start written while busy is ignored.
//
// Registers: 0 status (bit 0 busy, bit 1 done, bit 2 device error; writing 1 clears a
// bit), 2 control (0x48 byte data, 0x54 block; a read resets the block index), 3 command,
// 4 address (bit 0 read), 5 data 0 (byte, or block count), 7 block data.
// A transfer to an address with no slave sets device error (the slave NAKed).
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "host/devices/bus_slaves.h"
#include "host/machine.h"

namespace host {

class SmbusController final : public IoDevice {
 public:
  static constexpr uint8_t kBusy = 0x01, kDone = 0x02, kDeviceError = 0x04;
  static constexpr uint8_t kByteData = 0x48, kBlock = 0x54;
  static constexpr uint64_t kBusHz = 100000;

  // Time on the bus of a transfer: bytes on the wire (address bytes included) and starts.
  static uint64_t BusTimeNs(unsigned bytes, unsigned starts) {
    return (bytes * 9ull + starts + 1) * 1000000000ull / kBusHz;
  }

  explicit SmbusController(Machine &machine) : machine_(machine) {}
  // Maps the 0x20 ports at base.
  void Map(uint16_t base);
  uint16_t Base() const { return base_; }

  // Address is the 8-bit form (7-bit address << 1).
  void Attach(uint8_t address, SmbusSlave *slave) { slaves_[address & 0xFE] = slave; }
  void Detach(uint8_t address) { slaves_.erase(address & 0xFE); }
  // The busy bit never clears (a hung bus).
  void SetStuckBusy(bool stuck) { stuck_busy_ = stuck; }
  // Started transfers, and those to each address.
  unsigned Transfers() const { return transfers_; }
  unsigned TransfersTo(uint8_t address) const;

  uint32_t IoRead(uint16_t port, unsigned width) override;
  void IoWrite(uint16_t port, unsigned width, uint32_t value) override;

 private:
  uint8_t ReadRegister(uint8_t reg);
  void WriteRegister(uint8_t reg, uint8_t value);
  void Execute(uint8_t protocol);
  void Settle();

  Machine &machine_;
  uint16_t base_ = 0;
  std::map<uint8_t, SmbusSlave *> slaves_;
  std::map<uint8_t, unsigned> transfers_to_;
  uint8_t status_ = 0, control_ = 0, command_ = 0, address_ = 0, data0_ = 0;
  std::array<uint8_t, 32> block_{};
  uint8_t index_ = 0;
  bool stuck_busy_ = false;
  unsigned transfers_ = 0;
  // The running transfer: what the registers show once it is done.
  bool pending_ = false;
  uint64_t done_ns_ = 0;
  uint8_t result_status_ = 0, result_data0_ = 0;
  std::array<uint8_t, 32> result_block_{};
  bool result_block_valid_ = false;
};

}  // namespace host
