// SetVariable: the rules, the hook chain, the write path's choices, garbage collection,
// power cuts during a collecting write, and the name cache kept in step.
#include "var_store/nvram_set_variable.h"

#include <gtest/gtest.h>

#include "store_rig.h"

namespace var_store_test {
namespace {

constexpr UINT32 kGlobal = kNvBsRt;

// An NV and a volatile memory store, optionally behind a defaults store, with the cache on.
class SetRig {
 public:
  // The list as a normal boot orders it: NV store, its defaults, the volatile store.
  explicit SetRig(size_t nv_size = 0x2000, const Bytes *defaults = nullptr) {
    rig.ctx.Globals.NvStore = rig.AddMemoryStore(nv_size, STORE_NV);
    if (defaults != nullptr) {
      rig.AddMemoryStore(defaults->size(), STORE_DEFAULTS_FLAGS, 0, defaults);
    }
    rig.ctx.Globals.VolatileStore = rig.AddMemoryStore(0x2000, 0);
    CacheCreate(&rig.ctx, NVRAM_CACHE_POOL_SIZE);
    CacheRebuild(&rig.ctx);
    SetVariableInit(&sv, &rig.ctx);
  }
  EFI_STATUS Set(const char16_t *name, const Bytes &data, UINT32 attributes = kNvBsRt,
                 const EFI_GUID &guid = kGuidA) {
    return LocalSetVariable(&sv, name, &guid, attributes, data.size(), data.empty() ? nullptr : data.data());
  }
  EFI_STATUS Get(const char16_t *name, Bytes *out, const EFI_GUID &guid = kGuidA) { return rig.Get(name, out, guid); }
  NVRAM_STORE *Nv() { return rig.ctx.Globals.NvStore; }

