/*
 * Turns a root bridge's submitted window requests into address ranges that it owns in the GCD
 * maps. For each window kind the requests are laid out as one block and the block is allocated;
 * when that fails, one request is dropped and the rest is tried again, so a partial placement
 * still leaves windows behind. The answers go back into the request descriptors, while the root
 * bridge's window fields describe the block. The owner pair of driver image and root bridge handle
 * is what ReleaseRootBridgeResources later looks for, and that release has to come before a new
 * placement for the same root bridge.
 */
#include "gcd_placement.h"

#include "descriptors.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"

namespace pci_host_bridge {

namespace {

// The flag spans two bits and is compared as a whole, because cacheable memory that is not
// prefetchable sets only one of them and must not pass.
constexpr UINT8 PREFETCHABLE = EFI_ACPI_MEMORY_RESOURCE_SPECIFIC_FLAG_CACHEABLE_PREFETCHABLE;

// n when Mask is 2^n - 1 (all ones: 64); -1 otherwise.
INT32 AlignmentBits(UINT64 Mask) {
  // Adding one to 2^n - 1 carries through all its set bits: 0xFFF & 0x1000 is 0, and the 12 set
  // bits are the result. 0xF0F & 0xF10 leaves 0xF00, so that mask is refused. All ones wraps to 0
  // and passes.
  if ((Mask & (Mask + 1)) != 0) {
    return -1;
  }
  return Mask == ~0ull ? 64 : __builtin_popcountll(Mask);
}

// Highest address a request may use, or 0 for a granularity that is not allowed.
UINT64 HighestAddress(const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR &Descriptor) {
  UINT64 Granularity = Descriptor.AddrSpaceGranularity;
  // I/O requests may leave the granularity at 0. A memory request with 0 matches no case below and
  // ends at the 0 that CheckWindowRequests refuses.
  if (Granularity == 0 && Descriptor.ResType == ACPI_ADDRESS_SPACE_TYPE_IO) {
    Granularity = 16;
  }
  switch (Granularity) {
    case 16:
      return 0xFFFF;
    case 32:
      return 0xFFFFFFFF;
    case 64:
      return ~0ull;
  }
  return 0;
}

// The resource type decides first, so the granularity of an I/O request plays no part. The result
// selects both the window and the row of the bounds.
PCI_HB_WINDOW_KIND KindOf(const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR &Descriptor) {
  if (Descriptor.ResType == ACPI_ADDRESS_SPACE_TYPE_IO) {
    return PciHbWindowIo;
  }
  return Descriptor.AddrSpaceGranularity == 32 ? PciHbWindowMmioBelow4G : PciHbWindowMmioAbove4G;
}

// A request of Kind that still waits for space.
BOOLEAN Pending(const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request, PCI_HB_WINDOW_KIND Kind,
                const BOOLEAN *Dropped, UINT64 Index) {
  // Index must be the request's place in the descriptor list, since Dropped runs parallel to it. A
  // request of length zero needs no space and was marked satisfied before the first window is
  // placed.
  return IsSelected(Request, PciHbSelectWindows) && KindOf(*Request) == Kind &&
         Request->AddrLen != 0 && !Dropped[Index];
}

// Offsets of the pending requests of Kind in one block, the largest alignment first so
// that none is padded more than it must be. FALSE when the block would pass the top of
// the space (*Culprit then names the request that does not fit).
BOOLEAN LayOut(PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_WINDOW_KIND Kind, const BOOLEAN *Dropped,
               UINT64 *Offsets, UINT64 *Total, UINT64 *Mask, UINT64 *Culprit) {
  UINT64 Count = RootBridge->Descriptors.Count;
  UINT64 End = 0;
  *Mask = 0;
  BOOLEAN *Done = static_cast<BOOLEAN *>(AllocateZeroPool(Count * sizeof(BOOLEAN)));
  if (Done == nullptr) {
    return FALSE;
  }
  BOOLEAN Fits = TRUE;
  // Each round takes the waiting request with the largest mask. With lengths 0x1000 (mask 0xFFF)
  // and 0x100000 (mask 0xFFFFF), the larger goes to offset 0 and the smaller to 0x100000, 0x101000
  // in total; the other way round the padding would make it 0x200000.
  for (;;) {
    UINT64 Next = Count;
    for (UINT64 i = 0; i < Count; ++i) {
      const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request = DescriptorAt(RootBridge, i);
      // The comparison is strict, so requests with equal masks keep the order of the descriptor
      // list.
      if (!Done[i] && Pending(Request, Kind, Dropped, i) &&
          (Next == Count || Request->AddrRangeMax > DescriptorAt(RootBridge, Next)->AddrRangeMax)) {
        Next = i;
      }
    }
    if (Next == Count) {
      break;
    }
    Done[Next] = TRUE;
    const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request = DescriptorAt(RootBridge, Next);
    UINT64 AlignMask = Request->AddrRangeMax;
    // Rounds End up to a multiple of AlignMask + 1: End 0x101000 with mask 0xFFFF gives 0x110000.
    UINT64 Offset = (End + AlignMask) & ~AlignMask;
    // Rounding past the top of the space wraps to a smaller number, which the first test catches;
    // the second catches a length that wraps. A mask of all ones turns every offset into 0, so
    // such a request fits only as the first of its block.
    if ((End != 0 && Offset < End) || Offset + Request->AddrLen < Offset) {
      *Culprit = Next;
      Fits = FALSE;
      break;
    }
    Offsets[Next] = Offset;
    End = Offset + Request->AddrLen;
    *Mask = AlignMask > *Mask ? AlignMask : *Mask;
  }
  FreePool(Done);
  *Total = End;
  return Fits;
}

// The pending request of Kind with the largest length.
UINT64 LargestPending(PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_WINDOW_KIND Kind,
                      const BOOLEAN *Dropped) {
  UINT64 Count = RootBridge->Descriptors.Count;
  // Count stands for "none found", which PlaceWindow takes as the sign to give up.
  UINT64 Best = Count;
  for (UINT64 i = 0; i < Count; ++i) {
    const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request = DescriptorAt(RootBridge, i);
    if (Pending(Request, Kind, Dropped, i) &&
        (Best == Count || Request->AddrLen > DescriptorAt(RootBridge, Best)->AddrLen)) {
      Best = i;
    }
  }
  return Best;
}

// One GCD block for the whole layout, top-down below Bounds.Highest and not under
// Bounds.Lowest. EFI_SUCCESS; EFI_OUT_OF_RESOURCES.
EFI_STATUS AllocateBlock(PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_WINDOW_KIND Kind,
                         const PCI_HB_PLACEMENT_BOUNDS &Bounds, UINT64 Total, UINT64 Mask,
                         EFI_PHYSICAL_ADDRESS *Base) {
  // Total is at least 1 here, because PlaceWindow returns before calling with an empty layout, so
  // Total - 1 cannot wrap. Bounds of 0 to 0xFFFF accept a Total of 0x10000 and refuse 0x10001.
  if (!Bounds.Usable || Total - 1 > Bounds.Highest - Bounds.Lowest) {
    return EFI_OUT_OF_RESOURCES;
  }
  // GCD takes the alignment as a number of bits. Mask is the largest mask in the block, so a base
  // aligned to it keeps the smaller alignments of the inner offsets too.
  UINTN Alignment = static_cast<UINTN>(AlignmentBits(Mask));
  *Base = Bounds.Highest;
  EFI_STATUS Status;
  if (Kind == PciHbWindowIo) {
    Status = gDS->AllocateIoSpace(EfiGcdAllocateMaxAddressSearchTopDown, EfiGcdIoTypeIo,
                                  Alignment, Total, Base, RootBridge->ImageHandle,
                                  RootBridge->Handle);
  } else {
    Status = gDS->AllocateMemorySpace(EfiGcdAllocateMaxAddressSearchTopDown,
                                      EfiGcdMemoryTypeMemoryMappedIo, Alignment, Total, Base,
                                      RootBridge->ImageHandle, RootBridge->Handle);
  }
  if (EFI_ERROR(Status)) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The search knows only a highest address: a block under the range is outside it.
  if (*Base < Bounds.Lowest) {
    // The block is given back at once; otherwise the root bridge would own a range that none of
    // its windows describes.
    if (Kind == PciHbWindowIo) {
      gDS->FreeIoSpace(*Base, Total);
    } else {
      gDS->FreeMemorySpace(*Base, Total);
    }
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// The cache attributes of a placed memory request: write-through where prefetchable,
// else (or when that is refused) uncached.
VOID SetRequestAttributes(const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request) {
  if (Request->ResType == ACPI_ADDRESS_SPACE_TYPE_IO) {
    return;
  }
  if ((Request->SpecificFlag & PREFETCHABLE) == PREFETCHABLE &&
      !EFI_ERROR(gDS->SetMemorySpaceAttributes(Request->AddrRangeMin, Request->AddrLen,
                                               EFI_MEMORY_WT))) {
    return;
  }
  // Reached for memory that is not prefetchable and after a refused write-through. A second
  // refusal is only logged: the request keeps its address and counts as satisfied.
  if (EFI_ERROR(gDS->SetMemorySpaceAttributes(Request->AddrRangeMin, Request->AddrLen,
                                              EFI_MEMORY_UC))) {
    DEBUG((DEBUG_WARN, "PciHostBridge: no cache attribute for %lx+%lx\n",
           Request->AddrRangeMin, Request->AddrLen));
  }
}

// Places the requests of one window kind as one block that becomes the window: the
// window holds only space the root bridge owns. A block that does not fit loses its
// largest request (marked not satisfied, written to Record) until the rest fits.
BOOLEAN PlaceWindow(PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_WINDOW_KIND Kind,
                    const PCI_HB_PLACEMENT_BOUNDS &Bounds, BOOLEAN *Dropped, UINT64 *Offsets,
                    PCI_HB_OUT_OF_RESOURCES *Record) {
  BOOLEAN Short = FALSE;
  // Each pass either returns or drops one more request, so the loop ends after at most one pass
  // more than there are requests of this kind.
  for (;;) {
    UINT64 Total = 0;
    UINT64 Mask = 0;
    UINT64 Culprit = RootBridge->Descriptors.Count;
    BOOLEAN Fits = LayOut(RootBridge, Kind, Dropped, Offsets, &Total, &Mask, &Culprit);
    // Pending requests have a length above zero, so a total of 0 means that none is left. The
    // window is then not touched, which is why an old one must have been cleared beforehand.
    if (Fits && Total == 0) {
      return Short;  // nothing (left) to place
    }
    EFI_PHYSICAL_ADDRESS Base = 0;
    if (Fits && !EFI_ERROR(AllocateBlock(RootBridge, Kind, Bounds, Total, Mask, &Base))) {
      PCI_HB_APERTURE *Window = WindowOfKind(RootBridge, Kind);
      // Limit is the last address inside the window, not the first one after it: Base 0x80000000
      // with Total 0x101000 gives 0x80100FFF.
      Window->Base = Base;
      Window->Length = Total;
      Window->Limit = Base + Total - 1;
      Window->AlignmentMask = Mask;
      Window->MaxAddress = Bounds.Highest;
      Window->State = PCI_HB_APERTURE_ALLOCATED;
      for (UINT64 i = 0; i < RootBridge->Descriptors.Count; ++i) {
        EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request = DescriptorAt(RootBridge, i);
        // Offsets holds values of this layout only for requests that are still pending; the
        // entries of dropped requests or other kinds may be left from earlier passes.
        if (Pending(Request, Kind, Dropped, i)) {
          Request->AddrRangeMin = Base + Offsets[i];
          Request->AddrTranslationOffset = EFI_RESOURCE_SATISFIED;
          SetRequestAttributes(Request);
        }
      }
      return Short;
    }
    // A layout that runs off the top of the space names the request to drop. When the allocation
    // failed there is no such culprit, and the largest request goes, as that frees the most room.
    UINT64 Drop = Culprit < RootBridge->Descriptors.Count ? Culprit
                                                          : LargestPending(RootBridge, Kind, Dropped);
    if (Drop >= RootBridge->Descriptors.Count) {
      return Short;
    }
    EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request = DescriptorAt(RootBridge, Drop);
    DEBUG((DEBUG_ERROR, "PciHostBridge: request type %d length %lx mask %lx does not fit\n",
           Request->ResType, Request->AddrLen, Request->AddrRangeMax));
    // Every drop overwrites the descriptor, so the record ends up with the last request dropped,
    // whichever window kind it belonged to.
    CopyMem(&Record->Descriptor, Request, sizeof(Record->Descriptor));
    Dropped[Drop] = TRUE;
    Short = TRUE;
  }
}

VOID ClearWindow(PCI_HB_APERTURE *Window) { ZeroMem(Window, sizeof(*Window)); }

}  // namespace

EFI_STATUS AccessOutOfResourcesRecord(PCI_HB_OUT_OF_RESOURCES *Record, BOOLEAN Read) {
  if (Read) {
    UINTN Size = sizeof(*Record);
    EFI_STATUS Status = gRT->GetVariable(PCI_HB_OUT_OF_RESOURCES_NAME, &gPciHbOutOfResourcesGuid,
                                         nullptr, &Size, Record);
    // A variable shorter than the record reads without an error, so the size is checked as well; a
    // partly filled record is never handed on.
    if (EFI_ERROR(Status) || Size != sizeof(*Record)) {
      ZeroMem(Record, sizeof(*Record));
      return EFI_ERROR(Status) ? Status : EFI_BAD_BUFFER_SIZE;
    }
    return EFI_SUCCESS;
  }
  // The attributes ask for boot-service access alone, so the record is not kept over a reset and
  // cannot be read at runtime.
  return gRT->SetVariable(PCI_HB_OUT_OF_RESOURCES_NAME, &gPciHbOutOfResourcesGuid,
                          EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(*Record), Record);
}

EFI_STATUS CheckWindowRequests(const PCI_HB_ROOT_BRIDGE *RootBridge) {
  for (UINT64 i = 0; i < RootBridge->Descriptors.Count; ++i) {
    const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request = DescriptorAt(RootBridge, i);
    if (!IsSelected(Request, PciHbSelectWindows)) {
      continue;
    }
    // A mask of 0 passes and asks for no alignment.
    if (AlignmentBits(Request->AddrRangeMax) < 0 || HighestAddress(*Request) == 0) {
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS PlaceRootBridgeRequests(PCI_HB_ROOT_BRIDGE *RootBridge,
                                   const PCI_HB_PLACEMENT_BOUNDS (&Bounds)[PciHbWindowKinds]) {
  PCI_HB_OUT_OF_RESOURCES Record;
  // The earlier record is read first so that its count can go on from there; it is stored again
  // only if some request does not fit.
  if (!EFI_ERROR(AccessOutOfResourcesRecord(&Record, TRUE))) {
    Record.Count++;
  }
  if (gDS == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The check comes before any descriptor is changed, so a refused list stays as it was submitted.
  EFI_STATUS Status = CheckWindowRequests(RootBridge);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT64 Count = RootBridge->Descriptors.Count;
  if (Count == 0) {
    return EFI_SUCCESS;
  }
  auto *Dropped = static_cast<BOOLEAN *>(AllocateZeroPool(Count * sizeof(BOOLEAN)));
  auto *Offsets = static_cast<UINT64 *>(AllocateZeroPool(Count * sizeof(UINT64)));
  if (Dropped == nullptr || Offsets == nullptr) {
    FreePool(Dropped);
    FreePool(Offsets);
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT64 i = 0; i < Count; ++i) {
    EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Request = DescriptorAt(RootBridge, i);
    if (IsSelected(Request, PciHbSelectWindows)) {
      // Every request starts out as not placed. PlaceWindow only writes the successes, so what it
      // drops keeps base 0 and the "not satisfied" mark from here.
      Request->AddrRangeMin = 0;
      Request->AddrTranslationOffset =
          Request->AddrLen == 0 ? EFI_RESOURCE_SATISFIED : EFI_RESOURCE_NOT_SATISFIED;
    }
  }
  BOOLEAN Short = FALSE;
  for (UINT32 Kind = 0; Kind < PciHbWindowKinds; ++Kind) {
    // The call stands left of the || on purpose: with Short first, one window that came up short
    // would keep the remaining kinds from being placed at all.
    Short = PlaceWindow(RootBridge, static_cast<PCI_HB_WINDOW_KIND>(Kind), Bounds[Kind], Dropped,
                        Offsets, &Record) ||
            Short;
  }
  FreePool(Dropped);
  FreePool(Offsets);
  // The requests that did fit stay placed and keep their windows; the error only tells the caller
  // that at least one is missing.
  if (Short) {
    AccessOutOfResourcesRecord(&Record, FALSE);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

EFI_STATUS AllocateRootBridgeResources(PCI_HB_ROOT_BRIDGE *RootBridge) {
  // The rows must follow the order of PCI_HB_WINDOW_KIND, which indexes them. The last row starts
  // at 0, so a 64-bit request may also land below 4 GB when nothing higher is free.
  const PCI_HB_PLACEMENT_BOUNDS Bounds[PciHbWindowKinds] = {
      {0, 0xFFFF, TRUE}, {0, 0xFFFFFFFF, TRUE}, {0, ~0ull, TRUE}};
  return PlaceRootBridgeRequests(RootBridge, Bounds);
}

VOID ReleaseRootBridgeResources(PCI_HB_ROOT_BRIDGE *RootBridge) {
  ClearWindow(&RootBridge->IoWindow);
  ClearWindow(&RootBridge->MmioBelow4G);
  ClearWindow(&RootBridge->MmioAbove4G);
  // The fixed ranges in gcd_setup.cpp are held with a null device handle, so a root bridge without
  // a handle must not get as far as the owner comparison, where it could match them.
  if (gDS == nullptr || RootBridge->Handle == nullptr) {
    return;
  }
  auto Owned = [&](EFI_HANDLE Image, EFI_HANDLE Device) {
    return Image == RootBridge->ImageHandle && Device == RootBridge->Handle;
  };
  UINTN Count = 0;
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Memory = nullptr;
  // The map is searched for the owner instead of freeing the window's base and length, because
  // setting different attributes on parts of a block splits it into several entries. The map is a
  // copy, so freeing while walking it does not disturb the loop.
  if (!EFI_ERROR(gDS->GetMemorySpaceMap(&Count, &Memory))) {
    for (UINTN i = 0; i < Count; ++i) {
      if (Owned(Memory[i].ImageHandle, Memory[i].DeviceHandle)) {
        gDS->FreeMemorySpace(Memory[i].BaseAddress, Memory[i].Length);
      }
    }
    FreePool(Memory);
  }
  EFI_GCD_IO_SPACE_DESCRIPTOR *Io = nullptr;
  if (!EFI_ERROR(gDS->GetIoSpaceMap(&Count, &Io))) {
    for (UINTN i = 0; i < Count; ++i) {
      if (Owned(Io[i].ImageHandle, Io[i].DeviceHandle)) {
        gDS->FreeIoSpace(Io[i].BaseAddress, Io[i].Length);
      }
    }
    FreePool(Io);
  }
}

}  // namespace pci_host_bridge
