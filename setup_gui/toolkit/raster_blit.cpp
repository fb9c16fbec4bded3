#include "toolkit/raster_blit.h"

#include "library/base_memory.h"

namespace setup_gui {

namespace {

constexpr INT32 mRopSteps[] = {0, 0, 32, 64, 96, -32, -96, -176, 0};

INT64 Min64(INT64 A, INT64 B) { return A < B ? A : B; }
INT64 Max64(INT64 A, INT64 B) { return A > B ? A : B; }

// Per channel (D * (255 - A) + S * A) >> 8, the alpha the larger of the two. Red and blue
// share one multiply: each product sum stays below 65536, so the two 16-bit lanes never
// carry into each other. Kept here so that the row loops inline it.
inline GUI_COLOUR Blend(GUI_COLOUR D, GUI_COLOUR S, UINT32 A) {
  const UINT32 Na = 255 - A;
  const UINT32 RedBlue = (((D & 0x00FF00FFu) * Na + (S & 0x00FF00FFu) * A) >> 8) & 0x00FF00FFu;
  const UINT32 Green = (((D & 0x0000FF00u) * Na + (S & 0x0000FF00u) * A) >> 8) & 0x0000FF00u;
  const UINT32 Da = D >> 24;
  return RedBlue | Green | ((Da < A ? A : Da) << 24);
}

UINT32 ClampByte(INT32 V) { return V < 0 ? 0 : (V > 255 ? 255 : (UINT32)V); }

// One source pixel onto the destination by ops 1-7.
GUI_COLOUR RopPixel(GUI_COLOUR D, GUI_COLOUR S, INT32 Step) {
  UINT32 A = S >> 24;
  if (A == 0xFF) {
    return S;
  }
  if (A != 0) {
    return Blend(D, S, A);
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

// Four pixels at a time in 16-bit lanes (SSE2 on x86-64, through the compiler's vector types
// and builtins: the freestanding build has no intrinsics headers). Each pixel is two lanes:
// blue and red in their low bytes, green and alpha in their high bytes, so every multiply is a
// 16-bit one.
typedef UINT16 GUI_V8U16 __attribute__((vector_size(16)));
typedef INT16 GUI_V8I16 __attribute__((vector_size(16)));
typedef UINT32 GUI_V4U32 __attribute__((vector_size(16)));
typedef INT32 GUI_V4I32 __attribute__((vector_size(16)));
typedef UINT8 GUI_V16U8 __attribute__((vector_size(16)));
typedef char GUI_V16C8 __attribute__((vector_size(16)));

// Blend() of four pixels, with GUI_ROP_BLEND's opaque and clear cases, to the same bytes. The
// weights of alpha 255 become 256 / 0 and of alpha 0 become 0 / 256 (source / destination),
// which gives exactly the source and the destination without a select; every other alpha
// keeps a / 255 - a. No lane sum exceeds 256 x 255, so none carries over.
inline GUI_V4U32 BlendFour(GUI_V4U32 D, GUI_V4U32 S) {
  const GUI_V8U16 Dw = (GUI_V8U16)D, Sw = (GUI_V8U16)S;
  const GUI_V8U16 SourceHigh = Sw >> 8;  // green, alpha
  const GUI_V8U16 A = __builtin_shufflevector(SourceHigh, SourceHigh, 1, 1, 3, 3, 5, 5, 7, 7);
  const GUI_V8U16 Ws = A - (GUI_V8U16)(A == 255), Wd = (A ^ 255) - (GUI_V8U16)(A == 0);
  const GUI_V8U16 BlueRed = ((Dw & 0xFF) * Wd + (Sw & 0xFF) * Ws) >> 8;
  const GUI_V8U16 GreenOnly = {0xFF00, 0, 0xFF00, 0, 0xFF00, 0, 0xFF00, 0};
  const GUI_V8U16 Green = ((Dw >> 8) * Wd + SourceHigh * Ws) & GreenOnly;
  const GUI_V16U8 Db = (GUI_V16U8)D, Sb = (GUI_V16U8)S;
  const GUI_V4U32 Larger = (GUI_V4U32)(Db < Sb ? Sb : Db);  // the larger alpha byte
  return (GUI_V4U32)(BlueRed | Green) | (Larger & OPAQUE_MASK);
}

// Four pixels whose alphas are all 0 or 255: the source where it is opaque, else the
// destination (the sign bit of each source pixel makes the mask).
inline GUI_V4U32 TakeOpaqueFour(GUI_V4U32 D, GUI_V4U32 S) {
  const GUI_V4U32 Opaque = (GUI_V4U32)((GUI_V4I32)S >> 31);
  return (S & Opaque) | (D & ~Opaque);
}

// The alpha bytes of sixteen pixels, in pixel order.
inline GUI_V16U8 AlphaBytes(GUI_V4U32 S0, GUI_V4U32 S1, GUI_V4U32 S2, GUI_V4U32 S3) {
  const GUI_V8I16 Low = __builtin_ia32_packssdw128((GUI_V4I32)(S0 >> 24), (GUI_V4I32)(S1 >> 24));
  const GUI_V8I16 High = __builtin_ia32_packssdw128((GUI_V4I32)(S2 >> 24), (GUI_V4I32)(S3 >> 24));
  return (GUI_V16U8)__builtin_ia32_packuswb128(Low, High);
}

// One bit per byte of V that equals Value.
inline UINT32 BytesEqual(GUI_V16U8 V, UINT8 Value) {
  return (UINT32)__builtin_ia32_pmovmskb128((GUI_V16C8)(V == Value));
}

// GUI_ROP_BLEND of the group of four at D, given which of its pixels are partly covered
// (alpha 1..254) and which opaque, one bit each: blended when any is partly covered, else
// copied when all are opaque, else taken or kept pixel by pixel.
inline VOID BlendGroup(GUI_COLOUR *D, GUI_V4U32 Sv, UINT32 Covered, UINT32 Opaque) {
  GUI_V4U32 Dv, Out;
  if (Covered != 0) {
    __builtin_memcpy(&Dv, D, sizeof(Dv));
    Out = BlendFour(Dv, Sv);
  } else if (Opaque == 0xF) {
    Out = Sv;
  } else {
    __builtin_memcpy(&Dv, D, sizeof(Dv));
    Out = TakeOpaqueFour(Dv, Sv);
  }
  __builtin_memcpy(D, &Out, sizeof(Out));
}

constexpr UINTN LINE = 16;  // pixels classified together (one 64-byte cache line)

// GUI_ROP_BLEND over Count pixels, sixteen at a time: their alpha bytes are gathered once, an
// all-opaque line is copied and an all-clear one left, any other goes group by group; the
// rest of the row in groups of four, then pixel by pixel. A line or group is read whole before
// any of it is written, so a move to the left within one image meets every source pixel as it
// was.
VOID BlendPixels(GUI_COLOUR *D, const GUI_COLOUR *S, UINTN Count) {
  UINTN k = 0;
  for (; k + LINE <= Count; k += LINE) {
    GUI_V4U32 S0, S1, S2, S3;
    __builtin_memcpy(&S0, S + k, sizeof(S0));
    __builtin_memcpy(&S1, S + k + 4, sizeof(S1));
    __builtin_memcpy(&S2, S + k + 8, sizeof(S2));
    __builtin_memcpy(&S3, S + k + 12, sizeof(S3));
    const GUI_V16U8 Alphas = AlphaBytes(S0, S1, S2, S3);
    const UINT32 Opaque = BytesEqual(Alphas, 0xFF);
    if (Opaque == 0xFFFF) {
      __builtin_memcpy(D + k, &S0, sizeof(S0));
      __builtin_memcpy(D + k + 4, &S1, sizeof(S1));
      __builtin_memcpy(D + k + 8, &S2, sizeof(S2));
      __builtin_memcpy(D + k + 12, &S3, sizeof(S3));
      continue;
    }
    const UINT32 Clear = BytesEqual(Alphas, 0);
    if (Clear == 0xFFFF) {
      continue;
    }
    const UINT32 Covered = ~(Opaque | Clear);
    BlendGroup(D + k, S0, Covered & 0xF, Opaque & 0xF);
    BlendGroup(D + k + 4, S1, (Covered >> 4) & 0xF, (Opaque >> 4) & 0xF);
    BlendGroup(D + k + 8, S2, (Covered >> 8) & 0xF, (Opaque >> 8) & 0xF);
    BlendGroup(D + k + 12, S3, (Covered >> 12) & 0xF, (Opaque >> 12) & 0xF);
  }
  for (; k + 4 <= Count; k += 4) {
    GUI_V4U32 Sv;
    __builtin_memcpy(&Sv, S + k, sizeof(Sv));
    const GUI_V16U8 Alphas = AlphaBytes(Sv, Sv, Sv, Sv);
    const UINT32 Opaque = BytesEqual(Alphas, 0xFF);
    BlendGroup(D + k, Sv, ~(Opaque | BytesEqual(Alphas, 0)) & 0xF, Opaque & 0xF);
  }
  for (; k < Count; k++) {
    const UINT32 Source = S[k], A = Source >> 24;
    if (A == 0xFF) {
      D[k] = Source;
    } else if (A != 0) {
      D[k] = Blend(D[k], Source, A);
    }
  }
}

// One row by ops 1-7, left to right. GUI_ROP_BLEND goes sixteen pixels at a time; the ops that
// shift brightness go in chunks: runs of opaque chunks are copied in one go, the rest pixel by
// pixel. Within one image (a move to the left) a run is copied before the chunk after it is
// written, as the plain order would.
VOID RopRow(GUI_COLOUR *D, const GUI_COLOUR *S, UINTN Width, INT32 Step) {
  if (Step == 0) {
    BlendPixels(D, S, Width);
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

GUI_COLOUR BlendPixel(GUI_COLOUR D, GUI_COLOUR S, UINT32 A) { return Blend(D, S, A); }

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
