// Loadline levels of a numeric question.
#include "features/loadline_chart.h"

#include "library/base_memory.h"

namespace setup_gui {

namespace {

constexpr UINTN TEXT_CHARS = LOADLINE_TEXT_BYTES / sizeof(CHAR16);

BOOLEAN SameText(const CHAR16 *A, const CHAR16 *B) {
  for (UINTN i = 0; i < TEXT_CHARS; i++) {
    if (A[i] != B[i]) return FALSE;
    if (A[i] == 0) return TRUE;
  }
  return TRUE;  // equal through the whole buffer
}

}  // namespace

UINT64 LoadlineFold(UINT64 Mask) { return (Mask & 3) != 0 ? (Mask & ~3ULL) | 4 : Mask; }

UINT64 LoadlineLevelBit(const CHAR16 *Text, CHAR16 *const *Names) {
  if (Text == NULL || Names == NULL) return 0;
  for (UINT32 i = 0; i < LOADLINE_LEVELS; i++) {
    if (Names[i] != NULL && SameText(Text, Names[i])) return 1ULL << i;
  }
  return 0;
}

BOOLEAN LoadlineQualifies(UINT64 Minimum, UINT64 Maximum) {
  return Maximum - Minimum <= LOADLINE_MAX_SPAN;
}

UINT64 LoadlineLevelMask(const LOADLINE_VALUES *Values, CHAR16 *const *Names) {
  if (Values == NULL || Values->Format == NULL || Values->Next == NULL) return 0;
  // The engine formats into a buffer it takes to be 256 bytes; the last character is
  // kept a terminator whatever it writes.
  CHAR16 Text[TEXT_CHARS + 1];
  UINT64 Mask = 0;
  UINT64 Value = Values->Minimum;
  BOOLEAN More = TRUE;
  for (UINT32 Walked = 0; More && Value <= Values->Maximum && Walked < LOADLINE_WALK_MAX; Walked++) {
    ZeroMem(Text, sizeof(Text));
    Values->Format(Values->Context, Value, Text, LOADLINE_TEXT_BYTES);
    Text[TEXT_CHARS - 1] = 0;
    Mask |= LoadlineLevelBit(Text, Names);
    UINT64 Previous = Value;
    More = FALSE;
    Values->Next(Values->Context, &Value, &More);
    if (Value <= Previous) break;  // an engine that does not advance ends the walk
  }
  return Mask;
}

}  // namespace setup_gui
