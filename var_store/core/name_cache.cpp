// Name cache: buckets by first character, nodes from a fixed pool, a free list.
#include "library/base_memory.h"
#include "var_store/nvram_engine.h"

namespace var_store {
namespace {

UINTN BucketOf(CHAR16 c) {
  if (c >= u'A' && c <= u'Z') {
    return (UINTN)(c - u'A');
  }
  if (c >= u'a' && c <= u'z') {
    return (UINTN)(c - u'a');
  }
  return NVRAM_CACHE_BUCKETS - 1;
}

VOID ListAppend(NVRAM_NAME_LIST *List, NVRAM_NAME_NODE *Node) {
  Node->Next = NULL;
  Node->Previous = List->Last;
  if (List->Last != NULL) {
    List->Last->Next = Node;
  } else {
    List->First = Node;
  }
  List->Last = Node;
}

VOID ListRemove(NVRAM_NAME_LIST *List, NVRAM_NAME_NODE *Node) {
  if (Node->Previous != NULL) {
    Node->Previous->Next = Node->Next;
  } else {
    List->First = Node->Next;
  }
  if (Node->Next != NULL) {
    Node->Next->Previous = Node->Previous;
  } else {
    List->Last = Node->Previous;
  }
  Node->Next = Node->Previous = NULL;
}

NVRAM_NAME_NODE *AllocateNode(NVRAM_NAME_CACHE *Cache) {
  if (Cache->PoolUsed + sizeof(NVRAM_NAME_NODE) <= Cache->PoolSize) {
    NVRAM_NAME_NODE *n = (NVRAM_NAME_NODE *)(Cache->Pool + Cache->PoolUsed);
    Cache->PoolUsed += sizeof(NVRAM_NAME_NODE);
    return n;
  }
  NVRAM_NAME_NODE *n = Cache->FreeList.Last;  // the last freed node first
  if (n != NULL) {
    ListRemove(&Cache->FreeList, n);
    Cache->FreeList.Count--;
  }
  return n;
}

NVRAM_STORE *StoreAt(NVRAM_CONTEXT *Context, UINT32 Index) {
  NVRAM_GLOBALS *g = &Context->Globals;
  return Index < g->StoreCount && Index < NVRAM_MAX_STORES ? &g->Stores[Index] : NULL;
}

BOOLEAN NodeIsLive(NVRAM_CONTEXT *Context, const NVRAM_NAME_NODE *Node) {
  NVRAM_STORE *s = StoreAt(Context, Node->StoreIndex);
  return s != NULL && IsLiveVariable(Node->Record, s);
}

VOID FillNode(NVRAM_NAME_NODE *Node, const NVAR_NAME *Name, const UINT8 *Record, UINT32 StoreIndex) {
  Node->Record = (UINT8 *)Record;
  Node->Newest = NULL;
  Node->StoreIndex = StoreIndex;
  ZeroMem(Node->Name, sizeof(Node->Name));
  for (UINTN k = 0; k < NVRAM_CACHE_NAME_CHARS && 1 + k < Name->Length; k++) {
    Node->Name[k] = NvarNameChar(Name, 1 + k);
  }
}

// Characters 2..8 of the request against the node's, stopping at either terminator.
BOOLEAN NodeMatchesRequest(const NVRAM_NAME_NODE *Node, const CHAR16 *Name) {
  BOOLEAN ended = Name[0] == 0;
  for (UINTN k = 0; k < NVRAM_CACHE_NAME_CHARS; k++) {
    CHAR16 c = ended ? 0 : Name[1 + k];
    if (c == 0) {
      ended = TRUE;
    }
    if (Node->Name[k] != c) {
      return FALSE;
    }
    if (c == 0) {
      return TRUE;
    }
  }
  return TRUE;
}

// The node holding the same variable as Record, or NULL.
NVRAM_NAME_NODE *NodeOfVariable(NVRAM_CONTEXT *Context, UINTN Bucket, const UINT8 *Record, const NVRAM_STORE *Store) {
  for (NVRAM_NAME_NODE *n = Context->Cache.Buckets[Bucket].First; n != NULL; n = n->Next) {
    NVRAM_STORE *s = StoreAt(Context, n->StoreIndex);
    if (s != NULL && RecordInStore(n->Record, s) && IsValidRecord(n->Record, s) &&
        NvarSameVariable(n->Record, s, Record, Store)) {
      return n;
    }
  }
  return NULL;
}

VOID UpdateNode(NVRAM_CONTEXT *Context, const UINT8 *Record, UINT32 StoreIndex, BOOLEAN KeepSameStore) {
  NVRAM_STORE *store = StoreAt(Context, StoreIndex);
  NVAR_NAME name;
  UINTN stored = 0;
  if (!Context->Cache.Enabled || store == NULL || Record == NULL || !NvarName(Record, &name, &stored)) {
    return;
  }
  UINTN bucket = BucketOf(name.Length != 0 ? NvarNameChar(&name, 0) : 0);
  NVRAM_NAME_NODE *n = NodeOfVariable(Context, bucket, Record, store);
  if (n == NULL) {
    CacheAdd(Context, Record, StoreIndex);
    return;
  }
  if (KeepSameStore && n->StoreIndex == StoreIndex) {
    return;  // an earlier head of the same store wins, as in the store walk
  }
  FillNode(n, &name, Record, StoreIndex);
}

// Replaces the pool by one of at least Size bytes; the nodes must be rebuilt afterwards.
BOOLEAN ResizePool(NVRAM_CONTEXT *Context, UINTN Size) {
  NVRAM_NAME_CACHE *c = &Context->Cache;
  NVRAM_PLATFORM *p = Context->Platform;
  if (p == NULL || p->AllocatePages == NULL || p->FreePages == NULL) {
    return FALSE;
  }
  UINTN pages = EFI_SIZE_TO_PAGES(Size);
  UINT8 *pool = (UINT8 *)p->AllocatePages(p, pages);
  if (pool == NULL) {
    return FALSE;
  }
  p->FreePages(p, c->Pool, EFI_SIZE_TO_PAGES(c->PoolSize));
  c->Pool = pool;
  c->PoolSize = pages * EFI_PAGE_SIZE;
  c->PoolUsed = 0;
  return TRUE;
}

UINTN LiveHeadCount(NVRAM_CONTEXT *Context) {
  NVRAM_GLOBALS *g = &Context->Globals;
  UINTN n = 0;
  for (UINT32 i = 0; i < g->StoreCount && i < NVRAM_MAX_STORES; i++) {
    for (const UINT8 *r = FirstLiveVariable(&g->Stores[i]); r != NULL; r = NextLiveVariable(r, &g->Stores[i])) {
      n++;
    }
  }
  return n;
}

}  // namespace

EFI_STATUS CacheCreateGrowing(NVRAM_CONTEXT *Context, UINTN InitialPoolSize) {
  EFI_STATUS status = CacheCreate(Context, InitialPoolSize);
  Context->Cache.Grows = !EFI_ERROR(status);
  return status;
}

EFI_STATUS CacheCreate(NVRAM_CONTEXT *Context, UINTN PoolSize) {
  NVRAM_NAME_CACHE *c = &Context->Cache;
  ZeroMem(c, sizeof(*c));
  NVRAM_PLATFORM *p = Context->Platform;
  if (p == NULL || p->AllocatePages == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  c->Pool = (UINT8 *)p->AllocatePages(p, EFI_SIZE_TO_PAGES(PoolSize));
  if (c->Pool == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  c->PoolSize = PoolSize;
  c->Enabled = TRUE;
  return EFI_SUCCESS;
}

VOID CacheDestroy(NVRAM_CONTEXT *Context) {
  NVRAM_NAME_CACHE *c = &Context->Cache;
  NVRAM_PLATFORM *p = Context->Platform;
  if (c->Pool != NULL && p != NULL && p->FreePages != NULL) {
    p->FreePages(p, c->Pool, EFI_SIZE_TO_PAGES(c->PoolSize));
  }
  ZeroMem(c, sizeof(*c));
}

VOID CacheDisable(NVRAM_CONTEXT *Context) { Context->Cache.Enabled = FALSE; }

EFI_STATUS CacheFind(NVRAM_CONTEXT *Context, const CHAR16 *Name, const EFI_GUID *Guid,
                     const UINT8 **Record, const UINT8 **Newest, UINT32 *StoreIndex) {
  NVRAM_NAME_CACHE *c = &Context->Cache;
  if (!c->Enabled || Name == NULL || Guid == NULL) {
    return EFI_NOT_READY;
  }
  NVRAM_NAME_LIST *bucket = &c->Buckets[BucketOf(Name[0])];
  BOOLEAN stale = FALSE;
  UINTN walked = 0;
  for (NVRAM_NAME_NODE *n = bucket->First; n != NULL; n = n->Next) {
    walked++;
    if (!NodeMatchesRequest(n, Name)) {
      continue;
    }
    if (!NodeIsLive(Context, n)) {
      stale = TRUE;
      continue;
    }
    NVRAM_STORE *s = StoreAt(Context, n->StoreIndex);
    if (!NvarMatches(n->Record, Name, Guid, s, NULL)) {
      continue;
    }
    const UINT8 *from = n->Newest;
    if (from == NULL || !IsValidRecord(from, s) || from < n->Record) {
      from = n->Record;
    }
    n->Newest = (UINT8 *)NewestVersion(from, s);
    *Record = n->Record;
    *Newest = n->Newest;
    *StoreIndex = n->StoreIndex;
    return EFI_SUCCESS;
  }
  return (!stale && bucket->Count == walked) ? EFI_NOT_FOUND : EFI_NOT_READY;
}

VOID CacheAdd(NVRAM_CONTEXT *Context, const UINT8 *Record, UINT32 StoreIndex) {
  NVRAM_NAME_CACHE *c = &Context->Cache;
  NVAR_NAME name;
  UINTN stored = 0;
  if (!c->Enabled || Record == NULL || !NvarName(Record, &name, &stored)) {
    return;
  }
  NVRAM_NAME_LIST *bucket = &c->Buckets[BucketOf(name.Length != 0 ? NvarNameChar(&name, 0) : 0)];
  NVRAM_NAME_NODE *n = AllocateNode(c);
  if (n == NULL && c->Grows && !c->Rebuilding && ResizePool(Context, 2 * c->PoolSize)) {
    CacheRebuild(Context);  // the record is in its store already: the rebuild holds it
    return;
  }
  bucket->Count++;
  if (n == NULL) {
    return;  // the bucket's misses are no longer authoritative
  }
  FillNode(n, &name, Record, StoreIndex);
  ListAppend(bucket, n);
}

VOID CacheUpdate(NVRAM_CONTEXT *Context, const UINT8 *Record, UINT32 StoreIndex) {
  UpdateNode(Context, Record, StoreIndex, FALSE);
}

VOID CacheForget(NVRAM_CONTEXT *Context, const UINT8 *Record, UINT32 StoreIndex) {
  NVRAM_NAME_CACHE *c = &Context->Cache;
  NVRAM_STORE *store = StoreAt(Context, StoreIndex);
  NVAR_NAME name;
  UINTN stored = 0;
  if (!c->Enabled || store == NULL || Record == NULL || !NvarName(Record, &name, &stored)) {
    return;
  }
  NVRAM_NAME_LIST *bucket = &c->Buckets[BucketOf(name.Length != 0 ? NvarNameChar(&name, 0) : 0)];
  NVRAM_NAME_NODE *n = bucket->First;
  while (n != NULL && !(n->Record == Record && n->StoreIndex == StoreIndex)) {
    n = n->Next;
  }
  if (n == NULL) {
    return;
  }
  const EFI_GUID *guid = NvarGuid(Record, store);
  if ((store->Flags & STORE_NV) && guid != NULL) {
    NVRAM_GLOBALS *g = &Context->Globals;
    for (UINT32 i = 0; i < g->StoreCount && i < NVRAM_MAX_STORES; i++) {
      NVRAM_STORE *s = &g->Stores[i];
      if (i == StoreIndex || (s->Flags & (STORE_NV | STORE_DEFAULTS)) != (STORE_NV | STORE_DEFAULTS)) {
        continue;
      }
      for (const UINT8 *r = FirstLiveVariable(s); r != NULL; r = NextLiveVariable(r, s)) {
        if (NvarMatchesName(r, &name, guid, s)) {
          FillNode(n, &name, r, i);  // the default shows again
          return;
        }
      }
    }
  }
  ListRemove(bucket, n);
  bucket->Count--;
  ListAppend(&c->FreeList, n);
  c->FreeList.Count++;
}

VOID CacheNoteAppended(NVRAM_CONTEXT *Context, UINT32 StoreIndex, const UINT8 *From) {
  NVRAM_NAME_CACHE *c = &Context->Cache;
  NVRAM_STORE *store = StoreAt(Context, StoreIndex);
  if (!c->Enabled || store == NULL) {
    return;
  }
  for (const UINT8 *r = ValidRecordFrom(From, store); r != NULL; r = NextValidRecord(r, store)) {
    NVAR_NAME name;
    UINTN stored = 0;
    if (!IsLiveVariable(r, store) || !NvarName(r, &name, &stored)) {
      continue;
    }
    UINTN bucket = BucketOf(name.Length != 0 ? NvarNameChar(&name, 0) : 0);
    NVRAM_NAME_NODE *n = NodeOfVariable(Context, bucket, r, store);
    if (n == NULL) {
      UINT32 rebuilds = Context->CacheRebuilds;
      CacheAdd(Context, r, StoreIndex);
      if (Context->CacheRebuilds != rebuilds) {
        return;  // the pool grew and the rebuild took every record in
      }
      continue;
    }
    if (!NodeIsLive(Context, n)) {
      CacheRebuild(Context);
      return;
    }
    // A live head of a store earlier in the list, or earlier in the same store, still wins.
    if (n->StoreIndex < StoreIndex || (n->StoreIndex == StoreIndex && n->Record < r)) {
      continue;
    }
    FillNode(n, &name, r, StoreIndex);
  }
}

VOID CacheRebuild(NVRAM_CONTEXT *Context) {
  NVRAM_NAME_CACHE *c = &Context->Cache;
  Context->CacheRebuilds++;
  if (!c->Enabled) {
    return;
  }
  if (c->Grows) {
    // Room for every head plus a quarter, so a run of new variables does not rebuild at once.
    UINTN heads = LiveHeadCount(Context);
    UINTN needed = (heads + heads / 4 + 1) * sizeof(NVRAM_NAME_NODE);
    if (needed > c->PoolSize) {
      ResizePool(Context, needed);
    }
  }
  ZeroMem(c->Buckets, sizeof(c->Buckets));
  ZeroMem(&c->FreeList, sizeof(c->FreeList));
  c->PoolUsed = 0;
  c->Rebuilding = TRUE;
  NVRAM_GLOBALS *g = &Context->Globals;
  UINT32 count = g->StoreCount < NVRAM_MAX_STORES ? g->StoreCount : (UINT32)NVRAM_MAX_STORES;
  for (UINT32 i = count; i-- > 0;) {
    NVRAM_STORE *s = &g->Stores[i];
    for (const UINT8 *r = FirstLiveVariable(s); r != NULL; r = NextLiveVariable(r, s)) {
      UpdateNode(Context, r, i, TRUE);
    }
  }
  c->Rebuilding = FALSE;
}

}  // namespace var_store
