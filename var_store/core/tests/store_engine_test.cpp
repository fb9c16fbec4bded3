// The engine over memory stores: the append margin, writes that are not needed, the store
// list (defaults, shadowing, runtime phase), the name cache and QueryVariableInfo.
#include <gtest/gtest.h>

#include "store_rig.h"
#include "var_store/nvram_rebuild.h"

namespace var_store_test {
namespace {

// --- the 26-byte margin ------------------------------------------------------------------
struct MarginCase {
  const char *what;
  // True makes the test write a one-byte first record and then append a data-only version behind
  // it; false fills an empty store with one full record.
  bool data_only;
  int extra;  // bytes beyond the exact fit
  EFI_STATUS status;
};

class AppendMargin : public ::testing::TestWithParam<MarginCase> {};

TEST_P(AppendMargin, ExactFitSucceedsOneByteMoreDoesNot) {
  const MarginCase &c = GetParam();
  constexpr size_t kSize = 0x800;
  // 0xFF is the erased state of flash, so the whole image counts as free space for the scan and
  // the appends.
  Bytes image(kSize, 0xFF);
  NVRAM_STORE s;
  NvramSetupStore(&s, image.data(), kSize, 0, STORE_NV, &gNvramMemoryStoreOps);
  ScanStoreEnd(&s);
  size_t fixed = 10 + 1 + 2;  // header, GUID index, "V" and its terminator
  if (c.data_only) {
    Bytes first = B("1");
    ASSERT_EQ(WriteVariableRecord(u"V", &kGuidA, kNvBs, 1, first.data(), &s, nullptr, nullptr, nullptr, 0), EFI_SUCCESS);
    // The first record already brought its GUID into the table, so GuidCount is 1 here. With the
    // 14 bytes of that record, room is 2048 - 16 - 26 - 14 = 1992. Taking off the 10-byte header
    // leaves 1982 data bytes for the exact fit, since a data-only record has neither GUID index
    // nor name.
    size_t room = kSize - 16 * s.GuidCount - 26 - (s.End - s.Begin);
    Bytes data(room - 10 + c.extra, 0x42);
    const UINT8 *head = FindInStore(u"V", &kGuidA, &s, nullptr);
    EXPECT_EQ(WriteDataOnlyRecord(head, &s, kNvBs, data.size(), data.data(), nullptr, nullptr), c.status) << c.what;
  } else {
    // The table is still empty, so the entry this write adds must be subtracted by hand: 2048 - 16
    // - 26 = 2006. Less the 13 fixed bytes, the exact fit carries 1993 data bytes.
    size_t room = kSize - 16 /* the new table entry */ - 26;
    Bytes data(room - fixed + c.extra, 0x42);
    EXPECT_EQ(WriteVariableRecord(u"V", &kGuidA, kNvBs, data.size(), data.data(), &s, nullptr, nullptr, nullptr, 0),
              c.status) << c.what;
  }
  // Both exact fits must end at the same offset, 2048 - 16 - 26 = 2006, which proves that the
  // margin is kept free and that not a byte more is wasted. A refused write has no such end to
  // check.
  if (c.status == EFI_SUCCESS) {
    EXPECT_EQ((size_t)(s.End - s.Begin), kSize - 16 * s.GuidCount - 26) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Margin, AppendMargin,
                         ::testing::Values(MarginCase{"full record, exact", false, 0, EFI_SUCCESS},
                                           MarginCase{"full record, one over", false, 1, EFI_OUT_OF_RESOURCES},
                                           MarginCase{"data-only, exact", true, 0, EFI_SUCCESS},
                                           MarginCase{"data-only, one over", true, 1, EFI_OUT_OF_RESOURCES}));

TEST(AppendLimits, RecordsAreNeverWrittenLargerThanTheWalkAccepts) {
  EngineRig rig;
  // The four accepted records take fewer than 0x31000 bytes together, so the store has room
  // throughout and the refusals below come from the record size limit, not from lack of space.
  NVRAM_STORE *s = rig.AddMemoryStore(0x50000, STORE_NV);
  // 10 + 1 + 2 + data = 0xFFFE is the largest record; a record that adds its GUID to the
  // table counts the entry's 16 bytes as well.
  Bytes data(0xFFFE - 13, 1);
  // kGuidB is not in the table yet, so the sum is 13 + 65521 + 16 = 65550, above 0xFFFE (65534).
  // The next write drops exactly those 16 bytes of data and meets the limit.
  ASSERT_EQ(EngineRig::Put(s, u"V", data, kNvBsRt, kGuidB), EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(EngineRig::Put(s, u"V", Bytes(0xFFFE - 13 - 16, 1), kNvBsRt, kGuidB), EFI_SUCCESS);
  // This small record puts kGuidA into the table. The next V then needs no new entry and may use
  // the full 0xFFFE bytes for itself.
  ASSERT_EQ(EngineRig::Put(s, u"G", B("g")), EFI_SUCCESS);
  ASSERT_EQ(EngineRig::Put(s, u"V", data), EFI_SUCCESS);
  EXPECT_EQ(NvarSize(FindInStore(u"V", &kGuidA, s, nullptr)), 0xFFFE);
  // One more byte makes the full record for W 13 + 65522 = 65535, one past the limit, although its
  // GUID is already in the table.
  data.push_back(2);
  EXPECT_EQ(EngineRig::Put(s, u"W", data), EFI_OUT_OF_RESOURCES);
  // A data-only version whose full-record form would be too large is refused too.
  EXPECT_EQ(EngineRig::Put(s, u"V", Bytes(0xFFFE - 13, 3)), EFI_SUCCESS);
  // The data-only record itself would be only 10 + 0xFFF2 = 0xFFFC bytes. With the GUID index and
  // the name it becomes 0xFFFF, too large for the full record into which a collection would have
  // to merge it.
  EXPECT_EQ(EngineRig::Put(s, u"V", Bytes(0xFFFE - 12, 3)), EFI_OUT_OF_RESOURCES);
}

TEST(AppendLimits, SpaceThatIsNotErasedIsNeverWrittenOver) {
  EngineRig rig;
  NVRAM_STORE *s = rig.AddMemoryStore(0x400, STORE_NV);
  ASSERT_EQ(EngineRig::Put(s, u"A", B("a")), EFI_SUCCESS);
  // The record for B needs 10 + 1 + 2 + 1 = 14 bytes, so offset 12 falls inside it. Flash
  // programming cannot turn cleared bits back to 1, so an append must find its whole space erased,
  // not just the first byte.
  s->End[12] = 0x00;  // a stray programmed byte inside the next record's space
  EXPECT_EQ(EngineRig::Put(s, u"B", B("b")), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(FindInStore(u"B", &kGuidA, s, nullptr), nullptr);
}

// --- data-only updates ---------------------------------------------------------------------
TEST(DataOnly, AnEmptyVersionIsNeverWrittenSoTheVariablesBehindItStay) {
  EngineRig rig;
  NVRAM_STORE *s = rig.AddMemoryStore(0x400, STORE_NV);
  rig.ctx.Globals.NvStore = s;
  ASSERT_EQ(EngineRig::Put(s, u"A", B("a")), EFI_SUCCESS);
  const UINT8 *head = FindInStore(u"A", &kGuidA, s, nullptr);
  UINT8 *end = s->End;
  // Without the append attribute, zero bytes would have to become a version with no data, and that
  // is refused as a bad parameter.
  EXPECT_EQ(WriteDataOnlyRecord(head, s, kNvBsRt, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // Appending nothing leaves the value as it is, so the call succeeds without writing a record;
  // the unchanged End below confirms it.
  EXPECT_EQ(WriteDataOnlyRecord(head, s, kNvBsRt | EFI_VARIABLE_APPEND_WRITE, 0, nullptr, nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(s->End, end);
  ASSERT_EQ(EngineRig::Put(s, u"B", B("b")), EFI_SUCCESS);
  // The enumeration must get past A and reach B, which would fail if a zero-length version between
  // them had stopped the walk.
  EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"A", u"B"}));
}

TEST(DataOnly, AttributesMustAgreeWithTheHead) {
  EngineRig rig;
  NVRAM_STORE *s = rig.AddMemoryStore(0x1000, STORE_NV);
  ASSERT_EQ(EngineRig::Put(s, u"V", B("1"), kNvBsRt), EFI_SUCCESS);
  const UINT8 *head = FindInStore(u"V", &kGuidA, s, nullptr);
  Bytes v = B("2");
  // Each of these differs from the head's kNvBsRt in a stored attribute: runtime access missing,
  // non-volatile missing, or an extra error-record or authentication bit. A version has to
  // describe the same variable as its head, so none of them may be linked to it.
  for (UINT32 bad : {kNvBs, kBsRt, kNvBsRt | EFI_VARIABLE_HARDWARE_ERROR_RECORD,
                     kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS}) {
    EXPECT_EQ(WriteDataOnlyRecord(head, s, bad, 1, v.data(), nullptr, nullptr), EFI_INVALID_PARAMETER) << bad;
  }
  // The append bit is a request for this one write, not a property of the variable, so it is left
  // out of the comparison with the head. The new version holds the joined value, hence \"12\"
  // below.
  EXPECT_EQ(WriteDataOnlyRecord(head, s, kNvBsRt | EFI_VARIABLE_APPEND_WRITE, 1, v.data(), nullptr, nullptr), EFI_SUCCESS);
  Bytes out;
  ASSERT_EQ(rig.Get(u"V", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("12"));
}

TEST(DataOnly, AuthenticatedVersionsCarryTheirCounter) {
  EngineRig rig;
  NVRAM_STORE *s = rig.AddMemoryStore(0x1000, STORE_NV);
  constexpr UINT32 kTimed = kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
  NVRAM_AUTH_INFO auth{};
  auth.AuthCounter = 1000;
  std::memset(auth.AuthKeyDigest, 0xAB, sizeof(auth.AuthKeyDigest));
  Bytes v = B("first");
  ASSERT_EQ(WriteVariableRecord(u"Auth", &kGuidA, kTimed, v.size(), v.data(), s, nullptr, &auth, nullptr, 0), EFI_SUCCESS);
  const UINT8 *head = FindInStore(u"Auth", &kGuidA, s, nullptr);
  EXPECT_EQ(NvarFlags(head), 0xD3);
  // Only the counter changes before the second write. Reading back 2000 therefore shows that the
  // value came from the version and not from the head, which was written with 1000.
  auth.AuthCounter = 2000;
  Bytes w = B("second");
  ASSERT_EQ(WriteDataOnlyRecord(head, s, kTimed, w.size(), w.data(), nullptr, &auth), EFI_SUCCESS);
  const UINT8 *newest = NewestVersion(head, s);
  // The version's flags differ from the head's 0xD3 only in the low four bits; the upper bits,
  // 0xD0, are the same in both records.
  EXPECT_EQ(NvarFlags(newest), 0xD8);
  NVRAM_AUTH_INFO read{};
  // Both records are passed in, the head and its newest version, because a variable's
  // authentication data may be spread over the two.
  NvramGetAuthInfo(head, newest, s, &read);
  EXPECT_EQ(read.AuthCounter, 2000u);
  EXPECT_EQ(read.Attributes, EFI_VARIABLE_NON_VOLATILE | NVAR_EXT_FLAG_AUTH_TIME);
  EXPECT_EQ(read.AuthKeyDigest[31], 0xAB);
  UINT32 attributes = 0;
  Bytes out;
  ASSERT_EQ(rig.Get(u"Auth", &out, kGuidA, &attributes), EFI_SUCCESS);
  EXPECT_EQ(out, w);
  // The caller gets the full attribute mask back even though the newest record is a data-only one
  // with other flags than the head.
  EXPECT_EQ(attributes, kTimed);
}

// --- deletes and copies ----------------------------------------------------------------------
TEST(DeleteAndCopy, DeletedHeadHidesEveryVersionAndCopiesCarryTheNewestValue) {
  EngineRig rig;
  NVRAM_STORE *s = rig.AddMemoryStore(0x1000, STORE_NV);
  NVRAM_STORE *t = rig.AddMemoryStore(0x1000, STORE_NV);
  ASSERT_EQ(EngineRig::Put(s, u"Keep", B("k1")), EFI_SUCCESS);
  ASSERT_EQ(EngineRig::Put(s, u"Keep", B("k2")), EFI_SUCCESS);
  ASSERT_EQ(EngineRig::Put(s, u"Drop", B("d")), EFI_SUCCESS);
  // The record is looked up before it is marked, since a deleted head can no longer be found by
  // name, as the next check shows.
  ASSERT_EQ(MarkRecordDeleted(FindInStore(u"Drop", &kGuidA, s, nullptr), s), EFI_SUCCESS);
  EXPECT_EQ(FindInStore(u"Drop", &kGuidA, s, nullptr), nullptr);
  EXPECT_EQ(CopyVariable(u"Drop", &kGuidA, s, t), EFI_NOT_FOUND);
  ASSERT_EQ(CopyVariable(u"Keep", &kGuidA, s, t), EFI_SUCCESS);
  // A variable that is already in the target is left alone and reported with its own status, so a
  // repeated copy adds no second head.
  EXPECT_EQ(CopyVariable(u"Keep", &kGuidA, s, t), EFI_ALREADY_STARTED);
  Bytes out(8);
  // The size goes in as the buffer's capacity, 8, and comes back as the length of the value, 2, to
  // which the buffer is then cut.
  UINTN size = out.size();
  ASSERT_EQ(GetFromStore(u"Keep", &kGuidA, nullptr, &size, out.data(), t, nullptr), EFI_SUCCESS);
  out.resize(size);
  EXPECT_EQ(out, B("k2"));
  // This copies only the descriptor: both describe the same bytes, so a record found through s is
  // also valid here. Without Ops the store has no way to be written, and the delete is refused.
  NVRAM_STORE defaults = *s;
  defaults.Ops = nullptr;
  EXPECT_EQ(MarkRecordDeleted(FindInStore(u"Keep", &kGuidA, s, nullptr), &defaults), EFI_UNSUPPORTED);
}

// --- the store list ----------------------------------------------------------------------------
class StoreList : public ::testing::Test {
 protected:
  // store 0: defaults X, Y; store 1: NV X, Z (hides shadowed); store 2: volatile V.
  void SetUp() override {
    // The scratch rig ends with SetUp, so the finished bytes are copied into a member of the
    // fixture before the defaults store is made from them.
    EngineRig scratch;
    NVRAM_STORE *d = scratch.AddMemoryStore(0x400, STORE_NV);
    ASSERT_EQ(EngineRig::Put(d, u"X", B("default-x"), kNvBsRt), EFI_SUCCESS);
    ASSERT_EQ(EngineRig::Put(d, u"Y", B("default-y"), kNvBs), EFI_SUCCESS);
    defaults_ = Bytes(d->Begin, d->Begin + d->Size);
    // The order of these three calls fixes the store indexes 0, 1 and 2. Lookups and enumeration
    // follow that order, so the defaults come before the NV store.
    defaults = rig.AddMemoryStore(0x400, STORE_NV | STORE_DEFAULTS | STORE_HIDE_SHADOWED, 0, &defaults_);
    nv = rig.AddMemoryStore(0x1000, STORE_NV | STORE_HIDE_SHADOWED);
    vol = rig.AddMemoryStore(0x1000, 0);
    ASSERT_EQ(EngineRig::Put(nv, u"X", B("nv-x"), kNvBsRt), EFI_SUCCESS);
    ASSERT_EQ(EngineRig::Put(nv, u"Z", B("nv-z"), kNvBs), EFI_SUCCESS);
    ASSERT_EQ(EngineRig::Put(vol, u"V", B("vol"), kBsRt), EFI_SUCCESS);
    rig.ctx.Globals.NvStore = nv;
    rig.ctx.Globals.VolatileStore = vol;
  }
  EngineRig rig;
  Bytes defaults_;
  NVRAM_STORE *defaults = nullptr, *nv = nullptr, *vol = nullptr;
};

TEST_F(StoreList, EnumerationListsAShadowedNameOnce) {
  EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"X", u"Y", u"Z", u"V"}));
  // Dropping the hide flag from the NV store lets its X through again, although store 0 has
  // already listed that name.
  nv->Flags = STORE_NV;
  EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"X", u"Y", u"X", u"Z", u"V"}));
}

TEST_F(StoreList, FirstOccurrenceIsReadAndTheWritableOneIsFound) {
  Bytes out;
  ASSERT_EQ(rig.Get(u"X", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("default-x"));
  NVRAM_FIND_RESULT found;
  ASSERT_EQ(FindVariable(&rig.ctx, u"X", &kGuidA, &found), EFI_SUCCESS);
  // Store is where the name occurs first and what a read uses; WritableStore is where a change has
  // to go. For X they differ, while Y lives only in the defaults and so has no writable record.
  EXPECT_EQ(found.Store, defaults);
  EXPECT_EQ(found.WritableStore, nv);
  ASSERT_EQ(FindVariable(&rig.ctx, u"Y", &kGuidA, &found), EFI_SUCCESS);
  EXPECT_EQ(found.WritableRecord, nullptr);
}

TEST_F(StoreList, AfterExitBootServicesOnlyRuntimeVariablesAreSeen) {
  // From here on a record without runtime access counts as absent. Y and Z were written with kNvBs
  // and drop out; X and V remain.
  rig.platform.BootServicesRunning = FALSE;
  EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"X", u"V"}));
  Bytes out;
  EXPECT_EQ(rig.Get(u"Z", &out), EFI_NOT_FOUND);
  EXPECT_EQ(rig.Get(u"V", &out), EFI_SUCCESS);
  // Continuing from a name without runtime access: it is not a variable any more.
  CHAR16 name[16] = u"Y";
  EFI_GUID guid = kGuidA;
  UINTN size = sizeof(name);
  EXPECT_EQ(GetNextVariableName(&rig.ctx, &size, name, &guid), EFI_INVALID_PARAMETER);
  // Unless a later store holds a runtime variable of that name.
  ASSERT_EQ(EngineRig::Put(vol, u"Y", B("rt"), kBsRt), EFI_SUCCESS);
  // The size is both input and output, so it is set again before the second call.
  size = sizeof(name);
  // Y is now found as the last record of the volatile store. Nothing follows it, so the answer is
  // the end of the list and no longer an invalid name.
  EXPECT_EQ(GetNextVariableName(&rig.ctx, &size, name, &guid), EFI_NOT_FOUND);
}

