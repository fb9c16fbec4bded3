// The three screen-size images, the copy from the paint surface into the frame image, the
// flush of frame rectangles to the display with the cursor on top, and flush statistics.
#pragma once

#include "setup_gui/gui_types.h"

namespace setup_gui {

extern GUI_IMAGE *&gPaintSurface;     // target of every paint context
extern GUI_IMAGE *&gFrameImage;       // what the display shows, without the cursor
extern GUI_IMAGE *&gCursorSaveImage;  // scratch: pixels under the cursor, old pixels of a scroll
extern UINT32 &gWorstFlushMs;
extern UINT64 &gScreenArea;

// The three images at the current screen size. EFI_SUCCESS; EFI_OUT_OF_RESOURCES (none kept).
EFI_STATUS CreateScreenBuffers();
VOID FreeScreenBuffers();
// The screen rectangle: the root's, else the frame image's.
GUI_RECT ScreenBounds();
// Paint surface pixels into the frame image (NULL: the whole image).
VOID CopySurfaceToFrame(const GUI_RECT *Rect);
// Sends a frame rectangle to the display with the cursor on top; the Blt status
// (EFI_SUCCESS when nothing was left after clipping; EFI_NOT_READY without display or images).
EFI_STATUS FlushToScreen(const GUI_RECT *Rect);
// Sends rows of the frame image as they are (no cursor). The Blt status.
EFI_STATUS BltFrameRect(const GUI_RECT &Rect);
VOID RecordFlushStatistics(const GUI_RECT *Rect, UINT64 DurationUs);
VOID UpdateFlushStatistics();
VOID ResetFlushStatistics();

}  // namespace setup_gui
