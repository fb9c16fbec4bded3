// The hub's copy of the board "Setup" variable.
// Outside input: "Setup" is a variable the OS can write. It is read into the hub's own
// copy and used only when it is exactly TUNING_SETUP_SIZE bytes; a larger one is read
// into pool (at most three tries while it grows), dropped and counts as no "Setup".
#include "hub.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"

namespace tuning_hub {
namespace {

constexpr UINTN READ_ATTEMPTS = 3;  // the variable may grow between two reads

}  // namespace

EFI_STATUS ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *Guid, UINTN *Size,
                             VOID **Buffer) {
  if (Size == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (*Buffer == nullptr) {
    *Size = 0;
  }
  BOOLEAN Owned = FALSE;
  EFI_STATUS Status = EFI_BUFFER_TOO_SMALL;
  for (UINTN Attempt = 0; Attempt < READ_ATTEMPTS; ++Attempt) {
    Status = gRT->GetVariable(Name, Guid, nullptr, Size, *Buffer);
    if (Status != EFI_BUFFER_TOO_SMALL) {
      return Status;
    }
    VOID *Fresh = AllocatePool(*Size);
    if (Fresh == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    if (Owned) {
      FreePool(*Buffer);
    }
    *Buffer = Fresh;
    Owned = TRUE;
  }
  return Status;
}

EFI_STATUS ReadSetupVariable(TUNING_HUB *Hub) {
  Hub->SetupData = Hub->SetupCopy;
  VOID *Buffer = Hub->SetupCopy;
  UINTN Size = sizeof Hub->SetupCopy;
  EFI_STATUS Status = ReadVariableAlloc(u"Setup", &gSetupVariableGuid, &Size, &Buffer);
  if (Buffer != Hub->SetupCopy) {
    // A "Setup" larger than the forms define: not the layout the hub reads.
    FreePool(Buffer);
    Status = EFI_BAD_BUFFER_SIZE;
  }
  if (EFI_ERROR(Status) || Size != TUNING_SETUP_SIZE) {
    Hub->SetupData = nullptr;
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

}  // namespace tuning_hub
