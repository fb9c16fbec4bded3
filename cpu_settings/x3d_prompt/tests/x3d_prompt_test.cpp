// X3dPromptDxe as an image on a simulated board: detection, the X3D flag, the key map and
// the prompt's flows over several boots with variables, CMOS and the EC carried over resets.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "fake_tuning_hub.h"
#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/hob_builder.h"
#include "host/images.h"
#include "host/runtime.h"
#include "host/standins/x3d_board.h"
#include "library/uefi_lib.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "x3d_prompt.h"

namespace x3d_test {
namespace {

using Bytes = std::vector<uint8_t>;
using host::standins::MessageBoxStandin;
using host::standins::OutsideCbsDriver;
using tuning_fake::FakeTuningHub;

// What surrounds the driver in one boot. The defaults give a complete board with no keys queued,
// so a test names only what it takes away or adds.
struct BootSetup {
  bool pcd = true;
  bool box = true;
  std::string keys;
  bool bridge = true;
  bool prompt_ready = true;
  bool hub = true;
  std::optional<Bytes> core_info_hob;
};

// What one boot left to look at. The status keeps EFI_NOT_STARTED when a reset cuts the dispatch
// short, so it says something only about boots without one.
struct BootResult {
  host::ResetKind end = host::ResetKind::None;
  unsigned syncs = 0;
  size_t prompts = 0;
  std::vector<std::string> hub_calls;
  Bytes block0;
  EFI_STATUS status = EFI_NOT_STARTED;
};

// Builds an AOD variable with its length in the first two bytes, low byte first (600 is 0x58,
// 0x02), and the feature switch at offset 424. A size of 424 or less has no room for the switch,
// and the feature argument is then dropped. The size must be at least 2.
Bytes Aod(size_t size, uint8_t feature) {
  Bytes a(size, 0);
  a[0] = uint8_t(size), a[1] = uint8_t(size >> 8);
  if (size > 424) a[424] = feature;
  return a;
}

// One machine; each Boot() is one boot of it with the outside components chosen.
class X3dMachine {
 public:
  // Both present and stacked are masks with one bit per die: present 3 with stacked 2 is two dies,
  // of which only the second has the stacked cache.
  X3dMachine(const char *cpu, unsigned present, unsigned stacked) {
    host::BoardOptions options;
    options.cpu_preset = cpu;
    board_ = &host::BuildStandardBoard(machine_, options);
    uint32_t eax = 0;
    uint32_t regs[4];
    machine_.Cpuid(0x80000001, 0, regs);
    eax = regs[0] & 0x0FFF0F00;
    host::standins::SetX3dDies(smn_, eax, present, stacked);
    machine_.AttachPci(0, 0, 0, &smn_);
    ec_ = &machine_.Adopt<host::standins::X3dEcRegisters>(machine_);
    machine_.MapIo(0xA68, 0xA69, ec_);
  }

  host::Machine &machine() { return machine_; }
  host::standins::X3dEcRegisters &ec() { return *ec_; }
  // Bit 7 is set whatever the caller passes, so 0x15 and 0x95 both read byte 0x95.
  uint8_t Cmos(uint8_t index) { return board_->cmos().Peek(0x80 | index); }

  // Stores a variable in a short boot of its own, since gRT is usable only while one is bound.
  // Attributes 7 are non-volatile, boot service and runtime access; without the first the value
  // would not be meant to last into the boot under test.
  void Put(const std::u16string &name, const EFI_GUID &guid, const Bytes &data) {
    WithBoot([&](host::Boot &) {
      ASSERT_EQ(gRT->SetVariable(name.c_str(), &guid, 7, data.size(), data.data()), EFI_SUCCESS);
    });
  }
  void PutByte(const std::u16string &name, uint8_t v) { Put(name, gX3dVariableGuid, {v}); }
  std::optional<Bytes> Get(const std::u16string &name, const EFI_GUID &guid) {
    std::optional<Bytes> out;
    WithBoot([&](host::Boot &boot) { out = boot.Runtime().VariableData(name, guid); });
    return out;
  }
  // Gives -1 for a variable that is absent or not exactly one byte long, which lets the tables
  // write "none" as a plain number.
  int Byte(const std::u16string &name) {
    auto v = Get(name, gX3dVariableGuid);
    return v && v->size() == 1 ? (*v)[0] : -1;
  }
  int Setup110() { return Get(u"Setup", gSetupVariableGuid)->at(110); }
  // Takes effect in the next Boot, which copies block0_ into its hub.
  void SetBlock0Flag(uint8_t v) { block0_.at(1115) = v; }
  int Feature() { return Get(u"AodSetupRpl", gAodVariableGuid)->at(424); }

