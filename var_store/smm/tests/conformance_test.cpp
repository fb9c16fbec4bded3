// Conformance of the variable services as an OS loader sees them through gRT (the
// assertions of the UEFI self-certification tests for variables), with VarStoreDxe and
// VarStoreSmm in place.
#include <cstring>

#include "var_drivers_rig.h"
#include "var_store/nvram_driver_services.h"

namespace var_drivers_test {
namespace {

constexpr UINT32 kHr = EFI_VARIABLE_HARDWARE_ERROR_RECORD;
constexpr UINT32 kAppend = EFI_VARIABLE_APPEND_WRITE;
// Records are accepted only under this GUID: the same record under kVendor is refused in
// SetVariable. GetVariable also uses it as a GUID under which "Known" does not exist.
constexpr EFI_GUID kHwErrGuid = {0x414E6BDD, 0xE47B, 0x47CC, {0xB2, 0x44, 0xBB, 0x61, 0x02, 0x0C, 0xF5, 0x16}};

// gtest builds a new fixture for each test, so every test starts from its own boot with "Known"
// holding the four bytes 1, 2, 3, 4. A test may therefore delete "Known" or fill the record quota
// without disturbing the others.
class Conformance : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here makes gtest skip the test body, so no test runs with rt still null.
    ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
    ASSERT_EQ(rig.smm_status, EFI_SUCCESS);
    ASSERT_EQ(rig.Set(u"Known", {1, 2, 3, 4}), EFI_SUCCESS);
    rt = rig.Rt();
  }
  DriverRig rig;
  EFI_RUNTIME_SERVICES *rt = nullptr;
};

TEST_F(Conformance, GetVariable) {
  UINT8 data[16];
  UINT32 attributes = 0;
  UINTN size = sizeof data;
  struct Case {
    const char *what;
    const CHAR16 *name;
    const EFI_GUID *guid;
    // This is the pointer handed to the service, null in one row. The value it points at comes
    // from start.
    UINTN *size;
    VOID *data;
    UINTN start;
    EFI_STATUS expected;
  } cases[] = {
      {"NULL name", nullptr, &kVendor, &size, data, 16, EFI_INVALID_PARAMETER},
      {"NULL GUID", u"Known", nullptr, &size, data, 16, EFI_INVALID_PARAMETER},
      {"NULL size", u"Known", &kVendor, nullptr, data, 16, EFI_INVALID_PARAMETER},
      {"NULL data with a size", u"Known", &kVendor, &size, nullptr, 16, EFI_INVALID_PARAMETER},
      {"absent", u"Unknown", &kVendor, &size, data, 16, EFI_NOT_FOUND},
      {"other GUID", u"Known", &kHwErrGuid, &size, data, 16, EFI_NOT_FOUND},
      {"too small", u"Known", &kVendor, &size, data, 3, EFI_BUFFER_TOO_SMALL},
      {"size probe", u"Known", &kVendor, &size, nullptr, 0, EFI_BUFFER_TOO_SMALL},
      {"read", u"Known", &kVendor, &size, data, 16, EFI_SUCCESS},
  };
  for (const Case &c : cases) {
    // All rows share one size variable and the service writes to it. "too small" goes in with 3
    // and comes back with 4; without this reset "size probe" would pass NULL data with a nonzero
    // size, which is the invalid-parameter row above.
    size = c.start;
    attributes = 0;
    EXPECT_EQ(rt->GetVariable(c.name, c.guid, &attributes, c.size, c.data), c.expected) << c.what;
    // A buffer that is too small still reports the size and the attributes, so a caller can learn
    // both from a probe with size 0.
    if (c.expected == EFI_BUFFER_TOO_SMALL || c.expected == EFI_SUCCESS) {
      EXPECT_EQ(size, 4u) << c.what << ": the size needed";
      EXPECT_EQ(attributes, kNvBsRt) << c.what;
    }
  }
  size = sizeof data;
  EXPECT_EQ(rt->GetVariable(u"Known", &kVendor, nullptr, &size, data), EFI_SUCCESS) << "attributes are optional";
}

