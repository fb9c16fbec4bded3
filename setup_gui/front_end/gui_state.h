// One reset for the setup program's run-time state (the toolkit's, the front end's and the
// feature pages' records, and the seams).
#pragma once

#include "setup_gui/gui_types.h"

namespace setup_gui {

// Stops a running session, releases what the toolkit still holds (windows, queues, timers,
// buffers, fonts, skins, the idle event, the wait list, the class table) and puts every field
// of the three records and every seam back to its start value, so the next start finds the program as it
// was before the first one. Needs the boot services while anything is allocated; does
// nothing harmful when nothing was started.
VOID ResetGuiState();

}  // namespace setup_gui
