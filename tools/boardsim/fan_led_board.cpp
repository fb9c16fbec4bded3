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
constexpr EFI_STRING_ID kFanPageTitleText = 0x9C1;
constexpr UINT64 kRefreshPeriod100ns = 2500000;  // 250 ms
constexpr UINT16 kFirstQuestionId = 0x0A00;
// The fan page's form ids, as the companion lists them: the eight fans, the read-out page
// and the extra page.
constexpr UINT16 kFanPages[FanLedBoard::kFans] = {0x27A0, 0x27A4, 0x27A8, 0x27AC, 0x27B2, 0x27B7, 0x27BC, 0x27C1};
constexpr UINT16 kReadoutPage = 0x27D5, kExtraPage = 0x27E8;
const char16_t *const kFanNames[FanLedBoard::kFans] = {u"CPU Fan",      u"CPU Optional", u"System Fan 1", u"System Fan 2",
                                                   u"System Fan 3", u"System Fan 4", u"Pump Fan",     u"System Fan 5"};
// Hub monitor items of each fan's speed and of the temperature its curve follows, in fan
// order (the processor headers the processor, the second controller's system headers the
// board sensor, the first controller's headers their own sensors); the processor and
// system temperatures.
constexpr UINT32 kSpeedItems[FanLedBoard::kFans] = {27, 28, 31, 32, 33, 34, 35, 36};
constexpr UINT32 kFanTemperatureItems[FanLedBoard::kFans] = {19, 19, 15, 15, 15, 20, 154, 158};
constexpr UINT32 kTemperatureItems[2] = {19, 15};
// What the first controller's three sensors read on the bench (degrees).
constexpr uint8_t kSioSensorCelsius[3] = {36, 33, 35};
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

// Whether a store was saved as a variable on an earlier run.
bool Saved(EFI_RUNTIME_SERVICES *rt, const char16_t *name, const EFI_GUID &guid) {
  UINTN size = 0;
  return rt->GetVariable(const_cast<CHAR16 *>(name), const_cast<EFI_GUID *>(&guid), nullptr, &size, nullptr) ==
         EFI_BUFFER_TOO_SMALL;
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
  // A question of the form; options for a one-of.
  auto question = [&](UINT32 page, UINT16 type, UINT8 size, UINT32 store, UINT16 offset, UINT64 maximum, const char16_t *prompt,
                      std::initializer_list<std::pair<UINT64, const char16_t *>> options) {
    host::SetupQuestion q;
    q.type = type;
    q.size = size;
    q.varstore = store;
    q.var_offset = offset;
    q.maximum = maximum;
    q.prompt_id = e.NewString(hii, prompt);
    q.question_id = question_id++;
    for (const auto &o : options) q.options.push_back({o.first, e.NewString(hii, o.second)});
    e.AddQuestion(page, q);
  };
  auto reading = [&](UINT32 page, const char16_t *prompt, unsigned field) {
    question(page, 11, 2, live_store_, (UINT16)(2 * field), 0xFFFF, prompt, {});
  };
  auto choice = [&](UINT32 page, const char16_t *prompt, UINT16 offset,
                    std::initializer_list<std::pair<UINT64, const char16_t *>> options) {
    question(page, 6, 1, setup, offset, 0, prompt, options);
  };
  for (unsigned f = 0; f < kFans; f++) {
    UINT32 page = e.AddPage(kFanPages[f], e.NewString(hii, kFanNames[f]), 1);
    const UINT16 base = (UINT16)(kSetupBytesPerFan * f);
    reading(page, u"Fan Speed", 2 * f);
    reading(page, u"Fan Temperature", 2 * f + 1);
    question(page, 2, 0, 0, 0, 0, u"Fan Control", {});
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
  // The board's pump header reports a flow: its read-out may be selected.
  e.SetValue(SETUP_VALUE_SENSOR_SELECTABLE, 1);
  // The fan page's title, an engine string of the board's one language.
  e.SetString(hii, kFanPageTitleText, "en-US", u"Aerix 6 Smart Fan");

  // The LED settings page the LED controller names: the colour (0xRRGGBB) and the effect.
  UINT32 led = e.AddVarStore(u"LedPageSetup", kLedSetupGuid, kNonVolatileAttributes, kLedSetupBytes);
  led_store_ = led;
  UINT32 led_page = e.AddPage(kLedSettingsPage, e.NewString(hii, u"RGB LED"), 1);
  question(led_page, 11, 4, led, 0, 0xFFFFFF, u"LED Color", {});
  question(led_page, 6, 1, led, 4, 0, u"LED Mode",
           {{0, u"Static"}, {1, u"Breathing"}, {2, u"Flash"}, {3, u"Double Flash"}, {4, u"Cycle"}, {5, u"Rainbow"}, {6, u"Off"}});
}

void FanLedBoard::Start(host::Boot &boot, host::standins::FormBrowser &browser) {
  boot_ = &boot;
  EFI_RUNTIME_SERVICES *rt = boot.RuntimeServices();
  // Until the settings were saved the fans run in manual mode, as the sensor variable below
  // has them.
  if (!Saved(rt, u"FanPageSetup", kFanSetupGuid)) {
    std::vector<uint8_t> &bytes = engine_->VarStoreBuffer(setup_store_);
    for (unsigned f = 0; f < kFans && kSetupBytesPerFan * f < bytes.size(); f++) bytes[kSetupBytesPerFan * f] = kModeManual;
  }
  // The LEDs start white.
  if (!Saved(rt, u"LedPageSetup", kLedSetupGuid)) {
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

void SetFanHeaderSensors(host::TuningDevices &devices) {
  for (unsigned c = 0; c < 3; c++) devices.sio_environment().SetTemperature(c, kSioSensorCelsius[c]);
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
    values[2 * f + 1] = ReadItem(hub, kFanTemperatureItems[f], 1);
  }
  for (unsigned t = 0; t < 2; t++) values[2 * kFans + t] = ReadItem(hub, kTemperatureItems[t], 1);
  std::vector<uint8_t> &store = engine_->VarStoreBuffer(live_store_);
  for (unsigned i = 0; i < kLiveFields && 2 * i + 1 < store.size(); i++) {
    store[2 * i] = (uint8_t)values[i];
    store[2 * i + 1] = (uint8_t)(values[i] >> 8);
  }
}

}  // namespace boardsim
