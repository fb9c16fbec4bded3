#include "setup_stage.h"

#include <cstdio>
#include <string>

#include "host/events.h"
#include "host/protocols.h"
#include "host/standins/form_browser.h"
#include "host/standins/pointing_device.h"
#include "host/standins/protected_store.h"
#include "host/standins/setup_boot_data.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"
#include "setup_companion/companion_variables.h"
#include "setup_gui/gui_api_protocol.h"
#include "tuning_hub/tuning_hub_protocol.h"

namespace boardsim {

namespace {

constexpr UINT32 kVarAttributes = 7;  // non-volatile, boot and runtime access
constexpr size_t kSetupSize = 568;
constexpr size_t kBoardSetupSize = 81;
constexpr UINT64 kInitialScreenRequest = 0x20A0B;
constexpr UINT64 kAdvancedScreen = 2;

// One question of the board's form: page, control type, prompt, store and offset.
struct FormQuestion {
  uint16_t page;
  uint16_t type;
  const char16_t *prompt;
  uint32_t store;  // 0 "Setup", 1 "ZELVEXSetup"
  uint16_t offset;
};

struct FormPage {
  uint16_t id;
  const char16_t *title;
  uint16_t kind;
};

// Control types as the engine numbers them.
constexpr uint16_t kSubmenu = 2, kOneOf = 6, kCheckBox = 10, kNumeric = 11, kPassword = 13,
                   kString = 14, kDate = 15, kTime = 16, kAction = 17;

constexpr FormPage kPages[] = {
    {1, u"Main", 0},      {2, u"Advanced", 1}, {3, u"Tuning", 1},        {4, u"Monitor", 1},
    {5, u"Boot", 1},      {6, u"Security", 1}, {7, u"Save & Exit", 1},   {8, u"CPU Configuration", 1},
};

constexpr FormQuestion kQuestions[] = {
    {0, kDate, u"System Date", 0, 0},
    {0, kTime, u"System Time", 0, 4},
    {0, kOneOf, u"System Language", 0, 8},
    {1, kSubmenu, u"CPU Configuration", 0, 0},
    {1, kOneOf, u"SVM Mode", 0, 16},
    {1, kCheckBox, u"Above 4G Decoding", 0, 17},
    {1, kCheckBox, u"Re-Size BAR Support", 0, 18},
    {1, kOneOf, u"SR-IOV Support", 0, 19},
    {1, kOneOf, u"PCIe Slot Configuration", 0, 20},
    {2, kNumeric, u"CPU Ratio", 0, 32},
    {2, kNumeric, u"Memory Frequency", 0, 34},
    {2, kOneOf, u"EXPO Profile", 0, 36},
    {2, kNumeric, u"CPU Core Voltage Offset", 0, 40},
    {2, kNumeric, u"Memory Timing Seed", 0, 48},
    {2, kOneOf, u"Precision Boost Overdrive", 0, 56},
    {3, kNumeric, u"CPU Fan Target", 0, 64},
    {3, kOneOf, u"CPU Fan Mode", 0, 66},
    {3, kNumeric, u"System Fan 1 Target", 0, 68},
    {3, kOneOf, u"Temperature Warning", 0, 70},
    {4, kOneOf, u"Fast Boot", 0, 80},
    {4, kOneOf, u"Boot Mode", 0, 81},
    {4, kNumeric, u"Setup Prompt Timeout", 0, 82},
    {4, kCheckBox, u"Bootup NumLock State", 0, 84},
    {5, kPassword, u"Administrator Password", 0, 96},
    {5, kPassword, u"User Password", 0, 128},
    {5, kOneOf, u"Secure Boot", 1, 0},
    {5, kString, u"Asset Tag", 1, 8},
    {6, kAction, u"Save Changes and Reset", 0, 0},
    {6, kAction, u"Discard Changes and Exit", 0, 0},
    {6, kAction, u"Load Optimized Defaults", 0, 0},
    {7, kOneOf, u"Core Performance Boost", 0, 160},
    {7, kOneOf, u"Global C-state Control", 0, 161},
    {7, kNumeric, u"PPT Limit", 0, 164},
};

}  // namespace

struct SetupStageParts {
  host::standins::FormBrowser browser;
  host::standins::SetupBootData boot_data;
  host::ProtectedStore store;
  host::ThemePlugin theme;
  host::PointingDevice pointer;
  host::SetupEngine engine;
  explicit SetupStageParts(host::Machine &machine) : store(&machine) {}
};

SetupStage::SetupStage() = default;
SetupStage::~SetupStage() = default;

void SetupStage::Finish() { parts_.reset(); }

void SetupStage::Install(host::Boot &boot, host::Machine &machine) {
  parts_.reset();
  parts_ = std::make_unique<SetupStageParts>(machine);
  SetupStageParts &p = *parts_;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = p.browser.Install(boot);
  if (!EFI_ERROR(status)) status = p.boot_data.Install(boot);
  if (!EFI_ERROR(status)) status = p.store.Install(boot.BootServices(), &handle);
  handle = nullptr;
  if (!EFI_ERROR(status)) status = p.theme.Install(boot.BootServices());
  if (!EFI_ERROR(status)) status = p.pointer.Install(boot.BootServices(), &handle);
  if (EFI_ERROR(status)) std::printf("   setup platform pieces: status 0x%llx\n", (unsigned long long)status);

  // The engine and the board's form: pages, questions and their variable stores.
  host::SetupEngine &e = p.engine;
  e.AttachRuntime(boot.RuntimeServices());
  e.SetLanguages({{"en-US", u"en-US", u"English"}});
  e.AddVarStore(u"Setup", gSetupVariableGuid, kVarAttributes, kSetupSize);
  e.AddVarStore(u"ZELVEXSetup", gZelVexSetupGuid, kVarAttributes, kBoardSetupSize);
  EFI_STRING_ID next = 0x100;
  for (const FormPage &page : kPages) {
    EFI_STRING_ID title = next++;
    e.SetString(e.MainHiiHandle(), title, "en-US", page.title);
    UINT32 index = e.AddPage(page.id, title, page.kind);
    if (index < 7) e.AddMenuEntry((UINT16)index, title);
  }
  UINT16 question_id = 1;
  for (const FormQuestion &q : kQuestions) {
    host::SetupQuestion question;
    question.type = q.type;
    question.prompt_id = next++;
    question.question_id = question_id++;
    question.varstore = q.store;
    question.var_offset = q.offset;
    question.target_page = q.type == kSubmenu ? 7 : 0;
    e.SetString(e.MainHiiHandle(), question.prompt_id, "en-US", q.prompt);
    e.AddQuestion(q.page, question);
  }
  e.SetRequestAnswer(kInitialScreenRequest, kAdvancedScreen);
}

void SetupStage::Run(host::Boot &boot, host::Machine &machine, uint64_t end_ns) {
  GUI_API_PROTOCOL *api = nullptr;
  if (parts_ == nullptr ||
      EFI_ERROR(boot.BootServices()->LocateProtocol((EFI_GUID *)&gGuiApiProtocolGuid, nullptr,
                                                    (VOID **)&api)) ||
      api == nullptr || api->StartSetupSession == nullptr) {
    return;
  }
  host::SetupEngine &e = parts_->engine;
  EFI_STATUS status = api->StartSetupSession(e.Callback(), 0);
  std::printf("   setup program: start %s\n", EFI_ERROR(status) ? "failed" : "ok");
  if (EFI_ERROR(status)) return;
  host::VirtualClock::AlarmId end = 0;
  if (end_ns != UINT64_MAX) {
    host::Boot *b = &boot;
    end = machine.Clock().AddAlarm(end_ns, [b] { b->End(host::ResetKind::Idle); });
  }
  api->RefreshFromHost(FALSE);
  api->RunInsideHost();
  if (end != 0) machine.Clock().CancelAlarm(end);
  int code = e.ExitCode();
  std::printf("   setup program: exit code %d\n", code);
  std::fflush(stdout);
  api->StopSetupSession();
  if (code == 1 || code == 2)
    boot.RuntimeServices()->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
}

}  // namespace boardsim
