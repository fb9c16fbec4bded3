// SPD columns, cells, ranking, the column write and SPD profile files.
// Outside input: USB SPD profile files: magic, CRC, whole records, no more than the model has cells.
#include "features/spd_setup.h"

#include "features/feature_dialogs.h"
#include "features/features_state.h"
#include "front_end/settings.h"
#include "library/base_memory.h"
#include "library/crc32.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "toolkit/drive_files.h"
#include "toolkit/text_helpers.h"

namespace setup_gui {

namespace {

// Keeps an editable grid of cells beside the columns a provider reports, and moves values between
// that grid, profile files and the provider's write call. SpdModelLoad has to succeed first,
// because the other functions rely on its counts, name CRCs and allowed-value positions. Edits,
// source copies and file loads change only the cells; SpdSetColumn then moves a column's cells
// into its record and sends it. Ranking reads the records, not the cells, so it runs again after a
// write. The Writing flag and the shared mWriting pointer keep a second write out while one is in
// progress.
constexpr UINT8 mMagic[4] = {'S', 'P', 'D', '$'};
// Four bytes of magic followed by the four-byte CRC of everything after the header.
constexpr UINTN SPD_FILE_HEADER = 8;
// Column name CRC (4), item name CRC (4) and cell value (8), packed without gaps.
constexpr UINTN SPD_FILE_RECORD = 16;
constexpr UINTN PATH_CHARS = 512;
constexpr GUI_TEXT_REF TEXT_WRITE_PROTECTION = 0xF80AF;
constexpr GUI_TEXT_REF TEXT_WRITE_ERROR = 0xF80B0;
constexpr GUI_TEXT_REF TEXT_SAVE_TITLE = 0xF80B1;
constexpr GUI_TEXT_REF TEXT_LOAD_TITLE = 0xF80B2;
constexpr GUI_TEXT_REF TEXT_OVERWRITE = 0xF80B3;
constexpr GUI_TEXT_REF TEXT_SAVED = 0xF80B4;
constexpr GUI_TEXT_REF TEXT_SAVE_FAILED = 0xF80B5;
constexpr GUI_TEXT_REF TEXT_LOADED = 0xF80B6;
constexpr GUI_TEXT_REF TEXT_LOAD_FAILED = 0xF80B7;
constexpr UINT32 TICKED_COLUMNS = 5;

// The column being written, for the provider's progress callback.
SPD_SETUP_MODEL *&mWriting = gFeaturesState.SpdWriting;

VOID EFIAPI WriteProgress(UINT32 Percent) { FeatureProgress(FEATURE_PROGRESS_SET, Percent); }

// Negative input gives 0, so an axis never starts below zero; 8806 becomes 8800.
INT64 RoundDown100(INT64 Value) { return Value < 0 ? 0 : Value / 100 * 100; }

// Returns 0 for anything but a list with a table, so loops bounded by this count never touch a
// NULL Allowed pointer. The cap keeps a provider's larger count from running past SPD_ALLOWED_MAX
// entries.
UINT32 AllowedCount(const SPD_SETUP_MODEL *Model, UINT32 Item) {
  const SPD_ITEM_RECORD &I = Model->Item[Item];
  if (I.Kind != SPD_ITEM_LIST || I.Allowed == NULL) return 0;
  return I.AllowedCount > SPD_ALLOWED_MAX ? SPD_ALLOWED_MAX : I.AllowedCount;
}

VOID TakeCells(SPD_SETUP_MODEL *Model, UINT32 Column) {
  for (UINT32 m = 0; m < Model->Items; m++) Model->Column[Column].Value[m] = Model->Cell[Column][m];
}

// Remembers {column CRC, source CRC} in the settings slot of the column, else a free one.
VOID RememberSource(SPD_SETUP_MODEL *Model, UINT32 Column, UINT32 SourceCrc) {
  if (gSettings == NULL) return;
  UINT64 *Slots = gSettings->SpdProfileChoices;
  const UINT32 Crc = Model->ColumnCrc[Column];
  INT32 Free = -1;
  for (INT32 i = 0; i < 2; i++) {
    if ((UINT32)Slots[i] == Crc) {
      Slots[i] = SourceCrc == 0 ? 0 : ((UINT64)SourceCrc << 32 | Crc);
      return;
    }
    // The search goes on after a free slot is found, since the column's own entry may sit in the
    // later slot and would otherwise be duplicated.
    if (Slots[i] == 0 && Free < 0) Free = i;
  }
  if (Free >= 0 && SourceCrc != 0) Slots[Free] = (UINT64)SourceCrc << 32 | Crc;
}

}  // namespace

// Scores a column from its rate and three timings, from 3200 up to 11367; a rate below 2 gives 0.
// With rate 6000 and timings 30, 38, 38, Half is 3000, Clocks is 45 + 38 + 30 = 113 and Cost is
// 37. The penalty is 37 * 63807 = 2360859, which leaves 5806 + 3200 = 9006.
UINT64 PerformanceIndex(const SPD_COLUMN_RECORD *Column) {
  const UINT64 Half = Column->Value[0] / 2;
  if (Half == 0) {
    return 0;
  }
  // Timings and rates come from the modules: keep the products inside 64 bits and the
  // difference from going below zero.
  UINT64 T1 = Column->Value[1], T2 = Column->Value[2], T3 = Column->Value[3];
  constexpr UINT64 Limit = 1ULL << 40;
  if (T1 > Limit) T1 = Limit;
  if (T2 > Limit) T2 = Limit;
  if (T3 > Limit) T3 = Limit;
  const UINT64 Clocks = (T3 * 12) / 10 + T2 + T1;
  const UINT64 Cost = Clocks * 1000 / Half;
  const UINT64 Budget = 8167296;
  // Budget / 63807 is 128, so a Cost above 129 takes the whole budget without being multiplied.
  // This also keeps a huge Cost from overflowing the product.
  const UINT64 Penalty = Cost > Budget / 63807 + 1 ? Budget : Cost * 63807;
  return (Penalty >= Budget ? 0 : (Budget - Penalty) / 1000) + 3200;
}

// Items are loaded before columns because snapping a column's values needs each item's kind,
// limits and AllowedFirst. A provider error ends the load at once, with the model only partly
// filled.
EFI_STATUS SpdModelLoad(SPD_SETUP_MODEL *Model, SPD_PROVIDER_TABLE *Table) {
  ZeroMem(Model, sizeof(*Model));
  if (Table == NULL || Table->SpdGetCounts == NULL || Table->SpdGetColumn == NULL || Table->SpdGetItem == NULL) {
    return EFI_UNSUPPORTED;
  }
  Model->Table = Table;
  UINT64 Columns = 0, Items = 0;
  EFI_STATUS Status = Table->SpdGetCounts(&Columns, &Items);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SpdSetup: counts failed: %r\n", Status));
    return Status;
  }
  // A column record holds SPD_COLUMN_VALUE_COUNT values; further items have no place.
  Model->Columns = (UINT32)(Columns > SPD_COLUMN_MAX ? SPD_COLUMN_MAX : Columns);
  Model->Items = (UINT32)(Items > SPD_COLUMN_VALUE_COUNT ? SPD_COLUMN_VALUE_COUNT : Items);
  for (UINT32 m = 0; m < Model->Items; m++) {
    Status = Table->SpdGetItem(m, &Model->Item[m]);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "SpdSetup: item %d failed: %r\n", m, Status));
      return Status;
    }
    SPD_ITEM_RECORD &I = Model->Item[m];
    I.Name[31] = 0;
    Model->ItemCrc[m] = StringCrc32(I.Name);
    UINT32 Count = AllowedCount(Model, m);
    // Leading zeros in an allowed list are padding. For {0, 0, 10, 12} First becomes 2 and the
    // limits become 10 and 12; a list with no nonzero entry keeps the provider's limits.
    UINT32 First = 0;
    while (First < Count && I.Allowed[First] == 0) First++;
    Model->AllowedFirst[m] = First;
    if (First < Count) {
      I.Minimum = I.Allowed[First];
      I.Maximum = I.Allowed[Count - 1];
    }
  }
  // Entry 0 stands for "no source", so real sources start at 1 and a zeroed Source[] means nothing
  // is chosen.
  Model->SourceList[0] = SPD_NO_PROFILE;
  Model->SourceCount = 1;
  for (UINT32 k = 0; k < Model->Columns; k++) {
    Status = Table->SpdGetColumn(k, &Model->Column[k]);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "SpdSetup: column %d failed: %r\n", k, Status));
      return Status;
    }
    Model->Column[k].Name[SPD_COLUMN_NAME_CHARS - 1] = 0;
    Model->ColumnCrc[k] = StringCrc32(Model->Column[k].Name);
    Model->Ticked[k] = k < TICKED_COLUMNS;
    // Writable columns get snapped cells to edit, while their records keep the values as read. The
    // read-only ones become the sources that can be copied from.
    if (SpdColumnWritable(Model, k)) {
      for (UINT32 m = 0; m < Model->Items; m++) Model->Cell[k][m] = SpdSnapValue(Model, m, Model->Column[k].Value[m]);
    } else {
      Model->SourceList[Model->SourceCount++] = k;
    }
  }
  SpdRankProfiles(Model);
  return EFI_SUCCESS;
}

