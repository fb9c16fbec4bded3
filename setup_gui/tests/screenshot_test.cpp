// Screenshots to a USB stick among the machine's volumes: the file names, the device name,
// the stick found behind another volume, the PNG read back by libpng as the frame's
// pixels, and the failures (no stick, a full stick, an image the encoder refuses, a
// malformed device path, a capture while one runs) that must never report success or leave
// a file behind.
#include <png.h>

#include <string>
#include <vector>

#include "front_end/page_features.h"
#include "front_end/screenshot.h"
#include "host/devices/standard_board.h"
#include "front_end/value_popups.h"
#include "toolkit/api_table.h"
#include "toolkit/gui_seams.h"
#include "toolkit/gui_image.h"
#include "toolkit/screen.h"
#include "uefi/protocols/device_path.h"
#include "volume_fixture.h"

namespace setup_gui_test {
namespace {

std::vector<std::u16string> gBoxes;
bool gCaptureInBox = false;
EFI_STATUS gNestedStatus = EFI_SUCCESS;

UINT64 RecordBox(const CHAR16 *Text, const CHAR16 *Title, UINT32 Flags) {
  gBoxes.push_back(std::u16string((const char16_t *)Title) + u"|" + (const char16_t *)Text);
  if (gCaptureInBox) gNestedStatus = SaveScreenshot();
  return 0;
}

std::u16string U(const CHAR16 *Text) { return std::u16string((const char16_t *)Text); }

class ScreenshotTest : public VolumeFixture {
 protected:
  void SetUp() override {
    VolumeFixture::SetUp();
    gShowMessageBox = RecordBox;
    gBoxes.clear();
    gCaptureInBox = false;
  }
  void TearDown() override {
    DestroyImage(&gFrameImage);
    gShowMessageBox = nullptr;
    VolumeFixture::TearDown();
  }
  // A frame image with a pattern in every channel (noise that hardly compresses).
  void Frame(INT32 Width, INT32 Height, bool Noise = false) {
    DestroyImage(&gFrameImage);
    ASSERT_EQ(CreateImage(Width, Height, &gFrameImage), EFI_SUCCESS);
    UINT32 Seed = 12345;
    for (INT32 y = 0; y < Height; y++)
      for (INT32 x = 0; x < Width; x++) {
        Seed = Seed * 1103515245u + 12345u;
        gFrameImage->Pixels[y * Width + x] =
            Noise ? Seed | 0xFF000000u
                  : 0xFF000000u | (UINT32)(x * 7 & 0xFF) << 16 | (UINT32)(y * 13 & 0xFF) << 8 |
                        (UINT32)((x ^ y) * 31 & 0xFF);
      }
  }
  // Images live in the boot's pool: they go before the next boot.
  void Reboot() {
    DestroyImage(&gFrameImage);
    Boot();
  }
  std::vector<std::string> Files(size_t volume) {
    std::vector<host::VolumeEntry> Entries;
    specs_[volume].store->List({}, &Entries);
    std::vector<std::string> Names;
    for (const auto &e : Entries) Names.push_back(e.name);
    return Names;
  }
  std::string FileBytes(size_t volume, const std::string &name) {
    host::VolumeEntry Entry;
    if (!specs_[volume].store->Stat({name}, &Entry)) return "";
    std::string Bytes(Entry.size, '\0');
    size_t Done = 0;
    specs_[volume].store->Read({name}, 0, Bytes.data(), Bytes.size(), &Done);
    Bytes.resize(Done);
    return Bytes;
  }
  host::StandardBoard &board_ = host::BuildStandardBoard(machine_);  // the real-time clock
};

TEST(ScreenshotNames, FileAndDeviceNames) {
  const struct {
    UINT16 year;
    UINT8 month, day, hour, minute, second;
    const char16_t *long_name, *short_name;
  } kTimes[] = {
      {2025, 3, 2, 14, 5, 9, u"250302140509", u"02140509"},
      {2000, 1, 1, 0, 0, 0, u"000101000000", u"01000000"},
      {2099, 12, 31, 23, 59, 59, u"991231235959", u"31235959"},
  };
  for (const auto &T : kTimes) {
    EFI_TIME Time = {};
    Time.Year = T.year;
    Time.Month = T.month;
    Time.Day = T.day;
    Time.Hour = T.hour;
    Time.Minute = T.minute;
    Time.Second = T.second;
    CHAR16 Name[SCREENSHOT_FILE_NAME_CHARS];
    FormatCaptureName(&Time, TRUE, Name, SCREENSHOT_FILE_NAME_CHARS);
    EXPECT_EQ(U(Name), T.long_name);
    FormatCaptureName(&Time, FALSE, Name, SCREENSHOT_FILE_NAME_CHARS);
    EXPECT_EQ(U(Name), T.short_name);
  }
  const std::u16string Long(200, u'x');
  const struct {
    const char16_t *maker, *product;
    std::u16string name;
  } kNames[] = {
      {u"SanDisk", u"Ultra", u"SanDisk Ultra"},
      {u"HP", u"v150w", u"v150w"},  // a maker of 2 characters is left out
      {u"ABC", u"", u"ABC"},
      {nullptr, u"Stick", u"Stick"},
      {u"Kingston", Long.c_str(), (u"Kingston " + Long).substr(0, SCREENSHOT_DEVICE_NAME_CHARS - 1)},
  };
  for (const auto &N : kNames) {
    CHAR16 Name[SCREENSHOT_DEVICE_NAME_CHARS];
    JoinDeviceName((const CHAR16 *)N.maker, (const CHAR16 *)N.product, Name, SCREENSHOT_DEVICE_NAME_CHARS);
    EXPECT_EQ(U(Name), N.name);
  }
}

TEST_F(ScreenshotTest, CaptureReachesTheStickBehindADisk) {
  AddVolume(0x10);        // a disk first in the handle order
  AddVolume(0x11, true);  // the USB stick
  Boot();
  EFI_TIME Now = {};
  Now.Year = 2025;
  Now.Month = 3;
  Now.Day = 2;
  Now.Hour = 14;
  Now.Minute = 5;
  Now.Second = 9;
  ASSERT_EQ(gRT->SetTime(&Now), EFI_SUCCESS);
  Frame(64, 48);
  ASSERT_EQ(SaveScreenshot(), EFI_SUCCESS);
  EXPECT_FALSE(gCaptureBusy);
  EXPECT_TRUE(Files(0).empty());
  std::vector<std::string> Names = Files(1);
  ASSERT_EQ(Names.size(), 1u);
  EXPECT_EQ(Names[0], "250302140509.PNG");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], u"Screen Capture Status|Screen Capture Success.\r\nImage saved in\r\n[Host Virtual Flash Drive]:[\\" +
                           std::u16string(Names[0].begin(), Names[0].end()) + u"]");

