/*
 * Builds one question by hand over storage the board's form already lays out, so the row needs no
 * bytes of its own.
 */
#include "stored_text_row.h"

#include "board_form.h"

namespace boardsim {

void AddStoredTextRow(host::SetupEngine &e) {
  constexpr UINT16 kStoredText = 19, kQuestionId = 0x1900;  // an id apart from the form's
  host::SetupQuestion q;
  q.type = kStoredText;
  q.question_id = kQuestionId;
  // Question texts are string ids, so both strings are registered first, under the main HII
  // handle.
  q.prompt_id = e.NewString(e.MainHiiHandle(), u"Stored Asset Tag");
  q.help_id = e.NewString(e.MainHiiHandle(), u"The asset tag this board keeps (set on the Security page).");
  q.varstore = kBoardFormAssetTagStore;
  q.var_offset = kBoardFormAssetTagOffset;
  q.size = kBoardFormAssetTagSize;
  e.AddQuestion(kBoardFormMainPage, q);
}

}  // namespace boardsim