BOOLEAN SpdColumnWritable(const SPD_SETUP_MODEL *Model, UINT32 Column) {
  return Column < Model->Columns && (Model->Column[Column].Flags & SPD_COLUMN_WRITABLE) != 0;
}

// Lists give the nearest allowed value, with ties going to the lower one: for 10, 12, 16 a value
// of 14 becomes 12. Values beyond either end take that end. Other items round down to a whole step
// above the minimum, so minimum 100 and step 25 turn 160 into 150.
UINT64 SpdSnapValue(const SPD_SETUP_MODEL *Model, UINT32 Item, UINT64 Value) {
  // 0 is an empty cell (shown as "-"), not a value to snap.
  if (Item >= Model->Items || Value == 0) return Value;
  const SPD_ITEM_RECORD &I = Model->Item[Item];
  const UINT32 Count = AllowedCount(Model, Item);
  if (I.Kind == SPD_ITEM_LIST) {
    UINT32 First = Model->AllowedFirst[Item];
    if (First >= Count) return Value;
    if (Value <= I.Allowed[First]) return I.Allowed[First];
    for (UINT32 i = First; i + 1 < Count; i++) {
      UINT64 Low = I.Allowed[i], High = I.Allowed[i + 1];
      if (Value >= Low && Value <= High) return Value - Low <= High - Value ? Low : High;
    }
    return I.Allowed[Count - 1];
  }
  // A step of 0 (or below) has no multiples: the value stays as it is.
  if (I.Step > 0 && (INT64)Value > I.Minimum) {
    UINT64 Above = Value - (UINT64)I.Minimum;
    return (UINT64)I.Minimum + Above / (UINT64)I.Step * (UINT64)I.Step;
  }
  return Value;
}

