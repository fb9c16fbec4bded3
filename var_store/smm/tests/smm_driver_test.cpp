// VarStoreSmm: the take-over of the runtime driver's stores, the SMI handler's message
// rules and buffer checks, the mirror, forwarded reads and the memory-overwrite lock.
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "host/hob_builder.h"

#include "auth_tools.h"
#include "var_drivers_rig.h"
#include "var_store/nvram_engine.h"
#include "var_store/nvram_set_variable.h"
#include "var_store/nvram_layout.h"

namespace var_drivers_test {
namespace {

using namespace var_store;

// Boots a rig with the runtime variable driver and its SMM counterpart, then checks from both
// sides that they agree on the variables. Some tests go through the runtime services, some build a
// message with VariableMessage and raise the SMI with Smi, and some run calls inside SMM. Tests
// that need the moment before the take-over use a rig of their own and split the start into
// Boot(false) and StartSmm. A later Boot on the same rig starts anew over the same flash, which is
// how a test proves that a write got there.
class SmmDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    // The boot and the SMM driver's start report their statuses separately, so both are asserted;
    // with the second one failed, the tests would exercise the runtime driver alone.
    ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
    ASSERT_EQ(rig.smm_status, EFI_SUCCESS);
  }
  // A message buffer outside SMRAM (runtime data, as the runtime driver's own).
  uint8_t *Buffer(size_t size) {
    void *p = nullptr;
    EXPECT_EQ(rig.B().BootServices()->AllocatePool(EfiRuntimeServicesData, size, &p), EFI_SUCCESS);
    std::memset(p, 0, size);
    return static_cast<uint8_t *>(p);
  }
  // Runs the variable SMI over Size bytes of Message; the code field's status.
  EFI_STATUS Smi(uint8_t *message, UINTN size) {
    // The handler answers in place: the first 8 bytes carry the function code in and the status
    // out. A message that is to be sent twice therefore needs its code written again, and a
    // message the handler leaves alone still shows its function code as the "status".
    rig.B().Smm().TriggerSmi(&gNvramCommunicationGuid, nullptr, message, &size);
    UINT64 code;
    std::memcpy(&code, message, 8);
    return (EFI_STATUS)code;
  }
  // A GetVariable or SetVariable message: header, name (bytes as given), data.
  size_t VariableMessage(uint8_t *m, UINT64 code, const std::u16string &name, size_t data_size,
                         UINT64 name_size_field = ~0ull, UINT64 data_size_field = ~0ull) {
    // The two size fields can lie while the bytes laid down and the returned size stay true to the
    // name and data. ~0 stands for "use the real size", so that one value cannot itself be sent.
    // The data bytes are not written: the caller fills them or leaves what the buffer holds, and
    // the buffer must have room for the whole message.
    NVRAM_MSG_VARIABLE h{};
    h.Function = code;
    h.Guid = kVendor;
    h.Attributes = kNvBsRt;
    // Counts the terminator: "Probe" has 5 characters and takes (5 + 1) * 2 = 12 bytes.
    size_t name_bytes = (name.size() + 1) * 2;
    h.NameSize = name_size_field == ~0ull ? name_bytes : name_size_field;
    h.DataSize = data_size_field == ~0ull ? data_size : data_size_field;
    std::memcpy(m, &h, sizeof h);
    std::memcpy(m + sizeof h, name.c_str(), name_bytes);
    return sizeof h + name_bytes + data_size;
  }

  DriverRig rig;
};

TEST_F(SmmDriver, TakesOverForwardsWritesAndKeepsThemOverResets) {
  Bytes v;
  // The mailbox is the runtime driver's hand-over variable and SMM deletes it when it takes over,
  // so its absence shows that the writes below go through SMM.
  EXPECT_EQ(rig.Get(NVRAM_MAILBOX_NAME, &v, gNvramCommunicationGuid), EFI_NOT_FOUND);
  ASSERT_EQ(rig.Set(u"Through", {4, 5}), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"Volatile", {6}, kBsRt), EFI_SUCCESS);
  // Reads stay local on the mirrored copies.
  ASSERT_EQ(rig.Get(u"Through", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{4, 5}));
  ASSERT_EQ(rig.Get(u"Volatile", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{6}));
  // Empty data deletes the variable. The read after it must miss in the runtime driver's own copy,
  // so a delete has to be mirrored just as an update is.
  ASSERT_EQ(rig.Set(u"Through", {}, kNvBsRt), EFI_SUCCESS);
  EXPECT_EQ(rig.Get(u"Through", &v), EFI_NOT_FOUND);
  ASSERT_EQ(rig.Set(u"Kept", {7, 7}), EFI_SUCCESS);
  // Up to here the runtime copies could have answered. After the reset both the kept value and the
  // delete can come from flash alone.
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(u"Kept", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{7, 7}));
  EXPECT_EQ(rig.Get(u"Through", &v), EFI_NOT_FOUND);
}

TEST(SmmTakeOver, AVolatileVariableOfTheLocalPhaseIsAdopted) {
  DriverRig rig;
  // Without SMM the runtime driver owns both stores, so "Early" exists nowhere but in its volatile
  // store when StartSmm runs.
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"Early", {1}, kBsRt), EFI_SUCCESS);
  ASSERT_EQ(rig.StartSmm(), EFI_SUCCESS);
  Bytes v;
  ASSERT_EQ(rig.Get(u"Early", &v), EFI_SUCCESS);
  // This second volatile write makes SMM mirror its volatile store back. Had SMM begun with an
  // empty one, the mirror would now replace the local copy and "Early" would vanish, which the
  // read before this line could not show.
  ASSERT_EQ(rig.Set(u"Later", {2}, kBsRt), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(u"Early", &v), EFI_SUCCESS) << "the mirror dropped what SMM adopted";
}

// A DXE driver that writes from a notification the take-over itself sets off.
DriverRig *gRig;
// Starts at a value no write returns here, so a notification that never ran is told apart from a
// write that failed.
EFI_STATUS gLateStatus = EFI_NOT_STARTED;
// The event is created with a null context, so the callback finds its rig through gRig. That
// pointer refers to a local of the test and holds only while the test runs.
void EFIAPI WriteLate(EFI_EVENT, VOID *) {
  VOID *p = nullptr;
  // If the event is signaled while the protocol is not there yet, nothing is written and
  // gLateStatus keeps its starting value.
  if (EFI_ERROR(gRig->B().BootServices()->LocateProtocol(&gNvramSmmInterfacesProtocolGuid, nullptr, &p))) return;
  gLateStatus = gRig->Set(u"Late", {0x4C});
}

// The window tested lies inside StartSmm: the driver installs its interface protocol, the
// notification runs at once and writes a variable before the take-over has finished. That write
// must land neither in a store already handed over nor in a copy about to be replaced.
TEST(SmmTakeOver, ADxeWriteDuringTheTakeOverIsNotLost) {
  DriverRig rig;
  gRig = &rig;
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  EFI_BOOT_SERVICES *bs = rig.B().BootServices();
  EFI_EVENT event = nullptr;
  VOID *registration = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, WriteLate, nullptr, &event), EFI_SUCCESS);
  // Has to be registered before StartSmm, as the protocol is installed during that call.
  ASSERT_EQ(bs->RegisterProtocolNotify(&gNvramSmmInterfacesProtocolGuid, event, &registration), EFI_SUCCESS);
  ASSERT_EQ(rig.StartSmm(), EFI_SUCCESS);
  EXPECT_EQ(gLateStatus, EFI_SUCCESS);
  Bytes v;
  ASSERT_EQ(rig.Get(u"Late", &v), EFI_SUCCESS);
  EXPECT_EQ(v, Bytes{0x4C});
  // The read above may have been served from a runtime copy; a fresh boot leaves flash as the
  // source.
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(u"Late", &v), EFI_SUCCESS) << "the write never reached flash";
}

// When SMM cannot start, the runtime driver must go on as the owner of the stores. The write after
// the failure has to reach flash without SMM's help, so the second boot also runs without SMM and
// looks for it.
TEST(SmmTakeOver, AFailedTakeOverLeavesTheStoresToTheRuntimeDriver) {
  DriverRig rig;
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  rig.B().Smm().FailAllocation(1, true);
  EXPECT_NE(rig.StartSmm(), EFI_SUCCESS);
  // Ends the forced failure so that it does not reach into the rest of the test.
  rig.B().Smm().FailAllocation(0);
  ASSERT_EQ(rig.Set(u"StillLocal", {1}), EFI_SUCCESS);
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  Bytes v;
  EXPECT_EQ(rig.Get(u"StillLocal", &v), EFI_SUCCESS);
}

