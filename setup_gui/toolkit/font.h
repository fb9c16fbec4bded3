// The two font systems: TrueType faces (primary and fallback, from the firmware volume) or,
// when they cannot be loaded, bitmap glyph sets from an image record file, scaled to every
// size from 1 to 96 pixels on first use.
#pragma once

#include "setup_gui/gui_types.h"
#include "toolkit/image_record_file.h"
#include "toolkit/truetype.h"

namespace setup_gui {

inline constexpr INT32 GUI_FONT_SIZE_MAX = 96;
inline constexpr UINT32 GUI_TTF_COVERAGE_BYTES = 256 * 1024;
inline constexpr UINT32 GUI_PER_SIZE_TABLE_BYTES = 32 + GUI_GLYPH_SET_MAX_GLYPHS * 8;

// Font files of the firmware volume.
inline constexpr EFI_GUID gGuiPrimaryFontFileGuid = {
    0xB2531C2C, 0x0A9E, 0x4DAB, {0x97, 0x04, 0x76, 0x57, 0x1D, 0x50, 0xC5, 0x7A}};
inline constexpr EFI_GUID gGuiFallbackFontFileGuid = {
    0x6EE97A9C, 0xAECD, 0x42B0, {0x94, 0x9B, 0x66, 0x08, 0x77, 0x9C, 0xE6, 0x2A}};
inline constexpr EFI_GUID gGuiThemeGlyphSetFileGuid = {
    0x8CD9CBB3, 0x21C5, 0x4D23, {0xA1, 0x84, 0x97, 0x50, 0x44, 0xDF, 0x5D, 0xCF}};
inline constexpr EFI_GUID gGuiGlyphSetFileGuid = {
    0x8A0A450A, 0xBEE9, 0x42C1, {0x95, 0x49, 0x2B, 0xB8, 0x29, 0x6A, 0xB3, 0xC3}};

extern GUI_TTF_FACE &gPrimaryFace;
extern GUI_TTF_FACE &gFallbackFace;
extern UINT8 *&gGlyphCoverage;          // GUI_TTF_COVERAGE_BYTES, one rendered glyph
extern VOID **&gPerSizeGlyphTables;     // 97 entries (1..96), bitmap system
extern const UINT8 *&gBaseGlyphSet;     // the size-24 glyph set
extern const UINT8 *&gLargeGlyphSet;    // a glyph set of another size, or NULL
extern INT32 &gListTextOffsetY;

// TRUE while the TrueType faces serve text.
BOOLEAN TrueTypeActive();

// Loads the faces, else the glyph sets. EFI_SUCCESS; EFI_OUT_OF_RESOURCES; EFI_NOT_FOUND
// when neither system could be set up.
EFI_STATUS LoadFontSystem();
// The bitmap system over the glyph sets of the loaded image record file (any slot).
// EFI_SUCCESS; EFI_OUT_OF_RESOURCES; EFI_NOT_FOUND without a size-24 set.
EFI_STATUS SetUpBitmapFonts();
// Releases everything LoadFontSystem made (nothing when nothing is loaded).
VOID UnloadFontSystem();

// Font for Size in Colour: size <= 0 becomes ScaleY(24), above 96 becomes 96.
// EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL Font.
EFI_STATUS EFIAPI SelectFont(UINT32 Reserved, INT32 Size, GUI_COLOUR Colour, GUI_FONT *Font);

// Bitmap glyph of Ch for a per-size table: its advance, and its coverage (Size x Size,
// row stride Size) or NULL when there is none.
INT32 GetBitmapGlyph(VOID *Table, CHAR16 Ch, const UINT8 **Coverage);
// The per-size table's cell size (0 for NULL).
INT32 BitmapTableSize(const VOID *Table);

}  // namespace setup_gui
