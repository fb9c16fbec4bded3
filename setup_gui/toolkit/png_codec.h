// PNG through lodepng in the toolkit's pixel format (utility slots 53-57).
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

// Largest image the codecs take: 16384 pixels a side and 64 MiB of pixels.
inline constexpr UINT32 PNG_MAX_SIDE = 16384;
inline constexpr UINT64 PNG_MAX_PIXEL_BYTES = 64ULL << 20;

// Pixels (B, G, R, A) into a new PNG (colour type 6) of *PngSize bytes in *Png (pool, the
// caller's; NULL on failure). EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL pointers;
// EFI_BAD_BUFFER_SIZE for an image beyond the limits; GUI_STATUS_NO_MESSAGE when lodepng
// fails (its error through GetLastPngError); the pool status.
EFI_STATUS EFIAPI EncodePng(UINT8 *Pixels, UINT32 Width, UINT32 Height, VOID **Png, UINT64 *PngSize);
// A PNG into new B, G, R, A pixels. The header is read first: an image beyond the limits
// is refused (EFI_BAD_BUFFER_SIZE) before anything is allocated. Statuses as EncodePng.
EFI_STATUS EFIAPI DecodePng(VOID **Pixels, UINT32 *Width, UINT32 *Height, VOID *Png, UINT64 PngSize);
// Length bytes as a Length x 1 grey PNG. Statuses as EncodePng.
EFI_STATUS EFIAPI EncodeBytesAsPng(UINT8 *Data, UINT32 Length, VOID **Png, UINT64 *PngSize);
// A grey PNG's pixels as bytes (*Length = width x height). Statuses as DecodePng.
EFI_STATUS EFIAPI DecodeBytesFromPng(VOID **Data, UINT64 *Length, VOID *Png, UINT64 PngSize);
// lodepng's error number of the last encode or decode; 0 = none.
UINT32 EFIAPI GetLastPngError();

}  // namespace setup_gui
