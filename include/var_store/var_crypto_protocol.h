// The firmware's crypto protocol as the authenticated-variable checks call it. The
// protocol itself belongs to the firmware core; these are the members and operations the
// variable services use, in their slot order.
#pragma once

#include "uefi/uefi_base.h"

namespace var_store {

inline constexpr EFI_GUID gVarCryptoProtocolGuid = {
    0x5F87BA17, 0x957D, 0x433D, {0x9E, 0x15, 0xC0, 0xE7, 0xC8, 0x79, 0x88, 0x99}};
inline constexpr EFI_GUID gVarSmmCryptoProtocolGuid = {
    0x91ABC830, 0x16FC, 0x4D9E, {0xA1, 0x89, 0x5F, 0xC8, 0xBB, 0x41, 0x14, 0x02}};

inline constexpr EFI_GUID gVarHashSha256Guid = {
    0x51AA59DE, 0xFDF2, 0x4EA3, {0xBC, 0x63, 0x87, 0x5F, 0xB7, 0x84, 0x2E, 0xE9}};
inline constexpr EFI_GUID gVarHashSha384Guid = {
    0xEFA96432, 0xDE33, 0x4DD2, {0xAE, 0xE6, 0x32, 0x8C, 0x33, 0xDF, 0x77, 0x7A}};
inline constexpr EFI_GUID gVarHashSha512Guid = {
    0xCAA4381E, 0x750C, 0x4770, {0xB8, 0x70, 0x7A, 0x23, 0xB4, 0xE4, 0x21, 0x30}};

// Pkcs7 operations.
inline constexpr UINT32 VAR_PKCS7_VERIFY = 1;             // against one trusted X.509 certificate
inline constexpr UINT32 VAR_PKCS7_DIGEST_ALGORITHM = 6;   // *OutSize := 1 SHA-256, 2 SHA-384, 3 SHA-512
inline constexpr UINT32 VAR_PKCS7_VERIFY_PK_CERT = 8;     // against PK's certificate; returns the signer's
inline constexpr UINT32 VAR_PKCS7_SIGNER_IDENTITY = 9;    // returns 32 bytes naming the signer
inline constexpr UINT32 VAR_PKCS7_VERIFY_PK_RSA = 11;     // against PK's RSA-2048 modulus; returns the signer's
inline constexpr UINT32 VAR_PKCS7_MODE_QUERY = 1;  // operation 6
inline constexpr UINT32 VAR_PKCS7_MODE_CHECK = 2;  // every other operation

inline constexpr UINTN VAR_RSA2048_SIZE = 256;
inline constexpr UINTN VAR_SIGNER_IDENTITY_SIZE = 32;

struct VAR_CRYPTO_PROTOCOL;

// RSA-2048 PKCS#1 v1.5 with SHA-256 and exponent 65537: KeyDescriptor is the 256-byte
// modulus, Digest 32 bytes. EFI_SUCCESS when the signature holds, else an error.
using VAR_CRYPTO_VERIFY_RSA = EFI_STATUS(EFIAPI *)(VAR_CRYPTO_PROTOCOL *This, const VOID *KeyDescriptor,
                                                   const EFI_GUID *HashType, const VOID *Signature,
                                                   UINTN SignatureSize, const VOID *Digest);
// PKCS#7 signed data, bare SignedData or wrapped in a ContentInfo, whose signature covers
// content of which only the digest is known. For the verifying operations (1, 8, 11) and
// for 9 the caller passes that digest in *OutData / *OutSize; on success they point at
// the result (operations 8, 9, 11: a buffer of the protocol, valid until its next call;
// operation 1: unchanged). Operation 6 sets *OutSize to the digest algorithm and needs
// no OutData. EFI_SUCCESS, EFI_SECURITY_VIOLATION (the signature does not hold for that
// signer), EFI_INVALID_PARAMETER (unreadable signed data or arguments), EFI_UNSUPPORTED.
using VAR_CRYPTO_PKCS7 = EFI_STATUS(EFIAPI *)(VAR_CRYPTO_PROTOCOL *This, const VOID *SignedData,
                                              UINTN SignedDataSize, const VOID *Trusted, UINTN TrustedSize,
                                              const VOID **OutData, UINTN *OutSize, UINT32 Operation,
                                              UINT32 Mode);
// Digest over Count pieces: SHA-256, SHA-384 or SHA-512 by Algorithm; Output holds 64 bytes.
using VAR_CRYPTO_HASH = EFI_STATUS(EFIAPI *)(VAR_CRYPTO_PROTOCOL *This, const EFI_GUID *Algorithm, UINTN Count,
                                             const VOID *const *Pieces, const UINTN *Lengths, UINT8 *Output);

struct VAR_CRYPTO_PROTOCOL {
  VAR_CRYPTO_VERIFY_RSA VerifyRsa;
  VAR_CRYPTO_PKCS7 Pkcs7;
  VAR_CRYPTO_HASH Hash;
};
static_assert(offsetof(VAR_CRYPTO_PROTOCOL, Pkcs7) == 0x08 && offsetof(VAR_CRYPTO_PROTOCOL, Hash) == 0x10);

}  // namespace var_store
