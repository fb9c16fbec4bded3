#include "fabric_placement.h"

#include "amd/amd_config_token_protocol.h"
#include "amd/amd_fabric_protocols.h"
#include "descriptors.h"
#include "fabric_ranges.h"
#include "gcd_placement.h"
#include "library/debug.h"
#include "library/hob.h"
#include "library/io.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "pci_settings.h"
#include "uefi/hob.h"

namespace pci_host_bridge {

namespace {

constexpr UINT64 BELOW_4G_LAST = 0xFFFFFFFF;
constexpr UINT64 LOWEST_MMIO_BOTTOM = 0x100000;
constexpr UINT64 ROUND_256MB_MASK = 0xF0000000;
constexpr UINT32 CPUID_EXTENDED_SIGNATURE = 0x80000001;
// The fabric walk never has more root bridges than the fabric arrays hold.
constexpr UINTN MAX_FABRIC_WALK = PCI_HB_FABRIC_ROOT_BRIDGES;

// The fabric position of the root bridge whose bus base is Bus.
EFI_STATUS FindFabricPosition(UINT8 Bus, UINTN *Position) {
  VOID *Interface = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gAmdFabricTopologyProtocolGuid, nullptr, &Interface);
  if (EFI_ERROR(Status) || Interface == nullptr) {
    return EFI_NOT_FOUND;
  }
  auto *Topology = static_cast<AMD_FABRIC_TOPOLOGY_PROTOCOL *>(Interface);
  UINTN Sockets = 0;
  UINTN Unused1 = 0;
  UINTN Unused2 = 0;
  Status = Topology->GetSystemInfo(Topology, &Sockets, &Unused1, &Unused2, nullptr, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Walked = 0;
  for (UINTN Socket = 0; Socket < Sockets && Walked < MAX_FABRIC_WALK; ++Socket) {
    UINTN Dies = 0;
    if (EFI_ERROR(Topology->GetProcessorInfo(Topology, Socket, &Dies, nullptr))) {
      continue;
    }
    for (UINTN Die = 0; Die < Dies && Walked < MAX_FABRIC_WALK; ++Die) {
      UINTN RootBridges = 0;
      if (EFI_ERROR(Topology->GetDieInfo(Topology, Socket, Die, &RootBridges, nullptr, nullptr))) {
        continue;
      }
      for (UINTN Index = 0; Index < RootBridges && Walked < MAX_FABRIC_WALK; ++Index, ++Walked) {
        UINTN FabricId = 0;
        UINTN BusBase = 0;
        UINTN BusLimit = 0;
        UINTN Physical = 0;
        if (!EFI_ERROR(Topology->GetRootBridgeInfo(Topology, Socket, Die, Index, &FabricId,
                                                   &BusBase, &BusLimit, &Physical, nullptr,
                                                   nullptr)) &&
            BusBase == Bus) {
          *Position = Walked;
          return EFI_SUCCESS;
        }
      }
    }
  }
  return EFI_NOT_FOUND;
}

AMD_FABRIC_RESOURCE_PROTOCOL *LocateFabricResources() {
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gAmdFabricResourceProtocolGuid, nullptr, &Interface))) {
    return nullptr;
  }
  return static_cast<AMD_FABRIC_RESOURCE_PROTOCOL *>(Interface);
}

// The bounds of a kind inside the fabric's ranges of the root bridge at Position.
PCI_HB_PLACEMENT_BOUNDS BoundsOf(const PCI_HB_FABRIC_RESOURCES *Resources, UINTN Position,
                                 UINT64 Granularity) {
  PCI_HB_FABRIC_RANGE Range;
  UINT64 Highest = 0;
  if (EFI_ERROR(ChooseFabricRange(Resources, Position, Granularity, &Range, &Highest))) {
    return {0, 0, FALSE};
  }
  // The I/O space ends at 0xFFFF; the root bridge decodes only its own range of it.
  UINT64 Last = Range.Base + Range.Size - 1;
  if (Granularity == 16 && Last < Highest) {
    Highest = Last;
  }
  return {Range.Base, Highest, Highest >= Range.Base};
}

// TRUE when the boot mode of the hand-off HOB is recovery.
BOOLEAN InRecovery() {
  auto *Handoff = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(GetFirstHob(EFI_HOB_TYPE_HANDOFF));
  return Handoff != nullptr && Handoff->BootMode == BOOT_IN_RECOVERY_MODE;
}

