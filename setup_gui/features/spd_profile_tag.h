// The memory-profile text the SPD pages add to the row of the engine's memory-profile
// question: the name of the profile the companion reports, in the row's fourth column.
#pragma once

#include "front_end/question_access.h"

namespace setup_gui {

inline constexpr UINTN SETUP_VALUE_MEMORY_PROFILE_QUESTION = 114;
inline constexpr UINTN SETUP_COMMAND_MEMORY_PROFILE_TEXT = 115;
inline constexpr UINTN SPD_PROFILE_TAG_COLUMN = 3;
inline constexpr UINTN SPD_PROFILE_TAG_CHARS = 80;

// Run for each row the page view builds. Puts the current memory profile's text into
// column 3 of Row through gSetRowColumnText when the companion's page protocol is bound and
// the engine marks Statement as the memory-profile question; otherwise does nothing.
VOID AddMemoryProfileTag(SETUP_STATEMENT *Statement, VOID *Row);

}  // namespace setup_gui