// A flash updater in DXE left a new NV image in the runtime driver's copy and marked it
// pending in the mailbox: the take-over writes it to flash, but the store's own PK stays.
// The update left in the runtime driver's copy (the copy as it was, and what a test does
// to it); the mailbox marks it pending.
void LeaveFlashUpdate(DriverRig &rig, const Bytes &update, const std::function<void(Bytes &)> &spoil = nullptr) {
  // Works between Boot(false) and StartSmm and at no other time, because the mailbox is gone after
  // the take-over. The mailbox is read first, its Globals pointer leads to the NV store, the image
  // goes over the store's bytes, and last the mailbox is written back with the pending mark.
  NVRAM_MAILBOX mailbox{};
  Bytes raw;
  ASSERT_EQ(rig.Get(NVRAM_MAILBOX_NAME, &raw, gNvramCommunicationGuid), EFI_SUCCESS);
  std::memcpy(&mailbox, raw.data(), sizeof mailbox);
  const NVRAM_STORE *nv = ((const NVRAM_GLOBALS *)(UINTN)mailbox.Globals)->NvStore;
  // The copy below takes the image's length, so an image of another size would run past the store
  // or leave a mix of old and new bytes.
  ASSERT_EQ(nv->Size, update.size());
  Bytes image = update;
  // Spoils the local copy; the caller's image stays as it was.
  if (spoil) spoil(image);
  // The bytes change underneath the runtime driver, whose descriptor of the store still fits the
  // old contents. The tests therefore start SMM next and write nothing in between, apart from the
  // mailbox, which is a volatile variable.
  std::memcpy(nv->Begin, image.data(), image.size());
  mailbox.FlashUpdatePending = 1;
  ASSERT_EQ(rig.Rt()->SetVariable(NVRAM_MAILBOX_NAME, &gNvramCommunicationGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                                  sizeof mailbox, &mailbox),
            EFI_SUCCESS);
}

// Returns the bytes as a copy, so later writes to the store do not change an image a test has put
// aside. Like LeaveFlashUpdate it needs the mailbox and so works before the take-over only.
Bytes RuntimeNvImage(DriverRig &rig) {
  Bytes raw;
  EXPECT_EQ(rig.Get(NVRAM_MAILBOX_NAME, &raw, gNvramCommunicationGuid), EFI_SUCCESS);
  NVRAM_MAILBOX mailbox{};
  std::memcpy(&mailbox, raw.data(), sizeof mailbox);
  const NVRAM_STORE *nv = ((const NVRAM_GLOBALS *)(UINTN)mailbox.Globals)->NvStore;
  return Bytes(nv->Begin, nv->Begin + nv->Size);
}

// A pending mark alone must not get an image written. The bad image is to be noticed before any
// bank is erased, the driver still starts, and the variables in flash stay readable and writable.
TEST(SmmTakeOver, APendingUpdateThatIsNoStoreImageLeavesTheFlashAlone) {
  DriverRig rig;
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"Kept", {1}), EFI_SUCCESS);
  Bytes update = RuntimeNvImage(rig);
  LeaveFlashUpdate(rig, update, [](Bytes &b) { std::memset(b.data(), 0, 64); });  // no volume header
  // Counted after the setup writes and just before StartSmm, so that a difference can come from
  // the take-over alone.
  const uint64_t erases = rig.Flash().TotalErases();
  ASSERT_EQ(rig.StartSmm(), EFI_SUCCESS);
  EXPECT_EQ(rig.Flash().TotalErases(), erases) << "a bank was prepared for an image that is none";
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  Bytes v;
  EXPECT_EQ(rig.Get(u"Kept", &v), EFI_SUCCESS);
  // The store must also still accept writes after the refused update, not just serve old values.
  EXPECT_EQ(rig.Set(u"Later", {2}), EFI_SUCCESS);
}

// The image and the flash are made to differ in three ways: "FromUpdate" is in the image alone,
// while "BeforeUpdate" and the PK are in flash alone. A correct commit brings the first, drops the
// second and carries the third over into the new store.
TEST(SmmTakeOver, APendingFlashUpdateIsCommittedWithTheStoresOwnKeys) {
  auth_tools::Tools &t = auth_tools::Tools::Get();
  DriverRig rig;
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"FromUpdate", {1}), EFI_SUCCESS);
  // Taken while "FromUpdate" exists and before there is a PK; the writes that follow reach the
  // live store and not this copy.
  const Bytes update = RuntimeNvImage(rig);

  ASSERT_EQ(rig.Set(u"FromUpdate", {}, 0), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"BeforeUpdate", {2}), EFI_SUCCESS);
  // The PK goes in as a signed, time-based authenticated write. What is stored is the signature
  // list without the authentication header, which is why the later comparison uses t.Esl and not
  // the bytes sent here.
  ASSERT_EQ(rig.Set(u"PK", t.Update("PK", "PK", "PK", "2026-01-01 00:00:00"),
                    kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, gEfiGlobalVariableGuid),
            EFI_SUCCESS);
  LeaveFlashUpdate(rig, update);
  ASSERT_EQ(rig.StartSmm(), EFI_SUCCESS);

  // The same checks run twice: first on the copies the take-over left, then after a reset, when
  // the values have to come from flash.
  for (bool after_reset : {false, true}) {
    if (after_reset) {
      ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
    }
    Bytes v;
    EXPECT_EQ(rig.Get(u"FromUpdate", &v), EFI_SUCCESS) << after_reset;
    EXPECT_EQ(rig.Get(u"BeforeUpdate", &v), EFI_NOT_FOUND) << after_reset;
    ASSERT_EQ(rig.Get(u"PK", &v, gEfiGlobalVariableGuid), EFI_SUCCESS) << "the update dropped the PK";
    EXPECT_EQ(v, t.Esl("PK"));
  }
}

