// VarStoreDxe's entry, the hand-over to the SMM driver, and the boot events.
#include "library/base_memory.h"
#include "library/crc32.h"
#include "library/debug.h"
#include "library/hob.h"
#include "library/memory_allocation.h"
#include "library/pcd.h"
#include "library/uefi_lib.h"
#include "uefi/protocols/status_code.h"
#include "uefi/protocols/variable_arch.h"
#include "var_store/nvram_driver_services.h"
#include "var_store/nvram_pei_store.h"
#include "var_store_dxe.h"

namespace var_store_dxe {

// Zeroed by NvramRuntimeEntry and shared by the handlers below. It holds physical addresses, so a
// new pointer field that is used at run time needs its own line in OnVirtualAddressChange.
NVRAM_DXE gNvramDxe;

namespace {

constexpr UINT32 NVRAM_PROGRESS_OS_LOADER_STARTED = 0x03090002;
constexpr UINT32 NVRAM_PROGRESS_DRIVER_STARTED = 0x03108000;
constexpr UINT32 NVRAM_UEFI_270_REVISION = 0x20046;

EFI_CONVERT_POINTER mConvertPointer;  // kept: gRT itself moves with the map change

// --- the engine's platform ----------------------------------------------------------------
VOID *EFIAPI PlatformAllocatePages(NVRAM_PLATFORM *, UINTN Pages) {
  EFI_PHYSICAL_ADDRESS memory = 0;
  // Fails once boot services are gone, as no page allocator is left then. The memory type is
  // runtime data, so pages allocated earlier stay usable under the OS.
  if (gNvramDxe.ExitBootServices ||
      EFI_ERROR(gBS->AllocatePages(AllocateAnyPages, EfiRuntimeServicesData, Pages, &memory))) {
    return NULL;
  }
  return (VOID *)(UINTN)memory;
}

VOID EFIAPI PlatformFreePages(NVRAM_PLATFORM *, VOID *Buffer, UINTN Pages) {
  if (!gNvramDxe.ExitBootServices) {
    gBS->FreePages((EFI_PHYSICAL_ADDRESS)(UINTN)Buffer, Pages);
  }
}

// Status codes go to the firmware core's router while boot services run (the engine asks
// for none later).
VOID EFIAPI PlatformReportStatusCode(NVRAM_PLATFORM *, UINT32 Type, UINT32 Value) {
  VOID *router = NULL;
  if (!gNvramDxe.ExitBootServices &&
      !EFI_ERROR(gBS->LocateProtocol(&gEfiStatusCodeRuntimeProtocolGuid, NULL, &router)) && router != NULL) {
    ((EFI_STATUS_CODE_PROTOCOL *)router)->ReportStatusCode(Type, Value, 0, &gNvramCommunicationGuid, NULL);
  }
}

EFI_STATUS EFIAPI PlatformConvertPointer(NVRAM_PLATFORM *, VOID **Address) {
  // Disposition 0 makes a null pointer an error, unlike Convert below, which lets it pass. Before
  // the entry point has stored mConvertPointer the answer is EFI_UNSUPPORTED.
  return mConvertPointer != NULL ? mConvertPointer(0, Address) : EFI_UNSUPPORTED;
}

// --- start-up services --------------------------------------------------------------------
NVRAM_FLASH_PROTOCOL *LocateFlash(NVRAM_STARTUP_SERVICES *) {
  VOID *flash = NULL;
  return EFI_ERROR(gBS->LocateProtocol(&gNvramFlashProtocolGuid, NULL, &flash)) ? NULL
                                                                                 : (NVRAM_FLASH_PROTOCOL *)flash;
}

EFI_STATUS ReadDefaultsFile(NVRAM_STARTUP_SERVICES *, VOID **Image, UINTN *Size) {
  return ReadDefaultsFileFromVolumes(gBS, Image, Size);
}

VOID FreeDefaultsFile(NVRAM_STARTUP_SERVICES *, VOID *Image) { FreePool(Image); }

NVRAM_STARTUP_SERVICES mStartup = {NvramHobFromHobList, NvramRegionFromDxeServices, LocateFlash, ReadDefaultsFile,
                                   FreeDefaultsFile, FALSE};

VOID FindPeiStore() { gNvramDxe.PeiStore = NvramFindPeiStore(&gNvramDxe.PeiStoreSize); }

// The PEI store's address is not converted for virtual mode, so it must be dropped before then;
// this happens at the SMM hand-over, at ExitBootServices and on the address change.
VOID ForgetPeiStore() {
  gNvramDxe.PeiStore = NULL;
  gNvramDxe.PeiStoreSize = 0;
}

// The checksum covers HeaderSize bytes with its own field counted as zero, hence the clearing
// first. Call it after the last change to a table, as a later change would leave the checksum
// stale.
VOID PatchTable(EFI_TABLE_HEADER *Header) {
  Header->CRC32 = 0;
  Header->CRC32 = CalculateCrc32(Header, Header->HeaderSize);
}

// The null handle makes a new handle for each call. A null interface is enough because these
// architectural protocols only signal by their GUID that the services in the tables are ready.
EFI_STATUS InstallNullProtocol(const EFI_GUID *Guid) {
  EFI_HANDLE handle = NULL;
  return gBS->InstallProtocolInterface(&handle, Guid, EFI_NATIVE_INTERFACE, NULL);
}

// Publishes addresses, not copies, so the globals and the status block must stay where they are,
// and the status block has to be allocated before the call. The variable is volatile and not
// visible at run time.
EFI_STATUS WriteMailbox() {
  NVRAM_MAILBOX mailbox;
  ZeroMem(&mailbox, sizeof(mailbox));
  mailbox.Globals = (UINT64)(UINTN)&gNvramDxe.Context.Globals;
  mailbox.OnSmmReady = (UINT64)(UINTN)&OnNvramSmmReady;
  mailbox.StatusWord = (UINT64)(UINTN)gNvramDxe.StatusBlock;
  EFI_STATUS status = LocalSetVariable(&gNvramDxe.Set, NVRAM_MAILBOX_NAME, &gNvramCommunicationGuid,
                                       EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(mailbox), &mailbox);
  if (EFI_ERROR(status)) {
    // Attributes and size of 0 delete the variable, so the second try does not meet one already
    // stored under this name. The result is ignored: the second write decides what is returned.
    LocalSetVariable(&gNvramDxe.Set, NVRAM_MAILBOX_NAME, &gNvramCommunicationGuid, 0, 0, NULL);
    status = LocalSetVariable(&gNvramDxe.Set, NVRAM_MAILBOX_NAME, &gNvramCommunicationGuid,
                              EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(mailbox), &mailbox);
  }
  return status;
}

// --- events ---------------------------------------------------------------------------------
VOID EFIAPI OnReadyToLock(EFI_EVENT, VOID *) {
  VOID *interface = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiDxeSmmReadyToLockProtocolGuid, NULL, &interface))) {
    return;  // the first signal of the notify, before anything is installed
  }
  gNvramDxe.ReadyToLock = TRUE;
  gNvramDxe.Auth.ReadyToLock = TRUE;
  gNvramDxe.Set.RequestSource = NVRAM_REQUEST_UNTRUSTED;
  // From now on writes go to SMM; without the SMM driver they fail.
  gNvramDxe.SmmStage = TRUE;
}

