// Memory helpers of the utility library (also exported through the utility table).
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

// Zeroed boot-services pool. EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL Buffer;
// EFI_OUT_OF_RESOURCES (and *Buffer NULL) when the pool has no room.
EFI_STATUS EFIAPI AllocateZeroed(VOID **Buffer, UINT32 Size);
// Frees *Buffer when set and stores NULL. The FreePool status; EFI_SUCCESS when empty;
// EFI_INVALID_PARAMETER for a NULL Buffer.
EFI_STATUS EFIAPI FreeAndClear(VOID **Buffer);
// Replaces *Buffer by a zeroed one of NewSize bytes holding the first min(OldSize, NewSize)
// bytes; NewSize 0 frees it and stores NULL; an equal size keeps it. EFI_SUCCESS;
// EFI_INVALID_PARAMETER for NULL or negative sizes; EFI_OUT_OF_RESOURCES (the old buffer kept).
EFI_STATUS EFIAPI ResizeBuffer(VOID **Buffer, INT32 OldSize, INT32 NewSize);
// Fills with zero; nothing for NULL or Length <= 0.
VOID EFIAPI ZeroBuffer(VOID *Buffer, INT32 Length);
// Overlap-safe copy; nothing for NULL, equal pointers or Length <= 0.
VOID EFIAPI MoveBuffer(VOID *Destination, const VOID *Source, INT32 Length);
// Difference of the first differing bytes (unsigned), 0 when equal, -1 for a NULL side.
INTN EFIAPI CompareBuffer(const VOID *A, const VOID *B, INT32 Length);

}  // namespace setup_gui
