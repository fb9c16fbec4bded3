// DDR5 SPD images behind the SPD provider table.
#include "host/standins/spd_provider.h"

#include <cstring>

namespace host {
namespace {

// Presents memory modules' SPD images as columns of timings that can be listed, read and partly
// rewritten. The static table functions reach the provider through this pointer, which the newest
// instance takes over. Each module yields a user column and a JEDEC column, with the user columns
// first; writes go to the user profile alone. Images hold times in picoseconds, and the columns
// show a data rate and clock counts, converted through the cycle time both ways.
SpdProvider *gCurrent = nullptr;

constexpr size_t kTimingItems = 5;
constexpr size_t kTck = 20, kTaa = 30, kTrcd = 32, kTrp = 34, kTras = 36;
// The order matches kItems, since one index selects both an item and its bytes. The offsets are
// relative to the profile's start.
constexpr size_t kBaseOffsets[kTimingItems] = {kTck, kTaa, kTrcd, kTrp, kTras};
// Data rates offered, after two unused leading slots.
uint32_t kRates[] = {0, 0, 3200, 3600, 4000, 4400, 4800, 5200, 5600, 6000, 6400, 6800, 7200, 8000};

struct ItemSpec {
  const char16_t *name;
  UINT64 kind;
  INT64 minimum, maximum, step;
};
constexpr ItemSpec kItems[kTimingItems] = {
    {u"Data Rate", SPD_ITEM_LIST, 0, 8000, 0},
    {u"tCL", SPD_ITEM_STEPPED, 22, 64, 2},
    {u"tRCD", SPD_ITEM_STEPPED, 22, 64, 1},
    {u"tRP", SPD_ITEM_STEPPED, 22, 64, 1},
    {u"tRAS", SPD_ITEM_STEPPED, 40, 128, 1},
};

// Low byte first: A0 01 reads as 416.
uint16_t Get16(const std::array<uint8_t, kSpdBytes> &spd, size_t at) {
  return (uint16_t)(spd[at] | spd[at + 1] << 8);
}
void Put16(std::array<uint8_t, kSpdBytes> &spd, size_t at, uint16_t v) {
  spd[at] = (uint8_t)v;
  spd[at + 1] = (uint8_t)(v >> 8);
}

void Name(CHAR16 *out, size_t max, const char16_t *prefix, size_t number) {
  size_t n = 0;
  // Stops early enough to leave room for two digits and the ending zero, so numbers must stay
  // below 100.
  for (; prefix[n] != 0 && n + 3 < max; n++) out[n] = prefix[n];
  if (number >= 10) out[n++] = (CHAR16)(u'0' + number / 10);
  out[n++] = (CHAR16)(u'0' + number % 10);
  out[n] = 0;
}

}  // namespace

SpdProvider::SpdProvider() {
  table_.SpdGetCounts = GetCounts;
  table_.SpdGetItem = GetItem;
  table_.SpdGetColumn = GetColumn;
  table_.SpdWriteColumn = WriteColumn;
  gCurrent = this;
}

SpdProvider::~SpdProvider() {
  // An older provider destroyed after a newer one was made must not disconnect the newer one.
  if (gCurrent == this) gCurrent = nullptr;
}

uint64_t SpdProvider::RateOf(uint16_t tck_ps) {
  if (tck_ps == 0) return 0;
  // Adding half a bin rounds to the nearest: 416 ps gives 4807, which becomes 4800.
  return (2000000u / tck_ps + 100) / 200 * 200;  // DDR5 speed bins are 200 MT/s apart
}

uint64_t SpdProvider::ClocksOf(uint16_t t_ps, uint16_t tck_ps) {
  if (tck_ps == 0) return 0;
  // Works in thousandths of a clock and rounds up unless the excess is tiny. At 416 ps, 16650 ps
  // is 40024 thousandths and gives 40, while 16660 ps is 40048 and gives 41.
  return ((uint64_t)t_ps * 1000 / tck_ps + 974) / 1000;  // the JEDEC rounding with its guard band
}

size_t SpdProvider::AddModule(const Ddr5Timings &jedec, bool write_protected) {
  Module m;
  m.spd[0] = 0x30;  // 1024 bytes of SPD
  m.spd[1] = 0x10;  // revision 1.0
  m.spd[2] = 0x12;  // DDR5 SDRAM
  m.spd[3] = 0x02;  // UDIMM
  Put16(m.spd, kTck, jedec.tck_ps);
  Put16(m.spd, 22, 1010);  // tCKAVGmax
  Put16(m.spd, kTaa, jedec.taa_ps);
  Put16(m.spd, kTrcd, jedec.trcd_ps);
  Put16(m.spd, kTrp, jedec.trp_ps);
  Put16(m.spd, kTras, jedec.tras_ps);
  m.write_protected = write_protected;
  modules_.push_back(m);
  // The index is also the module's user column. JEDEC columns shift up by one with each module
  // added.
  return modules_.size() - 1;
}

EFI_STATUS EFIAPI SpdProvider::GetCounts(UINT64 *Columns, UINT64 *Items) {
  if (gCurrent == nullptr || Columns == nullptr || Items == nullptr) return EFI_NOT_READY;
  *Columns = 2 * gCurrent->modules_.size();
  *Items = kTimingItems + gCurrent->extra_items_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SpdProvider::GetItem(UINT32 Index, SPD_ITEM_RECORD *Item) {
  if (gCurrent == nullptr || Item == nullptr) return EFI_INVALID_PARAMETER;
  // Clearing comes before the index test, so an unknown index leaves an empty record. It also
  // supplies the ending zero of the names copied below.
  std::memset(Item, 0, sizeof(*Item));
  if (Index >= kTimingItems + gCurrent->extra_items_) return EFI_NOT_FOUND;
  if (Index >= kTimingItems) {
    Name(Item->Name, 32, u"Extra ", Index);
    Item->Kind = SPD_ITEM_STEPPED, Item->Minimum = 0, Item->Maximum = 255, Item->Step = 1;
    return EFI_SUCCESS;
  }
  const ItemSpec &s = kItems[Index];
  for (size_t i = 0; s.name[i] != 0; i++) Item->Name[i] = s.name[i];
  Item->Kind = s.kind, Item->Minimum = s.minimum, Item->Maximum = s.maximum, Item->Step = s.step;
  if (s.kind == SPD_ITEM_LIST) {
    // The count of 14 includes the two unused leading slots.
    Item->AllowedCount = sizeof(kRates) / sizeof(kRates[0]);
    Item->Allowed = kRates;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SpdProvider::GetColumn(UINT32 Index, SPD_COLUMN_RECORD *Column) {
  if (gCurrent == nullptr || Column == nullptr) return EFI_INVALID_PARAMETER;
  std::memset(Column, 0, sizeof(*Column));
  size_t modules = gCurrent->modules_.size();
  if (Index >= 2 * modules) return EFI_NOT_FOUND;
  bool user = Index < modules;
  // With two modules, columns 0 and 1 are the user profiles and 2 and 3 the JEDEC ones, so column
  // 3 is module 1.
  size_t module = user ? Index : Index - modules;
  const auto &spd = gCurrent->modules_[module].spd;
  size_t base = user ? kSpdUserProfile : 0;
  Name(Column->Name, SPD_COLUMN_NAME_CHARS, user ? u"User " : u"JEDEC ", module + 1);
  Column->Flags = user ? SPD_COLUMN_WRITABLE : 0;
  uint16_t tck = Get16(spd, base + kTck);
  if (tck == 0 || tck == 0xFFFF) return EFI_SUCCESS;  // an empty end-user profile
  Column->Value[0] = RateOf(tck);
  // Clocks come from the stored cycle time, not from the rounded rate.
  for (size_t i = 1; i < kTimingItems; i++) Column->Value[i] = ClocksOf(Get16(spd, base + kBaseOffsets[i]), tck);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SpdProvider::WriteColumn(UINT32 Column, SPD_COLUMN_RECORD *Record, SPD_PROGRESS Progress) {
  if (gCurrent == nullptr || Record == nullptr) return EFI_INVALID_PARAMETER;
  SpdProvider &self = *gCurrent;
  if (Column >= self.modules_.size()) return EFI_ACCESS_DENIED;  // read-only columns
  self.progress_.clear();
  Module &m = self.modules_[Column];
  if (m.write_protected) return EFI_NOT_READY;
  self.writes_++;
  if (Record->Value[0] == 0) {
    // Rate 0 clears the profile.
    for (size_t at : kBaseOffsets) Put16(m.spd, kSpdUserProfile + at, 0);
    if (Progress != nullptr) Progress(100);
    self.progress_.push_back(100);
    return EFI_SUCCESS;
  }
  // Rate 4800 becomes 416 ps, the fraction dropped. Rate 0 has already returned, so the division
  // is defined.
  uint16_t tck = (uint16_t)(2000000 / Record->Value[0]);
  Put16(m.spd, kSpdUserProfile + kTck, tck);
  for (size_t i = 1; i < kTimingItems; i++) {
    // The byte page of each timing is written in turn; the caller hears of each one.
    uint32_t percent = (uint32_t)(i * 100 / (kTimingItems - 1));
    // 40 clocks at 416 ps are stored as 16640 ps, which ClocksOf reads back as 40.
    Put16(m.spd, kSpdUserProfile + kBaseOffsets[i], (uint16_t)(Record->Value[i] * tck));
    self.progress_.push_back(percent);
    if (Progress != nullptr) {
      Progress(percent);
      // The callback may have destroyed or replaced this provider. Only the address is compared
      // before self or m is touched again.
      if (gCurrent != &self) return EFI_ABORTED;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace host