VOID EFIAPI OnExitBootServices(EFI_EVENT, VOID *) {
  // Raised before the calls below, so that any platform callback they reach already keeps away
  // from boot services.
  gNvramDxe.ExitBootServices = TRUE;
  gNvramDxe.Platform.BootServicesRunning = FALSE;
  // The crypto protocol is a boot-services one: runtime signature checks are SMM's.
  gNvramDxe.Auth.Crypto = NULL;
  CacheDisable(&gNvramDxe.Context);
  if (gNvramDxe.CommBuffer != NULL) {
    ForwardSimple(NVRAM_FN_EXIT_BOOT_SERVICES);
  }
  ForgetPeiStore();
}

// Takes the address of a pointer of any type. EFI_OPTIONAL_PTR lets a null pointer stay null, so
// slots that were never filled, such as Communication without the SMM driver, need no test.
VOID Convert(VOID *Slot) { mConvertPointer(EFI_OPTIONAL_PTR, (VOID **)Slot); }

// Runs while the old addresses are still valid: data can be reached through a pointer only until
// that pointer is converted, so work on a structure comes before converting the pointer to it.
VOID EFIAPI OnVirtualAddressChange(EFI_EVENT, VOID *) {
  NVRAM_CONTEXT *ctx = &gNvramDxe.Context;
  NVRAM_GLOBALS *g = &ctx->Globals;
  for (UINT32 i = 0; i < g->StoreCount; i++) {
    NVRAM_STORE *s = &g->Stores[i];
    Convert(&s->Begin);
    Convert(&s->GuidTop);
    Convert(&s->End);
    Convert(&s->First);
    s->LastFound = NULL;
    // The flash object converts itself (its delta follows the converted image).
    if (s->Ops != NULL && s->Ops->ConvertPointers != NULL && s->Ops != &gNvramMemoryStoreOps) {
      s->Ops->ConvertPointers(s->Ops, s->Begin);
    }
    // Converted last in the loop, since the ConvertPointers call above still goes through the old
    // address.
    Convert(&s->Ops);
  }
  Convert(&g->NvStore);
  Convert(&g->VolatileStore);
  Convert(&ctx->NvImage);
  Convert(&ctx->VolatileImage);
  Convert(&ctx->Scratch.Base);
  Convert(&ctx->Cache.Pool);
  Convert(&gNvramDxe.CommBuffer);
  Convert(&gNvramDxe.Communication);
  Convert(&gNvramDxe.PolicyBuffer);
  Convert(&gNvramDxe.StatusBlock);
  Convert(&gNvramDxe.HeldBytes);
  UINTN *bases[] = {&gNvramDxe.FchBase, &gNvramDxe.HpetBase};
  for (UINTN *base : bases) {
    VOID *p = (VOID *)*base;
    // The bases are integers, so each goes through a local pointer; when the conversion fails the
    // base keeps its old value.
    if (!EFI_ERROR(mConvertPointer(0, &p))) {
      *base = (UINTN)p;
    }
  }
  ForgetPeiStore();
}

