// X.509 certificates as the Secure Boot key-size check reads them, parsed out of the
// private heap.
#pragma once

#include "var_store/cert_heap.h"
#include "var_store/der_reader.h"

namespace var_store {

inline constexpr UINTN X509_MAX_NAME_ENTRIES = 20;
inline constexpr UINTN X509_MAX_SERIAL_BYTES = 20;
inline constexpr UINTN RSA_MIN_MODULUS_BITS = 2048;

// Name attribute codes.
inline constexpr UINT32 X509_ATTR_DOMAIN_COMPONENT = 1;
inline constexpr UINT32 X509_ATTR_COMMON_NAME = 2;
inline constexpr UINT32 X509_ATTR_COUNTRY = 3;
inline constexpr UINT32 X509_ATTR_LOCALITY = 4;
inline constexpr UINT32 X509_ATTR_STATE = 5;
inline constexpr UINT32 X509_ATTR_ORGANIZATION = 6;
inline constexpr UINT32 X509_ATTR_ORGANIZATIONAL_UNIT = 7;

inline constexpr UINT8 X509_EXT_BASIC_CONSTRAINTS = 0x01;
inline constexpr UINT8 X509_EXT_PATH_LENGTH = 0x02;
inline constexpr UINT8 X509_EXT_KEY_USAGE = 0x04;

struct X509_CERT_NAME_ENTRY {
  UINT32 Attribute;
  UINT32 Reserved;
  CHAR8 *Value;  // NUL-terminated, 0x00 bytes of the value left out
};
static_assert(sizeof(X509_CERT_NAME_ENTRY) == 16);

struct X509_CERT_NAME {
  X509_CERT_NAME_ENTRY Entries[X509_MAX_NAME_ENTRIES];
  UINT32 Count;
  UINT32 Reserved;
  CHAR8 *Email;  // the last emailAddress attribute, NUL-terminated
};
static_assert(sizeof(X509_CERT_NAME) == 336);

struct X509_CERT {
  UINT32 Version;  // 0, 1 or 2
  UINT32 SerialNumberLength;
  UINT8 SerialNumber[X509_MAX_SERIAL_BYTES];  // leading zero bytes dropped
  OID_ARCS TbsSignatureAlgorithm;
  X509_CERT_NAME Issuer;
  UINT64 NotBefore;  // seconds since 1970; earlier times are 0
  UINT64 NotAfter;
  X509_CERT_NAME Subject;
  OID_ARCS PublicKeyAlgorithm;
  UINT32 PublicKeyLength;
  const UINT8 *PublicKey;  // the BIT STRING's contents after the unused-bits byte
  OID_ARCS SignatureAlgorithm;
  UINT32 SignatureLength;
  const UINT8 *Signature;
  UINT8 ExtensionFlags;
  UINT8 Ca;
  UINT8 Reserved[2];
  UINT32 PathLength;
  UINT32 KeyUsage;  // bit n is KeyUsage bit n (digitalSignature is bit 0)
  UINT32 Reserved2;
  const UINT8 *Der;
  UINT64 TotalLength;
  UINT64 TbsOffset;
  UINT64 TbsLength;
  // Where the names and the key info lie in the DER, for callers that compare or hash them.
  UINT64 IssuerOffset;
  UINT64 IssuerLength;
  UINT64 SubjectOffset;
  UINT64 SubjectLength;
  UINT64 PublicKeyInfoOffset;
  UINT64 PublicKeyInfoLength;
  UINT32 ExtensionsOffset;
  UINT32 ExtensionsLength;
};
static_assert(sizeof(X509_CERT) == 1096);
static_assert(offsetof(X509_CERT, TbsSignatureAlgorithm) == 28 && offsetof(X509_CERT, Issuer) == 112);
static_assert(offsetof(X509_CERT, NotBefore) == 448 && offsetof(X509_CERT, Subject) == 464);
static_assert(offsetof(X509_CERT, ExtensionFlags) == 992 && offsetof(X509_CERT, Der) == 1008);

// Parses a DER certificate of at most Length bytes into a zeroed X509_CERT from the heap;
// NULL when it breaks any rule or the heap is full (the caller resets the heap).
X509_CERT *ParseCertificate(CERT_HEAP *Heap, const UINT8 *Der, UINTN Length);
// The RSA modulus inside the certificate's public key: 0 with *Modulus and *Length set
// (leading 0 bytes dropped), -1 when the key is not a SEQUENCE starting with an INTEGER
// or the INTEGER is empty or zero.
INTN GetRsaModulus(const X509_CERT *Certificate, const UINT8 **Modulus, UINTN *Length);
// Checks that a certificate holds an RSA key (rsaEncryption or RSASSA-PSS) whose modulus
// has at least 2048 significant bits; resets the heap before and after:
//   EFI_SUCCESS; EFI_UNSUPPORTED  another key algorithm, a shorter modulus, or one that
//   cannot be read; EFI_INVALID_PARAMETER  the certificate cannot be parsed.
EFI_STATUS CheckRsaKeySize(CERT_HEAP *Heap, const UINT8 *Der, UINTN Length);

}  // namespace var_store