  // libpng reads the file back as the frame's pixels.
  std::string Bytes = FileBytes(1, Names[0]);
  png_image Image = {};
  Image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&Image, Bytes.data(), Bytes.size()));
  Image.format = PNG_FORMAT_BGRA;
  ASSERT_EQ(Image.width, 64u);
  ASSERT_EQ(Image.height, 48u);
  std::vector<UINT32> Pixels(64 * 48);
  ASSERT_TRUE(png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr));
  for (size_t i = 0; i < Pixels.size(); i++) {
    ASSERT_EQ(Pixels[i], gFrameImage->Pixels[i]) << "pixel " << i;
  }

  // A caller's buffer goes the same way; without a running GUI no message follows.
  const char Data[] = "profile bytes";
  gBoxes.clear();
  ASSERT_EQ(SaveBufferToUsbFile((VOID *)Data, sizeof(Data)), EFI_SUCCESS);
  EXPECT_TRUE(gBoxes.empty());
  // Within the same second it lands in the same file, written from its start.
  EXPECT_EQ(U(gCaptureFileName), u"250302140509.PNG");
  EXPECT_EQ(FileBytes(1, Names[0]).substr(0, sizeof(Data)), std::string(Data, sizeof(Data)));
  EXPECT_EQ(SaveBufferToUsbFile(nullptr, 4), EFI_INVALID_PARAMETER);
  // GUI API slot 12 reaches it once the front end has filled its seam.
  EXPECT_EQ(gGuiApiTable.SaveBufferToUsbFile((VOID *)Data, sizeof(Data)), EFI_UNSUPPORTED);
  RegisterPageFeatures();
  EXPECT_EQ(gGuiApiTable.SaveBufferToUsbFile((VOID *)Data, 5), EFI_SUCCESS);
  EXPECT_EQ(FileBytes(1, Names[0]).substr(0, 5), "profi");
  gGuiSeams.SaveBuffer = nullptr;
  EXPECT_EQ(SaveBufferToUsbFile((VOID *)Data, 1ull << 32), EFI_INVALID_PARAMETER);
}

