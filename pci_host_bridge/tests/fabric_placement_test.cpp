// Placement inside the fabric's ranges and the lowering of the MMIO bottom when 32-bit
// requests stay unplaced.
#include <gtest/gtest.h>

#include <memory>

#include "fabric_placement.h"
#include "gcd_placement.h"
#include "host/boot.h"
#include "host/devices/cpu_presets.h"
#include "host/gcd.h"
#include "host/standins/amd_config_tokens.h"
#include "host/standins/amd_fabric_services.h"
#include "host/standins/board_pci_table.h"
#include "library/uefi_lib.h"
#include "pci_hb_fixture.h"
#include "pci_host_bridge/pci_hb_settings.h"
#include "uefi/hob.h"

namespace pci_hb_test {
namespace {

using host::standins::ConfigTokenService;
using host::standins::FabricBoard;
using host::standins::FabricServices;
using pci_host_bridge::DescriptorAt;

constexpr uint32_t kRaphaelSignature = 0x00A60F12;
constexpr uint32_t kGraniteRidgeSignature = 0x00B40F40;

struct Setting {
  uint64_t top_mem = 0xD0000000;
  uint32_t boot_mode = 0;
  uint32_t signature = kGraniteRidgeSignature;
  bool fabric = true;
  bool round_256mb = true;  // "PCI_COMMON" byte 1
};

// One boot of a board whose memory ends at TOP_MEM, with a device range owned at
// [0xE0000000, 0xF0000000) and root bridge PCI0, which has only [0xDF000000, 0xE0000000)
// in the fabric below 4 GB.
class FabricPlacementTest : public ::testing::Test {
 protected:
  void Boot(const Setting &s) {
    fabric_.reset();
    tokens_.reset();
    boot_.reset();
    host::BootConfig config;
    config.boot_mode = s.boot_mode;
    boot_ = std::make_unique<host::Boot>(machine_, std::move(config));
    boot_->BindLibrary();
    FabricServices::SetUpMemory(*boot_, s.top_mem);
    machine_.SetCpuid(0x80000001, 0, {s.signature, 0, 0, 0});
    table_ = BoardPciTable();
    uint32_t hb = table_.AddHostBridge(PCI_HB_ALLOC_MEM64_DECODE);
    table_.AddRootBridge(hb, 0, 0x00, "PCI0");
    table_.AddFixedRange({0xE0000000, 0x10000000, EfiGcdMemoryTypeMemoryMappedIo, EFI_MEMORY_UC});
    ASSERT_EQ(table_.Install(*boot_), EFI_SUCCESS);
    UINT8 common[PCI_HB_COMMON_SIZE] = {1, s.round_256mb ? UINT8(1) : UINT8(0), 1, 0, 0, 0};
    ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"PCI_COMMON"),
                               const_cast<EFI_GUID *>(&gPciHbSettingsVariableGuid),
                               PCI_HB_SETTINGS_ATTRIBUTES, sizeof(common), common),
              EFI_SUCCESS);
    tokens_ = std::make_unique<ConfigTokenService>(*boot_);
    ASSERT_EQ(tokens_->Install(), EFI_SUCCESS);
    if (s.fabric) {
      FabricBoard board;
      host::standins::FabricRootBridge pci0;
      pci0.io = {0x1000, 0xF000};
      pci0.mmio_below_4g = {0xDF000000, 0x1000000};
      pci0.mmio_above_4g = {0x1000000000ull, 0x100000000ull};
      board.root_bridges = {pci0};
      fabric_ = std::make_unique<FabricServices>(*boot_, board);
      ASSERT_EQ(fabric_->Install(), EFI_SUCCESS);
    }
    ASSERT_EQ(PciHostBridgeEntry(boot_->HarnessImageHandle(), boot_->SystemTable()), EFI_SUCCESS);
    rb_ = pci_host_bridge::RootBridgeAt(&pci_host_bridge::gPciHb.HostBridges[0], 0);
  }

  // Submits list inside the boot; the reset it ends with, if any.
  host::ResetKind Submit(DescriptorList &list, EFI_STATUS *status) {
    auto *hb = &pci_host_bridge::gPciHb.HostBridges[0].Allocation;
    *status = EFI_NOT_STARTED;
    return boot_->Run([&] { *status = hb->SubmitResources(hb, rb_->Handle, list.Data()); });
  }

  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  BoardPciTable table_;
  std::unique_ptr<ConfigTokenService> tokens_;
  std::unique_ptr<FabricServices> fabric_;
  PCI_HB_ROOT_BRIDGE *rb_ = nullptr;
};

