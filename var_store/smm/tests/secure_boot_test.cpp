// Secure Boot through the variable drivers as an OS calls gRT->SetVariable: enrolment with
// efitools-made updates over two boots, served by the runtime driver alone and by the SMM
// driver after its take-over, the mode variables the mirror must carry, and the CMOS
// one-shot after ExitBootServices.
#include <tuple>

#include "auth_tools.h"
#include "var_drivers_rig.h"
#include "var_store/auth_variable.h"

namespace var_drivers_test {
namespace {

using namespace var_store;
using auth_tools::Tools;

constexpr UINT32 kAuth = kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
const EFI_GUID kGlobal = gEfiGlobalVariableGuid;
const EFI_GUID kSecurity = gNvramImageSecurityGuid;

int Byte(DriverRig &rig, const char16_t *name, const EFI_GUID &guid = kGlobal) {
  Bytes v;
  return rig.Get(name, &v, guid) == EFI_SUCCESS && v.size() == 1 ? v[0] : -1;
}

// The stored mode and the derived variables: mode/AuditMode/DeployedMode/SetupMode.
std::string Modes(DriverRig &rig) {
  return std::to_string(Byte(rig, u"DeploymentModeNv", gDeploymentModeNvGuid)) + "/" +
         std::to_string(Byte(rig, u"AuditMode")) + "/" + std::to_string(Byte(rig, u"DeployedMode")) + "/" +
         std::to_string(Byte(rig, u"SetupMode"));
}

// Whether the first and the second boot run the SMM driver.
class DriverEnrolment : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(DriverEnrolment, SetupToUserThenKeysOnlyFromTheRightSignerOverAReset) {
  auto [first_smm, second_smm] = GetParam();
  Tools &t = Tools::Get();
  DriverRig rig;
  ASSERT_EQ(rig.Boot(first_smm), EFI_SUCCESS);
  EXPECT_EQ(Modes(rig), "1/0/0/1");
  ASSERT_EQ(rig.Set(u"PK", t.Update("PK", "PK", "PK", "2026-01-01 00:00:00"), kAuth, kGlobal), EFI_SUCCESS);
  EXPECT_EQ(Modes(rig), "0/0/0/0");
  Bytes v;
  ASSERT_EQ(rig.Get(u"PK", &v, kGlobal), EFI_SUCCESS);
  EXPECT_EQ(v, t.Esl("PK"));

  EXPECT_EQ(rig.Set(u"KEK", t.Update("KEK", "KEK", "OTHER", "2026-01-02 00:00:00"), kAuth, kGlobal),
            EFI_SECURITY_VIOLATION);
  Bytes kek = t.Update("KEK", "KEK", "PK", "2026-01-02 00:00:00");
  Bytes tampered = kek;
  tampered.back() ^= 1;
  EXPECT_EQ(rig.Set(u"KEK", tampered, kAuth, kGlobal), EFI_SECURITY_VIOLATION);
  EXPECT_EQ(rig.Set(u"KEK", kek, kAuth, kGlobal), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"KEK", kek, kAuth, kGlobal), EFI_SECURITY_VIOLATION);  // replayed
  EXPECT_EQ(rig.Set(u"db", t.Update("db", "DB", "OTHER", "2026-01-03 00:00:00"), kAuth, kSecurity),
            EFI_SECURITY_VIOLATION);
  EXPECT_EQ(rig.Set(u"db", t.Update("db", "DB", "KEK", "2026-01-03 00:00:00"), kAuth, kSecurity), EFI_SUCCESS);
  ASSERT_EQ(rig.Get(u"db", &v, kSecurity), EFI_SUCCESS);
  EXPECT_EQ(v, t.Esl("DB"));

