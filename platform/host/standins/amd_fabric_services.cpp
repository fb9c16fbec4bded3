#include "host/standins/amd_fabric_services.h"

#include <cstring>

#include "host/boot.h"
#include "host/devices/cpu_presets.h"
#include "host/gcd.h"
#include "host/memory.h"
#include "host/standins/amd_config_tokens.h"

namespace host::standins {
namespace {

constexpr size_t kFabricSlots = 80;
constexpr size_t kFabricBytes = 9648;
// Offsets of the fabric resource buffer (24-byte ranges: base, size, alignment).
constexpr size_t kAbove4G = 0, kPrefetchableAbove4G = 1920, kBelow4G = 3840,
                 kPrefetchableBelow4G = 5760, kSecond = 7680, kSecondPrefetchable = 7704,
                 kIo = 7728;
constexpr uint64_t kEcamBase = 0xE0000000, kEcamEnd = 0xF0000000, kIoApic = 0xFEC00000;

void PutRange(uint8_t *buffer, size_t offset, const FabricRange &range) {
  uint64_t fields[3] = {range.base, range.size, 0};
  std::memcpy(buffer + offset, fields, sizeof fields);
}

}  // namespace

struct FabricServices::Interfaces {
  AMD_FABRIC_TOPOLOGY_PROTOCOL topology;
  AMD_FABRIC_RESOURCE_PROTOCOL resources;
  AMD_PSP_SERVICE_PROTOCOL psp;
};

FabricServices *FabricServices::current_ = nullptr;

FabricBoard FabricServices::Desktop(uint64_t mmio_bottom) {
  FabricBoard board;
  FabricRootBridge pci0, pci1;
  pci0.bus_base = 0x00;
  pci0.bus_limit = 0x7F;
  pci1.bus_base = 0x80;
  pci1.bus_limit = 0xFF;
  pci0.io = {0x1000, 0x7000};
  pci1.io = {0x8000, 0x8000};
  if (mmio_bottom < kEcamBase) pci0.mmio_below_4g = {mmio_bottom, kEcamBase - mmio_bottom};
  pci1.mmio_below_4g = {kEcamEnd, kIoApic - kEcamEnd};
  pci0.mmio_above_4g = {0x1000000000ull, 0x800000000ull};
  pci1.mmio_above_4g = {0x1800000000ull, 0x800000000ull};
  board.root_bridges = {pci0, pci1};
  return board;
}

uint64_t FabricServices::MmioBottom(Boot &boot) {
  std::optional<uint64_t> value = ConfigTokenService(boot).Token(kMmioBottomToken);
  // A bottom of 0 or at 4 GB and above is not one the processor takes.
  if (!value || *value == 0 || *value >= 0x100) return kDefaultMmioBottom;
  return *value << 24;
}

FabricServices::FabricServices(Boot &boot, FabricBoard board)
    : boot_(boot), board_(std::move(board)) {}

FabricServices::~FabricServices() {
  if (current_ == this) current_ = nullptr;
}

void FabricServices::SetUpMemory(Boot &boot, uint64_t mmio_bottom) {
  boot.GetMachine().SetMsr(kMsrTopMem, mmio_bottom);
  uint64_t from = boot.Memory().Base() + boot.Memory().Size();
  if (from < mmio_bottom) {
    // Space another part of the boot holds already stays as it is.
    boot.Gcd().AddMemoryRows({{EfiGcdMemoryTypeSystemMemory, from, mmio_bottom - from, 0xF}});
  }
}

EFI_STATUS FabricServices::Install() {
  EFI_BOOT_SERVICES *bs = boot_.BootServices();
  void *p = nullptr;
  EFI_STATUS status = bs->AllocatePool(EfiBootServicesData, sizeof(Interfaces), &p);
  if (status != EFI_SUCCESS) return status;
  interfaces_ = static_cast<Interfaces *>(p);
  std::memset(interfaces_, 0, sizeof *interfaces_);
  interfaces_->topology = {SystemInfo, ProcessorInfo, DieInfo, RootBridgeInfo};
  interfaces_->resources.GetAvailableResources = Available;
  interfaces_->resources.PlacementDone = Done;
  interfaces_->psp.Revision = 1;
  interfaces_->psp.Query = PspQuery;
  current_ = this;
  EFI_HANDLE handle = nullptr;
  return bs->InstallMultipleProtocolInterfaces(
      &handle, &gAmdFabricTopologyProtocolGuid, &interfaces_->topology,
      &gAmdFabricResourceProtocolGuid, &interfaces_->resources, &gAmdPspServiceProtocolGuid,
      &interfaces_->psp, nullptr);
}

EFI_STATUS EFIAPI FabricServices::SystemInfo(AMD_FABRIC_TOPOLOGY_PROTOCOL *, UINTN *sockets,
                                             UINTN *dies, UINTN *root_bridges, VOID *, VOID *) {
  if (current_ == nullptr) return EFI_NOT_READY;
  if (sockets) *sockets = 1;
  if (dies) *dies = 1;
  if (root_bridges) *root_bridges = current_->board_.root_bridges.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FabricServices::ProcessorInfo(AMD_FABRIC_TOPOLOGY_PROTOCOL *, UINTN socket,
                                                UINTN *dies, VOID *) {
  if (socket != 0 || dies == nullptr) return EFI_INVALID_PARAMETER;
  *dies = 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FabricServices::DieInfo(AMD_FABRIC_TOPOLOGY_PROTOCOL *, UINTN socket, UINTN die,
                                          UINTN *root_bridges, VOID *, VOID *) {
  if (current_ == nullptr || socket != 0 || die != 0 || root_bridges == nullptr)
    return EFI_INVALID_PARAMETER;
  *root_bridges = current_->board_.root_bridges.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FabricServices::RootBridgeInfo(AMD_FABRIC_TOPOLOGY_PROTOCOL *, UINTN socket,
                                                 UINTN die, UINTN index, UINTN *fabric_id,
                                                 UINTN *bus_base, UINTN *bus_limit,
                                                 UINTN *physical, VOID *, VOID *) {
  if (current_ == nullptr || socket != 0 || die != 0 ||
      index >= current_->board_.root_bridges.size())
    return EFI_INVALID_PARAMETER;
  const FabricRootBridge &rb = current_->board_.root_bridges[index];
  if (fabric_id) *fabric_id = 0x20 + index;
  if (bus_base) *bus_base = rb.bus_base;
  if (bus_limit) *bus_limit = rb.bus_limit;
  if (physical) *physical = index;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FabricServices::Available(AMD_FABRIC_RESOURCE_PROTOCOL *, VOID *resources) {
  if (current_ == nullptr) return EFI_NOT_READY;
  if (resources == nullptr) return EFI_INVALID_PARAMETER;
  auto *bytes = static_cast<uint8_t *>(resources);
  std::memset(bytes, 0, kFabricBytes);
  const FabricBoard &board = current_->board_;
  for (size_t i = 0; i < board.root_bridges.size() && i < kFabricSlots; ++i) {
    const FabricRootBridge &rb = board.root_bridges[i];
    PutRange(bytes, kAbove4G + 24 * i, rb.mmio_above_4g);
    PutRange(bytes, kPrefetchableAbove4G + 24 * i, rb.prefetchable_above_4g);
    PutRange(bytes, kBelow4G + 24 * i, rb.mmio_below_4g);
    PutRange(bytes, kPrefetchableBelow4G + 24 * i, rb.prefetchable_below_4g);
    PutRange(bytes, kIo + 24 * i, rb.io);
  }
  PutRange(bytes, kSecond, board.second_mmio_below_4g);
  PutRange(bytes, kSecondPrefetchable, board.second_prefetchable_below_4g);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FabricServices::Done(AMD_FABRIC_RESOURCE_PROTOCOL *, UINTN) {
  if (current_ != nullptr) current_->done_calls_++;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FabricServices::PspQuery(UINT8 *answer) {
  if (answer == nullptr) return EFI_INVALID_PARAMETER;
  if (current_ != nullptr) current_->psp_calls_++;
  *answer = 0;
  return EFI_SUCCESS;
}

}  // namespace host::standins