TEST_F(ScreenshotTest, FailuresAreShownAndLeaveNoFile) {
  const std::u16string Cannot = u"Screen Capture Status|Can't Create File :\r\n";
  {
    SCOPED_TRACE("no stick");
    AddVolume(0x10);
    Boot();
    Frame(8, 8);
    EXPECT_EQ(SaveScreenshot(), EFI_NOT_FOUND);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], u"Screen Capture Status|USB key is not detected.");
    EXPECT_FALSE(gCaptureBusy);
  }
  {
    SCOPED_TRACE("a full stick");
    VolumeSpec &Stick = AddVolume(0x11, true);
    Stick.config.capacity_bytes = 16384;  // four clusters
    Reboot();
    Frame(256, 256, true);  // noise encodes to far more than that
    gBoxes.clear();
    EXPECT_EQ(SaveScreenshot(), EFI_VOLUME_FULL);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].substr(0, Cannot.size()), Cannot);
    EXPECT_TRUE(Files(1).empty());
  }
  {
    SCOPED_TRACE("an image the encoder refuses");
    specs_[1].config.capacity_bytes = 64ull << 20;
    Reboot();
    Frame(16385, 1);
    gBoxes.clear();
    EXPECT_EQ(SaveScreenshot(), EFI_BAD_BUFFER_SIZE);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].substr(0, Cannot.size()), Cannot);
    EXPECT_EQ(gBoxes[0].size(), Cannot.size() + 12);  // the 12-digit name
    EXPECT_TRUE(Files(1).empty());
  }
  {
    SCOPED_TRACE("a capture while the failure is shown");
    gBoxes.clear();
    gCaptureInBox = true;
    EXPECT_EQ(SaveScreenshot(), EFI_BAD_BUFFER_SIZE);
    EXPECT_EQ(gNestedStatus, EFI_ALREADY_STARTED);
    EXPECT_EQ(gBoxes.size(), 1u);  // the refused one shows nothing
    gCaptureInBox = false;
    gCaptureBusy = TRUE;
    EXPECT_EQ(SaveScreenshot(), EFI_ALREADY_STARTED);
    gCaptureBusy = FALSE;
  }
}

TEST_F(ScreenshotTest, MalformedDevicePathsAreSkipped) {
  AddVolume(0x10);
  Boot();
  // A file system whose path has a node of length 0 after a USB node: the walk must
  // neither loop nor read past it.
  std::vector<uint8_t> Path = {MESSAGING_DEVICE_PATH, MSG_USB_DP, 6, 0, 1, 0,
                               HARDWARE_DEVICE_PATH, 1, 0, 0,  // length 0
                               END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&Handle, &gEfiSimpleFileSystemProtocolGuid,
                                                    volumes_[0]->Protocol(), &gEfiDevicePathProtocolGuid,
                                                    Path.data(), nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(FindUsbVolume(), EFI_NOT_FOUND);
  gBS->UninstallMultipleProtocolInterfaces(Handle, &gEfiSimpleFileSystemProtocolGuid, volumes_[0]->Protocol(),
                                           &gEfiDevicePathProtocolGuid, Path.data(), nullptr);
}

}  // namespace
}  // namespace setup_gui_test

// With the toolkit running: an F12 that the capture's own message pump delivers is refused,
// not run as a second capture inside the first.
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

constexpr UINT64 kCaptureAgain = 0x7F01;
EFI_STATUS gPumpedStatus = EFI_SUCCESS;
int gPumpedCaptures = 0;

UINT64 EFIAPI CaptureAgainProc(GUI_MESSAGE *Message) {
  if (Message->Message == kCaptureAgain) {
    gPumpedCaptures++;
    gPumpedStatus = SaveScreenshot();
    Message->Result = 0;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

class ScreenshotPumpTest : public ToolkitFixture {};

TEST_F(ScreenshotPumpTest, AnF12InThePumpDoesNotNest) {
  host::VolumeConfig Config;
  Config.pci = {{0x11, 0}};
  Config.usb = {{0x11, 0}};
  auto Stick = host::FileVolume::InMemory(Config);
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(Stick->Install(boot_->BootServices(), &Handle), EFI_SUCCESS);
  GUI_WINDOW *Root = CreateRoot();
  UINT16 ClassId = GUI_CLASS_NONE;
  ASSERT_EQ(RegisterDynamicClass(CaptureAgainProc, GUI_CLASS_BASE, 0, &ClassId), EFI_SUCCESS);
  GUI_WINDOW *Key = CreateWindow(0x7F00, Root, 0, 0, 10, 10, 0, GUI_WINDOW_FLAG_VISIBLE, ClassId, nullptr);
  ASSERT_NE(Key, nullptr);
  gShowMessageBox = RecordBox;
  gBoxes.clear();
  ASSERT_EQ(PostMessage(Key, kCaptureAgain, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(SaveScreenshot(), EFI_SUCCESS);
  gShowMessageBox = nullptr;
  EXPECT_EQ(gPumpedCaptures, 1);
  EXPECT_EQ(gPumpedStatus, EFI_ALREADY_STARTED);
  EXPECT_EQ(gBoxes.size(), 1u);  // only the first capture's success
  std::vector<host::VolumeEntry> Files;
  Stick->Store().List({}, &Files);
  EXPECT_EQ(Files.size(), 1u);
  EXPECT_FALSE(gCaptureBusy);
  Stick->Detach();
}

}  // namespace
}  // namespace setup_gui_test
