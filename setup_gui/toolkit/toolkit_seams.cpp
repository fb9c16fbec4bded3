// The least each outside part must do for the toolkit core to run; their owners replace
// these bodies.
#include "toolkit/toolkit_seams.h"

#include "front_end/host_bridge.h"
#include "front_end/option_widget_window.h"
#include "front_end/root_window.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/button.h"
#include "toolkit/controls.h"
#include "toolkit/console_takeover.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/host_services.h"
#include "toolkit/own_strings.h"
#include "toolkit/pointer.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window_class.h"

namespace setup_gui {
VOID PollPointers() { PollPointer(); }
BOOLEAN IsMouseCursorVisible() { return CursorIsVisible(); }
VOID ShowMouseCursor(BOOLEAN Show) { SetCursorVisible(Show); }
BOOLEAN GetCursorOverlay(GUI_RECT *Rect, const GUI_IMAGE **Image) {
  return CursorOverlay(Rect, Image);
}
VOID InitPointer() { BindPointerDevices(); }
VOID StopPointers() { ReleasePointerDevices(); }

namespace {

// The class table with the setup program's classes and the toolkit's own controls in it.
EFI_STATUS CreateToolkitClasses() {
  EFI_STATUS Status = RegisterSetupClasses();
  Status = EFI_ERROR(Status) ? Status : RegisterButtonClasses();
  Status = EFI_ERROR(Status) ? Status : RegisterControlClasses();
  return EFI_ERROR(Status) ? Status : RegisterOptionWidgetClasses();
}

}  // namespace

EFI_STATUS SelectThemePlugins(UINT32 ThemeId) {
  return ChooseThemePlugins(ThemeId, CreateToolkitClasses);
}
VOID NotifyThemePluginsStop() { StopThemePlugins(); }
UINT32 HostThemeId() { return (UINT32)HostValue(SETUP_VALUE_THEME_ID); }
UINT32 GetStartMode() { return (UINT32)gStartMode; }
VOID LocateCompanionHooks() { LocateCompanionHookProtocol(); }

EFI_GRAPHICS_OUTPUT_PROTOCOL *LocateGraphicsOutput() {
  if (gSessionGraphicsOutput != nullptr) {
    return gSessionGraphicsOutput;
  }
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = nullptr;
  if (gST != nullptr && gST->ConsoleOutHandle != nullptr &&
      !EFI_ERROR(gBS->HandleProtocol(gST->ConsoleOutHandle, (EFI_GUID *)&gEfiGraphicsOutputProtocolGuid,
                                     (VOID **)&Gop)) &&
      Gop != nullptr) {
    return Gop;
  }
  if (EFI_ERROR(gBS->LocateProtocol((EFI_GUID *)&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&Gop))) {
    return nullptr;
  }
  return Gop;
}

EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT DisplayBlt() {
  if (SavedBlt() != nullptr) {
    return SavedBlt();
  }
  return gGraphicsOutput != nullptr ? gGraphicsOutput->Blt : nullptr;
}

}  // namespace setup_gui
