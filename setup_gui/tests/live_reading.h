// A live reading for tests over the engine stand-in: a text question whose value column
// (text-two string TextId) its driver's refresh handler rewrites from *Reading.
#pragma once

#include <string>

#include "host/standins/setup_engine.h"

namespace setup_gui_test {

// The text question (question id QuestionId) with the handler registered and the string set
// to *Reading; the caller adds it to a page (and gives it a prompt).
inline host::SetupQuestion LiveReading(host::SetupEngine &engine, UINT16 QuestionId, UINT16 TextId,
                                       const std::u16string *Reading) {
  EFI_HII_HANDLE h = engine.MainHiiHandle();
  engine.SetString(h, TextId, "en-US", *Reading);
  engine.SetRefreshHandler(QuestionId, [&engine, h, TextId, Reading]() -> EFI_STATUS {
    engine.SetString(h, TextId, "en-US", *Reading);
    return EFI_SUCCESS;
  });
  host::SetupQuestion q;
  q.type = 3;
  q.size = 0;
  q.question_id = QuestionId;
  q.text_two_id = TextId;
  return q;
}

}  // namespace setup_gui_test
