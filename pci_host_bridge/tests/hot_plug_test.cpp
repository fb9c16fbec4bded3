// Hot-plug controllers from the board table and the setup variables, and the hot plug init
// protocol the host bridge publishes for them.
#include <string>

#include "host/runtime.h"
#include "hot_plug.h"
#include "pci_hb_fixture.h"
#include "pci_settings.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "uefi/protocols/variable_arch.h"

namespace pci_hb_test {
namespace {

using host::standins::BoardPciDevice;

constexpr std::array<uint64_t, 7> kBoardPadding = {2, 0x1000, 0x55, 0x1000000, 0x2000000, 0, 0};

class HotPlugTest : public PciHbTest {
 protected:
  HotPlugTest() {
    hb_ = table_.AddHostBridge(0);
    rb_ = table_.AddRootBridge(hb_, 0, 0x00, "PCI0");
  }
  // A hot-plug controller (device 1 function 1 unless told) and returns its index.
  uint32_t AddController(uint32_t parent, bool own_variables, uint8_t device = 1) {
    BoardPciDevice d;
    d.parent = parent;
    d.device = device;
    d.function = 1;
    d.flags = PCI_HB_DEVICE_HOT_PLUG_CAPABLE;
    d.hot_plug_flags = PCI_HB_DEVICE_HOT_PLUG_CONTROLLER;
    d.setup_flags = own_variables ? PCI_HB_DEVICE_OWN_SETUP_VARIABLES : 0;
    d.paddings = kBoardPadding;
    return table_.AddDevice(d);
  }
  uint32_t AddPlain(uint32_t parent, bool own_variables = false, uint8_t hot_plug_flags = 0) {
    BoardPciDevice d;
    d.parent = parent;
    d.hot_plug_flags = hot_plug_flags;
    d.setup_flags = own_variables ? PCI_HB_DEVICE_OWN_SETUP_VARIABLES : 0;
    return table_.AddDevice(d);
  }
  void Write(const std::u16string &name, const EFI_GUID &guid, std::vector<uint8_t> data) {
    ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(name.c_str()), const_cast<EFI_GUID *>(&guid),
                               PCI_HB_SETTINGS_ATTRIBUTES, data.size(), data.data()),
              EFI_SUCCESS);
  }
  void WriteSettings(const std::u16string &name, std::vector<uint8_t> data) {
    Write(name, gPciHbSettingsVariableGuid, std::move(data));
  }
  void WriteSetup(uint8_t byte443 = 0) {
    std::vector<uint8_t> setup(TUNING_SETUP_SIZE, 0);
    setup[443] = byte443;
    Write(u"Setup", gSetupVariableGuid, setup);
  }
  static std::vector<uint8_t> Paddings(const std::array<uint64_t, 7> &p) {
    std::vector<uint8_t> out(56);
    memcpy(out.data(), p.data(), 56);
    return out;
  }
  std::optional<std::vector<uint8_t>> Settings(const std::u16string &name) {
    return boot_.Runtime().VariableData(name, gPciHbSettingsVariableGuid);
  }
  // Starts the driver with the variable services present.
  void Run() {
    EFI_HANDLE h = nullptr;
    static UINT8 kDummy;
    ASSERT_EQ(gBS->InstallProtocolInterface(&h, &gEfiVariableArchProtocolGuid,
                                            EFI_NATIVE_INTERFACE, &kDummy),
              EFI_SUCCESS);
    ASSERT_EQ(Start(), EFI_SUCCESS);
  }
  EFI_PCI_HOT_PLUG_INIT_PROTOCOL *HotPlug() {
    return static_cast<EFI_PCI_HOT_PLUG_INIT_PROTOCOL *>(
        boot_.Protocols().Interface(HostBridge(0)->Handle, gEfiPciHotPlugInitProtocolGuid));
  }
  std::vector<EFI_HPC_LOCATION> Locations() {
    UINTN count = 0;
    EFI_HPC_LOCATION *list = nullptr;
    EXPECT_EQ(HotPlug()->GetRootHpcList(HotPlug(), &count, &list), EFI_SUCCESS);
    std::vector<EFI_HPC_LOCATION> out(list, list + count);
    gBS->FreePool(list);
    return out;
  }
  std::vector<DESCRIPTOR_VALUES> PaddingOf(EFI_DEVICE_PATH_PROTOCOL *path) {
    EFI_HPC_STATE state = 0;
    VOID *padding = nullptr;
    EFI_HPC_PADDING_ATTRIBUTES attributes = EfiPaddingPciRootBridge;
    EXPECT_EQ(HotPlug()->GetResourcePadding(HotPlug(), path, 0, &state, &padding, &attributes),
              EFI_SUCCESS);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(attributes, EfiPaddingPciBus);
    return TakeList(padding);
  }
  static std::vector<uint8_t> PathBytes(const EFI_DEVICE_PATH_PROTOCOL *path) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(path);
    size_t n = 0;
    while (!(p[n] == 0x7F && p[n + 1] == 0xFF)) n += p[n + 2] | (p[n + 3] << 8);
    return std::vector<uint8_t>(p, p + n + 4);
  }

  uint32_t hb_, rb_;
};

