// Authenticated variables and the Secure Boot modes, judged by outside tools: keys and
// certificates made by openssl, signature lists and signed updates by efitools
// (cert-to-efi-sig-list, sign-efi-sig-list), checked by the crypto stand-in on OpenSSL.
#include "var_store/auth_variable.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/standins/var_crypto.h"
#include "store_rig.h"

namespace var_store_test {
namespace {

// Runs the authenticated-variable engine over memory stores and checks status codes, stored bytes
// and the derived mode variables. Tools makes keys, lists and signed updates; SignedWrite,
// CountedWrite and List build by hand the shapes those tools don't give. AuthRig joins stores,
// cache, variable service and crypto and starts them, and a reboot is a second AuthRig over the NV
// bytes of the first. Plain writes to one variable need rising time stamps, so the dates in a test
// are part of its logic. gCmosBit is shared by the rigs, so a test that sets it has to leave it
// clear.
constexpr UINT32 kAuthAttributes = kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
const EFI_GUID kGlobal = gEfiGlobalVariableGuid;
const EFI_GUID kSecurity = gNvramImageSecurityGuid;

// --- keys, signature lists and signed updates from the outside tools ---------------------
class Tools {
 public:
  // One instance serves the whole process, so a key name means the same key in each test and its
  // signature list can be compared byte for byte.
  static Tools &Get() {
    static Tools tools;
    return tools;
  }
  ~Tools() { std::filesystem::remove_all(dir_); }

  // A self-signed RSA certificate Name.crt with its key Name.key, made when first used
  // (SMALL has 1024 bits, every other key 2048).
  void MakeKey(const std::string &name) {
    // The certificate file marks the key as made. Making it again would give a new key under the
    // old name, and earlier signatures would no longer match.
    if (std::filesystem::exists(Path(name + ".crt"))) {
      return;
    }
    int bits = name == "SMALL" ? 1024 : 2048;
    // With -nodes the key file is not encrypted, so Key can read it without a passphrase.
    Run("openssl req -x509 -newkey rsa:" + std::to_string(bits) + " -nodes -keyout " + Path(name + ".key") +
        " -out " + Path(name + ".crt") + " -subj /CN=" + name + " -days 3650");
  }
  // The signature list of one certificate.
  Bytes Esl(const std::string &cert) {
    MakeKey(cert);
    std::string out = Path(cert + ".esl");
    // The fixed owner GUID makes repeated calls for one certificate give equal bytes, which the
    // comparisons with stored values rely on.
    Run("cert-to-efi-sig-list -g 11111111-2222-3333-4444-555555555555 " + Path(cert + ".crt") + " " + out);
    return Read(out);
  }
  // sign-efi-sig-list's update of Var with the list of Cert, signed by Signer at Time.
  Bytes Update(const std::string &var, const std::string &cert, const std::string &signer, const std::string &time,
               bool append = false) {
    // The signing command reads the .esl, .key and .crt files from the folder, so they must exist
    // before it runs.
    Esl(cert);
    MakeKey(signer);
    // Time and append are not in the name, so a later call with the same three names overwrites
    // the file. That is harmless because the bytes are read back at once.
    std::string out = Path(var + "_" + cert + "_" + signer + ".auth");
    // The attributes are part of what is signed, so an update meant for an append write has to be
    // made with -a.
    Run(std::string("sign-efi-sig-list ") + (append ? "-a " : "") + "-t \"" + time + "\" -k " +
        Path(signer + ".key") + " -c " + Path(signer + ".crt") + " " + var + " " + Path(cert + ".esl") + " " + out);
    return Read(out);
  }
  // The caller owns the returned key and releases it with EVP_PKEY_free.
  EVP_PKEY *Key(const std::string &name) {
    MakeKey(name);
    BIO *bio = BIO_new_file(Path(name + ".key").c_str(), "r");
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
  }
  // The caller owns the returned certificate and releases it with X509_free.
  X509 *Cert(const std::string &name) {
    MakeKey(name);
    BIO *bio = BIO_new_file(Path(name + ".crt").c_str(), "r");
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
  }

