// Appends (full and data-only records), the End repair after a failed write, deletes and
// copies between stores.
#include "library/base_memory.h"
#include "library/strings.h"
#include "uefi/system_table.h"
#include "var_store/nvram_engine.h"

namespace var_store {
namespace {

// Offset of the link field. WriteDataOnlyRecord uses it to patch the previous version's header
// after the new record is in the store.
constexpr UINTN kNextOffset = offsetof(NVAR_RECORD_HEADER, Next);

// Both bits lie in the low byte (0x10 and 0x20 in UEFI), so AppendFullRecord can narrow them to
// the one-byte extended flags without loss.
constexpr UINT32 kAuthAttributes =
    EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;

const UINT8 *ImageEnd(const NVRAM_STORE *Store) { return Store->Begin + Store->Size; }

// Stores byte by byte, low byte first, so p may have any alignment: 0x1234 becomes 34 12.
VOID PutU16(UINT8 *p, UINT16 v) {
  p[0] = (UINT8)v;
  p[1] = (UINT8)(v >> 8);
}

BOOLEAN StoreWrite(NVRAM_STORE *Store, UINT8 *Address, UINTN Length, const VOID *Source) {
  return Store->Ops->Write(Store->Ops, Address, Length, Source);
}

// TRUE when Size bytes (plus a table entry when NewEntry) fit at End with the margin.
BOOLEAN FitsWithMargin(const NVRAM_STORE *Store, UINTN Size, BOOLEAN NewEntry) {
  // The GUID table shares the store with the records, so its bytes come off the room first. With 3
  // entries and one to add, that is 4 * 16 = 64 bytes.
  UINTN table = sizeof(EFI_GUID) * ((UINTN)Store->GuidCount + (NewEntry ? 1 : 0));
  if (Store->Size < table + NVRAM_APPEND_MARGIN || Store->End < Store->Begin) {
    return FALSE;
  }
  UINTN limit = Store->Size - table - NVRAM_APPEND_MARGIN;
  UINTN used = (UINTN)(Store->End - Store->Begin);
  // used <= limit is tested first, because limit - used would otherwise wrap to a huge value and
  // let any Size through.
  return used <= limit && Size <= limit - used;
}

// The engine writes the record header with an erased signature; "NVAR" is the commit.
VOID BuildHeader(UINT8 *Record, UINT16 Size, UINT8 Flags) {
  SetMem(Record + offsetof(NVAR_RECORD_HEADER, Signature), sizeof(UINT32), 0xFF);
  PutU16(Record + offsetof(NVAR_RECORD_HEADER, Size), Size);
  // An erased Next means that no newer version exists. It has to stay 0xFF here so that a later
  // data-only append can still write its link into it.
  SetMem(Record + offsetof(NVAR_RECORD_HEADER, Next), sizeof(NVAR_RECORD_HEADER::Next), 0xFF);
  Record[offsetof(NVAR_RECORD_HEADER, Flags)] = Flags;
}

// Fills flags, counter, optional digest and, in the last two bytes, the extended header's own
// size. The callers reserve the matching sizeof in the record size, so the bytes written here must
// add up to it. A null Auth gives a zero counter and digest.
UINT8 *BuildExtHeader(UINT8 *p, UINT8 ExtFlags, const NVRAM_AUTH_INFO *Auth, BOOLEAN WithDigest) {
  UINT64 counter = Auth != NULL ? Auth->AuthCounter : 0;
  *p++ = ExtFlags;
  CopyMem(p, &counter, sizeof(counter));
  p += sizeof(counter);
  UINT16 ext = WithDigest ? sizeof(NVAR_AUTH_EXT_HEADER) : sizeof(NVAR_DATA_EXT_HEADER);
  if (WithDigest) {
    if (Auth != NULL) {
      CopyMem(p, Auth->AuthKeyDigest, NVAR_AUTH_DIGEST_SIZE);
    } else {
      ZeroMem(p, NVAR_AUTH_DIGEST_SIZE);
    }
    p += NVAR_AUTH_DIGEST_SIZE;
  }
  PutU16(p, ext);
  return p + 2;
}

// After a failed append of RecordSize bytes at End: leave End where the next append (or
// the walk) can use it, or where the tail check sends the caller to garbage collection.
VOID RepairStoreEnd(NVRAM_STORE *Store, UINTN RecordSize) {
  UINT8 *end = Store->End;
  // RecordSize is clamped to the bytes left in the image, so the scan below cannot read past the
  // store's end.
  UINTN room = (UINTN)(ImageEnd(Store) - end);
  UINTN planned = RecordSize < room ? RecordSize : room;
  UINTN stop = planned;
  // Scans backwards for the last programmed byte; stop ends one past it. If the whole range reads
  // 0xFF, stop is 0 and End can be used again as it is.
  while (stop > 0 && end[stop - 1] == 0xFF) {
    stop--;
  }
  if (stop == 0) {
    return;  // flash still erased there
  }
  // The Size field survived, so a walk can step from this record to the next one even if its body
  // is incomplete.
  if (planned >= NVAR_HEADER_SIZE && NvarSize(end) == RecordSize) {
    NVRAM_STORE view = *Store;
    // The copy's End is moved past the record so that the checks below treat it as part of the
    // store. The real descriptor changes only once they have decided.
    view.End = end + RecordSize;
    BOOLEAN committed = NvarSignature(end) == NVAR_SIGNATURE;
    // A record without its signature was never committed and can be stepped over. A committed one
    // is stepped over only if it is valid and has no newer version; otherwise End stays in front
    // of it.
    if (!committed || (IsValidRecord(end, &view) && NewestVersion(end, &view) == end)) {
      Store->End = end + RecordSize;  // the walk steps over it by its Size
      Store->LastSize = 0;
    } else {
      Store->LastSize = (UINT16)RecordSize;
    }
    return;
  }
  // The header itself is damaged: nothing may follow it. The tail check now fails.
  while ((UINTN)(Store->End - end) + 4 <= stop && NvramIsErased(Store->End, 4)) {
    Store->End += 4;
  }
  Store->LastSize = (UINT16)RecordSize;
}

// Common end of both appends: EndWrite and the descriptor update or repair.
EFI_STATUS FinishAppend(NVRAM_STORE *Store, BOOLEAN Ok, UINTN Size) {
  // Closes the write window on success and failure alike. The repair that may follow only reads
  // the store and adjusts the descriptor, so it needs no open window.
  Store->Ops->EndWrite(Store->Ops, Store->Begin, Store->Size);
  if (!Ok) {
    RepairStoreEnd(Store, Size);
    return EFI_DEVICE_ERROR;
  }
  Store->End += Size;
  Store->LastSize = (UINT16)Size;
  return EFI_SUCCESS;
}

// Lays out header, GUID or one-byte table index, terminated name, prefix, data and extended header
// as one record at End. EFI_OUT_OF_RESOURCES is returned before anything is written, while
// EFI_DEVICE_ERROR means that a write was started or refused by the store's operations.
EFI_STATUS AppendFullRecord(const NVAR_NAME *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                            const VOID *Data, NVRAM_STORE *Store, BOOLEAN GuidInFull,
                            const NVRAM_AUTH_INFO *Auth, const VOID *Prefix, UINTN PrefixSize) {
  if (Store->Ops == NULL) {
    return EFI_UNSUPPORTED;
  }
  UINT8 flags = NVAR_FLAG_VALID;
  if (Attributes & EFI_VARIABLE_RUNTIME_ACCESS) {
    flags |= NVAR_FLAG_RUNTIME;
  }
  if (Attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) {
    flags |= NVAR_FLAG_HW_ERROR_RECORD;
  }
  if (Attributes & kAuthAttributes) {
    flags |= NVAR_FLAG_EXT_HEADER | NVAR_FLAG_AUTH_WRITE;
  }

  UINTN g = Store->GuidCount;
  // index == g stands for "not in the table", and g is also the slot a new entry would take.
  UINTN index = g;
  for (UINTN i = 0; i < g; i++) {
    const UINT8 *slot = GuidSlot(Store, i);
    if (slot != NULL && CompareGuid((const EFI_GUID *)slot, Guid)) {
      index = i;
      break;
    }
  }
  // With a full table the record carries its own GUID, which costs 16 bytes instead of 1 but needs
  // no slot.
  if (!GuidInFull && index == g && g >= NVRAM_GUID_TABLE_MAX) {
    GuidInFull = TRUE;
  }
  BOOLEAN new_entry = !GuidInFull && index == g;
  if (new_entry && GuidSlot(Store, g) == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (GuidInFull) {
    flags |= NVAR_FLAG_GUID;
  }

  BOOLEAN ascii = NvarNameIsAscii(Name);
  if (ascii) {
    flags |= NVAR_FLAG_ASCII_NAME;
  }
  // A new GUID-table entry counts against the record-size limit as well.
  UINTN fixed = FullRecordFixedSize(Name, Attributes, GuidInFull);
  UINTN table_entry = new_entry ? sizeof(EFI_GUID) : 0;
  // Each length is limited on its own before the sum is formed, so a huge DataSize cannot wrap the
  // total back under the limit.
  if (Name->Length > NVAR_MAX_RECORD_SIZE || PrefixSize > NVAR_MAX_RECORD_SIZE ||
      DataSize > NVAR_MAX_RECORD_SIZE ||
      fixed + table_entry + PrefixSize + DataSize > NVAR_MAX_RECORD_SIZE) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN size = fixed + PrefixSize + DataSize;
  if (!FitsWithMargin(Store, size, new_entry)) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT8 *slot = new_entry ? GuidSlot(Store, g) : NULL;
  if (!NvramIsErased(Store->End, size) || (slot != NULL && !NvramIsErased(slot, sizeof(EFI_GUID)))) {
    return EFI_OUT_OF_RESOURCES;  // only a rebuild makes this space usable
  }

  if (!Store->Ops->BeginWrite(Store->Ops, Store->Begin, Store->Size, size)) {
    // EndWrite is called even when BeginWrite fails, so each BeginWrite in these functions is
    // paired with one.
    Store->Ops->EndWrite(Store->Ops, Store->Begin, Store->Size);
    return EFI_DEVICE_ERROR;
  }
  // The GUID goes in before the record that refers to it by index, so a committed record never
  // points at an empty slot. If the record then fails, the entry stays counted and a retry finds
  // it by comparison.
  if (new_entry) {
    EFI_GUID copy;
    CopyMem(&copy, Guid, sizeof(copy));  // a nested store's table may sit at any alignment
    if (!StoreWrite(Store, slot, sizeof(copy), &copy)) {
      Store->Ops->EndWrite(Store->Ops, Store->Begin, Store->Size);
      return EFI_DEVICE_ERROR;
    }
    Store->GuidCount++;
  }

  // The record is assembled in place at End, which is why this comes after BeginWrite. StoreWrite
  // is then given the same address as target and source.
  UINT8 *r = Store->End;
  BuildHeader(r, (UINT16)size, flags);
  UINT8 *p = r + NVAR_HEADER_SIZE;
  if (GuidInFull) {
    CopyMem(p, Guid, sizeof(EFI_GUID));
    p += sizeof(EFI_GUID);
  } else {
    *p++ = (UINT8)index;
  }
  // Runs one step past the last character to write the terminator, so a 4-character name takes 5
  // bytes in the narrow form and 10 in the wide one.
  for (UINTN i = 0; i <= Name->Length; i++) {
    CHAR16 c = i < Name->Length ? NvarNameChar(Name, i) : 0;
    if (ascii) {
      *p++ = (UINT8)c;
    } else {
      PutU16(p, c);
      p += 2;
    }
  }
  if (PrefixSize != 0) {
    CopyMem(p, Prefix, PrefixSize);
    p += PrefixSize;
  }
  if (DataSize != 0) {
    CopyMem(p, Data, DataSize);
    p += DataSize;
  }
  if (flags & NVAR_FLAG_EXT_HEADER) {
    BuildExtHeader(p, (UINT8)(Attributes & kAuthAttributes), Auth, TRUE);
  }

  const UINT32 commit = NVAR_SIGNATURE;
  // The body goes first with its signature still erased, and the 4 signature bytes follow only if
  // that succeeded. An interruption before the second write leaves a record that does not count as
  // committed.
  BOOLEAN ok = StoreWrite(Store, r, size, r) && StoreWrite(Store, r, sizeof(commit), &commit);
  return FinishAppend(Store, ok, size);
}

}  // namespace

// Tests whether each character fits in one byte, which is wider than ASCII: 0xE9 passes, while a
// single 0x20AC makes the whole name use two bytes per character.
BOOLEAN NvarNameIsAscii(const NVAR_NAME *Name) {
  for (UINTN i = 0; i < Name->Length; i++) {
    if (NvarNameChar(Name, i) >= 0x100) {
      return FALSE;
    }
  }
  return TRUE;
}

// Everything in a full record except prefix and data. A plain 8-character name with a table index
// gives 10 + 1 + 9 = 20 bytes; with the GUID in full it is 35. It must agree with the layout
// AppendFullRecord writes.
UINTN FullRecordFixedSize(const NVAR_NAME *Name, UINT32 Attributes, BOOLEAN GuidInFull) {
  UINTN name_bytes = (Name->Length + 1) * (NvarNameIsAscii(Name) ? 1 : 2);
  UINTN ext = (Attributes & kAuthAttributes) ? sizeof(NVAR_AUTH_EXT_HEADER) : 0;
  return NVAR_HEADER_SIZE + (GuidInFull ? sizeof(EFI_GUID) : 1) + name_bytes + ext;
}

EFI_STATUS WriteVariableRecord(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                               const VOID *Data, NVRAM_STORE *Store, const UINT8 *PreviousRecord,
                               const NVRAM_AUTH_INFO *AuthInfo, const VOID *PrefixData,
                               UINTN PrefixSize) {
  if (Name == NULL || Guid == NULL || Store == NULL || (Data == NULL && DataSize != 0) ||
      (PrefixData == NULL && PrefixSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  // The scan stops one past the record limit, so an overlong name keeps a Length above
  // NVAR_MAX_RECORD_SIZE and is refused by AppendFullRecord instead of being cut short.
  NVAR_NAME name = {Name, StrnLenS(Name, NVAR_MAX_RECORD_SIZE + 1), FALSE};
  if (name.Length == 0) {
    return EFI_INVALID_PARAMETER;  // "" is where name enumeration starts over
  }
  // PreviousRecord only decides whether the GUID is again stored in full. It is not marked deleted
  // here; that is left to the caller.
  BOOLEAN in_full = PreviousRecord != NULL && (NvarFlags(PreviousRecord) & NVAR_FLAG_GUID);
  return AppendFullRecord(&name, Guid, Attributes, DataSize, Data, Store, in_full, AuthInfo,
                          PrefixData, PrefixSize);
}

// Adds a new version of an existing variable without repeating name or GUID, and links it from the
// version that was newest until now. A return of EFI_SUCCESS can also mean that nothing needed
// writing.
EFI_STATUS WriteDataOnlyRecord(const UINT8 *HeadRecord, NVRAM_STORE *Store, UINT32 Attributes,
                               UINTN DataSize, const VOID *Data, const UINT8 *NewestRecord,
                               const NVRAM_AUTH_INFO *AuthInfo) {
  if (Store == NULL || Store->Ops == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (!IsLiveVariable(HeadRecord, Store) || (Data == NULL && DataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 head = NvarFlags(HeadRecord);
  BOOLEAN auth = (Attributes & kAuthAttributes) != 0;
  // A data-only record carries no runtime or hardware-error flag of its own, so those must equal
  // the head's. Volatility is a property of the store, not of the record, and is compared with the
  // store's flags.
  if (((Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0) != ((head & NVAR_FLAG_RUNTIME) != 0) ||
      ((Attributes & EFI_VARIABLE_NON_VOLATILE) != 0) != ((Store->Flags & STORE_NV) != 0) ||
      ((Attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0) != ((head & NVAR_FLAG_HW_ERROR_RECORD) != 0) ||
      auth != ((head & NVAR_FLAG_AUTH_WRITE) != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *newest = NewestRecord != NULL ? NewestRecord : NewestVersion(HeadRecord, Store);
  const UINT8 *old_data = NULL;
  UINTN old_size = 0;
  if (!NvarData(newest, Store, &old_data, &old_size)) {
    return EFI_ABORTED;
  }
  BOOLEAN append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  // Equal data writes nothing, unless an authenticated version moves its time stamp on.
  UINT64 old_counter = NvarAuthCounter((NvarFlags(newest) & NVAR_FLAG_AUTH_WRITE) ? newest : HeadRecord);
  // An unauthenticated write, or one without AuthInfo, counts as having the same time stamp, so
  // only the data decides whether a record is needed.
  BOOLEAN same_counter = !auth || AuthInfo == NULL || AuthInfo->AuthCounter == old_counter;
  if (!append && same_counter && DataSize == old_size &&
      (DataSize == 0 || CompareMem(Data, old_data, DataSize) == 0)) {
    return EFI_SUCCESS;
  }
  if (append && DataSize == 0 && !auth) {
    return EFI_SUCCESS;  // nothing to add (an authenticated one still moves its time stamp)
  }

  UINT8 flags = NVAR_FLAG_VALID | NVAR_FLAG_DATA_ONLY;
  UINTN ext = 0;
  if (auth) {
    flags |= NVAR_FLAG_EXT_HEADER | NVAR_FLAG_AUTH_WRITE;
    ext = sizeof(NVAR_DATA_EXT_HEADER);
  }
  // An append copies the old data into the new record, so the newest version alone holds the whole
  // value. Adding 20 bytes to 100 without authentication gives a record of 10 + 100 + 20 = 130
  // bytes.
  UINTN kept = append ? old_size : 0;
  if (DataSize > NVAR_MAX_RECORD_SIZE || NVAR_HEADER_SIZE + kept + DataSize + ext > NVAR_MAX_RECORD_SIZE) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN size = NVAR_HEADER_SIZE + kept + DataSize + ext;
  // Reached by an unauthenticated write of empty data over a non-empty value. An authenticated one
  // passes, because its extended header makes the record longer than the bare header.
  if (size <= NVAR_HEADER_SIZE) {
    return EFI_INVALID_PARAMETER;  // a record of 10 bytes ends every walk
  }
  // Garbage collection must be able to rewrite the variable as one full record.
  NVAR_NAME name;
  UINTN stored_name = 0;
  if (!NvarName(HeadRecord, &name, &stored_name)) {
    return EFI_INVALID_PARAMETER;
  }
  // Uses the name's stored length, so the estimate keeps the head's encoding, and counts the
  // larger extended header with the digest, which a full record needs and this one omits.
  UINTN full = NVAR_HEADER_SIZE + ((head & NVAR_FLAG_GUID) ? sizeof(EFI_GUID) : 1) + stored_name +
               kept + DataSize + (auth ? sizeof(NVAR_AUTH_EXT_HEADER) : 0);
  if (full > NVAR_MAX_RECORD_SIZE || !FitsWithMargin(Store, size, FALSE)) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The link goes into the newest version's Next: it must still be erased and reach End.
  UINTN distance = (UINTN)(Store->End - newest);
  // A programmed Next already links to another version and cannot take a second link. A distance
  // of NVAR_NEXT_NONE or more is refused because it could not be told from "no link".
  if (!NvramIsErased(newest + kNextOffset, sizeof(NVAR_RECORD_HEADER::Next)) || distance >= NVAR_NEXT_NONE ||
      !NvramIsErased(Store->End, size)) {
    return EFI_OUT_OF_RESOURCES;
  }

  if (!Store->Ops->BeginWrite(Store->Ops, Store->Begin, Store->Size, size)) {
    Store->Ops->EndWrite(Store->Ops, Store->Begin, Store->Size);
    return EFI_DEVICE_ERROR;
  }
  UINT8 *r = Store->End;
  BuildHeader(r, (UINT16)size, flags);
  UINT8 *p = r + NVAR_HEADER_SIZE;
  if (kept != 0) {
    CopyMem(p, old_data, kept);
    p += kept;
  }
  if (DataSize != 0) {
    CopyMem(p, Data, DataSize);
    p += DataSize;
  }
  if (ext != 0) {
    // Flags are 0 and the digest is left out because NvramGetAuthInfo reads both from the head
    // record; only the counter is taken from the newest version.
    BuildExtHeader(p, 0, AuthInfo, FALSE);
  }
  const UINT32 commit = NVAR_SIGNATURE;
  // Low byte first: a distance of 0x012345 is stored as 45 23 01.
  const UINT8 link[3] = {(UINT8)distance, (UINT8)(distance >> 8), (UINT8)(distance >> 16)};
  // The link is written last. Until it is in place a walk from the head still ends at the old
  // version, so a failure at any earlier step leaves the previous value current.
  BOOLEAN ok = StoreWrite(Store, r, size, r) && StoreWrite(Store, r, sizeof(commit), &commit) &&
               StoreWrite(Store, (UINT8 *)newest + kNextOffset, sizeof(link), link);
  return FinishAppend(Store, ok, size);
}

// Clears the valid bit in the flags byte and writes nothing else. The record keeps its space, End
// does not move, and other versions in its chain are not touched.
EFI_STATUS MarkRecordDeleted(const UINT8 *Record, NVRAM_STORE *Store) {
  if (Store == NULL || Store->Ops == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (!RecordInStore(Record, Store)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 flags = (UINT8)(NvarFlags(Record) & ~NVAR_FLAG_VALID);
  BOOLEAN ok = Store->Ops->BeginWrite(Store->Ops, Store->Begin, Store->Size, 1) &&
               StoreWrite(Store, (UINT8 *)Record + offsetof(NVAR_RECORD_HEADER, Flags), 1, &flags);
  Store->Ops->EndWrite(Store->Ops, Store->Begin, Store->Size);
  return ok ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// Gathers what a rewrite must carry over: volatility from the store, key digest and access type
// from the head, counter from the newest version. Without authentication the counter and digest
// stay zero.
VOID NvramGetAuthInfo(const UINT8 *HeadRecord, const UINT8 *NewestRecord, const NVRAM_STORE *Store,
                      NVRAM_AUTH_INFO *AuthInfo) {
  ZeroMem(AuthInfo, sizeof(*AuthInfo));
  if (Store->Flags & STORE_NV) {
    AuthInfo->Attributes |= EFI_VARIABLE_NON_VOLATILE;
  }
  if (!(NvarFlags(HeadRecord) & NVAR_FLAG_AUTH_WRITE)) {
    return;
  }
  UINT8 ext = 0;
  NvarExtFlags(HeadRecord, &ext);
  AuthInfo->Attributes |= ext & (NVAR_EXT_FLAG_AUTH_COUNT | NVAR_EXT_FLAG_AUTH_TIME);
  // A null NewestRecord falls back to the head without following the chain, so a caller that wants
  // the latest counter has to pass the newest version.
  const UINT8 *newest = NewestRecord != NULL ? NewestRecord : HeadRecord;
  AuthInfo->AuthCounter = NvarAuthCounter((NvarFlags(newest) & NVAR_FLAG_AUTH_WRITE) ? newest : HeadRecord);
  const UINT8 *digest = NvarAuthKeyDigest(HeadRecord);
  if (digest != NULL) {
    CopyMem(AuthInfo->AuthKeyDigest, digest, NVAR_AUTH_DIGEST_SIZE);
  }
}

// Collapses a version chain into one full record: identity and attributes from the head, data from
// the newest version. Intermediate versions are left behind.
EFI_STATUS AppendRecordCopy(const UINT8 *HeadRecord, const NVRAM_STORE *From, NVRAM_STORE *To) {
  NVAR_NAME name;
  UINTN stored = 0;
  const EFI_GUID *guid = NvarGuid(HeadRecord, From);
  if (!IsLiveVariable(HeadRecord, From) || guid == NULL || !NvarName(HeadRecord, &name, &stored)) {
    return EFI_NOT_FOUND;
  }
  const UINT8 *newest = NewestVersion(HeadRecord, From);
  const UINT8 *data = NULL;
  UINTN size = 0;
  UINT32 attributes = 0;
  if (!NvarData(newest, From, &data, &size) || EFI_ERROR(NvarAttributes(HeadRecord, From, &attributes))) {
    return EFI_ABORTED;
  }
  NVRAM_AUTH_INFO auth;
  NvramGetAuthInfo(HeadRecord, newest, From, &auth);
  // The GUID is passed by value, so AppendFullRecord looks it up in To's own table; an index from
  // the source store would mean nothing there. A GUID stored in full stays so.
  return AppendFullRecord(&name, guid, attributes, size, data, To,
                          (NvarFlags(HeadRecord) & NVAR_FLAG_GUID) != 0, &auth, NULL, 0);
}

namespace {

// FNV-1a over the name's characters (whatever their encoding) and the GUID.
UINT32 NameHash(const NVAR_NAME *Name, const EFI_GUID *Guid) {
  UINT32 h = 2166136261u;
  for (UINTN i = 0; i < Name->Length; i++) {
    CHAR16 c = NvarNameChar(Name, i);
    // Both bytes are hashed even when the high one is zero, so a name stored in one byte per
    // character hashes the same as its two-byte form.
    h = (h ^ (UINT8)c) * 16777619u;
    h = (h ^ (UINT8)(c >> 8)) * 16777619u;
  }
  const UINT8 *g = (const UINT8 *)Guid;
  for (UINTN i = 0; i < sizeof(EFI_GUID); i++) {
    h = (h ^ g[i]) * 16777619u;
  }
  return h;
}

// The first live head record of To with that name and GUID: through the index when there
// is one (its probe chain keeps records of one name in store order), else by a walk.
const UINT8 *FindCopyTarget(const NVAR_NAME *Name, const EFI_GUID *Guid, const NVRAM_STORE *To,
                            const NVRAM_COPY_INDEX *Index) {
  if (Index == NULL || Index->Slots == NULL) {
    for (const UINT8 *r = FirstLiveVariable(To); r != NULL; r = NextLiveVariable(r, To)) {
      if (NvarMatchesName(r, Name, Guid, To)) {
        return r;
      }
    }
    return NULL;
  }
  // Has no other bound than an empty slot. IndexRecord fills at most half of the slots, so one is
  // always met.
  for (UINT32 at = NameHash(Name, Guid) & Index->Mask;; at = (at + 1) & Index->Mask) {
    UINT32 slot = Index->Slots[at];
    if (slot == 0) {
      return NULL;
    }
    // Slots hold the record's offset plus 1, which leaves 0 free to mean empty: a record at the
    // very start of the store is entered as 1.
    const UINT8 *r = To->Begin + (slot - 1);
    // Different names can share a probe chain, so the record itself is compared before it is
    // accepted.
    if (NvarMatchesName(r, Name, Guid, To)) {
      return r;
    }
  }
}

VOID IndexRecord(NVRAM_COPY_INDEX *Index, const UINT8 *Record, const NVRAM_STORE *To) {
  NVAR_NAME name;
  UINTN stored = 0;
  const EFI_GUID *guid = NvarGuid(Record, To);
  if (Index->Count >= Index->Capacity || guid == NULL || !NvarName(Record, &name, &stored)) {
    // The whole index is given up, not just this entry, since a record missing from it would look
    // absent and could be copied twice.
    Index->Slots = NULL;  // cannot index this one: the copy walks the store instead
    return;
  }
  UINT32 at = NameHash(&name, guid) & Index->Mask;
  // Linear probing places a later record behind earlier ones with the same hash, so lookups meet
  // the earliest first.
  while (Index->Slots[at] != 0) {
    at = (at + 1) & Index->Mask;
  }
  Index->Slots[at] = (UINT32)(Record - To->Begin) + 1;
  Index->Count++;
}

}  // namespace

// Builds the index in the caller's Buffer, which must be aligned for UINT32 and outlive the index.
// On FALSE, Slots is null and copies still work by walking the store. Records later added to To by
// other routes are not entered.
BOOLEAN CopyIndexInit(NVRAM_COPY_INDEX *Index, const NVRAM_STORE *To, UINTN MoreRecords, VOID *Buffer, UINTN Bytes) {
  SetMem(Index, sizeof(*Index), 0);
  UINTN live = 0;
  for (const UINT8 *r = FirstLiveVariable(To); r != NULL; r = NextLiveVariable(r, To)) {
    live++;
  }
  // Slots for twice the records the store can end with, a power of two.
  UINTN need = 2 * (live + MoreRecords);
  // With 20 live records and 10 to come, need is 60, so slots doubles from 16 to 64, Mask is 63
  // and Capacity 32. The table then takes 256 bytes of Buffer.
  UINTN slots = 16;
  while (slots < need && slots <= 0x40000000) {
    slots *= 2;
  }
  // Dividing Bytes avoids overflow in the size check, and the limit on To->Size keeps offset plus
  // 1 within 32 bits.
  if (Buffer == NULL || slots > Bytes / sizeof(UINT32) || To->Size > 0xFFFFFFFE) {
    return FALSE;
  }
  Index->Slots = (UINT32 *)Buffer;
  Index->Mask = (UINT32)(slots - 1);
  Index->Capacity = slots / 2;
  SetMem(Index->Slots, slots * sizeof(UINT32), 0);
  for (const UINT8 *r = FirstLiveVariable(To); r != NULL && Index->Slots != NULL; r = NextLiveVariable(r, To)) {
    IndexRecord(Index, r, To);
  }
  return Index->Slots != NULL;
}

// Copies a live variable unless To already holds readable, non-empty data under that name and
// GUID, which gives EFI_ALREADY_STARTED. An empty match does not block the copy.
EFI_STATUS CopyRecordVariableIndexed(const UINT8 *HeadRecord, const NVRAM_STORE *From, NVRAM_STORE *To,
                                     NVRAM_COPY_INDEX *Index) {
  NVAR_NAME name;
  UINTN stored = 0;
  const EFI_GUID *guid = NvarGuid(HeadRecord, From);
  if (!IsLiveVariable(HeadRecord, From) || guid == NULL || !NvarName(HeadRecord, &name, &stored)) {
    return EFI_NOT_FOUND;
  }
  const UINT8 *r = FindCopyTarget(&name, guid, To, Index);
  if (r != NULL) {
    const UINT8 *data = NULL;
    UINTN size = 0;
    if (NvarData(NewestVersion(r, To), To, &data, &size) && size != 0) {
      return EFI_ALREADY_STARTED;
    }
  }
  // End is saved first because a successful append puts the new record exactly there and then
  // moves End past it.
  UINT8 *at = To->End;
  EFI_STATUS status = AppendRecordCopy(HeadRecord, From, To);
  if (status == EFI_SUCCESS && Index != NULL && Index->Slots != NULL) {
    IndexRecord(Index, at, To);
  }
  return status;
}

EFI_STATUS CopyRecordVariable(const UINT8 *HeadRecord, const NVRAM_STORE *From, NVRAM_STORE *To) {
  return CopyRecordVariableIndexed(HeadRecord, From, To, NULL);
}

// Resolves the name to a head record in From and then copies without an index, so each call walks
// To; for many variables the indexed form avoids that.
EFI_STATUS CopyVariable(const CHAR16 *Name, const EFI_GUID *Guid, const NVRAM_STORE *From, NVRAM_STORE *To) {
  if (Name == NULL || Guid == NULL || From == NULL || To == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *head = FindInStore(Name, Guid, From, NULL);
  if (head == NULL) {
    return EFI_NOT_FOUND;
  }
  return CopyRecordVariable(head, From, To);
}

}  // namespace var_store
