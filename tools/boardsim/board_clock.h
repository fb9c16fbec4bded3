// The board's clock in the simulator's output: what the setup program finds when it starts,
// so a run shows whether a date set before a reset was kept.
#pragma once

#include "uefi/system_table.h"

namespace boardsim {

// Prints "   board clock: YYYY-MM-DD hh:mm:ss" (or that the clock could not be read).
void PrintBoardClock(EFI_RUNTIME_SERVICES *rt);

}  // namespace boardsim
