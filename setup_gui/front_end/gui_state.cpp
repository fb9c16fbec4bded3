#include "front_end/gui_state.h"

#include "features/features_state.h"
#include "front_end/front_end_state.h"
#include "toolkit/message_loop.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/window_class.h"

namespace setup_gui {

VOID ResetGuiState() {
  StopSetupSession();
  // A toolkit started without a session (or left half-stopped) still owns these.
  CloseIdleEvent();
  ShutdownToolkit();
  FreeWaitList();
  FreeClassTable();
  RestoreToolkitStartState();
  RestoreFrontEndStartState();
  RestoreFeaturesStartState();
}

}  // namespace setup_gui
