// Record and image rules of the store format.
// Outside input: store images as read from flash (and written by earlier boots or by the
// OS's variables). A record is read only when it lies in its store, carries the signature,
// has a walkable size that fits the record area, a fixed part and extended header within
// that size, a GUID slot inside the image behind it and, when valid, a zero checksum; a
// name must end before the extended header.
#include "var_store/nvram_record.h"

#include "library/base_memory.h"
#include "uefi/system_table.h"

namespace var_store {
namespace {

UINT16 ReadU16(const UINT8 *p) { return (UINT16)(p[0] | (p[1] << 8)); }
UINT32 ReadU32(const UINT8 *p) {
  return (UINT32)p[0] | ((UINT32)p[1] << 8) | ((UINT32)p[2] << 16) | ((UINT32)p[3] << 24);
}

const UINT8 *ImageEnd(const NVRAM_STORE *Store) { return Store->Begin + Store->Size; }

// The exclusive end of the record area: End, never beyond the image.
const UINT8 *AreaEnd(const NVRAM_STORE *Store) {
  const UINT8 *limit = ImageEnd(Store);
  return (Store->End != NULL && Store->End < limit) ? Store->End : limit;
}

UINTN GuidFieldSize(UINT8 Flags) { return (Flags & NVAR_FLAG_GUID) ? sizeof(EFI_GUID) : 1; }

// Size of the extended header of a record whose Size bytes are readable, or 0 without one.
UINT16 ExtSize(const UINT8 *Record, UINT16 Size) {
  return (NvarFlags(Record) & NVAR_FLAG_EXT_HEADER) ? ReadU16(Record + Size - 2) : 0;
}

// Fixed part before the name (full) or before the data (data-only).
UINTN FixedPart(UINT8 Flags) {
  return (Flags & NVAR_FLAG_DATA_ONLY) ? NVAR_HEADER_SIZE : NVAR_HEADER_SIZE + GuidFieldSize(Flags);
}

BOOLEAN SizeIsWalkable(UINT16 Size) { return Size >= NVAR_MIN_RECORD_SIZE && Size <= NVAR_MAX_RECORD_SIZE; }

}  // namespace

UINT16 NvarSize(const UINT8 *Record) { return ReadU16(Record + offsetof(NVAR_RECORD_HEADER, Size)); }
UINT32 NvarNext(const UINT8 *Record) {
  const UINT8 *Next = Record + offsetof(NVAR_RECORD_HEADER, Next);
  return (UINT32)Next[0] | ((UINT32)Next[1] << 8) | ((UINT32)Next[2] << 16);
}
UINT8 NvarFlags(const UINT8 *Record) { return Record[offsetof(NVAR_RECORD_HEADER, Flags)]; }
UINT32 NvarSignature(const UINT8 *Record) { return ReadU32(Record); }

BOOLEAN RecordInStore(const UINT8 *Record, const NVRAM_STORE *Store) {
  if (Store == NULL || Store->Begin == NULL || Record == NULL) {
    return FALSE;
  }
  const UINT8 *area_end = AreaEnd(Store);
  return Record >= Store->Begin && Record < area_end &&
         (UINTN)(area_end - Record) >= NVAR_HEADER_SIZE;
}

UINT8 NvarChecksum(const UINT8 *Record, UINTN Available) {
  if (Available < NVAR_HEADER_SIZE) {
    return 0;
  }
  UINT16 size = NvarSize(Record);
  UINT8 flags = NvarFlags(Record);
  if (!(flags & NVAR_FLAG_EXT_HEADER) || size > Available || size < NVAR_HEADER_SIZE + NVAR_EXT_MIN_SIZE) {
    return 0;
  }
  UINT16 ext = ExtSize(Record, size);
  if (ext < NVAR_EXT_MIN_SIZE || ext > size - NVAR_HEADER_SIZE) {
    return 0;
  }
  if (!(Record[size - ext] & NVAR_EXT_FLAG_CHECKSUM)) {
    return 0;
  }
  // The checksum covers the size field, the flags and everything behind the header.
  const UINT8 *size_field = Record + offsetof(NVAR_RECORD_HEADER, Size);
  UINT8 sum = (UINT8)(size_field[0] + size_field[1] + flags);
  for (UINTN i = NVAR_HEADER_SIZE; i < size; i++) {
    sum = (UINT8)(sum + Record[i]);
  }
  return sum;
}

BOOLEAN NvramIsErased(const UINT8 *Bytes, UINTN Length) {
  for (UINTN i = 0; i < Length; i++) {
    if (Bytes[i] != 0xFF) {
      return FALSE;
    }
  }
  return TRUE;
}

UINT8 *GuidSlot(const NVRAM_STORE *Store, UINTN Index) {
  if (Index >= NVRAM_GUID_TABLE_MAX || Store->Size < sizeof(EFI_GUID) * (Index + 1)) {
    return NULL;
  }
  return Store->Begin + Store->Size - sizeof(EFI_GUID) * (Index + 1);
}

UINTN GuidSlotLimit(const NVRAM_STORE *Store) {
  UINTN n = Store->Size / sizeof(EFI_GUID);
  return n < NVRAM_GUID_TABLE_MAX ? n : NVRAM_GUID_TABLE_MAX;
}

BOOLEAN IsValidRecord(const UINT8 *Record, const NVRAM_STORE *Store) {
  if (!RecordInStore(Record, Store)) {
    return FALSE;
  }
  UINT8 flags = NvarFlags(Record);
  UINT16 size = NvarSize(Record);
  if (NvarSignature(Record) != NVAR_SIGNATURE || flags == 0xFF || !SizeIsWalkable(size) ||
      (UINTN)(AreaEnd(Store) - Record) < size) {
    return FALSE;
  }
  UINTN fixed = FixedPart(flags);
  if (size < fixed) {
    return FALSE;
  }
  if (flags & NVAR_FLAG_EXT_HEADER) {
    UINT16 ext = ExtSize(Record, size);
    if (ext < NVAR_EXT_MIN_SIZE || ext > size - fixed) {
      return FALSE;
    }
  }
  if (!(flags & NVAR_FLAG_DATA_ONLY) && !(flags & NVAR_FLAG_GUID)) {
    // The table slot must lie in the image and behind the record itself.
    const UINT8 *slot = GuidSlot(Store, Record[NVAR_HEADER_SIZE]);
    if (slot == NULL || slot < Record + size) {
      return FALSE;
    }
  }
  if ((flags & NVAR_FLAG_VALID) && NvarChecksum(Record, size) != 0) {
    return FALSE;
  }
  return TRUE;
}

const UINT8 *FirstRecordPosition(const NVRAM_STORE *Store) {
  if (Store->HeaderSize > Store->Size) {
    return ImageEnd(Store);
  }
  return Store->Begin + Store->HeaderSize;
}

const UINT8 *ValidRecordFrom(const UINT8 *Candidate, const NVRAM_STORE *Store) {
  while (RecordInStore(Candidate, Store)) {
    if (IsValidRecord(Candidate, Store)) {
      return Candidate;
    }
    UINT16 size = NvarSize(Candidate);
    if (!SizeIsWalkable(size) || (UINTN)(AreaEnd(Store) - Candidate) < size) {
      return NULL;
    }
    Candidate += size;
  }
  return NULL;
}

const UINT8 *NextValidRecord(const UINT8 *Record, const NVRAM_STORE *Store) {
  if (!RecordInStore(Record, Store)) {
    return NULL;
  }
  UINT16 size = NvarSize(Record);
  if (!SizeIsWalkable(size) || (UINTN)(AreaEnd(Store) - Record) < size) {
    return NULL;
  }
  return ValidRecordFrom(Record + size, Store);
}

BOOLEAN IsLiveVariable(const UINT8 *Record, const NVRAM_STORE *Store) {
  return IsValidRecord(Record, Store) && (NvarFlags(Record) & NVAR_FLAG_VALID) &&
         !(NvarFlags(Record) & NVAR_FLAG_DATA_ONLY);
}

const UINT8 *LiveVariableFrom(const UINT8 *Candidate, const NVRAM_STORE *Store) {
  const UINT8 *r = ValidRecordFrom(Candidate, Store);
  while (r != NULL && !IsLiveVariable(r, Store)) {
    r = NextValidRecord(r, Store);
  }
  return r;
}

const UINT8 *NextLiveVariable(const UINT8 *Record, const NVRAM_STORE *Store) {
  const UINT8 *r = NextValidRecord(Record, Store);
  while (r != NULL && !IsLiveVariable(r, Store)) {
    r = NextValidRecord(r, Store);
  }
  return r;
}

const UINT8 *FirstLiveVariable(const NVRAM_STORE *Store) {
  const UINT8 *from = Store->First;
  if (from == NULL || from < FirstRecordPosition(Store)) {
    from = FirstRecordPosition(Store);
  }
  return LiveVariableFrom(from, Store);
}

const UINT8 *NewestVersion(const UINT8 *Record, const NVRAM_STORE *Store) {
  const UINT8 *current = Record;
  const UINT8 *area_end = AreaEnd(Store);
  while (TRUE) {
    UINT32 next = NvarNext(current);
    if (next == NVAR_NEXT_NONE || next < NvarSize(current) ||
        next > (UINTN)(area_end - current)) {
      return current;
    }
    const UINT8 *candidate = current + next;
    if (!IsValidRecord(candidate, Store) || !(NvarFlags(candidate) & NVAR_FLAG_DATA_ONLY)) {
      return current;
    }
    current = candidate;
  }
}

BOOLEAN NvarName(const UINT8 *Record, NVAR_NAME *Name, UINTN *StoredSize) {
  UINT8 flags = NvarFlags(Record);
  if (flags & NVAR_FLAG_DATA_ONLY) {
    return FALSE;
  }
  UINT16 size = NvarSize(Record);
  UINTN start = NVAR_HEADER_SIZE + GuidFieldSize(flags);
  UINTN limit = size - ExtSize(Record, size);
  if (start > limit) {
    return FALSE;
  }
  const UINT8 *chars = Record + start;
  UINTN length = 0;
  if (flags & NVAR_FLAG_ASCII_NAME) {
    const UINT8 *nul = (const UINT8 *)ScanMem8(chars, limit - start, 0);
    if (nul == NULL) {
      return FALSE;
    }
    length = (UINTN)(nul - chars);
    *StoredSize = length + 1;
  } else {
    UINTN pos = 0;
    while (TRUE) {
      if (start + pos + 2 > limit) {
        return FALSE;
      }
      if (chars[pos] == 0 && chars[pos + 1] == 0) {
        break;
      }
      pos += 2;
    }
    length = pos / 2;
    *StoredSize = pos + 2;
  }
  Name->Chars = chars;
  Name->Length = length;
  Name->Ascii = (flags & NVAR_FLAG_ASCII_NAME) ? TRUE : FALSE;
  return TRUE;
}

CHAR16 NvarNameChar(const NVAR_NAME *Name, UINTN Index) {
  const UINT8 *p = (const UINT8 *)Name->Chars;
  return Name->Ascii ? (CHAR16)p[Index] : (CHAR16)ReadU16(p + 2 * Index);
}

const EFI_GUID *NvarGuid(const UINT8 *Record, const NVRAM_STORE *Store) {
  UINT8 flags = NvarFlags(Record);
  if (flags & NVAR_FLAG_DATA_ONLY) {
    return NULL;
  }
  if (flags & NVAR_FLAG_GUID) {
    return (const EFI_GUID *)(Record + NVAR_HEADER_SIZE);
  }
  return (const EFI_GUID *)GuidSlot(Store, Record[NVAR_HEADER_SIZE]);
}

BOOLEAN NvarData(const UINT8 *Record, const NVRAM_STORE *Store, const UINT8 **Data,
                 UINTN *DataSize) {
  if (!IsValidRecord(Record, Store)) {
    return FALSE;
  }
  UINT16 size = NvarSize(Record);
  UINTN start = NVAR_HEADER_SIZE;
  if (!(NvarFlags(Record) & NVAR_FLAG_DATA_ONLY)) {
    NVAR_NAME name;
    UINTN stored = 0;
    if (!NvarName(Record, &name, &stored)) {
      return FALSE;
    }
    start += GuidFieldSize(NvarFlags(Record)) + stored;
  }
  UINTN limit = size - ExtSize(Record, size);
  if (start > limit) {
    return FALSE;
  }
  *Data = Record + start;
  *DataSize = limit - start;
  return TRUE;
}

BOOLEAN NvarExtFlags(const UINT8 *Record, UINT8 *ExtFlags) {
  if (!(NvarFlags(Record) & NVAR_FLAG_EXT_HEADER)) {
    *ExtFlags = 0;
    return FALSE;
  }
  UINT16 size = NvarSize(Record);
  *ExtFlags = Record[size - ExtSize(Record, size)];
  return TRUE;
}

UINT64 NvarAuthCounter(const UINT8 *Record) {
  if (!(NvarFlags(Record) & NVAR_FLAG_AUTH_WRITE) || !(NvarFlags(Record) & NVAR_FLAG_EXT_HEADER)) {
    return 0;
  }
  UINT16 size = NvarSize(Record);
  UINT16 ext = ExtSize(Record, size);
  if (ext < NVAR_EXT_COUNTER_END + 2) {
    return 0;
  }
  UINT64 value = 0;
  CopyMem(&value, Record + size - ext + 1, sizeof(value));
  return value;
}

const UINT8 *NvarAuthKeyDigest(const UINT8 *Record) {
  UINT8 flags = NvarFlags(Record);
  if (!(flags & NVAR_FLAG_AUTH_WRITE) || !(flags & NVAR_FLAG_EXT_HEADER) ||
      (flags & NVAR_FLAG_DATA_ONLY)) {
    return NULL;
  }
  UINT16 size = NvarSize(Record);
  UINT16 ext = ExtSize(Record, size);
  if (ext < NVAR_EXT_DIGEST_END + 2) {
    return NULL;
  }
  return Record + size - ext + NVAR_EXT_COUNTER_END;
}

EFI_STATUS NvarAttributes(const UINT8 *Record, const NVRAM_STORE *Store, UINT32 *Attributes) {
  if (!IsValidRecord(Record, Store) || (NvarFlags(Record) & NVAR_FLAG_DATA_ONLY)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 flags = NvarFlags(Record);
  UINT32 a = EFI_VARIABLE_BOOTSERVICE_ACCESS;
  if (flags & NVAR_FLAG_RUNTIME) {
    a |= EFI_VARIABLE_RUNTIME_ACCESS;
  }
  if (Store->Flags & STORE_NV) {
    a |= EFI_VARIABLE_NON_VOLATILE;
  }
  if (flags & NVAR_FLAG_HW_ERROR_RECORD) {
    a |= EFI_VARIABLE_HARDWARE_ERROR_RECORD;
  }
  if (flags & NVAR_FLAG_AUTH_WRITE) {
    UINT8 ext = 0;
    NvarExtFlags(Record, &ext);
    a |= ext & (NVAR_EXT_FLAG_AUTH_COUNT | NVAR_EXT_FLAG_AUTH_TIME);
  }
  *Attributes = a;
  return EFI_SUCCESS;
}

BOOLEAN NvarNameEquals(const NVAR_NAME *Name, const CHAR16 *Request, UINTN RequestLength) {
  if (Name->Length != RequestLength) {
    return FALSE;
  }
  for (UINTN i = 0; i < RequestLength; i++) {
    if (NvarNameChar(Name, i) != Request[i]) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN NvarMatches(const UINT8 *Record, const CHAR16 *Name, const EFI_GUID *Guid,
                    const NVRAM_STORE *Store, UINTN *StoredNameSize) {
  const EFI_GUID *guid = NvarGuid(Record, Store);
  if (guid == NULL || !CompareGuid(guid, Guid)) {
    return FALSE;
  }
  NVAR_NAME name;
  UINTN stored = 0;
  if (!NvarName(Record, &name, &stored)) {
    return FALSE;
  }
  UINTN length = 0;
  while (length <= name.Length && Name[length] != 0) {
    length++;
  }
  if (!NvarNameEquals(&name, Name, length)) {
    return FALSE;
  }
  if (StoredNameSize != NULL) {
    *StoredNameSize = stored;
  }
  return TRUE;
}

BOOLEAN NvarMatchesName(const UINT8 *Record, const NVAR_NAME *Name, const EFI_GUID *Guid,
                        const NVRAM_STORE *Store) {
  const EFI_GUID *guid = NvarGuid(Record, Store);
  if (guid == NULL || !CompareGuid(guid, Guid)) {
    return FALSE;
  }
  NVAR_NAME own;
  UINTN stored = 0;
  if (!NvarName(Record, &own, &stored) || own.Length != Name->Length) {
    return FALSE;
  }
  for (UINTN i = 0; i < own.Length; i++) {
    if (NvarNameChar(&own, i) != NvarNameChar(Name, i)) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN NvarSameVariable(const UINT8 *RecordA, const NVRAM_STORE *StoreA, const UINT8 *RecordB,
                         const NVRAM_STORE *StoreB) {
  if (((NvarFlags(RecordA) ^ NvarFlags(RecordB)) & NVAR_FLAG_ASCII_NAME) ||
      ((StoreA->Flags ^ StoreB->Flags) & STORE_NV)) {
    return FALSE;
  }
  NVAR_NAME name;
  UINTN stored = 0;
  if (!NvarName(RecordA, &name, &stored)) {
    return FALSE;
  }
  const EFI_GUID *guid = NvarGuid(RecordA, StoreA);
  return guid != NULL && NvarMatchesName(RecordB, &name, guid, StoreB);
}

UINTN NvramDataOffset(const UINT8 *Image, UINTN ImageSize) {
  return NvramHeaderDataOffset(Image, ImageSize, ImageSize);
}

UINTN NvramHeaderDataOffset(const UINT8 *Image, UINTN Available, UINTN ImageSize) {
  if (Image == NULL || Available < NVRAM_FV_HEADER_LENGTH || Available > ImageSize) {
    return 0;
  }
  EFI_FIRMWARE_VOLUME_HEADER fv;
  CopyMem(&fv, Image, sizeof(fv));
  if (fv.Signature != NVRAM_FV_SIGNATURE || fv.HeaderLength != NVRAM_FV_HEADER_LENGTH ||
      fv.FvLength != ImageSize) {
    return 0;
  }
  UINTN d = NVRAM_FV_HEADER_LENGTH;
  if (fv.ExtHeaderOffset != 0) {
    if (fv.ExtHeaderOffset < NVRAM_FV_EXT_OFFSET_MIN || fv.ExtHeaderOffset > NVRAM_FV_EXT_OFFSET_MAX ||
        (UINTN)fv.ExtHeaderOffset + sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) > Available) {
      return 0;
    }
    UINT32 ext_size = ReadU32(Image + fv.ExtHeaderOffset + offsetof(EFI_FIRMWARE_VOLUME_EXT_HEADER, ExtHeaderSize));
    if (ext_size < NVRAM_FV_EXT_SIZE_MIN || ext_size > NVRAM_FV_EXT_SIZE_MAX) {
      return 0;
    }
    d = ((UINTN)fv.ExtHeaderOffset + ext_size + 7) & ~(UINTN)7;
  }
  if (d + NVRAM_FFS_HEADER_SIZE > ImageSize) {
    return 0;
  }
  return d;
}

UINT8 NvramBankState(const UINT8 *Image, UINTN ImageSize) {
  return NvramHeaderBankState(Image, ImageSize, ImageSize);
}

UINT8 NvramHeaderBankState(const UINT8 *Image, UINTN Available, UINTN ImageSize) {
  UINTN d = NvramHeaderDataOffset(Image, Available, ImageSize);
  if (d == 0 || d + NVRAM_FFS_HEADER_SIZE > Available) {
    return NVRAM_BANK_HEADER_INVALID;
  }
  UINT8 stored = Image[d + NVRAM_FFS_STATE_OFFSET];
  return stored == 0xFF ? NVRAM_BANK_HEADER_INVALID : (UINT8)(stored ^ 0xFF);
}

BOOLEAN NvramBankIsValid(UINT8 DecodedState) {
  return (DecodedState & NVRAM_BANK_DATA_VALID) && DecodedState < NVRAM_BANK_HEADER_INVALID;
}

NVRAM_BANK_CHOICE NvramChooseBank(UINT8 MainState, BOOLEAN HasBackup, UINT8 BackupState) {
  BOOLEAN main_ok = NvramBankIsValid(MainState);
  BOOLEAN backup_ok = HasBackup && NvramBankIsValid(BackupState);
  if (!main_ok && !backup_ok) {
    return NvramBankNone;
  }
  if (!backup_ok) {
    return NvramBankMain;
  }
  if (!main_ok) {
    return NvramBankBackup;
  }
  if (BackupState & NVRAM_BANK_DELETED) {
    return NvramBankMain;
  }
  if (MainState & NVRAM_BANK_DELETED) {
    return NvramBankBackup;
  }
  if (MainState & NVRAM_BANK_MARKED_FOR_UPDATE) {
    return (BackupState & NVRAM_BANK_MARKED_FOR_UPDATE) ? NvramBankMain : NvramBankBackup;
  }
  return NvramBankMain;
}

}  // namespace var_store
