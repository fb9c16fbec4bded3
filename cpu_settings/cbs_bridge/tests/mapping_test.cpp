// The board mapping on both builds, against a recording tuning hub: which fields it may
// change, the speed, Tref and option-word boundaries, bounded profile indexes and short
// AOD variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "board_layout.h"
#include "board_mapping.h"
#include "cbs_fixture.h"
#include "fake_tuning_hub.h"

namespace cbs_test {
namespace {

using cbs_bridge::CBS_BOARD_LAYOUT;
using tuning_fake::FakeTuningHub;

uint16_t Get16(const Bytes &b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
uint32_t Get32(const Bytes &b, size_t at) {
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
         uint32_t(b.at(at + 3)) << 24;
}
void Set16(Bytes &b, size_t at, uint16_t v) { b.at(at) = uint8_t(v), b.at(at + 1) = uint8_t(v >> 8); }
void Set32(Bytes &b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> 8 * i); }

const CBS_BOARD_LAYOUT &Layout(const Build &b) { return *b.profile->Board; }

// Every byte the build names for the mapping, in the image and in the AOD data.
std::set<size_t> ImageFields(const CBS_BOARD_LAYOUT &L) {
  std::set<size_t> s;
  auto add = [&](uint16_t o, size_t w) { if (o) for (size_t i = 0; i < w; ++i) s.insert(o + i); };
  for (uint16_t o : {L.ActiveTimings, L.DfCstates, L.BankSwapMode, L.GlobalCstate, L.AcLoss,
                     L.DramDq, L.Igpu, L.ContextRestore})
    add(o, 1);
  add(L.MemorySpeed, 2);
  add(L.UmaSize, 4);
  for (uint16_t o : L.SataMode) add(o, 1);
  for (uint16_t o : L.SataPort) add(o, 1);
  for (uint16_t o : L.SataPortCopy) add(o, 1);
  for (uint16_t o : L.ProcDrive) add(o, 1);
  for (uint16_t o : L.ProcOdt) add(o, 1);
  for (uint16_t o : L.DramOdt) add(o, 1);
  for (const auto &t : L.Timing) add(t.Control, 1), add(t.Value, 2), add(t.Value2, 2);
  return s;
}
std::set<size_t> AodFields(const CBS_BOARD_LAYOUT &L) {
  std::set<size_t> s;
  auto add = [&](uint16_t o, size_t w) { if (o) for (size_t i = 0; i < w; ++i) s.insert(o + i); };
  for (uint16_t o : {L.AodMemoryEnable, L.AodDqRuleFlag, L.AodSetupByte, L.AodHighSpeed,
                     L.AodPairAEnable, L.AodPairBEnable, L.AodVoltageMode, L.AodVoltage4Enable,
                     L.AodSpeedOptionByte, L.AodHighFlag[0], L.AodHighFlag[1]})
    add(o, 1);
  for (uint16_t o : {L.AodOptionWord, L.AodSetupWord, L.AodPairAValue, L.AodPairBValue,
                     L.AodVoltage[0], L.AodVoltage[1], L.AodVoltage[2], L.AodVoltage4Word,
                     L.AodSpeedOptionWord})
    add(o, 2);
  add(L.AodOptionWord32, 4);
  for (int i = 0; i < 3; ++i) add(L.AodEntryEnable[i], 1), add(L.AodEntryWord[i], 2);
  return s;
}

// One mapping run: "Setup", the hub's blocks, the image and the AOD data it works on.
class MappingTest : public ::testing::TestWithParam<const Build *> {
 protected:
  MappingTest() : board_(build()), setup_(568, 0), image_(board_.KitImage()) {
    EXPECT_EQ(hub_.Install(), EFI_SUCCESS);
    // Voltage words come from the profile or the defaults, not "Setup".
    Set16(setup_, 311, 0);
  }
  const Build &build() const { return *GetParam(); }
  const CBS_BOARD_LAYOUT &L() const { return Layout(build()); }

