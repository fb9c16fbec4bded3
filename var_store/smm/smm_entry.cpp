// VarStoreSmm's entry: its own stores in SMRAM, the take-over of the runtime driver's
// stores through "NvramMailBox", the PEI import and the SMM phase notifications.
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/hob.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "var_store/nvram_driver_services.h"
#include "var_store/nvram_pei_store.h"
#include "var_store_smm.h"

namespace var_store_smm {

// Brings the variable driver up in SMM and holds the state its handlers share. NvramSmmEntry
// checks the mailbox, marks the take-over as started, builds the stores, fills them from the
// runtime driver's copies and only then registers handlers, imports the PEI variables and calls
// the runtime driver once. Failures after the mark go through AbandonTakeOver, which hands writing
// back. Later the notifications move gNvramSmm through ready-to-lock, ready-to-boot and
// ExitBootServices, and UpdateAuthenticatedVariableState passes the lock state and crypto pointer
// on to the authentication part.
NVRAM_SMM gNvramSmm;

namespace {

// Bound in bytes on the whole name list that ImportPeiVariables builds, its two-byte count
// included: 0x8000 is 32768 bytes.
constexpr UINTN NVRAM_PEI_LIST_LIMIT = 0x8000;

// --- the engine's platform in SMRAM -----------------------------------------------------
VOID *EFIAPI PlatformAllocatePages(NVRAM_PLATFORM *, UINTN Pages) { return AllocatePages(Pages); }
VOID EFIAPI PlatformFreePages(NVRAM_PLATFORM *, VOID *Buffer, UINTN Pages) { FreePages(Buffer, Pages); }

// Returns NULL when the SMM flash protocol is absent, so the lookup failure reaches the engine as
// a missing flash and not as a status.
NVRAM_FLASH_PROTOCOL *LocateFlash(NVRAM_STARTUP_SERVICES *) {
  VOID *p = NULL;
  if (EFI_ERROR(gSmst->SmmLocateProtocol(&gNvramSmmFlashProtocolGuid, NULL, &p)) || p == NULL) {
    return NULL;
  }
  return ((NVRAM_SMM_FLASH_PROTOCOL *)p)->GetFlash();
}

NVRAM_STARTUP_SERVICES mStartup = {NvramHobFromHobList, NvramRegionFromDxeServices, LocateFlash, NULL, NULL, TRUE};

// Answers FALSE while BufferCheck is unset, so a range that cannot be checked is refused.
// NvramSmmEntry therefore sets BufferCheck before it calls AdoptRuntimeDriver.
BOOLEAN Outside(const VOID *Buffer, UINT64 Length) {
  return gNvramSmm.BufferCheck != NULL && gNvramSmm.BufferCheck->IsBufferOutsideSmram(Buffer, Length);
}

// Reads the runtime driver's descriptors through the mailbox; every address it names is
// outside input and is checked before use.
EFI_STATUS AdoptRuntimeDriver(const NVRAM_MAILBOX *Mailbox, NVRAM_GLOBALS *Copy) {
  const VOID *globals = (const VOID *)(UINTN)Mailbox->Globals;
  VOID *status = (VOID *)(UINTN)Mailbox->StatusWord;
  // The status address is checked for eight bytes because two fields are taken from it below: the
  // 16-bit status word at offset 0 and the take-over byte at offset 2.
  if (!Outside(globals, sizeof(NVRAM_GLOBALS)) || !Outside(status, sizeof(UINT64)) ||
      !Outside((const VOID *)(UINTN)Mailbox->OnSmmReady, 1)) {
    return EFI_SECURITY_VIOLATION;
  }
  // Works on a private copy, so the descriptors that pass the checks are the same ones used
  // afterwards, whatever happens to the original meanwhile.
  CopyMem(Copy, globals, sizeof(*Copy));
  // The store pointers inside the copy still point into the runtime driver's own array. They are
  // turned into indexes against that array's address and applied to the copy: a NvStore equal to
  // first + 2 gives index 2 and so Copy->Stores[2].
  const NVRAM_STORE *first = (const NVRAM_STORE *)((const UINT8 *)globals + offsetof(NVRAM_GLOBALS, Stores));
  UINTN nv_index = (UINTN)(Copy->NvStore - first);
  UINTN v_index = (UINTN)(Copy->VolatileStore - first);
  // The comparison with first catches pointers below the array, the index limits those past its
  // end. Both must hold before the indexes are used on Copy->Stores.
  if (Copy->NvStore < first || Copy->VolatileStore < first || nv_index >= NVRAM_MAX_STORES ||
      v_index >= NVRAM_MAX_STORES) {
    return EFI_SECURITY_VIOLATION;
  }
  const NVRAM_STORE *nv = &Copy->Stores[nv_index];
  const NVRAM_STORE *v = &Copy->Stores[v_index];
  if (!Outside(nv->Begin, nv->Size) || !Outside(v->Begin, v->Size)) {
    return EFI_SECURITY_VIOLATION;
  }
  // These are the targets MirrorSmmStores writes to, and it stops mirroring when sizes disagree.
  // The volatile header size is left 0 because only the NV header size is compared there.
  gNvramSmm.DxeNv = {nv->Begin, nv->Size, nv->HeaderSize};
  gNvramSmm.DxeVolatile = {v->Begin, v->Size, 0};
  gNvramSmm.StatusWord = (volatile UINT16 *)status;
  gNvramSmm.TakeOverByte = (volatile UINT8 *)status + 2;
  return EFI_SUCCESS;
}

// Replaces the contents of the fresh SMM stores with what the runtime driver holds. The descriptor
// and the end of the records are derived again after each copy, since those from before describe
// the old bytes. A size mismatch is an error, which makes the entry give up the take-over.
EFI_STATUS AdoptVolatileContents() {
  NVRAM_CONTEXT *ctx = &gNvramSmm.Context;
  NVRAM_STORE *v = ctx->Globals.VolatileStore;
  if (v->Size != gNvramSmm.DxeVolatile.Size) {
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(v->Begin, gNvramSmm.DxeVolatile.Begin, (UINTN)v->Size);
  InitStoreDescriptor(v);
  ScanStoreEnd(v);
  // In this mode the NV store is also taken from the runtime driver's memory image, and the
  // defaults stores are refreshed because the NV contents under them changed.
  if (ctx->Globals.Mode & NVRAM_MODE_NO_FLASH_WRITE) {
    NVRAM_STORE *nv = ctx->Globals.NvStore;
    if (nv->Size != gNvramSmm.DxeNv.Size) {
      return EFI_INVALID_PARAMETER;
    }
    CopyMem(nv->Begin, gNvramSmm.DxeNv.Begin, (UINTN)nv->Size);
    InitStoreDescriptor(nv);
    ScanStoreEnd(nv);
    RefreshDefaultsStores(ctx);
  }
  return EFI_SUCCESS;
}

// --- notifications ---------------------------------------------------------------------------
EFI_STATUS EFIAPI OnSmmReadyToLock(const EFI_GUID *, VOID *, EFI_HANDLE) {
  // A repeated notification must not run the steps below again: they would reset the MOR lock
  // variable to zero.
  if (gNvramSmm.ReadyToLock) {
    return EFI_SUCCESS;
  }
  gNvramSmm.ReadyToLock = TRUE;
  gNvramSmm.Set.RequestSource = NVRAM_REQUEST_UNTRUSTED;
  UINT8 zero = 0;
  // Goes straight to SmmSetVariableAndMirror and so past the MOR lock hook that SmmSetVariable
  // applies.
  SmmSetVariableAndMirror(NVRAM_MOR_LOCK_NAME, &gMorLockGuid, NVRAM_ATTR_NV_BS_RT, 1, &zero);
  UINTN size = 0;
  // With a size of 0 an existing variable answers EFI_BUFFER_TOO_SMALL, so EFI_NOT_FOUND means it
  // is truly absent. Only then is it created as zero; a value already there stays.
  if (SmmGetVariable(NVRAM_MOR_NAME, &gMorControlGuid, NULL, &size, NULL) == EFI_NOT_FOUND) {
    SmmSetVariableAndMirror(NVRAM_MOR_NAME, &gMorControlGuid, NVRAM_ATTR_NV_BS_RT, 1, &zero);
  }
  gNvramSmm.Mor.Active = TRUE;
  VariablePolicyLockTable();
  UpdateAuthenticatedVariableState();
  return EFI_SUCCESS;
}

// From ReadyToBoot on the boot has left the pre-boot phase.
EFI_STATUS EFIAPI OnSmmReadyToBoot(const EFI_GUID *, VOID *, EFI_HANDLE) {
  EFI_STATUS status = AuthVariableSetPreBootPhase(&gNvramSmm.Set, 0);
  if (EFI_ERROR(status)) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: pre-boot phase not ended: %r\n", status));
  }
  // The mirror call that follows compares both stores, so the record of which ones changed can be
  // dropped first.
  gNvramSmm.Auth.ChangedStores = 0;
  MirrorSmmStoreChange();
  return EFI_SUCCESS;
}

// Registered only when the crypto protocol was not there at start; it supplies the pointer once
// the protocol appears.
EFI_STATUS EFIAPI OnSmmCrypto(const EFI_GUID *, VOID *Interface, EFI_HANDLE) {
  gNvramSmm.Crypto = Interface;
  UpdateAuthenticatedVariableState();
  return EFI_SUCCESS;
}

// SMM learns of ExitBootServices on its own too, not only from the runtime driver's
// message: runtime-only enumeration holds even when the message never comes.
EFI_STATUS EFIAPI OnSmmExitBootServices(const EFI_GUID *, VOID *, EFI_HANDLE) {
  // From here SmmQueryVariableInfo refuses attributes without runtime access.
  gNvramSmm.ExitBootServices = TRUE;
  gNvramSmm.Platform.BootServicesRunning = FALSE;
  CacheDisable(&gNvramSmm.Context);
  UpdateAuthenticatedVariableState();
  return EFI_SUCCESS;
}

// Names published by the PEI phase, and the variables of its store block.
VOID ImportPeiVariables() {
  UINT8 *list = (UINT8 *)AllocateZeroPool(NVRAM_PEI_LIST_LIMIT);
  if (list != NULL) {
    UINT16 count = 0;
    UINTN used = sizeof(UINT16);
    BOOLEAN overflow = FALSE;
    for (VOID *hob = GetFirstGuidHob(&gNvramPeiVariableHobGuid); hob != NULL && !overflow;
         hob = GetNextGuidHob(&gNvramPeiVariableHobGuid, GET_NEXT_HOB(hob))) {
      const UINT8 *data = (const UINT8 *)GET_GUID_HOB_DATA(hob);
      UINTN data_size = GET_GUID_HOB_DATA_SIZE(hob);
      if (data_size < sizeof(UINT16) + sizeof(EFI_GUID)) {
        continue;
      }
      UINT16 name_size = (UINT16)(data[0] | (data[1] << 8));
      // A name of 8 bytes makes an entry of 2 + 16 + 8 = 26 bytes; as the first one it moves used
      // from 2 to 28.
      UINTN entry = sizeof(UINT16) + sizeof(EFI_GUID) + name_size;
      if (entry > data_size) {
        continue;
      }
      BOOLEAN seen = FALSE;
      for (UINTN at = sizeof(UINT16); at < used && !seen;) {
        UINT16 ns = (UINT16)(list[at] | (list[at + 1] << 8));
        UINTN e = sizeof(UINT16) + sizeof(EFI_GUID) + ns;
        // Equal name sizes are required before comparing, so the compare of GUID and name stays
        // within both entries. A duplicate is skipped and not counted.
        seen = ns == name_size && CompareMem(list + at + 2, data + 2, e - 2) == 0;
        at += e;
      }
      if (seen) {
        continue;
      }
      // used never exceeds the limit, so the subtraction cannot wrap. On overflow the whole list
      // is dropped, not stored cut short.
      if (entry > NVRAM_PEI_LIST_LIMIT - used) {
        overflow = TRUE;
        break;
      }
      CopyMem(list + used, data, entry);
      used += entry;
      count++;
    }
    if (!overflow) {
      CopyMem(list, &count, sizeof(count));
      SmmSetVariableAndMirror(NVRAM_PEI_LIST_NAME, &gNvramMemTypeLockGuid, NVRAM_ATTR_NV_BS, used, list);
    }
    FreePool(list);
  }
  UINTN size = 0;
  const UINT8 *block = NvramFindPeiStore(&size);
  if (block != NULL) {
    UINTN cursor = 0;
    NVRAM_PEI_VARIABLE v;
    while (NvramPeiNextVariable(block, size, &cursor, &v)) {
      if (v.State != 0x3F || v.Name == NULL || v.NameSize < 2) {
        continue;
      }
      // The extra zeroed CHAR16 terminates the name even when the PEI record's bytes carry no
      // terminator.
      CHAR16 *name = (CHAR16 *)AllocateZeroPool(v.NameSize + sizeof(CHAR16));
      if (name == NULL) {
        continue;
      }
      CopyMem(name, v.Name, v.NameSize);
      EFI_GUID vendor;
      CopyMem(&vendor, v.VendorGuid, sizeof(vendor));
      // The result is not examined, so one refused variable does not stop the others. This write
      // is not mirrored by itself; the entry mirrors after the import.
      LocalSetVariable(&gNvramSmm.Set, name, &vendor, v.Attributes, v.DataSize, v.Data);
      FreePool(name);
    }
  }
}

EFI_STATUS InstallSmmVariableInterfaces() {
  EFI_STATUS status = InstallVariablePolicy();
  if (EFI_ERROR(status)) {
    return status;
  }
  UINT16 one = 1;
  LocalSetVariable(&gNvramSmm.Set, u"HwErrRecSupport", &gEfiGlobalVariableGuid, NVRAM_ATTR_NV_BS_RT, sizeof(one),
                   &one);
  // The value must be written before its lock is requested. Both requests have to come before
  // ready-to-lock, after which SmmRequestToLock returns EFI_ACCESS_DENIED.
  SmmRequestToLock(u"HwErrRecSupport", &gEfiGlobalVariableGuid);
  SmmRequestToLock(NVRAM_PEI_LIST_NAME, &gNvramMemTypeLockGuid);
  EFI_HANDLE dispatch = NULL;
  status = gSmst->SmiHandlerRegister(VariableSmiHandler, &gNvramCommunicationGuid, &dispatch);
  if (EFI_ERROR(status)) {
    return status;
  }
  // Without its phase notifications the driver would never lock nor learn of the runtime
  // phase: it does not start then.
  VOID *registration = NULL;
  status = gSmst->SmmRegisterProtocolNotify(&gEfiSmmReadyToLockProtocolGuid, OnSmmReadyToLock, &registration);
  if (!EFI_ERROR(status)) {
    status = gSmst->SmmRegisterProtocolNotify(&gEdkiiSmmExitBootServicesProtocolGuid, OnSmmExitBootServices,
                                              &registration);
  }
  if (EFI_ERROR(status)) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: phase notifications: %r\n", status));
    return status;
  }
  // Without it the phase still ends: the runtime driver sends its ReadyToBoot.
  if (EFI_ERROR(gSmst->SmmRegisterProtocolNotify(&gEdkiiSmmReadyToBootProtocolGuid, OnSmmReadyToBoot, &registration))) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: no SMM ready-to-boot notification\n"));
  }
  VOID *crypto = NULL;
  if (!EFI_ERROR(gSmst->SmmLocateProtocol(&gVarSmmCryptoProtocolGuid, NULL, &crypto))) {
    gNvramSmm.Crypto = crypto;
  } else {
    gSmst->SmmRegisterProtocolNotify(&gVarSmmCryptoProtocolGuid, OnSmmCrypto, &registration);
  }
  UpdateAuthenticatedVariableState();
  status = InstallSmmProtocols();
  if (EFI_ERROR(status)) {
    return status;
  }
  EFI_HANDLE handle = NULL;
  // Installed last and without an interface: its presence alone tells DXE code that the SMM
  // handlers and protocols are in place.
  return gBS->InstallProtocolInterface(&handle, &gNvramSmmInterfacesProtocolGuid, EFI_NATIVE_INTERFACE, NULL);
}

