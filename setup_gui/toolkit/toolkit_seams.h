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
// Starts the setup program for the engine. EFI_SUCCESS (also when it runs already);
// EFI_NOT_FOUND without the setup companion's page protocol; EFI_NOT_READY when the engine
// gave no callback or did not answer the table exchange; the status of the idle event,
// graphics output, toolkit start or window creation (everything started is stopped then).
EFI_STATUS EFIAPI StartSetupSession(SETUP_HOST_CALLBACK Callback, INT32 StartMode);
// Releases everything the start made and restores the graphics mode. EFI_SUCCESS or the
// toolkit stop's status.
EFI_STATUS EFIAPI StopSetupSession();
// EFI_SUCCESS with the start mode; EFI_NOT_STARTED without a root; EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI GetStartMode(INT32 *Mode);
// EFI_SUCCESS with the current resolution (either pointer may be NULL); EFI_UNSUPPORTED
// before a graphics output is bound.
EFI_STATUS EFIAPI GetScreenSize(INT32 *Width, INT32 *Height);
// Switches to the first mode of exactly Width x Height: its SetMode status; EFI_NOT_FOUND
// when no mode has that size (or the last QueryMode failure); EFI_UNSUPPORTED unbound.
EFI_STATUS EFIAPI SetScreenSize(INT32 Width, INT32 Height);
// Runs the message loop: 0 idle on the advanced screen; EFI_VOLUME_CORRUPTED after
// re-entry or a switch to advanced; EFI_NOT_STARTED, EFI_ALREADY_STARTED, EFI_ABORTED for
// exit codes 1, 2, 3; EFI_NOT_READY without a root.
EFI_STATUS EFIAPI RunMainLoop();
UINT32 EFIAPI GetApiVersion();
// Runs the program until the engine's page list asks to leave, turning exit codes into the
// engine's save and exit commands; the engine's own controls draw nothing meanwhile.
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