  ASSERT_EQ(rig.Boot(second_smm), EFI_SUCCESS);
  EXPECT_EQ(Modes(rig), "0/0/0/0");
  ASSERT_EQ(rig.Get(u"KEK", &v, kGlobal), EFI_SUCCESS);
  EXPECT_EQ(v, t.Esl("KEK"));
  EXPECT_EQ(rig.Set(u"KEK", t.Update("KEK", "OTHER", "OTHER", "2026-02-01 00:00:00"), kAuth, kGlobal),
            EFI_SECURITY_VIOLATION);
  EXPECT_EQ(rig.Set(u"KEK", kek, kAuth, kGlobal), EFI_SECURITY_VIOLATION);  // replayed after the reset
  EXPECT_EQ(rig.Set(u"KEK", t.Update("KEK", "OTHER", "PK", "2026-02-01 00:00:00"), kAuth, kGlobal), EFI_SUCCESS);
  EXPECT_EQ(rig.Set(u"db", t.Update("db", "OTHER", "KEK", "2026-02-02 00:00:00"), kAuth, kSecurity),
            EFI_SECURITY_VIOLATION);  // the old KEK no longer signs db
  // The OS appends to db at run time: SMM checks it; the runtime driver alone has no
  // crypto protocol after ExitBootServices and refuses what it cannot check.
  rig.ExitBootServices();
  Bytes append = t.Update("db", "OTHER", "OTHER", "2026-02-03 00:00:00", true);
  EXPECT_EQ(rig.Set(u"db", append, kAuth | EFI_VARIABLE_APPEND_WRITE, kSecurity),
            second_smm ? EFI_SUCCESS : EFI_UNSUPPORTED);
  ASSERT_EQ(rig.Get(u"db", &v, kSecurity), EFI_SUCCESS);
  Bytes both = t.Esl("DB");
  if (second_smm) {
    Bytes other = t.Esl("OTHER");
    both.insert(both.end(), other.begin(), other.end());
  }
  EXPECT_EQ(v, both);
}

INSTANTIATE_TEST_SUITE_P(Boots, DriverEnrolment,
                         ::testing::Values(std::make_tuple(false, false), std::make_tuple(true, true),
                                           std::make_tuple(false, true)));

// Setup mode's PK needs no signature check; the KEK after it does.
TEST(DriverSecureBoot, WithoutTheCryptoProtocolOnlyChecksThatNeedNoSignatureHold) {
  for (bool smm : {false, true}) {
    DriverRig rig;
    rig.Board().install_crypto = false;
    ASSERT_EQ(rig.Boot(smm), EFI_SUCCESS);
    Tools &t = Tools::Get();
    EXPECT_EQ(rig.Set(u"PK", t.Update("PK", "PK", "PK", "2026-01-01 00:00:00"), kAuth, kGlobal), EFI_SUCCESS);
    EXPECT_EQ(rig.Set(u"KEK", t.Update("KEK", "KEK", "PK", "2026-01-02 00:00:00"), kAuth, kGlobal),
              EFI_UNSUPPORTED);
    EXPECT_EQ(rig.Set(u"Plain", {1}), EFI_SUCCESS);
  }
}

// "AuditMode" = 1 in User mode deletes PK in SMM: the runtime driver's copy, which serves
// the reads, must lose it too.
TEST(DriverSecureBoot, AuditModeTakesPkOutOfTheRuntimeCopy) {
  DriverRig rig;
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"PK", Tools::Get().Update("PK", "PK", "PK", "2026-01-01 00:00:00"), kAuth, kGlobal),
            EFI_SUCCESS);
  Bytes v;
  ASSERT_EQ(rig.Get(u"PK", &v, kGlobal), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"AuditMode", {1}, kBsRt, kGlobal), EFI_SUCCESS);
  EXPECT_EQ(rig.Get(u"PK", &v, kGlobal), EFI_NOT_FOUND);
  EXPECT_EQ(Modes(rig), "2/1/0/1");
  ASSERT_EQ(rig.Boot(true), EFI_SUCCESS);
  EXPECT_EQ(rig.Get(u"PK", &v, kGlobal), EFI_NOT_FOUND);
  EXPECT_EQ(Byte(rig, u"DeploymentModeNv", gDeploymentModeNvGuid), 2);
}

// The PK the runtime driver's mode machine deletes on the way to Audit mode is stamped
// with the RTC's time (gRT->GetTime), not a fixed one: the deletion reads the clock.
TEST(DriverSecureBoot, TheRuntimeDriversPkDeletionReadsTheClock) {
  DriverRig rig;
  ASSERT_EQ(rig.Boot(false), EFI_SUCCESS);
  ASSERT_EQ(rig.Set(u"PK", Tools::Get().Update("PK", "PK", "PK", "2026-01-01 00:00:00"), kAuth, kGlobal),
            EFI_SUCCESS);
  rig.Machine().ClearTrace();
  ASSERT_EQ(rig.Set(u"AuditMode", {1}, kBsRt, kGlobal), EFI_SUCCESS);
  bool seconds_read = false;
  for (const host::BusAccess &a : rig.Machine().Trace()) {
    seconds_read |= a.space == host::BusAccess::Io && a.write && a.address == 0x70 && (a.value & 0x7F) == 0x00;
  }
  EXPECT_TRUE(seconds_read) << "no RTC read for the deletion's time stamp";
  Bytes v;
  EXPECT_EQ(rig.Get(u"PK", &v, kGlobal), EFI_NOT_FOUND);
}

