#include "resource_allocation.h"

#include "descriptors.h"
#include "fabric_placement.h"
#include "gcd_placement.h"
#include "library/debug.h"
#include "library/pcd.h"
#include "root_bridge_io.h"

namespace pci_host_bridge {

namespace {

PCI_HB_HOST_BRIDGE *HostBridgeOf(EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *This) {
  auto *HostBridge = reinterpret_cast<PCI_HB_HOST_BRIDGE *>(This);
  if (HostBridge == nullptr || !SameSignature(HostBridge->Signature, PCI_HB_HOST_BRIDGE_SIGNATURE)) {
    return nullptr;
  }
  return HostBridge;
}

// EFI_SUCCESS when every live root bridge submitted and got its requests placed.
EFI_STATUS CheckAllPlaced(const PCI_HB_HOST_BRIDGE *HostBridge) {
  BOOLEAN Short = FALSE;
  for (UINT64 i = 0; i < HostBridge->RootBridges.Count; ++i) {
    const PCI_HB_ROOT_BRIDGE *RootBridge = RootBridgeAt(HostBridge, i);
    if (!IsLiveRootBridge(RootBridge)) {
      continue;
    }
    if (!RootBridge->Submitted) {
      return EFI_NOT_READY;
    }
    Short = Short || !RootBridge->Allocated;
  }
  return Short ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

BOOLEAN IsPrefetchableMemory(const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Descriptor) {
  constexpr UINT8 Prefetchable = EFI_ACPI_MEMORY_RESOURCE_SPECIFIC_FLAG_CACHEABLE_PREFETCHABLE;
  return Descriptor->ResType == ACPI_ADDRESS_SPACE_TYPE_MEM &&
         (Descriptor->SpecificFlag & Prefetchable) == Prefetchable;
}

}  // namespace

VOID FillResourceAllocation(PCI_HB_HOST_BRIDGE *HostBridge) {
  EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL &Allocation = HostBridge->Allocation;
  Allocation.NotifyPhase = NotifyHostBridgePhase;
  Allocation.GetNextRootBridge = GetNextRootBridge;
  Allocation.GetAllocAttributes = GetRootBridgeAllocAttributes;
  Allocation.StartBusEnumeration = StartRootBridgeBusEnumeration;
  Allocation.SetBusNumbers = SetRootBridgeBusNumbers;
  Allocation.SubmitResources = SubmitRootBridgeResources;
  Allocation.GetProposedResources = GetProposedRootBridgeResources;
  Allocation.PreprocessController = PreprocessPciController;
}

PCI_HB_ROOT_BRIDGE *FindRootBridge(const PCI_HB_HOST_BRIDGE *HostBridge, EFI_HANDLE Handle) {
  if (HostBridge == nullptr || Handle == nullptr) {
    return nullptr;
  }
  for (UINT64 i = 0; i < HostBridge->RootBridges.Count; ++i) {
    PCI_HB_ROOT_BRIDGE *RootBridge = RootBridgeAt(HostBridge, i);
    if (IsLiveRootBridge(RootBridge) && RootBridge->Handle == Handle) {
      return RootBridge;
    }
  }
  return nullptr;
}

EFI_STATUS EFIAPI NotifyHostBridgePhase(EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *This,
                                        EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PHASE Phase) {
  PCI_HB_HOST_BRIDGE *HostBridge = HostBridgeOf(This);
  if (HostBridge == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  INT32 Stored = HostBridge->Phase;
  EFI_STATUS Status = EFI_SUCCESS;
  switch (Phase) {
    case EfiPciHostBridgeBeginEnumeration:
    case EfiPciHostBridgeBeginBusAllocation:
    case EfiPciHostBridgeEndBusAllocation:
    case EfiPciHostBridgeBeginResourceAllocation:
      break;
    case EfiPciHostBridgeAllocateResources:
    case EfiPciHostBridgeSetResources:
      if (Stored != static_cast<INT32>(Phase) - 1) {
        return EFI_INVALID_PARAMETER;
      }
      Status = CheckAllPlaced(HostBridge);
      break;
    case EfiPciHostBridgeFreeResources:
      return EFI_UNSUPPORTED;
    case EfiPciHostBridgeEndResourceAllocation:
      if (Stored != EfiPciHostBridgeSetResources) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EfiPciHostBridgeEndEnumeration:
      if (Stored != EfiPciHostBridgeEndResourceAllocation) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  HostBridge->Phase = static_cast<INT32>(Phase);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetNextRootBridge(EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *This,
                                    EFI_HANDLE *RootBridgeHandle) {
  PCI_HB_HOST_BRIDGE *HostBridge = HostBridgeOf(This);
  if (HostBridge == nullptr || RootBridgeHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 From = 0;
  if (*RootBridgeHandle != nullptr) {
    PCI_HB_ROOT_BRIDGE *Current = FindRootBridge(HostBridge, *RootBridgeHandle);
    if (Current == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    while (RootBridgeAt(HostBridge, From) != Current) {
      From++;
    }
    From++;
  }
  for (UINT64 i = From; i < HostBridge->RootBridges.Count; ++i) {
    PCI_HB_ROOT_BRIDGE *RootBridge = RootBridgeAt(HostBridge, i);
    if (IsLiveRootBridge(RootBridge)) {
      *RootBridgeHandle = RootBridge->Handle;
      return EFI_SUCCESS;
    }
  }
  return *RootBridgeHandle == nullptr ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI GetRootBridgeAllocAttributes(
    EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *This, EFI_HANDLE RootBridgeHandle,
    UINT64 *Attributes) {
  PCI_HB_HOST_BRIDGE *HostBridge = HostBridgeOf(This);
  if (HostBridge == nullptr || Attributes == nullptr || HostBridge->RootBridges.Count == 0 ||
      FindRootBridge(HostBridge, RootBridgeHandle) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Attributes = HostBridge->AllocAttributes;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StartRootBridgeBusEnumeration(
    EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *This, EFI_HANDLE RootBridgeHandle,
    VOID **Configuration) {
  PCI_HB_HOST_BRIDGE *HostBridge = HostBridgeOf(This);
  PCI_HB_ROOT_BRIDGE *RootBridge = FindRootBridge(HostBridge, RootBridgeHandle);
  if (RootBridge == nullptr || Configuration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = BuildDescriptorList(RootBridge, PciHbSelectBus, Configuration);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  HostBridge->BusEnumerationStarted = 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetRootBridgeBusNumbers(EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *This,
                                          EFI_HANDLE RootBridgeHandle, VOID *Configuration) {
  PCI_HB_ROOT_BRIDGE *RootBridge = FindRootBridge(HostBridgeOf(This), RootBridgeHandle);
  if (RootBridge == nullptr || Configuration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // One bus range: an empty list would leave the root bridge without one.
  constexpr UINTN OneDescriptor =
      sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR) + sizeof(EFI_ACPI_END_TAG_DESCRIPTOR);
  EFI_STATUS Status = ValidateDescriptors(Configuration, PciHbSelectBus) == OneDescriptor
                          ? ReplaceDescriptors(RootBridge, Configuration, PciHbSelectBus)
                          : EFI_INVALID_PARAMETER;
  if (EFI_ERROR(Status) && LibPcdGetBool(PCI_HB_PCD_ACCEPT_ANY_BUS_DESCRIPTOR)) {
    Status = ReplaceBusDescriptor(
        RootBridge, static_cast<const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *>(Configuration));
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  RootBridge->BusNumbersSet = 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SubmitRootBridgeResources(
    EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *This, EFI_HANDLE RootBridgeHandle,
    VOID *Configuration) {
  PCI_HB_HOST_BRIDGE *HostBridge = HostBridgeOf(This);
  PCI_HB_ROOT_BRIDGE *RootBridge = FindRootBridge(HostBridge, RootBridgeHandle);
  if (RootBridge == nullptr || Configuration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(ReplaceDescriptors(RootBridge, Configuration, PciHbSelectWindows))) {
    RootBridge->Submitted = 0;  // the bus driver's last word was refused
    return EFI_INVALID_PARAMETER;
  }
  // The old requests are gone: so is the space they held.
  ReleaseRootBridgeResources(RootBridge);
  DropConfigurationList(RootBridge);
  RootBridge->Submitted = 0;
  RootBridge->Allocated = 0;

  auto *First = static_cast<const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *>(Configuration);
  if (HostBridge->AllocAttributes == EFI_PCI_HOST_BRIDGE_COMBINE_MEM_PMEM &&
      First->Desc == ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR && IsPrefetchableMemory(First)) {
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(CheckWindowRequests(RootBridge))) {
    return EFI_INVALID_PARAMETER;
  }
  RootBridge->Submitted = 1;

  EFI_STATUS Status = FitMmioBelow4G(RootBridge);
  if (Status == EFI_SUCCESS) {
    RootBridge->Allocated = 1;
    return EFI_SUCCESS;
  }
  if (Status == EFI_OUT_OF_RESOURCES) {
    return EFI_SUCCESS;  // NotifyPhase and the proposal report the shortfall
  }
  DEBUG((DEBUG_ERROR, "PciHostBridge: placement failed: %r\n", Status));
  RootBridge->Submitted = 0;
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI GetProposedRootBridgeResources(
    EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *This, EFI_HANDLE RootBridgeHandle,
    VOID **Configuration) {
  PCI_HB_ROOT_BRIDGE *RootBridge = FindRootBridge(HostBridgeOf(This), RootBridgeHandle);
  if (RootBridge == nullptr || Configuration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return BuildDescriptorList(RootBridge, PciHbSelectAll, Configuration);
}

EFI_STATUS EFIAPI PreprocessPciController(
    EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *This, EFI_HANDLE RootBridgeHandle,
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS PciAddress,
    EFI_PCI_CONTROLLER_RESOURCE_ALLOCATION_PHASE Phase) {
  return FindRootBridge(HostBridgeOf(This), RootBridgeHandle) != nullptr ? EFI_SUCCESS
                                                                         : EFI_INVALID_PARAMETER;
}

}  // namespace pci_host_bridge
