// The certificate parser against OpenSSL: certificates OpenSSL makes and signs are parsed
// field by field by both, and crafted certificates (built here byte by byte) are judged by
// both, with the places where this parser is deliberately stricter listed. Writes the
// fuzz target's seeds.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "var_store/x509_cert.h"

namespace {

using namespace var_store;
using Bytes = std::vector<UINT8>;

// --- DER builder -------------------------------------------------------------------------
Bytes Tlv(UINT8 Tag, const Bytes &Contents) {
  Bytes out{Tag};
  size_t n = Contents.size();
  if (n < 0x80) {
    out.push_back(static_cast<UINT8>(n));
  } else {
    Bytes len;
    for (; n != 0; n >>= 8) {
      len.insert(len.begin(), static_cast<UINT8>(n));
    }
    out.push_back(static_cast<UINT8>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), Contents.begin(), Contents.end());
  return out;
}
Bytes Cat(std::initializer_list<Bytes> Pieces) {
  Bytes out;
  for (const Bytes &p : Pieces) {
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}
Bytes Seq(std::initializer_list<Bytes> Pieces) { return Tlv(0x30, Cat(Pieces)); }
Bytes Str(const std::string &S) { return Bytes(S.begin(), S.end()); }
Bytes Oid(const std::vector<UINT32> &Arcs) {
  Bytes out;
  auto put = [&](UINT32 v) {
    Bytes b{static_cast<UINT8>(v & 0x7F)};
    for (v >>= 7; v != 0; v >>= 7) {
      b.insert(b.begin(), static_cast<UINT8>(0x80 | (v & 0x7F)));
    }
    out.insert(out.end(), b.begin(), b.end());
  };
  put(Arcs[0] * 40 + Arcs[1]);
  for (size_t i = 2; i < Arcs.size(); i++) {
    put(Arcs[i]);
  }
  return Tlv(0x06, out);
}
Bytes Attr(const std::vector<UINT32> &Arcs, const std::string &Value, UINT8 Tag = 0x0C) {
  return Tlv(0x31, Seq({Oid(Arcs), Tlv(Tag, Str(Value))}));
}

// The fields of a crafted certificate; each case changes some of them.
struct CraftedCert {
  Bytes Version = Tlv(0xA0, Tlv(0x02, {2}));
  Bytes Serial = Tlv(0x02, {0x00, 0x9A, 0x01});
  Bytes Algorithm = Seq({Oid({1, 2, 840, 113549, 1, 1, 11}), Tlv(0x05, {})});
  Bytes Issuer = Seq({Attr({2, 5, 4, 6}, "DE", 0x13), Attr({2, 5, 4, 3}, "Board Root CA")});
  Bytes NotBefore = Tlv(0x17, Str("240101000000Z"));
  Bytes NotAfter = Tlv(0x18, Str("20491231235959Z"));
  Bytes Subject = Seq({Attr({2, 5, 4, 10}, "Board Maker"), Attr({2, 5, 4, 3}, "db signer")});
  Bytes Modulus = Tlv(0x02, Cat({Bytes{0x00, 0xC1}, Bytes(255, 0x5B)}));  // 2048 bits
  Bytes KeyAlgorithm = Seq({Oid({1, 2, 840, 113549, 1, 1, 1}), Tlv(0x05, {})});
  Bytes Tail;  // unique ids and extensions
  Bytes SignatureBits = Tlv(0x03, Cat({Bytes{0x00}, Bytes(256, 0x42)}));

  Bytes Key() const {
    Bytes rsa = Seq({Modulus, Tlv(0x02, {0x01, 0x00, 0x01})});
    return Seq({KeyAlgorithm, Tlv(0x03, Cat({Bytes{0x00}, rsa}))});
  }
  Bytes Tbs() const {
    return Seq({Version, Serial, Algorithm, Issuer, Seq({NotBefore, NotAfter}), Subject, Key(), Tail});
  }
  Bytes Der() const { return Seq({Tbs(), Algorithm, SignatureBits}); }
};

Bytes Extensions(std::initializer_list<Bytes> List) { return Tlv(0xA3, Seq(List)); }
Bytes Extension(const std::vector<UINT32> &Arcs, const Bytes &Value, bool Critical = false) {
  return Critical ? Seq({Oid(Arcs), Tlv(0x01, {0xFF}), Tlv(0x04, Value)}) : Seq({Oid(Arcs), Tlv(0x04, Value)});
}

// --- both parsers ------------------------------------------------------------------------
class CertParserTest : public ::testing::Test {
 protected:
  void SetUp() override { heap_ = CertHeapInit(area_, sizeof(area_)); }
  // An exactly sized copy, so that ASan sees any read past the input.
  const X509_CERT *Parse(const Bytes &Der) {
    HeapReset(heap_);
    copy_.reset(new UINT8[Der.size() == 0 ? 1 : Der.size()]);
    if (!Der.empty()) {
      std::memcpy(copy_.get(), Der.data(), Der.size());
    }
    return ParseCertificate(heap_, copy_.get(), Der.size());
  }
  EFI_STATUS Check(const Bytes &Der) {
    copy_.reset(new UINT8[Der.size() == 0 ? 1 : Der.size()]);
    std::memcpy(copy_.get(), Der.data(), Der.size());
    return CheckRsaKeySize(heap_, copy_.get(), Der.size());
  }

  alignas(16) UINT8 area_[CERT_HEAP_AREA_SIZE];
  CERT_HEAP *heap_ = nullptr;
  std::unique_ptr<UINT8[]> copy_;
};

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
X509Ptr OpenSslParse(const Bytes &Der) {
  const unsigned char *p = Der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(Der.size())), X509_free);
}

