// The form browser and config routing stand-ins: the strings they hand out and what they
// accept, and the embedded controller's window.
#include "host/standins/form_browser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/boot.h"
#include "host/devices/ec_fan_controller.h"
#include "host/machine.h"
#include "host/standins/ec_mmio_window.h"

namespace {

using host::standins::FormBrowser;

constexpr EFI_GUID kGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

class FormBrowserTest : public ::testing::Test {
 protected:
  FormBrowserTest() : boot_(machine_) {
    EXPECT_EQ(browser_.Install(boot_), EFI_SUCCESS);
    browser_.AddStorage(kGuid, u"Var", {0x01, 0x02, 0x03, 0x04, 0x05});
  }
  std::u16string Retrieve() {
    UINTN size = 0;
    EXPECT_EQ(browser_.Browser()->BrowserCallback(browser_.Browser(), &size, nullptr, TRUE, &kGuid, u"Var"),
              EFI_BUFFER_TOO_SMALL);
    std::u16string s(size / 2, u'\0');
    EXPECT_EQ(browser_.Browser()->BrowserCallback(browser_.Browser(), &size, s.data(), TRUE, &kGuid, u"Var"),
              EFI_SUCCESS);
    s.resize(s.size() - 1);
    return s;
  }
  host::Machine machine_;
  host::Boot boot_;
  FormBrowser browser_;
};

TEST_F(FormBrowserTest, RetrieveGivesFieldsWithoutRoutingAndValuesAsNumbers) {
  EXPECT_EQ(Retrieve(), u"OFFSET=0000&WIDTH=0005&VALUE=0504030201");
  browser_.SetFieldWidth(2);
  EXPECT_EQ(Retrieve(), u"OFFSET=0000&WIDTH=0002&VALUE=0201&OFFSET=0002&WIDTH=0002&VALUE=0403"
                        u"&OFFSET=0004&WIDTH=0001&VALUE=05");
}

TEST_F(FormBrowserTest, ApplyChecksEveryFieldBeforeWritingAny) {
  struct Case { const char16_t *config; EFI_STATUS status; std::vector<uint8_t> after; };
  const Case cases[] = {
      {u"GUID=00&NAME=00&PATH=00&OFFSET=1&WIDTH=2&VALUE=aabb", EFI_SUCCESS, {1, 0xBB, 0xAA, 4, 5}},
      {u"OFFSET=0&WIDTH=1&VALUE=09&OFFSET=4&WIDTH=2&VALUE=0102", EFI_INVALID_PARAMETER, {1, 2, 3, 4, 5}},
      {u"OFFSET=0&WIDTH=1&VALUE=xz", EFI_INVALID_PARAMETER, {1, 2, 3, 4, 5}},
      {u"OFFSET=0&WIDTH=1", EFI_INVALID_PARAMETER, {1, 2, 3, 4, 5}},
  };
  for (const Case &c : cases) {
    browser_.AddStorage(kGuid, u"Var", {1, 2, 3, 4, 5});
    std::u16string config(c.config);
    UINTN size = (config.size() + 1) * 2;
    EXPECT_EQ(browser_.Browser()->BrowserCallback(browser_.Browser(), &size, config.data(), FALSE,
                                                  &kGuid, u"Var"),
              c.status);
    EXPECT_EQ(browser_.Storage(kGuid, u"Var"), c.after);
  }
}

TEST_F(FormBrowserTest, BlockToConfigAnswersEachFieldAndRefusesOnesBeyondTheBlock) {
  const UINT8 block[4] = {0x10, 0x20, 0x30, 0x40};
  EFI_STRING config = nullptr;
  const CHAR16 *progress = nullptr;
  const CHAR16 request[] = u"GUID=0&NAME=0&PATH=0&OFFSET=1&WIDTH=2&OFFSET=0&WIDTH=1";
  ASSERT_EQ(browser_.Routing()->BlockToConfig(browser_.Routing(), request, block, sizeof block,
                                              &config, &progress),
            EFI_SUCCESS);
  EXPECT_EQ(std::u16string(config),
            u"GUID=0&NAME=0&PATH=0&OFFSET=1&WIDTH=2&VALUE=3020&OFFSET=0&WIDTH=1&VALUE=10");
  boot_.BootServices()->FreePool(config);

  const CHAR16 beyond[] = u"OFFSET=0&WIDTH=1&OFFSET=3&WIDTH=2";
  EXPECT_EQ(browser_.Routing()->BlockToConfig(browser_.Routing(), beyond, block, sizeof block,
                                              &config, &progress),
            EFI_DEVICE_ERROR);
  EXPECT_EQ(progress, beyond + 17);
}

TEST_F(FormBrowserTest, ConfigToBlockWritesWhatFitsAndSaysWhatIsNeeded) {
  UINT8 block[4] = {};
  UINTN size = sizeof block;
  const CHAR16 *progress = nullptr;
  EXPECT_EQ(browser_.Routing()->ConfigToBlock(browser_.Routing(),
                                              u"OFFSET=0&WIDTH=2&VALUE=0201&OFFSET=3&WIDTH=3&VALUE=aabbcc",
                                              block, &size, &progress),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 6u);
  const UINT8 expected[4] = {1, 2, 0, 0};
  EXPECT_EQ(std::memcmp(block, expected, sizeof block), 0);
}

TEST(EcFanControllerTest, RegistersAnswerOnlyWhileTheWindowIsOpen) {
  host::Machine machine;
  host::EcFanController ec(machine);
  host::standins::EcMmioWindow window(ec);
  machine.MmioWrite(0xFE110000 + 0x9E8, 1, 0x44);
  EXPECT_EQ(ec.Register(0x9E8), 0);
  EXPECT_EQ(machine.MmioRead(0xFE110000 + 0x9E8, 1), 0xFFu);
  EXPECT_FALSE(ec.SetWindow(0xFE110010, true));
  ASSERT_TRUE(ec.SetWindow(0xFE110000, true));
  machine.MmioWrite(0xFE110000 + 0x9E8, 1, 0x44);
  EXPECT_EQ(ec.Applied(0x9E8), 0);
  machine.MmioWrite(0xFE110000 + 0x947, 1, 0x03);
  EXPECT_EQ(ec.TakeCount(), 1u);
  EXPECT_EQ(ec.Applied(0x9E8), 0x44);
  EXPECT_EQ(machine.MmioRead(0xFE110000 + 0x947, 1), 0x01u);  // the take bit clears itself
  ASSERT_TRUE(ec.SetWindow(0xFE110000, false));
  EXPECT_EQ(machine.MmioRead(0xFE110000 + 0x947, 1), 0xFFu);
}

// Each window answers for its own controller through its own protocol, also while others
// come and go; past the limit a window refuses to install instead of taking another's calls.
TEST(EcMmioWindowTest, EachWindowAnswersForItsOwnController) {
  using host::standins::EcMmioWindow;
  host::Machine first_machine, second_machine;
  host::EcFanController first_ec(first_machine), second_ec(second_machine);
  host::Boot boot(first_machine);
  EcMmioWindow first(first_ec);
  ASSERT_EQ(first.Install(boot), EFI_SUCCESS);
  const uint64_t take = EC_MMIO_WINDOW_BASE + 0x947;
  {
    EcMmioWindow second(second_ec);
    ASSERT_NE(second.Protocol()->SetMmioWindow, first.Protocol()->SetMmioWindow);
    EXPECT_EQ(second.Protocol()->SetMmioWindow(EC_MMIO_WINDOW_BASE, TRUE), EFI_SUCCESS);
    EXPECT_NE(second_machine.MmioRead(take, 1), 0xFFu);
    EXPECT_EQ(first_machine.MmioRead(take, 1), 0xFFu);  // the first controller stays closed
    EXPECT_EQ(first.Protocol()->SetMmioWindow(EC_MMIO_WINDOW_BASE + 0x10, TRUE), EFI_INVALID_PARAMETER);
    EXPECT_EQ(first.Calls(), (std::vector<std::pair<uint64_t, bool>>{{EC_MMIO_WINDOW_BASE + 0x10, true}}));
    EXPECT_EQ(second.Calls(), (std::vector<std::pair<uint64_t, bool>>{{EC_MMIO_WINDOW_BASE, true}}));
  }
  // The second gone, the first still answers, through the protocol it installed.
  const EC_MMIO_WINDOW_PROTOCOL *installed = nullptr;
  ASSERT_EQ(boot.BootServices()->LocateProtocol((EFI_GUID *)&gEcMmioWindowProtocolGuid, nullptr,
                                                (VOID **)&installed), EFI_SUCCESS);
  EXPECT_EQ(installed->SetMmioWindow(EC_MMIO_WINDOW_BASE, TRUE), EFI_SUCCESS);
  EXPECT_NE(first_machine.MmioRead(take, 1), 0xFFu);
  EXPECT_EQ(first.Calls().size(), 2u);

  std::vector<std::unique_ptr<EcMmioWindow>> others;
  for (size_t i = 1; i < EcMmioWindow::kMaxWindows; i++) others.push_back(std::make_unique<EcMmioWindow>(second_ec));
  EcMmioWindow extra(second_ec);
  EXPECT_EQ(extra.Protocol()->SetMmioWindow, nullptr);
  EXPECT_EQ(extra.Install(boot), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(installed->SetMmioWindow(EC_MMIO_WINDOW_BASE, FALSE), EFI_SUCCESS);
  EXPECT_EQ(first.Calls().size(), 3u);
  others.clear();
  EcMmioWindow again(second_ec);
  EXPECT_NE(again.Protocol()->SetMmioWindow, nullptr);
}

}  // namespace