// The pre-boot protocol and ReadyToBoot move "AuthVarPreBootPhase" (2, then 0) while the
// writes are served here; after the take-over SMM owns the variable.
// After the take-over the phase is a write like any other: it goes to the SMM driver's
// engine, which only lets it move forward. Without the SMM driver the engine here keeps
// it, also after ready-to-lock (when callers' writes are refused).
VOID MovePreBootPhase(UINT8 Phase) {
  // Communication is filled in by OnNvramSmmReady, so it tells whether SMM has taken over.
  // SmmStage does not: OnReadyToLock raises that without an SMM driver too.
  if (gNvramDxe.Communication != NULL) {
    EFI_STATUS status =
        RuntimeSetVariable(u"AuthVarPreBootPhase", &gSecureBootSetupGuid, NVRAM_ATTR_BS_RT, sizeof(Phase), &Phase);
    if (EFI_ERROR(status)) {
      DEBUG((DEBUG_ERROR, "VarStoreDxe: pre-boot phase %u not taken by SMM: %r\n", Phase, status));
    }
    return;
  }
  AuthVariableSetPreBootPhase(&gNvramDxe.Set, Phase);
  gNvramDxe.Auth.ChangedStores = 0;
}

VOID EFIAPI OnPreBootProtocol(EFI_EVENT, VOID *) {
  VOID *interface = NULL;
  // The notify event is also signalled once when it is created, possibly before the protocol
  // exists; the phase moves only when it is there.
  if (!EFI_ERROR(gBS->LocateProtocol(&gAuthVarPreBootProtocolGuid, NULL, &interface))) {
    MovePreBootPhase(2);
  }
}