std::string Arcs(const OID_ARCS &Oid) {
  std::string s;
  for (UINT32 i = 0; i < Oid.Count; i++) {
    s += (i ? "." : "") + std::to_string(Oid.Arcs[i]);
  }
  return s;
}
std::string OidText(const ASN1_OBJECT *Object) {
  char text[128];
  OBJ_obj2txt(text, sizeof(text), Object, 1);
  return text;
}
std::string Entry(const X509_CERT_NAME *Name, UINT32 Code) {
  for (UINT32 i = 0; i < Name->Count; i++) {
    if (Name->Entries[i].Attribute == Code) {
      return Name->Entries[i].Value;
    }
  }
  return "";
}
std::string OpenSslEntry(::X509_NAME *Name, int Nid) {
  int at = X509_NAME_get_index_by_NID(Name, Nid, -1);
  if (at < 0) {
    return "";
  }
  const ASN1_STRING *s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(Name, at));
  return std::string(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
}
UINT64 OpenSslTime(const ASN1_TIME *Time) {
  std::tm tm{};
  EXPECT_EQ(ASN1_TIME_to_tm(Time, &tm), 1);
  std::time_t t = timegm(&tm);
  return t < 0 ? 0 : static_cast<UINT64>(t);
}
// OpenSSL keeps the first key-usage byte in bits 0-7 as written (bit 0x80 first).
UINT32 OpenSslKeyUsage(UINT32 Usage) {
  UINT32 out = 0;
  for (int n = 0; n < 8; n++) {
    if (Usage & (0x80u >> n)) {
      out |= 1u << n;
    }
  }
  return out | ((Usage & 0x8000) ? 0x100u : 0);
}

// --- certificates OpenSSL makes ----------------------------------------------------------
using KeyPtr = std::shared_ptr<EVP_PKEY>;
KeyPtr Key(const std::string &Kind) {
  static std::map<std::string, KeyPtr> keys;
  auto found = keys.find(Kind);
  if (found != keys.end()) {
    return found->second;
  }
  EVP_PKEY *key = Kind == "ec" ? EVP_EC_gen("P-256") : EVP_RSA_gen(static_cast<unsigned>(std::stoi(Kind)));
  KeyPtr k(key, EVP_PKEY_free);
  keys[Kind] = k;
  return k;
}

struct MadeCert {
  const char *Name;
  const char *KeyKind;
  long Version;  // 0 or 2
  std::vector<UINT8> Serial;
  const char *NotBefore;  // ASN1_TIME_set_string text: 13 characters UTC, 15 generalized
  const char *NotAfter;
  const char *Email;  // nullptr: none
  const char *BasicConstraints;
  const char *KeyUsage;
  EFI_STATUS KeyCheck;
  bool ModulusRead = true;
};

