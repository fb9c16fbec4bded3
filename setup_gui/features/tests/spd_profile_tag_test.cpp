// The memory-profile tag: only the question the engine marks gets it, with the text the
// engine names for the companion's current profile, cut to 80 characters, in column 3; a
// profile the engine has no text for shows the engine's string 2.
#include <string>
#include <vector>

#include "features/spd_profile_tag.h"
#include "front_end/host_bridge.h"
#include "front_end/session.h"
#include "library/memory_allocation.h"
#include "setup_companion/companion_page_protocol.h"
#include "toolkit/host_services.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

struct Tagged {
  UINTN column;
  VOID *row;
  std::u16string text;
};
std::vector<Tagged> gTagged;
UINT8 gProfile = 0;
UINTN gMarked = 0;
std::vector<UINTN> gAsked;

UINTN EFIAPI GetValue(UINTN id, ...) { return id == SETUP_VALUE_MEMORY_PROFILE_QUESTION ? gMarked : 0; }
UINTN EFIAPI SendCommand(UINTN id, UINTN argument, ...) {
  if (id != SETUP_COMMAND_MEMORY_PROFILE_TEXT) return 0;
  gAsked.push_back(argument);
  return argument == 3 ? 0x120 : 0;  // the engine names profile 3 only
}
CHAR16 *EFIAPI GetString(EFI_HII_HANDLE, EFI_STRING_ID id, const CHAR8 *) {
  std::u16string text = id == 0x120 ? u"EXPO " + std::u16string(100, u'x') : id == 2 ? u"Auto" : u"";
  return (CHAR16 *)AllocateCopyPool((text.size() + 1) * 2, text.c_str());
}
EFI_STATUS EFIAPI AccessProfile(UINT8 *op, UINT8 *state, UINT8 *value) {
  if (*op != 0) return EFI_UNSUPPORTED;
  *state = 1;
  *value = gProfile;
  return EFI_SUCCESS;
}
VOID SetColumn(UINTN column, VOID *row, const CHAR16 *text, UINT32) {
  gTagged.push_back({column, row, (const char16_t *)text});
}

class SpdProfileTagTest : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    services_.HostGetValue = GetValue;
    services_.HostSendCommand = SendCommand;
    services_.HostGetString = GetString;
    page_.AccessMemoryProfile = AccessProfile;
    gHostServices = &services_;
    gCompanionPage = &page_;
    gSetRowColumnText = SetColumn;
    gTagged.clear(), gAsked.clear();
  }
  void TearDown() override {
    gHostServices = nullptr;
    gCompanionPage = nullptr;
    gSetRowColumnText = nullptr;
    ToolkitFixture::TearDown();
  }
  SETUP_HOST_SERVICES services_{};
  COMPANION_PAGE_PROTOCOL page_{};
  SETUP_STATEMENT statement_{};
  int row_ = 0;
};

TEST_F(SpdProfileTagTest, OnlyTheMarkedQuestionGetsTheProfilesText) {
  gMarked = 0x100;  // low byte 0: not the memory-profile question
  AddMemoryProfileTag(&statement_, &row_);
  EXPECT_TRUE(gTagged.empty());
  EXPECT_TRUE(gAsked.empty());

  gMarked = 1;
  gProfile = 3;
  AddMemoryProfileTag(&statement_, &row_);
  ASSERT_EQ(gTagged.size(), 1u);
  EXPECT_EQ(gTagged[0].column, 3u);
  EXPECT_EQ(gTagged[0].row, &row_);
  EXPECT_EQ(gTagged[0].text.size(), 80u);
  EXPECT_EQ(gTagged[0].text.substr(0, 5), u"EXPO ");
  EXPECT_EQ(gAsked, std::vector<UINTN>{3});

  gProfile = 4;  // no text of its own
  AddMemoryProfileTag(&statement_, &row_);
  ASSERT_EQ(gTagged.size(), 2u);
  EXPECT_EQ(gTagged[1].text, u"Auto");

  gCompanionPage = nullptr;  // without the companion nothing is added
  AddMemoryProfileTag(&statement_, &row_);
  EXPECT_EQ(gTagged.size(), 2u);
}

}  // namespace
}  // namespace setup_gui_test