 private:
  Tools() {
    char pattern[] = "/tmp/var_auth_XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable array and
    // not a literal.
    dir_ = mkdtemp(pattern);
  }
  std::string Path(const std::string &file) const { return dir_ + "/" + file; }
  static void Run(const std::string &command) {
    // Tool output is thrown away; a failure shows up as a non-zero exit code, reported with the
    // command that gave it.
    int rc = std::system((command + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(rc, 0) << command;
  }
  static Bytes Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector, so a failed tool also shows in the checks
    // that use its bytes.
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

// Fields not set here stay zero, the time zone included; a stamp with a non-zero zone is refused,
// as PrivateVariableBelongsToItsKey shows.
EFI_TIME Time(UINT16 year, UINT8 month, UINT8 day, UINT8 hour = 0) {
  EFI_TIME t{};
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.Hour = hour;
  return t;
}

// A time-based update made here with OpenSSL (for names efitools does not sign and for
// hostile shapes): detached PKCS#7 without attributes, emitted as bare SignedData.
// With ContentInfo set the signature is a whole ContentInfo with signed attributes instead.
Bytes SignedWrite(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes, const EFI_TIME &time,
                  const Bytes &payload, const std::string &signer, bool content_info = false) {
  // The signed bytes are name without terminator, GUID, attributes, time and payload, in that
  // order. For "db" that puts 4 + 16 + 4 + 16 = 40 bytes ahead of the payload.
  Bytes serial(reinterpret_cast<const uint8_t *>(name.data()),
               reinterpret_cast<const uint8_t *>(name.data()) + name.size() * 2);
  serial.insert(serial.end(), reinterpret_cast<const uint8_t *>(&guid), reinterpret_cast<const uint8_t *>(&guid) + 16);
  serial.insert(serial.end(), reinterpret_cast<const uint8_t *>(&attributes),
                reinterpret_cast<const uint8_t *>(&attributes) + 4);
  serial.insert(serial.end(), reinterpret_cast<const uint8_t *>(&time), reinterpret_cast<const uint8_t *>(&time) + 16);
  serial.insert(serial.end(), payload.begin(), payload.end());
  Bytes der;
  // An empty signer leaves the signature out, which gives a well-formed descriptor with nothing to
  // verify.
  if (!signer.empty()) {
    EVP_PKEY *key = Tools::Get().Key(signer);
    X509 *cert = Tools::Get().Cert(signer);
    BIO *in = BIO_new_mem_buf(serial.data(), static_cast<int>(serial.size()));
    // PKCS7_BINARY stops line-end conversion, which would change the signed bytes, and
    // PKCS7_DETACHED keeps them out of the result. PKCS7_NOATTR makes the signature cover the
    // content directly, not a set of attributes.
    PKCS7 *p7 = PKCS7_sign(cert, key, nullptr, in, PKCS7_BINARY | PKCS7_DETACHED | (content_info ? 0 : PKCS7_NOATTR));
    // With a null output pointer the i2d functions only return the length needed.
    int length = content_info ? i2d_PKCS7(p7, nullptr) : i2d_PKCS7_SIGNED(p7->d.sign, nullptr);
    der.resize(length);
    // The i2d functions move the pointer they are given, so a copy is passed and der keeps its
    // start.
    unsigned char *p = der.data();
    if (content_info) {
      i2d_PKCS7(p7, &p);
    } else {
      i2d_PKCS7_SIGNED(p7->d.sign, &p);
    }
    PKCS7_free(p7);
    BIO_free(in);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  Bytes out(reinterpret_cast<const uint8_t *>(&time), reinterpret_cast<const uint8_t *>(&time) + 16);
  // The length counts the 8-byte certificate header, the 16-byte GUID and the signature, but not
  // the time stamp before them. Without a signature it is 24.
  UINT32 length = static_cast<UINT32>(24 + der.size());
  UINT16 revision = 0x0200, type = 0x0EF1;
  out.insert(out.end(), reinterpret_cast<uint8_t *>(&length), reinterpret_cast<uint8_t *>(&length) + 4);
  out.insert(out.end(), reinterpret_cast<uint8_t *>(&revision), reinterpret_cast<uint8_t *>(&revision) + 2);
  out.insert(out.end(), reinterpret_cast<uint8_t *>(&type), reinterpret_cast<uint8_t *>(&type) + 2);
  out.insert(out.end(), reinterpret_cast<const uint8_t *>(&gEfiCertPkcs7Guid),
             reinterpret_cast<const uint8_t *>(&gEfiCertPkcs7Guid) + 16);
  out.insert(out.end(), der.begin(), der.end());
  // The payload follows the signature directly; a reader finds its start from the length field, at
  // offset 16 + length.
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// One signature list of Count signatures of SignatureSize bytes (owner GUID included).
Bytes List(const EFI_GUID &type, UINT32 signature_size, UINT32 count, uint8_t fill = 0x5A) {
  Bytes out(reinterpret_cast<const uint8_t *>(&type), reinterpret_cast<const uint8_t *>(&type) + 16);
  // The list header is a 16-byte GUID and three 4-byte fields, 28 bytes in all. Two signatures of
  // 48 bytes give a list of 28 + 96 = 124.
  UINT32 size = 28 + signature_size * count, header = 0;
  out.insert(out.end(), reinterpret_cast<uint8_t *>(&size), reinterpret_cast<uint8_t *>(&size) + 4);
  out.insert(out.end(), reinterpret_cast<uint8_t *>(&header), reinterpret_cast<uint8_t *>(&header) + 4);
  out.insert(out.end(), reinterpret_cast<uint8_t *>(&signature_size), reinterpret_cast<uint8_t *>(&signature_size) + 4);
  // Each signature is filled with one value, owner GUID included: fill 0x10 and count 2 give 48
  // bytes of 0x10, then 48 of 0x11. With signature size 0 the loop body, and so its division, is
  // not reached.
  for (UINT32 i = 0; i < count * signature_size; i++) {
    out.push_back(static_cast<uint8_t>(fill + i / signature_size));
  }
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) {
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// The engine with the authenticated-variable service over memory stores; a reboot opens
// a new rig over the NV bytes of the old one.
bool gCmosBit = false;

class AuthRig {
 public:
  explicit AuthRig(const Bytes *nv_image = nullptr) : state(std::make_unique<NVRAM_AUTH_STATE>()) {
    // Only the NV store can start from earlier bytes. The volatile store begins new in each rig,
    // so start-up has to derive its variables again.
    rig.ctx.Globals.NvStore = rig.AddMemoryStore(0x10000, STORE_NV, 0, nv_image);
    rig.ctx.Globals.VolatileStore = rig.AddMemoryStore(0x4000, 0);
    CacheCreate(&rig.ctx, NVRAM_CACHE_POOL_SIZE);
    CacheRebuild(&rig.ctx);
    SetVariableInit(&sv, &rig.ctx);
    AuthVariableInit(state.get());
    // The crypto protocol and the CMOS hook are set after AuthVariableInit and before
    // AuthVariableStartup, so start-up already runs with both in place.
    state->Crypto = crypto.Protocol();
    // Reading the bit also clears it, so one setting grants one use. The lambda captures nothing
    // and can therefore become a plain function pointer, which is why the bit is a global.
    state->TakeCmosOneShot = [](NVRAM_AUTH_STATE *) {
      bool was = gCmosBit;
      gCmosBit = false;
      return static_cast<BOOLEAN>(was);
    };
    AuthVariableInstall(&sv, state.get());
    // Start-up derives the mode, so Modes can be checked as soon as a rig is built.
    EXPECT_EQ(AuthVariableStartup(&sv), EFI_SUCCESS);
  }
  EFI_STATUS Set(const char16_t *name, const EFI_GUID &guid, UINT32 attributes, const Bytes &data) {
    // Empty data is passed as size 0 with a null pointer.
    return LocalSetVariable(&sv, name, &guid, attributes, data.size(), data.empty() ? nullptr : data.data());
  }
  // A one-byte variable, or -1 when absent.
  int Byte(const char16_t *name, const EFI_GUID &guid = kGlobal) {
    Bytes out;
    // A variable of a size other than one byte also gives -1, so a wrong size can't pass for a
    // value.
    return rig.Get(name, &out, guid) == EFI_SUCCESS && out.size() == 1 ? out[0] : -1;
  }
  Bytes Value(const char16_t *name, const EFI_GUID &guid = kGlobal) {
    Bytes out;
    rig.Get(name, &out, guid);
    return out;
  }
  // The length must match the size given to AddMemoryStore in the constructor, as the whole store
  // is copied, free space included.
  Bytes NvImage() { return Bytes(rig.ctx.Globals.NvStore->Begin, rig.ctx.Globals.NvStore->Begin + 0x10000); }
  // The mode and the derived variables as one string: mode/Audit/Deployed/Setup.
  std::string Modes() {
    // For example "3/0/1/0" is Deployed: stored mode 3, AuditMode 0, DeployedMode 1, SetupMode 0.
    // A missing variable shows as -1.
    return std::to_string(Byte(u"DeploymentModeNv", gDeploymentModeNvGuid)) + "/" +
           std::to_string(Byte(u"AuditMode")) + "/" + std::to_string(Byte(u"DeployedMode")) + "/" +
           std::to_string(Byte(u"SetupMode"));
  }
  void EnrolPk() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the tests check the
    // mode or later writes as well.
    ASSERT_EQ(Set(u"PK", kGlobal, kAuthAttributes, Tools::Get().Update("PK", "PK", "PK", "2026-01-01 00:00:00")),
              EFI_SUCCESS);
  }
  void EnrolPkAndKek() {
    EnrolPk();
    // Needs PK in place, since its key signs the update. KEK has a time stamp of its own, so its
    // date is not measured against PK's.
    ASSERT_EQ(Set(u"KEK", kGlobal, kAuthAttributes, Tools::Get().Update("KEK", "KEK", "PK", "2026-01-02 00:00:00")),
              EFI_SUCCESS);
  }
  void EnterSetupAsAdministrator() {
    // SystemAccess has to be written first: without its value 0 the SecureBootSetup write is
    // refused, as the custom mode tests show.
    ASSERT_EQ(Set(u"SystemAccess", gSystemAccessGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, Bytes{0}), EFI_SUCCESS);
    ASSERT_EQ(Set(u"SecureBootSetup", gSecureBootSetupGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, Bytes{1, 1, 0, 0, 0, 0, 0}),
              EFI_SUCCESS);
  }

  EngineRig rig;
  host::VarCrypto crypto;
  std::unique_ptr<NVRAM_AUTH_STATE> state;
  NVRAM_SET_VARIABLE sv;
};

// Seeds of the fuzz targets, written once into the source tree's corpus.
void SaveSeed(const std::string &file, const Bytes &data) {
  std::filesystem::path path = std::filesystem::path(VAR_STORE_AUTH_CORPUS_DIR) / file;
  // Keys are new in each run, so without this check the seeds in the source tree would change
  // every time the test runs.
  if (std::filesystem::exists(path)) {
    return;
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

TEST(FuzzSeeds, FromTheTools) {
  Tools &t = Tools::Get();
  Bytes db = t.Esl("DB");
  // The seed starts with the size of its first part, low byte first, so a size of 0x0345 is stored
  // as 45 03. One copy of the DB list is that first part; the DB and OTHER lists follow as the
  // second.
  Bytes length{static_cast<uint8_t>(db.size()), static_cast<uint8_t>(db.size() >> 8)};
  SaveSeed("siglist/known_and_new", Cat({length, db, db, t.Esl("OTHER")}));
  // A size of zero makes the first part empty, so all three hashes fall in the second.
  SaveSeed("siglist/hashes", Cat({Bytes{0, 0}, List(gEfiCertSha256Guid, 48, 3)}));
  SaveSeed("descriptor/pk", Cat({Bytes{0, 0x10}, t.Update("PK", "PK", "PK", "2026-01-01 00:00:00")}));
  SaveSeed("descriptor/db_append", Cat({Bytes{2, 0x13}, t.Update("db", "DB", "KEK", "2026-01-01 00:00:00", true)}));
  SaveSeed("descriptor/private",
           Cat({Bytes{5, 0x50}, SignedWrite(u"Private", kGuidA, kAuthAttributes, Time(2026, 1, 1), B("v"), "OTHER")}));
}

// --- the mode machine ----------------------------------------------------------------------
const char *const kModeRows[] = {"0/0/0/0", "1/0/0/1", "2/1/0/1", "3/0/1/0"};

// The parameter is the pair of starting and target mode: 0 User, 1 Setup, 2 Audit, 3 Deployed, the
// same numbers that index kModeRows.
class ModeTable : public ::testing::TestWithParam<std::pair<UINT32, UINT32>> {};

TEST_P(ModeTable, TransitionLeavesTheDerivedVariablesOfTheNewMode) {
  auto [from, to] = GetParam();
  AuthRig a;
  // A new store has no PK, so each case begins in Setup and is led to its starting mode from
  // there.
  ASSERT_EQ(a.Modes(), kModeRows[SECURE_BOOT_MODE_SETUP]);
  // Enrolling PK in Setup leads to User. Deployed is reached from User, so PK is enrolled for
  // both.
  if (from == SECURE_BOOT_MODE_USER || from == SECURE_BOOT_MODE_DEPLOYED) {
    a.EnrolPk();
  }
  // Audit is entered from Setup without PK, Deployed from User with it.
  if (from == SECURE_BOOT_MODE_AUDIT || from == SECURE_BOOT_MODE_DEPLOYED) {
    ASSERT_EQ(SecureBootModeTransition(&a.sv, from), EFI_SUCCESS);
  }
  ASSERT_EQ(a.Modes(), kModeRows[from]);
  // Start-up and the steps above have set change bits too; clearing them leaves only those of the
  // transition under test.
  a.state->ChangedStores = 0;
  EXPECT_EQ(SecureBootModeTransition(&a.sv, to), EFI_SUCCESS);
  EXPECT_EQ(a.Modes(), kModeRows[to]);
  EXPECT_EQ(a.state->Mode, to);
  // User -> Audit deletes PK; the store changes are reported for the mirror.
  bool pk_before = from == SECURE_BOOT_MODE_USER || from == SECURE_BOOT_MODE_DEPLOYED;
  // Leaving Deployed keeps PK, even towards Setup or Audit; of the sixteen pairs only User to
  // Audit removes it.
  EXPECT_EQ(PkPresent(&a.sv) != 0, pk_before && !(from == SECURE_BOOT_MODE_USER && to == SECURE_BOOT_MODE_AUDIT));
  // A transition to the same mode may write nothing, so its change bits are not checked.
  if (from != to) {
    EXPECT_NE(a.state->ChangedStores & NVRAM_AUTH_CHANGED_NV, 0u);
  }
}

// All sixteen pairs are listed, those from a mode to itself included, so a repeated transition
// must succeed too.
INSTANTIATE_TEST_SUITE_P(FourByFour, ModeTable, ::testing::Values(
    std::pair{0u, 0u}, std::pair{0u, 1u}, std::pair{0u, 2u}, std::pair{0u, 3u},
    std::pair{1u, 0u}, std::pair{1u, 1u}, std::pair{1u, 2u}, std::pair{1u, 3u},
    std::pair{2u, 0u}, std::pair{2u, 1u}, std::pair{2u, 2u}, std::pair{2u, 3u},
    std::pair{3u, 0u}, std::pair{3u, 1u}, std::pair{3u, 2u}, std::pair{3u, 3u}));

// The mode a boot derives from the stored mode and PK.
struct StartCase {
  int stored;  // -1: no "DeploymentModeNv"
  bool pk;
  // Expected result in the form of AuthRig::Modes.
  const char *modes;
};

TEST(ModeMachine, StartupDerivesTheModeFromPkAndTheStoredMode) {
  // Without PK the result is Setup, except that a stored Audit (2) stays Audit. With PK the result
  // is User, except that a stored Audit or Deployed gives Deployed.
  const StartCase cases[] = {
      {-1, false, "1/0/0/1"}, {-1, true, "0/0/0/0"}, {0, false, "1/0/0/1"}, {3, false, "1/0/0/1"},
      {1, true, "0/0/0/0"},   {2, true, "3/0/1/0"},  {2, false, "2/1/0/1"}, {3, true, "3/0/1/0"},
  };
  Bytes pk_image;
  {
    AuthRig a;
    a.EnrolPk();
    // PK is enrolled once and its store image reused for the cases that need it.
    pk_image = a.NvImage();
  }
  for (const StartCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + (c.pk ? " with PK" : " without PK"));
    Bytes image;
    {
      // A store holding just the mode, then started again.
      AuthRig a(c.pk ? &pk_image : nullptr);
      NVRAM_FIND_RESULT found{};
      // Start-up of this rig has already stored a mode. It is removed so that the next start sees
      // only the value of the case, or none.
      if (FindVariable(&a.rig.ctx, u"DeploymentModeNv", &gDeploymentModeNvGuid, &found) == EFI_SUCCESS) {
        MarkRecordDeleted(found.WritableRecord, a.rig.ctx.Globals.NvStore);
      }
      if (c.stored >= 0) {
        UINT8 mode = static_cast<UINT8>(c.stored);
        // Written straight into the store, past the variable service, so that no mode hook can act
        // on or refuse the value.
        ASSERT_EQ(WriteVariableRecord(u"DeploymentModeNv", &gDeploymentModeNvGuid, kNvBsRt, 1, &mode,
                                      a.rig.ctx.Globals.NvStore, nullptr, nullptr, nullptr, 0),
                  EFI_SUCCESS);
      }
      image = a.NvImage();
    }
    // The second rig is the boot under test; it sees nothing of the first but the NV bytes.
    AuthRig b(&image);
    EXPECT_EQ(b.Modes(), c.modes);
    EXPECT_EQ(b.Byte(u"AuthVarPreBootPhase", gSecureBootSetupGuid), 1);
    // 144 bytes are nine signature type GUIDs of 16 bytes.
    EXPECT_EQ(b.Value(u"SignatureSupport").size(), 144u);
  }
}

TEST(ModeMachine, SecureBootFollowsPkAndTheSetupSwitchWhilePreBoot) {
  AuthRig a;
  a.EnterSetupAsAdministrator();  // byte 0 = 1: Secure Boot enabled
  // The setup switch alone isn't enough: without PK, SecureBoot stays 0.
  EXPECT_EQ(a.Byte(u"SecureBoot"), 0);
  a.EnrolPk();
  // The switch was set earlier, so enrolling PK is what turns SecureBoot on.
  EXPECT_EQ(a.Byte(u"SecureBoot"), 1);
  // Read-only variables are created once by the machine and never written by callers.
  EXPECT_EQ(a.Set(u"SecureBoot", kGlobal, kBsRt, Bytes{0}), EFI_WRITE_PROTECTED);
  // The first write creates PKDefault and succeeds; the second finds it present and is refused.
  EXPECT_EQ(a.Set(u"PKDefault", kGlobal, kBsRt, Bytes{1}), EFI_SUCCESS);
  EXPECT_EQ(a.Set(u"PKDefault", kGlobal, kBsRt, Bytes{2}), EFI_WRITE_PROTECTED);
  // Ending the phase must be visible in the variable, which start-up had set to 1.
  ASSERT_EQ(AuthVariableSetPreBootPhase(&a.sv, 0), EFI_SUCCESS);
  EXPECT_EQ(a.Byte(u"AuthVarPreBootPhase", gSecureBootSetupGuid), 0);
}

TEST(ModeMachine, UserToAuditWithoutPkFallsBackToUser) {
  AuthRig a;
  // Forces a state start-up would not derive: User mode in a store without PK. Entering Audit has
  // to delete PK, finds none and must fall back.
  a.state->Mode = SECURE_BOOT_MODE_USER;
  EXPECT_EQ(SecureBootModeTransition(&a.sv, SECURE_BOOT_MODE_AUDIT), EFI_NOT_FOUND);
  // The stored mode and the one in memory must agree after the failure, or the next boot would
  // start from a mode that was not reached.
  EXPECT_EQ(a.Byte(u"DeploymentModeNv", gDeploymentModeNvGuid), 0);
  EXPECT_EQ(a.state->Mode, SECURE_BOOT_MODE_USER);
}

TEST(ModeMachine, ModeVariablesAsTheOsWritesThem) {
  AuthRig a;
  a.EnrolPk();
  ASSERT_EQ(a.Modes(), "0/0/0/0");
  EXPECT_EQ(a.Set(u"SetupMode", kGlobal, kBsRt, Bytes{1}), EFI_WRITE_PROTECTED);
  // The value must be 0 or 1; a 2 is refused as a bad parameter, not as a protected variable.
  EXPECT_EQ(a.Set(u"DeployedMode", kGlobal, kBsRt, Bytes{2}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(a.Set(u"DeployedMode", kGlobal, kBsRt, Bytes{1}), EFI_SUCCESS);
  EXPECT_EQ(a.Modes(), "3/0/1/0");
  // Entering Deployed needs no authorisation, but leaving it does: the same write succeeds below
  // once the administrator state is set.
  EXPECT_EQ(a.Set(u"DeployedMode", kGlobal, kBsRt, Bytes{0}), EFI_WRITE_PROTECTED);
  a.EnterSetupAsAdministrator();
  EXPECT_EQ(a.Set(u"DeployedMode", kGlobal, kBsRt, Bytes{0}), EFI_SUCCESS);
  EXPECT_EQ(a.Modes(), "0/0/0/0");
  // "AuditMode" = 1 in User mode deletes PK and enters Audit, which cannot be left that way.
  EXPECT_EQ(a.Set(u"AuditMode", kGlobal, kBsRt, Bytes{1}), EFI_SUCCESS);
  EXPECT_EQ(a.Modes(), "2/1/0/1");
  EXPECT_FALSE(PkPresent(&a.sv));
  EXPECT_EQ(a.Set(u"AuditMode", kGlobal, kBsRt, Bytes{0}), EFI_WRITE_PROTECTED);
  // Enrolling PK in Audit mode deploys.
  a.EnrolPk();
  EXPECT_EQ(a.Modes(), "3/0/1/0");
  // After ExitBootServices the administrator state set above no longer counts.
  a.rig.platform.BootServicesRunning = FALSE;
  UINT8 zero = 0;
  // The hook is called directly, which shows that the refusal comes from the mode logic itself.
  EXPECT_EQ(SecureBootModeHook(&a.sv, u"DeployedMode", &kGlobal, kBsRt, 1, &zero), EFI_WRITE_PROTECTED);
}

// --- enrolment with efitools over two boots -------------------------------------------------
TEST(Enrolment, SetupToUserThenKeysOnlyFromTheRightSigner) {
  Tools &t = Tools::Get();
  Bytes nv;
  {
    AuthRig a;
    EXPECT_EQ(a.Modes(), "1/0/0/1");
    EXPECT_EQ(a.Byte(u"VendorKeys"), 1);
    // Clears the bits left by start-up, so the exact comparison below covers the PK enrolment
    // alone.
    a.state->ChangedStores = 0;
    // A PK signed by another key is still taken in Setup mode: there is nothing to check it by.
    a.EnrolPk();
    EXPECT_EQ(a.Modes(), "0/0/0/0");
    // Enrolling PK changes both the NV records and the volatile mode variables, so both bits must
    // be reported.
    EXPECT_EQ(a.state->ChangedStores, NVRAM_AUTH_CHANGED_NV | NVRAM_AUTH_CHANGED_VOLATILE);
    // Only the signature list is stored as the value; time stamp and signature are stripped.
    EXPECT_EQ(a.Value(u"PK"), t.Esl("PK"));

    EXPECT_EQ(a.Set(u"KEK", kGlobal, kAuthAttributes, t.Update("KEK", "KEK", "OTHER", "2026-01-02 00:00:00")),
              EFI_SECURITY_VIOLATION);
    Bytes kek = t.Update("KEK", "KEK", "PK", "2026-01-02 00:00:00");
    Bytes tampered = kek;
    // The last byte belongs to the payload, so the signature is intact but no longer matches the
    // content.
    tampered.back() ^= 1;
    EXPECT_EQ(a.Set(u"KEK", kGlobal, kAuthAttributes, tampered), EFI_SECURITY_VIOLATION);
    // The refused writes had the same time stamp. This one passes because a refused write must not
    // record its time.
    EXPECT_EQ(a.Set(u"KEK", kGlobal, kAuthAttributes, kek), EFI_SUCCESS);
    // A plain write needs a time later than the stored one; an equal time is refused.
    EXPECT_EQ(a.Set(u"KEK", kGlobal, kAuthAttributes, kek), EFI_SECURITY_VIOLATION);  // replayed
    EXPECT_EQ(a.Value(u"KEK"), t.Esl("KEK"));

    EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, t.Update("db", "DB", "OTHER", "2026-01-03 00:00:00")),
              EFI_SECURITY_VIOLATION);
    EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, t.Update("db", "DB", "KEK", "2026-01-03 00:00:00")),
              EFI_SUCCESS);
    // PK signs db too (the signer walk ends at PK).
    EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, t.Update("db", "DB", "PK", "2026-01-04 00:00:00")),
              EFI_SUCCESS);
    EXPECT_EQ(a.Value(u"db", kSecurity), t.Esl("DB"));
    nv = a.NvImage();
  }
  // The reboot: only NV bytes are carried over, so keys, time stamps and mode must all come from
  // the stored records.
  AuthRig b(&nv);
  EXPECT_EQ(b.Modes(), "0/0/0/0");
  EXPECT_EQ(b.Set(u"KEK", kGlobal, kAuthAttributes, t.Update("KEK", "OTHER", "OTHER", "2026-02-01 00:00:00")),
            EFI_SECURITY_VIOLATION);
  // The time stamp is kept with the record in the NV store, so a reset does not make an old update
  // valid again.
  EXPECT_EQ(b.Set(u"KEK", kGlobal, kAuthAttributes, t.Update("KEK", "KEK", "PK", "2026-01-02 00:00:00")),
            EFI_SECURITY_VIOLATION);  // replayed after the reset
  // Signed by PK and later than the stored time, so it replaces the list; KEK now holds OTHER's
  // certificate only.
  EXPECT_EQ(b.Set(u"KEK", kGlobal, kAuthAttributes, t.Update("KEK", "OTHER", "PK", "2026-02-01 00:00:00")),
            EFI_SUCCESS);
  EXPECT_EQ(b.Value(u"KEK"), t.Esl("OTHER"));
  // The old KEK no longer signs db.
  EXPECT_EQ(b.Set(u"db", kSecurity, kAuthAttributes, t.Update("db", "OTHER", "KEK", "2026-02-02 00:00:00")),
            EFI_SECURITY_VIOLATION);
  // The OS appends to db at run time with the new KEK's signature.
  b.rig.platform.BootServicesRunning = FALSE;
  // The run-time write is made with the name cache off, so look-ups must work from the stores
  // alone.
  CacheDisable(&b.rig.ctx);
  EXPECT_EQ(b.Set(u"db", kSecurity, kAuthAttributes | EFI_VARIABLE_APPEND_WRITE,
                  t.Update("db", "OTHER", "OTHER", "2026-02-03 00:00:00", true)),
            EFI_SUCCESS);
  // The append keeps the stored list first and adds the new one behind it.
  EXPECT_EQ(b.Value(u"db", kSecurity), Cat({t.Esl("DB"), t.Esl("OTHER")}));
  EXPECT_EQ(b.Modes(), "0/0/0/0");
}

// In each mode: without PK (Setup, Audit) any KEK update is taken; with PK (User,
// Deployed) only PK's signature.
class KekInEachMode : public ::testing::TestWithParam<UINT32> {};

TEST_P(KekInEachMode, RightAndWrongSigner) {
  Tools &t = Tools::Get();
  UINT32 mode = GetParam();
  AuthRig a;
  // Reaches the mode as in ModeTable: PK first for User and Deployed, then a transition for Audit
  // and Deployed.
  if (mode == SECURE_BOOT_MODE_USER || mode == SECURE_BOOT_MODE_DEPLOYED) {
    a.EnrolPk();
  }
  if (mode == SECURE_BOOT_MODE_AUDIT || mode == SECURE_BOOT_MODE_DEPLOYED) {
    ASSERT_EQ(SecureBootModeTransition(&a.sv, mode), EFI_SUCCESS);
  }
  bool pk = PkPresent(&a.sv);
  // The same bytes are used in each mode, so the presence of PK alone decides between success and
  // violation.
  EXPECT_EQ(a.Set(u"KEK", kGlobal, kAuthAttributes, t.Update("KEK", "KEK", "OTHER", "2026-01-05 00:00:00")),
            pk ? EFI_SECURITY_VIOLATION : EFI_SUCCESS);
  // Passes in all four modes: with PK the signer is right, without PK the signer doesn't matter,
  // and January 6 is later than the January 5 that may be stored.
  EXPECT_EQ(a.Set(u"KEK", kGlobal, kAuthAttributes, t.Update("KEK", "OTHER", "PK", "2026-01-06 00:00:00")),
            EFI_SUCCESS);
  EXPECT_EQ(a.Value(u"KEK"), t.Esl("OTHER"));
  // A KEK write must not move the mode; only PK and the mode variables do that in these tests.
  EXPECT_EQ(a.state->Mode, mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, KekInEachMode, ::testing::Values(0u, 1u, 2u, 3u));

TEST(Enrolment, AppendAddsOnlyNewSignaturesAndKeepsTheLaterTime) {
  Tools &t = Tools::Get();
  AuthRig a;
  a.EnrolPk();
  ASSERT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, t.Update("db", "DB", "PK", "2026-03-01 00:00:00")), EFI_SUCCESS);
  // End marks where the records stop, so an unchanged pointer proves that no new record was
  // written, which the value alone could not show.
  UINT8 *end = a.rig.ctx.Globals.NvStore->End;
  // The same certificate again: nothing is written.
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes | EFI_VARIABLE_APPEND_WRITE,
                  t.Update("db", "DB", "PK", "2026-02-01 00:00:00", true)),
            EFI_SUCCESS);
  EXPECT_EQ(a.rig.ctx.Globals.NvStore->End, end);
  EXPECT_EQ(a.Value(u"db", kSecurity), t.Esl("DB"));
  // An APPEND with an equal or older time stamp is taken; a new certificate is added once.
  Bytes more = t.Update("db", "OTHER", "PK", "2026-03-01 00:00:00", true);
  // The time equals the stored one, which a plain write could not have.
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes | EFI_VARIABLE_APPEND_WRITE, more), EFI_SUCCESS);
  Bytes both = t.Esl("DB");
  Bytes other = t.Esl("OTHER");
  both.insert(both.end(), other.begin(), other.end());
  EXPECT_EQ(a.Value(u"db", kSecurity), both);
  // The repeated append has nothing new to add and still reports success.
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes | EFI_VARIABLE_APPEND_WRITE, more), EFI_SUCCESS);
  EXPECT_EQ(a.Value(u"db", kSecurity), both);
  // The stored time stayed 2026-03-01: a plain write at that time is a replay.
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, t.Update("db", "DB", "PK", "2026-03-01 00:00:00")),
            EFI_SECURITY_VIOLATION);
}

