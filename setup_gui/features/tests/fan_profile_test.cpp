// Fan profiles in files on the machine's volumes and in the protected store: the save and
// load flows with their messages, the file faults, a declined overwrite, a save over a
// longer file, and a profile of another board refused before anything is written.
#include <cstring>

#include "feature_volume_fixture.h"
#include "features/fan_curve.h"
#include "features/fan_profile.h"
#include "front_end/settings.h"
#include "host/standins/protected_store.h"
#include "library/crc32.h"
#include "own_strings_fixture.h"
#include "setup_gui/gui_status.h"

namespace setup_gui_test {
namespace {

constexpr size_t kVariableSize = 619;

// The fan control's variable access: the browser's copy of the sensor variable.
struct VariableFan {
  static inline std::vector<uint8_t> variable;
  static inline int writes = 0;
  static EFI_STATUS EFIAPI Access(BOOLEAN write, UINTN *size, UINT8 *buffer) {
    if (*size > variable.size()) *size = variable.size();
    if (write) {
      writes++;
      std::memcpy(variable.data(), buffer, *size);
    } else {
      std::memcpy(buffer, variable.data(), *size);
    }
    return EFI_SUCCESS;
  }
  static inline FAN_CONTROL_PROTOCOL table = {nullptr, nullptr, nullptr, nullptr, Access};
};

std::vector<uint8_t> BoardVariable(const char *tag, uint8_t fill) {
  std::vector<uint8_t> v(kVariableSize, fill);
  std::memcpy(v.data(), tag, 8);
  v[8] = kVariableSize & 0xFF, v[9] = kVariableSize >> 8;
  return v;
}

std::string ProfileFile(const std::vector<uint8_t> &data) {
  std::string f = "KWD ";
  UINT32 crc = CalculateCrc32(data.data(), data.size());
  f.append((const char *)&crc, 4);
  f.append(data.begin(), data.end());
  return f;
}

class FanProfileTest : public FeatureVolumeFixture {
 protected:
  void SetUp() override {
    FeatureVolumeFixture::SetUp();
    VariableFan::variable = BoardVariable("VTSENSOR", 0x11);
    VariableFan::writes = 0;
    gFanControl = &VariableFan::table;
  }
  void TearDown() override {
    gFanControl = nullptr;
    ForgetBackupStore();
    FeatureVolumeFixture::TearDown();
  }
  EFI_STATUS Run(bool save, INT32 choice, const std::u16string &path = u"") {
    FeatureScript::choices = {choice};
    if (choice == 1) FeatureScript::paths = {path};
    return SaveLoadFanProfile(save);
  }
  const ShownMessage &Last() { return FeatureScript::shown.back(); }
};

TEST_F(FanProfileTest, SavedFileLoadsBack) {
  ASSERT_EQ(Run(true, 1, u"A:\\fans.kwd"), EFI_SUCCESS);
  EXPECT_EQ(Last().text, 0xF8027u);
  EXPECT_EQ(Last().flags, FEATURE_MB_INFO_OK);
  EXPECT_EQ(FeatureScript::choice_selected.back(), 2);  // "Exit" preselected
  std::string file = Read(u"A:\\fans.kwd");
  ASSERT_EQ(file.size(), 8 + kVariableSize);
  EXPECT_EQ(file, ProfileFile(VariableFan::variable));
  // Change the variable, load the file: the saved bytes come back.
  std::vector<uint8_t> saved = VariableFan::variable;
  VariableFan::variable = BoardVariable("VTSENSOR", 0x77);
  int loaded = 0;
  static int *counter;
  counter = &loaded;
  gFanProfileLoaded = [] { (*counter)++; };
  ASSERT_EQ(Run(false, 1, u"A:\\fans.kwd"), EFI_SUCCESS);
  gFanProfileLoaded = nullptr;
  EXPECT_EQ(VariableFan::variable, saved);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(Last().text, 0xF8029u);
  // The corrected wording of the results, as the own string package has it.
  host::SetupEngine english;
  ASSERT_EQ(UseEnglishOwnStrings(english), EFI_SUCCESS);
  CHAR16 text[128];
  FeatureText(0xF8029, text, 128);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"Successfully loaded.");
  FeatureText(0xF8027, text, 128);
  EXPECT_NE(std::u16string((const char16_t *)text).find(u"successfully"), std::u16string::npos);
  ReleaseOwnStrings();
}

TEST_F(FanProfileTest, FaultyFilesAreRefusedBeforeAnythingIsWritten) {
  std::vector<uint8_t> good = VariableFan::variable;
  good[100] = 0x42;
  std::string valid = ProfileFile(good);
  std::string bad_crc = valid;
  bad_crc[200] ^= 1;
  std::string other_tag = ProfileFile(BoardVariable("OTHERBRD", 0x11));
  std::vector<uint8_t> other_size_var = good;
  other_size_var[8] = 0x10;
  std::string other_size = ProfileFile(other_size_var);
  std::vector<uint8_t> shorter(good.begin(), good.begin() + 300);
  std::string short_data = ProfileFile(shorter);
  std::string oversize = ProfileFile(std::vector<uint8_t>(1025, 0x11));
  const struct {
    const char *name;
    std::string bytes;
    EFI_STATUS status;
  } kFiles[] = {
      {"magic", "KWD!" + valid.substr(4), FAN_PROFILE_BAD_MAGIC},
      {"crc", bad_crc, EFI_CRC_ERROR},
      {"tag", other_tag, FAN_PROFILE_TAG_DIFFERS},
      {"size word", other_size, FAN_PROFILE_SIZE_DIFFERS},
      {"shorter than the variable", short_data, FAN_PROFILE_SIZE_DIFFERS},
      {"under 8 bytes", "KWD", FAN_PROFILE_BAD_MAGIC},
      {"header only", ProfileFile({}), FAN_PROFILE_SIZE_DIFFERS},
      {"oversize", oversize, EFI_BAD_BUFFER_SIZE},
  };
  for (const auto &f : kFiles) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(Run(false, 1, PutFile(std::string("p_") + f.name, f.bytes)), f.status);
    EXPECT_EQ(Last().text, 0xF802Au);
    EXPECT_TRUE(Last().with_status);
    EXPECT_EQ(Last().status, f.status);
    EXPECT_EQ(Last().flags, FEATURE_MB_ERROR_OK);
    EXPECT_EQ(VariableFan::writes, 0);
  }
  // A missing file reports the file services' status.
  EXPECT_EQ(Run(false, 1, u"A:\\none"), EFI_NOT_FOUND);
}