TEST_F(FabricPlacementTest, UnplacedRequestsLowerTheBottomOnceAndOnlyWhenMemoryIsThere) {
  struct Case {
    const char *name;
    Setting setting;
    uint64_t length, mask;
    bool reset;
    uint64_t token;
  };
  const Case kCases[] = {
      {"short of MMIO", {}, 0x20000000, 0x1FFFFFFF, true, 0xC0},
      {"TOP_MEM under the needed bottom", {.top_mem = 0xB0000000}, 0x20000000, 0x1FFFFFFF, false, 0},
      {"recovery boot", {.boot_mode = BOOT_IN_RECOVERY_MODE}, 0x20000000, 0x1FFFFFFF, false, 0},
      {"16 MB steps on family 19h models 60h-6Fh",
       {.signature = kRaphaelSignature, .round_256mb = false}, 0x18000000, 0x07FFFFFF, true, 0xC8},
      {"256 MB steps elsewhere", {.round_256mb = false}, 0x18000000, 0x07FFFFFF, true, 0xC0},
      {"256 MB steps when the settings ask", {.signature = kRaphaelSignature}, 0x18000000,
       0x07FFFFFF, true, 0xC0},
      {"no fabric: the GCD placement is short too", {.fabric = false}, 0x20000000, 0x1FFFFFFF, true, 0xC0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    machine_.NvBlob(ConfigTokenService::kBlob).clear();
    Boot(c.setting);
    DescriptorList list;
    list.Mem32(c.length, c.mask);
    EFI_STATUS status;
    host::ResetKind end = Submit(list, &status);
    EXPECT_EQ(end, c.reset ? host::ResetKind::Cold : host::ResetKind::None);
    EXPECT_EQ(tokens_->Token(FabricServices::kMmioBottomToken).value_or(0), c.token);
    if (c.reset) {
      EXPECT_EQ(tokens_->Commits(), 1u);
      if (c.setting.fabric) {
        EXPECT_EQ(fabric_->PspCalls(), 1u);
      }
      continue;
    }
    EXPECT_EQ(status, EFI_SUCCESS) << "a shortfall is reported by the proposal, not here";
    EXPECT_EQ(tokens_->Commits(), 0u);
    EXPECT_EQ(Values(DescriptorAt(rb_, 1)).AddrTranslationOffset, EFI_RESOURCE_NOT_SATISFIED);
  }
}

TEST_F(FabricPlacementTest, RequestsArePlacedOnlyInsideTheFabricRange) {
  // Free MMIO lies under the range, and the large request would fit there.
  Boot({.top_mem = 0x80000000});
  DescriptorList list;
  list.Mem32(0x20000000, 0x1FFFFFFF).Mem32(0x100000, 0xFFFFF).Io(0x100, 0xFF);
  EFI_STATUS status;
  ASSERT_EQ(Submit(list, &status), host::ResetKind::None);
  EXPECT_EQ(status, EFI_SUCCESS);
  DESCRIPTOR_VALUES large = Values(DescriptorAt(rb_, 1));
  EXPECT_EQ(large.AddrRangeMin, 0u);
  EXPECT_EQ(large.AddrTranslationOffset, EFI_RESOURCE_NOT_SATISFIED);
  DESCRIPTOR_VALUES small = Values(DescriptorAt(rb_, 2));
  EXPECT_EQ(small.AddrTranslationOffset, EFI_RESOURCE_SATISFIED);
  EXPECT_EQ(small.AddrRangeMin, 0xDFF00000u);
  EXPECT_EQ(Values(DescriptorAt(rb_, 3)).AddrRangeMin, 0xFF00u);
  EXPECT_EQ(rb_->MmioBelow4G.Base, 0xDFF00000u);
  EXPECT_EQ(rb_->MmioBelow4G.Length, 0x100000u);
  EXPECT_EQ(rb_->Allocated, 0);
  EXPECT_EQ(fabric_->PlacementDoneCalls(), 1u);
  // The record of what did not fit lives for this boot.
  PCI_HB_OUT_OF_RESOURCES record;
  ASSERT_EQ(pci_host_bridge::AccessOutOfResourcesRecord(&record, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Values(&record.Descriptor).AddrLen, 0x20000000u);
}

TEST_F(FabricPlacementTest, ABottomAskedForBeforeIsNotAskedForAgain) {
  // The token was set on the last boot and the processor did not take it.
  Boot({});
  tokens_->SetToken(FabricServices::kMmioBottomToken, 0xC0);
  tokens_->Commit();
  Boot({});
  DescriptorList list;
  list.Mem32(0x20000000, 0x1FFFFFFF);
  EFI_STATUS status;
  EXPECT_EQ(Submit(list, &status), host::ResetKind::None);
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(tokens_->Commits(), 0u);
  EXPECT_EQ(Values(DescriptorAt(rb_, 1)).AddrTranslationOffset, EFI_RESOURCE_NOT_SATISFIED);
}

TEST_F(FabricPlacementTest, SeveralUnplacedRequestsAreLoweredForTogether) {
  Boot({});
  DescriptorList list;
  list.Mem32(0x10000000, 0x0FFFFFFF).Mem32(0x10000000, 0x0FFFFFFF, 0x06);
  EFI_STATUS status;
  EXPECT_EQ(Submit(list, &status), host::ResetKind::Cold);
  EXPECT_EQ(tokens_->Token(FabricServices::kMmioBottomToken).value_or(0), 0xC0u)
      << "both 256 MB requests under 0xE0000000, not only the larger one";
}

}  // namespace
}  // namespace pci_hb_test
