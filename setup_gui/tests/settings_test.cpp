// The persistent GUI settings: which stored copy a load takes (the variable only when its
// size, signature and CRC hold), what a save writes, the protected copy's slots, the
// defaults from the engine and the drive-letter slots.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front_end/host_bridge.h"
#include "front_end/settings.h"
#include "host/boot.h"
#include "host/runtime.h"
#include "host/standins/protected_store.h"
#include "host/standins/setup_engine.h"
#include "library/crc32.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_status.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// The two marks go into FanBits and tell a test which stored copy a load took. Both differ from 0,
// the value FanBits has in the defaults.
constexpr UINT32 kVariableMark = 0x11;
constexpr UINT32 kMirrorMark = 0x22;

// Zero apart from the signature and the mark, so the record passes the signature check; PutRecord
// adds the CRC that the variable also needs.
SETUP_SETTINGS MarkedRecord(UINT32 Mark) {
  SETUP_SETTINGS Record = {};
  Record.Signature = SETUP_SETTINGS_SIGNATURE;
  Record.FanBits = Mark;
  return Record;
}

// The helpers are public because the lambdas in kLoadCases call them through a SettingsTest
// reference from outside the class.
class SettingsTest : public testing::Test {
 public:
  // The boot and BindLibrary come first since the lines after them use gRT and gBS. A fatal
  // failure in here makes gtest skip the test body.
  void SetUp() override {
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
    engine_.AttachRuntime(gRT);
    gHostServices = engine_.Services();
    gHostCallback = engine_.Callback();
    gSettingsMirrorEnabled = TRUE;
    // Room for two slots; the settings copy lives at the start of the first one.
    store_.AddRecord(gSetupProtectedRecordGuid, 2 * SETUP_BACKUP_SLOT_SIZE);
    EFI_HANDLE Handle = nullptr;
    ASSERT_EQ(store_.Install(gBS, &Handle), EFI_SUCCESS);
    // Only the name is kept, in the order of the writes, so a test can check both that nothing was
    // written and that the record went before its CRC.
    boot_->Runtime().OnVariableWritten(
        [this](const std::u16string &name, const EFI_GUID &, uint32_t, size_t) {
          writes_.push_back(name);
        });
  }

  // Runs while boot_ and store_ still exist, since the members are destroyed only afterwards. Some
  // tests have already detached store_ in their body, so this Detach can be the second one.
  void TearDown() override {
    FreeSettings();
    ForgetHostBindings();
    store_.Detach();
  }

  // An ASSERT in a void helper returns only from the helper: after a failed write the calling test
  // still goes on, with the failure recorded.
  void PutVariable(const char16_t *Name, const void *Data, size_t Size) {
    ASSERT_EQ(gRT->SetVariable((CHAR16 *)Name, (EFI_GUID *)&gSetupSettingsVariableGuid,
                               SETUP_SETTINGS_VARIABLE_ATTRIBUTES, Size, (VOID *)Data),
              EFI_SUCCESS);
  }
  // The CRC is taken over the record exactly as passed in, so a caller that spoils a field first
  // still stores a matching pair and only the check on that field can reject it.
  void PutRecord(const SETUP_SETTINGS &Record) {
    UINT32 Crc = CalculateCrc32(&Record, sizeof(Record));
    PutVariable(u"CoolConsole", &Record, sizeof(Record));
    PutVariable(u"CoolConCRC", &Crc, sizeof(Crc));
  }
  // Copies straight into the store's bytes, which does not count in store_.Writes(). No CRC goes
  // with the protected copy: a load accepts it on its signature.
  void PutMirror(const SETUP_SETTINGS &Record) {
    std::memcpy(store_.Record(gSetupProtectedRecordGuid)->data(), &Record, sizeof(Record));
  }
  // An absent variable comes back as an empty vector, so the size checks of the callers fail
  // cleanly instead of reading through a null result.
  std::vector<uint8_t> Stored(const char16_t *Name) {
    auto Data = boot_->Runtime().VariableData(Name, gSetupSettingsVariableGuid);
    return Data ? *Data : std::vector<uint8_t>();
  }
  // The stored pair is consistent and holds the record in memory.
  void ExpectStoredMatchesMemory() {
    ASSERT_NE(gSettings, nullptr);
    std::vector<uint8_t> Record = Stored(u"CoolConsole");
    // The size has to be settled before memcmp, which reads sizeof(SETUP_SETTINGS) bytes from the
    // stored copy.
    ASSERT_EQ(Record.size(), sizeof(SETUP_SETTINGS));
    EXPECT_EQ(std::memcmp(Record.data(), gSettings, sizeof(SETUP_SETTINGS)), 0);
    std::vector<uint8_t> Crc = Stored(u"CoolConCRC");
    ASSERT_EQ(Crc.size(), 4u);
    UINT32 Value;
    std::memcpy(&Value, Crc.data(), 4);
    // Recomputed from the stored bytes rather than from memory, so this is the same agreement
    // between record and CRC that a load looks for.
    EXPECT_EQ(Value, CalculateCrc32(Record.data(), Record.size()));
  }

