// Files by drive letter on the machine's volumes: letters from the drive keys (MBR pairs,
// GPT, USB sticks, through a reboot), the path forms, whole-file reads and writes, media
// that refuse (read-only, full, pulled) and a power cut at every step of a write.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "front_end/settings.h"
#include "host/boot.h"
#include "host/console/file_volume.h"
#include "host/machine.h"
#include "host/standins/volume_browser.h"
#include "library/memory_allocation.h"
#include "toolkit/drive_files.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// A store whose power fails after a number of changes: from then on every call fails and
// nothing more reaches the medium, as when the machine goes off mid-write.
class PowerCutStore : public host::VolumeStore {
 public:
  PowerCutStore(host::VolumeStore *inner, long changes_left) : inner_(inner), left_(changes_left) {}
  bool Stat(const host::VolumePath &p, host::VolumeEntry *e) override { return on() && inner_->Stat(p, e); }
  bool List(const host::VolumePath &d, std::vector<host::VolumeEntry> *e) override { return on() && inner_->List(d, e); }
  bool CreateFile(const host::VolumePath &d, const std::string &n) override { return change() && inner_->CreateFile(d, n); }
  bool CreateDirectory(const host::VolumePath &d, const std::string &n) override { return change() && inner_->CreateDirectory(d, n); }
  bool Remove(const host::VolumePath &p) override { return change() && inner_->Remove(p); }
  bool Read(const host::VolumePath &p, uint64_t o, void *b, size_t l, size_t *d) override { return on() && inner_->Read(p, o, b, l, d); }
  bool Write(const host::VolumePath &p, uint64_t o, const void *b, size_t l) override {
    if (!on()) return false;
    if (left_ == 0 && l > 1) {  // the cut lands inside this write: half of it is on the medium
      inner_->Write(p, o, b, l / 2);
      left_ = -1;
      return false;
    }
    return change() && inner_->Write(p, o, b, l);
  }
  bool Resize(const host::VolumePath &p, uint64_t s) override { return change() && inner_->Resize(p, s); }
  bool Rename(const host::VolumePath &f, const host::VolumePath &d, const std::string &n) override { return change() && inner_->Rename(f, d, n); }
  bool SetAttributes(const host::VolumePath &p, uint64_t a) override { return change() && inner_->SetAttributes(p, a); }
  bool SetTimes(const host::VolumePath &p, const EFI_TIME *c, const EFI_TIME *a, const EFI_TIME *m) override {
    return change() && inner_->SetTimes(p, c, a, m);
  }
  bool Cut() const { return left_ < 0; }

 private:
  bool on() const { return left_ >= 0; }
  bool change() {
    if (left_ == 0) left_ = -1;
    if (left_ < 0) return false;
    if (left_ > 0 && left_ != kNever) left_--;
    return true;
  }
  host::VolumeStore *inner_;
  long left_;

 public:
  static constexpr long kNever = 1L << 40;
};

struct VolumeSpec {
  host::VolumeConfig config;
  std::shared_ptr<host::VolumeStore> store;  // kept across boots
};

class DriveFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&settings_, 0, sizeof(settings_));
    gSettings = &settings_;
  }
  void TearDown() override {
    Shutdown();
    gSettings = nullptr;
  }

  // A disk partition (MBR when Signature32 is set, else GPT) or a USB stick.
  VolumeSpec &AddVolume(uint8_t pci_device, bool usb = false, uint32_t mbr_signature = 0,
                        uint32_t partition = 1) {
    VolumeSpec spec;
    spec.config.pci = {{pci_device, 0}};
    if (usb) spec.config.usb = {{pci_device, 0}};
    spec.config.partition_number = partition;
    spec.config.signature[0] = pci_device;  // distinct GPT signatures
    if (mbr_signature != 0) {
      spec.config.gpt = false;
      std::memset(spec.config.signature, 0, sizeof(spec.config.signature));
      std::memcpy(spec.config.signature, &mbr_signature, 4);
    }
    spec.store = std::shared_ptr<host::VolumeStore>(host::MakeMemoryStore().release());
    specs_.push_back(spec);
    return specs_.back();
  }

  // Boots with the volumes in Order (default: as added); Cuts[i] limits volume i's changes.
  void Boot(std::vector<size_t> order = {}, long changes_left = PowerCutStore::kNever) {
    Shutdown();
    if (order.empty())
      for (size_t i = 0; i < specs_.size(); i++) order.push_back(i);
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
    for (size_t i : order) {
      auto store = std::make_unique<PowerCutStore>(specs_[i].store.get(), changes_left);
      cut_stores_.push_back(store.get());
      volumes_.push_back(std::make_unique<host::FileVolume>(std::move(store), specs_[i].config));
      EFI_HANDLE handle = nullptr;
      ASSERT_EQ(volumes_.back()->Install(boot_->BootServices(), &handle), EFI_SUCCESS);
    }
    browser_ = std::make_unique<host::VolumeBrowser>();
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(browser_->Install(boot_->BootServices(), &handle), EFI_SUCCESS);
  }
  void Shutdown() {
    if (browser_) {
      EXPECT_EQ(browser_->LiveNodes(), 0u);
      browser_->Detach();
    }
    browser_.reset();
    for (auto &v : volumes_) EXPECT_EQ(v->OpenFiles(), 0u);
    for (auto &v : volumes_) v->Detach();
    volumes_.clear();
    cut_stores_.clear();
    boot_.reset();
  }

  std::string Letters() {
    CHAR16 Buffer[26];
    UINTN Count = GetDriveLetters(Buffer);
    std::string Out;
    for (UINTN i = 0; i < Count; i++) Out.push_back((char)Buffer[i]);
    return Out;
  }
  static std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }
  EFI_STATUS Write(const std::u16string &path, const std::string &text) {
    return WriteFileByPath((const CHAR16 *)path.c_str(), text.data(), text.size());
  }
  // The file's text, or "<status>" when it cannot be read.
  std::string Read(const std::u16string &path) {
    VOID *Buffer = nullptr;
    UINTN Size = 0;
    EFI_STATUS Status = ReadFileByPath((const CHAR16 *)path.c_str(), &Buffer, &Size);
    if (EFI_ERROR(Status)) return "<" + std::to_string(Status & 0xFF) + ">";
    std::string Text((const char *)Buffer, Size);
    FreePool(Buffer);
    return Text;
  }

  SETUP_SETTINGS settings_;
  host::Machine machine_;
  std::vector<VolumeSpec> specs_;
  std::unique_ptr<host::Boot> boot_;
  std::vector<std::unique_ptr<host::FileVolume>> volumes_;
  std::vector<PowerCutStore *> cut_stores_;
  std::unique_ptr<host::VolumeBrowser> browser_;
};

TEST_F(DriveFilesTest, LettersStayWithTheirVolumesThroughAReboot) {
  AddVolume(0x10, false, 0xC0FFEE00, 1);  // two partitions of one MBR disk
  AddVolume(0x11, false, 0xC0FFEE00, 2);
  AddVolume(0x12);                        // GPT
  AddVolume(0x13, true);                  // USB stick
  Boot();
  EXPECT_EQ(Letters(), "ABCD");
  ASSERT_EQ(Write(u"B:\\second.txt", "on partition 2"), EFI_SUCCESS);
  ASSERT_EQ(Write(u"D:\\stick.txt", "on the stick"), EFI_SUCCESS);
  // Another boot finds the volumes in another order: the letters stay.
  Boot({3, 1, 2, 0});
  EXPECT_EQ(Letters(), "DBCA");
  EXPECT_EQ(Read(u"B:\\second.txt"), "on partition 2");
  EXPECT_EQ(Read(u"D:\\stick.txt"), "on the stick");
  // Without the first disk its letter is not given to the others.
  Boot({3, 2});
  EXPECT_EQ(Letters(), "DC");
  EXPECT_EQ(Read(u"A:\\second.txt"), "<" + std::to_string(EFI_NOT_FOUND & 0xFF) + ">");
}

