#include "fan_led_board.h"

#include <vector>

#include "setup_companion/companion_variables.h"
#include "setup_companion/fan_control_protocol.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "tuning_hub/tuning_requests.h"

namespace boardsim {
namespace {

constexpr UINT32 kVolatileAttributes = 6;
constexpr UINT32 kNonVolatileAttributes = 7;
constexpr UINT32 kSensorAttributes = 7;
constexpr EFI_GUID kFanLiveGuid = {0x7b3e51c2, 0x4a09, 0x4d6e, {0x8f, 0x21, 0x5c, 0x93, 0x0a, 0xd7, 0x44, 0x6b}};
constexpr EFI_GUID kFanSetupGuid = {0x2c6f8d13, 0x95b4, 0x4e27, {0xa0, 0x5e, 0x13, 0x7d, 0xc2, 0x68, 0x9f, 0x30}};
constexpr EFI_GUID kLedSetupGuid = {0x91d4e6a7, 0x3c58, 0x4b02, {0xb7, 0x6e, 0x28, 0x4f, 0xd1, 0x0c, 0x95, 0xa3}};
constexpr UINT16 kLedSettingsPage = 0x2800;  // as the LED controller stand-in names it
constexpr size_t kLedSetupBytes = 5;
constexpr UINT64 kRefreshPeriod100ns = 2500000;  // 250 ms
constexpr UINT16 kFirstQuestionId = 0x0A00;
// The fan page's form ids, as the companion lists them: the eight fans, the read-out page
// and the extra page.
constexpr UINT16 kFanPages[FanLedBoard::kFans] = {0x27A0, 0x27A4, 0x27A8, 0x27AC, 0x27B2, 0x27B7, 0x27BC, 0x27C1};
constexpr UINT16 kReadoutPage = 0x27D5, kExtraPage = 0x27E8;
const char16_t *const kFanNames[FanLedBoard::kFans] = {u"CPU Fan",      u"CPU Optional", u"System Fan 1", u"System Fan 2",
                                                   u"System Fan 3", u"System Fan 4", u"Pump Fan",     u"System Fan 5"};
// Hub monitor items of each fan's speed and duty, in fan order; the two temperatures.
constexpr UINT32 kSpeedItems[FanLedBoard::kFans] = {27, 28, 31, 32, 33, 34, 35, 36};
constexpr UINT32 kDutyItems[FanLedBoard::kFans] = {99, 104, 101, 102, 103, 107, 105, 106};
constexpr UINT32 kTemperatureItems[2] = {19, 15};
// The fan settings store: per fan its mode, temperature source, step up and step down.
constexpr unsigned kSetupBytesPerFan = 4;
constexpr UINT8 kModeManual = 2;
constexpr size_t kFanBlockStart = 10, kFanBlockSize = 45;

UINT64 ReadItem(TUNING_HUB_PROTOCOL *hub, UINT32 item, UINT64 scale) {
  TUNING_MONITOR_REQUEST request = {};
  request.Id = item;
  if (hub->Monitor.Slot[TUNING_MONITOR_READ](hub, &request) != EFI_SUCCESS || request.Divisor == 0) return 0;
  UINT64 value = request.Value * scale / request.Divisor;
  return value > 0xFFFF ? 0xFFFF : value;
}

// The fan's block of the sensor variable from its settings: the control item's bytes 0-3,
// word, byte 6 and byte 7, then each point's byte 1, byte 3 and word.
void StoreFanFields(std::vector<uint8_t> &s, unsigned fan, const FAN_SETTINGS_DATA &d) {
  const UINT8 *b = reinterpret_cast<const UINT8 *>(&d);
  const size_t block = kFanBlockStart + kFanBlockSize * fan;
  if (block + kFanBlockSize > s.size()) return;
  s[block] = kModeManual;
  for (size_t n = 0; n < 6; n++) s[block + 1 + n] = b[n];
  s[block + 7] = b[6];
  s[block + 8] = b[52];
  for (size_t k = 0; k < 9; k++) {
    for (size_t n = 0; n < 4; n++) s[block + 9 + 4 * k + n] = b[7 + 5 * k + n];
  }
}

}  // namespace

FanLedBoard::~FanLedBoard() {
  if (timer_ != nullptr && boot_ != nullptr) boot_->BootServices()->CloseEvent(timer_);
}

void FanLedBoard::AddToForm(host::SetupEngine &e) {
  engine_ = &e;
  EFI_HII_HANDLE hii = e.MainHiiHandle();
  UINT16 question_id = kFirstQuestionId;
  live_store_ = e.AddVarStore(u"FanPageLive", kFanLiveGuid, kVolatileAttributes, 2 * kLiveFields);
  UINT32 setup = e.AddVarStore(u"FanPageSetup", kFanSetupGuid, kNonVolatileAttributes, kSetupBytesPerFan * kFans);
  setup_store_ = setup;
  auto reading = [&](UINT32 page, const char16_t *prompt, unsigned field) {
    host::SetupQuestion q;
    q.type = 11;
    q.size = 2;
    q.varstore = live_store_;
    q.var_offset = (UINT16)(2 * field);
    q.maximum = 0xFFFF;
    q.prompt_id = e.NewString(hii, prompt);
    q.question_id = question_id++;
    e.AddQuestion(page, q);
  };
  auto choice = [&](UINT32 page, const char16_t *prompt, UINT16 offset,
                    std::initializer_list<std::pair<UINT64, const char16_t *>> options) {
    host::SetupQuestion q;
    q.type = 6;
    q.size = 1;
    q.varstore = setup;
    q.var_offset = offset;
    q.prompt_id = e.NewString(hii, prompt);
    q.question_id = question_id++;
    for (const auto &o : options) q.options.push_back({o.first, e.NewString(hii, o.second)});
    e.AddQuestion(page, q);
  };
  for (unsigned f = 0; f < kFans; f++) {
    UINT32 page = e.AddPage(kFanPages[f], e.NewString(hii, kFanNames[f]), 1);
    const UINT16 base = (UINT16)(kSetupBytesPerFan * f);
    reading(page, u"Fan Speed", 2 * f);
    reading(page, u"Fan Duty", 2 * f + 1);
    host::SetupQuestion label;
    label.type = 2;
    label.size = 0;
    label.prompt_id = e.NewString(hii, u"Fan Control");
    label.question_id = question_id++;
    e.AddQuestion(page, label);
    choice(page, u"Temperature Source", (UINT16)(base + 1), {{0, u"CPU"}, {1, u"System"}, {2, u"Chipset"}});
    choice(page, u"Fan Mode", base, {{0, u"Standard"}, {1, u"Silent"}, {2, u"Manual"}, {3, u"Full Speed"}});
    choice(page, u"Step Up", (UINT16)(base + 2), {{0, u"0.0 sec"}, {2, u"0.2 sec"}, {8, u"0.8 sec"}});
    choice(page, u"Step Down", (UINT16)(base + 3), {{0, u"0.0 sec"}, {1, u"0.1 sec"}, {2, u"0.2 sec"}, {3, u"0.3 sec"}});
  }
  UINT32 readouts = e.AddPage(kReadoutPage, e.NewString(hii, u"Fan Readings"), 1);
  reading(readouts, u"CPU Temperature", 2 * kFans);
  reading(readouts, u"System Temperature", 2 * kFans + 1);
  for (unsigned f = 0; f < 2; f++) reading(readouts, kFanNames[f], 2 * f);
  e.AddPage(kExtraPage, e.NewString(hii, u"Fan Options"), 1);

  // The LED settings page the LED controller names: the colour (0xRRGGBB) and the effect.
  UINT32 led = e.AddVarStore(u"LedPageSetup", kLedSetupGuid, kNonVolatileAttributes, kLedSetupBytes);
  led_store_ = led;
  UINT32 led_page = e.AddPage(kLedSettingsPage, e.NewString(hii, u"RGB LED"), 1);
  host::SetupQuestion colour;
  colour.type = 11;
  colour.size = 4;
  colour.varstore = led;
  colour.maximum = 0xFFFFFF;
  colour.prompt_id = e.NewString(hii, u"LED Color");
  colour.question_id = question_id++;
  e.AddQuestion(led_page, colour);
  host::SetupQuestion effect;
  effect.type = 6;
  effect.size = 1;
  effect.varstore = led;
  effect.var_offset = 4;
  effect.prompt_id = e.NewString(hii, u"LED Mode");
  effect.question_id = question_id++;
  const char16_t *const effects[] = {u"Static", u"Breathing", u"Flash", u"Double Flash", u"Cycle", u"Rainbow", u"Off"};
  for (UINT64 v = 0; v < 7; v++) effect.options.push_back({v, e.NewString(hii, effects[v])});
  e.AddQuestion(led_page, effect);
}

void FanLedBoard::Start(host::Boot &boot, host::standins::FormBrowser &browser) {
  boot_ = &boot;
  EFI_RUNTIME_SERVICES *rt = boot.RuntimeServices();
  // Until the settings were saved the fans run in manual mode, as the sensor variable below
  // has them.
  UINT8 saved[kSetupBytesPerFan * kFans];
  UINTN saved_size = sizeof saved;
  if (rt->GetVariable(const_cast<CHAR16 *>(u"FanPageSetup"), const_cast<EFI_GUID *>(&kFanSetupGuid), nullptr, &saved_size,
                      saved) != EFI_SUCCESS) {
    std::vector<uint8_t> &bytes = engine_->VarStoreBuffer(setup_store_);
    for (unsigned f = 0; f < kFans && kSetupBytesPerFan * f < bytes.size(); f++) bytes[kSetupBytesPerFan * f] = kModeManual;
  }
  // The LEDs start white.
  UINT8 led[kLedSetupBytes];
  UINTN led_size = sizeof led;
  if (rt->GetVariable(const_cast<CHAR16 *>(u"LedPageSetup"), const_cast<EFI_GUID *>(&kLedSetupGuid), nullptr, &led_size,
                      led) != EFI_SUCCESS) {
    std::vector<uint8_t> &bytes = engine_->VarStoreBuffer(led_store_);
    for (size_t i = 0; i < 3 && i < bytes.size(); i++) bytes[i] = 0xFF;
  }
  std::vector<uint8_t> sensor(SENSOR_VARIABLE_SIZE, 0);
  UINTN size = sensor.size();
  if (rt->GetVariable(const_cast<CHAR16 *>(u"VtSensorVarName"), const_cast<EFI_GUID *>(&gSensorVariableGuid), nullptr,
                      &size, sensor.data()) != EFI_SUCCESS ||
      size != sensor.size()) {
    sensor.assign(SENSOR_VARIABLE_SIZE, 0);
    void *interface = nullptr;
    if (boot.BootServices()->LocateProtocol(const_cast<EFI_GUID *>(&gFanControlProtocolGuid), nullptr, &interface) ==
        EFI_SUCCESS) {
      auto *fans = static_cast<FAN_CONTROL_PROTOCOL *>(interface);
      for (unsigned f = 0; f < kFans; f++) {
        FAN_SETTINGS_DATA data = {};
        if (fans->GetFanSettings(kFanPages[f], &data) == EFI_SUCCESS) StoreFanFields(sensor, f, data);
      }
    }
  }
  browser.AddStorage(gSensorVariableGuid, u"VtSensorVarName", sensor);
  ReadSensors();
  EFI_BOOT_SERVICES *bs = boot.BootServices();
  if (bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Refresh, this, &timer_) == EFI_SUCCESS)
    bs->SetTimer(timer_, TimerPeriodic, kRefreshPeriod100ns);
}

