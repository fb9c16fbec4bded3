#include "setup_stage.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "board_form.h"
#include "easy_board.h"
#include "fan_led_board.h"
#include "feature_standins.h"
#include "host/devices/ec_fan_controller.h"
#include "host/devices/fan_power_on.h"
#include "host/events.h"
#include "host/protocols.h"
#include "host/standins/ec_mmio_window.h"
#include "host/standins/form_browser.h"
#include "host/standins/pointing_device.h"
#include "host/standins/protected_store.h"
#include "host/standins/setup_boot_data.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"
#include "host/standins/theme_toggle_images.h"
#include "host/standins/volume_browser.h"
#include "setup_gui/gui_api_protocol.h"
#include "usb_stick.h"

namespace boardsim {

namespace {

constexpr UINT64 kInitialScreenRequest = 0x20A0B;
constexpr UINT64 kAdvancedScreen = 2;
constexpr uint64_t kFrameNs = 1000000000ull / 30;
constexpr uint64_t kLeaveGraceNs = 1000000000ull;

// The change list the engine was shown before it saved, one line per change.
void PrintChangeReport(const std::u16string &report) {
  std::string line;
  for (char16_t c : report) {
    if (c == u'\n' || c == u'\r') {
      if (!line.empty()) std::printf("   setup program: change %s\n", line.c_str());
      line.clear();
    } else {
      line.push_back(c >= 0x20 && c < 0x7F ? (char)c : ' ');
    }
  }
  if (!line.empty()) std::printf("   setup program: change %s\n", line.c_str());
}

}  // namespace

// Shows a frame every kFrameNs of virtual time and holds virtual time back to the wall clock.
struct FramePacer {
  host::Boot *boot;
  host::VirtualClock *clock;
  std::function<bool()> frame;
  uint64_t start_virtual_ns;
  std::chrono::steady_clock::time_point start_wall;
  host::VirtualClock::AlarmId alarm = 0;