TEST(NextNameEdges, AnEmptyNameRecordIsNeverListedAndHidesNothingBehindIt) {
  // A data-only version whose flag bit was lost reads as a full record with an empty name.
  ImageBuilder b(0x400);
  b.Full("A", 0, B("a"));
  // The record sits between two good ones, so the test sees both that it is skipped and that C
  // behind it is still reached. Listing it would also mislead a caller, because an empty name
  // passed to GetNextVariableName means start from the beginning.
  b.Full("", 0, B("lost"));
  b.Full("C", 0, B("c"));
  b.Guid(0, kGuidA);
  EngineRig rig;
  rig.ctx.Globals.NvStore = rig.AddMemoryStore(0x400, STORE_NV, 0, &b.Image());
  EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"A", u"C"}));
  // And the engine never writes one.
  EXPECT_EQ(WriteVariableRecord(u"", &kGuidA, kNvBsRt, 1, "x", rig.ctx.Globals.NvStore, nullptr, nullptr, nullptr, 0),
            EFI_INVALID_PARAMETER);
}

struct NextNameCase {
  const char *what;
  const char16_t *given;
  // The buffer size in bytes that the call is told, which may be smaller than the 16 bytes the
  // test really provides.
  UINTN size;
  EFI_STATUS status;
  // Compared only when the expected status is success.
  const char16_t *next;
};