EFI_STATUS SpdSetCell(SPD_SETUP_MODEL *Model, UINT32 Column, UINT32 Item, UINT64 Value) {
  if (!SpdColumnWritable(Model, Column) || Item >= Model->Items) return EFI_NOT_FOUND;
  Model->Cell[Column][Item] = SpdSnapValue(Model, Item, Value);
  return EFI_SUCCESS;
}

// Moves a cell to the neighbouring allowed value, or by one step for items without a usable list.
// With 10, 12, 16 a cell at 12 goes to 16 or 10, and one at 13 goes to 16 or 12. An empty cell
// starts at the first allowed value in either direction.
EFI_STATUS SpdStepCell(SPD_SETUP_MODEL *Model, UINT32 Column, UINT32 Item, BOOLEAN Up) {
  if (!SpdColumnWritable(Model, Column) || Item >= Model->Items) return EFI_NOT_FOUND;
  const SPD_ITEM_RECORD &I = Model->Item[Item];
  UINT64 V = Model->Cell[Column][Item];
  const UINT32 Count = AllowedCount(Model, Item);
  if (I.Kind == SPD_ITEM_LIST && Model->AllowedFirst[Item] < Count) {
    const UINT32 First = Model->AllowedFirst[Item];
    UINT32 At = First;
    while (At + 1 < Count && I.Allowed[At] < V) At++;  // the allowed value at or above V
    if (Up) {
      if (I.Allowed[At] <= V && At + 1 < Count) At++;
    } else if (At > First && (I.Allowed[At] >= V || V == 0)) {
      At--;
    }
    Model->Cell[Column][Item] = I.Allowed[At];
    return EFI_SUCCESS;
  }
  const UINT64 Step = I.Step > 0 ? (UINT64)I.Step : 1;
  const UINT64 Low = I.Minimum > 0 ? (UINT64)I.Minimum : 0, High = I.Maximum > 0 ? (UINT64)I.Maximum : 0;
  if (Up) {
    V = V < Low ? Low : (V + Step > High ? High : V + Step);
  } else {
    // Comparing with Low + Step before subtracting keeps the unsigned value from wrapping below
    // zero.
    V = V < Low + Step ? Low : V - Step;
  }
  Model->Cell[Column][Item] = SpdSnapValue(Model, Item, V);
  return EFI_SUCCESS;
}