  // A profile p that applies, at rate f, with modules of size s and r ranks.
  void UseProfile(uint8_t p, uint16_t f, uint32_t s = 0, uint8_t r = 0) {
    setup_[135] = p;
    Set16(setup_, 141, f);
    hub_.Put32(1, 148 + 4 * p, 0);
    if (s) {
      hub_.Put32(10, 44, s);
      hub_.Put8(10, 218, 1);
      hub_.Put8(10, 220, r);
    }
  }
  void Run(bool with_aod = true) {
    board_.PutVariable(u"Setup", gSetupVariableGuid, setup_);
    cbs_bridge::ApplyBoardSettingsToCbs(*build().profile,
                                        reinterpret_cast<CBS_SETTINGS_IMAGE *>(image_.data()),
                                        with_aod ? reinterpret_cast<AOD_SETUP_DATA *>(aod_.data())
                                                 : nullptr);
  }
  Bytes SetupAfter() { return *board_.Variable(u"Setup", gSetupVariableGuid); }
  bool Manual(size_t k) const { return image_.at(L().Timing[k].Control) == 1; }
  uint16_t TimingValue(size_t k) const { return Get16(image_, L().Timing[k].Value); }

  CbsBoard board_;
  FakeTuningHub hub_;
  Bytes setup_;
  Bytes image_;
  Bytes aod_ = CbsBoard::AodData(600);
};

TEST_P(MappingTest, ChangedOffsetsAreASubsetOfTheBuildsFieldSet) {
  const std::set<size_t> image_fields = ImageFields(L()), aod_fields = AodFields(L());
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    for (auto &b : setup_) b = uint8_t(rng());
    setup_[135] = uint8_t(round % 7);  // 6 names no profile
    setup_[138] = uint8_t(round % 2);
    for (uint32_t s : {0u, 1u, 2u, 4u, 5u, 6u, 10u})
      for (auto &b : hub_.Block(s)) b = uint8_t(rng());
    for (uint32_t at : {148u, 1060u, 1121u}) hub_.Put32(1, at, round % 5);
    hub_.special_value = round % 3;
    Bytes image(image_.size());
    for (auto &b : image) b = uint8_t(rng());
    Bytes aod = CbsBoard::AodData(600);
    for (size_t i = 2; i < aod.size(); ++i) aod[i] = uint8_t(rng());
    image_ = image;
    aod_ = aod;
    const bool with_aod = round % 4 != 3;
    Run(with_aod);
    for (size_t i = 0; i < image.size(); ++i)
      if (image[i] != image_[i]) { EXPECT_TRUE(image_fields.count(i)) << "image byte " << i; }
    for (size_t i = 0; i < aod.size(); ++i) {
      if (aod[i] == aod_[i]) continue;
      EXPECT_TRUE(with_aod) << "AOD byte " << i << " written without AOD data";
      EXPECT_TRUE(aod_fields.count(i)) << "AOD byte " << i;
    }
    const Bytes after = SetupAfter();
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i] != setup_[i]) { EXPECT_TRUE(i == 108 || i == 339 || i == 340) << "Setup " << i; }
  }
}

TEST_P(MappingTest, ReadsTheHubsBlocksInOrderThroughItsRequestRecords) {
  hub_.Put32(1, 1092, 9388);
  Run();
  const std::vector<std::string> first(hub_.calls.begin(), hub_.calls.begin() + 11);
  EXPECT_EQ(first, (std::vector<std::string>{"load 0", "load 1", "load 2", "get 0", "get 4",
                                             "get 5", "get 10", "get 1", "param 8 9388", "get 6",
                                             "get 2"}));
}

TEST_P(MappingTest, WithoutTheHubOnlyTheDirectCopiesAreMade) {
  hub_.oc_supported = false;
  setup_[121] = 0x5A;
  setup_[475] = 2;
  Set16(setup_, 141, 6000);
  const Bytes aod = aod_;
  Run();
  EXPECT_EQ(image_.at(L().GlobalCstate), 0x5A);
  EXPECT_EQ(image_.at(L().SataMode[0]), 0);
  EXPECT_EQ(image_.at(L().ActiveTimings), 0xFF);
  EXPECT_NE(Get16(image_, L().MemorySpeed), 6000);
  // Cleared at the start: the 32-bit option word and the entry enables, nothing else.
  for (size_t i = 0; i < aod.size(); ++i) {
    bool cleared = (i >= L().AodOptionWord32 && i < L().AodOptionWord32 + 4u) ||
                   i == L().AodEntryEnable[0] || i == L().AodEntryEnable[1] ||
                   i == L().AodEntryEnable[2];
    EXPECT_EQ(aod_[i], cleared ? 0 : aod[i]) << i;
  }
}

