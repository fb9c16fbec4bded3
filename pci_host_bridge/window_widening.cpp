#include "window_widening.h"

#include "fabric_placement.h"
#include "library/base_memory.h"
#include "library/uefi_lib.h"

namespace pci_host_bridge {

namespace {

constexpr UINT64 mFloors[PciHbWindowKinds] = {0x1000, 0x100000, 0x100000000ull};
// Every step takes a whole GCD descriptor; a map is never this long.
constexpr UINTN MAX_WIDENING_STEPS = 0x10000;

// Free for the window: space nobody allocated, or that this root bridge holds. Space that
// the driver claimed for the board's fixed ranges has an owner image and stays out.
BOOLEAN FreeFor(const PCI_HB_ROOT_BRIDGE *RootBridge, EFI_HANDLE ImageHandle,
                EFI_HANDLE DeviceHandle) {
  return ImageHandle == nullptr ||
         (RootBridge->Handle != nullptr && DeviceHandle == RootBridge->Handle);
}

// The base of the free GCD piece that holds Address, or FALSE.
BOOLEAN FreePieceBase(const PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_WINDOW_KIND Kind,
                      UINT64 Address, UINT64 *Base, BOOLEAN *Owned) {
  if (Kind == PciHbWindowIo) {
    EFI_GCD_IO_SPACE_DESCRIPTOR Io;
    if (EFI_ERROR(gDS->GetIoSpaceDescriptor(Address, &Io)) || Io.GcdIoType != EfiGcdIoTypeIo ||
        !FreeFor(RootBridge, Io.ImageHandle, Io.DeviceHandle)) {
      return FALSE;
    }
    *Base = Io.BaseAddress;
    *Owned = Io.ImageHandle != nullptr;
    return TRUE;
  }
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR Memory;
  if (EFI_ERROR(gDS->GetMemorySpaceDescriptor(Address, &Memory)) ||
      Memory.GcdMemoryType != EfiGcdMemoryTypeMemoryMappedIo ||
      !FreeFor(RootBridge, Memory.ImageHandle, Memory.DeviceHandle)) {
    return FALSE;
  }
  *Base = Memory.BaseAddress;
  *Owned = Memory.ImageHandle != nullptr;
  return TRUE;
}

// Takes [Base, Base + Length) for the root bridge.
EFI_STATUS Claim(const PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_WINDOW_KIND Kind, UINT64 Base,
                 UINT64 Length) {
  EFI_PHYSICAL_ADDRESS At = Base;
  if (Kind == PciHbWindowIo) {
    return gDS->AllocateIoSpace(EfiGcdAllocateAddress, EfiGcdIoTypeIo, 0, Length, &At,
                                RootBridge->ImageHandle, RootBridge->Handle);
  }
  return gDS->AllocateMemorySpace(EfiGcdAllocateAddress, EfiGcdMemoryTypeMemoryMappedIo, 0,
                                  Length, &At, RootBridge->ImageHandle, RootBridge->Handle);
}

}  // namespace

VOID ResetWidenedWindows() { ZeroMem(gPciHb.LastWidened, sizeof(gPciHb.LastWidened)); }

EFI_STATUS WidenWindow(PCI_HB_ROOT_BRIDGE *RootBridge, PCI_HB_WINDOW_KIND Kind) {
  PCI_HB_APERTURE *Window = WindowOfKind(RootBridge, Kind);
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (gDS == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  if (Window->Length == 0) {
    return EFI_NOT_FOUND;
  }
  PCI_HB_LAST_WINDOW &Last = gPciHb.LastWidened[Kind];
  UINT64 Floor = mFloors[Kind];
  // A window widened before, below this one, is a floor (one above it is not in the way).
  if (Last.Valid && Last.Limit < Window->Base && Last.Limit + 1 > Floor) {
    Floor = Last.Limit + 1;
  }
  // The root bridge decodes only what the fabric routes to it.
  UINT64 FabricBase = 0;
  if (FabricRangeBase(RootBridge, Kind, &FabricBase) && FabricBase > Floor) {
    Floor = FabricBase;
  }
  UINT64 Base = Window->Base;
  for (UINTN Step = 0; Step < MAX_WIDENING_STEPS && Base > Floor; ++Step) {
    UINT64 PieceBase = 0;
    BOOLEAN Owned = FALSE;
    if (!FreePieceBase(RootBridge, Kind, Base - 1, &PieceBase, &Owned) || PieceBase >= Base) {
      break;
    }
    UINT64 NewBase = PieceBase > Floor ? PieceBase : Floor;
    // Free space becomes the root bridge's, so that no other window widens over it.
    if (!Owned && EFI_ERROR(Claim(RootBridge, Kind, NewBase, Base - NewBase))) {
      break;
    }
    Base = NewBase;
  }
  Window->Base = Base;
  Window->Length = Window->Limit - Base + 1;
  Last.Valid = TRUE;
  Last.Base = Base;
  Last.Limit = Window->Limit;
  return EFI_SUCCESS;
}

}  // namespace pci_host_bridge
