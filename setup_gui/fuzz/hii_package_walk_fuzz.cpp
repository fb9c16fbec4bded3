// Package lists as a plug-in or an image could carry them: both walkers and the theme
// image lookup over whatever they left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_boot.h"
#include "toolkit/hii_package_walk.h"
#include "toolkit/theme.h"

namespace {

using namespace setup_gui;

constexpr UINT32 kImages = 64;

EFI_STATUS Decode(UINT8 Type, UINT32 Size, const UINT8 *Data, GUI_IMAGE *Out, VOID *) {
  // Touch every byte the walker claims is there.
  UINT32 Sum = 0;
  for (UINT32 i = 0; i < Size; i++) {
    Sum += Data[i];
  }
  Out->Width = (INT32)(Size & 0xFF);
  Out->Height = (INT32)(Sum & 0xFF);
  return (Sum & 1) != 0 ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

VOID Visit(VOID *Context, UINT32 Id, const UINT8 *Text, UINTN Chars) {
  UINT32 *Sum = (UINT32 *)Context;
  for (UINTN i = 0; i < 2 * Chars; i++) {
    *Sum += Text[i];
  }
}

UINTN EFIAPI IndexIsId(UINT32 Id, UINT32, BOOLEAN) { return Id; }

// Keeps the walk's results alive so the compiler cannot drop the lookups.
volatile UINT32 mSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // The walkers' failure lines go to one machine's log, emptied for every input.
  static setup_gui_fuzz::FuzzBoot *World = new setup_gui_fuzz::FuzzBoot(16u << 20);
  World->Machine.ClearDebugLog();
  // An exact-size copy, so that reading one byte past the input is caught.
  uint8_t *List = (uint8_t *)malloc(Size == 0 ? 1 : Size);
  memcpy(List, Data, Size);

  static GUI_IMAGE Images[kImages];
  memset(Images, 0, sizeof(Images));
  WalkImagePackages(List, Size, Images, kImages, Decode, nullptr);

  UINT32 Sum = 0;
  WalkStringPackage(List, Size, "en-US", Visit, &Sum);
  WalkStringPackage(List, Size, "", Visit, &Sum);

  // Duplicates point wherever the package said: the lookup must stay inside the images.
  static GUI_THEME_PROTOCOL Theme;
  memset(&Theme, 0, sizeof(Theme));
  Theme.Signature = GUI_THEME_SIGNATURE_THEME;
  Theme.Images = Images;
  Theme.ImageCount = kImages;
  Theme.ThemeGetImageIndex = IndexIsId;
  gActiveTheme = &Theme;
  for (UINT32 Id = 1; Id < kImages + 4; Id++) {
    GUI_IMAGE *Image = GetThemeImageById(Id, FALSE);
    if (Image != nullptr) {
      Sum += (UINT32)Image->Width;
    }
  }
  gActiveTheme = nullptr;
  free(List);
  mSink = Sum;
  return 0;
}
