// PNG files as a theme, a USB drive or a setup profile could carry them. The first byte
// chooses the call: even, DecodePng (B, G, R, A pixels); odd, DecodeBytesFromPng.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_boot.h"
#include "toolkit/png_codec.h"
#include "toolkit/utility_memory.h"

using namespace setup_gui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1 || Size > (1u << 20)) return 0;
  setup_gui_fuzz::FuzzBoot Boot(128u << 20);
  setup_gui_fuzz::ExactCopy Copy(Data + 1, Size - 1);
  uint8_t *File = Copy.Bytes;
  size_t Length = Copy.Length;
  if ((Data[0] & 1) == 0) {
    VOID *Pixels = nullptr;
    UINT32 Width = 0, Height = 0;
    if (DecodePng(&Pixels, &Width, &Height, File, Length) == EFI_SUCCESS) {
      if (Width == 0 || Height == 0 || Width > PNG_MAX_SIDE || Height > PNG_MAX_SIDE) abort();
      // Every pixel is there: the last one can be read.
      volatile UINT8 Last = ((UINT8 *)Pixels)[(UINT64)Width * Height * 4 - 1];
      (void)Last;
    } else if (Pixels != nullptr) {
      abort();
    }
    FreeAndClear(&Pixels);
  } else {
    VOID *Bytes = nullptr;
    UINT64 Count = 0;
    if (DecodeBytesFromPng(&Bytes, &Count, File, Length) == EFI_SUCCESS) {
      if (Count == 0 || Count > PNG_MAX_PIXEL_BYTES) abort();
      volatile UINT8 Last = ((UINT8 *)Bytes)[Count - 1];
      (void)Last;
    }
    FreeAndClear(&Bytes);
  }
  return 0;
}
