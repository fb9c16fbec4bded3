// Placement of a root bridge's requests inside the data fabric's ranges of that root
// bridge, and the recovery of a system short of 32-bit MMIO: the MMIO bottom is lowered
// through the configuration-token service and the system reset cold.
#pragma once

#include "pci_hb_module.h"

namespace pci_host_bridge {

// Configuration token of the MMIO bottom below 4 GB, in 16 MB units.
inline constexpr UINT32 PCI_HB_MMIO_BOTTOM_TOKEN = 8;
// TOP_MEM: the first address above the memory below 4 GB.
inline constexpr UINT32 PCI_HB_MSR_TOP_MEM = 0xC001001A;
// CPUID 0x80000001 EAX, family and model fields, of family 19h models 60h-6Fh: these
// processors take the lowered bottom on 16 MB steps unless "PCI_COMMON" asks for 256 MB.
inline constexpr UINT32 PCI_HB_FINE_BOTTOM_SIGNATURE_MASK = 0x0FFF0F00;
inline constexpr UINT32 PCI_HB_FINE_BOTTOM_SIGNATURE = 0x00A60F00;

// Places every window request of the root bridge inside the fabric's ranges of it.
// EFI_SUCCESS; EFI_NOT_FOUND (no fabric topology or resource service, or no fabric root
// bridge with the board entry's bus: nothing is placed); EFI_OUT_OF_RESOURCES (some did
// not fit, see PlaceRootBridgeRequests); EFI_INVALID_PARAMETER (a request is refused);
// a fabric service's error.
EFI_STATUS ReallocateFabricResources(PCI_HB_ROOT_BRIDGE *RootBridge);

// The base of the fabric's range of the root bridge for windows of Kind (a
// PCI_HB_WINDOW_KIND): what a window may widen down to. FALSE without the fabric services
// or a range.
BOOLEAN FabricRangeBase(PCI_HB_ROOT_BRIDGE *RootBridge, UINT32 Kind, UINT64 *Base);

// Places the root bridge's requests (inside the fabric's ranges, or by the GCD alone
// when the fabric services are missing), then, when 32-bit MMIO requests stayed unplaced
// and a lower MMIO bottom would hold them all, sets the bottom token and resets cold (it
// does not return then). The same bottom asked for twice is not asked for again: a
// lowering that did not take effect does not reset the system in a loop.
// EFI_SUCCESS; EFI_OUT_OF_RESOURCES (some requests are not satisfied); the placement's
// other errors; the token service's error.
EFI_STATUS FitMmioBelow4G(PCI_HB_ROOT_BRIDGE *RootBridge);

}  // namespace pci_host_bridge
