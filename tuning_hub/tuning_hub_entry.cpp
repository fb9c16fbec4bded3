// Driver entry: one hub per boot, the hand-off HOBs, then the sub-services in order.
#include "hub.h"
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"

namespace tuning_hub {
namespace {

constexpr UINT32 mInstallOrder[] = {TUNING_TYPE_OPTION, TUNING_TYPE_OC, TUNING_TYPE_ITEM,
                                    TUNING_TYPE_FAILSAFE, TUNING_TYPE_CLOCK, TUNING_TYPE_MONITOR};

VOID InstallSubInterfaces() {
  for (UINT32 Type : mInstallOrder) {
    TUNING_HUB_PROTOCOL *Hub = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&gTuningHubProtocolGuid, nullptr, (VOID **)&Hub)) ||
        Hub == nullptr) {
      return;
    }
    TUNING_SUB_INTERFACE *Sub = nullptr;
    if (EFI_ERROR(Hub->GetInterface(Hub, &Sub, Type))) {
      continue;
    }
    UINT8 Request[128];  // zeroed, larger than every request record
    ZeroMem(Request, sizeof Request);
    if (EFI_ERROR(TUNING_SLOTS(Sub)[TUNING_SLOT_INSTALL](Sub->Hub, Request))) {
      ResetSlots(HubOf(Hub), Type);
    }
  }
}

}  // namespace

EFI_STATUS RunTuningHubEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  TUNING_HUB_PROTOCOL *Existing = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gTuningHubProtocolGuid, nullptr, (VOID **)&Existing)) &&
      Existing != nullptr) {
    // Loaded a second time: the first hub stays and is no longer the primary one.
    Existing->UpdateHubFlags(Existing, ~TUNING_HUB_FLAG_PRIMARY, 0);
    return EFI_SUCCESS;
  }
  auto *Hub = static_cast<TUNING_HUB *>(AllocateZeroPool(sizeof(TUNING_HUB)));
  if (Hub == nullptr) {
    return EFI_UNSUPPORTED;
  }
  InitTuningHub(Hub);
  TUNING_HUB_PROTOCOL *P = &Hub->Protocol;
  // The HOBs are checked before the install, so a failed entry leaves nothing behind.
  VOID *Hobs[TUNING_HOB_COUNT];
  EFI_STATUS Status = P->InitHook(P, nullptr);
  if (!EFI_ERROR(Status)) Status = P->BindSubInterfaces(P);
  if (!EFI_ERROR(Status)) Status = FindTuningHobs(Hobs);
  if (!EFI_ERROR(Status)) Status = ImportTuningHobs(Hub, Hobs);
  if (!EFI_ERROR(Status)) Status = P->InstallTuningHub(nullptr, P);
  if (EFI_ERROR(Status)) {
    FreePool(Hub);
    return EFI_UNSUPPORTED;
  }
  InstallSubInterfaces();
  Hub->Item.BoardRevision = 0;
  Hub->Monitor.BoardRevision = 0;
  P->Item.Slot[TUNING_ITEM_RETURN_SUCCESS] = TuningReturnSuccess;
  P->Item.Slot[TUNING_ITEM_EXPORT_TABLE] = ExportTuningTable;
  P->Monitor.Slot[TUNING_MONITOR_APPLY_SENSOR_VARIABLE] = ApplySensorVariable;
  return EFI_SUCCESS;
}

}  // namespace tuning_hub

EFI_STATUS EFIAPI TuningHubEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  return tuning_hub::RunTuningHubEntry(ImageHandle, SystemTable);
}
