#include "acpi_names.h"

#include "aml_patch.h"
#include "aml_table.h"
#include "library/memory_allocation.h"
#include "uefi/protocols/acpi_table.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/uefi_lib.h"
#include "root_bridge_range.h"
#include "uefi/protocols/acpi_sdt.h"
#include "window_widening.h"

namespace pci_host_bridge {

namespace {

// Attributes behind "CPRB" and "LVGA".
constexpr UINT64 COMPATIBLE_IO_ATTRIBUTES =
    EFI_PCI_ATTRIBUTE_ISA_MOTHERBOARD_IO | EFI_PCI_ATTRIBUTE_ISA_IO |
    EFI_PCI_ATTRIBUTE_IDE_PRIMARY_IO | EFI_PCI_ATTRIBUTE_IDE_SECONDARY_IO |
    EFI_PCI_ATTRIBUTE_ISA_IO_16;
static_assert(COMPATIBLE_IO_ATTRIBUTES == 0x10063);
constexpr UINT64 VGA_ATTRIBUTES = EFI_PCI_ATTRIBUTE_VGA_PALETTE_IO | EFI_PCI_ATTRIBUTE_VGA_MEMORY |
                                  EFI_PCI_ATTRIBUTE_VGA_IO | EFI_PCI_ATTRIBUTE_VGA_PALETTE_IO_16 |
                                  EFI_PCI_ATTRIBUTE_VGA_IO_16;
static_assert(VGA_ATTRIBUTES == 0x6001C);
constexpr UINTN FADT_DSDT_END = EFI_ACPI_FADT_DSDT_OFFSET + sizeof(UINT32);
constexpr UINTN FADT_X_DSDT_END = EFI_ACPI_FADT_X_DSDT_OFFSET + sizeof(UINT64);

// The four-character device name of a root bridge (the board entry's, not terminated).
struct DEVICE_NAME {
  CHAR8 Text[5];
};

DEVICE_NAME NameOf(const PCI_HB_ROOT_BRIDGE *RootBridge) {
  DEVICE_NAME Name = {};
  if (RootBridge->AslName != nullptr) {
    CopyMem(Name.Text, RootBridge->AslName, 4);
  }
  return Name;
}

// The bus range the OS is told: the root bridge's bus descriptor as the bus driver left it.
VOID SettleBusRange(PCI_HB_ROOT_BRIDGE *RootBridge) {
  UINT64 Lowest = 0;
  UINT64 Highest = 0;
  if (EFI_ERROR(RootBridgeBusRange(RootBridge, &Lowest, &Highest))) {
    return;
  }
  RootBridge->BusRange.Base = Lowest;
  RootBridge->BusRange.Limit = Highest;
  RootBridge->BusRange.Length = Highest - Lowest + 1;
  RootBridge->BusRange.State = PCI_HB_APERTURE_BUS_SETTLED;
}

struct NAME_VALUE {
  const CHAR8 *Name;
  UINT64 Value;
};

// Writes the root bridge's names; TRUE when it carries "LVGA" = 1.
BOOLEAN PatchRootBridge(PCI_HB_AML_TABLE *Dsdt, const PCI_HB_ROOT_BRIDGE *RootBridge) {
  DEVICE_NAME Device = NameOf(RootBridge);
  BOOLEAN Vga = (RootBridge->Attributes & VGA_ATTRIBUTES) != 0;
  const NAME_VALUE Names[] = {
      {"CPRB", (RootBridge->Supports & COMPATIBLE_IO_ATTRIBUTES) != 0 ? 1u : 0u},
      {"LVGA", Vga ? 1u : 0u},
      {"BRB", RootBridge->BusRange.Base},
      {"BRL", RootBridge->BusRange.Length},
      {"IOB", RootBridge->IoWindow.Base},
      {"IOL", RootBridge->IoWindow.Length},
      {"MBB", RootBridge->MmioBelow4G.Base},
      {"MBL", RootBridge->MmioBelow4G.Length},
      {"MAB", RootBridge->MmioAbove4G.Base},
      {"MAM", RootBridge->MmioAbove4G.Limit},
      {"MAL", RootBridge->MmioAbove4G.Length},
  };
  // A board ASL may leave out any name: a patch that finds nothing is skipped.
  for (const NAME_VALUE &Entry : Names) {
    PatchAmlName(Dsdt, Device.Text, Entry.Name, Entry.Value);
  }
  if (RootBridge->Disabled) {
    PatchAmlName(Dsdt, Device.Text, "STAV", 0);
  }
  return Vga;
}

VOID FixChecksum(EFI_ACPI_DESCRIPTION_HEADER *Table) {
  Table->Checksum = 0;
  auto *Bytes = reinterpret_cast<const UINT8 *>(Table);
  UINT8 Sum = 0;
  for (UINT32 i = 0; i < Table->Length; ++i) {
    Sum = static_cast<UINT8>(Sum + Bytes[i]);
  }
  Table->Checksum = static_cast<UINT8>(0u - Sum);
}

// The UIDs, and the protocols of root bridges disabled since they were installed.
VOID PublishUids(PCI_HB_AML_TABLE *Dsdt) {
  UINT64 Position = 0;
  for (UINT64 h = 0; h < gPciHb.HostBridgeCount; ++h) {
    PCI_HB_HOST_BRIDGE *HostBridge = &gPciHb.HostBridges[h];
    for (UINT64 i = 0; i < HostBridge->RootBridges.Count; ++i, ++Position) {
      PCI_HB_ROOT_BRIDGE *RootBridge = RootBridgeAt(HostBridge, i);
      auto *Path = reinterpret_cast<PCI_HB_ROOT_BRIDGE_DEVICE_PATH *>(RootBridge->DevicePath);
      if (Path != nullptr) {
        if (RootBridge->Disabled) {
          Path->Acpi.UID = static_cast<UINT32>(Position);
        }
        DEVICE_NAME Device = NameOf(RootBridge);
        PatchAmlName(Dsdt, Device.Text, "_UID", Path->Acpi.UID);
      }
      if (RootBridge->Disabled && RootBridge->Handle != nullptr) {
        EFI_STATUS Status = gBS->UninstallMultipleProtocolInterfaces(
            RootBridge->Handle, &gEfiPciRootBridgeIoProtocolGuid, &RootBridge->Io,
            &gEfiDevicePathProtocolGuid, RootBridge->DevicePath, nullptr);
        if (!EFI_ERROR(Status)) {
          RootBridge->Handle = nullptr;
        }
      }
    }
  }
}

// Room for the integers that grow: a few bytes each, and the package lengths around them.
constexpr UINTN GROWTH_PER_ROOT_BRIDGE = 1024;

// Puts the patched copy in place of Dsdt: over it when the length is the same, else as a
// new table installed in place of the old one (the FADT then names the new one).
EFI_STATUS CommitDsdt(EFI_ACPI_DESCRIPTION_HEADER *Dsdt, PCI_HB_AML_TABLE *Copy) {
  auto *Patched = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER *>(Copy->Bytes);
  FixChecksum(Patched);
  if (Copy->Length == Dsdt->Length) {
    CopyMem(Dsdt, Copy->Bytes, Copy->Length);
    return EFI_SUCCESS;
  }
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiAcpiSdtProtocolGuid, nullptr, &Interface))) {
    return EFI_NOT_READY;
  }
  auto *Sdt = static_cast<EFI_ACPI_SDT_PROTOCOL *>(Interface);
  UINTN Key = 0;
  BOOLEAN Known = FALSE;
  for (UINTN Index = 0; Index < PCI_HB_MAX_ACPI_TABLES && !Known; ++Index) {
    EFI_ACPI_SDT_HEADER *Table = nullptr;
    EFI_ACPI_TABLE_VERSION Version = 0;
    if (EFI_ERROR(Sdt->GetAcpiTable(Index, &Table, &Version, &Key))) {
      break;
    }
    Known = reinterpret_cast<VOID *>(Table) == reinterpret_cast<VOID *>(Dsdt);
  }
  if (!Known || EFI_ERROR(gBS->LocateProtocol(&gEfiAcpiTableProtocolGuid, nullptr, &Interface))) {
    return EFI_NOT_READY;
  }
  auto *Acpi = static_cast<EFI_ACPI_TABLE_PROTOCOL *>(Interface);
  EFI_STATUS Status = Acpi->UninstallAcpiTable(Acpi, Key);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN NewKey = 0;
  return Acpi->InstallAcpiTable(Acpi, Copy->Bytes, Copy->Length, &NewKey);
}

}  // namespace

