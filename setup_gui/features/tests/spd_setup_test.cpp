// The SPD setup model over the SPD provider stand-in's DDR5 modules: the performance index,
// cells and their snapping, copying a JEDEC column into a user profile and writing it into
// the module's SPD bytes, the ranking, the guard against a second write from the progress
// callback, and SPD profile files with their faults.
#include <cstring>
#include <memory>

#include "feature_volume_fixture.h"
#include "features/spd_setup.h"
#include "front_end/settings.h"
#include "host/standins/spd_provider.h"
#include "library/crc32.h"
#include "toolkit/text_helpers.h"

namespace setup_gui_test {
namespace {

SPD_COLUMN_RECORD Column(UINT64 rate, UINT64 t1, UINT64 t2, UINT64 t3) {
  SPD_COLUMN_RECORD c{};
  c.Value[0] = rate, c.Value[1] = t1, c.Value[2] = t2, c.Value[3] = t3;
  return c;
}

TEST(SpdIndexTest, PerformanceIndexOnKnownAndLooseTimings) {
  const struct {
    UINT64 rate, t1, t2, t3, index;
  } kCases[] = {
      {3200, 16, 18, 18, 9197},
      {6000, 30, 36, 36, 9070},
      {0, 16, 18, 18, 0},     // no rate, no index
      {1, 16, 18, 18, 0},     // half the rate is 0
      {4800, 200, 200, 200, 3200},  // loose timings: the floor, not a wrapped value
      {4800, ~0ULL, ~0ULL, ~0ULL, 3200},
      {~0ULL, 0, 0, 0, 11367},
  };
  for (const auto &c : kCases) {
    SPD_COLUMN_RECORD r = Column(c.rate, c.t1, c.t2, c.t3);
    EXPECT_EQ(PerformanceIndex(&r), c.index) << c.rate << " " << c.t1;
  }
}

constexpr host::Ddr5Timings k4800 = host::kDdr5_4800;
constexpr host::Ddr5Timings k6000 = host::kDdr5_6000;

class SpdSetupTest : public FeatureVolumeFixture {
 protected:
  void SetUp() override {
    FeatureVolumeFixture::SetUp();
    provider_.AddModule(k4800);
    provider_.AddModule(k6000);
    model_ = std::make_unique<SPD_SETUP_MODEL>();
    ASSERT_EQ(SpdModelLoad(model_.get(), provider_.Table()), EFI_SUCCESS);
  }
  static uint16_t Spd16(host::SpdProvider &p, size_t module, size_t at) {
    return (uint16_t)(p.Spd(module)[at] | p.Spd(module)[at + 1] << 8);
  }
  host::SpdProvider provider_;
  std::unique_ptr<SPD_SETUP_MODEL> model_;
};

TEST_F(SpdSetupTest, JedecColumnsComeFromTheSpdBytes) {
  EXPECT_EQ(provider_.Spd(0)[2], 0x12);  // DDR5 SDRAM
  EXPECT_EQ(Spd16(provider_, 0, 20), 416);
  ASSERT_EQ(model_->Columns, 4u);
  ASSERT_EQ(model_->Items, 5u);
  // User 1, User 2 (writable, empty), JEDEC 1, JEDEC 2.
  EXPECT_TRUE(SpdColumnWritable(model_.get(), 0));
  EXPECT_FALSE(SpdColumnWritable(model_.get(), 2));
  const UINT64 kJedec1[] = {4800, 40, 40, 40, 77};
  for (int m = 0; m < 5; m++) EXPECT_EQ(model_->Column[2].Value[m], kJedec1[m]) << m;
  EXPECT_EQ(model_->Column[3].Value[0], 6000u);
  EXPECT_EQ(model_->Column[3].Value[1], 30u);
  // The list item starts after its leading zeros.
  EXPECT_EQ(model_->Item[0].Minimum, 3200);
  EXPECT_EQ(model_->SourceCount, 3u);
  // The empty user columns were unticked by the first ranking.
  EXPECT_FALSE(model_->Ticked[0]);
  EXPECT_EQ(model_->Ranked, 2u);
}

TEST_F(SpdSetupTest, ColumnRecordsHoldAtMostTwentyItems) {
  provider_.SetExtraItems(30);
  ASSERT_EQ(SpdModelLoad(model_.get(), provider_.Table()), EFI_SUCCESS);
  EXPECT_EQ(model_->Items, SPD_COLUMN_VALUE_COUNT);
  EXPECT_EQ(SpdSetCell(model_.get(), 0, 20, 1), EFI_NOT_FOUND);
  EXPECT_EQ(SpdSetCell(model_.get(), 2, 1, 30), EFI_NOT_FOUND);  // read-only columns have no cells
  EXPECT_EQ(SpdModelLoad(model_.get(), nullptr), EFI_UNSUPPORTED);
}

TEST_F(SpdSetupTest, CellsSnapToTheirAllowedValues) {
  const struct {
    UINT32 item;
    UINT64 value, snapped;
  } kCases[] = {
      {0, 4700, 4800}, {0, 4600, 4400},  // nearest; a tie goes to the lower value
      {0, 100, 3200},  {0, 9000, 8000},  {0, 0, 0},  // 0 is an empty cell
      {1, 41, 40},     {1, 22, 22},      {1, 10, 10},  // below the minimum: left
      {2, 33, 33},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(SpdSnapValue(model_.get(), c.item, c.value), c.snapped) << c.item << " " << c.value;
  }
  model_->Item[1].Step = 0;  // a step of 0 does not divide
  EXPECT_EQ(SpdSnapValue(model_.get(), 1, 41), 41u);
  model_->Item[1].Step = -2;
  EXPECT_EQ(SpdSnapValue(model_.get(), 1, 41), 41u);
}

TEST_F(SpdSetupTest, PlusAndMinusStepThroughAllowedValues) {
  const struct {
    UINT32 item;
    UINT64 from;
    bool up;
    UINT64 to;
  } kCases[] = {
      {0, 4800, true, 5200}, {0, 4800, false, 4400}, {0, 8000, true, 8000},  // clamped at the ends
      {0, 3200, false, 3200}, {0, 4700, true, 4800}, {0, 0, true, 3200},
      {1, 40, true, 42},     {1, 40, false, 38},    {1, 64, true, 64},  {1, 22, false, 22},
      {1, 0, true, 22},
  };
  for (const auto &c : kCases) {
    model_->Cell[0][c.item] = c.from;
    ASSERT_EQ(SpdStepCell(model_.get(), 0, c.item, c.up), EFI_SUCCESS);
    EXPECT_EQ(model_->Cell[0][c.item], c.to) << c.item << " " << c.from << (c.up ? " +" : " -");
  }
  EXPECT_EQ(SpdStepCell(model_.get(), 2, 1, TRUE), EFI_NOT_FOUND);
}

TEST_F(SpdSetupTest, SetWritesTheCopiedProfileIntoTheModule) {
  SETUP_SETTINGS settings{};
  gSettings = &settings;
  ASSERT_EQ(SpdCopySource(model_.get(), 0, 2), EFI_SUCCESS);  // JEDEC 2 into User 1
  EXPECT_EQ(model_->Cell[0][0], 6000u);
  EXPECT_EQ(model_->Cell[0][1], 30u);
  ASSERT_EQ(SpdSetCell(model_.get(), 0, 1, 33), EFI_SUCCESS);  // tCL 33 snaps to 32
  model_->Ticked[0] = TRUE;
  ASSERT_EQ(SpdSetColumn(model_.get(), 0), EFI_SUCCESS);
  // The module's end-user profile holds the times in picoseconds.
  EXPECT_EQ(Spd16(provider_, 0, 640 + 20), 333);
  EXPECT_EQ(Spd16(provider_, 0, 640 + 30), 32 * 333);
  EXPECT_EQ(Spd16(provider_, 0, 640 + 32), 36 * 333);
  EXPECT_EQ(FeatureScript::progress.front(), FEATURE_PROGRESS_OPEN << 16);
  EXPECT_EQ(FeatureScript::progress.back(), FEATURE_PROGRESS_CLOSE << 16);
  EXPECT_EQ(FeatureScript::progress[FeatureScript::progress.size() - 2], (FEATURE_PROGRESS_SET << 16) | 100);
  // Ranked now, and the source remembered for the column.
  EXPECT_EQ(model_->Ranked, 3u);
  EXPECT_EQ(settings.SpdProfileChoices[0],
            (UINT64)StringCrc32(model_->Column[3].Name) << 32 | StringCrc32(model_->Column[0].Name));
  // A fresh load reads the written profile back from the SPD.
  SPD_SETUP_MODEL again;
  ASSERT_EQ(SpdModelLoad(&again, provider_.Table()), EFI_SUCCESS);
  EXPECT_EQ(again.Column[0].Value[0], 6000u);
  EXPECT_EQ(again.Column[0].Value[1], 32u);
  // "Clear" as the source unticks the column and frees its slot.
  ASSERT_EQ(SpdCopySource(model_.get(), 0, 0), EFI_SUCCESS);
  ASSERT_EQ(SpdSetColumn(model_.get(), 0), EFI_SUCCESS);
  EXPECT_EQ(settings.SpdProfileChoices[0], 0u);
  EXPECT_FALSE(model_->Ticked[0]);
  gSettings = nullptr;
}

TEST_F(SpdSetupTest, WriteProtectionAndASecondSetFromTheProgressCallback) {
  provider_.SetWriteProtected(1, true);
  EXPECT_EQ(SpdSetColumn(model_.get(), 1), EFI_NOT_READY);
  ASSERT_FALSE(FeatureScript::shown.empty());
  EXPECT_EQ(FeatureScript::shown.back().text, 0xF80AFu);
  EXPECT_EQ(FeatureScript::shown.back().title, 0xF80B0u);
  EXPECT_EQ(SpdSetColumn(model_.get(), 2), EFI_NOT_FOUND);  // read-only
  // Messages pumped by the progress dialog ask for another write and a profile load.
  static SPD_SETUP_MODEL *model;
  static std::vector<EFI_STATUS> nested;
  model = model_.get();
  nested.clear();
  gFeatureDialogs.Progress = [](UINT32 op, UINT32) {
    if (op != FEATURE_PROGRESS_SET) return;
    nested.push_back(SpdSetColumn(model, 0));
    nested.push_back(SaveLoadSpdProfile(model, FALSE));
    EXPECT_TRUE(model->Writing);
  };
  SpdCopySource(model_.get(), 0, 1);
  EXPECT_EQ(SpdSetColumn(model_.get(), 0), EFI_SUCCESS);
  ASSERT_FALSE(nested.empty());
  for (EFI_STATUS s : nested) EXPECT_EQ(s, EFI_ALREADY_STARTED);
  EXPECT_FALSE(model_->Writing);
  EXPECT_EQ(provider_.Writes(), 1u);
}

TEST_F(SpdSetupTest, RankingSlotsAndRanges) {
  // Nothing ticked: 0 to 10000, no bar.
  for (auto &t : model_->Ticked) t = FALSE;
  SpdRankProfiles(model_.get());
  EXPECT_EQ(model_->Ranked, 0u);
  EXPECT_EQ(model_->IndexHigh, 10000);
  SPD_SETUP_MODEL flat = *model_;
  flat.IndexLow = flat.IndexHigh = 500;  // no range: no bar above the axis
  EXPECT_EQ(SpdChartBarTop(&flat, 900, 524, 440), 524);
  for (UINT32 s : model_->Slot) EXPECT_EQ(s, SPD_NO_PROFILE);
  // Two profiles of one rate sit in neighbouring slots; the legend goes by index.
  SpdCopySource(model_.get(), 0, 1);
  SpdSetCell(model_.get(), 0, 1, 36);
  model_->Column[0].Value[0] = 0;  // takes its cells
  model_->Ticked[0] = model_->Ticked[2] = model_->Ticked[3] = TRUE;
  SpdRankProfiles(model_.get());
  ASSERT_EQ(model_->Ranked, 3u);
  EXPECT_EQ(model_->Order[0], 3u);  // DDR5-6000 has the highest index
  int at_4800 = -1;
  for (int k = 0; k < (int)SPD_RATE_SLOTS; k++) {
    if (model_->Slot[k] == 0 || model_->Slot[k] == 2) {
      if (at_4800 < 0) at_4800 = k;
      else EXPECT_EQ(k, at_4800 + 1);
    }
  }
  EXPECT_EQ(model_->RateLow, 4600);
  EXPECT_EQ(model_->RateHigh, 6100);
  // Bars rise from the axis by the index's place in the range, never past either end.
  EXPECT_EQ(SpdChartBarTop(model_.get(), (UINT64)model_->IndexLow, 524, 440), 524);
  EXPECT_EQ(SpdChartBarTop(model_.get(), (UINT64)model_->IndexHigh, 524, 440), 84);
  EXPECT_EQ(SpdChartBarTop(model_.get(), ~0ULL, 524, 440), 84);
  EXPECT_EQ(SpdChartBarTop(model_.get(), 0, 524, 440), 524);
  // A read-only profile at rate 0: the index range starts at 0 instead of wrapping.
  model_->Column[3].Value[0] = 0;
  SpdRankProfiles(model_.get());
  EXPECT_EQ(model_->IndexLow, 0);
  EXPECT_EQ(model_->RateLow, 0);
  EXPECT_GT(model_->IndexHigh, 0);
}

std::string SpdFile(const std::vector<std::array<uint64_t, 3>> &records) {
  std::string data;
  for (auto &r : records) {
    uint32_t a = (uint32_t)r[0], b = (uint32_t)r[1];
    data.append((const char *)&a, 4).append((const char *)&b, 4).append((const char *)&r[2], 8);
  }
  uint32_t crc = CalculateCrc32(data.data(), data.size());
  return std::string("SPD$") + std::string((const char *)&crc, 4) + data;
}

TEST_F(SpdSetupTest, ProfileFilesRoundTripAndFaultsAreRefused) {
  SpdCopySource(model_.get(), 0, 2);
  SpdSetCell(model_.get(), 1, 4, 99);
  FeatureScript::paths = {u"A:\\spd.bin"};
  ASSERT_EQ(SaveLoadSpdProfile(model_.get(), TRUE), EFI_SUCCESS);
  EXPECT_EQ(FeatureScript::shown.back().text, 0xF80B4u);
  std::string file = Read(u"A:\\spd.bin");
  ASSERT_EQ(file.size(), 8u + 2 * 5 * 16);
  SPD_SETUP_MODEL fresh;
  ASSERT_EQ(SpdModelLoad(&fresh, provider_.Table()), EFI_SUCCESS);
  FeatureScript::paths = {u"A:\\spd.bin"};
  ASSERT_EQ(SaveLoadSpdProfile(&fresh, FALSE), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(fresh.Cell, model_->Cell, sizeof(fresh.Cell)), 0);
  EXPECT_EQ(fresh.Cell[1][4], 99u);
  // A record of a column or item this board does not have is skipped.
  uint32_t user1 = StringCrc32(model_->Column[0].Name), tcl = StringCrc32(model_->Item[1].Name);
  Put(0, {}, "other.bin", SpdFile({{0x1234, tcl, 50}, {user1, 0x9999, 50}, {user1, tcl, 45}}));
  FeatureScript::paths = {u"A:\\other.bin"};
  ASSERT_EQ(SaveLoadSpdProfile(&fresh, FALSE), EFI_SUCCESS);
  EXPECT_EQ(fresh.Cell[0][1], 44u);  // snapped onto the step
  std::string bad_crc = file;
  bad_crc[20] ^= 1;
  const struct {
    const char *name;
    std::string bytes;
    EFI_STATUS status;
  } kFiles[] = {
      {"magic", "SPD!" + file.substr(4), EFI_COMPROMISED_DATA},
      {"crc", bad_crc, EFI_CRC_ERROR},
      {"short", "SPD$", EFI_COMPROMISED_DATA},
      {"oversize", SpdFile(std::vector<std::array<uint64_t, 3>>(21, {user1, tcl, 40})), EFI_BAD_BUFFER_SIZE},
      {"partial record", [] {
         std::string d(12, 'x');
         uint32_t crc = CalculateCrc32(d.data(), d.size());
         return std::string("SPD$") + std::string((const char *)&crc, 4) + d;
       }(), EFI_BAD_BUFFER_SIZE},
  };
  for (const auto &f : kFiles) {
    SCOPED_TRACE(f.name);
    FeatureScript::paths = {PutFile(f.name, f.bytes)};
    SPD_SETUP_MODEL before = fresh;
    EXPECT_EQ(SaveLoadSpdProfile(&fresh, FALSE), f.status);
    EXPECT_EQ(FeatureScript::shown.back().text, 0xF80B7u);
    EXPECT_EQ(FeatureScript::shown.back().status, f.status);
    EXPECT_EQ(std::memcmp(fresh.Cell, before.Cell, sizeof(fresh.Cell)), 0);
  }
  // Declined overwrite: the file stays, no message.
  size_t shown = FeatureScript::shown.size();
  FeatureScript::paths = {u"A:\\spd.bin"};
  FeatureScript::answers = {FEATURE_ANSWER_CANCEL};
  SpdSetCell(model_.get(), 1, 4, 50);
  EXPECT_EQ(SaveLoadSpdProfile(model_.get(), TRUE), EFI_ABORTED);
  EXPECT_EQ(FeatureScript::shown.size(), shown + 1);  // the question only
  EXPECT_EQ(Read(u"A:\\spd.bin"), file);
  // No writable column: a file of the header alone.
  for (UINT32 k = 0; k < model_->Columns; k++) model_->Column[k].Flags = 0;
  UINT8 header[8];
  EXPECT_EQ(SpdBuildProfileFile(model_.get(), header), 8u);
  EXPECT_EQ(std::memcmp(header, "SPD$", 4), 0);
}

}  // namespace
}  // namespace setup_gui_test
