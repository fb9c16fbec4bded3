// What the question-bound controls (gauge, question list) need of the setup questions. The
// front end fills gQuestionSource over its question access layer; until it does, those
// controls refuse to bind.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

// Question key: page index << 16 | index among the page's shown questions (0: none).
// Item id: page id << 16 | prompt string id.
inline constexpr UINT64 GUI_QUESTION_GRAYED_OR_HIDDEN = 0x7;  // flag bits 0-2
inline constexpr UINT32 GUI_QUESTION_KIND_NONE = 10;

struct GUI_QUESTION_INFO {
  UINT32 Key;
  UINT32 Kind;
  UINT64 Flags;
  UINT64 PromptId;
};

struct GUI_QUESTION_SOURCE {
  UINT32 (*FindItemKey)(UINT32 ItemId);  // 0 when there is none
  EFI_STATUS (*GetItemInfo)(UINT32 Key, GUI_QUESTION_INFO *Info);
  // The value as shown (a number with its unit, an option's text), and the prompt.
  EFI_STATUS (*GetValueText)(UINT32 Key, CHAR16 *Buffer, INT32 Chars);
  EFI_STATUS (*GetPromptText)(UINT32 Key, CHAR16 *Buffer, INT32 Chars);
  // EFI_SUCCESS when the value changed since the last call.
  EFI_STATUS (*RefreshItem)(UINT32 Key);
  // The option widget of a question row.
  GUI_WINDOW *(*CreateOptionWidget)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                    UINT32 Key, INT32 LabelWidth);
};

extern const GUI_QUESTION_SOURCE *&gQuestionSource;

// The source over the setup session's question access layer (front end).
const GUI_QUESTION_SOURCE *SessionQuestionSource();

}  // namespace setup_gui
