#include "host/devices/environment_controllers.h"

#include <cmath>

namespace host {

// --- fan --------------------------------------------------------------------------------

double FanModel::TargetRpm() const { return stopped_ ? 0 : max_rpm_ * (duty_ > 127 ? 127 : duty_) / 127.0; }

void FanModel::Settle(uint64_t now) {
  if (now < since_ns_) return;
  double dt_ms = (now - since_ns_) / 1e6;
  rpm_ = TargetRpm() + (rpm_ - TargetRpm()) * std::exp(-dt_ms / kTimeConstantMs);
  since_ns_ = now;
}

void FanModel::SetDuty(VirtualClock &clock, uint8_t duty) { SetDutyAt(clock.NowNs(), duty); }

void FanModel::SetDutyAt(uint64_t at_ns, uint8_t duty) {
  Settle(at_ns);
  duty_ = duty;
}

void FanModel::SetStopped(VirtualClock &clock, bool stopped) {
  Settle(clock.NowNs());
  stopped_ = stopped;
}

double FanModel::Rpm(VirtualClock &clock) {
  Settle(clock.NowNs());
  return rpm_;
}

uint16_t FanModel::Count(VirtualClock &clock) {
  double rpm = Rpm(clock);
  if (!connected_) return 0;
  if (rpm < 21) return 0xFFFF;  // below what the 16-bit counter can show
  double count = 1350000.0 / (2 * rpm);
  return count >= 0xFFFE ? 0xFFFE : (uint16_t)std::lround(count);
}

// --- first controller ----------------------------------------------------------------------

namespace {
// Tachometer count registers (high, low) and duty registers of the first controller.
constexpr uint16_t kSioTach[6][2] = {{0x18, 0x0D}, {0x19, 0x0E}, {0x1A, 0x0F}, {0x81, 0x80}, {0x83, 0x82}, {0x4D, 0x4C}};
constexpr uint16_t kSioDuty[6] = {0x40, 0x42, 0x44, 0xB4, 0xB6, 0xB8};
constexpr uint16_t kSioStop[6] = {0x10, 0x11, 0x12, 0x84, 0x86, 0x4E};
constexpr uint8_t kPowerOnDuty = 64;
constexpr uint16_t kAutomaticWord = 0x7F7F;
constexpr unsigned kSioCurveFans = 3;
constexpr unsigned kPointChannels = 9;
// The sensor each controller's fan follows: the first controller's fan c its channel c; the
// second's processor headers (fans 0 and 4) channel 0, the system headers channel 2.
constexpr unsigned kEcFanSensor[5] = {0, 2, 2, 2, 0};

// A duty word: 0x7F7F (bit 15 aside) is automatic, anything else a manual duty.
bool IsAutomaticWord(uint16_t word) { return (word & 0x7FFF) == kAutomaticWord; }

// Writes a duty as firmware does: 1-127 manual, anything else automatic.
uint16_t DutyWord(uint8_t duty) { return duty >= 1 && duty <= 127 ? duty : kAutomaticWord; }

// A fan's duty 0..127 on the curve's 0..255 scale.
uint8_t CurveScale(uint8_t model_duty) { return (uint8_t)(model_duty >= 127 ? 255 : model_duty * 255u / 127u); }

// The fan's output: stepped towards the curve's duty while automatic, held where the manual
// duty put it otherwise.
void FollowRamp(VirtualClock &clock, FanModel &fan, FanDutyRamp &ramp, bool automatic, uint8_t target, uint8_t up,
                uint8_t down) {
  const uint64_t now = clock.NowNs();
  if (!automatic) {
    ramp.Hold(now, CurveScale(fan.Duty()));
    return;
  }
  ramp.Advance(now, target, up, down, [&](uint64_t at, uint8_t duty) { fan.SetDutyAt(at, FanModelDuty(duty)); });
}
}  // namespace

SioEnvironmentController::SioEnvironmentController(Machine &machine) : machine_(machine) {
  ports_[kLockRegister] = 0x01;  // not requested, not held
  // Out of reset every channel runs automatically.
  for (unsigned ch = 0; ch < kFans; ++ch) {
    regs_[kSioDuty[ch]] = (uint8_t)kAutomaticWord;
    regs_[kSioDuty[ch] + 1] = (uint8_t)(kAutomaticWord >> 8);
    fans_[ch].SetDuty(machine.Clock(), kPowerOnDuty);
  }
}

void SioEnvironmentController::SetReg(uint16_t reg, uint8_t value) {
  regs_[reg % kWindowSize] = value;
  FollowCurves();
}

void SioEnvironmentController::SetManualDuty(unsigned channel, uint8_t duty) {
  const uint16_t word = DutyWord(duty);
  WriteByte(kSioDuty[channel % kFans], (uint8_t)word);
  WriteByte((uint16_t)(kSioDuty[channel % kFans] + 1), (uint8_t)(word >> 8));
}

bool SioEnvironmentController::Automatic(unsigned channel) const {
  const uint16_t reg = kSioDuty[channel % kFans];
  return IsAutomaticWord((uint16_t)(regs_[reg] | regs_[reg + 1] << 8));
}

// Channel c at 0x100 + 8c: bytes 0-3 at +0..+3; the word's bits 3-7 in +4 (its bits 8-10
// above them) and bits 0-2 in +5; its sign in bit 7 of +7.
FanCurveSetting SioEnvironmentController::Curve(unsigned channel) const {
  auto read = [&](unsigned c) {
    const uint16_t b = (uint16_t)(0x100 + 8 * c);
    const uint16_t word = (uint16_t)((regs_[b + 4] & 0x1F) << 3 | (regs_[b + 5] & 7) | (regs_[b + 4] >> 5) << 8 |
                                     (regs_[b + 7] & 0x80) << 8);
    return FanChannelSetting{regs_[b], regs_[b + 1], regs_[b + 2], regs_[b + 3], word};
  };
  FanCurveSetting curve{};
  if (channel >= kSioCurveFans) return curve;
  curve.control = read(channel);
  for (unsigned k = 0; k < kPointChannels; ++k) curve.point[k] = read(9 + 9 * channel + k);
  return curve;
}

uint8_t SioEnvironmentController::CurveDuty(unsigned channel) const {
  const unsigned sensor = channel % kFans;
  return CurveDutyAt(Curve(channel), regs_[sensor >= 1 && sensor <= 5 ? 0x29 + sensor : 0x29]);
}

// Fans 0-2 step towards their curves: step down (byte 6) in bits 0-4 of the control
// channel's +7, step up (byte 7) in bits 3-5 and 1 of its mode register +6. The others hold
// the power-on duty while automatic.
void SioEnvironmentController::FollowCurves() {
  for (unsigned ch = 0; ch < kFans; ++ch) {
    if (ch >= kSioCurveFans) {
      if (Automatic(ch)) fans_[ch].SetDuty(machine_.Clock(), kPowerOnDuty);
      continue;
    }
    const uint16_t b = (uint16_t)(0x100 + 8 * ch);
    const uint8_t up = (uint8_t)(((regs_[b + 6] >> 3) & 7) | ((regs_[b + 6] >> 1) & 1) << 3);
    FollowRamp(machine_.Clock(), fans_[ch], ramps_[ch], Automatic(ch), CurveDuty(ch), up, regs_[b + 7] & 0x1F);
  }
}

void SioEnvironmentController::Map() {
  machine_.MapMmio(kWindow, kWindowSize, this);
  machine_.MapIo(kIndexPort, kDataPort, this);
}

void SioEnvironmentController::UpdateGrant() {
  if (requested_ && !held_ && !never_ && machine_.Clock().NowNs() - requested_at_ns_ >= grant_delay_ns_) held_ = true;
}

void SioEnvironmentController::SetVoltage(unsigned channel, uint32_t volts_1e5) {
  uint16_t reg = channel == 7 ? 0x28 : (uint16_t)(0x20 + channel % 8);
  regs_[reg] = (uint8_t)std::min<uint32_t>(volts_1e5 / 400, 255);
  uint16_t fraction_reg = channel < 4 ? 0x22D : 0x22E;
  unsigned shift = 2 * (channel % 4);
  regs_[fraction_reg] = (uint8_t)((regs_[fraction_reg] & ~(3u << shift)) | (((volts_1e5 % 400) / 100) << shift));
}

void SioEnvironmentController::SetTemperature(unsigned channel, uint8_t celsius) {
  regs_[(channel >= 1 && channel <= 5) ? 0x29 + channel : 0x29] = celsius;
  FollowCurves();
}

uint8_t SioEnvironmentController::ReadByte(uint16_t reg) {
  for (unsigned ch = 0; ch < kFans; ++ch) {
    if (reg == kSioTach[ch][0]) return (uint8_t)(Fan(ch).Count(machine_.Clock()) >> 8);
    if (reg == kSioTach[ch][1]) return (uint8_t)Fan(ch).Count(machine_.Clock());
  }
  return regs_[reg];
}

void SioEnvironmentController::WriteByte(uint16_t reg, uint8_t value) {
  regs_[reg] = value;
  for (unsigned ch = 0; ch < kFans; ++ch) {
    if ((reg == kSioDuty[ch] || reg == kSioDuty[ch] + 1) && !Automatic(ch)) {
      fans_[ch].SetDuty(machine_.Clock(), regs_[kSioDuty[ch]] & 0x7F);
    }
    if (reg == kSioStop[ch]) fans_[ch].SetStopped(machine_.Clock(), value == 0xFE);
  }
  FollowCurves();  // a curve, a duty word or a sensor may have changed
}

uint64_t SioEnvironmentController::MmioRead(uint64_t offset, unsigned width) {
  UpdateGrant();
  uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i)
    v |= uint64_t{held_ ? ReadByte((uint16_t)((offset + i) % kWindowSize)) : (uint8_t)0xFF} << (8 * i);
  return v;
}

