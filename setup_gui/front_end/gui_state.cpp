/*
 * Tears down in two phases: the session and toolkit release what they own, then the state records
 * and seams are overwritten with start values.
 */
#include "front_end/gui_state.h"

#include "features/features_state.h"
#include "front_end/front_end_state.h"
#include "library/debug.h"
#include "toolkit/gui_seams.h"
#include "toolkit/message_loop.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/window_class.h"

namespace setup_gui {

VOID ResetGuiState() {
  EFI_STATUS Status = StopSetupSession();
  // A failed stop is only logged, so the releases and restores below still run.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "gui state: stopping the session failed: %r\n", Status));
  }
  // A toolkit started without a session (or left half-stopped) still owns these.
  CloseIdleEvent();
  ShutdownToolkit();
  FreeWaitList();
  FreeClassTable();
  RestoreToolkitStartState();
  // Copies a constant record over gFrontEndState and frees nothing, so running it before
  // StopSetupSession would lose the pointers needed for release.
  RestoreFrontEndStartState();
  RestoreFeaturesStartState();
  RestoreSeamsStartState();
}

}  // namespace setup_gui