// --- signers -----------------------------------------------------------------------------------
TEST(Signers, OsRecoveryIsCheckedAgainstDbrThenKekThenPk) {
  Tools &t = Tools::Get();
  AuthRig a;
  a.EnrolPkAndKek();
  // The DB certificate becomes the content of dbr, so the DB key may sign OsRecovery variables,
  // though it is in neither KEK nor PK.
  Bytes dbr = t.Esl("DB");
  ASSERT_EQ(a.Set(u"dbr", kSecurity, kAuthAttributes,
                  SignedWrite(u"dbr", kSecurity, kAuthAttributes, Time(2026, 1, 3), dbr, "KEK")),
            EFI_SUCCESS);
  const EFI_GUID vendor = kGuidC;
  // Each write must be later than the one before, so the signers use hours 1, 2 and 3.
  int hour = 1;
  for (const char *signer : {"DB", "KEK", "PK"}) {
    SCOPED_TRACE(signer);
    EXPECT_EQ(a.Set(u"OsRecovery001A", vendor, kAuthAttributes,
                    SignedWrite(u"OsRecovery001A", vendor, kAuthAttributes, Time(2026, 2, 1, hour++), B("opt"), signer)),
              EFI_SUCCESS);
  }
  // Hour 9 is later than the stored 3, so the refusal can only come from the signer.
  EXPECT_EQ(a.Set(u"OsRecovery001A", vendor, kAuthAttributes,
                  SignedWrite(u"OsRecovery001A", vendor, kAuthAttributes, Time(2026, 2, 1, 9), B("opt"), "OTHER")),
            EFI_SECURITY_VIOLATION);
  // db is not signed by a dbr key.
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes,
                  SignedWrite(u"db", kSecurity, kAuthAttributes, Time(2026, 2, 2), t.Esl("DB"), "DB")),
            EFI_SECURITY_VIOLATION);
}

