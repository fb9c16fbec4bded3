// The setup session: the start exchange with the setup engine, start and stop, the bound
// graphics output, the screen layers (root, advanced frame, easy-mode page), the
// easy/advanced switch and the run that ends in an exit code.
#pragma once

#include "setup_gui/gui_window.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/toolkit_seams.h"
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

extern INT32 &gStartMode;
extern VOID *&gCompanionPage;
extern GUI_WINDOW *&gAdvancedFrame;
extern GUI_WINDOW *&gEasyModePage;
extern INT32 &gExitCode;
extern BOOLEAN &gAdvancedEntered;
extern UINT32 &gModeSwitchTime;
extern INT32 (&gScreenParameters)[5];
extern UINT32 &gSavedGopMode;
// The graphics output the session bound at start (NULL before and after).
extern EFI_GRAPHICS_OUTPUT_PROTOCOL *&gSessionGraphicsOutput;
extern EFI_GRAPHICS_OUTPUT_PROTOCOL gNullGraphicsOutput;
// Set by the root when the GUI is left for an outside program; the next run re-enters.
extern BOOLEAN &gGuiLeft;
extern BOOLEAN &gGuiEntered;
// The functions the engine calls back (handed over in the start exchange).
extern VOID *const gSetupHookTable[SETUP_HOOK_COUNT];

// StartSetupSession, StopSetupSession, GetStartMode, GetScreenSize, SetScreenSize,
// RunMainLoop, GetApiVersion and RunInsideHost are declared with the toolkit's seams
// (toolkit/toolkit_seams.h), where the GUI API table finds them.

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
