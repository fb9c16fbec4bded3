// The GUI_ROP_BLEND row kernels behind Blit: one per processor feature level, all giving the
// same bytes. Internal to the raster code.
#pragma once

#include "setup_gui/gui_types.h"

namespace setup_gui {

// Per channel (D * (255 - A) + S * A) >> 8, the alpha the larger of the two. Red and blue
// share one multiply: each product sum stays below 65536, so the two 16-bit lanes never
// carry into each other. In a header so that the row loops inline it.
inline GUI_COLOUR BlendRule(GUI_COLOUR D, GUI_COLOUR S, UINT32 A) {
  const UINT32 Na = 255 - A;
  const UINT32 RedBlue = (((D & 0x00FF00FFu) * Na + (S & 0x00FF00FFu) * A) >> 8) & 0x00FF00FFu;
  const UINT32 Green = (((D & 0x0000FF00u) * Na + (S & 0x0000FF00u) * A) >> 8) & 0x0000FF00u;
  const UINT32 Da = D >> 24;
  return RedBlue | Green | ((Da < A ? A : Da) << 24);
}

// The compiler's vector types (the freestanding build has no intrinsics headers): sixteen
// bytes for SSE, thirty-two for AVX2.
typedef UINT16 GUI_V8U16 __attribute__((vector_size(16)));
typedef INT16 GUI_V8I16 __attribute__((vector_size(16)));
typedef UINT32 GUI_V4U32 __attribute__((vector_size(16)));
typedef INT32 GUI_V4I32 __attribute__((vector_size(16)));
typedef UINT8 GUI_V16U8 __attribute__((vector_size(16)));
typedef char GUI_V16C8 __attribute__((vector_size(16)));
typedef long long GUI_V2I64 __attribute__((vector_size(16)));
typedef float GUI_V4F32 __attribute__((vector_size(16)));
typedef UINT16 GUI_V16U16 __attribute__((vector_size(32)));
typedef UINT32 GUI_V8U32 __attribute__((vector_size(32)));
typedef UINT8 GUI_V32U8 __attribute__((vector_size(32)));
typedef char GUI_V32C8 __attribute__((vector_size(32)));
typedef long long GUI_V4I64 __attribute__((vector_size(32)));

// BlendRule over one vector of pixels (V32: 32-bit lanes, V16 and V8 the same bytes as 16-
// and 8-bit lanes), with GUI_ROP_BLEND's opaque and clear cases, to the same bytes. Each pixel
// is two 16-bit lanes, blue and red in their low bytes, green and alpha in their high bytes,
// so every multiply is a 16-bit one; A holds each pixel's alpha in both of its lanes. The
// weights of alpha 255 become 256 / 0 and of alpha 0 become 0 / 256 (source / destination),
// which gives exactly the source and the destination without a select; every other alpha
// keeps a / 255 - a. No lane sum exceeds 256 x 255, so none carries over. Written for the
// compiler's vector types, so that each kernel compiles it for its own vector width; by
// reference, as a vector wider than the default target's may not pass by value. With
// ByteSelect the channels are put together by byte selects (one PBLENDVB each where the
// kernel's target has it), else by masks.
template <typename V32, typename V16, typename V8, bool ByteSelect>
inline __attribute__((always_inline)) VOID BlendLanes(V32 &Out, const V32 &D, const V32 &S,
                                                      const V16 &A) {
  const V16 Dw = (V16)D, Sw = (V16)S;
  const V16 Ws = A - (V16)(A == 255), Wd = (A ^ 255) - (V16)(A == 0);
  const V16 BlueRed = ((Dw & 0xFF) * Wd + (Sw & 0xFF) * Ws) >> 8;
  const V16 GreenAlpha = (Dw >> 8) * Wd + (Sw >> 8) * Ws;  // green in the high byte of lane 0
  const V8 Db = (V8)D, Sb = (V8)S;
  const V8 Larger = Db < Sb ? Sb : Db;  // the larger alpha byte
  if constexpr (ByteSelect) {
    const V8 GreenByte = (V8)(V32{} + 0x0000FF00u) != 0, AlphaByte = (V8)(V32{} + 0xFF000000u) != 0;
    const V8 Colour = GreenByte ? (V8)GreenAlpha : (V8)BlueRed;
    Out = (V32)(AlphaByte ? Larger : Colour);
  } else {
    const V16 GreenOnly = (V16)(V32{} + 0x0000FF00u);
    Out = (V32)(BlueRed | (GreenAlpha & GreenOnly)) | ((V32)Larger & 0xFF000000u);
  }
}

// GUI_ROP_BLEND of Count source pixels onto D, left to right: alpha 255 copies, 1..254
// blends, 0 leaves. Each kernel reads a whole group of pixels before it writes any of it, so
// a move to the left within one row meets every source pixel as it was.
typedef VOID (*GUI_BLEND_ROW)(GUI_COLOUR *D, const GUI_COLOUR *S, UINTN Count);

// Sixteen-byte vectors (SSE2, every x86-64 processor).
VOID BlendRowSse2(GUI_COLOUR *D, const GUI_COLOUR *S, UINTN Count);
// Sixteen-byte vectors with SSSE3 byte shuffles and SSE4.1 tests.
VOID BlendRowSse41(GUI_COLOUR *D, const GUI_COLOUR *S, UINTN Count);
// Thirty-two-byte vectors (AVX2); needs the AVX register state enabled.
VOID BlendRowAvx2(GUI_COLOUR *D, const GUI_COLOUR *S, UINTN Count);

// The kernel in use (chosen by SelectBlendPath, SSE2 until then).
GUI_BLEND_ROW ActiveBlendRow();

}  // namespace setup_gui
