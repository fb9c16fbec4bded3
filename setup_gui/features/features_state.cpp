/*
 * Holds the feature pages' live state and a constant copy of its start values to restore it from.
 */
#include "features/features_state.h"

#include "library/base_memory.h"

namespace setup_gui {

constinit SETUP_FEATURES_STATE gFeaturesState{};

namespace {

constexpr SETUP_FEATURES_STATE mFeaturesStart{};

}  // namespace

VOID RestoreFeaturesStartState() { CopyMem(&gFeaturesState, &mFeaturesStart, sizeof(gFeaturesState)); }

}  // namespace setup_gui