TEST_F(FanProfileTest, DeclinedOverwriteAndLongerOldFile) {
  Put(0, {}, "old.kwd", std::string(4000, 'x'));
  FeatureScript::answers = {FEATURE_ANSWER_CANCEL};
  EXPECT_EQ(Run(true, 1, u"A:\\old.kwd"), EFI_ABORTED);
  ASSERT_EQ(FeatureScript::shown.size(), 1u);  // only the question
  EXPECT_EQ(Last().text, 0xF8036u);
  EXPECT_EQ(Last().flags, FEATURE_MB_ASK_OK_CANCEL);
  EXPECT_EQ(Read(u"A:\\old.kwd"), std::string(4000, 'x'));
  // Saved over the longer file, the file is exactly the profile and loads.
  ASSERT_EQ(Run(true, 1, u"A:\\old.kwd"), EFI_SUCCESS);
  EXPECT_EQ(Read(u"A:\\old.kwd").size(), 8 + kVariableSize);
  EXPECT_EQ(Run(false, 1, u"A:\\old.kwd"), EFI_SUCCESS);
  // "Exit", a cancelled list and a left file dialog show nothing.
  FeatureScript::shown.clear();
  EXPECT_EQ(Run(true, 2), EFI_ABORTED);
  EXPECT_EQ(Run(false, -1), EFI_ABORTED);
  EXPECT_EQ(Run(false, 1, u""), EFI_ABORTED);
  EXPECT_TRUE(FeatureScript::shown.empty());
}

TEST_F(FanProfileTest, ProtectedStoreSlot) {
  host::ProtectedStore store;
  store.AddRecord(gSetupProtectedRecordGuid, 2048);
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(store.Install(boot_->BootServices(), &handle), EFI_SUCCESS);
  (*store.Record(gSetupProtectedRecordGuid))[0] = 0x5A;  // the settings slot
  ASSERT_EQ(Run(true, 0), EFI_SUCCESS);
  std::vector<uint8_t> &record = *store.Record(gSetupProtectedRecordGuid);
  EXPECT_EQ(record[0], 0x5A);
  EXPECT_TRUE(std::equal(VariableFan::variable.begin(), VariableFan::variable.end(), record.begin() + 1024));
  std::vector<uint8_t> saved = VariableFan::variable;
  VariableFan::variable = BoardVariable("VTSENSOR", 0x33);
  ASSERT_EQ(Run(false, 0), EFI_SUCCESS);
  EXPECT_EQ(VariableFan::variable, saved);
  // A variable whose size word is beyond the slot is not saved.
  VariableFan::variable[8] = 0x01, VariableFan::variable[9] = 0x08;
  size_t writes = store.Writes();
  EXPECT_EQ(Run(true, 0), GUI_STATUS_CLIPPED);
  EXPECT_EQ(Last().text, 0xF8028u);
  EXPECT_EQ(store.Writes(), writes);
  store.Detach();
  // A record too small for the slot.
  ForgetBackupStore();
  host::ProtectedStore small;
  small.AddRecord(gSetupProtectedRecordGuid, 1500);
  EFI_HANDLE small_handle = nullptr;
  ASSERT_EQ(small.Install(boot_->BootServices(), &small_handle), EFI_SUCCESS);
  VariableFan::variable = saved;
  EXPECT_EQ(Run(true, 0), GUI_STATUS_CLIPPED);
  small.Detach();
}

}  // namespace
}  // namespace setup_gui_test
