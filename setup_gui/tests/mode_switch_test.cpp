// The theme choice question: the theme instances a built one-of lists (plug-in names read no
// further than their field), the bytes of the built opcodes, and a buffer that is too small.
#include "front_end/mode_switch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_boot_fixture.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_theme_protocol.h"
#include "setup_gui/setup_host_services.h"
#include "uefi/system_table.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class ThemeChoiceTest : public EngineBootFixture {
 protected:
  void SetUp() override {
    EngineBootFixture::SetUp();
    engine_.SetLanguages({{"en-US", u"en-US", u"English"}});
    ImportTables();
  }
  void Theme(GUI_THEME_PROTOCOL &t, const std::u16string &name, UINT32 id, UINT32 signature = GUI_THEME_SIGNATURE_THEME) {
    std::memset(&t, 0, sizeof t);
    std::memcpy(t.PluginData, name.data(), std::min(name.size() * 2, sizeof t.PluginData));
    t.ThemeId = id;
    t.Signature = signature;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(boot_->BootServices()->InstallProtocolInterface(&handle, (EFI_GUID *)&gGuiThemeProtocolGuid,
                                                              EFI_NATIVE_INTERFACE, &t),
              EFI_SUCCESS);
  }
  std::u16string Text(UINT32 entry) { return engine_.StringOf(engine_.MainHiiHandle(), (EFI_STRING_ID)entry, "en-US"); }

  GUI_THEME_PROTOCOL classic_, oem_, long_name_;
};

TEST_F(ThemeChoiceTest, EveryThemeInstanceInHandleOrderWithTheCurrentOneMarked) {
  UINT32 *Entries = nullptr;
  EXPECT_EQ(ListThemes(&Entries), 0u);  // no instances
  EXPECT_EQ(Entries, nullptr);
  Theme(classic_, u"Classic", 14);
  Theme(oem_, u"Board logo", 0x77, GUI_THEME_SIGNATURE_OEM);
  // A name that fills its 64 bytes has no terminator: the theme id and signature follow.
  Theme(long_name_, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 0x100 | 20);  // only the low byte counts
  engine_.SetValue(SETUP_VALUE_THEME_ID, 20);
  ASSERT_EQ(ListThemes(&Entries), 2u);
  EXPECT_EQ(Entries[0] & 0xFFFF0000u, 14u << 16);
  EXPECT_EQ(Text(Entries[0] & 0xFFFF), u"Classic");
  EXPECT_EQ(Entries[1] & 0xFFFF0000u, 0x10000000u | 20u << 16);
  EXPECT_EQ(Text(Entries[1] & 0xFFFF), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  gBS->FreePool(Entries);
}

TEST_F(ThemeChoiceTest, OneOfOpcodeBytes) {
  Theme(classic_, u"Classic", 14);
  Theme(long_name_, u"Dark", 20);
  engine_.SetValue(SETUP_VALUE_THEME_ID, 20);
  std::vector<UINT8> Bytes(64, 0xEE);
  SETUP_IFR_BUFFER Buffer = {Bytes.data(), Bytes.size(), 0};
  UINT8 *First = BuildOneOfOpcode(&Buffer, THEME_QUESTION_PROMPT, 0x1234, 1);
  ASSERT_EQ(First, Bytes.data());
  // The option strings the build made name the themes.
  const UINT16 Classic = (UINT16)(Bytes[19] | Bytes[20] << 8), Dark = (UINT16)(Bytes[26] | Bytes[27] << 8);
  EXPECT_EQ(Text(Classic), u"Classic");
  EXPECT_EQ(Text(Dark), u"Dark");
  const std::vector<UINT8> Expected = {
      0x05, 0x91, 0x89, 0x09, 0x34, 0x12, 0x00, 0x00, 0x01, 0xF1, 0x99, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00,
      0x09, 0x07, (UINT8)Classic, (UINT8)(Classic >> 8), 0x00, 0x00, 14,
      0x09, 0x07, (UINT8)Dark, (UINT8)(Dark >> 8), 0x10, 0x00, 20,
      0x29, 0x02};
  ASSERT_EQ(Buffer.Used, Expected.size());
  EXPECT_EQ(std::vector<UINT8>(Bytes.begin(), Bytes.begin() + Buffer.Used), Expected);
  EXPECT_EQ(Bytes[Buffer.Used], 0xEE);

  // Another prompt: no options; a two-byte value has two-byte limits.
  Buffer.Used = 0;
  ASSERT_NE(BuildOneOfOpcode(&Buffer, 0x0100, 0, 2), nullptr);
  EXPECT_EQ(std::vector<UINT8>(Bytes.begin(), Bytes.begin() + Buffer.Used),
            (std::vector<UINT8>{0x05, 0x94, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0xF1, 0x99, 0x01, 0x10, 0x00, 0, 0,
                                0, 0, 0, 0, 0x29, 0x02}));
  // A width a one-of does not have, and a buffer without room for the end: nothing built.
  Buffer.Used = 0;
  EXPECT_EQ(BuildOneOfOpcode(&Buffer, 0x0100, 0, 3), nullptr);
  Buffer.Size = 20;
  EXPECT_EQ(BuildOneOfOpcode(&Buffer, 0x0100, 0, 2), nullptr);
  EXPECT_EQ(Buffer.Used, 0u);
}

}  // namespace
}  // namespace setup_gui_test