// Copies a source column's values into the cells, snapped to this model's items; entry 0 empties
// them. The provider is not called until SpdSetColumn.
EFI_STATUS SpdCopySource(SPD_SETUP_MODEL *Model, UINT32 Column, UINT32 Entry) {
  if (!SpdColumnWritable(Model, Column) || Entry >= Model->SourceCount) return EFI_NOT_FOUND;
  Model->Source[Column] = Entry;
  for (UINT32 m = 0; m < Model->Items; m++) {
    // Entry 0 must be handled apart, because its SourceList value is a marker and not a column
    // index.
    UINT64 Value = Entry == 0 ? 0 : Model->Column[Model->SourceList[Entry]].Value[m];
    Model->Cell[Column][m] = Entry == 0 ? 0 : SpdSnapValue(Model, m, Value);
  }
  return EFI_SUCCESS;
}

// Restores remembered choices by name CRC, so they still match when columns change position. Only
// Source is set; the cells stay as they are. A source that is no longer present leaves the choice
// at 0.
VOID SpdPreselectSources(SPD_SETUP_MODEL *Model) {
  for (UINT32 k = 0; k < Model->Columns; k++) {
    Model->Source[k] = 0;
    if (!SpdColumnWritable(Model, k) || gSettings == NULL) continue;
    for (UINT64 Slot : gSettings->SpdProfileChoices) {
      if (Slot == 0 || (UINT32)Slot != Model->ColumnCrc[k]) continue;
      for (UINT32 i = 1; i < Model->SourceCount; i++) {
        if (Model->ColumnCrc[Model->SourceList[i]] == (UINT32)(Slot >> 32)) Model->Source[k] = i;
      }
      break;
    }
  }
}