void SioEnvironmentController::MmioWrite(uint64_t offset, unsigned width, uint64_t value) {
  UpdateGrant();
  if (!held_) return;  // the controller's own firmware owns the bank
  for (unsigned i = 0; i < width; ++i) WriteByte((uint16_t)((offset + i) % kWindowSize), (uint8_t)(value >> (8 * i)));
}

uint32_t SioEnvironmentController::IoRead(uint16_t port, unsigned width) {
  if (port == kIndexPort) return index_;
  if (index_ == kLockRegister) {
    UpdateGrant();
    return (uint8_t)((requested_ ? 0 : 1) | (held_ ? 2 : 0) | (ports_[kLockRegister] & 0xFC));
  }
  return ports_[index_];
}

void SioEnvironmentController::IoWrite(uint16_t port, unsigned width, uint32_t value) {
  if (port == kIndexPort) {
    index_ = (uint8_t)value;
    return;
  }
  if (index_ != kLockRegister) {
    ports_[index_] = (uint8_t)value;
    return;
  }
  ports_[kLockRegister] = (uint8_t)(value & 0xFC);
  bool request = (value & 1) == 0;
  if (request && !requested_) {
    requested_ = true;
    requested_at_ns_ = machine_.Clock().NowNs();
    ++requests_;
  } else if (!request) {
    requested_ = false;
    held_ = false;
  }
}

