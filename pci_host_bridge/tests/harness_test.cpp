// The driver image under a PCI bus driver: a whole enumeration over a device tree with
// BARs of every kind, a tree that does not fit, and the retry after it.
#include <algorithm>

#include "host/images.h"
#include "host/standins/pci_bus_harness.h"
#include "host/standins/pci_device_tree.h"
#include "pci_hb_fixture.h"

namespace pci_hb_test {
namespace {

using host::standins::PciBarKind;
using host::standins::PciBridgeFunction;
using host::standins::PciBusHarness;
using host::standins::PciEndpoint;
using host::standins::PciHarnessBar;
using host::standins::PciHarnessResult;

class HarnessTest : public PciHbTest {
 protected:
  HarnessTest() {
    machine_.AttachPci(0x00, 0x01, 0, &a_);
    machine_.AttachPci(0x00, 0x02, 0, &b_);
    machine_.AttachPci(0x00, 0x03, 0, &bridge_);
    machine_.AttachPci(0x01, 0x00, 0, &c_);
    machine_.AttachPci(0x80, 0x00, 0, &d_);
    table_ = BoardPciTable::Desktop();
  }

  void StartImage() {
    ASSERT_EQ(table_.Install(boot_), EFI_SUCCESS);
    std::vector<host::DispatchResult> results = boot_.Images().Dispatch({"PciHostBridgeDxe"});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].status, EFI_SUCCESS);
    ASSERT_FALSE(results[0].unloaded);
    VOID *data = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(&gPciHbDataProtocolGuid, nullptr, &data), EFI_SUCCESS);
    data_ = static_cast<PCI_HB_DATA_PROTOCOL *>(data);
  }

  const PCI_HB_ROOT_BRIDGE *RootBridgeOf(EFI_HANDLE handle) {
    for (UINT64 h = 0; h < data_->HostBridgeCount; ++h) {
      const PCI_HB_HOST_BRIDGE &hb = data_->HostBridges[h];
      for (UINT64 i = 0; i < hb.RootBridges.Count; ++i) {
        auto *rb = static_cast<const PCI_HB_ROOT_BRIDGE *>(hb.RootBridges.Items[i]);
        if (rb->Handle == handle) return rb;
      }
    }
    return nullptr;
  }

  static bool Inside(uint64_t base, uint64_t size, const PCI_HB_APERTURE &w) {
    return w.Length != 0 && base >= w.Base && base + size - 1 <= w.Limit;
  }

  // Every BAR that was not given up: programmed, aligned, inside its root bridge's window,
  // and apart from every other BAR.
  void ExpectPlaced(const PciHarnessResult &r) {
    std::vector<std::pair<uint64_t, uint64_t>> io, memory;
    for (const PciHarnessBar &bar : r.bars) {
      if (bar.dropped) continue;
      SCOPED_TRACE(testing::Message() << std::hex << "bar " << int(bar.bus) << ":" << int(bar.device)
                                      << " #" << bar.bar << " size " << bar.size);
      EXPECT_NE(bar.base, 0u);
      EXPECT_EQ(bar.base % bar.size, 0u);
      const PCI_HB_ROOT_BRIDGE *rb = RootBridgeOf(bar.root_bridge);
      ASSERT_NE(rb, nullptr);
      if (bar.kind == PciBarKind::Io) {
        EXPECT_TRUE(Inside(bar.base, bar.size, rb->IoWindow));
        io.push_back({bar.base, bar.size});
      } else {
        EXPECT_TRUE(Inside(bar.base, bar.size, rb->MmioBelow4G) ||
                    Inside(bar.base, bar.size, rb->MmioAbove4G));
        if (!host::standins::Is64Bit(bar.kind)) {
          EXPECT_LE(bar.base + bar.size, 0x100000000ull);
        }
        memory.push_back({bar.base, bar.size});
      }
    }
    for (auto *space : {&io, &memory}) {
      std::sort(space->begin(), space->end());
      for (size_t i = 1; i < space->size(); ++i)
        EXPECT_LE((*space)[i - 1].first + (*space)[i - 1].second, (*space)[i].first) << "overlap";
    }
  }

  // The space a root bridge holds is its windows: the satisfied requests and the padding
  // between them, nothing more.
  void ExpectHoldsItsWindows(const PciHarnessResult &r, const PCI_HB_ROOT_BRIDGE *rb) {
    uint64_t windows = rb->IoWindow.Length + rb->MmioBelow4G.Length + rb->MmioAbove4G.Length;
    EXPECT_EQ(SpaceHeldBy(rb), windows);
    EXPECT_LE(SatisfiedLength(r, rb), windows);
  }

  uint64_t SatisfiedLength(const PciHarnessResult &r, const PCI_HB_ROOT_BRIDGE *rb) {
    uint64_t bytes = 0;
    for (const auto &w : r.windows)
      if (w.root_bridge == rb->Handle && w.satisfied) bytes += w.length;
    return bytes;
  }

  PciEndpoint a_{0x1022, 0x0001,
                 {{PciBarKind::Io, 0x100}, {PciBarKind::Mem32, 0x4000}, {PciBarKind::Mem64, 0x200000}}};
  PciEndpoint b_{0x1022, 0x0002,
                 {{PciBarKind::Mem32Prefetchable, 0x100000}, {PciBarKind::Mem64Prefetchable, 0x10000000}}};
  PciBridgeFunction bridge_{0x1022, 0x0003};
  PciEndpoint c_{0x1022, 0x0004,
                 {{PciBarKind::Io, 0x20}, {PciBarKind::Mem32, 0x1000}, {PciBarKind::Mem64Prefetchable, 0x400000}}};
  PciEndpoint d_{0x1022, 0x0005,
                 {{PciBarKind::Mem32, 0x10000}, {PciBarKind::Mem64, 0x100000}, {PciBarKind::Io, 0x40}}};
  PCI_HB_DATA_PROTOCOL *data_ = nullptr;
};

