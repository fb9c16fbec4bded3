// Stand-ins of the processor maker's data-fabric topology and resource services and of
// its security-processor service. The topology is one socket with one die (every desktop
// processor preset is one), whose root bridges are the board's; the fabric's ranges per
// root bridge come from a board table. The MMIO bottom below 4 GB is the committed
// configuration token 8 (16 MB units); SetUpMemory makes it true of the boot (TOP_MEM and
// the memory below it), as the processor's boot code would on the next boot.
#pragma once

#include <cstdint>
#include <vector>

#include "amd/amd_fabric_protocols.h"

namespace host {

class Boot;

namespace standins {

struct FabricRange {
  uint64_t base = 0;
  uint64_t size = 0;  // 0: empty
};

struct FabricRootBridge {
  uint8_t bus_base = 0, bus_limit = 0;
  FabricRange io, mmio_below_4g, prefetchable_below_4g, mmio_above_4g, prefetchable_above_4g;
};

struct FabricBoard {
  std::vector<FabricRootBridge> root_bridges;  // in fabric order
  FabricRange second_mmio_below_4g, second_prefetchable_below_4g;
};

class FabricServices {
 public:
  static constexpr uint32_t kMmioBottomToken = 8;
  static constexpr uint64_t kDefaultMmioBottom = 0xD0000000;

  // The desktop board's two root bridges (buses 0 and 0x80) over an MMIO region that
  // starts at mmio_bottom: PCI0 gets [bottom, ECAM), PCI1 [ECAM end, I/O APIC); above
  // 4 GB and the I/O space are split in halves. Fixed ranges stay outside every range.
  static FabricBoard Desktop(uint64_t mmio_bottom);
  // The committed bottom token of the boot's machine (kDefaultMmioBottom without one).
  static uint64_t MmioBottom(Boot &boot);

  FabricServices(Boot &boot, FabricBoard board);
  ~FabricServices();
  FabricServices(const FabricServices &) = delete;
  FabricServices &operator=(const FabricServices &) = delete;

  // TOP_MEM = bottom, and system memory from the end of the boot's arena up to it.
  static void SetUpMemory(Boot &boot, uint64_t mmio_bottom);
  // Installs the three protocols (interfaces in boot-services pool). EFI_SUCCESS or the
  // failing service's status.
  EFI_STATUS Install();

  uint64_t PlacementDoneCalls() const { return done_calls_; }
  uint64_t PspCalls() const { return psp_calls_; }

 private:
  struct Interfaces;
  static FabricServices *current_;

  static EFI_STATUS EFIAPI SystemInfo(AMD_FABRIC_TOPOLOGY_PROTOCOL *, UINTN *, UINTN *, UINTN *,
                                      VOID *, VOID *);
  static EFI_STATUS EFIAPI ProcessorInfo(AMD_FABRIC_TOPOLOGY_PROTOCOL *, UINTN, UINTN *, VOID *);
  static EFI_STATUS EFIAPI DieInfo(AMD_FABRIC_TOPOLOGY_PROTOCOL *, UINTN, UINTN, UINTN *, VOID *,
                                   VOID *);
  static EFI_STATUS EFIAPI RootBridgeInfo(AMD_FABRIC_TOPOLOGY_PROTOCOL *, UINTN, UINTN, UINTN,
                                          UINTN *, UINTN *, UINTN *, UINTN *, VOID *, VOID *);
  static EFI_STATUS EFIAPI Available(AMD_FABRIC_RESOURCE_PROTOCOL *, VOID *);
  static EFI_STATUS EFIAPI Done(AMD_FABRIC_RESOURCE_PROTOCOL *, UINTN);
  static EFI_STATUS EFIAPI PspQuery(UINT8 *);

  Boot &boot_;
  FabricBoard board_;
  Interfaces *interfaces_ = nullptr;
  uint64_t done_calls_ = 0;
  uint64_t psp_calls_ = 0;
};

}  // namespace standins
}  // namespace host
