// The board's setup form as the simulated setup engine serves it: pages, questions and
// their variable stores, from one table of the board's settings.
#pragma once

#include "host/standins/setup_engine.h"

namespace boardsim {

// Index of the question the simulator's end-to-end check changes, its store and offset.
inline constexpr UINT16 kBoardFormFastBootOffset = 80;

// Adds the stores ("Setup", "ZELVEXSetup"), the pages with their titles and the main menu,
// and every question of the board to the engine.
void LoadBoardForm(host::SetupEngine &engine);
// How many questions the form has.
size_t BoardFormQuestionCount();

}  // namespace boardsim