TEST_F(HarnessTest, AWholeEnumerationPlacesEveryBarInsideItsRootBridge) {
  StartImage();
  PciHarnessResult r = PciBusHarness(boot_).Run();
  ASSERT_EQ(r.status, EFI_SUCCESS);
  for (const auto &call : r.calls) {
    if (call.what == "GetNextRootBridge") continue;  // ends with EFI_NOT_FOUND
    EXPECT_EQ(call.status, EFI_SUCCESS) << call.what;
  }
  EXPECT_EQ(r.bars.size(), 11u);
  EXPECT_EQ(r.submissions, 1u);
  ExpectPlaced(r);
  for (const PciHarnessBar &bar : r.bars) {
    PciEndpoint *ep = bar.bus == 0x80 ? &d_ : bar.bus == 1 ? &c_ : bar.device == 1 ? &a_ : &b_;
    EXPECT_EQ(ep->BarBase(bar.bar), bar.base) << "what the device decodes";
  }
  EXPECT_EQ(bridge_.SecondaryBus(), 1);
  EXPECT_EQ(bridge_.SubordinateBus(), 1);
  EXPECT_GE(c_.BarBase(0), bridge_.IoBase());
  EXPECT_LE(c_.BarBase(0) + 0x20 - 1, bridge_.IoLimit());
  EXPECT_GE(c_.BarBase(1), bridge_.MemoryBase());
  EXPECT_LE(c_.BarBase(1) + 0x1000 - 1, bridge_.MemoryLimit());
  EXPECT_GE(c_.BarBase(2), bridge_.PrefetchableBase());
  EXPECT_LE(c_.BarBase(2) + 0x400000 - 1, bridge_.PrefetchableLimit());
  for (UINT64 i = 0; i < data_->HostBridges[0].RootBridges.Count; ++i) {
    auto *rb = static_cast<const PCI_HB_ROOT_BRIDGE *>(data_->HostBridges[0].RootBridges.Items[i]);
    ExpectHoldsItsWindows(r, rb);
  }
}

TEST_F(HarnessTest, ASecondEnumerationHoldsOnlyItsOwnSpace) {
  StartImage();
  ASSERT_EQ(PciBusHarness(boot_).Run().status, EFI_SUCCESS);
  PciHarnessResult again = PciBusHarness(boot_).Run();
  ASSERT_EQ(again.status, EFI_SUCCESS);
  ExpectPlaced(again);
  for (UINT64 i = 0; i < data_->HostBridges[0].RootBridges.Count; ++i) {
    auto *rb = static_cast<const PCI_HB_ROOT_BRIDGE *>(data_->HostBridges[0].RootBridges.Items[i]);
    ExpectHoldsItsWindows(again, rb);
  }
}

TEST_F(HarnessTest, IoRequestsOfGranularityZeroArePlacedToo) {
  StartImage();
  PciBusHarness harness(boot_);
  harness.SetIoGranularity(0);
  PciHarnessResult r = harness.Run();
  ASSERT_EQ(r.status, EFI_SUCCESS);
  ExpectPlaced(r);
}

class TooLargeTest : public HarnessTest {
 protected:
  TooLargeTest() { machine_.AttachPci(0x80, 0x01, 0, &huge_); }
  PciEndpoint huge_{0x1022, 0x0006, {{PciBarKind::Mem32, 0x80000000}}};  // 2 GB below 4 GB
};

TEST_F(TooLargeTest, ATreeThatDoesNotFitIsReportedAndNothingIsProgrammed) {
  StartImage();
  PciBusHarness harness(boot_);
  harness.SetMaxRetries(0);
  PciHarnessResult r = harness.Run();
  EXPECT_EQ(r.status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(r.StatusOf("SubmitResources"), EFI_SUCCESS);
  EXPECT_EQ(r.StatusOf("NotifyPhase(4)"), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(r.StatusOf("NotifyPhase(5)"), EFI_NOT_STARTED);
  bool refused = false;
  for (const auto &w : r.windows) {
    if (w.kind == PciBarKind::Mem32 && w.length >= 0x80000000) {
      EXPECT_FALSE(w.satisfied);
      EXPECT_EQ(w.base, 0u);
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
  for (const PciHarnessBar &bar : r.bars) EXPECT_EQ(bar.base, 0u);
  EXPECT_EQ(huge_.BarBase(0), 0u);
  EXPECT_EQ(huge_.Command() & 2, 0) << "memory decode stays off";
}

TEST_F(TooLargeTest, TheRetryWithoutTheLargestRequestSucceedsWithoutLeakingSpace) {
  StartImage();
  PciHarnessResult r = PciBusHarness(boot_).Run();
  ASSERT_EQ(r.status, EFI_SUCCESS);
  EXPECT_EQ(r.submissions, 2u);
  size_t dropped = 0;
  for (const PciHarnessBar &bar : r.bars) dropped += bar.dropped ? 1 : 0;
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(huge_.BarBase(0), 0u);
  ExpectPlaced(r);
  for (UINT64 i = 0; i < data_->HostBridges[0].RootBridges.Count; ++i) {
    auto *rb = static_cast<const PCI_HB_ROOT_BRIDGE *>(data_->HostBridges[0].RootBridges.Items[i]);
    ExpectHoldsItsWindows(r, rb);  // only the last submission holds space
  }
}

}  // namespace
}  // namespace pci_hb_test
