// The setup engine's own questions: the string class (text asked for through the setup
// program's hook), save and reset, discard and leave, and profiles of the settings kept in
// the NVRAM.
#include <cstdio>
#include <cstring>

#include "host/standins/setup_engine.h"
#include "library/memory_allocation.h"

namespace host {
namespace {

// Carries out the setup rows that do more than hold a value, and keeps string rows showing their
// stored text. RunEngineAction chooses by engine_action; the two leaving actions ask through
// Confirm, call SaveVarStores, then set own_exit_ and LeaveRunLoop. SaveProfile and LoadProfile
// share one byte layout, built by ProfileBytes from the non-volatile stores in varstores_ order.
// HandleString and LoadProfile both change settings through WriteVariable, while
// RefreshStringTexts copies stored strings into the statements' text buffers. Dialogs come from
// Hook, whose result may be null, so each caller has its own fallback.
constexpr size_t kStatementControl = 32, kStatementIfr = 72, kStatementText = 120;
constexpr size_t kTextChars = 64;
constexpr UINT8 kMessageYesNo = 3, kMessageNotice = 1;  // Yes and No; Ok alone
constexpr UINT32 kNonVolatile = 1;
constexpr UINT16 kTypeString = 12, kTypePassword = 13;

// The record of hook slot 12 (title id at 2, HII handle at 8, text id at 16).
struct MessageRecord {
  UINT16 reserved0;
  UINT16 title_id;
  UINT8 reserved4[4];
  EFI_HII_HANDLE handle;
  UINT16 text_id;
};
// The hook reads this record by fixed offsets, so a shifted field must stop the build. With 4-byte
// pointers, for example, text_id would land at 12.
static_assert(offsetof(MessageRecord, title_id) == 2 && offsetof(MessageRecord, handle) == 8 &&
              offsetof(MessageRecord, text_id) == 16);

// The pointer means something only for string statements: setup_engine_dates.cpp keeps a one-byte
// mark at the same offset for another type. Check the question's type before following it.
CHAR16 *TextOf(const uint8_t *statement) {
  CHAR16 *text = nullptr;
  std::memcpy(&text, statement + kStatementText, sizeof(text));
  return text;
}

// Characters a string question keeps: its maximum, at most what its storage holds.
size_t StringChars(const SetupQuestion &q) {
  // Counts whole characters: 20 bytes give room for 10, so a maximum of 16 yields 10 and a maximum
  // of 8 yields 8.
  size_t room = q.size / sizeof(CHAR16);
  return q.maximum < room ? (size_t)q.maximum : room;
}

// "SetupProfileN" (N at most kSetupProfileCount).
void ProfileName(UINT32 profile, char16_t name[16]) {
  char ascii[16];
  // The prefix takes 12 of the 16 characters, which leaves three digits and the terminator.
  std::snprintf(ascii, sizeof(ascii), "SetupProfile%u", profile);
  for (size_t i = 0; i < sizeof(ascii); i++) name[i] = (char16_t)(unsigned char)ascii[i];
}

}  // namespace

void SetupEngine::OwnString(EFI_STRING_ID id, const char16_t *text) {
  // Only an empty text is filled in, so one already present in the current language is kept.
  if (StringOf(main_handle_, id, current_code_).empty()) SetString(main_handle_, id, current_code_, text);
}

bool SetupEngine::Confirm(EFI_STRING_ID title, EFI_STRING_ID text, const char16_t *title_text, const char16_t *body) {
  using BOX = BOOLEAN(EFIAPI *)(const VOID *, UINT8);
  auto box = (BOX)Hook(kHookMessageBox);
  if (box == nullptr) return true;  // nobody to ask: the user chose the row
  OwnString(title, title_text);
  OwnString(text, body);
  // The record carries ids, not texts, so both strings must exist before the box opens. It lives
  // on the stack and is valid only during the call.
  MessageRecord record{0, title, {}, main_handle_, text};
  return box(&record, kMessageYesNo) == FALSE;  // FALSE: Yes (or Ok)
}

void SetupEngine::Notify(EFI_STRING_ID title, EFI_STRING_ID text, const char16_t *title_text, const char16_t *body) {
  using BOX = BOOLEAN(EFIAPI *)(const VOID *, UINT8);
  auto box = (BOX)Hook(kHookMessageBox);
  if (box == nullptr) return;
  OwnString(title, title_text);
  OwnString(text, body);
  MessageRecord record{0, title, {}, main_handle_, text};
  box(&record, kMessageNotice);
}

EFI_STATUS SetupEngine::RunEngineAction(const SetupQuestion &q) {
  switch (q.engine_action) {
    case SetupEngineAction::kSaveAndReset:
      if (!Confirm(kSetupSaveTitle, kSetupSaveText, u"Save & Reset", u"Save configuration and reset?"))
        return EFI_ABORTED;
      // Saving comes before the exit fields are set, so a failed save leaves them untouched.
      if (EFI_STATUS status = SaveVarStores(true); EFI_ERROR(status)) {
        std::printf("   setup engine: the settings were not saved, status 0x%llx\n", (unsigned long long)status);
        return status;  // nothing is lost: the run goes on with the changes pending
      }
      own_exit_ = 1;
      page_list_.LeaveRunLoop = 1;
      return EFI_SUCCESS;
    case SetupEngineAction::kDiscardAndExit:
      if (!Confirm(kSetupDiscardTitle, kSetupDiscardText, u"Discard & Exit", u"Discard changes and exit setup?"))
        return EFI_ABORTED;
      SaveVarStores(false);
      own_exit_ = 2;
      page_list_.LeaveRunLoop = 1;
      return EFI_SUCCESS;
    case SetupEngineAction::kSaveProfile:
      return SaveProfile(q.profile);
    case SetupEngineAction::kLoadProfile: {
      EFI_STATUS status = LoadProfile(q.profile);
      // The user is told here, but the caller still receives EFI_NOT_FOUND.
      if (status == EFI_NOT_FOUND)
        Notify(kSetupProfileTitle, kSetupProfileEmptyText, u"Load Profile", u"This profile has not been saved yet.");
      return status;
    }
    default:
      return EFI_SUCCESS;
  }
}

std::vector<uint8_t> SetupEngine::ProfileBytes() const {
  std::vector<uint8_t> bytes;
  std::vector<size_t> starts;
  for (const VarStore &v : varstores_) {
    // A volatile store adds no bytes yet still gets a start, which keeps starts indexed by
    // varstore number. Stores of 100, 20 (volatile) and 50 bytes start at 0, 100 and 100, and the
    // profile has 150 bytes.
    starts.push_back(bytes.size());
    if ((v.attributes & kNonVolatile) != 0) bytes.insert(bytes.end(), v.buffer.begin(), v.buffer.end());
  }
  // A profile is no copy of the passwords.
  for (const Page &page : pages_)
    for (const SetupQuestion &q : page.questions)
      if (q.type == kTypePassword && q.varstore < varstores_.size() &&
          (varstores_[q.varstore].attributes & kNonVolatile) != 0 &&
          (size_t)q.var_offset + q.size <= varstores_[q.varstore].buffer.size())
        std::memset(bytes.data() + starts[q.varstore] + q.var_offset, 0, q.size);
  return bytes;
}

EFI_STATUS SetupEngine::SaveProfile(UINT32 profile) {
  if (profile == 0 || profile > kSetupProfileCount) return EFI_INVALID_PARAMETER;
  if (rt_ == nullptr) return EFI_NOT_READY;
  char16_t name[16];
  ProfileName(profile, name);
  std::vector<uint8_t> bytes = ProfileBytes();
  EFI_STATUS status = WriteUefiVariable(name, kSetupProfileGuid, 7, bytes.data(), bytes.size());
  if (EFI_ERROR(status))
    std::printf("   setup engine: profile %u not saved, status 0x%llx\n", profile, (unsigned long long)status);
  return status;
}

EFI_STATUS SetupEngine::LoadProfile(UINT32 profile) {
  if (profile == 0 || profile > kSetupProfileCount) return EFI_INVALID_PARAMETER;
  if (rt_ == nullptr) return EFI_NOT_READY;
  char16_t name[16];
  ProfileName(profile, name);
  // ProfileBytes is called only for the length a profile must have under the present stores; its
  // contents are not used.
  std::vector<uint8_t> expected = ProfileBytes(), bytes(expected.size());
  UINTN size = bytes.size();
  EFI_STATUS status = rt_->GetVariable((CHAR16 *)name, (EFI_GUID *)&kSetupProfileGuid, nullptr, &size, bytes.data());
  if (status == EFI_NOT_FOUND) return EFI_NOT_FOUND;
  // A longer variable fails with EFI_BUFFER_TOO_SMALL and a shorter one reads successfully, so
  // both cases are tested. Nothing has been written to the settings yet.
  if (status == EFI_BUFFER_TOO_SMALL || (!EFI_ERROR(status) && size != bytes.size())) {
    std::printf("   setup engine: profile %u has another layout (%llu bytes)\n", profile, (unsigned long long)size);
    return EFI_COMPROMISED_DATA;
  }
  if (EFI_ERROR(status)) return status;
  // Repeats the offset walk of ProfileBytes; the two must change together, or values would be
  // taken from the wrong store.
  std::vector<size_t> starts;
  size_t at = 0;
  for (const VarStore &v : varstores_) {
    starts.push_back(at);
    if ((v.attributes & kNonVolatile) != 0) at += v.buffer.size();
  }
  // Each question whose value differs is written as the setup program writes it, so the
  // change list shows what the profile changed; passwords stay.
  EFI_STATUS result = EFI_SUCCESS;
  for (const Page &page : pages_) {
    for (const SetupQuestion &q : page.questions) {
      if (q.size == 0 || q.type == kTypePassword || q.varstore >= varstores_.size() ||
          (varstores_[q.varstore].attributes & kNonVolatile) == 0)
        continue;
      uint8_t *now = StoreBytes(q.varstore, q.var_offset, q.size);
      const uint8_t *kept = bytes.data() + starts[q.varstore] + q.var_offset;
      if (now == nullptr || std::memcmp(now, kept, q.size) == 0) continue;
      std::vector<uint8_t> value(kept, kept + q.size);
      // Questions are written one by one: a failure neither stops the later ones nor undoes the
      // earlier ones.
      EFI_STATUS s = WriteVariable(q.varstore, q.var_offset, q.size, value.data());
      if (EFI_ERROR(s)) result = s;  // a grayed setting the journal refuses keeps its value
    }
  }
  // Set even after a failed write, because other questions may have changed.
  page_list_.RebuildView = 1;
  // A refused setting is an expected outcome, so EFI_ACCESS_DENIED does not make the whole load
  // fail.
  return result == EFI_ACCESS_DENIED ? EFI_SUCCESS : result;
}

void SetupEngine::RefreshStringTexts() {
  auto refresh = [this](const uint8_t *st) {
    const uint8_t *ifr = nullptr;
    std::memcpy(&ifr, st + kStatementIfr, sizeof(ifr));
    UINT32 index = 0;
    if (ifr != nullptr) std::memcpy(&index, ifr + 12, sizeof(index));
    // The index read from the block is used only if ifr_ holds this very block at that place;
    // other statements are left alone.
    if (ifr == nullptr || index >= question_of_ifr_.size() || ifr_[index].data() != ifr) return;
    const SetupQuestion &q = *question_of_ifr_[index];
    CHAR16 *text = TextOf(st);
    if (q.type != kTypeString || text == nullptr) return;
    const uint8_t *stored = StoreBytes(q.varstore, q.var_offset, q.size);
    size_t n = 0;
    // Stops at the question's limit, at a stored zero, or after 63 characters, leaving the last of
    // the 64 places for the terminator. Stored text may fill its storage without a zero, so the
    // count must bound the read.
    for (; stored != nullptr && n < StringChars(q) && n + 1 < kTextChars; n++) {
      CHAR16 c;
      std::memcpy(&c, stored + n * sizeof(CHAR16), sizeof(c));
      if (c == 0) break;
      text[n] = c;
    }
    // With no stored bytes n is still 0, and the row shows an empty text.
    text[n] = 0;
  };
  for (const auto &st : statements_) refresh(st.data());
  for (const auto &st : added_statements_) refresh(st.data());
}

EFI_STATUS EFIAPI SetupEngine::HandleString(VOID *Statement, VOID *Record) {
  // The common handling runs first; its error ends the call, and its status is returned when no
  // dialog is due.
  EFI_STATUS status = HandleAction(Statement, Record);
  SetupEngine *e = Current();
  if (EFI_ERROR(status) || e == nullptr) return status;
  UINT16 high, low;
  std::memcpy(&high, (const uint8_t *)Record + 12, 2);
  std::memcpy(&low, (const uint8_t *)Record + 14, 2);
  const SetupQuestion *q = QuestionOfControl((const uint8_t *)Statement + kStatementControl);
  using READ = EFI_STATUS(EFIAPI *)(VOID *, UINT16, CHAR16 **);
  READ read = (READ)e->Hook(kHookReadString);
  // Only Enter (13 with a zero high half) on a string question opens the dialog.
  if (high != 0 || low != 13 || q == nullptr || q->type != kTypeString || read == nullptr) return status;
  const size_t chars = StringChars(*q);
  // The dialog starts from the stored text; its buffer holds the maximum and the end.
  CHAR16 *buffer = (CHAR16 *)AllocateZeroPool(((size_t)q->maximum + 1) * sizeof(CHAR16));
  if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  const uint8_t *stored = e->StoreBytes(q->varstore, q->var_offset, q->size);
  // At most maximum characters are copied into a zeroed buffer of maximum + 1, so the text stays
  // terminated.
  for (size_t i = 0; stored != nullptr && i < chars; i++) std::memcpy(&buffer[i], stored + i * sizeof(CHAR16), sizeof(CHAR16));
  // The hook gets the address of the pointer and may change it, so buffer is tested again before
  // it is read and freed.
  status = read(Statement, q->prompt_id, &buffer);
  if (!EFI_ERROR(status) && buffer != nullptr) {
    // The whole storage is written, zero-filled: "AB" in 20 bytes becomes 4 bytes of text and 16
    // zeros, so no tail of a longer old string remains.
    std::vector<uint8_t> value(q->size, 0);
    for (size_t i = 0; i < chars && buffer[i] != 0; i++) std::memcpy(&value[i * sizeof(CHAR16)], &buffer[i], sizeof(CHAR16));
    status = WriteVariable(q->varstore, q->var_offset, value.size(), value.data());
  }
  if (buffer != nullptr) FreePool(buffer);
  return status;
}

}  // namespace host
