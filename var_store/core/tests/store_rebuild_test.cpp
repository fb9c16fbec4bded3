// Rebuilds: the preserve filters, filtered copies with the boot options, commits through
// the spare bank (failures at every flash operation, power cuts at every byte), and the
// recovery of a store whose bank another writer replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "store_rig.h"
#include "var_store/nvram_defaults.h"

namespace var_store_test {
namespace {


constexpr EFI_GUID kImageSecurityGuid = {0xD719B2CB, 0x3D3A, 0x4596, {0xA3, 0xBC, 0xDA, 0xD0, 0x0E, 0x67, 0x65, 0x6F}};
constexpr EFI_GUID kMonotonicGuid = {0x01368881, 0xC4AD, 0x4B1D, {0xB6, 0x31, 0xD5, 0x7A, 0x8E, 0xC8, 0xDB, 0x6B}};
constexpr EFI_GUID kHiiDbGuid = {0x1B838190, 0x4625, 0x4EAD, {0xAB, 0xC9, 0xCD, 0x5E, 0x6A, 0xF1, 0x8F, 0xE0}};

// Builds a BootOrder value: two bytes per entry, low byte first, so Order({0xA1, 0x7777}) gives A1
// 00 77 77.
Bytes Order(std::initializer_list<uint16_t> entries) {
  Bytes out;
  for (uint16_t e : entries) {
    out.push_back(e & 0xFF);
    out.push_back(e >> 8);
  }
  return out;
}

// --- filters -------------------------------------------------------------------------------
struct FilterCase {
  const char16_t *name;
  const EFI_GUID *guid;
  // Expected answers per filter. KeepListBOnly has no column of its own because it must agree with
  // KeepListB in each row, and the KeepPreserved answer is derived from the other columns.
  bool list_b, list_b_no_legacy, list_a;
};

class Filters : public ::testing::TestWithParam<FilterCase> {};

// Passes null as the context, so the answers rest on name and GUID alone and no defaults store can
// influence them.
TEST_P(Filters, PreserveListsMatchNameAndGuidExactly) {
  const FilterCase &c = GetParam();
  EXPECT_EQ(KeepListB(nullptr, c.name, c.guid), c.list_b);
  EXPECT_EQ(KeepListBOnly(nullptr, c.name, c.guid), c.list_b);
  EXPECT_EQ(KeepListBNoLegacyGuid(nullptr, c.name, c.guid), c.list_b_no_legacy);
  EXPECT_EQ(KeepListA(nullptr, c.name, c.guid), c.list_a);
  // Uses the no-legacy column on purpose: the legacy GUID row is kept by KeepListB but must be
  // dropped here, since list A does not hold it either.
  EXPECT_EQ(KeepPreserved(nullptr, c.name, c.guid), c.list_b_no_legacy || c.list_a);
}

// Near misses surround the matches: "pk" fails on case, "PKx" and "HiiDBx" on one extra character,
// "PK" under kGuidA on the GUID. The two "anything" rows show GUIDs that match whatever the name
// is, and a variable literally named "*" gets no special treatment.
INSTANTIATE_TEST_SUITE_P(
    Rows, Filters,
    ::testing::Values(FilterCase{u"PK", &gEfiGlobalVariableGuid, true, true, false},
                      FilterCase{u"pk", &gEfiGlobalVariableGuid, false, false, false},
                      FilterCase{u"PK", &kGuidA, false, false, false},
                      FilterCase{u"PKx", &gEfiGlobalVariableGuid, false, false, false},
                      FilterCase{u"db", &kImageSecurityGuid, true, true, false},
                      FilterCase{u"anything", &kImageSecurityGuid, true, true, false},
                      FilterCase{u"anything", &gNvramLegacyPreserveGuid, true, false, false},
                      FilterCase{u"HiiDB", &kHiiDbGuid, true, true, false},
                      FilterCase{u"HiiDBx", &kHiiDbGuid, false, false, false},
                      FilterCase{u"MonotonicCounter", &kMonotonicGuid, false, false, true},
                      FilterCase{u"*", &gEfiGlobalVariableGuid, false, false, false},
                      FilterCase{u"BootOrder", &gEfiGlobalVariableGuid, false, false, false}));

// Puts an empty NV store and a defaults store holding one variable into the list, then asks the
// filter about hits and misses on name and on GUID.
TEST(Filters, KeepWithDefaultAsksTheDefaultsStoresOfTheList) {
  EngineRig rig;
  ImageBuilder defaults(256);
  defaults.Full("Defaulted", 0, B("d"));
  // The record above refers to its GUID by table index 0; this call fills that slot, and without
  // it the lookup under kGuidA would have nothing to match.
  defaults.Guid(0, kGuidA);
  rig.AddMemoryStore(0x1000, STORE_NV);
  rig.AddMemoryStore(0, STORE_DEFAULTS_FLAGS, 0, &defaults.Image());
  EXPECT_TRUE(KeepWithDefault(&rig.ctx, u"Defaulted", &kGuidA));
  EXPECT_FALSE(KeepWithDefault(&rig.ctx, u"Defaulted", &kGuidB));
  EXPECT_FALSE(KeepWithDefault(&rig.ctx, u"Other", &kGuidA));
  // The two defaults containers are kept by name and GUID although neither is in the defaults
  // store built above; the same name under kGuidA is not kept.
  EXPECT_TRUE(KeepWithDefault(&rig.ctx, u"StdDefaults", &gNvramDefaultsGuid));
  EXPECT_TRUE(KeepWithDefault(&rig.ctx, u"MfgDefaults", &gNvramDefaultsGuid));
  EXPECT_FALSE(KeepWithDefault(&rig.ctx, u"StdDefaults", &kGuidA));
  // "Defaulted" under kGuidA is on neither preserve list, so this answer can only come from the
  // defaults lookup that a non-null context makes possible.
  EXPECT_TRUE(KeepPreserved(&rig.ctx, u"Defaulted", &kGuidA));
}

// --- copies --------------------------------------------------------------------------------
struct CarryCase {
  const char *what;
  Bytes boot_order;
  // Listed in the order the copy must produce: BootOrder first, then the options as BootOrder
  // ranks them, not as the source store holds them.
  std::vector<std::u16string> kept;  // besides "PK"
};

class CarryBoot : public ::testing::TestWithParam<CarryCase> {};

// Fills a source with PK, BootOrder, four options and an unrelated variable, copies it through the
// list-B filter plus the boot option hooks, and compares the names found in the result.
TEST_P(CarryBoot, ListBAndTheListedBootOptionsSurvive) {
  const CarryCase &c = GetParam();
  EngineRig rig;
  NVRAM_STORE *from = rig.AddMemoryStore(0x4000, STORE_NV);
  const EFI_GUID &g = gEfiGlobalVariableGuid;
  ASSERT_EQ(EngineRig::Put(from, u"PK", B("key"), kNvBsRt, g), EFI_SUCCESS);
  ASSERT_EQ(EngineRig::Put(from, u"BootOrder", c.boot_order, kNvBsRt, g), EFI_SUCCESS);
  // "User" shares the global GUID with the others, so its absence from the copy proves that the
  // name is checked as well.
  for (const char16_t *n : {u"Boot0001", u"Boot0002", u"Boot0003", u"Boot00A1", u"User"}) {
    ASSERT_EQ(EngineRig::Put(from, n, B("opt"), kNvBsRt, g), EFI_SUCCESS);
  }
  NVRAM_STORE to;
  // The second &rig.ctx is the argument handed to the filter. KeepListBOnly itself rejects
  // BootOrder, so the boot variables can reach the copy only through the hooks.
  ASSERT_EQ(BuildCompactedImage(&rig.ctx, from, KeepListBOnly, &rig.ctx, &to, gNvramCarryBootOptionsHooks),
            EFI_SUCCESS);
  std::vector<std::u16string> names;
  // Walks the copy in record order, which makes the comparison below check the sequence and
  // duplicates as well as the set of names.
  for (const UINT8 *r = FirstLiveVariable(&to); r != nullptr; r = NextLiveVariable(r, &to)) {
    NVAR_NAME n;
    UINTN stored;
    ASSERT_TRUE(NvarName(r, &n, &stored));
    std::u16string s;
    for (UINTN i = 0; i < n.Length; i++) s.push_back(NvarNameChar(&n, i));
    names.push_back(s);
  }
  std::vector<std::u16string> want = {u"PK"};
  want.insert(want.end(), c.kept.begin(), c.kept.end());
  EXPECT_EQ(names, want) << c.what;
  ReleaseMemoryStore(&rig.ctx, &to);
}

// Order({3, 1}) must place Boot0003 before Boot0001 although Boot0001 was stored first. 0xA1
// becomes four upper-case hex digits, and 0x7777 has no variable and is skipped. Three bytes hold
// one whole entry, and the leftover byte is ignored. A hundred zero bytes are 50 entries naming
// the absent Boot0000, so BootOrder travels alone; at 102 bytes not even BootOrder is carried.
INSTANTIATE_TEST_SUITE_P(
    Orders, CarryBoot,
    ::testing::Values(CarryCase{"two options", Order({3, 1}), {u"BootOrder", u"Boot0003", u"Boot0001"}},
                      CarryCase{"missing option and hex digits", Order({0xA1, 0x7777}), {u"BootOrder", u"Boot00A1"}},
                      CarryCase{"odd trailing byte", Bytes{2, 0, 1}, {u"BootOrder", u"Boot0002"}},
                      CarryCase{"50 entries", Bytes(100, 0), {u"BootOrder"}},
                      CarryCase{"102 bytes is not followed", Bytes(102, 1), {}}));

// Hand-builds a source with a duplicate name, a deleted variable and an updated one, because
// ordinary writes would not leave two live heads of the same name.
TEST(CopyStore, CompactedImageHoldsNewestValuesOnceAndTheirAuthInfo) {
  EngineRig rig;
  ImageBuilder b(0x1000);
  // Of two heads with the same name and GUID the first in the store wins, so this value is the one
  // expected in the copy.
  size_t first = b.Full("Twice", 0, B("first-head"));
  b.Full("Twice", 0, B("second-head"));
  size_t gone = b.Full("Gone", 0, B("x"));
  size_t upd = b.Full("Updated", 0, B("v1"));
  size_t v2 = b.DataOnly(B("v2"));
  // Links the data-only record to the head of "Updated"; a reader has to follow this link to reach
  // "v2" instead of the "v1" held in the head.
  b.Link(upd, v2);
  b.Guid(0, kGuidA);
  // Byte 9 of a record holds its flags; clearing the valid bit deletes "Gone" while its bytes
  // remain in the image.
  b.Image()[gone + 9] &= static_cast<uint8_t>(~NVAR_FLAG_VALID);
  (void)first;
  NVRAM_STORE *from = rig.AddMemoryStore(0, STORE_NV, 0, &b.Image());
  NVRAM_STORE to;
  // With no filter and no hooks, whatever is live in the source is copied.
  ASSERT_EQ(BuildCompactedImage(&rig.ctx, from, nullptr, nullptr, &to, nullptr), EFI_SUCCESS);
  Bytes out;
  UINTN size = 64;
  out.resize(size);
  ASSERT_EQ(GetFromStore(u"Twice", &kGuidA, nullptr, &size, out.data(), &to, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + size), B("first-head"));
  // GetFromStore overwrites size with the length it returned, so the buffer capacity must be set
  // again before the next read.
  size = 64;
  ASSERT_EQ(GetFromStore(u"Updated", &kGuidA, nullptr, &size, out.data(), &to, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + size), B("v2"));
  EXPECT_EQ(FindInStore(u"Gone", &kGuidA, &to, nullptr), nullptr);
  int heads = 0;
  for (const UINT8 *r = FirstLiveVariable(&to); r != nullptr; r = NextLiveVariable(r, &to)) heads++;
  // "Twice" and "Updated" remain. A count of three would mean that the duplicate or the deleted
  // head came along.
  EXPECT_EQ(heads, 2);
  ReleaseMemoryStore(&rig.ctx, &to);
  // Every scratch buffer is back.
  EXPECT_EQ(rig.ctx.Scratch.TakenMask, 0);
}

// Copying into a store that already holds variables: the target's own values stay, every
// other variable arrives once, whether the copy can index the target (a large scratch
// buffer) or must walk it (the smallest one, too small for an index of 1200 variables).
class CopyInto : public ::testing::TestWithParam<size_t> {};

TEST_P(CopyInto, TargetsOwnValuesStayAndEveryOtherVariableArrivesOnce) {
  EngineRig rig;
  // The rig comes with a scratch pool of its own; it has to go before one with the buffer size
  // under test can be created.
  ScratchPoolDestroy(&rig.ctx);
  ASSERT_EQ(ScratchPoolCreate(&rig.ctx, GetParam()), EFI_SUCCESS);
  NVRAM_STORE *from = rig.AddMemoryStore(0x20000, STORE_NV);
  NVRAM_STORE *to = rig.AddMemoryStore(0x20000, STORE_NV);
  constexpr int kCount = 1200;
  // Gives a distinct four-character name to each index below the count: i % 26 picks the capital,
  // i / 26 % 26 the small letter and i / 676 the digit. For i = 700 that is 24, 0 and 1, hence
  // "VYa1".
  auto name = [](int i) { return u"V" + std::u16string(1, u'A' + i % 26) + std::u16string(1, u'a' + i / 26 % 26) +
                                 std::u16string(1, u'0' + i / 676); };
  for (int i = 0; i < kCount; i++) {
    EFI_GUID g = kGuidA;
    // Spreads the variables over three GUIDs, so matching must take the GUID into account along
    // with the name.
    g.Data1 = static_cast<UINT32>(i % 3);
    ASSERT_EQ(EngineRig::Put(from, name(i).c_str(), B("from-" + std::to_string(i)), kNvBsRt, g), EFI_SUCCESS) << i;
    // Twelve names (0, 100, up to 1100) also exist in the target under the same GUID but with a
    // different value, which creates the conflicts the copy has to resolve.
    if (i % 100 == 0) {
      ASSERT_EQ(EngineRig::Put(to, name(i).c_str(), B("own-" + std::to_string(i)), kNvBsRt, g), EFI_SUCCESS) << i;
    }
  }
  ASSERT_EQ(CopyStoreVariables(&rig.ctx, from, to, nullptr, nullptr, nullptr), EFI_SUCCESS);
  int heads = 0;
  for (const UINT8 *r = FirstLiveVariable(to); r != nullptr; r = NextLiveVariable(r, to)) heads++;
  // The total stays at 1200 only if the twelve names present on both sides were not added a second
  // time.
  EXPECT_EQ(heads, kCount);
  // The stride samples 33 variables. Index 0 is the one among them with a value of the target's
  // own; the others check copied data.
  for (int i = 0; i < kCount; i += 37) {
    EFI_GUID g = kGuidA;
    g.Data1 = static_cast<UINT32>(i % 3);
    Bytes out(64);
    UINTN size = out.size();
    ASSERT_EQ(GetFromStore(name(i).c_str(), &g, nullptr, &size, out.data(), to, nullptr), EFI_SUCCESS) << i;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + size), B((i % 100 == 0 ? "own-" : "from-") + std::to_string(i)));
  }
  EXPECT_EQ(rig.ctx.Scratch.TakenMask, 0);
}

