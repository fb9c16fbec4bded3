// The setup-engine stand-in's own questions as the setup program's hooks meet them: a string
// row asks for its text (hook 19) and stores it within the question's length, save and
// reset or discard and exit ask first (hook 12) and end the run, and profiles of the
// settings are kept in the NVRAM and brought back through the journal, passwords apart.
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
  std::vector<UINT16> boxes;  // title ids asked
  std::vector<UINT8> box_types;
  bool yes = true;
  std::vector<size_t> entry_chars;  // characters the engine's buffer held
  std::u16string entry_start, entry_answer;
  EFI_STATUS entry_status = EFI_SUCCESS;
  std::vector<std::pair<UINT32, UINT32>> journal;  // store, offset
};
HookLog *gLog = nullptr;

BOOLEAN EFIAPI MessageBox(const VOID *Record, UINT8 Type) {
  UINT16 title;
  std::memcpy(&title, (const uint8_t *)Record + 2, 2);
  gLog->boxes.push_back(title);
  gLog->box_types.push_back(Type);
  return gLog->yes ? FALSE : TRUE;
}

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
    hooks_[kHookMessageBox] = (VOID *)MessageBox;
    hooks_[kHookReadString] = (VOID *)ReadString;
    hooks_[kHookJournalRecordChange] = (VOID *)RecordChange;
    Exchange(engine_);
  }
  void TearDown() override { gLog = nullptr; }
  // Stores, pages and questions of a small board: a numeric, an 8-character string kept in
  // 16 bytes, a password, the actions; store 1 is volatile and kept out of profiles.
  void Attach(SetupEngine &e) {
    e.AttachRuntime(boot_.SystemTable()->RuntimeServices);
    e.SetLanguages({{"en-US", u"en-US", u"English"}});
    e.AddVarStore(u"Setup", kGuid, 7, 64);
    e.AddVarStore(u"Live", kGuid, 6, 8);
    UINT32 page = e.AddPage(0x10, 0x100);
    auto add = [&](UINT16 type, UINT16 offset, UINT8 size, UINT64 maximum, SetupEngineAction action = SetupEngineAction::kNone,
                   UINT8 profile = 0) {
      SetupQuestion q;
      q.type = type, q.prompt_id = (UINT16)(0x200 + question_), q.question_id = (UINT16)(1 + question_++);
      q.var_offset = offset, q.size = size, q.maximum = maximum, q.engine_action = action, q.profile = profile;
      e.AddQuestion(page, q);
    };
    add(11, 0, 2, 1000);                                      // 0 numeric
    add(12, 8, 16, 8);                                        // 1 string
    add(13, 24, 40, 20);                                      // 2 password
    add(27, 0, 0, 0, SetupEngineAction::kSaveAndReset);       // 3
    add(27, 0, 0, 0, SetupEngineAction::kDiscardAndExit);     // 4
    add(27, 0, 0, 0, SetupEngineAction::kSaveProfile, 2);     // 5
    add(27, 0, 0, 0, SetupEngineAction::kLoadProfile, 2);     // 6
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
  void Write(SetupEngine &e, UINT16 offset, UINT16 value) {
    e.ControlOps()->EngineWriteVariable(0, offset, 2, &value);
  }
  UINT16 Read(SetupEngine &e, UINT16 offset) {
    UINT16 value = 0;
    e.ControlOps()->EngineReadVariable(0, offset, 2, &value);
    return value;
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

TEST_F(EngineActionsTest, SaveAndResetAsksFirstThenSavesAndEndsTheRun) {
  Write(engine_, 0, 77);
  log_.yes = false;
  EXPECT_EQ(Key(engine_, 3), EFI_ABORTED);
  ASSERT_EQ(log_.boxes.size(), 1u);
  EXPECT_EQ(log_.boxes[0], kSetupSaveTitle);  // the title the setup program lists changes under
  EXPECT_EQ(log_.box_types[0], 3);            // Yes and No
  EXPECT_EQ(engine_.ExitCode(), 0);
  EXPECT_EQ(engine_.PageList()->LeaveRunLoop, 0);
  EXPECT_FALSE(boot_.Runtime().VariableData(u"Setup", kGuid).has_value());
  log_.yes = true;
  EXPECT_EQ(Key(engine_, 3), EFI_SUCCESS);
  EXPECT_EQ(engine_.ExitCode(), 1);
  EXPECT_EQ(engine_.PageList()->LeaveRunLoop, 1);
  auto saved = boot_.Runtime().VariableData(u"Setup", kGuid);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)[0], 77);
}

