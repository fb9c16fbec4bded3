// Outside input: PNG streams from theme plug-ins, image records and USB drives. The header
// is read first and an image is refused before lodepng allocates when the stream exceeds
// LIBRARY_ALLOC_MAX, a side PNG_MAX_SIDE or its pixels PNG_MAX_PIXEL_BYTES; lodepng checks
// chunk lengths and CRCs inside those bounds, and its buffers never outlive a call.
#include "toolkit/png_codec.h"

#include <lodepng.h>

#include "library/base_memory.h"
#include "library/debug.h"
#include "setup_gui/gui_status.h"
#include "toolkit/library_alloc.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"

#ifndef LODEPNG_NO_COMPILE_ALLOCATORS
#include <stdlib.h>
#endif

namespace setup_gui {
namespace {

UINT32 &mLastPngError = gToolkitState.LastPngError;

// lodepng's own result buffers go back to the allocator they came from: the library
// allocator where lodepng is compiled with it, the packaged library's heap otherwise.
VOID FreeLodepngBuffer(VOID *Buffer) {
#ifdef LODEPNG_NO_COMPILE_ALLOCATORS
  LibraryFree(Buffer);
#else
  free(Buffer);
#endif
}

BOOLEAN WithinLimits(UINT64 Width, UINT64 Height, UINT64 BytesPerPixel) {
  return Width > 0 && Height > 0 && Width <= PNG_MAX_SIDE && Height <= PNG_MAX_SIDE &&
         Width * Height * BytesPerPixel <= PNG_MAX_PIXEL_BYTES;
}

// Swaps bytes 0 and 2 of every 4-byte pixel (B, G, R, A <-> R, G, B, A).
VOID SwapRedBlue(UINT8 *Out, const UINT8 *In, UINT64 Pixels) {
  for (UINT64 Index = 0; Index < Pixels; Index++, In += 4, Out += 4) {
    UINT8 First = In[0];
    Out[0] = In[2];
    Out[1] = In[1];
    Out[2] = First;
    Out[3] = In[3];
  }
}

// Copies lodepng's stream into a new pool buffer of the caller.
EFI_STATUS TakeStream(UINT8 *Stream, size_t StreamSize, VOID **Out, UINT64 *OutSize) {
  EFI_STATUS Status = EFI_BAD_BUFFER_SIZE;
  if (StreamSize <= LIBRARY_ALLOC_MAX) {
    Status = AllocateZeroed(Out, (UINT32)StreamSize);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PNG: %lx-byte stream not taken: %r\n", (UINT64)StreamSize, Status));
  } else {
    CopyMem(*Out, Stream, StreamSize);
    *OutSize = StreamSize;
  }
  FreeLodepngBuffer(Stream);
  return Status;
}

// Reads the header and refuses an image beyond the limits before lodepng allocates.
EFI_STATUS InspectPng(const VOID *Png, UINT64 PngSize, UINT64 BytesPerPixel) {
  if (PngSize > LIBRARY_ALLOC_MAX) {
    DEBUG((DEBUG_ERROR, "PNG: %lx bytes are more than a PNG may be\n", PngSize));
    return EFI_BAD_BUFFER_SIZE;
  }
  unsigned Width = 0, Height = 0;
  LodePNGState State;
  lodepng_state_init(&State);
  mLastPngError = lodepng_inspect(&Width, &Height, &State, (const unsigned char *)Png, (size_t)PngSize);
  lodepng_state_cleanup(&State);
  if (mLastPngError != 0) {
    DEBUG((DEBUG_ERROR, "PNG: header refused (lodepng error %d)\n", mLastPngError));
    return GUI_STATUS_NO_MESSAGE;
  }
  if (!WithinLimits(Width, Height, BytesPerPixel)) {
    DEBUG((DEBUG_ERROR, "PNG: %d x %d image beyond the limits\n", (UINT32)Width, (UINT32)Height));
    return EFI_BAD_BUFFER_SIZE;
  }
  return EFI_SUCCESS;
}

// A PNG into lodepng's pixels of Type (8 bits a channel), refused when its header is beyond
// the limits; lodepng's buffer is the caller's on success.
EFI_STATUS DecodeStream(const VOID *Png, UINT64 PngSize, LodePNGColorType Type, UINT8 **Out,
                        UINT32 *Width, UINT32 *Height) {
  EFI_STATUS Status = InspectPng(Png, PngSize, Type == LCT_RGBA ? 4 : 1);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  unsigned W = 0, H = 0;
  mLastPngError = lodepng_decode_memory(Out, &W, &H, (const unsigned char *)Png, (size_t)PngSize, Type, 8);
  if (mLastPngError != 0) {
    DEBUG((DEBUG_ERROR, "PNG: not decoded (lodepng error %d)\n", mLastPngError));
    FreeLodepngBuffer(*Out);
    *Out = nullptr;
    return GUI_STATUS_NO_MESSAGE;
  }
  *Width = W;
  *Height = H;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI EncodePng(UINT8 *Pixels, UINT32 Width, UINT32 Height, VOID **Png, UINT64 *PngSize) {
  if (Pixels == nullptr || Png == nullptr || PngSize == nullptr) {
    DEBUG((DEBUG_ERROR, "PNG: EncodePng without pixels or an output\n"));
    return EFI_INVALID_PARAMETER;
  }
  *Png = nullptr;
  *PngSize = 0;
  if (!WithinLimits(Width, Height, 4)) {
    DEBUG((DEBUG_ERROR, "PNG: %d x %d image too large to encode\n", Width, Height));
    return EFI_BAD_BUFFER_SIZE;
  }
  UINT64 Count = (UINT64)Width * Height;
  UINT8 *Rgba = (UINT8 *)LibraryAlloc((size_t)(Count * 4));
  if (Rgba == nullptr) {
    DEBUG((DEBUG_ERROR, "PNG: no memory for %d x %d pixels\n", Width, Height));
    return EFI_OUT_OF_RESOURCES;
  }
  SwapRedBlue(Rgba, Pixels, Count);
  UINT8 *Stream = nullptr;
  size_t StreamSize = 0;
  mLastPngError = lodepng_encode_memory(&Stream, &StreamSize, Rgba, Width, Height, LCT_RGBA, 8);
  LibraryFree(Rgba);
  if (mLastPngError != 0) {
    DEBUG((DEBUG_ERROR, "PNG: image not encoded (lodepng error %d)\n", mLastPngError));
    FreeLodepngBuffer(Stream);
    return GUI_STATUS_NO_MESSAGE;
  }
  return TakeStream(Stream, StreamSize, Png, PngSize);
}

EFI_STATUS EFIAPI DecodePng(VOID **Pixels, UINT32 *Width, UINT32 *Height, VOID *Png, UINT64 PngSize) {
  if (Pixels == nullptr || Width == nullptr || Height == nullptr || Png == nullptr) {
    DEBUG((DEBUG_ERROR, "PNG: DecodePng without a PNG or an output\n"));
    return EFI_INVALID_PARAMETER;
  }
  *Pixels = nullptr;
  UINT8 *Rgba = nullptr;
  UINT32 W = 0, H = 0;
  EFI_STATUS Status = DecodeStream(Png, PngSize, LCT_RGBA, &Rgba, &W, &H);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT64 Count = (UINT64)W * H;
  Status = AllocateZeroed(Pixels, (UINT32)(Count * 4));
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PNG: no memory for %d x %d decoded pixels: %r\n", W, H, Status));
  } else {
    SwapRedBlue((UINT8 *)*Pixels, Rgba, Count);
    *Width = W;
    *Height = H;
  }
  FreeLodepngBuffer(Rgba);
  return Status;
}

EFI_STATUS EFIAPI EncodeBytesAsPng(UINT8 *Data, UINT32 Length, VOID **Png, UINT64 *PngSize) {
  if (Data == nullptr || Png == nullptr || PngSize == nullptr) {
    DEBUG((DEBUG_ERROR, "PNG: EncodeBytesAsPng without bytes or an output\n"));
    return EFI_INVALID_PARAMETER;
  }
  *Png = nullptr;
  *PngSize = 0;
  UINT8 *Stream = nullptr;
  size_t StreamSize = 0;
  mLastPngError = lodepng_encode_memory(&Stream, &StreamSize, Data, Length, 1, LCT_GREY, 8);
  if (mLastPngError != 0) {
    DEBUG((DEBUG_ERROR, "PNG: bytes not encoded (lodepng error %d)\n", mLastPngError));
    FreeLodepngBuffer(Stream);
    return GUI_STATUS_NO_MESSAGE;
  }
  return TakeStream(Stream, StreamSize, Png, PngSize);
}

EFI_STATUS EFIAPI DecodeBytesFromPng(VOID **Data, UINT64 *Length, VOID *Png, UINT64 PngSize) {
  if (Data == nullptr || Length == nullptr || Png == nullptr) {
    DEBUG((DEBUG_ERROR, "PNG: DecodeBytesFromPng without a PNG or an output\n"));

    return EFI_INVALID_PARAMETER;
  }
  *Data = nullptr;
  *Length = 0;
  UINT8 *Grey = nullptr;
  UINT32 W = 0, H = 0;
  EFI_STATUS Status = DecodeStream(Png, PngSize, LCT_GREY, &Grey, &W, &H);
  return EFI_ERROR(Status) ? Status : TakeStream(Grey, (size_t)((UINT64)W * H), Data, Length);
}

UINT32 EFIAPI GetLastPngError() { return mLastPngError; }

}  // namespace setup_gui
