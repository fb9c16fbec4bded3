// Calls into parts of the setup program that are not in the toolkit core: pointer and
// cursor, theme plug-ins, fonts, skins, own strings, console takeover, the companion hooks.
// Each does the least the core needs until its owner fills it in.
#pragma once

#include "setup_gui/gui_types.h"
#include "setup_gui/setup_host_services.h"
#include "uefi/protocols/graphics_output.h"

namespace setup_gui {

// Pointer input and the mouse cursor.
VOID PollPointers();
BOOLEAN IsMouseCursorVisible();
VOID ShowMouseCursor(BOOLEAN Show);
// The cursor rectangle (screen) and image when the cursor is visible; FALSE otherwise.
BOOLEAN GetCursorOverlay(GUI_RECT *Rect, const GUI_IMAGE **Image);
VOID InitPointer();
VOID StopPointers();

// The setup session's entry points that the GUI API table publishes (the front end
// defines them).
EFI_STATUS EFIAPI StartSetupSession(SETUP_HOST_CALLBACK Callback, INT32 StartMode);
EFI_STATUS EFIAPI StopSetupSession();
EFI_STATUS EFIAPI GetStartMode(INT32 *Mode);
EFI_STATUS EFIAPI GetScreenSize(INT32 *Width, INT32 *Height);
EFI_STATUS EFIAPI SetScreenSize(INT32 Width, INT32 Height);
EFI_STATUS EFIAPI RunMainLoop();
UINT32 EFIAPI GetApiVersion();
VOID EFIAPI RunInsideHost();
EFI_STATUS EFIAPI RefreshFromHost(BOOLEAN ReloadSettings);
EFI_STATUS EFIAPI AccessBackupSlot(UINTN Slot, BOOLEAN Write, UINTN Length, VOID *Buffer);

// Theme plug-ins and window classes.
EFI_STATUS SelectThemePlugins(UINT32 ThemeId);
VOID NotifyThemePluginsStop();
VOID InitThemeImageSlices();
UINT32 HostThemeId();
UINT32 GetStartMode();
VOID LocateCompanionHooks();

// Fonts and text.
VOID LoadFonts();
VOID UnloadFonts();
// The window font of a new window: size ScaleY(24), the theme's colour 98.
VOID SelectWindowFont(GUI_FONT *Font);
// Width in pixels of Length characters of Text in Font.
INT32 MeasureTextWidth(const CHAR16 *Text, UINTN Length, const GUI_FONT *Font);
// String Id into Buffer (at most Length characters with the terminator); characters copied.
UINTN ResolveTextId(UINT32 Id, CHAR16 *Buffer, INT32 Length);

// Skins.
EFI_STATUS AllocateSkinTable();
VOID FreeSkinTable();

// The display: the graphics output and the Blt to use (the one saved before a console
// takeover while it is in force).
EFI_GRAPHICS_OUTPUT_PROTOCOL *LocateGraphicsOutput();
EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT DisplayBlt();

}  // namespace setup_gui
