// The form browser's copy of a variable, reached as configuration strings.
// Outside input: the browser's configuration strings of variables the OS can write. The
// size the browser states is checked for overflow before the copy is allocated, one zeroed
// character more ends the string, and ConfigToBlock writes no more than the caller's size.
#include "companion.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "uefi/protocols/form_browser2.h"
#include "uefi/protocols/hii_config_routing.h"

namespace setup_companion {
namespace {

// A routing header that ConfigToBlock and BlockToConfig accept; the browser data follows.
constexpr CHAR16 mConfigHeader[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&";
constexpr UINTN mConfigHeaderLength = sizeof(mConfigHeader) / sizeof(CHAR16) - 1;
static_assert(mConfigHeaderLength == 56);
constexpr CHAR16 mValuePart[] = u"&VALUE=";
constexpr UINTN mValuePartLength = sizeof(mValuePart) / sizeof(CHAR16) - 1;

EFI_FORM_BROWSER2_PROTOCOL *mFormBrowser;
EFI_HII_CONFIG_ROUTING_PROTOCOL *mConfigRouting;

BOOLEAN LocateBrowserInterfaces() {
  if (mFormBrowser == nullptr) {
    VOID *Interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &Interface))) {
      mFormBrowser = static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(Interface);
    }
  }
  if (mConfigRouting == nullptr) {
    VOID *Interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, &Interface))) {
      mConfigRouting = static_cast<EFI_HII_CONFIG_ROUTING_PROTOCOL *>(Interface);
    }
  }
  return mFormBrowser != nullptr && mConfigRouting != nullptr;
}

// The header followed by the browser's current data of the storage, in *String (pool).
EFI_STATUS RetrieveConfig(const EFI_GUID *Guid, const CHAR16 *Name, CHAR16 **String) {
  *String = nullptr;
  if (!LocateBrowserInterfaces()) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: no form browser or config routing\n"));
    return EFI_NOT_FOUND;
  }
  UINTN ResultSize = 0;
  EFI_STATUS Status =
      mFormBrowser->BrowserCallback(mFormBrowser, &ResultSize, nullptr, TRUE, Guid, Name);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: browser data of %s not sized: %r\n", Name, Status));
    return Status;
  }
  constexpr UINTN HeaderBytes = mConfigHeaderLength * sizeof(CHAR16);
  // One more character, zeroed, so that the string ends even if the browser's does not.
  if (ResultSize > MAX_UINTN - HeaderBytes - sizeof(CHAR16)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: browser data of %s too large (%lx)\n", Name, ResultSize));
    return EFI_OUT_OF_RESOURCES;
  }
  auto *Work = static_cast<CHAR16 *>(AllocateZeroPool(HeaderBytes + ResultSize + sizeof(CHAR16)));
  if (Work == nullptr) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: no memory for the browser data of %s\n", Name));
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Work, mConfigHeader, HeaderBytes);
  Status = mFormBrowser->BrowserCallback(mFormBrowser, &ResultSize, Work + mConfigHeaderLength,
                                         TRUE, Guid, Name);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: browser data of %s not read: %r\n", Name, Status));
    FreePool(Work);
    return Status;
  }
  *String = Work;
  return Status;
}

BOOLEAN StartsWith(const CHAR16 *String, const CHAR16 *Prefix, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    if (String[Index] != Prefix[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// Config without its VALUE parts: the request that names the same fields.
CHAR16 *StripValues(const CHAR16 *Config) {
  auto *Request = static_cast<CHAR16 *>(AllocatePool(StrSize(Config)));
  if (Request == nullptr) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: no memory for a config request\n"));
    return nullptr;
  }
  UINTN Out = 0;
  const CHAR16 *In = Config;
  while (*In != 0) {
    if (*In == u'&' && StartsWith(In, mValuePart, mValuePartLength)) {
      In += mValuePartLength;
      while (*In != 0 && *In != u'&') {
        In++;
      }
      continue;
    }
    Request[Out++] = *In++;
  }
  Request[Out] = 0;
  return Request;
}

}  // namespace

BROWSER_CALL_GUARD::BROWSER_CALL_GUARD() : mFlag(gBootData.InBrowserCall), mSaved(0) {
  if (mFlag != nullptr) {
    mSaved = *mFlag;
    *mFlag = 1;
  }
}

BROWSER_CALL_GUARD::~BROWSER_CALL_GUARD() {
  if (mFlag != nullptr) {
    *mFlag = mSaved;
  }
}

EFI_STATUS GetBrowserData(UINTN *Size, VOID *Data, const EFI_GUID *Guid, const CHAR16 *Name) {
  CHAR16 *Config = nullptr;
  EFI_STATUS Status = RetrieveConfig(Guid, Name, &Config);
  if (Config == nullptr) {
    return Status;
  }
  const UINTN CallerSize = *Size;
  const CHAR16 *Progress = nullptr;
  Status = mConfigRouting->ConfigToBlock(mConfigRouting, Config, static_cast<UINT8 *>(Data), Size,
                                         &Progress);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: browser data of %s not converted: %r\n", Name, Status));
  }
  *Size = CallerSize;
  FreePool(Config);
  return Status;
}

EFI_STATUS SetBrowserData(UINTN Size, const VOID *Data, const EFI_GUID *Guid,
                          const CHAR16 *Name) {
  CHAR16 *Current = nullptr;
  EFI_STATUS Status = RetrieveConfig(Guid, Name, &Current);
  if (Current == nullptr) {
    return Status;
  }
  CHAR16 *Request = StripValues(Current);
  FreePool(Current);
  if (Request == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Config = nullptr;
  const CHAR16 *Progress = nullptr;
  Status = mConfigRouting->BlockToConfig(mConfigRouting, Request, static_cast<const UINT8 *>(Data),
                                         Size, &Config, &Progress);
  if (!EFI_ERROR(Status) && Config != nullptr) {
    UINTN ConfigBytes = StrSize(Config);
    Status = mFormBrowser->BrowserCallback(mFormBrowser, &ConfigBytes, Config, FALSE, Guid, Name);
    FreePool(Config);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: browser data of %s not written: %r\n", Name, Status));
  }
  FreePool(Request);
  return Status;
}

VOID ResetBrowserInterfaces() {
  mFormBrowser = nullptr;
  mConfigRouting = nullptr;
}

}  // namespace setup_companion
