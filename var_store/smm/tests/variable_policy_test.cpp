// Variable policies as a DXE driver registers them through the variable-policy protocol and
// as an OS meets them through gRT: entry validation, size and attribute rules, the three
// locks from ready-to-lock on, the dump, and disabling before the table is locked.
#include <cstring>

#include "var_drivers_rig.h"
#include "var_store/nvram_policy.h"

namespace var_drivers_test {
namespace {

using namespace var_store;

// A second namespace beside kVendor, for the whole-namespace policy and for a gate variable that
// lives apart from the variable it locks.
constexpr EFI_GUID kOther = {0x6A2F1C44, 0x0B7D, 0x4E21, {0x93, 0x5C, 0x7E, 0x10, 0x2B, 0x44, 0x19, 0xD8}};

// The variable a state lock watches, and the one-byte value it is compared with. Entry() reads it
// when lock is NVRAM_POLICY_LOCK_ON_VAR_STATE and ignores it otherwise.
struct State {
  EFI_GUID guid;
  std::u16string name;
  UINT8 value;
};

// Builds the packed bytes of one policy entry from named fields. The defaults restrict nothing, so
// a test sets just the rule it is about.
struct Policy {
  EFI_GUID guid = kVendor;
  std::u16string name;  // empty: the whole namespace
  UINT32 min = 0;
  UINT32 max = NVRAM_POLICY_NO_MAX_SIZE;
  UINT32 must = 0;
  UINT32 cant = 0;
  UINT8 lock = NVRAM_POLICY_NO_LOCK;
  State state{};

  // Lays out the header, then for a state lock the state record with its variable's name, and the
  // policy's own name last. The header is written at the end because its Size and OffsetToName
  // depend on what was appended. With an empty name, OffsetToName equals Size, which is how an
  // entry says it covers the whole namespace. Size is 16 bits wide, so an entry must stay below 64
  // KB.
  Bytes Entry() const {
    Bytes out(sizeof(NVRAM_POLICY_ENTRY));
    if (lock == NVRAM_POLICY_LOCK_ON_VAR_STATE) {
      NVRAM_POLICY_LOCK_ON_STATE s{state.guid, state.value, 0};
      const uint8_t *p = reinterpret_cast<const uint8_t *>(&s);
      out.insert(out.end(), p, p + sizeof s);
      Append(&out, state.name);
    }
    size_t offset_to_name = out.size();
    if (!name.empty()) Append(&out, name);
    NVRAM_POLICY_ENTRY e{NVRAM_POLICY_ENTRY_VERSION, (UINT16)out.size(), (UINT16)offset_to_name, guid, min, max,
                         must, cant, lock, {0, 0, 0}};
    std::memcpy(out.data(), &e, sizeof e);
    return out;
  }
  // Copies the terminator too, which c_str() guarantees is there: "Gate" becomes (4 + 1) * 2 = 10
  // bytes.
  static void Append(Bytes *out, const std::u16string &s) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(s.c_str());
    out->insert(out->end(), p, p + (s.size() + 1) * 2);
  }
};

class VariablePolicy : public ::testing::Test {
 protected:
  // Boots with the SMM driver and fetches its policy protocol. ASSERT ends SetUp on failure and
  // the test body is then skipped, so tests can use vp without a null check.
  void SetUp() override {
    ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
    void *p = nullptr;
    ASSERT_EQ(rig.B().BootServices()->LocateProtocol(&gEdkiiVariablePolicyProtocolGuid, nullptr, &p), EFI_SUCCESS);
    vp = static_cast<NVRAM_VARIABLE_POLICY_PROTOCOL *>(p);
  }
  EFI_STATUS Register(const Bytes &entry) {
    Bytes aligned = entry;  // callers hand an entry of its own Size
    return vp->RegisterVariablePolicy(reinterpret_cast<const NVRAM_POLICY_ENTRY *>(aligned.data()));
  }
  EFI_STATUS Register(const Policy &p) { return Register(p.Entry()); }

