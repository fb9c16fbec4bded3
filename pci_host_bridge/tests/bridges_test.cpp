// Host and root bridges built from the board table: order, bus ranges, names, disabled
// root bridges, and what the entry leaves behind when it fails.
#include <cstring>
#include <string>

#include "pci_hb_fixture.h"
#include "resource_allocation.h"

namespace pci_hb_test {
namespace {

using host::standins::BoardPciDevice;

std::string Name(const PCI_HB_ROOT_BRIDGE *rb) { return std::string(rb->AslName, 4); }

const ACPI_HID_DEVICE_PATH *PathOf(host::Boot &boot, EFI_HANDLE handle) {
  return static_cast<const ACPI_HID_DEVICE_PATH *>(
      boot.Protocols().Interface(handle, gEfiDevicePathProtocolGuid));
}

class BridgesTest : public PciHbTest {
 protected:
  // Three host bridges; the first has its root bridges out of order, an equal key and a
  // second segment, and a child that is no root bridge.
  void AddThreeHostBridges() {
    uint32_t a = table_.AddHostBridge(PCI_HB_ALLOC_MEM64_DECODE, "HBA_");
    table_.AddRootBridge(a, 0, 0x40, "A40a");
    table_.AddRootBridge(a, 0, 0x00, "A00_");
    table_.AddRootBridge(a, 1, 0x00, "A1_0");
    table_.AddRootBridge(a, 0, 0x40, "A40b");
    BoardPciDevice plain;
    plain.parent = a;
    plain.asl_name = "DEV0";
    table_.AddDevice(plain);
    uint32_t b = table_.AddHostBridge(0, "HBB_");
    table_.AddRootBridge(b, 0, 0x80, "B80_");
    uint32_t c = table_.AddHostBridge(0, "HBC_");
    table_.AddRootBridge(c, 0, 0xC0, "CC0_");
    table_.AddRootBridge(c, 0, 0xA0, "CA0_");
  }
};

TEST_F(BridgesTest, RootBridgesComeOutSortedWithBusRangesAndRunningUids) {
  AddThreeHostBridges();
  // The general routine disables A40b at step 13.
  Routines(0).SetAction(0, [](PCI_HB_INIT_PARAMETERS &p, UINTN) {
    if (p.Step == PCI_HB_INIT_STEP_ROOT_BRIDGE) {
      auto *rb = static_cast<PCI_HB_ROOT_BRIDGE *>(p.Object);
      if (memcmp(rb->AslName, "A40b", 4) == 0) rb->Disabled = 1;
    }
    return EFI_UNSUPPORTED;
  });
  ASSERT_EQ(Start(), EFI_SUCCESS);
  ASSERT_EQ(gPciHb.HostBridgeCount, 3u);

  struct Expected {
    size_t host_bridge;
    const char *name;
    UINT32 segment;
    UINT64 lowest, highest;  // bus descriptor
    UINT32 uid;
    bool disabled;
  };
  const Expected kExpected[] = {
      {0, "A00_", 0, 0x00, 0x3F, 0, false}, {0, "A40a", 0, 0x40, 0xFF, 1, false},
      {0, "A40b", 0, 0, 0, 2, true},        {0, "A1_0", 1, 0x00, 0xFF, 3, false},
      {1, "B80_", 0, 0x80, 0xFF, 4, false}, {2, "CA0_", 0, 0xA0, 0xBF, 5, false},
      {2, "CC0_", 0, 0xC0, 0xFF, 6, false},
  };
  size_t index[3] = {};
  for (const Expected &e : kExpected) {
    SCOPED_TRACE(e.name);
    PCI_HB_ROOT_BRIDGE *rb = RootBridge(e.host_bridge, index[e.host_bridge]++);
    EXPECT_EQ(Name(rb), e.name);
    EXPECT_TRUE(pci_host_bridge::SameSignature(rb->Signature, PCI_HB_ROOT_BRIDGE_SIGNATURE));
    EXPECT_EQ(rb->HostBridge, HostBridge(e.host_bridge));
    if (e.disabled) {
      EXPECT_EQ(rb->Handle, nullptr);
      EXPECT_EQ(rb->Descriptors.Count, 0u);
      EXPECT_EQ(rb->DevicePath, nullptr);
      continue;
    }
    ASSERT_NE(rb->Handle, nullptr);
    EXPECT_EQ(rb->Io.SegmentNumber, e.segment);
    EXPECT_EQ(rb->Io.ParentHandle, HostBridge(e.host_bridge)->Handle);
    EXPECT_EQ(boot_.Protocols().Interface(rb->Handle, gEfiPciRootBridgeIoProtocolGuid), &rb->Io);
    ASSERT_EQ(rb->Descriptors.Count, 1u);
    const DESCRIPTOR_VALUES bus = Values(pci_host_bridge::DescriptorAt(rb, 0));
    EXPECT_EQ(bus.ResType, ACPI_ADDRESS_SPACE_TYPE_BUS);
    EXPECT_EQ(bus.AddrSpaceGranularity, 1u);
    EXPECT_EQ(bus.AddrRangeMin, e.lowest);
    EXPECT_EQ(bus.AddrRangeMax, e.highest);
    EXPECT_EQ(bus.AddrLen, e.highest - e.lowest + 1);
    const ACPI_HID_DEVICE_PATH *path = PathOf(boot_, rb->Handle);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->HID, 0x0A0341D0u);
    EXPECT_EQ(path->UID, e.uid);
    EXPECT_TRUE(IsEnd(*reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(path + 1)));
  }
  EXPECT_EQ(HostBridge(0)->RootBridges.Count, 4u) << "the plain child is no root bridge";
  EXPECT_EQ(RootBridge(0, 0)->Supports & EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE,
            EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE);
  EXPECT_EQ(RootBridge(1, 0)->Supports & EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE, 0u);

