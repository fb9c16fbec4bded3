// The setup-engine stand-in's own questions as the setup program's hooks meet them: a string
// row asks for its text (hook 19) and stores it within the question's length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/runtime.h"
#include "host/standins/setup_engine.h"
#include "library/memory_allocation.h"

namespace host {
namespace {

constexpr EFI_GUID kGuid = {0x21212121, 0x4343, 0x6565, {1, 2, 3, 4, 5, 6, 7, 8}};

// What the hooks saw and answer.
struct HookLog {
  std::u16string entry_start, entry_answer;
  EFI_STATUS entry_status = EFI_SUCCESS;
  std::vector<std::pair<UINT32, UINT32>> journal;  // store, offset
};
HookLog *gLog = nullptr;

EFI_STATUS EFIAPI ReadString(VOID *Statement, UINT16, CHAR16 **Buffer) {
  (void)Statement;
  gLog->entry_start.clear();
  for (size_t i = 0; (*Buffer)[i] != 0; i++) gLog->entry_start.push_back((*Buffer)[i]);
  if (EFI_ERROR(gLog->entry_status)) return gLog->entry_status;
  // As the setup program does: the text in a fresh buffer, the old one freed.
  size_t chars = 64;
  CHAR16 *fresh = (CHAR16 *)AllocateZeroPool(chars * sizeof(CHAR16));
  for (size_t i = 0; i < gLog->entry_answer.size() && i + 1 < chars; i++) fresh[i] = gLog->entry_answer[i];
  FreePool(*Buffer);
  *Buffer = fresh;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RecordChange(UINT32 Store, UINT32 Offset, UINTN, VOID *) {
  gLog->journal.push_back({Store, Offset});
  return EFI_SUCCESS;
}

class EngineActionsTest : public testing::Test {
 protected:
  void SetUp() override {
    boot_.BindLibrary();
    gLog = &log_;
    Attach(engine_);
    hooks_[kHookReadString] = (VOID *)ReadString;
    hooks_[kHookJournalRecordChange] = (VOID *)RecordChange;
    Exchange(engine_);
  }
  void TearDown() override { gLog = nullptr; }
  // Stores, pages and questions of a small board: a numeric, an 8-character string kept in
  // 16 bytes, a password; store 1 is volatile.
  void Attach(SetupEngine &e) {
    e.AttachRuntime(boot_.SystemTable()->RuntimeServices);
    e.SetLanguages({{"en-US", u"en-US", u"English"}});
    e.AddVarStore(u"Setup", kGuid, 7, 64);
    e.AddVarStore(u"Live", kGuid, 6, 8);
    UINT32 page = e.AddPage(0x10, 0x100);
    auto add = [&](UINT16 type, UINT16 offset, UINT8 size, UINT64 maximum) {
      SetupQuestion q;
      q.type = type, q.prompt_id = (UINT16)(0x200 + question_), q.question_id = (UINT16)(1 + question_++);
      q.var_offset = offset, q.size = size, q.maximum = maximum;
      e.AddQuestion(page, q);
    };
    add(11, 0, 2, 1000);                                      // 0 numeric
    add(12, 8, 16, 8);                                        // 1 string
    add(13, 24, 40, 20);                                      // 2 password
    e.LoadVarStores();
  }
  void Exchange(SetupEngine &e) {
    GUI_MESSAGE request = {};
    request.Message = SETUP_REQUEST_EXCHANGE_TABLES;
    request.Param2 = (UINT64)(UINTN)hooks_;
    e.Callback()(&request);
  }
  // A key to question Index through its statement's method slot 4.
  EFI_STATUS Key(SetupEngine &e, UINT32 index, UINT32 key = 13) {
    UINT8 *st = e.Statement(0, index);
    VOID **methods;
    std::memcpy(&methods, st, sizeof(methods));
    auto handle = (EFI_STATUS(EFIAPI *)(VOID *, VOID *))methods[4];
    uint8_t record[48] = {};
    UINT16 kind = 1, high = (UINT16)(key >> 16), low = (UINT16)key;
    std::memcpy(record + 8, &kind, 2);
    std::memcpy(record + 12, &high, 2);
    std::memcpy(record + 14, &low, 2);
    return handle(st, record);
  }
  std::u16string RowText(SetupEngine &e, UINT32 index) {
    CHAR16 *text;
    std::memcpy(&text, e.Statement(0, index) + 120, sizeof(text));
    return text == nullptr ? u"(none)" : std::u16string((const char16_t *)text);
  }

  Machine machine_;
  Boot boot_{machine_};
  HookLog log_;
  VOID *hooks_[kSetupHookCount] = {};
  SetupEngine engine_;
  int question_ = 0;
};

TEST_F(EngineActionsTest, AStringRowAsksForItsTextAndKeepsItWithinItsLength) {
  log_.entry_answer = u"ZX-42";
  ASSERT_EQ(Key(engine_, 1), EFI_SUCCESS);
  EXPECT_EQ(RowText(engine_, 1), u"ZX-42");
  const std::vector<uint8_t> &store = engine_.VarStoreBuffer(0);
  EXPECT_EQ(store[8], 'Z');
  EXPECT_EQ(store[14], '4');
  EXPECT_EQ(store[16], '2');
  EXPECT_EQ(store[18], 0);
  // The next entry starts from the stored text; a longer one keeps its first 8 characters
  // and leaves the password's bytes alone.
  log_.entry_answer = u"ABCDEFGHIJKL";
  ASSERT_EQ(Key(engine_, 1), EFI_SUCCESS);
  EXPECT_EQ(log_.entry_start, u"ZX-42");
  EXPECT_EQ(RowText(engine_, 1), u"ABCDEFGH");
  EXPECT_EQ(store[22], 'H');
  EXPECT_EQ(store[24], 0);
  // Cancelled: nothing changes; keys other than Enter open nothing.
  log_.entry_status = EFI_ABORTED;
  EXPECT_EQ(Key(engine_, 1), EFI_ABORTED);
  EXPECT_EQ(RowText(engine_, 1), u"ABCDEFGH");
  log_.entry_start = u"untouched";
  EXPECT_EQ(Key(engine_, 1, 0x170000), EFI_UNSUPPORTED);
  EXPECT_EQ(log_.entry_start, u"untouched");
  // A store loaded from its variable shows in the row.
  engine_.LoadVarStores();
  EXPECT_EQ(RowText(engine_, 1), u"");
}

}  // namespace
}  // namespace host