TEST_F(HotPlugTest, FirstBootCreatesTheVariablesAndPublishesTheController) {
  WriteSetup();
  uint32_t hpc = AddController(rb_, true);
  AddPlain(hpc);
  Run();

  EXPECT_EQ(Settings(u"PCI_COMMON"), (std::vector<uint8_t>{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(Settings(u"PCI_DEV_2_PCI"),
            (std::vector<uint8_t>{0x20, 0x40, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Settings(u"PCI_DEV_2_HTP"), Paddings(kBoardPadding));
  EXPECT_EQ(gPciHb.VariableEvent, nullptr);

  ASSERT_NE(HotPlug(), nullptr);
  auto locations = Locations();
  ASSERT_EQ(locations.size(), 1u);
  EXPECT_NE(locations[0].HpcDevicePath, locations[0].HpbDevicePath);
  std::vector<uint8_t> path = PathBytes(locations[0].HpcDevicePath);
  EXPECT_EQ(path, PathBytes(locations[0].HpbDevicePath));
  ASSERT_EQ(path.size(), 12u + 6 + 4);
  EXPECT_EQ(0, memcmp(path.data(), RootBridge(0, 0)->DevicePath, 12));
  EXPECT_EQ((std::vector<uint8_t>(path.begin() + 12, path.end())),
            (std::vector<uint8_t>{1, 1, 6, 0, 1, 1, 0x7F, 0xFF, 4, 0}));

  auto d = PaddingOf(locations[0].HpcDevicePath);
  ASSERT_EQ(d.size(), 4u);  // bus, I/O, 32-bit, 32-bit prefetchable; never the third value
  EXPECT_EQ(d[0].ResType, 2);
  EXPECT_EQ(d[0].AddrLen, 2u);
  EXPECT_EQ(d[0].AddrRangeMax, 1u);
  EXPECT_EQ(d[1].ResType, 1);
  EXPECT_EQ(d[2].AddrSpaceGranularity, 32u);
  EXPECT_EQ(d[3].SpecificFlag, 6);
  for (const auto &v : d) EXPECT_EQ(v.GenFlag, 0x0C);
}

TEST_F(HotPlugTest, PaddingDescriptorsFollowTheStoredValues) {
  struct Case {
    std::array<uint64_t, 7> padding;
    std::vector<std::array<uint64_t, 4>> expected;  // type, granularity, max, len
  };
  const Case cases[] = {
      {{0, 0x1000, 0, 0x1000000, 0, 0, 0}, {{1, 0, 0xFFF, 0x1000}, {0, 32, 0xFFFFFF, 0x1000000}}},
      {{0, 0x3000, 0, 0, 0, 0, 0}, {{1, 0, 1, 0x3000}}},
      {{0, 0, 7, 0, 0, 0x100000, 0x200000},
       {{0, 64, 0xFFFFF, 0x100000}, {0, 64, 0x1FFFFF, 0x200000}}},
      {{0, 0, 0, 0, 0, 0, 0}, {}},
  };
  WriteSetup();
  uint32_t hpc = AddController(rb_, true);
  AddPlain(hpc);
  Run();
  auto path = Locations()[0].HpcDevicePath;
  auto *record = static_cast<PCI_HB_HPC *>(
      static_cast<PCI_HB_HOT_PLUG *>(HostBridge(0)->HotPlug)->Controllers.Items[0]);
  for (const Case &c : cases) {
    memcpy(record->Padding, c.padding.data(), 56);
    auto d = PaddingOf(path);
    ASSERT_EQ(d.size(), c.expected.size());
    for (size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(d[i].ResType, c.expected[i][0]);
      EXPECT_EQ(d[i].AddrSpaceGranularity, c.expected[i][1]);
      EXPECT_EQ(d[i].AddrRangeMax, c.expected[i][2]);
      EXPECT_EQ(d[i].AddrLen, c.expected[i][3]);
    }
  }
}

TEST_F(HotPlugTest, StoredPaddingsOfTheControllerAreUsed) {
  WriteSetup();
  uint32_t hpc = AddController(rb_, true);
  AddPlain(hpc);
  WriteSettings(u"PCI_DEV_2_HTP", Paddings({0, 0x2000, 0, 0, 0, 0, 0}));
  Run();
  auto d = PaddingOf(Locations()[0].HpcDevicePath);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].AddrLen, 0x2000u);
}

TEST_F(HotPlugTest, ChildrenWithOwnVariablesAddUpAndMissingOnesGetTheDefaults) {
  WriteSetup();
  uint32_t hpc = AddController(rb_, false);
  uint32_t a = AddPlain(hpc, true);
  uint32_t b = AddPlain(hpc, true);
  AddPlain(hpc, false, PCI_HB_DEVICE_NOT_HOT_PLUG_CHILD);
  WriteSettings(u"PCI_DEV_" + std::u16string(1, u'0' + a) + u"_HTP",
                Paddings({1, 0x100, 0, 0x100000, 0, 0, ~0ull}));
  Run();
  // b had none: it gets the controller's defaults, and they count.
  EXPECT_EQ(Settings(u"PCI_DEV_" + std::u16string(1, u'0' + b) + u"_HTP"), Paddings(kBoardPadding));
  auto *record = static_cast<PCI_HB_HPC *>(
      static_cast<PCI_HB_HOT_PLUG *>(HostBridge(0)->HotPlug)->Controllers.Items[0]);
  EXPECT_EQ(record->Padding[0], 3u);
  EXPECT_EQ(record->Padding[1], 0x1100u);
  EXPECT_EQ(record->Padding[3], 0x1100000u);
  EXPECT_EQ(record->Padding[6], ~0ull);  // a sum the OS drove past the top does not wrap
}

struct SilentCase {
  const char *name;
  bool setup;
  std::vector<uint8_t> common;
  std::vector<uint8_t> device;  // PCI_DEV_2_PCI
  bool child;
};
class HotPlugSilentTest : public HotPlugTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(HotPlugSilentTest, NothingIsPublished) {
  const SilentCase &c = GetParam();
  if (c.setup) WriteSetup();
  uint32_t hpc = AddController(rb_, true);
  if (c.child) AddPlain(hpc);
  if (!c.common.empty()) WriteSettings(u"PCI_COMMON", c.common);
  if (!c.device.empty()) WriteSettings(u"PCI_DEV_2_PCI", c.device);
  Run();
  EXPECT_EQ(HandlesWith(gEfiPciHotPlugInitProtocolGuid).size(), 0u);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, HotPlugSilentTest,
    ::testing::Values(SilentCase{"HotPlugOff", true, {0, 1, 1, 0, 0, 0}, {}, true},
                      SilentCase{"ControllerOptedOut", true, {}, {0x20, 0x40, 0, 0, 0, 0, 0, 0, 1}, true},
                      SilentCase{"NoChild", true, {}, {}, false},
                      SilentCase{"NoSetupVariable", false, {}, {}, true}),
    [](const auto &info) { return std::string(info.param.name); });

struct CommonCase {
  uint8_t byte443;
  std::vector<uint8_t> common;
  uint8_t byte2;
};
class HotPlugCommonTest : public HotPlugTest, public ::testing::WithParamInterface<CommonCase> {};

TEST_P(HotPlugCommonTest, SetupAndRoundingByteClearTheCopysThirdByte) {
  const CommonCase &c = GetParam();
  WriteSetup(c.byte443);
  WriteSettings(u"PCI_COMMON", c.common);
  Run();
  ASSERT_NE(gPciHb.PciCommon, nullptr);
  EXPECT_EQ(gPciHb.PciCommon[2], c.byte2);
  EXPECT_EQ(Settings(u"PCI_COMMON"), c.common);  // the variable itself is not written
}
INSTANTIATE_TEST_SUITE_P(Cases, HotPlugCommonTest,
                         ::testing::Values(CommonCase{0, {1, 1, 1, 0, 0, 0}, 1},
                                           CommonCase{1, {1, 1, 1, 0, 0, 0}, 0},
                                           CommonCase{0, {1, 0, 1, 0, 0, 0}, 0}));

TEST_F(HotPlugTest, VariablesOfAnotherSizeAreReplacedByTheDefaults) {
  WriteSetup();
  uint32_t hpc = AddController(rb_, true);
  AddPlain(hpc);
  WriteSettings(u"PCI_COMMON", {0, 0, 0});               // short: byte 0 would be read past
  WriteSettings(u"PCI_DEV_2_PCI", std::vector<uint8_t>(20, 1));  // long
  WriteSettings(u"PCI_DEV_2_HTP", std::vector<uint8_t>(8, 0xFF));
  Run();
  EXPECT_EQ(Settings(u"PCI_COMMON"), (std::vector<uint8_t>{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(Settings(u"PCI_DEV_2_PCI"), (std::vector<uint8_t>{0x20, 0x40, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Settings(u"PCI_DEV_2_HTP"), Paddings(kBoardPadding));
  EXPECT_EQ(Locations().size(), 1u);
}

TEST_F(HotPlugTest, IndexTenNamesItsVariablesWithTheLetterA) {
  WriteSetup();
  while (table_.AddDevice({}) < 9) {
  }
  uint32_t hpc = AddController(rb_, true);
  ASSERT_EQ(hpc, 10u);
  AddPlain(hpc);
  Run();
  EXPECT_TRUE(Settings(u"PCI_DEV_A_PCI").has_value());
  EXPECT_TRUE(Settings(u"PCI_DEV_A_HTP").has_value());
}

TEST_F(HotPlugTest, DeeperControllersCarryTheirBridgesInThePath) {
  WriteSetup();
  BoardPciDevice bridge;
  bridge.parent = rb_;
  bridge.device = 3;
  bridge.function = 2;
  uint32_t up = table_.AddDevice(bridge);
  uint32_t hpc = AddController(up, false, 5);
  AddPlain(hpc);
  // Not below this root bridge: below another host bridge's entry.
  uint32_t stray = AddController(0, false, 7);
  AddPlain(stray);
  Run();
  auto locations = Locations();
  ASSERT_EQ(locations.size(), 1u);
  std::vector<uint8_t> path = PathBytes(locations[0].HpcDevicePath);
  EXPECT_EQ((std::vector<uint8_t>(path.begin() + 12, path.end())),
            (std::vector<uint8_t>{1, 1, 6, 0, 2, 3, 1, 1, 6, 0, 1, 5, 0x7F, 0xFF, 4, 0}));
}

TEST_F(HotPlugTest, ParentsThatLoopEndTheSearch) {
  WriteSetup();
  // 2 and 3 are each other's parent: neither hangs below the root bridge.
  uint32_t a = AddController(3, false);
  uint32_t b = AddController(a, false);
  ASSERT_EQ(b, 3u);
  AddPlain(a);
  Run();
  EXPECT_EQ(HandlesWith(gEfiPciHotPlugInitProtocolGuid).size(), 0u);
}

// The variable-services notification is an error only when it cannot be made: a run that
// finishes in its first signal (the variable services already there) logs none.
TEST_F(HotPlugTest, ANotificationThatFinishesAtOnceLogsNoError) {
  WriteSetup();
  AddPlain(AddController(rb_, true));
  Run();
  EXPECT_EQ(gPciHb.VariableEvent, nullptr);
  ASSERT_NE(HotPlug(), nullptr);
  EXPECT_EQ(machine_.DebugErrorLog(), "");
  EXPECT_EQ(machine_.DebugLog().find("no variable-services notification"), std::string::npos) << machine_.DebugLog();
}

// A new board has no "Setup" until the setup program stores it: that first boot is no
// error; the hot-plug set-up is skipped (no protocol) and the notification stays armed.
TEST_F(HotPlugTest, ANewBoardWithoutSetupSkipsTheSetUpWithoutAnError) {
  AddPlain(AddController(rb_, true));
  Run();
  EXPECT_EQ(HotPlug(), nullptr);
  EXPECT_NE(gPciHb.VariableEvent, nullptr);
  EXPECT_EQ(machine_.DebugErrorLog(), "");
  EXPECT_NE(machine_.DebugLog().find("PciHostBridge: no \"Setup\" yet"), std::string::npos) << machine_.DebugLog();
}

TEST_F(HotPlugTest, ARunThatFailsStaysArmedAndTheNextDoesNotListControllersTwice) {
  WriteSetup();
  uint32_t hpc = AddController(rb_, true);
  AddPlain(hpc);
  ASSERT_EQ(Start(), EFI_SUCCESS);  // no variable services yet
  ASSERT_NE(gPciHb.VariableEvent, nullptr);
  // Someone else's interface under the same GUID makes the install fail.
  static UINT8 kOther;
  EFI_HANDLE handle = HostBridge(0)->Handle;
  ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gEfiPciHotPlugInitProtocolGuid,
                                          EFI_NATIVE_INTERFACE, &kOther),
            EFI_SUCCESS);
  static UINT8 kDummy;
  EFI_HANDLE variables = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&variables, &gEfiVariableArchProtocolGuid,
                                          EFI_NATIVE_INTERFACE, &kDummy),
            EFI_SUCCESS);
  ASSERT_NE(gPciHb.VariableEvent, nullptr);
  auto *record = static_cast<PCI_HB_HOT_PLUG *>(HostBridge(0)->HotPlug);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Controllers.Count, 1u);

  ASSERT_EQ(gBS->UninstallProtocolInterface(handle, &gEfiPciHotPlugInitProtocolGuid, &kOther),
            EFI_SUCCESS);
  ASSERT_EQ(gBS->SignalEvent(gPciHb.VariableEvent), EFI_SUCCESS);
  EXPECT_EQ(gPciHb.VariableEvent, nullptr);
  ASSERT_NE(HotPlug(), nullptr);
  EXPECT_EQ(Locations().size(), 1u);
}

TEST_F(HotPlugTest, MembersRefuseBadArgumentsAndUnknownPaths) {
  WriteSetup();
  uint32_t hpc = AddController(rb_, true);
  AddPlain(hpc);
  Run();
  auto *p = HotPlug();
  EFI_DEVICE_PATH_PROTOCOL *path = Locations()[0].HpcDevicePath;
  EFI_HPC_STATE state = 0;
  UINTN count;
  EFI_HPC_LOCATION *list;
  VOID *padding;
  EFI_HPC_PADDING_ATTRIBUTES attributes;
  EXPECT_EQ(p->GetRootHpcList(nullptr, &count, &list), EFI_INVALID_PARAMETER);
  EXPECT_EQ(p->GetRootHpcList(p, nullptr, &list), EFI_INVALID_PARAMETER);
  EXPECT_EQ(p->InitializeRootHpc(nullptr, path, 0, nullptr, &state), EFI_INVALID_PARAMETER);
  EXPECT_EQ(p->InitializeRootHpc(p, path, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(p->GetResourcePadding(p, path, 0, &state, nullptr, &attributes),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(p->InitializeRootHpc(p, path, 0, nullptr, &state), EFI_SUCCESS);
  EXPECT_EQ(state, 3);

  std::vector<uint8_t> bytes = PathBytes(path);
  std::vector<uint8_t> other = bytes;
  other[12 + 5] = 9;  // another device
  std::vector<uint8_t> zero_node = bytes;
  zero_node[12 + 2] = 0;  // a node of length 0 would never end the walk
  std::vector<uint8_t> longer(bytes.begin(), bytes.end() - 4);
  longer.insert(longer.end(), {1, 1, 6, 0, 0, 0, 0x7F, 0xFF, 4, 0});
  for (auto *v : {&other, &zero_node, &longer}) {
    auto *given = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(v->data());
    EXPECT_EQ(p->InitializeRootHpc(p, given, 0, nullptr, &state), EFI_NOT_FOUND);
    EXPECT_EQ(p->GetResourcePadding(p, given, 0, &state, &padding, &attributes), EFI_NOT_FOUND);
  }
  EXPECT_EQ(p->InitializeRootHpc(p, nullptr, 0, nullptr, &state), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace pci_hb_test
