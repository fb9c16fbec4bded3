// Add-ons: drivers and fonts from one folder of USB sticks, started as real host images
// through LoadImage with the file's device path; other media and other folders are left.
#include <fstream>
#include <iterator>

#include "host/images.h"
#include "test_image_protocol.h"
#include "toolkit/add_ons.h"
#include "volume_fixture.h"

namespace setup_gui_test {
namespace {

class AddOnsTest : public VolumeFixture {
 protected:
  void TearDown() override {
    InstallAddOnFont(FALSE, nullptr, 0);
    InstallAddOnFont(TRUE, nullptr, 0);
    VolumeFixture::TearDown();
  }
  // Handles with the protocol that the test driver installs when it runs.
  UINTN Started() {
    UINTN Count = 0;
    EFI_HANDLE *Handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, (EFI_GUID *)&gHostTestImageProtocolGuid,
                                          nullptr, &Count, &Handles))) {
      return 0;
    }
    gBS->FreePool(Handles);
    return Count;
  }
  static std::string FontFile(const std::string &name) {
    std::ifstream in(std::string(FW_TEST_FONT_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static std::string Font(const GUI_ADD_ON_FONT &Slot) {
    return Slot.Buffer ? std::string((const char *)Slot.Buffer, Slot.Size) : "";
  }
};

TEST_F(AddOnsTest, DriversAndFontsComeFromTheFolderOnUsbSticks) {
  // A host add-on file holds the path of the host image to load.
  std::string Driver = host::HostImages::ImagePath("host_test_installs");
  Driver.push_back('\0');
  AddVolume(0x10);        // a fixed disk: its add-on folder is not searched
  AddVolume(0x11, true);  // a USB stick
  Put(0, {"EFI", "ADDON"}, "disk.efi", Driver);
  Put(1, {"efi", "AddOn"}, "drv.EFI", Driver);
  Put(1, {"efi", "AddOn"}, "drv.efi.bak", Driver);
  Put(1, {"efi"}, "above.efi", Driver);
  Put(1, {"efi", "AddOn", "deeper"}, "below.efi", Driver);
  const std::string Mono = FontFile("DejaVuSansMono.ttf"), Serif = FontFile("DejaVuSerif.ttf");
  ASSERT_FALSE(Mono.empty());
  ASSERT_FALSE(Serif.empty());
  Put(1, {"efi", "AddOn"}, "NotoCJK.ttf", Mono);
  Put(1, {"efi", "AddOn"}, "latin.ttf", Serif);
  Put(1, {"efi", "AddOn"}, "broken.ttf", "not a font");  // refused by the font loader
  Boot();
  const CHAR16 Folder[] = u"EFI\0ADDON\0";
  EXPECT_EQ(LoadAddOns(Folder), EFI_NOT_FOUND);  // the answer after a complete walk
  EXPECT_EQ(Started(), 1u);
  EXPECT_EQ(Font(gAddOnCjkFont), Mono);
  EXPECT_EQ(Font(gAddOnFont), Serif);
  // A later load replaces a slot; "cjk" in lower case is the primary font.
  Put(1, {"efi", "AddOn"}, "zz_cjk.ttf", Mono);
  EXPECT_EQ(LoadAddOns(Folder), EFI_NOT_FOUND);
  EXPECT_EQ(Font(gAddOnCjkFont), Mono);
  EXPECT_EQ(Font(gAddOnFont), Mono);
}

TEST_F(AddOnsTest, FolderPathsAreChecked) {
  AddVolume(0x11, true);
  Boot();
  EXPECT_EQ(LoadAddOns(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LoadAddOns(u"\0"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LoadAddOns(u"a\0b\0c\0d\0e\0f\0g\0h\0i\0"), EFI_INVALID_PARAMETER);  // nine levels
  EXPECT_EQ(LoadAddOns(u"MISSING\0"), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace setup_gui_test