  // Declaration order matters: boot_ is built on machine_, and the reverse order of destruction
  // ends engine_ and store_ before the boot and the machine.
  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  host::SetupEngine engine_;
  host::ProtectedStore store_;
  std::vector<std::u16string> writes_;
};

enum class Source { Variable, Mirror, Defaults };

// One row describes what is stored before a load and which copy must win.
struct LoadCase {
  const char *name;
  // Receives a record already marked with kVariableMark and may alter it before storing it, or
  // store nothing at all.
  std::function<void(SettingsTest &, SETUP_SETTINGS &)> stored;  // fills the variables
  bool mirror;  // a valid protected copy exists
  Source expected;
};

class SettingsLoadTest : public SettingsTest, public testing::WithParamInterface<LoadCase> {};

// Stores the copies of the row, loads, and uses FanBits to see where the record came from. The
// closing save checks that the state left by a rejected copy can be repaired.
TEST_P(SettingsLoadTest, TakesTheFirstCopyThatPassesEveryCheck) {
  const LoadCase &Case = GetParam();
  SETUP_SETTINGS Record = MarkedRecord(kVariableMark);
  Case.stored(*this, Record);
  if (Case.mirror) PutMirror(MarkedRecord(kMirrorMark));
  // Storing the test data also went through the write hook; from here on only writes by the load
  // itself are counted.
  writes_.clear();

  EXPECT_EQ(LoadSettings(), EFI_SUCCESS);
  ASSERT_NE(gSettings, nullptr);
  EXPECT_EQ(gSettings->Signature, SETUP_SETTINGS_SIGNATURE);
  switch (Case.expected) {
    case Source::Variable:
      EXPECT_EQ(gSettings->FanBits, kVariableMark);
      EXPECT_TRUE(writes_.empty());
      break;
    // Taking the protected copy does not rewrite the rejected variable during the load; that waits
    // for the save below.
    case Source::Mirror:
      EXPECT_EQ(gSettings->FanBits, kMirrorMark);
      EXPECT_TRUE(writes_.empty());
      break;
    case Source::Defaults:
      EXPECT_EQ(gSettings->FanBits, 0u);
      ExpectStoredMatchesMemory();  // written at once
      break;
  }
  // Whatever was taken, the next save leaves a stored pair that a load accepts.
  EXPECT_EQ(SaveSettings(TRUE), EFI_SUCCESS);
  ExpectStoredMatchesMemory();
}