TEST_F(SmmDriver, MessageSizeRules) {
  ASSERT_EQ(rig.Set(u"Probe", {1, 2, 3, 4}), EFI_SUCCESS);
  // One row is one message. The size fields are what the header claims, data is what the message
  // really carries, and size_delta shifts the size handed to the SMI.
  struct Case {
    const char *what;
    UINT64 code;
    std::u16string name;
    size_t data;
    // The row with 2^64 - 2 is even, so a rule on odd sizes lets it through. Added up with the
    // 48-byte header and 4 data bytes it wraps to 50, so it has to be compared with the message
    // size before any sum is made.
    UINT64 name_size;  // ~0: the name's own
    // Two rows make the sum wrap: 48 + 12 + (2^64 - 44) comes to 16, and 48 + 12 + (2^64 - 48)
    // comes to 12. Both are below the real 64 bytes, so a check that merely asks whether the sum
    // fits would accept them.
    UINT64 data_size;  // ~0: data
    // The row without a name uses -2 to cut off the terminator VariableMessage wrote: 48 + 2 + 0 -
    // 2 = 48, which agrees with both size fields being 0. The missing name is then the one thing
    // left to refuse.
    long size_delta;   // added to the message size
    EFI_STATUS expected;
  };
  // The plain read is 48 + 12 + 4 = 64 bytes. The odd and the unterminated name keep the sum of
  // the two sizes at 16 (11 + 5 and 10 + 6), so the total still agrees and the rule on the name
  // itself has to catch them. With 10 bytes the name ends in its last letter.
  const Case cases[] = {
      {"read", NVRAM_FN_GET_VARIABLE, u"Probe", 4, ~0ull, ~0ull, 0, EFI_SUCCESS},
      {"small buffer", NVRAM_FN_GET_VARIABLE, u"Probe", 2, ~0ull, ~0ull, 0, EFI_BUFFER_TOO_SMALL},
      {"odd name size", NVRAM_FN_GET_VARIABLE, u"Probe", 4, 11, 5, 0, EFI_INVALID_PARAMETER},
      {"unterminated", NVRAM_FN_GET_VARIABLE, u"Probe", 4, 10, 6, 0, EFI_INVALID_PARAMETER},
      {"sizes disagree", NVRAM_FN_GET_VARIABLE, u"Probe", 4, ~0ull, 8, 0, EFI_INVALID_PARAMETER},
      {"name size near 2^64", NVRAM_FN_GET_VARIABLE, u"Probe", 4, ~0ull - 1, 4, 0, EFI_INVALID_PARAMETER},
      {"sum wraps", NVRAM_FN_SET_VARIABLE, u"Probe", 4, 12, 0ull - 60 + 16, 0, EFI_INVALID_PARAMETER},
      {"data near 2^64", NVRAM_FN_SET_VARIABLE, u"Probe", 4, ~0ull, ~0ull - 47, 0, EFI_INVALID_PARAMETER},
      {"unknown code", 0xC000000000000009ull, u"Probe", 4, ~0ull, ~0ull, 0, EFI_INVALID_PARAMETER},
      {"no name", NVRAM_FN_SET_VARIABLE, u"", 0, 0, 0, -2, EFI_INVALID_PARAMETER},
  };
  uint8_t *m = Buffer(4096);
  for (const Case &c : cases) {
    // Clears the previous row's answer and data, so that no row depends on the one before it.
    std::memset(m, 0, 4096);
    size_t size = VariableMessage(m, c.code, c.name, c.data, c.name_size, c.data_size) + c.size_delta;
    EXPECT_EQ(Smi(m, size), c.expected) << c.what;
  }
  // 47 bytes: shorter than any GetVariable message.
  VariableMessage(m, NVRAM_FN_GET_VARIABLE, u"", 0);
  EXPECT_EQ(Smi(m, 47), EFI_INVALID_PARAMETER);
  NVRAM_MSG_QUERY_INFO q{NVRAM_FN_QUERY_INFO, kNvBsRt, 0, 0, 0, 0};
  std::memcpy(m, &q, sizeof q);
  EXPECT_EQ(Smi(m, sizeof q), EFI_SUCCESS);
  std::memcpy(&q, m, sizeof q);
  EXPECT_GT(q.MaximumStorageSize, 0u);
  std::memcpy(m, &q, sizeof q);
  // The first answer put a status where the code was; without this line the size check below would
  // be reached with the wrong function.
  q.Function = NVRAM_FN_QUERY_INFO;
  std::memcpy(m, &q, sizeof q);
  EXPECT_EQ(Smi(m, sizeof q + 8), EFI_INVALID_PARAMETER);
  // A buffer off the 8-byte grid is read from the next multiple of 8.
  uint8_t *grid = Buffer(128);
  std::memcpy(grid + 8, &q, sizeof q);
  ((NVRAM_MSG_QUERY_INFO *)(grid + 8))->Function = NVRAM_FN_QUERY_INFO;
  // From grid + 3 the next multiple of 8 is grid + 8, so 5 bytes are skipped. The size passed
  // includes them, which leaves exactly one query message after the skip.
  UINTN shifted = sizeof q + 5;
  // Smi is not used here, as it would read the status at the start of the buffer, while the answer
  // lies at grid + 8.
  rig.B().Smm().TriggerSmi(&gNvramCommunicationGuid, nullptr, grid + 3, &shifted);
  UINT64 answer;
  std::memcpy(&answer, grid + 8, 8);
  EXPECT_EQ((EFI_STATUS)answer, EFI_SUCCESS);
  // A message larger than any the runtime driver sends is refused unread.
  const size_t huge = 2 * var_store_host::NvramBoard::kBankSize + 64;
  uint8_t *big = Buffer(huge);
  // The 48-byte header and the 10 bytes of "Huge" are taken off the data, so the message fills the
  // buffer exactly and its sizes agree. Its length is the one thing wrong with it.
  size_t big_size = VariableMessage(big, NVRAM_FN_SET_VARIABLE, u"Huge", huge - 48 - 10);
  EXPECT_EQ(Smi(big, big_size), EFI_INVALID_PARAMETER);
  UINT64 os = NVRAM_FN_OS_LOADER_STARTED;
  std::memcpy(m, &os, 8);
  // This function takes a message of 8 bytes, the code alone. The refused 16-byte one must not
  // count as the start of the OS loader, which the success of the next call proves; after that a
  // repeat is told that it has already happened.
  EXPECT_EQ(Smi(m, 16), EFI_INVALID_PARAMETER);
  std::memcpy(m, &os, 8);
  EXPECT_EQ(Smi(m, 8), EFI_SUCCESS);
  std::memcpy(m, &os, 8);
  EXPECT_EQ(Smi(m, 8), EFI_ALREADY_STARTED);
}

// SMM takes the runtime phase from its own notification, not only from the runtime
// driver's message: a boot-only variable is gone for SMI callers either way.
TEST_F(SmmDriver, TheRuntimePhaseComesFromSmmsOwnNotification) {
  // 0x03 is non-volatile plus boot-service access without runtime access, so the variable must
  // disappear once SMM counts itself in the runtime phase.
  ASSERT_EQ(rig.Set(u"BootOnly", {1}, 0x03), EFI_SUCCESS);
  uint8_t *m = Buffer(256);
  size_t size = VariableMessage(m, NVRAM_FN_GET_VARIABLE, u"BootOnly", 1);
  ASSERT_EQ(Smi(m, size), EFI_SUCCESS);
  EFI_HANDLE handle = nullptr;
  // Installing the protocol inside SMM sets off SMM's own notification. The runtime driver sends
  // no message here, so a phase kept only by that message would still show the variable.
  rig.B().Smm().RunInSmm([&] {
    ASSERT_EQ(rig.B().Smm().InstallProtocol(&handle, &gEdkiiSmmExitBootServicesProtocolGuid, EFI_NATIVE_INTERFACE,
                                            nullptr),
              EFI_SUCCESS);
  });
  // Built again because the first answer replaced the function code.
  size = VariableMessage(m, NVRAM_FN_GET_VARIABLE, u"BootOnly", 1);
  EXPECT_EQ(Smi(m, size), EFI_NOT_FOUND);
}

TEST_F(SmmDriver, BuffersInSmramOrWrappingAreNotTouched) {
  void *inside = nullptr;
  ASSERT_EQ(rig.B().Smm().AllocatePool(EfiRuntimeServicesData, 256, &inside), EFI_SUCCESS);
  auto *m = static_cast<uint8_t *>(inside);
  size_t size = VariableMessage(m, NVRAM_FN_SET_VARIABLE, u"Smram", 1);
  // No answer may be written into SMRAM, so the expected "status" is the function code the test
  // put there. The read that follows checks that the request was not carried out silently either.
  EXPECT_EQ(Smi(m, size), (EFI_STATUS)NVRAM_FN_SET_VARIABLE) << "a buffer in SMRAM was answered";
  Bytes v;
  EXPECT_EQ(rig.Get(u"Smram", &v), EFI_NOT_FOUND);
  rig.B().Smm().FreePool(inside);
  // A range that wraps is refused before it is read.
  UINTN wrap = 64;
  // The buffer starts at 2^64 - 16 and claims 64 bytes, so its end wraps around to 48. There is no
  // memory to read a status from; the check is that the call returns at all.
  rig.B().Smm().TriggerSmi(&gNvramCommunicationGuid, nullptr, (void *)(uintptr_t)(~0ull - 15), &wrap);
}

TEST_F(SmmDriver, AChangeDuringTheSmiChangesNothingOutsideTheMessage) {
  uint8_t *m = Buffer(512);
  // "Raced" takes 12 bytes, so the message is 48 + 12 + 4 = 64 bytes long, and the 64 bytes behind
  // it are filled with a pattern to show any stray write.
  size_t size = VariableMessage(m, NVRAM_FN_SET_VARIABLE, u"Raced", 4);
  std::memcpy(m + size - 4, "AAAA", 4);
  std::memset(m + size, 0xC5, 64);
  // An interrupt in DXE rewrites the message while SMM programs the flash.
  rig.Board().on_flash_write = [&] {
    NVRAM_MSG_VARIABLE *h = (NVRAM_MSG_VARIABLE *)m;
    // With the changed sizes the message would end at 48 + 2 + 400 = 450, past the pattern but
    // still within the 512-byte buffer. A handler that trusts the header a second time is caught
    // by the pattern and does not damage other memory.
    h->DataSize = 400;
    h->NameSize = 2;
    std::memcpy(m + size - 4, "BBBB", 4);
  };
  EXPECT_EQ(Smi(m, size), EFI_SUCCESS);
  // The hook refers to locals of this test and would also run on later flash writes, so it is
  // taken off as soon as the SMI is done.
  rig.Board().on_flash_write = nullptr;
  for (size_t i = 0; i < 64; i++) ASSERT_EQ(m[size + i], 0xC5) << "byte " << i << " behind the message";
  Bytes v;
  ASSERT_EQ(rig.Get(u"Raced", &v), EFI_SUCCESS);
  // The value from before the change must be stored, which means SMM worked on its own copy of the
  // message from the start.
  EXPECT_EQ(v, B("AAAA"));
}

