// Outside input: the glyph sets of the image record file (bounded when it is loaded: at
// most GUI_GLYPH_SET_MAX_GLYPHS records that fit the set) and TrueType faces (truetype.cpp).
// Sizes asked for are clamped to 1-GUI_FONT_SIZE_MAX and masters to 96 x 96.
#include "toolkit/font.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_fv.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_scale.h"

namespace setup_gui {

GUI_TTF_FACE &gPrimaryFace = gToolkitState.PrimaryFace;
GUI_TTF_FACE &gFallbackFace = gToolkitState.FallbackFace;
UINT8 *&gGlyphCoverage = gToolkitState.GlyphCoverage;
VOID **&gPerSizeGlyphTables = gToolkitState.PerSizeGlyphTables;
const UINT8 *&gBaseGlyphSet = gToolkitState.BaseGlyphSet;
const UINT8 *&gLargeGlyphSet = gToolkitState.LargeGlyphSet;
INT32 &gListTextOffsetY = gToolkitState.ListTextOffsetY;

namespace {

constexpr INT32 MASTER = 96;
constexpr INT32 BASE_SIZE = 24;

// The faces' files stay until both faces are gone: FreeType reads them in place.
VOID *&mPrimaryFile = gToolkitState.PrimaryFontFile;
VOID *&mFallbackFile = gToolkitState.FallbackFontFile;
UINT8 *&mEnlargeScratch = gToolkitState.EnlargeScratch;  // MASTER x MASTER

UINT16 Le16(const UINT8 *P) { return (UINT16)(P[0] | (P[1] << 8)); }
VOID Put16(UINT8 *P, UINT32 V) {
  P[0] = (UINT8)V;
  P[1] = (UINT8)(V >> 8);
}

struct GLYPH_SET_VIEW {
  UINT16 Size, Count;
  UINT32 Record;
};

GLYPH_SET_VIEW ViewOf(const UINT8 *Set) {
  GLYPH_SET_VIEW V = {Le16(Set + 4), Le16(Set + 14), (UINT32)Le16(Set + 4) * Le16(Set + 4) + 4};
  return V;
}

// Index of Ch among the set's records, -1 when absent.
INT32 FindGlyph(const UINT8 *Set, CHAR16 Ch) {
  if (Set == nullptr) {
    return -1;
  }
  GLYPH_SET_VIEW V = ViewOf(Set);
  for (UINT32 i = 0; i < V.Count; i++) {
    if (Le16(Set + GUI_GLYPH_SET_HEADER_SIZE + i * V.Record) == Ch) {
      return (INT32)i;
    }
  }
  return -1;
}

const UINT8 *RecordOf(const UINT8 *Set, INT32 Index) {
  return Set + GUI_GLYPH_SET_HEADER_SIZE + (UINTN)Index * ViewOf(Set).Record;
}

UINT8 **GlyphSlots(VOID *Table) { return (UINT8 **)((UINT8 *)Table + GUI_GLYPH_SET_HEADER_SIZE); }

// The per-size table of Size, made from the base set's header when missing.
VOID *PerSizeTable(INT32 Size) {
  if (gPerSizeGlyphTables == nullptr || gBaseGlyphSet == nullptr || Size < 1 || Size > MASTER) {
    return nullptr;
  }
  if (gPerSizeGlyphTables[Size] == nullptr) {
    UINT8 *Table = nullptr;
    if (EFI_ERROR(AllocateZeroed((VOID **)&Table, GUI_PER_SIZE_TABLE_BYTES))) {
      DEBUG((DEBUG_ERROR, "Font: no memory for the size-%d glyph table\n", Size));
      return nullptr;
    }
    CopyMem(Table, gBaseGlyphSet, GUI_GLYPH_SET_HEADER_SIZE);
    Put16(Table + 4, (UINT32)Size);
    Put16(Table + 8, Le16(Table + 8) | 1);
    Put16(Table + 16, (UINT32)(Size * Size + 4));
    Put16(Table + 18, (UINT32)Size);
    gPerSizeGlyphTables[Size] = Table;
  }
  return gPerSizeGlyphTables[Size];
}

// Mean of the up to 3 x 3 pixels of an N x N coverage around (Row, Column).
UINT32 Mean3x3(const UINT8 *Pixels, INT32 N, INT32 Row, INT32 Column) {
  UINT32 Sum = 0, Count = 0;
  for (INT32 R = Row - 1; R <= Row + 1; R++) {
    for (INT32 C = Column - 1; C <= Column + 1; C++) {
      if (R >= 0 && R < N && C >= 0 && C < N) {
        Sum += Pixels[R * N + C];
        Count++;
      }
    }
  }
  return Sum / Count;
}

// A 96 x 96 master of an N x N source: pixels repeated into blocks, then smoothed.
UINT8 *MakeMaster(const UINT8 *Source, INT32 N) {
  UINT8 *Master = nullptr;
  if (N < 1 || N > MASTER || EFI_ERROR(AllocateZeroed((VOID **)&Master, MASTER * MASTER))) {
    DEBUG((DEBUG_ERROR, "Font: no master for a glyph of size %d\n", N));
    return nullptr;
  }
  ZeroMem(mEnlargeScratch, MASTER * MASTER);
  INT32 Block = MASTER / N;
  for (INT32 R = 0; R < Block * N; R++) {
    for (INT32 C = 0; C < Block * N; C++) {
      mEnlargeScratch[R * MASTER + C] = Source[(R / Block) * N + C / Block];
    }
  }
  for (INT32 R = 0; R < MASTER; R++) {
    for (INT32 C = 0; C < MASTER; C++) {
      Master[R * MASTER + C] = (UINT8)Mean3x3(mEnlargeScratch, MASTER, R, C);
    }
  }
  return Master;
}

// The glyph of size S from a master: S rows by ((S + 1) x 3) / 4 columns, row stride S.
UINT8 *MakeGlyph(const UINT8 *Master, INT32 S) {
  UINT8 *Glyph = nullptr;
  if (EFI_ERROR(AllocateZeroed((VOID **)&Glyph, (UINT32)(S * S)))) {
    DEBUG((DEBUG_ERROR, "Font: no memory for a glyph of size %d\n", S));
    return nullptr;
  }
  INT32 W = ((S + 1) * 3) / 4;
  for (INT32 R = 0; R < S; R++) {
    for (INT32 C = 0; C < W && C < S; C++) {
      UINT32 V = Mean3x3(Master, MASTER, R * MASTER / S, C * MASTER / W) * 128 / 112;
      Glyph[R * S + C] = (UINT8)(V > 255 ? 255 : V);
    }
  }
  return Glyph;
}

VOID FreePerSizeTables() {
  if (gPerSizeGlyphTables == nullptr) {
    return;
  }
  for (INT32 Size = 1; Size <= MASTER; Size++) {
    UINT8 *Table = (UINT8 *)gPerSizeGlyphTables[Size];
    if (Table != nullptr) {
      UINT8 **Slots = GlyphSlots(Table);
      for (UINT32 i = 0; i < GUI_GLYPH_SET_MAX_GLYPHS; i++) {
        FreeAndClear((VOID **)&Slots[i]);
      }
      FreeAndClear((VOID **)&gPerSizeGlyphTables[Size]);
    }
  }
  FreeAndClear((VOID **)&gPerSizeGlyphTables);
}

VOID FreeTrueTypeFaces() {
  // Faces first: they read their files in place.
  TtfFree(&gPrimaryFace);
  TtfFree(&gFallbackFace);
  FreeAndClear(&mPrimaryFile);
  FreeAndClear(&mFallbackFile);
  FreeAndClear((VOID **)&gGlyphCoverage);
  gTrueTypeFaceLoaded = FALSE;
}

EFI_STATUS LoadFace(const EFI_GUID *File, VOID **Buffer, GUI_TTF_FACE *Face) {
  UINTN Size = 0;
  EFI_STATUS Status = ReadFvRawSection(File, Buffer, &Size);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Font: face file %g not read: %r\n", File, Status));
    return Status;
  }
  Status = TtfLoad(*Buffer, Size, Face);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Font: face file %g not loaded: %r\n", File, Status));
  }
  return Status;
}

