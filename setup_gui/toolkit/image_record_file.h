// Image record files (glyph sets and JPEG, PNG or grouped images in a firmware-volume raw
// section) and the decoding of HII JPEG and PNG blocks. Both are outside input: record
// lengths, indices, nesting and decoded sizes are checked.
#pragma once

#include "setup_gui/gui_types.h"

namespace setup_gui {

inline constexpr UINT16 GUI_IMAGE_RECORD_TAG = 6500;
inline constexpr UINT8 GUI_IMAGE_SUBRECORD_MARKER = 204;
inline constexpr UINT8 GUI_IMAGE_RECORD_JPEG = 4;
inline constexpr UINT8 GUI_IMAGE_RECORD_GLYPH_SET = 6;
inline constexpr UINT8 GUI_IMAGE_RECORD_PNG = 7;
inline constexpr UINT8 GUI_IMAGE_RECORD_GROUP = 8;
inline constexpr UINT32 GUI_IMAGE_RECORD_SLOTS = 32;
inline constexpr UINT32 GUI_IMAGE_GROUP_SLOTS = 256;
// Groups nest at most this deep; deeper ones stay empty.
inline constexpr UINT32 GUI_IMAGE_GROUP_DEPTH_MAX = 8;
// Glyph sets ("FONT"): a 32-byte header, then GlyphCount records of Size x Size + 4 bytes.
inline constexpr UINT32 GUI_GLYPH_SET_SIGNATURE = 0x544E4F46;
inline constexpr UINT32 GUI_GLYPH_SET_HEADER_SIZE = 32;
inline constexpr UINT32 GUI_GLYPH_SET_MAX_GLYPHS = 4096;
inline constexpr UINT8 GUI_HII_IMAGE_BLOCK_JPEG = 24;
inline constexpr UINT8 GUI_HII_IMAGE_BLOCK_PNG = 25;

// The 8-byte header of a record (Tag) or of a group's sub-record (Marker, Param).
struct GUI_IMAGE_RECORD_HEADER {
  UINT8 TagOrMarker[2];
  UINT8 Index;
  UINT8 Type;
  UINT32 Length;
};
static_assert(sizeof(GUI_IMAGE_RECORD_HEADER) == 8);
static_assert(offsetof(GUI_IMAGE_RECORD_HEADER, Length) == 4);

extern GUI_IMAGE *&gImageRecordTable;  // GUI_IMAGE_RECORD_SLOTS entries, or NULL
extern UINT32 &gGlyphSetCount;
// Bit i set: slot i of the table holds a glyph set (other images may start with its bytes).
extern UINT32 &gImageRecordGlyphSets;
extern BOOLEAN &gTrueTypeFaceLoaded;  // kept by the fonts; glyph sets are not counted then

// Decodes an HII JPEG (24) or PNG (25) block into Image. EFI_SUCCESS; EFI_UNSUPPORTED for
// another type; EFI_INVALID_PARAMETER for NULL; the decoder's error (Image not written).
EFI_STATUS EFIAPI DecodeImage(UINT8 BlockType, UINT32 Size, VOID *Data, GUI_IMAGE *Image);
// The same with the theme plug-ins' block decoder signature.
EFI_STATUS DecodeThemeImageBlock(UINT8 BlockType, UINT32 Size, const UINT8 *Data,
                                 GUI_IMAGE *Out, VOID *Context);
// One record of Header->Length bytes at Data into Out (Mode untouched). EFI_SUCCESS;
// EFI_UNSUPPORTED for another type, a damaged glyph set or a group nested too deep; the
// decoder's error or EFI_OUT_OF_RESOURCES (Out unchanged).
EFI_STATUS DecodeImageRecord(const GUI_IMAGE_RECORD_HEADER *Header, const UINT8 *Data,
                             GUI_IMAGE *Out);
// Frees an image made by DecodeImageRecord (a group with its entries) and zeroes it.
VOID FreeDecodedImage(GUI_IMAGE *Image);
// Replaces the record table by a new one holding the records of the file. EFI_SUCCESS;
// EFI_INVALID_PARAMETER for NULL data; EFI_OUT_OF_RESOURCES (the old table is gone).
EFI_STATUS LoadImageRecordFile(const VOID *Data, UINT64 Size);
// The record file in FileName's raw section. The read error or LoadImageRecordFile's status.
EFI_STATUS LoadImageRecordFileFromFv(const EFI_GUID *FileName);
// Frees the record table and its images.
VOID FreeImageRecordTable();

}  // namespace setup_gui
