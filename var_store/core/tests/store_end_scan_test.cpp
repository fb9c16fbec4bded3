// A store copy brought level by going on from its last record: after every change another
// writer makes (new records, new GUID-table entries, versions, deletes, a record whose
// write stopped), the copy's descriptor equals a full scan of the same bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "store_rig.h"
#include "var_store/nvram_rebuild.h"

namespace var_store_test {
namespace {

constexpr size_t kSize = 0x4000;

// What the walks and the writers read of a descriptor.
void ExpectSameDescriptor(const NVRAM_STORE &got, const NVRAM_STORE &want, const char *step) {
  EXPECT_EQ(got.End, want.End) << step;
  EXPECT_EQ(got.First, want.First) << step;
  EXPECT_EQ(got.GuidCount, want.GuidCount) << step;
  EXPECT_EQ(got.LastSize, want.LastSize) << step;
  EXPECT_EQ(got.GuidTop, want.GuidTop) << step;
}

class EndScan : public ::testing::Test {
 protected:
  void SetUp() override {
    writer_ = rig_.AddMemoryStore(kSize, STORE_NV);
    copy_.assign(kSize, 0xFF);
    NvramSetupStore(&reader_, copy_.data(), kSize, 0, STORE_NV, nullptr);
  }
  // The writer's bytes reach the copy; the copy goes on from its last record and must
  // agree with a fresh scan. went_on: whether it could go on at all.
  void Level(const char *step, bool *went_on = nullptr) {
    std::memcpy(copy_.data(), writer_->Begin, kSize);
    bool extended = ExtendStoreEnd(&reader_);
    if (went_on != nullptr) *went_on = extended;
    if (!extended) {
      InitStoreDescriptor(&reader_);
      ScanStoreEnd(&reader_);
    }
    NVRAM_STORE full;
    NvramSetupStore(&full, copy_.data(), kSize, 0, STORE_NV, nullptr);
    ScanStoreEnd(&full);
    ExpectSameDescriptor(reader_, full, step);
    // The writer's own descriptor, kept by its appends, agrees too.
    EXPECT_EQ(reader_.End - copy_.data(), writer_->End - writer_->Begin) << step;
    EXPECT_EQ(reader_.GuidCount, writer_->GuidCount) << step;
  }
  EFI_GUID GuidOf(uint32_t n) {
    EFI_GUID g = kGuidA;
    g.Data1 = n;
    return g;
  }

  EngineRig rig_;
  NVRAM_STORE *writer_ = nullptr;
  Bytes copy_;
  NVRAM_STORE reader_{};
};

TEST_F(EndScan, GoingOnFromTheLastRecordEqualsAFullScanAfterEveryChange) {
  ASSERT_EQ(EngineRig::Put(writer_, u"First", B("1"), kNvBsRt, GuidOf(0)), EFI_SUCCESS);
  Level("a first record (the copy was empty: a full scan)");
  bool went_on = false;
  ASSERT_EQ(EngineRig::Put(writer_, u"Second", B("22"), kNvBsRt, GuidOf(1)), EFI_SUCCESS);
  Level("a record with a new GUID-table entry", &went_on);
  EXPECT_TRUE(went_on);
  ASSERT_EQ(EngineRig::Put(writer_, u"First", B("111"), kNvBsRt, GuidOf(0)), EFI_SUCCESS);
  Level("a data-only version linked from the head", &went_on);
  EXPECT_TRUE(went_on);
  for (uint32_t i = 2; i < 6; i++) {
    ASSERT_EQ(EngineRig::Put(writer_, u"Third", Bytes(3 + i, (uint8_t)i), kNvBsRt, GuidOf(i)), EFI_SUCCESS);
  }
  Level("several records at once, three new GUIDs", &went_on);
  EXPECT_TRUE(went_on);
  const EFI_GUID first_guid = GuidOf(0);
  ASSERT_EQ(MarkRecordDeleted(FindInStore(u"First", &first_guid, writer_, nullptr), writer_), EFI_SUCCESS);
  Level("the first live record deleted: First moves on", &went_on);
  EXPECT_TRUE(went_on);
  EXPECT_NE(reader_.First, reader_.Begin);

  // A record whose write stopped after its header: the scan steps over it once, and the
  // next record lies behind it.
  UINT8 *at = writer_->End;
  ASSERT_EQ(EngineRig::Put(writer_, u"Stopped", B("xyz")), EFI_SUCCESS);
  UINT32 erased = 0xFFFFFFFF;
  std::memcpy(at, &erased, sizeof(erased));  // the signature, programmed last, never was
  InitStoreDescriptor(writer_);
  ScanStoreEnd(writer_);
  Level("a record that never committed", &went_on);
  EXPECT_TRUE(went_on);
  ASSERT_EQ(EngineRig::Put(writer_, u"After", B("after")), EFI_SUCCESS);
  Level("a record behind the stopped one", &went_on);
  EXPECT_TRUE(went_on);

  // A GUID-table entry written for a record that never committed stays in the table.
  const EFI_GUID orphan = GuidOf(99);
  std::memcpy(GuidSlot(writer_, writer_->GuidCount), &orphan, sizeof(orphan));
  InitStoreDescriptor(writer_);
  ScanStoreEnd(writer_);
  Level("an orphaned table entry", &went_on);
  EXPECT_TRUE(went_on);
}

// A copy whose tail is no longer what its descriptor says (a collection wrote the image
// anew) is refused or agrees; either way the caller's fall-back scan gives the truth.
TEST_F(EndScan, ACollectedImageIsNeverTakenForAnAppend) {
  for (int i = 0; i < 40; i++) {
    ASSERT_EQ(EngineRig::Put(writer_, i % 2 ? u"Odd" : u"Even", Bytes(60, (uint8_t)i), kNvBsRt, GuidOf(i % 3)),
              EFI_SUCCESS);
  }
  Level("versions");
  NVRAM_STORE image;
  ASSERT_EQ(BuildCompactedImage(&rig_.ctx, writer_, nullptr, nullptr, &image, nullptr), EFI_SUCCESS);
  std::memcpy(writer_->Begin, image.Begin, kSize);
  ReleaseMemoryStore(&rig_.ctx, &image);
  InitStoreDescriptor(writer_);
  ScanStoreEnd(writer_);
  bool went_on = true;
  Level("the compacted image", &went_on);
  EXPECT_FALSE(went_on) << "the old last record lies past the compacted end";
  ASSERT_EQ(EngineRig::Put(writer_, u"Odd", B("new")), EFI_SUCCESS);
  Level("a version after the collection", &went_on);
  EXPECT_TRUE(went_on);
}

}  // namespace
}  // namespace var_store_test
