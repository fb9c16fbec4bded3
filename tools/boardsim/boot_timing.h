// Virtual time of a boot in the board simulator's log: each driver's entry and the whole
// boot, from the power-on of the boot to the end of the dispatch.
#pragma once

#include <cstdint>

#include "host/virtual_clock.h"

namespace boardsim {

class BootTiming {
 public:
  explicit BootTiming(const host::VirtualClock &clock) : clock_(clock), boot_start_(clock.NowNs()) {}
  void DriverStarts() { driver_start_ = clock_.NowNs(); }
  // Prints the driver's line of the log.
  void DriverEnded() const;
  // Prints the boot's line of the log; the total in ns.
  uint64_t BootEnded() const;

  // "12.345 ms" for ns.
  static void PrintMs(const char *prefix, uint64_t ns, const char *suffix);

 private:
  const host::VirtualClock &clock_;
  uint64_t boot_start_;
  uint64_t driver_start_ = 0;
};

}  // namespace boardsim
