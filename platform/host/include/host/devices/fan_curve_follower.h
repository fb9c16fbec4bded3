// The automatic (curve) mode of a hardware-monitor fan channel, as a Super I/O's smart-fan
// logic runs it: the duty comes from the programmed curve at the temperature of the
// channel's sensor. A curve is the control channel (its temperature and duty the first
// point; byte 0 the start temperature, byte 2 the full-speed temperature) and nine point
// channels (temperature, duty); each channel's 16-bit word is the slope of a segment
// (sign and magnitude, 1/8 duty step per degree).
#pragma once

#include <array>
#include <cstdint>

namespace host {

struct FanChannelSetting {
  uint8_t start_temperature;  // byte 0 (used on the control channel)
  uint8_t temperature;        // byte 1
  uint8_t full_temperature;   // byte 2 (used on the control channel)
  uint8_t duty;               // byte 3, 0-255
  uint16_t word;              // the slope; 0 on both ends of a segment: a step
};

struct FanCurveSetting {
  FanChannelSetting control;
  std::array<FanChannelSetting, 9> point;
};

// Duty 0..255 of the curve at celsius: 0 below the start temperature, the first point's duty
// up to its temperature, then along the points (straight between two points unless both
// their words are 0, then a step at the next point), 255 from the full-speed temperature on.
// Points whose temperature falls below the one before end the curve.
uint8_t CurveDutyAt(const FanCurveSetting &curve, int celsius);

// The duty 0..127 a fan model takes for a curve duty 0..255.
inline uint8_t FanModelDuty(uint8_t curve_duty) { return (uint8_t)((curve_duty * 127u + 127u) / 255u); }

// The smart-fan output on its way to the curve's duty, as the controller steps it: one duty
// count (of 255) per step-up time while rising, per step-down time while falling; the times
// are the fan's byte 7 (up) and byte 6 (down) in tenths of a second, 0 going there at once.
// What the board sets before the controller's first step (at power-on) is taken at once.
class FanDutyRamp {
 public:
  static constexpr uint64_t kTenthNs = 100000000;
  // Steps the output from its last step up to now_ns towards the target it had, then takes
  // target as the new one; Step(at_ns, duty) is called for every new output value at the
  // time it takes it.
  template <typename STEP>
  void Advance(uint64_t now_ns, uint8_t target, uint8_t up_tenths, uint8_t down_tenths, STEP Step) {
    if (!started_ || now_ns == start_ns_) {
      if (!started_) start_ns_ = now_ns;
      started_ = true;
      output_ = target_ = target, last_ns_ = now_ns;
      Step(now_ns, output_);
      return;
    }
    while (output_ != target_) {
      const uint64_t interval = (output_ < target_ ? up_tenths : down_tenths) * kTenthNs;
      if (interval == 0) {
        output_ = target_;
      } else if (now_ns - last_ns_ >= interval) {
        last_ns_ += interval;
        output_ = output_ < target_ ? output_ + 1 : output_ - 1;
      } else {
        break;
      }
      Step(interval == 0 ? now_ns : last_ns_, output_);
    }
    if (output_ == target_) last_ns_ = now_ns;  // idle: a new target waits a full step
    target_ = target;
    if (output_ != target_ && (output_ < target_ ? up_tenths : down_tenths) == 0) {
      output_ = target_;
      Step(now_ns, output_);
    }
  }
  // Manual duty or a stop: the output is taken as it stands and stepping resumes from it.
  void Hold(uint64_t now_ns, uint8_t duty) {
    if (!started_) start_ns_ = now_ns;
    started_ = true, output_ = target_ = duty, last_ns_ = now_ns;
  }
  uint8_t Output() const { return output_; }

 private:
  bool started_ = false;
  uint8_t output_ = 0, target_ = 0;
  uint64_t start_ns_ = 0, last_ns_ = 0;
};

}  // namespace host