// The OS can set CMOS 0x53 bit 7 through ports 0x70/0x71: after ExitBootServices the bit
// opens nothing and stays as it is, whichever driver serves the write.
class DriverCmosOneShot : public ::testing::TestWithParam<bool> {};

TEST_P(DriverCmosOneShot, IsTakenBeforeExitBootServicesOnly) {
  DriverRig rig;
  ASSERT_EQ(rig.Boot(GetParam()), EFI_SUCCESS);
  Bytes setup{1, 0, 0, 0, 0, 0, 0};
  rig.Standard().cmos().Poke(0x53, 0x81);
  EXPECT_EQ(rig.Set(u"SecureBootSetup", setup, EFI_VARIABLE_BOOTSERVICE_ACCESS, gSecureBootSetupGuid), EFI_SUCCESS);
  EXPECT_EQ(rig.Standard().cmos().Peek(0x53), 0x01);
  rig.ExitBootServices();
  rig.Standard().cmos().Poke(0x53, 0x81);
  EXPECT_EQ(rig.Set(u"SecureBootSetup", setup, kNvBsRt, gSecureBootSetupGuid), EFI_WRITE_PROTECTED);
  EXPECT_EQ(rig.Standard().cmos().Peek(0x53), 0x81);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverCmosOneShot, ::testing::Bool());

void EFIAPI Nothing(EFI_EVENT, VOID *) {}

// "AuthVarPreBootPhase": 1 at start, 2 once the pre-boot protocol is there, 0 at ReadyToBoot,
// never back; the engine that serves the writes (the SMM driver's after its take-over)
// follows it: a PK enrolled outside phase 1 leaves "SecureBoot" alone.
class DriverPreBootPhase : public ::testing::TestWithParam<bool> {};

TEST_P(DriverPreBootPhase, FollowsTheProtocolAndReadyToBootAndNeverGoesBack) {
  Tools &t = Tools::Get();
  DriverRig rig;
  ASSERT_EQ(rig.Boot(GetParam()), EFI_SUCCESS);
  const EFI_GUID &phase_guid = gSecureBootSetupGuid;
  EXPECT_EQ(Byte(rig, u"AuthVarPreBootPhase", phase_guid), 1);
  rig.Standard().cmos().Poke(0x53, 0x81);
  ASSERT_EQ(rig.Set(u"SecureBootSetup", {1, 0, 0, 0, 0, 0, 0}, EFI_VARIABLE_BOOTSERVICE_ACCESS, phase_guid),
            EFI_SUCCESS);
  EFI_BOOT_SERVICES *bs = rig.B().BootServices();
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gAuthVarPreBootProtocolGuid, EFI_NATIVE_INTERFACE, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Byte(rig, u"AuthVarPreBootPhase", phase_guid), 2);
  EXPECT_EQ(rig.Set(u"AuthVarPreBootPhase", {1}, kBsRt, phase_guid), EFI_WRITE_PROTECTED);
  EXPECT_EQ(rig.Set(u"AuthVarPreBootPhase", {}, kBsRt, phase_guid), EFI_WRITE_PROTECTED);
  EXPECT_EQ(rig.Set(u"AuthVarPreBootPhase", {3}, kBsRt, phase_guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Byte(rig, u"AuthVarPreBootPhase", phase_guid), 2);

  ASSERT_EQ(rig.Set(u"PK", t.Update("PK", "PK", "PK", "2026-01-01 00:00:00"), kAuth, kGlobal), EFI_SUCCESS);
  EXPECT_EQ(Modes(rig), "0/0/0/0");
  EXPECT_EQ(Byte(rig, u"SecureBoot"), 0) << "recomputed outside phase 1";

  // ReadyToBoot comes after the end of DXE (ready-to-lock), with or without SMM.
  rig.B().Smm().SignalReadyToLock();
  EFI_EVENT ready = nullptr;
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Nothing, nullptr, &gEfiEventReadyToBootGuid, &ready),
            EFI_SUCCESS);
  ASSERT_EQ(bs->SignalEvent(ready), EFI_SUCCESS);
  EXPECT_EQ(Byte(rig, u"AuthVarPreBootPhase", phase_guid), 0);
  EXPECT_NE(rig.Set(u"AuthVarPreBootPhase", {2}, kBsRt, phase_guid), EFI_SUCCESS);
  EXPECT_EQ(Byte(rig, u"AuthVarPreBootPhase", phase_guid), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverPreBootPhase, ::testing::Bool());

}  // namespace
}  // namespace var_drivers_test
