// TrueType files as a USB drive's add-on font could carry them: the face loaded and a few
// glyphs measured and drawn through the text path, each bounded by the coverage buffer.
// The first byte picks the size; the next four the characters; the rest is the font.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_boot.h"
#include "toolkit/font.h"
#include "toolkit/text.h"
#include "toolkit/utility_memory.h"

using namespace setup_gui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 6 || Size > (2u << 20)) return 0;
  setup_gui_fuzz::FuzzBoot Boot(64u << 20);
  setup_gui_fuzz::ExactCopy Copy(Data + 5, Size - 5);
  uint8_t *File = Copy.Bytes;
  size_t Length = Copy.Length;
  GUI_TTF_FACE Face = {};
  if (TtfLoad(File, Length, &Face) == EFI_SUCCESS) {
    gPrimaryFace = Face;
    AllocateZeroed((VOID **)&gGlyphCoverage, GUI_TTF_COVERAGE_BYTES);
    CHAR16 Text[5] = {(CHAR16)(Data[1] | 0x20), (CHAR16)(Data[2] + 0x20), (CHAR16)(Data[3] << 4),
                      (CHAR16)(Data[4] | 0x100), 0};
    static GUI_COLOUR Pixels[128 * 128];
    GUI_IMAGE Surface = {128, 128, Pixels, 0, 0, 0, 0};
    GUI_FONT Font = {};
    Font.Size = 1 + Data[0] % GUI_FONT_SIZE_MAX;
    Font.Colour = 0xFFFFFFFF;
    INT32 Extent[2];
    MeasureTextWithFont(Text, &Font, Extent);
    RenderText(&Surface, (INT8)Data[1], (INT8)Data[2], Text, &Font, nullptr);
    FreeAndClear((VOID **)&gGlyphCoverage);
    TtfFree(&gPrimaryFace);
  }
  return 0;
}
