// X.509 certificate parsing for the RSA key-size check. Outside input: certificates in the
// values the OS writes into the key databases, read through der_reader.cpp. The grammar is
// walked by fixed functions, so nesting is bounded by the structure itself; every length
// is checked against its enclosing element.
#include "library/base_memory.h"
#include "var_store/time_seconds.h"
#include "var_store/x509_cert.h"

namespace var_store {

namespace {

constexpr UINT32 mOidDomainComponent[] = {0, 9, 2342, 19200300, 100, 1, 25};
constexpr UINT32 mOidEmail[] = {1, 2, 840, 113549, 1, 9, 1};
constexpr UINT32 mOidKeyUsage[] = {2, 5, 29, 15};
constexpr UINT32 mOidBasicConstraints[] = {2, 5, 29, 19};

struct ATTRIBUTE_CODE {
  UINT32 LastArc;  // of 2.5.4.n
  UINT32 Code;
};
constexpr ATTRIBUTE_CODE mX520Codes[] = {
    {3, X509_ATTR_COMMON_NAME}, {6, X509_ATTR_COUNTRY}, {7, X509_ATTR_LOCALITY},
    {8, X509_ATTR_STATE}, {10, X509_ATTR_ORGANIZATION}, {11, X509_ATTR_ORGANIZATIONAL_UNIT},
};

template <UINTN N>
BOOLEAN OidIs(const OID_ARCS *Oid, const UINT32 (&Arcs)[N]) {
  return OidEquals(Oid, Arcs, (UINT32)N);
}

UINT32 AttributeCode(const OID_ARCS *Oid) {
  if (OidIs(Oid, mOidDomainComponent)) {
    return X509_ATTR_DOMAIN_COMPONENT;
  }
  if (Oid->Count == 4 && Oid->Arcs[0] == 2 && Oid->Arcs[1] == 5 && Oid->Arcs[2] == 4) {
    for (const ATTRIBUTE_CODE &c : mX520Codes) {
      if (c.LastArc == Oid->Arcs[3]) {
        return c.Code;
      }
    }
  }
  return 0;
}

// AlgorithmIdentifier: a SEQUENCE starting with an OID; the parameters are not read.
BOOLEAN ReadAlgorithm(const UINT8 *At, const UINT8 *End, OID_ARCS *Oid, const UINT8 **Next) {
  DER_ELEMENT seq, oid;
  if (!DerExpect(At, End, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &seq) ||
      !DerReadElement(seq.Contents, seq.Next, &oid) || !DerDecodeOid(&oid, Oid)) {
    return FALSE;
  }
  *Next = seq.Next;
  return TRUE;
}

CHAR8 *CopyValue(CERT_HEAP *Heap, const DER_ELEMENT *Value, BOOLEAN DropZeros) {
  if (Value->Length >= CERT_HEAP_MAX_BLOCKS * CERT_HEAP_BLOCK_SIZE) {
    return NULL;
  }
  CHAR8 *copy = (CHAR8 *)HeapAlloc(Heap, Value->Length + 1);
  if (copy == NULL) {
    return NULL;
  }
  UINTN n = 0;
  for (UINTN i = 0; i < Value->Length; i++) {
    if (!DropZeros || Value->Contents[i] != 0) {
      copy[n++] = (CHAR8)Value->Contents[i];
    }
  }
  copy[n] = 0;  // the heap hands out zeroed runs; said here for the reader
  return copy;
}

BOOLEAN ReadName(CERT_HEAP *Heap, const UINT8 *At, const UINT8 *End, X509_CERT_NAME *Name, const UINT8 **Next) {
  DER_ELEMENT name;
  if (!DerExpect(At, End, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &name)) {
    return FALSE;
  }
  for (const UINT8 *p = name.Contents; p < name.Next;) {
    DER_ELEMENT set, attribute, oid, value;
    if (!DerExpect(p, name.Next, DER_CLASS_UNIVERSAL, DER_TAG_SET, &set) ||
        !DerExpect(set.Contents, set.Next, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &attribute) ||
        !DerReadElement(attribute.Contents, attribute.Next, &oid)) {
      return FALSE;
    }
    OID_ARCS arcs;
    if (!DerDecodeOid(&oid, &arcs) || !DerReadElement(oid.Next, attribute.Next, &value)) {
      return FALSE;
    }
    p = set.Next;
    UINT32 code = AttributeCode(&arcs);
    if (code != 0) {
      if (Name->Count == X509_MAX_NAME_ENTRIES) {
        return FALSE;
      }
      CHAR8 *copy = CopyValue(Heap, &value, TRUE);
      if (copy == NULL) {
        return FALSE;
      }
      Name->Entries[Name->Count].Attribute = code;
      Name->Entries[Name->Count].Value = copy;
      Name->Count++;
    } else if (OidIs(&arcs, mOidEmail)) {
      // Only the last address is kept: give the earlier copy back, or a name of many
      // addresses would fill the heap.
      CHAR8 *copy = CopyValue(Heap, &value, FALSE);
      if (copy == NULL) {
        return FALSE;
      }
      HeapFree(Heap, Name->Email);
      Name->Email = copy;
    }
  }
  *Next = name.Next;
  return TRUE;
}

BOOLEAN ReadDigits(const UINT8 *Text, UINTN Count, UINT32 *Value) {
  UINT32 v = 0;
  for (UINTN i = 0; i < Count; i++) {
    if (Text[i] < '0' || Text[i] > '9') {
      return FALSE;
    }
    v = v * 10 + (UINT32)(Text[i] - '0');
  }
  *Value = v;
  return TRUE;
}

BOOLEAN ReadTime(const UINT8 *At, const UINT8 *End, UINT64 *Seconds, const UINT8 **Next) {
  DER_ELEMENT t;
  if (!DerReadElement(At, End, &t) || t.Class != DER_CLASS_UNIVERSAL) {
    return FALSE;
  }
  UINT32 year = 0;
  const UINT8 *rest;
  if (t.Tag == DER_TAG_UTC_TIME) {
    if (t.Length != 13 || t.Contents[12] != 'Z' || !ReadDigits(t.Contents, 2, &year)) {
      return FALSE;
    }
    year += year < 50 ? 2000 : 1900;
    rest = t.Contents + 2;
  } else if (t.Tag == DER_TAG_GENERALIZED_TIME) {
    // Fixed fields: YYYYMMDDHHMMSSZ; a shorter text would put the fields past its end.
    if (t.Length != 15 || t.Contents[14] != 'Z' || !ReadDigits(t.Contents, 4, &year)) {
      return FALSE;
    }
    rest = t.Contents + 4;
  } else {
    return FALSE;
  }
  UINT32 f[5];
  for (UINTN i = 0; i < 5; i++) {
    if (!ReadDigits(rest + 2 * i, 2, &f[i])) {
      return FALSE;
    }
  }
  INT64 s = TimeToSeconds(year < 1970 ? 1970 : year, f[0], f[1], f[2], f[3], f[4]);
  if (s < 0) {
    return FALSE;
  }
  *Seconds = year < 1970 ? 0 : (UINT64)s;
  *Next = t.Next;
  return TRUE;
}

UINT8 ReverseBits(UINT8 b) {
  b = (UINT8)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = (UINT8)((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return (UINT8)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

BOOLEAN ReadKeyUsage(const DER_ELEMENT *Value, X509_CERT *Cert) {
  DER_ELEMENT bits;
  if (!DerExpect(Value->Contents, Value->Next, DER_CLASS_UNIVERSAL, DER_TAG_BIT_STRING, &bits) ||
      bits.Length < 1) {
    return FALSE;
  }
  UINT32 usage = 0;
  for (UINTN i = 1; i <= 4 && i < bits.Length; i++) {
    usage |= (UINT32)ReverseBits(bits.Contents[i]) << (8 * (i - 1));
  }
  Cert->KeyUsage = usage;
  Cert->ExtensionFlags |= X509_EXT_KEY_USAGE;
  return TRUE;
}

BOOLEAN ReadBasicConstraints(const DER_ELEMENT *Value, X509_CERT *Cert) {
  DER_ELEMENT seq, e;
  if (!DerExpect(Value->Contents, Value->Next, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &seq)) {
    return FALSE;
  }
  Cert->ExtensionFlags |= X509_EXT_BASIC_CONSTRAINTS;
  const UINT8 *p = seq.Contents;
  if (p < seq.Next) {
    if (!DerReadElement(p, seq.Next, &e)) {
      return FALSE;
    }
    if (DerIs(&e, DER_CLASS_UNIVERSAL, DER_TAG_BOOLEAN)) {
      Cert->Ca = e.Contents[0];
      p = e.Next;
    }
  }
  if (p < seq.Next) {
    if (!DerExpect(p, seq.Next, DER_CLASS_UNIVERSAL, DER_TAG_INTEGER, &e) || e.Length == 0) {
      return FALSE;
    }
    // The value must fit the field: a negative or wider path length is refused rather
    // than cut.
    const UINT8 *v = e.Contents;
    UINTN n = e.Length;
    if (v[0] & 0x80) {
      return FALSE;
    }
    if (n > 1 && v[0] == 0) {
      v++;
      n--;
    }
    if (n > 4) {
      return FALSE;
    }
    UINT32 path = 0;
    for (UINTN i = 0; i < n; i++) {
      path = (path << 8) | v[i];
    }
    Cert->PathLength = path;
    Cert->ExtensionFlags |= X509_EXT_PATH_LENGTH;
  }
  return TRUE;
}

BOOLEAN ReadExtensions(const DER_ELEMENT *Tagged, X509_CERT *Cert) {
  DER_ELEMENT list;
  if (!DerExpect(Tagged->Contents, Tagged->Next, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &list)) {
    return FALSE;
  }
  Cert->ExtensionsOffset = (UINT32)(list.Contents - Cert->Der);
  Cert->ExtensionsLength = (UINT32)list.Length;
  for (const UINT8 *p = list.Contents; p < list.Next;) {
    DER_ELEMENT ext, oid, e;
    OID_ARCS arcs;
    if (!DerExpect(p, list.Next, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &ext) ||
        !DerReadElement(ext.Contents, ext.Next, &oid) || !DerDecodeOid(&oid, &arcs) ||
        !DerReadElement(oid.Next, ext.Next, &e)) {
      return FALSE;
    }
    if (DerIs(&e, DER_CLASS_UNIVERSAL, DER_TAG_BOOLEAN) && !DerReadElement(e.Next, ext.Next, &e)) {
      return FALSE;
    }
    if (!DerIs(&e, DER_CLASS_UNIVERSAL, DER_TAG_OCTET_STRING)) {
      return FALSE;
    }
    if (OidIs(&arcs, mOidKeyUsage) && !ReadKeyUsage(&e, Cert)) {
      return FALSE;
    }
    if (OidIs(&arcs, mOidBasicConstraints) && !ReadBasicConstraints(&e, Cert)) {
      return FALSE;
    }
    p = ext.Next;
  }
  return TRUE;
}

// Issuer/subject and key-info positions relative to the DER start.
VOID Place(const X509_CERT *Cert, const UINT8 *From, const UINT8 *To, UINT64 *Offset, UINT64 *Length) {
  *Offset = (UINT64)(From - Cert->Der);
  *Length = (UINT64)(To - From);
}

BOOLEAN ReadTbs(CERT_HEAP *Heap, const DER_ELEMENT *Tbs, X509_CERT *Cert) {
  const UINT8 *p = Tbs->Contents;
  const UINT8 *end = Tbs->Next;
  DER_ELEMENT e;
  if (!DerReadElement(p, end, &e)) {
    return FALSE;
  }
  if (e.Class == DER_CLASS_CONTEXT && e.Tag == 0) {
    DER_ELEMENT v;
    if (!DerExpect(e.Contents, e.Next, DER_CLASS_UNIVERSAL, DER_TAG_INTEGER, &v) || v.Length != 1 ||
        v.Contents[0] > 2) {
      return FALSE;
    }
    Cert->Version = v.Contents[0];
    p = e.Next;
    if (!DerReadElement(p, end, &e)) {
      return FALSE;
    }
  }
  if (!DerIs(&e, DER_CLASS_UNIVERSAL, DER_TAG_INTEGER) || e.Length < 1 || e.Length > X509_MAX_SERIAL_BYTES) {
    return FALSE;
  }
  UINTN skip = 0;
  while (skip < e.Length && e.Contents[skip] == 0) {
    skip++;
  }
  Cert->SerialNumberLength = (UINT32)(e.Length - skip);
  CopyMem(Cert->SerialNumber, e.Contents + skip, e.Length - skip);
  p = e.Next;

  if (!ReadAlgorithm(p, end, &Cert->TbsSignatureAlgorithm, &p)) {
    return FALSE;
  }
  const UINT8 *at = p;
  if (!ReadName(Heap, p, end, &Cert->Issuer, &p)) {
    return FALSE;
  }
  Place(Cert, at, p, &Cert->IssuerOffset, &Cert->IssuerLength);
  DER_ELEMENT validity;
  const UINT8 *v;
  if (!DerExpect(p, end, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &validity) ||
      !ReadTime(validity.Contents, validity.Next, &Cert->NotBefore, &v) ||
      !ReadTime(v, validity.Next, &Cert->NotAfter, &v)) {
    return FALSE;
  }
  p = validity.Next;
  at = p;
  if (!ReadName(Heap, p, end, &Cert->Subject, &p)) {
    return FALSE;
  }
  Place(Cert, at, p, &Cert->SubjectOffset, &Cert->SubjectLength);

  DER_ELEMENT spki, key;
  const UINT8 *k;
  if (!DerExpect(p, end, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &spki) ||
      !ReadAlgorithm(spki.Contents, spki.Next, &Cert->PublicKeyAlgorithm, &k) ||
      !DerExpect(k, spki.Next, DER_CLASS_UNIVERSAL, DER_TAG_BIT_STRING, &key) || key.Length < 1) {
    return FALSE;
  }
  Place(Cert, p, spki.Next, &Cert->PublicKeyInfoOffset, &Cert->PublicKeyInfoLength);
  Cert->PublicKey = key.Contents + 1;
  Cert->PublicKeyLength = (UINT32)(key.Length - 1);
  p = spki.Next;

  if (p >= end || Cert->Version == 0) {
    return TRUE;
  }
  // Optional issuer and subject unique ids, then extensions.
  for (UINT32 expect = 1; p < end; expect++) {
    if (!DerReadElement(p, end, &e) || e.Class != DER_CLASS_CONTEXT) {
      return FALSE;
    }
    if (e.Tag == 3 && expect <= 3) {
      return Cert->Version == 2 && ReadExtensions(&e, Cert);
    }
    if (e.Tag < expect || e.Tag > 2) {
      return TRUE;
    }
    expect = e.Tag;
    p = e.Next;
  }
  return TRUE;
}

}  // namespace

X509_CERT *ParseCertificate(CERT_HEAP *Heap, const UINT8 *Der, UINTN Length) {
  if (Der == NULL || Length == 0) {
    return NULL;
  }
  X509_CERT *cert = (X509_CERT *)HeapAlloc(Heap, sizeof(X509_CERT));
  if (cert == NULL) {
    return NULL;
  }
  ZeroMem(cert, sizeof(*cert));
  cert->Der = Der;
  DER_ELEMENT outer, tbs, signature;
  if (!DerExpect(Der, Der + Length, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &outer) ||
      !DerExpect(outer.Contents, outer.Next, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &tbs) ||
      // The record keeps offsets and lengths in 32 bits.
      (UINTN)(outer.Next - Der) > 0xFFFFFFFFu) {
    return NULL;
  }
  cert->TotalLength = (UINT64)(outer.Next - Der);
  cert->TbsOffset = (UINT64)(outer.Contents - Der);
  cert->TbsLength = (UINT64)(tbs.Next - outer.Contents);
  if (!ReadTbs(Heap, &tbs, cert)) {
    return NULL;
  }
  const UINT8 *p;
  if (!ReadAlgorithm(tbs.Next, outer.Next, &cert->SignatureAlgorithm, &p) ||
      !DerExpect(p, outer.Next, DER_CLASS_UNIVERSAL, DER_TAG_BIT_STRING, &signature) || signature.Length < 1 ||
      signature.Contents[0] != 0) {
    return NULL;
  }
  cert->Signature = signature.Contents + 1;
  cert->SignatureLength = (UINT32)(signature.Length - 1);
  return cert;
}

INTN GetRsaModulus(const X509_CERT *Certificate, const UINT8 **Modulus, UINTN *Length) {
  if (Certificate == NULL || Modulus == NULL || Length == NULL || Certificate->PublicKey == NULL) {
    return -1;
  }
  const UINT8 *key = Certificate->PublicKey;
  DER_ELEMENT seq, n;
  if (!DerExpect(key, key + Certificate->PublicKeyLength, DER_CLASS_UNIVERSAL, DER_TAG_SEQUENCE, &seq) ||
      !DerExpect(seq.Contents, seq.Next, DER_CLASS_UNIVERSAL, DER_TAG_INTEGER, &n) || n.Length == 0) {
    return -1;
  }
  const UINT8 *m = n.Contents;
  UINTN length = n.Length;
  while (length != 0 && m[0] == 0) {
    m++;
    length--;
  }
  if (length == 0) {
    return -1;
  }
  *Modulus = m;
  *Length = length;
  return 0;
}

namespace {

constexpr UINT32 kRsaEncryptionArcs[] = {1, 2, 840, 113549, 1, 1, 1};
constexpr UINT32 kRsassaPssArcs[] = {1, 2, 840, 113549, 1, 1, 10};

BOOLEAN IsRsaKeyAlgorithm(const OID_ARCS *Oid) {
  return OidEquals(Oid, kRsaEncryptionArcs, 7) || OidEquals(Oid, kRsassaPssArcs, 7);
}

// Bits of a big-endian number whose first byte is not 0.
UINTN ModulusBits(const UINT8 *Modulus, UINTN Length) {
  UINTN bits = 8 * (Length - 1);
  for (UINT8 top = Modulus[0]; top != 0; top >>= 1) {
    bits++;
  }
  return bits;
}

}  // namespace

EFI_STATUS CheckRsaKeySize(CERT_HEAP *Heap, const UINT8 *Der, UINTN Length) {
  if (Heap == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  HeapReset(Heap);
  EFI_STATUS status;
  const X509_CERT *cert = ParseCertificate(Heap, Der, Length);
  const UINT8 *modulus = NULL;
  UINTN size = 0;
  if (cert == NULL) {
    status = EFI_INVALID_PARAMETER;
  } else if (!IsRsaKeyAlgorithm(&cert->PublicKeyAlgorithm) || GetRsaModulus(cert, &modulus, &size) != 0 ||
             ModulusBits(modulus, size) < RSA_MIN_MODULUS_BITS) {
    status = EFI_UNSUPPORTED;
  } else {
    status = EFI_SUCCESS;
  }
  HeapReset(Heap);
  return status;
}

}  // namespace var_store
