// The AOD variable: self-sized, read afresh at every call, written with its "Last" shadow.
// Outside input: the AOD variable, which the OS can write. Its size must lie between
// AOD_SETUP_MIN_SIZE and AOD_SETUP_MAX_SIZE before anything is allocated, and the data read
// must carry that size in its own size word; any other variable counts as none.
#include "cbs_bridge.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/uefi_lib.h"

namespace cbs_bridge {
namespace {
constexpr UINTN SHADOW_NAME_BYTES = 64;
}  // namespace

EFI_STATUS ReadAodVariable(const CBS_BUILD_PROFILE &Profile, AOD_SETUP_DATA **Aod) {
  if (Aod == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Aod = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status =
      gRT->GetVariable(Profile.AodVariableName, &gAodVariableGuid, nullptr, &Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    // A size probe that claims success returned no data: there is nothing to use.
    return Status == EFI_SUCCESS ? EFI_NOT_FOUND : Status;
  }
  // The size word could not describe a larger variable.
  if (Size < AOD_SETUP_MIN_SIZE || Size > AOD_SETUP_MAX_SIZE) {
    return EFI_NOT_FOUND;
  }
  auto *Data = static_cast<AOD_SETUP_DATA *>(AllocateZeroPool(Size));
  if (Data == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN ReadSize = Size;
  Status = gRT->GetVariable(Profile.AodVariableName, &gAodVariableGuid, nullptr, &ReadSize, Data);
  if (EFI_ERROR(Status) || ReadSize < AOD_SETUP_MIN_SIZE || ReadSize > Size ||
      Data->Size != ReadSize) {
    FreePool(Data);
    return EFI_NOT_FOUND;
  }
  *Aod = Data;
  return Status;
}

EFI_STATUS WriteAodVariable(const CBS_BUILD_PROFILE &Profile, const AOD_SETUP_DATA *Aod,
                            UINTN Size) {
  return gRT->SetVariable(Profile.AodVariableName, &gAodVariableGuid, CBS_VARIABLE_ATTRIBUTES, Size,
                          Aod);
}

EFI_STATUS WriteAodShadow(const CBS_BUILD_PROFILE &Profile, const AOD_SETUP_DATA *Aod,
                          UINTN Size) {
  CHAR16 Name[SHADOW_NAME_BYTES / sizeof(CHAR16)];
  UINTN Length = UnicodeSPrint(Name, sizeof Name, u"%sLast", Profile.AodVariableName);
  // A cut name would shadow into some other variable.
  if (Length != ConstNameLength(Profile.AodVariableName) + 4) {
    return EFI_BUFFER_TOO_SMALL;
  }
  return gRT->SetVariable(Name, &gAodVariableGuid, CBS_VARIABLE_ATTRIBUTES, Size, Aod);
}

}  // namespace cbs_bridge