// --- second controller ---------------------------------------------------------------------

EcEnvironmentController::EcEnvironmentController(Machine &machine) : machine_(machine) {
  for (unsigned ch = 0; ch < kDutyChannels; ++ch) {
    regs_[64 + 2 * ch] = (uint8_t)kAutomaticWord;
    regs_[65 + 2 * ch] = (uint8_t)(kAutomaticWord >> 8);
  }
  for (auto &f : fans_) f.SetDuty(machine.Clock(), kPowerOnDuty);
}

void EcEnvironmentController::Map() { machine_.MapIo(kIndexPort, kDataPort, this); }

void EcEnvironmentController::AttachFanController(EcFanController *ec) {
  if (ec_ != nullptr) ec_->SetListener(nullptr);
  ec_ = ec;
  if (ec_ != nullptr) ec_->SetListener(this);
  FollowCurves();
}

void EcEnvironmentController::SetReg(uint8_t reg, uint8_t value) {
  regs_[reg] = value;
  FollowCurves();
}

void EcEnvironmentController::SetManualDuty(unsigned channel, uint8_t duty) {
  if (channel >= kDutyChannels) return;  // fans 3 and 4 have no duty register
  const uint16_t word = DutyWord(duty);
  IoWrite(kIndexPort, 1, 64 + 2 * channel);
  IoWrite(kDataPort, 1, (uint8_t)word);
  IoWrite(kIndexPort, 1, 65 + 2 * channel);
  IoWrite(kDataPort, 1, (uint8_t)(word >> 8));
}

