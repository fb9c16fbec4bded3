// The protected record store: the setup program's record is cut into 1024-byte slots
// (slot 0 the settings copy, slot 1 the fan profile) and always read and written whole.
#include "front_end/settings.h"
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_status.h"
#include "uefi/system_table.h"
#include "front_end/front_end_state.h"

namespace setup_gui {
namespace {

// Copies a caller's buffer to or from one slot by reading the whole record into a pool copy; a
// write patches that copy and hands the full record back, so the other slot keeps its bytes. The
// store interface and the record size are looked up on first use and kept in gFrontEndState
// through the references below. ForgetBackupStore drops both, and the next access looks them up
// again.
SETUP_PROTECTED_STORE_PROTOCOL *&mStore = gFrontEndState.BackupStore;
UINTN &mRecordSize = gFrontEndState.BackupRecordSize;
BOOLEAN &mRecordSizeKnown = gFrontEndState.BackupRecordSizeKnown;

EFI_STATUS LocateStore() {
  if (mStore != NULL) {
    return EFI_SUCCESS;
  }
  VOID *Interface = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gSetupProtectedStoreProtocolGuid, NULL, &Interface);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Interface == NULL || ((SETUP_PROTECTED_STORE_PROTOCOL *)Interface)->ProtectedStoreAccess == NULL) {
    return EFI_NOT_FOUND;
  }
  // Kept only after the interface and its access function proved non-null, so later code calls
  // through mStore unchecked.
  mStore = (SETUP_PROTECTED_STORE_PROTOCOL *)Interface;
  return EFI_SUCCESS;
}

EFI_STATUS LearnRecordSize() {
  if (mRecordSizeKnown) {
    return EFI_SUCCESS;
  }
  // A read with no buffer and size 0 is expected to fail with EFI_BUFFER_TOO_SMALL and leave the
  // needed size in Size.
  UINTN Size = 0;
  EFI_STATUS Status = mStore->ProtectedStoreAccess(FALSE, &gSetupProtectedRecordGuid, NULL, &Size);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    // Any other answer tells nothing about the size; ask again next time.
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  mRecordSize = Size;
  mRecordSizeKnown = TRUE;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI AccessBackupSlot(UINTN Slot, BOOLEAN Write, UINTN Length, VOID *Buffer) {
  if (Buffer == NULL) {
    return GUI_STATUS_NULL_OBJECT;
  }
  if (Slot > SETUP_BACKUP_SLOT_FAN_PROFILE) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = LocateStore();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = LearnRecordSize();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Slot is already limited, so the product cannot overflow. Slot 1 needs a record of at least
  // 2048 bytes.
  if (Length > SETUP_BACKUP_SLOT_SIZE || (Slot + 1) * SETUP_BACKUP_SLOT_SIZE > mRecordSize) {
    return GUI_STATUS_CLIPPED;
  }
  UINT8 *Record = (UINT8 *)AllocatePool(mRecordSize);
  if (Record == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Size = mRecordSize;
  Status = mStore->ProtectedStoreAccess(FALSE, &gSetupProtectedRecordGuid, Record, &Size);
  if (!EFI_ERROR(Status) && (Slot + 1) * SETUP_BACKUP_SLOT_SIZE > Size) {
    // The record shrank since its size was learnt.
    Status = GUI_STATUS_CLIPPED;
  }
  if (!EFI_ERROR(Status)) {
    UINT8 *SlotData = Record + Slot * SETUP_BACKUP_SLOT_SIZE;
    if (Write) {
      // A Length below the slot size leaves the rest of the slot as it was read.
      CopyMem(SlotData, Buffer, Length);
      Status = mStore->ProtectedStoreAccess(TRUE, &gSetupProtectedRecordGuid, Record, &Size);
    } else {
      CopyMem(Buffer, SlotData, Length);
    }
  }
  FreePool(Record);
  return Status;
}

VOID ForgetBackupStore() {
  mStore = NULL;
  mRecordSize = 0;
  mRecordSizeKnown = FALSE;
}

}  // namespace setup_gui