  DriverRig rig;
  NVRAM_VARIABLE_POLICY_PROTOCOL *vp = nullptr;
};

// A plain TEST, because the fixture's SetUp insists on finding the protocol that must be absent
// here.
TEST(VariablePolicyClient, IsOnlyThereWithTheSmmDriver) {
  DriverRig rig;
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  void *p = nullptr;
  EXPECT_EQ(rig.B().BootServices()->LocateProtocol(&gEdkiiVariablePolicyProtocolGuid, nullptr, &p), EFI_NOT_FOUND);
}

// Damages one aspect of a well-formed entry per case and expects a refusal, then registers the
// undamaged entries to show that the damage was the cause. The dump size at the end shows that no
// refused entry stayed in the table.
TEST_F(VariablePolicy, MalformedEntriesAreRefused) {
  using Edit = std::function<void(Bytes &)>;
  // The type of value decides how many bytes are overwritten, hence the casts at the calls: a
  // plain int in a UINT16 field would spill into the field behind it.
  auto field = [](size_t offset, auto value) {
    return [=](Bytes &b) { std::memcpy(b.data() + offset, &value, sizeof value); };
  };
  Policy named;
  named.name = u"Named";
  Policy gated;
  gated.name = u"Gated";
  gated.lock = NVRAM_POLICY_LOCK_ON_VAR_STATE;
  gated.state = {kVendor, u"Gate", 1};
  struct Case {
    const char *what;
    Policy policy;
    Edit edit;
  };
  // "Named" makes an entry of 44 + 12 = 56 bytes. Offset 0x200 lies beyond that, 40 points into
  // the 44-byte header, and 45 leaves 11 bytes, which cannot be whole UTF-16 units. Clearing the
  // first name byte turns the first character into the terminator. In the gated case, + 8 skips
  // the four characters of "Gate" and hits its terminator.
  const Case cases[] = {
      {"version", named, field(offsetof(NVRAM_POLICY_ENTRY, Version), (UINT32)0x20000)},
      {"name offset past the end", named, field(offsetof(NVRAM_POLICY_ENTRY, OffsetToName), (UINT16)0x200)},
      {"name offset inside the header", named, field(offsetof(NVRAM_POLICY_ENTRY, OffsetToName), (UINT16)40)},
      {"odd name size", named, field(offsetof(NVRAM_POLICY_ENTRY, OffsetToName), (UINT16)45)},
      {"unterminated name", named, [](Bytes &b) { b[b.size() - 2] = 'x'; }},
      {"empty name", named, [](Bytes &b) { b[sizeof(NVRAM_POLICY_ENTRY)] = 0; }},
      {"minimum above maximum", named,
       [](Bytes &b) {
         UINT32 min = 9, max = 8;
         std::memcpy(b.data() + offsetof(NVRAM_POLICY_ENTRY, MinSize), &min, 4);
         std::memcpy(b.data() + offsetof(NVRAM_POLICY_ENTRY, MaxSize), &max, 4);
       }},
      {"attributes both required and refused", named,
       [](Bytes &b) {
         UINT32 both = EFI_VARIABLE_RUNTIME_ACCESS;
         std::memcpy(b.data() + offsetof(NVRAM_POLICY_ENTRY, AttributesMustHave), &both, 4);
         std::memcpy(b.data() + offsetof(NVRAM_POLICY_ENTRY, AttributesCantHave), &both, 4);
       }},
      {"unknown lock", named, field(offsetof(NVRAM_POLICY_ENTRY, LockPolicyType), (UINT8)4)},
      {"state lock without its variable", named,
       field(offsetof(NVRAM_POLICY_ENTRY, LockPolicyType), NVRAM_POLICY_LOCK_ON_VAR_STATE)},
      {"state variable's name unterminated", gated,
       [](Bytes &b) { b[sizeof(NVRAM_POLICY_ENTRY) + sizeof(NVRAM_POLICY_LOCK_ON_STATE) + 8] = 'x'; }},
      {"size larger than the entry", named, field(offsetof(NVRAM_POLICY_ENTRY, Size), (UINT16)0x4000)},
  };
  // The table is not empty after boot, so the final size is compared with this starting point and
  // not with zero.
  UINT32 before = 0;  // the driver's own locks
  ASSERT_EQ(vp->DumpVariablePolicy(nullptr, &before), EFI_BUFFER_TOO_SMALL);
  for (const Case &c : cases) {
    Bytes entry = c.policy.Entry();
    c.edit(entry);
    // The entry's own Size decides how much the client sends; keep a buffer that large.
    UINT16 size = 0;
    std::memcpy(&size, entry.data() + offsetof(NVRAM_POLICY_ENTRY, Size), 2);
    // This applies to the last case, whose Size claims 0x4000 bytes; without the growth the client
    // would read past the vector.
    if (size > entry.size()) entry.resize(size, 0xAB);
    // Any error will do, since the cases differ in what is wrong and not in a promised status.
    EXPECT_NE(Register(entry), EFI_SUCCESS) << c.what;
  }
  EXPECT_EQ(Register(named), EFI_SUCCESS);
  EXPECT_EQ(Register(gated), EFI_SUCCESS);
  EXPECT_EQ(Register(named), EFI_ALREADY_STARTED);
  UINT32 size = 0;
  ASSERT_EQ(vp->DumpVariablePolicy(nullptr, &size), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, before + named.Entry().size() + gated.Entry().size()) << "a refused entry was kept";
}

// Runs the same writes before and after ready-to-lock, because size and attribute rules, unlike
// locks, do not depend on who writes. The policies are registered first, as the table takes none
// after the lock.
TEST_F(VariablePolicy, SizeAndAttributeRulesBindEveryWriter) {
  Policy sized;
  sized.name = u"Sized";
  sized.min = 2;
  sized.max = 4;
  sized.must = EFI_VARIABLE_NON_VOLATILE;
  sized.cant = EFI_VARIABLE_RUNTIME_ACCESS;
  ASSERT_EQ(Register(sized), EFI_SUCCESS);
  // No name, so the 1-byte maximum covers the whole kOther namespace except where a policy names
  // the variable itself.
  Policy wide;
  wide.guid = kOther;
  wide.max = 1;
  ASSERT_EQ(Register(wide), EFI_SUCCESS);
  // The named policy wins over the namespace one: 8 bytes pass for "Larger" although the namespace
  // allows 1.
  Policy exception;
  exception.guid = kOther;
  exception.name = u"Larger";
  exception.max = 8;
  ASSERT_EQ(Register(exception), EFI_SUCCESS);

  constexpr UINT32 kNvBs = NVRAM_ATTR_NV_BS;
  struct Case {
    const char16_t *name;
    const EFI_GUID *guid;
    Bytes data;
    UINT32 attributes;
    EFI_STATUS expected;
  };
  // The order matters: the accepted 3-byte write creates "Sized", and the empty write after it
  // deletes it. The delete passes although 0 bytes is under the minimum of 2 and the required
  // attribute is missing. It also leaves "Sized" absent, so the second round starts from the same
  // state.
  const Case cases[] = {
      {u"Sized", &kVendor, {1}, kNvBs, EFI_INVALID_PARAMETER},
      {u"Sized", &kVendor, {1, 2, 3, 4, 5}, kNvBs, EFI_INVALID_PARAMETER},
      {u"Sized", &kVendor, {1, 2, 3}, kNvBsRt, EFI_INVALID_PARAMETER},
      {u"Sized", &kVendor, {1, 2, 3}, NVRAM_ATTR_BS, EFI_INVALID_PARAMETER},
      {u"Sized", &kVendor, {1, 2, 3}, kNvBs, EFI_SUCCESS},
      {u"Sized", &kVendor, {}, 0, EFI_SUCCESS},
      {u"Unrelated", &kVendor, {1, 2, 3, 4, 5, 6}, kNvBsRt, EFI_SUCCESS},
      {u"AnyName", &kOther, {1, 2}, kNvBsRt, EFI_INVALID_PARAMETER},
      {u"AnyName", &kOther, {1}, kNvBsRt, EFI_SUCCESS},
      {u"Larger", &kOther, {1, 2, 3, 4, 5, 6, 7, 8}, kNvBsRt, EFI_SUCCESS},
  };
  for (bool after_lock : {false, true}) {
    if (after_lock) rig.B().Smm().SignalReadyToLock();
    for (const Case &c : cases) {
      EXPECT_EQ(rig.Set(c.name, c.data, c.attributes, *c.guid), c.expected)
          << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) << " " << c.data.size()
          << " after lock " << after_lock;
    }
  }
}

