// Crypto protocol of the variable services on OpenSSL.
#include "host/standins/var_crypto.h"

#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

namespace host {
namespace {

using var_store::VAR_CRYPTO_PROTOCOL;

template <typename T, void (*F)(T *)>
struct Deleter {
  void operator()(T *p) const { F(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

VarCrypto::Instance *Self(VAR_CRYPTO_PROTOCOL *This) { return reinterpret_cast<VarCrypto::Instance *>(This); }

void DerLength(std::vector<uint8_t> *out, size_t length) {
  if (length < 0x80) {
    out->push_back(static_cast<uint8_t>(length));
    return;
  }
  uint8_t bytes[8];
  int n = 0;
  for (size_t l = length; l != 0; l >>= 8) {
    bytes[n++] = static_cast<uint8_t>(l);
  }
  out->push_back(static_cast<uint8_t>(0x80 | n));
  while (n > 0) {
    out->push_back(bytes[--n]);
  }
}

// ContentInfo or bare SignedData (which is then wrapped as a ContentInfo).
Pkcs7Ptr ReadSignedData(const void *data, size_t size) {
  if (data == nullptr || size == 0 || size > 0x100000) {
    return nullptr;
  }
  const unsigned char *p = static_cast<const unsigned char *>(data);
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(size)));
  if (p7 == nullptr) {
    static const uint8_t kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
    std::vector<uint8_t> tagged = {0xA0};
    DerLength(&tagged, size);
    tagged.insert(tagged.end(), static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
    std::vector<uint8_t> info = {0x30};
    DerLength(&info, sizeof(kSignedDataOid) + tagged.size());
    info.insert(info.end(), kSignedDataOid, kSignedDataOid + sizeof(kSignedDataOid));
    info.insert(info.end(), tagged.begin(), tagged.end());
    p = info.data();
    p7.reset(d2i_PKCS7(nullptr, &p, static_cast<long>(info.size())));
  }
  if (p7 == nullptr || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) {
    return nullptr;
  }
  return p7;
}

PKCS7_SIGNER_INFO *FirstSigner(PKCS7 *p7) {
  STACK_OF(PKCS7_SIGNER_INFO) *signers = PKCS7_get_signer_info(p7);
  return (signers != nullptr && sk_PKCS7_SIGNER_INFO_num(signers) == 1) ? sk_PKCS7_SIGNER_INFO_value(signers, 0)
                                                                         : nullptr;
}

const EVP_MD *DigestOf(PKCS7_SIGNER_INFO *si) {
  switch (OBJ_obj2nid(si->digest_alg->algorithm)) {
    case NID_sha256: return EVP_sha256();
    case NID_sha384: return EVP_sha384();
    case NID_sha512: return EVP_sha512();
    default: return nullptr;
  }
}

// The signer's certificate, from the signed data or the trusted one when it is the signer.
X509 *SignerCertificate(PKCS7 *p7, PKCS7_SIGNER_INFO *si, X509 *trusted) {
  X509 *signer = X509_find_by_issuer_and_serial(p7->d.sign->cert, si->issuer_and_serial->issuer,
                                                si->issuer_and_serial->serial);
  if (signer == nullptr && trusted != nullptr &&
      X509_NAME_cmp(X509_get_issuer_name(trusted), si->issuer_and_serial->issuer) == 0 &&
      ASN1_INTEGER_cmp(X509_get0_serialNumber(trusted), si->issuer_and_serial->serial) == 0) {
    signer = trusted;
  }
  return signer;
}

// The signer info's signature over the content whose digest is given (through the signed
// attributes when there are any).
bool SignatureHolds(PKCS7_SIGNER_INFO *si, X509 *signer, const uint8_t *digest, size_t length) {
  const EVP_MD *md = DigestOf(si);
  if (md == nullptr || signer == nullptr || length != static_cast<size_t>(EVP_MD_get_size(md))) {
    return false;
  }
  std::vector<uint8_t> signed_digest(digest, digest + length);
  STACK_OF(X509_ATTRIBUTE) *attributes = si->auth_attr;
  if (attributes != nullptr && sk_X509_ATTRIBUTE_num(attributes) > 0) {
    ASN1_OCTET_STRING *message_digest = PKCS7_digest_from_attributes(attributes);
    if (message_digest == nullptr || static_cast<size_t>(message_digest->length) != length ||
        std::memcmp(message_digest->data, digest, length) != 0) {
      return false;
    }
    unsigned char *encoded = nullptr;
    int encoded_length = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE *>(attributes), &encoded,
                                       ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
    if (encoded_length <= 0) {
      return false;
    }
    unsigned int size = 0;
    signed_digest.resize(EVP_MAX_MD_SIZE);
    bool ok = EVP_Digest(encoded, encoded_length, signed_digest.data(), &size, md, nullptr) == 1;
    OPENSSL_free(encoded);
    if (!ok) {
      return false;
    }
    signed_digest.resize(size);
  }
  EVP_PKEY *key = X509_get0_pubkey(signer);
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    return false;
  }
  KeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
  return ctx != nullptr && EVP_PKEY_verify_init(ctx.get()) == 1 &&
         EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
         EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1 &&
         EVP_PKEY_verify(ctx.get(), si->enc_digest->data, si->enc_digest->length, signed_digest.data(),
                         signed_digest.size()) == 1;
}

// The signer is the trusted certificate or one it issued (and signed).
bool TrustedSigner(X509 *signer, X509 *trusted) {
  if (X509_cmp(signer, trusted) == 0) {
    return true;
  }
  EVP_PKEY *issuer_key = X509_get0_pubkey(trusted);
  return issuer_key != nullptr && X509_check_issued(trusted, signer) == X509_V_OK &&
         X509_verify(signer, issuer_key) == 1;
}

std::vector<uint8_t> RsaModulus(X509 *certificate) {
  BIGNUM *n = nullptr;
  BIGNUM *e = nullptr;
  std::vector<uint8_t> out;
  EVP_PKEY *key = X509_get0_pubkey(certificate);
  if (key != nullptr && EVP_PKEY_get_bn_param(key, "n", &n) == 1 && EVP_PKEY_get_bn_param(key, "e", &e) == 1 &&
      BN_num_bytes(n) <= static_cast<int>(var_store::VAR_RSA2048_SIZE) && BN_is_word(e, 65537)) {
    out.resize(var_store::VAR_RSA2048_SIZE);
    BN_bn2binpad(n, out.data(), static_cast<int>(out.size()));
  }
  BN_free(n);
  BN_free(e);
  return out;
}

KeyPtr RsaKey(const uint8_t *modulus) {
  BIGNUM *n = BN_bin2bn(modulus, static_cast<int>(var_store::VAR_RSA2048_SIZE), nullptr);
  BIGNUM *e = BN_new();
  BN_set_word(e, 65537);
  OSSL_PARAM_BLD *build = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(build, "n", n);
  OSSL_PARAM_BLD_push_BN(build, "e", e);
  OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY *key = nullptr;
  KeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (ctx == nullptr || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
    key = nullptr;
  }
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(n);
  BN_free(e);
  return KeyPtr(key);
}

EFI_STATUS EFIAPI VerifyRsa(VAR_CRYPTO_PROTOCOL *This, const VOID *KeyDescriptor, const EFI_GUID *HashType,
                            const VOID *Signature, UINTN SignatureSize, const VOID *Digest) {
  if (KeyDescriptor == nullptr || Signature == nullptr || Digest == nullptr ||
      SignatureSize != var_store::VAR_RSA2048_SIZE) {
    return EFI_INVALID_PARAMETER;
  }
  KeyPtr key = RsaKey(static_cast<const uint8_t *>(KeyDescriptor));
  KeyCtxPtr ctx(key ? EVP_PKEY_CTX_new(key.get(), nullptr) : nullptr);
  bool ok = ctx != nullptr && EVP_PKEY_verify_init(ctx.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1 &&
            EVP_PKEY_verify(ctx.get(), static_cast<const unsigned char *>(Signature), SignatureSize,
                            static_cast<const unsigned char *>(Digest), 32) == 1;
  return ok ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
}

EFI_STATUS EFIAPI Pkcs7(VAR_CRYPTO_PROTOCOL *This, const VOID *SignedData, UINTN SignedDataSize, const VOID *Trusted,
                        UINTN TrustedSize, const VOID **OutData, UINTN *OutSize, UINT32 Operation, UINT32 Mode) {
  if (OutSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Pkcs7Ptr p7 = ReadSignedData(SignedData, SignedDataSize);
  PKCS7_SIGNER_INFO *si = p7 ? FirstSigner(p7.get()) : nullptr;
  if (si == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Operation == var_store::VAR_PKCS7_DIGEST_ALGORITHM) {
    const EVP_MD *md = DigestOf(si);
    if (md == nullptr) {
      return EFI_UNSUPPORTED;
    }
    *OutSize = md == EVP_sha256() ? 1 : md == EVP_sha384() ? 2 : 3;
    return EFI_SUCCESS;
  }
  if (OutData == nullptr || *OutData == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const uint8_t *digest = static_cast<const uint8_t *>(*OutData);
  size_t digest_size = *OutSize;
  VarCrypto::Instance *self = Self(This);
  X509Ptr trusted;
  if (Operation == var_store::VAR_PKCS7_VERIFY || Operation == var_store::VAR_PKCS7_VERIFY_PK_CERT) {
    const unsigned char *p = static_cast<const unsigned char *>(Trusted);
    trusted.reset(Trusted != nullptr ? d2i_X509(nullptr, &p, static_cast<long>(TrustedSize)) : nullptr);
    if (trusted == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  X509 *signer = SignerCertificate(p7.get(), si, trusted.get());
  if (signer == nullptr || !SignatureHolds(si, signer, digest, digest_size)) {
    return EFI_SECURITY_VIOLATION;
  }
  switch (Operation) {
    case var_store::VAR_PKCS7_VERIFY:
      return TrustedSigner(signer, trusted.get()) ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
    case var_store::VAR_PKCS7_VERIFY_PK_CERT: {
      if (!TrustedSigner(signer, trusted.get())) {
        return EFI_SECURITY_VIOLATION;
      }
      int length = i2d_X509(signer, nullptr);
      self->Result.resize(length > 0 ? length : 0);
      unsigned char *out = self->Result.data();
      i2d_X509(signer, &out);
      break;
    }
    case var_store::VAR_PKCS7_VERIFY_PK_RSA: {
      std::vector<uint8_t> modulus = RsaModulus(signer);
      if (Trusted == nullptr || TrustedSize != var_store::VAR_RSA2048_SIZE || modulus.empty() ||
          std::memcmp(modulus.data(), Trusted, TrustedSize) != 0) {
        return EFI_SECURITY_VIOLATION;
      }
      self->Result = modulus;
      break;
    }
    case var_store::VAR_PKCS7_SIGNER_IDENTITY: {
      // The identity is the signing key's: SHA-256 of its SubjectPublicKeyInfo.
      unsigned char *key = nullptr;
      int length = i2d_PUBKEY(X509_get0_pubkey(signer), &key);
      self->Result.resize(var_store::VAR_SIGNER_IDENTITY_SIZE);
      unsigned int size = 0;
      bool ok = length > 0 && EVP_Digest(key, length, self->Result.data(), &size, EVP_sha256(), nullptr) == 1;
      OPENSSL_free(key);
      if (!ok) {
        return EFI_SECURITY_VIOLATION;
      }
      break;
    }
    default:
      return EFI_UNSUPPORTED;
  }
  *OutData = self->Result.data();
  *OutSize = self->Result.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Hash(VAR_CRYPTO_PROTOCOL *This, const EFI_GUID *Algorithm, UINTN Count, const VOID *const *Pieces,
                       const UINTN *Lengths, UINT8 *Output) {
  if (Algorithm == nullptr || Output == nullptr || (Count != 0 && (Pieces == nullptr || Lengths == nullptr))) {
    return EFI_INVALID_PARAMETER;
  }
  const EVP_MD *md = nullptr;
  if (std::memcmp(Algorithm, &var_store::gVarHashSha256Guid, sizeof(EFI_GUID)) == 0) {
    md = EVP_sha256();
  } else if (std::memcmp(Algorithm, &var_store::gVarHashSha384Guid, sizeof(EFI_GUID)) == 0) {
    md = EVP_sha384();
  } else if (std::memcmp(Algorithm, &var_store::gVarHashSha512Guid, sizeof(EFI_GUID)) == 0) {
    md = EVP_sha512();
  } else {
    return EFI_UNSUPPORTED;
  }
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, md, nullptr) == 1;
  for (UINTN i = 0; ok && i < Count; i++) {
    ok = Lengths[i] == 0 || (Pieces[i] != nullptr && EVP_DigestUpdate(ctx, Pieces[i], Lengths[i]) == 1);
  }
  unsigned int size = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, Output, &size) == 1;
  EVP_MD_CTX_free(ctx);
  return ok ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

}  // namespace

VarCrypto::VarCrypto() { instance_.Protocol = {VerifyRsa, Pkcs7, Hash}; }

}  // namespace host
