// EFI_SIGNATURE_LIST values: the walk that bounds every list, the rules a new value must
// pass, and the removal of signatures an APPEND would add twice.
// Outside input: the values the OS writes into PK, KEK and the image-security databases,
// and the stored values walked later. A list is read only when its header and its whole
// ListSize lie inside the value and its signatures fill it exactly; values are at most
// 0x20000 bytes.
#include "auth_internal.h"
#include "library/base_memory.h"
#include "var_store/x509_cert.h"

namespace var_store {
namespace {

// The nine accepted signature types with the signature size each takes (0: any size above
// the 16-byte owner GUID).
struct SIGNATURE_TYPE {
  EFI_GUID Type;
  UINT32 SignatureSize;
};

constexpr SIGNATURE_TYPE kSignatureTypes[] = {
    {{0x3BD2A492, 0x96C0, 0x4079, {0xB4, 0x20, 0xFC, 0xF9, 0x8E, 0xF1, 0x03, 0xED}}, 0},
    {{0x7076876E, 0x80C2, 0x4EE6, {0xAA, 0xD2, 0x28, 0xB3, 0x49, 0xA6, 0x86, 0x5B}}, 0},
    {{0x446DBF63, 0x2502, 0x4CDA, {0xBC, 0xFA, 0x24, 0x65, 0xD2, 0xB0, 0xFE, 0x9D}}, 0},
    {gEfiCertSha256Guid, 16 + 32},
    {gEfiCertX509Guid, 0},
    {gEfiCertRsa2048Guid, 16 + 256},
    {{0xE2B36190, 0x879B, 0x4A3D, {0xAD, 0x8D, 0xF2, 0xE7, 0xBB, 0xA3, 0x27, 0x84}}, 0},
    {{0x67F8444F, 0x8743, 0x48F1, {0xA3, 0x28, 0x1E, 0xAA, 0xB8, 0x73, 0x60, 0x80}}, 0},
    {{0x452E8CED, 0xDFFF, 0x4B8C, {0xAE, 0x01, 0x51, 0x18, 0x86, 0x2E, 0x68, 0x2C}}, 0},
};
static_assert(sizeof(kSignatureTypes) / sizeof(kSignatureTypes[0]) * sizeof(EFI_GUID) == AUTH_SIGNATURE_SUPPORT_SIZE);

const SIGNATURE_TYPE *FindType(const EFI_GUID *Type) {
  for (const SIGNATURE_TYPE &t : kSignatureTypes) {
    if (CompareGuid(&t.Type, Type)) {
      return &t;
    }
  }
  return NULL;
}

BOOLEAN SameSignature(const SIGNATURE_LIST_VIEW &A, const UINT8 *SigA, const SIGNATURE_LIST_VIEW &B,
                      const UINT8 *SigB) {
  return CompareGuid(&A.Type, &B.Type) && A.SignatureSize == B.SignatureSize &&
         CompareMem(SigA + sizeof(EFI_GUID), SigB + sizeof(EFI_GUID), A.SignatureSize - sizeof(EFI_GUID)) == 0;
}

// TRUE when Current holds the signature (entries of just an owner GUID always count).
BOOLEAN Known(const SIGNATURE_LIST_VIEW &List, const UINT8 *Signature, const UINT8 *Current, UINTN CurrentSize) {
  if (List.SignatureSize <= sizeof(EFI_GUID)) {
    return TRUE;
  }
  SIGNATURE_LIST_VIEW have;
  for (UINTN at = 0; ReadSignatureList(Current, CurrentSize, at, &have); at += have.ListSize) {
    for (UINT32 i = 0; i < have.Count; i++) {
      if (SameSignature(List, Signature, have, have.Signatures + (UINTN)i * have.SignatureSize)) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

}  // namespace

VOID SignatureSupportValue(UINT8 *Value) {
  for (UINTN i = 0; i < sizeof(kSignatureTypes) / sizeof(kSignatureTypes[0]); i++) {
    CopyMem(Value + i * sizeof(EFI_GUID), &kSignatureTypes[i].Type, sizeof(EFI_GUID));
  }
}

BOOLEAN ReadSignatureList(const UINT8 *Data, UINTN Size, UINTN At, SIGNATURE_LIST_VIEW *List) {
  if (Data == NULL || At > Size || Size - At < SIGNATURE_LIST_HEADER_SIZE) {
    return FALSE;
  }
  const UINT8 *p = Data + At;
  UINT32 header = 0;
  CopyMem(&List->Type, p, sizeof(EFI_GUID));
  CopyMem(&List->ListSize, p + 16, 4);
  CopyMem(&header, p + 20, 4);
  CopyMem(&List->SignatureSize, p + 24, 4);
  if (header != 0 || List->ListSize < SIGNATURE_LIST_HEADER_SIZE || List->ListSize > Size - At ||
      List->SignatureSize < sizeof(EFI_GUID) ||
      (List->ListSize - SIGNATURE_LIST_HEADER_SIZE) % List->SignatureSize != 0) {
    return FALSE;
  }
  List->Count = (List->ListSize - (UINT32)SIGNATURE_LIST_HEADER_SIZE) / List->SignatureSize;
  List->Signatures = p + SIGNATURE_LIST_HEADER_SIZE;
  return TRUE;
}

EFI_STATUS ValidateSignatureLists(NVRAM_AUTH_STATE *State, const VOID *Data, UINTN Size, UINTN *Count) {
  if (Data == NULL || Size == 0 || Size > SIGNATURE_LISTS_MAX_SIZE) {
    return EFI_SECURITY_VIOLATION;
  }
  const UINT8 *bytes = static_cast<const UINT8 *>(Data);
  UINTN lists = 0;
  UINTN at = 0;
  while (at < Size) {
    SIGNATURE_LIST_VIEW list;
    // A list that does not fit, or bytes after the last one, are refused: the value is
    // stored whole and later walks must see exactly what was checked.
    if (!ReadSignatureList(bytes, Size, at, &list)) {
      return EFI_INVALID_PARAMETER;
    }
    const SIGNATURE_TYPE *type = FindType(&list.Type);
    if (type == NULL) {
      return EFI_INVALID_PARAMETER;
    }
    if (list.ListSize < 45 || list.ListSize > SIGNATURE_LISTS_MAX_SIZE || list.Count == 0 ||
        (type->SignatureSize != 0 && list.SignatureSize != type->SignatureSize)) {
      return EFI_INVALID_PARAMETER;
    }
    if (CompareGuid(&list.Type, &gEfiCertX509Guid)) {
      if (State == NULL || State->Heap == NULL) {
        return EFI_UNSUPPORTED;
      }
      EFI_STATUS status =
          CheckRsaKeySize(State->Heap, list.Signatures + sizeof(EFI_GUID), list.SignatureSize - sizeof(EFI_GUID));
      if (status != EFI_SUCCESS) {
        return status;
      }
    }
    lists++;
    at += list.ListSize;
  }
  if (Count != NULL) {
    *Count = lists;
  }
  return EFI_SUCCESS;
}

UINTN RemoveKnownSignatures(UINT8 *Data, UINTN Size, const UINT8 *Current, UINTN CurrentSize) {
  UINTN in = 0;
  UINTN out = 0;
  SIGNATURE_LIST_VIEW list;
  while (ReadSignatureList(Data, Size, in, &list)) {
    UINTN next = in + list.ListSize;
    UINT8 header[SIGNATURE_LIST_HEADER_SIZE];
    CopyMem(header, Data + in, sizeof(header));
    UINTN body = out + SIGNATURE_LIST_HEADER_SIZE;
    UINT32 kept = 0;
    for (UINT32 i = 0; i < list.Count; i++) {
      const UINT8 *signature = Data + in + SIGNATURE_LIST_HEADER_SIZE + (UINTN)i * list.SignatureSize;
      if (!Known(list, signature, Current, CurrentSize)) {
        // out never passes the signature being read: it moves to a lower or equal place.
        CopyMem(Data + body + (UINTN)kept * list.SignatureSize, signature, list.SignatureSize);
        kept++;
      }
    }
    if (kept != 0) {
      UINT32 size = (UINT32)SIGNATURE_LIST_HEADER_SIZE + kept * list.SignatureSize;
      CopyMem(header + 16, &size, 4);
      CopyMem(Data + out, header, sizeof(header));
      out += size;
    }
    in = next;
  }
  return out;
}

}  // namespace var_store
