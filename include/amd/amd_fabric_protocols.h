// The processor maker's data-fabric topology and resource services and its security
// processor (PSP) service, as far as this firmware calls them. Unnamed slots are the
// maker's and are never called.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gAmdFabricTopologyProtocolGuid = {
    0x2adcd53f, 0x4c94, 0x40bb, {0xbb, 0xa5, 0x7d, 0xeb, 0xff, 0x8a, 0x13, 0xac}};
inline constexpr EFI_GUID gAmdFabricResourceProtocolGuid = {
    0xaf96f126, 0x64b6, 0x43dc, {0x9e, 0x6d, 0x76, 0x3f, 0xf1, 0x9b, 0xf3, 0x96}};
inline constexpr EFI_GUID gAmdPspServiceProtocolGuid = {
    0x0de50221, 0xfaaa, 0x45ba, {0x90, 0xb9, 0x7b, 0xcc, 0x26, 0xec, 0x60, 0xcf}};

struct AMD_FABRIC_TOPOLOGY_PROTOCOL;
struct AMD_FABRIC_RESOURCE_PROTOCOL;

// Counts of sockets (and two totals this firmware does not use); NULL outputs are skipped.
typedef EFI_STATUS(EFIAPI *AMD_FABRIC_TOPOLOGY_SYSTEM_INFO)(AMD_FABRIC_TOPOLOGY_PROTOCOL *This,
                                                             UINTN *Sockets, UINTN *Dies,
                                                             UINTN *RootBridges, VOID *Reserved1,
                                                             VOID *Reserved2);
typedef EFI_STATUS(EFIAPI *AMD_FABRIC_TOPOLOGY_SOCKET_INFO)(AMD_FABRIC_TOPOLOGY_PROTOCOL *This,
                                                             UINTN Socket, UINTN *Dies,
                                                             VOID *Reserved);
typedef EFI_STATUS(EFIAPI *AMD_FABRIC_TOPOLOGY_DIE_INFO)(AMD_FABRIC_TOPOLOGY_PROTOCOL *This,
                                                          UINTN Socket, UINTN Die,
                                                          UINTN *RootBridges, VOID *Reserved1,
                                                          VOID *Reserved2);
// EFI_INVALID_PARAMETER for a socket, die or index that does not exist.
typedef EFI_STATUS(EFIAPI *AMD_FABRIC_TOPOLOGY_ROOT_BRIDGE_INFO)(
    AMD_FABRIC_TOPOLOGY_PROTOCOL *This, UINTN Socket, UINTN Die, UINTN Index, UINTN *FabricId,
    UINTN *BusBase, UINTN *BusLimit, UINTN *PhysicalRootBridge, VOID *Reserved1,
    VOID *Reserved2);

struct AMD_FABRIC_TOPOLOGY_PROTOCOL {
  AMD_FABRIC_TOPOLOGY_SYSTEM_INFO GetSystemInfo;
  AMD_FABRIC_TOPOLOGY_SOCKET_INFO GetProcessorInfo;
  AMD_FABRIC_TOPOLOGY_DIE_INFO GetDieInfo;
  AMD_FABRIC_TOPOLOGY_ROOT_BRIDGE_INFO GetRootBridgeInfo;
};
static_assert(offsetof(AMD_FABRIC_TOPOLOGY_PROTOCOL, GetProcessorInfo) == 0x08);
static_assert(offsetof(AMD_FABRIC_TOPOLOGY_PROTOCOL, GetDieInfo) == 0x10);
static_assert(offsetof(AMD_FABRIC_TOPOLOGY_PROTOCOL, GetRootBridgeInfo) == 0x18);

// Fills the caller's buffer with the fabric's ranges per root bridge (9648 bytes; the
// layout is the host bridge driver's PCI_HB_FABRIC_RESOURCES).
typedef EFI_STATUS(EFIAPI *AMD_FABRIC_RESOURCE_AVAILABLE)(AMD_FABRIC_RESOURCE_PROTOCOL *This,
                                                           VOID *Resources);
// Told once the placement of a root bridge's requests has ended.
typedef EFI_STATUS(EFIAPI *AMD_FABRIC_RESOURCE_DONE)(AMD_FABRIC_RESOURCE_PROTOCOL *This,
                                                      UINTN Reserved);

struct AMD_FABRIC_RESOURCE_PROTOCOL {
  VOID *Reserved0[3];
  AMD_FABRIC_RESOURCE_AVAILABLE GetAvailableResources;
  VOID *Reserved20[2];
  AMD_FABRIC_RESOURCE_DONE PlacementDone;
};
static_assert(offsetof(AMD_FABRIC_RESOURCE_PROTOCOL, GetAvailableResources) == 0x18);
static_assert(offsetof(AMD_FABRIC_RESOURCE_PROTOCOL, PlacementDone) == 0x30);

// Asks the security processor whether it is busy with its own work (non-zero: busy).
typedef EFI_STATUS(EFIAPI *AMD_PSP_SERVICE_QUERY)(UINT8 *Answer);

struct AMD_PSP_SERVICE_PROTOCOL {
  UINT64 Revision;
  AMD_PSP_SERVICE_QUERY Query;
};
static_assert(offsetof(AMD_PSP_SERVICE_PROTOCOL, Query) == 0x08);
