#include "setup_stage.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "board_clock.h"
#include "board_form.h"
#include "easy_board.h"
#include "fan_led_board.h"
#include "feature_standins.h"
#include "stored_text_row.h"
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
#include "host/standins/theme_feature_images.h"
#include "host/standins/theme_plugin.h"
#include "host/standins/theme_mode_images.h"
#include "host/standins/theme_toggle_images.h"
#include "host/standins/volume_browser.h"
#include "setup_gui/gui_api_protocol.h"
#include "uefi/protocols/absolute_pointer.h"
#include "uefi/protocols/simple_pointer.h"
#include "usb_stick.h"

namespace boardsim {

namespace {

constexpr UINT64 kInitialScreenRequest = 0x20A0B;
constexpr UINT64 kAdvancedScreen = 2;
constexpr uint64_t kFrameNs = 1000000000ull / 30;
constexpr uint64_t kLeaveGraceNs = SetupStage::kLeaveGraceMs * 1000000ull;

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
    host::AddModeToggleImages(theme);  // the easy/advanced mode toggle
    // The toggle stands left of the header's title, which this theme writes in the middle.
    for (const auto &[metric, value] : kModeToggleMetrics) theme.SetMetric(metric, value);
    EasyBoard::ApplyDashboardPalette(theme);
    // Its dialogs: body, text and title, and the hot-key legend's keys and descriptions.
    for (const auto &[index, colour] : kDialogColours) theme.SetColour(index, colour);
    for (const auto &[index, colour] : kLanguageButtonColours) theme.SetColour(index, colour);
    for (const auto &[index, colour] : kFieldColours) theme.SetColour(index, colour);
    for (const auto &[index, colour] : kPushButtonColours) theme.SetColour(index, colour);
    host::AddFeatureThemeImages(theme, host::ThemePreset::Legacy);  // the chart's bars, the update page's cards
    for (const auto &[index, colour] : kRowColours) theme.SetColour(index, colour);
    for (const auto &[index, colour] : kControlColours) theme.SetColour(index, colour);
    // The legend's and the credits' rows (and the lines between them): the dialog body's
    // dark shade (the stand-in's grey left white and gold text at under 4.5:1). No row
    // colour pair (layout value 18): the page view would stripe its rows with it.
    theme.SetColour(kRowColour, 0xFF2C3238);
    // Full-screen pages that paint no ground of their own (boot sequence, option search):
    // the dark ground the feature pages paint, under their white text.
    theme.SetColour(kPageBackgroundColour, 0xFF202428);
    // The loadline chart's current level, gold on the chart's dark ground (image 870).
    theme.SetColour(kLoadlineCurrentColour, 0xFFFFD800);
  }
  // 45 is the dialogs' body (lighter than their combo and edit fields), 46 their text (their
  // buttons' captions, lists, tooltips) and their edge.
  static constexpr std::pair<UINTN, GUI_COLOUR> kDialogColours[] = {
      {45, 0xFF343E48}, {46, 0xFFD0D8E0}, {47, 0xFFFFFFFF}, {69, 0xFFFFFFFF}, {70, 0xFFFFD800}};
  // The language chooser's buttons: text (24 pressed), frame and the focused button's frame.
  static constexpr std::pair<UINTN, GUI_COLOUR> kLanguageButtonColours[] = {
      {39, 0xFFE0E6EC}, {24, 0xFFFFFFFF}, {38, 0xFF6A7886}, {27, 0xFFFFD800}};
  // The push buttons' captions by state: normal, disabled, pressed, focused, checked, hovered.
  static constexpr std::pair<UINTN, GUI_COLOUR> kPushButtonColours[] = {
      {7, 0xFFE0E0E0}, {8, 0xFF8A949E}, {9, 0xFFFFFFFF}, {10, 0xFFFFD800}, {11, 0xFFFFD800}, {12, 0xFFFFFFFF}};
  // Its edit fields and combo boxes: backgrounds (14 edit, 13 focused, 40 combo) and the
  // field text (16, 17 disabled, 18 hovered or focused), which the stand-in's grey hid.
  static constexpr std::pair<UINTN, GUI_COLOUR> kFieldColours[] = {
      {13, 0xFF3A4450}, {14, 0xFF202830}, {16, 0xFFE0E0E0}, {17, 0xFF8A949E}, {18, 0xFFFFFFFF}, {40, 0xFF283038}};
  // The page view's row texts: normal, focused (on the blue focus bar), multi-line, edit box.
  static constexpr std::pair<UINTN, GUI_COLOUR> kRowColours[] = {
      {112, 0xFFE0E6EC}, {110, 0xFFFFFFFF}, {111, 0xFFC8D2DC}, {48, 0xFFFFFFFF}};
  // The rest the controls read, which the stand-in's grey left dull or unreadable: skinned
  // button text (0), edit and message frames (15), list selection, hover and their texts
  // (19, 20, 22, 23; 19 is also the Back button's face), the checked box's frame (25), the
  // file lists' rows (65), the SPD setup's labels (91), disabled, normal and hover texts of
  // skinned controls (100, 104, 105).
  static constexpr std::pair<UINTN, GUI_COLOUR> kControlColours[] = {
      {0, 0xFFFFFFFF},  {15, 0xFF6A7886}, {19, 0xFF3C6E96}, {20, 0xFF4A5A6A},  {22, 0xFFFFFFFF},  {23, 0xFFFFD800},
      {25, 0xFFFFD800}, {65, 0xFF2C3238}, {91, 0xFFD0D8E0}, {100, 0xFF8A949E}, {104, 0xFFE0E0E0}, {105, 0xFFFFFFFF}};
  static constexpr UINTN kRowColour = 42, kPageBackgroundColour = 21, kLoadlineCurrentColour = 73;
  static constexpr uint32_t kBoardThemeId = 20;
  static constexpr UINTN kThemeMetricTextTitle = 9;
  // The mode toggle's x (32), the advanced half's offset (33) and the toggle's width (4), in
  // design pixels: two halves of 280 from x 60, clear of the title at x 700.
  static constexpr std::pair<UINTN, UINTN> kModeToggleMetrics[] = {{32, 60}, {33, 300}, {4, 580}};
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
  if (board_ec_ == nullptr && ec_ == nullptr) {
    ec_ = std::make_unique<host::EcFanController>(machine);
    host::LoadEcFanPowerOnCurves(*ec_);
  }
  parts_ = std::make_unique<SetupStageParts>(machine, board_ec_ != nullptr ? *board_ec_ : *ec_);
  SetupStageParts &p = *parts_;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = p.ec_window.Install(boot);
  if (!EFI_ERROR(status)) status = p.browser.Install(boot);
  if (!EFI_ERROR(status)) status = p.boot_data.Install(boot);
  if (!EFI_ERROR(status)) status = p.store.Install(boot.BootServices(), &handle);
  handle = nullptr;
  if (!EFI_ERROR(status)) status = p.theme.Install(boot.BootServices());
  if (!EFI_ERROR(status)) status = p.pointer.Install(boot.BootServices(), &handle);
  // The engine's pointing device follows the console's mouse and touch screen (what a
  // --keys script's mouse and touch steps move).
  VOID *mouse = nullptr, *touch = nullptr;
  if (!EFI_ERROR(boot.BootServices()->LocateProtocol((EFI_GUID *)&gEfiSimplePointerProtocolGuid, nullptr, &mouse)))
    p.pointer.AttachSimplePointer((EFI_SIMPLE_POINTER_PROTOCOL *)mouse);
  if (!EFI_ERROR(boot.BootServices()->LocateProtocol((EFI_GUID *)&gEfiAbsolutePointerProtocolGuid, nullptr, &touch)))
    p.pointer.AttachAbsolutePointer((EFI_ABSOLUTE_POINTER_PROTOCOL *)touch);
  handle = nullptr;
  if (!EFI_ERROR(status)) status = p.volumes.Install(boot.BootServices(), &handle);
  if (EFI_ERROR(status))
    std::printf("   setup platform pieces: status 0x%llx\n", (unsigned long long)status);

  // The engine and the board's form: pages, questions and their variable stores.
  host::SetupEngine &e = p.engine;
  e.AttachRuntime(boot.RuntimeServices());
  LoadBoardForm(e, ReadBoardFacts(machine));
  AddStoredTextRow(e);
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
  ended_with_program_up_ = false;
  host::SetupEngine &e = parts_->engine;
  // The variable services run now: the stores hold what was saved, a new board's defaults.
  StoreBoardFormDefaults(boot.RuntimeServices());
  e.LoadVarStores();
  parts_->easy.Start(boot);
  parts_->fans.Start(boot, parts_->browser);
  EFI_STATUS status = api->StartSetupSession(e.Callback(), 0);
  std::printf("   setup program: start %s (%zu questions)\n", EFI_ERROR(status) ? "failed" : "ok",
              BoardFormQuestionCount());
  PrintBoardClock(boot.RuntimeServices());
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
        ended_with_program_up_ = true;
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