  // Runs the driver once with the chosen components. These are installed before the dispatch, so
  // the driver can find them from its entry on. Variables, CMOS and the EC live in the machine,
  // while hub block 0 is carried over by hand through block0_.
  BootResult Boot(const BootSetup &s) {
    host::BootConfig config;
    config.arena_bytes = 64u << 20;
    if (s.pcd) config.pcds.push_back({0x10000, {1, 0, 0, 0}});
    if (s.core_info_hob) {
      host::HobBuilder hobs;
      hobs.AddGuid(gAodVariableGuid, *s.core_info_hob);
      config.hob_list = hobs.Bytes();
    }
    host::Boot boot(machine_, config);
    boot.BindLibrary();
    MessageBoxStandin box(s.keys);
    if (s.box) { EXPECT_EQ(box.Install(boot), EFI_SUCCESS); }
    OutsideCbsDriver bridge;
    if (s.bridge) { EXPECT_EQ(bridge.Install(boot), EFI_SUCCESS); }
    FakeTuningHub hub;
    hub.oc_supported = s.hub;
    hub.Block(0) = block0_;
    EXPECT_EQ(hub.Install(), EFI_SUCCESS);
    if (s.prompt_ready) { EXPECT_EQ(host::standins::InstallPromptReady(boot), EFI_SUCCESS); }
    // Clears the last boot's result first; otherwise a boot that resets would still show the
    // earlier status.
    result_ = BootResult{};
    // A reset unwinds out of the dispatch: what owns memory lives in members.
    result_.end = boot.Run([&] {
      dispatched_ = boot.Images().Dispatch(names_);
      if (!dispatched_.empty()) result_.status = dispatched_[0].status;
    });
    result_.syncs = bridge.SyncCalls();
    result_.prompts = box.Calls().size();
    result_.hub_calls = hub.calls;
    block0_ = hub.Block(0);
    result_.block0 = block0_;
    return result_;
  }

 private:
  // Boots without dispatching the driver, so that reading or writing a variable between two boots
  // cannot set off the prompt.
  template <typename F>
  void WithBoot(F f) {
    host::BootConfig config;
    config.arena_bytes = 16u << 20;
    host::Boot boot(machine_, config);
    boot.BindLibrary();
    f(boot);
  }

