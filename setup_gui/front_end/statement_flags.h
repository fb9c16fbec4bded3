// The bytes of an engine statement beyond SETUP_STATEMENT's named fields: the flag word and
// the class byte that the page builder and favorites keep (layout in
// setup_gui/setup_page_factory.h), and those of date, time and stored-text rows.
#pragma once

#include <cstddef>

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

// Bytes of date, time and stored-text statements: the field being edited (0-2 in the
// row's order; the link kind's byte of submenus), the pointer to a time statement's record
// (UINT16 year, month and day at 0-3, hour, minute and second at 4-6), and the mark a
// stored text's row carries in its flags while it is in edit mode (the first byte of the
// text pointer of numerics and strings).
inline constexpr UINTN SETUP_STATEMENT_EDIT_FIELD = 123, SETUP_STATEMENT_TIME_RECORD = 136,
                       SETUP_STATEMENT_EDIT_MARK = 120;
inline constexpr UINTN SETUP_DATE_TIME_RECORD_SIZE = 7;
static_assert(SETUP_STATEMENT_EDIT_FIELD == offsetof(SETUP_STATEMENT, LinkKind));
static_assert(SETUP_STATEMENT_EDIT_MARK == offsetof(SETUP_STATEMENT, TextBuffer));
static_assert(SETUP_STATEMENT_TIME_RECORD > SETUP_STATEMENT_CLASS_BYTE &&
              SETUP_STATEMENT_TIME_RECORD + sizeof(VOID *) <= offsetof(SETUP_STATEMENT, Minimum));
inline UINT8 StatementByte(const SETUP_STATEMENT *Statement, UINTN Offset) {
  return ((const UINT8 *)Statement)[Offset];
}
// A time statement's record; NULL when it has none.
inline UINT8 *StatementTimeRecord(const SETUP_STATEMENT *Statement) {
  UINT8 *Record = NULL;
  CopyMem(&Record, (const UINT8 *)Statement + SETUP_STATEMENT_TIME_RECORD, sizeof(Record));
  return Record;
}

}  // namespace setup_gui
