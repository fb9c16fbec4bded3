// The setup engine's own questions: the string class (text asked for through the setup
// program's hook).
#include <cstring>

#include "host/standins/setup_engine.h"
#include "library/memory_allocation.h"

namespace host {
namespace {

constexpr size_t kStatementControl = 32, kStatementIfr = 72, kStatementText = 120;
constexpr size_t kTextChars = 64;
constexpr UINT16 kTypeString = 12;

CHAR16 *TextOf(const uint8_t *statement) {
  CHAR16 *text = nullptr;
  std::memcpy(&text, statement + kStatementText, sizeof(text));
  return text;
}

// Characters a string question keeps: its maximum, at most what its storage holds.
size_t StringChars(const SetupQuestion &q) {
  size_t room = q.size / sizeof(CHAR16);
  return q.maximum < room ? (size_t)q.maximum : room;
}

}  // namespace

void SetupEngine::RefreshStringTexts() {
  auto refresh = [this](const uint8_t *st) {
    const uint8_t *ifr = nullptr;
    std::memcpy(&ifr, st + kStatementIfr, sizeof(ifr));
    UINT32 index = 0;
    if (ifr != nullptr) std::memcpy(&index, ifr + 12, sizeof(index));
    if (ifr == nullptr || index >= question_of_ifr_.size() || ifr_[index].data() != ifr) return;
    const SetupQuestion &q = *question_of_ifr_[index];
    CHAR16 *text = TextOf(st);
    if (q.type != kTypeString || text == nullptr) return;
    const uint8_t *stored = StoreBytes(q.varstore, q.var_offset, q.size);
    size_t n = 0;
    for (; stored != nullptr && n < StringChars(q) && n + 1 < kTextChars; n++) {
      CHAR16 c;
      std::memcpy(&c, stored + n * sizeof(CHAR16), sizeof(c));
      if (c == 0) break;
      text[n] = c;
    }
    text[n] = 0;
  };
  for (const auto &st : statements_) refresh(st.data());
  for (const auto &st : added_statements_) refresh(st.data());
}

EFI_STATUS EFIAPI SetupEngine::HandleString(VOID *Statement, VOID *Record) {
  EFI_STATUS status = HandleAction(Statement, Record);
  SetupEngine *e = Current();
  if (EFI_ERROR(status) || e == nullptr) return status;
  UINT16 high, low;
  std::memcpy(&high, (const uint8_t *)Record + 12, 2);
  std::memcpy(&low, (const uint8_t *)Record + 14, 2);
  const SetupQuestion *q = QuestionOfControl((const uint8_t *)Statement + kStatementControl);
  using READ = EFI_STATUS(EFIAPI *)(VOID *, UINT16, CHAR16 **);
  READ read = (READ)e->Hook(kHookReadString);
  if (high != 0 || low != 13 || q == nullptr || q->type != kTypeString || read == nullptr) return status;
  const size_t chars = StringChars(*q);
  // The dialog starts from the stored text; its buffer holds the maximum and the end.
  CHAR16 *buffer = (CHAR16 *)AllocateZeroPool(((size_t)q->maximum + 1) * sizeof(CHAR16));
  if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  const uint8_t *stored = e->StoreBytes(q->varstore, q->var_offset, q->size);
  for (size_t i = 0; stored != nullptr && i < chars; i++) std::memcpy(&buffer[i], stored + i * sizeof(CHAR16), sizeof(CHAR16));
  status = read(Statement, q->prompt_id, &buffer);
  if (!EFI_ERROR(status) && buffer != nullptr) {
    std::vector<uint8_t> value(q->size, 0);
    for (size_t i = 0; i < chars && buffer[i] != 0; i++) std::memcpy(&value[i * sizeof(CHAR16)], &buffer[i], sizeof(CHAR16));
    status = WriteVariable(q->varstore, q->var_offset, value.size(), value.data());
  }
  if (buffer != nullptr) FreePool(buffer);
  return status;
}

}  // namespace host
