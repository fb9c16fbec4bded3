// The two operation tables: memory stores, and stores backed by a flash service whose
// image in memory mirrors the active bank.
#include "library/base_memory.h"
#include "var_store/nvram_engine.h"

namespace var_store {
namespace {

// --- memory stores -----------------------------------------------------------------------
BOOLEAN EFIAPI MemoryBeginWrite(NVRAM_STORE_OPS *, UINT8 *, UINTN, UINTN) { return TRUE; }
VOID EFIAPI MemoryEndWrite(NVRAM_STORE_OPS *, UINT8 *, UINTN) {}
BOOLEAN EFIAPI MemoryErase(NVRAM_STORE_OPS *, UINT8 *Address, UINTN Length) {
  SetMem(Address, Length, 0xFF);
  return TRUE;
}
BOOLEAN EFIAPI MemoryWrite(NVRAM_STORE_OPS *, UINT8 *Address, UINTN Length, const VOID *Source) {
  if (Source != Address) {
    CopyMem(Address, Source, Length);
  }
  return TRUE;
}
EFI_STATUS EFIAPI MemoryPrepareBank(NVRAM_STORE_OPS *, UINT8 *Image, UINTN Size) {
  UINTN d = NvramDataOffset(Image, Size);
  UINTN from = d != 0 ? d + NVRAM_FFS_HEADER_SIZE : 0;
  SetMem(Image + from, Size - from, 0xFF);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI MemoryFinishBank(NVRAM_STORE_OPS *, BOOLEAN, UINT8 *, UINTN, BOOLEAN) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI MemoryConvert(NVRAM_STORE_OPS *, UINT8 *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI MemoryCheckState(NVRAM_STORE_OPS *, UINT8 *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI MemoryOpen(NVRAM_STORE_OPS *, UINT8 *, UINTN, BOOLEAN, UINT32 *) { return EFI_SUCCESS; }

// --- flash-backed stores -------------------------------------------------------------------
NVRAM_FLASH_STORE *FlashOf(NVRAM_STORE_OPS *This) { return (NVRAM_FLASH_STORE *)This; }

VOID *FlashAddress(UINT64 Address) { return (VOID *)(UINTN)Address; }

VOID ReportFailure(NVRAM_FLASH_STORE *f) {
  NVRAM_PLATFORM *p = f->Platform;
  if (p != NULL && p->BootServicesRunning && p->ReportStatusCode != NULL) {
    p->ReportStatusCode(p, NVRAM_STATUS_CODE_ERROR_TYPE, NVRAM_STATUS_CODE_FLASH_FAILURE);
  }
}

// After a failure the image must equal flash again.
VOID ReadBack(NVRAM_FLASH_STORE *f, UINT8 *Address, UINTN Length) {
  f->Flash->Read(FlashAddress((UINT64)(UINTN)Address + f->Delta), Length, Address);
}

BOOLEAN EFIAPI FlashBeginWrite(NVRAM_STORE_OPS *This, UINT8 *, UINTN, UINTN) {
  NVRAM_FLASH_STORE *f = FlashOf(This);
  if (EFI_ERROR(f->Flash->EnableWrites())) {
    ReportFailure(f);
    return FALSE;
  }
  return TRUE;
}

VOID EFIAPI FlashEndWrite(NVRAM_STORE_OPS *This, UINT8 *, UINTN) { FlashOf(This)->Flash->DisableWrites(); }

BOOLEAN EFIAPI FlashErase(NVRAM_STORE_OPS *This, UINT8 *Address, UINTN Length) {
  NVRAM_FLASH_STORE *f = FlashOf(This);
  if (Length == 0 || NvramIsErased(Address, Length)) {
    return TRUE;
  }
  if (EFI_ERROR(f->Flash->Erase(FlashAddress((UINT64)(UINTN)Address + f->Delta), Length))) {
    ReadBack(f, Address, Length);
    ReportFailure(f);
    return FALSE;
  }
  SetMem(Address, Length, 0xFF);
  return TRUE;
}

BOOLEAN EFIAPI FlashWrite(NVRAM_STORE_OPS *This, UINT8 *Address, UINTN Length, const VOID *Source) {
  NVRAM_FLASH_STORE *f = FlashOf(This);
  if (EFI_ERROR(f->Flash->Write(FlashAddress((UINT64)(UINTN)Address + f->Delta), Length, (VOID *)Source))) {
    ReadBack(f, Address, Length);
    ReportFailure(f);
    return FALSE;
  }
  if (Source != Address) {
    CopyMem(Address, Source, Length);
  }
  return TRUE;
}

VOID SwapBanks(NVRAM_FLASH_STORE *f, UINT8 *Image) {
  UINT64 active = f->ActiveAddress;
  f->ActiveAddress = f->BackupAddress;
  f->BackupAddress = active;
  f->Delta = f->ActiveAddress - (UINT64)(UINTN)Image;
}

VOID FormatHeader(UINT8 *Image, UINTN Size) {
  EFI_FIRMWARE_VOLUME_HEADER fv;
  CopyMem(&fv, Image, sizeof(fv));
  fv.Signature = NVRAM_FV_SIGNATURE;
  fv.ExtHeaderOffset = 0;
  fv.FvLength = Size;
  fv.HeaderLength = NVRAM_FV_HEADER_LENGTH;
  CopyMem(Image, &fv, sizeof(fv));
  Image[NVRAM_FV_HEADER_LENGTH + NVRAM_FFS_STATE_OFFSET] = NVRAM_STATE_ACTIVE;
}

// Erases a bank and writes the image's first HeaderBytes to it.
BOOLEAN WriteBankHeaders(NVRAM_FLASH_STORE *f, UINT64 Bank, UINT8 *Image, UINTN Size, UINTN HeaderBytes) {
  BOOLEAN ok = !EFI_ERROR(f->Flash->EnableWrites());
  ok = ok && !EFI_ERROR(f->Flash->Erase(FlashAddress(Bank), Size));
  ok = ok && !EFI_ERROR(f->Flash->Write(FlashAddress(Bank), HeaderBytes, Image));
  f->Flash->DisableWrites();
  return ok;
}

EFI_STATUS EFIAPI FlashPrepareBank(NVRAM_STORE_OPS *This, UINT8 *Image, UINTN Size) {
  NVRAM_FLASH_STORE *f = FlashOf(This);
  NVRAM_PLATFORM *p = f->Platform;
  if (p != NULL && p->BootServicesRunning && p->ReportStatusCode != NULL) {
    p->ReportStatusCode(p, NVRAM_STATUS_CODE_PROGRESS_TYPE, NVRAM_STATUS_CODE_BANK_PREPARE);
  }
  BOOLEAN formatted = FALSE;
  if (NvramDataOffset(Image, Size) == 0) {
    FormatHeader(Image, Size);
    formatted = TRUE;
  }
  UINTN d = NvramDataOffset(Image, Size);
  UINTN headers = d + NVRAM_FFS_HEADER_SIZE;
  // Headers left by an interrupted rebuild (state never marked data valid) must not be
  // written back as they are: the bank would be formatted again at every start and never
  // take a write.
  if (!NvramBankIsValid(NvramBankState(Image, Size))) {
    Image[d + NVRAM_FFS_STATE_OFFSET] = NVRAM_STATE_ACTIVE;
  }
  f->Delta = f->ActiveAddress - (UINT64)(UINTN)Image;
  if (f->BackupAddress != 0) {
    if (formatted && !WriteBankHeaders(f, f->ActiveAddress, Image, Size, headers)) {
      ReadBack(f, Image, Size);
      ReportFailure(f);
      return EFI_DEVICE_ERROR;
    }
    SwapBanks(f, Image);
    Image[d + NVRAM_FFS_STATE_OFFSET] = NVRAM_STATE_PREPARED;
  }
  if (!WriteBankHeaders(f, f->ActiveAddress, Image, Size, headers)) {
    // The bank in force is still the previous one: the image must mirror it, not the
    // half-prepared spare.
    if (f->BackupAddress != 0) {
      SwapBanks(f, Image);
    }
    ReadBack(f, Image, Size);
    ReportFailure(f);
    return EFI_DEVICE_ERROR;
  }
  SetMem(Image + headers, Size - headers, 0xFF);
  return f->BackupAddress != 0 ? EFI_SUCCESS : NVRAM_WARN_SINGLE_BANK;
}

EFI_STATUS EFIAPI FlashFinishBank(NVRAM_STORE_OPS *This, BOOLEAN Failed, UINT8 *Image, UINTN Size, BOOLEAN EraseOld) {
  NVRAM_FLASH_STORE *f = FlashOf(This);
  if (f->BackupAddress == 0) {
    return EFI_SUCCESS;
  }
  if (Failed) {
    // The image holds whatever reached the spare; it must mirror the bank in force again.
    SwapBanks(f, Image);
    ReadBack(f, Image, Size);
    return EFI_SUCCESS;
  }
  UINTN d = NvramDataOffset(Image, Size);
  if (d == 0) {
    return EFI_DEVICE_ERROR;
  }
  UINT8 *state = Image + d + NVRAM_FFS_STATE_OFFSET;
  UINT8 superseded = (UINT8)(*state & ~0x1C);
  UINT8 active = (UINT8)(*state & ~0x0C);
  // The previous bank is given up before the new one is marked active.
  BOOLEAN ok = This->BeginWrite(This, Image, Size, 1);
  ok = ok && !EFI_ERROR(f->Flash->Write(FlashAddress(f->BackupAddress + d + NVRAM_FFS_STATE_OFFSET), 1, &superseded));
  ok = ok && This->Write(This, state, 1, &active);
  if (!ok) {
    This->EndWrite(This, Image, Size);
    ReportFailure(f);
    return EFI_DEVICE_ERROR;
  }
  // The new bank is in force from here on: a failed erase of the old one only leaves a
  // superseded spare behind, which the next prepare erases anyway. Switching back to it
  // would put a half-erased bank in charge.
  if (EraseOld && EFI_ERROR(f->Flash->Erase(FlashAddress(f->BackupAddress), Size))) {
    ReportFailure(f);
  }
  This->EndWrite(This, Image, Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FlashConvertPointers(NVRAM_STORE_OPS *This, UINT8 *Image) {
  NVRAM_FLASH_STORE *f = FlashOf(This);
  NVRAM_PLATFORM *p = f->Platform;
  if (p == NULL || p->ConvertPointer == NULL) {
    return EFI_UNSUPPORTED;
  }
  VOID **slots[] = {(VOID **)&f->Ops.BeginWrite,  (VOID **)&f->Ops.EndWrite,       (VOID **)&f->Ops.Erase,
                    (VOID **)&f->Ops.Write,       (VOID **)&f->Ops.PrepareBank,    (VOID **)&f->Ops.FinishBank,
                    (VOID **)&f->Ops.ConvertPointers, (VOID **)&f->Ops.CheckState, (VOID **)&f->Ops.Open,
                    (VOID **)&f->Flash};
  for (VOID **slot : slots) {
    p->ConvertPointer(p, slot);
  }
  VOID *active = FlashAddress(f->ActiveAddress);
  p->ConvertPointer(p, &active);
  f->ActiveAddress = (UINT64)(UINTN)active;
  if (f->BackupAddress != 0) {
    VOID *backup = FlashAddress(f->BackupAddress);
    p->ConvertPointer(p, &backup);
    f->BackupAddress = (UINT64)(UINTN)backup;
  }
  f->Delta = f->ActiveAddress - (UINT64)(UINTN)Image;
  p->ConvertPointer(p, (VOID **)&f->Platform);
  return EFI_SUCCESS;
}

// Decoded state of a bank read from flash (0x20 when unreadable or not a store).
UINT8 ProbeBank(NVRAM_FLASH_STORE *f, UINT64 Bank, UINTN Size) {
  UINT8 header[512];
  UINTN n = Size < sizeof(header) ? Size : sizeof(header);
  if (EFI_ERROR(f->Flash->Read(FlashAddress(Bank), n, header))) {
    return NVRAM_BANK_HEADER_INVALID;
  }
  return NvramHeaderBankState(header, n, Size);
}

EFI_STATUS EFIAPI FlashCheckState(NVRAM_STORE_OPS *This, UINT8 *Image) {
  NVRAM_FLASH_STORE *f = FlashOf(This);
  UINTN size = (UINTN)f->BankSize;
  UINT8 own = NvramBankState(Image, size);
  if (NvramDataOffset(Image, size) == 0 || !(own & NVRAM_BANK_DATA_VALID)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 active = ProbeBank(f, f->ActiveAddress, size);
  UINT8 backup = f->BackupAddress != 0 ? ProbeBank(f, f->BackupAddress, size) : NVRAM_BANK_HEADER_INVALID;
  if (own == active &&
      (f->BackupAddress == 0 || NvramChooseBank(active, TRUE, backup) == NvramBankMain)) {
    return EFI_SUCCESS;
  }
  if (active == (NVRAM_BANK_HEADER_CONSTRUCTION | NVRAM_BANK_HEADER_VALID | NVRAM_BANK_DATA_VALID) ||
      backup == (NVRAM_BANK_HEADER_CONSTRUCTION | NVRAM_BANK_HEADER_VALID | NVRAM_BANK_DATA_VALID)) {
    return EFI_MEDIA_CHANGED;
  }
  return EFI_VOLUME_CORRUPTED;
}

EFI_STATUS EFIAPI FlashOpen(NVRAM_STORE_OPS *This, UINT8 *Image, UINTN Size, BOOLEAN NoFormat,
                            UINT32 *FirstRecordOffset) {
  NVRAM_FLASH_STORE *f = FlashOf(This);
  if (Size < 256 || (f->BackupAddress != 0 && Size < 512)) {
    return EFI_OUT_OF_RESOURCES;
  }
  f->BankSize = Size;
  UINT8 main_state = ProbeBank(f, f->ActiveAddress, Size);
  BOOLEAN has_backup = f->BackupAddress != 0;
  UINT8 backup_state = has_backup ? ProbeBank(f, f->BackupAddress, Size) : NVRAM_BANK_HEADER_INVALID;
  NVRAM_BANK_CHOICE choice = NvramChooseBank(main_state, has_backup, backup_state);
  f->Delta = f->ActiveAddress - (UINT64)(UINTN)Image;
  if (choice == NvramBankBackup) {
    SwapBanks(f, Image);
  }
  if (EFI_ERROR(f->Flash->Read(FlashAddress(f->ActiveAddress), Size, Image))) {
    return EFI_DEVICE_ERROR;
  }
  EFI_STATUS status = EFI_SUCCESS;
  UINTN d = NvramDataOffset(Image, Size);
  if (choice == NvramBankNone || d == 0) {
    status = EFI_VOLUME_CORRUPTED;
    if (!NoFormat) {
      EFI_STATUS prepared = This->PrepareBank(This, Image, Size);
      BOOLEAN ok = !EFI_ERROR(prepared) && !EFI_ERROR(This->FinishBank(This, FALSE, Image, Size, FALSE));
      status = ok ? NVRAM_WARN_FORMATTED : EFI_DEVICE_ERROR;
      d = NvramDataOffset(Image, Size);
    }
  } else if (!NoFormat && Image[d + NVRAM_FFS_STATE_OFFSET] == NVRAM_STATE_DATA_VALID) {
    const UINT8 active = NVRAM_STATE_ACTIVE;
    BOOLEAN ok = This->BeginWrite(This, Image, Size, 1) &&
                 This->Write(This, Image + d + NVRAM_FFS_STATE_OFFSET, 1, &active);
    This->EndWrite(This, Image, Size);
    status = ok ? NVRAM_WARN_RELOADED : EFI_DEVICE_ERROR;
  }
  if (FirstRecordOffset != NULL) {
    *FirstRecordOffset = d != 0 ? (UINT32)(d + NVRAM_FFS_HEADER_SIZE) : 0;
  }
  return status;
}

}  // namespace

NVRAM_STORE_OPS gNvramMemoryStoreOps = {MemoryBeginWrite, MemoryEndWrite, MemoryErase,    MemoryWrite,
                                        MemoryPrepareBank, MemoryFinishBank, MemoryConvert, MemoryCheckState,
                                        MemoryOpen};

BOOLEAN StoreCommitKeepsOldCopy(const NVRAM_STORE *Store) {
  if (Store == NULL || Store->Ops == NULL || Store->Ops->PrepareBank != FlashPrepareBank) {
    return TRUE;
  }
  return ((const NVRAM_FLASH_STORE *)Store->Ops)->BackupAddress != 0;
}

VOID InitFlashStore(NVRAM_FLASH_STORE *Object, NVRAM_FLASH_PROTOCOL *Flash, UINT64 MainAddress,
                    UINT64 BackupAddress, NVRAM_PLATFORM *Platform) {
  ZeroMem(Object, sizeof(*Object));
  Object->Ops = {FlashBeginWrite,  FlashEndWrite,        FlashErase,      FlashWrite, FlashPrepareBank,
                 FlashFinishBank,  FlashConvertPointers, FlashCheckState, FlashOpen};
  Object->ActiveAddress = MainAddress;
  Object->BackupAddress = BackupAddress;
  Object->Flash = Flash;
  Object->Platform = Platform;
}

}  // namespace var_store