EFI_STATUS LoadTrueTypeFaces() {
  EFI_STATUS Status = AllocateZeroed((VOID **)&gGlyphCoverage, GUI_TTF_COVERAGE_BYTES);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Font: no memory for the glyph coverage: %r\n", Status));
  } else {
    Status = LoadFace(&gGuiPrimaryFontFileGuid, &mPrimaryFile, &gPrimaryFace);
  }
  if (!EFI_ERROR(Status)) {
    Status = LoadFace(&gGuiFallbackFontFileGuid, &mFallbackFile, &gFallbackFace);
  }
  if (EFI_ERROR(Status)) {
    FreeTrueTypeFaces();
    return Status;
  }
  gListTextOffsetY = 5;
  gTrueTypeFaceLoaded = TRUE;
  return EFI_SUCCESS;
}

// Every glyph-set entry of the record table (any slot): the size-24 one is the base set,
// one of another size the large set; the later entry wins. Only entries decoded from
// glyph-set records count: a PNG's pixels may spell the signature, but its glyph count was
// never held to its bytes.
VOID FindGlyphSets() {
  gBaseGlyphSet = gLargeGlyphSet = nullptr;
  if (gImageRecordTable == nullptr) {
    return;
  }
  for (UINT32 i = 0; i < GUI_IMAGE_RECORD_SLOTS; i++) {
    const GUI_IMAGE &Entry = gImageRecordTable[i];
    const UINT8 *Set = (const UINT8 *)Entry.Pixels;
    if (((gImageRecordGlyphSets >> i) & 1) == 0 || Entry.Width <= 0 || Set == nullptr ||
        Entry.Width != Entry.Height ||
        (UINT32)(Set[0] | Set[1] << 8 | Set[2] << 16 | (UINT32)Set[3] << 24) != GUI_GLYPH_SET_SIGNATURE) {
      continue;
    }
    if (Le16(Set + 4) == BASE_SIZE) {
      gBaseGlyphSet = Set;
    } else if (Le16(Set + 4) <= MASTER) {
      gLargeGlyphSet = Set;
    }
  }
}

