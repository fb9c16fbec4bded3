// Text drawing and measurement in both font systems, text references and the paint
// context's font. RenderText is the one entry every toolkit part draws a string with;
// DrawText and its relatives take a paint context and window coordinates.
#pragma once

#include "setup_gui/gui_types.h"
#include "toolkit/paint.h"

namespace setup_gui {

inline constexpr INT32 GUI_TEXT_RESOLVE_CHARS = 256;
// Text references from here up are string pointers; below, string ids.
inline constexpr GUI_TEXT_REF GUI_TEXT_POINTER_MIN = 0x100000;

// Text at a surface point (the cell's top-left corner) within Clip (surface coordinates;
// NULL: the surface). A NULL Font draws in the theme's colour 98 at ScaleY(24).
// TrueType: the status of the last glyph (EFI_NOT_STARTED when none was drawn);
// bitmap: EFI_SUCCESS. EFI_INVALID_PARAMETER for a NULL Surface or Text.
EFI_STATUS EFIAPI RenderText(GUI_IMAGE *Surface, INT32 X, INT32 Y, const CHAR16 *Text,
                             const GUI_FONT *Font, const GUI_RECT *Clip);
// Width and height in pixels (Size[0], Size[1]). EFI_SUCCESS; EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI MeasureTextWithFont(const CHAR16 *Text, const GUI_FONT *Font, INT32 *Size);
// The same for a text reference. EFI_NOT_FOUND for an empty text.
EFI_STATUS EFIAPI MeasureTextRef(GUI_TEXT_REF Text, const GUI_FONT *Font, INT32 *Size);
// A text reference (string id, or a pointer above 0xFFFFF) into Buffer; characters copied
// (0 for Length <= 0 or a NULL Buffer).
UINTN EFIAPI ResolveText(GUI_TEXT_REF Text, CHAR16 *Buffer, INT32 Length);

// The paint context's font. EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL context.
EFI_STATUS EFIAPI SetPaintFont(GUI_PAINT_CONTEXT *Pc, UINT32 Reserved, INT32 Size, GUI_COLOUR Colour);
EFI_STATUS EFIAPI SetPaintFontSize(GUI_PAINT_CONTEXT *Pc, INT32 Size);
EFI_STATUS EFIAPI SetPaintFontColour(GUI_PAINT_CONTEXT *Pc, GUI_COLOUR Colour);
// Text at a window point with the context's font and clip. RenderText's statuses.
EFI_STATUS EFIAPI DrawText(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, const CHAR16 *Text);
// A text reference; EFI_NOT_FOUND (nothing drawn) for an empty text.
EFI_STATUS EFIAPI DrawTextId(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_TEXT_REF Text);
// As DrawTextId, clipped also to Rect (window coordinates); GUI_STATUS_CLIPPED when Rect
// lies outside the clip.
EFI_STATUS EFIAPI DrawTextClipped(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_TEXT_REF Text,
                                  const GUI_RECT *Rect);
EFI_STATUS EFIAPI MeasureText(GUI_PAINT_CONTEXT *Pc, const CHAR16 *Text, INT32 *Size);
EFI_STATUS EFIAPI MeasureTextId(GUI_PAINT_CONTEXT *Pc, GUI_TEXT_REF Text, INT32 *Size);

// TrueType text with the pen's end reported (X of the pen after the last glyph).
EFI_STATUS RenderTrueTypeText(GUI_IMAGE *Surface, INT32 X, INT32 Y, const CHAR16 *Text,
                              INT32 Size, GUI_COLOUR Colour, const GUI_RECT *Clip, INT32 *PenX);

}  // namespace setup_gui