VOID EFIAPI OnReadyToBoot(EFI_EVENT, VOID *) { MovePreBootPhase(0); }

// Time stamps of the writes the mode machine signs itself come from the RTC.
EFI_STATUS AuthGetTime(NVRAM_AUTH_STATE *, EFI_TIME *Time) {
  return gRT->GetTime != NULL ? gRT->GetTime(Time, NULL) : EFI_UNSUPPORTED;
}

VOID EFIAPI OnCryptoProtocol(EFI_EVENT, VOID *) {
  VOID *crypto = NULL;
  // The ExitBootServices test comes first because LocateProtocol is a boot service, and a late
  // signal must not bring back the pointer OnExitBootServices cleared.
  if (!gNvramDxe.ExitBootServices && !EFI_ERROR(gBS->LocateProtocol(&gVarCryptoProtocolGuid, NULL, &crypto))) {
    gNvramDxe.Auth.Crypto = (VAR_CRYPTO_PROTOCOL *)crypto;
  }
}

// The authenticated-variable engine over the local stores: the mode from PK, the derived
// variables, and the crypto protocol now or when it arrives.
VOID StartAuthenticatedVariables() {
  NVRAM_AUTH_STATE *state = &gNvramDxe.Auth;
  AuthVariableInit(state);
  state->TakeCmosOneShot = AuthCmosOneShot;
  state->GetTime = AuthGetTime;
  AuthVariableInstall(&gNvramDxe.Set, state);
  AuthVariableStartup(&gNvramDxe.Set);
  state->ChangedStores = 0;
  VOID *registration = NULL;
  // Creating the event signals it once, which picks up a crypto protocol that is already
  // installed. Both notifies share one registration variable because their handlers look the
  // protocol up by GUID and do not use it.
  EfiCreateProtocolNotifyEvent(&gVarCryptoProtocolGuid, TPL_CALLBACK, OnCryptoProtocol, NULL, &registration);
  EfiCreateProtocolNotifyEvent(&gAuthVarPreBootProtocolGuid, TPL_CALLBACK, OnPreBootProtocol, NULL, &registration);
  gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnReadyToBoot, NULL, &gEfiEventReadyToBootGuid,
                     &gNvramDxe.ReadyToBootEvent);
}

// Status-code listener: the OS loader's start is told to SMM once.
using NVRAM_RSC_HANDLER_CALLBACK = EFI_STATUS(EFIAPI *)(UINT32 Type, UINT32 Value, UINT32 Instance,
                                                        const EFI_GUID *CallerId, VOID *Data);
struct NVRAM_RSC_HANDLER_PROTOCOL {
  EFI_STATUS(EFIAPI *Register)(NVRAM_RSC_HANDLER_CALLBACK Callback, EFI_TPL Tpl);
  EFI_STATUS(EFIAPI *Unregister)(NVRAM_RSC_HANDLER_CALLBACK Callback);
};

EFI_STATUS EFIAPI OnStatusCode(UINT32 Type, UINT32 Value, UINT32, const EFI_GUID *, VOID *) {
  if (Type != NVRAM_STATUS_CODE_PROGRESS_TYPE || Value != NVRAM_PROGRESS_OS_LOADER_STARTED) {
    return EFI_UNSUPPORTED;
  }
  NVRAM_RSC_HANDLER_PROTOCOL *rsc = (NVRAM_RSC_HANDLER_PROTOCOL *)gNvramDxe.RscHandler;
  if (rsc != NULL) {
    // The listener removes itself before forwarding, so a second report of the same code is not
    // sent to SMM again.
    rsc->Unregister(OnStatusCode);
    gNvramDxe.RscHandler = NULL;
  }
  return ForwardSimple(NVRAM_FN_OS_LOADER_STARTED);
}

