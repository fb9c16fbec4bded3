// Images drawn into rectangles by their drawing mode: stretched, thirds, nine slices, three
// slices with caps, tiles; and skins painted as fills, frames and edges. Surface-level forms
// take screen coordinates and a clip; window-level forms take client coordinates through a
// paint context (a NULL rectangle is the client rectangle).
#pragma once

#include "setup_gui/gui_raster.h"
#include "setup_gui/gui_types.h"
#include "toolkit/paint.h"

namespace setup_gui {

inline constexpr UINT32 GUI_DRAW_MODE_STRETCH = 1;
inline constexpr UINT32 GUI_DRAW_MODE_THIRDS = 4;
inline constexpr UINT32 GUI_DRAW_MODE_NINE_SLICE = 5;
inline constexpr UINT32 GUI_DRAW_MODE_THREE_SLICE = 6;
inline constexpr UINT32 GUI_IMAGE_VERTICAL = 1u << 16;

inline UINT32 ImageDrawMode(const GUI_IMAGE *Image) { return Image->Mode & 0xFF; }
inline UINT32 ImageSliceSize(const GUI_IMAGE *Image) { return (Image->Mode >> 8) & 0xFF; }

// Surface level. EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL or empty surface or image,
// or a NULL rectangle. Pieces whose cells are empty (images 1 or 2 pixels wide) are left
// out: every tiling step is at least one pixel.
EFI_STATUS EFIAPI BlitNineSlice(GUI_IMAGE *Surface, GUI_IMAGE *Image, const GUI_RECT *Dst,
                                const GUI_RECT *Clip, GUI_ROP Rop);
EFI_STATUS EFIAPI BlitTiledThirdsH(GUI_IMAGE *Surface, GUI_IMAGE *Image, const GUI_RECT *Dst,
                                   const GUI_RECT *Clip, GUI_ROP Rop);
EFI_STATUS EFIAPI BlitTiledThirdsV(GUI_IMAGE *Surface, GUI_IMAGE *Image, const GUI_RECT *Dst,
                                   const GUI_RECT *Clip);
EFI_STATUS EFIAPI BlitThreeSliceH(GUI_IMAGE *Surface, GUI_IMAGE *Image, UINT32 Cap,
                                  const GUI_RECT *Dst, const GUI_RECT *Clip, GUI_ROP Rop);
EFI_STATUS EFIAPI BlitThreeSliceV(GUI_IMAGE *Surface, GUI_IMAGE *Image, UINT32 Cap,
                                  const GUI_RECT *Dst, const GUI_RECT *Clip, GUI_ROP Rop);
// The vertical form when the image's vertical bit is set (API slot 121).
EFI_STATUS EFIAPI BlitThreeSlice(GUI_IMAGE *Surface, GUI_IMAGE *Image, UINT32 Cap,
                                 const GUI_RECT *Dst, const GUI_RECT *Clip, GUI_ROP Rop);

// Window level (API slots 139-141, 144, 145). Statuses as above; EFI_INVALID_PARAMETER for
// a NULL context.
EFI_STATUS EFIAPI DrawTiledThirds(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect, GUI_ROP Rop);
EFI_STATUS EFIAPI DrawImageRegion(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Dst,
                                  const GUI_RECT *Src, GUI_ROP Rop);
EFI_STATUS EFIAPI DrawNineSlice(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect, GUI_ROP Rop);
// Cap 0: the image's slice-size byte.
EFI_STATUS EFIAPI DrawThreeSlice(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, UINT32 Cap,
                                 const GUI_RECT *Rect, GUI_ROP Rop);
// The image repeated over Rect (NULL: the window) from its visible top-left corner; an
// image without pixels or of size 0 draws nothing.
EFI_STATUS EFIAPI TileImage(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect);
// By the image's drawing mode (0: DefaultMode), with GUI_ROP_BLEND.
VOID DrawImageWithMode(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect, UINT32 DefaultMode);

// Skins: the image by its mode (default thirds / stretch) or the colour fill, then the
// overlay; a frame of Param's width byte (0 counts as 1); one edge (Side 0 bottom, 1 top,
// 2 right, 3 left) growing inward.
VOID DrawSkinSliced(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN *Skin, const GUI_RECT *Rect);
VOID DrawSkinStretched(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN *Skin, const GUI_RECT *Rect);
VOID DrawSkinFrame(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN *Skin, const GUI_RECT *Rect);
VOID DrawSkinEdge(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN *Skin, const GUI_RECT *Rect, UINT32 Side);

}  // namespace setup_gui
