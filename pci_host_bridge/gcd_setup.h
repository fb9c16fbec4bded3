// GCD preparation at the entry: the board's fixed ranges, then the rest of the address
// spaces as MMIO and I/O.
#pragma once

#include "pci_hb_module.h"

namespace pci_host_bridge {

// Capabilities given to MMIO the driver adds: runtime, WP, WB, WT, UC.
inline constexpr UINT64 PCI_HB_MMIO_CAPABILITIES = 0x800000000000100DULL;
inline constexpr UINT64 PCI_HB_CACHE_ATTRIBUTES = 0x100F;

// Adds each fixed range of the board table to the GCD map with its type, takes it for
// ImageHandle at its exact address (skipping ranges that have an owner already, using the
// type the map has) and applies its attributes. EFI_SUCCESS; EFI_NOT_FOUND without the
// DXE services; a failing allocation's status (the rows after it are left alone).
EFI_STATUS AddFixedRanges(EFI_HANDLE ImageHandle);
// Frees the board's fixed ranges that AddFixedRanges took for ImageHandle: what an entry
// that ends without installing anything gives back.
VOID ReleaseFixedRanges(EFI_HANDLE ImageHandle);
// Adds every non-existent piece of the memory map as MMIO (PCI_HB_MMIO_CAPABILITIES) and
// of the I/O map as I/O. EFI_SUCCESS; EFI_NOT_FOUND without the DXE services table; the
// status of a failing map or add.
EFI_STATUS AddNonExistentSpace();

}  // namespace pci_host_bridge
