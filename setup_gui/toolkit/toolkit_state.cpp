#include "toolkit/toolkit_state.h"

#include "library/base_memory.h"

namespace setup_gui {

constinit GUI_TOOLKIT_STATE gToolkitState{};

namespace {

// Every field at the value it has before the toolkit first starts.
constexpr GUI_TOOLKIT_STATE mToolkitStart{};

}  // namespace

VOID RestoreToolkitStartState() { CopyMem(&gToolkitState, &mToolkitStart, sizeof(gToolkitState)); }

}  // namespace setup_gui
