// The check of authenticated writes: the time-based descriptor, its time stamp, the signer
// each class of variable must be signed by, the signature lists of the key variables and
// the APPEND that adds only new signatures; and the count-based records written elsewhere.
// Outside input: the request's data. The descriptor's length must lie inside it before the
// signed data or the payload is reached; stored key lists are walked by ReadSignatureList.
#include "auth_internal.h"
#include "library/base_memory.h"
#include "library/strings.h"
#include "var_store/time_seconds.h"

namespace var_store {
namespace {

constexpr UINT32 kCountBased = EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS;
constexpr UINT32 kTimeBased = EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
constexpr UINT16 kWinCertTypeGuid = 0x0EF1;
constexpr UINTN kValueMax = 0xFFFF;

BOOLEAN IsZero(const UINT8 *P, UINTN Length) {
  for (UINTN i = 0; i < Length; i++) {
    if (P[i] != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

UINT16 Get16(const UINT8 *P) { return (UINT16)(P[0] | (P[1] << 8)); }
UINT32 Get32(const UINT8 *P) { return (UINT32)P[0] | ((UINT32)P[1] << 8) | ((UINT32)P[2] << 16) | ((UINT32)P[3] << 24); }

// The request's signed pieces, once the descriptor is read.
struct SIGNED_WRITE {
  NVRAM_SET_VARIABLE *SetVar;
  NVRAM_AUTH_STATE *State;
  VAR_CRYPTO_PROTOCOL *Crypto;
  const UINT8 *SignedData;
  UINTN SignedSize;
  UINT8 Digest[64];
  UINTN DigestSize;
};

// The value of a key variable, read into Buffer; 0 when absent.
UINTN ReadValue(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid, UINT8 *Buffer) {
  UINTN size = kValueMax;
  return GetVariable(SetVar->Context, Name, Guid, NULL, &size, Buffer) == EFI_SUCCESS ? size : 0;
}

EFI_STATUS Pkcs7(SIGNED_WRITE *W, const VOID *Trusted, UINTN TrustedSize, UINT32 Operation, const VOID **Out,
                 UINTN *OutSize) {
  *Out = W->Digest;
  *OutSize = W->DigestSize;
  return W->Crypto->Pkcs7(W->Crypto, W->SignedData, W->SignedSize, Trusted, TrustedSize, Out, OutSize, Operation,
                          VAR_PKCS7_MODE_CHECK);
}

// TRUE when one X.509 certificate of the variable's lists verifies the signature.
BOOLEAN AnyCertificateVerifies(SIGNED_WRITE *W, const CHAR16 *Name, const EFI_GUID *Guid) {
  SCRATCH_GUARD buffer(W->SetVar->Context, kValueMax);
  if (buffer.Get() == NULL) {
    return FALSE;
  }
  UINTN size = ReadValue(W->SetVar, Name, Guid, buffer.Get());
  SIGNATURE_LIST_VIEW list;
  for (UINTN at = 0; ReadSignatureList(buffer.Get(), size, at, &list); at += list.ListSize) {
    if (!CompareGuid(&list.Type, &gEfiCertX509Guid)) {
      continue;
    }
    for (UINT32 i = 0; i < list.Count; i++) {
      const UINT8 *cert = list.Signatures + (UINTN)i * list.SignatureSize + sizeof(EFI_GUID);
      const VOID *out = NULL;
      UINTN out_size = 0;
      if (Pkcs7(W, cert, list.SignatureSize - sizeof(EFI_GUID), VAR_PKCS7_VERIFY, &out, &out_size) == EFI_SUCCESS) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

// The signer must be PK's one entry, an X.509 certificate or an RSA-2048 key.
BOOLEAN SignedByPk(SIGNED_WRITE *W) {
  SCRATCH_GUARD buffer(W->SetVar->Context, kValueMax);
  if (buffer.Get() == NULL) {
    return FALSE;
  }
  UINTN size = ReadValue(W->SetVar, u"PK", &gEfiGlobalVariableGuid, buffer.Get());
  SIGNATURE_LIST_VIEW list;
  if (!ReadSignatureList(buffer.Get(), size, 0, &list) || list.Count == 0 ||
      list.SignatureSize <= sizeof(EFI_GUID)) {
    return FALSE;
  }
  UINT32 operation = 0;
  if (CompareGuid(&list.Type, &gEfiCertX509Guid)) {
    operation = VAR_PKCS7_VERIFY_PK_CERT;
  } else if (CompareGuid(&list.Type, &gEfiCertRsa2048Guid)) {
    operation = VAR_PKCS7_VERIFY_PK_RSA;
  } else {
    return FALSE;
  }
  const UINT8 *entry = list.Signatures + sizeof(EFI_GUID);
  UINTN entry_size = list.SignatureSize - sizeof(EFI_GUID);
  const VOID *signer = NULL;
  UINTN signer_size = 0;
  return Pkcs7(W, entry, entry_size, operation, &signer, &signer_size) == EFI_SUCCESS && signer != NULL &&
         signer_size == entry_size && CompareMem(signer, entry, entry_size) == 0;
}

EFI_STATUS CheckSigner(SIGNED_WRITE *W, UINT32 Class, BOOLEAN Exists, NVRAM_AUTH_INFO *Auth, UINT8 *KeyDigest) {
  switch (Class) {
    case AUTH_CLASS_OS_RECOVERY:
      if (AnyCertificateVerifies(W, u"dbr", &gNvramImageSecurityGuid)) {
        return EFI_SUCCESS;
      }
      [[fallthrough]];
    case AUTH_CLASS_IMAGE_SECURITY:
      if (AnyCertificateVerifies(W, u"KEK", &gEfiGlobalVariableGuid)) {
        return EFI_SUCCESS;
      }
      [[fallthrough]];
    case AUTH_CLASS_PK:
    case AUTH_CLASS_KEK:
    case AUTH_CLASS_DEVDB:
      return SignedByPk(W) ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
    default: {
      const VOID *identity = NULL;
      UINTN identity_size = 0;
      if (Pkcs7(W, NULL, 0, VAR_PKCS7_SIGNER_IDENTITY, &identity, &identity_size) != EFI_SUCCESS ||
          identity == NULL || identity_size != NVAR_AUTH_DIGEST_SIZE) {
        return EFI_SECURITY_VIOLATION;
      }
      if (Exists && CompareMem(identity, Auth->AuthKeyDigest, NVAR_AUTH_DIGEST_SIZE) != 0) {
        return EFI_SECURITY_VIOLATION;  // a private variable belongs to the key that made it
      }
      CopyMem(KeyDigest, identity, NVAR_AUTH_DIGEST_SIZE);
      return EFI_SUCCESS;
    }
  }
}

// PK holds exactly one X.509 certificate or one RSA-2048 key.
BOOLEAN IsSinglePkEntry(const UINT8 *Data, UINTN Size) {
  SIGNATURE_LIST_VIEW list;
  return ReadSignatureList(Data, Size, 0, &list) && list.ListSize == Size && list.Count == 1 &&
         (CompareGuid(&list.Type, &gEfiCertX509Guid) || CompareGuid(&list.Type, &gEfiCertRsa2048Guid));
}

EFI_STATUS TimeBasedCheck(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                          const VOID **Data, UINTN *DataSize, const VOID *CurrentData, UINTN CurrentSize,
                          NVRAM_AUTH_INFO *Auth) {
  NVRAM_AUTH_STATE *state = SetVar->Auth;
  const UINT8 *data = static_cast<const UINT8 *>(*Data);
  UINTN size = *DataSize;
  if (size < TIME_AUTH_HEADER_SIZE) {
    return EFI_SECURITY_VIOLATION;
  }
  UINT32 length = Get32(data + 16);
  if (length <= 23 || length > size - 16 || Get16(data + 22) != kWinCertTypeGuid ||
      !CompareGuid(reinterpret_cast<const EFI_GUID *>(data + 24), &gEfiCertPkcs7Guid)) {
    return EFI_SECURITY_VIOLATION;
  }
  BOOLEAN append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  BOOLEAN exists = (Auth->Attributes & (NVAR_EXT_FLAG_AUTH_COUNT | NVAR_EXT_FLAG_AUTH_TIME)) != 0;
  const UINT8 *payload = data + 16 + length;
  UINTN payload_size = size - 16 - length;
  BOOLEAN authorized = SetupAuthorized(SetVar);
  UINT64 counter = Auth->AuthCounter;

  if (!(authorized && exists && payload_size == 0)) {
    EFI_TIME stamp;
    CopyMem(&stamp, data, sizeof(stamp));
    UINT64 seconds = 0;
    if (EfiTimeToSeconds(&stamp, &seconds) != EFI_SUCCESS) {
      if (!append && !IsZero(data, 7)) {
        return EFI_SECURITY_VIOLATION;
      }
      seconds = 0;
    }
    if (append) {
      counter = seconds > counter ? seconds : counter;
    } else {
      if (!authorized && (stamp.Pad1 != 0 || stamp.Nanosecond != 0 || stamp.TimeZone != 0 || stamp.Daylight != 0 ||
                          stamp.Pad2 != 0 || (exists && seconds <= Auth->AuthCounter))) {
        return EFI_SECURITY_VIOLATION;  // a replay, or a stamp that is not plain UTC
      }
      counter = seconds;
    }
  }

  UINT32 klass = SecureBootVariableClass(Name, Guid);
  BOOLEAN key_variable = klass != AUTH_CLASS_PRIVATE;
  if (key_variable && (Attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 key_digest[NVAR_AUTH_DIGEST_SIZE];
  CopyMem(key_digest, Auth->AuthKeyDigest, sizeof(key_digest));
  if (!(key_variable && (authorized || !PkPresent(SetVar)))) {
    SIGNED_WRITE w = {SetVar, state, state->Crypto, data + TIME_AUTH_HEADER_SIZE, length - 24, {0}, 0};
    if (w.Crypto == NULL) {
      return EFI_UNSUPPORTED;
    }
    const VOID *unused = NULL;
    UINTN algorithm = 0;
    const EFI_GUID *hash = NULL;
    if (w.Crypto->Pkcs7(w.Crypto, w.SignedData, w.SignedSize, NULL, 0, &unused, &algorithm,
                        VAR_PKCS7_DIGEST_ALGORITHM, VAR_PKCS7_MODE_QUERY) != EFI_SUCCESS) {
      return EFI_SECURITY_VIOLATION;
    }
    switch (algorithm) {
      case 1: hash = &gVarHashSha256Guid; w.DigestSize = 32; break;
      case 2: hash = &gVarHashSha384Guid; w.DigestSize = 48; break;
      case 3: hash = &gVarHashSha512Guid; w.DigestSize = 64; break;
      default: return EFI_SECURITY_VIOLATION;
    }
    UINT32 signed_attributes = Attributes | (Auth->Attributes & (NVAR_EXT_FLAG_AUTH_COUNT | NVAR_EXT_FLAG_AUTH_TIME));
    const VOID *pieces[5] = {Name, Guid, &signed_attributes, data, payload};
    const UINTN lengths[5] = {StrLen(Name) * sizeof(CHAR16), sizeof(EFI_GUID), sizeof(signed_attributes), 16,
                              payload_size};
    if (w.Crypto->Hash(w.Crypto, hash, 5, pieces, lengths, w.Digest) != EFI_SUCCESS) {
      return EFI_SECURITY_VIOLATION;
    }
    EFI_STATUS status = CheckSigner(&w, klass, exists, Auth, key_digest);
    if (status != EFI_SUCCESS) {
      return status;
    }
  }

  if (payload_size != 0 && klass != AUTH_CLASS_OS_RECOVERY && klass != AUTH_CLASS_PRIVATE) {
    UINTN lists = 0;
    EFI_STATUS status = ValidateSignatureLists(state, payload, payload_size, &lists);
    if (status != EFI_SUCCESS) {
      return status;
    }
    if (klass == AUTH_CLASS_PK && (append || !IsSinglePkEntry(payload, payload_size))) {
      return EFI_INVALID_PARAMETER;
    }
    if (append) {
      // The rewritten payload goes behind the current value, where the write path joins them.
      UINT8 *room = const_cast<UINT8 *>(static_cast<const UINT8 *>(CurrentData)) + CurrentSize;
      CopyMem(room, payload, payload_size);
      payload_size = RemoveKnownSignatures(room, payload_size, static_cast<const UINT8 *>(CurrentData), CurrentSize);
      payload = room;
      if (payload_size == 0 && counter == Auth->AuthCounter) {
        return EFI_ALREADY_STARTED;
      }
    }
  }
  Auth->AuthCounter = counter;
  CopyMem(Auth->AuthKeyDigest, key_digest, sizeof(key_digest));
  *Data = payload;
  *DataSize = payload_size;
  return EFI_SUCCESS;
}

EFI_STATUS CountBasedCheck(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                           const VOID **Data, UINTN *DataSize, NVRAM_AUTH_INFO *Auth) {
  const UINT8 *data = static_cast<const UINT8 *>(*Data);
  UINTN size = *DataSize;
  if (size < COUNT_AUTH_DESCRIPTOR_SIZE || Get16(data + 14) != kWinCertTypeGuid ||
      !CompareGuid(reinterpret_cast<const EFI_GUID *>(data + 16), &gEfiCertRsa2048Sha256Guid)) {
    return EFI_SECURITY_VIOLATION;
  }
  if (SecureBootVariableClass(Name, Guid) != AUTH_CLASS_PRIVATE) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 count = 0;
  CopyMem(&count, data, sizeof(count));
  UINT64 counter = count;
  if (Attributes & EFI_VARIABLE_APPEND_WRITE) {
    counter = count > Auth->AuthCounter ? count : Auth->AuthCounter;
  } else if (count <= Auth->AuthCounter) {
    return EFI_SECURITY_VIOLATION;
  }
  VAR_CRYPTO_PROTOCOL *crypto = SetVar->Auth->Crypto;
  if (crypto == NULL) {
    return EFI_UNSUPPORTED;
  }
  const UINT8 *payload = data + COUNT_AUTH_DESCRIPTOR_SIZE;
  UINTN payload_size = size - COUNT_AUTH_DESCRIPTOR_SIZE;
  const VOID *pieces[2] = {payload, data};
  const UINTN lengths[2] = {payload_size, sizeof(count)};
  UINT8 digest[64];
  UINT8 key_digest[64];
  const VOID *key = data + 48;
  const UINTN key_length = VAR_RSA2048_SIZE;
  EFI_GUID hash_type;  // the request may sit at any alignment
  CopyMem(&hash_type, data + 32, sizeof(hash_type));
  if (crypto->Hash(crypto, &gVarHashSha256Guid, 2, pieces, lengths, digest) != EFI_SUCCESS ||
      crypto->VerifyRsa(crypto, key, &hash_type, data + 304, VAR_RSA2048_SIZE, digest) != EFI_SUCCESS ||
      crypto->Hash(crypto, &gVarHashSha256Guid, 1, &key, &key_length, key_digest) != EFI_SUCCESS) {
    return EFI_SECURITY_VIOLATION;
  }
  BOOLEAN exists = (Auth->Attributes & NVAR_EXT_FLAG_AUTH_COUNT) != 0;
  if (exists && CompareMem(key_digest, Auth->AuthKeyDigest, NVAR_AUTH_DIGEST_SIZE) != 0) {
    return EFI_SECURITY_VIOLATION;
  }
  Auth->AuthCounter = counter;
  CopyMem(Auth->AuthKeyDigest, key_digest, NVAR_AUTH_DIGEST_SIZE);
  *Data = payload;
  *DataSize = payload_size;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS VerifyAuthenticatedWrite(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                                    UINT32 *Attributes, const VOID **Data, UINTN *DataSize,
                                    const VOID *CurrentData, UINTN CurrentSize, NVRAM_AUTH_INFO *AuthInfo) {
  if (SetVar == NULL || SetVar->Auth == NULL || Name == NULL || Guid == NULL || Attributes == NULL || Data == NULL ||
      DataSize == NULL || AuthInfo == NULL || CurrentSize > kValueMax) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 a = *Attributes;
  UINT32 kind = AuthInfo->Attributes & (NVAR_EXT_FLAG_AUTH_COUNT | NVAR_EXT_FLAG_AUTH_TIME);
  if ((a & kCountBased) && (a & kTimeBased)) {
    return EFI_INVALID_PARAMETER;
  }
  if (a & kCountBased) {
    return EFI_UNSUPPORTED;  // no new count-based writes
  }
  if ((a & kTimeBased) == 0 && kind == 0) {
    return EFI_SUCCESS;
  }
  UINT32 a_kind = (a & kTimeBased) ? NVAR_EXT_FLAG_AUTH_TIME : 0;
  UINT32 plain = a & ~(UINT32)EFI_VARIABLE_APPEND_WRITE;
  if (kind != 0 && plain != 0 && a_kind != kind) {
    return EFI_SECURITY_VIOLATION;  // an authenticated variable written with another kind
  }
  if (*DataSize == 0 || *Data == NULL) {
    return EFI_SECURITY_VIOLATION;
  }
  if (((a_kind | kind) & NVAR_EXT_FLAG_AUTH_TIME) != 0) {
    return TimeBasedCheck(SetVar, Name, Guid, a, Data, DataSize, CurrentData, CurrentSize, AuthInfo);
  }
  return CountBasedCheck(SetVar, Name, Guid, a, Data, DataSize, AuthInfo);
}

}  // namespace var_store