TEST(Signers, ContentInfoWithSignedAttributesIsReadToo) {
  Tools &t = Tools::Get();
  AuthRig a;
  a.EnrolPkAndKek();
  Bytes db = t.Esl("DB");
  // This form carries signed attributes, so the verifier has to check the content digest held in
  // them as well as the signature.
  Bytes by_other = SignedWrite(u"db", kSecurity, kAuthAttributes, Time(2026, 2, 1), db, "OTHER", true);
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, by_other), EFI_SECURITY_VIOLATION);
  Bytes by_kek = SignedWrite(u"db", kSecurity, kAuthAttributes, Time(2026, 2, 1), db, "KEK", true);
  Bytes tampered = by_kek;
  // The payload takes the last db.size() bytes, so the byte just before it is the last of the
  // signature data.
  tampered[tampered.size() - db.size() - 1] ^= 1;  // inside the signature's last bytes
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, tampered), EFI_SECURITY_VIOLATION);
  // Same time stamp as the two refused updates, which must not have left a time behind.
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, by_kek), EFI_SUCCESS);
  EXPECT_EQ(a.Value(u"db", kSecurity), db);
}

TEST(Signers, PrivateVariableBelongsToItsKey) {
  AuthRig a;
  const EFI_GUID vendor = kGuidA;
  // The extra attributes go both to the call and into the signed bytes; if they differed, the
  // signature would not match.
  auto write = [&](const char *signer, const EFI_TIME &time, UINT32 extra = 0) {
    return a.Set(u"Private", vendor, kAuthAttributes | extra,
                 SignedWrite(u"Private", vendor, kAuthAttributes | extra, time, B("secret"), signer));
  };
  // The first write succeeds without an enrolled key and ties the variable to its signer.
  EXPECT_EQ(write("OTHER", Time(2026, 5, 1)), EFI_SUCCESS);
  EXPECT_EQ(a.Value(u"Private", vendor), B("secret"));
  // The time is later than the stored one, so the other key is the reason for the refusal.
  EXPECT_EQ(write("DB", Time(2026, 5, 2)), EFI_SECURITY_VIOLATION);  // re-signed by another key
  EXPECT_EQ(write("OTHER", Time(2026, 5, 1)), EFI_SECURITY_VIOLATION);  // equal time stamp
  EXPECT_EQ(write("OTHER", Time(2026, 5, 2)), EFI_SUCCESS);
  // An append may carry an older time stamp, but still has to be signed by the owner's key.
  EXPECT_EQ(write("OTHER", Time(2026, 4, 1), EFI_VARIABLE_APPEND_WRITE), EFI_SUCCESS);
  // For a variable that holds no signature lists, an append just joins the bytes.
  EXPECT_EQ(a.Value(u"Private", vendor), B("secretsecret"));
  EXPECT_EQ(write("OTHER", Time(2026, 5, 2)), EFI_SECURITY_VIOLATION);  // the later time stayed
  // A time stamp with a time zone is refused, as is a descriptor cut short.
  EFI_TIME zoned = Time(2026, 6, 1);
  zoned.TimeZone = 60;
  EXPECT_EQ(write("OTHER", zoned), EFI_SECURITY_VIOLATION);
  Bytes cut = SignedWrite(u"Private", vendor, kAuthAttributes, Time(2026, 6, 1), B("x"), "OTHER");
  // The time stamp takes 16 bytes and the certificate header 24, so 39 is one byte short of the
  // smallest descriptor.
  cut.resize(39);
  EXPECT_EQ(a.Set(u"Private", vendor, kAuthAttributes, cut), EFI_SECURITY_VIOLATION);
  // Without the crypto protocol no signature can be checked.
  a.state->Crypto = nullptr;
  // The status differs from a bad signature, and the stored value must stay as it was.
  EXPECT_EQ(write("OTHER", Time(2026, 7, 1)), EFI_UNSUPPORTED);
  EXPECT_EQ(a.Value(u"Private", vendor), B("secretsecret"));
}

