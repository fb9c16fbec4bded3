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

}  // namespace host
