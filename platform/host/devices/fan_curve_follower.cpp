#include "host/devices/fan_curve_follower.h"

namespace host {

uint8_t CurveDutyAt(const FanCurveSetting &curve, int celsius) {
  const FanChannelSetting &c = curve.control;
  if (celsius < c.start_temperature) return 0;
  if (c.full_temperature != 0 && celsius >= c.full_temperature) return 255;
  // The control channel is the first point, the nine point channels follow in order.
  const FanChannelSetting *points[10] = {&c};
  unsigned count = 1;
  for (const FanChannelSetting &p : curve.point) {
    if (p.temperature < points[count - 1]->temperature) break;
    points[count++] = &p;
  }
  if (celsius < c.temperature) return c.duty;
  unsigned i = 0;
  while (i + 1 < count && points[i + 1]->temperature <= celsius) i++;
  const FanChannelSetting &from = *points[i];
  if (i + 1 == count) return from.duty;
  const FanChannelSetting &to = *points[i + 1];
  if ((from.word & 0x7FFF) == 0 && (to.word & 0x7FFF) == 0) return from.duty;  // a step
  const int span = to.temperature - from.temperature;  // > 0: to lies above celsius
  const int duty = from.duty + (to.duty - from.duty) * (celsius - from.temperature) / span;
  return (uint8_t)(duty < 0 ? 0 : duty > 255 ? 255 : duty);
}

}  // namespace host
