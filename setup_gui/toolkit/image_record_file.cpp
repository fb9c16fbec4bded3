// Outside input: the record file of a firmware-volume raw section and the HII JPEG and PNG
// blocks. A record must carry its tag or marker and fit the bytes left (else the walk
// ends); indices are 8-bit, into 32 record or 256 group slots; groups nest at most
// GUI_IMAGE_GROUP_DEPTH_MAX deep; a glyph set needs only the first 20 bytes of its header
// (the decoded copy is zero-filled to the whole 32).
#include "toolkit/image_record_file.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "toolkit/jpeg_decoder.h"
#include "toolkit/png_codec.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_fv.h"
#include "toolkit/utility_memory.h"

namespace setup_gui {

GUI_IMAGE *&gImageRecordTable = gToolkitState.ImageRecordTable;
UINT32 &gGlyphSetCount = gToolkitState.GlyphSetCount;
UINT32 &gImageRecordGlyphSets = gToolkitState.ImageRecordGlyphSets;
BOOLEAN &gTrueTypeFaceLoaded = gToolkitState.TrueTypeFaceLoaded;

namespace {

constexpr UINT32 GLYPH_SET_HEADER_BYTES = 20;
static_assert(GUI_IMAGE_RECORD_SLOTS <= 32, "one bit of gImageRecordGlyphSets per slot");

// Reads single bytes, so P need not be aligned. The record tag 6500 (0x1964) is stored as 0x64,
// 0x19.
UINT16 Le16(const UINT8 *P) { return (UINT16)(P[0] | (P[1] << 8)); }

// Copied out because a header can start at an odd offset. The caller must have checked that 8
// bytes are left.
GUI_IMAGE_RECORD_HEADER ReadHeader(const UINT8 *P) {
  GUI_IMAGE_RECORD_HEADER H;
  CopyMem(&H, P, sizeof(H));
  return H;
}

// Out takes over the Pixels buffer; its Mode is left alone. Width 0 is reserved for groups, whose
// Pixels is a table of images.
VOID SetDecoded(GUI_IMAGE *Out, INT32 Width, INT32 Height, VOID *Pixels, UINT32 RowSplits) {
  Out->Width = Width;
  Out->Height = Height;
  Out->Pixels = (GUI_COLOUR *)Pixels;
  Out->ColumnSplits = 0;
  Out->RowSplits = RowSplits;
}

EFI_STATUS DecodeJpegRecord(const UINT8 *Data, UINT32 Length, GUI_IMAGE *Out) {
  VOID *Pixels = NULL;
  UINT32 Bytes = 0, Height = 0, Width = 0, Stride = 0;
  EFI_STATUS Status = DecodeJpeg(Data, Length, &Pixels, &Bytes, &Height, &Width, &Stride);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "ImageRecord: JPEG record of %d bytes not decoded: %r\n", Length, Status));
    FreeAndClear(&Pixels);
    return Status;
  }
  GUI_COLOUR *P = (GUI_COLOUR *)Pixels;
  // Closes the gaps when decoded rows are longer than the image: with Width 3 and Stride 4, row 1
  // moves from pixel 4 to 3 and row 2 from 8 to 6. Going upwards moves each row before its place
  // is overwritten.
  for (UINT32 r = 1; Stride != Width && r < Height; r++) {
    CopyMem(P + (UINTN)r * Width, P + (UINTN)r * Stride, (UINTN)Width * sizeof(GUI_COLOUR));
  }
  // JPEG carries no alpha, so every pixel is made opaque.
  for (UINTN i = 0; i < (UINTN)Width * Height; i++) {
    P[i] |= 0xFF000000u;
  }
  SetDecoded(Out, (INT32)Width, (INT32)Height, Pixels, 0);
  return EFI_SUCCESS;
}

EFI_STATUS DecodePngRecord(const UINT8 *Data, UINT32 Length, GUI_IMAGE *Out) {
  VOID *Pixels = NULL;
  UINT32 Width = 0, Height = 0;
  EFI_STATUS Status = DecodePng(&Pixels, &Width, &Height, (VOID *)Data, Length);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "ImageRecord: PNG record of %d bytes not decoded: %r\n", Length, Status));
    FreeAndClear(&Pixels);
    return Status;
  }
  // The codec's sizes must describe a buffer an image can own.
  if (Pixels == NULL || Width == 0 || Height == 0 || Width > 0x7FFFFFFF || Height > 0x7FFFFFFF ||
      (UINT64)Width * Height * 4 > 0xFFFFFFFFull) {
    // Width 0 would make FreeDecodedImage read the pixels as a group table, and the sizes must fit
    // INT32. A 32768 x 32768 image needs 4294967296 bytes, one more than the limit.
    DEBUG((DEBUG_ERROR, "ImageRecord: PNG record sizes %d x %d refused\n", Width, Height));
    FreeAndClear(&Pixels);
    return EFI_UNSUPPORTED;
  }
  SetDecoded(Out, (INT32)Width, (INT32)Height, Pixels, 0);
  return EFI_SUCCESS;
}