// A change SMM makes on its own (through its variable protocol, as a Secure Boot mode
// change rewrites variables of both stores) reaches the runtime driver's copies.
TEST_F(SmmDriver, ChangesMadeInsideSmmAreMirrored) {
  EFI_STATUS nv = EFI_NOT_STARTED, vol = EFI_NOT_STARTED;
  rig.B().Smm().RunInSmm([&] {
    void *p = nullptr;
    ASSERT_EQ(rig.B().Smm().LocateProtocol(&gEfiSmmVariableProtocolGuid, nullptr, &p), EFI_SUCCESS);
    // The SMM variable protocol is a row of function pointers: get, get next name, set, query.
    // Index 2 is the set function.
    auto *set = ((EFI_SET_VARIABLE *)p)[2];
    UINT8 a = 0xA1, b = 0xB2;
    // The statuses are kept and asserted after RunInSmm, since a failed ASSERT inside the lambda
    // leaves just the lambda and not the test.
    nv = set(u"DerivedNv", &kVendor, kNvBsRt, 1, &a);
    vol = set(u"DerivedVolatile", &kVendor, kBsRt, 1, &b);
  });
  ASSERT_EQ(nv, EFI_SUCCESS);
  ASSERT_EQ(vol, EFI_SUCCESS);
  Bytes v;
  ASSERT_EQ(rig.Get(u"DerivedNv", &v), EFI_SUCCESS);
  EXPECT_EQ(v, Bytes{0xA1});
  ASSERT_EQ(rig.Get(u"DerivedVolatile", &v), EFI_SUCCESS);
  EXPECT_EQ(v, Bytes{0xB2});
}

// Every forwarded write is seen by the runtime driver's next read, served from its own
// copies: updates, new variables, deletes and re-creations in both stores, and writes that
// make SMM collect the store (its records move) between reads. A model of what each name
// holds is checked after every step, by GetVariable and by the name walk.
TEST_F(SmmDriver, EveryForwardedWriteIsSeenByTheNextRead) {
  // Attributes name the store a step goes to, and they are given for deletes as well.
  struct STEP {
    const char16_t *name;
    UINT32 attributes;
    size_t size;  // 0 deletes
    uint8_t fill;
  };
  const STEP steps[] = {
      {u"Alpha", kNvBsRt, 8, 1},      {u"Alpha", kNvBsRt, 8, 2},     // update in place of data
      {u"Albert", kNvBsRt, 16, 3},    {u"Alpha", kNvBsRt, 40, 4},    // same bucket, a new size
      {u"Beta", kBsRt, 4, 5},         {u"Beta", kBsRt, 4, 6},        // the volatile store
      {u"Alpha", kNvBsRt, 0, 0},      {u"Alpha", kNvBsRt, 8, 7},     // deleted, then made again
      {u"Beta", kBsRt, 0, 0},         {u"Gamma", kNvBsRt, 1, 8},     //
      {u"Beta", kBsRt, 12, 9},        {u"Albert", kNvBsRt, 0, 0},    //
      {u"_under", kNvBsRt, 3, 10},    {u"Albert", kNvBsRt, 2, 11},   // the catch-all bucket
  };
  std::map<std::u16string, Bytes> model;
  // A name missing from the model must be reported as not found, so a delete that failed to reach
  // the copies is seen as well as a stale value.
  auto check = [&](const char *when) {
    for (const char16_t *name : {u"Alpha", u"Albert", u"Beta", u"Gamma", u"_under"}) {
      Bytes v;
      auto it = model.find(name);
      EFI_STATUS status = rig.Get(name, &v);
      if (it == model.end()) {
        EXPECT_EQ(status, EFI_NOT_FOUND) << when;
      } else {
        ASSERT_EQ(status, EFI_SUCCESS) << when;
        EXPECT_EQ(v, it->second) << when;
      }
    }
    auto names = rig.Names();
    for (const auto &[name, value] : model) {
      // Exactly once: an update leaves its older record behind in the store, and the walk must not
      // list both.
      EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << when;
    }
  };
  for (int round = 0; round < 3; round++) {
    for (const STEP &step : steps) {
      // The fill values are below 16, so adding 16 per round keeps them distinct: "Alpha" starts
      // with 1, then 17, then 33. A value left over from an earlier round cannot pass for the new
      // one. From the second round on, the steps begin on variables the first has left.
      Bytes data(step.size, (uint8_t)(step.fill + 16 * round));
      ASSERT_EQ(rig.Set(step.name, data, step.attributes), EFI_SUCCESS);
      if (step.size == 0) {
        model.erase(step.name);
      } else {
        model[step.name] = data;
      }
      check("after a step");
    }
    // Large rewrites until SMM has collected the store at least once: records move.
    for (int i = 0; i < 80; i++) {
      ASSERT_EQ(rig.Set(u"Filler", Bytes(4000, (uint8_t)i)), EFI_SUCCESS);
      model[u"Filler"] = Bytes(4000, (uint8_t)i);
      if (i % 16 == 0) check("while the store fills");
    }
    check("after the store was collected");
  }
}

// Boots the runtime driver alone, reads its mailbox (SMM deletes it) and starts SMM.
NVRAM_MAILBOX BootAndStartSmm(DriverRig &rig) {
  // The order is the point: the mailbox exists after Boot(false) and is gone after StartSmm, yet
  // the addresses in it are what tests use to look at the runtime driver's state afterwards. A
  // function with a return value cannot use ASSERT, so callers test HasFailure before they follow
  // those addresses.
  NVRAM_MAILBOX mailbox{};
  EXPECT_EQ(rig.Boot(false), EFI_SUCCESS);
  UINTN size = sizeof mailbox;
  EXPECT_EQ(rig.Rt()->GetVariable(NVRAM_MAILBOX_NAME, &gNvramCommunicationGuid, nullptr, &size, &mailbox),
            EFI_SUCCESS);
  EXPECT_EQ(rig.StartSmm(), EFI_SUCCESS);
  return mailbox;
}

// The flash bank the store lives in now (NULL when neither bank holds one).
const uint8_t *ActiveBank(DriverRig &rig) {
  const size_t bank = var_store_host::NvramBoard::kBankSize;
  const Bytes &flash = rig.Flash().Contents();
  // The first half of the flash is the main bank and the second half the backup. The choice is
  // made anew on each call, because the store can change banks; a pointer from an earlier call may
  // name the bank it has left.
  NVRAM_BANK_CHOICE choice =
      NvramChooseBank(NvramBankState(flash.data(), bank), TRUE, NvramBankState(flash.data() + bank, bank));
  return choice == NvramBankNone ? nullptr : flash.data() + (choice == NvramBankMain ? 0 : bank);
}

// The store in flash copied into Image (one bank's size) and opened as a memory store, as
// a flash updater prepares a new image; FALSE when flash holds no store.
bool CopyOfTheStore(DriverRig &rig, uint8_t *image, NVRAM_STORE *store) {
  const size_t bank = var_store_host::NvramBoard::kBankSize;
  const uint8_t *active = ActiveBank(rig);
  if (active == nullptr) return false;
  // The live flash is left alone. The store descriptor then refers to Image, so the caller has to
  // keep that buffer for as long as it uses the store.
  std::memcpy(image, active, bank);
  UINTN d = NvramDataOffset(image, bank);
  if (d == 0) return false;
  NvramSetupStore(store, image, bank, (UINT32)(d + NVRAM_FFS_HEADER_SIZE), STORE_NV, &gNvramMemoryStoreOps);
  // Finds where the records end, which has to be known before WriteVariableRecord can append to
  // the copy.
  ScanStoreEnd(store);
  return true;
}

