/*
 * Prints the board's date and time as one line from the runtime services' GetTime; absent services
 * or an absent function count as not ready and print that status instead.
 */
#include "board_clock.h"

#include <cstdio>

namespace boardsim {

void PrintBoardClock(EFI_RUNTIME_SERVICES *rt) {
  EFI_TIME now{};
  EFI_STATUS status = rt != nullptr && rt->GetTime != nullptr ? rt->GetTime(&now, nullptr) : EFI_NOT_READY;
  if (EFI_ERROR(status)) {
    std::printf("   board clock: not read, status 0x%llx\n", (unsigned long long)status);
    return;
  }
  std::printf("   board clock: %04u-%02u-%02u %02u:%02u:%02u\n", now.Year, now.Month, now.Day, now.Hour, now.Minute,
              now.Second);
}

}  // namespace boardsim
