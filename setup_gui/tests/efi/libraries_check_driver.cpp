// A test driver that runs the setup program's outside libraries as the firmware build
// compiles them (qrcodegen, zlib and minizip from their source packages, memory from the
// library allocator over boot-services pool) on real firmware. Each failed check is
// printed; the driver returns EFI_SUCCESS only when all of them hold. The image carries the
// setup program's own string packages as its HII resource, which the firmware's loader must
// have installed on its image handle.
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "toolkit/gui_image.h"
#include "toolkit/hii_package_walk.h"
#include "toolkit/qr_code.h"
#include "toolkit/raster_blit.h"
#include "toolkit/raster_blit_path.h"
#include "toolkit/zip_entry.h"
#include "uefi/hii.h"

namespace setup_gui_efi_check {
namespace {

UINTN mFailures = 0;

VOID Check(bool Holds, const CHAR8 *What) {
  if (!Holds) {
    mFailures++;
    DEBUG((DEBUG_ERROR, "SETUP LIBRARIES CHECK FAIL %a\n", What));
  }
}

// Python's zipfile: a folder entry, then "folder/update.bin" deflated (64 lines of
// "block NNN of the update image\n").
constexpr UINT8 UPDATE_ZIP[] = {
    0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x82, 0x1a, 0x9b, 0x5d, 0x00, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x66, 0x6f,
    0x6c, 0x64, 0x65, 0x72, 0x2f, 0x03, 0x00, 0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08,
    0x00, 0x82, 0x1a, 0x9b, 0x5d, 0x9c, 0xe7, 0xc5, 0x6f, 0xb1, 0x00, 0x00, 0x00, 0x80, 0x07, 0x00,
    0x00, 0x11, 0x00, 0x00, 0x00, 0x66, 0x6f, 0x6c, 0x64, 0x65, 0x72, 0x2f, 0x75, 0x70, 0x64, 0x61,
    0x74, 0x65, 0x2e, 0x62, 0x69, 0x6e, 0x7d, 0xd0, 0xb9, 0x51, 0x03, 0x51, 0x14, 0x00, 0xb0, 0x9c,
    0x2a, 0xb6, 0x84, 0x7d, 0xd7, 0x07, 0xca, 0xb1, 0x61, 0x39, 0x06, 0x18, 0x13, 0xd8, 0xfd, 0x3b,
    0x21, 0x64, 0x14, 0x2b, 0xd3, 0xf9, 0xfb, 0xf2, 0xf2, 0xb5, 0xed, 0xfb, 0xbe, 0x5d, 0xde, 0xb6,
    0xeb, 0xc7, 0xb1, 0xdd, 0x7e, 0x5f, 0x4f, 0xd7, 0x63, 0xfb, 0xfc, 0x39, 0xbd, 0x1f, 0x0f, 0xe7,
    0x3f, 0x0d, 0x6a, 0x52, 0x8b, 0xda, 0xd4, 0xa1, 0x2e, 0xea, 0x23, 0xf5, 0x89, 0xfa, 0x2c, 0x0d,
    0x5e, 0x05, 0xaf, 0x82, 0x57, 0xc1, 0xab, 0xe0, 0x55, 0xf0, 0x2a, 0x78, 0x15, 0xbc, 0x0a, 0x5e,
    0x05, 0xaf, 0x92, 0x57, 0xc9, 0xab, 0xe4, 0x55, 0xf2, 0x2a, 0x79, 0x95, 0xbc, 0x4a, 0x5e, 0x25,
    0xaf, 0x92, 0x57, 0xc9, 0xab, 0xe2, 0x55, 0xf1, 0xaa, 0x78, 0x55, 0xbc, 0x2a, 0x5e, 0x15, 0xaf,
    0x8a, 0x57, 0xc5, 0xab, 0xe2, 0x55, 0xf1, 0xaa, 0x79, 0xd5, 0xbc, 0x6a, 0x5e, 0x35, 0xaf, 0x9a,
    0x57, 0xcd, 0xab, 0xe6, 0x55, 0xf3, 0xaa, 0x79, 0xd5, 0xbc, 0x1a, 0x5e, 0x0d, 0xaf, 0x86, 0x57,
    0xc3, 0xab, 0xe1, 0xd5, 0xf0, 0x6a, 0x78, 0x35, 0xbc, 0x1a, 0x5e, 0x0d, 0xaf, 0x16, 0xaf, 0x16,
    0xaf, 0x16, 0xaf, 0xd6, 0xff, 0x57, 0x77, 0x50, 0x4b, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x00,
    0x00, 0x08, 0x00, 0x82, 0x1a, 0x9b, 0x5d, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0xfd,
    0x41, 0x00, 0x00, 0x00, 0x00, 0x66, 0x6f, 0x6c, 0x64, 0x65, 0x72, 0x2f, 0x50, 0x4b, 0x01, 0x02,
    0x14, 0x03, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x82, 0x1a, 0x9b, 0x5d, 0x9c, 0xe7, 0xc5, 0x6f,
    0xb1, 0x00, 0x00, 0x00, 0x80, 0x07, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x27, 0x00, 0x00, 0x00, 0x66, 0x6f, 0x6c, 0x64, 0x65, 0x72,
    0x2f, 0x75, 0x70, 0x64, 0x61, 0x74, 0x65, 0x2e, 0x62, 0x69, 0x6e, 0x50, 0x4b, 0x05, 0x06, 0x00,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x74, 0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00,
    0x00,
};
constexpr UINTN UPDATE_LINES = 64;
constexpr UINTN UPDATE_LINE_LENGTH = 30;

VOID CheckZip() {
  VOID *Data = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = setup_gui::ExtractZipEntry(UPDATE_ZIP, sizeof(UPDATE_ZIP), &Data, &Size);
  Check(Status == EFI_SUCCESS && Data != nullptr, "deflated entry extracted");
  if (Data == nullptr) {
    return;
  }
  Check(Size == UPDATE_LINES * UPDATE_LINE_LENGTH, "entry size");
  const CHAR8 *Text = (const CHAR8 *)Data;
  bool Same = Size == UPDATE_LINES * UPDATE_LINE_LENGTH;
  for (UINTN Line = 0; Same && Line < UPDATE_LINES; Line++) {
    const CHAR8 *Row = Text + Line * UPDATE_LINE_LENGTH;
    Same = CompareMem(Row, "block ", 6) == 0 && Row[6] == (CHAR8)('0' + Line / 100) &&
           Row[7] == (CHAR8)('0' + Line / 10 % 10) && Row[8] == (CHAR8)('0' + Line % 10) &&
           CompareMem(Row + 9, " of the update image\n", 21) == 0;
  }
  Check(Same, "entry contents");
  FreePool(Data);

  // A cut archive has no end record: refused, nothing allocated.
  Data = nullptr;
  Status = setup_gui::ExtractZipEntry(UPDATE_ZIP, sizeof(UPDATE_ZIP) / 2, &Data, &Size);
  Check(Status == EFI_VOLUME_CORRUPTED && Data == nullptr, "cut archive refused");
}

// "HELLO WORLD" fits a version-1 code: 21 x 21 modules, two pixels each, with the three
// finder patterns and the timing rows in place.
VOID CheckQr() {
  GUI_IMAGE Image = {};
  EFI_STATUS Status = setup_gui::MakeQrImage("HELLO WORLD", &Image);
  Check(Status == EFI_SUCCESS, "QR code made");
  if (EFI_ERROR(Status)) {
    return;
  }
  constexpr INT32 N = 21;
  Check(Image.Width == N * setup_gui::GUI_QR_MODULE_PIXELS && Image.Height == Image.Width,
        "QR code size");
  auto Dark = [&](INT32 X, INT32 Y) {
    return Image.Pixels[(UINTN)(Y * setup_gui::GUI_QR_MODULE_PIXELS) * (UINTN)Image.Width +
                        (UINTN)(X * setup_gui::GUI_QR_MODULE_PIXELS)] == 0xFF000000;
  };
  bool Finders = true;
  const INT32 Corners[3][2] = {{0, 0}, {N - 7, 0}, {0, N - 7}};
  for (const auto &Corner : Corners) {
    for (INT32 y = 0; y < 7; y++) {
      for (INT32 x = 0; x < 7; x++) {
        INT32 Ring = x < y ? x : y;
        Ring = Ring < 6 - x ? Ring : 6 - x;
        Ring = Ring < 6 - y ? Ring : 6 - y;
        Finders = Finders && Dark(Corner[0] + x, Corner[1] + y) == (Ring != 1);
      }
    }
  }
  Check(Finders, "QR finder patterns");
  bool Timing = true;
  for (INT32 i = 8; i < N - 8; i++) {
    Timing = Timing && Dark(i, 6) == (i % 2 == 0) && Dark(6, i) == (i % 2 == 0);
  }
  Check(Timing, "QR timing patterns");
  setup_gui::FreeImagePixels(&Image);
}

// The blend path this processor's feature report chooses (printed: OVMF may leave the AVX
// state off, and then a narrower path runs), against the per-pixel rule on a row that mixes
// opaque, clear and partly covered pixels and ends in a partial group.
VOID CheckBlend() {
  const setup_gui::GUI_BLEND_PATH Path = setup_gui::SelectBlendPath();
  DEBUG((DEBUG_INFO, "setup libraries check: blend path %a\n", setup_gui::BlendPathName(Path)));
  constexpr INT32 N = 67;
  constexpr UINT32 ALPHAS[] = {0xFF, 0x00, 0x80, 0xFF, 0x01, 0xFE, 0x00};
  GUI_COLOUR Source[N], Target[N], Want[N];
  for (INT32 i = 0; i < N; i++) {
    const UINT32 A = ALPHAS[(i / 3) % 7];
    Source[i] = A << 24 | ((UINT32)i * 0x00030507u & 0x00FFFFFFu);
    Target[i] = 0x40000000u | ((UINT32)i * 0x000B0D11u & 0x00FFFFFFu);
    Want[i] = A == 0xFF ? Source[i] : A == 0 ? Target[i] : setup_gui::BlendPixel(Target[i], Source[i], A);
  }
  GUI_IMAGE From = {N, 1, Source, 0, 0, 0, 0}, To = {N, 1, Target, 0, 0, 0, 0};
  Check(setup_gui::Blit(&To, &From, 0, 0, 0, 0, N, 1, GUI_ROP_BLEND, NULL) == EFI_SUCCESS,
        "blend blit");
  Check(CompareMem(Target, Want, sizeof(Want)) == 0, "blend on the chosen path");
}

struct OWN_TEXT {
  UINT32 Id;
  const CHAR16 *Want;
  bool Matches;
};

VOID MatchText(VOID *Context, UINT32 Id, const UINT8 *Text, UINTN Chars) {
  OWN_TEXT *Own = (OWN_TEXT *)Context;
  if (Id != Own->Id) {
    return;
  }
  UINTN Length = 0;
  while (Own->Want[Length] != 0) {
    Length++;
  }
  Own->Matches = Chars == Length && CompareMem(Text, Own->Want, Chars * sizeof(CHAR16)) == 0;
}

// The package list on the image handle, read with the string walk the setup program uses.
VOID CheckOwnStrings(EFI_HANDLE ImageHandle) {
  VOID *List = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid, &List);
  DEBUG((DEBUG_INFO, "setup libraries check: HII package list on the image handle %r\n", Status));
  Check(!EFI_ERROR(Status) && List != NULL, "HII package list protocol on the image handle");
  if (EFI_ERROR(Status) || List == NULL) {
    return;
  }
  const UINTN Size = ReadUnaligned32((const UINT8 *)List + 16);
  OWN_TEXT German = {0x10, u"Ja", false};
  Check(setup_gui::WalkStringPackage(List, Size, "de-DE", MatchText, &German) == EFI_SUCCESS && German.Matches,
        "own string 0x10 of de-DE is Ja");
  OWN_TEXT English = {0x41, u"Boot Sequence", false};
  Check(setup_gui::WalkStringPackage(List, Size, "en-US", MatchText, &English) == EFI_SUCCESS && English.Matches,
        "own string 0x41 of en-US is Boot Sequence");
}

}  // namespace
}  // namespace setup_gui_efi_check

EFI_STATUS EFIAPI SetupLibrariesCheckEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  using namespace setup_gui_efi_check;
  mFailures = 0;
  CheckZip();
  CheckQr();
  CheckBlend();
  CheckOwnStrings(ImageHandle);
  DEBUG((DEBUG_INFO, "setup libraries check: %d failures\n", (UINT32)mFailures));
  return mFailures == 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}