TEST_F(EngineActionsTest, DiscardAndExitAsksFirstThenDropsThePendingChanges) {
  Write(engine_, 0, 5);
  ASSERT_EQ(Key(engine_, 3), EFI_SUCCESS);  // 5 saved
  engine_.PageList()->LeaveRunLoop = 0;
  Write(engine_, 0, 9);
  log_.yes = false;
  EXPECT_EQ(Key(engine_, 4), EFI_ABORTED);
  EXPECT_EQ(Read(engine_, 0), 9);
  log_.yes = true;
  EXPECT_EQ(Key(engine_, 4), EFI_SUCCESS);
  EXPECT_EQ(log_.boxes.back(), kSetupDiscardTitle);
  EXPECT_EQ(Read(engine_, 0), 5);
  EXPECT_EQ(engine_.ExitCode(), 2);
  EXPECT_EQ(engine_.PageList()->LeaveRunLoop, 1);
  EXPECT_EQ((*boot_.Runtime().VariableData(u"Setup", kGuid))[0], 5);
}

TEST_F(EngineActionsTest, AProfileKeepsTheSettingsAcrossBootsAndComesBackThroughTheJournal) {
  // Nothing kept yet: the user is told, nothing changes.
  EXPECT_EQ(Key(engine_, 6), EFI_NOT_FOUND);
  ASSERT_EQ(log_.boxes.size(), 1u);
  EXPECT_EQ(log_.box_types[0], 1);  // a notice with its Ok button
  Write(engine_, 0, 640);
  engine_.VarStoreBuffer(0)[24] = 0xAB;  // an installed password
  engine_.VarStoreBuffer(1)[0] = 3;      // a volatile reading
  ASSERT_EQ(Key(engine_, 5), EFI_SUCCESS);
  auto kept = boot_.Runtime().VariableData(u"SetupProfile2", kSetupProfileGuid);
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->size(), 64u);  // the non-volatile store only
  EXPECT_EQ((*kept)[0], 640 & 0xFF);
  EXPECT_EQ((*kept)[24], 0);  // no copy of the password

  // A later boot: a new engine over the same NVRAM brings the profile back.
  SetupEngine later;
  Attach(later);
  Exchange(later);
  Write(later, 0, 12);
  later.VarStoreBuffer(0)[24] = 0xCD;
  log_.journal.clear();
  ASSERT_EQ(Key(later, 6), EFI_SUCCESS);
  EXPECT_EQ(Read(later, 0), 640);
  EXPECT_EQ(later.VarStoreBuffer(0)[24], 0xCD);  // the password stays
  ASSERT_EQ(log_.journal.size(), 1u);              // only the value that differed
  EXPECT_EQ(log_.journal[0], (std::pair<UINT32, UINT32>{0, 0}));
  EXPECT_EQ(later.PageList()->RebuildView, 1);
  EXPECT_EQ(later.ExitCode(), 0);  // loading does not end the run

  // A profile of another layout is refused; numbers outside 1..8 are no profiles.
  const uint8_t short_profile[4] = {};
  ASSERT_EQ(boot_.SystemTable()->RuntimeServices->SetVariable((CHAR16 *)u"SetupProfile2", (EFI_GUID *)&kSetupProfileGuid,
                                                              7, sizeof(short_profile), (VOID *)short_profile),
            EFI_SUCCESS);
  EXPECT_EQ(later.LoadProfile(2), EFI_COMPROMISED_DATA);
  EXPECT_EQ(Read(later, 0), 640);
  EXPECT_EQ(later.SaveProfile(0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(later.LoadProfile(kSetupProfileCount + 1), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace host
