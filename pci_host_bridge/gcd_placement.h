// Placement of a root bridge's window requests in the GCD maps, with the bookkeeping of
// its I/O and MMIO windows and the "ZelOutOfRes" record of requests that did not fit.
#pragma once

#include "pci_hb_module.h"

namespace pci_host_bridge {

inline constexpr CHAR16 PCI_HB_OUT_OF_RESOURCES_NAME[] = u"ZelOutOfRes";

// Checks every window request before anything is placed: an alignment mask of all ones or
// 2^n - 1, granularity 16, 32 or 64 (0 for I/O reads as 16). EFI_SUCCESS;
// EFI_INVALID_PARAMETER.
EFI_STATUS CheckWindowRequests(const PCI_HB_ROOT_BRIDGE *RootBridge);
// Where the requests of a window kind may go: [Lowest, Highest]; nowhere unless Usable.
struct PCI_HB_PLACEMENT_BOUNDS {
  UINT64 Lowest;
  UINT64 Highest;
  BOOLEAN Usable;
};

// Places the window requests of each kind (I/O; memory of granularity 32; of 64) as one
// block top-down inside the kind's bounds, owned by the driver image and the root bridge's
// handle; the block becomes the window, so a window holds only what the root bridge owns.
// A placed request gets its base in AddrRangeMin and EFI_RESOURCE_SATISFIED in
// AddrTranslationOffset; when a block does not fit its largest request is left out (base
// 0, EFI_RESOURCE_NOT_SATISFIED, written to "ZelOutOfRes") until the rest fits.
// EFI_SUCCESS (all placed, or nothing to place); EFI_OUT_OF_RESOURCES (some did not fit);
// EFI_NOT_FOUND (no DXE services); EFI_INVALID_PARAMETER (CheckWindowRequests refuses).
EFI_STATUS PlaceRootBridgeRequests(PCI_HB_ROOT_BRIDGE *RootBridge,
                                   const PCI_HB_PLACEMENT_BOUNDS (&Bounds)[PciHbWindowKinds]);
// The same below each granularity's limit (0xFFFF, 4 GB, the top of the space): the
// placement when the fabric services are missing.
EFI_STATUS AllocateRootBridgeResources(PCI_HB_ROOT_BRIDGE *RootBridge);
// Frees every GCD range the root bridge holds and empties its I/O and MMIO windows, so
// that a new submission starts from nothing.
VOID ReleaseRootBridgeResources(PCI_HB_ROOT_BRIDGE *RootBridge);
// Reads (Read TRUE; the bytes are zeroed when the read fails) or writes "ZelOutOfRes".
// EFI_SUCCESS; the variable service's status.
EFI_STATUS AccessOutOfResourcesRecord(PCI_HB_OUT_OF_RESOURCES *Record, BOOLEAN Read);

}  // namespace pci_host_bridge
