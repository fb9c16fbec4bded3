// ZIP entries out of archives that Python's zipfile makes at test time: stored and deflated
// entries, an entry the engine refuses, a corrupt entry, folders, empty and cut archives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/machine.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "toolkit/host_services.h"
#include "toolkit/zip_entry.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

std::set<UINTN> gRefusedSizes;

UINTN EFIAPI RefusingGetValue(UINTN ValueId, ...) {
  if (ValueId != SETUP_VALUE_ZIP_ENTRY_REFUSED) return 0;
  VA_LIST Args;
  VA_START(Args, ValueId);
  UINTN Size = VA_ARG(Args, UINTN);
  VA_END(Args);
  return gRefusedSizes.count(Size);
}

// Entries as (name, text, deflated); Python writes the archive and the test reads it back.
std::vector<uint8_t> MakeZip(const std::vector<std::tuple<std::string, std::string, bool>> &entries) {
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
  for (const auto &[name, text, deflated] : entries) {
    script += "z.writestr(" + std::string("'") + name + "', '" + text + "', zipfile." +
              (deflated ? "ZIP_DEFLATED" : "ZIP_STORED") + ")\n";
  }
  script += "z.close()\n";
  char dir[] = "/tmp/zip_entry_testXXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::string py = std::string(dir) + "/make.py", zip = std::string(dir) + "/a.zip";
  std::ofstream(py) << script;
  EXPECT_EQ(std::system(("python3 " + py + " " + zip).c_str()), 0);
  std::ifstream in(zip, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(py.c_str());
  std::remove(zip.c_str());
  rmdir(dir);
  return bytes;
}

class ZipEntryTest : public testing::Test {
 protected:
  void SetUp() override {
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
    services_.HostGetValue = RefusingGetValue;
    gHostServices = &services_;
    gRefusedSizes.clear();
  }
  void TearDown() override {
    gHostServices = nullptr;
    boot_.reset();
  }
  // The extracted text, or "<status>".
  static std::string Extract(const std::vector<uint8_t> &zip) {
    VOID *Data = nullptr;
    UINTN Size = 0;
    EFI_STATUS Status = ExtractZipEntry(zip.data(), zip.size(), &Data, &Size);
    if (Status != EFI_SUCCESS) return "<" + std::to_string(Status & 0xFF) + ">";
    std::string Text((const char *)Data, Size);
    FreePool(Data);
    return Text;
  }
  static std::string Code(EFI_STATUS Status) { return "<" + std::to_string(Status & 0xFF) + ">"; }

  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  SETUP_HOST_SERVICES services_{};
};

TEST_F(ZipEntryTest, TheFirstAcceptableEntryComesOut) {
  const std::string Long(5000, 'z');
  auto Zip = MakeZip({{"dir/", "", false}, {"small.bin", "12345", false}, {"image.bin", Long, true},
                      {"third.bin", "third", true}});
  EXPECT_EQ(Extract(Zip), "12345");  // the folder is skipped, the stored entry taken
  gRefusedSizes = {5};
  EXPECT_EQ(Extract(Zip), Long);     // the engine refuses the first file: the deflated second
  UINTN Size = 0;
  EXPECT_EQ(ExtractZipEntry(Zip.data(), Zip.size(), nullptr, &Size), EFI_SUCCESS);
  EXPECT_EQ(Size, Long.size());      // without Data only the size
  gRefusedSizes = {5, 5000, 5};
  EXPECT_EQ(Extract(MakeZip({{"a", "12345", true}})), Code(EFI_NOT_FOUND));
}

TEST_F(ZipEntryTest, ACorruptEntryIsDeniedAndTheWalkGoesOn) {
  const std::string Text(2000, 'q');
  auto Zip = MakeZip({{"bad.bin", Text, true}, {"good.bin", "good", false}});
  // The first entry's data follows its 30-byte local header and 7-byte name.
  ASSERT_GT(Zip.size(), 60u);
  for (size_t i = 37; i < 45; i++) Zip[i] ^= 0x5A;
  EXPECT_EQ(Extract(Zip), "good");
  gRefusedSizes = {4};
  EXPECT_EQ(Extract(Zip), Code(EFI_ACCESS_DENIED));
  // Stored data with one byte changed fails its CRC.
  auto Stored = MakeZip({{"s.bin", "stored text", false}});
  Stored[30 + 5 + 3] ^= 1;
  EXPECT_EQ(Extract(Stored), Code(EFI_ACCESS_DENIED));
}

TEST_F(ZipEntryTest, ArchivesThatAreNotWhole) {
  auto Zip = MakeZip({{"a.bin", "some text for the entry", true}});
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    EFI_STATUS status;
  } kCases[] = {
      {"empty archive", MakeZip({}), EFI_VOLUME_CORRUPTED},
      {"only folders", MakeZip({{"d/", "", false}}), EFI_NOT_FOUND},
      {"cut in half", {Zip.begin(), Zip.begin() + Zip.size() / 2}, EFI_VOLUME_CORRUPTED},
      {"without its end record", {Zip.begin(), Zip.end() - 22}, EFI_VOLUME_CORRUPTED},
      {"not an archive", std::vector<uint8_t>(100, 0x50), EFI_VOLUME_CORRUPTED},
  };
  for (const auto &Case : kCases) EXPECT_EQ(Extract(Case.bytes), Code(Case.status)) << Case.name;
  EXPECT_EQ(ExtractZipEntry(nullptr, 10, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ExtractZipEntry(Zip.data(), 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace setup_gui_test