EFI_STATUS FindDsdt(EFI_ACPI_DESCRIPTION_HEADER **Dsdt) {
  VOID *Interface = nullptr;
  if (Dsdt == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiAcpiSdtProtocolGuid, nullptr, &Interface))) {
    return EFI_NOT_AVAILABLE_YET;
  }
  auto *Sdt = static_cast<EFI_ACPI_SDT_PROTOCOL *>(Interface);
  UINT64 Address32 = 0;
  UINT64 Address64 = 0;
  BOOLEAN Seen10 = FALSE;
  BOOLEAN SeenLater = FALSE;
  for (UINTN Index = 0; Index < PCI_HB_MAX_ACPI_TABLES && !(Seen10 && SeenLater); ++Index) {
    EFI_ACPI_SDT_HEADER *Table = nullptr;
    EFI_ACPI_TABLE_VERSION Version = 0;
    UINTN Key = 0;
    if (EFI_ERROR(Sdt->GetAcpiTable(Index, &Table, &Version, &Key))) {
      break;
    }
    if (Table == nullptr || Table->Signature != EFI_ACPI_FADT_SIGNATURE) {
      continue;
    }
    const auto *Bytes = reinterpret_cast<const UINT8 *>(Table);
    UINT32 Dsdt32 = 0;
    UINT64 Dsdt64 = 0;
    // The FADT is the board's: read only the fields its length covers.
    if (Table->Length >= FADT_DSDT_END) {
      CopyMem(&Dsdt32, Bytes + EFI_ACPI_FADT_DSDT_OFFSET, sizeof(Dsdt32));
    }
    if ((Version & EFI_ACPI_TABLE_VERSION_1_0B) != 0) {
      Seen10 = TRUE;
      Address32 = Address32 != 0 ? Address32 : Dsdt32;
      continue;
    }
    SeenLater = TRUE;
    if (Table->Length >= FADT_X_DSDT_END) {
      CopyMem(&Dsdt64, Bytes + EFI_ACPI_FADT_X_DSDT_OFFSET, sizeof(Dsdt64));
    }
    // A later FADT without X_DSDT still names its DSDT in the 32-bit field.
    Address64 = Address64 != 0 ? Address64 : (Dsdt64 != 0 ? Dsdt64 : Dsdt32);
  }
  UINT64 Address = Address64 != 0 ? Address64 : Address32;
  auto *Found = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER *>(static_cast<UINTN>(Address));
  if (Found == nullptr || Found->Signature != EFI_ACPI_DSDT_SIGNATURE ||
      Found->Length < sizeof(EFI_ACPI_DESCRIPTION_HEADER)) {
    return EFI_NOT_FOUND;
  }
  *Dsdt = Found;
  return EFI_SUCCESS;
}

