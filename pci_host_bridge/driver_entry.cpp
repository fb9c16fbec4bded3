// PciHostBridgeDxe: host and root bridges from the board PCI table.
#include "board_table.h"
#include "bridges.h"
#include "gcd_setup.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "notifications.h"
#include "pci_hb_module.h"

namespace pci_host_bridge {

PCI_HB_MODULE_STATE gPciHb;

VOID ResetModuleState() { ZeroMem(&gPciHb, sizeof(gPciHb)); }

namespace {

// The host-bridge entries in table order, in pool the caller frees.
EFI_STATUS CollectHostBridges(PCI_HB_BOARD_DEVICE ***List, UINTN *Count) {
  PCI_HB_BOARD_TABLE *Table = gPciHb.BoardTable;
  PCI_HB_BOARD_DEVICE *Devices = PciHbBoardDevices(Table);
  UINTN Found = 0;
  for (UINT64 i = 0; i < Table->DeviceCount; ++i) {
    Found += (Devices[i].Flags & PCI_HB_DEVICE_HOST_BRIDGE) != 0 ? 1 : 0;
  }
  if (Found == 0) {
    return EFI_NOT_FOUND;
  }
  auto **Entries = static_cast<PCI_HB_BOARD_DEVICE **>(AllocatePool(Found * sizeof(VOID *)));
  if (Entries == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN n = 0;
  for (UINT64 i = 0; i < Table->DeviceCount; ++i) {
    if ((Devices[i].Flags & PCI_HB_DEVICE_HOST_BRIDGE) != 0) {
      Entries[n++] = &Devices[i];
    }
  }
  *List = Entries;
  *Count = Found;
  return EFI_SUCCESS;
}

}  // namespace

}  // namespace pci_host_bridge

using namespace pci_host_bridge;

EFI_STATUS EFIAPI PciHostBridgeEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ResetModuleState();
  DEBUG((DEBUG_INFO, "PciHostBridge: start\n"));

  EFI_STATUS Status = LocateBoardTable();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: board PCI table: %r\n", Status));
    return Status;
  }
  PCI_HB_BOARD_DEVICE **Entries = nullptr;
  UINTN Count = 0;
  Status = CollectHostBridges(&Entries, &Count);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: host bridges in the board table: %r\n", Status));
    return Status;
  }
  Status = AddFixedRanges(ImageHandle);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: fixed ranges: %r\n", Status));
  }
  gPciHb.HostBridges =
      static_cast<PCI_HB_HOST_BRIDGE *>(AllocateZeroPool(Count * sizeof(PCI_HB_HOST_BRIDGE)));
  Status = gPciHb.HostBridges == nullptr ? EFI_OUT_OF_RESOURCES : AddNonExistentSpace();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: bridge records or GCD space: %r\n", Status));
    if (gPciHb.HostBridges != nullptr) {
      FreePool(gPciHb.HostBridges);
    }
    FreePool(Entries);
    ReleaseFixedRanges(ImageHandle);
    ResetModuleState();
    return Status;
  }
  VOID *Interface = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gPciHbInitRoutineProtocolGuid, nullptr, &Interface))) {
    gPciHb.InitRoutines = static_cast<PCI_HB_INIT_ROUTINE_PROTOCOL *>(Interface);
  }

  // Once a protocol is installed the image must stay: a later failure ends the building
  // of bridges but not the driver.
  BOOLEAN Installed = FALSE;
  for (UINTN i = 0; i < Count && !EFI_ERROR(Status); ++i) {
    UINT64 BoardIndex = 0;
    BoardIndexOf(Entries[i], &BoardIndex);
    gPciHb.HostBridgeCount = i + 1;
    Status = BuildHostBridge(&gPciHb.HostBridges[i], Entries[i], BoardIndex, &Installed);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "PciHostBridge: host bridge %ld: %r\n", BoardIndex, Status));
    }
  }
  FreePool(Entries);
  if (EFI_ERROR(Status) && !Installed) {
    FreePool(gPciHb.HostBridges);
    ReleaseFixedRanges(ImageHandle);
    ResetModuleState();
    return Status;
  }
  RegisterNotifications();
  return EFI_SUCCESS;
}
