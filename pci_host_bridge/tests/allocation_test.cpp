// The resource allocation protocol: the phase machine, bus numbers, submissions that are
// refused or do not fit, the window bookkeeping and the GCD space a root bridge holds.
#include <algorithm>
#include <functional>
#include <string>

#include "descriptors.h"
#include "library/base_memory.h"
#include "gcd_placement.h"
#include "pci_hb_fixture.h"
#include "resource_allocation.h"

namespace pci_hb_test {
namespace {

constexpr UINT64 kBelow4G = 0xFFFFFFFF;

class AllocationTest : public PciHbTest {
 protected:
  void StartTwoRootBridges(UINT64 allocation_attributes = PCI_HB_ALLOC_MEM64_DECODE) {
    uint32_t hb = table_.AddHostBridge(allocation_attributes);
    table_.AddRootBridge(hb, 0, 0x00, "PCI0");
    table_.AddRootBridge(hb, 0, 0x80, "PCI1");
    ASSERT_EQ(Start(), EFI_SUCCESS);
    hb_ = Allocation(0);
    rb0_ = RootBridge(0, 0);
    rb1_ = RootBridge(0, 1);
  }
  EFI_STATUS Submit(PCI_HB_ROOT_BRIDGE *rb, DescriptorList &list) {
    return hb_->SubmitResources(hb_, rb->Handle, list.Data());
  }
  EFI_STATUS SubmitSmall(PCI_HB_ROOT_BRIDGE *rb) {
    DescriptorList list;
    list.Mem32(0x1000, 0xFFF);
    return Submit(rb, list);
  }
  std::vector<DESCRIPTOR_VALUES> Proposal(PCI_HB_ROOT_BRIDGE *rb) {
    VOID *list = nullptr;
    EXPECT_EQ(hb_->GetProposedResources(hb_, rb->Handle, &list), EFI_SUCCESS);
    return TakeList(list);
  }
  EFI_STATUS Phase(EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PHASE phase) {
    return hb_->NotifyPhase(hb_, phase);
  }
  void WalkTo(INT32 phase) { HostBridge(0)->Phase = phase; }

  EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PROTOCOL *hb_ = nullptr;
  PCI_HB_ROOT_BRIDGE *rb0_ = nullptr;
  PCI_HB_ROOT_BRIDGE *rb1_ = nullptr;
};

TEST_F(AllocationTest, PhasesFollowTheirPredecessors) {
  StartTwoRootBridges();
  ASSERT_EQ(SubmitSmall(rb0_), EFI_SUCCESS);
  ASSERT_EQ(SubmitSmall(rb1_), EFI_SUCCESS);
  struct Row {
    UINT32 phase;
    std::vector<INT32> after;  // stored phases it is accepted after; empty: any
    EFI_STATUS refused;
  };
  const Row kRows[] = {
      {0, {}, EFI_SUCCESS},           {1, {}, EFI_SUCCESS},
      {2, {}, EFI_SUCCESS},           {3, {}, EFI_SUCCESS},
      {4, {3}, EFI_INVALID_PARAMETER}, {5, {4}, EFI_INVALID_PARAMETER},
      {6, {99}, EFI_UNSUPPORTED},     {7, {5}, EFI_INVALID_PARAMETER},
      {8, {7}, EFI_INVALID_PARAMETER}, {9, {99}, EFI_INVALID_PARAMETER},
  };
  for (const Row &row : kRows) {
    for (INT32 stored = -1; stored <= 8; ++stored) {
      SCOPED_TRACE(testing::Message() << "phase " << row.phase << " after " << stored);
      WalkTo(stored);
      bool accepted = row.after.empty() ||
                      std::find(row.after.begin(), row.after.end(), stored) != row.after.end();
      EFI_STATUS status = Phase(static_cast<EFI_PCI_HOST_BRIDGE_RESOURCE_ALLOCATION_PHASE>(row.phase));
      EXPECT_EQ(status, accepted ? EFI_SUCCESS : row.refused);
      EXPECT_EQ(HostBridge(0)->Phase, accepted ? static_cast<INT32>(row.phase) : stored);
    }
  }
}

TEST_F(AllocationTest, AllocateWaitsForEverySubmission) {
  StartTwoRootBridges();
  ASSERT_EQ(SubmitSmall(rb0_), EFI_SUCCESS);
  WalkTo(EfiPciHostBridgeBeginResourceAllocation);
  EXPECT_EQ(Phase(EfiPciHostBridgeAllocateResources), EFI_NOT_READY);
  EXPECT_EQ(HostBridge(0)->Phase, EfiPciHostBridgeBeginResourceAllocation);
  ASSERT_EQ(SubmitSmall(rb1_), EFI_SUCCESS);
  DescriptorList malformed;
  malformed.Bus(0x80, 0xFF, 0x80);
  EXPECT_EQ(Submit(rb1_, malformed), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Phase(EfiPciHostBridgeAllocateResources), EFI_NOT_READY)
      << "a refused submission does not stand on the one before it";
  ASSERT_EQ(SubmitSmall(rb1_), EFI_SUCCESS);
  EXPECT_EQ(Phase(EfiPciHostBridgeAllocateResources), EFI_SUCCESS);
}

struct RefusedCase {
  const char *name;
  UINT64 allocation_attributes;
  std::function<void(DescriptorList &)> build;
};
const RefusedCase kRefusedCases[] = {
    {"MaskNot2nMinus1", 0, [](DescriptorList &l) { l.Mem32(0x40000, 0x3FFF0); }},
    {"Granularity48", 0, [](DescriptorList &l) { l.Add(0, 48, 0, 0xFFF, 0x1000); }},
    {"PrefetchableFirstWhileCombining", PCI_HB_ALLOC_COMBINE_MEM_PMEM,
     [](DescriptorList &l) { l.Mem32(0x1000, 0xFFF, 6).Mem32(0x1000, 0xFFF); }},
    {"BusDescriptor", 0, [](DescriptorList &l) { l.Bus(0, 0xFF, 0x100); }},
};

void PrintTo(const RefusedCase &c, std::ostream *out) { *out << c.name; }

class RefusedSubmissionTest : public AllocationTest,
                              public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSubmissionTest, PlacesNothingAndDoesNotCountAsSubmitted) {
  StartTwoRootBridges(GetParam().allocation_attributes);
  ASSERT_EQ(SubmitSmall(rb1_), EFI_SUCCESS);
  DescriptorList list;
  GetParam().build(list);
  EXPECT_EQ(Submit(rb0_, list), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rb0_->Allocated, 0);
  EXPECT_EQ(SpaceHeldBy(rb0_), 0u);
  WalkTo(EfiPciHostBridgeBeginResourceAllocation);
  EXPECT_EQ(Phase(EfiPciHostBridgeAllocateResources), EFI_NOT_READY);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedSubmissionTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AllocationTest, ARequestThatDoesNotFitIsReportedNotPlacedAtZero) {
  StartTwoRootBridges();
  DescriptorList list;
  list.Mem32(0x1000, 0xFFF).Mem32(0x200000000ull, 0x1FFFFFFFF).Io(0x100, 0xFF);
  EXPECT_EQ(Submit(rb0_, list), EFI_SUCCESS) << "the submission itself is well formed";
  ASSERT_EQ(SubmitSmall(rb1_), EFI_SUCCESS);
  std::vector<DESCRIPTOR_VALUES> proposal = Proposal(rb0_);
  ASSERT_EQ(proposal.size(), 4u);
  EXPECT_EQ(proposal[1].AddrTranslationOffset, EFI_RESOURCE_SATISFIED);
  EXPECT_NE(proposal[1].AddrRangeMin, 0u);
  EXPECT_EQ(proposal[2].AddrTranslationOffset, EFI_RESOURCE_NOT_SATISFIED);
  EXPECT_EQ(proposal[3].AddrTranslationOffset, EFI_RESOURCE_SATISFIED) << "later ones still tried";
  EXPECT_NE(proposal[3].AddrRangeMin, 0u);

  WalkTo(EfiPciHostBridgeBeginResourceAllocation);
  EXPECT_EQ(Phase(EfiPciHostBridgeAllocateResources), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(HostBridge(0)->Phase, EfiPciHostBridgeBeginResourceAllocation) << "a retry may follow";

  PCI_HB_OUT_OF_RESOURCES record;
  ASSERT_EQ(pci_host_bridge::AccessOutOfResourcesRecord(&record, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Values(&record.Descriptor).AddrLen, 0x200000000ull);
  EXPECT_EQ(ReadUnaligned64(reinterpret_cast<UINT8 *>(&record) + 46), 0u);
  UINT32 attributes = 0;
  UINTN size = sizeof(record);
  ASSERT_EQ(gRT->GetVariable(u"ZelOutOfRes", &gPciHbOutOfResourcesGuid, &attributes, &size, &record),
            EFI_SUCCESS);
  EXPECT_EQ(attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);

  // The count goes up with each placement that comes short.
  EXPECT_EQ(Submit(rb0_, list), EFI_SUCCESS);
  ASSERT_EQ(pci_host_bridge::AccessOutOfResourcesRecord(&record, TRUE), EFI_SUCCESS);
  EXPECT_EQ(ReadUnaligned64(reinterpret_cast<UINT8 *>(&record) + 46), 1u);
  // The retry without the big request goes through.
  ASSERT_EQ(SubmitSmall(rb0_), EFI_SUCCESS);
  EXPECT_EQ(Phase(EfiPciHostBridgeAllocateResources), EFI_SUCCESS);
  EXPECT_EQ(Phase(EfiPciHostBridgeSetResources), EFI_SUCCESS);
}

TEST_F(AllocationTest, ASubmissionAgainGivesBackTheSpaceOfTheLastOne) {
  StartTwoRootBridges();
  DescriptorList first;
  first.Mem32(0x100000, 0xFFFFF).Io(0x100, 0xFF);
  ASSERT_EQ(Submit(rb0_, first), EFI_SUCCESS);
  EXPECT_EQ(SpaceHeldBy(rb0_), 0x100100u);
  DescriptorList second;
  second.Mem32(0x200000, 0x1FFFFF);
  for (int round = 0; round < 3; ++round) ASSERT_EQ(Submit(rb0_, second), EFI_SUCCESS);
  EXPECT_EQ(SpaceHeldBy(rb0_), 0x200000u);
  EXPECT_EQ(rb0_->MmioBelow4G.Length, 0x200000u);
  EXPECT_EQ(rb0_->IoWindow.Length, 0u);
  DescriptorList bad;
  bad.Mem32(0x1000, 0x3FFF0);
  EXPECT_EQ(Submit(rb0_, bad), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SpaceHeldBy(rb0_), 0u) << "the replaced requests hold nothing";
}

TEST_F(AllocationTest, TheWindowIsOneBlockHoldingThePlacedRequests) {
  // Only [0xEFF00000, 0xF0100000) and below is free under 4 GB.
  table_.AddFixedRange({0xF0100000, 0x0FF00000, EfiGcdMemoryTypeMemoryMappedIo, EFI_MEMORY_UC});
  StartTwoRootBridges();
  DescriptorList list;
  list.Mem32(0x100000, 0xFFFFF).Mem32(0x80000, 0xFFFFF);
  ASSERT_EQ(Submit(rb0_, list), EFI_SUCCESS);
  std::vector<DESCRIPTOR_VALUES> proposal = Proposal(rb0_);
  ASSERT_EQ(proposal.size(), 3u);
  EXPECT_EQ(proposal[1].AddrRangeMin, 0xEFF00000u);
  EXPECT_EQ(proposal[2].AddrRangeMin, 0xF0000000u);
  const PCI_HB_APERTURE &w = rb0_->MmioBelow4G;
  EXPECT_EQ(w.Base, 0xEFF00000u);
  EXPECT_EQ(w.Length, 0x180000u);
  EXPECT_EQ(w.Limit, 0xF007FFFFu);
  EXPECT_EQ(w.AlignmentMask, 0xFFFFFu);
  EXPECT_EQ(w.MaxAddress, kBelow4G);
  EXPECT_EQ(w.State, PCI_HB_APERTURE_ALLOCATED);
  EXPECT_EQ(rb0_->Allocated, 1);
  EXPECT_EQ(SpaceHeldBy(rb0_), 0x180000u) << "the window is exactly what the root bridge holds";
}

TEST_F(AllocationTest, BusNumbersAreTakenOnlyWhenValidUnlessThePcdSaysOtherwise) {
  struct Case {
    const char *name;
    bool pcd;
    std::function<void(DescriptorList &)> build;
    EFI_STATUS expected;
    UINT64 min_after;  // bus descriptor of the root bridge afterwards
  };
  const Case kCases[] = {
      {"valid", false, [](DescriptorList &l) { l.Bus(0, 0x1F, 0x20); }, EFI_SUCCESS, 0},
      {"past 255", false, [](DescriptorList &l) { l.Bus(250, 0, 10); }, EFI_INVALID_PARAMETER, 0x80},
      {"valid, lenient", true, [](DescriptorList &l) { l.Bus(0x80, 0x9F, 0x20); }, EFI_SUCCESS, 0x80},
      {"past 255, lenient", true, [](DescriptorList &l) { l.Bus(250, 0, 10); }, EFI_SUCCESS, 250},
      {"memory, lenient", true, [](DescriptorList &l) { l.Mem32(0x1000, 0xFFF); },
       EFI_INVALID_PARAMETER, 0x80},
      {"end tag only, lenient", true, [](DescriptorList &) {}, EFI_INVALID_PARAMETER, 0x80},
  };
  StartTwoRootBridges();
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    boot_.Pcd().SetNumber(pci_host_bridge::PCI_HB_PCD_ACCEPT_ANY_BUS_DESCRIPTOR, c.pcd, 1);
    rb1_->BusNumbersSet = 0;
    DescriptorList old;
    old.Bus(0x80, 0xFF, 0x80);
    ASSERT_EQ(pci_host_bridge::ReplaceDescriptors(rb1_, old.Data(), pci_host_bridge::PciHbSelectBus),
              EFI_SUCCESS);
    DescriptorList list;
    c.build(list);
    EXPECT_EQ(hb_->SetBusNumbers(hb_, rb1_->Handle, list.Data()), c.expected);
    EXPECT_EQ(rb1_->BusNumbersSet, c.expected == EFI_SUCCESS ? 1 : 0);
    VOID *bus = nullptr;
    ASSERT_EQ(hb_->StartBusEnumeration(hb_, rb1_->Handle, &bus), EFI_SUCCESS);
    std::vector<DESCRIPTOR_VALUES> now = TakeList(bus);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].AddrRangeMin, c.min_after);
  }
}

