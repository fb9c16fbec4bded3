// The board's five setup variables as browser data: load, push back, save and restore.
#include "companion.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_variables.h"

namespace setup_companion {
namespace {

UINTN mSizes[COMPANION_SETUP_VARIABLE_COUNT] = {
    COMPANION_SETUP_SIZE, COMPANION_BOARD_SETUP_SIZE, 49, 14, 7};
constexpr UINTN mInitialSizes[COMPANION_SETUP_VARIABLE_COUNT] = {
    COMPANION_SETUP_SIZE, COMPANION_BOARD_SETUP_SIZE, 49, 14, 7};

UINT8 mSetup[COMPANION_SETUP_SIZE];
UINT8 mBoardSetup[COMPANION_BOARD_SETUP_SIZE];
UINT8 mUsbSupport[49];
UINT8 mNetworkStack[14];
UINT8 mSecureBootSetup[7];

BOOLEAN mSetupDataLoaded;
// A row that never received browser data holds zeros, not settings: it is never saved.
BOOLEAN mRowHoldsData[COMPANION_SETUP_VARIABLE_COUNT];

// Engine variables that a restore leaves alone (bit i for i = 0..15).
constexpr UINT32 mRestoreSkipMask = 0xA64A;

constexpr UINT32 mSetupVariableAttributes = EFI_VARIABLE_NON_VOLATILE |
                                            EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                            EFI_VARIABLE_RUNTIME_ACCESS;

}  // namespace

const COMPANION_SETUP_VARIABLE gSetupVariables[COMPANION_SETUP_VARIABLE_COUNT] = {
    {&mSizes[0], mSetup, &gSetupVariableGuid, u"Setup"},
    {&mSizes[1], mBoardSetup, &gZelVexSetupGuid, u"ZELVEXSetup"},
    {&mSizes[2], mUsbSupport, &gSetupVariableGuid, u"UsbSupport"},
    {&mSizes[3], mNetworkStack, &gNetworkStackVariableGuid, u"NetworkStackVar"},
    {&mSizes[4], mSecureBootSetup, &gSecureBootSetupGuid, u"SecureBootSetup"},
};

EFI_STATUS LoadAllBrowserVariables() {
  BROWSER_CALL_GUARD Guard;
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN Row = 0; Row < COMPANION_SETUP_VARIABLE_COUNT; Row++) {
    const COMPANION_SETUP_VARIABLE &V = gSetupVariables[Row];
    EFI_STATUS Status = GetBrowserData(V.Size, V.Buffer, V.Guid, V.Name);
    if (!EFI_ERROR(Status)) {
      mRowHoldsData[Row] = TRUE;
    }
    Result |= Status;
  }
  if (!EFI_ERROR(Result)) {
    mSetupDataLoaded = TRUE;
  }
  return Result;
}

UINT32 EFIAPI LoadSetupData() {
  RefreshBootData();
  if (LoadAllBrowserVariables() != EFI_SUCCESS) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: setup variables not all loaded\n"));
    return COMPANION_HOOK_NOT_HANDLED;
  }
  BuildBootOptionList();
  BuildBootNowList();
  return COMPANION_HOOK_DONE;
}

UINT32 EFIAPI SyncSetupData() {
  const SETUP_VARIABLE_BUFFER *Board = EngineVariable(SETUP_ENGINE_VARIABLE_BOARD);
  if (Board != nullptr && Board->Buffer != nullptr && Board->Size >= COMPANION_BOARD_SYNC_BYTES) {
    CopyMem(mBoardSetup, Board->Buffer, COMPANION_BOARD_SYNC_BYTES);
  }
  EFI_STATUS Result = EFI_SUCCESS;
  {
    BROWSER_CALL_GUARD Guard;
    if (mSetupDataLoaded) {
      for (const COMPANION_SETUP_VARIABLE &V : gSetupVariables) {
        Result |= SetBrowserData(*V.Size, V.Buffer, V.Guid, V.Name);
      }
    }
  }
  mSetupDataLoaded = FALSE;
  return static_cast<UINT32>(Result);
}

UINT32 EFIAPI SaveSetupData() {
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN Row = 0; Row < COMPANION_SETUP_VARIABLE_COUNT; Row++) {
    const COMPANION_SETUP_VARIABLE &V = gSetupVariables[Row];
    if (!mRowHoldsData[Row]) {
      DEBUG((DEBUG_ERROR, "SetupCompanion: %s not saved, it was never loaded\n", V.Name));
      Result |= EFI_NOT_READY;
      continue;
    }
    const EFI_STATUS Status =
        gRT->SetVariable(V.Name, V.Guid, mSetupVariableAttributes, *V.Size, V.Buffer);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "SetupCompanion: %s not saved: %r\n", V.Name, Status));
    }
    Result |= Status;
  }
  return static_cast<UINT32>(Result);
}

UINT32 EFIAPI RestoreSetupData() {
  const UINT32 Count = gBootData.VariableCount != nullptr ? *gBootData.VariableCount : 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (Index < 16 && (mRestoreSkipMask >> Index & 1) != 0) {
      continue;
    }
    const SETUP_VARIABLE_BUFFER *Saved = EngineVariable(Index, TRUE);
    SETUP_VARIABLE_BUFFER *Current = EngineVariable(Index);
    if (Saved == nullptr || Current == nullptr || Saved->Buffer == nullptr || Saved->Size == 0 ||
        Current->Buffer == nullptr || Current->Size == 0) {
      continue;
    }
    UINTN Bytes = Saved->Size < Current->Size ? Saved->Size : Current->Size;
    if (CompareMem(Current->Buffer, Saved->Buffer, Bytes) == 0) {
      continue;
    }
    CopyMem(Current->Buffer, Saved->Buffer, Bytes);
  }
  return static_cast<UINT32>(LoadAllBrowserVariables());
}

VOID ResetSetupVariables() {
  for (UINTN Row = 0; Row < COMPANION_SETUP_VARIABLE_COUNT; Row++) {
    mSizes[Row] = mInitialSizes[Row];
    ZeroMem(gSetupVariables[Row].Buffer, mInitialSizes[Row]);
    mRowHoldsData[Row] = FALSE;
  }
  mSetupDataLoaded = FALSE;
}

}  // namespace setup_companion