// Cumulative speed rules at their thresholds: profile 1, modules of s with r ranks.
struct SpeedCase {
  bool second_build;
  uint16_t f;
  uint32_t s;
  uint8_t r;
  bool trdrd_sc, trtp;
  uint16_t entry1;  // 0 = entry 1 left off
};
constexpr SpeedCase kSpeedCases[] = {
    {false, 7999, 0x4000, 1, false, true, 11}, {false, 8000, 0x4000, 1, true, true, 11},
    {false, 7799, 0x4000, 1, false, false, 11}, {false, 7800, 0x4000, 1, false, true, 11},
    {false, 6799, 0x4000, 1, false, false, 0}, {false, 6800, 0x4000, 1, false, false, 11},
    {false, 6799, 0x6000, 1, false, false, 12}, {false, 5999, 0x6000, 1, false, false, 0},
    {false, 6000, 0x6000, 1, false, false, 12}, {false, 6000, 0xC000, 2, false, false, 12},
    {true, 8000, 0x8000, 2, true, true, 11},    {true, 6399, 0x10000, 1, false, false, 0},
    {true, 6400, 0x10000, 1, false, true, 0},   {true, 6401, 0x10000, 1, false, false, 0},
    {true, 5999, 0x6000, 1, false, false, 0},   {true, 6000, 0x6000, 1, false, false, 12},
};

TEST_P(MappingTest, SpeedRulesApplyFromTheirThresholdsOn) {
  for (const SpeedCase &c : kSpeedCases) {
    if (c.second_build != L().SecondBuild) continue;
    SCOPED_TRACE(testing::Message() << c.f << " MT/s, module 0x" << std::hex << c.s);
    image_ = board_.KitImage();
    aod_ = CbsBoard::AodData(600);
    aod_.at(L().AodEntryEnable[0]) = 0;
    UseProfile(1, c.f, c.s, c.r);
    hub_.Put32(1, 1112, 1u << 6);
    Run();
    EXPECT_EQ(Manual(cbs_bridge::TIMING_TRDRD_SC), c.trdrd_sc);
    EXPECT_EQ(Manual(cbs_bridge::TIMING_TRTP), c.trtp);
    if (c.trtp) { EXPECT_EQ(TimingValue(cbs_bridge::TIMING_TRTP), 24); }
    EXPECT_EQ(aod_.at(L().AodEntryEnable[0]), c.entry1 ? 1 : 0);
    if (c.entry1) { EXPECT_EQ(Get16(aod_, L().AodEntryWord[0]), c.entry1); }
    if (L().SecondBuild && c.s == 0x10000) {
      EXPECT_EQ(Manual(cbs_bridge::TIMING_TFAW), c.f == 6400);
    }
  }
}

TEST_P(MappingTest, TrefIsFourTimesTheProfilesValueUpToItsCap) {
  struct { uint16_t f; uint32_t t; uint16_t tref; bool first_only; } const cases[] = {
      {8000, 5000, 20000, false},  {8000, 16380, 65520, false}, {8000, 16381, 0xFFF0, false},
      {8800, 5000, 15000, true},   {8800, 21840, 65520, true},  {8800, 21841, 0xFFF0, true},
  };
  for (const auto &c : cases) {
    if (c.first_only && L().SecondBuild) continue;
    SCOPED_TRACE(testing::Message() << c.f << " MT/s, T " << c.t);
    image_ = board_.KitImage();
    UseProfile(2, c.f);
    setup_[139] = 1;
    // Half 0 gives nothing: half 1's value counts.
    hub_.Put32(2, 2 * 992 + 8 * 32 + 16 + 12, c.t);
    Run();
    EXPECT_TRUE(Manual(cbs_bridge::TIMING_TREF));
    EXPECT_EQ(TimingValue(cbs_bridge::TIMING_TREF), c.tref);
  }
}

