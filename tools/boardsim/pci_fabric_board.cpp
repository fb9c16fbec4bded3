#include "pci_fabric_board.h"

#include <cstdio>

#include "host/boot.h"

namespace boardsim {

using host::standins::FabricServices;
using host::standins::PciBarKind;
using host::standins::PciBridgeFunction;
using host::standins::PciEndpoint;

PciFabricBoard::PciFabricBoard(host::Machine &machine, bool short_of_mmio) {
  auto add = [&](uint8_t bus, uint8_t device, std::unique_ptr<host::PciFunction> f) {
    machine.AttachPci(bus, device, 0, f.get());
    devices_.push_back(std::move(f));
  };
  // A graphics card, a network controller behind a bridge, and an NVMe drive on PCI1.
  uint64_t frame_buffer = short_of_mmio ? 0x10000000 : 0x1000000;
  add(0x00, 0x01,
      std::make_unique<PciEndpoint>(
          0x1002, 0x73BF,
          std::vector<host::standins::PciBarLayout>{{PciBarKind::Mem32, frame_buffer},
                                                   {PciBarKind::Mem32, 0x1000000},
                                                   {PciBarKind::Io, 0x100}}));
  add(0x00, 0x02, std::make_unique<PciBridgeFunction>(0x1022, 0x14DB));
  add(0x01, 0x00,
      std::make_unique<PciEndpoint>(
          0x8086, 0x125C,
          std::vector<host::standins::PciBarLayout>{{PciBarKind::Mem32, 0x100000},
                                                   {PciBarKind::Mem64Prefetchable, 0x4000},
                                                   {PciBarKind::Mem32Prefetchable, 0x10000}}));
  add(0x80, 0x00,
      std::make_unique<PciEndpoint>(
          0x144D, 0xA80A,
          std::vector<host::standins::PciBarLayout>{{PciBarKind::Mem64, 0x4000}}));
}

PciFabricBoard::~PciFabricBoard() = default;

EFI_STATUS PciFabricBoard::BeforeDrivers(host::Boot &boot, bool ignore_bottom_token) {
  bottom_ = ignore_bottom_token ? FabricServices::kDefaultMmioBottom
                                : FabricServices::MmioBottom(boot);
  FabricServices::SetUpMemory(boot, bottom_);
  fabric_ = std::make_unique<FabricServices>(boot, FabricServices::Desktop(bottom_));
  result_ = {};
  return fabric_->Install();
}

const host::standins::PciHarnessResult &PciFabricBoard::AfterDrivers(host::Boot &boot,
                                                                     bool print) {
  result_ = host::standins::PciBusHarness(boot).Run();
  if (print) {
    size_t placed = 0, dropped = 0;
    for (const auto &bar : result_.bars) {
      placed += bar.base != 0 ? 1 : 0;
      dropped += bar.dropped ? 1 : 0;
    }
    std::printf("   PCI: MMIO from 0x%llx, %zu of %zu BARs placed, %zu given up\n",
                (unsigned long long)bottom_, placed, result_.bars.size(), dropped);
  }
  return result_;
}

}  // namespace boardsim
