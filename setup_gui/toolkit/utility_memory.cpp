#include "toolkit/utility_memory.h"

#include "library/base_memory.h"
#include "library/uefi_lib.h"

namespace setup_gui {

EFI_STATUS EFIAPI AllocateZeroed(VOID **Buffer, UINT32 Size) {
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Buffer = nullptr;
  VOID *Block = nullptr;
  EFI_STATUS Status = gBS->AllocatePool(EfiBootServicesData, Size, &Block);
  if (EFI_ERROR(Status) || Block == nullptr) {
    return EFI_ERROR(Status) ? Status : EFI_OUT_OF_RESOURCES;
  }
  ZeroMem(Block, Size);
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreeAndClear(VOID **Buffer) {
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (*Buffer == nullptr) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = gBS->FreePool(*Buffer);
  *Buffer = nullptr;
  return Status;
}

EFI_STATUS EFIAPI ResizeBuffer(VOID **Buffer, INT32 OldSize, INT32 NewSize) {
  if (Buffer == nullptr || OldSize < 0 || NewSize < 0) {
    return EFI_INVALID_PARAMETER;
  }
  // A same-size resize (a library's realloc to the size it has) keeps the buffer.
  if (OldSize == NewSize && *Buffer != nullptr) {
    return EFI_SUCCESS;
  }
  if (NewSize == 0) {
    return FreeAndClear(Buffer);
  }
  VOID *Block = nullptr;
  EFI_STATUS Status = AllocateZeroed(&Block, (UINT32)NewSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (*Buffer != nullptr) {
    CopyMem(Block, *Buffer, (UINTN)(OldSize < NewSize ? OldSize : NewSize));
    gBS->FreePool(*Buffer);
  }
  *Buffer = Block;
  return EFI_SUCCESS;
}

VOID EFIAPI ZeroBuffer(VOID *Buffer, INT32 Length) {
  if (Buffer != nullptr && Length > 0) {
    ZeroMem(Buffer, (UINTN)Length);
  }
}

VOID EFIAPI MoveBuffer(VOID *Destination, const VOID *Source, INT32 Length) {
  if (Destination == nullptr || Source == nullptr || Destination == Source || Length <= 0) {
    return;
  }
  CopyMem(Destination, Source, (UINTN)Length);  // CopyMem is overlap-safe
}

INTN EFIAPI CompareBuffer(const VOID *A, const VOID *B, INT32 Length) {
  if (A == nullptr || B == nullptr) {
    return -1;
  }
  const UINT8 *Left = (const UINT8 *)A;
  const UINT8 *Right = (const UINT8 *)B;
  for (INT32 Index = 0; Index < Length; Index++) {
    if (Left[Index] != Right[Index]) {
      return (INTN)Left[Index] - (INTN)Right[Index];
    }
  }
  return 0;
}

}  // namespace setup_gui
