// Entry of X3dPromptDxe: the X3D flag for the tuning hub and CMOS, the key map, then the
// prompt armed on the prompt-ready protocol. The flag and the key map come first, so that
// a reset the prompt makes at load never leaves a boot without them.
#include "cpu_settings/cbs_settings.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/hob.h"
#include "library/io.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "tuning_hub/tuning_requests.h"
#include "x3d_prompt.h"

namespace x3d_prompt {
namespace {

constexpr UINTN BLOCK0_SIZE = 1118;
constexpr UINT32 BLOCK0_SELECTOR = 0;

X3D_KEY_MAP_PROTOCOL mKeyMap = {MapX3dSetupKey};

// "AodCoreInfo", or the data of its HOB when that holds the whole record.
EFI_STATUS ReadCoreInfo(UINT8 *Info) {
  UINTN Size = X3D_CORE_INFO_SIZE;
  if (!EFI_ERROR(gRT->GetVariable(X3D_CORE_INFO_VARIABLE, &gAodVariableGuid, nullptr, &Size, Info)) &&
      Size == X3D_CORE_INFO_SIZE) {
    return EFI_SUCCESS;
  }
  VOID *Hob = GetFirstGuidHob(&gAodVariableGuid);
  if (Hob == nullptr) return EFI_NOT_FOUND;
  if (GET_GUID_HOB_DATA_SIZE(Hob) < X3D_CORE_INFO_SIZE) {
    DEBUG((DEBUG_WARN, "X3D: core information HOB too short, ignored\n"));
    return EFI_NOT_FOUND;
  }
  CopyMem(Info, GET_GUID_HOB_DATA(Hob), X3D_CORE_INFO_SIZE);
  return EFI_SUCCESS;
}

EFI_STATUS BlockCall(TUNING_SUB_INTERFACE *Oc, UINTN Slot, UINT8 *Block) {
  TUNING_OC_REQUEST Req = {BLOCK0_SELECTOR, 0, 0, 0, Block};
  return TUNING_SLOTS(Oc)[Slot](Oc->Hub, &Req);
}

}  // namespace

EFI_STATUS PublishX3dFlag(UINT32 Signature) {
  auto *Info = static_cast<UINT8 *>(AllocatePool(X3D_CORE_INFO_SIZE + BLOCK0_SIZE));
  if (Info == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT8 *Block = Info + X3D_CORE_INFO_SIZE;
  EFI_STATUS Status = ReadCoreInfo(Info);
  TUNING_HUB_PROTOCOL *Hub = nullptr;
  TUNING_SUB_INTERFACE *Oc = nullptr;
  if (!EFI_ERROR(Status)) {
    Status = gBS->LocateProtocol(&gTuningHubProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Hub));
  }
  if (!EFI_ERROR(Status)) Status = Hub->GetInterface(Hub, &Oc, TUNING_TYPE_OC);
  if (!EFI_ERROR(Status) && Oc == nullptr) Status = EFI_UNSUPPORTED;
  if (!EFI_ERROR(Status)) Status = BlockCall(Oc, TUNING_OC_GET_BLOCK, Block);
  if (!EFI_ERROR(Status)) {
    UINT8 Flag = Block[X3D_BLOCK0_FLAG_OFFSET];
    if (Signature == X3D_SIGNATURE_FIRST && DetectX3dProcessor(Signature)) {
      Flag = X3D_FLAG_X3D_PART;
    } else if (ReadUnaligned32(Info + X3D_CORE_INFO_FEATURE_OFFSET) == 0) {
      Flag = X3D_FLAG_NOT_APPLICABLE;
    }
    Block[X3D_BLOCK0_FLAG_OFFSET] = Flag;
    IoWrite8(CBS_CMOS_UPPER_INDEX_PORT, X3D_CMOS_FLAG_INDEX);
    IoWrite8(CBS_CMOS_UPPER_DATA_PORT, Flag);
    Status = BlockCall(Oc, TUNING_OC_SET_BLOCK, Block);
  } else {
    DEBUG((DEBUG_INFO, "X3D: flag not published (%r)\n", Status));
  }
  FreePool(Info);
  return Status;
}

}  // namespace x3d_prompt

EFI_STATUS EFIAPI X3dPromptEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  using namespace x3d_prompt;
  const UINT32 Signature = ProcessorSignature();
  if (Signature != X3D_SIGNATURE_FIRST && Signature != X3D_SIGNATURE_SECOND) return EFI_SUCCESS;
  PublishX3dFlag(Signature);
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, &gX3dKeyMapProtocolGuid,
                                                    EFI_NATIVE_INTERFACE, &mKeyMap);
  if (EFI_ERROR(Status)) return Status;
  VOID *Registration = nullptr;
  if (EfiCreateProtocolNotifyEvent(&gPromptReadyProtocolGuid, TPL_CALLBACK, RunX3dModePrompt,
                                   nullptr, &Registration) == nullptr) {
    DEBUG((DEBUG_WARN, "X3D: prompt not armed\n"));
  }
  return EFI_SUCCESS;
}
