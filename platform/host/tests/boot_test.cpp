// The boot as a whole: its tables, the HOB list, the platform table, Run/End and a new
// boot on the same machine.
#include "host/boot.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/events.h"
#include "host/hob_builder.h"
#include "host/memory.h"
#include "library/crc32.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "uefi/hob.h"

namespace host {
namespace {

// The checksum is defined with its own field as zero, so that field is cleared in a copy and the
// live table stays as it was. HeaderSize sets how many bytes are covered.
template <typename T>
bool HeaderCrcValid(const T &table) {
  T copy = table;
  copy.Hdr.CRC32 = 0;
  return CalculateCrc32(&copy, table.Hdr.HeaderSize) == table.Hdr.CRC32;
}

// Gives the pointer of the first entry whose GUID matches byte for byte, or null when there is
// none, which lets the tests below check for removal.
void *FindTable(EFI_SYSTEM_TABLE *st, const EFI_GUID &guid) {
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
    if (std::memcmp(&st->ConfigurationTable[i].VendorGuid, &guid, sizeof(guid)) == 0) {
      return st->ConfigurationTable[i].VendorTable;
    }
  }
  return nullptr;
}

// Checks a fresh boot before anything is installed: the tables point at one another, their
// checksums hold, and the configuration table leads to the same objects that Boot's accessors
// return.
TEST(BootTables, SystemTableHeadersAndConfigurationTables) {
  Machine machine;
  Boot boot(machine);
  EFI_SYSTEM_TABLE *st = boot.SystemTable();
  EXPECT_EQ(st->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(st->Hdr.Revision, EFI_2_70_SYSTEM_TABLE_REVISION);
  EXPECT_EQ(st->BootServices, boot.BootServices());
  EXPECT_EQ(st->RuntimeServices, boot.RuntimeServices());
  EXPECT_EQ(boot.BootServices()->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_EQ(boot.RuntimeServices()->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  EXPECT_TRUE(HeaderCrcValid(*st));
  EXPECT_TRUE(HeaderCrcValid(*boot.BootServices()));
  EXPECT_TRUE(HeaderCrcValid(*boot.RuntimeServices()));
  EXPECT_EQ(FindTable(st, gEfiHobListGuid), boot.HobList());
  EXPECT_EQ(FindTable(st, gEfiDxeServicesTableGuid), boot.DxeServices());
  EXPECT_EQ(FindTable(st, gHostPlatformTableGuid), boot.PlatformTable());
  // Both have to lie in the boot's own arena, not in ordinary host memory.
  EXPECT_TRUE(boot.Memory().Contains(boot.HobList()));
  EXPECT_TRUE(boot.Memory().Contains(boot.PlatformTable()));
}

// Takes one GUID through its life: a new GUID adds an entry, the same GUID again swaps the pointer
// without adding one, and a null table removes it. The entry count is compared with the starting
// value because a boot already has tables of its own.
TEST(BootTables, InstallConfigurationTableAddsReplacesRemovesAndKeepsTheCrc) {
  Machine machine;
  Boot boot(machine);
  EFI_BOOT_SERVICES *bs = boot.BootServices();
  EFI_SYSTEM_TABLE *st = boot.SystemTable();
  constexpr EFI_GUID kGuid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  int a = 0, b = 0;
  UINTN before = st->NumberOfTableEntries;
  ASSERT_EQ(bs->InstallConfigurationTable(&kGuid, &a), EFI_SUCCESS);
  EXPECT_EQ(st->NumberOfTableEntries, before + 1);
  EXPECT_EQ(FindTable(st, kGuid), &a);
  ASSERT_EQ(bs->InstallConfigurationTable(&kGuid, &b), EFI_SUCCESS);
  EXPECT_EQ(st->NumberOfTableEntries, before + 1);
  EXPECT_EQ(FindTable(st, kGuid), &b);
  // The entry count is part of the checksummed table, so the checksum has to be renewed after a
  // change.
  EXPECT_TRUE(HeaderCrcValid(*st));
  ASSERT_EQ(bs->InstallConfigurationTable(&kGuid, nullptr), EFI_SUCCESS);
  EXPECT_EQ(FindTable(st, kGuid), nullptr);
  EXPECT_EQ(st->NumberOfTableEntries, before);
  // The entry is already gone, so removing it again is an error and not a silent success.
  EXPECT_EQ(bs->InstallConfigurationTable(&kGuid, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(bs->InstallConfigurationTable(nullptr, &a), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(HeaderCrcValid(*st));
}

TEST(BootTables, HarnessImageHandleCarriesItsMarker) {
  Machine machine;
  Boot boot(machine);
  ASSERT_NE(boot.HarnessImageHandle(), nullptr);
  // Starts as a non-null dummy; only the status is checked, so the test does not depend on which
  // interface pointer the marker carries.
  void *interface = (void *)1;
  EXPECT_EQ(boot.BootServices()->HandleProtocol(boot.HarnessImageHandle(), &gHostHarnessImageGuid,
                                                &interface),
            EFI_SUCCESS);
}

// The list must be the handoff block, then the builder's bytes unchanged, then the end marker,
// with no gap between them. The offsets below rely on that layout.
TEST(BootHobList, HandoffThenTheTestsHobsVerbatimThenTheEnd) {
  constexpr EFI_GUID kName = {0xabcdef01, 0x2345, 0x6789, {1, 2, 3, 4, 5, 6, 7, 8}};
  HobBuilder hobs;
  hobs.AddGuid(kName, std::vector<uint8_t>{1, 2, 3, 4, 5});
  BootConfig config;
  config.hob_list = hobs.Bytes();
  config.boot_mode = BOOT_ON_FLASH_UPDATE;
  Machine machine;
  Boot boot(machine, config);

  auto *base = (uint8_t *)boot.HobList();
  auto *phit = (EFI_HOB_HANDOFF_INFO_TABLE *)base;
  EXPECT_EQ(phit->Header.HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(phit->Header.HobLength, sizeof(EFI_HOB_HANDOFF_INFO_TABLE));
  EXPECT_EQ(phit->Version, EFI_HOB_HANDOFF_TABLE_VERSION);
  EXPECT_EQ(phit->BootMode, BOOT_ON_FLASH_UPDATE);
  EXPECT_EQ(phit->EfiMemoryBottom, boot.Memory().Base());
  EXPECT_EQ(phit->EfiMemoryTop, boot.Memory().Base() + boot.Memory().Size());
  EXPECT_EQ(std::memcmp(base + sizeof(*phit), hobs.Bytes().data(), hobs.Size()), 0);
  auto *end = (EFI_HOB_GENERIC_HEADER *)(base + sizeof(*phit) + hobs.Size());
  EXPECT_EQ(end->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  // The handoff block points at the end marker itself, not at the byte after it.
  EXPECT_EQ(phit->EfiEndOfHobList, (EFI_PHYSICAL_ADDRESS)(uintptr_t)end);
}

// Calls go through the table's function pointers with its Context, as a driver would make them,
// and the effect is then checked on the machine.
TEST(BootPlatformTable, MembersReachTheMachine) {
  Machine machine;
  Boot boot(machine);
  HOST_PLATFORM_TABLE *t = boot.PlatformTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Signature, HOST_PLATFORM_TABLE_SIGNATURE);
  EXPECT_EQ(t->PciExpressBase, machine.EcamBase());

  uint64_t before = machine.Clock().NowNs();
  // Stall here counts nanoseconds, unlike the boot service of the same name, which takes
  // microseconds.
  t->Stall(t->Context, 1500);
  EXPECT_EQ(machine.Clock().NowNs(), before + 1500);

  t->DebugWrite(t->Context, 0x40, "hello from a driver\n");
  EXPECT_NE(machine.DebugLog().find("hello from a driver\n"), std::string::npos);

  // Gives the register a known value first, so the value read back can only come from the write
  // through the table.
  machine.SetMsr(0x1A0, 0);
  t->WriteMsr(t->Context, 0x1A0, 0x1234);
  EXPECT_EQ(t->ReadMsr(t->Context, 0x1A0), 0x1234u);
  EXPECT_EQ(machine.ReadMsr(0x1A0), 0x1234u);
  // The timestamp counter counts from the clock at its frequency; a write sets it.
  t->WriteMsr(t->Context, kMsrTimeStampCounter, 1000);
  UINT64 tsc = t->ReadMsr(t->Context, kMsrTimeStampCounter);
  t->Stall(t->Context, 1000000);
  UINT64 later = t->ReadMsr(t->Context, kMsrTimeStampCounter);
  // A register access takes time too. The stall of 1,000,000 ns is 1 ms, or tsc_hz / 1000 ticks,
  // and one access falls between the two samples. At 3 GHz and 100 ns per access that would be
  // 3,000,000 + 300.
  uint64_t per_access = machine.Timing().msr_ns * machine.Timing().tsc_hz / 1000000000u;
  EXPECT_EQ(tsc, 1000u);
  EXPECT_EQ(later - tsc, machine.Timing().tsc_hz / 1000 + per_access);

  // The arena is RAM to the MMIO accessors.
  void *p = nullptr;
  ASSERT_EQ(boot.BootServices()->AllocatePool(EfiBootServicesData, 8, &p), EFI_SUCCESS);
  // Written through the table and read by plain pointer, then read through the table: both routes
  // must reach the same bytes.
  t->MmioWrite(t->Context, (uint64_t)(uintptr_t)p, 4, 0xCAFEF00D);
  EXPECT_EQ(*(uint32_t *)p, 0xCAFEF00Du);
  EXPECT_EQ(t->MmioRead(t->Context, (uint64_t)(uintptr_t)p, 4), 0xCAFEF00Du);
}

// A failed assert must go both ways, into the boot's own list and to the handler, and the call
// returns so that the test can go on.
TEST(BootPlatformTable, AssertFailuresAreRecordedAndHandedOn) {
  Machine machine;
  Boot boot(machine);
  std::vector<std::string> seen;
  boot.SetAssertHandler([&](const AssertFailure &f) { seen.push_back(f.description); });
  HOST_PLATFORM_TABLE *t = boot.PlatformTable();
  t->AssertFailed(t->Context, "driver.cpp", 42, "Count < 4");
  ASSERT_EQ(boot.AssertFailures().size(), 1u);
  EXPECT_EQ(boot.AssertFailures()[0].file, "driver.cpp");
  EXPECT_EQ(boot.AssertFailures()[0].line, 42u);
  EXPECT_EQ(boot.AssertFailures()[0].description, "Count < 4");
  EXPECT_EQ(seen, std::vector<std::string>{"Count < 4"});
}

TEST(BootLibrary, BindLibraryPointsTheGlobalsAtTheBoot) {
  Machine machine;
  Boot boot(machine);
  boot.BindLibrary();
  EXPECT_EQ(gST, boot.SystemTable());
  EXPECT_EQ(gBS, boot.BootServices());
  EXPECT_EQ(gRT, boot.RuntimeServices());
  EXPECT_EQ(gDS, boot.DxeServices());
  EXPECT_EQ(gImageHandle, boot.HarnessImageHandle());
  // The leading :: picks the library function, which has no boot argument. Memory from this boot's
  // arena shows that the library really works through the bound globals.
  void *p = ::AllocatePool(24);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(boot.Memory().Contains(p));
  ::FreePool(p);
}

// --- Run / End ---------------------------------------------------------------------------

TEST(BootRun, ABodyThatReturnsEndsWithNone) {
  Machine machine;
  Boot boot(machine);
  bool ran = false;
  EXPECT_EQ(boot.Run([&] { ran = true; }), ResetKind::None);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(boot.Ended());
}

// One way to end a boot, with the kind that Run must report. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores.
struct ResetCase {
  const char *name;
  std::function<void(Boot &)> reset;
  ResetKind expected;
};

class BootRunReset : public testing::TestWithParam<ResetCase> {};

constexpr EFI_GUID kWatchedGuid = {
    0x3e1f0c52, 0x7a94, 0x4d26, {0xb8, 0x03, 0x5c, 0x61, 0x9e, 0x2a, 0x47, 0xd0}};

// A driver's protocol notify for guid that resets the machine.
void ResetOnInstallOf(Boot &b, const EFI_GUID &guid) {
  EFI_EVENT e = nullptr;
  // The notify is a plain function pointer and its lambda cannot capture, so it finds the machine
  // through Boot::Current().
  b.BootServices()->CreateEvent(
      EVT_NOTIFY_SIGNAL, TPL_CALLBACK,
      [](EFI_EVENT, void *) EFIAPI { Boot::Current()->GetMachine().RequestReset(ResetKind::Warm); },
      nullptr, &e);
  void *registration = nullptr;
  b.BootServices()->RegisterProtocolNotify(&guid, e, &registration);
}

// Runs once per ResetCase. The inner scope destroys the first boot before the second is built on
// the same machine, which must then start with no pending reset or violations and with working
// memory.
TEST_P(BootRunReset, UnwindsAtOnceAndTheNextBootOnTheMachineWorks) {
  Machine machine;
  {
    Boot boot(machine);
    void *kept = nullptr;
    ASSERT_EQ(boot.BootServices()->AllocatePool(EfiBootServicesData, 64, &kept), EFI_SUCCESS);
    // Stays false only if the reset leaves the body at once; a reset call that came back would set
    // it.
    bool after = false;
    ResetKind kind = boot.Run([&] {
      GetParam().reset(boot);
      after = true;
    });
    EXPECT_EQ(kind, GetParam().expected);
    EXPECT_FALSE(after) << "the body went on after the reset";
    EXPECT_EQ(boot.EndedBy(), GetParam().expected);
  }
  // Ending a boot does not count as a new one; the count goes up when the next Boot is built.
  EXPECT_EQ(machine.BootCount(), 1u);
  Boot second(machine);
  EXPECT_EQ(machine.BootCount(), 2u);
  EXPECT_EQ(machine.PendingReset(), ResetKind::None);
  EXPECT_TRUE(second.Violations().empty());
  void *p = nullptr;
  EXPECT_EQ(second.BootServices()->AllocatePool(EfiBootServicesData, 64, &p), EFI_SUCCESS);
  EXPECT_TRUE(second.Memory().Contains(p));
  bool ran = false;
  EXPECT_EQ(second.Run([&] { ran = true; }), ResetKind::None);
  EXPECT_TRUE(ran);
}

// The cases cover direct requests, the reset port, the watchdog, resets from inside notifies, and
// a wait that cannot end. The two port values differ only in bit 3: 0x0E must give a cold reset
// and 0x06 a warm one.
INSTANTIATE_TEST_SUITE_P(
    Resets, BootRunReset,
    testing::Values(
        ResetCase{"RequestReset", [](Boot &b) { b.GetMachine().RequestReset(ResetKind::Warm); },
                  ResetKind::Warm},
        ResetCase{"ResetPortFull", [](Boot &b) { b.GetMachine().IoWrite(0xCF9, 1, 0x0E); },
                  ResetKind::Cold},
        ResetCase{"ResetPortSoft", [](Boot &b) { b.GetMachine().IoWrite(0xCF9, 1, 0x06); },
                  ResetKind::Warm},
        ResetCase{"Watchdog",
                  [](Boot &b) {
                    b.BootServices()->SetWatchdogTimer(5, 0x10000, 0, nullptr);
                    // The watchdog is set in seconds and Stall takes microseconds: 6,000,000 is 6
                    // s, one past the limit of 5 s.
                    b.BootServices()->Stall(6'000'000);
                  },
                  ResetKind::Watchdog},
        ResetCase{"ResetFromATimerNotify",
                  [](Boot &b) {
                    EFI_EVENT e = nullptr;
                    b.BootServices()->CreateEvent(
                        EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK,
                        [](EFI_EVENT, void *) EFIAPI {
                          Boot::Current()->GetMachine().RequestReset(ResetKind::Shutdown);
                        },
                        nullptr, &e);
                    // Timer units are 100 ns, so 10,000 is 1 ms. The clock then moves on 5,000,000
                    // ns, or 5 ms, well past the due time.
                    b.BootServices()->SetTimer(e, TimerRelative, 10'000);
                    b.GetMachine().Clock().Advance(5'000'000);
                  },
                  ResetKind::Shutdown},
        ResetCase{"ResetFromAProtocolNotify",
                  [](Boot &b) {
                    // The notify has to be registered before the install below, since that install
                    // is what triggers it.
                    ResetOnInstallOf(b, kWatchedGuid);
                    EFI_HANDLE handle = nullptr;
                    b.BootServices()->InstallProtocolInterface(
                        &handle, &kWatchedGuid, EFI_NATIVE_INTERFACE, nullptr);
                  },
                  ResetKind::Warm},
        ResetCase{"ResetFromANotifyOfAMultipleInstall",
                  [](Boot &b) {
                    ResetOnInstallOf(b, kWatchedGuid);
                    EFI_HANDLE handle = nullptr;
                    // The first null is the interface for the GUID, the second ends the argument
                    // list.
                    b.BootServices()->InstallMultipleProtocolInterfaces(&handle, &kWatchedGuid,
                                                                        nullptr, nullptr);
                  },
                  ResetKind::Warm},
        ResetCase{"Idle",
                  [](Boot &b) {
                    EFI_EVENT e = nullptr;
                    // A plain event with no timer and no one to signal it, so the wait can never
                    // finish and the boot must end as idle.
                    b.BootServices()->CreateEvent(0, 0, nullptr, nullptr, &e);
                    UINTN index = 0;
                    b.BootServices()->WaitForEvent(1, &e, &index);
                  },
                  ResetKind::Idle}),
    [](const testing::TestParamInfo<ResetCase> &info) { return std::string(info.param.name); });

// Outside Run there is no body to unwind, so the request returns and only marks the boot as ended.
// Run then reports that kind without calling the body.
TEST(BootRun, AResetBeforeRunEndsRunAtOnce) {
  Machine machine;
  Boot boot(machine);
  machine.RequestReset(ResetKind::Cold);
  EXPECT_TRUE(boot.Ended());
  bool ran = false;
  EXPECT_EQ(boot.Run([&] { ran = true; }), ResetKind::Cold);
  EXPECT_FALSE(ran);
}

TEST(BootRun, TimersOfAnEndedBootDoNotFire) {
  Machine machine;
  // Static because the notify lambda cannot capture; set to 0 on its own line so that a repeated
  // run in the same process starts afresh.
  static int fired;
  fired = 0;
  Boot boot(machine);
  EFI_EVENT e = nullptr;
  ASSERT_EQ(boot.BootServices()->CreateEvent(
                EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK,
                [](EFI_EVENT, void *) EFIAPI { ++fired; }, nullptr, &e),
            EFI_SUCCESS);
  // The period is 100,000 * 100 ns = 10 ms, so in the 1 s that passes below a live timer would
  // come due about 100 times. The Boot object still exists then, so it is the end of the boot that
  // must silence the timer, not its destructor.
  ASSERT_EQ(boot.BootServices()->SetTimer(e, TimerPeriodic, 100'000), EFI_SUCCESS);
  EXPECT_EQ(boot.Run([&] { machine.RequestReset(ResetKind::Warm); }), ResetKind::Warm);
  machine.Clock().Advance(1'000'000'000);
  EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace host
