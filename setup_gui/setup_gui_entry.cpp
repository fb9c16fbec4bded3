// Entry of the setup program's runtime driver: publishes the two call tables. The setup
// engine starts the program later through GUI_API_PROTOCOL's first slot.
#include "library/uefi_lib.h"
#include "setup_gui/gui_api_protocol.h"
#include "setup_gui/gui_utility_protocol.h"
#include "toolkit/api_table.h"
#include "toolkit/utility_table.h"
#include "uefi/system_table.h"

EFI_STATUS EFIAPI SetupGuiEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_HANDLE Handle = NULL;
  return gBS->InstallMultipleProtocolInterfaces(
      &Handle, (EFI_GUID *)&gGuiApiProtocolGuid, (VOID *)&setup_gui::gGuiApiTable,
      (EFI_GUID *)&gGuiUtilityProtocolGuid, (VOID *)&setup_gui::gGuiUtilityTable, NULL);
}