const MadeCert kMade[] = {
    {"rsa2048_v3_ca", "2048", 2, {0x01}, "240101000000Z", "20491231235959Z", "root@board.example",
     "critical,CA:TRUE,pathlen:3", "critical,keyCertSign,cRLSign,digitalSignature", EFI_SUCCESS},
    {"rsa3072_leaf", "3072", 2, {0x00, 0x80, 0x11, 0x22}, "491231235959Z", "99991231235959Z", nullptr,
     "CA:FALSE", "digitalSignature,decipherOnly", EFI_SUCCESS},
    {"rsa4096_v1", "4096", 0, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     "19700101000000Z", "20380119031408Z", nullptr, nullptr, nullptr, EFI_SUCCESS},
    {"rsa1024_short", "1024", 2, {0x05}, "500101000000Z", "210101000000Z", "a@b", nullptr, "keyEncipherment",
     EFI_UNSUPPORTED},
    {"rsa2040_just_short", "2040", 2, {0x06}, "240229120000Z", "21000301000000Z", nullptr, "critical,CA:TRUE",
     nullptr, EFI_UNSUPPORTED},
    {"ec_p256", "ec", 2, {0x07}, "240101000000Z", "340101000000Z", nullptr, nullptr, "digitalSignature",
     EFI_UNSUPPORTED},
};

Bytes MakeCertificate(const MadeCert &M) {
  KeyPtr key = Key(M.KeyKind);
  X509Ptr x(X509_new(), X509_free);
  X509_set_version(x.get(), M.Version);
  BIGNUM *bn = BN_bin2bn(M.Serial.data(), static_cast<int>(M.Serial.size()), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
  BN_free(bn);
  ASN1_TIME_set_string(X509_getm_notBefore(x.get()), M.NotBefore);
  ASN1_TIME_set_string(X509_getm_notAfter(x.get()), M.NotAfter);
  ::X509_NAME *name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("DE"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Board Maker"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(M.Name), -1, -1, 0);
  if (M.Email != nullptr) {
    X509_NAME_add_entry_by_txt(name, "emailAddress", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(M.Email), -1, -1, 0);
  }
  X509_set_issuer_name(x.get(), name);
  X509_set_pubkey(x.get(), key.get());
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
  auto add = [&](int Nid, const char *Value) {
    if (Value != nullptr) {
      X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, Nid, Value);
      EXPECT_NE(e, nullptr) << Value;
      X509_add_ext(x.get(), e, -1);
      X509_EXTENSION_free(e);
    }
  };
  add(NID_basic_constraints, M.BasicConstraints);
  add(NID_key_usage, M.KeyUsage);
  EXPECT_GT(X509_sign(x.get(), key.get(), EVP_sha256()), 0);
  unsigned char *out = nullptr;
  int n = i2d_X509(x.get(), &out);
  Bytes der(out, out + n);
  OPENSSL_free(out);
  return der;
}

// Seeds for the fuzz target: written once, kept in the tree (the keys are random).
void SaveSeed(const std::string &File, const Bytes &Der) {
  std::filesystem::path path = std::filesystem::path(VAR_STORE_CERT_CORPUS_DIR) / File;
  if (std::filesystem::exists(path)) {
    return;
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(Der.data()), static_cast<std::streamsize>(Der.size()));
}

TEST_F(CertParserTest, CertificatesOpenSslMakesParseToTheSameFields) {
  for (const MadeCert &m : kMade) {
    SCOPED_TRACE(m.Name);
    Bytes der = MakeCertificate(m);
    X509Ptr ref = OpenSslParse(der);
    ASSERT_NE(ref, nullptr);
    const X509_CERT *c = Parse(der);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Version, static_cast<UINT32>(X509_get_version(ref.get())));
    BIGNUM *serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(ref.get()), nullptr);
    Bytes serial_bytes(BN_num_bytes(serial));
    BN_bn2bin(serial, serial_bytes.data());
    BN_free(serial);
    EXPECT_EQ(Bytes(c->SerialNumber, c->SerialNumber + c->SerialNumberLength), serial_bytes);
    EXPECT_EQ(Arcs(c->TbsSignatureAlgorithm), OidText(X509_get0_tbs_sigalg(ref.get())->algorithm));
    const X509_ALGOR *sigalg = nullptr;
    const ASN1_BIT_STRING *sig = nullptr;
    X509_get0_signature(&sig, &sigalg, ref.get());
    EXPECT_EQ(Arcs(c->SignatureAlgorithm), OidText(sigalg->algorithm));
    EXPECT_EQ(Bytes(c->Signature, c->Signature + c->SignatureLength), Bytes(sig->data, sig->data + sig->length));
    for (const X509_CERT_NAME *ours : {&c->Issuer, &c->Subject}) {
      ::X509_NAME *theirs = ours == &c->Issuer ? X509_get_issuer_name(ref.get()) : X509_get_subject_name(ref.get());
      EXPECT_EQ(Entry(ours, X509_ATTR_COMMON_NAME), OpenSslEntry(theirs, NID_commonName));
      EXPECT_EQ(Entry(ours, X509_ATTR_ORGANIZATION), OpenSslEntry(theirs, NID_organizationName));
      EXPECT_EQ(Entry(ours, X509_ATTR_COUNTRY), OpenSslEntry(theirs, NID_countryName));
      EXPECT_EQ(ours->Count, 3u);
      EXPECT_EQ(ours->Email == nullptr ? "" : std::string(ours->Email), OpenSslEntry(theirs, NID_pkcs9_emailAddress));
    }
    EXPECT_EQ(c->NotBefore, OpenSslTime(X509_get0_notBefore(ref.get())));
    EXPECT_EQ(c->NotAfter, OpenSslTime(X509_get0_notAfter(ref.get())));
    X509_PUBKEY *spki = X509_get_X509_PUBKEY(ref.get());
    const unsigned char *key_bytes = nullptr;
    int key_length = 0;
    X509_PUBKEY_get0_param(nullptr, &key_bytes, &key_length, nullptr, spki);
    EXPECT_EQ(Bytes(c->PublicKey, c->PublicKey + c->PublicKeyLength), Bytes(key_bytes, key_bytes + key_length));
    // TBS bytes as OpenSSL encodes them again.
    unsigned char *tbs = nullptr;
    int tbs_length = i2d_re_X509_tbs(ref.get(), &tbs);
    EXPECT_EQ(Bytes(der.begin() + c->TbsOffset, der.begin() + c->TbsOffset + c->TbsLength),
              Bytes(tbs, tbs + tbs_length));
    OPENSSL_free(tbs);
    EXPECT_EQ(c->TotalLength, der.size());

    uint32_t flags = X509_get_extension_flags(ref.get());
    EXPECT_EQ((c->ExtensionFlags & X509_EXT_BASIC_CONSTRAINTS) != 0, m.BasicConstraints != nullptr);
    EXPECT_EQ(c->Ca != 0, (flags & EXFLAG_CA) != 0);
    long pathlen = X509_get_pathlen(ref.get());
    EXPECT_EQ((c->ExtensionFlags & X509_EXT_PATH_LENGTH) != 0, pathlen >= 0);
    if (pathlen >= 0) {
      EXPECT_EQ(c->PathLength, static_cast<UINT32>(pathlen));
    }
    EXPECT_EQ((c->ExtensionFlags & X509_EXT_KEY_USAGE) != 0, (flags & EXFLAG_KUSAGE) != 0);
    if (flags & EXFLAG_KUSAGE) {
      EXPECT_EQ(c->KeyUsage, OpenSslKeyUsage(X509_get_key_usage(ref.get())));
    }

    const UINT8 *modulus = nullptr;
    UINTN modulus_length = 0;
    INTN read = GetRsaModulus(c, &modulus, &modulus_length);
    EVP_PKEY *pkey = X509_get0_pubkey(ref.get());
    BIGNUM *n = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) == 1 && m.ModulusRead) {
      ASSERT_EQ(read, 0);
      Bytes expected(BN_num_bytes(n));
      BN_bn2bin(n, expected.data());
      EXPECT_EQ(Bytes(modulus, modulus + modulus_length), expected);
      BN_free(n);
    } else {
      EXPECT_EQ(read, -1);
      BN_free(n);
    }
    EXPECT_EQ(Check(der), m.KeyCheck);
    SaveSeed(std::string(m.Name) + ".der", der);
  }
}

