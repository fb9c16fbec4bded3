// The SSE2 GUI_ROP_BLEND row kernel: sixteen pixels classified by their alpha bytes at once.
#include "toolkit/raster_blit_row.h"

namespace setup_gui {

namespace {

// BlendLanes over four pixels, their alphas spread with SSE2's word shuffles.
inline GUI_V4U32 BlendFour(GUI_V4U32 D, GUI_V4U32 S) {
  const GUI_V8U16 SourceHigh = (GUI_V8U16)S >> 8;  // green, alpha
  const GUI_V8U16 A = __builtin_shufflevector(SourceHigh, SourceHigh, 1, 1, 3, 3, 5, 5, 7, 7);
  GUI_V4U32 Out;
  BlendLanes<GUI_V4U32, GUI_V8U16, GUI_V16U8, false>(Out, D, S, A);
  return Out;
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

}  // namespace

// Sixteen pixels at a time: their alpha bytes are gathered once, an all-opaque line is copied
// and an all-clear one left, any other goes group by group; the rest of the row in groups of
// four, then pixel by pixel.

VOID BlendRowSse2(GUI_COLOUR *D, const GUI_COLOUR *S, UINTN Count) {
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
      D[k] = BlendRule(D[k], Source, A);
    }
  }
}

}  // namespace setup_gui