// A count-based descriptor as another producer made it: RSA-2048 over SHA-256 of the
// payload and the count, with the signer's public modulus.
Bytes CountedWrite(UINT64 count, const Bytes &payload, const std::string &signer, Bytes *modulus_out = nullptr) {
  EVP_PKEY *key = Tools::Get().Key(signer);
  BIGNUM *n = nullptr;
  // OpenSSL allocates the number because n starts as null, so it is freed below.
  EVP_PKEY_get_bn_param(key, "n", &n);
  Bytes modulus(256);
  // Writes the modulus big-endian and padded to 256 bytes, which keeps its place in the descriptor
  // fixed.
  BN_bn2binpad(n, modulus.data(), 256);
  BN_free(n);
  Bytes signed_bytes = payload;
  // The count comes after the payload in the signed bytes, although it stands first in the
  // descriptor.
  signed_bytes.insert(signed_bytes.end(), reinterpret_cast<uint8_t *>(&count), reinterpret_cast<uint8_t *>(&count) + 8);
  unsigned char digest[32];
  unsigned int digest_size = 0;
  EVP_Digest(signed_bytes.data(), signed_bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
  Bytes signature(256);
  size_t signature_size = signature.size();
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_sign_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  // The data is already hashed, but the digest type must still be set, since PKCS #1 padding
  // includes its identifier.
  EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256());
  EVP_PKEY_sign(ctx, signature.data(), &signature_size, digest, sizeof(digest));
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  // Layout: count 8 bytes, certificate header and type GUID 24, hash GUID 16, modulus 256,
  // signature 256, which makes 560. The payload is added behind.
  Bytes out(560, 0);
  std::memcpy(&out[0], &count, 8);
  // The length leaves out the 8-byte count: 560 - 8 = 552.
  UINT32 length = 552;
  UINT16 revision = 0x0200, type = 0x0EF1;
  std::memcpy(&out[8], &length, 4);
  std::memcpy(&out[12], &revision, 2);
  std::memcpy(&out[14], &type, 2);
  std::memcpy(&out[16], &gEfiCertRsa2048Sha256Guid, 16);
  std::memcpy(&out[32], &gVarHashSha256Guid, 16);
  std::memcpy(&out[48], modulus.data(), 256);
  std::memcpy(&out[304], signature.data(), 256);
  out.insert(out.end(), payload.begin(), payload.end());
  if (modulus_out != nullptr) {
    *modulus_out = modulus;
  }
  return out;
}

