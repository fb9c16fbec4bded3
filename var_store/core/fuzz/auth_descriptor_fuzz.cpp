// Time-based (and stored count-based) authenticated writes as the OS sends them: the
// descriptor, its time stamp, the signer walks over the stored key lists and the APPEND
// must stay inside the request and the stores. The crypto protocol here only answers
// from the input, so every branch behind a signature is reached.
// Input: byte 0 picks the variable, byte 1 the request flags, the rest is the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "var_store/auth_variable.h"

using namespace var_store;

namespace {

UINT8 gFlags;
UINT8 gIdentity[VAR_SIGNER_IDENTITY_SIZE];

EFI_STATUS EFIAPI VerifyRsa(VAR_CRYPTO_PROTOCOL *, const VOID *, const EFI_GUID *, const VOID *, UINTN, const VOID *) {
  return (gFlags & 0x10) ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
}
EFI_STATUS EFIAPI Pkcs7(VAR_CRYPTO_PROTOCOL *, const VOID *SignedData, UINTN SignedSize, const VOID *Trusted,
                        UINTN TrustedSize, const VOID **Out, UINTN *OutSize, UINT32 Operation, UINT32) {
  if (SignedSize != 0) {
    volatile UINT8 touch = static_cast<const UINT8 *>(SignedData)[SignedSize - 1];
    (VOID) touch;
  }
  if (Operation == VAR_PKCS7_DIGEST_ALGORITHM) {
    *OutSize = 1 + (gFlags >> 6);
    return EFI_SUCCESS;
  }
  if (!(gFlags & 0x10)) {
    return EFI_SECURITY_VIOLATION;
  }
  if (Operation == VAR_PKCS7_SIGNER_IDENTITY) {
    *Out = gIdentity;
    *OutSize = sizeof(gIdentity);
  } else if (Operation != VAR_PKCS7_VERIFY) {
    *Out = Trusted;
    *OutSize = TrustedSize;
  }
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Hash(VAR_CRYPTO_PROTOCOL *, const EFI_GUID *, UINTN Count, const VOID *const *Pieces,
                       const UINTN *Lengths, UINT8 *Output) {
  UINT8 sum = 0;
  for (UINTN i = 0; i < Count; i++) {
    for (UINTN j = 0; j < Lengths[i]; j++) {
      sum = (UINT8)(sum + static_cast<const UINT8 *>(Pieces[i])[j]);
    }
  }
  std::memset(Output, sum, 64);
  return EFI_SUCCESS;
}
VAR_CRYPTO_PROTOCOL gCrypto = {VerifyRsa, Pkcs7, Hash};

VOID *EFIAPI Allocate(NVRAM_PLATFORM *, UINTN Pages) { return std::aligned_alloc(EFI_PAGE_SIZE, Pages * EFI_PAGE_SIZE); }
VOID EFIAPI Free(NVRAM_PLATFORM *, VOID *Buffer, UINTN) { std::free(Buffer); }
NVRAM_PLATFORM gPlatform = {Allocate, Free, NULL, NULL, TRUE};

struct TARGET {
  const CHAR16 *Name;
  const EFI_GUID *Guid;
};
constexpr EFI_GUID kVendor = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
const TARGET kTargets[] = {
    {u"PK", &gEfiGlobalVariableGuid},         {u"KEK", &gEfiGlobalVariableGuid},
    {u"db", &gNvramImageSecurityGuid},        {u"dbr", &gNvramImageSecurityGuid},
    {u"OsRecovery0001", &kVendor},            {u"Private", &kVendor},
    {u"OsRecoveryOrder", &gEfiGlobalVariableGuid}, {u"dbx", &gNvramImageSecurityGuid},
};

struct RIG {
  NVRAM_CONTEXT Context;
  NVRAM_SET_VARIABLE SetVar;
  NVRAM_AUTH_STATE *State;
  std::vector<uint8_t> Nv, Volatile;
  RIG() : Nv(0x40000, 0xFF), Volatile(0x4000, 0xFF) {
    NvramContextInit(&Context, &gPlatform);
    ScratchPoolCreate(&Context, NVRAM_SCRATCH_MIN_SIZE);
    NVRAM_STORE *nv = NvramAppendStore(&Context);
    NvramSetupStore(nv, Nv.data(), Nv.size(), 0, STORE_NV, &gNvramMemoryStoreOps);
    ScanStoreEnd(nv);
    NVRAM_STORE *vol = NvramAppendStore(&Context);
    NvramSetupStore(vol, Volatile.data(), Volatile.size(), 0, 0, &gNvramMemoryStoreOps);
    ScanStoreEnd(vol);
    Context.Globals.NvStore = nv;
    Context.Globals.VolatileStore = vol;
    SetVariableInit(&SetVar, &Context);
    State = static_cast<NVRAM_AUTH_STATE *>(std::aligned_alloc(16, sizeof(NVRAM_AUTH_STATE)));
    AuthVariableInit(State);
    State->Crypto = &gCrypto;
    AuthVariableInstall(&SetVar, State);
    AuthVariableStartup(&SetVar);
  }
  ~RIG() {
    ScratchPoolDestroy(&Context);
    std::free(State);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 2 || Size > 0x12000) {
    return 0;
  }
  RIG rig;
  const TARGET &t = kTargets[Data[0] % (sizeof(kTargets) / sizeof(kTargets[0]))];
  gFlags = Data[1];
  std::memset(gIdentity, Data[0], sizeof(gIdentity));
  UINT32 attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS |
                      EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
  if (gFlags & 0x01) {
    attributes |= EFI_VARIABLE_APPEND_WRITE;
  }
  // The request twice: the second meets the first as the stored value (APPEND, replay,
  // signer identity).
  // One byte in, so the request is at an odd address, and exactly sized at its end.
  std::vector<uint8_t> buffer(Size - 1);
  std::memcpy(buffer.data() + 1, Data + 2, Size - 2);
  const uint8_t *request = buffer.data() + 1;
  for (int i = 0; i < 2; i++) {
    LocalSetVariable(&rig.SetVar, t.Name, t.Guid, attributes, Size - 2, Size == 2 ? NULL : request);
    attributes ^= (gFlags & 0x02) ? EFI_VARIABLE_APPEND_WRITE : 0;
  }
  return 0;
}