// The lowest MMIO base below 4 GB that an image owns: where the MMIO region starts now.
UINT64 CurrentMmioBottom() {
  UINT64 Bottom = BELOW_4G_LAST;
  UINTN Count = 0;
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Map = nullptr;
  if (EFI_ERROR(gDS->GetMemorySpaceMap(&Count, &Map))) {
    return Bottom;
  }
  for (UINTN i = 0; i < Count; ++i) {
    const EFI_GCD_MEMORY_SPACE_DESCRIPTOR &Entry = Map[i];
    if (Entry.GcdMemoryType == EfiGcdMemoryTypeMemoryMappedIo && Entry.ImageHandle != nullptr &&
        Entry.BaseAddress >= LOWEST_MMIO_BOTTOM && Entry.BaseAddress < BELOW_4G_LAST &&
        Entry.BaseAddress < Bottom) {
      Bottom = Entry.BaseAddress;
    }
  }
  FreePool(Map);
  return Bottom;
}

// The bottom that would hold every unplaced 32-bit request under the current one: their
// lengths together, the result aligned down for the largest alignment among them.
UINT64 NeededBottom(const PCI_HB_ROOT_BRIDGE *RootBridge, UINT64 Bottom) {
  UINT64 Needed = Bottom;
  UINT64 Mask = 0;
  BOOLEAN Any = FALSE;
  for (UINT64 i = 0; i < RootBridge->Descriptors.Count; ++i) {
    const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request = DescriptorAt(RootBridge, i);
    if (!IsSelected(Request, PciHbSelectWindows) ||
        Request->ResType != ACPI_ADDRESS_SPACE_TYPE_MEM || Request->AddrSpaceGranularity != 32 ||
        Request->AddrRangeMin != 0 || Request->AddrLen == 0) {
      continue;
    }
    Any = TRUE;
    Needed = Request->AddrLen > Needed ? 0 : Needed - Request->AddrLen;
    Mask = Request->AddrRangeMax > Mask ? Request->AddrRangeMax : Mask;
  }
  return Any ? Needed & ~Mask : Bottom;
}

// Sets the bottom token unless it already holds that value (a lowering that did not take
// effect). *Reset tells whether a reset is due.
EFI_STATUS LowerMmioBottom(UINT64 Needed, BOOLEAN *Reset) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gAmdPspServiceProtocolGuid, nullptr, &Interface)) ||
      Interface == nullptr) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: no security processor service\n"));
  } else {
    UINT8 Busy = 0;
    static_cast<AMD_PSP_SERVICE_PROTOCOL *>(Interface)->Query(&Busy);
  }
  Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gAmdConfigTokenProtocolGuid, nullptr, &Interface)) ||
      Interface == nullptr) {
    return EFI_SUCCESS;
  }
  auto *Tokens = static_cast<AMD_CONFIG_TOKEN_PROTOCOL *>(Interface);
  UINT32 Instance = AMD_CONFIG_TOKEN_ACTIVE_INSTANCE;
  UINT64 Value = Needed >> 24;
  UINT64 Stored = 0;
  if (!EFI_ERROR(Tokens->GetToken(Tokens, PCI_HB_MMIO_BOTTOM_TOKEN, &Instance, &Stored)) &&
      Stored == Value) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: MMIO bottom %lx was asked for and did not take effect\n",
           Needed));
    return EFI_SUCCESS;
  }
  Instance = AMD_CONFIG_TOKEN_ACTIVE_INSTANCE;
  EFI_STATUS Status = Tokens->SetToken(Tokens, PCI_HB_MMIO_BOTTOM_TOKEN, &Instance, &Value);
  if (!EFI_ERROR(Status)) {
    Status = Tokens->Commit(Tokens);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Reset = TRUE;
  return EFI_SUCCESS;
}

