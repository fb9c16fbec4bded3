// TUNING_HUB_PROTOCOL: the board's tuning hardware behind one interface. A caller locates
// the protocol, calls GetInterface with a sub-service type and then numbered slots of the
// sub-interface with that slot's request record:
//
//   TUNING_SUB_INTERFACE *Sub;
//   Hub->GetInterface(Hub, &Sub, TUNING_TYPE_FAILSAFE);
//   TUNING_FAILSAFE_REQUEST Req = {TUNING_FAILSAFE_DEVICE_DELAY, 10};
//   TUNING_SLOTS(Sub)[TUNING_FAILSAFE_START_DEVICE](Sub->Hub, &Req);
//
// The interface is the hub object itself; its first members up to the SMBus base are a
// fixed layout that callers reach directly (GetInterface, the hub methods), so their
// offsets are part of the protocol. The sub-services' state follows privately.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gTuningHubProtocolGuid = {
    0xf2bb8606, 0x47e2, 0x4b26, {0x86, 0xf7, 0x3e, 0xee, 0xd2, 0x5a, 0x7f, 0x47}};

// Marker protocols (NULL interface), one per sub-service that became ready.
inline constexpr EFI_GUID gTuningItemReadyProtocolGuid = {
    0x518dc645, 0x8786, 0x4d1d, {0xf9, 0x92, 0x93, 0x25, 0x28, 0x63, 0x26, 0xca}};
inline constexpr EFI_GUID gTuningMonitorReadyProtocolGuid = {
    0x6472ea43, 0x56a3, 0x4966, {0xfa, 0xaf, 0x1f, 0xcf, 0xb4, 0xb7, 0xf8, 0x0e}};
inline constexpr EFI_GUID gTuningClockReadyProtocolGuid = {
    0xed7a0898, 0xa4b6, 0x45ff, {0xda, 0xbb, 0x54, 0xde, 0x2a, 0xf4, 0xef, 0x6f}};
inline constexpr EFI_GUID gTuningFailsafeReadyProtocolGuid = {
    0xc6128a30, 0xc736, 0x42f8, {0x4a, 0xbb, 0x09, 0xc3, 0x6c, 0xe8, 0xb0, 0xcd}};
inline constexpr EFI_GUID gTuningOptionReadyProtocolGuid = {
    0x28f0cd7c, 0xd4b6, 0x4858, {0x04, 0x9c, 0x02, 0xe0, 0x2e, 0xe9, 0x42, 0xe7}};
inline constexpr EFI_GUID gTuningOcReadyProtocolGuid = {
    0x1f9af806, 0xc08e, 0x4e51, {0x3b, 0x86, 0x54, 0x3c, 0x41, 0x45, 0x4f, 0x57}};

// The board "Setup" variable that the hub copies (568 bytes).
inline constexpr EFI_GUID gSetupVariableGuid = {
    0xec87d643, 0xeba4, 0x4bb5, {0xa1, 0xe5, 0x3f, 0x3e, 0x36, 0xb2, 0x0d, 0xa9}};
inline constexpr UINTN TUNING_SETUP_SIZE = 568;

struct TUNING_HUB_PROTOCOL;

// Every slot: the hub (from the sub-interface header) and the slot's request record.
typedef EFI_STATUS(EFIAPI *TUNING_SLOT)(TUNING_HUB_PROTOCOL *Hub, VOID *Request);

// Sub-service types for GetInterface (4 and 7 and above name none).
enum : UINT32 {
  TUNING_TYPE_ITEM = 0,
  TUNING_TYPE_MONITOR = 1,
  TUNING_TYPE_CLOCK = 2,
  TUNING_TYPE_FAILSAFE = 3,
  TUNING_TYPE_OPTION = 5,
  TUNING_TYPE_OC = 6,
};

struct TUNING_SUB_INTERFACE {
  TUNING_HUB_PROTOCOL *Hub;
  // The slot table follows.
};

// A sub-interface with Count slots; slot 0 is never set or called.
template <UINTN Count>
struct TUNING_SUB_TABLE {
  TUNING_SUB_INTERFACE Header;
  TUNING_SLOT Slot[Count];
};

using TUNING_ITEM_INTERFACE = TUNING_SUB_TABLE<20>;
using TUNING_MONITOR_INTERFACE = TUNING_SUB_TABLE<7>;
using TUNING_CLOCK_INTERFACE = TUNING_SUB_TABLE<11>;
using TUNING_FAILSAFE_INTERFACE = TUNING_SUB_TABLE<12>;
using TUNING_OPTION_INTERFACE = TUNING_SUB_TABLE<6>;
using TUNING_OC_INTERFACE = TUNING_SUB_TABLE<20>;