TEST_P(MappingTest, TheOptionWordIsCappedAt1300) {
  struct { uint16_t setup; uint8_t profile; uint32_t word; } const cases[] = {
      {1300, 0, 1300}, {1301, 0, 1300}, {1500, 1, 1300}, {1299, 0, 1299}, {1, 1, 0},
      {0, 0, 0},       {0xFFFF, 1, 0x4D2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setup);
    aod_ = CbsBoard::AodData(600);
    Set16(setup_, 311, c.setup);
    UseProfile(c.profile, 4800);
    // Before the mapping the override records could have set it; here it is kept as found.
    if (c.setup == 0xFFFF) {
      hub_.option = [](uint32_t, uint32_t v, uint32_t *a) { *a = v * 100; return true; };
      Set32(aod_, L().AodOptionWord32, 0);
      Set16(setup_, 341, 0);
    }
    Run();
    uint32_t expect = c.setup == 0xFFFF ? 0 : c.word;
    EXPECT_EQ(Get32(aod_, L().AodOptionWord32), expect);
  }
}

TEST_P(MappingTest, OptionQueriesGiveTheValueOver100OrZero) {
  Set16(setup_, 360, 1250);
  Set16(setup_, 307, 77);
  hub_.option = [](uint32_t key, uint32_t v, uint32_t *a) {
    *a = v * 100 + 99;  // the remainder is dropped
    return key != 307;  // the answer for 307 is not valid
  };
  Run();
  EXPECT_EQ(Get16(aod_, L().AodVoltage[0]), 1250);
  EXPECT_EQ(aod_.at(L().AodVoltageMode), 2);
  EXPECT_EQ(Get16(aod_, L().AodOptionWord), 0);
  EXPECT_NE(std::find(hub_.calls.begin(), hub_.calls.end(), "query 360 1250"), hub_.calls.end());
  hub_.option_supported = false;
  Run();
  EXPECT_EQ(Get16(aod_, L().AodVoltage[0]), 0);
}

TEST_P(MappingTest, ProfileIndexesBeyondTheHubsRecordsNameNoProfile) {
  hub_.Put16(1, 192, 4800);
  for (uint8_t p : {6, 7, 200, 255}) {
    SCOPED_TRACE(int(p));
    image_ = board_.KitImage();
    setup_[135] = p;
    Set16(setup_, 141, 0);
    Run();
    EXPECT_EQ(Get16(image_, L().MemorySpeed), 4800);
    EXPECT_FALSE(Manual(cbs_bridge::TIMING_TCL));
  }
  // The hub's own profile choice is bounded the same way.
  hub_.Put32(1, 1121, 0x10000);
  setup_[138] = 1;
  setup_[135] = 0;
  Run();
  EXPECT_EQ(Get16(image_, L().MemorySpeed), 4800);
}

TEST_P(MappingTest, AShortAodVariableIsWrittenOnlyInsideItsSize) {
  // 44 bytes, in a heap block of exactly that size: a write past it trips ASan.
  aod_ = CbsBoard::AodData(44);
  const Bytes before = aod_;
  UseProfile(1, 10000, 0x6000, 1);
  setup_[139] = 1;
  Set16(setup_, 360, 1200);
  Set16(setup_, 380, 1200);
  Set16(setup_, 311, 1500);
  hub_.Put8(1, 1036 + 1, 1);
  hub_.Put32(1, 476 + 24, 1000);
  hub_.Put32(1, 480 + 24, 1350);
  Run();
  EXPECT_EQ(aod_, before);
}

TEST_P(MappingTest, NoProfileAndAutomaticRateTakeTheBoardsDefaults) {
  hub_.Put16(1, 192, 3200);
  setup_[134] = 1;
  aod_.at(L().AodVoltageGuard) = 0;
  board_.board().cmos().Poke(0x80 | 0xA0, 0x33);
  board_.board().cmos().Poke(0x80 | 0xA1, 0x44);
  Run();
  EXPECT_EQ(Get16(image_, L().MemorySpeed), 3400);
  EXPECT_EQ(image_.at(L().ActiveTimings), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get16(aod_, L().AodVoltage[i]), 1100);
  EXPECT_EQ(Get16(aod_, L().AodVoltage4Word), 1800);
  EXPECT_EQ(aod_.at(L().AodVoltage4Enable), 0);
  EXPECT_EQ(aod_.at(L().AodVoltageMode), 0);
  EXPECT_EQ(board_.board().cmos().Peek(0x80 | 0xA0), 0);
  EXPECT_EQ(board_.board().cmos().Peek(0x80 | 0xA1), 0);
}