// Registers one policy per lock type, then follows them across ready-to-lock. Until then the locks
// do not bind; afterwards they do, and the table itself accepts no change.
TEST_F(VariablePolicy, LocksHoldFromReadyToLockAndTheTableFreezes) {
  Policy now;
  now.name = u"Frozen";
  now.lock = NVRAM_POLICY_LOCK_NOW;
  Policy once;
  once.name = u"Once";
  once.lock = NVRAM_POLICY_LOCK_ON_CREATE;
  Policy gated;
  gated.name = u"Gated";
  gated.lock = NVRAM_POLICY_LOCK_ON_VAR_STATE;
  gated.state = {kOther, u"Gate", 1};
  for (const Policy *p : {&now, &once, &gated}) ASSERT_EQ(Register(*p), EFI_SUCCESS);
  // The firmware's own writes before the lock still go through.
  EXPECT_EQ(rig.Set(u"Frozen", {1}), EFI_SUCCESS);

  rig.B().Smm().SignalReadyToLock();
  EXPECT_EQ(rig.Set(u"Frozen", {2}), EFI_WRITE_PROTECTED);
  EXPECT_EQ(rig.Set(u"Frozen", {}, 0), EFI_WRITE_PROTECTED) << "a delete is a write too";
  // A lock on create lets the first write through, as the variable does not exist yet; the second
  // write finds it and is refused.
  EXPECT_EQ(rig.Set(u"Once", {1}), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"Once", {2}), EFI_WRITE_PROTECTED);
  EXPECT_EQ(rig.Set(u"Gated", {1}), EFI_SUCCESS) << "no gate variable yet";
  // The gate is read at the time of the write: value 1 matches the policy's state and locks
  // "Gated", and setting it back to 0 opens it again. A state lock is therefore reversible as long
  // as the gate can be written.
  ASSERT_EQ(rig.Set(u"Gate", {1}, kBsRt, kOther), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"Gated", {2}), EFI_WRITE_PROTECTED);
  ASSERT_EQ(rig.Set(u"Gate", {0}, kBsRt, kOther), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"Gated", {3}), EFI_SUCCESS);
  // Reads are not locked, and the value from before the lock shows that neither the refused write
  // nor the refused delete had an effect.
  Bytes v;
  ASSERT_EQ(rig.Get(u"Frozen", &v), EFI_SUCCESS);
  EXPECT_EQ(v, Bytes{1});

  Policy late;
  late.name = u"Late";
  late.lock = NVRAM_POLICY_LOCK_NOW;
  EXPECT_EQ(Register(late), EFI_WRITE_PROTECTED);
  EXPECT_EQ(vp->DisableVariablePolicy(), EFI_WRITE_PROTECTED);
  EXPECT_EQ(vp->LockVariablePolicy(), EFI_WRITE_PROTECTED);
  // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
  // test.
  BOOLEAN enabled = FALSE;
  ASSERT_EQ(vp->IsVariablePolicyEnabled(&enabled), EFI_SUCCESS);
  EXPECT_TRUE(enabled);
  // The refused registration left no lock behind, so "Late" can be written.
  EXPECT_EQ(rig.Set(u"Late", {1}), EFI_SUCCESS);
}

