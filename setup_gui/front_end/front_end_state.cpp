#include "front_end/front_end_state.h"

#include "library/base_memory.h"

namespace setup_gui {

constinit SETUP_FRONT_END_STATE gFrontEndState{};

namespace {

// Every field at the value it has before the first session.
constexpr SETUP_FRONT_END_STATE mFrontEndStart{};

}  // namespace

VOID RestoreFrontEndStartState() { CopyMem(&gFrontEndState, &mFrontEndStart, sizeof(gFrontEndState)); }

}  // namespace setup_gui
