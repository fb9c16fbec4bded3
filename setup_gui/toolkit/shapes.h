// Shapes beyond lines and rectangles (colour wheel, gradient arc, ellipses, rounded
// rectangles) and the colour maths they need. Surface forms take an optional clip
// (surface coordinates); window forms take client coordinates through a paint context.
#pragma once

#include "setup_gui/gui_types.h"
#include "toolkit/paint.h"

namespace setup_gui {

struct GUI_HSV {
  UINT8 Hue;  // byte angle: 256 steps a turn, 0 right, 64 up
  UINT8 Saturation;
  UINT8 Value;
};
static_assert(sizeof(GUI_HSV) == 3);

// Largest shape a ring or a rounded corner is built in: its bounding box's pixels.
inline constexpr UINT64 GUI_SHAPE_SCRATCH_MAX_PIXELS = 4096ULL * 4096ULL;

// Byte angle of the vector (Dx, Dy), Dy upward.
UINT8 GetVectorAngle(INT32 Dy, INT32 Dx);
// 0xFFRRGGBB.
GUI_COLOUR ConvertHsvToRgb(UINT8 Hue, UINT8 Saturation, UINT8 Value);
GUI_HSV *ConvertRgbToHsv(GUI_HSV *Out, GUI_COLOUR Rgb);

// Statuses: EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL or empty image, a negative
// thickness, border or radius; EFI_UNSUPPORTED for a thickness or border not below the
// radius; EFI_BAD_BUFFER_SIZE for a shape beyond GUI_SHAPE_SCRATCH_MAX_PIXELS;
// EFI_OUT_OF_RESOURCES; GUI_STATUS_CLIPPED (window forms) when nothing is visible.
EFI_STATUS EFIAPI DrawColourWheel(GUI_IMAGE *Image, INT32 Cx, INT32 Cy, UINT32 Radius, UINT8 Value,
                                  const GUI_RECT *Clip);
EFI_STATUS EFIAPI DrawColourWheelInWindow(GUI_PAINT_CONTEXT *Pc, INT32 Cx, INT32 Cy, UINT32 Radius, UINT8 Value);
// Angles in degrees, counter-clockwise from the right; equal angles are the full ring.
EFI_STATUS EFIAPI DrawGradientArc(GUI_IMAGE *Image, INT32 Cx, INT32 Cy, INT32 Radius, INT32 RingWidth,
                                  INT32 Angle1, INT32 Angle2, GUI_COLOUR Colour1, GUI_COLOUR Colour2,
                                  VOID *Reserved, const GUI_RECT *Clip);
EFI_STATUS EFIAPI DrawGradientArcInWindow(GUI_PAINT_CONTEXT *Pc, INT32 Cx, INT32 Cy, INT32 Radius,
                                          INT32 RingWidth, INT32 Angle1, INT32 Angle2,
                                          GUI_COLOUR Colour1, GUI_COLOUR Colour2, VOID *Reserved);
// Thickness 0 filled (blended), 1 outline (stored), more: a ring of that width (blended).
EFI_STATUS EFIAPI DrawEllipse(GUI_IMAGE *Image, INT32 Rx, INT32 Ry, INT32 Cx, INT32 Cy, INT32 Thickness,
                              GUI_COLOUR Colour, const GUI_RECT *Clip);
EFI_STATUS EFIAPI DrawEllipseInWindow(GUI_PAINT_CONTEXT *Pc, INT32 Rx, INT32 Ry, INT32 Cx, INT32 Cy,
                                      INT32 Thickness, GUI_COLOUR Colour);
// Border 0 filled, else an outline Border pixels wide; corners of Radius.
EFI_STATUS EFIAPI DrawRoundedRect(GUI_IMAGE *Image, const GUI_RECT *Rect, INT32 Border, INT32 Radius,
                                  GUI_COLOUR Colour, const GUI_RECT *Clip);
EFI_STATUS EFIAPI DrawRoundedRectInWindow(GUI_PAINT_CONTEXT *Pc, const GUI_RECT *Rect, INT32 Border,
                                          INT32 Radius, GUI_COLOUR Colour);

}  // namespace setup_gui
