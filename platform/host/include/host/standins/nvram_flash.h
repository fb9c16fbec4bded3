// A NOR flash part behind the firmware core's NVRAM flash service: block erase to 0xFF,
// programming that only clears bits, writes accepted only between EnableWrites and
// DisableWrites, wear and programming counters, and fault injection (a failing operation,
// a power cut after k programmed bytes, a half-programmed byte at the cut).
//
// The contents live in a byte vector the caller owns (a machine NV blob or a test's own
// vector), so a "reboot" is opening the store again over the same bytes. One part is the
// flash service at a time, as on the board: its members take no instance argument.
#pragma once

#include <cstdint>
#include <vector>

#include "uefi/uefi_base.h"
#include "var_store/nvram_flash_protocol.h"

namespace host {

// The service's member table is the firmware core's NVRAM flash protocol.
using NvramFlashInterface = var_store::NVRAM_FLASH_PROTOCOL;

class NvramFlash {
 public:
  enum Op : unsigned { kRead = 1, kErase = 2, kWrite = 4, kEnable = 8, kDisable = 16 };

  // Maps `size` bytes of `contents` at flash address `base`; an empty vector becomes an
  // erased part. The newest part is the one the service table reaches.
  NvramFlash(std::vector<uint8_t> &contents, uint64_t base, size_t size, size_t block_size = 0x1000);
  ~NvramFlash();
  NvramFlash(const NvramFlash &) = delete;
  NvramFlash &operator=(const NvramFlash &) = delete;

  NvramFlashInterface *Interface();
  uint64_t Base() const { return base_; }
  size_t Size() const { return size_; }
  std::vector<uint8_t> &Contents() { return contents_; }

  // Direct calls (the service table lands here).
  EFI_STATUS Read(uint64_t address, size_t length, void *buffer);
  EFI_STATUS Erase(uint64_t address, size_t length);
  EFI_STATUS Write(uint64_t address, size_t length, const void *buffer);
  EFI_STATUS EnableWrites();
  EFI_STATUS DisableWrites();
  bool WritesEnabled() const { return enable_depth_ > 0; }

  // --- fault injection ------------------------------------------------------------------
  // The `index`-th following operation of the given kinds (0 = the next) fails with
  // EFI_DEVICE_ERROR and changes nothing.
  void FailOperation(uint64_t index, unsigned kinds = kErase | kWrite);
  // Power is cut once `bytes` more bytes have been programmed: the rest of that write and
  // every later operation never happen (all fail). With half_byte, the byte at the cut is
  // programmed partly: only the low four of its bits that should clear are cleared.
  void CutPowerAfter(uint64_t bytes, bool half_byte = false);
  bool PowerIsCut() const { return power_cut_; }
  // The next write stops after `bytes` bytes and fails; later operations work (a write
  // error in the middle of programming, with the machine still running).
  void FailWriteAfter(uint64_t bytes, bool half_byte = false);
  // Power back, faults cleared: the next boot sees the flash as it was left.
  void RestorePower();

  // --- counters -------------------------------------------------------------------------
  uint64_t EraseCount(size_t block) const { return erase_counts_.at(block); }
  uint64_t TotalErases() const;
  uint64_t BytesProgrammed() const { return bytes_programmed_; }  // bytes given to Write
  uint64_t BytesChanged() const { return bytes_changed_; }        // bytes whose value changed
  uint64_t WriteCalls() const { return write_calls_; }
  // Bits a write asked to set back to 1 (programming over data that was not erased).
  uint64_t BitsNotSettable() const { return bits_not_settable_; }
  void ResetCounters();

 private:
  bool InRange(uint64_t address, size_t length) const;
  bool Intercept(Op op);  // true when the operation must fail

  std::vector<uint8_t> &contents_;
  uint64_t base_;
  size_t size_;
  size_t block_size_;
  int enable_depth_ = 0;
  std::vector<uint64_t> erase_counts_;
  uint64_t bytes_programmed_ = 0, bytes_changed_ = 0, write_calls_ = 0, bits_not_settable_ = 0;
  bool fail_armed_ = false;
  uint64_t fail_countdown_ = 0;
  unsigned fail_kinds_ = 0;
  bool cut_armed_ = false, cut_half_ = false, cut_transient_ = false, power_cut_ = false;
  uint64_t cut_countdown_ = 0;
  NvramFlashInterface interface_{};
};

}  // namespace host