INSTANTIATE_TEST_SUITE_P(Scratch, CopyInto, ::testing::Values(NVRAM_SCRATCH_MIN_SIZE, size_t{0x60000}));

// Shows that a build needs more than one scratch buffer and that a build failing halfway returns
// what it took.
TEST(CopyStore, NoScratchBufferIsOutOfResources) {
  EngineRig rig;
  NVRAM_STORE *from = rig.AddMemoryStore(0x1000, STORE_NV);
  ASSERT_EQ(EngineRig::Put(from, u"A", B("a")), EFI_SUCCESS);
  UINT8 *held[3];
  // Three takes exhaust the pool, so the first build below finds no buffer at all.
  for (auto &h : held) h = ScratchTake(&rig.ctx, 0x1000);
  NVRAM_STORE to;
  EXPECT_EQ(BuildCompactedImage(&rig.ctx, from, nullptr, nullptr, &to, nullptr), EFI_OUT_OF_RESOURCES);
  // With one buffer free the build gets further but still lacks a second one, which exercises its
  // cleanup path.
  ScratchRelease(&rig.ctx, held[2]);
  EXPECT_EQ(BuildCompactedImage(&rig.ctx, from, nullptr, nullptr, &to, nullptr), EFI_OUT_OF_RESOURCES);
  // Bit 2 of the mask stands for the third buffer, the one released above and taken by the failed
  // build.
  EXPECT_EQ(rig.ctx.Scratch.TakenMask & 4, 0);  // the failed build gave its target back
  ScratchRelease(&rig.ctx, held[0]);
  ScratchRelease(&rig.ctx, held[1]);
}

