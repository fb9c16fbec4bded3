/*
 * Prepares the GCD maps for the driver from the board table in gPciHb. AddFixedRanges works in two
 * passes: it first adds and claims the rows, then sets their attributes once all of them are in
 * the map. ReleaseFixedRanges undoes the claims and recognises them by the image handle together
 * with a null device handle. AddNonExistentSpace fills what is left and belongs after the fixed
 * ranges, because a type already in the map wins over the type of a row.
 */
#include "gcd_setup.h"

#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"

namespace pci_host_bridge {

namespace {

// Totals over the usable memory rows, which decide whether the whole span from the first to the
// last row is made uncached.
struct MEMORY_ROWS {
  UINT64 Count;
  UINT64 Uncached;
  UINT64 Lowest;
  UINT64 HighestEnd;
};

// A range that ends exactly at the top of the 64-bit space counts as wrapping too:
// 0xFFFFFFFFFFFFF000 + 0x1000 is 0, which is below the base.
BOOLEAN RangeWraps(UINT64 Base, UINT64 Length) { return Length == 0 || Base + Length < Base; }

// Adds the row and takes it for the image, unless the map gives it an owner already; the
// type the map has wins over the row's.
EFI_STATUS ClaimRow(const PCI_HB_FIXED_RANGE &Row, EFI_HANDLE ImageHandle) {
  EFI_PHYSICAL_ADDRESS Base = Row.Base;
  if (Row.Attributes == PCI_HB_FIXED_RANGE_IO) {
    // A range added before (by the core or a resource HOB) keeps its place.
    gDS->AddIoSpace(static_cast<EFI_GCD_IO_TYPE>(Row.Type), Row.Base, Row.Length);
    EFI_GCD_IO_SPACE_DESCRIPTOR Descriptor;
    // An owner found here is no error: the row is left to it and the caller goes on with the next
    // one. Only the entry that covers the row's first address is looked at.
    if (EFI_ERROR(gDS->GetIoSpaceDescriptor(Row.Base, &Descriptor)) ||
        Descriptor.ImageHandle != nullptr) {
      return EFI_SUCCESS;
    }
    // The null device handle marks the range as a fixed one of the image. ReleaseFixedRanges tests
    // for it, and it keeps these ranges apart from those placed for a root bridge.
    return gDS->AllocateIoSpace(EfiGcdAllocateAddress, Descriptor.GcdIoType, 0, Row.Length,
                                &Base, ImageHandle, nullptr);
  }
  gDS->AddMemorySpace(static_cast<EFI_GCD_MEMORY_TYPE>(Row.Type), Row.Base, Row.Length,
                      PCI_HB_MMIO_CAPABILITIES);
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR Descriptor;
  if (EFI_ERROR(gDS->GetMemorySpaceDescriptor(Row.Base, &Descriptor)) ||
      Descriptor.ImageHandle != nullptr) {
    return EFI_SUCCESS;
  }
  return gDS->AllocateMemorySpace(EfiGcdAllocateAddress, Descriptor.GcdMemoryType, 0,
                                  Row.Length, &Base, ImageHandle, nullptr);
}

// Every piece of [Lowest, HighestEnd) that lacks UC gets it added.
VOID AddUncached(UINT64 Lowest, UINT64 HighestEnd) {
  // Attributes are set on whole pages, so the walk starts at the beginning of the page that holds
  // Lowest.
  UINT64 At = Lowest & ~static_cast<UINT64>(EFI_PAGE_MASK);
  while (At < HighestEnd) {
    EFI_GCD_MEMORY_SPACE_DESCRIPTOR Descriptor;
    // An entry of length zero would leave At where it is and the loop would not end.
    if (EFI_ERROR(gDS->GetMemorySpaceDescriptor(At, &Descriptor)) || Descriptor.Length == 0) {
      return;
    }
    UINT64 End = Descriptor.BaseAddress + Descriptor.Length;
    // The last entry may reach beyond the rows and is cut there: for an entry of 0xFE000000 to
    // 0xFF000000 and HighestEnd 0xFE800000, only the lower half is changed.
    UINT64 PieceEnd = End < HighestEnd ? End : HighestEnd;
    if ((Descriptor.Attributes & EFI_MEMORY_UC) == 0) {
      gDS->SetMemorySpaceAttributes(At, PieceEnd - At, Descriptor.Attributes | EFI_MEMORY_UC);
    }
    At = PieceEnd;
  }
}

}  // namespace

EFI_STATUS AddFixedRanges(EFI_HANDLE ImageHandle) {
  if (gDS == nullptr) {
    return EFI_NOT_FOUND;
  }
  PCI_HB_BOARD_TABLE *Table = gPciHb.BoardTable;
  PCI_HB_FIXED_RANGE *Rows = PciHbFixedRanges(Table);
  // Lowest starts at the largest value so that the first memory row replaces it.
  MEMORY_ROWS Memory = {0, 0, ~0ull, 0};
  for (UINT64 i = 0; i < Table->FixedRangeCount; ++i) {
    const PCI_HB_FIXED_RANGE &Row = Rows[i];
    if (RangeWraps(Row.Base, Row.Length)) {
      DEBUG((DEBUG_ERROR, "PciHostBridge: fixed range %ld is empty or wraps\n", i));
      continue;
    }
    if (Row.Attributes != PCI_HB_FIXED_RANGE_IO) {
      Memory.Count++;
      Memory.Uncached += (Row.Attributes & EFI_MEMORY_UC) != 0 ? 1 : 0;
      Memory.Lowest = Row.Base < Memory.Lowest ? Row.Base : Memory.Lowest;
      UINT64 End = Row.Base + Row.Length;
      Memory.HighestEnd = End > Memory.HighestEnd ? End : Memory.HighestEnd;
    }
    EFI_STATUS Status = ClaimRow(Row, ImageHandle);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "PciHostBridge: fixed range %lx+%lx: %r\n", Row.Base, Row.Length,
             Status));
      // Rows claimed before the failing one stay claimed until ReleaseFixedRanges is called, and
      // no attributes have been set yet.
      return Status;
    }
  }
  // One memory row without UC is enough to turn this off. The span also covers the gaps between
  // rows, so it is only changed when the rows agree.
  BOOLEAN AllUncached = Memory.Count != 0 && Memory.Uncached == Memory.Count;
  if (AllUncached) {
    AddUncached(Memory.Lowest, Memory.HighestEnd);
  }
  for (UINT64 i = 0; i < Table->FixedRangeCount; ++i) {
    const PCI_HB_FIXED_RANGE &Row = Rows[i];
    if (Row.Attributes == PCI_HB_FIXED_RANGE_IO || RangeWraps(Row.Base, Row.Length)) {
      continue;
    }
    if (EFI_ERROR(gDS->SetMemorySpaceAttributes(Row.Base, Row.Length, Row.Attributes))) {
      // The second try drops the cache bits and keeps the others: 0x8000000000000008 becomes
      // 0x8000000000000000. If all memory rows are uncached, UC is put back, so 0x8000000000001001
      // becomes 0x8000000000000001.
      UINT64 Fallback = (Row.Attributes & ~PCI_HB_CACHE_ATTRIBUTES) |
                        (AllUncached ? EFI_MEMORY_UC : 0);
      gDS->SetMemorySpaceAttributes(Row.Base, Row.Length, Fallback);
    }
  }
  return EFI_SUCCESS;
}