// Entries of 2 KB until the table is full: the dump takes more than one message.
TEST_F(VariablePolicy, DumpGivesTheEntriesBackToBack) {
  // Asking with size 0 yields the size needed. The driver's own entries become the start of
  // expected, as the dump lists entries in order of registration.
  UINT32 size = 0;
  ASSERT_EQ(vp->DumpVariablePolicy(nullptr, &size), EFI_BUFFER_TOO_SMALL);  // the driver's own locks
  Bytes expected(size);
  ASSERT_EQ(vp->DumpVariablePolicy(expected.data(), &size), EFI_SUCCESS);
  EFI_STATUS status = EFI_SUCCESS;
  for (int i = 0; i < 100 && status == EFI_SUCCESS; i++) {
    Policy p;
    // The first two characters make the names distinct, as a repeated name would end the loop with
    // EFI_ALREADY_STARTED: i = 30 gives 'E' (30 % 26 = 4) and 'B' (30 / 26 = 1). With 1001
    // characters and the terminator an entry is 44 + 1002 * 2 = 2048 bytes.
    p.name = std::u16string(1, u'A' + i % 26) + std::u16string(1, u'A' + i / 26) + std::u16string(999, u'x');
    p.max = 100 + i;
    Bytes entry = p.Entry();
    ASSERT_EQ(entry.size(), 2048u);
    status = Register(entry);
    if (status == EFI_SUCCESS) expected.insert(expected.end(), entry.begin(), entry.end());
  }
  // Shows that the loop ended on a full table and not after its 100 rounds.
  EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
  // Without this the dump might fit in one message, and joining the pieces would go untested.
  ASSERT_GT(expected.size(), NVRAM_POLICY_COMM_BUFFER_SIZE);
  size = 0;
  ASSERT_EQ(vp->DumpVariablePolicy(nullptr, &size), EFI_BUFFER_TOO_SMALL);
  ASSERT_EQ(size, expected.size());
  // One byte short must be refused. The separate short_size keeps the full size at hand for the
  // call that follows.
  Bytes dump(size - 1);
  UINT32 short_size = dump.size();
  EXPECT_EQ(vp->DumpVariablePolicy(dump.data(), &short_size), EFI_BUFFER_TOO_SMALL);
  dump.resize(size);
  ASSERT_EQ(vp->DumpVariablePolicy(dump.data(), &size), EFI_SUCCESS);
  EXPECT_EQ(dump, expected);
}