// Each rejected row spoils one property and keeps the others valid, so the result shows that this
// one check works. The mirror flag then decides between the protected copy and the defaults.
const LoadCase kLoadCases[] = {
    {"Valid", [](SettingsTest &t, SETUP_SETTINGS &r) { t.PutRecord(r); }, true, Source::Variable},
    {"Missing", [](SettingsTest &, SETUP_SETTINGS &) {}, false, Source::Defaults},
    {"MissingWithMirror", [](SettingsTest &, SETUP_SETTINGS &) {}, true, Source::Mirror},
    {"WrongSignature",
     [](SettingsTest &t, SETUP_SETTINGS &r) {
       // One flipped bit is enough, and PutRecord runs after it, so the CRC matches the altered
       // record and only the signature is wrong.
       r.Signature ^= 1;
       t.PutRecord(r);
     },
     false, Source::Defaults},
    {"Short",
     [](SettingsTest &t, SETUP_SETTINGS &r) {
       // The CRC covers just the 600 bytes that are stored, which leaves the size as the only
       // reason to refuse the record.
       UINT32 Crc = CalculateCrc32(&r, 600);
       t.PutVariable(u"CoolConsole", &r, 600);
       t.PutVariable(u"CoolConCRC", &Crc, 4);
     },
     true, Source::Mirror},
    {"Long",
     [](SettingsTest &t, SETUP_SETTINGS &r) {
       // A good record followed by zeros up to 700 bytes, with the CRC of the good part. A load
       // that looked only at the leading bytes would take it.
       std::vector<uint8_t> Long(700);
       std::memcpy(Long.data(), &r, sizeof(r));
       UINT32 Crc = CalculateCrc32(&r, sizeof(r));
       t.PutVariable(u"CoolConsole", Long.data(), Long.size());
       t.PutVariable(u"CoolConCRC", &Crc, 4);
     },
     false, Source::Defaults},
    {"CrcMismatch",
     [](SettingsTest &t, SETUP_SETTINGS &r) {
       UINT32 Crc = CalculateCrc32(&r, sizeof(r)) ^ 1;
       t.PutVariable(u"CoolConsole", &r, sizeof(r));
       t.PutVariable(u"CoolConCRC", &Crc, 4);
     },
     true, Source::Mirror},
    {"CrcMissing",
     [](SettingsTest &t, SETUP_SETTINGS &r) { t.PutVariable(u"CoolConsole", &r, sizeof(r)); },
     false, Source::Defaults},
    {"CrcWrongSize",
     [](SettingsTest &t, SETUP_SETTINGS &r) {
       // Widened to eight bytes. On a little-endian machine the first four are the right CRC, so
       // only the size of the variable gives it away.
       UINT64 Crc = CalculateCrc32(&r, sizeof(r));
       t.PutVariable(u"CoolConsole", &r, sizeof(r));
       t.PutVariable(u"CoolConCRC", &Crc, 8);
     },
     false, Source::Defaults},
    // The stored CRC agrees with the protected copy, not with the variable beside it.
    {"CrcOfTheMirror",
     [](SettingsTest &t, SETUP_SETTINGS &r) {
       SETUP_SETTINGS Mirror = MarkedRecord(kMirrorMark);
       UINT32 Crc = CalculateCrc32(&Mirror, sizeof(Mirror));
       t.PutVariable(u"CoolConsole", &r, sizeof(r));
       t.PutVariable(u"CoolConCRC", &Crc, 4);
     },
     true, Source::Mirror},
};

// The row names become part of the test names, so gtest needs them to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Stored, SettingsLoadTest, testing::ValuesIn(kLoadCases),
                         [](const auto &info) { return std::string(info.param.name); });

// No variable is stored and the protected copy is refused, so both sources fail and the load has
// to write the defaults to the variables at once.
TEST_F(SettingsTest, AMirrorWithAWrongSignatureGivesDefaults) {
  SETUP_SETTINGS Mirror = MarkedRecord(kMirrorMark);
  Mirror.Signature = 0;
  PutMirror(Mirror);
  EXPECT_EQ(LoadSettings(), EFI_SUCCESS);
  EXPECT_EQ(gSettings->FanBits, 0u);
  ExpectStoredMatchesMemory();
}

// The protected copy is valid here, so FanBits would be 0x22 if the load looked at it. The flag
// also overrides the TRUE passed to SaveSettings.
TEST_F(SettingsTest, ADisabledMirrorIsNeitherReadNorWritten) {
  gSettingsMirrorEnabled = FALSE;
  PutMirror(MarkedRecord(kMirrorMark));
  EXPECT_EQ(LoadSettings(), EFI_SUCCESS);
  EXPECT_EQ(gSettings->FanBits, 0u);
  // Without a change the save would have nothing to write, and the zero count below would prove
  // nothing.
  gSettings->FanBits = 5;
  EXPECT_EQ(SaveSettings(TRUE), EFI_SUCCESS);
  EXPECT_EQ(store_.Writes(), 0u);
}

