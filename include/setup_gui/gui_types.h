// Plain records of the setup program's toolkit that other deliverables and theme plug-ins
// share: rectangles, text and image references, the image record, the font block and the
// per-state skin indices. Layouts are fixed.
#pragma once

#include <cstddef>

#include "uefi/uefi_base.h"

using GUI_COLOUR = UINT32;  // 0xAARRGGBB, blue in the lowest byte

// Right and Bottom are exclusive; an all-zero rectangle is empty.
struct GUI_RECT {
  INT32 Left;
  INT32 Top;
  INT32 Right;
  INT32 Bottom;
};
static_assert(sizeof(GUI_RECT) == 16);
static_assert(offsetof(GUI_RECT, Bottom) == 12);

// 0 none, 1..GUI_TEXT_ID_MAX a string id, larger values a CHAR16 pointer owned by the caller.
using GUI_TEXT_REF = UINT64;
inline constexpr UINT64 GUI_TEXT_ID_MAX = 0xFFFFF;
// Image references: 0 none, 1..GUI_IMAGE_ID_MAX a theme image id, larger a GUI_IMAGE pointer.
inline constexpr UINT64 GUI_IMAGE_ID_MAX = 0xFFFFF;
// Text ids of the setup program's own string package.
inline constexpr UINT32 GUI_OWN_STRING_BASE = 0xF8000;

struct GUI_IMAGE {
  INT32 Width;          // pixels per row, also the row stride
  INT32 Height;
  GUI_COLOUR *Pixels;   // Width x Height, top row first; owned by the image
  UINT32 ColumnSplits;  // nine-slice split points, or hot-spot x
  UINT32 RowSplits;     // the same for rows, or hot-spot y
  UINT32 Mode;          // drawing mode, slice size, vertical variant
  UINT32 Reserved;
};
static_assert(sizeof(GUI_IMAGE) == 32);
static_assert(offsetof(GUI_IMAGE, Pixels) == 8);
static_assert(offsetof(GUI_IMAGE, ColumnSplits) == 16);
static_assert(offsetof(GUI_IMAGE, Mode) == 24);

struct GUI_FONT {
  UINT32 Face;
  INT32 Size;
  INT32 Style;
  UINT32 Reserved1;
  GUI_IMAGE *FillImage;
  GUI_COLOUR Colour;
  UINT32 Reserved2;
  VOID *GlyphTable;
};
static_assert(sizeof(GUI_FONT) == 40);
static_assert(offsetof(GUI_FONT, FillImage) == 16);
static_assert(offsetof(GUI_FONT, Colour) == 24);
static_assert(offsetof(GUI_FONT, GlyphTable) == 32);

struct GUI_STATE_SKINS {
  UINT16 TextSkin;
  UINT16 BackgroundSkin;
  UINT16 IconSkin;
  UINT16 FrameSkin;
};
static_assert(sizeof(GUI_STATE_SKINS) == 8);

// A skin: an image, a colour and a parameter (frame skins: low byte = frame width; fill
// skins: an overlay colour, 0 = none). Windows keep indices into one table of them.
struct GUI_SKIN {
  GUI_IMAGE *Image;
  GUI_COLOUR Colour;
  UINT32 Param;
};
static_assert(sizeof(GUI_SKIN) == 16);
static_assert(offsetof(GUI_SKIN, Colour) == 8);

inline constexpr UINT32 GUI_SKIN_STATE_COUNT = 6;  // normal, disabled, hover, checked, pressed, focused