// Rebuilds the chart's order, axis ranges and slots from the ticked columns. Order is used twice:
// sorted by rate to fill the slots, then by index, which is how it is left for the caller.
VOID SpdRankProfiles(SPD_SETUP_MODEL *Model) {
  Model->Ranked = 0;
  UINT64 IndexLow = ~0ULL, IndexHigh = 0, RateLow = ~0ULL, RateHigh = 0;
  for (UINT32 j = 0; j < Model->Columns; j++) {
    BOOLEAN Writable = SpdColumnWritable(Model, j);
    // A writable column with no rate in its record borrows its cells, so edited values can be
    // ranked before they are written. If the rate is still 0, the column is unticked below.
    if (Writable && Model->Column[j].Value[0] == 0) TakeCells(Model, j);
    if (!Model->Ticked[j]) continue;
    if (Writable && Model->Column[j].Value[0] == 0) {
      Model->Ticked[j] = FALSE;
      continue;
    }
    UINT64 Index = PerformanceIndex(&Model->Column[j]);
    UINT64 Rate = Model->Column[j].Value[0];
    Model->Index[j] = Index;
    Model->Order[Model->Ranked++] = j;
    if (Index < IndexLow) IndexLow = Index;
    if (Index > IndexHigh) IndexHigh = Index;
    if (Rate < RateLow) RateLow = Rate;
    if (Rate > RateHigh) RateHigh = Rate;
  }
  for (UINT32 k = 0; k < SPD_RATE_SLOTS; k++) Model->Slot[k] = SPD_NO_PROFILE;
  if (Model->Ranked == 0) {
    Model->IndexLow = 0, Model->IndexHigh = 10000, Model->RateLow = 0, Model->RateHigh = 0;
    return;
  }
  // Signed: an index or a rate below the margins starts the range at 0, never wraps.
  Model->IndexLow = RoundDown100((INT64)IndexLow - 200);
  Model->IndexHigh = RoundDown100((INT64)IndexHigh + 300);
  Model->RateLow = RoundDown100((INT64)(RateLow > (1ULL << 40) ? (1ULL << 40) : RateLow) - 150);
  Model->RateHigh = RoundDown100((INT64)(RateHigh > (1ULL << 40) ? (1ULL << 40) : RateHigh) + 150);
  // By rate into the slots, then by index (highest first) for the legend.
  for (UINT32 a = 1; a < Model->Ranked; a++) {
    for (UINT32 b = a; b > 0 && Model->Column[Model->Order[b - 1]].Value[0] > Model->Column[Model->Order[b]].Value[0]; b--) {
      UINT32 T = Model->Order[b];
      Model->Order[b] = Model->Order[b - 1];
      Model->Order[b - 1] = T;
    }
  }
  const INT64 Span = Model->RateHigh - Model->RateLow > 0 ? Model->RateHigh - Model->RateLow : 1;
  for (UINT32 a = 0; a < Model->Ranked; a++) {
    INT64 Rate = (INT64)Model->Column[Model->Order[a]].Value[0];
    // Scales the rate to a slot number: rate 6000 on an axis from 5800 to 6100 lands two thirds of
    // the way along. A taken slot pushes the column to the next free one on the right; past the
    // end it gets no slot but stays in Order.
    INT64 K = (Rate - Model->RateLow) * SPD_RATE_SLOTS / Span;
    if (K < 0) K = 0;
    while (K < (INT64)SPD_RATE_SLOTS && Model->Slot[K] != SPD_NO_PROFILE) K++;
    if (K < (INT64)SPD_RATE_SLOTS) Model->Slot[K] = Model->Order[a];
  }
  for (UINT32 a = 1; a < Model->Ranked; a++) {
    for (UINT32 b = a; b > 0 && Model->Index[Model->Order[b - 1]] < Model->Index[Model->Order[b]]; b--) {
      UINT32 T = Model->Order[b];
      Model->Order[b] = Model->Order[b - 1];
      Model->Order[b - 1] = T;
    }
  }
}

// Screen y grows downwards, so a taller bar has a smaller top. With AxisY 400, Height 200 and a
// range of 8800 to 9300, index 9006 gives 400 - 206 * 200 / 500 = 318. Indexes outside the range
// are clamped to it.
INT32 SpdChartBarTop(const SPD_SETUP_MODEL *Model, UINT64 Index, INT32 AxisY, INT32 Height) {
  const INT64 Range = Model->IndexHigh - Model->IndexLow;
  if (Range <= 0) return AxisY;
  INT64 Above = (INT64)(Index > (1ULL << 40) ? (1ULL << 40) : Index) - Model->IndexLow;
  if (Above < 0) Above = 0;
  if (Above > Range) Above = Range;
  return AxisY - (INT32)(Above * Height / Range);
}