TEST_F(DriveFilesTest, PathForms) {
  AddVolume(0x10);
  AddVolume(0x11, true);
  Boot();
  ASSERT_EQ(Write(u"B:\\dir.txt", "x"), EFI_SUCCESS);
  ASSERT_EQ(Write(u"B:\\Name.TXT", "stick file"), EFI_SUCCESS);
  const struct {
    const char16_t *path;
    EFI_STATUS status;
  } kPaths[] = {
      {u"B:\\Name.TXT", EFI_SUCCESS},
      {u"b:\\name.txt", EFI_SUCCESS},   // either case of letter and name
      {u"B:Name.TXT", EFI_SUCCESS},     // relative to the root
      {u"1:\\Name.TXT", EFI_LOAD_ERROR},
      {u"B\\Name.TXT", EFI_LOAD_ERROR},
      {u"", EFI_LOAD_ERROR},
      {u"Q:\\Name.TXT", EFI_NOT_FOUND},
      {u"A:\\Name.TXT", EFI_NOT_FOUND},  // the other volume
      {u"Drive 00000000\nName.TXT", EFI_NOT_FOUND},
  };
  for (const auto &Case : kPaths) {
    UINTN Size = 0;
    EXPECT_EQ(ReadFileByPath((const CHAR16 *)Case.path, nullptr, &Size), Case.status)
        << std::string(Case.path, Case.path + std::char_traits<char16_t>::length(Case.path));
    if (Case.status == EFI_SUCCESS) {
      EXPECT_EQ(Size, 10u);  // with Buffer NULL only the size
    }
  }
  // The volume's generated name, a line feed and the path.
  DRIVE_VOLUME_LIST List;
  ASSERT_EQ(List.Load(), EFI_SUCCESS);
  ASSERT_EQ(List.Count, 2u);
  std::u16string Named((const char16_t *)List.First->Next->GeneratedName);
  EXPECT_EQ(Named.substr(0, 6), u"Drive ");
  EXPECT_EQ(Read(Named + u"\n\\name.txt"), "stick file");
  // Too long a path is refused before any volume is asked.
  std::u16string Long = u"B:\\" + std::u16string(GUI_DRIVE_PATH_MAX, u'a');
  EXPECT_EQ(Write(Long, "x"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteFileByPath(u"B:\\x", "x", 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteFileByPath(u"B:\\x", nullptr, 1), EFI_INVALID_PARAMETER);
}

TEST_F(DriveFilesTest, AShorterWriteReplacesTheWholeFile) {
  AddVolume(0x10);
  Boot();
  ASSERT_EQ(Write(u"A:\\fan.cfg", "twenty bytes of data"), EFI_SUCCESS);
  ASSERT_EQ(Write(u"A:\\fan.cfg", "ten bytes!"), EFI_SUCCESS);
  EXPECT_EQ(Read(u"A:\\fan.cfg"), "ten bytes!");
  std::vector<host::VolumeEntry> Entries;
  ASSERT_TRUE(specs_[0].store->List({}, &Entries));
  ASSERT_EQ(Entries.size(), 1u);  // no side files left behind
  EXPECT_EQ(Entries[0].name, "fan.cfg");
  EXPECT_EQ(DeleteFileByPath(u"A:\\FAN.CFG"), EFI_SUCCESS);
  EXPECT_EQ(Read(u"A:\\fan.cfg"), "<" + std::to_string(EFI_NOT_FOUND & 0xFF) + ">");
}

TEST_F(DriveFilesTest, MediaThatRefuseKeepTheOldFile) {
  VolumeSpec &Small = AddVolume(0x10, true);
  Small.config.capacity_bytes = 3 * 4096;
  Boot();
  ASSERT_EQ(Write(u"A:\\keep.bin", std::string(4096, 'o')), EFI_SUCCESS);
  ASSERT_EQ(Write(u"A:\\other.bin", "x"), EFI_SUCCESS);
  // Old and new copies do not both fit.
  EXPECT_EQ(Write(u"A:\\keep.bin", std::string(8192, 'n')), EFI_VOLUME_FULL);
  EXPECT_EQ(Read(u"A:\\keep.bin"), std::string(4096, 'o'));
  volumes_[0]->SetReadOnly(true);
  EXPECT_EQ(Write(u"A:\\keep.bin", "new"), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Read(u"A:\\keep.bin"), std::string(4096, 'o'));
  volumes_[0]->SetReadOnly(false);
  volumes_[0]->SetMediaPresent(false);  // pulled: the volume has no file system now
  EXPECT_EQ(Write(u"A:\\keep.bin", "new"), EFI_NOT_FOUND);
  volumes_[0]->SetMediaPresent(true);
  EXPECT_EQ(Read(u"A:\\keep.bin"), std::string(4096, 'o'));
}

// The power goes after 0, 1, 2, ... changes of the medium, until a write gets through:
// after each cut the next boot reads the old file or the new one, never anything else, and
// the next write still works.
TEST_F(DriveFilesTest, APowerCutLeavesTheOldOrTheNewFile) {
  AddVolume(0x10, true);
  for (const bool Existing : {true, false}) {
    SCOPED_TRACE(Existing ? "over an old file" : "a new file");
    const std::string Old = Existing ? std::string(300, 'o') : "<" + std::to_string(EFI_NOT_FOUND & 0xFF) + ">";
    bool Done = false;
    long Changes = 0;
    for (; !Done && Changes < 100; Changes++) {
      Boot();
      DeleteFileByPath(u"A:\\spd.bin");
      if (Existing) {
        ASSERT_EQ(Write(u"A:\\spd.bin", std::string(300, 'o')), EFI_SUCCESS);
      }
      Boot({}, Changes);
      Done = Write(u"A:\\spd.bin", "new profile") == EFI_SUCCESS;
      Boot();
      std::string After = Read(u"A:\\spd.bin");
      EXPECT_TRUE(After == Old || After == "new profile") << Changes << ": " << After;
      ASSERT_EQ(Write(u"A:\\spd.bin", "again"), EFI_SUCCESS) << Changes;
      EXPECT_EQ(Read(u"A:\\spd.bin"), "again");
    }
    EXPECT_TRUE(Done);
    EXPECT_GE(Changes, 4);  // the cut came at every step of a write of several
  }
}

}  // namespace
}  // namespace setup_gui_test