TEST(SmmForwarding, ReadsGoToSmmOnceTheCopiesAreOutOfStep) {
  DriverRig rig;
  NVRAM_MAILBOX mailbox = BootAndStartSmm(rig);
  ASSERT_FALSE(::testing::Test::HasFailure());
  // 300 bytes of data give the forwarded reads something larger than the small buffer below, so
  // both the size query and the full read are covered.
  ASSERT_EQ(rig.Set(u"Far", Bytes(300, 0x33)), EFI_SUCCESS);
  auto *status_word = (volatile UINT16 *)(uintptr_t)mailbox.StatusWord;
  *status_word = (UINT16)(*status_word | NVRAM_STATUS_OUT_OF_STEP);
  UINT8 small[10];
  // Even when the data does not fit, the answer from SMM must carry the needed size, 300 instead
  // of 10, and the attributes back to the caller.
  UINTN want = sizeof small;
  UINT32 attributes = 0;
  EXPECT_EQ(rig.Rt()->GetVariable(u"Far", &kVendor, &attributes, &want, small), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(want, 300u);
  EXPECT_EQ(attributes, kNvBsRt);
  Bytes v;
  ASSERT_EQ(rig.Get(u"Far", &v), EFI_SUCCESS);
  EXPECT_EQ(v, Bytes(300, 0x33));
  auto names = rig.Names();
  EXPECT_NE(std::find(names.begin(), names.end(), u"Far"), names.end());
  UINT64 max = 0, remaining = 0, largest = 0;
  EXPECT_EQ(rig.Rt()->QueryVariableInfo(kNvBsRt, &max, &remaining, &largest), EFI_SUCCESS);
  EXPECT_EQ(max, var_store_host::NvramBoard::kBankSize);
}

TEST_F(SmmDriver, LockRequestsBindFromReadyToLock) {
  using LOCK = EFI_STATUS(EFIAPI *)(void *This, const CHAR16 *Name, const EFI_GUID *Guid);
  void *protocol = nullptr;
  ASSERT_EQ(rig.B().BootServices()->LocateProtocol(&gEdkiiVariableLockProtocolGuid, nullptr, &protocol),
            EFI_SUCCESS);
  // The protocol consists of one function pointer, so its first field is the request function.
  LOCK request = *(LOCK *)protocol;
  ASSERT_EQ(rig.Set(u"Frozen", {1}), EFI_SUCCESS);
  EXPECT_EQ(request(protocol, u"Frozen", &kVendor), EFI_SUCCESS);
  EXPECT_EQ(request(protocol, u"Frozen", &kVendor), EFI_SUCCESS) << "a second request for the same lock";
  EXPECT_EQ(request(protocol, u"", &kVendor), EFI_INVALID_PARAMETER);
  // The request alone does not stop writes; the value 2 written here is the one that must survive
  // the lock.
  EXPECT_EQ(rig.Set(u"Frozen", {2}), EFI_SUCCESS) << "the firmware writes until ready-to-lock";
  rig.B().Smm().SignalReadyToLock();
  EXPECT_EQ(rig.Set(u"Frozen", {3}), EFI_WRITE_PROTECTED);
  // A delete counts as a write and is refused in the same way.
  EXPECT_EQ(rig.Set(u"Frozen", {}), EFI_WRITE_PROTECTED);
  // After ready-to-lock no further locks are taken, not even for a name nobody has locked.
  EXPECT_EQ(request(protocol, u"Other", &kVendor), EFI_ACCESS_DENIED);
  Bytes v;
  ASSERT_EQ(rig.Get(u"Frozen", &v), EFI_SUCCESS);
  EXPECT_EQ(v, Bytes{2});
  // This variable was not written by the test: the drivers provide it and protect it from the lock
  // on without a request.
  ASSERT_EQ(rig.Get(u"HwErrRecSupport", &v, gEfiGlobalVariableGuid), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"HwErrRecSupport", {0, 0}, kNvBsRt, gEfiGlobalVariableGuid), EFI_WRITE_PROTECTED);
  EXPECT_TRUE(rig.B().Violations().empty()) << "SMM called into DXE after the lock";
}

// The recorder itself: a call from SMM into DXE after the lock is seen.
TEST_F(SmmDriver, ACallFromSmmIntoDxeAfterTheLockIsRecorded) {
  rig.B().Smm().SignalReadyToLock();
  // Booting and signaling must leave no entry, so that the one counted below belongs to the
  // deliberate call.
  ASSERT_TRUE(rig.B().Violations().empty());
  rig.B().Smm().RunInSmm([&] {
    void *p = nullptr;
    rig.B().BootServices()->LocateProtocol(&gNvramSmmReadyProtocolGuid, nullptr, &p);
  });
  EXPECT_EQ(rig.B().Violations().size(), 1u);
  rig.B().ClearViolations();
}

// What a flash updater in SMM sees of the update protocol.
struct UPDATE_PROTOCOL {
  // The order and signatures of these pointers are the binary interface: the tests cast the
  // located protocol to this type, so a moved field would call a different function. Begin and End
  // take no This argument.
  EFI_STATUS(EFIAPI *ImportNvramImage)(UPDATE_PROTOCOL *This, VOID *Image, UINTN Size, BOOLEAN Rewrite);
  EFI_STATUS(EFIAPI *MigrateNvramRange)(UPDATE_PROTOCOL *This, UINT64 Main, UINT64 Backup, UINTN Size);
  EFI_STATUS(EFIAPI *BeginNvramUpdate)();
  EFI_STATUS(EFIAPI *EndNvramUpdate)();
};

TEST_F(SmmDriver, AnImportedImageBringsItsVariablesButNotItsOwnKeys) {
  ASSERT_EQ(rig.Set(u"Kept", {1}), EFI_SUCCESS);
  // The new image: the store as it is in flash, plus a variable and a PK of its own.
  const size_t bank = var_store_host::NvramBoard::kBankSize;
  uint8_t *image = Buffer(bank);
  NVRAM_STORE store;
  ASSERT_TRUE(CopyOfTheStore(rig, image, &store));
  // The record is written straight into the image, so no signature is needed and the key bytes can
  // be arbitrary. 0x27 is the attribute set of a real PK: non-volatile, boot, runtime and
  // time-based authenticated.
  UINT8 key[8] = {0x50, 0x4B};
  ASSERT_EQ(WriteVariableRecord(u"PK", &gEfiGlobalVariableGuid, 0x27, sizeof key, key, &store, nullptr, nullptr,
                                nullptr, 0),
            EFI_SUCCESS);
  UINT8 one = 1;
  ASSERT_EQ(WriteVariableRecord(u"FromImage", &kVendor, kNvBsRt, 1, &one, &store, nullptr, nullptr, nullptr, 0),
            EFI_SUCCESS);
  EFI_STATUS imported = EFI_NOT_STARTED, bad = EFI_NOT_STARTED, begin = EFI_NOT_STARTED;
  rig.B().Smm().RunInSmm([&] {
    void *p = nullptr;
    ASSERT_EQ(rig.B().Smm().LocateProtocol(&gNvramSmmUpdateProtocolGuid, nullptr, &p), EFI_SUCCESS);
    auto *update = (UPDATE_PROTOCOL *)p;
    // An image one 4096-byte block too short is tried first; its refusal must leave the store fit
    // for the proper import that follows.
    bad = update->ImportNvramImage(update, image, bank - 4096, TRUE);
    imported = update->ImportNvramImage(update, image, bank, TRUE);
    // Comes after the import because ordinary writes fail from here on. Reads still work while the
    // update is open, as the checks below show.
    begin = update->BeginNvramUpdate();
  });
  EXPECT_EQ(bad, EFI_BAD_BUFFER_SIZE);
  ASSERT_EQ(imported, EFI_SUCCESS);
  Bytes v;
  EXPECT_EQ(rig.Get(u"FromImage", &v), EFI_SUCCESS);
  EXPECT_EQ(rig.Get(u"Kept", &v), EFI_SUCCESS);
  EXPECT_EQ(rig.Get(u"PK", &v, gEfiGlobalVariableGuid), EFI_NOT_FOUND) << "the image's own PK was taken";
  ASSERT_EQ(begin, EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"DuringUpdate", {1}), EFI_DEVICE_ERROR);
  // EndNvramUpdate is not called; the reset shows that the imported image is in flash.
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  EXPECT_EQ(rig.Get(u"FromImage", &v), EFI_SUCCESS) << "the import did not reach flash";
}