// Follows the two targets of a save separately: the variable pair and the protected copy are each
// written only when their own content is out of date.
TEST_F(SettingsTest, SavesWriteOnlyWhatChanged) {
  ASSERT_EQ(LoadSettings(), EFI_SUCCESS);
  EXPECT_EQ(SaveSettings(TRUE), EFI_SUCCESS);
  size_t StoreWrites = store_.Writes();
  EXPECT_EQ(StoreWrites, 1u);  // the defaults reach the protected copy once
  writes_.clear();
  EXPECT_EQ(SaveSettings(TRUE), EFI_SUCCESS);
  EXPECT_TRUE(writes_.empty());
  EXPECT_EQ(store_.Writes(), StoreWrites);

  // A single changed field makes the record differ from both stored copies.
  gSettings->QuickAccess[0] = 0x12340001;
  EXPECT_EQ(SaveSettings(FALSE), EFI_SUCCESS);
  // The record goes first and its CRC second; the order is part of the expectation.
  EXPECT_EQ(writes_, (std::vector<std::u16string>{u"CoolConsole", u"CoolConCRC"}));
  EXPECT_EQ(store_.Writes(), StoreWrites);  // no mirror asked for
  ExpectStoredMatchesMemory();
  // The variables are already current from the save before, but the protected copy still lags
  // behind, so this call adds exactly one store write.
  EXPECT_EQ(SaveSettings(TRUE), EFI_SUCCESS);
  EXPECT_EQ(store_.Writes(), StoreWrites + 1);
  SETUP_SETTINGS Copy;
  std::memcpy(&Copy, store_.Record(gSetupProtectedRecordGuid)->data(), sizeof(Copy));
  EXPECT_EQ(Copy.QuickAccess[0], 0x12340001u);
}

// A failed record write leaves the old CRC, so the next save tries again.
EFI_SET_VARIABLE gRealSetVariable;
// Lets the hook stay installed while writes succeed again, so the retry takes the same path as the
// failed attempt.
bool gFailRecordWrites;
// Refuses only the record. A CRC write would still get through, so an unchanged CRC proves that
// the save stopped after the record failed.
EFI_STATUS EFIAPI FailingSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                     UINTN Size, const VOID *Data) {
  if (gFailRecordWrites && std::u16string((char16_t *)Name) == u"CoolConsole") {
    return EFI_OUT_OF_RESOURCES;
  }
  return gRealSetVariable(Name, Guid, Attributes, Size, Data);
}

// The refused write leaves the old record beside the old CRC, which is still a matching pair. The
// second save must notice that memory and storage differ and write again.
TEST_F(SettingsTest, AFailedRecordWriteKeepsTheOldCrcAndIsRetried) {
  ASSERT_EQ(LoadSettings(), EFI_SUCCESS);
  std::vector<uint8_t> OldCrc = Stored(u"CoolConCRC");
  // The real function has to be remembered before the pointer is replaced, because the hook
  // forwards to it.
  gRealSetVariable = gRT->SetVariable;
  gRT->SetVariable = FailingSetVariable;
  gFailRecordWrites = true;
  gSettings->FanBits = 9;
  EXPECT_EQ(SaveSettings(FALSE), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Stored(u"CoolConCRC"), OldCrc);
  gFailRecordWrites = false;
  EXPECT_EQ(SaveSettings(FALSE), EFI_SUCCESS);
  // Put back so that nothing after this point, teardown included, runs through the hook.
  gRT->SetVariable = gRealSetVariable;
  ExpectStoredMatchesMemory();
}

struct ResolutionCase {
  UINTN keep;
  UINT32 width, height;
};

class SettingsResolutionTest : public SettingsTest,
                               public testing::WithParamInterface<ResolutionCase> {};