TEST_F(CertParserTest, EveryCutOfACertificateIsRefusedAndTrailingBytesAreIgnored) {
  Bytes der = MakeCertificate(kMade[0]);
  for (size_t n = 0; n < der.size(); n++) {
    ASSERT_EQ(Parse(Bytes(der.begin(), der.begin() + n)), nullptr) << n;
    ASSERT_EQ(OpenSslParse(Bytes(der.begin(), der.begin() + n)), nullptr) << n;
  }
  Bytes longer = Cat({der, Bytes{0x30, 0x82, 0xFF, 0xFF, 0x00}});
  const X509_CERT *c = Parse(longer);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->TotalLength, der.size());
  EXPECT_NE(OpenSslParse(longer), nullptr);
}

// --- crafted certificates ----------------------------------------------------------------
struct CraftCase {
  const char *Name;
  void (*Change)(CraftedCert *);
  bool Ours;     // this parser accepts it
  bool OpenSsl;  // OpenSSL's d2i_X509 accepts it
  EFI_STATUS KeyCheck;
};

std::vector<UINT32> ArcList(size_t Count) {
  std::vector<UINT32> arcs{1, 3};
  while (arcs.size() < Count) {
    arcs.push_back(static_cast<UINT32>(arcs.size() * 1000));
  }
  return arcs;
}

