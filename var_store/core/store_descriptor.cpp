// Store descriptors: set-up, the end scan, the tail check and memory stores.
// Outside input: the store image as read from flash. Records are reached only through the
// record checks (IsValidRecord and the walks over it), which keep each inside the image;
// the step over an interrupted record takes a size within the record limits that ends
// before the GUID table, and the GUID-slot scan stops at GuidSlotLimit or the record end.
#include "library/base_memory.h"
#include "var_store/nvram_engine.h"

namespace var_store {
namespace {

UINT8 *ImageEnd(const NVRAM_STORE *Store) { return Store->Begin + Store->Size; }

// Start of the GUID-table slot G (the first byte the record area may not reach).
const UINT8 *SlotStart(const NVRAM_STORE *Store, UINTN G) {
  UINTN table = sizeof(EFI_GUID) * (G + 1);
  return table > Store->Size ? Store->Begin : ImageEnd(Store) - table;
}

// Walks the valid records from From (one of them, or NULL): the last of them (Last when
// there are none), with the highest GUID-table index among their full records in Highest.
const UINT8 *WalkToLastRecord(const UINT8 *From, const NVRAM_STORE *Store, const UINT8 *Last, INTN *Highest) {
  for (const UINT8 *r = From; r != NULL; r = NextValidRecord(r, Store)) {
    Last = r;
    UINT8 flags = NvarFlags(r);
    if (!(flags & (NVAR_FLAG_DATA_ONLY | NVAR_FLAG_GUID)) && (INTN)r[NVAR_HEADER_SIZE] > *Highest) {
      *Highest = r[NVAR_HEADER_SIZE];
    }
  }
  return Last;
}

// Slots programmed for records that never committed stay in the table: the count goes on
// from G to the first erased slot (or one the records reach).
UINTN CountTableSlots(const NVRAM_STORE *Store, UINTN G, const UINT8 *End) {
  UINTN limit = GuidSlotLimit(Store);
  while (G < limit) {
    const UINT8 *slot = GuidSlot(Store, G);
    if (slot < End || NvramIsErased(slot, sizeof(EFI_GUID))) {
      break;
    }
    G++;
  }
  return G;
}

}  // namespace

VOID NvramContextInit(NVRAM_CONTEXT *Context, NVRAM_PLATFORM *Platform) {
  ZeroMem(Context, sizeof(*Context));
  Context->Platform = Platform;
  Context->UnknownNameStatus = EFI_INVALID_PARAMETER;
}

NVRAM_STORE *NvramAppendStore(NVRAM_CONTEXT *Context) {
  NVRAM_GLOBALS *g = &Context->Globals;
  if (g->StoreCount >= NVRAM_MAX_STORES) {
    return NULL;
  }
  Context->DefaultsKind[g->StoreCount] = NVRAM_DEFAULTS_NONE;
  NVRAM_STORE *s = &g->Stores[g->StoreCount++];
  ZeroMem(s, sizeof(*s));
  return s;
}

UINT32 NvramStoreIndex(const NVRAM_CONTEXT *Context, const NVRAM_STORE *Store) {
  const NVRAM_GLOBALS *g = &Context->Globals;
  for (UINT32 i = 0; i < g->StoreCount && i < NVRAM_MAX_STORES; i++) {
    if (&g->Stores[i] == Store) {
      return i;
    }
  }
  return NVRAM_MAX_STORES;
}

BOOLEAN NvramBootServicesRunning(const NVRAM_CONTEXT *Context) {
  return Context->Platform == NULL || Context->Platform->BootServicesRunning;
}

VOID NvramSetupStore(NVRAM_STORE *Store, UINT8 *Begin, UINTN Size, UINT32 HeaderSize, UINT8 Flags,
                     NVRAM_STORE_OPS *Ops) {
  ZeroMem(Store, sizeof(*Store));
  Store->Begin = Begin;
  Store->Size = Size;
  Store->HeaderSize = HeaderSize;
  Store->Flags = Flags;
  Store->Ops = Ops;
  InitStoreDescriptor(Store);
}

VOID InitStoreDescriptor(NVRAM_STORE *Store) {
  // A store smaller than one table entry has its table top at Begin (no entries fit).
  Store->GuidTop = Store->Size >= sizeof(EFI_GUID) ? ImageEnd(Store) - sizeof(EFI_GUID) : Store->Begin;
  Store->End = Store->Size != 0 ? ImageEnd(Store) - 1 : Store->Begin;
  Store->First = (UINT8 *)FirstRecordPosition(Store);
  Store->GuidCount = 0;
  Store->LastSize = 0;
  Store->LastFound = NULL;
  const UINT8 *live = LiveVariableFrom(Store->First, Store);
  if (live != NULL) {
    Store->First = (UINT8 *)live;
  } else if (ValidRecordFrom(Store->First, Store) == NULL) {
    Store->End = Store->First;
  }
}

VOID ScanStoreEnd(NVRAM_STORE *Store) {
  const UINT8 *first = FirstRecordPosition(Store);
  INTN highest = -1;
  const UINT8 *last = WalkToLastRecord(ValidRecordFrom(first, Store), Store, NULL, &highest);
  UINTN g = 0;
  if (last != NULL) {
    g = highest < 0 ? 1 : (UINTN)highest + 1;
  }
  UINTN last_size = last != NULL ? NvarSize(last) : 0;
  UINT8 *end = last != NULL ? (UINT8 *)last + last_size : (UINT8 *)first;

  // A record whose write stopped after its Size was programmed is stepped over once.
  if (end + NVAR_HEADER_SIZE <= ImageEnd(Store)) {
    UINT16 size = NvarSize(end);
    if (size >= NVAR_MIN_RECORD_SIZE && size <= NVAR_MAX_RECORD_SIZE &&
        end + size <= SlotStart(Store, g)) {
      end += size;
      // LastSize still reaches back to the last valid record, when there is one.
      last_size = (last != NULL && last_size + size <= 0xFFFF) ? last_size + size : 0;
    }
  }
  Store->End = end;
  Store->LastSize = (UINT16)last_size;
  Store->GuidCount = (UINT16)CountTableSlots(Store, g, end);
}

BOOLEAN ExtendStoreEnd(NVRAM_STORE *Store) {
  const UINT8 *first = FirstRecordPosition(Store);
  if (Store->Size == 0 || Store->LastSize == 0 || Store->End > ImageEnd(Store) || Store->End < first ||
      (UINTN)(Store->End - first) < Store->LastSize) {
    return FALSE;  // no last record to go on from
  }
  const UINT8 *last = Store->End - Store->LastSize;
  const UINT16 old_last_size = Store->LastSize;
  const UINTN old_count = Store->GuidCount;
  const UINT8 *old_first = Store->First;
  Store->End = ImageEnd(Store) - 1;  // the bound a full scan walks with
  if (!IsValidRecord(last, Store) || NvarSize(last) > old_last_size) {
    return FALSE;
  }
  INTN highest = -1;
  last = WalkToLastRecord(NextValidRecord(last, Store), Store, last, &highest);
  // The records' own table count lies between what the new records need and the old count.
  UINTN low = highest < 0 ? 1 : (UINTN)highest + 1;
  UINTN high = low > old_count ? low : old_count;
  UINTN last_size = NvarSize(last);
  UINT8 *end = (UINT8 *)last + last_size;
  if (end + NVAR_HEADER_SIZE <= ImageEnd(Store)) {
    UINT16 size = NvarSize(end);
    BOOLEAN sized = size >= NVAR_MIN_RECORD_SIZE && size <= NVAR_MAX_RECORD_SIZE;
    BOOLEAN steps_low = sized && end + size <= SlotStart(Store, low);
    BOOLEAN steps_high = sized && end + size <= SlotStart(Store, high);
    if (steps_low != steps_high) {
      return FALSE;  // the step depends on the old records' count: only a full scan knows it
    }
    if (steps_low) {
      end += size;
      last_size = last_size + size <= 0xFFFF ? last_size + size : 0;
    }
  }
  // The slots the old count took in must still be taken and clear of the records: then
  // counting from either bound gives the same.
  UINTN g = CountTableSlots(Store, low, end);
  if (g < old_count) {
    return FALSE;
  }
  // Records before the old first live one never come alive again.
  const UINT8 *from = old_first >= first && old_first < end ? old_first : first;
  const UINT8 *live = LiveVariableFrom(from, Store);
  Store->First = (UINT8 *)(live != NULL ? live : first);
  Store->End = end;
  Store->LastSize = (UINT16)last_size;
  Store->GuidCount = (UINT16)g;
  Store->LastFound = NULL;
  return TRUE;
}

BOOLEAN StoreTailIsClean(const NVRAM_STORE *Store) {
  const UINT8 *first = FirstRecordPosition(Store);
  if (Store->End < first || Store->End > ImageEnd(Store)) {
    return FALSE;
  }
  if (Store->LastSize != 0) {
    const UINT8 *last = Store->End - Store->LastSize;
    if (last < first || !IsValidRecord(last, Store)) {
      return FALSE;
    }
  }
  const UINT8 *bound = SlotStart(Store, Store->GuidCount);
  if (Store->GuidCount >= GuidSlotLimit(Store)) {
    bound = ImageEnd(Store) - sizeof(EFI_GUID) * Store->GuidCount;
  }
  if (Store->End > bound) {
    return FALSE;
  }
  UINTN avail = (UINTN)(bound - Store->End);
  if (!NvramIsErased(Store->End, avail < NVAR_HEADER_SIZE ? avail : NVAR_HEADER_SIZE)) {
    return FALSE;
  }
  if (Store->GuidCount < GuidSlotLimit(Store) &&
      !NvramIsErased(GuidSlot(Store, Store->GuidCount), sizeof(EFI_GUID))) {
    return FALSE;
  }
  return TRUE;
}

EFI_STATUS CreateMemoryStore(NVRAM_CONTEXT *Context, NVRAM_STORE *Store, UINTN Size,
                             UINT32 HeaderSize, UINT8 Flags) {
  UINT8 *buffer = ScratchTake(Context, Size);
  if (buffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  SetMem(buffer, Size, 0xFF);
  NvramSetupStore(Store, buffer, Size, HeaderSize, Flags, &gNvramMemoryStoreOps);
  return EFI_SUCCESS;
}

VOID ReleaseMemoryStore(NVRAM_CONTEXT *Context, NVRAM_STORE *Store) {
  ScratchRelease(Context, Store->Begin);
  Store->Begin = NULL;
  Store->Size = 0;
}

}  // namespace var_store