// The slot table of a sub-interface that GetInterface returned.
inline TUNING_SLOT *TUNING_SLOTS(TUNING_SUB_INTERFACE *Sub) {
  return reinterpret_cast<TUNING_SLOT *>(reinterpret_cast<UINT8 *>(Sub) +
                                         sizeof(TUNING_SUB_INTERFACE));
}

// Slot numbers.
enum : UINTN {
  TUNING_SLOT_INSTALL = 1,  // every table: the sub-service's install routine
  // item
  TUNING_ITEM_INIT_ITEMS = 2, TUNING_ITEM_READ = 3, TUNING_ITEM_WRITE = 4,
  TUNING_ITEM_PREPARE_SIO_GPIO = 5, TUNING_ITEM_APPLY_ALL = 6, TUNING_ITEM_CHECK_LIMITS = 7,
  TUNING_ITEM_GET_AUTO_ENCODING = 8, TUNING_ITEM_GET_REVISION = 9,
  TUNING_ITEM_RETURN_SUCCESS = 11, TUNING_ITEM_EXPORT_TABLE = 12,
  TUNING_ITEM_STORE_HOOK_BYTE_FIRST = 13, TUNING_ITEM_STORE_HOOK_BYTE_LAST = 18,
  TUNING_ITEM_STORE_HOOK_BYTES = 19,
  // monitor
  TUNING_MONITOR_APPLY_SENSOR_VARIABLE = 3, TUNING_MONITOR_READ = 5, TUNING_MONITOR_WRITE = 6,
  // clock
  TUNING_CLOCK_READ = 2, TUNING_CLOCK_GET_SETTING = 3, TUNING_CLOCK_PROGRAM = 4,
  TUNING_CLOCK_CHECK_CONTROL = 5, TUNING_CLOCK_CHECK_SOURCE = 6, TUNING_CLOCK_DRIVER_REQUEST4 = 7,
  TUNING_CLOCK_FLUSH_WRITES = 8, TUNING_CLOCK_SET_RANGE_END = 9, TUNING_CLOCK_SET_RANGE_START = 10,
  // failsafe
  TUNING_FAILSAFE_START_DEVICE = 2, TUNING_FAILSAFE_STOP_DEVICE = 3, TUNING_FAILSAFE_FORCE_RESET = 4,
  TUNING_FAILSAFE_GET_STATUS = 5, TUNING_FAILSAFE_CLEAR_DEVICE = 6, TUNING_FAILSAFE_CHECK_BOOT = 7,
  TUNING_FAILSAFE_IS_ACTIVE = 8, TUNING_FAILSAFE_GET_NOTICE = 9, TUNING_FAILSAFE_ACKNOWLEDGE = 10,
  TUNING_FAILSAFE_UPDATE_FLAGS = 11,
  // option
  TUNING_OPTION_QUERY_OPTION = 2, TUNING_OPTION_PROBE = 3, TUNING_OPTION_COLLECT_TUNABLE = 4,
  TUNING_OPTION_COLLECT_EXPORT = 5,
  // OC
  TUNING_OC_SET_BLOCK = 2, TUNING_OC_GET_BLOCK = 3, TUNING_OC_SET_PARAMETER = 6,
  TUNING_OC_GET_PARAMETER = 7, TUNING_OC_LOAD_BLOCK = 8, TUNING_OC_REFRESH_PROCESSOR = 9,
  TUNING_OC_CHECK_SELECTOR = 10, TUNING_OC_APPLY_PROCESSOR = 11, TUNING_OC_READ_LIVE = 12,
  TUNING_OC_WRITE_LIVE = 13, TUNING_OC_APPLY_REFERENCE_CLOCK = 14, TUNING_OC_APPLY_BOOST_MSRS = 15,
  TUNING_OC_STORE_SELECTOR_FIRST = 16, TUNING_OC_STORE_SELECTOR_SECOND = 17,
  TUNING_OC_SET_STATUS_BITS = 18, TUNING_OC_GET_STATUS_BITS = 19,
};

// Hub flag word.
enum : UINT32 {
  TUNING_HUB_FLAG_PRIMARY = 1u << 0,
  TUNING_HUB_FLAG_ITEM = 1u << 1,
  TUNING_HUB_FLAG_ITEM_OR_OC = 1u << 2,
  TUNING_HUB_FLAG_FAILSAFE = 1u << 3,
  TUNING_HUB_FLAG_CLOCK = 1u << 4,
  TUNING_HUB_FLAG_MONITOR = 1u << 5,
  TUNING_HUB_FLAG_DIRECT_WRITES = 1u << 6,  // set by outside callers
  TUNING_HUB_FLAG_OC_STATUS_BIT20 = 1u << 7,  // set by outside callers
};
inline constexpr UINT32 TUNING_HUB_STATE_INSTALLED = 8;

typedef EFI_STATUS(EFIAPI *TUNING_GET_INTERFACE)(TUNING_HUB_PROTOCOL *This,
                                                 TUNING_SUB_INTERFACE **Sub, UINT32 Type);