TEST_P(MappingTest, TheSpeedStepRescalesEachHalfsTimingsOnceAndCapsThem) {
  UseProfile(1, 0);
  setup_[138] = 1;
  hub_.Put8(1, 1125, 2);
  const size_t rec = 992;
  hub_.Put32(2, rec + 0 * 32 + 12, 32);           // Tcl, half 0
  hub_.Put16(2, rec + 0 * 32 + 6, 40);            // its limit
  hub_.Put32(2, rec + 4 * 32 + 12, 40);           // Trp, half 0
  hub_.Put16(2, rec + 4 * 32 + 6, 41);            // capped at 41
  hub_.Put32(2, rec + 0 * 32 + 16 + 12, 30);      // half 1 gives a Tcl but no Trp
  Run();
  EXPECT_EQ(Get16(image_, L().MemorySpeed), 6800);
  EXPECT_EQ(TimingValue(cbs_bridge::TIMING_TCL), (68 * 30 + 43) / 64);
  // Trp was rescaled from half 0 only: (68 x 40 + 43) / 64 = 43, capped at 41.
  EXPECT_EQ(TimingValue(cbs_bridge::TIMING_TRP), 41);
}

TEST_P(MappingTest, ProfileVoltageIsComputedIn64BitsAndADivisorOf0LeavesIt) {
  UseProfile(1, 6000);
  hub_.Put8(1, 1036 + 1, 1);
  hub_.Put32(1, 476 + 24, 10000000);
  hub_.Put32(1, 480 + 24, 13500000);  // x 1000 does not fit 32 bits
  Run();
  EXPECT_EQ(Get16(aod_, L().AodVoltage[0]), 1350);
  EXPECT_EQ(aod_.at(L().AodVoltageMode), 2);
  EXPECT_EQ(aod_.at(L().AodHighFlag[0]), 0xFF);

  aod_ = CbsBoard::AodData(600);
  const uint16_t before = Get16(aod_, L().AodVoltage[0]);
  hub_.Put32(1, 476 + 24, 0);
  Run();
  EXPECT_EQ(Get16(aod_, L().AodVoltage[0]), before);
}

TEST_P(MappingTest, OverrideRecordsFillOnlyWhatIsStillAuto) {
  UseProfile(1, 10000, 0x6000, 1);
  Set16(setup_, 341, 0);
  aod_.at(L().AodPairAEnable) = 0;
  image_.at(L().DramOdt[0]) = 0xFF;
  image_.at(L().DramOdt[1]) = 0xFF;
  setup_[162] = 0xFF;  // the direct copy leaves RTT_NOM_WR at Auto
  setup_[163] = 3;     // RTT_NOM_RD chosen by the user
  Run();
  if (L().SecondBuild) {
    EXPECT_EQ(image_.at(L().DramOdt[0]), 5);
    EXPECT_EQ(image_.at(L().DramOdt[1]), 3);
    EXPECT_EQ(aod_.at(L().AodPairAEnable), 1);
    EXPECT_EQ(Get16(aod_, L().AodPairAValue), 825);
  } else {
    // The first build's one record names no values.
    EXPECT_EQ(image_.at(L().DramOdt[0]), 0xFF);
  }
}