EFI_STATUS DecodeGlyphSet(const UINT8 *Data, UINT32 Length, GUI_IMAGE *Out) {
  if (Length < GLYPH_SET_HEADER_BYTES) {
    DEBUG((DEBUG_ERROR, "ImageRecord: glyph set of %d bytes has no header\n", Length));
    return EFI_UNSUPPORTED;
  }
  UINT16 GlyphSize = Le16(Data + 4);
  if (GlyphSize == 0) {
    DEBUG((DEBUG_ERROR, "ImageRecord: glyph set with glyph size 0\n"));
    return EFI_UNSUPPORTED;  // width 0 would read as a group
  }
  // The copy always holds the whole 32-byte header (a short set's missing bytes read as 0):
  // the font code copies the base set's header whole into every per-size table.
  UINT8 *Copy = NULL;
  UINT32 CopyBytes = Length > GUI_GLYPH_SET_HEADER_SIZE ? Length : GUI_GLYPH_SET_HEADER_SIZE;
  EFI_STATUS Status = AllocateZeroed((VOID **)&Copy, CopyBytes);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "ImageRecord: no memory for a glyph set of %d bytes: %r\n", Length, Status));
    return Status;
  }
  CopyMem(Copy, Data, Length);
  // Both sizes are written again from the glyph size at offset 4, whatever the file says: size 16
  // gives 16 * 16 + 4 = 260, stored as 4 and 1. Even size 65535 keeps Record within UINT32.
  UINT32 Record = (UINT32)GlyphSize * GlyphSize + 4;
  Copy[18] = (UINT8)GlyphSize;
  Copy[19] = (UINT8)(GlyphSize >> 8);
  Copy[16] = (UINT8)Record;
  Copy[17] = (UINT8)(Record >> 8);
  // The glyph count is outside input: keep it to the records the set holds (at most 4096).
  UINT64 Held = Length >= GUI_GLYPH_SET_HEADER_SIZE ? (Length - GUI_GLYPH_SET_HEADER_SIZE) / Record : 0;
  // A set of 1072 bytes with glyph size 16 holds (1072 - 32) / 260 = 4 records, so a claimed count
  // of 100 is stored as 4. A set shorter than the full header holds none.
  UINT64 Count = Le16(Data + 14);
  Count = Count < Held ? Count : Held;
  Count = Count < GUI_GLYPH_SET_MAX_GLYPHS ? Count : GUI_GLYPH_SET_MAX_GLYPHS;
  Copy[14] = (UINT8)Count;
  Copy[15] = (UINT8)(Count >> 8);
  SetDecoded(Out, GlyphSize, GlyphSize, Copy, 0);
  return EFI_SUCCESS;
}

EFI_STATUS DecodeRecord(const GUI_IMAGE_RECORD_HEADER *Header, const UINT8 *Data, GUI_IMAGE *Out,
                        UINT32 Depth);