// A failed entry gives back what it took (the stores when they are open, both events,
// the status block) and says what failed.
EFI_STATUS FailEntry(const CHAR8 *What, EFI_STATUS Status, BOOLEAN StoresOpen) {
  DEBUG((DEBUG_ERROR, "VarStoreDxe: %a failed: %r\n", What, Status));
  if (StoresOpen) {
    FreeNvramStores(&gNvramDxe.Context);
  }
  if (gNvramDxe.StatusBlock != NULL) {
    FreePool(gNvramDxe.StatusBlock);
    gNvramDxe.StatusBlock = NULL;
  }
  // Closed without a test because NvramRuntimeEntry returns directly when creating this event
  // fails. The address-change event may be missing, as its own failure ends here too.
  gBS->CloseEvent(gNvramDxe.ExitBootServicesEvent);
  if (gNvramDxe.VirtualAddressEvent != NULL) {
    gBS->CloseEvent(gNvramDxe.VirtualAddressEvent);
  }
  return Status;
}

}  // namespace

// Its address travels in the mailbox. Nothing is changed until the communication protocol is
// found, so a call that failed can be made again; after a success further calls get
// EFI_ALREADY_STARTED.
EFI_STATUS EFIAPI OnNvramSmmReady() {
  if (gNvramDxe.Communication != NULL) {
    return EFI_ALREADY_STARTED;
  }
  if (gNvramDxe.CommBuffer == NULL) {
    return EFI_UNSUPPORTED;
  }
  VOID *comm = NULL;
  EFI_STATUS status = gBS->LocateProtocol(&gEfiMmCommunication2ProtocolGuid, NULL, &comm);
  if (EFI_ERROR(status)) {
    return status;
  }
  gNvramDxe.Communication = (EFI_MM_COMMUNICATION2_PROTOCOL *)comm;
  VOID *rsc = NULL;
  // Optional: without this protocol the take-over still succeeds, only this listener for the OS
  // loader's start is not registered.
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiRscHandlerProtocolGuid, NULL, &rsc))) {
    gNvramDxe.RscHandler = rsc;
    ((NVRAM_RSC_HANDLER_PROTOCOL *)rsc)->Register(OnStatusCode, TPL_CALLBACK);
  }
  ForgetPeiStore();
  gNvramDxe.SmmStage = TRUE;
  InstallLockAndCheckProtocols();
  return EFI_SUCCESS;
}

}  // namespace var_store_dxe

using namespace var_store_dxe;