TEST_F(Conformance, GetNextVariableName) {
  CHAR16 name[64] = {0};
  EFI_GUID guid{};
  UINTN size = sizeof name;
  EXPECT_EQ(rt->GetNextVariableName(nullptr, name, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->GetNextVariableName(&size, nullptr, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->GetNextVariableName(&size, name, nullptr), EFI_INVALID_PARAMETER);
  // Both characters fill the 4 bytes given as the size, leaving no terminator inside it. The
  // service has to refuse instead of reading on past the array.
  CHAR16 unterminated[2] = {u'K', u'n'};
  size = sizeof unterminated;
  EXPECT_EQ(rt->GetNextVariableName(&size, unterminated, &guid), EFI_INVALID_PARAMETER);
  // 22 bytes are the ten characters and the terminator at 2 bytes each. The name is well formed
  // but not stored, so it is no position to continue from; the answer differs from EFI_NOT_FOUND,
  // which marks the end of the walk.
  std::memcpy(name, u"NoSuchName", 22);
  guid = kVendor;
  size = sizeof name;
  EXPECT_EQ(rt->GetNextVariableName(&size, name, &guid), EFI_INVALID_PARAMETER);
  // An empty name starts the walk from the beginning. Two bytes hold only a terminator, so
  // whichever name comes first cannot fit.
  name[0] = 0;
  size = 2;
  EFI_STATUS first = rt->GetNextVariableName(&size, name, &guid);
  EXPECT_EQ(first, EFI_BUFFER_TOO_SMALL);
  EXPECT_GT(size, 2u) << "the size needed";
  // Every variable once, each readable, then the end.
  auto names = rig.Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), u"Known"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), std::u16string(var_store::NVRAM_MAILBOX_NAME)), 0);
  name[0] = 0;
  size = sizeof name;
  EFI_STATUS st = EFI_SUCCESS;
  // The bound allows one call more than there are names: with three names, the fourth call must
  // give EFI_NOT_FOUND. A walk that repeats itself stops at the bound with EFI_SUCCESS and fails
  // the check below.
  for (size_t i = 0; i <= names.size() && st == EFI_SUCCESS; i++) {
    size = sizeof name;
    st = rt->GetNextVariableName(&size, name, &guid);
  }
  EXPECT_EQ(st, EFI_NOT_FOUND);
}

TEST_F(Conformance, SetVariable) {
  UINT8 one = 1;
  // The rows run in order against one store, and those aimed at "Known" must leave it unchanged
  // for the reads after the loop. 0x05 is non-volatile (1) plus runtime (4) without boot access
  // (2). Size 0 is a delete, except with the append bit, where it succeeds and changes nothing.
  struct Case {
    const char *what;
    const CHAR16 *name;
    const EFI_GUID *guid;
    UINT32 attributes;
    UINTN size;
    const VOID *data;
    EFI_STATUS expected;
  } cases[] = {
      {"NULL name", nullptr, &kVendor, kNvBsRt, 1, &one, EFI_INVALID_PARAMETER},
      {"empty name", u"", &kVendor, kNvBsRt, 1, &one, EFI_INVALID_PARAMETER},
      {"NULL GUID", u"New", nullptr, kNvBsRt, 1, &one, EFI_INVALID_PARAMETER},
      {"runtime without boot access", u"New", &kVendor, 0x05, 1, &one, EFI_INVALID_PARAMETER},
      {"unknown attribute bit", u"New", &kVendor, kNvBsRt | 0x80, 1, &one, EFI_INVALID_PARAMETER},
      {"NULL data with a size", u"New", &kVendor, kNvBsRt, 1, nullptr, EFI_INVALID_PARAMETER},
      {"delete of an absent variable", u"Absent", &kVendor, kNvBsRt, 0, nullptr, EFI_NOT_FOUND},
      {"other attributes", u"Known", &kVendor, kBsRt, 1, &one, EFI_INVALID_PARAMETER},
      {"delete with other attributes", u"Known", &kVendor, kBsRt, 0, nullptr, EFI_INVALID_PARAMETER},
      {"hardware error record under another GUID", u"HwErrRec0001", &kVendor, kNvBsRt | kHr, 1, &one,
       EFI_INVALID_PARAMETER},
      {"hardware error record", u"HwErrRec0001", &kHwErrGuid, kNvBsRt | kHr, 1, &one, EFI_SUCCESS},
      {"append of nothing", u"Known", &kVendor, kNvBsRt | kAppend, 0, nullptr, EFI_SUCCESS},
      {"count-based authentication", u"New", &kVendor, kNvBsRt | 0x10, 1, &one, EFI_UNSUPPORTED},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rt->SetVariable(c.name, c.guid, c.attributes, c.size, c.data), c.expected) << c.what;
  }
  Bytes v;
  ASSERT_EQ(rig.Get(u"Known", &v), EFI_SUCCESS) << "a refused delete removed the variable";
  EXPECT_EQ(v, (Bytes{1, 2, 3, 4}));
  // An append keeps the old data in front: 4 bytes plus 2 give the 6 expected below.
  ASSERT_EQ(rig.Set(u"Known", {5, 6}, kNvBsRt | kAppend), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(u"Known", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{1, 2, 3, 4, 5, 6}));
  // Attributes 0 match any stored attributes for a delete, whereas kBsRt, nonzero but different,
  // was refused in the table.
  ASSERT_EQ(rig.Set(u"Known", {}, 0), EFI_SUCCESS) << "attributes 0 delete";
  EXPECT_EQ(rig.Get(u"Known", &v), EFI_NOT_FOUND);
}

