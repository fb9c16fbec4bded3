// OC parameter blocks and single parameters, the P-state encodings and the SMN table, the
// "OCOV" record, and the option provider's commands on the three engines.
#include "host/devices/cpu_presets.h"
#include "host/standins/ec_mmio_window.h"
#include "hub_services_fixture.h"
#include "item_engine.h"
#include "oc_parameters.h"

namespace tuning_test {
namespace {

using namespace tuning_hub;

// SetRecord writes through Self() into the running hub, so the tests call it after Start(), while
// setup values and CMOS flags go in before Start().
class OcTest : public HubServicesTest {
 protected:
  // The offset is in bytes. Blocks 0 and 4 get the same record, so a difference between them
  // afterwards comes from the hub or from a later store in the test.
  void SetRecord(UINTN offset, TUNING_OC_PARAMETER record) {
    std::memcpy(Self()->Oc.Block0 + offset, &record, sizeof record);
    std::memcpy(Self()->Oc.Block4 + offset, &record, sizeof record);
  }
  // CPUID leaf 1 carries the family and model in EAX. The stepping is 0 and the other three
  // registers are cleared, so a test that needs feature bits has to set the leaf itself.
  void SetFamily(unsigned family, unsigned model) {
    tm_.machine().SetCpuid(1, 0, {host::CpuSignature(family, model, 0), 0, 0, 0});
  }
};

struct BlockCase {
  UINT32 selector;
  size_t size;
};

TEST_F(OcTest, BlocksCopyTheirSizeAndNoMore) {
  Start();
  // Selector 12 is not in this table because it answers with a pointer instead of copying bytes;
  // it is tried further down and has its own test.
  const BlockCase cases[] = {{0, 1118}, {1, 1127}, {2, 5952}, {3, 6},    {4, 1118}, {5, 1127},
                             {6, 992},  {7, 1},    {9, 1152}, {10, 1540}, {13, 484}};
  for (const BlockCase &c : cases) {
    // Both buffers have 16 spare bytes with different fills. A copy that runs too far would put
    // the input's 0xEE over the output's 0x11.
    std::vector<uint8_t> in(c.size + 16, 0xEE), out(c.size + 16, 0x11);
    // The pattern repeats only after 256 bytes, since 7 is odd, so a shifted copy shows. The
    // selector moves it per block: byte 40 of block 2 is 282, stored as 0x1A.
    for (size_t i = 0; i < c.size; ++i) in[i] = (uint8_t)(i * 7 + c.selector);
    // Reserved is 0 here, which the hub takes as no size given, so the copy goes ahead with the
    // block's own size.
    TUNING_OC_REQUEST r = {c.selector, 0, 0, 0, in.data()};
    ASSERT_EQ(Oc(TUNING_OC_SET_BLOCK, r), EFI_SUCCESS) << c.selector;
    r.Buffer = out.data();
    ASSERT_EQ(Oc(TUNING_OC_GET_BLOCK, r), EFI_SUCCESS) << c.selector;
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + c.size, out.begin())) << c.selector;
    EXPECT_EQ(out[c.size], 0x11) << c.selector;  // nothing past the block
    r.Reserved = (UINT32)c.size - 1;  // a caller that names a smaller buffer
    // Block 7 is one byte long, so one less is 0, which would mean no size given and could not
    // provoke the error.
    if (r.Reserved != 0) {
      EXPECT_EQ(Oc(TUNING_OC_GET_BLOCK, r), EFI_BUFFER_TOO_SMALL) << c.selector;
    }
  }
  for (UINT32 selector : {8u, 14u, 15u, 100u}) {
    uint8_t b[8];
    TUNING_OC_REQUEST r = {selector, 0, 0, 0, b};
    EXPECT_EQ(Oc(TUNING_OC_GET_BLOCK, r), EFI_UNSUPPORTED) << selector;
    EXPECT_EQ(Oc(TUNING_OC_SET_BLOCK, r), EFI_UNSUPPORTED) << selector;
  }
  // Selector 0 is a valid block, so the refusal can come only from the null buffer.
  TUNING_OC_REQUEST none = {0, 0, 0, 0, nullptr};
  EXPECT_EQ(Oc(TUNING_OC_GET_BLOCK, none), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Oc(TUNING_OC_SET_BLOCK, none), EFI_INVALID_PARAMETER);
  // The address of the other request serves just as a non-null pointer. With no timing entry
  // selected the hub must replace it with null and still report success.
  TUNING_OC_REQUEST table = {12, 0, 0, 0, &none};
  EXPECT_EQ(Oc(TUNING_OC_GET_BLOCK, table), EFI_SUCCESS);
  EXPECT_EQ(table.Buffer, nullptr);
  TUNING_OC_REQUEST check = {4, 0, 0, 0, nullptr};
  EXPECT_EQ(Oc(TUNING_OC_CHECK_SELECTOR, check), EFI_UNSUPPORTED);
}

