// Files by drive letter on the machine's volumes: letters from the drive keys (MBR pairs,
// GPT, USB sticks, through a reboot), the path forms, whole-file reads and writes, media
// that refuse (read-only, full, pulled) and a power cut at every step of a write.
#include "volume_fixture.h"

namespace setup_gui_test {
namespace {

using DriveFilesTest = VolumeFixture;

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
