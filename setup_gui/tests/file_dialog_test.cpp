// The file dialog, the embedded browser and the file search over the machine's volumes: a
// disk partition, a USB stick, a host folder, a read-only and a full volume and a pulled
// medium, listed by the engine's volume browser stand-in.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs_fixture.h"
#include "front_end/settings.h"
#include "host/console/file_volume.h"
#include "host/standins/volume_browser.h"
#include "toolkit/file_dialog.h"
#include "toolkit/drive_files.h"
#include "toolkit/list_box.h"
#include "library/memory_allocation.h"
#include <algorithm>
#include <unistd.h>

namespace setup_gui_test {
namespace {

std::u16string Str(const CHAR16 *Text) { return std::u16string((const char16_t *)Text); }

class FileDialogTest : public DialogsFixture {
 protected:
  void SetUp() override {
    DialogsFixture::SetUp();
    std::memset(&settings_, 0, sizeof(settings_));
    gSettings = &settings_;
  }
  void TearDown() override {
    if (browser_) {
      EXPECT_EQ(browser_->LiveNodes(), 0u);  // every listing went back
      browser_->Detach();
    }
    for (auto &v : volumes_) EXPECT_EQ(v->OpenFiles(), 0u);
    for (auto &v : volumes_) v->Detach();
    gSettings = nullptr;
    DialogsFixture::TearDown();
  }
  host::VolumeStore &AddVolume(uint8_t pci, bool usb = false, std::unique_ptr<host::VolumeStore> store = nullptr,
                               uint64_t capacity = 64ull << 20) {
    host::VolumeConfig config;
    config.pci = {{pci, 0}};
    if (usb) config.usb = {{pci, 0}};
    config.signature[0] = pci;
    config.capacity_bytes = capacity;
    if (!store) store = host::MakeMemoryStore();
    host::VolumeStore *raw = store.get();
    volumes_.push_back(std::make_unique<host::FileVolume>(std::move(store), config));
    return *raw;
  }
  void Install() {
    for (auto &v : volumes_) {
      EFI_HANDLE handle = nullptr;
      ASSERT_EQ(v->Install(boot_->BootServices(), &handle), EFI_SUCCESS);
    }
    browser_ = std::make_unique<host::VolumeBrowser>();
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(browser_->Install(boot_->BootServices(), &handle), EFI_SUCCESS);
  }
  static void Put(host::VolumeStore &store, const host::VolumePath &dir, const std::string &name,
                  const std::string &bytes = "x") {
    host::VolumePath at;
    for (const auto &part : dir) {
      host::VolumeEntry entry;
      host::VolumePath next = at;
      next.push_back(part);
      if (!store.Stat(next, &entry)) {
        ASSERT_TRUE(store.CreateDirectory(at, part));
      }
      at = next;
    }
    ASSERT_TRUE(store.CreateFile(at, name));
    at.push_back(name);
    ASSERT_TRUE(store.Write(at, 0, bytes.data(), bytes.size()));
  }
  static GUI_WINDOW *Dialog() { return FindDescendant(gRootWindow, GUI_FILE_DIALOG_ID); }
  static std::vector<std::u16string> Items(GUI_WINDOW *w, UINT32 id) {
    std::vector<std::u16string> out;
    GUI_WINDOW *list = FindChild(w, id);
    if (list == nullptr) return out;
    for (INT32 i = 0; i < ListBoxDataOf(list)->Count; i++) {
      CHAR16 text[GUI_FILE_RESULT_CHARS];
      ListItemText(list, i, text, GUI_FILE_RESULT_CHARS);
      out.push_back(Str(text));
    }
    return out;
  }
  static INT32 IndexOf(GUI_WINDOW *w, UINT32 id, const std::u16string &item) {
    auto items = Items(w, id);
    for (size_t i = 0; i < items.size(); i++)
      if (items[i] == item) return (INT32)i;
    return -1;
  }
  // What a user's choice of an item tells the browser.
  static void Choose(GUI_WINDOW *w, UINT32 id, const std::u16string &item) {
    const INT32 index = IndexOf(w, id, item);
    ASSERT_GE(index, 0) << std::string(item.begin(), item.end());
    GUI_MESSAGE m = {w, GUI_MSG_LIST_SEL_CHANGED, id, (UINT64)index, 1, 0, 0, GUI_RESULT_NOT_HANDLED};
    DispatchMessage(&m);
  }
  static std::u16string FolderPath(GUI_WINDOW *w) { return Str(FileBrowserDataOf(w)->FolderPath); }

