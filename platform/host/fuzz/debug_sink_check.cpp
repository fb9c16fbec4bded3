// The fuzz build's debug sink without a machine: a driver's failure line reaches stderr
// only when FW_DEBUG_OUTPUT asks for it (CTest runs this both ways).
#include <cstdio>

#include "library/debug.h"

int main() {
  DEBUG((DEBUG_ERROR, "driver: input rejected: %r\n", EFI_INVALID_PARAMETER));
  std::printf("debug sink check done\n");
  return 0;
}
