// The variables the prompt reads and writes, and the EC request register.
// Outside input: the prompt's byte variables, "Setup" and the AOD variable, all of which
// the OS can write. A byte variable counts only at exactly one byte, "Setup" only at
// exactly TUNING_SETUP_SIZE, and the AOD variable only between AOD_SETUP_MIN_SIZE and
// AOD_SETUP_MAX_SIZE with its size word equal to the size read.
#include "library/base_memory.h"
#include "library/io.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/uefi_lib.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "x3d_prompt.h"

namespace x3d_prompt {
namespace {
constexpr UINTN SHADOW_NAME_BYTES = 64;
}  // namespace

EFI_STATUS ReadX3dByte(const CHAR16 *Name, UINT8 *Value, UINT32 *Attributes) {
  UINT8 Byte = 0;
  UINTN Size = 1;
  EFI_STATUS Status = gRT->GetVariable(Name, &gX3dVariableGuid, Attributes, &Size, &Byte);
  if (EFI_ERROR(Status) || Size != 1) return EFI_NOT_FOUND;
  *Value = Byte;
  return EFI_SUCCESS;
}

EFI_STATUS WriteX3dByte(const CHAR16 *Name, UINT32 Attributes, UINT8 Value) {
  return gRT->SetVariable(Name, &gX3dVariableGuid, Attributes, 1, &Value);
}

EFI_STATUS DeleteX3dByte(const CHAR16 *Name) {
  return gRT->SetVariable(Name, &gX3dVariableGuid, 0, 0, nullptr);
}

EFI_STATUS ReadSetup(UINT8 *Setup, UINT32 *Attributes) {
  UINTN Size = TUNING_SETUP_SIZE;
  EFI_STATUS Status = gRT->GetVariable(u"Setup", &gSetupVariableGuid, Attributes, &Size, Setup);
  if (EFI_ERROR(Status)) return Status;
  return Size == TUNING_SETUP_SIZE ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS WriteSetup(const UINT8 *Setup, UINT32 Attributes) {
  return gRT->SetVariable(u"Setup", &gSetupVariableGuid, Attributes, TUNING_SETUP_SIZE, Setup);
}

EFI_STATUS ReadAodVariable(AOD_SETUP_DATA **Aod) {
  if (Aod == nullptr) return EFI_INVALID_PARAMETER;
  *Aod = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = gRT->GetVariable(X3D_AOD_VARIABLE, &gAodVariableGuid, nullptr, &Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) return EFI_NOT_FOUND;
  if (Size < AOD_SETUP_MIN_SIZE || Size > AOD_SETUP_MAX_SIZE) return EFI_NOT_FOUND;
  auto *Data = static_cast<AOD_SETUP_DATA *>(AllocateZeroPool(Size));
  if (Data == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN ReadSize = Size;
  Status = gRT->GetVariable(X3D_AOD_VARIABLE, &gAodVariableGuid, nullptr, &ReadSize, Data);
  if (EFI_ERROR(Status) || ReadSize != Size || Data->Size != Size) {
    FreePool(Data);
    return EFI_NOT_FOUND;
  }
  *Aod = Data;
  return EFI_SUCCESS;
}

EFI_STATUS WriteAodVariable(const AOD_SETUP_DATA *Aod, UINTN Size) {
  if (Aod == nullptr || Size == 0) return EFI_INVALID_PARAMETER;
  EFI_STATUS Status =
      gRT->SetVariable(X3D_AOD_VARIABLE, &gAodVariableGuid, CBS_VARIABLE_ATTRIBUTES, Size, Aod);
  if (EFI_ERROR(Status)) return Status;
  CHAR16 Name[SHADOW_NAME_BYTES / sizeof(CHAR16)];
  UnicodeSPrint(Name, sizeof Name, u"%sLast", X3D_AOD_VARIABLE);
  gRT->SetVariable(Name, &gAodVariableGuid, CBS_VARIABLE_ATTRIBUTES, Size, Aod);
  return Status;
}

UINT8 ReadEcRequest() {
  IoWrite8(X3D_EC_INDEX_PORT, X3D_EC_REQUEST_REGISTER);
  return IoRead8(X3D_EC_DATA_PORT);
}

VOID WriteEcRequest(UINT8 Value) {
  IoWrite8(X3D_EC_INDEX_PORT, X3D_EC_REQUEST_REGISTER);
  IoWrite8(X3D_EC_DATA_PORT, Value);
}

}  // namespace x3d_prompt