const CraftCase kCrafted[] = {
    {"as built", [](CraftedCert *) {}, true, true, EFI_SUCCESS},
    // 256 bytes after a leading 0 (257 in all) is 2048 bits; 256 in all with a leading 0 is not.
    {"modulus of 256 bytes with a leading 0", [](CraftedCert *p) { p->Modulus = Tlv(0x02, Cat({Bytes{0x00}, Bytes(255, 0xC3)})); },
     true, true, EFI_UNSUPPORTED},
    {"modulus of 256 bytes", [](CraftedCert *p) { p->Modulus = Tlv(0x02, Bytes(256, 0xC3)); }, true, true, EFI_SUCCESS},
    {"modulus of 255 bytes", [](CraftedCert *p) { p->Modulus = Tlv(0x02, Bytes(255, 0xC3)); }, true, true,
     EFI_UNSUPPORTED},
    {"empty modulus", [](CraftedCert *p) { p->Modulus = Tlv(0x02, {}); }, true, true, EFI_UNSUPPORTED},
    {"critical flag 0x01",
     [](CraftedCert *p) { p->Tail = Extensions({Seq({Oid({2, 5, 29, 19}), Tlv(0x01, {0x01}), Tlv(0x04, Seq({}))})}); },
     false, true, EFI_INVALID_PARAMETER},
    {"critical flag of two bytes",
     [](CraftedCert *p) { p->Tail = Extensions({Seq({Oid({2, 5, 29, 19}), Tlv(0x01, {0xFF, 0xFF}), Tlv(0x04, Seq({}))})}); },
     false, false, EFI_INVALID_PARAMETER},
    {"extension OID of 20 arcs", [](CraftedCert *p) { p->Tail = Extensions({Extension(ArcList(20), {0x05, 0x00})}); },
     true, true, EFI_SUCCESS},
    {"extension OID of 21 arcs", [](CraftedCert *p) { p->Tail = Extensions({Extension(ArcList(21), {0x05, 0x00})}); },
     false, true, EFI_INVALID_PARAMETER},
    {"arc wider than 32 bits",
     [](CraftedCert *p) { p->Tail = Extensions({Seq({Tlv(0x06, {0x2B, 0x90, 0x80, 0x80, 0x80, 0x00}), Tlv(0x04, {})})}); },
     false, true, EFI_INVALID_PARAMETER},
    {"unterminated OID", [](CraftedCert *p) { p->Tail = Extensions({Seq({Tlv(0x06, {0x2B, 0x81}), Tlv(0x04, {})})}); },
     false, false, EFI_INVALID_PARAMETER},
    {"version 4", [](CraftedCert *p) { p->Version = Tlv(0xA0, Tlv(0x02, {3})); }, false, true, EFI_INVALID_PARAMETER},
    {"version 1 without [0]",
     [](CraftedCert *p) {
       p->Version = {};
       p->Tail = Extensions({Extension({2, 5, 29, 19}, Seq({}))});  // ignored: v1 ends the TBS
     },
     true, true, EFI_SUCCESS},
    {"extensions in version 2", [](CraftedCert *p) {
       p->Version = Tlv(0xA0, Tlv(0x02, {1}));
       p->Tail = Extensions({Extension({2, 5, 29, 19}, Seq({}))});
     },
     false, true, EFI_INVALID_PARAMETER},
    {"unique ids then extensions", [](CraftedCert *p) {
       p->Tail = Cat({Tlv(0x81, {0x00, 0x01}), Tlv(0x82, {0x00, 0x02}),
                      Extensions({Extension({2, 5, 29, 19}, Seq({Tlv(0x01, {0xFF})}))})});
     },
     true, true, EFI_SUCCESS},
    {"serial of 20 bytes", [](CraftedCert *p) { p->Serial = Tlv(0x02, Bytes(20, 0x11)); }, true, true, EFI_SUCCESS},
    {"serial of 21 bytes", [](CraftedCert *p) { p->Serial = Tlv(0x02, Bytes(21, 0x11)); }, false, true,
     EFI_INVALID_PARAMETER},
    {"empty serial", [](CraftedCert *p) { p->Serial = Tlv(0x02, {}); }, false, false, EFI_INVALID_PARAMETER},
    {"UTCTime 500101000000Z", [](CraftedCert *p) { p->NotBefore = Tlv(0x17, Str("500101000000Z")); }, true, true,
     EFI_SUCCESS},
    {"UTCTime without Z", [](CraftedCert *p) { p->NotBefore = Tlv(0x17, Str("2401010000000")); }, false, true,
     EFI_INVALID_PARAMETER},
    {"UTCTime with an offset", [](CraftedCert *p) { p->NotBefore = Tlv(0x17, Str("2401010000+0100")); }, false, true,
     EFI_INVALID_PARAMETER},
    {"UTCTime with a letter", [](CraftedCert *p) { p->NotBefore = Tlv(0x17, Str("24010A000000Z")); }, false, true,
     EFI_INVALID_PARAMETER},
    {"UTCTime month 13", [](CraftedCert *p) { p->NotBefore = Tlv(0x17, Str("241301000000Z")); }, false, true,
     EFI_INVALID_PARAMETER},
    {"GeneralizedTime 1969 month 13", [](CraftedCert *p) { p->NotBefore = Tlv(0x18, Str("19691301000000Z")); }, false, true,
     EFI_INVALID_PARAMETER},
    {"short GeneralizedTime", [](CraftedCert *p) { p->NotAfter = Tlv(0x18, Str("2049Z")); }, false, true,
     EFI_INVALID_PARAMETER},
    {"GeneralizedTime with fractions", [](CraftedCert *p) { p->NotAfter = Tlv(0x18, Str("20491231235959.5Z")); },
     false, true, EFI_INVALID_PARAMETER},
    {"GeneralizedTime leap second", [](CraftedCert *p) { p->NotAfter = Tlv(0x18, Str("20161231235960Z")); }, true,
     true, EFI_SUCCESS},
    {"validity as an OCTET STRING", [](CraftedCert *p) { p->NotBefore = Tlv(0x04, Str("240101000000Z")); }, false,
     false, EFI_INVALID_PARAMETER},
    {"21 coded name attributes",
     [](CraftedCert *p) {
       Bytes sets;
       for (int i = 0; i < 21; i++) {
         sets = Cat({sets, Attr({2, 5, 4, 11}, "unit " + std::to_string(i))});
       }
       p->Subject = Tlv(0x30, sets);
     },
     false, true, EFI_INVALID_PARAMETER},
    {"20 coded name attributes and uncoded ones",
     [](CraftedCert *p) {
       Bytes sets;
       for (int i = 0; i < 20; i++) {
         sets = Cat({sets, Attr({2, 5, 4, 11}, "unit " + std::to_string(i)), Attr({2, 5, 4, 5}, "serial")});
       }
       p->Subject = Tlv(0x30, sets);
     },
     true, true, EFI_SUCCESS},
    {"many e-mail addresses",
     [](CraftedCert *p) {
       Bytes sets;
       for (int i = 0; i < 600; i++) {
         sets = Cat({sets, Attr({1, 2, 840, 113549, 1, 9, 1}, "someone" + std::to_string(i) + "@x", 0x16)});
       }
       p->Subject = Tlv(0x30, sets);
     },
     true, true, EFI_SUCCESS},
    {"key usage without bits", [](CraftedCert *p) { p->Tail = Extensions({Extension({2, 5, 29, 15}, Tlv(0x03, {0x00}))}); },
     true, true, EFI_SUCCESS},
    {"key usage as an INTEGER", [](CraftedCert *p) { p->Tail = Extensions({Extension({2, 5, 29, 15}, Tlv(0x02, {0x01}))}); },
     false, true, EFI_INVALID_PARAMETER},
    {"path length of 5 bytes",
     [](CraftedCert *p) {
       p->Tail = Extensions({Extension({2, 5, 29, 19}, Seq({Tlv(0x01, {0xFF}), Tlv(0x02, {0x01, 0, 0, 0, 0})}))});
     },
     false, true, EFI_INVALID_PARAMETER},
    {"negative path length",
     [](CraftedCert *p) { p->Tail = Extensions({Extension({2, 5, 29, 19}, Seq({Tlv(0x02, {0xFF})}))}); }, false, true,
     EFI_INVALID_PARAMETER},
    {"path length 0xFFFFFFFF",
     [](CraftedCert *p) { p->Tail = Extensions({Extension({2, 5, 29, 19}, Seq({Tlv(0x02, {0x00, 0xFF, 0xFF, 0xFF, 0xFF})}))}); },
     true, true, EFI_SUCCESS},
    {"signature with unused bits", [](CraftedCert *p) { p->SignatureBits = Tlv(0x03, {0x01, 0x80}); }, false, true,
     EFI_INVALID_PARAMETER},
    {"empty signature BIT STRING", [](CraftedCert *p) { p->SignatureBits = Tlv(0x03, {}); }, false, false,
     EFI_INVALID_PARAMETER},
    {"key that is no SEQUENCE", [](CraftedCert *p) { p->Modulus = {}; p->KeyAlgorithm = Seq({Oid({1, 2, 840, 10045, 2, 1})}); },
     true, true, EFI_UNSUPPORTED},
    // The key size counts the modulus's bits, whatever its byte length.
    {"2047-bit modulus", [](CraftedCert *p) { p->Modulus = Tlv(0x02, Cat({Bytes{0x7F}, Bytes(255, 0x5B)})); },
     true, true, EFI_UNSUPPORTED},
    {"2041-bit modulus", [](CraftedCert *p) { p->Modulus = Tlv(0x02, Cat({Bytes{0x01}, Bytes(255, 0x5B)})); },
     true, true, EFI_UNSUPPORTED},
    {"2056-bit modulus", [](CraftedCert *p) { p->Modulus = Tlv(0x02, Cat({Bytes{0x00, 0x80}, Bytes(256, 0x5B)})); },
     true, true, EFI_SUCCESS},
    {"3080-bit modulus", [](CraftedCert *p) { p->Modulus = Tlv(0x02, Cat({Bytes{0x00, 0xFF}, Bytes(384, 0x5B)})); },
     true, true, EFI_SUCCESS},
    {"RSASSA-PSS key", [](CraftedCert *p) { p->KeyAlgorithm = Seq({Oid({1, 2, 840, 113549, 1, 1, 10})}); }, true,
     true, EFI_SUCCESS},
    {"RSA-shaped key under the EC OID",
     [](CraftedCert *p) { p->KeyAlgorithm = Seq({Oid({1, 2, 840, 10045, 2, 1}), Oid({1, 2, 840, 10045, 3, 1, 7})}); },
     true, true, EFI_UNSUPPORTED},
    {"algorithm without an OID", [](CraftedCert *p) { p->Algorithm = Seq({Tlv(0x05, {})}); }, false, false,
     EFI_INVALID_PARAMETER},
};