class NextName : public StoreList, public ::testing::WithParamInterface<NextNameCase> {};

TEST_P(NextName, Answers) {
  const NextNameCase &c = GetParam();
  CHAR16 name[8] = {0};
  // Copies the terminator too; names are two bytes per character, so \"XY\" takes 6 bytes.
  std::memcpy(name, c.given, (std::char_traits<char16_t>::length(c.given) + 1) * 2);
  EFI_GUID guid = kGuidA;
  UINTN size = c.size;
  EXPECT_EQ(GetNextVariableName(&rig.ctx, &size, name, &guid), c.status) << c.what;
  if (c.status == EFI_SUCCESS) {
    EXPECT_EQ(std::u16string(name), c.next) << c.what;
  }
  if (c.status == EFI_BUFFER_TOO_SMALL) {
    // The first name is X, which needs two bytes for the letter and two for the terminator.
    EXPECT_EQ(size, 4u) << c.what;
  }
}

// The size is checked against the given name first. \"Y\" needs 4 bytes, so a size of 2 cuts off
// its terminator and makes the input invalid. The empty name fits in 2 bytes, so that call gets as
// far as finding X and only then reports a buffer that is too small.
INSTANTIATE_TEST_SUITE_P(
    Names, NextName,
    ::testing::Values(NextNameCase{"empty name starts at store 0", u"", 16, EFI_SUCCESS, u"X"},
                      NextNameCase{"after the default X", u"X", 16, EFI_SUCCESS, u"Y"},
                      NextNameCase{"across stores", u"Z", 16, EFI_SUCCESS, u"V"},
                      NextNameCase{"end of the list", u"V", 16, EFI_NOT_FOUND, u""},
                      NextNameCase{"unknown name", u"Q", 16, EFI_INVALID_PARAMETER, u""},
                      NextNameCase{"name not ending within the size", u"XY", 4, EFI_INVALID_PARAMETER, u""},
                      NextNameCase{"buffer too small", u"Y", 2, EFI_INVALID_PARAMETER, u""},
                      NextNameCase{"needs four bytes", u"", 2, EFI_BUFFER_TOO_SMALL, u""}));

