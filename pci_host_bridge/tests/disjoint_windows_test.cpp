// Over random device trees: every BAR lies in its own root bridge's window, and the
// windows are pairwise disjoint and apart from the board's fixed ranges, after the
// allocation and again after the ReadyToBoot widening; with the fabric's ranges and with
// the GCD placement alone.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/events.h"
#include "host/images.h"
#include "host/standins/acpi_tables.h"
#include "host/standins/amd_fabric_services.h"
#include "host/standins/board_pci_table.h"
#include "host/standins/pci_bus_harness.h"
#include "host/standins/pci_device_tree.h"
#include "library/uefi_lib.h"
#include "pci_host_bridge/pci_hb_records.h"
#include "uefi/system_table.h"

namespace {

using host::standins::BoardPciFixedRange;
using host::standins::FabricBoard;
using host::standins::FabricServices;
using host::standins::PciBarKind;
using host::standins::PciBarLayout;

constexpr uint8_t kRootBuses[] = {0x00, 0x40, 0x80};
constexpr const char *kNames[] = {"PCI0", "PCI1", "PCI2"};
const BoardPciFixedRange kFixed[] = {
    {0xE0000000, 0x10000000, EfiGcdMemoryTypeReserved, EFI_MEMORY_UC},
    {0xFEC00000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, EFI_MEMORY_UC},
    {0xFED00000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, EFI_MEMORY_UC},
    {0xFEE00000, 0x100000, EfiGcdMemoryTypeMemoryMappedIo, EFI_MEMORY_UC},
    {0xFF000000, 0x1000000, EfiGcdMemoryTypeMemoryMappedIo, EFI_MEMORY_UC},
    {0x0, 0x1000, EfiGcdIoTypeIo, PCI_HB_FIXED_RANGE_IO},
};
constexpr uint64_t kMmioBottom = 0xC0000000;

struct Span {
  uint64_t base, last;
  bool io;
  std::string what;
};

bool Overlap(const Span &a, const Span &b) {
  return a.io == b.io && a.base <= b.last && b.base <= a.last;
}

// A random tree: endpoints with 1-6 BARs of every kind and bridges up to 4 deep, numbered
// as a depth-first bus scan numbers them.
class RandomTree {
 public:
  RandomTree(std::mt19937 &rng, host::Machine &machine, size_t root_bridges)
      : rng_(rng), machine_(machine) {
    size_t devices = 1 + rng_() % 60;
    for (size_t r = 0; r < root_bridges; ++r) {
      uint8_t last = kRootBuses[r];
      size_t share = devices / root_bridges + (r < devices % root_bridges ? 1 : 0);
      Fill(kRootBuses[r], last, share, 0);
    }
  }

 private:
  uint64_t PowerOfTwo(unsigned low, unsigned high) { return 1ull << (low + rng_() % (high - low + 1)); }

  void Fill(uint8_t bus, uint8_t &last, size_t count, int depth) {
    for (uint8_t dev = 0; dev < 32 && count > 0; ++dev) {
      if (depth < 4 && count > 1 && rng_() % 4 == 0) {
        auto bridge = std::make_unique<host::standins::PciBridgeFunction>(0x1022, 0x1483);
        machine_.AttachPci(bus, dev, 0, bridge.get());
        functions_.push_back(std::move(bridge));
        uint8_t secondary = ++last;
        size_t inner = 1 + rng_() % count;
        Fill(secondary, last, inner, depth + 1);
        count -= inner;
        continue;
      }
      std::vector<PciBarLayout> bars;
      size_t n = 1 + rng_() % 6;
      for (size_t i = 0; i < n && bars.size() < 6; ++i) {
        switch (rng_() % 5) {
          case 0: bars.push_back({PciBarKind::Io, PowerOfTwo(2, 8)}); break;
          case 1: bars.push_back({PciBarKind::Mem32, PowerOfTwo(4, 24)}); break;
          case 2: bars.push_back({PciBarKind::Mem32Prefetchable, PowerOfTwo(12, 26)}); break;
          case 3:
            if (bars.size() < 5) bars.push_back({PciBarKind::Mem64, PowerOfTwo(12, 30)});
            break;
          default:
            if (bars.size() < 5) bars.push_back({PciBarKind::Mem64Prefetchable, PowerOfTwo(20, 33)});
            break;
        }
      }
      if (bars.empty()) bars.push_back({PciBarKind::Mem32, 0x1000});
      auto ep = std::make_unique<host::standins::PciEndpoint>(0x1022, 0x2000 + dev, bars);
      machine_.AttachPci(bus, dev, 0, ep.get());
      functions_.push_back(std::move(ep));
      --count;
    }
  }

