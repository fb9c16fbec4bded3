// Before the OS sees the root bridges' windows, each allocated window grows down over the
// free address space below it, so that the OS may place devices there.
#pragma once

#include "pci_hb_module.h"

namespace pci_host_bridge {

// Moves the base of the root bridge's window of Kind down over GCD space that nobody holds
// (taking it for the root bridge, so that no other window grows over it) or that this root
// bridge holds, not below a window of the same kind widened before under it, nor below the
// base of the root bridge's fabric range (nor 0x1000 for I/O, 1 MB below 4 GB, 4 GB above). EFI_SUCCESS; EFI_NOT_FOUND (an empty
// window); EFI_DEVICE_ERROR (no DXE services); EFI_INVALID_PARAMETER (Kind).
EFI_STATUS WidenWindow(PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_WINDOW_KIND Kind);

// Forgets the windows widened so far (a new round starts).
VOID ResetWidenedWindows();

}  // namespace pci_host_bridge
