// The board's stored-text row: the Main page shows the asset tag the board keeps, as the
// engine reads it from its storage (a question of type 19, not edited on its row).
#pragma once

#include "host/standins/setup_engine.h"

namespace boardsim {

// Adds "Stored Asset Tag" (with its help text) at the end of the Main page, over the Asset
// Tag's storage; call it after the board's form is loaded.
void AddStoredTextRow(host::SetupEngine &engine);

}  // namespace boardsim
