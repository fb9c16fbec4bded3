// The least each outside part must do for the toolkit core to run; their owners replace
// these bodies.
#include "toolkit/toolkit_seams.h"

#include "front_end/host_bridge.h"
#include "front_end/root_window.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/console_takeover.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/host_services.h"
#include "toolkit/own_strings.h"
#include "toolkit/pointer.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr GUI_COLOUR DEFAULT_TEXT_COLOUR = 0xFFFF0000;  // theme colour 98 without a theme
constexpr INT32 DEFAULT_FONT_SIZE = 24;

}  // namespace

VOID PollPointers() { PollPointer(); }
BOOLEAN IsMouseCursorVisible() { return CursorIsVisible(); }
VOID ShowMouseCursor(BOOLEAN Show) { SetCursorVisible(Show); }
BOOLEAN GetCursorOverlay(GUI_RECT *Rect, const GUI_IMAGE **Image) {
  return CursorOverlay(Rect, Image);
}
VOID InitPointer() { BindPointerDevices(); }
VOID StopPointers() { ReleasePointerDevices(); }

EFI_STATUS SelectThemePlugins(UINT32 ThemeId) {
  return ChooseThemePlugins(ThemeId, RegisterSetupClasses);
}
VOID NotifyThemePluginsStop() { StopThemePlugins(); }
UINT32 HostThemeId() { return (UINT32)HostValue(SETUP_VALUE_THEME_ID); }
UINT32 GetStartMode() { return (UINT32)gStartMode; }
VOID LocateCompanionHooks() { LocateCompanionHookProtocol(); }

VOID LoadFonts() {}
VOID UnloadFonts() {}

VOID SelectWindowFont(GUI_FONT *Font) {
  ZeroMem(Font, sizeof(*Font));
  Font->Size = ScaleY(DEFAULT_FONT_SIZE);
  Font->Colour = DEFAULT_TEXT_COLOUR;
}

INT32 MeasureTextWidth(const CHAR16 *Text, UINTN Length, const GUI_FONT *Font) {
  INT32 Size = (Font != nullptr && Font->Size > 0) ? Font->Size : DEFAULT_FONT_SIZE;
  return (INT32)(Length * (UINTN)(Size / 2 > 0 ? Size / 2 : 1));
}

UINTN ResolveTextId(UINT32 Id, CHAR16 *Buffer, INT32 Length) {
  if (Buffer == nullptr || Length <= 0 || EFI_ERROR(GetString(Id, Buffer, Length))) {
    return 0;
  }
  return StrLen(Buffer);
}

EFI_STATUS EFIAPI EncodePng(UINT8 *Pixels, UINT32 Width, UINT32 Height, VOID **Png, UINT64 *PngSize) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI DecodePng(VOID **Pixels, UINT32 *Width, UINT32 *Height, VOID *Png, UINT64 PngSize) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI EncodeBytesAsPng(UINT8 *Data, UINT32 Length, VOID **Png, UINT64 *PngSize) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI DecodeBytesFromPng(VOID **Data, UINT64 *Length, VOID *Png, UINT64 PngSize) {
  return EFI_UNSUPPORTED;
}
UINT32 EFIAPI GetLastPngError() { return 0; }

EFI_STATUS AllocateSkinTable() { return EFI_SUCCESS; }
VOID FreeSkinTable() {}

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
