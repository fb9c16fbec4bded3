// The store engine's state: store descriptors, their operation tables, the flash-backed
// store object, the name cache, the scratch pool and the engine context that holds them.
// Everything is reached through an explicit NVRAM_CONTEXT, so two drivers (or a test) can
// run the engine side by side in one process.
#pragma once

#include "uefi/uefi_base.h"
#include "var_store/nvram_flash_protocol.h"
#include "var_store/nvram_layout.h"

namespace var_store {

struct NVRAM_STORE_OPS;

// Store descriptor. Its byte layout is read by the SMM driver.
struct NVRAM_STORE {
  UINT8 *Begin;
  UINT64 Size;
  UINT8 *GuidTop;    // GUID-table entry 0
  UINT8 *End;        // end bound of the record area (exclusive)
  UINT8 *First;      // first record considered
  UINT16 GuidCount;
  UINT16 LastSize;
  UINT8 Reserved[4];
  UINT8 *LastFound;  // GetNextVariableName hint
  UINT8 Flags;
  UINT8 Reserved2[3];
  UINT32 HeaderSize;
  NVRAM_STORE_OPS *Ops;
};
static_assert(sizeof(NVRAM_STORE) == 72);
static_assert(offsetof(NVRAM_STORE, Size) == 8 && offsetof(NVRAM_STORE, GuidTop) == 16);
static_assert(offsetof(NVRAM_STORE, End) == 24 && offsetof(NVRAM_STORE, First) == 32);
static_assert(offsetof(NVRAM_STORE, GuidCount) == 40 && offsetof(NVRAM_STORE, LastSize) == 42);
static_assert(offsetof(NVRAM_STORE, LastFound) == 48 && offsetof(NVRAM_STORE, Flags) == 56);
static_assert(offsetof(NVRAM_STORE, HeaderSize) == 60 && offsetof(NVRAM_STORE, Ops) == 64);

inline constexpr UINT8 STORE_NV = 0x01;
inline constexpr UINT8 STORE_DEFAULTS = 0x02;
inline constexpr UINT8 STORE_HIDE_SHADOWED = 0x04;

inline constexpr UINTN NVRAM_MAX_STORES = 10;

// The block the runtime driver hands to the SMM driver.
struct NVRAM_GLOBALS {
  UINT32 Mode;
  UINT32 StoreCount;
  UINT32 StoreHint;
  UINT8 Reserved[4];
  NVRAM_STORE Stores[NVRAM_MAX_STORES];
  NVRAM_STORE *NvStore;
  NVRAM_STORE *VolatileStore;
};
static_assert(offsetof(NVRAM_GLOBALS, StoreCount) == 4);
static_assert(offsetof(NVRAM_GLOBALS, StoreHint) == 8);
static_assert(offsetof(NVRAM_GLOBALS, Stores) == 16);
static_assert(offsetof(NVRAM_GLOBALS, NvStore) == 736);
static_assert(offsetof(NVRAM_GLOBALS, VolatileStore) == 744);

// Operation table of a writable store. Each operation gets its own table (the store
// object it begins) first; addresses given to Erase and Write lie in the memory image.
using NVRAM_BEGIN_WRITE = BOOLEAN(EFIAPI *)(NVRAM_STORE_OPS *This, UINT8 *Begin, UINTN Size,
                                            UINTN Length);
using NVRAM_END_WRITE = VOID(EFIAPI *)(NVRAM_STORE_OPS *This, UINT8 *Begin, UINTN Size);
using NVRAM_ERASE = BOOLEAN(EFIAPI *)(NVRAM_STORE_OPS *This, UINT8 *Address, UINTN Length);
using NVRAM_WRITE = BOOLEAN(EFIAPI *)(NVRAM_STORE_OPS *This, UINT8 *Address, UINTN Length,
                                      const VOID *Source);
using NVRAM_PREPARE_BANK = EFI_STATUS(EFIAPI *)(NVRAM_STORE_OPS *This, UINT8 *Image, UINTN Size);
using NVRAM_FINISH_BANK = EFI_STATUS(EFIAPI *)(NVRAM_STORE_OPS *This, BOOLEAN Failed,
                                               UINT8 *Image, UINTN Size, BOOLEAN EraseOld);
using NVRAM_CONVERT_POINTERS = EFI_STATUS(EFIAPI *)(NVRAM_STORE_OPS *This, UINT8 *Image);
using NVRAM_CHECK_STATE = EFI_STATUS(EFIAPI *)(NVRAM_STORE_OPS *This, UINT8 *Image);
using NVRAM_OPEN = EFI_STATUS(EFIAPI *)(NVRAM_STORE_OPS *This, UINT8 *Image, UINTN Size,
                                        BOOLEAN NoFormat, UINT32 *FirstRecordOffset);

struct NVRAM_STORE_OPS {
  NVRAM_BEGIN_WRITE BeginWrite;
  NVRAM_END_WRITE EndWrite;
  NVRAM_ERASE Erase;
  NVRAM_WRITE Write;
  NVRAM_PREPARE_BANK PrepareBank;
  NVRAM_FINISH_BANK FinishBank;
  NVRAM_CONVERT_POINTERS ConvertPointers;
  NVRAM_CHECK_STATE CheckState;
  NVRAM_OPEN Open;
};
static_assert(sizeof(NVRAM_STORE_OPS) == 9 * 8);
static_assert(offsetof(NVRAM_STORE_OPS, Write) == 24 && offsetof(NVRAM_STORE_OPS, Open) == 64);

// What the engine needs of the driver around it: pages (boot-services or SMRAM), status
// codes, the pointer conversion of SetVirtualAddressMap, and whether boot services still
// run. Any function pointer may be NULL when the driver has no such service.
struct NVRAM_PLATFORM {
  VOID *(EFIAPI *AllocatePages)(NVRAM_PLATFORM *This, UINTN Pages);
  VOID(EFIAPI *FreePages)(NVRAM_PLATFORM *This, VOID *Buffer, UINTN Pages);
  VOID(EFIAPI *ReportStatusCode)(NVRAM_PLATFORM *This, UINT32 Type, UINT32 Value);
  EFI_STATUS(EFIAPI *ConvertPointer)(NVRAM_PLATFORM *This, VOID **Address);
  BOOLEAN BootServicesRunning;
};

inline constexpr UINT32 NVRAM_STATUS_CODE_ERROR_TYPE = 0x80000002;
inline constexpr UINT32 NVRAM_STATUS_CODE_FLASH_FAILURE = 0x00051008;
inline constexpr UINT32 NVRAM_STATUS_CODE_PROGRESS_TYPE = 0x00000001;
inline constexpr UINT32 NVRAM_STATUS_CODE_BANK_PREPARE = 0x03108001;
inline constexpr UINT32 NVRAM_STATUS_CODE_RESET_DEFAULTS = 0x03108002;
// PrepareBank on a single bank: erased except for its headers.
inline constexpr EFI_STATUS NVRAM_WARN_SINGLE_BANK = 0x4000000000000001ULL;
// Open: the bank was formatted (an empty store), or was reloaded / newly marked active.
inline constexpr EFI_STATUS NVRAM_WARN_FORMATTED = EFI_WARN_WRITE_FAILURE;
inline constexpr EFI_STATUS NVRAM_WARN_RELOADED = EFI_WARN_STALE_DATA;

// Flash-backed store object; Ops first, so a descriptor's Ops points at the object.
struct NVRAM_FLASH_STORE {
  NVRAM_STORE_OPS Ops;
  UINT64 BackupAddress;  // 0 when there is no backup bank
  UINT64 Delta;          // active bank minus image (modulo 2^64)
  UINT64 ActiveAddress;
  NVRAM_FLASH_PROTOCOL *Flash;
  NVRAM_PLATFORM *Platform;
  UINT64 BankSize;  // set by Open
};
static_assert(offsetof(NVRAM_FLASH_STORE, BackupAddress) == 72);
static_assert(offsetof(NVRAM_FLASH_STORE, Flash) == 96);

// Name cache: 27 buckets of nodes, by the first character of the name.
inline constexpr UINTN NVRAM_CACHE_BUCKETS = 27;
inline constexpr UINTN NVRAM_CACHE_NAME_CHARS = 7;  // characters 2..8 of a name
inline constexpr UINTN NVRAM_CACHE_POOL_SIZE = 0x10000;

struct NVRAM_NAME_NODE {
  NVRAM_NAME_NODE *Next;
  NVRAM_NAME_NODE *Previous;
  UINT8 *Record;
  UINT8 *Newest;  // NULL until looked up
  UINT32 StoreIndex;
  CHAR16 Name[NVRAM_CACHE_NAME_CHARS + 1];
};

struct NVRAM_NAME_LIST {
  UINTN Count;  // for a bucket: variables that belong to it (may exceed its nodes)
  NVRAM_NAME_NODE *First;
  NVRAM_NAME_NODE *Last;
};

struct NVRAM_NAME_CACHE {
  BOOLEAN Enabled;
  NVRAM_NAME_LIST Buckets[NVRAM_CACHE_BUCKETS];
  NVRAM_NAME_LIST FreeList;
  UINT8 *Pool;
  UINTN PoolSize;
  UINTN PoolUsed;
  // A growing pool is re-sized to hold every variable of the stores, so misses stay
  // trustworthy however many variables there are; a fixed one runs out of nodes.
  BOOLEAN Grows;
  BOOLEAN Rebuilding;
};

// Three equal scratch buffers carved from one allocation.
inline constexpr UINTN NVRAM_SCRATCH_BUFFERS = 3;

struct NVRAM_SCRATCH_POOL {
  UINT8 *Base;
  UINTN BufferSize;
  UINTN Pages;
  UINT8 TakenMask;
};

// One engine instance.
struct NVRAM_CONTEXT {
  NVRAM_GLOBALS Globals;  // first: its address is what the SMM driver is given
  NVRAM_NAME_CACHE Cache;
  NVRAM_SCRATCH_POOL Scratch;
  NVRAM_PLATFORM *Platform;
  // What GetNextVariableName answers for a name that is not a variable: EFI_NOT_FOUND
  // before UEFI 2.7, EFI_INVALID_PARAMETER from 2.7 on.
  EFI_STATUS UnknownNameStatus;
  // Which defaults variable each store of the list was opened on (NVRAM_DEFAULTS_*), so a
  // refresh re-points a store at its own variable, not at whichever name comes next.
  UINT8 DefaultsKind[NVRAM_MAX_STORES];
  // Owned by the start-up: the NV bank object and the images it allocated.
  NVRAM_FLASH_STORE FlashStore;
  UINT8 *NvImage;
  UINTN NvImagePages;
  UINT8 *VolatileImage;
  UINTN VolatileImagePages;
  // The memory-space region that holds the banks (length 0: none), for range checks.
  UINT64 NvramRegionBase;
  UINT64 NvramRegionLength;
  // Counts every rebuild of the name cache, which follows every move of a store's records:
  // a copy of the stores whose count did not move changed only by appends and state bits.
  UINT32 CacheRebuilds;
};

inline constexpr UINT8 NVRAM_DEFAULTS_NONE = 0;
inline constexpr UINT8 NVRAM_DEFAULTS_STD = 1;
inline constexpr UINT8 NVRAM_DEFAULTS_MFG = 2;
// Flags of a defaults store (nested record image inside the NV store).
inline constexpr UINT8 STORE_DEFAULTS_FLAGS = STORE_NV | STORE_DEFAULTS | STORE_HIDE_SHADOWED;

// Authentication state carried from a current record to the writer.
struct NVRAM_AUTH_INFO {
  UINT8 Attributes;  // 0x01 in a non-volatile store, plus ExtFlags 0x10/0x20
  UINT64 AuthCounter;
  UINT8 AuthKeyDigest[NVAR_AUTH_DIGEST_SIZE];
};

}  // namespace var_store
