// Patching the integers of Name objects in a copy of a DSDT that may grow: the term lists
// are walked object by object (a name inside a child device or a method is not the
// device's own), and an integer too narrow for its value, such as the Zero or Ones that
// compilers emit for placeholders, is re-encoded wider, the enclosing package lengths and
// the table length following. Every position is bounded by the table's length.
#pragma once

#include "pci_hb_module.h"
#include "uefi/acpi.h"

namespace pci_host_bridge {

struct PCI_HB_AML_TABLE {
  UINT8 *Bytes;     // the whole table, header first
  UINTN Length;     // as the header says
  UINTN Capacity;   // bytes the buffer holds
};

// Deepest nesting of packages the walk follows; deeper objects are not found.
inline constexpr UINTN PCI_HB_AML_MAX_DEPTH = 16;

// Writes Value into the Name object Name of the first Device named DeviceName (its last
// name segment, padded with '_'), or, for a NULL DeviceName, of the table's root and its
// Scope bodies. EFI_SUCCESS; EFI_NOT_FOUND (no such device or name, or the walk met an
// object it cannot step over first); EFI_INVALID_PARAMETER (the Name holds no integer, the
// table is no DSDT or shorter than its header); EFI_BUFFER_TOO_SMALL (the wider integer
// does not fit the capacity; nothing is changed).
EFI_STATUS PatchAmlName(PCI_HB_AML_TABLE *Table, const CHAR8 *DeviceName, const CHAR8 *Name,
                        UINT64 Value);

}  // namespace pci_host_bridge