typedef EFI_STATUS(EFIAPI *TUNING_INSTALL_HUB)(VOID *Reserved, TUNING_HUB_PROTOCOL *Hub);
typedef EFI_STATUS(EFIAPI *TUNING_SET_WORD)(TUNING_HUB_PROTOCOL *Hub, UINT32 Value);
typedef UINT32(EFIAPI *TUNING_GET_WORD)(TUNING_HUB_PROTOCOL *Hub);
typedef EFI_STATUS(EFIAPI *TUNING_UPDATE_WORD)(TUNING_HUB_PROTOCOL *Hub, UINT32 And, UINT32 Or);
typedef EFI_STATUS(EFIAPI *TUNING_BIND)(TUNING_HUB_PROTOCOL *Hub);

struct TUNING_HUB_PROTOCOL {
  // Sets *Sub to NULL, then for a known type points the sub-interface's Hub at This and
  // returns it: EFI_SUCCESS; EFI_UNSUPPORTED for any other type; EFI_INVALID_PARAMETER
  // for a NULL This or Sub. Every call refreshes the SMBus base and sets the PM base.
  TUNING_GET_INTERFACE GetInterface;
  EFI_GUID ProtocolGuid;  // the GUID the hub is installed with
  UINT64 ProcessorSwitch;  // nonzero: the processor settings also write the P-state MSRs
  TUNING_ITEM_INTERFACE Item;
  TUNING_MONITOR_INTERFACE Monitor;
  TUNING_CLOCK_INTERFACE Clock;
  TUNING_FAILSAFE_INTERFACE Failsafe;
  TUNING_OPTION_INTERFACE Option;
  TUNING_OC_INTERFACE Oc;
  TUNING_INSTALL_HUB InstallTuningHub;
  UINT32 Flags;
  UINT32 State;
  // Flags/State = Value; EFI_SUCCESS.
  TUNING_SET_WORD SetHubFlags;
  TUNING_GET_WORD GetHubFlags;
  // Flags = (Flags AND And) OR Or; EFI_SUCCESS.
  TUNING_UPDATE_WORD UpdateHubFlags;
  TUNING_SET_WORD SetHubState;
  TUNING_GET_WORD GetHubState;
  TUNING_UPDATE_WORD UpdateHubState;
  TUNING_SLOT InitHook;
  TUNING_BIND BindSubInterfaces;
  UINT32 PmBase;     // ACPI PM I/O base (0x800)
  UINT32 SmbusBase;  // SMBus host I/O base
};

static_assert(sizeof(TUNING_ITEM_INTERFACE) == 8 * 21);
static_assert(sizeof(TUNING_MONITOR_INTERFACE) == 8 * 8);
static_assert(sizeof(TUNING_CLOCK_INTERFACE) == 8 * 12);
static_assert(sizeof(TUNING_FAILSAFE_INTERFACE) == 8 * 13);
static_assert(sizeof(TUNING_OPTION_INTERFACE) == 8 * 7);
static_assert(sizeof(TUNING_OC_INTERFACE) == 8 * 21);
static_assert(offsetof(TUNING_HUB_PROTOCOL, ProtocolGuid) == 8);
static_assert(offsetof(TUNING_HUB_PROTOCOL, ProcessorSwitch) == 24);
static_assert(offsetof(TUNING_HUB_PROTOCOL, Item) == 32);
static_assert(offsetof(TUNING_HUB_PROTOCOL, Monitor) == 200);
static_assert(offsetof(TUNING_HUB_PROTOCOL, Clock) == 264);
static_assert(offsetof(TUNING_HUB_PROTOCOL, Failsafe) == 360);
static_assert(offsetof(TUNING_HUB_PROTOCOL, Option) == 464);
static_assert(offsetof(TUNING_HUB_PROTOCOL, Oc) == 520);
static_assert(offsetof(TUNING_HUB_PROTOCOL, InstallTuningHub) == 688);
static_assert(offsetof(TUNING_HUB_PROTOCOL, Flags) == 696);
static_assert(offsetof(TUNING_HUB_PROTOCOL, State) == 700);
static_assert(offsetof(TUNING_HUB_PROTOCOL, SetHubFlags) == 704);
static_assert(offsetof(TUNING_HUB_PROTOCOL, BindSubInterfaces) == 760);
static_assert(offsetof(TUNING_HUB_PROTOCOL, PmBase) == 768);
static_assert(sizeof(TUNING_HUB_PROTOCOL) == 776);

// "VeloraSetupAddress": the 4-byte address of the exported tuning table "$QJSETUP".
inline constexpr EFI_GUID gTuningExportVariableGuid = {
    0x2a64d079, 0xaceb, 0x4ad9, {0xaf, 0xd5, 0x25, 0x2e, 0x35, 0xba, 0x99, 0x4a}};
