// A store with a single flash bank: a rebuild cut by a power cut at any byte leaves a
// store that opens and takes writes, and a write that would need the only bank erased
// for a collection is refused with every variable left as it was.
#include <gtest/gtest.h>

#include "store_rig.h"
#include "var_store/nvram_rebuild.h"
#include "var_store/nvram_set_variable.h"

namespace var_store_test {
namespace {

constexpr size_t kBank = 0x2000;

const Bytes kA(300, 'a');
const Bytes kB(200, 'b');

// A single-bank store holding A and B, with the engine ready for SetVariable.
void Prepare(FlashRig &f, NVRAM_SET_VARIABLE *sv) {
  ASSERT_EQ(f.Boot(), EFI_SUCCESS);
  f.engine->ctx.Globals.VolatileStore = f.engine->AddMemoryStore(0x1000, 0);
  SetVariableInit(sv, &f.engine->ctx);
  ASSERT_EQ(LocalSetVariable(sv, u"A", &kGuidA, kNvBsRt, kA.size(), kA.data()), EFI_SUCCESS);
  ASSERT_EQ(LocalSetVariable(sv, u"B", &kGuidA, kNvBsRt, kB.size(), kB.data()), EFI_SUCCESS);
}

EFI_STATUS Rebuild(FlashRig &f) {
  NVRAM_STORE image;
  EFI_STATUS st = BuildCompactedImage(&f.engine->ctx, f.nv, nullptr, nullptr, &image, nullptr);
  if (st != EFI_SUCCESS) return st;
  st = CommitImage(&f.engine->ctx, f.nv, &image, FALSE);
  ReleaseMemoryStore(&f.engine->ctx, &image);
  return st;
}

class SingleBankRebuildCut : public ::testing::TestWithParam<bool> {};

TEST_P(SingleBankRebuildCut, StoreOpensAndTakesWritesAfterEveryCut) {
  bool half = GetParam();
  uint64_t total = 0;
  {
    FlashRig f(kBank, false);
    NVRAM_SET_VARIABLE sv;
    Prepare(f, &sv);
    f.flash->ResetCounters();
    ASSERT_EQ(Rebuild(f), EFI_SUCCESS);
    total = f.flash->BytesProgrammed();
  }
  ASSERT_GT(total, 96u);
  const Bytes fresh = B("after the cut");
  for (uint64_t k = 0; k <= total; k++) {
    SCOPED_TRACE(testing::Message() << "cut after " << k << " of " << total);
    FlashRig f(kBank, false);
    NVRAM_SET_VARIABLE sv;
    Prepare(f, &sv);
    f.flash->CutPowerAfter(k, half);
    Rebuild(f);
    f.flash->RestorePower();

    // The start-up may format what it cannot open; it must not fail.
    EFI_STATUS opened = f.Boot(FALSE);
    ASSERT_FALSE(EFI_ERROR(opened)) << opened;
    ASSERT_NE(f.nv->HeaderSize, 0u);
    ASSERT_EQ(f.object.Ops.CheckState(&f.object.Ops, f.image.data()), EFI_SUCCESS);
    // Whatever survived holds its own value.
    Bytes v;
    if (f.Get(u"A", &v) == EFI_SUCCESS) {
      EXPECT_EQ(v, kA);
    }
    if (f.Get(u"B", &v) == EFI_SUCCESS) {
      EXPECT_EQ(v, kB);
    }

    f.engine->ctx.Globals.VolatileStore = f.engine->AddMemoryStore(0x1000, 0);
    SetVariableInit(&sv, &f.engine->ctx);
    ASSERT_EQ(LocalSetVariable(&sv, u"C", &kGuidA, kNvBsRt, fresh.size(), fresh.data()), EFI_SUCCESS);
    ASSERT_FALSE(EFI_ERROR(f.Boot(FALSE)));
    ASSERT_EQ(f.Get(u"C", &v), EFI_SUCCESS);
    EXPECT_EQ(v, fresh);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SingleBankRebuildCut, ::testing::Bool());

// The headers an interrupted format leaves behind: a valid volume header whose bank state
// was never programmed (0xFF) or only marked prepared (0xFC).
TEST(SingleBankOpen, InterruptedHeadersAreFormattedIntoAWorkingStore) {
  for (UINT8 state : {UINT8{0xFF}, NVRAM_STATE_PREPARED}) {
    SCOPED_TRACE(static_cast<int>(state));
    FlashRig f(kBank, false);
    ASSERT_EQ(f.Boot(), EFI_SUCCESS);
    UINTN d = NvramDataOffset(f.image.data(), f.image.size());
    ASSERT_NE(d, 0u);
    Bytes blob(kBank, 0xFF);
    std::memcpy(blob.data(), f.image.data(), d + NVRAM_FFS_HEADER_SIZE);
    blob[d + NVRAM_FFS_STATE_OFFSET] = state;
    f.blob = blob;
    EXPECT_EQ(f.Boot(FALSE), NVRAM_WARN_FORMATTED);
    EXPECT_EQ(f.image[d + NVRAM_FFS_STATE_OFFSET], NVRAM_STATE_ACTIVE);
    EXPECT_EQ(f.Flash()[d + NVRAM_FFS_STATE_OFFSET], NVRAM_STATE_ACTIVE);
    // A later start finds a store, not another bank to format.
    EXPECT_EQ(f.Boot(FALSE), EFI_SUCCESS);
  }
}

TEST(SingleBankCollection, IsRefusedAndChangesNothing) {
  FlashRig f(kBank, false);
  NVRAM_SET_VARIABLE sv;
  Prepare(f, &sv);
  // Fill the bank with versions of A until the next one needs a collection.
  Bytes v(300, 0);
  for (int i = 0; StoreTailIsClean(f.nv) && f.nv->End + 2 * v.size() < f.nv->GuidTop - 16; i++) {
    v.assign(v.size(), static_cast<uint8_t>('c' + i % 20));
    ASSERT_EQ(LocalSetVariable(&sv, u"A", &kGuidA, kNvBsRt, v.size(), v.data()), EFI_SUCCESS);
  }
  Bytes before = f.Flash();
  f.flash->ResetCounters();
  Bytes big(900, 'z');
  EXPECT_EQ(LocalSetVariable(&sv, u"A", &kGuidA, kNvBsRt, big.size(), big.data()), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(f.flash->TotalErases(), 0u);
  EXPECT_EQ(f.flash->BytesProgrammed(), 0u);
  EXPECT_EQ(f.Flash(), before);
  EXPECT_EQ(Bytes(f.image.begin(), f.image.end()), before);
  Bytes out;
  ASSERT_EQ(f.Get(u"A", &out), EFI_SUCCESS);
  EXPECT_EQ(out, v);
  ASSERT_EQ(f.Get(u"B", &out), EFI_SUCCESS);
  EXPECT_EQ(out, kB);
}

}  // namespace
}  // namespace var_store_test