  // The bus driver never sees the disabled one.
  std::vector<std::string> walked;
  EFI_HANDLE h = nullptr;
  while (Allocation(0)->GetNextRootBridge(Allocation(0), &h) == EFI_SUCCESS) {
    for (size_t i = 0; i < 4; ++i)
      if (RootBridge(0, i)->Handle == h) walked.push_back(Name(RootBridge(0, i)));
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"A00_", "A40a", "A1_0"}));

  VOID *data = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&gPciHbDataProtocolGuid, nullptr, &data), EFI_SUCCESS);
  EXPECT_EQ(static_cast<PCI_HB_DATA_PROTOCOL *>(data)->HostBridgeCount, 3u);
  EXPECT_EQ(static_cast<PCI_HB_DATA_PROTOCOL *>(data)->HostBridges, HostBridge(0));
  EXPECT_EQ(HandlesWith(gEfiPciHostBridgeResourceAllocationProtocolGuid).size(), 3u);
}

TEST_F(BridgesTest, StepFourteenRoutineMovesTheBusRangeAndNamesTheBridge) {
  uint32_t hb = table_.AddHostBridge(0);
  table_.AddRootBridge(hb, 0, 0x80, "RB80", 1);
  Routines(1).SetAction(1, [](PCI_HB_INIT_PARAMETERS &p, UINTN index) {
    if (p.Step != PCI_HB_INIT_STEP_BUS_RANGE || index != 1) return EFI_UNSUPPORTED;
    auto *bus = static_cast<EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *>(p.Data);
    bus->AddrRangeMin = 0x81;
    bus->AddrLen = 0x7F;
    auto *path = static_cast<ACPI_HID_DEVICE_PATH *>(p.DevicePath);
    path->UID = 9;
    return EFI_SUCCESS;
  });
  ASSERT_EQ(Start(), EFI_SUCCESS);
  PCI_HB_ROOT_BRIDGE *rb = RootBridge(0, 0);
  EXPECT_EQ(rb->BusOffset, 1);
  EXPECT_EQ(Values(pci_host_bridge::DescriptorAt(rb, 0)).AddrRangeMin, 0x81u);
  EXPECT_EQ(PathOf(boot_, rb->Handle)->UID, 9u);
  EXPECT_EQ(PathOf(boot_, rb->Handle)->HID, 0x0A0341D0u);
}