EFI_STATUS DecodeGroup(const UINT8 *Data, UINT32 Length, GUI_IMAGE *Out, UINT32 Depth) {
  // Records of the file have depth 0, so groups at depths 0 to 7 are decoded and one at 8 is
  // refused. This bounds the recursion here and in FreeDecodedImage.
  if (Depth >= GUI_IMAGE_GROUP_DEPTH_MAX) {
    DEBUG((DEBUG_ERROR, "ImageRecord: group nested deeper than %d\n", (UINT32)GUI_IMAGE_GROUP_DEPTH_MAX));
    return EFI_UNSUPPORTED;
  }
  GUI_IMAGE *Table = NULL;
  EFI_STATUS Status = AllocateZeroed((VOID **)&Table, GUI_IMAGE_GROUP_SLOTS * sizeof(GUI_IMAGE));
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "ImageRecord: no memory for a group table: %r\n", Status));
    return Status;
  }
  INT32 Height = 0;
  // Pos is 64-bit, so adding 32-bit lengths cannot wrap, and each pass advances by at least the 8
  // header bytes. A sub-record of 5 bytes at 0 puts the next header at 13.
  for (UINT64 Pos = 0; Pos + sizeof(GUI_IMAGE_RECORD_HEADER) <= Length;) {
    GUI_IMAGE_RECORD_HEADER Sub = ReadHeader(Data + Pos);
    UINT64 Body = Pos + sizeof(Sub);
    if (Sub.TagOrMarker[0] != GUI_IMAGE_SUBRECORD_MARKER || Body + Sub.Length > Length) {
      DEBUG((DEBUG_ERROR, "ImageRecord: group walk ended at a bad sub-record (offset %lx)\n", Pos));
      break;
    }
    GUI_IMAGE Decoded = {};
    // A sub-record that cannot be decoded leaves its slot as it was, and the walk goes on. Index
    // is 8-bit and the table has 256 slots, so it needs no range check.
    if (!EFI_ERROR(DecodeRecord(&Sub, Data + Body, &Decoded, Depth + 1))) {
      GUI_IMAGE *Entry = &Table[Sub.Index];
      FreeDecodedImage(Entry);  // an index given twice keeps the later image
      *Entry = Decoded;
      // Set after the copy, which would otherwise overwrite the marker's second byte with the
      // decoder's 0.
      Entry->RowSplits = Sub.TagOrMarker[1];
      Height = Decoded.Height > Height ? Decoded.Height : Height;
    }
    Pos = Body + Sub.Length;
  }
  // Success is returned even if the walk broke off early or found nothing; entries decoded so far
  // are kept. Width 0 marks the group, and Height is that of the tallest image decoded.
  SetDecoded(Out, 0, Height, Table, 0);
  return EFI_SUCCESS;
}

// Callers must have checked that Header->Length bytes are present at Data.
EFI_STATUS DecodeRecord(const GUI_IMAGE_RECORD_HEADER *Header, const UINT8 *Data, GUI_IMAGE *Out,
                        UINT32 Depth) {
  switch (Header->Type) {
    case GUI_IMAGE_RECORD_JPEG: return DecodeJpegRecord(Data, Header->Length, Out);
    case GUI_IMAGE_RECORD_GLYPH_SET: return DecodeGlyphSet(Data, Header->Length, Out);
    case GUI_IMAGE_RECORD_PNG: return DecodePngRecord(Data, Header->Length, Out);
    case GUI_IMAGE_RECORD_GROUP: return DecodeGroup(Data, Header->Length, Out, Depth);
    default:
      DEBUG((DEBUG_ERROR, "ImageRecord: record type %x unknown\n", (UINT32)Header->Type));
      return EFI_UNSUPPORTED;
  }
}

}  // namespace

VOID FreeDecodedImage(GUI_IMAGE *Image) {
  if (Image == NULL) {
    return;
  }
  // A group's entries are released before the table that holds them, since their pointers are
  // stored in it.
  if (Image->Width == 0 && Image->Pixels != NULL) {
    GUI_IMAGE *Table = (GUI_IMAGE *)Image->Pixels;
    for (UINT32 i = 0; i < GUI_IMAGE_GROUP_SLOTS; i++) {
      FreeDecodedImage(&Table[i]);
    }
  }
  FreeAndClear((VOID **)&Image->Pixels);
  ZeroMem(Image, sizeof(*Image));
}

