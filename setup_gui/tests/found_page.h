// A page object of one statement frame over statements in hand, as the option search builds
// its page of found questions.
#pragma once

#include "front_end/question_access.h"

namespace setup_gui_test {

using setup_gui::SETUP_STATEMENT;
using setup_gui::SETUP_STATEMENT_FRAME;

struct FoundPage {
  SETUP_STATEMENT_FRAME frame = {};
  VOID *frames[1] = {&frame};
  SETUP_PAGE_OBJECT page = {};
  FoundPage(SETUP_STATEMENT **statements, UINT32 count) {
    frame.StatementCount = count;
    frame.Statements = statements;
    page.FrameCount = 1;
    page.Frames = frames;
  }
  FoundPage(const FoundPage &) = delete;
  FoundPage &operator=(const FoundPage &) = delete;
};

}  // namespace setup_gui_test
