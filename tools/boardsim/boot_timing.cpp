/*
 * Prints the virtual time since a driver's start or the boot's start as log lines.
 */
#include "boot_timing.h"

#include <cstdio>

namespace boardsim {

void BootTiming::PrintMs(const char *prefix, uint64_t ns, const char *suffix) {
  // Digits below a microsecond are cut, not rounded: 12345678 ns prints as 12.345 ms.
  std::printf("%s%llu.%03llu ms%s\n", prefix, (unsigned long long)(ns / 1000000),
              (unsigned long long)(ns / 1000 % 1000), suffix);
}

void BootTiming::DriverEnded() const {
  PrintMs("     virtual time ", clock_.NowNs() - driver_start_, "");
}

uint64_t BootTiming::BootEnded() const {
  uint64_t total = clock_.NowNs() - boot_start_;
  PrintMs("   boot took ", total, " of virtual time");
  return total;
}

}  // namespace boardsim
