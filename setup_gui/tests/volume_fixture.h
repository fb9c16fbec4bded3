// The machine's volumes for the file services' tests: disk partitions and USB sticks whose
// stores outlive boots, the engine's volume list over them, a settings record for the drive
// keys, and a store whose power can be cut.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "front_end/gui_state.h"
#include "front_end/settings.h"
#include "host/boot.h"
#include "host/console/file_volume.h"
#include "host/machine.h"
#include "host/standins/volume_browser.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "toolkit/drive_files.h"

namespace setup_gui_test {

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

class VolumeFixture : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&settings_, 0, sizeof(settings_));
    gSettings = &settings_;
  }
  void TearDown() override {
    gSettings = nullptr;  // the fixture's own record, not the pool's
    ResetGuiState();
    Shutdown();
  }

  // A disk partition (MBR when mbr_signature is set, else GPT) or a USB stick.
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

  // Boots with the volumes in Order (default: as added), each allowed changes_left changes.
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
  // Puts a file straight onto a volume's store, making its folders.
  void Put(size_t volume, const host::VolumePath &dir, const std::string &name, const std::string &bytes) {
    host::VolumeStore &Store = *specs_[volume].store;
    host::VolumePath At;
    for (const auto &Part : dir) {
      host::VolumeEntry Entry;
      host::VolumePath Next = At;
      Next.push_back(Part);
      if (!Store.Stat(Next, &Entry)) {
        ASSERT_TRUE(Store.CreateDirectory(At, Part));
      }
      At = Next;
    }
    ASSERT_TRUE(Store.CreateFile(At, name));
    At.push_back(name);
    ASSERT_TRUE(Store.Write(At, 0, bytes.data(), bytes.size()));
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

}  // namespace setup_gui_test