EFI_STATUS DecodeImageRecord(const GUI_IMAGE_RECORD_HEADER *Header, const UINT8 *Data,
                             GUI_IMAGE *Out) {
  if (Header == NULL || Out == NULL || (Data == NULL && Header->Length != 0)) {
    DEBUG((DEBUG_ERROR, "ImageRecord: DecodeImageRecord without a record or an output\n"));
    return EFI_INVALID_PARAMETER;
  }
  // Decoding into a local keeps Out unchanged on failure, and copying single fields preserves its
  // Mode. An earlier Out->Pixels is overwritten without being freed, so a caller that owns it must
  // release it first.
  GUI_IMAGE Decoded = {};
  EFI_STATUS Status = DecodeRecord(Header, Data, &Decoded, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Out->Width = Decoded.Width;
  Out->Height = Decoded.Height;
  Out->Pixels = Decoded.Pixels;
  Out->ColumnSplits = Decoded.ColumnSplits;
  Out->RowSplits = Decoded.RowSplits;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DecodeImage(UINT8 BlockType, UINT32 Size, VOID *Data, GUI_IMAGE *Image) {
  if (BlockType != GUI_HII_IMAGE_BLOCK_JPEG && BlockType != GUI_HII_IMAGE_BLOCK_PNG) {
    DEBUG((DEBUG_ERROR, "ImageRecord: image block type %x is neither JPEG nor PNG\n", (UINT32)BlockType));
    return EFI_UNSUPPORTED;
  }
  if (Data == NULL || Image == NULL) {
    DEBUG((DEBUG_ERROR, "ImageRecord: DecodeImage without data or an output\n"));
    return EFI_INVALID_PARAMETER;
  }
  // A made-up header lets blocks and file records share one decoder: block type 24 becomes record
  // type 4, and 25 becomes 7. Tag and index stay 0 because DecodeRecord does not read them.
  GUI_IMAGE_RECORD_HEADER Header = {};
  Header.Type = BlockType == GUI_HII_IMAGE_BLOCK_JPEG ? GUI_IMAGE_RECORD_JPEG : GUI_IMAGE_RECORD_PNG;
  Header.Length = Size;
  return DecodeImageRecord(&Header, (const UINT8 *)Data, Image);
}

EFI_STATUS DecodeThemeImageBlock(UINT8 BlockType, UINT32 Size, const UINT8 *Data,
                                 GUI_IMAGE *Out, VOID *Context) {
  return DecodeImage(BlockType, Size, (VOID *)Data, Out);
}

VOID FreeImageRecordTable() {
  // Cleared before the table is tested, so that no bit outlives its slot.
  gImageRecordGlyphSets = 0;
  if (gImageRecordTable == NULL) {
    return;
  }
  for (UINT32 i = 0; i < GUI_IMAGE_RECORD_SLOTS; i++) {
    FreeDecodedImage(&gImageRecordTable[i]);
  }
  FreeAndClear((VOID **)&gImageRecordTable);
}

EFI_STATUS LoadImageRecordFile(const VOID *Data, UINT64 Size) {
  if (Data == NULL) {
    DEBUG((DEBUG_ERROR, "ImageRecord: no record file to load\n"));
    return EFI_INVALID_PARAMETER;
  }
  // A second load would otherwise leak the first table's images.
  FreeImageRecordTable();
  EFI_STATUS Status = AllocateZeroed((VOID **)&gImageRecordTable,
                                     GUI_IMAGE_RECORD_SLOTS * sizeof(GUI_IMAGE));
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "ImageRecord: no memory for the record table: %r\n", Status));
    return Status;
  }
  const UINT8 *File = (const UINT8 *)Data;
  for (UINT64 Pos = 0; Pos + sizeof(GUI_IMAGE_RECORD_HEADER) <= Size;) {
    GUI_IMAGE_RECORD_HEADER Header = ReadHeader(File + Pos);
    UINT64 Body = Pos + sizeof(Header);
    // A bad tag or overlong record ends the walk, as the next header cannot be located. Records
    // read so far stay loaded and EFI_SUCCESS is returned.
    if (Le16(Header.TagOrMarker) != GUI_IMAGE_RECORD_TAG || Body + Header.Length > Size) {
      DEBUG((DEBUG_ERROR, "ImageRecord: record walk ended at a bad record (offset %lx of %lx)\n", Pos, Size));
      break;
    }
    // Counted from the header alone, before the index test and the decoding; this step stops at 2.
    if (Header.Type == GUI_IMAGE_RECORD_GLYPH_SET && !gTrueTypeFaceLoaded && gGlyphSetCount < 2) {
      gGlyphSetCount++;
    }
    // Index can reach 255 but the table has 32 slots; a record beyond them is skipped and the walk
    // continues. The test also keeps the shift below within 32 bits.
    if (Header.Index < GUI_IMAGE_RECORD_SLOTS) {
      GUI_IMAGE Decoded = {};
      if (!EFI_ERROR(DecodeRecord(&Header, File + Body, &Decoded, 0))) {
        FreeDecodedImage(&gImageRecordTable[Header.Index]);
        gImageRecordTable[Header.Index] = Decoded;
        UINT32 Bit = 1u << Header.Index;
        // The bit follows the slot's latest image: a PNG that replaces a glyph set in slot 5
        // clears 0x20.
        gImageRecordGlyphSets = Header.Type == GUI_IMAGE_RECORD_GLYPH_SET ? gImageRecordGlyphSets | Bit
                                                                          : gImageRecordGlyphSets & ~Bit;
      }
    }
    Pos = Body + Header.Length;
  }
  return EFI_SUCCESS;
}

EFI_STATUS LoadImageRecordFileFromFv(const EFI_GUID *FileName) {
  VOID *Buffer = NULL;
  UINTN Size = 0;
  EFI_STATUS Status = ReadFvRawSection(FileName, &Buffer, &Size);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "ImageRecord: record file %g not read: %r\n", FileName, Status));
    return Status;
  }
  Status = LoadImageRecordFile(Buffer, Size);
  // The buffer can be freed because the table does not point into it: glyph sets were copied, and
  // images were decoded into buffers of their own.
  FreePool(Buffer);
  return Status;
}

}  // namespace setup_gui