void EFIAPI FanLedBoard::Refresh(EFI_EVENT, VOID *Context) { static_cast<FanLedBoard *>(Context)->ReadSensors(); }

void FanLedBoard::ReadSensors() {
  if (boot_ == nullptr || engine_ == nullptr) return;
  void *interface = nullptr;
  if (boot_->BootServices()->LocateProtocol((EFI_GUID *)&gTuningHubProtocolGuid, nullptr, &interface) != EFI_SUCCESS)
    return;
  auto *hub = static_cast<TUNING_HUB_PROTOCOL *>(interface);
  UINT64 values[kLiveFields] = {};
  for (unsigned f = 0; f < kFans; f++) {
    values[2 * f] = ReadItem(hub, kSpeedItems[f], 1);
    values[2 * f + 1] = ReadItem(hub, kDutyItems[f], 100) / 255;
  }
  for (unsigned t = 0; t < 2; t++) values[2 * kFans + t] = ReadItem(hub, kTemperatureItems[t], 1);
  std::vector<uint8_t> &store = engine_->VarStoreBuffer(live_store_);
  for (unsigned i = 0; i < kLiveFields && 2 * i + 1 < store.size(); i++) {
    store[2 * i] = (uint8_t)values[i];
    store[2 * i + 1] = (uint8_t)(values[i] >> 8);
  }
}

}  // namespace boardsim