// A take-over that cannot finish gives the stores back: the runtime driver writes locally
// again (and writes what it held). Mirroring stops, so nothing of this driver reaches its
// copies any more.
EFI_STATUS AbandonTakeOver(EFI_STATUS Status) {
  DEBUG((DEBUG_ERROR, "VarStoreSmm: take-over abandoned: %r\n", Status));
  gNvramSmm.MirrorStopped = TRUE;
  *gNvramSmm.TakeOverByte = (UINT8)(*gNvramSmm.TakeOverByte & ~NVRAM_TAKEOVER_STARTED);
  return Status;
}

// Points the SMM runtime services table at this driver's functions. SetVariable becomes the plain
// SmmSetVariable, not the trusted variant, so table users get no trusted request source from it.
VOID PatchSmmRuntimeServices() {
  for (UINTN i = 0; i < gSmst->NumberOfTableEntries; i++) {
    EFI_CONFIGURATION_TABLE *t = &gSmst->SmmConfigurationTable[i];
    if (CompareGuid(&t->VendorGuid, &gNvramSmmRuntimeServicesTableGuid) && t->VendorTable != NULL) {
      EFI_RUNTIME_SERVICES *rt = (EFI_RUNTIME_SERVICES *)t->VendorTable;
      rt->GetVariable = SmmGetVariable;
      rt->GetNextVariableName = SmmGetNextVariableName;
      rt->SetVariable = SmmSetVariable;
      rt->QueryVariableInfo = SmmQueryVariableInfo;
    }
  }
}

}  // namespace

