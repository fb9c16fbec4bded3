#include "host/devices/clock_generator.h"

namespace host {
namespace {

constexpr uint8_t kPageRegister = 0xFD;
constexpr uint16_t kStageInteger = 710, kStageFraction = 712, kApply = 716, kControl = 705,
                   kMode = 704, kWatchdog = 709, kWatchdogStatus = 763;
constexpr uint64_t kWatchdogUnitNs = 300000000ull;

}  // namespace

ClockGenerator::ClockGenerator(Machine &machine) : machine_(machine) {
  machine.AddResetListener(this);
  paged_[0] = 51;
  paged_[1] = 0x08;  // upper identification bits, outside the low 11
  SetOutput(kPlainOutput, 10000);
  SetOutput(kSpreadOutput, 10000);
}

ClockGenerator::~ClockGenerator() {
  if (alarm_) machine_.Clock().CancelAlarm(alarm_);
  CancelSettle();
}

void ClockGenerator::CancelSettle() {
  if (settle_alarm_) machine_.Clock().CancelAlarm(settle_alarm_);
  settle_alarm_ = 0;
}

void ClockGenerator::SetOutput(uint16_t output, uint32_t centi_mhz) {
  // D = 10^9 / centi_mhz in thousandths: integer part and a 2^-28 fraction.
  uint64_t d = 1000000000ull / centi_mhz;
  uint32_t n = (uint32_t)(d / 1000);
  uint32_t f = (uint32_t)(((d % 1000) << 28) / 1000);
  paged_[output] = (uint8_t)n;
  paged_[output + 1] = (uint8_t)((paged_[output + 1] & 0xFE) | ((n >> 8) & 1));
  for (int i = 0; i < 4; ++i) paged_[output + 4 + i] = (uint8_t)(f >> (8 * i));
}

uint32_t ClockGenerator::Output(uint16_t output) const {
  uint64_t n = paged_[output] | (uint64_t)(paged_[output + 1] & 1) << 8;
  uint64_t f = 0;
  for (int i = 0; i < 4; ++i) f |= (uint64_t)paged_[output + 4 + i] << (8 * i);
  uint64_t d = n * 1000 + ((f * 1000) >> 28);
  return d == 0 ? 0 : (uint32_t)(10000000000ull / d / 10);
}

// The PLL relocks on the staged divider; the output changes once it has.
void ClockGenerator::Apply() {
  CancelSettle();
  settle_alarm_ = machine_.Clock().AddAlarm(machine_.Clock().NowNs() + kSettleNs, [this] {
    settle_alarm_ = 0;
    Settled();
  });
}

void ClockGenerator::Settled() {
  uint16_t output = (paged_[kMode] & 0x80) ? kPlainOutput : kSpreadOutput;
  paged_[output] = paged_[kStageInteger];
  paged_[output + 1] = (uint8_t)((paged_[output + 1] & 0xFE) | (paged_[kStageInteger + 1] & 1));
  for (int i = 0; i < 4; ++i) paged_[output + 4 + i] = paged_[kStageFraction + i];
  ++applies_;
}

void ClockGenerator::Watchdog(uint8_t value) {
  if (alarm_) machine_.Clock().CancelAlarm(alarm_);
  alarm_ = 0;
  if ((value & 0xC0) != 0xC0) return;
  uint64_t at = machine_.Clock().NowNs() + ((value & 0x3F) + 1ull) * kWatchdogUnitNs;
  alarm_ = machine_.Clock().AddAlarm(at, [this] {
    alarm_ = 0;
    paged_[kWatchdogStatus] |= 1;
    machine_.RequestReset(ResetKind::Watchdog);
  });
}

void ClockGenerator::OnWrite(uint8_t reg, uint8_t value) {
  if (reg == kPageRegister) return;
  uint16_t full = (uint16_t)(regs_[kPageRegister] << 8 | reg);
  if (full == 0 || full == 1) return;  // identification is read-only
  if (full == kWatchdogStatus) {
    paged_[full] &= (uint8_t)~value;  // write one to clear
    return;
  }
  paged_[full] = value;
  if (full == kControl && value != 3) CancelSettle();
  if (full == kApply && value == 1 && paged_[kControl] == 3) Apply();
  if (full == kWatchdog) Watchdog(value);
}

uint8_t ClockGenerator::OnRead(uint8_t reg) {
  if (reg == kPageRegister) return regs_[kPageRegister];
  return paged_[(uint16_t)(regs_[kPageRegister] << 8 | reg)];
}

void ClockGenerator::OnReset(ResetKind kind) {
  // The dividers and the watchdog status run from standby power; the rest restarts.
  if (alarm_) machine_.Clock().CancelAlarm(alarm_);
  alarm_ = 0;
  CancelSettle();
  regs_[kPageRegister] = 0;
  paged_[kWatchdog] = 0;
  paged_[kApply] = 0;
}

}  // namespace host