EFI_STATUS SpdSetColumn(SPD_SETUP_MODEL *Model, UINT32 Column) {
  // The progress dialog pumps messages: a second "Set", or the window's end, may arrive.
  if (Model->Writing || mWriting != NULL) {
    return EFI_ALREADY_STARTED;
  }
  if (!SpdColumnWritable(Model, Column) || Model->Table == NULL || Model->Table->SpdWriteColumn == NULL) {
    return EFI_NOT_FOUND;
  }
  TakeCells(Model, Column);
  // The provider gets a local copy, so anything it changes in the record does not reach the model.
  SPD_COLUMN_RECORD Record = Model->Column[Column];
  Model->Writing = TRUE;
  // Model->Writing guards this model, and mWriting guards against a write started from another
  // one. Both are set before the progress dialog opens and cleared only after it closes, as
  // messages can arrive throughout.
  mWriting = Model;
  FeatureProgress(FEATURE_PROGRESS_OPEN, 0);
  EFI_STATUS Status = Model->Table->SpdWriteColumn(Column, &Record, WriteProgress);
  FeatureProgress(FEATURE_PROGRESS_CLOSE, 0);
  mWriting = NULL;
  Model->Writing = FALSE;
  if (Status == EFI_NOT_READY) {
    FeatureMessage(TEXT_WRITE_PROTECTION, TEXT_WRITE_ERROR, FEATURE_MB_ERROR_OK);
  } else if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SpdSetup: writing column %d failed: %r\n", Column, Status));
  }
  SpdRankProfiles(Model);
  UINT32 Entry = Model->Source[Column];
  UINT32 SourceCrc = 0;
  if (Entry > 0 && Entry < Model->SourceCount) {
    SourceCrc = Model->ColumnCrc[Model->SourceList[Entry]];
  } else {
    Model->Ticked[Column] = FALSE;
  }
  RememberSource(Model, Column, SourceCrc);
  return Status;
}

UINTN SpdProfileFileSize(const SPD_SETUP_MODEL *Model) {
  UINTN Writable = 0;
  for (UINT32 k = 0; k < Model->Columns; k++) Writable += SpdColumnWritable(Model, k) ? 1 : 0;
  return SPD_FILE_HEADER + Writable * Model->Items * SPD_FILE_RECORD;
}

// Out must hold at least SpdProfileFileSize bytes. The records go in first because the header's
// CRC covers them, and the return value is the number of bytes used.
UINTN SpdBuildProfileFile(const SPD_SETUP_MODEL *Model, UINT8 *Out) {
  UINTN At = SPD_FILE_HEADER;
  for (UINT32 k = 0; k < Model->Columns; k++) {
    if (!SpdColumnWritable(Model, k)) continue;
    for (UINT32 m = 0; m < Model->Items; m++) {
      CopyMem(Out + At, &Model->ColumnCrc[k], 4);
      CopyMem(Out + At + 4, &Model->ItemCrc[m], 4);
      CopyMem(Out + At + 8, &Model->Cell[k][m], 8);
      At += SPD_FILE_RECORD;
    }
  }
  UINT32 Crc = CalculateCrc32(Out + SPD_FILE_HEADER, At - SPD_FILE_HEADER);
  CopyMem(Out, mMagic, 4);
  CopyMem(Out + 4, &Crc, 4);
  return At;
}

