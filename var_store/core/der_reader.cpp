// DER element and OID decoding over outside input (certificates the OS writes). No read
// goes past End: a tag takes at most DER_MAX_TAG_BYTES bytes, a length at most four bytes
// and must fit what is left, an OID at most OID_MAX_ARCS arcs of 32 bits. Lengths are not
// checked for the shortest form (0x80 reads as length 0).
#include "var_store/der_reader.h"

namespace var_store {

BOOLEAN DerReadElement(const UINT8 *At, const UINT8 *End, DER_ELEMENT *Element) {
  if (At == NULL || End == NULL || At >= End) {
    return FALSE;
  }
  const UINT8 *p = At;
  UINT8 id = *p++;
  Element->Class = (UINT8)(id >> 6);
  Element->Constructed = (id & 0x20) != 0;
  UINT32 tag = id & 0x1F;
  if (tag == 0x1F) {
    tag = 0;
    UINTN n = 0;
    for (;;) {
      if (p >= End || n == DER_MAX_TAG_BYTES) {
        return FALSE;
      }
      UINT8 b = *p++;
      n++;
      tag = (tag << 7) | (b & 0x7F);
      if (!(b & 0x80)) {
        break;
      }
    }
  }
  Element->Tag = tag;
  if (p >= End) {
    return FALSE;
  }
  UINT8 first = *p++;
  UINTN length = first;
  if (first == 0xFF) {
    return FALSE;
  }
  if (first & 0x80) {
    UINTN count = first & 0x7F;
    if (count > 4 || (UINTN)(End - p) < count) {
      return FALSE;
    }
    length = 0;
    for (UINTN i = 0; i < count; i++) {
      length = (length << 8) | *p++;
    }
  }
  if ((UINTN)(End - p) < length) {
    return FALSE;
  }
  Element->Contents = p;
  Element->Length = length;
  Element->Next = p + length;
  if (Element->Class == DER_CLASS_UNIVERSAL && tag == DER_TAG_BOOLEAN &&
      (length != 1 || (p[0] != 0x00 && p[0] != 0xFF))) {
    return FALSE;
  }
  return TRUE;
}

BOOLEAN DerIs(const DER_ELEMENT *Element, UINT8 Class, UINT32 Tag) {
  if (Element->Class != Class || Element->Tag != Tag) {
    return FALSE;
  }
  if (Class == DER_CLASS_UNIVERSAL && (Tag == DER_TAG_SEQUENCE || Tag == DER_TAG_SET)) {
    return Element->Constructed;
  }
  return TRUE;
}

BOOLEAN DerExpect(const UINT8 *At, const UINT8 *End, UINT8 Class, UINT32 Tag, DER_ELEMENT *Element) {
  return DerReadElement(At, End, Element) && DerIs(Element, Class, Tag);
}

BOOLEAN DerDecodeOid(const DER_ELEMENT *Element, OID_ARCS *Oid) {
  Oid->Count = 0;
  if (!DerIs(Element, DER_CLASS_UNIVERSAL, DER_TAG_OID) || Element->Length == 0) {
    return FALSE;
  }
  const UINT8 *p = Element->Contents;
  const UINT8 *end = p + Element->Length;
  BOOLEAN first = TRUE;
  while (p < end) {
    UINT64 value = 0;
    BOOLEAN more = TRUE;
    while (more) {
      if (p >= end || value > (0xFFFFFFFFull >> 7)) {
        return FALSE;
      }
      UINT8 b = *p++;
      value = (value << 7) | (b & 0x7F);
      more = (b & 0x80) != 0;
    }
    if (first) {
      UINT32 top = value / 40 < 2 ? (UINT32)(value / 40) : 2;
      Oid->Arcs[0] = top;
      Oid->Arcs[1] = (UINT32)(value - 40 * (UINT64)top);
      Oid->Count = 2;
      first = FALSE;
      continue;
    }
    if (Oid->Count == OID_MAX_ARCS) {
      return FALSE;
    }
    Oid->Arcs[Oid->Count++] = (UINT32)value;
  }
  return TRUE;
}

BOOLEAN OidEquals(const OID_ARCS *Oid, const UINT32 *Arcs, UINT32 Count) {
  if (Oid->Count != Count) {
    return FALSE;
  }
  for (UINT32 i = 0; i < Count; i++) {
    if (Oid->Arcs[i] != Arcs[i]) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace var_store