// The runtime driver brings its copies level by going on from their last records when SMM
// only appended; after every kind of change (versions, new variables and GUIDs, deletes,
// collections, an image imported underneath) its descriptors equal a full scan of the
// same bytes and its NV copy is byte for byte the store in flash.
TEST(SmmForwarding, TheRuntimeCopiesStayTheStoresAfterEveryForwardedChange) {
  DriverRig rig;
  NVRAM_MAILBOX mailbox = BootAndStartSmm(rig);
  ASSERT_FALSE(::testing::Test::HasFailure());
  // The globals belong to the runtime driver, so the checks below look at its real descriptors and
  // not at what it reports.
  const auto *globals = (const NVRAM_GLOBALS *)(UINTN)mailbox.Globals;
  const size_t bank = var_store_host::NvramBoard::kBankSize;
  std::map<std::u16string, Bytes> model;
  auto check = [&](const std::string &step) {
    Bytes v;
    // The name does not exist and the result is ignored; the call is there for its effect on the
    // copies.
    rig.Get(u"AnyRead", &v);  // a read takes the mirrored change in
    for (const NVRAM_STORE *s : {globals->NvStore, globals->VolatileStore}) {
      NVRAM_STORE full;
      // A second descriptor is set up over the same bytes and scanned from the start. Where the
      // driver goes on from its last record, it must arrive at the same end, first record, GUID
      // count and last size as this scan.
      NvramSetupStore(&full, s->Begin, (UINTN)s->Size, s->HeaderSize, s->Flags, nullptr);
      ScanStoreEnd(&full);
      EXPECT_EQ(s->End, full.End) << step;
      EXPECT_EQ(s->First, full.First) << step;
      EXPECT_EQ(s->GuidCount, full.GuidCount) << step;
      EXPECT_EQ(s->LastSize, full.LastSize) << step;
    }
    const uint8_t *active = ActiveBank(rig);
    ASSERT_NE(active, nullptr) << step;
    // The whole bank is compared, headers and free space included, so a change mirrored
    // incompletely shows even where no live variable is affected.
    EXPECT_EQ(std::memcmp(globals->NvStore->Begin, active, bank), 0) << step << ": the copy is not the store";
    for (const auto &[name, value] : model) {
      ASSERT_EQ(rig.Get(name.c_str(), &v), EFI_SUCCESS) << step;
      EXPECT_EQ(v, value) << step;
    }
  };
  auto set = [&](const char16_t *name, const Bytes &data, UINT32 attributes = kNvBsRt) {
    ASSERT_EQ(rig.Set(name, data, attributes), EFI_SUCCESS);
    if (data.empty()) {
      model.erase(name);
    } else {
      model[name] = data;
    }
  };
  check("after the take-over");
  set(u"Alpha", Bytes(8, 1));
  check("a new variable");
  set(u"Alpha", Bytes(8, 2));
  check("a version");
  set(u"Volatile", Bytes(5, 3), kBsRt);
  check("a volatile variable");
  for (uint32_t i = 0; i < 6; i++) {
    EFI_GUID guid = kVendor;
    // Adds 1 to 6, never 0, as kVendor itself is already in the table. The model is keyed by name
    // alone and could not tell these six apart, so they are left out of it.
    guid.Data1 += i + 1;
    UINT8 byte = (UINT8)i;
    ASSERT_EQ(rig.Rt()->SetVariable(u"OtherVendor", &guid, kNvBsRt, 1, &byte), EFI_SUCCESS);
    check("a new GUID-table entry");
  }
  set(u"Alpha", {});
  check("a delete");
  set(u"Volatile", {}, kBsRt);
  check("a volatile delete");
  for (int i = 0; i < 80; i++) {
    set(u"Filler", Bytes(4000, (uint8_t)i));
    if (i % 8 == 0) check("while the store fills and is collected");
  }
  check("after the collections");
  // An image written underneath through the update protocol: every record moves.
  void *buffer = nullptr;
  ASSERT_EQ(rig.B().BootServices()->AllocatePool(EfiRuntimeServicesData, bank, &buffer), EFI_SUCCESS);
  auto *image = (uint8_t *)buffer;
  NVRAM_STORE store;
  // The image starts as a copy of the current store, so the model stays valid and gains just
  // "Imported".
  ASSERT_TRUE(CopyOfTheStore(rig, image, &store));
  UINT8 imported_value = 0x5A;
  ASSERT_EQ(WriteVariableRecord(u"Imported", &kVendor, kNvBsRt, 1, &imported_value, &store, nullptr, nullptr,
                                nullptr, 0),
            EFI_SUCCESS);
  EFI_STATUS imported = EFI_NOT_STARTED;
  rig.B().Smm().RunInSmm([&] {
    void *p = nullptr;
    ASSERT_EQ(rig.B().Smm().LocateProtocol(&gNvramSmmUpdateProtocolGuid, nullptr, &p), EFI_SUCCESS);
    auto *update = (UPDATE_PROTOCOL *)p;
    imported = update->ImportNvramImage(update, image, bank, TRUE);
  });
  ASSERT_EQ(imported, EFI_SUCCESS);
  // The two writes after the next check then show that both sides append from the imported store's
  // end and not from the old one.
  model[u"Imported"] = Bytes{0x5A};
  check("an imported image");
  set(u"Imported", Bytes(3, 0x77));
  set(u"Alpha", Bytes(2, 9));
  check("writes after the import");
}

// A store image as a flash updater prepares it: the volume header and the NVRAM file.
Bytes PreparedRange(size_t size) {
  // Bytes left at 0xFF count as erased flash, so behind the two headers the file holds an empty
  // store.
  Bytes range(size, 0xFF);
  EFI_FIRMWARE_VOLUME_HEADER fv;
  std::memset(&fv, 0, sizeof fv);
  fv.FvLength = size;
  fv.Signature = NVRAM_FV_SIGNATURE;
  fv.HeaderLength = NVRAM_FV_HEADER_LENGTH;
  std::memcpy(range.data(), &fv, sizeof fv);
  EFI_FFS_FILE_HEADER file;
  std::memset(&file, 0xFF, sizeof file);
  file.Name = gNvramFileGuid;
  file.Type = NVRAM_FFS_TYPE_RAW;
  size_t file_size = size - NVRAM_FV_HEADER_LENGTH;
  // The file covers everything behind the volume header. Its size is a 24-bit number, low byte
  // first: 0x1FFB8 would be stored as B8, FF, 01.
  file.Size[0] = file_size & 0xFF;
  file.Size[1] = (file_size >> 8) & 0xFF;
  file.Size[2] = (file_size >> 16) & 0xFF;
  file.State = NVRAM_STATE_ACTIVE;
  std::memcpy(range.data() + NVRAM_FV_HEADER_LENGTH, &file, sizeof file);
  return range;
}

TEST(SmmUpdate, MigrateMovesTheStoreAndCarriesWhatItKeeps) {
  constexpr uint64_t base = var_store_host::NvramBoard::kFlashBase;
  constexpr size_t bank = var_store_host::NvramBoard::kBankSize;
  DriverRig rig;
  rig.before_dispatch = [](host::Boot &boot) {
    // Declares exactly the two banks as memory-mapped I/O, which makes base + 2 * bank the first
    // address outside the region.
    ASSERT_EQ(boot.DxeServices()->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, base, 2 * bank, 0), EFI_SUCCESS);
  };
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"ConOut", {1, 2}, kNvBsRt, gEfiGlobalVariableGuid), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"Ordinary", {3}), EFI_SUCCESS);
  struct Call {
    uint64_t main, backup;
    size_t size;
    bool prepare;
    // The accepted call stands last, because it moves the store and the refused ones rely on the
    // store still being in the first bank.
    EFI_STATUS expected;
  } calls[] = {
      {base + bank, 0, 0, true, EFI_INVALID_PARAMETER},
      {base + 2 * bank, 0, bank, true, EFI_SECURITY_VIOLATION},       // outside the region
      {base + bank, base, bank, true, EFI_SECURITY_VIOLATION},        // backup not erased
      {base + bank, 0, bank, false, EFI_SECURITY_VIOLATION},          // no store there
      {~0ull - bank / 2, 0, bank, true, EFI_SECURITY_VIOLATION},      // wraps
      {base + bank, 0, bank, true, EFI_SUCCESS},
  };
  for (const Call &c : calls) {
    host::NvramFlash &flash = rig.Flash();
    Bytes range = c.prepare ? PreparedRange(bank) : Bytes(bank, 0xFF);
    ASSERT_EQ(flash.EnableWrites(), EFI_SUCCESS);
    // The target bank is set up afresh for every row, so a refused call cannot influence the next.
    // This also relies on the live store being in the first bank, as the second is erased here;
    // for the same reason base does as a backup that is not erased.
    ASSERT_EQ(flash.Erase(base + bank, bank), EFI_SUCCESS);
    ASSERT_EQ(flash.Write(base + bank, bank, range.data()), EFI_SUCCESS);
    ASSERT_EQ(flash.DisableWrites(), EFI_SUCCESS);
    EFI_STATUS status = EFI_NOT_STARTED;
    rig.B().Smm().RunInSmm([&] {
      void *p = nullptr;
      ASSERT_EQ(rig.B().Smm().LocateProtocol(&gNvramSmmUpdateProtocolGuid, nullptr, &p), EFI_SUCCESS);
      auto *update = (UPDATE_PROTOCOL *)p;
      status = update->MigrateNvramRange(update, c.main, c.backup, c.size);
    });
    EXPECT_EQ(status, c.expected) << std::hex << c.main << " " << c.backup;
  }
  Bytes v;
  ASSERT_EQ(rig.Get(u"ConOut", &v, gEfiGlobalVariableGuid), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{1, 2}));
  EXPECT_EQ(rig.Get(u"Ordinary", &v), EFI_NOT_FOUND) << "only what the store keeps over an update moves";
  ASSERT_EQ(rig.Set(u"AfterMove", {4}), EFI_SUCCESS);
  // The flash store was set up anew: the runtime driver's copy still takes every change.
  ASSERT_EQ(rig.Get(u"AfterMove", &v), EFI_SUCCESS);
  EXPECT_EQ(v, Bytes{4});
  // The second write has another size and so tests a replacement in the new store, after the first
  // has tested a new variable.
  ASSERT_EQ(rig.Set(u"AfterMove", {4, 5}), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(u"AfterMove", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{4, 5}));
  // The new range holds the store now.
  const Bytes &flash = rig.Flash().Contents();
  // The second half of the flash is where base + bank lies. Reading it directly shows that the
  // store really moved and that later writes went there.
  Bytes moved(flash.begin() + bank, flash.begin() + 2 * bank);
  NVRAM_STORE store;
  UINTN d = NvramDataOffset(moved.data(), bank);
  ASSERT_NE(d, 0u);
  NvramSetupStore(&store, moved.data(), bank, (UINT32)(d + NVRAM_FFS_HEADER_SIZE), STORE_NV, nullptr);
  ScanStoreEnd(&store);
  EXPECT_NE(FindInStore(u"AfterMove", &kVendor, &store, nullptr), nullptr);
}

