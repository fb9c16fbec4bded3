// The graphics mode: the mode closest to a wanted size, the list of offered resolutions,
// and window rescaling after a change.
#pragma once

#include "setup_gui/gui_window.h"
#include "uefi/protocols/graphics_output.h"

namespace setup_gui {

inline constexpr UINT32 GUI_RESOLUTION_STEP = 128;

struct GUI_RESOLUTION {
  UINT32 Width;
  UINT32 Height;
};

extern EFI_GRAPHICS_OUTPUT_PROTOCOL *&gGraphicsOutput;
extern GUI_RESOLUTION *&gResolutionList;
extern UINT32 &gResolutionCount;
extern UINT64 &gPreviousScreenSize;  // width low, height high 32 bits
extern UINT64 &gCurrentScreenSize;
extern BOOLEAN &gWideScreen;

inline constexpr UINT64 MakeScreenSize(UINT32 Width, UINT32 Height) {
  return (UINT64)Width | ((UINT64)Height << 32);
}
inline UINT32 ScreenWidth(UINT64 Size) { return (UINT32)Size; }
inline UINT32 ScreenHeight(UINT64 Size) { return (UINT32)(Size >> 32); }

// Sets the mode closest to Wanted. The SetMode status; EFI_NOT_FOUND when no graphics
// output or no mode qualified (the screen size then becomes 1024 x 768).
EFI_STATUS EFIAPI SetBestGraphicsMode(UINT64 Wanted);
// Moves and sizes Window by current / previous screen size. EFI_SUCCESS;
// EFI_INVALID_PARAMETER for NULL; EFI_NOT_READY while either size is unknown.
EFI_STATUS RescaleWindowRect(GUI_WINDOW *Window);
// Rescales every window below the root (the root takes the screen rectangle) once per
// size change: a second call for the same change does nothing. EFI_SUCCESS;
// EFI_ALREADY_STARTED when this change was applied already.
EFI_STATUS RescaleWindowTree();
// Frees the resolution list and forgets the display and the layout size (toolkit stop).
VOID ForgetGraphicsMode();

}  // namespace setup_gui