VOID ReleaseFixedRanges(EFI_HANDLE ImageHandle) {
  if (gDS == nullptr || ImageHandle == nullptr || gPciHb.BoardTable == nullptr) {
    return;
  }
  PCI_HB_BOARD_TABLE *Table = gPciHb.BoardTable;
  PCI_HB_FIXED_RANGE *Rows = PciHbFixedRanges(Table);
  for (UINT64 i = 0; i < Table->FixedRangeCount; ++i) {
    const PCI_HB_FIXED_RANGE &Row = Rows[i];
    if (RangeWraps(Row.Base, Row.Length)) {
      continue;
    }
    // Only a row this image took (one that had an owner before was left to it).
    if (Row.Attributes == PCI_HB_FIXED_RANGE_IO) {
      EFI_GCD_IO_SPACE_DESCRIPTOR Io;
      // Both handles must match. A range with a device handle belongs to a root bridge and is
      // freed with that root bridge's resources.
      if (!EFI_ERROR(gDS->GetIoSpaceDescriptor(Row.Base, &Io)) && Io.ImageHandle == ImageHandle &&
          Io.DeviceHandle == nullptr) {
        gDS->FreeIoSpace(Row.Base, Row.Length);
      }
      continue;
    }
    EFI_GCD_MEMORY_SPACE_DESCRIPTOR Memory;
    if (!EFI_ERROR(gDS->GetMemorySpaceDescriptor(Row.Base, &Memory)) &&
        Memory.ImageHandle == ImageHandle && Memory.DeviceHandle == nullptr) {
      gDS->FreeMemorySpace(Row.Base, Row.Length);
    }
  }
}

EFI_STATUS AddNonExistentSpace() {
  EFI_DXE_SERVICES *Services = nullptr;
  if (EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiDxeServicesTableGuid,
                                               reinterpret_cast<VOID **>(&Services))) ||
      Services == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINTN Count = 0;
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Memory = nullptr;
  EFI_STATUS Status = Services->GetMemorySpaceMap(&Count, &Memory);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The loop runs over a copy of the map, so the entries added here do not change what it visits.
  // The first failing add ends it, and the copy is still freed below before the status is
  // returned.
  for (UINTN i = 0; i < Count && !EFI_ERROR(Status); ++i) {
    if (Memory[i].GcdMemoryType == EfiGcdMemoryTypeNonExistent) {
      Status = Services->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, Memory[i].BaseAddress,
                                        Memory[i].Length, PCI_HB_MMIO_CAPABILITIES);
    }
  }
  FreePool(Memory);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_GCD_IO_SPACE_DESCRIPTOR *Io = nullptr;
  Status = Services->GetIoSpaceMap(&Count, &Io);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN i = 0; i < Count && !EFI_ERROR(Status); ++i) {
    if (Io[i].GcdIoType == EfiGcdIoTypeNonExistent) {
      Status = Services->AddIoSpace(EfiGcdIoTypeIo, Io[i].BaseAddress, Io[i].Length);
    }
  }
  FreePool(Io);
  return Status;
}

}  // namespace pci_host_bridge
