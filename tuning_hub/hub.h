// The hub object: the protocol's fixed members, then the state of every sub-service and
// the hub's copy of "Setup". One per boot, zero-filled at allocation, never freed.
#pragma once

#include "tuning_hub/tuning_hub_protocol.h"
#include "uefi/system_table.h"
#include "tuning_hub/tuning_pei_hobs.h"
#include "tuning_hub/tuning_requests.h"

namespace tuning_hub {

inline constexpr UINT32 TUNING_PM_BASE = 0x800;
inline constexpr UINT8 TUNING_POST_FAILSAFE_UNSUPPORTED = 0x9A;

// Presence marks of the failsafe's device-type table.
inline constexpr UINT32 TUNING_DEVICE_PRESENT = 0x12345678;
inline constexpr UINT32 TUNING_DEVICE_ABSENT = 0xEDCBA987;
inline constexpr UINTN TUNING_DEVICE_TYPES = 5;

struct TUNING_DEVICE_ENTRY {
  UINT32 Presence;
  UINT8 Address;
};

// Register-field layout of the item engine's tables (the register classes work on one).
struct TUNING_REGISTER_FIELD {
  UINT8 Register;  // register or line number; 0xFF ends a list, 0xFE: DeviceAddress is used
  UINT32 Flags;    // bits 0-5 class, 6-9 field type, 14-17 revision test, 19-23 phases/rail
  UINT8 LowBit;
  UINT8 HighBit;
  UINT8 Revision;
  UINT8 DeviceAddress;
  UINT8 Channel;  // device register or rail; the high byte of a GPIO-block line
};
static_assert(sizeof(TUNING_REGISTER_FIELD) == 16 && offsetof(TUNING_REGISTER_FIELD, Flags) == 4 &&
              offsetof(TUNING_REGISTER_FIELD, DeviceAddress) == 11 &&
              offsetof(TUNING_REGISTER_FIELD, Channel) == 12);

// Shadows of the register classes: last values read or set, and a dirty mark per register.
inline constexpr UINT8 TUNING_SHADOW_DIRTY = 0xFF;
inline constexpr UINTN TUNING_REGULATOR_SHADOWS = 18;
inline constexpr UINTN TUNING_VRM_SHADOWS = 9;
inline constexpr UINTN TUNING_PMICS = 4;
inline constexpr UINTN TUNING_PMIC_RAILS = 3;
inline constexpr UINTN TUNING_GPIO_BLOCK_LINES = 24;
inline constexpr UINTN TUNING_FCH_GPIO_PINS = 145;

struct TUNING_VRM_SHADOW {
  UINT8 Level;  // register 19
  UINT8 Reg13, Reg11, Reg12, Reg8;
  UINT8 LevelDirty;
  UINT8 VoltageDirty;
};

struct TUNING_PMIC_SHADOW {
  BOOLEAN TypeKnown;
  UINT8 Type;  // 240 absent, 255 not recognised
  UINT8 Reg2B, Reg1D;
  BOOLEAN Reg1DAbove3;  // register 0x1D above 3 on type 6
  UINT16 Code[TUNING_PMIC_RAILS];
  BOOLEAN HighRange[TUNING_PMIC_RAILS];
  UINT8 Dirty[TUNING_PMIC_RAILS];
};

inline constexpr UINTN TUNING_SIO_GPIO_BANKS = 9;

// A Super I/O's GPIO banks 1-9 (index 0 is bank 1).
struct TUNING_SIO_GPIO_SHADOW {
  UINT8 Direction[TUNING_SIO_GPIO_BANKS];
  UINT8 Data[TUNING_SIO_GPIO_BANKS];
  UINT8 SpecialSelect, SpecialStatus, SpecialData;  // registers 0xFE, 0xFC, 0xFD
};

struct TUNING_CLASS_SHADOWS {
  UINT8 Regulator[TUNING_REGULATOR_SHADOWS];
  UINT8 RegulatorDirty[TUNING_REGULATOR_SHADOWS];
  TUNING_VRM_SHADOW Vrm[TUNING_VRM_SHADOWS];
  TUNING_PMIC_SHADOW Pmic[TUNING_PMICS];
  UINT8 GpioBlock[TUNING_GPIO_BLOCK_LINES];
  UINT8 FchGpio[TUNING_FCH_GPIO_PINS];
  TUNING_SIO_GPIO_SHADOW SioGpio[2];  // the Super I/O at 0x2E, the one at 0x4E
};

// Item engine caches and the pending "Setup" values of ApplyAllItems.
inline constexpr UINTN TUNING_ITEM_CACHE_SIZE = 100;
inline constexpr UINTN TUNING_ITEM_KINDS = 61;
inline constexpr UINT32 TUNING_CACHE_INVALID = 0x55443322;
struct TUNING_KIND_DESC;
struct TUNING_ITEM_VARIANT;
struct TUNING_ITEM_SELECTION {
  UINT32 Mark;  // TUNING_CACHE_MARK when valid
  UINT32 Kind;
  const TUNING_KIND_DESC *Desc;
  const TUNING_ITEM_VARIANT *Variant;
};
struct TUNING_ITEM_PENDING {
  BOOLEAN Used;
  UINT32 Status;  // 0 Auto, 1 Normal, 2 a value
  UINT32 Value;
  UINT32 Order;
};
// Item-engine flag word.
enum : UINT32 {
  TUNING_ITEM_FLAG_GROUP_PHASE = 1u << 1,
  TUNING_ITEM_FLAG_IN_WRITE = 1u << 2,
  TUNING_ITEM_FLAG_FIRST_PASS = 1u << 3,
  TUNING_ITEM_FLAG_SENSITIVE_CHANGED = 1u << 4,
  TUNING_ITEM_FLAG_CLASS_INIT = 1u << 5,
};

// Option view of an item: Auto first, Normal next unless the item has none, then the range
// values in order.
struct TUNING_ITEM_VIEW {
  UINT32 Count;         // all options
  UINT32 FirstValue;    // index of the first range value
  BOOLEAN OffersNormal;
  UINT32 Multiplier, Divisor, Decimals;
};
inline constexpr UINTN TUNING_ITEM_VIEW_CACHE_SIZE = 61;
struct TUNING_ITEM_VIEW_ENTRY {
  UINT32 Mark;  // TUNING_CACHE_MARK when valid
  UINT32 Kind;
  TUNING_ITEM_VIEW View;
};

struct TUNING_ITEM_STATE {
  UINT32 BoardRevision;
  TUNING_ITEM_SELECTION Selections[TUNING_ITEM_CACHE_SIZE];
  TUNING_ITEM_VIEW_ENTRY Views[TUNING_ITEM_VIEW_CACHE_SIZE];
  TUNING_ITEM_PENDING Pending[TUNING_ITEM_KINDS];
  BOOLEAN PmicRecorded[TUNING_ITEM_KINDS];  // first pass of ApplyAllItems
  UINT32 PmicTarget[TUNING_ITEM_KINDS];
  UINT8 HookBytes[8];  // slots 13-19
  UINT8 *ExportTable;  // "$QJSETUP" of this boot (reused when built again)
  UINTN ExportPages;
  UINT8 Revision;      // slot 9
  UINT32 FlagWord;  // from and to the PEI hand-off
  // What a register class works on: the engine's current kind and field, the field value
  // it moves, and the engine's status words.
  UINT32 Kind;
  UINT32 Behaviour;  // behaviour flags of the kind's setup descriptor
  const TUNING_REGISTER_FIELD *CurrentField;
  UINT32 FieldValue;
  UINT32 FieldStatus;
  UINT32 WorkFlags;
  // Every register field of the kind table (NULL until the engine has one), for the
  // classes' Init.
  const TUNING_REGISTER_FIELD *const *KindFields;
  UINTN KindFieldCount;
  TUNING_CLASS_SHADOWS Shadows;
};

struct TUNING_MONITOR_ITEM;
inline constexpr UINTN TUNING_MONITOR_CACHE_SIZE = 50;
struct TUNING_MONITOR_SELECTION {
  UINT32 Mark;
  UINT32 Id;
  const TUNING_MONITOR_ITEM *Item;
};
struct TUNING_MONITOR_STATE {
  UINT32 BoardRevision;
  UINT32 CurrentId;
  TUNING_MONITOR_SELECTION Selections[TUNING_MONITOR_CACHE_SIZE];
  BOOLEAN SensorTagged;  // "VtSensorVarName" checked this boot
  BOOLEAN WindowOpen;    // the second controller's memory window
};

// Clock engine (the board's item table and drivers are in clock_engine.h).
inline constexpr UINT32 TUNING_CACHE_MARK = 0xAABBCCDD;

// The engines' caches: entries are looked at in order until one without the mark. Returns
// the entry Match accepts, or NULL with *Free := the first entry without the mark (entry 0
// when every entry is in use).
template <typename ENTRY, UINTN Size, typename MATCH>
ENTRY *CacheFind(ENTRY (&Cache)[Size], MATCH Match, ENTRY **Free) {
  for (UINTN N = 0; N < Size; ++N) {
    if (Cache[N].Mark != TUNING_CACHE_MARK) {
      *Free = &Cache[N];
      return nullptr;
    }
    if (Match(Cache[N])) return &Cache[N];
  }
  *Free = &Cache[0];
  return nullptr;
}
template <typename ENTRY, UINTN Size>
VOID CacheInvalidate(ENTRY (&Cache)[Size]) {
  for (ENTRY &E : Cache) E.Mark = TUNING_CACHE_INVALID;
}
inline constexpr UINTN TUNING_CLOCK_CACHE_SIZE = 12;
inline constexpr UINTN TUNING_CLOCK_MAX_RANGES = 4;
inline constexpr UINTN TUNING_CLOCK_QUEUE_SIZE = 10;
inline constexpr UINTN TUNING_CLOCK_QUEUE_DATA = 60;
inline constexpr UINTN TUNING_CLOCK_DRIVERS = 2;

struct TUNING_CLOCK_ITEM_DESC;
struct TUNING_CLOCK_VARIANT;
struct TUNING_CLOCK_DRIVER_ENTRY;

struct TUNING_CLOCK_RANGE {
  INT32 Start;  // -1 ends a list
  INT32 End;
  INT32 Step;
};

// A selected item: its variant and driver entry, and the variant's ranges as the range
// slots have moved them.
struct TUNING_CLOCK_SELECTION {
  UINT32 Mark;  // TUNING_CACHE_MARK when valid
  UINT32 Item;
  const TUNING_CLOCK_ITEM_DESC *Desc;
  const TUNING_CLOCK_VARIANT *Variant;
  const TUNING_CLOCK_DRIVER_ENTRY *Driver;
  TUNING_CLOCK_RANGE Ranges[TUNING_CLOCK_MAX_RANGES + 1];
};

#pragma pack(push, 1)
struct TUNING_CLOCK_QUEUED_WRITE {
  UINT8 Pending;
  UINT8 NeedsReset;
  UINT8 Valid;
  UINT8 Address;
  UINT8 Length;
  UINT8 Data[TUNING_CLOCK_QUEUE_DATA];
};
#pragma pack(pop)
static_assert(sizeof(TUNING_CLOCK_QUEUED_WRITE) == 65);

// Indices of ScalingWords.
enum : UINTN {
  TUNING_CLOCK_RATIO1, TUNING_CLOCK_RATIO_DIVISOR, TUNING_CLOCK_RATIO_RESERVED,
  TUNING_CLOCK_RATIO2, TUNING_CLOCK_MULTIPLIER, TUNING_CLOCK_RESERVED100,
  TUNING_CLOCK_ITEM0_EFFECTIVE, TUNING_CLOCK_ITEM3_DIVISOR, TUNING_CLOCK_ITEM3_DEFAULT,
};

// The option view of a clock item: its option count and the default's index.
struct TUNING_CLOCK_VIEW_ENTRY {
  UINT32 Mark;  // TUNING_CACHE_MARK when valid
  UINT32 Item;
  UINT32 Count;
  UINT32 DefaultIndex;
};

struct TUNING_CLOCK_STATE {
  UINT32 BoardRevision;
  UINT32 ScalingWords[TUNING_CLOCK_WORD_COUNT];
  UINT32 CurrentItem;
  TUNING_CLOCK_SELECTION Selections[TUNING_CLOCK_CACHE_SIZE];
  TUNING_CLOCK_VIEW_ENTRY Views[TUNING_CLOCK_CACHE_SIZE];  // dropped when a range moves
  TUNING_CLOCK_REQUEST Request;  // copy of the request in progress
  UINT32 Item0Setting;  // 0 Auto, 1 Normal, 2 or more a value
  UINT32 Item0Default;
  UINT32 Item0Divisor;
  UINT32 BaseValue;
  BOOLEAN DriverPresent[TUNING_CLOCK_DRIVERS];
  BOOLEAN DriverPrepared[TUNING_CLOCK_DRIVERS];
  UINT8 DriversReady;
  UINT8 GeneratorMode;  // "Setup" byte 108 (0xFF counts as 0)
  TUNING_CLOCK_QUEUED_WRITE Queue[TUNING_CLOCK_QUEUE_SIZE];
};

struct TUNING_FAILSAFE_STATE {
  UINT32 BoardRevision;
  UINT32 Unused;  // set to all ones at bind; nothing reads it
  TUNING_FAILSAFE_REQUEST Request;  // copy of the request in progress
  UINT32 Operation;
  TUNING_DEVICE_ENTRY Devices[TUNING_DEVICE_TYPES];
  BOOLEAN SmbusWatchdogActive;
  BOOLEAN FchWatchdogActive;
  UINT8 TunedValuesInUse;  // PEI hand-off; set by the engines when they use tuned values
  UINT8 NoticePending;     // PEI hand-off
  BOOLEAN Probed;          // device table filled and drivers initialised this boot
  BOOLEAN BootChecked;     // this boot's watchdog status has been taken
  UINT8 ClockPage;         // page register of the clock generator as last written
  BOOLEAN ClockPageKnown;
};

// Regulator writes that go to the embedded controller's overclocking record.
inline constexpr UINTN TUNING_OCOV_MAX_RECORDS = 30;
struct TUNING_OCOV_REQUEST {
  UINT32 Type;  // 0x800080
  UINT8 DeviceClass;
  UINT8 Address;
  UINT8 Register;
  UINT8 Value;
};
struct TUNING_OC_STATE {
  UINT32 BoardRevision;
  UINT32 Selector;  // current selector
  UINT8 Family;     // processor family (0x17, 0x19, 0x1A), 0 until detected
  UINT8 Model;
  UINT8 UseDefaults;
  UINT8 SpecialBytes[4];  // codes 9388-9390 and 9392 (profile index, switch, extra, value)
  UINT8 SpecialChanged[4];
  TUNING_OCOV_REQUEST Ocov[TUNING_OCOV_MAX_RECORDS];
  UINT32 OcovCount;
  UINT32 PeiReferenceClock;
  UINT32 StatusWord;
  UINT8 Block0[TUNING_OC_BLOCK0_SIZE];
  UINT8 Block1[TUNING_OC_BLOCK1_SIZE];
  UINT8 Byte2249;
  UINT8 Block4[TUNING_OC_BLOCK4_SIZE];
  UINT8 Bytes3368[5];
  UINT8 Block5[TUNING_OC_BLOCK5_SIZE];
  UINT8 Block9[TUNING_OC_BLOCK9_SIZE];
  UINT8 Block10[TUNING_OC_BLOCK10_SIZE];
  UINT8 Block13[TUNING_OC_BLOCK13_SIZE];
  UINT8 Block2[TUNING_OC_BLOCK2_RECORDS * TUNING_OC_BLOCK2_RECORD_SIZE];
  UINT8 Block3[TUNING_OC_BLOCK3_SIZE];
  UINT8 Block6[TUNING_OC_BLOCK6_SIZE];
  UINT8 Block7[TUNING_OC_BLOCK7_SIZE];
};

struct TUNING_HUB {
  TUNING_HUB_PROTOCOL Protocol;
  EFI_HANDLE Handle;  // where the protocol is installed
  TUNING_ITEM_STATE Item;
  TUNING_CLOCK_STATE Clock;
  TUNING_MONITOR_STATE Monitor;
  TUNING_FAILSAFE_STATE Failsafe;
  TUNING_OC_STATE Oc;
  UINT8 SetupCopy[TUNING_SETUP_SIZE];
  UINT8 *SetupData;  // "Setup" in use: SetupCopy, or NULL when no copy is valid
};

inline TUNING_HUB *HubOf(TUNING_HUB_PROTOCOL *Protocol) {
  return reinterpret_cast<TUNING_HUB *>(Protocol);
}

// The slot table of sub-service Type, or NULL for a type that names none.
TUNING_SUB_INTERFACE *SubInterfaceOf(TUNING_HUB *Hub, UINT32 Type);
// Slot count of a table SubInterfaceOf returned.
UINTN SlotCountOf(UINT32 Type);
// Every slot of sub-service Type answers as before its install (slot 0 stays unset).
VOID ResetSlots(TUNING_HUB *Hub, UINT32 Type);

// Default slots: EFI_UNSUPPORTED; the failsafe's also write POST code 0x9A.
EFI_STATUS EFIAPI TuningUnsupported(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
EFI_STATUS EFIAPI FailsafeUnsupported(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
EFI_STATUS EFIAPI TuningReturnSuccess(TUNING_HUB_PROTOCOL *Hub, VOID *Request);

// Fills the hub's members and methods, sets the primary flag and the default slots.
VOID InitTuningHub(TUNING_HUB *Hub);
// The driver's entry (the global entry point calls it).
EFI_STATUS RunTuningHubEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Reads a variable into *Buffer (of *Size bytes; a NULL buffer counts as size 0); when
// it does not fit, reads it into a new pool buffer stored in *Buffer (the caller frees
// it). EFI_SUCCESS; EFI_OUT_OF_RESOURCES; EFI_INVALID_PARAMETER for NULL Size or
// Buffer; any other status of GetVariable.
EFI_STATUS ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *Guid, UINTN *Size,
                             VOID **Buffer);
// Reads "Setup" into the hub's copy and points SetupData at it. A "Setup" that cannot be
// read or is not 568 bytes long: SetupData = NULL and EFI_UNSUPPORTED.
EFI_STATUS ReadSetupVariable(TUNING_HUB *Hub);

// The five hand-off HOBs, each checked to hold every field the hub copies.
// EFI_SUCCESS; EFI_UNSUPPORTED when there is no HOB list, a HOB is missing or short.
EFI_STATUS FindTuningHobs(VOID *Hobs[TUNING_HOB_COUNT]);
// Copies the fields of HOBs that FindTuningHobs returned into the hub. EFI_SUCCESS.
EFI_STATUS ImportTuningHobs(TUNING_HUB *Hub, VOID *const Hobs[TUNING_HOB_COUNT]);
// Writes hub state back into the HOBs: mode 0 the item flag word, 2 the clock words,
// 6 the OC blocks and their words. EFI_SUCCESS; EFI_UNSUPPORTED for another mode (nothing
// written) or when FindTuningHobs fails.
EFI_STATUS ExportTuningHobs(TUNING_HUB *Hub, UINT32 Mode);

// Install routines of the sub-services (slot 1): EFI_SUCCESS when the sub-service is
// ready (slots filled, marker installed); an error leaves the default slots.
EFI_STATUS EFIAPI InstallItemInterface(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
EFI_STATUS EFIAPI InstallMonitorInterface(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
EFI_STATUS EFIAPI InstallClockInterface(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
EFI_STATUS EFIAPI InstallFailsafeInterface(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
EFI_STATUS EFIAPI InstallOptionInterface(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
EFI_STATUS EFIAPI InstallOcInterface(TUNING_HUB_PROTOCOL *Hub, VOID *Request);

// Item slot 12 and monitor slot 3, set by the driver entry.
EFI_STATUS EFIAPI ExportTuningTable(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
EFI_STATUS EFIAPI ApplySensorVariable(TUNING_HUB_PROTOCOL *Hub, VOID *Request);

// Installs a marker protocol with a NULL interface on a new handle; the install's status.
EFI_STATUS InstallMarker(const EFI_GUID *Guid);

}  // namespace tuning_hub