  SETUP_SETTINGS settings_;
  std::vector<std::unique_ptr<host::FileVolume>> volumes_;
  std::unique_ptr<host::VolumeBrowser> browser_;
};

TEST_F(FileDialogTest, FoldersOpenAndTheParentEntryGoesUp) {
  host::VolumeStore &disk = AddVolume(0x17);
  Put(disk, {}, "ROOT.TXT");
  Put(disk, {"A", "B"}, "DEEP.BIN");
  Put(disk, {"A"}, "MID.TXT");
  Install();
  CHAR16 path[64] = {};
  Probe([&] {
    GUI_WINDOW *d = Dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(FolderPath(d), u"\\");
    EXPECT_EQ(Items(d, GUI_FILE_FOLDER_LIST_ID), std::vector<std::u16string>{u"A"});  // no parent at the root
    EXPECT_EQ(Items(d, GUI_FILE_LIST_ID), std::vector<std::u16string>{u"ROOT.TXT"});
    Choose(d, GUI_FILE_FOLDER_LIST_ID, u"A");
    EXPECT_EQ(FolderPath(d), u"\\A");
    EXPECT_EQ(Items(d, GUI_FILE_FOLDER_LIST_ID), (std::vector<std::u16string>{u"..", u"B"}));  // "." is left out
    Choose(d, GUI_FILE_FOLDER_LIST_ID, u"B");
    EXPECT_EQ(FolderPath(d), u"\\A\\B");
    Choose(d, GUI_FILE_FOLDER_LIST_ID, u"..");
    EXPECT_EQ(FolderPath(d), u"\\A");
    Choose(d, GUI_FILE_FOLDER_LIST_ID, u"..");
    EXPECT_EQ(FolderPath(d), u"\\");
    EXPECT_EQ(Items(d, GUI_FILE_FOLDER_LIST_ID), std::vector<std::u16string>{u"A"});
    // A file's name goes to the name field; Enter there takes it.
    Choose(d, GUI_FILE_LIST_ID, u"ROOT.TXT");
    Type(u'\r');
  });
  EXPECT_EQ(OpenFileDialog(path, 64, (GUI_TEXT_REF)(UINTN)u"Open", 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Str(path), u"A:\\ROOT.TXT");  // one backslash at the root
}

TEST_F(FileDialogTest, SetPathOpensDriveFoldersAndFile) {
  host::VolumeStore &disk = AddVolume(0x17);
  Put(disk, {"Profiles", "Fan"}, "quiet.fan");
  host::VolumeStore &stick = AddVolume(0x14, true);
  Put(stick, {}, "SHOT.PNG");
  Install();
  struct Case {
    const char16_t *path;
    EFI_STATUS status;
    const char16_t *taken;
  } cases[] = {
      {u"a:\\PROFILES\\fan\\QUIET.FAN", EFI_SUCCESS, u"A:\\Profiles\\Fan\\quiet.fan"},  // any case
      {u"B:\\SHOT.PNG", EFI_SUCCESS, u"B:\\SHOT.PNG"},
      {u"C:\\SHOT.PNG", EFI_NOT_FOUND, nullptr},  // no such drive
      {u"B:\\NONE\\X", EFI_NOT_FOUND, nullptr},
      {u"1SHOT.PNG", EFI_LOAD_ERROR, nullptr},
  };
  for (const Case &c : cases) {
    CHAR16 path[GUI_FILE_PATH_CHARS] = {};
    Probe([&] {
      GUI_WINDOW *d = Dialog();
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(SendMessage(d, GUI_MSG_BROWSER_SET_PATH, (UINT64)(UINTN)c.path, 0), c.status);
      if (c.taken != nullptr) {
        EXPECT_EQ(Str((const CHAR16 *)(UINTN)SendMessage(d, GUI_MSG_BROWSER_TAKE_NAME, 0, 0)), std::u16string(c.taken));
      }
      TypeScan(SCAN_ESC);
    });
    EXPECT_EQ(OpenFileDialog(path, GUI_FILE_PATH_CHARS, 0, 0, nullptr), EFI_ABORTED);  // Esc cancels
  }
}

BOOLEAN EFIAPI OnlyText(EFI_FILE_INFO *Info) {
  std::u16string name((const char16_t *)Info->FileName);
  return name.size() > 4 && name.substr(name.size() - 4) == u".TXT";
}

TEST_F(FileDialogTest, ModeFilterAndTheVolumesOffered) {
  host::VolumeStore &disk = AddVolume(0x17);
  Put(disk, {"DIR"}, "IN.TXT");
  Put(disk, {}, "A.TXT");
  Put(disk, {}, "B.BIN");
  AddVolume(0x18);                 // read only: still listed
  AddVolume(0x19, false, nullptr, 64 * 1024);  // a full one too
  AddVolume(0x14, true);           // a stick that is pulled: no file system, not offered
  volumes_[1]->SetReadOnly(true);
  volumes_[3]->SetMediaPresent(false);
  Install();
  struct Case {
    UINT8 mode;
    GUI_FILE_FILTER filter;
    std::vector<std::u16string> files;
  } cases[] = {{0, nullptr, {u"A.TXT", u"B.BIN"}}, {0, OnlyText, {u"A.TXT"}}, {1, nullptr, {}}};
  for (const Case &c : cases) {
    CHAR16 path[64] = {};
    Probe([&] {
      GUI_WINDOW *d = Dialog();
      ASSERT_NE(d, nullptr);
      auto files = Items(d, GUI_FILE_LIST_ID);
      std::sort(files.begin(), files.end());
      EXPECT_EQ(files, c.files);
      EXPECT_EQ(Items(d, GUI_FILE_FOLDER_LIST_ID), std::vector<std::u16string>{u"DIR"});
      GUI_WINDOW *combo = FindChild(d, GUI_FILE_DRIVE_COMBO_ID);
      ASSERT_NE(combo, nullptr);
      EXPECT_EQ(ListBoxDataOf(combo)->Count, 3);  // the pulled stick is not offered
      TypeScan(SCAN_ESC);
    });
    EXPECT_EQ(OpenFileDialog(path, 64, 0, c.mode, c.filter), EFI_ABORTED);
  }
}

TEST_F(FileDialogTest, NoDriveFoundIsSaidAndAnswered) {
  Install();  // the browser, but no volume
  bool said = false;
  Probe([&] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    said = box != nullptr && Str(((GUI_MSGBOX_DATA *)GetWindowClassData(box, GUI_CLASS_MESSAGE_BOX))->Text) ==
                                 u"No Drive Found";
    Type(u'\r');
  });
  CHAR16 path[64] = {};
  EXPECT_EQ(OpenFileDialog(path, 64, (GUI_TEXT_REF)(UINTN)u"Load", 0, nullptr), EFI_NOT_FOUND);
  EXPECT_TRUE(said);
  EXPECT_EQ(FindDescendant(gRootWindow, GUI_FILE_DIALOG_ID), nullptr);
  EXPECT_EQ(OpenFileDialog(nullptr, 64, 0, 0, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(FileDialogTest, EmbeddedBrowserTakesTheNameIntoItsPath) {
  host::VolumeStore &disk = AddVolume(0x17);
  Put(disk, {"UPD"}, "BIOS.CAP");
  Install();
  CHAR16 path[GUI_FILE_PATH_CHARS] = {};
  GUI_WINDOW *browser = CreateFileBrowser(0x4242, parent_, 0, 0, path, 0, nullptr);
  ASSERT_NE(browser, nullptr);
  Drain();
  EXPECT_EQ(SendMessage(browser, GUI_MSG_BROWSER_SET_PATH, (UINT64)(UINTN)u"A:\\UPD\\BIOS.CAP", 0), EFI_SUCCESS);
  got_.clear();
  GUI_MESSAGE enter = {browser, GUI_MSG_CHILD_ENTER, GUI_FILE_NAME_ID, 0, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
  DispatchMessage(&enter);
  Drain();
  EXPECT_EQ(Str(path), u"A:\\UPD\\BIOS.CAP");
  EXPECT_TRUE(Got(GUI_MSG_CHILD_ENTER, 0x4242));
  EXPECT_EQ(SendMessage(browser, GUI_MSG_BROWSER_GET_PATH, 0, 0), (UINT64)(UINTN)path);
  EXPECT_EQ(SendMessage(browser, GUI_MSG_BROWSER_QUERY, 0, 0), 0u);
  EXPECT_EQ(DestroyWindow(browser), EFI_SUCCESS);
}

TEST_F(FileDialogTest, SearchFindsEveryFileBoundedInDepthAndPath) {
  host::VolumeStore &disk = AddVolume(0x17);
  Put(disk, {"A"}, "FIRST.TXT");  // the root's first folder is searched too
  Put(disk, {"Z", "Y"}, "NESTED.TXT");
  Put(disk, {}, "TOP.TXT");
  host::VolumePath deep;
  for (int i = 0; i < 24; i++) deep.push_back("D" + std::to_string(i));
  Put(disk, deep, "TOO_DEEP.TXT");
  const std::string longName(200, 'L');
  Put(disk, {longName, longName, longName}, "LONG.TXT");  // a full path longer than the 512 PathOut holds
  host::VolumeStore &stick = AddVolume(0x14, true);
  Put(stick, {}, "STICK.TXT");
  Install();
  CHAR16 path[GUI_FILE_PATH_CHARS] = {};
  GUI_WINDOW *search = CreateFileSearch(0x4343, parent_, 0, 0, path);
  ASSERT_NE(search, nullptr);
  Drain();
  SendMessage(search, GUI_MSG_SEARCH_START, 0, 0);
  Drain();  // bounded: the walk ends by itself
  auto results = Items(search, GUI_FILE_RESULTS_ID);
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::u16string>{u"FIRST.TXT", u"LONG.TXT", u"NESTED.TXT", u"STICK.TXT", u"TOP.TXT"}));
  // Choosing the long result cuts it to PathOut and tells the parent.
  GUI_WINDOW *list = FindChild(search, GUI_FILE_RESULTS_ID);
  ASSERT_NE(list, nullptr);
  const INT32 index = IndexOf(search, GUI_FILE_RESULTS_ID, u"LONG.TXT");
  ASSERT_GE(index, 0);
  const std::u16string full = Str((const CHAR16 *)(UINTN)ListBoxDataOf(list)->ItemData[index]);
  EXPECT_GT(full.size(), GUI_FILE_PATH_CHARS);
  got_.clear();
  GUI_MESSAGE chosen = {search, GUI_MSG_LIST_SEL_CHANGED, GUI_FILE_RESULTS_ID, (UINT64)index, 1, 0, 0, GUI_RESULT_NOT_HANDLED};
  DispatchMessage(&chosen);
  Drain();
  EXPECT_EQ(Str(path), full.substr(0, GUI_FILE_PATH_CHARS - 1));
  EXPECT_TRUE(Got(GUI_MSG_CHILD_TEXT_CHANGED, 0x4343));
  // A second search starts afresh.
  SendMessage(search, GUI_MSG_SEARCH_START, 0, 0);
  Drain();
  EXPECT_EQ(Items(search, GUI_FILE_RESULTS_ID).size(), 5u);
  EXPECT_EQ(DestroyWindow(search), EFI_SUCCESS);
}

// Capsule files that are not empty: the name's extension and the size the file reports.
BOOLEAN EFIAPI NonEmptyCapsule(EFI_FILE_INFO *Info) {
  const std::u16string name((const char16_t *)Info->FileName);
  if (Info->FileSize == 0 || name.size() < 4) return FALSE;
  std::u16string ext = name.substr(name.size() - 4);
  for (auto &c : ext) c = (c >= u'a' && c <= u'z') ? (char16_t)(c - 32) : c;
  return ext == u".CAP";
}

TEST_F(FileDialogTest, FileSearchOffersOnlyWhatTheFilterAccepts) {
  const struct {
    bool stick;
    host::VolumePath dir;
    const char *name;
    std::string bytes;
    bool found;
  } kFiles[] = {
      {false, {}, "BIOS.CAP", "capsule", true},
      {false, {"UPD", "OLD"}, "low.cap", "capsule", true},  // any case, any depth
      {false, {}, "README.TXT", "text", false},
      {false, {"UPD"}, "BIOS.CAP.BAK", "capsule", false},
      {false, {"UPD"}, "EMPTY.CAP", "", false},  // the size counts too
      {true, {}, "STICK.CAP", "capsule", true},
      {true, {"CAP"}, "NOTES.TXT", "text", false},
  };
  host::VolumeStore &disk = AddVolume(0x17);
  host::VolumeStore &stick = AddVolume(0x14, true);
  std::vector<std::u16string> expected;
  for (const auto &f : kFiles) {
    Put(f.stick ? stick : disk, f.dir, f.name, f.bytes);
    if (f.found) expected.push_back(std::u16string(f.name, f.name + std::strlen(f.name)));
  }
  std::sort(expected.begin(), expected.end());
  Install();
  CHAR16 path[GUI_FILE_PATH_CHARS] = {};
  GUI_WINDOW *search = CreateFileSearch(0x4343, parent_, 0, 0, path);
  ASSERT_NE(search, nullptr);
  FileBrowserDataOf(search)->Filter = NonEmptyCapsule;
  Drain();
  SendMessage(search, GUI_MSG_SEARCH_START, 0, 0);
  Drain();
  auto results = Items(search, GUI_FILE_RESULTS_ID);
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, expected);
  EXPECT_EQ(DestroyWindow(search), EFI_SUCCESS);
}

TEST_F(FileDialogTest, HostFolderVolumeIsBrowsed) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("file_dialog_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "SUB");
  std::ofstream(dir / "SUB" / "HOST.TXT") << "host";
  AddVolume(0x17, false, host::MakeHostFolderStore(dir.string()));
  Install();
  CHAR16 path[64] = {};
  Probe([&] {
    GUI_WINDOW *d = Dialog();
    ASSERT_NE(d, nullptr);
    Choose(d, GUI_FILE_FOLDER_LIST_ID, u"SUB");
    Choose(d, GUI_FILE_LIST_ID, u"HOST.TXT");
    PostMessage(d, GUI_MSG_COMMAND, GUI_FILE_OK_ID, 0);
  });
  EXPECT_EQ(OpenFileDialog(path, 64, 0, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Str(path), u"A:\\SUB\\HOST.TXT");
  // The path reads back through the file services.
  VOID *bytes = nullptr;
  UINTN size = 0;
  ASSERT_EQ(ReadFileByPath(path, &bytes, &size), EFI_SUCCESS);
  EXPECT_EQ(std::string((const char *)bytes, size), "host");
  FreePool(bytes);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace setup_gui_test