// The stored record is valid, so the load takes the variable in both rows. With a keep value of 0
// the 1280 by 1024 in it is cleared to 0 by 0; with 1 it stays.
TEST_P(SettingsResolutionTest, TheStoredResolutionStaysOnlyWhenTheEngineSaysSo) {
  SETUP_SETTINGS Record = MarkedRecord(kVariableMark);
  Record.ResolutionWidth = 1280;
  Record.ResolutionHeight = 1024;
  PutRecord(Record);
  engine_.SetValue(SETUP_VALUE_KEEP_RESOLUTION, GetParam().keep);
  ASSERT_EQ(LoadSettings(), EFI_SUCCESS);
  EXPECT_EQ(gSettings->ResolutionWidth, GetParam().width);
  EXPECT_EQ(gSettings->ResolutionHeight, GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Keep, SettingsResolutionTest,
                         testing::Values(ResolutionCase{0, 0, 0}, ResolutionCase{1, 1280, 1024}));

// The kept counts are how many leading entries must arrive in the record; the entries after them
// must be 0.
struct DefaultsCase {
  const char *name;
  UINTN start_in_easy_mode;
  UINT32 flags;
  std::vector<UINT32> favorites;
  size_t favorites_kept;
  std::vector<UINT32> quick_access;  // zero-ended
  size_t quick_access_kept;
};

class SettingsDefaultsTest : public SettingsTest,
                             public testing::WithParamInterface<DefaultsCase> {};

TEST_P(SettingsDefaultsTest, DefaultsComeFromTheEngine) {
  const DefaultsCase &Case = GetParam();
  engine_.SetValue(SETUP_VALUE_START_IN_EASY_MODE, Case.start_in_easy_mode);
  engine_.SetDefaultFavorites(Case.favorites);
  // The engine gets a bare pointer with no length, so the list needs its closing zero. The vector
  // belongs to the test parameter and outlives the load.
  engine_.SetValue(SETUP_VALUE_QUICK_ACCESS_DEFAULTS, (UINTN)Case.quick_access.data());
  ASSERT_EQ(LoadSettings(), EFI_SUCCESS);
  EXPECT_EQ(gSettings->Flags, Case.flags);
  // Runs over the whole array, not just the kept part. The comparison with the kept count also
  // stops the index from running past a shorter source list.
  for (size_t i = 0; i < SETUP_FAVORITE_COUNT; i++)
    EXPECT_EQ(gSettings->Favorites[i], i < Case.favorites_kept ? Case.favorites[i] : 0u) << i;
  for (size_t i = 0; i < SETUP_QUICK_ACCESS_COUNT; i++)
    EXPECT_EQ(gSettings->QuickAccess[i], i < Case.quick_access_kept ? Case.quick_access[i] : 0u) << i;
}

// Counts from base + 1, so Keys(3, 0x00200000) gives 0x00200001 to 0x00200003 and no key is 0.
std::vector<UINT32> Keys(size_t count, UINT32 base) {
  std::vector<UINT32> keys;
  for (size_t i = 0; i < count; i++) keys.push_back(base + (UINT32)i + 1);
  return keys;
}

// ZeroEnded(4) gives 0x00100001 to 0x00100004 and then 0; ZeroEnded(0) is just the closing zero, a
// valid empty list.
std::vector<UINT32> ZeroEnded(size_t count) {
  std::vector<UINT32> ids = Keys(count, 0x00100000);
  ids.push_back(0);
  return ids;
}

// The start value covers no answer (-1), zero and above zero; only zero sets the advanced flag.
// The last two rows fill the lists exactly (64 and 15) and then overfill them (70 and 20) with the
// same number kept.
const DefaultsCase kDefaultsCases[] = {
    {"NoAnswerKeepsFlagsClear", (UINTN)-1, 0, {}, 0, ZeroEnded(0), 0},
    {"ZeroStartsAdvanced", 0, SETUP_SETTINGS_FLAG_ADVANCED, Keys(3, 0x00200000), 3, ZeroEnded(4), 4},
    {"AboveZeroStartsEasy", 2, 0, Keys(64, 0x00200000), 64, ZeroEnded(15), 15},
    {"ListsAreCut", 2, 0, Keys(70, 0x00200000), 64, ZeroEnded(20), 15},
};

INSTANTIATE_TEST_SUITE_P(Engine, SettingsDefaultsTest, testing::ValuesIn(kDefaultsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The 7 shows that the old list is cleared even though the call then fails for want of a key
// array. Without a callback the call ends with a different status.
TEST_F(SettingsTest, DefaultFavoritesNeedACallbackAndAKeyArray) {
  ASSERT_EQ(LoadSettings(), EFI_SUCCESS);
  gSettings->Favorites[0] = 7;
  engine_.SetDefaultFavorites({1, 2, 3}, /*with_array=*/false);
  EXPECT_EQ(LoadDefaultFavorites(), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gSettings->Favorites[0], 0u);
  gHostCallback = nullptr;
  EXPECT_EQ(LoadDefaultFavorites(), EFI_UNSUPPORTED);
}

struct SlotCase {
  const char *name;
  size_t record_size;  // 0: no store
  UINTN slot;
  BOOLEAN write;
  UINTN length;
  bool null_buffer;
  EFI_STATUS expected;
};

class BackupSlotTest : public SettingsTest, public testing::WithParamInterface<SlotCase> {};

// Compares the whole record before and after the call, so a refused access, or one that touches a
// neighbouring slot, shows up as a changed byte.
TEST_P(BackupSlotTest, ChecksItsArgumentsAndTheRecord) {
  const SlotCase &Case = GetParam();
  // The fixture's store has to go first: otherwise it could answer in place of the store of this
  // row, or in the row that wants none.
  store_.Detach();
  host::ProtectedStore Store;
  EFI_HANDLE Handle = nullptr;
  if (Case.record_size != 0) {
    Store.AddRecord(gSetupProtectedRecordGuid, Case.record_size);
    ASSERT_EQ(Store.Install(gBS, &Handle), EFI_SUCCESS);
    for (size_t i = 0; i < Case.record_size; i++)
      (*Store.Record(gSetupProtectedRecordGuid))[i] = (uint8_t)(i * 7);
  }
  std::vector<uint8_t> Before =
      Case.record_size ? *Store.Record(gSetupProtectedRecordGuid) : std::vector<uint8_t>();
  // Longer than the largest length in the table, 1025, and filled with a value that marks both the
  // bytes written to the record and the bytes a read left alone.
  std::vector<uint8_t> Buffer(2048, 0xEE);
  EXPECT_EQ(AccessBackupSlot(Case.slot, Case.write, Case.length,
                             Case.null_buffer ? nullptr : Buffer.data()),
            Case.expected);
  if (Case.record_size == 0) {
    ForgetBackupStore();
    return;
  }
  std::vector<uint8_t> After = *Store.Record(gSetupProtectedRecordGuid);
  // With slots of 1024 bytes, a full write to slot 1 must change bytes 1024 to 2047 and leave 0 to
  // 1023 as they were.
  size_t Start = Case.slot * SETUP_BACKUP_SLOT_SIZE;
  for (size_t i = 0; i < After.size(); i++) {
    bool Written = Case.expected == EFI_SUCCESS && Case.write && i >= Start && i < Start + Case.length;
    EXPECT_EQ(After[i], Written ? 0xEE : Before[i]) << i;
  }
  if (Case.expected == EFI_SUCCESS && !Case.write) {
    for (size_t i = 0; i < Case.length; i++) EXPECT_EQ(Buffer[i], Before[Start + i]) << i;
    // The byte just after the requested length still has its filler, so the read copied no more
    // than asked.
    EXPECT_EQ(Buffer[Case.length], 0xEE);
  }
  // Store is local to this function, so it is detached and forgotten before it goes out of scope.
  Store.Detach();
  ForgetBackupStore();
}

// The refusals sit on the limits: 1025 bytes is one over a slot, slot 1 of a 1024-byte record
// starts at its very end, and 620 bytes would fit in 700 but the slot as a whole does not. Slot 2
// is refused even where 4096 bytes have room for it.
const SlotCase kSlotCases[] = {
    {"ReadSlot1", 2048, 1, FALSE, 620, false, EFI_SUCCESS},
    {"WriteSlot1KeepsSlot0", 2048, 1, TRUE, 1024, false, EFI_SUCCESS},
    {"WriteSlot0KeepsTheRest", 2048, 0, TRUE, 620, false, EFI_SUCCESS},
    {"TooLong", 2048, 1, FALSE, 1025, false, GUI_STATUS_CLIPPED},
    {"NoSuchSlot", 1024, 1, TRUE, 16, false, GUI_STATUS_CLIPPED},
    {"RecordBelowOneSlot", 700, 0, FALSE, 620, false, GUI_STATUS_CLIPPED},
    {"SlotAboveOne", 4096, 2, FALSE, 16, false, EFI_INVALID_PARAMETER},
    {"NullBuffer", 2048, 0, FALSE, 16, true, GUI_STATUS_NULL_OBJECT},
    {"NoStore", 0, 0, FALSE, 16, false, EFI_NOT_FOUND},
};

INSTANTIATE_TEST_SUITE_P(Slots, BackupSlotTest, testing::ValuesIn(kSlotCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The load reports the clipped mirror step, yet the settings in memory and the stored pair are
// complete. A caller must not read this status as a load without settings.
TEST_F(SettingsTest, AMirrorTooSmallForASlotFailsQuietly) {
  store_.Detach();
  host::ProtectedStore Small;
  Small.AddRecord(gSetupProtectedRecordGuid, 700);
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(Small.Install(gBS, &Handle), EFI_SUCCESS);
  ForgetBackupStore();
  EXPECT_EQ(LoadSettings(), GUI_STATUS_CLIPPED);  // the defaults' mirror step
  ExpectStoredMatchesMemory();
  EXPECT_EQ(Small.Writes(), 0u);
  Small.Detach();
  ForgetBackupStore();
}

// One volume list per row: the letters each key gets, in list order.
TEST_F(SettingsTest, DriveLettersStayWithTheirKeys) {
  ASSERT_EQ(LoadSettings(), EFI_SUCCESS);
  // The rows share one record and build on each other: A and B are handed out in the first row and
  // stay reserved in the later ones, even where their key is absent.
  const struct {
    std::vector<UINT32> keys;
    std::string letters;
  } kLists[] = {
      {{0xAAAA, 0xBBBB}, "AB"},
      {{0xBBBB, 0xAAAA}, "BA"},            // list order does not matter
      {{0, 0, 0xAAAA}, "CDA"},             // key 0: letters of their own, stored nowhere
      {{0xCCCC, 0}, "CD"},                 // so the next new key still gets the first free
      {{0xBBBB, 0xBBBB}, "BD"},            // a key seen twice names only the first volume
  };
  for (const auto &List : kLists) {
    // Sized in advance because the letters are written into the buffer by position, one for each
    // key, with no closing zero.
    std::string Got(List.keys.size(), '?');
    AssignDriveLetters(List.keys.data(), List.keys.size(), Got.data());
    EXPECT_EQ(Got, List.letters);
  }
  // Fill every slot, then a 27th distinct volume takes the slot of a key not present.
  std::vector<UINT32> All;
  // A, B and C are held by 0xAAAA, 0xBBBB and 0xCCCC, so 23 more keys use up the remaining
  // letters, D to Z.
  for (UINT32 k = 0; k < 23; k++) All.push_back(0x1000 + k);
  std::string Got(All.size(), '?');
  AssignDriveLetters(All.data(), All.size(), Got.data());
  EXPECT_EQ(Got, "DEFGHIJKLMNOPQRSTUVWXYZ");
  // 0xAAAA keeps its A. No slot is free for 0x9999, and B is the first one whose key is not in
  // this list.
  const UINT32 Late[] = {0xAAAA, 0x9999};
  CHAR8 LateLetters[2];
  AssignDriveLetters(Late, 2, LateLetters);
  EXPECT_EQ(LateLetters[0], 'A');
  EXPECT_EQ(LateLetters[1], 'B');  // 0xBBBB is absent: its slot is released
  // 27 volumes present at once: the last has no letter, none shares one.
  All.insert(All.begin(), {0xAAAA, 0x9999, 0xCCCC, 0x7777});
  std::string Many(All.size(), '?');
  AssignDriveLetters(All.data(), All.size(), Many.data());
  // The volume without a letter gets a zero character, which has to be appended explicitly because
  // the literal "ABC" would drop it.
  EXPECT_EQ(Many.substr(0, 4), std::string("ABC") + '\0');
  // The slots are part of the stored record.
  EXPECT_EQ(SaveSettings(FALSE), EFI_SUCCESS);
  ASSERT_EQ(LoadSettings(), EFI_SUCCESS);
  AssignDriveLetters(Late, 2, LateLetters);
  EXPECT_EQ(LateLetters[1], 'B');
}

}  // namespace
}  // namespace setup_gui_test
