// Resource requests as the PCI bus driver submits them: the input gives the host bridge's
// allocation attributes and, for each of two root bridges, a list of address-space
// descriptors (closed by an end tag here, as the interface takes a bare pointer). The
// submissions, the placement, the proposals and the set phase must stay inside the lists
// and the space the board has, and every proposal must be a well-formed list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/boot.h"
#include "host/standins/board_pci_table.h"
#include "pci_hb_module.h"

EFI_STATUS EFIAPI PciHostBridgeEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr size_t kDescriptor = sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR);

struct INPUT {
  const uint8_t *Data;
  size_t Size, At = 0;
  uint8_t Next() { return At < Size ? Data[At++] : 0; }
};

// Up to seven descriptors: the flag byte keeps (bit 0 clear) or takes (set) the input's own
// header bytes, so most descriptors get past the header checks to the ranges.
std::vector<uint8_t> List(INPUT &In) {
  std::vector<uint8_t> list;
  const unsigned count = In.Next() % 8;
  for (unsigned n = 0; n < count; n++) {
    uint8_t d[kDescriptor];
    const uint8_t flags = In.Next();
    for (uint8_t &b : d) b = In.Next();
    if ((flags & 1) == 0) {
      d[0] = ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR;
      d[1] = ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR_LENGTH;
      d[2] = 0;
      d[3] = (uint8_t)(d[3] % 2);  // a memory or an I/O window
    }
    list.insert(list.end(), d, d + kDescriptor);
  }
  list.push_back(ACPI_END_TAG_DESCRIPTOR);
  list.push_back(0);
  return list;
}

void CheckProposal(const VOID *Proposal) {
  const uint8_t *p = static_cast<const uint8_t *>(Proposal);
  for (size_t n = 0; n <= 1024 && *p == ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR; n++) p += kDescriptor;
  if (*p != ACPI_END_TAG_DESCRIPTOR) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1 || Size > 2048) return 0;
  INPUT In = {Data, Size};
  host::Machine Machine;
  host::Boot Boot(Machine);
  Boot.BindLibrary();
  host::standins::BoardPciTable Table;
  uint32_t HostBridge = Table.AddHostBridge(In.Next() & 3);
  Table.AddRootBridge(HostBridge, 0, 0x00, "PCI0");
  Table.AddRootBridge(HostBridge, 0, 0x80, "PCI1");
  if (Table.Install(Boot) != EFI_SUCCESS ||
      PciHostBridgeEntry(Boot.HarnessImageHandle(), Boot.SystemTable()) != EFI_SUCCESS ||
      pci_host_bridge::gPciHb.HostBridgeCount == 0) {
    return 0;
  }
  PCI_HB_HOST_BRIDGE *Hb = &pci_host_bridge::gPciHb.HostBridges[0];
  EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *Allocation = &Hb->Allocation;
  Allocation->NotifyPhase(Allocation, EfiPciHostBridgeBeginEnumeration);
  Allocation->NotifyPhase(Allocation, EfiPciHostBridgeBeginBusAllocation);
  Allocation->NotifyPhase(Allocation, EfiPciHostBridgeEndBusAllocation);
  Allocation->NotifyPhase(Allocation, EfiPciHostBridgeBeginResourceAllocation);
  const UINT64 Count = Hb->RootBridges.Count < 2 ? Hb->RootBridges.Count : 2;
  for (UINT64 r = 0; r < Count; r++) {
    std::vector<uint8_t> List1 = List(In);
    Allocation->SubmitResources(Allocation, pci_host_bridge::RootBridgeAt(Hb, r)->Handle, List1.data());
  }
  Allocation->NotifyPhase(Allocation, EfiPciHostBridgeAllocateResources);
  for (UINT64 r = 0; r < Count; r++) {
    VOID *Proposal = nullptr;
    if (Allocation->GetProposedResources(Allocation, pci_host_bridge::RootBridgeAt(Hb, r)->Handle, &Proposal) ==
            EFI_SUCCESS &&
        Proposal != nullptr) {
      CheckProposal(Proposal);
      Boot.BootServices()->FreePool(Proposal);
    }
  }
  Allocation->NotifyPhase(Allocation, EfiPciHostBridgeSetResources);
  Allocation->NotifyPhase(Allocation, EfiPciHostBridgeEndResourceAllocation);
  return 0;
}