TEST_F(CertParserTest, CraftedCertificatesAgainstOpenSsl) {
  for (const CraftCase &k : kCrafted) {
    SCOPED_TRACE(k.Name);
    CraftedCert cert;
    k.Change(&cert);
    Bytes der = cert.Der();
    EXPECT_EQ(Parse(der) != nullptr, k.Ours);
    EXPECT_EQ(OpenSslParse(der) != nullptr, k.OpenSsl);
    EXPECT_EQ(Check(der), k.KeyCheck);
    if (k.Ours && k.OpenSsl && der.size() < 2048) {
      SaveSeed("crafted_" + std::to_string(&k - kCrafted) + ".der", der);
    }
  }
}

TEST_F(CertParserTest, CraftedFieldsReadAsWritten) {
  CraftedCert cert;
  Bytes sets;
  for (int i = 0; i < 3; i++) {
    sets = Cat({sets, Attr({1, 2, 840, 113549, 1, 9, 1}, "addr" + std::to_string(i) + "@x", 0x16)});
  }
  cert.Subject = Seq({Attr({0, 9, 2342, 19200300, 100, 1, 25}, "example"), Attr({2, 5, 4, 7}, "Town"),
                       Attr({2, 5, 4, 8}, "State"), Tlv(0x31, Seq({Oid({2, 5, 4, 11}), Tlv(0x1E, {0, 'U', 0, 'n'})})),
                       sets});
  cert.NotBefore = Tlv(0x17, Str("491231235959Z"));
  cert.NotAfter = Tlv(0x18, Str("19000101000000Z"));
  cert.Tail = Cat({Tlv(0x82, {0x00}), Extensions({Extension({2, 5, 29, 15}, Tlv(0x03, {0x07, 0x86, 0x80, 0x01, 0xFF, 0x7F}), true),
                                                   Extension({2, 5, 29, 19}, Seq({Tlv(0x02, {0x07})}))})});
  const X509_CERT *c = Parse(cert.Der());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Version, 2u);
  EXPECT_EQ(Bytes(c->SerialNumber, c->SerialNumber + c->SerialNumberLength), (Bytes{0x9A, 0x01}));
  EXPECT_EQ(Entry(&c->Subject, X509_ATTR_DOMAIN_COMPONENT), "example");
  EXPECT_EQ(Entry(&c->Subject, X509_ATTR_LOCALITY), "Town");
  EXPECT_EQ(Entry(&c->Subject, X509_ATTR_STATE), "State");
  EXPECT_EQ(Entry(&c->Subject, X509_ATTR_ORGANIZATIONAL_UNIT), "Un");  // BMPString's 0x00 bytes left out
  EXPECT_STREQ(c->Subject.Email, "addr2@x");
  EXPECT_EQ(c->NotBefore, 2524607999u);
  EXPECT_EQ(c->NotAfter, 0u);
  EXPECT_EQ(c->ExtensionFlags, X509_EXT_KEY_USAGE | X509_EXT_BASIC_CONSTRAINTS | X509_EXT_PATH_LENGTH);
  EXPECT_EQ(c->Ca, 0);
  EXPECT_EQ(c->PathLength, 7u);
  // Bytes 1 to 4 of the bits, each reversed; the fifth byte is not part of it.
  EXPECT_EQ(c->KeyUsage, 0xFF800161u);
  EXPECT_EQ(c->TbsOffset, 4u);
  EXPECT_EQ(Arcs(c->PublicKeyAlgorithm), "1.2.840.113549.1.1.1");
  Bytes der = cert.Der();
  EXPECT_EQ(Bytes(der.begin() + c->SubjectOffset, der.begin() + c->SubjectOffset + c->SubjectLength), cert.Subject);
  EXPECT_EQ(Bytes(der.begin() + c->IssuerOffset, der.begin() + c->IssuerOffset + c->IssuerLength), cert.Issuer);
}