bool EcEnvironmentController::Automatic(unsigned channel) const {
  if (channel >= kDutyChannels) return true;
  return IsAutomaticWord((uint16_t)(regs_[64 + 2 * channel] | regs_[65 + 2 * channel] << 8));
}

// Channel c at 0x200 + 8c of the embedded controller: bytes 0-3, the word low and high.
FanCurveSetting EcEnvironmentController::Curve(unsigned channel) const {
  FanCurveSetting curve{};
  if (ec_ == nullptr || channel >= kFans) return curve;
  auto read = [&](unsigned c) {
    const uint16_t b = (uint16_t)(0x200 + 8 * c);
    return FanChannelSetting{ec_->Register(b), ec_->Register(b + 1), ec_->Register(b + 2), ec_->Register(b + 3),
                             (uint16_t)(ec_->Register(b + 4) | ec_->Register(b + 5) << 8)};
  };
  curve.control = read(channel);
  for (unsigned k = 0; k < kPointChannels; ++k) curve.point[k] = read(6 + 9 * channel + k);
  return curve;
}

uint8_t EcEnvironmentController::CurveDuty(unsigned channel) const {
  const unsigned sensor = kEcFanSensor[channel % kFans];
  return CurveDutyAt(Curve(channel), regs_[sensor == 1 ? 42 : sensor == 2 ? 43 : 41]);
}

// Each fan steps towards its curve, its step times bytes 6 (down) and 7 (up) of its control
// channel in the embedded controller; without one the fans hold the power-on duty.
void EcEnvironmentController::FollowCurves() {
  for (unsigned ch = 0; ch < kFans; ++ch) {
    if (ec_ == nullptr) {
      if (Automatic(ch)) fans_[ch].SetDuty(machine_.Clock(), kPowerOnDuty);
      continue;
    }
    const uint16_t b = (uint16_t)(0x200 + 8 * ch);
    FollowRamp(machine_.Clock(), fans_[ch], ramps_[ch], Automatic(ch), CurveDuty(ch), ec_->Register(b + 7) & 0x0F,
               ec_->Register(b + 6) & 0x1F);
  }
}

uint16_t EcEnvironmentController::TachometerCount(unsigned channel) {
  return channel < kFans ? Fan(channel).Count(machine_.Clock()) : 0;
}

void EcEnvironmentController::SetVoltage(unsigned channel, uint32_t volts_1e5) {
  regs_[channel == 7 ? 40 : 32 + channel % 8] = (uint8_t)std::min<uint32_t>(volts_1e5 / 1000, 255);
}

void EcEnvironmentController::SetTemperature(unsigned channel, uint8_t celsius) {
  regs_[channel == 1 ? 42 : channel == 2 ? 43 : 41] = celsius;
  FollowCurves();
}

uint32_t EcEnvironmentController::IoRead(uint16_t port, unsigned width) {
  if (port == kIndexPort) return index_;
  if (index_ >= 24 && index_ < 24 + kDutyChannels) {
    unsigned ch = index_ - 24u;
    uint16_t count = Fan(ch).Count(machine_.Clock());
    bool low = low_next_[ch];
    low_next_[ch] = !low;
    return low ? (uint8_t)count : (uint8_t)(count >> 8);
  }
  return regs_[index_];
}

void EcEnvironmentController::IoWrite(uint16_t port, unsigned width, uint32_t value) {
  if (port == kIndexPort) {
    // Selecting another register drops a half-read count; selecting the same tachometer
    // again (firmware writes the index before every read) keeps its low byte next.
    if ((uint8_t)value != index_ && value >= 24 && value < 24 + kDutyChannels) low_next_[value - 24u] = false;
    index_ = (uint8_t)value;
    return;
  }
  regs_[index_] = (uint8_t)value;
  if (index_ >= 64 && index_ < 64 + 2 * kDutyChannels) {
    unsigned ch = (index_ - 64u) / 2;
    if (!Automatic(ch)) fans_[ch].SetDuty(machine_.Clock(), regs_[64 + 2 * ch] & 0x7F);
  }
  if (index_ >= 16 && index_ < 16 + kDutyChannels) fans_[index_ - 16u].SetStopped(machine_.Clock(), value == 0xFE);
  FollowCurves();
}

}  // namespace host