TEST_F(StoreList, UnknownNameAnswerFollowsTheUefiRevision) {
  // The same unknown name Q gives EFI_INVALID_PARAMETER in the table above; this context field
  // alone selects the answer.
  rig.ctx.UnknownNameStatus = EFI_NOT_FOUND;
  CHAR16 name[8] = u"Q";
  EFI_GUID guid = kGuidA;
  UINTN size = sizeof(name);
  EXPECT_EQ(GetNextVariableName(&rig.ctx, &size, name, &guid), EFI_NOT_FOUND);
}

// --- name cache ------------------------------------------------------------------------------
TEST_F(StoreList, CacheAgreesWithTheStoresAndRebuildKeepsTheEarliestStore) {
  ASSERT_EQ(CacheCreate(&rig.ctx, NVRAM_CACHE_POOL_SIZE), EFI_SUCCESS);
  CacheRebuild(&rig.ctx);
  const UINT8 *record = nullptr, *newest = nullptr;
  // 99 is no store's index, so the 0 expected below must have been set by the lookup. X is in
  // stores 0 and 1, and the rebuild has to keep the earlier one.
  UINT32 index = 99;
  ASSERT_EQ(CacheFind(&rig.ctx, u"X", &kGuidA, &record, &newest, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(CacheFind(&rig.ctx, u"Nope", &kGuidA, &record, &newest, &index), EFI_NOT_FOUND);
  // A later version is found through the cached node.
  ASSERT_EQ(EngineRig::Put(nv, u"Z", B("nv-z2"), kNvBs), EFI_SUCCESS);
  Bytes out;
  ASSERT_EQ(rig.Get(u"Z", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("nv-z2"));
  // Deleting the NV copy of a variable with a default re-points the node to the default.
  NVRAM_FIND_RESULT found;
  ASSERT_EQ(FindVariable(&rig.ctx, u"X", &kGuidA, &found), EFI_SUCCESS);
  ASSERT_EQ(MarkRecordDeleted(found.WritableRecord, nv), EFI_SUCCESS);
  // The cache is told after the record has been marked, with the record's address and the index of
  // its store, 1 for NV. X must still resolve to store 0 afterwards.
  CacheForget(&rig.ctx, found.WritableRecord, 1);
  ASSERT_EQ(CacheFind(&rig.ctx, u"X", &kGuidA, &record, &newest, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  // Z has no default, so once its NV record is deleted and forgotten the name must be gone rather
  // than point at the dead record.
  const UINT8 *z = FindInStore(u"Z", &kGuidA, nv, nullptr);
  ASSERT_EQ(MarkRecordDeleted(z, nv), EFI_SUCCESS);
  CacheForget(&rig.ctx, z, 1);
  EXPECT_EQ(rig.Get(u"Z", &out), EFI_NOT_FOUND);
}

TEST(NameCache, BucketOutOfNodesStillFindsVariables) {
  EngineRig rig;
  NVRAM_STORE *s = rig.AddMemoryStore(0x1000, STORE_NV);
  // Two nodes for three names that share a bucket: Alpha and Apple take them, and Avocado is only
  // counted.
  ASSERT_EQ(CacheCreate(&rig.ctx, 2 * sizeof(NVRAM_NAME_NODE)), EFI_SUCCESS);
  for (const char16_t *n : {u"Alpha", u"Apple", u"Avocado"}) {
    ASSERT_EQ(EngineRig::Put(s, n, B("v")), EFI_SUCCESS);
    CacheAdd(&rig.ctx, FindInStore(n, &kGuidA, s, nullptr), 0);
  }
  // No CacheAdd follows, so the cache knows nothing of Banana.
  ASSERT_EQ(EngineRig::Put(s, u"Banana", B("b")), EFI_SUCCESS);
  const UINT8 *record = nullptr, *newest = nullptr;
  UINT32 index = 0;
  // EFI_NOT_READY means that the cache cannot tell: the bucket counts more variables than it has
  // nodes. Apricot was never written, yet it gets the same answer, because the name without a node
  // might be that one. A plain read then has to walk the stores.
  EXPECT_EQ(CacheFind(&rig.ctx, u"Avocado", &kGuidA, &record, &newest, &index), EFI_NOT_READY);
  EXPECT_EQ(CacheFind(&rig.ctx, u"Apricot", &kGuidA, &record, &newest, &index), EFI_NOT_READY);
  EXPECT_EQ(CacheFind(&rig.ctx, u"Alpha", &kGuidA, &record, &newest, &index), EFI_SUCCESS);
  Bytes out;
  EXPECT_EQ(rig.Get(u"Avocado", &out), EFI_SUCCESS);
  // Banana's bucket never heard of it, and its count says so: that miss is trusted.
  EXPECT_EQ(rig.Get(u"Banana", &out), EFI_NOT_FOUND);
  CacheDisable(&rig.ctx);
  // With the cache off the read walks the stores and finds the record that the cached miss had
  // hidden. Every new head therefore has to be reported to an enabled cache.
  EXPECT_EQ(rig.Get(u"Banana", &out), EFI_SUCCESS);
  // After a rebuild the pool holds Alpha and Apple; Banana is counted without a node.
  rig.ctx.Cache.Enabled = TRUE;
  CacheRebuild(&rig.ctx);
  EXPECT_EQ(CacheFind(&rig.ctx, u"Banana", &kGuidA, &record, &newest, &index), EFI_NOT_READY);
  EXPECT_EQ(rig.Get(u"Banana", &out), EFI_SUCCESS);
}

// A growing pool follows the stores: with far more variables than the first pool holds,
// every variable is a cache hit and a name never written is an authoritative miss.
TEST(NameCache, GrowingPoolKeepsHitsAndMissesAuthoritative) {
  EngineRig rig;
  NVRAM_STORE *s = rig.AddMemoryStore(0x40000, STORE_NV);
  rig.ctx.Globals.NvStore = s;
  const int kFirst = 100, kTotal = 3000;
  auto name = [](int i) {
    // A letter cycling through A to Z followed by the number, for example 100 gives \"W100\"
    // because 100 % 26 is 22. The number keeps the names unique and the letter spreads them over
    // the alphabet.
    std::string t = std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
    return std::u16string(t.begin(), t.end());
  };
  // Names are unique: each is a new record at the store's end.
  auto add = [&](int i) {
    // Appends start at End, so its value before the write is the address of the new record, which
    // CacheAdd needs.
    UINT8 *at = s->End;
    EXPECT_EQ(WriteVariableRecord(name(i).c_str(), &kGuidA, kNvBsRt, 1, "x", s, nullptr, nullptr, nullptr, 0),
              EFI_SUCCESS);
    return at;
  };
  for (int i = 0; i < kFirst; i++) add(i);
  // Eight nodes are far too few for the 100 variables already stored, so the rebuild itself has to
  // enlarge the pool.
  ASSERT_EQ(CacheCreateGrowing(&rig.ctx, 8 * sizeof(NVRAM_NAME_NODE)), EFI_SUCCESS);
  CacheRebuild(&rig.ctx);  // sized at the rebuild
  for (int i = kFirst; i < kTotal; i++) {
    CacheAdd(&rig.ctx, add(i), 0);  // grown on the way
  }
  const UINT8 *record = nullptr, *newest = nullptr;
  UINT32 index = 0;
  // 37 has no factor in common with 26, so the 82 samples cover every first letter, and they
  // include variables from before and after the rebuild.
  for (int i = 0; i < kTotal; i += 37) {
    EXPECT_EQ(CacheFind(&rig.ctx, name(i).c_str(), &kGuidA, &record, &newest, &index), EFI_SUCCESS) << i;
  }
  // Many stored names begin with B. EFI_NOT_FOUND instead of EFI_NOT_READY shows that the bucket
  // has no variable left without a node.
  EXPECT_EQ(CacheFind(&rig.ctx, u"B999999", &kGuidA, &record, &newest, &index), EFI_NOT_FOUND);
  EXPECT_EQ(CacheFind(&rig.ctx, u"Never", &kGuidA, &record, &newest, &index), EFI_NOT_FOUND);
}

TEST(NameCache, DuplicateHeadsResolveLikeTheStoreWalk) {
  EngineRig rig;
  NVRAM_STORE *s = rig.AddMemoryStore(0x1000, STORE_NV);
  ASSERT_EQ(EngineRig::Put(s, u"Dup", B("first")), EFI_SUCCESS);
  Bytes second = B("second");
  // Writing a full record directly creates a second head with the same name and GUID, instead of a
  // version linked to the first.
  ASSERT_EQ(WriteVariableRecord(u"Dup", &kGuidA, kNvBsRt, second.size(), second.data(), s, nullptr, nullptr, nullptr, 0),
            EFI_SUCCESS);
  // Read before the cache exists, so this is the answer of the plain store walk that the cached
  // read must match.
  Bytes walked;
  ASSERT_EQ(rig.Get(u"Dup", &walked), EFI_SUCCESS);
  ASSERT_EQ(CacheCreate(&rig.ctx, NVRAM_CACHE_POOL_SIZE), EFI_SUCCESS);
  CacheRebuild(&rig.ctx);
  Bytes cached;
  ASSERT_EQ(rig.Get(u"Dup", &cached), EFI_SUCCESS);
  EXPECT_EQ(cached, walked);
  EXPECT_EQ(cached, B("first"));
}

// --- QueryVariableInfo --------------------------------------------------------------------------
TEST(QueryInfo, EmptyNvStoreOfTheStandardSize) {
  EngineRig rig;
  Bytes image(0x23000, 0xFF);
  FormatNvImage(image.data(), image.size());
  NVRAM_STORE *nv = rig.AddMemoryStore(0x23000, STORE_NV, 96, &image);
  rig.ctx.Globals.NvStore = nv;
  UINT64 max = 0, remaining = 0, var = 0;
  ASSERT_EQ(QueryVariableInfo(&rig.ctx, 0x07, &max, &remaining, &var), EFI_SUCCESS);
  // The maximum is the size of the whole store, including the 96 bytes in front of the data. The
  // remaining space leaves those out, along with 16 bytes more.
  EXPECT_EQ(max, 0x23000u);
  EXPECT_EQ(remaining, 0x23000u - 96 - 16);
  EXPECT_EQ(var, 0xFFFFu - 26);
  // Deleted records and old versions do not count against the space.
  ASSERT_EQ(EngineRig::Put(nv, u"Big", Bytes(0x8000, 1)), EFI_SUCCESS);
  ASSERT_EQ(EngineRig::Put(nv, u"Big", Bytes(0x8000, 2)), EFI_SUCCESS);
  ASSERT_EQ(QueryVariableInfo(&rig.ctx, 0x07, &max, &remaining, &var), EFI_SUCCESS);
  // Big counts once, as a single full record with its newest data: 10 + 1 + 4 + 32768 = 32783
  // bytes, plus 16 for its table entry. That leaves 143360 - 96 - 16 - 16 - 32783 = 110449,
  // although two versions lie in the store.
  EXPECT_EQ(remaining, 0x23000u - 96 - 16 - 16 - (10 + 1 + 4 + 0x8000));
}

// The remaining space is what a collection would leave: checked against a real compacted
// copy of a store with every kind of record (ASCII and UCS-2 names, a GUID in full, one GUID
// in two table slots, authenticated and data-only versions, deleted and unreadable records).
TEST(QueryInfo, RemainingSpaceEqualsACompactedCopy) {
  EngineRig rig;
  ImageBuilder b(0x4000);
  b.Guid(0, kGuidA);
  b.Guid(1, kGuidB);
  b.Guid(2, kGuidA);  // the same GUID again, as a foreign table may hold it
  b.Full("Alpha", 0, B("one"));
  b.Full("Twin", 2, B("same guid, other slot"));
  b.Full("InFull", 0, B("guid in the record"), NVAR_FLAG_VALID | NVAR_FLAG_ASCII_NAME | NVAR_FLAG_GUID);
  // The flags lack NVAR_FLAG_VALID, which makes this a deleted record that takes no space in the
  // compacted copy.
  b.Full("Gone", 1, B("deleted"), NVAR_FLAG_ASCII_NAME);
  size_t head = b.Full("Versions", 1, B("v1"));
  size_t v2 = b.DataOnly(B("version two, longer"));
  // The link makes v2 the current value of Versions, so the copy needs the head's name with v2's
  // data, not both records.
  b.Link(head, v2);
  // The table has only slots 0 to 2, so index 7 names no GUID and the record cannot be read.
  b.Full("Odd", 7, B("index past the table"));
  Bytes image = b.Image();
  NVRAM_STORE *nv = rig.AddMemoryStore(image.size(), STORE_NV, 0, &image);
  nv->GuidCount = 3;
  rig.ctx.Globals.NvStore = nv;
  // 0x263A is outside ASCII, so this name has to be stored with two bytes per character.
  const CHAR16 wide[] = {u'W', 0x263A, u'd', 0};
  ASSERT_EQ(WriteVariableRecord(wide, &kGuidB, kNvBsRt, 4, "wide", nv, nullptr, nullptr, nullptr, 0), EFI_SUCCESS);
  ASSERT_EQ(WriteVariableRecord(u"Signed", &kGuidC, kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, 5,
                                "value", nv, nullptr, nullptr, nullptr, 0),
            EFI_SUCCESS);

  NVRAM_STORE copy;
  ASSERT_EQ(BuildCompactedImage(&rig.ctx, nv, nullptr, nullptr, &copy, nullptr), EFI_SUCCESS);
  // What the copy occupies: its records, 16 bytes per GUID-table entry, and the same fixed 16
  // bytes that an empty store also holds back.
  UINT64 compacted = static_cast<UINT64>(copy.End - copy.Begin) + 16ull * copy.GuidCount + 16;
  ReleaseMemoryStore(&rig.ctx, &copy);
  UINT64 max = 0, remaining = 0, var = 0;
  ASSERT_EQ(QueryVariableInfo(&rig.ctx, 0x07, &max, &remaining, &var), EFI_SUCCESS);
  EXPECT_EQ(max, image.size());
  EXPECT_EQ(remaining, image.size() - compacted);
}

TEST(QueryInfo, AttributeRules) {
  EngineRig rig;
  rig.ctx.Globals.NvStore = rig.AddMemoryStore(0x1000, STORE_NV);
  rig.ctx.Globals.VolatileStore = rig.AddMemoryStore(0x1000, 0);
  UINT64 a = 0, b = 0, c = 0;
  // The values are the UEFI attribute bits. 0x01 is non-volatile alone and 0x05 adds runtime
  // access without boot service access, both invalid. 0x10 is the deprecated authenticated-write
  // bit, which is reported as unsupported instead. 0x27 is a valid set with time-based
  // authentication.
  struct {
    UINT32 attributes;
    EFI_STATUS status;
  } cases[] = {{0, EFI_INVALID_PARAMETER},    {0x10, EFI_UNSUPPORTED},      {0x01, EFI_INVALID_PARAMETER},
               {0x80, EFI_INVALID_PARAMETER}, {0x05, EFI_INVALID_PARAMETER}, {0x03, EFI_SUCCESS},
               {0x02, EFI_SUCCESS},           {0x27, EFI_SUCCESS}};
  for (auto &k : cases) {
    EXPECT_EQ(QueryVariableInfo(&rig.ctx, k.attributes, &a, &b, &c), k.status) << k.attributes;
  }
  // The attributes are valid here, so the refusal comes from the missing output pointer.
  EXPECT_EQ(QueryVariableInfo(&rig.ctx, 0x03, nullptr, &b, &c), EFI_INVALID_PARAMETER);
}

TEST(ScratchPool, ThreeBuffersThenNone) {
  EngineRig rig;
  UINT8 *a = ScratchTake(&rig.ctx, 0x1000);
  UINT8 *b = ScratchTake(&rig.ctx, NVRAM_SCRATCH_MIN_SIZE);
  UINT8 *c = ScratchTake(&rig.ctx, 1);
  EXPECT_TRUE(a && b && c);
  // The pool has run out of buffers, so even a single byte is refused.
  EXPECT_EQ(ScratchTake(&rig.ctx, 1), nullptr);
  ScratchRelease(&rig.ctx, b);
  // The buffer just released is the only free one and is not enlarged for a request one byte over
  // its size. The refusal must leave it free, because the next call gets the same pointer back.
  EXPECT_EQ(ScratchTake(&rig.ctx, NVRAM_SCRATCH_MIN_SIZE + 1), nullptr);
  EXPECT_EQ(ScratchTake(&rig.ctx, 1), b);
}

}  // namespace
}  // namespace var_store_test