TEST_P(MappingTest, ManualTimingsAndAodEntriesFromTheUsersRecord) {
  UseProfile(1, 4800);
  hub_.special_value = 2;  // half 0, then half 1
  const size_t half1 = 16;
  hub_.Put32(6, 0 * 32 + 12, 40);           // Tcl, half 0
  hub_.Put32(6, 0 * 32 + half1 + 12, 42);   // Tcl, half 1 wins
  hub_.Put32(6, 16 * 32 + 12, 0x1234);      // AOD entry 2
  if (!L().SecondBuild) {
    hub_.Put32(6, 2 * 32 + 12, 50);         // "Trcd Wr" alone ...
    hub_.Put32(2, 992 + 3 * 32 + 12, 47);   // ... "Trcd Rd" from the profile's record
  } else {
    hub_.Put32(6, 1 * 32 + 12, 51);
  }
  Run();
  EXPECT_TRUE(Manual(cbs_bridge::TIMING_TCL));
  EXPECT_EQ(TimingValue(cbs_bridge::TIMING_TCL), 42);
  EXPECT_EQ(aod_.at(L().AodMemoryEnable), 1);
  EXPECT_EQ(aod_.at(L().AodEntryEnable[1]), 1);
  EXPECT_EQ(Get16(aod_, L().AodEntryWord[1]), 0x1234);
  EXPECT_EQ(aod_.at(L().AodEntryEnable[0]), 0);
  if (!L().SecondBuild) {
    EXPECT_EQ(image_.at(104), 1);
    EXPECT_EQ(Get16(image_, 1223), 50);
    EXPECT_EQ(Get16(image_, 1225), 47);
  } else {
    EXPECT_EQ(image_.at(100), 1);
    EXPECT_EQ(Get16(image_, 101), 51);
  }
  EXPECT_EQ(image_.at(L().ActiveTimings), 1);
}

TEST_P(MappingTest, RuleWordIsWrittenBackIntoTheCurrentSetup) {
  UseProfile(1, L().SecondBuild ? 9000 : 6000, 0x6000, 1);
  Set16(setup_, 339, 0);
  Run();
  const Bytes after = SetupAfter();
  EXPECT_EQ(Get16(after, 339), L().SecondBuild ? 7 : 3);
  if (L().SecondBuild) { EXPECT_EQ(after.at(108), 1); }
}

// Through the bridge: the mapping gives the same result every time, so a second sync of
// unchanged settings writes nothing (no flash write and no SMM hand-over at every boot).
TEST_P(MappingTest, ASecondSyncOfUnchangedSettingsWritesNothing) {
  struct { uint8_t p; uint16_t f; uint32_t s; uint8_t r; uint16_t setup311; } const cases[] = {
      {0, 0, 0, 0, 0}, {1, 6000, 0x6000, 1, 1500}, {2, 8000, 0x6000, 1, 0},
      {3, 10000, 0x6000, 1, 7}, {1, 9000, 0x6000, 1, 0xFFFF}, {4, 6400, 0x10000, 1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "profile " << int(c.p) << " at " << c.f);
    for (uint32_t sel : {0u, 1u, 2u, 4u, 5u, 6u, 10u}) std::fill(hub_.Block(sel).begin(), hub_.Block(sel).end(), 0);
    CbsBoard &b = board_;
    FakeTuningHub &hub = hub_;
    hub.Put32(10, 44, c.s);
    hub.Put8(10, 218, 1);
    hub.Put8(10, 220, c.r);
    hub.Put32(1, 1112, 1u << 6 | 1u << 1);
    hub.Put8(1, 1036 + c.p, 1);
    hub.Put32(1, 476 + 24 * c.p, 1000);
    hub.Put32(1, 480 + 24 * c.p, 1350);
    hub.Put8(1, 1116, 18);
    hub.Put32(2, c.p * 992 + 8 * 32 + 12, 3000);   // Tref
    hub.Put32(2, c.p * 992 + 21 * 32 + 12, 9);     // TrdrdScL
    hub.Put32(2, c.p * 992 + 25 * 32 + 12, 10);    // TwrwrScL
    Bytes setup(568, 0);
    setup[135] = c.p;
    setup[139] = 1;
    Set16(setup, 141, c.f);
    Set16(setup, 311, c.setup311);
    Set16(setup, 339, 0);
    b.PutVariable(u"Setup", gSetupVariableGuid, setup);
    b.PutVariable(b.AodName(), gAodVariableGuid, CbsBoard::AodData(600));
    cbs_bridge::SyncCbsSettings(*build().profile);
    b.writes.clear();
    cbs_bridge::SyncCbsSettings(*build().profile);
    for (const auto &w : b.writes) ADD_FAILURE() << "written again: " << std::string(w.begin(), w.end());
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, MappingTest, ::testing::Values(&StxKrk(), &Phx()),
                         [](const auto &info) { return std::string(info.param->name); });

}  // namespace
}  // namespace cbs_test