VOID EFIAPI UpdateDsdtForRootBridges(EFI_EVENT Event, VOID *Context) {
  EFI_ACPI_DESCRIPTION_HEADER *Dsdt = nullptr;
  EFI_STATUS Status = FindDsdt(&Dsdt);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: no DSDT to patch: %r\n", Status));
    return;
  }
  ResetWidenedWindows();
  for (UINT64 h = 0; h < gPciHb.HostBridgeCount; ++h) {
    PCI_HB_HOST_BRIDGE *HostBridge = &gPciHb.HostBridges[h];
    for (UINT64 i = 0; i < HostBridge->RootBridges.Count; ++i) {
      PCI_HB_ROOT_BRIDGE *RootBridge = RootBridgeAt(HostBridge, i);
      if (RootBridge->Disabled) {
        continue;
      }
      SettleBusRange(RootBridge);
      WidenWindow(RootBridge, PciHbWindowIo);
      WidenWindow(RootBridge, PciHbWindowMmioBelow4G);
      WidenWindow(RootBridge, PciHbWindowMmioAbove4G);
    }
  }

  UINT64 RootBridges = 0;
  for (UINT64 h = 0; h < gPciHb.HostBridgeCount; ++h) {
    RootBridges += gPciHb.HostBridges[h].RootBridges.Count;
  }
  PCI_HB_AML_TABLE Copy = {nullptr, Dsdt->Length,
                           Dsdt->Length + GROWTH_PER_ROOT_BRIDGE * (RootBridges + 1)};
  Copy.Bytes = static_cast<UINT8 *>(AllocatePool(Copy.Capacity));
  if (Copy.Bytes == nullptr) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: no memory to patch the DSDT\n"));
    return;
  }
  CopyMem(Copy.Bytes, Dsdt, Dsdt->Length);
  BOOLEAN VgaSeen = FALSE;
  for (UINT64 h = 0; h < gPciHb.HostBridgeCount; ++h) {
    PCI_HB_HOST_BRIDGE *HostBridge = &gPciHb.HostBridges[h];
    for (UINT64 i = 0; i < HostBridge->RootBridges.Count; ++i) {
      VgaSeen = PatchRootBridge(&Copy, RootBridgeAt(HostBridge, i)) || VgaSeen;
    }
  }
  // Some root bridge must decode the legacy VGA ranges: the first one does by default.
  if (!VgaSeen && gPciHb.HostBridgeCount != 0 && gPciHb.HostBridges[0].RootBridges.Count != 0) {
    DEVICE_NAME First = NameOf(RootBridgeAt(&gPciHb.HostBridges[0], 0));
    PatchAmlName(&Copy, First.Text, "LVGA", 1);
  }
  PatchAmlName(&Copy, nullptr, "PEBS", PCI_HB_DSDT_ECAM_BASE);
  PublishUids(&Copy);
  Status = CommitDsdt(Dsdt, &Copy);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: patched DSDT not published: %r\n", Status));
  }
  FreePool(Copy.Bytes);
  gBS->CloseEvent(Event);
  gPciHb.ReadyToBootEvent = nullptr;
}

}  // namespace pci_host_bridge