EFI_STATUS LoadBitmapFonts() {
  gGlyphSetCount = 0;
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (gThemeFlag21) {
    Status = LoadImageRecordFileFromFv(&gGuiThemeGlyphSetFileGuid);
  }
  if (!gThemeFlag21 || EFI_ERROR(Status)) {
    Status = LoadImageRecordFileFromFv(&gGuiGlyphSetFileGuid);
    gThemeFlag21 = FALSE;
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Font: no glyph-set file: %r\n", Status));
    return Status;
  }
  return SetUpBitmapFonts();
}

}  // namespace

EFI_STATUS SetUpBitmapFonts() {
  FreePerSizeTables();
  FreeAndClear((VOID **)&mEnlargeScratch);
  EFI_STATUS Status = AllocateZeroed((VOID **)&mEnlargeScratch, MASTER * MASTER);
  if (!EFI_ERROR(Status)) {
    Status = AllocateZeroed((VOID **)&gPerSizeGlyphTables, (MASTER + 1) * sizeof(VOID *));
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Font: no memory for the glyph tables: %r\n", Status));
    return Status;
  }
  FindGlyphSets();
  if (gBaseGlyphSet == nullptr) {
    DEBUG((DEBUG_ERROR, "Font: the image records hold no base glyph set\n"));
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;

}

BOOLEAN TrueTypeActive() { return gPrimaryFace.Face != nullptr; }

EFI_STATUS LoadFontSystem() {
  UnloadFontSystem();
  if (!EFI_ERROR(LoadTrueTypeFaces())) {
    return EFI_SUCCESS;
  }
  return LoadBitmapFonts();
}

VOID UnloadFontSystem() {
  FreeTrueTypeFaces();
  FreePerSizeTables();
  FreeAndClear((VOID **)&mEnlargeScratch);
  gBaseGlyphSet = gLargeGlyphSet = nullptr;
  FreeImageRecordTable();
  gGlyphSetCount = 0;
}

EFI_STATUS EFIAPI SelectFont(UINT32 Reserved, INT32 Size, GUI_COLOUR Colour, GUI_FONT *Font) {
  if (Font == nullptr) {
    DEBUG((DEBUG_ERROR, "Font: SelectFont without a font record\n"));

    return EFI_INVALID_PARAMETER;
  }
  ZeroMem(Font, sizeof(*Font));
  if (Size > GUI_FONT_SIZE_MAX) {
    Size = GUI_FONT_SIZE_MAX;
  } else if (Size <= 0) {
    Size = ScaleY(BASE_SIZE);
  }
  if (Size < 1) {
    Size = 1;
  }
  if (!TrueTypeActive()) {
    VOID *Table = PerSizeTable(Size);
    if (Table != nullptr) {
      Font->Face = Le16((const UINT8 *)Table + 6);
      Font->GlyphTable = Table;
    }
  }
  Font->Size = Size;
  Font->Colour = Colour;
  Font->Style = 0;
  return EFI_SUCCESS;
}

INT32 BitmapTableSize(const VOID *Table) { return Table != nullptr ? Le16((const UINT8 *)Table + 4) : 0; }

INT32 GetBitmapGlyph(VOID *Table, CHAR16 Ch, const UINT8 **Coverage) {
  *Coverage = nullptr;
  INT32 Index = FindGlyph(gBaseGlyphSet, Ch);
  INT32 S = BitmapTableSize(Table);
  if (Index < 0 || S < 1 || S > MASTER) {
    return 0;
  }
  INT32 Advance = (INT16)Le16(RecordOf(gBaseGlyphSet, Index) + 2) * S / BASE_SIZE;
  Advance = (Advance * 3 + 3) / 4;
  UINT8 **Slots = GlyphSlots(Table);
  if (Slots[Index] != nullptr) {
    *Coverage = Slots[Index];
    return Advance;
  }
  const UINT8 *Source = RecordOf(gBaseGlyphSet, Index) + 4;
  INT32 SourceSize = BASE_SIZE;
  if (gLargeGlyphSet != nullptr && S >= 32) {
    INT32 Large = FindGlyph(gLargeGlyphSet, Ch);
    if (Large >= 0) {
      if (ViewOf(gLargeGlyphSet).Size == S) {
        *Coverage = RecordOf(gLargeGlyphSet, Large) + 4;
        return Advance;
      }
      Source = RecordOf(gLargeGlyphSet, Large) + 4;
      SourceSize = ViewOf(gLargeGlyphSet).Size;
    }
  }
  VOID *MasterTable = PerSizeTable(MASTER);
  if (MasterTable == nullptr) {
    return Advance;
  }
  UINT8 **MasterSlots = GlyphSlots(MasterTable);
  if (MasterSlots[Index] == nullptr) {
    MasterSlots[Index] = MakeMaster(Source, SourceSize);
    if (MasterSlots[Index] == nullptr) {
      return Advance;
    }
  }
  UINT8 *Glyph = MakeGlyph(MasterSlots[Index], S);
  if (Glyph != nullptr) {
    if (S == MASTER) {
      FreeAndClear((VOID **)&Slots[Index]);
    }
    Slots[Index] = Glyph;
  }
  *Coverage = Glyph;
  return Advance;
}

}  // namespace setup_gui
