// TrueType faces through FreeType, in the six calls the text code uses: load from memory,
// line metrics, glyph lookup (0 = missing), glyph metrics, 8-bit coverage render, free.
// Scales are pixels per em (x, y); FreeType's memory is the library allocator.
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

struct GUI_TTF_FACE {
  VOID *Face;      // FreeType's face, NULL when not loaded
  INT32 ScaleX64;  // the size the face is set to (26.6 pixels per em)
  INT32 ScaleY64;
};

struct GUI_TTF_LINE_METRICS {
  INT32 Ascender64;  // 26.6 pixels, above the baseline (positive)
  INT32 Descender64; // below the baseline (negative)
  INT32 LineGap64;
};

struct GUI_TTF_GLYPH_METRICS {
  INT32 Advance64;          // unhinted advance width, 26.6 pixels
  INT32 LeftSideBearing;    // pixels from the pen to the coverage's left column
  INT32 YOffset;            // pixels from the baseline down to the coverage's top row
  INT32 MinWidth;           // coverage size in pixels
  INT32 MinHeight;
};

// The face in Data (kept by the caller until TtfFree). EFI_SUCCESS; EFI_OUT_OF_RESOURCES;
// EFI_UNSUPPORTED when FreeType cannot read it.
EFI_STATUS TtfLoad(const VOID *Data, UINTN Size, GUI_TTF_FACE *Face);
// Line metrics at ScaleY (26.6 pixels per em). EFI_SUCCESS; EFI_NOT_STARTED without a face.
EFI_STATUS TtfLineMetrics(GUI_TTF_FACE *Face, INT32 ScaleY64, GUI_TTF_LINE_METRICS *Metrics);
// Glyph index of Ch (0 = the face lacks it). EFI_SUCCESS; EFI_NOT_STARTED without a face.
EFI_STATUS TtfLookup(GUI_TTF_FACE *Face, UINT32 Ch, UINT32 *Glyph);
// Metrics of Glyph at the scales. EFI_SUCCESS; EFI_NOT_STARTED; EFI_DEVICE_ERROR when
// FreeType cannot load or rasterise the glyph.
EFI_STATUS TtfGlyphMetrics(GUI_TTF_FACE *Face, UINT32 Glyph, INT32 ScaleX64, INT32 ScaleY64,
                           GUI_TTF_GLYPH_METRICS *Metrics);
// Coverage of Glyph, Width x Height bytes (row stride Width; the metrics' size), 0 none to
// 255 full. EFI_SUCCESS; EFI_BUFFER_TOO_SMALL when Width x Height exceeds Capacity;
// EFI_DEVICE_ERROR.
EFI_STATUS TtfRender(GUI_TTF_FACE *Face, UINT32 Glyph, INT32 ScaleX64, INT32 ScaleY64,
                     UINT8 *Coverage, UINTN Capacity, INT32 Width, INT32 Height);
// Releases the face (the last one also releases FreeType). Nothing for an empty face.
VOID TtfFree(GUI_TTF_FACE *Face);

}  // namespace setup_gui
