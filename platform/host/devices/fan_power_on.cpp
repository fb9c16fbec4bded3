#include "host/devices/fan_power_on.h"

#include <cstdint>

namespace host {
namespace {

// One channel's setting: bytes 0-3 (byte 1 the temperature, byte 2 the full-speed
// temperature, byte 3 the duty 0-255), the 16-bit word (the segment slope), byte 6 and
// byte 7.
struct ChannelSetting {
  uint8_t b0, temperature, full_temperature, duty;
  uint16_t word;
  uint8_t b6, b7;
};

// The curve of one fan: the control channel, then nine curve points.
struct FanCurve {
  ChannelSetting control;
  ChannelSetting point[9];
};

// The board's default curves: the two processor headers reach full speed at 70 degrees,
// the system headers at 60.
constexpr FanCurve kProcessorCurve = {
    {0, 20, 70, 66, 54, 3, 2},
    {{0, 30, 70, 132, 17, 3, 2},
     {0, 40, 70, 153, 8, 3, 2},
     {0, 50, 70, 163, 10, 3, 2},
     {0, 60, 70, 175, 44, 3, 2},
     {0, 65, 70, 204, 81, 3, 2},
     {0, 70, 70, 255, 0, 3, 2},
     {0, 70, 70, 255, 0, 3, 2},
     {0, 70, 70, 255, 0, 3, 2},
     {0, 70, 70, 255, 0, 3, 2}}};
constexpr FanCurve kSystemCurve = {
    {0, 20, 60, 63, 40, 3, 0},
    {{0, 30, 60, 111, 40, 3, 0},
     {0, 40, 60, 159, 36, 3, 0},
     {0, 45, 60, 183, 36, 3, 0},
     {0, 50, 60, 207, 36, 3, 0},
     {0, 55, 60, 231, 36, 3, 0},
     {0, 60, 60, 255, 0, 3, 0},
     {0, 60, 60, 255, 0, 3, 0},
     {0, 60, 60, 255, 0, 3, 0},
     {0, 60, 60, 255, 0, 3, 0}}};

// How the board wires its eight headers: the controller, the control channel, the first of
// the nine point channels and the header's byte 7 (its fan type).
struct Header {
  bool on_sio;
  uint8_t control, first_point, b7;
  const FanCurve *curve;
};
constexpr Header kHeaders[8] = {
    {false, 0, 6, 2, &kProcessorCurve}, {false, 4, 42, 2, &kProcessorCurve}, {false, 1, 15, 0, &kSystemCurve},
    {false, 2, 24, 0, &kSystemCurve},   {false, 3, 33, 0, &kSystemCurve},    {true, 2, 27, 8, &kSystemCurve},
    {true, 0, 9, 2, &kSystemCurve},     {true, 1, 18, 2, &kSystemCurve},
};

// First controller: channel c at 0x100 + 8c; bytes 0-3 at +0..+3, the word's low eight bits
// split over +4 (bits 3-7, with word bits 8-10 on top) and +5 (bits 0-2), byte 6 in +7
// (bit 7 the word's sign), byte 7 in the mode register +6.
void LoadSio(SioEnvironmentController &sio, uint8_t channel, ChannelSetting s) {
  const uint16_t base = (uint16_t)(0x100 + 8 * channel);
  sio.SetReg((uint16_t)base + 0, s.b0);
  sio.SetReg((uint16_t)base + 1, s.temperature);
  sio.SetReg((uint16_t)base + 2, s.full_temperature);
  sio.SetReg((uint16_t)base + 3, s.duty);
  sio.SetReg((uint16_t)base + 4, (uint8_t)(((s.word >> 8) & 7) << 5 | ((s.word & 0xFF) >> 3)));
  sio.SetReg((uint16_t)base + 5, (uint8_t)(s.word & 7));
  sio.SetReg((uint16_t)base + 6, (uint8_t)((s.b7 & 7) << 3 | ((s.b7 >> 3) & 1) << 1));
  sio.SetReg((uint16_t)base + 7, (uint8_t)((s.b6 & 0x1F) | ((s.word >> 15) & 1) << 7));
}

// Second controller: channel c at 0x200 + 8c, bytes 0-3, the word low and high, byte 6 and
// byte 7 in order.
void LoadEc(EcFanController &ec, uint8_t channel, ChannelSetting s) {
  const uint16_t base = (uint16_t)(0x200 + 8 * channel);
  const uint8_t bytes[8] = {s.b0, s.temperature, s.full_temperature, s.duty, (uint8_t)s.word, (uint8_t)(s.word >> 8),
                            s.b6, s.b7};
  for (unsigned n = 0; n < 8; n++) ec.SetRegister((uint16_t)(base + n), bytes[n]);
}

// Every header of the board (the first controller's only when sio is given).
void LoadHeaders(SioEnvironmentController *sio, EcFanController &ec) {
  for (const Header &h : kHeaders) {
    if (h.on_sio && sio == nullptr) continue;
    auto load = [&](uint8_t channel, ChannelSetting s) {
      s.b7 = h.b7;
      if (h.on_sio) {
        LoadSio(*sio, channel, s);
      } else {
        LoadEc(ec, channel, s);
      }
    };
    load(h.control, h.curve->control);
    for (uint8_t k = 0; k < 9; k++) load((uint8_t)(h.first_point + k), h.curve->point[k]);
  }
}

}  // namespace

void LoadFanPowerOnCurves(SioEnvironmentController &sio, EcFanController &ec) { LoadHeaders(&sio, ec); }

void LoadEcFanPowerOnCurves(EcFanController &ec) { LoadHeaders(nullptr, ec); }

}  // namespace host
