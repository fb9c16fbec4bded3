// Pages of numeric questions with given prompts on the engine stand-in (page index = order
// of adding; question ids = prompts).
#pragma once

#include <vector>

#include "host/standins/setup_engine.h"

namespace setup_gui_test {

inline UINT32 AddPromptPage(host::SetupEngine &Engine, UINT16 Id, const std::vector<UINT16> &Prompts) {
  UINT32 Index = Engine.AddPage(Id, (UINT16)(0x100 + Id));
  for (UINT16 P : Prompts) {
    host::SetupQuestion Q;
    Q.prompt_id = P;
    Q.question_id = P;
    Engine.AddQuestion(Index, Q);
  }
  return Index;
}

}  // namespace setup_gui_test
