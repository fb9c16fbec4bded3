// The store engine: descriptors, lookups across the store list, enumeration, appends,
// deletes, copies, QueryVariableInfo, the name cache and the scratch pool.
#pragma once

#include "var_store/nvram_record.h"
#include "var_store/nvram_store.h"

namespace var_store {

// --- context and store list ------------------------------------------------------------
// Clears the context; UnknownNameStatus starts as EFI_INVALID_PARAMETER.
VOID NvramContextInit(NVRAM_CONTEXT *Context, NVRAM_PLATFORM *Platform);
// The next free descriptor of the list (zeroed), or NULL when all 10 are used.
NVRAM_STORE *NvramAppendStore(NVRAM_CONTEXT *Context);
// Index of a descriptor in the list, or NVRAM_MAX_STORES when it is not one of them.
UINT32 NvramStoreIndex(const NVRAM_CONTEXT *Context, const NVRAM_STORE *Store);
BOOLEAN NvramBootServicesRunning(const NVRAM_CONTEXT *Context);

// --- descriptors -------------------------------------------------------------------------
// Points Store at an image and initialises it (InitStoreDescriptor).
VOID NvramSetupStore(NVRAM_STORE *Store, UINT8 *Begin, UINTN Size, UINT32 HeaderSize, UINT8 Flags,
                     NVRAM_STORE_OPS *Ops);
// GuidTop, End = Begin + S - 1, First at the first live variable, GuidCount 0, LastFound
// and LastSize cleared; End = first position when the store holds no valid record.
VOID InitStoreDescriptor(NVRAM_STORE *Store);
// Walks every valid record: GuidCount, LastSize, End after the last record (stepping once
// over a record whose write stopped after its Size), and GuidCount past table slots that
// were written for a record that never committed.
VOID ScanStoreEnd(NVRAM_STORE *Store);
// ScanStoreEnd for a store another writer changed by appending records and clearing state
// bits only (no record moved): goes on from the last valid record, so the cost follows the
// change, and leaves the descriptor as a full InitStoreDescriptor and ScanStoreEnd would.
// FALSE when the tail no longer fits the descriptor; the store must then be scanned afresh.
BOOLEAN ExtendStoreEnd(NVRAM_STORE *Store);
// TRUE when an append may start at End: the last record is valid, the header bytes at End
// and the whole next GUID-table slot are erased.
BOOLEAN StoreTailIsClean(const NVRAM_STORE *Store);
// A memory store in a scratch buffer, erased, with the memory operations:
//   EFI_SUCCESS; EFI_OUT_OF_RESOURCES when no buffer is free or Size exceeds one.
EFI_STATUS CreateMemoryStore(NVRAM_CONTEXT *Context, NVRAM_STORE *Store, UINTN Size,
                             UINT32 HeaderSize, UINT8 Flags);
VOID ReleaseMemoryStore(NVRAM_CONTEXT *Context, NVRAM_STORE *Store);

// --- lookups -----------------------------------------------------------------------------
// Head record of a live variable of the store, or NULL; *StoredNameSize (optional) gets
// the size of its stored name.
const UINT8 *FindInStore(const CHAR16 *Name, const EFI_GUID *Guid, const NVRAM_STORE *Store,
                         UINTN *StoredNameSize);
// Reads a variable of one store:
//   EFI_SUCCESS; EFI_INVALID_PARAMETER  Name, Guid or DataSize NULL, or Data NULL while
//   *DataSize is not 0; EFI_NOT_FOUND; EFI_ABORTED  its newest version has no readable data;
//   EFI_BUFFER_TOO_SMALL  *DataSize set to the size needed (attributes are set too).
EFI_STATUS GetFromStore(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                        VOID *Data, const NVRAM_STORE *Store, const UINT8 **Record);
// The value of a variable already found in Store (its head record and newest version), with
// the statuses of GetFromStore but no search.
EFI_STATUS ReadVariableValue(const UINT8 *Head, const UINT8 *Newest, const NVRAM_STORE *Store, UINT32 *Attributes,
                             UINTN *DataSize, VOID *Data);

struct NVRAM_FIND_RESULT {
  const UINT8 *Record;  // first occurrence in list order
  const UINT8 *Newest;
  NVRAM_STORE *Store;
  UINTN NameSize;  // bytes of the stored name, terminator included
  const UINT8 *WritableRecord;  // first occurrence in a store without STORE_DEFAULTS
  const UINT8 *WritableNewest;
  NVRAM_STORE *WritableStore;
};
// Looks a variable up over the list (name cache first): EFI_SUCCESS, EFI_NOT_FOUND, or
// EFI_INVALID_PARAMETER for a NULL argument.
EFI_STATUS FindVariable(NVRAM_CONTEXT *Context, const CHAR16 *Name, const EFI_GUID *Guid,
                        NVRAM_FIND_RESULT *Result);
// The variable service GetVariable over the list:
//   EFI_SUCCESS; EFI_INVALID_PARAMETER  a NULL Name, Guid or DataSize, or NULL Data with a
//   non-zero size; EFI_NOT_FOUND  absent, or without runtime access after ExitBootServices;
//   EFI_BUFFER_TOO_SMALL  *DataSize (and *Attributes) set; EFI_ABORTED as GetFromStore.
EFI_STATUS GetVariable(NVRAM_CONTEXT *Context, const CHAR16 *Name, const EFI_GUID *Guid,
                       UINT32 *Attributes, UINTN *DataSize, VOID *Data);
// The variable service GetNextVariableName over the list:
//   EFI_SUCCESS; EFI_NOT_FOUND  the list is exhausted; EFI_BUFFER_TOO_SMALL  *NameSize set;
//   EFI_INVALID_PARAMETER  a NULL argument or a name that does not end within *NameSize;
//   Context->UnknownNameStatus  the given name is not a (visible) variable.
EFI_STATUS GetNextVariableName(NVRAM_CONTEXT *Context, UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid);
// QueryVariableInfo answered from a compacted copy of the NV or volatile store:
//   EFI_SUCCESS; EFI_INVALID_PARAMETER  bad attributes or a NULL output; EFI_UNSUPPORTED
//   count-based authentication (0x10); EFI_NOT_READY  the store does not exist;
//   EFI_OUT_OF_RESOURCES  no scratch buffer; the copy's error otherwise.
EFI_STATUS QueryVariableInfo(NVRAM_CONTEXT *Context, UINT32 Attributes, UINT64 *MaximumStorageSize,
                             UINT64 *RemainingStorageSize, UINT64 *MaximumVariableSize);

// --- writes ------------------------------------------------------------------------------
// Appends a full record at End (the prefix, when given, before the data):
//   EFI_SUCCESS; EFI_UNSUPPORTED  the store has no operations; EFI_INVALID_PARAMETER  a NULL
//   name/GUID or data, or an empty name; EFI_OUT_OF_RESOURCES  the record (with a new
//   GUID-table entry) exceeds 0xFFFE bytes, does not fit
//   with the 26-byte margin, or the space at End is not erased; EFI_DEVICE_ERROR  a write
//   failed (End is repaired).
EFI_STATUS WriteVariableRecord(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                               const VOID *Data, NVRAM_STORE *Store, const UINT8 *PreviousRecord,
                               const NVRAM_AUTH_INFO *AuthInfo, const VOID *PrefixData,
                               UINTN PrefixSize);
// Appends a data-only version of HeadRecord's variable and links NewestRecord to it:
//   EFI_SUCCESS (also when equal data makes the write unnecessary); EFI_UNSUPPORTED  no
//   operations; EFI_INVALID_PARAMETER  the attributes disagree with the head, or an empty
//   value without APPEND (an empty APPEND changes nothing: EFI_SUCCESS);
//   EFI_ABORTED  the newest version has no readable data; EFI_OUT_OF_RESOURCES  too big,
//   no room, space not erased, or the newest version's Next field already programmed;
//   EFI_DEVICE_ERROR  a write failed (End is repaired).
EFI_STATUS WriteDataOnlyRecord(const UINT8 *HeadRecord, NVRAM_STORE *Store, UINT32 Attributes,
                               UINTN DataSize, const VOID *Data, const UINT8 *NewestRecord,
                               const NVRAM_AUTH_INFO *AuthInfo);
// Clears NVAR_FLAG_VALID of a record: EFI_SUCCESS, EFI_UNSUPPORTED without operations,
// EFI_INVALID_PARAMETER for a record outside the store, EFI_DEVICE_ERROR.
EFI_STATUS MarkRecordDeleted(const UINT8 *Record, NVRAM_STORE *Store);
// Copies a variable's newest value, attributes and authentication info into To as one full
// record: EFI_SUCCESS; EFI_NOT_FOUND; EFI_ALREADY_STARTED  To already has it with data;
// the append's errors.
EFI_STATUS CopyVariable(const CHAR16 *Name, const EFI_GUID *Guid, const NVRAM_STORE *From, NVRAM_STORE *To);
// The same for a head record already located in From.
EFI_STATUS CopyRecordVariable(const UINT8 *HeadRecord, const NVRAM_STORE *From, NVRAM_STORE *To);
// An index of a target store's live variables by name and GUID, so that copying n
// variables into it costs n lookups, not n walks of the target. The slots (32-bit record
// offsets) live in a caller's buffer.
struct NVRAM_COPY_INDEX {
  UINT32 *Slots;  // NULL: no index (lookups walk the store)
  UINT32 Mask;
  UINTN Count;
  UINTN Capacity;
};
// Indexes To's live variables with room for MoreRecords further ones in Bytes of Buffer:
// TRUE; FALSE when the buffer is too small (then Index->Slots is NULL).
BOOLEAN CopyIndexInit(NVRAM_COPY_INDEX *Index, const NVRAM_STORE *To, UINTN MoreRecords, VOID *Buffer, UINTN Bytes);
// CopyRecordVariable through Index (NULL, or one without slots: a walk), which learns the
// record the copy appends.
EFI_STATUS CopyRecordVariableIndexed(const UINT8 *HeadRecord, const NVRAM_STORE *From, NVRAM_STORE *To,
                                     NVRAM_COPY_INDEX *Index);
// The same without looking for the variable in To first (To is being built from nothing,
// so the copy of a whole store stays linear): EFI_NOT_FOUND, EFI_ABORTED or the append's.
// TRUE when every character of the name fits in a byte (the record keeps it as ASCII).
BOOLEAN NvarNameIsAscii(const NVAR_NAME *Name);
// Bytes of a full record before its data: header, GUID (index or in full), name, and the
// authentication extension header when the attributes ask for one.
UINTN FullRecordFixedSize(const NVAR_NAME *Name, UINT32 Attributes, BOOLEAN GuidInFull);
EFI_STATUS AppendRecordCopy(const UINT8 *HeadRecord, const NVRAM_STORE *From, NVRAM_STORE *To);
// Authentication info of a variable: its store kind and ExtFlags, the newest version's
// AuthCounter and the head's AuthKeyDigest.
VOID NvramGetAuthInfo(const UINT8 *HeadRecord, const UINT8 *NewestRecord, const NVRAM_STORE *Store,
                      NVRAM_AUTH_INFO *AuthInfo);

// --- store operations ------------------------------------------------------------------
extern NVRAM_STORE_OPS gNvramMemoryStoreOps;
// FALSE for a flash store with a single bank, whose commit erases the only copy of every
// variable before writing the new image; TRUE for memory stores and two-bank stores.
BOOLEAN StoreCommitKeepsOldCopy(const NVRAM_STORE *Store);
// Sets up a flash-backed store object over a flash service; the roles of the banks are
// settled by its Open operation.
VOID InitFlashStore(NVRAM_FLASH_STORE *Object, NVRAM_FLASH_PROTOCOL *Flash, UINT64 MainAddress,
                    UINT64 BackupAddress, NVRAM_PLATFORM *Platform);

// --- name cache --------------------------------------------------------------------------
// Allocates a node pool of PoolSize bytes and enables the cache: EFI_SUCCESS or
// EFI_OUT_OF_RESOURCES (the cache stays off; lookups search the stores).
EFI_STATUS CacheCreate(NVRAM_CONTEXT *Context, UINTN PoolSize);
// As CacheCreate, with a pool that grows (by page allocations) whenever the stores hold
// more variables than it has nodes for.
EFI_STATUS CacheCreateGrowing(NVRAM_CONTEXT *Context, UINTN InitialPoolSize);
VOID CacheDestroy(NVRAM_CONTEXT *Context);
// Switched off at ExitBootServices.
VOID CacheDisable(NVRAM_CONTEXT *Context);
// EFI_SUCCESS (a hit: head, newest version and store index), EFI_NOT_FOUND (an
// authoritative miss) or EFI_NOT_READY (the stores must be searched).
EFI_STATUS CacheFind(NVRAM_CONTEXT *Context, const CHAR16 *Name, const EFI_GUID *Guid,
                     const UINT8 **Record, const UINT8 **Newest, UINT32 *StoreIndex);
VOID CacheAdd(NVRAM_CONTEXT *Context, const UINT8 *Record, UINT32 StoreIndex);
VOID CacheUpdate(NVRAM_CONTEXT *Context, const UINT8 *Record, UINT32 StoreIndex);
VOID CacheForget(NVRAM_CONTEXT *Context, const UINT8 *Record, UINT32 StoreIndex);
VOID CacheRebuild(NVRAM_CONTEXT *Context);
// Brings the cache up to date after records were appended to store StoreIndex from From
// (its end before the appends) and state bits changed, nothing moved: each new live head
// takes the place a rebuild would give it. Falls back to CacheRebuild when a head's node
// is stale (its variable was deleted), since only a rebuild knows what shows then.
VOID CacheNoteAppended(NVRAM_CONTEXT *Context, UINT32 StoreIndex, const UINT8 *From);

// --- scratch pool ----------------------------------------------------------------------
// Three buffers of BufferSize bytes (at least 0x23000): EFI_SUCCESS or EFI_OUT_OF_RESOURCES.
EFI_STATUS ScratchPoolCreate(NVRAM_CONTEXT *Context, UINTN BufferSize);
VOID ScratchPoolDestroy(NVRAM_CONTEXT *Context);
// A free buffer of at least Size bytes, or NULL.
UINT8 *ScratchTake(NVRAM_CONTEXT *Context, UINTN Size);
VOID ScratchRelease(NVRAM_CONTEXT *Context, const VOID *Buffer);

// A scratch buffer held for one scope (Get() is NULL when none was free).
class SCRATCH_GUARD {
 public:
  SCRATCH_GUARD(NVRAM_CONTEXT *Context, UINTN Size) : mContext(Context), mBuffer(ScratchTake(Context, Size)) {}
  SCRATCH_GUARD(const SCRATCH_GUARD &) = delete;
  SCRATCH_GUARD &operator=(const SCRATCH_GUARD &) = delete;
  ~SCRATCH_GUARD() {
    if (mBuffer != NULL) {
      ScratchRelease(mContext, mBuffer);
    }
  }
  UINT8 *Get() const { return mBuffer; }

 private:
  NVRAM_CONTEXT *mContext;
  UINT8 *mBuffer;
};

}  // namespace var_store