// --- commits -------------------------------------------------------------------------------
// A store with a few variables and history, and a compacted image of it in which "A"
// has a new value.
struct CommitRig {
  // Writing "A" four times leaves three outdated values behind, giving compaction something to
  // drop. "B" and "C" must come through a commit unchanged, with "C" under a different GUID.
  explicit CommitRig(bool backup, size_t bank = 0x2000) : flash(bank, backup) {
    EXPECT_EQ(flash.Boot(), EFI_SUCCESS);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(flash.Put(u"A", B("old-" + std::to_string(i))), EFI_SUCCESS);
    }
    EXPECT_EQ(flash.Put(u"B", B("bystander")), EFI_SUCCESS);
    EXPECT_EQ(flash.Put(u"C", B("other-guid"), kGuidC), EFI_SUCCESS);
  }
  // Changes "A" only in the compacted image. Flash and the running store keep "old-3" until
  // Commit, which lets a test tell the old state from the new one.
  EFI_STATUS Build() {
    EFI_STATUS st = BuildCompactedImage(&flash.engine->ctx, flash.nv, nullptr, nullptr, &image, nullptr);
    if (st == EFI_SUCCESS) st = EngineRig::Put(&image, u"A", B("new-value"));
    return st;
  }
  // Releases the image whether or not the commit succeeded, so each Commit needs a fresh Build
  // before it.
  EFI_STATUS Commit(bool erase_old) {
    EFI_STATUS st = CommitImage(&flash.engine->ctx, flash.nv, &image, erase_old);
    ReleaseMemoryStore(&flash.engine->ctx, &image);
    return st;
  }
  FlashRig flash;
  NVRAM_STORE image{};
};

