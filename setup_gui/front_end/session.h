// The setup session: the start exchange with the setup engine, start and stop, the bound
// graphics output, the screen layers (root, advanced frame, easy-mode page), the
// easy/advanced switch and the run that ends in an exit code.
#pragma once

#include "setup_gui/gui_window.h"
#include "setup_gui/setup_host_services.h"
#include "uefi/protocols/graphics_output.h"

namespace setup_gui {

inline constexpr UINT32 GUI_EASY_PAGE_WINDOW_ID = 0xA2000000;
inline constexpr UINT32 SETUP_GUI_API_VERSION = 0x05000000;
inline constexpr UINTN SETUP_HOOK_COUNT = 22;

// Exit codes of a run.
inline constexpr INT32 SETUP_EXIT_NONE = 0;
inline constexpr INT32 SETUP_EXIT_SAVE = 1;
inline constexpr INT32 SETUP_EXIT_DISCARD = 2;
inline constexpr INT32 SETUP_EXIT_SAVE_AND_STAY = 3;

// Where a control-class object of the engine keeps its draw function.
inline constexpr UINTN SETUP_CONTROL_CLASS_DRAW_OFFSET = 0x18;
// Entries of RunInsideHost's save stack: one per control class and nesting level.
inline constexpr UINTN SETUP_DRAW_STACK_SIZE = 256;

extern INT32 gStartMode;
extern VOID *gCompanionPage;
extern GUI_WINDOW *gAdvancedFrame;
extern GUI_WINDOW *gEasyModePage;
extern INT32 gExitCode;
extern BOOLEAN gAdvancedEntered;
extern UINT32 gModeSwitchTime;
extern INT32 gScreenParameters[5];
extern UINT32 gSavedGopMode;
// The graphics output the session bound at start (NULL before and after).
extern EFI_GRAPHICS_OUTPUT_PROTOCOL *gSessionGraphicsOutput;
extern EFI_GRAPHICS_OUTPUT_PROTOCOL gNullGraphicsOutput;
// Set by the root when the GUI is left for an outside program; the next run re-enters.
extern BOOLEAN gGuiLeft;
extern BOOLEAN gGuiEntered;
// The functions the engine calls back (handed over in the start exchange).
extern VOID *const gSetupHookTable[SETUP_HOOK_COUNT];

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

// Switches between the advanced frame and the easy-mode page (at most once per 100 ms).
VOID SwitchSetupMode(BOOLEAN Advanced);
// Sets the resolution of the settings (1920 x 1080 when none) and lays everything out anew.
VOID ApplyResolutionSetting();
// Makes the bound frame buffer write-combining (the DXE services, else the CPU's own
// memory attributes). EFI_SUCCESS; EFI_UNSUPPORTED for the null output or no frame buffer;
// the attribute services' status.
EFI_STATUS SetFrameBufferWriteCombining();
// Writes Code to the POST-code port for 0xA0-0xAF, 0xD0, 0xD1: EFI_SUCCESS; else
// EFI_UNSUPPORTED.
EFI_STATUS EFIAPI HookWritePostCode(UINT8 Code);

}  // namespace setup_gui
