// Outside input: TrueType faces from the firmware volume and from add-on USB drives. A face
// of more than 2 GiB is refused; FreeType reads it within its own bounds; a glyph whose
// pixel box is wider or taller than 0x7FFF is refused before it is rasterised, and it is
// rendered only into a caller's buffer that holds its box whole.
#include "toolkit/truetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include "library/base_memory.h"
#include "library/debug.h"
#include "toolkit/library_alloc.h"
#include "toolkit/toolkit_state.h"

namespace setup_gui {
namespace {

FT_Library &mLibrary = gToolkitState.FontLibrary;
UINT32 &mFaceCount = gToolkitState.FontFaceCount;

void *FtAlloc(FT_Memory, long Size) { return Size < 0 ? nullptr : LibraryAlloc((size_t)Size); }
void FtFree(FT_Memory, void *Block) { LibraryFree(Block); }
void *FtRealloc(FT_Memory, long, long NewSize, void *Block) {
  return NewSize < 0 ? nullptr : LibraryRealloc(Block, (size_t)NewSize);
}

FT_MemoryRec_ mMemory = {nullptr, FtAlloc, FtFree, FtRealloc};

FT_Face FaceOf(GUI_TTF_FACE *Face) { return Face != nullptr ? (FT_Face)Face->Face : nullptr; }

// Sets the face's size when it differs from the asked one.
BOOLEAN SetScale(GUI_TTF_FACE *Face, INT32 ScaleX64, INT32 ScaleY64) {
  if (Face->ScaleX64 == ScaleX64 && Face->ScaleY64 == ScaleY64) {
    return TRUE;
  }
  if (FT_Set_Char_Size(FaceOf(Face), ScaleX64 > 0 ? ScaleX64 : 1, ScaleY64 > 0 ? ScaleY64 : 1, 72, 72) != 0) {
    return FALSE;
  }
  Face->ScaleX64 = ScaleX64;
  Face->ScaleY64 = ScaleY64;
  return TRUE;
}

// Loads the glyph outline, unhinted (as the pen metrics are).
BOOLEAN LoadOutline(GUI_TTF_FACE *Face, UINT32 Glyph, INT32 ScaleX64, INT32 ScaleY64) {
  FT_Face F = FaceOf(Face);
  return SetScale(Face, ScaleX64, ScaleY64) &&
         FT_Load_Glyph(F, Glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
         F->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
}

// The glyph's coverage box: its outline's box on whole pixels (FreeType's own rounding).
VOID PixelBox(FT_GlyphSlot Slot, INT64 *Left, INT64 *Bottom, INT64 *Right, INT64 *Top) {
  FT_BBox Box;
  FT_Outline_Get_CBox(&Slot->outline, &Box);
  *Left = Box.xMin >> 6;
  *Bottom = Box.yMin >> 6;
  *Right = (Box.xMax + 63) >> 6;
  *Top = (Box.yMax + 63) >> 6;
}

// Font units to 26.6 pixels at Scale64 pixels per em.
INT32 FromUnits(INT64 Units, INT32 Scale64, UINT16 UnitsPerEm) {
  return UnitsPerEm == 0 ? 0 : (INT32)(Units * Scale64 / UnitsPerEm);
}

}  // namespace

EFI_STATUS TtfLoad(const VOID *Data, UINTN Size, GUI_TTF_FACE *Face) {
  if (Data == nullptr || Face == nullptr || Size > 0x7FFFFFFF) {
    DEBUG((DEBUG_ERROR, "TrueType: no face data or %lx bytes too many\n", (UINT64)Size));
    return EFI_INVALID_PARAMETER;
  }
  ZeroMem(Face, sizeof(*Face));
  if (mLibrary == nullptr) {
    if (FT_New_Library(&mMemory, &mLibrary) != 0) {
      DEBUG((DEBUG_ERROR, "TrueType: FreeType library not started\n"));
      mLibrary = nullptr;
      return EFI_OUT_OF_RESOURCES;
    }
    FT_Add_Default_Modules(mLibrary);
  }
  FT_Face F = nullptr;
  FT_Error Error = FT_New_Memory_Face(mLibrary, (const FT_Byte *)Data, (FT_Long)Size, 0, &F);
  if (Error != 0 || F == nullptr || (F->face_flags & FT_FACE_FLAG_SCALABLE) == 0) {
    DEBUG((DEBUG_ERROR, "TrueType: not a scalable face (FreeType error %d)\n", (INT32)Error));
    if (F != nullptr) {
      FT_Done_Face(F);
    }
    if (mFaceCount == 0) {
      FT_Done_Library(mLibrary);
      mLibrary = nullptr;
    }
    return Error == FT_Err_Out_Of_Memory ? EFI_OUT_OF_RESOURCES : EFI_UNSUPPORTED;
  }
  mFaceCount++;
  Face->Face = F;
  return EFI_SUCCESS;
}

EFI_STATUS TtfLineMetrics(GUI_TTF_FACE *Face, INT32 ScaleY64, GUI_TTF_LINE_METRICS *Metrics) {
  FT_Face F = FaceOf(Face);
  if (F == nullptr || Metrics == nullptr) {
    return EFI_NOT_STARTED;
  }
  Metrics->Ascender64 = FromUnits(F->ascender, ScaleY64, F->units_per_EM);
  Metrics->Descender64 = FromUnits(F->descender, ScaleY64, F->units_per_EM);
  Metrics->LineGap64 = FromUnits((INT64)F->height - F->ascender + F->descender, ScaleY64, F->units_per_EM);
  return EFI_SUCCESS;
}

EFI_STATUS TtfLookup(GUI_TTF_FACE *Face, UINT32 Ch, UINT32 *Glyph) {
  FT_Face F = FaceOf(Face);
  if (F == nullptr || Glyph == nullptr) {
    return EFI_NOT_STARTED;
  }
  *Glyph = FT_Get_Char_Index(F, Ch);
  return EFI_SUCCESS;
}

EFI_STATUS TtfGlyphMetrics(GUI_TTF_FACE *Face, UINT32 Glyph, INT32 ScaleX64, INT32 ScaleY64,
                           GUI_TTF_GLYPH_METRICS *Metrics) {
  if (FaceOf(Face) == nullptr || Metrics == nullptr) {
    return EFI_NOT_STARTED;
  }
  if (!LoadOutline(Face, Glyph, ScaleX64, ScaleY64)) {
    DEBUG((DEBUG_ERROR, "TrueType: glyph %d has no outline\n", Glyph));
    return EFI_DEVICE_ERROR;
  }
  // The coverage box is the outline's box on whole pixels: known before anything is
  // rasterised, so an outside font's oversized glyph costs nothing.
  FT_GlyphSlot Slot = FaceOf(Face)->glyph;
  INT64 Left, Bottom, Right, Top;
  PixelBox(Slot, &Left, &Bottom, &Right, &Top);
  if (Right - Left > 0x7FFF || Top - Bottom > 0x7FFF || Left < -0x7FFF || Top > 0x7FFF ||
      Left > 0x7FFF || Top < -0x7FFF) {
    DEBUG((DEBUG_ERROR, "TrueType: glyph %d box out of range\n", Glyph));
    return EFI_DEVICE_ERROR;
  }
  Metrics->Advance64 = (INT32)(Slot->linearHoriAdvance >> 10);  // 16.16 to 26.6
  Metrics->LeftSideBearing = (INT32)Left;
  Metrics->YOffset = (INT32)-Top;
  Metrics->MinWidth = (INT32)(Right - Left);
  Metrics->MinHeight = (INT32)(Top - Bottom);
  return EFI_SUCCESS;
}

EFI_STATUS TtfRender(GUI_TTF_FACE *Face, UINT32 Glyph, INT32 ScaleX64, INT32 ScaleY64,
                     UINT8 *Coverage, UINTN Capacity, INT32 Width, INT32 Height) {
  if (FaceOf(Face) == nullptr || Coverage == nullptr) {
    return EFI_NOT_STARTED;
  }
  if (Width < 0 || Height < 0 || (UINT64)Width * (UINT64)Height > Capacity) {
    DEBUG((DEBUG_ERROR, "TrueType: %d x %d coverage does not fit %lx bytes\n", Width, Height,
           (UINT64)Capacity));
    return EFI_BUFFER_TOO_SMALL;
  }
  ZeroMem(Coverage, (UINTN)Width * (UINTN)Height);
  if (Width == 0 || Height == 0) {
    return EFI_SUCCESS;
  }
  if (!LoadOutline(Face, Glyph, ScaleX64, ScaleY64)) {
    DEBUG((DEBUG_ERROR, "TrueType: glyph %d not loaded for rendering\n", Glyph));
    return EFI_DEVICE_ERROR;
  }
  // Rasterised straight into the caller's buffer, the outline moved so that its box's
  // corner is the buffer's bottom-left pixel.
  FT_GlyphSlot Slot = FaceOf(Face)->glyph;
  INT64 Left, Bottom, Right, Top;
  PixelBox(Slot, &Left, &Bottom, &Right, &Top);
  FT_Outline_Translate(&Slot->outline, -(FT_Pos)(Left * 64), -(FT_Pos)(Bottom * 64));
  FT_Bitmap Target;
  FT_Bitmap_Init(&Target);
  Target.rows = (unsigned)Height;
  Target.width = (unsigned)Width;
  Target.pitch = Width;  // top row first
  Target.buffer = Coverage;
  Target.num_grays = 256;
  Target.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Raster_Params Params;
  ZeroMem(&Params, sizeof(Params));
  Params.target = &Target;
  Params.flags = FT_RASTER_FLAG_AA;
  if (FT_Outline_Render(mLibrary, &Slot->outline, &Params) != 0) {
    DEBUG((DEBUG_ERROR, "TrueType: glyph %d not rendered\n", Glyph));
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;

}

VOID TtfFree(GUI_TTF_FACE *Face) {
  FT_Face F = FaceOf(Face);
  if (F == nullptr) {
    return;
  }
  FT_Done_Face(F);
  Face->Face = nullptr;
  if (--mFaceCount == 0) {
    FT_Done_Library(mLibrary);
    mLibrary = nullptr;
  }
}

}  // namespace setup_gui