// Auth keeps its own copies of these two values, so this must run after each change to Crypto or
// ReadyToLock.
VOID UpdateAuthenticatedVariableState() {
  // After ExitBootServices the engine reads the phase from the platform itself.
  gNvramSmm.Auth.Crypto = (VAR_CRYPTO_PROTOCOL *)gNvramSmm.Crypto;
  gNvramSmm.Auth.ReadyToLock = gNvramSmm.ReadyToLock;
}

}  // namespace var_store_smm

using namespace var_store_smm;

EFI_STATUS EFIAPI NvramSmmEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  if (gSmst == NULL) {
    return EFI_UNSUPPORTED;
  }
  ZeroMem(&gNvramSmm, sizeof(gNvramSmm));
  VariablePolicyReset();
  gNvramSmm.UntrustedCaller = TRUE;
  VOID *check = NULL;
  if (EFI_ERROR(gSmst->SmmLocateProtocol(&gNvramSmmBufferCheckProtocolGuid, NULL, &check)) || check == NULL) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: no SMM buffer check\n"));
    return EFI_NOT_FOUND;  // without the check no buffer from outside can be trusted
  }
  gNvramSmm.BufferCheck = (NVRAM_SMM_BUFFER_CHECK_PROTOCOL *)check;

  NVRAM_MAILBOX mailbox;
  UINTN size = sizeof(mailbox);
  // The runtime driver still serves variables at this point, so the mailbox is read through the
  // ordinary runtime services.
  EFI_STATUS status = gRT->GetVariable(NVRAM_MAILBOX_NAME, &gNvramCommunicationGuid, NULL, &size, &mailbox);
  if (EFI_ERROR(status) || size != sizeof(mailbox)) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: no \"NvramMailBox\": %r\n", status));
    // A read that succeeds with another size is reported as EFI_NOT_FOUND, since status alone
    // would signal success.
    return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  }
  NVRAM_GLOBALS *dxe = (NVRAM_GLOBALS *)AllocatePool(sizeof(NVRAM_GLOBALS));
  if (dxe == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  status = AdoptRuntimeDriver(&mailbox, dxe);
  FreePool(dxe);
  if (EFI_ERROR(status)) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: the mailbox names memory that is not the runtime driver's: %r\n", status));
    return status;
  }
  // From here the runtime driver holds its writes until it forwards them to this driver.
  *gNvramSmm.TakeOverByte = (UINT8)(*gNvramSmm.TakeOverByte | NVRAM_TAKEOVER_STARTED);

  gNvramSmm.Platform = {PlatformAllocatePages, PlatformFreePages, NULL, NULL, TRUE};
  NvramContextInit(&gNvramSmm.Context, &gNvramSmm.Platform);
  status = InitNvramStores(&gNvramSmm.Context, &mStartup);
  if (!EFI_ERROR(status)) {
    SetVariableInit(&gNvramSmm.Set, &gNvramSmm.Context);
    gNvramSmm.Set.RequestSource = NVRAM_REQUEST_TRUSTED;
    if (mailbox.FlashUpdatePending != 0) {
      // A failed commit leaves the flash as it was; the mirror then gives the runtime
      // driver the store this driver serves.
      CommitPendingFlashUpdate(mailbox.EraseOldBank != 0);
    }
    // Must precede AuthVariableStartup, which reads the mode back from variables the runtime
    // driver wrote.
    status = AdoptVolatileContents();
  }
  if (!EFI_ERROR(status)) {
    // The runtime driver wrote the derived variables; SMM only reads the mode back.
    AuthVariableInit(&gNvramSmm.Auth);
    gNvramSmm.Auth.TakeCmosOneShot = AuthCmosOneShot;
    AuthVariableInstall(&gNvramSmm.Set, &gNvramSmm.Auth);
    gNvramSmm.Auth.Smm = TRUE;
    status = AuthVariableStartup(&gNvramSmm.Set);
  }
  const NVRAM_STORE *nv = gNvramSmm.Context.Globals.NvStore;
  // The message buffer is twice the larger store: an NV store of twice NVRAM_VOLATILE_STORE_SIZE
  // gives four times that constant. A missing NV store falls back to the volatile size.
  UINTN larger = nv != NULL && nv->Size > NVRAM_VOLATILE_STORE_SIZE ? (UINTN)nv->Size : NVRAM_VOLATILE_STORE_SIZE;
  gNvramSmm.MessageCapacity = 2 * larger;
  gNvramSmm.Message = EFI_ERROR(status) ? NULL : (UINT8 *)AllocatePool(gNvramSmm.MessageCapacity);
  if (!EFI_ERROR(status) && gNvramSmm.Message == NULL) {
    status = EFI_OUT_OF_RESOURCES;
  }
  // Collects failures from store set-up, adoption, authentication and the buffer allocation, so
  // the stores are freed in one place.
  if (EFI_ERROR(status)) {
    FreeNvramStores(&gNvramSmm.Context);
    return AbandonTakeOver(status);
  }
  CacheRebuild(&gNvramSmm.Context);
  // The mailbox has served its purpose; attributes and size of 0 delete it here, and the mirror
  // below carries the deletion to the runtime driver.
  LocalSetVariable(&gNvramSmm.Set, NVRAM_MAILBOX_NAME, &gNvramCommunicationGuid, 0, 0, NULL);
  status = InstallSmmVariableInterfaces();
  if (EFI_ERROR(status)) {
    return AbandonTakeOver(status);
  }
  ImportPeiVariables();
  // Brings the copies level with the unmirrored local writes before the runtime driver is told
  // that SMM is ready.
  MirrorSmmStoreChange();
  // The one call into the runtime driver, made before the lock.
  if (!DxeCallAllowed()) {
    return AbandonTakeOver(EFI_ACCESS_DENIED);
  }
  NVRAM_ON_SMM_READY ready = (NVRAM_ON_SMM_READY)(UINTN)mailbox.OnSmmReady;
  status = ready();
  if (EFI_ERROR(status)) {
    return AbandonTakeOver(status);
  }
  EFI_HANDLE handle = NULL;
  // Announced only after the runtime driver has accepted the hand-over.
  gBS->InstallProtocolInterface(&handle, &gNvramSmmReadyProtocolGuid, EFI_NATIVE_INTERFACE, NULL);
  PatchSmmRuntimeServices();
  return EFI_SUCCESS;
}