// Messages straight to the policy SMI: a buffer in SMRAM is not touched, and a header,
// command or size the handler does not know is refused in Result.
TEST_F(VariablePolicy, MessagesAreCheckedBeforeTheyAreServed) {
  auto send = [&](void *buffer, UINTN size) {
    rig.B().Smm().TriggerSmi(&gNvramPolicyCommunicationGuid, nullptr, buffer, &size);
  };
  // Result starts as EFI_NO_RESPONSE, so a message the handler never answered can be told from one
  // it refused.
  auto header = [](UINT32 command, UINT32 signature = NVRAM_POLICY_COMM_SIGNATURE, UINT32 revision = 1) {
    return NVRAM_POLICY_COMM_HEADER{signature, revision, command, 0, EFI_NO_RESPONSE};
  };
  void *inside = nullptr;
  ASSERT_EQ(rig.B().Smm().AllocatePool(EfiRuntimeServicesData, 64, &inside), EFI_SUCCESS);
  // Disable is a telling choice: before ready-to-lock it would succeed, so policies that are still
  // enabled show that the message was not served.
  NVRAM_POLICY_COMM_HEADER h = header(NVRAM_POLICY_CMD_DISABLE);
  std::memcpy(inside, &h, sizeof h);
  send(inside, sizeof h);
  std::memcpy(&h, inside, sizeof h);
  EXPECT_EQ(h.Result, EFI_NO_RESPONSE) << "a buffer in SMRAM was answered";
  rig.B().Smm().FreePool(inside);
  BOOLEAN enabled = FALSE;
  ASSERT_EQ(vp->IsVariablePolicyEnabled(&enabled), EFI_SUCCESS);
  EXPECT_TRUE(enabled);

  struct Case {
    const char *what;
    NVRAM_POLICY_COMM_HEADER header;
    // Makes the message too long or too short for its command: disable takes no body, and 20 bytes
    // cannot hold even the 44-byte header of an entry.
    size_t extra;  // bytes behind the header
  };
  const Case cases[] = {
      {"signature", header(NVRAM_POLICY_CMD_DISABLE, SIGNATURE_32('V', 'C', 'P', 'X')), 0},
      {"revision", header(NVRAM_POLICY_CMD_DISABLE, NVRAM_POLICY_COMM_SIGNATURE, 2), 0},
      {"command", header(9), 0},
      {"disable with a body", header(NVRAM_POLICY_CMD_DISABLE), 8},
      {"state without its room", header(NVRAM_POLICY_CMD_IS_ENABLED), 4},
      {"register without an entry", header(NVRAM_POLICY_CMD_REGISTER), 20},
      {"dump without its record", header(NVRAM_POLICY_CMD_DUMP), 8},
  };
  for (const Case &c : cases) {
    void *p = nullptr;
    // Boot services memory lies outside SMRAM, so these messages get past the buffer check and
    // reach the checks of header, command and size.
    ASSERT_EQ(rig.B().BootServices()->AllocatePool(EfiRuntimeServicesData, sizeof c.header + c.extra, &p), EFI_SUCCESS);
    std::memset(p, 0, sizeof c.header + c.extra);
    std::memcpy(p, &c.header, sizeof c.header);
    send(p, sizeof c.header + c.extra);
    NVRAM_POLICY_COMM_HEADER back;
    std::memcpy(&back, p, sizeof back);
    EXPECT_EQ(back.Result, EFI_INVALID_PARAMETER) << c.what;
    rig.B().BootServices()->FreePool(p);
  }
  ASSERT_EQ(vp->IsVariablePolicyEnabled(&enabled), EFI_SUCCESS);
  EXPECT_TRUE(enabled) << "a refused message disabled the policies";
}

