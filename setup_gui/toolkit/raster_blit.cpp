#include "toolkit/raster_blit.h"

#include "library/base_memory.h"
#include "toolkit/raster_blit_row.h"

namespace setup_gui {

namespace {

constexpr INT32 mRopSteps[] = {0, 0, 32, 64, 96, -32, -96, -176, 0};

INT64 Min64(INT64 A, INT64 B) { return A < B ? A : B; }
INT64 Max64(INT64 A, INT64 B) { return A > B ? A : B; }

UINT32 ClampByte(INT32 V) { return V < 0 ? 0 : (V > 255 ? 255 : (UINT32)V); }

// One source pixel onto the destination by ops 1-7.
GUI_COLOUR RopPixel(GUI_COLOUR D, GUI_COLOUR S, INT32 Step) {
  UINT32 A = S >> 24;
  if (A == 0xFF) {
    return S;
  }
  if (A != 0) {
    return BlendRule(D, S, A);
  }
  return Step == 0 ? D : ShiftBrightness(D, Step);
}

constexpr UINT32 OPAQUE_MASK = 0xFF000000u;
constexpr UINTN CHUNK = 64;

// Whether all Count pixels from S are opaque.
BOOLEAN AllOpaque(const GUI_COLOUR *S, UINTN Count) {
  UINT32 And = OPAQUE_MASK;
  for (UINTN k = 0; k < Count; k++) {
    And &= S[k];
  }
  return And == OPAQUE_MASK;
}

// One row by ops 1-7, left to right. GUI_ROP_BLEND goes through the row kernel the toolkit's
// start chose for the processor; the ops that shift brightness go in chunks: runs of opaque chunks are copied in one go, the rest pixel by
// pixel. Within one image (a move to the left) a run is copied before the chunk after it is
// written, as the plain order would.
VOID RopRow(GUI_COLOUR *D, const GUI_COLOUR *S, UINTN Width, INT32 Step) {
  if (Step == 0) {
    ActiveBlendRow()(D, S, Width);
    return;
  }
  UINTN Opaque = 0;  // start of the run of opaque chunks not yet copied
  for (UINTN i = 0; i < Width; i += CHUNK) {
    const UINTN Count = Width - i < CHUNK ? Width - i : CHUNK;
    if (AllOpaque(S + i, Count)) {
      continue;  // copied with its neighbours in one go
    }
    if (i > Opaque) {
      CopyMem(D + Opaque, S + Opaque, (i - Opaque) * sizeof(GUI_COLOUR));
    }
    Opaque = i + Count;
    for (UINTN k = 0; k < Count; k++) {
      D[i + k] = RopPixel(D[i + k], S[i + k], Step);
    }
  }
  if (Width > Opaque) {
    CopyMem(D + Opaque, S + Opaque, (Width - Opaque) * sizeof(GUI_COLOUR));
  }
}

// One axis of a stretch: target start and length, source start and length, source size.
struct STRETCH_AXIS {
  INT64 DstStart, SrcStart, DstLength, SrcLength, SrcSize;
};

constexpr INT64 STRETCH_COLUMN_BLOCK = 256;

// The source position of target position P: nearest-neighbour, the last target position
// taking the last source one when shrinking, read at the nearest edge outside the image.
INT64 SourceOf(const STRETCH_AXIS &Axis, INT64 P) {
  const INT64 i = P - Axis.DstStart;
  const INT64 Pos = (Axis.DstLength < Axis.SrcLength && i == Axis.DstLength - 1)
                        ? Axis.SrcStart + Axis.SrcLength - 1
                        : Axis.SrcStart + (Axis.SrcLength * i) / Axis.DstLength;
  return Min64(Max64(Pos, 0), Axis.SrcSize - 1);
}

}  // namespace

BOOLEAN ImageHasPixels(const GUI_IMAGE *Image) {
  return Image != NULL && Image->Pixels != NULL && Image->Width > 0 && Image->Height > 0;
}

GUI_COLOUR BlendPixel(GUI_COLOUR D, GUI_COLOUR S, UINT32 A) { return BlendRule(D, S, A); }

INT32 GetRopBrightnessStep(GUI_ROP Rop) {
  return Rop < sizeof(mRopSteps) / sizeof(mRopSteps[0]) ? mRopSteps[Rop] : 0;
}

GUI_COLOUR ShiftBrightness(GUI_COLOUR D, INT32 Step) {
  GUI_COLOUR Out = D & 0xFF000000u;
  for (UINT32 Shift = 0; Shift < 24; Shift += 8) {
    Out |= ClampByte((INT32)((D >> Shift) & 0xFF) + Step) << Shift;
  }
  return Out;
}

VOID StoreColour(GUI_COLOUR *D, GUI_COLOUR Colour) {
  UINT32 A = Colour >> 24;
  if (A == 0xFF) {
    *D = Colour;
  } else if (A != 0) {
    *D = BlendPixel(*D, Colour, A);
  }
}

EFI_STATUS EFIAPI Blit(GUI_IMAGE *Dst, GUI_IMAGE *Src, INT32 DstX, INT32 DstY, INT32 SrcX,
                       INT32 SrcY, INT32 Width, INT32 Height, GUI_ROP Rop, GUI_RECT *Clip) {
  if (Dst == NULL || Src == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // 64-bit so that extreme coordinates from plug-ins cannot wrap.
  INT64 Dx = DstX, Dy = DstY, Sx = SrcX, Sy = SrcY;
  INT64 W = Width == 0 ? Src->Width : Width;
  INT64 H = Height == 0 ? Src->Height : Height;
  if (Clip != NULL) {
    if (Dx < Clip->Left) {
      INT64 Diff = Clip->Left - Dx;
      Sx += Diff;
      Dx += Diff;
      W -= Diff;
      if (W <= 0) {
        return EFI_ABORTED;
      }
    }
    if (Dy < Clip->Top) {
      INT64 Diff = Clip->Top - Dy;
      Sy += Diff;
      Dy += Diff;
      H -= Diff;
      if (H <= 0) {
        return EFI_ABORTED;
      }
    }
    W = Min64(W, Clip->Right - Dx);
    H = Min64(H, Clip->Bottom - Dy);
  }
  if (!ImageHasPixels(Dst) || !ImageHasPixels(Src)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Dx < 0) {
    W += Dx;
    Sx -= Dx;
    Dx = 0;
  }
  if (Dy < 0) {
    H += Dy;
    Sy -= Dy;
    Dy = 0;
  }
  W = Min64(W, Dst->Width - Dx);
  H = Min64(H, Dst->Height - Dy);
  if (Sx < 0) {
    W += Sx;
    Dx -= Sx;
    Sx = 0;
  }
  if (Sy < 0) {
    H += Sy;
    Dy -= Sy;
    Sy = 0;
  }
  W = Min64(W, Src->Width - Sx);
  H = Min64(H, Src->Height - Sy);
  if (W <= 0 || H <= 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Rop > GUI_ROP_COPY_ALPHA) {
    return EFI_UNSUPPORTED;
  }
  // Within one image the walk runs against the direction of the move.
  BOOLEAN Backward = Dst == Src && (Dy > Sy || (Dy == Sy && Dx > Sx));
  INT32 Step = GetRopBrightnessStep(Rop);
  for (INT64 n = 0; n < H; n++) {
    INT64 Row = Backward ? H - 1 - n : n;
    GUI_COLOUR *D = Dst->Pixels + (UINTN)(Dy + Row) * (UINTN)Dst->Width + (UINTN)Dx;
    const GUI_COLOUR *S = Src->Pixels + (UINTN)(Sy + Row) * (UINTN)Src->Width + (UINTN)Sx;
    if (Rop == GUI_ROP_COPY) {
      CopyMem(D, S, (UINTN)W * sizeof(GUI_COLOUR));
      continue;
    }
    if (Rop != GUI_ROP_COPY_ALPHA && !Backward) {
      RopRow(D, S, (UINTN)W, Step);
      continue;
    }
    for (INT64 m = 0; m < W; m++) {
      INT64 i = Backward ? W - 1 - m : m;
      if (Rop == GUI_ROP_COPY_ALPHA) {
        D[i] = (D[i] & 0x00FFFFFFu) | (S[i] & 0xFF000000u);
      } else {
        D[i] = RopPixel(D[i], S[i], Step);
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StretchBlit(GUI_IMAGE *Dst, GUI_IMAGE *Src, INT32 DstX, INT32 DstY,
                              INT32 DstWidth, INT32 DstHeight, INT32 SrcX, INT32 SrcY,
                              INT32 SrcWidth, INT32 SrcHeight, GUI_ROP Rop, GUI_RECT *Clip) {
  if (Rop >= 9 && Rop <= 13) {
    return EFI_UNSUPPORTED;
  }
  if (!ImageHasPixels(Dst) || !ImageHasPixels(Src)) {
    return EFI_INVALID_PARAMETER;
  }
  INT64 Dw = DstWidth == 0 ? Dst->Width : DstWidth;
  INT64 Dh = DstHeight == 0 ? Dst->Height : DstHeight;
  INT64 Sw = SrcWidth == 0 ? Src->Width : SrcWidth;
  INT64 Sh = SrcHeight == 0 ? Src->Height : SrcHeight;
  if (Dw < 0 || Dh < 0 || Sw < 0 || Sh < 0) {
    return EFI_INVALID_PARAMETER;
  }
  INT64 Left = DstX, Top = DstY, Right = (INT64)DstX + Dw, Bottom = (INT64)DstY + Dh;
  if (Clip != NULL) {
    Left = Max64(Left, Clip->Left);
    Top = Max64(Top, Clip->Top);
    Right = Min64(Right, Clip->Right);
    Bottom = Min64(Bottom, Clip->Bottom);
  }
  Left = Max64(Left, 0);
  Top = Max64(Top, 0);
  Right = Min64(Right, Dst->Width);
  Bottom = Min64(Bottom, Dst->Height);
  if (Left >= Right || Top >= Bottom) {
    return EFI_SUCCESS;
  }
  const INT32 Step = GetRopBrightnessStep(Rop);
  const STRETCH_AXIS Rows = {DstY, SrcY, Dh, Sh, Src->Height};
  const STRETCH_AXIS Columns = {DstX, SrcX, Dw, Sw, Src->Width};
  if (Dst == Src) {
    // Within one image every pixel is read and written in the plain order.
    for (INT64 y = Top; y < Bottom; y++) {
      const GUI_COLOUR *S = Src->Pixels + (UINTN)SourceOf(Rows, y) * (UINTN)Src->Width;
      GUI_COLOUR *D = Dst->Pixels + (UINTN)y * (UINTN)Dst->Width;
      for (INT64 x = Left; x < Right; x++) {
        const INT64 Sx = SourceOf(Columns, x);
        D[x] = Rop == GUI_ROP_COPY ? S[Sx] : RopPixel(D[x], S[Sx], Step);
      }
    }
    return EFI_SUCCESS;
  }
  // A block of columns at a time: their source columns are worked out once, not per row.
  UINT32 Map[STRETCH_COLUMN_BLOCK];
  for (INT64 Block = Left; Block < Right; Block += STRETCH_COLUMN_BLOCK) {
    const INT64 End = Min64(Block + STRETCH_COLUMN_BLOCK, Right);
    for (INT64 x = Block; x < End; x++) {
      Map[x - Block] = (UINT32)SourceOf(Columns, x);
    }
    for (INT64 y = Top; y < Bottom; y++) {
      const GUI_COLOUR *S = Src->Pixels + (UINTN)SourceOf(Rows, y) * (UINTN)Src->Width;
      GUI_COLOUR *D = Dst->Pixels + (UINTN)y * (UINTN)Dst->Width + Block;
      const INT64 Count = End - Block;
      if (Rop == GUI_ROP_COPY) {
        for (INT64 k = 0; k < Count; k++) D[k] = S[Map[k]];
      } else {
        for (INT64 k = 0; k < Count; k++) D[k] = RopPixel(D[k], S[Map[k]], Step);
      }
    }
  }
  return EFI_SUCCESS;
}

}  // namespace setup_gui