EFI_STATUS EFIAPI NvramRuntimeEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *SystemTable) {
  // A firmware that already has variable services keeps them.
  VOID *existing = NULL;
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiVariableArchProtocolGuid, NULL, &existing))) {
    return EFI_ALREADY_STARTED;
  }
  ZeroMem(&gNvramDxe, sizeof(gNvramDxe));
  mConvertPointer = gRT->ConvertPointer;
  gNvramDxe.FchBase = NVRAM_FCH_BASE;
  gNvramDxe.HpetBase = NVRAM_HPET_BASE;
  gNvramDxe.HaltHpet = LibPcdGetOr(NVRAM_PCD_HALT_HPET, 1, 0) != 0;
  gNvramDxe.Uefi270 = SystemTable->Hdr.Revision >= NVRAM_UEFI_270_REVISION;
  gNvramDxe.Platform = {PlatformAllocatePages, PlatformFreePages, PlatformReportStatusCode, PlatformConvertPointer,
                        TRUE};

  EFI_STATUS status = gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, OnExitBootServices, NULL,
                                       &gNvramDxe.ExitBootServicesEvent);
  if (EFI_ERROR(status)) {
    DEBUG((DEBUG_ERROR, "VarStoreDxe: exit-boot-services event: %r\n", status));
    return status;
  }
  status = gBS->CreateEvent(EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, TPL_CALLBACK, OnVirtualAddressChange, NULL,
                            &gNvramDxe.VirtualAddressEvent);
  if (EFI_ERROR(status)) {
    return FailEntry("address-change event", status, FALSE);
  }
  PlatformReportStatusCode(&gNvramDxe.Platform, EFI_PROGRESS_CODE, NVRAM_PROGRESS_DRIVER_STARTED);
  FindPeiStore();
  // Needed before the stores are opened: BeginStoreCriticalSection refuses with
  // EFI_INVALID_PARAMETER while the signature is missing.
  gNvramDxe.CriticalSection.Signature = NVRAM_CS_SIGNATURE;

  NvramContextInit(&gNvramDxe.Context, &gNvramDxe.Platform);
  // A table revision has the major version in its upper half and the minor in its lower: 0x20046
  // is 2.70, so a 2.60 table (0x2003C) gives EFI_NOT_FOUND.
  gNvramDxe.Context.UnknownNameStatus = gNvramDxe.Uefi270 ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
  status = InitNvramStores(&gNvramDxe.Context, &mStartup);
  if (EFI_ERROR(status)) {
    return FailEntry("store start-up", status, FALSE);
  }
  SetVariableInit(&gNvramDxe.Set, &gNvramDxe.Context);
  gNvramDxe.Set.RequestSource = NVRAM_REQUEST_TRUSTED;
  // Done before the authenticated engine starts, so that the mode it derives from PK is that of
  // the stores after a reset.
  if (!SetupSizeIsValid(RuntimeGetVariable)) {
    ResetStoreToDefaults(&gNvramDxe.Context, gNvramDxe.Context.Globals.NvStore, TRUE, NVRAM_RESET_KEEP_LIST_B,
                         &mStartup);
  }
  StartAuthenticatedVariables();
  status = SetupCommBuffer();
  gNvramDxe.StatusBlock = (NVRAM_STATUS_BLOCK *)AllocateRuntimeZeroPool(sizeof(NVRAM_STATUS_BLOCK));
  // Both results are tested together, so FailEntry also frees a status block that was allocated
  // although the buffer failed.
  if (EFI_ERROR(status) || gNvramDxe.StatusBlock == NULL) {
    return FailEntry("communication buffer", EFI_ERROR(status) ? status : EFI_OUT_OF_RESOURCES, TRUE);
  }
  status = WriteMailbox();
  if (EFI_ERROR(status)) {
    return FailEntry("\"NvramMailBox\"", status, TRUE);
  }
  VOID *registration = NULL;
  EfiCreateProtocolNotifyEvent(&gNvramSmmReadyProtocolGuid, TPL_CALLBACK, OnSmmReadyForPolicy, NULL, &registration);
  EfiCreateProtocolNotifyEvent(&gEfiDxeSmmReadyToLockProtocolGuid, TPL_CALLBACK, OnReadyToLock, NULL, &registration);

  // The steps that can make the entry fail lie above, so a failed entry leaves the service
  // pointers in the system tables untouched.
  EFI_RUNTIME_SERVICES *rt = gRT;
  rt->GetVariable = RuntimeGetVariable;
  rt->GetNextVariableName = RuntimeGetNextVariableName;
  rt->QueryVariableInfo = RuntimeQueryVariableInfo;
  rt->SetVariable = RuntimeSetVariable;
  rt->GetNextHighMonotonicCount = RuntimeGetNextHighMonotonicCount;
  PatchTable(&rt->Hdr);
  gBS->GetNextMonotonicCount = GetNextMonotonicCount;
  PatchTable(&gBS->Hdr);
  // Installed only after the pointers and checksums are in place, because drivers waiting for
  // these protocols may call the services at once.
  InstallNullProtocol(&gEfiVariableArchProtocolGuid);
  InstallNullProtocol(&gEfiVariableWriteArchProtocolGuid);
  UINT32 high = 0;
  RuntimeGetNextHighMonotonicCount(&high);
  InstallNullProtocol(&gEfiMonotonicCounterArchProtocolGuid);
  return EFI_SUCCESS;
}