// The PEI phase's variable-store block (standard format) with the given variables.
Bytes PeiStoreBlock(const std::vector<std::tuple<std::u16string, uint8_t, Bytes>> &variables) {
  // Room for the block header is reserved first and filled in at the end, when the total size is
  // known.
  Bytes block(sizeof(NVRAM_PEI_STORE_HEADER), 0);
  for (const auto &[name, state, data] : variables) {
    while (block.size() % 4) block.push_back(0xFF);
    NVRAM_PEI_VARIABLE_HEADER h{};
    h.StartId = NVRAM_PEI_START_ID;
    // The tests pass 0x3F for a live record and 0x3C for a deleted one. The second is the first
    // with its two low bits cleared, as flash marks a record by turning ones into zeros.
    h.State = state;
    h.Attributes = kNvBsRt;
    // In bytes, with the terminator: "PeiSetting" gives (10 + 1) * 2 = 22. The data follows the
    // name without padding; records alone are aligned to 4 bytes.
    h.NameSize = (UINT32)((name.size() + 1) * 2);
    h.DataSize = (UINT32)data.size();
    h.VendorGuid = kVendor;
    const uint8_t *hb = (const uint8_t *)&h;
    block.insert(block.end(), hb, hb + sizeof h);
    const uint8_t *nb = (const uint8_t *)name.c_str();
    block.insert(block.end(), nb, nb + h.NameSize);
    block.insert(block.end(), data.begin(), data.end());
  }
  NVRAM_PEI_STORE_HEADER header{};
  header.Signature = gEfiVariableGuid;
  header.Size = (UINT32)block.size();
  header.Format = NVRAM_PEI_STORE_FORMATTED;
  header.State = NVRAM_PEI_STORE_HEALTHY;
  std::memcpy(block.data(), &header, sizeof header);
  return block;
}

// The layout is a 2-byte name size, the 16-byte GUID and the name with its terminator.
Bytes PeiNameHob(const std::u16string &name) {
  Bytes data(2);
  uint16_t size = (uint16_t)((name.size() + 1) * 2);
  std::memcpy(data.data(), &size, 2);
  const uint8_t *g = (const uint8_t *)&kVendor;
  data.insert(data.end(), g, g + 16);
  const uint8_t *n = (const uint8_t *)name.c_str();
  data.insert(data.end(), n, n + size);
  return data;
}

TEST(SmmPeiImport, ThePeiPhasesVariablesAreServedThenImported) {
  DriverRig rig;
  host::HobBuilder hobs;
  hobs.AddGuid(gEfiVariableGuid, PeiStoreBlock({{u"PeiSetting", 0x3F, {9, 8}}, {u"PeiGone", 0x3C, {1}}}));
  hobs.AddGuid(gNvramPeiVariableHobGuid, PeiNameHob(u"PeiA"));
  hobs.AddGuid(gNvramPeiVariableHobGuid, PeiNameHob(u"PeiA"));
  hobs.AddGuid(gNvramPeiVariableHobGuid, PeiNameHob(u"PeiB"));
  rig.extra_hobs = hobs.Bytes();
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  Bytes v;
  ASSERT_EQ(rig.Get(u"PeiSetting", &v), EFI_SUCCESS) << "the PEI block serves before the take-over";
  EXPECT_EQ(v, (Bytes{9, 8}));
  EXPECT_EQ(rig.Get(u"PeiGone", &v), EFI_NOT_FOUND);
  ASSERT_EQ(rig.StartSmm(), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(NVRAM_PEI_LIST_NAME, &v, gNvramMemTypeLockGuid), EFI_SUCCESS);
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v[0] | (v[1] << 8), 2) << "the repeated name counts once";
  // A 2-byte count, then per name a 2-byte size, a 16-byte GUID and the name. "PeiA" and "PeiB"
  // take 10 bytes each, so the list has 2 + 36 + 20 = 58 bytes.
  EXPECT_EQ(v.size(), 2 + 2 * (2 + 16) + 10 + 10);
  // Without the PEI blocks in the next boot the setting can be found only if it was written to the
  // store.
  rig.extra_hobs.clear();
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(u"PeiSetting", &v), EFI_SUCCESS) << "not imported into the store";
  EXPECT_EQ(v, (Bytes{9, 8}));
  EXPECT_EQ(rig.Get(u"PeiGone", &v), EFI_NOT_FOUND);
}

