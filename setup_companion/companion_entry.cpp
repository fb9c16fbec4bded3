// Driver entry: the hook, page and fan interfaces on one new handle.
#include "companion.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/uefi_lib.h"

namespace setup_companion {

EFI_STATUS RunCompanionEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(
      &Handle, &gCompanionHookProtocolGuid, &gCompanionHookProtocol, &gCompanionPageProtocolGuid,
      &gCompanionPageProtocol, &gFanControlProtocolGuid, &gFanControlProtocol, nullptr);
  // The setup engine and the setup program find out by locating the interfaces.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: interfaces not installed: %r\n", Status));
  }
  return EFI_SUCCESS;
}

VOID ResetCompanionState() {
  ZeroMem(&gBootData, sizeof gBootData);
  ResetBootLists();
  ResetSetupVariables();
  ResetBrowserInterfaces();
  ResetPageState();
  ResetFanState();
}

}  // namespace setup_companion

EFI_STATUS EFIAPI CompanionEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  return setup_companion::RunCompanionEntry(ImageHandle, SystemTable);
}
