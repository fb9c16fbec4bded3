// VarStoreDxe through gRT: local service, persistence over resets, the critical section,
// the monotonic counter, the table CRC, runtime access and the address-map change.
#include "var_drivers_rig.h"

#include <sys/mman.h>

#include "library/crc32.h"
#include "uefi/protocols/status_code.h"

namespace var_drivers_test {
namespace {

// GoogleTest builds a new fixture, and so a new rig, for each test. State carries over only
// between Boot calls on the same rig, which is how the tests below model a reset.
class RuntimeDriver : public ::testing::Test {
 protected:
  DriverRig rig;
};

TEST_F(RuntimeDriver, ServesLocallyAndKeepsSettingsOverResets) {
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"Setting", {1, 2, 3}), EFI_SUCCESS);
  // kBsRt takes the place of the default attributes here, so this variable is the volatile one
  // that the second Boot has to lose.
  ASSERT_EQ(rig.Set(u"Scratch", {9}, kBsRt), EFI_SUCCESS);
  Bytes v;
  ASSERT_EQ(rig.Get(u"Setting", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{1, 2, 3}));
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(u"Setting", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{1, 2, 3}));
  EXPECT_EQ(rig.Get(u"Scratch", &v), EFI_NOT_FOUND) << "a volatile variable outlived the reset";
}

}  // namespace
}  // namespace var_drivers_test