TEST(Commit, TwoBanksSwitchWithThePreviousBankSuperseded) {
  for (bool erase_old : {false, true}) {
    SCOPED_TRACE(erase_old);
    CommitRig rig(true);
    ASSERT_EQ(rig.Build(), EFI_SUCCESS);
    // Taken before the commit, because the commit changes the extent of the store.
    UINTN used_before = rig.flash.nv->End - rig.flash.nv->Begin;
    ASSERT_EQ(rig.Commit(erase_old), EFI_SUCCESS);
    EXPECT_EQ(rig.flash.object.ActiveAddress, FlashRig::kBase + 0x2000);
    // Offset 95 within a bank is its state byte; the second bank starts at 0x2000 here.
    EXPECT_EQ(rig.flash.blob[0x2000 + 95], NVRAM_STATE_ACTIVE);
    if (erase_old) {
      // Erased flash reads 0xFF, so the state byte of the old bank must be gone as well.
      EXPECT_TRUE(std::all_of(rig.flash.blob.begin(), rig.flash.blob.begin() + 0x2000, [](uint8_t b) { return b == 0xFF; }));
    } else {
      EXPECT_EQ(rig.flash.blob[95], NVRAM_STATE_SUPERSEDED);
    }
    EXPECT_EQ(rig.flash.image, rig.flash.Flash());
    // The old bank held four values of "A"; the new one received "old-3" and "new-value" at most,
    // so it must be strictly smaller.
    EXPECT_LT(static_cast<UINTN>(rig.flash.nv->End - rig.flash.nv->Begin), used_before);
    Snapshot want = {{u"A", B("new-value")}, {u"B", B("bystander")}, {u"C", B("other-guid")}};
    EXPECT_EQ(Visible(*rig.flash.engine), want);
    // The store keeps working on the new bank and survives a boot.
    ASSERT_EQ(rig.flash.Put(u"D", B("after")), EFI_SUCCESS);
    want[u"D"] = B("after");
    ASSERT_EQ(rig.flash.Boot(), EFI_SUCCESS);
    EXPECT_EQ(Visible(*rig.flash.engine), want);
  }
}