// A status-code router: the one listener it gets and whether it was taken off again.
struct FakeRsc {
  using CALLBACK = EFI_STATUS(EFIAPI *)(UINT32, UINT32, UINT32, const EFI_GUID *, VOID *);
  // These two pointers are the whole object, in the order the protocol has them; the static
  // members take no space in it.
  EFI_STATUS(EFIAPI *Register)(CALLBACK, EFI_TPL) = OnRegister;
  EFI_STATUS(EFIAPI *Unregister)(CALLBACK) = OnUnregister;
  static inline CALLBACK listener = nullptr;
  static inline int unregistered = 0;
  static EFI_STATUS EFIAPI OnRegister(CALLBACK c, EFI_TPL) {
    listener = c;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI OnUnregister(CALLBACK) {
    // Counts the call and keeps listener set, so that the test can still call the driver's
    // callback after it has been taken off.
    unregistered++;
    return EFI_SUCCESS;
  }
};

TEST(SmmDriverHandOver, TheOsLoaderStartIsToldToSmmOnce) {
  // Both objects are static so that the lambda can use them without a capture; their addresses go
  // to the drivers. The static members of FakeRsc outlive a single run and are therefore reset by
  // hand.
  static FakeRsc rsc;
  static EFI_RUNTIME_SERVICES smm_rt;
  std::memset(&smm_rt, 0, sizeof smm_rt);
  FakeRsc::listener = nullptr;
  FakeRsc::unregistered = 0;
  DriverRig rig;
  rig.before_dispatch = [](host::Boot &boot) {
    EFI_HANDLE h = nullptr;
    ASSERT_EQ(boot.BootServices()->InstallProtocolInterface(&h, &gEfiRscHandlerProtocolGuid, EFI_NATIVE_INTERFACE,
                                                            &rsc),
              EFI_SUCCESS);
    // The table has to be in place before the drivers are dispatched. It starts zeroed, so a
    // SetVariable pointer found later was put there by the SMM driver.
    ASSERT_EQ(boot.Smm().InstallConfigurationTable(&gNvramSmmRuntimeServicesTableGuid, &smm_rt, sizeof smm_rt),
              EFI_SUCCESS);
  };
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  ASSERT_NE(FakeRsc::listener, nullptr);
  // An unrelated status code is turned down and does not use up the one report, as the next call
  // still succeeds.
  EXPECT_EQ(FakeRsc::listener(1, 0x03090001, 0, nullptr, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(FakeRsc::listener(1, 0x03090002, 0, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(FakeRsc::unregistered, 1);
  EXPECT_EQ(FakeRsc::listener(1, 0x03090002, 0, nullptr, nullptr), EFI_ALREADY_STARTED);
  // SMM code reaches the variables through the SMM runtime-services table too.
  ASSERT_NE(smm_rt.SetVariable, nullptr);
  EFI_STATUS set = EFI_NOT_STARTED;
  rig.B().Smm().RunInSmm([&] {
    UINT8 v = 7;
    set = smm_rt.SetVariable(u"FromSmmTable", &kVendor, kNvBsRt, 1, &v);
  });
  EXPECT_EQ(set, EFI_SUCCESS);
  Bytes v;
  ASSERT_EQ(rig.Get(u"FromSmmTable", &v), EFI_SUCCESS);
  EXPECT_EQ(v, Bytes{7});
}

TEST_F(SmmDriver, VariablePropertiesBindWritesAndFreezeAtTheLock) {
  // Just the functions called here are declared, in the order of the protocol's fields.
  struct CHECK {
    EFI_STATUS(EFIAPI *Register)(VOID *);
    EFI_STATUS(EFIAPI *Set)(const CHAR16 *, const EFI_GUID *, const NVRAM_VAR_CHECK_PROPERTY *);
    EFI_STATUS(EFIAPI *Get)(const CHAR16 *, const EFI_GUID *, NVRAM_VAR_CHECK_PROPERTY *);
  };
  void *p = nullptr;
  ASSERT_EQ(rig.B().BootServices()->LocateProtocol(&gEdkiiVarCheckProtocolGuid, nullptr, &p), EFI_SUCCESS);
  auto *check = (CHECK *)p;
  // The last two values bound the data size, 2 to 4 bytes, so writes of 1 and 5 bytes fail and one
  // of 3 bytes passes.
  NVRAM_VAR_CHECK_PROPERTY property{NVRAM_VAR_CHECK_PROPERTY_REVISION, 0, kNvBsRt, 2, 4};
  NVRAM_VAR_CHECK_PROPERTY read{};
  EXPECT_EQ(check->Register(nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(check->Get(u"", &kVendor, &read), EFI_INVALID_PARAMETER);
  EXPECT_EQ(check->Get(u"Bounded", &kVendor, &read), EFI_NOT_FOUND);
  ASSERT_EQ(check->Set(u"Bounded", &kVendor, &property), EFI_SUCCESS);
  ASSERT_EQ(check->Get(u"Bounded", &kVendor, &read), EFI_SUCCESS);
  EXPECT_EQ(read.MaxSize, 4u);
  EXPECT_EQ(rig.Set(u"Bounded", {1}), EFI_INVALID_PARAMETER) << "below the minimum size";
  EXPECT_EQ(rig.Set(u"Bounded", {1, 2, 3, 4, 5}), EFI_INVALID_PARAMETER) << "above the maximum size";
  EXPECT_EQ(rig.Set(u"Bounded", {1, 2}, kBsRt), EFI_INVALID_PARAMETER) << "other attributes";
  EXPECT_EQ(rig.Set(u"Bounded", {1, 2, 3}), EFI_SUCCESS);
  NVRAM_VAR_CHECK_PROPERTY frozen{NVRAM_VAR_CHECK_PROPERTY_REVISION, NVRAM_VAR_CHECK_READ_ONLY, 0, 0, ~0ull};
  ASSERT_EQ(check->Set(u"Frozen", &kVendor, &frozen), EFI_SUCCESS);
  // A read-only property binds at once, even for a variable that does not exist yet, unlike a lock
  // request, which waits for ready-to-lock.
  EXPECT_EQ(rig.Set(u"Frozen", {1}), EFI_WRITE_PROTECTED);
  rig.B().Smm().SignalReadyToLock();
  EXPECT_EQ(check->Set(u"Later", &kVendor, &property), EFI_ACCESS_DENIED);
  EXPECT_EQ(check->Get(u"Bounded", &kVendor, &read), EFI_SUCCESS) << "reading stays allowed";
}

TEST(SmmMor, LockSequence) {
  DriverRig rig;
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  rig.B().Smm().SignalReadyToLock();
  auto lock = [&](const Bytes &v, UINT32 a = kNvBsRt) { return rig.Set(NVRAM_MOR_LOCK_NAME, v, a, gMorLockGuid); };
  auto mor = [&](UINT8 v) { return rig.Set(NVRAM_MOR_NAME, {v}, kNvBsRt, gMorControlGuid); };
  auto lock_value = [&] {
    Bytes v;
    EXPECT_EQ(rig.Get(NVRAM_MOR_LOCK_NAME, &v, gMorLockGuid), EFI_SUCCESS);
    // 0xEE is none of the lock's values 0, 1 and 2, so a reply of the wrong length fails every
    // comparison.
    return v.size() == 1 ? v[0] : 0xEE;
  };
  Bytes v;
  ASSERT_EQ(rig.Get(NVRAM_MOR_NAME, &v, gMorControlGuid), EFI_SUCCESS);
  EXPECT_EQ(v, Bytes{0});
  EXPECT_EQ(lock_value(), 0);
  EXPECT_EQ(mor(0x10), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mor(0x11), EFI_SUCCESS);
  EXPECT_EQ(lock({1}, kBsRt), EFI_INVALID_PARAMETER);
  EXPECT_EQ(lock({3}), EFI_INVALID_PARAMETER);
  const Bytes key = {1, 2, 3, 4, 5, 6, 7, 8};
  // An 8-byte write to the unlocked variable sets a key. Reading then gives 2, a state and not the
  // key; a plain 0 does not unlock it and the control variable refuses writes.
  EXPECT_EQ(lock(key), EFI_SUCCESS);
  EXPECT_EQ(lock_value(), 2);
  EXPECT_EQ(lock({0}), EFI_ACCESS_DENIED);
  EXPECT_EQ(mor(0), EFI_ACCESS_DENIED);
  EXPECT_EQ(lock({}), EFI_WRITE_PROTECTED);
  // The same 8 bytes now unlock: the value returns to 0 and the control variable can be written
  // again.
  EXPECT_EQ(lock(key), EFI_SUCCESS);
  EXPECT_EQ(lock_value(), 0);
  EXPECT_EQ(mor(1), EFI_SUCCESS);
  EXPECT_EQ(lock(key), EFI_SUCCESS);
  // One wrong key turns state 2 into state 1, locked without a key. From there even the right key
  // is refused, so keys cannot be tried one after another.
  EXPECT_EQ(lock({8, 7, 6, 5, 4, 3, 2, 1}), EFI_ACCESS_DENIED);
  EXPECT_EQ(lock_value(), 1);
  EXPECT_EQ(lock(key), EFI_ACCESS_DENIED) << "a wrong key must use the only try";
  EXPECT_EQ(mor(0), EFI_ACCESS_DENIED);
  // The entry at index 0 is read only when the expectation fails, and then the list has at least
  // one.
  EXPECT_TRUE(rig.B().Violations().empty()) << rig.B().Violations()[0];
}

// The lock's key is a secret: once the write is answered, no memory the OS can read (the
// runtime driver's communication buffer among it) still holds it.
TEST(SmmMor, TheKeyDoesNotStayInMemoryTheOsCanRead) {
  DriverRig rig;
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  rig.B().Smm().SignalReadyToLock();
  const Bytes key = {0x5A, 0xC3, 0x17, 0xE9, 0x42, 0x8D, 0x6B, 0xF0};
  ASSERT_EQ(rig.Set(NVRAM_MOR_LOCK_NAME, key, kNvBsRt, gMorLockGuid), EFI_SUCCESS);
  // An empty snapshot makes this walk every allocation. Boot-services memory is skipped, as the OS
  // reclaims it; the three types kept stay in place at runtime.
  for (const host::MemoryAllocation &a : rig.B().Memory().AllocatedSince(host::MemorySnapshot{})) {
    if (a.type != EfiRuntimeServicesData && a.type != EfiRuntimeServicesCode && a.type != EfiACPIMemoryNVS) {
      continue;
    }
    const UINT8 *bytes = reinterpret_cast<const UINT8 *>(static_cast<uintptr_t>(a.address));
    // Written as a sum because a.bytes - key.size() would wrap for a block shorter than 8 bytes.
    // Stepping by one byte finds the key at any alignment.
    for (uint64_t at = 0; at + key.size() <= a.bytes; at++) {
      ASSERT_NE(std::memcmp(bytes + at, key.data(), key.size()), 0)
          << "the key lies in a runtime block of " << a.bytes << " bytes at offset " << at;
    }
  }
  // Shows that the key had really been taken, so the empty search is not due to a write that was
  // lost.
  EXPECT_EQ(rig.Set(NVRAM_MOR_LOCK_NAME, key, kNvBsRt, gMorLockGuid), EFI_SUCCESS) << "the key still unlocks";
}

TEST(SmmMonotonic, TheHighCountOnlyGrows) {
  DriverRig rig;
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  UINT32 first = 0, second = 0;
  ASSERT_EQ(rig.Rt()->GetNextHighMonotonicCount(&first), EFI_SUCCESS);
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  ASSERT_EQ(rig.Rt()->GetNextHighMonotonicCount(&second), EFI_SUCCESS);
  // The count must grow over the reset, so it has to be kept in flash; by how much it grows is
  // left open.
  EXPECT_GT(second, first);
  UINT32 back = 1;
  // Neither setting the counter back nor deleting it is allowed, since both would let old values
  // come up again.
  EXPECT_EQ(rig.Rt()->SetVariable(NVRAM_MONOTONIC_NAME, &gNvramMemTypeLockGuid, 0x07, 4, &back),
            EFI_WRITE_PROTECTED);
  EXPECT_EQ(rig.Rt()->SetVariable(NVRAM_MONOTONIC_NAME, &gNvramMemTypeLockGuid, 0, 0, nullptr),
            EFI_WRITE_PROTECTED);
}

}  // namespace
}  // namespace var_drivers_test
