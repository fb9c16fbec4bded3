// The setup engine's SPD provider (table 71) over DDR5 modules with real SPD images: the
// JEDEC base section holds the module's timings in its byte positions (tCKAVGmin at 20-21,
// tAAmin 30-31, tRCDmin 32-33, tRPmin 34-35, tRASmin 36-37, picoseconds, LSB first), and
// the end-user section from byte 640 holds a user profile in the same form. Each module
// gives a writable "User n" column (its end-user profile) and a read-only "JEDEC n" column;
// writes program the SPD bytes, report progress and fail on a write-protected module.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "setup_gui/spd_provider_table.h"

namespace host {

inline constexpr size_t kSpdBytes = 1024;
inline constexpr size_t kSpdUserProfile = 640;

struct Ddr5Timings {
  uint16_t tck_ps;  // 416: DDR5-4800
  uint16_t taa_ps;
  uint16_t trcd_ps;
  uint16_t trp_ps;
  uint16_t tras_ps;
};

// Two common modules: DDR5-4800 40-40-40-77 and DDR5-6000 30-36-36-97.
inline constexpr Ddr5Timings kDdr5_4800 = {416, 16640, 16640, 16640, 32000};
inline constexpr Ddr5Timings kDdr5_6000 = {333, 9990, 11988, 11988, 32000};

class SpdProvider {
 public:
  SpdProvider();
  ~SpdProvider();
  SpdProvider(const SpdProvider &) = delete;
  SpdProvider &operator=(const SpdProvider &) = delete;

  SPD_PROVIDER_TABLE *Table() { return &table_; }
  // A module with these JEDEC timings; its end-user profile starts empty.
  size_t AddModule(const Ddr5Timings &jedec, bool write_protected = false);
  std::array<uint8_t, kSpdBytes> &Spd(size_t module) { return modules_[module].spd; }
  void SetWriteProtected(size_t module, bool on) { modules_[module].write_protected = on; }
  // Progress values reported by the last write.
  const std::vector<uint32_t> &Progress() const { return progress_; }
  size_t Writes() const { return writes_; }
  // Items the engine lists beyond the five timings (for records wider than a column).
  void SetExtraItems(size_t count) { extra_items_ = count; }

  // The data rate (MT/s) and the clocks of a time, as the provider shows them.
  static uint64_t RateOf(uint16_t tck_ps);
  static uint64_t ClocksOf(uint16_t t_ps, uint16_t tck_ps);

 private:
  struct Module {
    std::array<uint8_t, kSpdBytes> spd{};
    bool write_protected = false;
  };
  static EFI_STATUS EFIAPI GetCounts(UINT64 *Columns, UINT64 *Items);
  static EFI_STATUS EFIAPI GetItem(UINT32 Index, SPD_ITEM_RECORD *Item);
  static EFI_STATUS EFIAPI GetColumn(UINT32 Index, SPD_COLUMN_RECORD *Column);
  static EFI_STATUS EFIAPI WriteColumn(UINT32 Column, SPD_COLUMN_RECORD *Record, SPD_PROGRESS Progress);

  SPD_PROVIDER_TABLE table_{};
  std::vector<Module> modules_;
  std::vector<uint32_t> progress_;
  size_t writes_ = 0;
  size_t extra_items_ = 0;
};

}  // namespace host