// The fabric's ranges and the root bridge's position in them, in pool the caller frees.
EFI_STATUS ReadFabric(PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_FABRIC_RESOURCES **Resources,
                      UINTN *Position) {
  if (RootBridge == nullptr || RootBridge->BoardEntry == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = FindFabricPosition(RootBridge->BoardEntry->Bus, Position);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  AMD_FABRIC_RESOURCE_PROTOCOL *Service = LocateFabricResources();
  if (Service == nullptr) {
    return EFI_NOT_FOUND;
  }
  auto *Buffer =
      static_cast<PCI_HB_FABRIC_RESOURCES *>(AllocateZeroPool(sizeof(PCI_HB_FABRIC_RESOURCES)));
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = Service->GetAvailableResources(Service, Buffer);
  if (EFI_ERROR(Status)) {
    FreePool(Buffer);
    return Status;
  }
  *Resources = Buffer;
  return EFI_SUCCESS;
}

constexpr UINT64 mGranularities[PciHbWindowKinds] = {16, 32, 64};

// ReallocateFabricResources, telling also the bounds below 4 GB it placed in.
EFI_STATUS PlaceInFabric(PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_PLACEMENT_BOUNDS *Below4G) {
  PCI_HB_FABRIC_RESOURCES *Resources = nullptr;
  UINTN Position = 0;
  EFI_STATUS Status = ReadFabric(RootBridge, &Resources, &Position);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  PCI_HB_PLACEMENT_BOUNDS Bounds[PciHbWindowKinds];
  for (UINT32 Kind = 0; Kind < PciHbWindowKinds; ++Kind) {
    Bounds[Kind] = BoundsOf(Resources, Position, mGranularities[Kind]);
  }
  *Below4G = Bounds[PciHbWindowMmioBelow4G];
  Status = PlaceRootBridgeRequests(RootBridge, Bounds);
  FreePool(Resources);
  return Status;
}

}  // namespace

BOOLEAN FabricRangeBase(PCI_HB_ROOT_BRIDGE *RootBridge, UINT32 Kind, UINT64 *Base) {
  PCI_HB_FABRIC_RESOURCES *Resources = nullptr;
  UINTN Position = 0;
  if (Kind >= PciHbWindowKinds || Base == nullptr ||
      EFI_ERROR(ReadFabric(RootBridge, &Resources, &Position))) {
    return FALSE;
  }
  PCI_HB_PLACEMENT_BOUNDS Bounds = BoundsOf(Resources, Position, mGranularities[Kind]);
  FreePool(Resources);
  *Base = Bounds.Lowest;
  return Bounds.Usable;
}

EFI_STATUS ReallocateFabricResources(PCI_HB_ROOT_BRIDGE *RootBridge) {
  PCI_HB_PLACEMENT_BOUNDS Below4G = {0, 0, FALSE};
  return PlaceInFabric(RootBridge, &Below4G);
}

EFI_STATUS FitMmioBelow4G(PCI_HB_ROOT_BRIDGE *RootBridge) {
  PCI_HB_PLACEMENT_BOUNDS Below4G = {0, 0, FALSE};
  EFI_STATUS Placement = PlaceInFabric(RootBridge, &Below4G);
  if (Placement == EFI_NOT_FOUND) {
    Placement = AllocateRootBridgeResources(RootBridge);
  }
  if (Placement != EFI_SUCCESS && Placement != EFI_OUT_OF_RESOURCES) {
    return Placement;
  }
  UINT64 TopMem = AsmReadMsr64(PCI_HB_MSR_TOP_MEM) & 0xFFFFFFFF;
  UINT64 Bottom = CurrentMmioBottom();
  // Space above the root bridge's fabric range cannot serve it: its requests have to fit
  // under the end of the range.
  if (Below4G.Usable && Below4G.Highest < Bottom) {
    Bottom = Below4G.Highest + 1;
  }
  UINT64 Needed = NeededBottom(RootBridge, Bottom);

  // An unreadable "Setup" leaves the copy with the stored or default settings.
  UINT8 Common[PCI_HB_COMMON_SIZE];
  ReadPciCommon(Common);
  UINT32 Eax = 0;
  AsmCpuid(CPUID_EXTENDED_SIGNATURE, &Eax, nullptr, nullptr, nullptr);
  if (Common[PCI_HB_COMMON_ROUND_256MB] == 1 ||
      (Eax & PCI_HB_FINE_BOTTOM_SIGNATURE_MASK) != PCI_HB_FINE_BOTTOM_SIGNATURE) {
    Needed &= ROUND_256MB_MASK;
  }
  BOOLEAN Recovery = InRecovery();
  BOOLEAN Reset = FALSE;
  if (Needed < BELOW_4G_LAST && !Recovery && TopMem > Needed) {
    EFI_STATUS Status = LowerMmioBottom(Needed, &Reset);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  if (Reset && !Recovery) {
    DEBUG((DEBUG_INFO, "PciHostBridge: MMIO bottom lowered to %lx, resetting\n", Needed));
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  }
  AMD_FABRIC_RESOURCE_PROTOCOL *Service = LocateFabricResources();
  if (Service != nullptr) {
    Service->PlacementDone(Service, 0);
  }
  return Placement;
}

}  // namespace pci_host_bridge
