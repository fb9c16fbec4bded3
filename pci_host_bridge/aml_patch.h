// Finding named AML objects in a definition block and overwriting the integers that Name
// objects hold. The AML comes from the board's tables: every position is bounded by the
// length given.
#pragma once

#include "pci_hb_module.h"
#include "uefi/acpi.h"

namespace pci_host_bridge {

enum PCI_HB_AML_KIND : UINT32 {
  PciHbAmlScope,
  PciHbAmlName,
  PciHbAmlMethod,
  PciHbAmlDevice,
  PciHbAmlProcessor,
  PciHbAmlThermalZone,
  PciHbAmlPowerResource,
  PciHbAmlOperationRegion,
};

struct PCI_HB_AML_OBJECT {
  UINTN OpcodePosition;     // the opcode (its 0x5B prefix for the extended ones)
  UINTN PkgLengthPosition;  // 0 for objects without a package length
  UINT32 PkgLength;         // counted from PkgLengthPosition
  UINTN NamePosition;
  UINTN DataPosition;       // after the name and the kind's fixed bytes
};

// Name padded with '_' to four characters (NULL or "" is "____"; only four are taken).
VOID PadAmlName(const CHAR8 *Name, UINT8 (&Padded)[4]);

// Decodes the package length at Data[0..Length). FALSE when it runs past Length.
BOOLEAN DecodePkgLength(const UINT8 *Data, UINTN Length, UINT32 *PkgLength, UINTN *Bytes);

// The first object of Kind named Name (padded with '_' to four characters; NULL or "" is
// "____"). Hits of the name without the kind's opcode are skipped. EFI_SUCCESS;
// EFI_NOT_FOUND; EFI_INVALID_PARAMETER (NULL Data or Result).
EFI_STATUS FindAmlObject(const UINT8 *Data, UINTN Length, const CHAR8 *Name, PCI_HB_AML_KIND Kind,
                         PCI_HB_AML_OBJECT *Result);

// Writes Value into the integer of the Name object Name, in the width it is encoded with
// (Zero and One take only 0 and 1). EFI_SUCCESS; EFI_NOT_FOUND; EFI_INVALID_PARAMETER (any
// other encoding, a value the encoding cannot hold, an integer past Length).
EFI_STATUS SetAmlNameValue(UINT8 *Data, UINTN Length, const CHAR8 *Name, UINT64 Value);

// The same inside the body of the Device DeviceName of a DSDT. EFI_SUCCESS; EFI_NOT_FOUND;
// EFI_INVALID_PARAMETER (not a DSDT, a length below its header, or as SetAmlNameValue).
EFI_STATUS SetDeviceNameValue(EFI_ACPI_DESCRIPTION_HEADER *Dsdt, const CHAR8 *DeviceName,
                              const CHAR8 *Name, UINT64 Value);

}  // namespace pci_host_bridge