TEST_F(AllocationTest, ANullHandleNeverFindsADisabledRootBridge) {
  Routines(0).SetAction(0, [](PCI_HB_INIT_PARAMETERS &p, UINTN) {
    if (p.Step == PCI_HB_INIT_STEP_ROOT_BRIDGE && *static_cast<UINTN *>(p.Data) == 1)
      static_cast<PCI_HB_ROOT_BRIDGE *>(p.Object)->Disabled = 1;
    return EFI_UNSUPPORTED;
  });
  StartTwoRootBridges();
  ASSERT_EQ(rb1_->Handle, nullptr);
  DescriptorList list;
  list.Mem32(0x1000, 0xFFF);
  UINT64 attributes = 0;
  VOID *out = nullptr;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS address{};
  EXPECT_EQ(hb_->GetAllocAttributes(hb_, nullptr, &attributes), EFI_INVALID_PARAMETER);
  EXPECT_EQ(hb_->StartBusEnumeration(hb_, nullptr, &out), EFI_INVALID_PARAMETER);
  EXPECT_EQ(hb_->SetBusNumbers(hb_, nullptr, list.Data()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(hb_->SubmitResources(hb_, nullptr, list.Data()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(hb_->GetProposedResources(hb_, nullptr, &out), EFI_INVALID_PARAMETER);
  EXPECT_EQ(hb_->PreprocessController(hb_, nullptr, address, EfiPciBeforeChildBusEnumeration),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(rb1_->Descriptors.Count, 0u);
  EFI_HANDLE h = rb0_->Handle;
  EXPECT_EQ(hb_->GetNextRootBridge(hb_, &h), EFI_NOT_FOUND);
  EXPECT_EQ(hb_->GetNextRootBridge(hb_, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(hb_->GetAllocAttributes(hb_, rb0_->Handle, &attributes), EFI_SUCCESS);
  EXPECT_EQ(attributes, PCI_HB_ALLOC_MEM64_DECODE);
  // Readiness does not wait for the disabled one.
  ASSERT_EQ(Submit(rb0_, list), EFI_SUCCESS);
  WalkTo(EfiPciHostBridgeBeginResourceAllocation);
  EXPECT_EQ(Phase(EfiPciHostBridgeAllocateResources), EFI_SUCCESS);
}

}  // namespace
}  // namespace pci_hb_test