TEST(Signers, CountBasedRecordsOfOtherProducersAreOnlyDeletedByTheirKey) {
  AuthRig a;
  Bytes modulus;
  // Called only for the modulus; the descriptor itself is dropped.
  CountedWrite(0, {}, "OTHER", &modulus);
  NVRAM_AUTH_INFO info{};
  // With 5 stored, a delete carrying count 5 is refused as not later, and one carrying 6 is
  // accepted.
  info.AuthCounter = 5;
  unsigned int size = 0;
  // The owner of such a record is known by the SHA-256 digest of its modulus, so the test stores
  // the digest of OTHER's key.
  EVP_Digest(modulus.data(), modulus.size(), info.AuthKeyDigest, &size, EVP_sha256(), nullptr);
  constexpr UINT32 kCounted = kNvBsRt | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS;
  // The variable service refuses new records of this kind, so the old one is placed directly in
  // the store.
  ASSERT_EQ(WriteVariableRecord(u"Counted", &kGuidA, kCounted, 3, "old", a.rig.ctx.Globals.NvStore, nullptr, &info,
                                nullptr, 0),
            EFI_SUCCESS);
  // The direct write went past the name cache, so it is built again to include the record.
  CacheRebuild(&a.rig.ctx);
  // No new count-based writes.
  EXPECT_EQ(a.Set(u"Counted", kGuidA, kCounted, CountedWrite(6, B("new"), "OTHER")), EFI_UNSUPPORTED);
  EXPECT_EQ(a.Set(u"Counted", kGuidA, 0, CountedWrite(5, {}, "OTHER")), EFI_SECURITY_VIOLATION);  // not later
  EXPECT_EQ(a.Set(u"Counted", kGuidA, 0, CountedWrite(6, {}, "DB")), EFI_SECURITY_VIOLATION);     // another key
  Bytes forged = CountedWrite(6, {}, "OTHER");
  // Offset 400 lies inside the signature, which runs from 304 to 559; key and count stay right.
  forged[400] ^= 1;
  EXPECT_EQ(a.Set(u"Counted", kGuidA, 0, forged), EFI_SECURITY_VIOLATION);
  EXPECT_EQ(a.Value(u"Counted", kGuidA), B("old"));
  // Attributes 0 and an empty payload ask for deletion. Signer and count are both right, so this
  // one goes through.
  EXPECT_EQ(a.Set(u"Counted", kGuidA, 0, CountedWrite(6, {}, "OTHER")), EFI_SUCCESS);
  Bytes out;
  EXPECT_EQ(a.rig.Get(u"Counted", &out, kGuidA), EFI_NOT_FOUND);
}

