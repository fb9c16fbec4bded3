// The question list (GUI_CLASS_QUESTION_LIST, on the list box): one option widget of a
// setup question per visible row; items are question keys.
#pragma once

#include "toolkit/question_source.h"

namespace setup_gui {

inline constexpr UINT32 GUI_QUESTION_ROW_ID_BASE = 0x99880000;

GUI_WINDOW *EFIAPI CreateQuestionList(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                      INT32 Height);
UINT64 EFIAPI QuestionListProc(GUI_MESSAGE *Message);

}  // namespace setup_gui