namespace var_drivers_test {
namespace {

struct StatusCodes {
  // Report is a bare function pointer with no context argument, so what it records has to be
  // static. It therefore outlives the fixture, and a test clears it before use.
  static inline std::vector<std::pair<UINT32, UINT32>> seen;
  static EFI_STATUS EFIAPI Report(UINT32 type, UINT32 value, UINT32, const EFI_GUID *, const VOID *) {
    seen.emplace_back(type, value);
    return EFI_SUCCESS;
  }
};

TEST_F(RuntimeDriver, ReportsItsStartAsAProgressCode) {
  static EFI_STATUS_CODE_PROTOCOL router = {StatusCodes::Report};
  StatusCodes::seen.clear();
  // The router has to be installed before the driver is dispatched, or the code reported at its
  // start would find no listener. The lambda needs no capture because router is static, which also
  // keeps the installed interface valid after the hook returns.
  rig.before_dispatch = [](host::Boot &boot) {
    EFI_HANDLE h = nullptr;
    ASSERT_EQ(boot.BootServices()->InstallProtocolInterface(&h, &gEfiStatusCodeRuntimeProtocolGuid,
                                                            EFI_NATIVE_INTERFACE, &router),
              EFI_SUCCESS);
  };
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  ASSERT_FALSE(StatusCodes::seen.empty());
  EXPECT_EQ(StatusCodes::seen.front(), std::make_pair(EFI_PROGRESS_CODE, 0x03108000u));
}

// The flash-write hook runs while Set holds the critical section, so the nested Get has its
// guard's Begin refused and returns before it touches the stores. A guard whose Begin failed does
// not call End, so the outer call keeps its section.
TEST_F(RuntimeDriver, AReentrantCallFromAnInterruptIsRefused) {
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  // A start value that differs from the expected one makes the test fail if the hook never runs.
  EFI_STATUS inner = EFI_NOT_STARTED;
  rig.Board().on_flash_write = [&] {
    Bytes v;
    inner = rig.Get(u"Any", &v);
  };
  EXPECT_EQ(rig.Set(u"Outer", {1}), EFI_SUCCESS);
  rig.Board().on_flash_write = nullptr;
  EXPECT_EQ(inner, EFI_ACCESS_DENIED);
  Bytes v;
  EXPECT_EQ(rig.Get(u"Outer", &v), EFI_SUCCESS) << "the section was not released";
}

// While the driver programs the flash: every legacy interrupt masked and SMIs off; after
// it, both masks and the FCH bytes as they were.
TEST_F(RuntimeDriver, TheCriticalSectionMasksInterruptsAndSmis) {
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  // Neither mask is 0xFF, so a mask that is merely left closed cannot pass for a restored one.
  rig.Machine().IoWrite(0x21, 1, 0xB8);
  rig.Machine().IoWrite(0xA1, 1, 0x8F);
  rig.FchSmi().Poke8(0xFED8029B, 0x05);
  rig.FchSmi().Poke8(0xFED802B2, 0x41);
  uint8_t master = 0, slave = 0, smi = 0, enable2 = 0;
  rig.Board().on_flash_write = [&] {
    master = rig.Standard().pic().Mask(host::LegacyPic::Master);
    slave = rig.Standard().pic().Mask(host::LegacyPic::Slave);
    smi = rig.FchSmi().Peek8(0xFED8029B);
    enable2 = rig.FchSmi().Peek8(0xFED802B2);
  };
  ASSERT_EQ(rig.Set(u"Guarded", {1}), EFI_SUCCESS);
  rig.Board().on_flash_write = nullptr;
  EXPECT_EQ(master, 0xFF);
  EXPECT_EQ(slave, 0xFF);
  // Only one bit of each byte may change inside the section: 0x05 | 0x80 = 0x85 here, and 0x41
  // with 0x40 cleared = 0x01 below. The other bits have to stay as they were.
  EXPECT_EQ(smi, 0x85) << "SMIs stayed on while the flash was programmed";
  EXPECT_EQ(enable2, 0x01);
  EXPECT_EQ(rig.Standard().pic().Mask(host::LegacyPic::Master), 0xB8);
  EXPECT_EQ(rig.Standard().pic().Mask(host::LegacyPic::Slave), 0x8F);
  EXPECT_EQ(rig.FchSmi().Peek8(0xFED8029B), 0x05);
  EXPECT_EQ(rig.FchSmi().Peek8(0xFED802B2), 0x41);
}

// With the platform setting, the HPET's main counter stands still while the driver owns
// the flash, until the SMM driver takes over.
TEST_F(RuntimeDriver, TheHpetHaltsInTheCriticalSectionWhenConfigured) {
  // Token 1581 is NVRAM_PCD_HALT_HPET. It is added before Boot so that the setting is there when
  // the driver starts.
  rig.pcds.push_back({1581, {1}});
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  const uint64_t config = 0xFED00010;
  // Bit 0 of the HPET's general configuration register lets the main counter run. It is set first
  // because a counter already stopped would prove nothing about the halt.
  rig.Machine().MmioWrite(config, 8, rig.Machine().MmioRead(config, 8) | 1);
  bool running_inside = true;
  rig.Board().on_flash_write = [&] { running_inside = rig.Standard().hpet().Enabled(); };
  ASSERT_EQ(rig.Set(u"Timed", {1}), EFI_SUCCESS);
  EXPECT_FALSE(running_inside);
  EXPECT_TRUE(rig.Standard().hpet().Enabled()) << "the counter was not restarted";
  ASSERT_EQ(rig.StartSmm(), EFI_SUCCESS);
  // The start value is now the opposite of the expected TRUE, so a forwarded write that never
  // reaches the flash fails the test as well.
  running_inside = false;
  Bytes v;
  rig.Board().on_flash_write = [&] { running_inside = rig.Standard().hpet().Enabled(); };
  ASSERT_EQ(rig.Set(u"Timed", {2}), EFI_SUCCESS);
  rig.Board().on_flash_write = nullptr;
  EXPECT_TRUE(running_inside) << "halted after the SMM hand-over";
}

TEST_F(RuntimeDriver, PatchedTablesCarryTheirCrc) {
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  for (EFI_TABLE_HEADER *h : {&rig.Rt()->Hdr, &rig.B().BootServices()->Hdr}) {
    EFI_TABLE_HEADER copy = *h;
    UINT32 crc = h->CRC32;
    // The checksum covers the header that contains it, so it is computed with its own field at
    // zero. The saved copy then puts the live table back.
    h->CRC32 = 0;
    EXPECT_EQ(CalculateCrc32(h, h->HeaderSize), crc);
    *h = copy;
  }
}

// The high half lives in a non-volatile variable and is stored before it is used. If one boot
// stored 1, the next reads 1 and stores 2, so its counts are larger whatever the low half holds.
TEST_F(RuntimeDriver, MonotonicCountCarriesIntoTheHighHalf) {
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  UINT64 a = 0, b = 0;
  ASSERT_EQ(rig.B().BootServices()->GetNextMonotonicCount(&a), EFI_SUCCESS);
  ASSERT_EQ(rig.B().BootServices()->GetNextMonotonicCount(&b), EFI_SUCCESS);
  EXPECT_EQ(b, a + 1);
  EXPECT_NE(a >> 32, 0u) << "the high half is advanced once at entry";
  // The null check comes before the low half is advanced, so a refused call uses up no count.
  EXPECT_EQ(rig.B().BootServices()->GetNextMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  UINT64 c = 0;
  ASSERT_EQ(rig.B().BootServices()->GetNextMonotonicCount(&c), EFI_SUCCESS);
  EXPECT_GT(c >> 32, a >> 32) << "the high half did not survive the reset";
}

// The store images are moved and their old view is taken away, so any pointer the
// driver failed to convert faults.
TEST_F(RuntimeDriver, WorksAfterTheRuntimePagesMove) {
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  var_store::NVRAM_MAILBOX mailbox{};
  UINTN size = sizeof mailbox;
  ASSERT_EQ(rig.Rt()->GetVariable(var_store::NVRAM_MAILBOX_NAME, &var_store::gNvramCommunicationGuid, nullptr,
                                  &size, &mailbox),
            EFI_SUCCESS);
  auto *globals = (const var_store::NVRAM_GLOBALS *)(uintptr_t)mailbox.Globals;
  std::vector<std::pair<void *, size_t>> images;
  for (const var_store::NVRAM_STORE *s : {globals->NvStore, globals->VolatileStore}) {
    // mprotect works on whole pages, so the size is rounded up: with 4 KB pages, 0x1800 bytes
    // become 0x2000.
    images.emplace_back(s->Begin, (s->Size + EFI_PAGE_SIZE - 1) & ~(uint64_t)(EFI_PAGE_SIZE - 1));
  }
  ASSERT_EQ(rig.StartSmm(), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"Os", {1, 2}), EFI_SUCCESS);
  // 0x03 is non-volatile plus boot-service access without runtime access, so this variable must
  // vanish from reads and from enumeration after ExitBootServices.
  ASSERT_EQ(rig.Set(u"BootOnly", {3}, 0x03), EFI_SUCCESS);
  rig.ExitBootServices();
  ASSERT_EQ(rig.MoveRuntime(), EFI_SUCCESS);
  // SMM keeps using the physical addresses (its own mapping): the old view is hidden only
  // while the runtime driver alone runs.
  auto hide = [&](int protection) {
    for (auto &[p, n] : images) ASSERT_EQ(mprotect(p, n, protection), 0);
  };
  hide(PROT_NONE);
  Bytes v;
  EXPECT_EQ(rig.Get(u"Os", &v), EFI_SUCCESS);
  EXPECT_EQ(v, (Bytes{1, 2}));
  EXPECT_EQ(rig.Get(u"BootOnly", &v), EFI_NOT_FOUND);
  UINT64 max = 0, remaining = 0, largest = 0;
  // The attributes have to include runtime access, since after ExitBootServices the service
  // answers EFI_INVALID_PARAMETER without it.
  EXPECT_EQ(rig.Rt()->QueryVariableInfo(kNvBsRt, &max, &remaining, &largest), EFI_SUCCESS);
  // This write is forwarded, and SMM updates the stores through the old addresses, so the view is
  // opened for it. RuntimeSetVariable does not sync afterwards; the next Get does, with the view
  // hidden again, so the rescan itself must run on converted pointers.
  hide(PROT_READ | PROT_WRITE);
  EXPECT_EQ(rig.Set(u"FromOs", {4}), EFI_SUCCESS);
  hide(PROT_NONE);
  EXPECT_EQ(rig.Get(u"FromOs", &v), EFI_SUCCESS) << "the mirrored change was not rescanned";
  auto names = rig.Names();
  EXPECT_EQ(std::find(names.begin(), names.end(), u"BootOnly"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), u"FromOs"), names.end());
  hide(PROT_READ | PROT_WRITE);
  // A fresh boot shows that the forwarded write reached the flash and not just the copies in
  // memory.
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  EXPECT_EQ(rig.Get(u"FromOs", &v), EFI_SUCCESS);
}

}  // namespace
}  // namespace var_drivers_test
