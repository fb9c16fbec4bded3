// The hub: GetInterface, the entry's all-or-nothing install, a second load, the HOB
// export and the "Setup" copy.
#include <gtest/gtest.h>

#include <cstring>

#include "host/images.h"
#include "host/memory.h"
#include "host/runtime.h"
#include "hub.h"
#include "library/hob.h"
#include "library/memory_allocation.h"
#include "tuning_board.h"

namespace tuning_test {
namespace {

using tuning_hub::TUNING_HUB;

// Exercises the hub from two sides. One group of tests starts the hub driver on a simulated
// machine and looks at the protocol it publishes, including boots with a damaged HOB list and a
// second dispatch in the same boot. The other group initialises a hub in pool memory and calls the
// find, import, export and variable-reading functions on it directly, without the driver's entry.
// Both start with NewBoot, since HOBs, boot services and installed protocols belong to the current
// boot. The GUIDs below must all be installed after a good start and all be absent after a failed
// one.
constexpr EFI_GUID mMarkers[] = {gTuningItemReadyProtocolGuid, gTuningMonitorReadyProtocolGuid,
                                 gTuningClockReadyProtocolGuid, gTuningFailsafeReadyProtocolGuid,
                                 gTuningOptionReadyProtocolGuid, gTuningOcReadyProtocolGuid};

// GoogleTest builds a new fixture object for each test, so flags changed on one machine do not
// carry over to the next test.
class HubTest : public ::testing::Test {
 protected:
  TuningMachine tm_;
};

TEST_F(HubTest, GetInterfaceAnswersOnlyTheSixTypes) {
  tm_.NewBoot();
  ASSERT_EQ(tm_.StartHub(), EFI_SUCCESS);
  TUNING_HUB_PROTOCOL *hub = tm_.Hub();
  ASSERT_NE(hub, nullptr);
  struct Case {
    uint32_t type;
    EFI_STATUS status;
    void *table;
  } cases[] = {
      {TUNING_TYPE_ITEM, EFI_SUCCESS, &hub->Item},
      {TUNING_TYPE_MONITOR, EFI_SUCCESS, &hub->Monitor},
      {TUNING_TYPE_CLOCK, EFI_SUCCESS, &hub->Clock},
      {TUNING_TYPE_FAILSAFE, EFI_SUCCESS, &hub->Failsafe},
      {4, EFI_UNSUPPORTED, nullptr},
      {TUNING_TYPE_OPTION, EFI_SUCCESS, &hub->Option},
      {TUNING_TYPE_OC, EFI_SUCCESS, &hub->Oc},
      {7, EFI_UNSUPPORTED, nullptr},
      {0xFFFFFFFF, EFI_UNSUPPORTED, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // Zeroed before each call, so the values checked at the end of the pass can only come from
    // this call and not from the install or an earlier pass.
    hub->PmBase = 0;
    hub->SmbusBase = 0;
    // A non-null junk value: a refused type such as 4 must overwrite it with null. Starting from
    // null, a call that never wrote the output would pass unnoticed.
    auto *sub = reinterpret_cast<TUNING_SUB_INTERFACE *>(0x1234);
    EXPECT_EQ(hub->GetInterface(hub, &sub, c.type), c.status);
    EXPECT_EQ(sub, c.table);
    if (sub) {
      EXPECT_EQ(sub->Hub, hub);
    }
    // Refreshed on every call, answered or not.
    EXPECT_EQ(hub->PmBase, 0x800u);
    EXPECT_EQ(hub->SmbusBase, 0x0B00u);
  }
}

TEST_F(HubTest, EntryInstallsTheHubWithAllSixSubServices) {
  tm_.NewBoot();
  ASSERT_EQ(tm_.StartHub(), EFI_SUCCESS);
  TUNING_HUB_PROTOCOL *hub = tm_.Hub();
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->GetHubState(hub), TUNING_HUB_STATE_INSTALLED);
  // Compared for equality, not by mask, so a flag the entry newly sets or stops setting fails here
  // until this list is changed to match.
  EXPECT_EQ(hub->GetHubFlags(hub), TUNING_HUB_FLAG_PRIMARY | TUNING_HUB_FLAG_ITEM | TUNING_HUB_FLAG_ITEM_OR_OC |
                                       TUNING_HUB_FLAG_FAILSAFE | TUNING_HUB_FLAG_CLOCK | TUNING_HUB_FLAG_MONITOR);
  for (const EFI_GUID &marker : mMarkers) EXPECT_TRUE(tm_.Installed(marker));
  // The entry sets the slots that firmware outside the hub calls.
  EXPECT_NE(hub->Item.Slot[TUNING_ITEM_EXPORT_TABLE], hub->Item.Slot[10]);
  EXPECT_NE(hub->Monitor.Slot[TUNING_MONITOR_APPLY_SENSOR_VARIABLE], hub->Monitor.Slot[2]);
  EXPECT_EQ(hub->Item.Slot[TUNING_ITEM_RETURN_SUCCESS](hub, nullptr), EFI_SUCCESS);
  // Slots no table fills still answer EFI_UNSUPPORTED.
  TUNING_ITEM_REQUEST item = {1, 0};
  // Slot 10 was the reference for an unfilled slot in the comparison above. This answer shows it
  // still holds the default, which is what makes that inequality meaningful.
  EXPECT_EQ(hub->Item.Slot[10](hub, &item), EFI_UNSUPPORTED);
  EXPECT_EQ(hub->Item.Slot[TUNING_ITEM_READ](hub, &item), EFI_UNSUPPORTED);  // kind 1 does not exist
}

// Both lists hold TUNING_HOB_ indices that Build takes: the HOBs to leave out and the HOBs to cut
// short. Each case damages a single HOB, so a failure names the check that was lost.
struct BrokenHobCase {
  const char *name;
  std::vector<size_t> omit, shorten;
};

class BrokenHobTest : public ::testing::TestWithParam<BrokenHobCase> {};

// The entry has to validate the HOBs before it installs a protocol or probes a chip. Moving the
// failsafe probe ahead of that check would show up as a nonzero SMBus transfer count.
TEST_P(BrokenHobTest, EntryFailsWithNothingInstalled) {
  TuningMachine tm;
  TuningPeiHobs hobs;
  tm.NewBoot(hobs.Build(GetParam().omit, GetParam().shorten));
  auto results = tm.boot().Images().Dispatch({"TuningHubDxe"});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, EFI_UNSUPPORTED);
  EXPECT_TRUE(results[0].leftovers.empty());
  EXPECT_EQ(tm.Hub(), nullptr);
  for (const EFI_GUID &marker : mMarkers) EXPECT_FALSE(tm.Installed(marker));
  // Nothing touched the failsafe hardware either.
  EXPECT_EQ(tm.devices().smbus().Transfers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EachHob, BrokenHobTest,
    ::testing::Values(BrokenHobCase{"NoMain", {TUNING_HOB_MAIN}, {}},
                      BrokenHobCase{"NoProfile", {TUNING_HOB_PROFILE}, {}},
                      BrokenHobCase{"NoAux", {TUNING_HOB_AUX}, {}},
                      BrokenHobCase{"NoBlock", {TUNING_HOB_BLOCK}, {}},
                      BrokenHobCase{"NoFlag", {TUNING_HOB_FLAG}, {}},
                      BrokenHobCase{"ShortMain", {}, {TUNING_HOB_MAIN}},
                      BrokenHobCase{"ShortProfile", {}, {TUNING_HOB_PROFILE}},
                      BrokenHobCase{"ShortAux", {}, {TUNING_HOB_AUX}},
                      BrokenHobCase{"ShortFlag", {}, {TUNING_HOB_FLAG}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HubTest, SecondLoadClearsOnlyThePrimaryBit) {
  tm_.NewBoot();
  ASSERT_EQ(tm_.StartHub(), EFI_SUCCESS);
  TUNING_HUB_PROTOCOL *first = tm_.Hub();
  ASSERT_NE(first, nullptr);
  // The all-ones mask keeps the bits already set, as the assert on the primary bit confirms. The
  // extra flag gives the second load one more bit that it must leave alone.
  first->UpdateHubFlags(first, 0xFFFFFFFF, TUNING_HUB_FLAG_DIRECT_WRITES);
  UINT32 before = first->GetHubFlags(first);
  ASSERT_TRUE(before & TUNING_HUB_FLAG_PRIMARY);

  auto results = tm_.boot().Images().Dispatch({"TuningHubDxe"});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, EFI_SUCCESS);
  // The second load succeeds without publishing a hub of its own: the lookup still returns the
  // first pointer, and the handle count below must stay at 1.
  EXPECT_EQ(tm_.Hub(), first);
  EXPECT_EQ(first->GetHubFlags(first), before & ~TUNING_HUB_FLAG_PRIMARY);
  EFI_HANDLE *handles = nullptr;
  UINTN count = 0;
  tm_.boot().BootServices()->LocateHandleBuffer(ByProtocol, &gTuningHubProtocolGuid, nullptr,
                                                &count, &handles);
  EXPECT_EQ(count, 1u);
  // LocateHandleBuffer allocates the array from pool and leaves it to the caller to free.
  tm_.boot().BootServices()->FreePool(handles);
}

// The hub code linked into the test, on a hub of its own.
class HubStateTest : public ::testing::Test {
 protected:
  // The boot must exist before the allocation, and the hub starts zeroed because later checks
  // compare whole structures byte by byte.
  void SetUp() override {
    tm_.NewBoot(hobs_);
    hub_ = static_cast<TUNING_HUB *>(AllocateZeroPool(sizeof(TUNING_HUB)));
    ASSERT_NE(hub_, nullptr);
    tuning_hub::InitTuningHub(hub_);
  }
  void TearDown() override { FreePool(hub_); }
  // Returns a copy of the HOB's present contents, so a vector taken before an export stays as the
  // old state to compare with. The length comes from hobs_, not from the HOB header, so the HOB
  // must have been built at full size.
  std::vector<uint8_t> HobData(size_t index) {
    void *hob = GetFirstGuidHob(&HobGuid(index));
    auto *data = static_cast<uint8_t *>(GET_GUID_HOB_DATA(hob));
    return std::vector<uint8_t>(data, data + hobs_.Data(index).size());
  }

  TuningPeiHobs hobs_;
  TuningMachine tm_;
  TUNING_HUB *hub_ = nullptr;
};

TEST_F(HubStateTest, ImportCopiesEveryField) {
  VOID *found[TUNING_HOB_COUNT];
  ASSERT_EQ(tuning_hub::FindTuningHobs(found), EFI_SUCCESS);
  ASSERT_EQ(tuning_hub::ImportTuningHobs(hub_, found), EFI_SUCCESS);
  EXPECT_EQ(hub_->Item.FlagWord, hobs_.item_flags);
  EXPECT_EQ(0, std::memcmp(hub_->Clock.ScalingWords, hobs_.clock_words, sizeof hobs_.clock_words));
  EXPECT_EQ(hub_->Oc.PeiReferenceClock, hobs_.reference_clock);
  EXPECT_EQ(hub_->Oc.StatusWord, hobs_.oc_status);
  EXPECT_EQ(0, std::memcmp(hub_->Oc.Block0, &hobs_.main[TUNING_MAIN_OC_BLOCK0], TUNING_OC_BLOCK0_SIZE));
  EXPECT_EQ(0, std::memcmp(hub_->Oc.Block13, &hobs_.main[TUNING_MAIN_OC_BLOCK13], TUNING_OC_BLOCK13_SIZE));
  EXPECT_EQ(hub_->Oc.Byte2249, hobs_.main[TUNING_MAIN_BYTE_2249]);
  EXPECT_EQ(0, std::memcmp(hub_->Oc.Block2, hobs_.profile.data(), hobs_.profile.size()));
  EXPECT_EQ(0, std::memcmp(hub_->Oc.Block3, hobs_.aux.data(), hobs_.aux.size()));
  EXPECT_EQ(hub_->Oc.Block7[0], hobs_.flag[0]);
}

TEST_F(HubStateTest, ExportWritesBackOnlyWhatTheModeNames) {
  VOID *found[TUNING_HOB_COUNT];
  ASSERT_EQ(tuning_hub::FindTuningHobs(found), EFI_SUCCESS);
  ASSERT_EQ(tuning_hub::ImportTuningHobs(hub_, found), EFI_SUCCESS);
  // Change everything the hub holds.
  hub_->Item.FlagWord = 0xA5A5A5A5;
  for (UINT32 &w : hub_->Clock.ScalingWords) w = 0x77;
  hub_->Oc.StatusWord = 0xBEEF;
  // XOR with 0xFF changes the byte whatever was imported, so a skipped write-back cannot match by
  // chance.
  hub_->Oc.Block10[0] ^= 0xFF;
  // Record 5 rather than record 0, so an export that copied only the first record would be caught.
  hub_->Oc.Block2[5 * TUNING_OC_BLOCK2_RECORD_SIZE] ^= 0xFF;
  hub_->Oc.Block7[0] ^= 0xFF;
  hub_->Failsafe.TunedValuesInUse = 0x5A;

  std::vector<uint8_t> main = HobData(TUNING_HOB_MAIN);
  // The temporary vector lives until the end of the memcpy statement. Keeping the pointer for a
  // later line would leave it dangling.
  auto word = [&](size_t offset) {
    uint32_t v;
    std::memcpy(&v, &HobData(TUNING_HOB_MAIN)[offset], 4);
    return v;
  };

  // A refused mode must leave the main HOB byte for byte as it was, not partly written.
  EXPECT_EQ(tuning_hub::ExportTuningHobs(hub_, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(HobData(TUNING_HOB_MAIN), main);

  // Mode 0 writes the item flags only. The clock words and the OC status still read as the
  // imported values although the hub now holds others.
  ASSERT_EQ(tuning_hub::ExportTuningHobs(hub_, 0), EFI_SUCCESS);
  EXPECT_EQ(word(TUNING_MAIN_ITEM_FLAGS), 0xA5A5A5A5u);
  EXPECT_EQ(word(TUNING_MAIN_CLOCK_WORDS), hobs_.clock_words[0]);
  EXPECT_EQ(word(TUNING_MAIN_OC_STATUS), hobs_.oc_status);

  // Mode 2 adds the clock words, word i at byte offset 4 * i, and still leaves the OC status
  // alone.
  ASSERT_EQ(tuning_hub::ExportTuningHobs(hub_, 2), EFI_SUCCESS);
  for (size_t i = 0; i < TUNING_CLOCK_WORD_COUNT; ++i)
    EXPECT_EQ(word(TUNING_MAIN_CLOCK_WORDS + 4 * i), 0x77u);
  EXPECT_EQ(word(TUNING_MAIN_OC_STATUS), hobs_.oc_status);

  // Mode 6 carries the OC data, which is spread over the main, profile and flag HOBs, so one byte
  // or word is checked in each.
  ASSERT_EQ(tuning_hub::ExportTuningHobs(hub_, 6), EFI_SUCCESS);
  EXPECT_EQ(word(TUNING_MAIN_OC_STATUS), 0xBEEFu);
  EXPECT_EQ(HobData(TUNING_HOB_MAIN)[TUNING_MAIN_OC_BLOCK10], hub_->Oc.Block10[0]);
  EXPECT_EQ(HobData(TUNING_HOB_PROFILE)[5 * TUNING_OC_BLOCK2_RECORD_SIZE],
            hub_->Oc.Block2[5 * TUNING_OC_BLOCK2_RECORD_SIZE]);
  EXPECT_EQ(HobData(TUNING_HOB_FLAG)[0], hub_->Oc.Block7[0]);
  // The failsafe's option bytes are read, never written back.
  EXPECT_EQ(HobData(TUNING_HOB_MAIN)[TUNING_MAIN_FAILSAFE_TUNED], hobs_.tuned_values_in_use);

  // A round trip: a fresh hub imports what the exports wrote.
  TUNING_HUB *again = static_cast<TUNING_HUB *>(AllocateZeroPool(sizeof(TUNING_HUB)));
  ASSERT_EQ(tuning_hub::FindTuningHobs(found), EFI_SUCCESS);
  tuning_hub::ImportTuningHobs(again, found);
  EXPECT_EQ(again->Item.FlagWord, hub_->Item.FlagWord);
  // The comparison covers padding as well, which works because both hubs began as zeroed pool. The
  // new hub never went through InitTuningHub, so an Oc field set there but not carried by the HOBs
  // would break this check.
  EXPECT_EQ(0, std::memcmp(&again->Oc, &hub_->Oc, sizeof hub_->Oc));
  EXPECT_EQ(0, std::memcmp(again->Clock.ScalingWords, hub_->Clock.ScalingWords,
                           sizeof hub_->Clock.ScalingWords));
  FreePool(again);
}

TEST_F(HubStateTest, SetupOfAnotherSizeIsNotUsedAndNotLeaked) {
  EFI_RUNTIME_SERVICES *rt = tm_.boot().RuntimeServices();
  constexpr UINT32 kAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  // Too long, too short, then exact. The matching size comes last so that SetupData is set when
  // the variable is deleted after the loop.
  for (size_t size : {size_t(600), size_t(100), size_t(568)}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> setup(size, 0x3C);
    ASSERT_EQ(rt->SetVariable(u"Setup", &gSetupVariableGuid, kAttributes, size, setup.data()),
              EFI_SUCCESS);
    host::MemorySnapshot before = tm_.boot().Memory().Snapshot();
    EFI_STATUS status = tuning_hub::ReadSetupVariable(hub_);
    // Holds for the successful read too: the data ends up in the hub's own SetupCopy, so any
    // buffer used on the way must be freed on both paths.
    EXPECT_TRUE(tm_.boot().Memory().SameUsageAs(before));
    if (size == TUNING_SETUP_SIZE) {
      EXPECT_EQ(status, EFI_SUCCESS);
      EXPECT_EQ(hub_->SetupData, hub_->SetupCopy);
      EXPECT_EQ(hub_->SetupCopy[567], 0x3C);
    } else {
      EXPECT_EQ(status, EFI_UNSUPPORTED);
      EXPECT_EQ(hub_->SetupData, nullptr);
    }
  }
  // A SetVariable call with size 0 deletes the variable.
  rt->SetVariable(u"Setup", &gSetupVariableGuid, 0, 0, nullptr);
  EXPECT_EQ(tuning_hub::ReadSetupVariable(hub_), EFI_UNSUPPORTED);
  // The 568-byte pass left this pointer set, so here a failed read has to reset it; in the earlier
  // refusals it could simply have stayed null.
  EXPECT_EQ(hub_->SetupData, nullptr);
}

TEST_F(HubStateTest, SlotsBeforeTheInstallAnswerUnsupported) {
  TUNING_FAILSAFE_REQUEST request = {TUNING_FAILSAFE_DEVICE_DELAY, 1};
  for (UINTN slot = 1; slot < 12; ++slot) {
    // Cleared on each pass, so the comparison below demands exactly one post code per call.
    tm_.board().post_codes().Clear();
    EXPECT_EQ(hub_->Protocol.Failsafe.Slot[slot](&hub_->Protocol, &request), EFI_UNSUPPORTED);
    EXPECT_EQ(tm_.board().post_codes().Values(), std::vector<uint32_t>{0x9A});
  }
  tm_.board().post_codes().Clear();
  // The monitor's default slot gives the same status but posts no code, so the two tables cannot
  // share one default handler unchanged.
  EXPECT_EQ(hub_->Protocol.Monitor.Slot[5](&hub_->Protocol, &request), EFI_UNSUPPORTED);
  EXPECT_TRUE(tm_.board().post_codes().Values().empty());
}

}  // namespace
}  // namespace tuning_test