// --- custom mode and the setup guard ----------------------------------------------------------
TEST(CustomMode, OpensOnlyForAnAdministratorBeforeReadyToLockAndExitBootServices) {
  Tools &t = Tools::Get();
  AuthRig a;
  a.EnrolPk();
  // No signer is given, so the descriptor carries a time stamp but no signature. The same bytes
  // are used for each attempt below, so only the state decides.
  Bytes unsigned_db = SignedWrite(u"db", kSecurity, kAuthAttributes, Time(2026, 8, 1), t.Esl("DB"), "");
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, unsigned_db), EFI_SECURITY_VIOLATION);
  // Without "SystemAccess" 0 nobody can turn custom mode on.
  EXPECT_EQ(a.Set(u"SecureBootSetup", gSecureBootSetupGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, Bytes{1, 1, 0, 0, 0, 0, 0}),
            EFI_WRITE_PROTECTED);
  a.EnterSetupAsAdministrator();
  EXPECT_TRUE(SetupAuthorized(&a.sv));
  // ReadyToLock closes custom mode even though the administrator variables still hold their
  // values.
  a.state->ReadyToLock = TRUE;
  EXPECT_FALSE(SetupAuthorized(&a.sv));
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, unsigned_db), EFI_SECURITY_VIOLATION);
  a.state->ReadyToLock = FALSE;
  // With the lock flag cleared again the unsigned update is accepted.
  EXPECT_EQ(a.Set(u"db", kSecurity, kAuthAttributes, unsigned_db), EFI_SUCCESS);
  // Keys changed by hand are no longer the vendor's.
  EXPECT_EQ(a.Byte(u"VendorKeys"), 0);
  // The flag is also kept in the NV store, so the change of keys is not forgotten at the next
  // boot.
  EXPECT_EQ(a.Byte(u"VendorKeysNv", gVendorKeysNvGuid), 0);
  a.rig.platform.BootServicesRunning = FALSE;
  // ExitBootServices closes the setup guard as well, whatever the variables hold.
  EXPECT_FALSE(SetupAuthorized(&a.sv));
}

TEST(CustomMode, CmosOneShotIsTakenOnlyForAWellFormedWriteBeforeExitBootServices) {
  AuthRig a;
  // SystemAccess is not set in this test, so the CMOS bit is the only thing that can allow the
  // write.
  Bytes setup{1, 0, 0, 0, 0, 0, 0};
  gCmosBit = true;
  EXPECT_EQ(a.Set(u"SecureBootSetup", gSecureBootSetupGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, Bytes{1, 1}),
            EFI_WRITE_PROTECTED);
  // The two-byte write is refused before the hook is asked, so a malformed request doesn't use up
  // the bit.
  EXPECT_TRUE(gCmosBit);
  EXPECT_EQ(a.Set(u"SecureBootSetup", gSecureBootSetupGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, setup), EFI_SUCCESS);
  // The accepted write consumed the bit, which is why the same write fails next.
  EXPECT_FALSE(gCmosBit);
  EXPECT_EQ(a.Set(u"SecureBootSetup", gSecureBootSetupGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, setup),
            EFI_WRITE_PROTECTED);
  // The OS can set the bit through the CMOS ports: after ExitBootServices it opens nothing.
  AuthRig b;
  b.rig.platform.BootServicesRunning = FALSE;
  gCmosBit = true;
  EXPECT_EQ(b.Set(u"SecureBootSetup", gSecureBootSetupGuid, kNvBsRt, setup), EFI_WRITE_PROTECTED);
  // The bit is still set, so the hook was not asked at all after ExitBootServices.
  EXPECT_TRUE(gCmosBit);
  // The flag is shared by all rigs, so it must not stay set for later tests.
  gCmosBit = false;
}