  void Arm() {
    alarm = clock->AddAlarm(clock->NowNs() + kFrameNs, [this] { Tick(); });
  }
  void Tick() {
    alarm = 0;
    if (!frame()) {
      boot->End(host::ResetKind::Shutdown);
      return;
    }
    auto due = start_wall + std::chrono::nanoseconds(clock->NowNs() - start_virtual_ns);
    std::this_thread::sleep_until(due);
    Arm();
  }
  void Stop() {
    if (alarm != 0) clock->CancelAlarm(alarm);
    alarm = 0;
  }
};

struct SetupStageParts {
  host::standins::EcMmioWindow ec_window;
  host::standins::FormBrowser browser;
  host::standins::SetupBootData boot_data;
  host::ProtectedStore store;
  host::ThemePlugin theme;
  host::PointingDevice pointer;
  host::VolumeBrowser volumes;  // the drives the file dialogs and the update page list
  host::SetupEngine engine;
  EasyBoard easy;
  FanLedBoard fans;
  boardsim::FeatureStandins features;
  // The board's theme: a family whose header carries the screen's title in text.
  SetupStageParts(host::Machine &machine, host::EcFanController &ec)
      : ec_window(ec), store(&machine), theme(host::ThemePluginConfig{kBoardThemeId}), features(machine) {
    theme.SetMetric(kThemeMetricTextTitle, 1);
    host::AddToggleImages(theme);  // the switches of two-state questions
    EasyBoard::ApplyDashboardPalette(theme);
    // Its dialogs: body, frame and title, and the hot-key legend's keys and descriptions.
    for (const auto &[index, colour] : kDialogColours) theme.SetColour(index, colour);
    for (const auto &[index, colour] : kFieldColours) theme.SetColour(index, colour);
  }
  static constexpr std::pair<UINTN, GUI_COLOUR> kDialogColours[] = {
      {45, 0xFF2C3238}, {46, 0xFF6A7886}, {47, 0xFFFFFFFF}, {69, 0xFFFFFFFF}, {70, 0xFFFFD800}};
  // Its edit fields and combo boxes: backgrounds (14 edit, 13 focused, 40 combo) and the
  // field text (16, 17 disabled, 18 hovered or focused), which the stand-in's grey hid.
  static constexpr std::pair<UINTN, GUI_COLOUR> kFieldColours[] = {
      {13, 0xFF3A4450}, {14, 0xFF202830}, {16, 0xFFE0E0E0}, {17, 0xFF8A949E}, {18, 0xFFFFFFFF}, {40, 0xFF283038}};
  static constexpr uint32_t kBoardThemeId = 20;
  static constexpr UINTN kThemeMetricTextTitle = 9;
};

SetupStage::SetupStage() = default;
SetupStage::~SetupStage() = default;

void SetupStage::CancelAlarms(host::VirtualClock &clock) {
  if (end_alarm_ != 0) clock.CancelAlarm(end_alarm_);
  if (grace_alarm_ != 0) clock.CancelAlarm(grace_alarm_);
  end_alarm_ = grace_alarm_ = 0;
}

void SetupStage::Finish() {
  if (clock_ != nullptr) CancelAlarms(*clock_);
  if (pacer_) pacer_->Stop();
  pacer_.reset();
  parts_.reset();
}

void SetupStage::Install(host::Boot &boot, host::Machine &machine) {
  parts_.reset();
  // The engine allocates the strings and lists it hands over from this boot's pool.
  boot.BindLibrary();
  // The embedded controller is a part of the board: it outlives the boots.
  if (ec_ == nullptr) {
    ec_ = std::make_unique<host::EcFanController>(machine);
    host::LoadEcFanPowerOnCurves(*ec_);
  }
  parts_ = std::make_unique<SetupStageParts>(machine, *ec_);
  SetupStageParts &p = *parts_;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = p.ec_window.Install(boot);
  if (!EFI_ERROR(status)) status = p.browser.Install(boot);
  if (!EFI_ERROR(status)) status = p.boot_data.Install(boot);
  if (!EFI_ERROR(status)) status = p.store.Install(boot.BootServices(), &handle);
  handle = nullptr;
  if (!EFI_ERROR(status)) status = p.theme.Install(boot.BootServices());
  if (!EFI_ERROR(status)) status = p.pointer.Install(boot.BootServices(), &handle);
  handle = nullptr;
  if (!EFI_ERROR(status)) status = p.volumes.Install(boot.BootServices(), &handle);
  if (EFI_ERROR(status))
    std::printf("   setup platform pieces: status 0x%llx\n", (unsigned long long)status);

  // The engine and the board's form: pages, questions and their variable stores.
  host::SetupEngine &e = p.engine;
  e.AttachRuntime(boot.RuntimeServices());
  LoadBoardForm(e);
  p.easy.AddToForm(e, machine, p.boot_data);
  p.fans.AddToForm(e);
  p.features.Install(boot, e);
  AllowScreenshots(e);
  e.SetRequestAnswer(kInitialScreenRequest, kAdvancedScreen);
}

void SetupStage::Run(host::Boot &boot, host::Machine &machine, uint64_t end_ns,
                     std::function<bool()> frame, std::function<void()> at_end) {
  GUI_API_PROTOCOL *api = nullptr;
  if (parts_ == nullptr ||
      EFI_ERROR(boot.BootServices()->LocateProtocol((EFI_GUID *)&gGuiApiProtocolGuid, nullptr,
                                                    (VOID **)&api)) ||
      api == nullptr || api->StartSetupSession == nullptr) {
    return;
  }
  host::SetupEngine &e = parts_->engine;
  // The variable services run now: the stores hold what was saved.
  e.LoadVarStores();
  parts_->easy.Start(boot);
  parts_->fans.Start(boot, parts_->browser);
  EFI_STATUS status = api->StartSetupSession(e.Callback(), 0);
  std::printf("   setup program: start %s (%zu questions)\n", EFI_ERROR(status) ? "failed" : "ok",
              BoardFormQuestionCount());
  if (EFI_ERROR(status)) return;
  e.AfterStart();
  e.FillFavoritesPage();
  if (frame) {
    pacer_ = std::make_unique<FramePacer>(FramePacer{&boot, &machine.Clock(), frame,
                                                     machine.Clock().NowNs(),
                                                     std::chrono::steady_clock::now()});
    pacer_->Arm();
  } else if (end_ns != UINT64_MAX) {
    // The run is over: the engine leaves its run loop as after an exit; a program that does
    // not come back within a second ends the boot.
    host::VirtualClock *clock = &machine.Clock();
    host::Boot *b = &boot;
    clock_ = clock;
    at_end_ = std::move(at_end);
    end_alarm_ = clock->AddAlarm(end_ns, [this, clock, b] {
      end_alarm_ = 0;
      if (at_end_) at_end_();
      parts_->engine.PageList()->LeaveRunLoop = 1;
      grace_alarm_ = clock->AddAlarm(clock->NowNs() + kLeaveGraceNs, [this, b] {
        grace_alarm_ = 0;
        b->End(host::ResetKind::Idle);
      });
    });
  }
  api->RefreshFromHost(FALSE);
  api->RunInsideHost();
  CancelAlarms(machine.Clock());
  if (pacer_) pacer_->Stop();
  int code = e.ExitCode();
  PrintChangeReport(e.LastChangeReport());
  static const char *const kExitNames[] = {"none", "save and exit", "discard and exit",
                                           "save and stay"};
  std::printf("   setup program: exit code %d (%s)\n", code,
              kExitNames[code >= 0 && code <= 3 ? code : 0]);
  std::fflush(stdout);
  api->StopSetupSession();
  parts_->easy.Finish(boot, code == 1 || code == 3);
  if (code == 1 || code == 2)
    boot.RuntimeServices()->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
}

}  // namespace boardsim