  std::mt19937 &rng_;
  host::Machine &machine_;
  std::vector<std::unique_ptr<host::PciFunction>> functions_;
};

FabricBoard FabricFor(size_t root_bridges) {
  FabricBoard board;
  uint64_t below = (0xE0000000 - kMmioBottom) / root_bridges & ~0xFFFFFFull;
  uint64_t io = (0x10000 - 0x1000) / root_bridges & ~0xFFFull;
  for (size_t r = 0; r < root_bridges; ++r) {
    host::standins::FabricRootBridge rb;
    rb.bus_base = kRootBuses[r];
    rb.bus_limit = kRootBuses[r] + 0x3F;
    rb.io = {0x1000 + r * io, io};
    rb.mmio_below_4g = {kMmioBottom + r * below, below};
    rb.mmio_above_4g = {0x1000000000ull * (r + 1), 0x1000000000ull};
    board.root_bridges.push_back(rb);
  }
  return board;
}

class DisjointWindowsTest : public ::testing::TestWithParam<bool> {
 protected:
  // One boot over a random tree: placement, the proposal, then ReadyToBoot.
  void RunTree(uint32_t seed) {
    std::mt19937 rng(seed);
    size_t root_bridges = 1 + rng() % 3;
    host::Machine machine;
    RandomTree tree(rng, machine, root_bridges);
    host::Boot boot(machine);
    boot.BindLibrary();
    host::standins::BoardPciTable table;
    uint32_t hb = table.AddHostBridge(PCI_HB_ALLOC_MEM64_DECODE);
    std::vector<std::string> names;
    for (size_t r = 0; r < root_bridges; ++r) {
      table.AddRootBridge(hb, 0, kRootBuses[r], kNames[r]);
      names.push_back(kNames[r]);
    }
    for (const BoardPciFixedRange &f : kFixed) table.AddFixedRange(f);
    ASSERT_EQ(table.Install(boot), EFI_SUCCESS);
    FabricServices::SetUpMemory(boot, kMmioBottom);
    board_ = FabricFor(root_bridges);
    FabricServices fabric(boot, board_);
    if (GetParam()) {
      ASSERT_EQ(fabric.Install(), EFI_SUCCESS);
    }
    host::standins::AcpiTables acpi(boot);
    ASSERT_EQ(acpi.InstallSdtProtocol(), EFI_SUCCESS);
    ASSERT_EQ(acpi.Add(host::standins::AcpiFadt(6)), EFI_SUCCESS);
    ASSERT_EQ(acpi.Add(host::standins::RootBridgeDsdt(names)), EFI_SUCCESS);
    std::vector<host::DispatchResult> results = boot.Images().Dispatch({"PciHostBridgeDxe"});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].status, EFI_SUCCESS);
    VOID *data = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(&gPciHbDataProtocolGuid, nullptr, &data), EFI_SUCCESS);
    data_ = static_cast<PCI_HB_DATA_PROTOCOL *>(data);

    host::standins::PciBusHarness harness(boot);
    harness.SetMaxRetries(64);  // enough rounds of giving up a BAR for any of these trees
    host::standins::PciHarnessResult r = harness.Run();
    ASSERT_FALSE(boot.Ended()) << "no reset: the trees fit above the bottom or are dropped";
    size_t placed = 0;
    for (const auto &bar : r.bars) placed += bar.base != 0 ? 1 : 0;
    EXPECT_GT(placed, r.bars.size() / 2) << "most BARs are placed";
    {
      SCOPED_TRACE("after the allocation");
      Check(r);
    }
    uint64_t before = 0;
    for (UINT64 i = 0; i < data_->HostBridges[0].RootBridges.Count; ++i) {
      auto *rb = static_cast<const PCI_HB_ROOT_BRIDGE *>(data_->HostBridges[0].RootBridges.Items[i]);
      before += rb->IoWindow.Length + rb->MmioBelow4G.Length + rb->MmioAbove4G.Length;
    }
    boot.Events().SignalGroup(gEfiEventReadyToBootGuid);
    uint64_t after = 0;
    for (UINT64 i = 0; i < data_->HostBridges[0].RootBridges.Count; ++i) {
      auto *rb = static_cast<const PCI_HB_ROOT_BRIDGE *>(data_->HostBridges[0].RootBridges.Items[i]);
      after += rb->IoWindow.Length + rb->MmioBelow4G.Length + rb->MmioAbove4G.Length;
    }
    EXPECT_GT(after, before) << "the widening grew some window";
    {
      SCOPED_TRACE("after ReadyToBoot");
      Check(r);
    }
  }

  const PCI_HB_ROOT_BRIDGE *RootBridgeOf(EFI_HANDLE handle) {
    for (UINT64 i = 0; i < data_->HostBridges[0].RootBridges.Count; ++i) {
      auto *rb = static_cast<const PCI_HB_ROOT_BRIDGE *>(data_->HostBridges[0].RootBridges.Items[i]);
      if (rb->Handle == handle) return rb;
    }
    return nullptr;
  }

  static bool Inside(uint64_t base, uint64_t size, const PCI_HB_APERTURE &w) {
    return w.Length != 0 && base >= w.Base && base + size - 1 <= w.Limit;
  }

  void Check(const host::standins::PciHarnessResult &r) {
    for (const auto &bar : r.bars) {
      if (bar.dropped || bar.base == 0) continue;
      const PCI_HB_ROOT_BRIDGE *rb = RootBridgeOf(bar.root_bridge);
      ASSERT_NE(rb, nullptr);
      bool inside = bar.kind == PciBarKind::Io
                        ? Inside(bar.base, bar.size, rb->IoWindow)
                        : Inside(bar.base, bar.size, rb->MmioBelow4G) ||
                              Inside(bar.base, bar.size, rb->MmioAbove4G);
      EXPECT_TRUE(inside) << std::hex << "BAR " << bar.base << "+" << bar.size << " of "
                          << std::string(rb->AslName, 4);
      if (bar.kind != PciBarKind::Mem64 && bar.kind != PciBarKind::Mem64Prefetchable) {
        EXPECT_LE(bar.base + bar.size, 0x100000000ull) << "a 32-bit BAR above 4 GB";
      }
    }
    std::vector<Span> spans;
    for (const BoardPciFixedRange &f : kFixed)
      spans.push_back({f.base, f.base + f.length - 1, f.attributes == PCI_HB_FIXED_RANGE_IO, "fixed"});
    size_t fixed = spans.size();
    for (UINT64 i = 0; i < data_->HostBridges[0].RootBridges.Count; ++i) {
      auto *rb = static_cast<const PCI_HB_ROOT_BRIDGE *>(data_->HostBridges[0].RootBridges.Items[i]);
      std::string name(rb->AslName, 4);
      const std::pair<const PCI_HB_APERTURE *, bool> windows[] = {
          {&rb->IoWindow, true}, {&rb->MmioBelow4G, false}, {&rb->MmioAbove4G, false}};
      const host::standins::FabricRange ranges[] = {board_.root_bridges[i].io,
                                                    board_.root_bridges[i].mmio_below_4g,
                                                    board_.root_bridges[i].mmio_above_4g};
      for (size_t k = 0; k < 3; ++k) {
        const PCI_HB_APERTURE *w = windows[k].first;
        bool io = windows[k].second;
        if (w->Length == 0) continue;
        EXPECT_EQ(w->Limit, w->Base + w->Length - 1) << name;
        if (GetParam()) {
          EXPECT_GE(w->Base, ranges[k].base) << name << " window " << k << " under its fabric range";
          EXPECT_LE(w->Limit, ranges[k].base + ranges[k].size - 1) << name << " window " << k;
        }
        spans.push_back({w->Base, w->Limit, io, name});
      }
    }
    for (size_t i = fixed; i < spans.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        EXPECT_FALSE(Overlap(spans[i], spans[j]))
            << std::hex << spans[i].what << " " << spans[i].base << "-" << spans[i].last
            << " overlaps " << spans[j].what << " " << spans[j].base << "-" << spans[j].last;
  }

  PCI_HB_DATA_PROTOCOL *data_ = nullptr;
  FabricBoard board_;
};

TEST_P(DisjointWindowsTest, OverRandomTrees) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RunTree(seed);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Placement, DisjointWindowsTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Fabric" : "GcdOnly"; });

}  // namespace
