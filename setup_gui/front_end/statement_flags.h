// The bytes of an engine statement that the page builder and favorites keep: the flag word
// and the class byte (layout in setup_gui/setup_page_factory.h).
#pragma once

#include "front_end/question_access.h"
#include "library/base_memory.h"
#include "setup_gui/setup_page_factory.h"

namespace setup_gui {

inline UINT32 StatementFlags(const SETUP_STATEMENT *Statement) {
  return ReadUnaligned32((const UINT8 *)Statement + SETUP_STATEMENT_FLAG_WORD);
}
inline VOID SetStatementFlags(SETUP_STATEMENT *Statement, UINT32 Flags) {
  WriteUnaligned32((UINT8 *)Statement + SETUP_STATEMENT_FLAG_WORD, Flags);
}
inline VOID AddStatementFlags(SETUP_STATEMENT *Statement, UINT32 Flags) {
  SetStatementFlags(Statement, StatementFlags(Statement) | Flags);
}
inline UINT8 StatementClass(const SETUP_STATEMENT *Statement) {
  return ((const UINT8 *)Statement)[SETUP_STATEMENT_CLASS_BYTE];
}

}  // namespace setup_gui