  host::Machine machine_;
  host::StandardBoard *board_;
  host::standins::SmnHostBridge smn_;
  host::standins::X3dEcRegisters *ec_;
  // Long enough for the X3D flag at offset 1115.
  Bytes block0_ = Bytes(1118, 0);
  BootResult result_;
  const std::vector<std::string> names_ = {"X3dPromptDxe"};
  std::vector<host::DispatchResult> dispatched_;
};

// Boots until one ends without a reset: it must be the first or the second, and the boot
// after it must not reset either.
void ExpectConvergence(X3dMachine &m, const BootSetup &s, const BootResult &first) {
  // Zero means not settled yet. If the first boot resets and the second does not, settled becomes
  // 2 and the third must stay quiet too; if the first is quiet, both later ones must be.
  int settled = first.end == host::ResetKind::None ? 1 : 0;
  size_t prompts = first.prompts;
  for (int n = 2; n <= 3; ++n) {
    BootResult r = m.Boot(s);
    prompts += r.prompts;
    if (r.end == host::ResetKind::None) {
      if (!settled) settled = n;
    } else {
      EXPECT_EQ(settled, 0) << "boot " << n << " reset after a settled boot";
    }
  }
  EXPECT_TRUE(settled >= 1 && settled <= 2) << "settled at boot " << settled;
  // Counts the first boot too, so a question asked there may not come back in either of the
  // others.
  EXPECT_LE(prompts, 1u) << "the question was asked again";
}

// --- second generation ---------------------------------------------------------------------

struct SecondRow {
  const char *name;
  // 15 asks the user, 1 to 4 stand for modes 0 to 3, and 0 holds no mode.
  int m2;  // the stored "QzX3DKestroMode2"
  int w;   // "QzX3DSWCtrl", -1 none
  uint8_t e;
  bool pcd, box;
  const char *keys;
  bool bridge;
  uint8_t setup110;
  // after the first boot
  int m2_after, w_after, setup110_after;
  uint8_t ec_after;
  unsigned syncs;
  bool reset;
  size_t prompts;
};
// In EcAndSoftwareInOneReset the EC asks for mode 3 - 1 = 2, then the software request replaces it
// with 1; "Setup" goes from 0 to 1 in one write, one sync and one reset. In EcUndoneBySoftware the
// software asks for 0, which "Setup" already holds, so nothing is written or synced. The Ask rows
// never reset, even where the answer changes "Setup". The invalid request 7 is above 3 and stays
// stored, and EcWithoutMode keeps its EC byte because it is not read when M2 is 0.
const SecondRow kSecondRows[] = {
    // name, M2, W, EC, PCD, box, keys, bridge, "Setup" 110 -> M2, W, 110, EC, syncs, reset, prompts
    {"AskYes", 15, -1, 0, true, true, "y", true, 0, 2, -1, 1, 0, 0, false, 1},
    {"AskNo", 15, -1, 1, true, true, "n", true, 1, 1, -1, 0, 0, 0, false, 1},
    {"AskWithoutPcd", 15, -1, 0, false, true, "y", true, 1, 0, -1, 1, 0, 0, false, 0},
    {"AskWithoutBox", 15, -1, 0, true, false, "", true, 1, 0, -1, 1, 0, 0, false, 0},
    {"AskBoxFails", 15, -1, 0, true, true, "e", true, 1, 0, -1, 1, 0, 0, false, 1},
    {"EcRequestChanges", 2, -1, 1, true, true, "", true, 0, 2, -1, 1, 0, 1, true, 0},
    {"EcRequestSameMode", 2, -1, 1, true, true, "", true, 1, 2, -1, 1, 0, 0, false, 0},
    {"EcRequestNoBridge", 3, -1, 1, true, true, "", false, 0, 3, -1, 2, 0, 0, false, 0},
    {"NoEcRequest", 2, -1, 0, true, true, "", true, 0, 2, -1, 0, 0, 0, false, 0},
    {"EcWithoutMode", 0, -1, 1, true, true, "", true, 0, 0, -1, 0, 1, 0, false, 0},
    {"SoftwareRequest", 0, 3, 0, true, true, "", true, 0, 0, -1, 3, 0, 1, true, 0},
    {"SoftwareRequestSame", 0, 3, 1, true, true, "", true, 3, 0, -1, 3, 0, 0, false, 0},
    {"SoftwareRequestInvalid", 0, 7, 0, true, true, "", true, 0, 0, 7, 0, 0, 0, false, 0},
    {"SoftwareRequestNoBridge", 0, 1, 0, true, true, "", false, 0, 0, -1, 1, 0, 0, false, 0},
    {"EcSameThenSoftware", 2, 0, 1, true, true, "", true, 1, 2, -1, 0, 0, 1, true, 0},
    {"EcAndSoftwareInOneReset", 3, 1, 1, true, true, "", true, 0, 3, -1, 1, 0, 1, true, 0},
    {"EcUndoneBySoftware", 3, 0, 1, true, true, "", true, 0, 3, -1, 0, 0, 0, false, 0},
};

class SecondGeneration : public ::testing::TestWithParam<SecondRow> {};

TEST_P(SecondGeneration, StateTableAndConvergence) {
  const SecondRow &row = GetParam();
  X3dMachine m("granite_ridge", 1, 1);
  Bytes setup(568, 0);
  setup[110] = row.setup110;
  // Without a readable "Setup" the second generation path gives up before looking at any request,
  // and without the AOD variable the prompt returns even earlier.
  m.Put(u"Setup", gSetupVariableGuid, setup);
  m.Put(u"AodSetupRpl", gAodVariableGuid, Aod(600, 0));
  // It is this variable's presence, not the processor, that sends the prompt down the second
  // generation path.
  m.PutByte(u"QzX3DKestroMode2", uint8_t(row.m2));
  if (row.w >= 0) m.PutByte(u"QzX3DSWCtrl", uint8_t(row.w));
  m.ec().Poke(0x5F, row.e);
  BootSetup s;
  s.pcd = row.pcd, s.box = row.box, s.keys = row.keys, s.bridge = row.bridge;
  BootResult r = m.Boot(s);
  // A reset never lets the dispatch return, so there is no status to compare on those rows.
  if (!row.reset) { EXPECT_EQ(r.status, EFI_SUCCESS); }
  EXPECT_EQ(r.end != host::ResetKind::None, row.reset);
  EXPECT_EQ(r.syncs, row.syncs);
  EXPECT_EQ(r.prompts, row.prompts);
  EXPECT_EQ(m.Byte(u"QzX3DKestroMode2"), row.m2_after);
  EXPECT_EQ(m.Byte(u"QzX3DSWCtrl"), row.w_after);
  EXPECT_EQ(m.Setup110(), row.setup110_after);
  EXPECT_EQ(m.ec().Peek(0x5F), row.ec_after);
  ExpectConvergence(m, s, r);
}

INSTANTIATE_TEST_SUITE_P(Rows, SecondGeneration, ::testing::ValuesIn(kSecondRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Boots by hand instead of through X3dMachine::Boot, to install the prompt-ready protocol after
// the driver has loaded and to look at the box's calls while the boot still exists. No CBS driver
// is needed, because the second question is answered without a sync.
TEST(SecondGenerationPrompt, ShowsTheSecondQuestionAsAYesNoBox) {
  X3dMachine m("granite_ridge", 1, 1);
  m.Put(u"Setup", gSetupVariableGuid, Bytes(568, 0));
  m.Put(u"AodSetupRpl", gAodVariableGuid, Aod(600, 0));
  m.PutByte(u"QzX3DKestroMode2", 15);
  host::BootConfig config;
  config.pcds.push_back({0x10000, {1, 0, 0, 0}});
  host::Boot boot(m.machine(), config);
  boot.BindLibrary();
  MessageBoxStandin box("y");
  ASSERT_EQ(box.Install(boot), EFI_SUCCESS);
  boot.Run([&] { boot.Images().Dispatch({"X3dPromptDxe"}); });
  ASSERT_EQ(box.Calls().size(), 0u);  // not before the prompt-ready protocol
  // The installation signals the driver's event, whose earlier run had returned without closing
  // it.
  boot.Run([&] { ASSERT_EQ(host::standins::InstallPromptReady(boot), EFI_SUCCESS); });
  ASSERT_EQ(box.Calls().size(), 1u);
  EXPECT_EQ(box.Calls()[0].type, 0x13);
  EXPECT_EQ(box.Calls()[0].title, u" Enable X3D Kestro Mode 2 to boost gaming performance ");
  const std::u16string &text = box.Calls()[0].text;
  EXPECT_EQ(text.rfind(u"System detects you've installed a X3D CPU", 0), 0u);
  EXPECT_NE(text.find(u"performance?\n\t\t\t\t\t\t\t\tWarning"), std::u16string::npos);
  EXPECT_NE(text.find(u"\n\t\t\t\t\t\t\t\tNo / Disable X3D Kestro Mode 2"), std::u16string::npos);
  // Closed after the answer: a second installation asks nothing.
  boot.Run([&] { ASSERT_EQ(host::standins::InstallPromptReady(boot), EFI_SUCCESS); });
  EXPECT_EQ(box.Calls().size(), 1u);
}

// --- first generation ----------------------------------------------------------------------

struct FirstRow {
  const char *name;
  unsigned stacked;  // dies with the stacked cache
  // Mode 0 is undecided, 1 on, and 2 off with the question already answered; feature is the switch
  // byte in the AOD variable.
  uint8_t m1, feature;
  bool box;
  const char *keys;
  bool bridge;
  int m1_after, feature_after;
  unsigned syncs;
  bool reset;
  size_t prompts;
};
// A "Yes" writes and syncs but does not reset; only the Settle rows do. SettleOff starts with mode
// 0 and switch 1 on a processor without the cache: the switch becomes 0 and the mode is stored as
// 2, not 0, so the next boot sees no difference. PromptWithoutBridge keeps mode 0, which leaves
// the question open for a boot with the CBS driver.
const FirstRow kFirstRows[] = {
    {"PromptYes", 1, 0, 0, true, "y", true, 1, 1, 1, false, 1},
    {"PromptNo", 1, 0, 0, true, "n", true, 2, 0, 0, false, 1},
    {"PromptWithoutBridge", 1, 0, 0, true, "y", false, 0, 0, 0, false, 0},
    {"PromptWithoutBox", 1, 0, 0, false, "", true, 0, 0, 0, false, 0},
    {"SettleOn", 0, 1, 0, true, "", true, 1, 1, 1, true, 0},
    {"SettleOff", 0, 0, 1, true, "", true, 2, 0, 1, true, 0},
    {"SettleWithoutBridge", 0, 1, 0, true, "", false, 1, 0, 0, false, 0},
    {"Settled", 0, 1, 1, true, "", true, 1, 1, 0, false, 0},
    {"DeclinedBefore", 1, 2, 0, true, "y", true, 2, 0, 0, false, 0},
    {"SecondDieStacked", 2, 0, 0, true, "y", true, 1, 1, 1, false, 1},
};

class FirstGeneration : public ::testing::TestWithParam<FirstRow> {};

TEST_P(FirstGeneration, StateTableAndConvergence) {
  const FirstRow &row = GetParam();
  X3dMachine m("raphael", 3, row.stacked);
  m.Put(u"AodSetupRpl", gAodVariableGuid, Aod(600, row.feature));
  // "QzX3DKestroMode2" is deliberately left absent, since its presence would select the second
  // generation path.
  m.PutByte(u"QzX3DKestroMode", row.m1);
  BootSetup s;
  s.box = row.box, s.keys = row.keys, s.bridge = row.bridge;
  BootResult r = m.Boot(s);
  EXPECT_EQ(r.end != host::ResetKind::None, row.reset);
  EXPECT_EQ(r.syncs, row.syncs);
  EXPECT_EQ(r.prompts, row.prompts);
  EXPECT_EQ(m.Byte(u"QzX3DKestroMode"), row.m1_after);
  EXPECT_EQ(m.Feature(), row.feature_after);
  // An unchanged switch may mean that no AOD data was written, and then there might be no
  // "AodSetupRplLast" to read.
  if (row.feature_after != row.feature) {
    EXPECT_EQ(m.Get(u"AodSetupRplLast", gAodVariableGuid)->at(424), row.feature_after);
  }
  ExpectConvergence(m, s, r);
}

INSTANTIATE_TEST_SUITE_P(Rows, FirstGeneration, ::testing::ValuesIn(kFirstRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Here the prompt-ready protocol is installed before the driver loads, the reverse of the second
// question's test, and the prompt has to run all the same.
TEST(FirstGenerationPrompt, ShowsTheFirstQuestionOnceAndAYesSyncsWithoutReset) {
  X3dMachine m("raphael", 1, 1);
  m.Put(u"AodSetupRpl", gAodVariableGuid, Aod(600, 0));
  m.PutByte(u"QzX3DKestroMode", 0);
  host::BootConfig config;
  config.pcds.push_back({0x10000, {1, 0, 0, 0}});
  host::Boot boot(m.machine(), config);
  boot.BindLibrary();
  MessageBoxStandin box("y");
  OutsideCbsDriver cbs;
  ASSERT_EQ(box.Install(boot), EFI_SUCCESS);
  ASSERT_EQ(cbs.Install(boot), EFI_SUCCESS);
  ASSERT_EQ(host::standins::InstallPromptReady(boot), EFI_SUCCESS);
  const std::vector<std::string> names = {"X3dPromptDxe"};
  EXPECT_EQ(boot.Run([&] { boot.Images().Dispatch(names); }), host::ResetKind::None);
  ASSERT_EQ(box.Calls().size(), 1u);
  EXPECT_EQ(box.Calls()[0].title, u" Enable X3D Kestro Mode to boost gaming performance ");
  EXPECT_NE(box.Calls()[0].text.find(u"performance?\n\t\t\t\t\t\t\tPlease note"),
            std::u16string::npos);
  // This text is indented by seven tabs; eight in a row occur only in the second question's text.
  EXPECT_EQ(box.Calls()[0].text.find(u"\t\t\t\t\t\t\t\t"), std::u16string::npos);
  EXPECT_EQ(cbs.SyncCalls(), 1u);
  EXPECT_EQ(boot.Runtime().VariableData(u"AodSetupRpl", gAodVariableGuid)->at(424), 1);
}

// 300 bytes end before offset 424, so the prompt must close its event without setting the switch,
// although mode 1 asks for it. Writing it would touch memory past the data.
TEST(FirstGenerationPrompt, AShortAodVariableIsNotTouched) {
  X3dMachine m("raphael", 1, 0);
  m.Put(u"AodSetupRpl", gAodVariableGuid, Aod(300, 0));
  m.PutByte(u"QzX3DKestroMode", 1);
  BootResult r = m.Boot({});
  EXPECT_EQ(r.end, host::ResetKind::None);
  EXPECT_EQ(r.syncs, 0u);
  EXPECT_EQ(m.Get(u"AodSetupRpl", gAodVariableGuid)->size(), 300u);
}

// On a fresh machine neither variable exists, so the prompt returns before it asks, even with an
// X3D processor and a "y" waiting.
TEST(FirstGenerationPrompt, WaitsForTheModeVariableAndTheAodData) {
  X3dMachine m("raphael", 1, 1);
  BootResult r = m.Boot({.keys = "y"});
  EXPECT_EQ(r.prompts, 0u);
  EXPECT_EQ(r.end, host::ResetKind::None);
}

// --- detection and the flag ----------------------------------------------------------------

struct DetectRow {
  const char *cpu;
  unsigned present, stacked;
  bool x3d;
};
// A stacked bit counts only for a die that is present: present 1 with stacked 2 is false, because
// die 1 is skipped before its cache register is read. The phoenix row has every bit set and still
// fails, as no probe matches its signature.
constexpr DetectRow kDetectRows[] = {
    {"raphael", 1, 1, true},        {"raphael", 1, 0, false},       {"raphael", 3, 2, true},
    {"raphael", 1, 2, false},       {"raphael", 0, 3, false},       {"granite_ridge", 1, 1, true},
    {"granite_ridge", 3, 2, true},  {"granite_ridge", 2, 1, false}, {"phoenix", 3, 3, false},
};

TEST(X3dDetection, DieBitsAndEachDiesCacheRegister) {
  for (const DetectRow &row : kDetectRows) {
    SCOPED_TRACE(testing::Message() << row.cpu << " present " << row.present << " stacked "
                                    << row.stacked);
    X3dMachine m(row.cpu, row.present, row.stacked);
    // Detection is called directly, without the image, but its CPUID and MMIO accesses still need
    // a boot with the library bound.
    host::Boot boot(m.machine());
    boot.BindLibrary();
    EXPECT_EQ(x3d_prompt::DetectX3dProcessor(x3d_prompt::ProcessorSignature()), row.x3d);
  }
}

// Places the feature word at bytes 782 to 785 of a 798-byte block, the same layout for the
// variable and for the HOB.
Bytes CoreInfo(uint32_t feature) {
  Bytes info(798, 0);
  std::memcpy(info.data() + 782, &feature, 4);
  return info;
}

// Block 0 starts with the marker 0x33. Feature 5 selects neither 1 nor 2, so that row expects the
// marker back, in CMOS as well, although the block is still written.
TEST(X3dFlag, ReachesBlockZeroAndCmos) {
  struct Row {
    const char *cpu;
    unsigned stacked;
    std::optional<Bytes> variable, hob;
    int flag;  // -1: nothing published
  };
  const Row rows[] = {
      {"raphael", 1, CoreInfo(1), {}, 1},
      {"raphael", 0, CoreInfo(0), {}, 2},
      {"raphael", 0, CoreInfo(5), {}, 0x33},
      {"granite_ridge", 1, CoreInfo(0), {}, 2},  // detection sets the flag on the first family only
      {"raphael", 0, {}, CoreInfo(0), 2},        // the HOB stands in for the variable
      {"raphael", 0, {}, Bytes(700, 0), -1},     // a short HOB is not read past its end
      {"raphael", 1, {}, {}, -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << row.cpu << " flag " << row.flag);
    X3dMachine m(row.cpu, 1, row.stacked);
    if (row.variable) m.Put(u"AodCoreInfo", gAodVariableGuid, *row.variable);
    m.SetBlock0Flag(0x33);
    BootSetup s;
    s.core_info_hob = row.hob;
    // Keeps the mode prompt from running, so that the boot shows the flag alone.
    s.prompt_ready = false;
    BootResult r = m.Boot(s);
    // Looks for the write itself in the hub's log, because the value cannot tell: in the feature 5
    // row it is the same before and after.
    bool published = std::find(r.hub_calls.begin(), r.hub_calls.end(), "set 0") != r.hub_calls.end();
    EXPECT_EQ(published, row.flag >= 0);
    if (row.flag >= 0) {
      EXPECT_EQ(r.block0[1115], row.flag);
      EXPECT_EQ(m.Cmos(0x95), row.flag);
    }
  }
}

// The same input publishes flag 1 when the hub is supported. CMOS is only checked for not being 1,
// since nothing here sets its starting value.
TEST(X3dFlag, AnUnsupportedHubLeavesTheFlagAndTheDriverStillLoads) {
  X3dMachine m("raphael", 1, 1);
  m.Put(u"AodCoreInfo", gAodVariableGuid, CoreInfo(1));
  BootSetup s;
  s.hub = false;
  BootResult r = m.Boot(s);
  EXPECT_EQ(r.status, EFI_SUCCESS);
  EXPECT_EQ(r.end, host::ResetKind::None);
  EXPECT_NE(m.Cmos(0x95), 1);
}

// Item 4 is not listed under 0x26A0, so the key changes and the item stays; 0x26A1 is not listed
// at all and both stay. The closing call with null pointers only has to return.
TEST(X3dKeyMap, ListedKeysAndItems) {
  struct { uint16_t key, item, new_key, new_item; } const rows[] = {
      {0x26A0, 1, 0x100, 0x39C}, {0x26A0, 9, 0x100, 0x0B}, {0x26A0, 4, 0x100, 4},
      {0x26A2, 6, 0x10D, 0x1A0}, {0x26A3, 7, 0x136, 0x3AD}, {0x26A1, 1, 0x26A1, 1},
  };
  for (const auto &r : rows) {
    UINT16 key = r.key, item = r.item;
    x3d_prompt::MapX3dSetupKey(&key, &item);
    EXPECT_EQ(key, r.new_key);
    EXPECT_EQ(item, r.new_item);
  }
  x3d_prompt::MapX3dSetupKey(nullptr, nullptr);
}

// An unsupported processor is no load error: the entry reports success and simply leaves the key
// map protocol out.
TEST(X3dEntry, OtherProcessorsInstallNothing) {
  X3dMachine m("phoenix", 1, 1);
  host::Boot boot(m.machine());
  boot.BindLibrary();
  auto r = boot.Images().Dispatch({"X3dPromptDxe"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].status, EFI_SUCCESS);
  VOID *map = nullptr;
  EXPECT_EQ(gBS->LocateProtocol(&gX3dKeyMapProtocolGuid, nullptr, &map), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace x3d_test
