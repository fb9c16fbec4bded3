// Glyph-set record files as a firmware volume or a theme could carry them: the sets are
// loaded as the bitmap font system, and a few characters are measured and drawn at sizes
// that reach the base set, the large set and the enlarged masters. The first byte picks
// the size, the next four the characters; the rest is the record file.
#include <cstddef>
#include <cstdint>

#include "fuzz_boot.h"
#include "toolkit/font.h"
#include "toolkit/image_record_file.h"
#include "toolkit/text.h"

using namespace setup_gui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 6 || Size > (1u << 20)) return 0;
  setup_gui_fuzz::FuzzBoot Boot(32u << 20);
  setup_gui_fuzz::ExactCopy Copy(Data + 5, Size - 5);
  if (LoadImageRecordFile(Copy.Bytes, Copy.Length) == EFI_SUCCESS && SetUpBitmapFonts() == EFI_SUCCESS) {
    CHAR16 Text[6] = {(CHAR16)Data[1], (CHAR16)(Data[2] | 0x40), u'\n',
                      (CHAR16)(Data[3] | Data[4] << 8), u' ', 0};
    static GUI_COLOUR Pixels[128 * 128];
    GUI_IMAGE Surface = {128, 128, Pixels, 0, 0, 0, 0};
    const INT32 Sizes[] = {1 + Data[0] % GUI_FONT_SIZE_MAX, 24, 48, GUI_FONT_SIZE_MAX};
    for (INT32 FontSize : Sizes) {
      GUI_FONT Font;
      SelectFont(0, FontSize, 0xFF80C0FF, &Font);
      INT32 Extent[2];
      MeasureTextWithFont(Text, &Font, Extent);
      RenderText(&Surface, (INT8)Data[1], (INT8)Data[2], Text, &Font, nullptr);
    }
  }
  UnloadFontSystem();
  return 0;
}