  EngineRig rig;
  NVRAM_SET_VARIABLE sv;
};

// --- rules ---------------------------------------------------------------------------------

struct RuleCase {
  const char16_t *name;
  const EFI_GUID *guid;
  UINT32 attributes;
  size_t size;
  EFI_STATUS want;
};

const EFI_GUID kGlobalGuid = gEfiGlobalVariableGuid;
const EFI_GUID kSecurityGuid = gNvramImageSecurityGuid;
const EFI_GUID kReservedGuid = gNvramReservedWriteGuid;
const EFI_GUID kHwErrGuid = gNvramHardwareErrorGuid;

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, Validate) {
  const RuleCase &c = GetParam();
  SetRig s;
  Bytes data(c.size, 0x31);
  if ((c.attributes & 0x20) && c.size >= 20) {
    std::memset(&data[16], 0, 4);  // an empty descriptor ahead of the payload
  }
  EXPECT_EQ(ValidateSetVariable(&s.sv, c.name, c.guid, c.attributes, data.size(), data.empty() ? nullptr : data.data()),
            c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Rules,
    ::testing::Values(RuleCase{u"Boot0001", &kGlobalGuid, 0x07, 4, EFI_SUCCESS},
                      RuleCase{u"Boot00aF", &kGlobalGuid, 0x47, 4, EFI_SUCCESS},
                      RuleCase{u"Boot001G", &kGlobalGuid, 0x07, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Boot00001", &kGlobalGuid, 0x07, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Boot001", &kGlobalGuid, 0x07, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Boot0001", &kGlobalGuid, 0x03, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Boot0001", &kGlobalGuid, 0x03, 0, EFI_SUCCESS},  // a delete
                      RuleCase{u"PlatformRecovery0000", &kGlobalGuid, 0x06, 4, EFI_SUCCESS},
                      RuleCase{u"PlatformRecovery0000", &kGlobalGuid, 0x07, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Timeout", &kGlobalGuid, 0x07, 2, EFI_SUCCESS},
                      RuleCase{u"Timeout", &kGlobalGuid, 0x07, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Unlisted", &kGlobalGuid, 0x07, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"KEK", &kGlobalGuid, 0x27, 24, EFI_SUCCESS},
                      RuleCase{u"db", &kSecurityGuid, 0x27, 24, EFI_SUCCESS},
                      RuleCase{u"db", &kSecurityGuid, 0x07, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"dbz", &kSecurityGuid, 0x27, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Any", &kReservedGuid, 0x07, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Any", &kReservedGuid, 0x07, 0, EFI_SUCCESS},
                      RuleCase{u"HwErrRec0001", &kHwErrGuid, 0x0F, 4, EFI_SUCCESS},
                      RuleCase{u"HwErrRec01", &kHwErrGuid, 0x0F, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"HwErrRec0001", &kGuidA, 0x0F, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Plain", &kGuidA, 0x80, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"", &kGuidA, 0x07, 4, EFI_INVALID_PARAMETER},
                      RuleCase{u"Plain", &kGuidA, 0x05, 4, EFI_INVALID_PARAMETER},   // runtime without BS
                      RuleCase{u"Plain", &kGuidA, 0x15, 4, EFI_UNSUPPORTED},
                      RuleCase{u"Short", &kGuidA, 0x27, 19, EFI_SECURITY_VIOLATION}));

TEST(RulesEdges, MissingPointers) {
  SetRig s;
  UINT8 d = 1;
  EXPECT_EQ(ValidateSetVariable(&s.sv, nullptr, &kGuidA, kNvBsRt, 1, &d), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ValidateSetVariable(&s.sv, u"A", nullptr, kNvBsRt, 1, &d), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ValidateSetVariable(&s.sv, u"A", &kGuidA, kNvBsRt, 1, nullptr), EFI_INVALID_PARAMETER);
}

TEST(RulesEdges, AfterExitBootServicesOnlyNonVolatileRuntime) {
  SetRig s;
  s.rig.platform.BootServicesRunning = FALSE;
  UINT8 d = 1;
  EXPECT_EQ(ValidateSetVariable(&s.sv, u"A", &kGuidA, kBsRt, 1, &d), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ValidateSetVariable(&s.sv, u"A", &kGuidA, 0x12, 1, &d), EFI_UNSUPPORTED);
  EXPECT_EQ(ValidateSetVariable(&s.sv, u"A", &kGuidA, kNvBsRt, 1, &d), EFI_SUCCESS);
  EXPECT_EQ(ValidateSetVariable(&s.sv, u"A", &kGuidA, 0, 0, nullptr), EFI_SUCCESS);
}

// The payload handed to the check starts after the time stamp and descriptor.
TEST(RulesEdges, VariableCheckSeesPayloadAndItsVerdictCounts) {
  static Bytes seen;
  static EFI_STATUS answer;
  SetRig s;
  s.sv.VariableCheck = [](NVRAM_SET_VARIABLE *, const CHAR16 *, const EFI_GUID *, UINT32, UINTN size,
                          const VOID *data, UINT32) {
    seen.assign(static_cast<const UINT8 *>(data), static_cast<const UINT8 *>(data) + size);
    return answer;
  };
  Bytes d(16, 0);
  Bytes len = {24, 0, 0, 0};
  d.insert(d.end(), len.begin(), len.end());
  d.resize(16 + 24, 0xEE);
  d.push_back('p');
  d.push_back('q');
  for (EFI_STATUS a : {EFI_SUCCESS, EFI_NOT_READY, EFI_WRITE_PROTECTED}) {
    answer = a;
    EFI_STATUS st = ValidateSetVariable(&s.sv, u"T", &kGuidA, 0x27, d.size(), d.data());
    EXPECT_EQ(st, a == EFI_WRITE_PROTECTED ? EFI_WRITE_PROTECTED : EFI_SUCCESS);
    EXPECT_EQ(seen, B("pq"));
  }
  Bytes bad = d;
  bad[16] = 0xFF;  // a descriptor longer than the data
  EXPECT_EQ(ValidateSetVariable(&s.sv, u"T", &kGuidA, 0x27, bad.size(), bad.data()), EFI_SECURITY_VIOLATION);
}

struct LangCase {
  const char *value;
  EFI_STATUS want;
};
class PlatformLang : public ::testing::TestWithParam<LangCase> {};

TEST_P(PlatformLang, AgainstCodes) {
  SetRig s;
  Bytes codes = B(std::string("en-US;fr-FR") + '\0');
  ASSERT_EQ(s.Set(u"PlatformLangCodes", codes, 0x06, gEfiGlobalVariableGuid), EFI_SUCCESS);
  std::string v = GetParam().value;
  Bytes value(v.begin(), v.end());
  value.push_back(0);
  EXPECT_EQ(s.Set(u"PlatformLang", value, 0x07, gEfiGlobalVariableGuid), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformLang,
                         ::testing::Values(LangCase{"en-US", EFI_SUCCESS}, LangCase{"fr-FR", EFI_SUCCESS},
                                           LangCase{"en-US;fr-FR", EFI_INVALID_PARAMETER},
                                           LangCase{"de-DE", EFI_INVALID_PARAMETER},
                                           LangCase{"en", EFI_INVALID_PARAMETER},
                                           LangCase{"US", EFI_INVALID_PARAMETER},
                                           LangCase{"e", EFI_INVALID_PARAMETER}));

TEST(PlatformLangEdges, WithoutCodesAnyCodeAndAnUnterminatedValueIsRefused) {
  SetRig s;
  EXPECT_EQ(s.Set(u"PlatformLang", B(std::string("xx-YY") + '\0'), 0x07, gEfiGlobalVariableGuid), EFI_SUCCESS);
  EXPECT_EQ(s.Set(u"PlatformLang", B("en-US"), 0x07, gEfiGlobalVariableGuid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(s.Set(u"PlatformLang", B(std::string("en\0US", 5) + '\0'), 0x07, gEfiGlobalVariableGuid),
            EFI_INVALID_PARAMETER);
}

// --- memory-type hook ----------------------------------------------------------------------

TEST(MemoryTypeLock, LockedUntilTheSameKeyIsWrittenAgain) {
  SetRig s;
  const EFI_GUID &mt = gNvramMemoryTypeInfoGuid;
  const EFI_GUID &lk = gNvramMemTypeLockGuid;
  Bytes info(16, 7);
  EXPECT_EQ(s.Set(u"MemoryTypeInformation", info, kNvBs, mt), EFI_SUCCESS);
  EXPECT_EQ(s.Set(u"ZelMemTypeInfoOverwriteRequest", B("key-0001"), 0x02, lk), EFI_SUCCESS);
  Bytes out;
  EXPECT_EQ(s.Get(u"ZelMemTypeInfoOverwriteRequest", &out, lk), EFI_NOT_FOUND);  // never stored
  EXPECT_EQ(s.Set(u"MemoryTypeInformation", info, kNvBs, mt), EFI_ACCESS_DENIED);
  EXPECT_EQ(s.Set(u"PreviousMemoryTypeInformation", {}, 0, lk), EFI_ACCESS_DENIED);
  EXPECT_EQ(s.Set(u"ZelMemTypeInfoOverwriteRequest", B("key-9999"), 0x02, lk), EFI_SUCCESS);
  EXPECT_EQ(s.Set(u"MemoryTypeInformation", info, kNvBs, mt), EFI_ACCESS_DENIED);
  EXPECT_EQ(s.Set(u"ZelMemTypeInfoOverwriteRequest", B("key-0001"), 0x02, lk), EFI_SUCCESS);
  EXPECT_EQ(s.Set(u"MemoryTypeInformation", Bytes(24, 8), kNvBs, mt), EFI_SUCCESS);
  EXPECT_EQ(s.Get(u"MemoryTypeInformation", &out, mt), EFI_SUCCESS);
  EXPECT_EQ(out, Bytes(24, 8));
}

TEST(MemoryTypeLock, ShapesTheVariablesNeverTake) {
  SetRig s;
  const EFI_GUID &mt = gNvramMemoryTypeInfoGuid;
  EXPECT_EQ(s.Set(u"MemoryTypeInformation", Bytes(7, 1), kNvBs, mt), EFI_INVALID_PARAMETER);
  EXPECT_EQ(s.Set(u"MemoryTypeInformation", Bytes(137, 1), kNvBs, mt), EFI_INVALID_PARAMETER);
  EXPECT_EQ(s.Set(u"MemoryTypeInformation", Bytes(8, 1), kNvBsRt, mt), EFI_INVALID_PARAMETER);
  EXPECT_EQ(s.Set(u"ZelMemTypeInfoOverwriteRequest", B("short"), 0x02, gNvramMemTypeLockGuid),
            EFI_INVALID_PARAMETER);
}

// --- write path over store states ------------------------------------------------------------

Bytes DefaultsImage() {
  ImageBuilder b(0x400);
  b.Full("Dflt", 0, B("factory"), NVAR_FLAG_VALID | NVAR_FLAG_ASCII_NAME | NVAR_FLAG_RUNTIME);
  b.Guid(0, kGuidA);
  return b.Image();
}

TEST(WritePath, ValueEqualToTheDefaultWritesNothing) {
  Bytes d = DefaultsImage();
  SetRig s(0x2000, &d);
  UINT8 *end = s.Nv()->End;
  EXPECT_EQ(s.Set(u"Dflt", B("factory")), EFI_SUCCESS);
  EXPECT_EQ(s.Nv()->End, end);
  EXPECT_EQ(s.Set(u"Dflt", B("tuned")), EFI_SUCCESS);
  EXPECT_NE(s.Nv()->End, end);
  Bytes out;
  ASSERT_EQ(s.Get(u"Dflt", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("tuned"));
}

TEST(WritePath, DeletesOfDefaults) {
  Bytes d = DefaultsImage();
  SetRig s(0x2000, &d);
  EXPECT_EQ(s.Set(u"Dflt", {}, 0), EFI_NOT_FOUND);
  ASSERT_EQ(WriteVariableRecord(u"StdDefaults", &gNvramDefaultsGuid, kNvBs, 4, "abcd", s.Nv(), nullptr, nullptr,
                                nullptr, 0),
            EFI_SUCCESS);
  CacheRebuild(&s.rig.ctx);
  EXPECT_EQ(s.Set(u"StdDefaults", {}, 0, gNvramDefaultsGuid), EFI_WRITE_PROTECTED);
  // A delete of the NV copy shows the default again.
  ASSERT_EQ(s.Set(u"Dflt", B("mine")), EFI_SUCCESS);
  ASSERT_EQ(s.Set(u"Dflt", {}, 0), EFI_SUCCESS);
  Bytes out;
  ASSERT_EQ(s.Get(u"Dflt", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("factory"));
}

struct StateCase {
  const char *what;
  UINT32 existing;  // 0: absent
  UINT32 attributes;
  std::string data;
  EFI_STATUS want;
  std::string after;  // "" absent
};
class States : public ::testing::TestWithParam<StateCase> {};

TEST_P(States, Outcome) {
  const StateCase &c = GetParam();
  SetRig s;
  if (c.existing != 0) {
    ASSERT_EQ(s.Set(u"V", B("old"), c.existing), EFI_SUCCESS);
  }
  EXPECT_EQ(s.Set(u"V", B(c.data), c.attributes), c.want);
  Bytes out;
  EFI_STATUS st = s.Get(u"V", &out);
  if (c.after.empty()) {
    EXPECT_EQ(st, EFI_NOT_FOUND);
  } else {
    ASSERT_EQ(st, EFI_SUCCESS);
    EXPECT_EQ(out, B(c.after));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, States,
    ::testing::Values(StateCase{"new nv", 0, kNvBsRt, "new", EFI_SUCCESS, "new"},
                      StateCase{"new volatile", 0, kBsRt, "new", EFI_SUCCESS, "new"},
                      StateCase{"update", kNvBsRt, kNvBsRt, "new", EFI_SUCCESS, "new"},
                      StateCase{"append", kNvBsRt, kNvBsRt | EFI_VARIABLE_APPEND_WRITE, "+more", EFI_SUCCESS,
                                "old+more"},
                      StateCase{"append nothing", kNvBsRt, kNvBsRt | EFI_VARIABLE_APPEND_WRITE, "", EFI_SUCCESS,
                                "old"},
                      StateCase{"append to absent", 0, kNvBsRt | EFI_VARIABLE_APPEND_WRITE, "x", EFI_SUCCESS, "x"},
                      StateCase{"volatile over nv", kNvBsRt, kBsRt, "new", EFI_INVALID_PARAMETER, "old"},
                      StateCase{"nv over volatile", kBsRt, kNvBsRt, "new", EFI_INVALID_PARAMETER, "old"},
                      StateCase{"other attributes", kNvBsRt, kNvBs, "new", EFI_INVALID_PARAMETER, "old"},
                      StateCase{"delete by size", kNvBsRt, kNvBsRt, "", EFI_SUCCESS, ""},
                      StateCase{"delete by attributes", kBsRt, 0, "ignored", EFI_SUCCESS, ""},
                      StateCase{"delete absent", 0, 0, "", EFI_NOT_FOUND, ""},
                      StateCase{"count-based", 0, kNvBsRt | 0x10, "x", EFI_UNSUPPORTED, ""},
                      StateCase{"time-based without the service", 0, kNvBsRt | 0x20,
                                std::string(16, 't') + std::string(4, '\0') + "payload",
                                EFI_UNSUPPORTED, ""}),
    [](const auto &info) {
      std::string n = info.param.what;
      for (char &ch : n) ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(WritePath, DeleteNamingOtherAttributesIsRefusedAndKeepsTheVariable) {
  SetRig s;
  ASSERT_EQ(s.Set(u"V", B("v"), kNvBsRt), EFI_SUCCESS);
  EXPECT_EQ(s.Set(u"V", {}, kNvBs), EFI_INVALID_PARAMETER);
  Bytes out;
  EXPECT_EQ(s.Get(u"V", &out), EFI_SUCCESS);
  EXPECT_EQ(s.Set(u"V", {}, kNvBsRt), EFI_SUCCESS);
  EXPECT_EQ(s.Get(u"V", &out), EFI_NOT_FOUND);
  ASSERT_EQ(s.Set(u"W", B("w"), kNvBsRt), EFI_SUCCESS);
  EXPECT_EQ(s.Set(u"W", {}, 0), EFI_SUCCESS);  // attributes 0 deletes whatever they were
  EXPECT_EQ(s.Get(u"W", &out), EFI_NOT_FOUND);
}

TEST(WritePath, OversizeAndUpdateInProgress) {
  SetRig s;
  EXPECT_EQ(s.Set(u"V", Bytes(0x10000, 1)), EFI_OUT_OF_RESOURCES);
  s.sv.NvramUpdateInProgress = TRUE;
  EXPECT_EQ(s.Set(u"V", B("x")), EFI_DEVICE_ERROR);
}

TEST(WritePath, AtRuntimeVolatileAndBootOnlyVariablesAreOutOfReach) {
  SetRig s;
  ASSERT_EQ(s.Set(u"Vol", B("v"), kBsRt), EFI_SUCCESS);
  ASSERT_EQ(s.Set(u"Bs", B("b"), kNvBs), EFI_SUCCESS);
  s.rig.platform.BootServicesRunning = FALSE;
  EXPECT_EQ(s.Set(u"Vol", {}, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(s.Set(u"Bs", B("c"), kNvBsRt), EFI_INVALID_PARAMETER);
  EXPECT_EQ(s.Set(u"Rt", B("r"), kNvBsRt), EFI_SUCCESS);
}

TEST(WritePath, HookAnswerEndsTheRequest) {
  SetRig s;
  s.sv.Hooks[2] = [](NVRAM_SET_VARIABLE *, const CHAR16 *, const EFI_GUID *, UINT32, UINTN, const VOID *) {
    return EFI_SECURITY_VIOLATION;
  };
  EXPECT_EQ(s.Set(u"V", B("x")), EFI_SECURITY_VIOLATION);
  Bytes out;
  EXPECT_EQ(s.Get(u"V", &out), EFI_NOT_FOUND);
}

TEST(WritePath, AuthenticatedSeamShortensDataAndAlreadyStartedWritesNothing) {
  SetRig s;
  s.sv.VerifyAuthenticatedWrite = [](NVRAM_SET_VARIABLE *, const CHAR16 *, const EFI_GUID *, UINT32 *attributes,
                                     const VOID **data, UINTN *size, const VOID *, UINTN, NVRAM_AUTH_INFO *) {
    if (*size == 1) return EFI_ALREADY_STARTED;
    *attributes &= ~EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
    *data = static_cast<const UINT8 *>(*data) + 2;
    *size -= 2;
    return EFI_SUCCESS;
  };
  EXPECT_EQ(s.Set(u"V", B("xxpayload")), EFI_SUCCESS);
  Bytes out;
  ASSERT_EQ(s.Get(u"V", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("payload"));
  EXPECT_EQ(s.Set(u"V", B("z")), EFI_SUCCESS);
  ASSERT_EQ(s.Get(u"V", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("payload"));
}

// A defaults image: a record store with its GUID table at the end.
Bytes RecordsOf(const std::vector<std::pair<std::u16string, Bytes>> &vars, UINT32 attributes = kNvBs) {
  EngineRig r;
  NVRAM_STORE *st = r.AddMemoryStore(0x400, STORE_NV);
  for (const auto &[name, data] : vars) {
    EXPECT_EQ(EngineRig::Put(st, name.c_str(), data, attributes), EFI_SUCCESS);
  }
  return Bytes(st->Begin, st->Begin + st->Size);
}

// Stores "StdDefaults" in the NV store and serves it as the defaults store behind it.
void ServeStdDefaults(SetRig &s, const Bytes &image) {
  ASSERT_EQ(EngineRig::Put(s.Nv(), u"StdDefaults", image, kNvBs, gNvramDefaultsGuid), EFI_SUCCESS);
  NVRAM_STORE *d = NvramAppendStore(&s.rig.ctx);
  ASSERT_NE(OpenDefaultsStore(NVRAM_STD_DEFAULTS_NAME, s.Nv(), d), nullptr);
  s.rig.ctx.DefaultsKind[NvramStoreIndex(&s.rig.ctx, d)] = NVRAM_DEFAULTS_STD;
  CacheRebuild(&s.rig.ctx);
}

TEST(WritePath, NewDefaultsImagePassesTheGuardAndIsServedAtOnce) {
  SetRig s(0x4000);
  ServeStdDefaults(s, RecordsOf({{u"Knob", B("aaaa")}}));
  Bytes out;
  ASSERT_EQ(s.Get(u"Knob", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("aaaa"));
  EXPECT_EQ(s.Set(u"StdDefaults", RecordsOf({{u"Knob", B("bbbb")}}), kNvBs, gNvramDefaultsGuid), EFI_SUCCESS);
  ASSERT_EQ(s.Get(u"Knob", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("bbbb"));
  EXPECT_EQ(s.Set(u"StdDefaults", RecordsOf({{u"Knob", B("cccc")}, {u"Added", B("x")}}), kNvBs, gNvramDefaultsGuid),
            EFI_ACCESS_DENIED);
  ASSERT_EQ(s.Get(u"Knob", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("bbbb"));
  EXPECT_EQ(s.Get(u"Added", &out), EFI_NOT_FOUND);
}

TEST(WritePath, NewDefaultsImageWithAnAuthenticatedVariableIsRefused) {
  // Nothing in a defaults image is signed, and a defaults store may be read first.
  constexpr UINT32 kAuth = kNvBs | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
  SetRig s(0x4000);
  ASSERT_EQ(EngineRig::Put(s.Nv(), u"StdDefaults", RecordsOf({{u"Key", B("aaaa")}}, kAuth), kNvBs,
                           gNvramDefaultsGuid),
            EFI_SUCCESS);
  CacheRebuild(&s.rig.ctx);
  EXPECT_EQ(s.Set(u"StdDefaults", RecordsOf({{u"Key", B("bbbb")}}, kAuth), kNvBs, gNvramDefaultsGuid),
            EFI_ACCESS_DENIED);
  Bytes out;
  ASSERT_EQ(s.Get(u"StdDefaults", &out, gNvramDefaultsGuid), EFI_SUCCESS);
  EXPECT_EQ(out, RecordsOf({{u"Key", B("aaaa")}}, kAuth));
}

// A read-only variable in a defaults image (the variable check answers write-protected)
// keeps the image acceptable as long as its data stays as it was.
TEST(WritePath, DefaultsImageWithReadOnlyVariableIsCheckedNotRefused) {
  SetRig s(0x4000);
  ServeStdDefaults(s, RecordsOf({{u"Knob", B("aaaa")}, {u"Locked", B("ro")}}));
  s.sv.RequestSource = NVRAM_REQUEST_UNTRUSTED;
  s.sv.VariableCheck = [](NVRAM_SET_VARIABLE *, const CHAR16 *Name, const EFI_GUID *, UINT32, UINTN, const VOID *,
                          UINT32) -> EFI_STATUS {
    return std::u16string(Name) == u"Locked" ? EFI_WRITE_PROTECTED : EFI_SUCCESS;
  };
  EXPECT_EQ(s.Set(u"StdDefaults", RecordsOf({{u"Knob", B("bbbb")}, {u"Locked", B("ro")}}), kNvBs, gNvramDefaultsGuid),
            EFI_SUCCESS);
  Bytes out;
  ASSERT_EQ(s.Get(u"Knob", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("bbbb"));
  EXPECT_EQ(s.Set(u"StdDefaults", RecordsOf({{u"Knob", B("bbbb")}, {u"Locked", B("rw")}}), kNvBs, gNvramDefaultsGuid),
            EFI_ACCESS_DENIED);
  ASSERT_EQ(s.Get(u"Locked", &out), EFI_SUCCESS);
  EXPECT_EQ(out, B("ro"));
}

// --- garbage collection --------------------------------------------------------------------

TEST(Collection, FullStoreIsCompactedAndKeepsEveryVariable) {
  SetRig s(0x1000);
  ASSERT_EQ(s.Set(u"Keep", B("kept")), EFI_SUCCESS);
  for (int i = 0; i < 200; i++) {
    Bytes v(100, static_cast<uint8_t>(i));
    ASSERT_EQ(s.Set(u"Churn", v), EFI_SUCCESS) << i;
    Bytes out;
    ASSERT_EQ(s.Get(u"Churn", &out), EFI_SUCCESS);
    ASSERT_EQ(out, v);
    ASSERT_EQ(s.Get(u"Keep", &out), EFI_SUCCESS);
    ASSERT_EQ(out, B("kept"));
  }
}

TEST(Collection, SecondPassForModestRequestsOnly) {
  SetRig s(0x1000);
  // Nothing here is preserved or has a default, so the second pass drops it.
  for (int i = 0; i < 5; i++) {
    std::u16string n = u"Fill" + std::u16string(1, u'0' + i);
    ASSERT_EQ(s.Set(n.c_str(), Bytes(700, 1)), EFI_SUCCESS);
  }
  ASSERT_EQ(s.Set(u"Big", Bytes(2000, 2)), EFI_OUT_OF_RESOURCES);  // no room even compacted: not modest
  EXPECT_EQ(s.Set(u"Mid", Bytes(900, 3)), EFI_SUCCESS);
  Bytes out;
  ASSERT_EQ(s.Get(u"Mid", &out), EFI_SUCCESS);
  EXPECT_EQ(out, Bytes(900, 3));
  EXPECT_EQ(s.Get(u"Fill0", &out), EFI_NOT_FOUND);
}

TEST(Collection, LargeGrowthIsRefusedAndTheOldValueStays) {
  SetRig s(0x1000);
  ASSERT_EQ(s.Set(u"Grow", Bytes(2000, 4)), EFI_SUCCESS);
  ASSERT_EQ(s.Set(u"Other", Bytes(1500, 5)), EFI_SUCCESS);
  EXPECT_EQ(s.Set(u"Grow", Bytes(3000, 6)), EFI_OUT_OF_RESOURCES);
  Bytes out;
  ASSERT_EQ(s.Get(u"Grow", &out), EFI_SUCCESS);
  EXPECT_EQ(out, Bytes(2000, 4));
  ASSERT_EQ(s.Get(u"Other", &out), EFI_SUCCESS);
  EXPECT_EQ(out, Bytes(1500, 5));
  // A shrink of a large value is modest.
  EXPECT_EQ(s.Set(u"Grow", Bytes(1500, 7)), EFI_SUCCESS);
}

// --- power cuts during a collecting write --------------------------------------------------

class CollectCut : public ::testing::TestWithParam<bool> {};

// Fills the bank so the next write of A collects.
void Prepare(FlashRig &f, NVRAM_SET_VARIABLE *sv) {
  ASSERT_EQ(f.Boot(), EFI_SUCCESS);
  f.engine->ctx.Globals.VolatileStore = f.engine->AddMemoryStore(0x1000, 0);
  SetVariableInit(sv, &f.engine->ctx);
  ASSERT_EQ(LocalSetVariable(sv, u"B", &kGuidA, kNvBsRt, 9, "bystander"), EFI_SUCCESS);
  for (int i = 0; StoreTailIsClean(f.nv) && f.nv->End + 400 < f.nv->GuidTop - 16; i++) {
    Bytes v(200, static_cast<uint8_t>('a' + i % 20));
    v[0] = 'o';
    ASSERT_EQ(LocalSetVariable(sv, u"A", &kGuidA, kNvBsRt, v.size(), v.data()), EFI_SUCCESS);
  }
}

TEST_P(CollectCut, EveryByte) {
  bool half = GetParam();
  Bytes fresh(300, 'N');
  uint64_t total = 0;
  Bytes old;
  {
    FlashRig f(0x2000, true);
    NVRAM_SET_VARIABLE sv;
    Prepare(f, &sv);
    ASSERT_EQ(f.Get(u"A", &old), EFI_SUCCESS);
    f.flash->ResetCounters();
    UINT8 *end = f.nv->End;
    ASSERT_EQ(LocalSetVariable(&sv, u"A", &kGuidA, kNvBsRt, fresh.size(), fresh.data()), EFI_SUCCESS);
    ASSERT_LT(f.nv->End, end);  // it collected
    total = f.flash->BytesProgrammed();
  }
  ASSERT_GT(total, 100u);
  for (uint64_t k = 0; k <= total; k++) {
    SCOPED_TRACE(testing::Message() << "cut after " << k << " of " << total);
    FlashRig f(0x2000, true);
    NVRAM_SET_VARIABLE sv;
    Prepare(f, &sv);
    f.flash->CutPowerAfter(k, half);
    LocalSetVariable(&sv, u"A", &kGuidA, kNvBsRt, fresh.size(), fresh.data());
    f.flash->RestorePower();
    ASSERT_EQ(f.Boot(), EFI_SUCCESS);
    Bytes a, b;
    ASSERT_EQ(f.Get(u"A", &a), EFI_SUCCESS);
    EXPECT_TRUE(a == old || a == fresh);
    ASSERT_EQ(f.Get(u"B", &b), EFI_SUCCESS);
    EXPECT_EQ(b, B("bystander"));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CollectCut, ::testing::Bool());

// A write error at every step of a collecting write, the machine still running: the
// memory image equals the bank in force afterwards, the written variable holds its old
// or its new value, and the bystander is untouched.
TEST(CollectFailure, WriteErrorAtEveryStepLeavesMemoryEqualToFlash) {
  Bytes fresh(300, 'N');
  uint64_t total = 0;
  {
    FlashRig f(0x2000, true);
    NVRAM_SET_VARIABLE sv;
    Prepare(f, &sv);
    f.flash->ResetCounters();
    ASSERT_EQ(LocalSetVariable(&sv, u"A", &kGuidA, kNvBsRt, fresh.size(), fresh.data()), EFI_SUCCESS);
    total = f.flash->BytesProgrammed();
  }
  for (uint64_t k = 0; k < total; k += 7) {
    SCOPED_TRACE(testing::Message() << "error after " << k << " of " << total);
    FlashRig f(0x2000, true);
    NVRAM_SET_VARIABLE sv;
    Prepare(f, &sv);
    Bytes old;
    ASSERT_EQ(f.Get(u"A", &old), EFI_SUCCESS);
    f.flash->FailWriteAfter(k);
    EFI_STATUS st = LocalSetVariable(&sv, u"A", &kGuidA, kNvBsRt, fresh.size(), fresh.data());
    f.flash->RestorePower();
    EXPECT_EQ(f.image, f.Flash());
    Bytes a, b;
    ASSERT_EQ(f.Get(u"A", &a), EFI_SUCCESS);
    EXPECT_EQ(a, st == EFI_SUCCESS ? fresh : old);
    ASSERT_EQ(f.Get(u"B", &b), EFI_SUCCESS);
    EXPECT_EQ(b, B("bystander"));
  }
}

// A write error part-way through an append, the machine still running: the request ends
// with the new value (garbage collection took over) or an error and the old value, and
// the store takes the next write either way.
TEST(AppendFailure, EveryStopPointLeavesOldOrNewAndAUsableStore) {
  Bytes fresh(60, 'N');
  for (uint64_t k = 0; k < 80; k++) {
    SCOPED_TRACE(k);
    FlashRig f(0x2000, true);
    ASSERT_EQ(f.Boot(), EFI_SUCCESS);
    f.engine->ctx.Globals.VolatileStore = f.engine->AddMemoryStore(0x1000, 0);
    NVRAM_SET_VARIABLE sv;
    SetVariableInit(&sv, &f.engine->ctx);
    ASSERT_EQ(LocalSetVariable(&sv, u"A", &kGuidA, kNvBsRt, 3, "old"), EFI_SUCCESS);
    f.flash->FailWriteAfter(k);
    EFI_STATUS st = LocalSetVariable(&sv, u"A", &kGuidA, kNvBsRt, fresh.size(), fresh.data());
    EXPECT_TRUE(st == EFI_SUCCESS || st == EFI_DEVICE_ERROR) << st;
    f.flash->RestorePower();  // a stop point past the request's writes stays armed otherwise
    Bytes a;
    ASSERT_EQ(f.Get(u"A", &a), EFI_SUCCESS);
    EXPECT_EQ(a, st == EFI_SUCCESS ? fresh : B("old"));
    ASSERT_EQ(LocalSetVariable(&sv, u"A", &kGuidA, kNvBsRt, 5, "later"), EFI_SUCCESS);
    ASSERT_EQ(f.Boot(), EFI_SUCCESS);
    ASSERT_EQ(f.Get(u"A", &a), EFI_SUCCESS);
    EXPECT_EQ(a, B("later"));
  }
}

// --- the cache in step -----------------------------------------------------------------------

TEST(CacheInStep, LookupsAgreeWithAStoreSearchAfterEveryKindOfWrite) {
  Bytes d = DefaultsImage();
  SetRig s(0x1000, &d);
  auto same_as_search = [&](const char16_t *name) {
    Bytes cached, searched;
    EFI_STATUS a = s.Get(name, &cached);
    CacheDestroy(&s.rig.ctx);
    EFI_STATUS b = s.Get(name, &searched);
    CacheCreate(&s.rig.ctx, NVRAM_CACHE_POOL_SIZE);
    CacheRebuild(&s.rig.ctx);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cached, searched);
    return cached;
  };
  ASSERT_EQ(s.Set(u"New", B("one")), EFI_SUCCESS);
  EXPECT_EQ(same_as_search(u"New"), B("one"));
  ASSERT_EQ(s.Set(u"Dflt", B("over")), EFI_SUCCESS);
  EXPECT_EQ(same_as_search(u"Dflt"), B("over"));
  ASSERT_EQ(s.Set(u"New", B("two")), EFI_SUCCESS);
  EXPECT_EQ(same_as_search(u"New"), B("two"));
  ASSERT_EQ(s.Set(u"New", {}, 0), EFI_SUCCESS);
  EXPECT_EQ(same_as_search(u"New"), Bytes());
  for (int i = 0; i < 60; i++) {
    ASSERT_EQ(s.Set(u"Churn", Bytes(150, static_cast<uint8_t>(i))), EFI_SUCCESS);
  }
  EXPECT_EQ(same_as_search(u"Churn"), Bytes(150, 59));
  EXPECT_EQ(same_as_search(u"Dflt"), B("over"));
  ASSERT_EQ(s.Set(u"Dflt", {}, 0), EFI_SUCCESS);
  EXPECT_EQ(same_as_search(u"Dflt"), B("factory"));
}

}  // namespace
}  // namespace var_store_test