// Magic, checksum and size are all checked before the first cell changes, so a rejected file
// leaves the model untouched. Records find their cells by name CRC, not position, and those
// matching no writable column or item are ignored. If a pair occurs twice, the later record wins.
EFI_STATUS SpdApplyProfileFile(SPD_SETUP_MODEL *Model, const UINT8 *File, UINTN Size) {
  if (File == NULL || Size < SPD_FILE_HEADER || CompareMem(File, mMagic, 4) != 0) {
    DEBUG((DEBUG_ERROR, "SpdSetup: %d-byte file without the profile magic\n", Size));
    return EFI_COMPROMISED_DATA;
  }
  UINT32 Stored;
  CopyMem(&Stored, File + 4, 4);
  if (CalculateCrc32(File + SPD_FILE_HEADER, Size - SPD_FILE_HEADER) != Stored) {
    DEBUG((DEBUG_ERROR, "SpdSetup: the file's checksum does not match its records\n"));
    return EFI_CRC_ERROR;
  }
  // Counts every column, though saved files hold only writable ones, so this is an upper bound and
  // not the exact size.
  const UINTN Limit = (UINTN)Model->Columns * Model->Items * SPD_FILE_RECORD + SPD_FILE_HEADER;
  if (Size > Limit || (Size - SPD_FILE_HEADER) % SPD_FILE_RECORD != 0) {
    DEBUG((DEBUG_ERROR, "SpdSetup: %d-byte file is not whole records within %d bytes\n", Size, Limit));
    return EFI_BAD_BUFFER_SIZE;
  }
  for (UINTN At = SPD_FILE_HEADER; At < Size; At += SPD_FILE_RECORD) {
    UINT32 ColumnCrc, ItemCrc;
    UINT64 Value;
    CopyMem(&ColumnCrc, File + At, 4);
    CopyMem(&ItemCrc, File + At + 4, 4);
    CopyMem(&Value, File + At + 8, 8);
    for (UINT32 k = 0; k < Model->Columns; k++) {
      if (Model->ColumnCrc[k] != ColumnCrc || !SpdColumnWritable(Model, k)) continue;
      for (UINT32 m = 0; m < Model->Items; m++) {
        // Going through SpdSetCell snaps the file's value to what the item allows.
        if (Model->ItemCrc[m] == ItemCrc) SpdSetCell(Model, k, m, Value);
      }
    }
  }
  return EFI_SUCCESS;
}

// Runs the whole save or load dialog. Loading changes cells only, and it is refused during a
// write. EFI_ABORTED marks a cancelled dialog or a declined overwrite and ends without a message,
// while other results are reported to the user.
EFI_STATUS SaveLoadSpdProfile(SPD_SETUP_MODEL *Model, BOOLEAN Save) {
  if (Model->Writing) {
    return EFI_ALREADY_STARTED;
  }
  const GUI_TEXT_REF Title = Save ? TEXT_SAVE_TITLE : TEXT_LOAD_TITLE;
  CHAR16 *Path = (CHAR16 *)AllocateZeroPool(2 * PATH_CHARS);
  const UINTN DataSize = (UINTN)Model->Columns * Model->Items * SPD_FILE_RECORD + SPD_FILE_HEADER;
  UINT8 *Data = (UINT8 *)AllocateZeroPool(DataSize);
  // Stays in place if either allocation fails, so the failure message below covers that case too.
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Path != NULL && Data != NULL) {
    Status = FeatureOpenFile(Path, PATH_CHARS, Title, Save ? FEATURE_FILE_SAVE : FEATURE_FILE_OPEN);
    if (EFI_ERROR(Status)) {
      Status = EFI_ABORTED;
    } else if (Save) {
      UINTN Existing = 0;
      if (!EFI_ERROR(ReadFileByPath(Path, NULL, &Existing)) &&
          FeatureMessage(TEXT_OVERWRITE, Title, FEATURE_MB_ASK_OK_CANCEL) != FEATURE_ANSWER_OK) {
        Status = EFI_ABORTED;
      } else {
        // Building the file is part of evaluating the size argument, so Data is filled before the
        // write starts.
        Status = WriteFileByPath(Path, Data, SpdBuildProfileFile(Model, Data));
      }
    } else {
      VOID *File = NULL;
      UINTN Size = 0;
      Status = ReadFileByPath(Path, &File, &Size);
      if (!EFI_ERROR(Status)) Status = SpdApplyProfileFile(Model, (const UINT8 *)File, Size);
      if (File != NULL) FreePool(File);
    }
  }
  if (Status != EFI_ABORTED) {
    if (!EFI_ERROR(Status)) {
      FeatureMessage(Save ? TEXT_SAVED : TEXT_LOADED, Title, FEATURE_MB_INFO_OK);
    } else {
      DEBUG((DEBUG_ERROR, "SpdSetup: profile %s failed: %r\n", Save ? u"save" : u"load", Status));
      FeatureFailure(Save ? TEXT_SAVE_FAILED : TEXT_LOAD_FAILED, Title, Status);
    }
  }
  if (Path != NULL) FreePool(Path);
  if (Data != NULL) FreePool(Data);
  return Status;
}

}  // namespace setup_gui