TEST_F(OcTest, ParametersStayInsideTheirRecordsRange) {
  Start();
  // The record at offset 0 belongs to parameter 75: range 3000 to 6000, step 25, default 4500.
  SetRecord(0, {0, 3000, 6000, 25, 1, 4500});
  TUNING_OC_REQUEST r = {0, 75, 7000, 0, nullptr};
  ASSERT_EQ(Oc(TUNING_OC_SET_PARAMETER, r), EFI_SUCCESS);
  ASSERT_EQ(Oc(TUNING_OC_GET_PARAMETER, r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 4500u);  // above the maximum: the default
  r.Value = 5000;
  ASSERT_EQ(Oc(TUNING_OC_SET_PARAMETER, r), EFI_SUCCESS);
  ASSERT_EQ(Oc(TUNING_OC_GET_PARAMETER, r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 5000u);
  // With the auto flag, an out-of-range value turns into 0 instead of the default: 100 is below
  // 3000 and reads back as 0, not 4500.
  SetRecord(0, {TUNING_OC_FLAG_AUTO_ZERO, 3000, 6000, 25, 1, 4500});
  r.Value = 100;
  ASSERT_EQ(Oc(TUNING_OC_SET_PARAMETER, r), EFI_SUCCESS);
  ASSERT_EQ(Oc(TUNING_OC_GET_PARAMETER, r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 0u);  // Auto
  // Block 0 has no parameter 76, so the number is refused before a range can matter.
  TUNING_OC_REQUEST unknown = {0, 76, 1, 0, nullptr};
  EXPECT_EQ(Oc(TUNING_OC_SET_PARAMETER, unknown), EFI_UNSUPPORTED);
  // The special byte of the memory profile answers once as changed.
  TUNING_OC_REQUEST special = {0, 135, 2, 0, nullptr};
  ASSERT_EQ(Oc(TUNING_OC_SET_PARAMETER, special), EFI_SUCCESS);
  // Selector is also an output: the request went in with 0 and comes back with 8.
  EXPECT_EQ(special.Selector, 8u);
  // Clearing the value first proves that the 2 read back comes from the hub and not from the
  // request itself.
  special.Value = 0;
  ASSERT_EQ(Oc(TUNING_OC_GET_PARAMETER, special), EFI_SUCCESS);
  EXPECT_EQ(special.Value, 2u);
  // Status bits, with bit 20 from the hub flag.
  TUNING_OC_REQUEST bits = {0, 0, 0x100, 0, nullptr};
  ASSERT_EQ(Oc(TUNING_OC_SET_STATUS_BITS, bits), EFI_SUCCESS);
  hub_->UpdateHubFlags(hub_, 0xFFFFFFFF, TUNING_HUB_FLAG_OC_STATUS_BIT20);
  ASSERT_EQ(Oc(TUNING_OC_GET_STATUS_BITS, bits), EFI_SUCCESS);
  // The sum is 0x100140. The test sets 0x100 directly and bit 20 through the hub flag; 0x40 is
  // present without being set here.
  EXPECT_EQ(bits.Value, 0x40u | 0x100u | 1u << 20);
}

TEST_F(OcTest, LoadParameterBlockTakesSetupValuesInRangeOnly) {
  Put(75, 5000, 2);   // in range
  Put(115, 9000, 2);  // above its maximum: the default
  Start();
  SetRecord(0, {0, 3000, 6000, 25, 1, 4500});
  // Offset 96 holds the record of parameter 115, with the range 16 to 63 and the default 39, so
  // the setup value 9000 must end as 39.
  SetRecord(96, {0, 16, 63, 1, 1, 39});
  TUNING_OC_REQUEST r = {0, 0, 0, 0, nullptr};
  ASSERT_EQ(Oc(TUNING_OC_LOAD_BLOCK, r), EFI_SUCCESS);
  // Loading selector 0 builds its result in block 4, so the outcome is read there and not in block
  // 0.
  EXPECT_EQ(OcLoadRecord(Self()->Oc.Block4).Value, 5000u);
  EXPECT_EQ(OcLoadRecord(Self()->Oc.Block4 + 96).Value, 39u);
  EXPECT_EQ(Self()->Failsafe.TunedValuesInUse, 1);
  // After a fired failsafe the defaults stand.
  tm_.SetCmosFlags(0x30);
  // The flags are set before this second start so that the hub starts with the failsafe fired. The
  // record is then written again for the new start.
  Start();
  SetRecord(0, {0, 3000, 6000, 25, 1, 4500});
  ASSERT_EQ(Oc(TUNING_OC_LOAD_BLOCK, r), EFI_SUCCESS);
  EXPECT_EQ(OcLoadRecord(Self()->Oc.Block4).Value, 4500u);
  // Selector 4 can be read and written as a block but cannot be loaded.
  TUNING_OC_REQUEST bad = {4, 0, 0, 0, nullptr};
  EXPECT_EQ(Oc(TUNING_OC_LOAD_BLOCK, bad), EFI_UNSUPPORTED);
}

TEST_F(OcTest, P0FrequencyEncodesForBothFamiliesAndADividerOfZeroReadsZero) {
  Start();
  TUNING_OC_REQUEST r = {0, 75, 5000, 0, nullptr};
  SetFamily(0x1A, 0x44);
  // Bit 63 is the enable bit of the P-state definition. It lies outside the masks below, which
  // look at the frequency fields alone.
  tm_.machine().SetMsr(0xC0010064, 1ull << 63);
  ASSERT_EQ(Oc(TUNING_OC_WRITE_LIVE, r), EFI_SUCCESS);
  // Family 1Ah holds the frequency in 12 bits in steps of 5 MHz: 5000 / 5 = 1000.
  EXPECT_EQ(tm_.machine().ReadMsr(0xC0010064) & 0xFFF, 1000u);
  ASSERT_EQ(Oc(TUNING_OC_READ_LIVE, r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 5000u);
  SetFamily(0x19, 0x61);
  r.Value = 5000;
  ASSERT_EQ(Oc(TUNING_OC_WRITE_LIVE, r), EFI_SUCCESS);
  // Family 19h uses a multiplier in bits 0-7 and a divider from bit 8. The frequency is multiplier
  // / divider * 200 MHz, so 200 / 8 * 200 = 5000.
  EXPECT_EQ(tm_.machine().ReadMsr(0xC0010064) & 0x3FFF, 0x800u | 200u);
  ASSERT_EQ(Oc(TUNING_OC_READ_LIVE, r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 5000u);
  tm_.machine().SetMsr(0xC0010064, 1ull << 63 | 0xC8);  // DID 0
  // A divider of 0 has no quotient. The read must still succeed and answer 0, which callers can
  // tell from a real frequency.
  ASSERT_EQ(Oc(TUNING_OC_READ_LIVE, r), EFI_SUCCESS);
  EXPECT_EQ(r.Value, 0u);
  TUNING_OC_REQUEST refresh = {0, 0, 0, 0, nullptr};
  ASSERT_EQ(Oc(TUNING_OC_REFRESH_PROCESSOR, refresh), EFI_SUCCESS);
  EXPECT_EQ(Self()->Oc.Block0[TUNING_OC_GENERATION], 1);
}

// The first value goes into Byte2249 and the second into the timing B byte of Bytes3368.
struct TimingSelectorCase {
  UINT8 a, b;
  UINT32 clock;  // of the entry selector 12 answers with; 0: NULL
};

TEST_F(OcTest, Selector12AnswersTheSelectedTimingTableEntry) {
  Start();
  // The first byte wins when it names an entry: 2 with 1 gives 6400, not 5600. When it names none,
  // the second decides, so 9 with 2 gives 7200. If neither matches, as with 3 and 0, the answer is
  // null.
  const TimingSelectorCase cases[] = {{0, 0, 0}, {1, 0, 6000}, {2, 1, 6400}, {0, 1, 5600},
                                      {0, 2, 7200}, {3, 0, 0}, {9, 2, 7200}, {0, 3, 0}};
  for (const TimingSelectorCase &c : cases) {
    Self()->Oc.Byte2249 = c.a;
    Self()->Oc.Bytes3368[TUNING_OC_BYTE_TIMING_B] = c.b;
    // A non-null buffer goes in, so a null pointer afterwards is the hub's answer and not the
    // caller's own value.
    uint8_t dummy = 0;
    TUNING_OC_REQUEST r = {12, 0, 0, 0, &dummy};
    ASSERT_EQ(Oc(TUNING_OC_GET_BLOCK, r), EFI_SUCCESS);
    if (c.clock == 0) {
      EXPECT_EQ(r.Buffer, nullptr) << int(c.a) << "/" << int(c.b);
      continue;
    }
    ASSERT_NE(r.Buffer, nullptr) << int(c.a) << "/" << int(c.b);
    TUNING_MEMORY_TIMING_HEADER entry;
    // The buffer now points at the hub's entry instead of the dummy byte; its header is copied out
    // to be read.
    std::memcpy(&entry, r.Buffer, sizeof entry);
    EXPECT_EQ(entry.MemoryClock, c.clock) << int(c.a) << "/" << int(c.b);
  }
}

// The memory block of profile tests: the four records as PEI hands them over (DDR5-4800
// at 1.10 V) and profile 1 as DDR5-6400 at 1.40/1.38/1.80 V on a 100.50 MHz clock.
class ProfileTest : public OcTest {
 protected:
  // The setup values must be in place before Start(), and the records can be written only after
  // it. Passing valid as false spoils the profile by giving its first voltage a scale of 0.
  void Prepare(UINT8 profile, bool valid = true, const TuningPeiHobs &hobs = {}) {
    Put(135, profile, 1);
    Put(141, 4800, 2);
    Start(true, hobs);
    // The fifth number is the scale: 110 with scale 100 is 1.10 V, while the memory clock has
    // scale 1. The sixth is the value, here the one PEI hands over.
    const TUNING_OC_PARAMETER records[] = {{0, 2000, 12000, 100, 1, 4800},
                                           {0, 100, 160, 1, 100, 110},
                                           {0, 100, 160, 1, 100, 110},
                                           {0, 150, 210, 1, 100, 180}};
    const UINTN offsets[] = {4, 28, 76, 1064};
    for (int i = 0; i < 4; ++i) {
      // Block 1 is the source and block 5 the one the load builds, so both start equal and a
      // change in block 5 shows what the load applied.
      std::memcpy(Self()->Oc.Block1 + offsets[i], &records[i], sizeof records[i]);
      std::memcpy(Self()->Oc.Block5 + offsets[i], &records[i], sizeof records[i]);
    }
    const TUNING_OC_PROFILE_FIELD fields[] = {{0, 100, 160, 1, (UINT16)(valid ? 100 : 0), 140},
                                              {0, 100, 160, 1, 100, 138},
                                              {0, 150, 210, 1, 100, 180},
                                              {0, 2000, 12000, 100, 1, 6400},
                                              {0, 0, 0, 0, 0, 10050}};
    // One record size into block 2 is where profile 1 lies. The last field, 10050, is the
    // reference clock in steps of 10 kHz.
    std::memcpy(Self()->Oc.Block2 + TUNING_OC_BLOCK2_RECORD_SIZE, fields, sizeof fields);
  }
  // Reads the result of a load, so it has meaning only after Load() has run.
  UINT32 Built(UINTN offset) { return OcLoadRecord(Self()->Oc.Block5 + offset).Value; }
  EFI_STATUS Load(UINT32 selector) {
    TUNING_OC_REQUEST r = {selector, 0, 0, 0, nullptr};
    return Oc(TUNING_OC_LOAD_BLOCK, r);
  }
};

TEST_F(ProfileTest, TheChosenProfileFillsTheMemoryBlockAndSetsTheReferenceClock) {
  Prepare(1);
  ASSERT_EQ(Load(1), EFI_SUCCESS);
  // The profile's fields are in another order than the block: the clock is its fourth field but
  // goes to offset 4, and the three voltages go to 28, 76 and 1064.
  EXPECT_EQ(Built(4), 6400u);
  EXPECT_EQ(Built(28), 140u);
  EXPECT_EQ(Built(76), 138u);
  EXPECT_EQ(Built(1064), 180u);
  EXPECT_EQ(Self()->Oc.PeiReferenceClock, 10050u);
  EXPECT_EQ(Self()->Clock.BaseValue, 10050u) << "the clock scaling did not follow the profile";
  EXPECT_EQ(Self()->Failsafe.TunedValuesInUse, 1);
}

TEST_F(ProfileTest, NoProfileOrAnInvalidOneLeavesTheSetupValues) {
  // The first pass has a sound profile but chooses none; the second chooses profile 1, whose first
  // voltage has scale 0. Both must leave the setup values.
  for (bool valid : {true, false}) {
    TuningPeiHobs hobs;
    // 101.00 MHz differs from the profile's 100.50 MHz, so the last check can tell that the
    // handed-over clock was kept.
    hobs.reference_clock = 10100;
    Prepare(valid ? 0 : 1, valid, hobs);
    ASSERT_EQ(Load(1), EFI_SUCCESS);
    EXPECT_EQ(Built(4), 4800u) << valid;
    EXPECT_EQ(Built(28), 110u) << valid;
    EXPECT_EQ(Self()->Oc.PeiReferenceClock, 10100u) << valid;
  }
}

TEST_F(ProfileTest, ASelectedTimingEntryGivesItsClockAndVoltages) {
  Prepare(1);
  // Profile 1 is chosen too and has the same clock and first voltage. The reading at offset 76
  // tells them apart: 140 from the timing entry, 138 from the profile.
  Self()->Oc.Byte2249 = 2;  // DDR5-6400 at 1.40 V
  ASSERT_EQ(Load(2), EFI_SUCCESS);
  EXPECT_EQ(Built(4), 6400u);
  EXPECT_EQ(Built(28), 140u);
  EXPECT_EQ(Built(76), 140u);
  // This byte has precedence, so it must be cleared before the second selector can take effect.
  Self()->Oc.Byte2249 = 0;
  Self()->Oc.Bytes3368[TUNING_OC_BYTE_TIMING_B] = 2;  // DDR5-7200 at 1.45 V: above the record's range
  ASSERT_EQ(Load(1), EFI_SUCCESS);
  EXPECT_EQ(Built(4), 7200u);
  EXPECT_EQ(Built(28), 145u);
  // After a fired failsafe neither the profile nor a table is applied.
  tm_.SetCmosFlags(0x30);
  // The hub has to start again to meet the new flags, and the timing byte is set after that start.
  Prepare(1);
  Self()->Oc.Byte2249 = 1;
  ASSERT_EQ(Load(3), EFI_SUCCESS);
  EXPECT_EQ(Built(4), 4800u);
}

// Clocks are in steps of 10 kHz, so 10200 means 102.00 MHz. The P0 frequency is the nominal one in
// MHz that the MSR encodes for a 100 MHz reference.
struct ReferenceClockCase {
  uint64_t counter_hz;  // what the counter really runs at
  UINT8 request;
  UINT64 p0_msr;
  UINT32 p0_mhz, measured;
};

// The counter runs at the P0 frequency of the real reference clock: counted over a PM
// timer window it gives the reference clock the board runs at.
TEST_F(OcTest, ReferenceClockIsMeasuredAgainstThePmTimer) {
  Start();
  SetFamily(0x19, 0x61);
  const UINT64 p0_4500 = 1ull << 63 | 8ull << 8 | 180;  // FID 180, DID 8
  // The result is the counter rate over the nominal P0 rate: 4590 / 4500 * 10000 = 10200, and 4455
  // / 4500 * 10000 = 9900.
  const ReferenceClockCase cases[] = {
      {4500000000ull, 0, p0_4500, 4500, 10000},
      {4590000000ull, 0, p0_4500, 4500, 10200},
      {4590000000ull, TUNING_REFCLK_LONG | TUNING_REFCLK_SETTLE, p0_4500, 4500, 10200},
      {4455000000ull, TUNING_REFCLK_LONG, p0_4500, 4500, 9900},
      {4500000000ull, 0, 1ull << 63 | 180, 0, 0},  // DID 0: no P0 frequency to measure against
  };
  for (const ReferenceClockCase &c : cases) {
    tm_.machine().Timing().tsc_hz = c.counter_hz;
    tm_.machine().SetMsr(0xC0010064, c.p0_msr);
    TUNING_REFERENCE_CLOCK_RECORD record = {};
    record.Request = c.request;
    TUNING_OC_REQUEST r = {0, 0, 0, 0, &record};
    // This is the simulated machine's clock, so the time spent is exact and does not depend on the
    // computer running the test.
    uint64_t before = tm_.machine().Clock().NowNs();
    ASSERT_EQ(Oc(TUNING_OC_APPLY_REFERENCE_CLOCK, r), EFI_SUCCESS);
    uint64_t spent_us = (tm_.machine().Clock().NowNs() - before) / 1000;
    EXPECT_EQ(record.P0Mhz, c.p0_mhz) << c.counter_hz;
    // One PM timer tick (279 ns) of a 1 ms window is 0.03 %.
    EXPECT_NEAR(record.MeasuredClock, c.measured, 3) << c.counter_hz;
    EXPECT_EQ(record.ProgrammedClock, 10000u);
    // The long request counts for 3 ms instead of 1 ms, and without a P0 frequency no window is
    // expected. Settling adds 10 ms, so the third case must take from 13000 to under 13200
    // microseconds.
    uint64_t window = c.p0_mhz == 0 ? 0 : (c.request & TUNING_REFCLK_LONG) ? 3000 : 1000;
    uint64_t settle = (c.request & TUNING_REFCLK_SETTLE) ? 10000 : 0;
    EXPECT_GE(spent_us, window + settle) << c.counter_hz;
    EXPECT_LT(spent_us, window + settle + 200) << "a wait the measurement does not need";
  }
}

TEST_F(OcTest, PstateGoesIntoTheSmnTableKeepingTheOtherBits) {
  Start();
  SetFamily(0x19, 0x61);
  tm_.machine().SetMsr(0xC0010064, 1ull << 63 | 0x8 << 8 | 0xB4);  // 4500 MHz
  // Both words start with bits outside the P-state fields, so a write that replaces the whole word
  // would be seen.
  dev().smn().SetSmn(0x5A820, 0xABC00000);
  dev().smn().SetSmn(0x5A824, 0x00001234);
  SetRecord(0, {0, 3000, 6000, 25, 1, 4500});
  // Block 4 now asks for 5000 while block 0 keeps 4500, which gives the apply step a change to
  // carry out.
  OcStoreRecord(Self()->Oc.Block4, {0, 3000, 6000, 25, 1, 5000});
  TUNING_OC_REQUEST r = {0, 0, 0, 0, nullptr};
  ASSERT_EQ(Oc(TUNING_OC_APPLY_PROCESSOR, r), EFI_SUCCESS);
  // The expected word is 0xABC008C8: the old upper bits, divider 8 and multiplier 200. The second
  // word gains bit 31, which is bit 63 of the whole P-state.
  EXPECT_EQ(dev().smn().Smn(0x5A820), 0xABC00000u | 0x8 << 8 | 200u);
  EXPECT_EQ(dev().smn().Smn(0x5A824), 0x80001234u);
  // Without the hub's switch word the MSR itself stays.
  EXPECT_EQ(tm_.machine().ReadMsr(0xC0010064) & 0xFF, 0xB4u);
  hub_->ProcessorSwitch = 1;
  ASSERT_EQ(Oc(TUNING_OC_APPLY_PROCESSOR, r), EFI_SUCCESS);
  EXPECT_EQ(tm_.machine().ReadMsr(0xC0010064) & 0xFF, 200u);
}

TEST_F(OcTest, OcovRecordNeverWritesPastTheControllersArea) {
  Start();
  host::standins::EcMmioWindow window(dev().ec());
  ASSERT_EQ(window.Install(tm_.boot()), EFI_SUCCESS);
  for (size_t count : {0u, 10u, 30u}) {
    // The fill covers the record area and what follows it, so a stray write shows as a byte other
    // than 0xA5.
    for (uint16_t r = 0x100; r < 0x300; ++r) dev().ec().SetRegister(r, 0xA5);
    const char sig[4] = {'O', 'C', 'O', 'V'};
    // The test plays the controller's part and puts the signature at the start of its area.
    for (int i = 0; i < 4; ++i) dev().ec().SetRegister((uint16_t)(0x100 + i), (uint8_t)sig[i]);
    Self()->Oc.OcovCount = 0;
    for (size_t n = 0; n < count; ++n) OcRecordRegulatorWrite(Self(), 0, (UINT8)(0x20 + 2 * n), 2, (UINT8)n);
    TUNING_OC_REQUEST r = {13, 0, 0, 0, nullptr};
    EFI_STATUS s = Oc(TUNING_OC_APPLY_PROCESSOR, r);
    // Ten records fit. With 30 the hub reports the lack of room but still sends the first ten.
    EXPECT_EQ(s, count > 10 ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS) << count;
    size_t sent = count < 10 ? count : 10;
    // The length is a 16-bit value, low byte first: ten records of 16 bytes give 160.
    uint16_t bytes = (uint16_t)(dev().ec().Register(0x105) | dev().ec().Register(0x106) << 8);
    if (count) {
      EXPECT_EQ(bytes, 16 * sent) << count;
    }
    // Records start at 0x110, so ten of them end at 0x1AF and 0x1B0 is the first byte that must
    // keep its fill.
    for (uint16_t reg = 0x110 + 160; reg < 0x300; ++reg) ASSERT_EQ(dev().ec().Register(reg), 0xA5) << count << " " << reg;
    if (count) {
      EXPECT_EQ(dev().ec().Register(0x110 + 1), 0x20);
    }
  }
  // 30 records are the most the hub keeps.
  EXPECT_EQ(OcRecordRegulatorWrite(Self(), 0, 0x7E, 3, 1), EFI_OUT_OF_RESOURCES);
}

// --- option provider ----------------------------------------------------------------------

class OptionTest : public HubServicesTest {
 protected:
  TUNING_OPTION_QUERY Q(UINT32 key, UINT32 command, UINT32 index = 0, UINT32 value = 0) {
    TUNING_OPTION_QUERY q{};
    q.Key = key;
    q.Command = command;
    q.Index = index;
    q.Value = value;
    return q;
  }
};

// The null check comes first because a string view cannot be built from a null pointer.
bool SameText(const CHAR16 *a, const char16_t *b) { return a != nullptr && std::u16string_view((const char16_t *)a) == b; }

// Views are cached, but never past a change of what they show: a moved clock range, or the
// variants dropped after voltage-sensitive items changed.
TEST_F(OptionTest, CachedViewsFollowWhatTheyShow) {
  Start();
  auto max = Q(89, 0xAA01);
  ASSERT_EQ(Query(max), EFI_SUCCESS);
  // Command 0xAA01 answers the highest index of the view. The answer is kept because the next
  // query starts from a fresh structure.
  const UINT32 full = max.Index;
  // The range now ends at 15000. One index stands for one unit of the clock, so the highest index
  // must fall by 5000.
  TUNING_CLOCK_REQUEST r = {0, 10000, 15000, 0};
  hub_->Clock.Slot[TUNING_CLOCK_SET_RANGE_END](hub_, &r);
  max = Q(89, 0xAA01);
  ASSERT_EQ(Query(max), EFI_SUCCESS);
  EXPECT_EQ(max.Index, full - 5000) << "the clock view outlived its range";

  auto item = Q(307, 0xAA01);
  ASSERT_EQ(Query(item), EFI_SUCCESS);
  const UINT32 count = item.Index;
  // The cached counts are falsified on purpose: a view still served from the cache after the reset
  // would answer seven too many.
  for (TUNING_ITEM_VIEW_ENTRY &e : Self()->Item.Views) e.View.Count += 7;  // what a stale view would say
  ResetItemSelections(Self());
  item = Q(307, 0xAA01);
  ASSERT_EQ(Query(item), EFI_SUCCESS);
  EXPECT_EQ(item.Index, count) << "the item view outlived its variant";
}

TEST_F(OptionTest, ProbeBuildsTheViewAndAnswersUnsupported) {
  Start();
  // Emptying the cache first means that a mark found later was set by the probe.
  ResetItemSelections(Self());  // whatever the hub's start looked at
  auto probe = Q(307, 0xAA01);
  probe.Op = 1;
  EXPECT_EQ(hub_->Option.Slot[TUNING_OPTION_PROBE](hub_, &probe), EFI_UNSUPPORTED);
  bool cached = false;
  for (const TUNING_ITEM_VIEW_ENTRY &e : Self()->Item.Views) cached |= e.Mark == TUNING_CACHE_MARK;
  EXPECT_TRUE(cached) << "the probe did not prepare the view";
  probe.Op = 0;
  EXPECT_EQ(hub_->Option.Slot[TUNING_OPTION_PROBE](hub_, &probe), EFI_UNSUPPORTED);
}

TEST_F(OptionTest, ItemViewsOfferAutoAndNormalFirst) {
  Start();
  auto q = Q(307, 0xAA06, 0);
  ASSERT_EQ(Query(q), EFI_SUCCESS);
  EXPECT_TRUE(SameText(q.AnswerText, u"Auto"));
  EXPECT_EQ(q.Flags & 0x31, 0x31u);
  q = Q(307, 0xAA06, 1);
  ASSERT_EQ(Query(q), EFI_SUCCESS);
  EXPECT_TRUE(SameText(q.AnswerText, u"Normal"));
  // Values are in steps of 10 microvolts, so 105000 is 1.05 V and 80000, the first real voltage at
  // index 2, is 0.80 V.
  EXPECT_EQ(q.Value, 105000u);
  q = Q(307, 0xAA06, 2);
  ASSERT_EQ(Query(q), EFI_SUCCESS);
  EXPECT_EQ(q.Value, 80000u);
  EXPECT_EQ(q.Decimals, 3);
  q = Q(307, 0xAA01);
  ASSERT_EQ(Query(q), EFI_SUCCESS);
  // Auto and Normal come before 151 voltages, which makes 153 entries and 152 the highest index.
  EXPECT_EQ(q.Index, 2u + 151u - 1u);
  q = Q(307, 0xAA05, 500);  // outside the range: the default index
  ASSERT_EQ(Query(q), EFI_SUCCESS);
  EXPECT_EQ(q.Index, 0u);
  q = Q(321, 0xAA07, 0, 106000);  // between 1.05 and 1.07: the higher one
  ASSERT_EQ(Query(q), EFI_SUCCESS);
  UINT32 value = 0;
  // The search answers an index, so a second query turns it into the voltage to be compared.
  auto v = Q(321, 0xAA06, q.Index);
  ASSERT_EQ(Query(v), EFI_SUCCESS);
  value = v.Value;
  EXPECT_EQ(value, 107000u);
  // Level texts.
  q = Q(337, 0xAA06, 3);
  ASSERT_EQ(Query(q), EFI_SUCCESS);
  EXPECT_TRUE(SameText(q.AnswerText, u"Low"));
  auto unknown = Q(308, 0xAA00);
  EXPECT_EQ(Query(unknown), EFI_UNSUPPORTED);
  auto probe = Q(307, 0xAA00);
  EXPECT_EQ(hub_->Option.Slot[TUNING_OPTION_PROBE](hub_, &probe), EFI_UNSUPPORTED);
}

// The index is compared only for texts that parse, so the 0 in refused rows has no meaning.
struct ParseCase {
  UINT32 key;
  const char16_t *text;
  EFI_STATUS status;
  UINT32 index;
};

TEST_F(OptionTest, TypedTextsParseByEngine) {
  Start();
  // Parameter 75 needs the auto flag here, as Auto and Disabled are to be accepted for it with
  // index 0.
  TUNING_OC_PARAMETER ratio = {TUNING_OC_FLAG_AUTO_ZERO, 3000, 6000, 25, 1, 4500};
  std::memcpy(Self()->Oc.Block0, &ratio, sizeof ratio);
  // For 1.25 V, the distance from 0.80 V in steps of 5 mV is 90, after the two entries Auto and
  // Normal. The words depend on the engine: 89 takes Manual but not Auto, and 307 the reverse.
  const ParseCase cases[] = {
      {307, u"a", EFI_SUCCESS, 0},          {307, u"Auto", EFI_SUCCESS, 0},
      {307, u"n", EFI_SUCCESS, 1},          {307, u"Normal", EFI_SUCCESS, 1},
      {307, u"1.25", EFI_SUCCESS, 2 + 90},  {307, u"Manual", EFI_INVALID_PARAMETER, 0},
      {307, u"Disabled", EFI_INVALID_PARAMETER, 0}, {307, u"x9", EFI_INVALID_PARAMETER, 0},
      {307, u"", EFI_INVALID_PARAMETER, 0}, {89, u"Manual", EFI_SUCCESS, 0},
      {89, u"Auto", EFI_INVALID_PARAMETER, 0}, {75, u"Disabled", EFI_SUCCESS, 0},
      {75, u"Auto", EFI_SUCCESS, 0},        {75, u"garbage", EFI_INVALID_PARAMETER, 0},
  };
  for (const ParseCase &c : cases) {
    // Index starts at 77, so an expected 0 proves that the parser wrote it.
    auto q = Q(c.key, 0xAA08, 77);
    q.TypedText = (const CHAR16 *)c.text;
    EXPECT_EQ(Query(q), c.status) << c.key;
    if (c.status == EFI_SUCCESS) {
      EXPECT_EQ(q.Index, c.index) << c.key;
    }
  }
}

TEST_F(OptionTest, CollectSlotsWriteNoRecordPastTheCallersCapacity) {
  Start();
  // The buffer is larger than the capacity announced below, so a fourth record would land in the
  // 0xEE fill at byte 186 instead of outside the vector.
  std::vector<uint8_t> records(62 * 4 + 16, 0xEE);
  TUNING_OPTION_QUERY q{};
  q.Records = records.data();
  q.Value = 3;  // room for three records
  EXPECT_EQ(hub_->Option.Slot[TUNING_OPTION_COLLECT_TUNABLE](hub_, &q), EFI_BUFFER_TOO_SMALL);
  UINT32 count = q.RecordCount;
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(records[3 * 62], 0xEE);
  uint16_t key;
  std::memcpy(&key, records.data(), 2);
  EXPECT_EQ(key, 0x3DAu);  // kind 3, the first tunable kind
  uint32_t marker;
  // A record is 62 bytes: the key is in its first two and this marker in its last four.
  std::memcpy(&marker, records.data() + 58, 4);
  EXPECT_EQ(marker, 42u);
  // Enough room: every tunable item and OC parameter, and the count says how many.
  std::vector<uint8_t> all(62 * 64, 0);
  TUNING_OPTION_QUERY q2{};
  q2.Records = all.data();
  q2.Value = 64;
  EXPECT_EQ(hub_->Option.Slot[TUNING_OPTION_COLLECT_TUNABLE](hub_, &q2), EFI_SUCCESS);
  UINT32 count2 = q2.RecordCount, flags2 = q2.Flags;
  EXPECT_GT(count2, 3u);
  EXPECT_EQ(flags2 & 0xC00, 0xC00u);
}

struct FrequencyCase {
  UINT32 typed, answer;
};

TEST_F(OptionTest, MemoryFrequenciesFollowTheBoardsRules) {
  Start();
  TUNING_OC_PARAMETER clock = {TUNING_OC_FLAG_MEMORY_CLOCK, 2000, 12000, 100, 1, 4800};
  std::memcpy(Self()->Oc.Block1 + 4, &clock, sizeof clock);
  std::memcpy(Self()->Oc.Block5 + 4, &clock, sizeof clock);
  // The answer is not simply the nearest step: 2300 goes down to 2000 and 2100 up to 2400. Values
  // outside 2000 to 12000 give the record's 4800. Index carries the frequency itself here, not a
  // position.
  const FrequencyCase cases[] = {{2500, 3200}, {2300, 2000}, {2100, 2400}, {3100, 2400},
                                 {4850, 5000}, {12001, 4800}, {1000, 4800}};
  for (const FrequencyCase &c : cases) {
    auto q = Q(141, 0xAA07, 0, c.typed);
    ASSERT_EQ(Query(q), EFI_SUCCESS) << c.typed;
    EXPECT_EQ(q.Index, c.answer) << c.typed;
  }
  auto bounds = Q(141, 0xAA00);
  ASSERT_EQ(Query(bounds), EFI_SUCCESS);
  EXPECT_EQ(bounds.Index, 2000u);
}

}  // namespace
}  // namespace tuning_test