// Element headers the reader must refuse or bound, each inside an otherwise good certificate.
TEST(DerReaderTest, IdentifierAndLengthForms) {
  struct Case {
    Bytes Input;
    bool Ok;
    UINT32 Tag;
    UINTN Length;
  };
  const Case kCases[] = {
      {{0x04, 0x00}, true, 4, 0},
      {{0x04, 0x81, 0x01, 0xAA}, true, 4, 1},
      {{0x04, 0x80, 0xAA}, true, 4, 0},  // read as an empty element
      {{0x04, 0xFF, 0x00}, false, 0, 0},
      {{0x04, 0x85, 0, 0, 0, 0, 1, 0xAA}, false, 0, 0},
      {{0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0, 0},  // far past the end, no wrap
      {{0x04, 0x82, 0x01}, false, 0, 0},
      {{0x1F, 0x81, 0x00, 0x00}, true, 0x80, 0},
      {{0x1F, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, true, 0x0FFFFFFF, 0},
      {{0x1F, 0x81, 0x80, 0x80, 0x80, 0x00, 0x00}, false, 0, 0},  // over 28 bits
      {{0x1F, 0x81}, false, 0, 0},
      {{0x04}, false, 0, 0},
      {{0x01, 0x01, 0xFF}, true, 1, 1},
      {{0x01, 0x01, 0x00}, true, 1, 1},
      {{0x01, 0x01, 0x01}, false, 0, 0},
      {{0x01, 0x00}, false, 0, 0},
      {{0x81, 0x01, 0x01}, true, 1, 1},  // context tag 1 is no BOOLEAN
  };
  for (const Case &c : kCases) {
    std::unique_ptr<UINT8[]> copy(new UINT8[c.Input.size()]);
    std::memcpy(copy.get(), c.Input.data(), c.Input.size());
    DER_ELEMENT e;
    BOOLEAN ok = DerReadElement(copy.get(), copy.get() + c.Input.size(), &e);
    EXPECT_EQ(ok != 0, c.Ok) << ::testing::PrintToString(c.Input);
    if (ok && c.Ok) {
      EXPECT_EQ(e.Tag, c.Tag);
      EXPECT_EQ(e.Length, c.Length);
    }
  }
}

TEST_F(CertParserTest, CheckedInSeedsParseAlike) {
  std::filesystem::path dir(VAR_STORE_CERT_CORPUS_DIR);
  ASSERT_TRUE(std::filesystem::exists(dir));
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Parse(der) != nullptr, OpenSslParse(der) != nullptr) << entry.path();
  }
}

}  // namespace
