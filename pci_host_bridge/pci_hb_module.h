// Module state of PciHostBridgeDxe and the small helpers its files share.
#pragma once

#include "pci_host_bridge/pci_hb_records.h"

namespace pci_host_bridge {

// EDKII_IOMMU_PROTOCOL: the DMA members the root bridges forward to. Its operations use
// the root-bridge operation numbers. Slot order is the ABI.
inline constexpr EFI_GUID gEdkiiIoMmuProtocolGuid = {
    0x4e939de9, 0xd948, 0x4b0f, {0x88, 0xed, 0xe6, 0xe1, 0xce, 0x51, 0x7c, 0x1e}};

struct EDKII_IOMMU_PROTOCOL {
  UINT64 Revision;
  EFI_STATUS(EFIAPI *SetAttribute)(EDKII_IOMMU_PROTOCOL *This, EFI_HANDLE DeviceHandle,
                                   VOID *Mapping, UINT64 IoMmuAccess);
  EFI_STATUS(EFIAPI *Map)(EDKII_IOMMU_PROTOCOL *This, UINT32 Operation, VOID *HostAddress,
                          UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress,
                          VOID **Mapping);
  EFI_STATUS(EFIAPI *Unmap)(EDKII_IOMMU_PROTOCOL *This, VOID *Mapping);
  EFI_STATUS(EFIAPI *AllocateBuffer)(EDKII_IOMMU_PROTOCOL *This, EFI_ALLOCATE_TYPE Type,
                                     EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                     VOID **HostAddress, UINT64 Attributes);
  EFI_STATUS(EFIAPI *FreeBuffer)(EDKII_IOMMU_PROTOCOL *This, UINTN Pages, VOID *HostAddress);
};
static_assert(offsetof(EDKII_IOMMU_PROTOCOL, Map) == 16);
static_assert(sizeof(EDKII_IOMMU_PROTOCOL) == 48);

// Window kinds that the ACPI names widen, in the order they are widened.
enum PCI_HB_WINDOW_KIND : UINT32 {
  PciHbWindowIo,
  PciHbWindowMmioBelow4G,
  PciHbWindowMmioAbove4G,
  PciHbWindowKinds
};

// The window of Kind of a root bridge; NULL for a kind that names none.
inline PCI_HB_APERTURE *WindowOfKind(PCI_HB_ROOT_BRIDGE *RootBridge, UINT32 Kind) {
  switch (Kind) {
    case PciHbWindowIo:
      return &RootBridge->IoWindow;
    case PciHbWindowMmioBelow4G:
      return &RootBridge->MmioBelow4G;
    case PciHbWindowMmioAbove4G:
      return &RootBridge->MmioAbove4G;
    default:
      return nullptr;
  }
}

// The window of a kind widened last (by an earlier root bridge).
struct PCI_HB_LAST_WINDOW {
  BOOLEAN Valid;
  UINT64 Base;
  UINT64 Limit;
};

// The last address of the 64-bit space.
inline constexpr UINT64 PCI_HB_TOP_ADDRESS = ~0ull;

struct PCI_HB_MODULE_STATE {
  PCI_HB_BOARD_TABLE_PROTOCOL *BoardProtocol;
  PCI_HB_BOARD_TABLE *BoardTable;
  UINT64 HostBridgeCount;           // records built and published
  PCI_HB_HOST_BRIDGE *HostBridges;  // one zero-filled array
  UINT64 RootBridgeCount;           // root bridges of the host bridge built last
  UINT64 RootBridgePositions;       // root-bridge records made so far, across host bridges
  PCI_HB_INIT_ROUTINE_PROTOCOL *InitRoutines;
  EDKII_IOMMU_PROTOCOL *Iommu;
  UINT64 *EcamBases;  // pool copy of the ECAM base table, NULL until the first access
  UINT64 EcamSegmentCount;
  PCI_HB_LAST_WINDOW LastWidened[PciHbWindowKinds];
  UINTN McfgTableKey;
  BOOLEAN McfgInstalled;
  EFI_EVENT AcpiTableEvent;
  VOID *AcpiTableRegistration;
  PCI_HB_DATA_PROTOCOL Data;
  EFI_HANDLE DataHandle;
  EFI_EVENT VariableEvent;
  EFI_EVENT ReadyToBootEvent;
  EFI_EVENT IommuEvent;
  VOID *VariableRegistration;
  VOID *IommuRegistration;
  UINT8 *PciCommon;  // pool copy of "PCI_COMMON" once the variable services ran
  BOOLEAN HotPlugDone;  // the variable-services notification ran to its end
};

extern PCI_HB_MODULE_STATE gPciHb;

// Back to the state of a freshly loaded image (the entry starts with it).
VOID ResetModuleState();

inline BOOLEAN SameSignature(const CHAR8 *Field, const CHAR8 (&Signature)[8]) {
  for (UINTN i = 0; i < 8; ++i) {
    if (Field[i] != Signature[i]) {
      return FALSE;
    }
  }
  return TRUE;
}

// A root bridge the bus driver may use: not disabled and installed on a handle.
inline BOOLEAN IsLiveRootBridge(const PCI_HB_ROOT_BRIDGE *RootBridge) {
  return RootBridge != nullptr && !RootBridge->Disabled && RootBridge->Handle != nullptr;
}

inline PCI_HB_ROOT_BRIDGE *RootBridgeAt(const PCI_HB_HOST_BRIDGE *HostBridge, UINT64 Index) {
  return static_cast<PCI_HB_ROOT_BRIDGE *>(HostBridge->RootBridges.Items[Index]);
}


inline EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *DescriptorAt(const PCI_HB_ROOT_BRIDGE *RootBridge,
                                                       UINT64 Index) {
  return static_cast<EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *>(RootBridge->Descriptors.Items[Index]);
}

}  // namespace pci_host_bridge
