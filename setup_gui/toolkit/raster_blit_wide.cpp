// The GUI_ROP_BLEND row kernels for processors past SSE2, each compiled for its own feature
// level through function target attributes (the rest of the build stays at SSE2): SSSE3 and
// SSE4.1 on sixteen-byte vectors, AVX2 on thirty-two. A vector of pixels that is all opaque is
// copied and one that is all clear left, both found by one PTEST each; any other is blended
// whole, its alphas spread by one byte shuffle. The last pixels of a row go through the SSE2
// kernel.
#include "toolkit/raster_blit_row.h"

namespace setup_gui {

namespace {

constexpr UINT32 OPAQUE_MASK = 0xFF000000u;
// Byte shuffle that puts each pixel's alpha into the low byte of both its 16-bit lanes (0x80:
// a zero byte); the same within each sixteen-byte half.
#define GUI_SPREAD_ALPHA_BYTES \
  3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15, -128

// GUI_ROP_BLEND of the four pixels at D.
__attribute__((target("ssse3,sse4.1"), always_inline)) inline VOID BlendFour(GUI_COLOUR *D,
                                                                            const GUI_COLOUR *S) {
  const GUI_V2I64 Alpha = (GUI_V2I64)(GUI_V4U32{} + OPAQUE_MASK);
  const GUI_V16C8 Spread = {GUI_SPREAD_ALPHA_BYTES};
  GUI_V4U32 Sv, Dv, Out;
  __builtin_memcpy(&Sv, S, sizeof(Sv));
  if (__builtin_ia32_ptestc128((GUI_V2I64)Sv, Alpha)) {
    __builtin_memcpy(D, &Sv, sizeof(Sv));  // every alpha 255
    return;
  }
  if (__builtin_ia32_ptestz128((GUI_V2I64)Sv, Alpha)) {
    return;  // every alpha 0
  }
  __builtin_memcpy(&Dv, D, sizeof(Dv));
  // Alphas 0 and 255 only (adding 1 to the alpha byte leaves 1 or 0): the source where it is
  // opaque, else the destination, by each pixel's top bit.
  if (__builtin_ia32_ptestz128((GUI_V2I64)(Sv + 0x01000000u), (GUI_V2I64)(GUI_V4U32{} + 0xFE000000u))) {
    Out = (GUI_V4U32)__builtin_ia32_blendvps((GUI_V4F32)Dv, (GUI_V4F32)Sv, (GUI_V4F32)Sv);
    __builtin_memcpy(D, &Out, sizeof(Out));
    return;
  }
  const GUI_V8U16 A = (GUI_V8U16)__builtin_ia32_pshufb128((GUI_V16C8)Sv, Spread);
  BlendLanes<GUI_V4U32, GUI_V8U16, GUI_V16U8, true>(Out, Dv, Sv, A);
  __builtin_memcpy(D, &Out, sizeof(Out));
}

// GUI_ROP_BLEND of the eight pixels at D.
__attribute__((target("avx2"), always_inline)) inline VOID BlendEight(GUI_COLOUR *D,
                                                                     const GUI_COLOUR *S) {
  const GUI_V4I64 Alpha = (GUI_V4I64)(GUI_V8U32{} + OPAQUE_MASK);
  const GUI_V32C8 Spread = {GUI_SPREAD_ALPHA_BYTES, GUI_SPREAD_ALPHA_BYTES};
  GUI_V8U32 Sv, Dv, Out;
  __builtin_memcpy(&Sv, S, sizeof(Sv));
  if (__builtin_ia32_ptestc256((GUI_V4I64)Sv, Alpha)) {
    __builtin_memcpy(D, &Sv, sizeof(Sv));  // every alpha 255
    return;
  }
  if (__builtin_ia32_ptestz256((GUI_V4I64)Sv, Alpha)) {
    return;  // every alpha 0
  }
  __builtin_memcpy(&Dv, D, sizeof(Dv));
  const GUI_V16U16 A = (GUI_V16U16)__builtin_ia32_pshufb256((GUI_V32C8)Sv, Spread);
  BlendLanes<GUI_V8U32, GUI_V16U16, GUI_V32U8, true>(Out, Dv, Sv, A);
  __builtin_memcpy(D, &Out, sizeof(Out));
}

constexpr UINTN LINE = 16;  // pixels per loop step (one 64-byte cache line)

}  // namespace

__attribute__((target("ssse3,sse4.1"))) VOID BlendRowSse41(GUI_COLOUR *D, const GUI_COLOUR *S,
                                                           UINTN Count) {
  UINTN k = 0;
  for (; k + LINE <= Count; k += LINE) {
    BlendFour(D + k, S + k);
    BlendFour(D + k + 4, S + k + 4);
    BlendFour(D + k + 8, S + k + 8);
    BlendFour(D + k + 12, S + k + 12);
  }
  for (; k + 4 <= Count; k += 4) {
    BlendFour(D + k, S + k);
  }
  if (k < Count) {
    BlendRowSse2(D + k, S + k, Count - k);
  }
}

__attribute__((target("avx2"))) VOID BlendRowAvx2(GUI_COLOUR *D, const GUI_COLOUR *S,
                                                  UINTN Count) {
  UINTN k = 0;
  for (; k + LINE <= Count; k += LINE) {
    BlendEight(D + k, S + k);
    BlendEight(D + k + 8, S + k + 8);
  }
  if (k + 8 <= Count) {
    BlendEight(D + k, S + k);
    k += 8;
  }
  if (k < Count) {
    BlendRowSse2(D + k, S + k, Count - k);
  }
}

#undef GUI_SPREAD_ALPHA_BYTES

}  // namespace setup_gui
