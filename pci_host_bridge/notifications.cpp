#include "notifications.h"

#include "acpi_names.h"
#include "hot_plug.h"
#include "library/debug.h"
#include "library/uefi_lib.h"
#include "mcfg_table.h"
#include "uefi/protocols/variable_arch.h"

namespace pci_host_bridge {

VOID EFIAPI OnIommu(EFI_EVENT Event, VOID *Context) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEdkiiIoMmuProtocolGuid, nullptr, &Interface))) {
    return;
  }
  gPciHb.Iommu = static_cast<EDKII_IOMMU_PROTOCOL *>(Interface);
  gBS->CloseEvent(Event);
  gPciHb.IommuEvent = nullptr;
}

VOID RegisterNotifications() {
  EFI_EVENT VariableEvent =
      EfiCreateProtocolNotifyEvent(&gEfiVariableArchProtocolGuid, TPL_CALLBACK,
                                   OnVariableServicesReady, nullptr, &gPciHb.VariableRegistration);
  if (VariableEvent == nullptr) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: no variable-services notification\n"));
  }
  // The first signal comes while the event is made; a run that finished then closed it.
  gPciHb.VariableEvent = gPciHb.HotPlugDone ? nullptr : VariableEvent;

  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gPciHbDataProtocolGuid, nullptr, &Interface))) {
    gPciHb.Data.HostBridgeCount = gPciHb.HostBridgeCount;
    gPciHb.Data.HostBridges = gPciHb.HostBridges;
    EFI_STATUS Status = gBS->InstallProtocolInterface(&gPciHb.DataHandle, &gPciHbDataProtocolGuid,
                                                      EFI_NATIVE_INTERFACE, &gPciHb.Data);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "PciHostBridge: data protocol: %r\n", Status));
    }
  }

  if (gST->Hdr.Revision >= EFI_SPECIFICATION_REVISION_OF(2, 0) &&
      EFI_ERROR(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, UpdateDsdtForRootBridges,
                                   nullptr,
                                   &gEfiEventReadyToBootGuid, &gPciHb.ReadyToBootEvent))) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: no ReadyToBoot event\n"));
  }

  EFI_STATUS Status = InstallMcfgTable();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_INFO, "PciHostBridge: MCFG table: %r\n", Status));
  }

  VOID *Iommu = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gEdkiiIoMmuProtocolGuid, nullptr, &Iommu))) {
    gPciHb.Iommu = static_cast<EDKII_IOMMU_PROTOCOL *>(Iommu);
  } else {
    gPciHb.IommuEvent = EfiCreateProtocolNotifyEvent(&gEdkiiIoMmuProtocolGuid, TPL_CALLBACK,
                                                     OnIommu, nullptr, &gPciHb.IommuRegistration);
  }
}

}  // namespace pci_host_bridge