TEST_F(Conformance, QueryVariableInfo) {
  UINT64 max = 0, remaining = 0, largest = 0;
  EXPECT_EQ(rt->QueryVariableInfo(0, &max, &remaining, &largest), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->QueryVariableInfo(kNvBsRt, nullptr, &remaining, &largest), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->QueryVariableInfo(0x05, &max, &remaining, &largest), EFI_INVALID_PARAMETER);
  // 0x17 includes the count-based authentication bit 0x10, which gets the same EFI_UNSUPPORTED
  // here as in SetVariable, not the answer for a malformed combination.
  EXPECT_EQ(rt->QueryVariableInfo(0x17, &max, &remaining, &largest), EFI_UNSUPPORTED);
  ASSERT_EQ(rt->QueryVariableInfo(kNvBsRt, &max, &remaining, &largest), EFI_SUCCESS);
  EXPECT_LE(remaining, max);
  EXPECT_GT(largest, 0u);
  UINT64 before = remaining;
  ASSERT_EQ(rig.Set(u"Filler", Bytes(1000, 0x11)), EFI_SUCCESS);
  ASSERT_EQ(rt->QueryVariableInfo(kNvBsRt, &max, &remaining, &largest), EFI_SUCCESS);
  // An inequality, because the name and the variable's header take space beyond the 1000 data
  // bytes.
  EXPECT_LE(remaining + 1000, before);
  ASSERT_EQ(rt->QueryVariableInfo(kNvBsRt | kHr, &max, &remaining, &largest), EFI_SUCCESS);
}

// Hardware error records have a quota of their own: they cannot fill the store, and the
// query for them answers for the quota.
TEST_F(Conformance, HardwareErrorRecordsHaveTheirOwnQuota) {
  UINT64 max = 0, remaining = 0, largest = 0;
  ASSERT_EQ(rt->QueryVariableInfo(kNvBsRt | kHr, &max, &remaining, &largest), EFI_SUCCESS);
  EXPECT_EQ(max, var_store::NVRAM_HW_ERROR_QUOTA);
  EXPECT_EQ(remaining, max);
  // The size is chosen so that two records fit the quota and a third does not: 6000 data bytes
  // pass, 9000 are refused.
  Bytes record(3000, 0xEE);
  EXPECT_EQ(rig.Set(u"HwErrRec0000", record, kNvBsRt | kHr, kHwErrGuid), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"HwErrRec0001", record, kNvBsRt | kHr, kHwErrGuid), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"HwErrRec0002", record, kNvBsRt | kHr, kHwErrGuid), EFI_OUT_OF_RESOURCES);
  // The new 3100 bytes replace the old 3000, for 6100 in all. Were the old copy still counted, the
  // sum would be 9100, above the 9000 just refused.
  EXPECT_EQ(rig.Set(u"HwErrRec0001", Bytes(3100, 0xEF), kNvBsRt | kHr, kHwErrGuid), EFI_SUCCESS)
      << "a record rewritten in place counts once";
  ASSERT_EQ(rt->QueryVariableInfo(kNvBsRt | kHr, &max, &remaining, &largest), EFI_SUCCESS);
  // The two records now hold 6100 data bytes, so more than 6000 must be gone from the quota.
  EXPECT_LT(remaining, max - 6000);
  EXPECT_EQ(rig.Set(u"HwErrRec0000", {}, kNvBsRt | kHr, kHwErrGuid), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"HwErrRec0002", record, kNvBsRt | kHr, kHwErrGuid), EFI_SUCCESS) << "a delete frees quota";
  // Without the record bit the query answers for the whole bank, even while records are stored.
  ASSERT_EQ(rt->QueryVariableInfo(kNvBsRt, &max, &remaining, &largest), EFI_SUCCESS);
  EXPECT_EQ(max, var_store_host::NvramBoard::kBankSize);
}

TEST_F(Conformance, RuntimeAccessAfterExitBootServices) {
  // 0x03 is non-volatile plus boot access without the runtime bit, so the variable stays in the
  // store but must vanish from reads and from the name walk once boot services end.
  ASSERT_EQ(rig.Set(u"BootOnly", {1}, 0x03), EFI_SUCCESS);
  rig.ExitBootServices();
  Bytes v;
  EXPECT_EQ(rig.Get(u"BootOnly", &v), EFI_NOT_FOUND);
  EXPECT_EQ(rig.Get(u"Known", &v), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"BootOnly", {2}, 0x03), EFI_INVALID_PARAMETER) << "boot-only write at runtime";
  EXPECT_EQ(rig.Set(u"Late", {3}), EFI_SUCCESS);
  auto names = rig.Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), u"BootOnly"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"Late"), 1);
  UINT64 max = 0, remaining = 0, largest = 0;
  // Attributes without runtime access are refused for queries at runtime too, just as for the
  // write above.
  EXPECT_EQ(rt->QueryVariableInfo(0x03, &max, &remaining, &largest), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->QueryVariableInfo(kNvBsRt, &max, &remaining, &largest), EFI_SUCCESS);
}

}  // namespace
}  // namespace var_drivers_test