// Disabling is possible until ready-to-lock, and the lock then freezes the table in its disabled
// state.
TEST_F(VariablePolicy, DisabledBeforeTheLockNoRuleHolds) {
  Policy frozen;
  frozen.name = u"Frozen";
  frozen.max = 1;
  frozen.lock = NVRAM_POLICY_LOCK_NOW;
  ASSERT_EQ(Register(frozen), EFI_SUCCESS);
  // The maximum of 1 byte already binds before ready-to-lock, which shows that the policy was in
  // force before it was disabled.
  EXPECT_EQ(rig.Set(u"Frozen", {1, 2}), EFI_INVALID_PARAMETER);
  ASSERT_EQ(vp->DisableVariablePolicy(), EFI_SUCCESS);
  BOOLEAN enabled = TRUE;
  ASSERT_EQ(vp->IsVariablePolicyEnabled(&enabled), EFI_SUCCESS);
  EXPECT_FALSE(enabled);
  rig.B().Smm().SignalReadyToLock();
  // This write breaks both rules, 2 bytes against a maximum of 1 and a lock that would hold by
  // now, so its success shows that neither is applied.
  EXPECT_EQ(rig.Set(u"Frozen", {1, 2}), EFI_SUCCESS);
}

}  // namespace
}  // namespace var_drivers_test