// Without a spare bank the new contents have to go back into the bank that was just erased, so
// both the memory image and a fresh boot are checked against the result.
TEST(Commit, SingleBankIsErasedAndRefilledVariableByVariable) {
  CommitRig rig(false);
  ASSERT_EQ(rig.Build(), EFI_SUCCESS);
  ASSERT_EQ(rig.Commit(false), EFI_SUCCESS);
  EXPECT_EQ(rig.flash.image, rig.flash.Flash());
  Snapshot want = {{u"A", B("new-value")}, {u"B", B("bystander")}, {u"C", B("other-guid")}};
  EXPECT_EQ(Visible(*rig.flash.engine), want);
  ASSERT_EQ(rig.flash.Boot(), EFI_SUCCESS);
  EXPECT_EQ(Visible(*rig.flash.engine), want);
}

// A value of 0x2800 bytes fits the 0x4000 memory store but not a 0x2000 bank. The size must be
// rejected before the first erase, or the refusal would already have cost stored data.
TEST(Commit, ImageThatDoesNotFitIsRefusedBeforeFlashIsTouched) {
  CommitRig rig(true);
  EngineRig &e = *rig.flash.engine;
  NVRAM_STORE big;
  ASSERT_EQ(CreateMemoryStore(&e.ctx, &big, 0x4000, rig.flash.nv->HeaderSize, STORE_NV), EFI_SUCCESS);
  ASSERT_EQ(EngineRig::Put(&big, u"Huge", Bytes(0x2800, 7)), EFI_SUCCESS);
  // Booting and filling the rig already wrote to flash; resetting here makes the counts below
  // belong to the commit alone.
  rig.flash.flash->ResetCounters();
  EXPECT_EQ(CommitImage(&e.ctx, rig.flash.nv, &big, TRUE), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(rig.flash.flash->TotalErases() + rig.flash.flash->WriteCalls(), 0u);
  ReleaseMemoryStore(&e.ctx, &big);
  EXPECT_EQ(Visible(e)[u"A"], B("old-3"));
}

// A store without flash behind it must also accept a compacted image, replacing its contents in
// memory.
TEST(Commit, MemoryStoreTakesTheImage) {
  EngineRig rig;
  NVRAM_STORE *s = rig.AddMemoryStore(0x2000, 0);
  ASSERT_EQ(EngineRig::Put(s, u"A", B("1"), kBsRt), EFI_SUCCESS);
  ASSERT_EQ(EngineRig::Put(s, u"A", B("22"), kBsRt), EFI_SUCCESS);
  NVRAM_STORE image;
  ASSERT_EQ(BuildCompactedImage(&rig.ctx, s, nullptr, nullptr, &image, nullptr), EFI_SUCCESS);
  ASSERT_EQ(CommitImage(&rig.ctx, s, &image, FALSE), EFI_SUCCESS);
  ReleaseMemoryStore(&rig.ctx, &image);
  Bytes out;
  EXPECT_EQ(rig.Get(u"A", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("22"));
  EXPECT_EQ(NextValidRecord(FirstLiveVariable(s), s), nullptr);  // one record left
}

// Every flash operation of a two-bank commit failing in turn, with the machine still
// running: the image stays equal to the bank in force and every variable keeps its old or
// its new value, now and after a boot.
TEST(CommitFailure, EveryOperationInTurnOnTwoBanks) {
  uint64_t index = 0;
  for (;; index++) {
    SCOPED_TRACE(testing::Message() << "failing operation " << index);
    CommitRig rig(true);
    ASSERT_EQ(rig.Build(), EFI_SUCCESS);
    rig.flash.flash->FailOperation(index);
    EFI_STATUS st = rig.Commit(true);
    // Disarms the failure so that the later write and boot test the state left behind and not a
    // second fault.
    rig.flash.flash->FailOperation(~0ull);  // nothing later fails
    EXPECT_TRUE(st == EFI_SUCCESS || st == EFI_DEVICE_ERROR);
    EXPECT_EQ(rig.flash.image, rig.flash.Flash());
    Snapshot seen = Visible(*rig.flash.engine);
    EXPECT_TRUE(seen[u"A"] == B("old-3") || seen[u"A"] == B("new-value"));
    EXPECT_EQ(seen[u"B"], B("bystander"));
    EXPECT_EQ(seen[u"C"], B("other-guid"));
    // Indexing the map above inserts an empty entry for a missing name, so a lost variable shows
    // up in the value checks, while this count catches extra ones.
    EXPECT_EQ(seen.size(), 3u);
    // A reported error allows either value of "A", but reported success commits to the new one.
    if (st == EFI_SUCCESS) {
      EXPECT_EQ(seen[u"A"], B("new-value"));
    }
    ASSERT_EQ(rig.flash.Put(u"B", B("after")), EFI_SUCCESS);
    seen[u"B"] = B("after");
    ASSERT_EQ(rig.flash.Boot(), EFI_SUCCESS);
    EXPECT_EQ(Visible(*rig.flash.engine), seen);
    // The last erase (of the old bank) is not part of the commit's outcome.
    if (st == EFI_SUCCESS && rig.flash.object.ActiveAddress == FlashRig::kBase + 0x2000 &&
        rig.flash.blob[95] == 0xFF) {
      // The search ends when the commit succeeded, the second bank is in force and the first
      // bank's state byte reads as erased.
      break;
    }
    // Bounds the search, so a commit that keeps failing ends the test instead of looping forever.
    ASSERT_LT(index, 200u);
  }
  // Guards against ending too early: at least operations 0, 1 and 2 must have been failed in turn.
  EXPECT_GT(index, 2u);
}

// One bank holds the only copy: a failure after its erase cannot keep the old contents,
// but the image still mirrors flash and the failure is reported.
TEST(CommitFailure, SingleBankReportsAndMirrorsFlash) {
  // Each of the first four operations must surface as a device error; none of them may be
  // swallowed.
  for (uint64_t index = 0; index < 4; index++) {
    SCOPED_TRACE(index);
    CommitRig rig(false);
    ASSERT_EQ(rig.Build(), EFI_SUCCESS);
    rig.flash.flash->FailOperation(index);
    EXPECT_EQ(rig.Commit(false), EFI_DEVICE_ERROR);
    EXPECT_EQ(rig.flash.image, rig.flash.Flash());
  }
}

// A power cut after every byte of a two-bank commit: the next boot sees every variable
// at its old or its new value.
class CommitCut : public ::testing::TestWithParam<std::pair<bool, bool>> {};

// Measures an undisturbed commit first, then repeats it on identical rigs with the power cut after
// k programmed bytes, for k from 0 up to and including the total.
TEST_P(CommitCut, EveryByte) {
  auto [erase_old, half_byte] = GetParam();
  uint64_t total = 0;
  {
    CommitRig rig(true);
    ASSERT_EQ(rig.Build(), EFI_SUCCESS);
    // Drops the bytes programmed while the rig was filled, leaving total as the cost of the commit
    // alone.
    rig.flash.flash->ResetCounters();
    ASSERT_EQ(rig.Commit(erase_old), EFI_SUCCESS);
    total = rig.flash.flash->BytesProgrammed();
  }
  // Guards the loop below: a total near zero would let it pass while testing almost nothing.
  ASSERT_GT(total, 100u);
  for (uint64_t k = 0; k <= total; k++) {
    SCOPED_TRACE(testing::Message() << "cut after " << k << " of " << total);
    CommitRig rig(true);
    ASSERT_EQ(rig.Build(), EFI_SUCCESS);
    rig.flash.flash->CutPowerAfter(k, half_byte);
    EFI_STATUS st = rig.Commit(erase_old);
    // Power must be back before the boot, which reads the banks and may have to write to them.
    rig.flash.flash->RestorePower();
    ASSERT_EQ(rig.flash.Boot(), EFI_SUCCESS);
    Snapshot seen = Visible(*rig.flash.engine);
    EXPECT_TRUE(seen[u"A"] == B("old-3") || seen[u"A"] == B("new-value"));
    EXPECT_EQ(seen[u"B"], B("bystander"));
    EXPECT_EQ(seen[u"C"], B("other-guid"));
    EXPECT_EQ(seen.size(), 3u);
    // At k == total no programmed byte was lost, so a commit that also reported success must have
    // left the new value.
    if (k == total && st == EFI_SUCCESS) {
      EXPECT_EQ(seen[u"A"], B("new-value"));
    }
    // The store the boot chose takes further writes that survive the next boot.
    ASSERT_EQ(rig.flash.Put(u"A", B("later")), EFI_SUCCESS);
    ASSERT_EQ(rig.flash.Boot(), EFI_SUCCESS);
    Bytes out;
    EXPECT_EQ(rig.flash.Get(u"A", &out), EFI_SUCCESS);
    EXPECT_EQ(out, B("later"));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CommitCut,
                         ::testing::Values(std::make_pair(false, false), std::make_pair(true, false),
                                           std::make_pair(false, true), std::make_pair(true, true)));

TEST(Commit, FailedPrepareOfTheSpareKeepsTheImageOnTheBankInForce) {
  CommitRig rig(true);
  ASSERT_EQ(rig.Build(), EFI_SUCCESS);
  // Saved after Build, so the comparison below covers just what the failed commit does to the
  // image.
  Bytes before = rig.flash.image;
  // Counts writes only, from 0, so the failure hits the first write however many erases come
  // before it.
  rig.flash.flash->FailOperation(0, host::NvramFlash::kWrite);  // the spare's headers
  EXPECT_EQ(rig.Commit(false), EFI_DEVICE_ERROR);
  // The bank in force must not change, since the spare never became complete.
  EXPECT_EQ(rig.flash.object.ActiveAddress, FlashRig::kBase);
  EXPECT_EQ(rig.flash.image, before);
  EXPECT_EQ(Visible(*rig.flash.engine)[u"A"], B("old-3"));
  // Proves that the store accepts writes after the failed commit and that they land in the bank
  // the next boot picks.
  ASSERT_EQ(rig.flash.Put(u"A", B("still-works")), EFI_SUCCESS);
  ASSERT_EQ(rig.flash.Boot(), EFI_SUCCESS);
  EXPECT_EQ(Visible(*rig.flash.engine)[u"A"], B("still-works"));
}

TEST(Commit, FailedEraseOfTheOldBankKeepsTheNewBankInForce) {
  CommitRig rig(true);
  ASSERT_EQ(rig.Build(), EFI_SUCCESS);
  // Erases: the spare, then the old bank once the new one is active.
  rig.flash.flash->FailOperation(1, host::NvramFlash::kErase);
  EXPECT_EQ(rig.Commit(true), EFI_SUCCESS);
  EXPECT_EQ(rig.flash.object.ActiveAddress, FlashRig::kBase + 0x2000);
  EXPECT_EQ(rig.flash.image, rig.flash.Flash());
  ASSERT_EQ(rig.flash.Put(u"B", B("on-new-bank")), EFI_SUCCESS);
  ASSERT_EQ(rig.flash.Boot(), EFI_SUCCESS);
  Snapshot want = {{u"A", B("new-value")}, {u"B", B("on-new-bank")}, {u"C", B("other-guid")}};
  EXPECT_EQ(Visible(*rig.flash.engine), want);
}

// --- recovery ------------------------------------------------------------------------------
TEST(Rebuild, NothingToDoWhenTheStoreMatchesFlash) {
  CommitRig rig(true);
  rig.flash.flash->ResetCounters();
  EXPECT_EQ(RebuildStore(&rig.flash.engine->ctx, rig.flash.nv), EFI_SUCCESS);
  EXPECT_EQ(rig.flash.flash->WriteCalls() + rig.flash.flash->TotalErases(), 0u);
  EngineRig plain;
  NVRAM_STORE *m = plain.AddMemoryStore(0x1000, 0);
  EXPECT_EQ(RebuildStore(&plain.ctx, m), EFI_SUCCESS);
  EXPECT_EQ(RebuildStore(&plain.ctx, nullptr), EFI_UNSUPPORTED);
}

TEST(Rebuild, AnotherWritersImageWinsAndOnlyListBAndBootOptionsAreCarried) {
  FlashRig rig(0x4000, false);
  ASSERT_EQ(rig.Boot(), EFI_SUCCESS);
  const EFI_GUID &g = gEfiGlobalVariableGuid;
  ASSERT_EQ(rig.Put(u"PK", B("platform-key"), g), EFI_SUCCESS);
  ASSERT_EQ(rig.Put(u"BootOrder", Order({1}), g), EFI_SUCCESS);
  ASSERT_EQ(rig.Put(u"Boot0001", B("disk"), g), EFI_SUCCESS);
  ASSERT_EQ(rig.Put(u"User", B("mine")), EFI_SUCCESS);
  ASSERT_EQ(rig.Put(u"Shared", B("memory")), EFI_SUCCESS);
  // An update tool writes a new store in the builder's state.
  ImageBuilder other(0x4000, 96);
  other.Full("Shared", 0, B("flash"));
  other.Full("Fresh", 0, B("new"));
  other.Guid(0, kGuidA);
  // Gives the image the data-valid state rather than the active one, so the rebuild has to promote
  // it; the state byte checked below shows that it did.
  FormatNvImage(other.Image().data(), 0x4000, NVRAM_STATE_DATA_VALID);
  // Writes straight into the bank behind the store's back. The memory image still holds the old
  // contents, and CheckState reports that mismatch as changed media.
  std::copy(other.Image().begin(), other.Image().end(), rig.blob.begin());
  EXPECT_EQ(rig.object.Ops.CheckState(&rig.object.Ops, rig.image.data()), EFI_MEDIA_CHANGED);
  EXPECT_EQ(RebuildStore(&rig.engine->ctx, rig.nv), NVRAM_WARN_RELOADED);
  EXPECT_EQ(rig.blob[95], NVRAM_STATE_ACTIVE);
  // "Shared" takes the value from flash although memory had another one, and "User" is dropped as
  // neither a list-B variable nor a listed boot option.
  Snapshot want = {{u"Shared", B("flash")}, {u"Fresh", B("new")}, {u"PK", B("platform-key")},
                   {u"BootOrder", Order({1})}, {u"Boot0001", B("disk")}};
  EXPECT_EQ(Visible(*rig.engine), want);
  EXPECT_EQ(rig.image, rig.Flash());
  ASSERT_EQ(rig.Boot(), EFI_SUCCESS);
  EXPECT_EQ(Visible(*rig.engine), want);
}

// Erasing both banks leaves the memory image as the sole copy; the rebuild must format flash and
// write that copy back in full, "A", "B" and "C" alike.
TEST(Rebuild, LostBankIsFormattedAndRefilledFromMemory) {
  CommitRig rig(true);
  Snapshot want = Visible(*rig.flash.engine);
  std::fill(rig.flash.blob.begin(), rig.flash.blob.end(), 0xFF);
  EXPECT_EQ(RebuildStore(&rig.flash.engine->ctx, rig.flash.nv), NVRAM_WARN_FORMATTED);
  EXPECT_EQ(Visible(*rig.flash.engine), want);
  EXPECT_EQ(rig.flash.image, rig.flash.Flash());
  ASSERT_EQ(rig.flash.Boot(), EFI_SUCCESS);
  EXPECT_EQ(Visible(*rig.flash.engine), want);
}

// The filler alone fits: 0x2000 minus 0x60 of header and 0x1C00 of data leaves 0x3A0 bytes.
// Carrying the 0x1000-byte PK then fails, and the rebuild must fall back to the contents it saved
// beforehand.
TEST(Rebuild, CarriedVariablesThatDoNotFitBringTheSavedImageBack) {
  FlashRig rig(0x2000, true);
  ASSERT_EQ(rig.Boot(), EFI_SUCCESS);
  ASSERT_EQ(rig.Put(u"PK", Bytes(0x1000, 3), gEfiGlobalVariableGuid), EFI_SUCCESS);
  ASSERT_EQ(rig.Put(u"User", B("mine")), EFI_SUCCESS);
  Snapshot saved = Visible(*rig.engine);
  // Another writer's image leaves no room for the list-B variable to be carried.
  ImageBuilder other(0x2000, 96);
  other.Full("Filler", 0, Bytes(0x1C00, 9));
  other.Guid(0, kGuidA);
  FormatNvImage(other.Image().data(), 0x2000, NVRAM_STATE_DATA_VALID);
  std::copy(other.Image().begin(), other.Image().end(), rig.blob.begin());
  EXPECT_EQ(RebuildStore(&rig.engine->ctx, rig.nv), NVRAM_WARN_RELOADED);
  // "User" is back too and "Filler" is gone, so this is the saved image as a whole and not a
  // partly merged one.
  EXPECT_EQ(Visible(*rig.engine), saved);
  EXPECT_EQ(rig.image, rig.Flash());
  // The fallback path must return its scratch buffers as well.
  EXPECT_EQ(rig.engine->ctx.Scratch.TakenMask, 0);
  ASSERT_EQ(rig.Boot(), EFI_SUCCESS);
  EXPECT_EQ(Visible(*rig.engine), saved);
}

// --- defaults stores after a commit -------------------------------------------------------
TEST(Commit, DefaultsStoresFollowTheirOwnVariables) {
  CommitRig rig(true, 0x4000);
  EngineRig &e = *rig.flash.engine;
  ImageBuilder std_image(128);
  std_image.Full("Knob", 0, B("s"));
  std_image.Guid(0, kGuidA);
  // Stores a complete small image as the value of "StdDefaults", which makes it a store nested
  // inside the NV store.
  ASSERT_EQ(EngineRig::Put(rig.flash.nv, u"StdDefaults", std_image.Image(), kNvBsRt, gNvramDefaultsGuid), EFI_SUCCESS);
  // Manufacturing mode without "MfgDefaults": the one defaults store is "StdDefaults".
  e.ctx.Globals.Mode = NVRAM_MODE_MANUFACTURING;
  NVRAM_STORE *d = NvramAppendStore(&e.ctx);
  ASSERT_NE(OpenDefaultsStore(NVRAM_STD_DEFAULTS_NAME, rig.flash.nv, d), nullptr);
  // Records which defaults variable this list entry came from, under the index the entry has in
  // the store list.
  e.ctx.DefaultsKind[NvramStoreIndex(&e.ctx, d)] = NVRAM_DEFAULTS_STD;
  ASSERT_EQ(rig.Build(), EFI_SUCCESS);
  ASSERT_EQ(rig.Commit(false), EFI_SUCCESS);
  // The start must lie inside the memory image after the commit, not in the scratch image, which
  // has been released by then.
  EXPECT_GE(d->Begin, rig.flash.image.data());
  EXPECT_LT(d->Begin, rig.flash.image.data() + rig.flash.image.size());
  Bytes out;
  // "Knob" exists only inside the nested image, so reading it proves that the moved view still
  // parses, not just that its address is in range.
  EXPECT_EQ(e.Get(u"Knob", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("s"));
}

}  // namespace
}  // namespace var_store_test