TEST_F(BridgesTest, WithoutHostBridgesNothingIsInstalled) {
  table_.AddRootBridge(0, 0, 0, "RB00");
  size_t registrations = boot_.Protocols().RegistrationCount();
  EXPECT_EQ(Start(), EFI_NOT_FOUND);
  EXPECT_TRUE(HandlesWith(gEfiPciHostBridgeResourceAllocationProtocolGuid).empty());
  EXPECT_TRUE(HandlesWith(gPciHbDataProtocolGuid).empty());
  EXPECT_EQ(boot_.Protocols().RegistrationCount(), registrations);
}

TEST_F(BridgesTest, AFailureBeforeAnyInstallEndsTheEntryWithNothingLeft) {
  uint32_t hb = table_.AddHostBridge(0);
  table_.AddRootBridge(hb, 0, 0, "RB00");
  table_.AddFixedRange({0xFEC00000, 0x1000, EfiGcdMemoryTypeMemoryMappedIo, EFI_MEMORY_UC});
  table_.AddFixedRange({0x0, 0x1000, EfiGcdIoTypeIo, PCI_HB_FIXED_RANGE_IO});
  Routines(0).SetResult(0, PCI_HB_INIT_STEP_HOST_BRIDGE, EFI_DEVICE_ERROR);
  size_t registrations = boot_.Protocols().RegistrationCount();
  EXPECT_EQ(Start(), EFI_DEVICE_ERROR);
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR memory;
  ASSERT_EQ(gDS->GetMemorySpaceDescriptor(0xFEC00000, &memory), EFI_SUCCESS);
  EXPECT_EQ(memory.ImageHandle, nullptr) << "the I/O APIC's range is given back";
  EFI_GCD_IO_SPACE_DESCRIPTOR io;
  ASSERT_EQ(gDS->GetIoSpaceDescriptor(0, &io), EFI_SUCCESS);
  EXPECT_EQ(io.ImageHandle, nullptr) << "the legacy I/O range is given back";
  EXPECT_TRUE(HandlesWith(gEfiPciHostBridgeResourceAllocationProtocolGuid).empty());
  EXPECT_TRUE(HandlesWith(gEfiPciRootBridgeIoProtocolGuid).empty());
  EXPECT_TRUE(HandlesWith(gPciHbDataProtocolGuid).empty());
  EXPECT_EQ(boot_.Protocols().RegistrationCount(), registrations);
}

TEST_F(BridgesTest, AnInitIndexAboveTheCountFailsTheEntry) {
  BoardPciDevice hb;
  hb.flags = PCI_HB_DEVICE_HOST_BRIDGE;
  hb.init_routine = 3;
  table_.AddDevice(hb);
  BoardInitRoutines &routines = Routines(2);
  EXPECT_EQ(Start(), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(routines.Calls().empty()) << "not even the general routine runs";
}

TEST_F(BridgesTest, AFailureAfterInstallsKeepsTheBridgesBuiltSoFar) {
  uint32_t a = table_.AddHostBridge(0);
  table_.AddRootBridge(a, 0, 0x00, "RB00");
  BoardPciDevice b;
  b.flags = PCI_HB_DEVICE_HOST_BRIDGE;
  b.init_routine = 1;
  uint32_t bi = table_.AddDevice(b);
  table_.AddRootBridge(bi, 0, 0x80, "RB80");
  Routines(1).SetResult(1, PCI_HB_INIT_STEP_HOST_BRIDGE, EFI_DEVICE_ERROR);

  // The image stays loaded: its interfaces and events must not dangle.
  EXPECT_EQ(Start(), EFI_SUCCESS);
  EXPECT_EQ(HandlesWith(gEfiPciHostBridgeResourceAllocationProtocolGuid).size(), 1u);
  ASSERT_EQ(HandlesWith(gEfiPciRootBridgeIoProtocolGuid).size(), 1u);
  EXPECT_EQ(HandlesWith(gPciHbDataProtocolGuid).size(), 1u);
  EXPECT_EQ(HostBridge(1)->Handle, nullptr);
  EFI_HANDLE first = nullptr;
  EXPECT_EQ(Allocation(0)->GetNextRootBridge(Allocation(0), &first), EFI_SUCCESS);
  EXPECT_EQ(first, RootBridge(0, 0)->Handle);
}

}  // namespace
}  // namespace pci_hb_test