TEST(CustomMode, TheBoardsOneShotIsCmos53Bit7AndKeepsTheOtherBits) {
  host::Machine machine;
  host::StandardBoard &board = host::BuildStandardBoard(machine, {});
  // 0x85 is 1000 0101 in binary: the one-shot bit 7 together with bits 2 and 0, which have to
  // survive.
  board.cmos().Poke(0x53, 0x85);
  host::Boot boot(machine);
  boot.BindLibrary();
  AuthRig a;
  a.state->TakeCmosOneShot = AuthCmosOneShot;
  Bytes setup{1, 0, 0, 0, 0, 0, 0};
  // A status neither write should give, so a body that never ran would fail the checks below.
  EFI_STATUS first = EFI_NOT_READY, second = EFI_NOT_READY;
  boot.Run([&] {
    first = a.Set(u"SecureBootSetup", gSecureBootSetupGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, setup);
    second = a.Set(u"SecureBootSetup", gSecureBootSetupGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, setup);
  });
  EXPECT_EQ(first, EFI_SUCCESS);
  EXPECT_EQ(second, EFI_WRITE_PROTECTED);
  // Only bit 7 was cleared: 0x85 becomes 0x05.
  EXPECT_EQ(board.cmos().Peek(0x53), 0x05);
}

// --- signature lists -----------------------------------------------------------------------------
struct ListCase {
  const char *what;
  Bytes data;
  EFI_STATUS status;
};

TEST(SignatureLists, HostileShapes) {
  Tools &t = Tools::Get();
  Bytes sha = List(gEfiCertSha256Guid, 48, 2);
  Bytes trailing = sha;
  trailing.push_back(0);
  Bytes header = sha;
  // Byte 20 is the low byte of the signature header size, which must be 0 for these types.
  header[20] = 1;
  Bytes past = sha;
  // Byte 16 is the low byte of the list size: 124 becomes 172, while only 124 bytes are present.
  past[16] += 48;
  Bytes x509 = t.Esl("DB");
  Bytes two = sha;
  two.insert(two.end(), x509.begin(), x509.end());
  // Valid sizes include the 16-byte owner GUID: 16 + 32 = 48 for a SHA-256 hash and 16 + 256 = 272
  // for an RSA-2048 modulus. The near misses are one byte short.
  const ListCase cases[] = {
      {"two SHA-256 hashes", sha, EFI_SUCCESS},
      {"a list and an X.509 list", two, EFI_SUCCESS},
      {"empty", {}, EFI_SECURITY_VIOLATION},
      {"SignatureSize 0", List(gEfiCertSha256Guid, 0, 0), EFI_INVALID_PARAMETER},
      {"SignatureSize 15", List(gEfiCertX509Guid, 15, 2), EFI_INVALID_PARAMETER},
      {"SHA-256 of 47 bytes", List(gEfiCertSha256Guid, 47, 1), EFI_INVALID_PARAMETER},
      {"RSA-2048 of 271 bytes", List(gEfiCertRsa2048Guid, 271, 1), EFI_INVALID_PARAMETER},
      {"RSA-2048 of 272 bytes", List(gEfiCertRsa2048Guid, 272, 1), EFI_SUCCESS},
      {"trailing byte", trailing, EFI_INVALID_PARAMETER},
      {"header size", header, EFI_INVALID_PARAMETER},
      {"list past the end", past, EFI_INVALID_PARAMETER},
      {"unknown type", List(kGuidA, 48, 1), EFI_INVALID_PARAMETER},
      {"not a certificate", List(gEfiCertX509Guid, 64, 1), EFI_INVALID_PARAMETER},
      {"1024-bit key", t.Esl("SMALL"), EFI_UNSUPPORTED},
      {"too large", Bytes(0x20001, 0), EFI_SECURITY_VIOLATION},
  };
  AuthRig a;
  for (const ListCase &c : cases) {
    UINTN count = 0;
    // Empty data goes in as a null pointer with size 0, which must give a status and not a read.
    EXPECT_EQ(ValidateSignatureLists(a.state.get(), c.data.empty() ? nullptr : c.data.data(), c.data.size(), &count),
              c.status)
        << c.what;
  }
}

TEST(SignatureLists, PkTakesOneCertificateOrKeyOnly) {
  AuthRig a;
  Bytes two = Tools::Get().Esl("PK");
  Bytes second = Tools::Get().Esl("KEK");
  two.insert(two.end(), second.begin(), second.end());
  // Three refused shapes: a hash, which can't verify a signature; two keys in one list; and two
  // lists of one certificate each.
  const Bytes shapes[] = {List(gEfiCertSha256Guid, 48, 1), List(gEfiCertRsa2048Guid, 272, 2), two};
  for (const Bytes &pk : shapes) {
    // The rig is in Setup mode, where an unsigned PK is accepted, so the refusal comes from the
    // shape alone.
    EXPECT_EQ(a.Set(u"PK", kGlobal, kAuthAttributes, SignedWrite(u"PK", kGlobal, kAuthAttributes, Time(2026, 1, 1), pk, "")),
              EFI_INVALID_PARAMETER);
  }
  EXPECT_FALSE(PkPresent(&a.sv));
  // A bare RSA-2048 key with the same time stamp is taken, and the rig moves to User mode.
  EXPECT_EQ(a.Set(u"PK", kGlobal, kAuthAttributes,
                  SignedWrite(u"PK", kGlobal, kAuthAttributes, Time(2026, 1, 1), List(gEfiCertRsa2048Guid, 272, 1), "")),
            EFI_SUCCESS);
  EXPECT_EQ(a.Modes(), "0/0/0/0");
}

TEST(SignatureLists, RemovingKnownSignaturesDropsEmptiedLists) {
  // The stored signatures are 0x10 and 0x11.
  Bytes current = List(gEfiCertSha256Guid, 48, 2, 0x10);
  Bytes incoming = List(gEfiCertSha256Guid, 48, 3, 0x11);  // 0x11 is known, 0x12 and 0x13 are new
  Bytes known = List(gEfiCertSha256Guid, 48, 1, 0x10);
  // Puts a list that holds only the known 0x10 in front, so the whole list, header included, has
  // to disappear.
  incoming.insert(incoming.begin(), known.begin(), known.end());
  // The buffer is edited in place and the new size returned: of 76 + 172 = 248 bytes, 124 remain.
  UINTN size = RemoveKnownSignatures(incoming.data(), incoming.size(), current.data(), current.size());
  incoming.resize(size);
  // The second list loses 0x11 and keeps 0x12 and 0x13, with its size field reduced from 172 to
  // 124.
  Bytes want = List(gEfiCertSha256Guid, 48, 2, 0x12);
  EXPECT_EQ(incoming, want);
}

}  // namespace
}  // namespace var_store_test
