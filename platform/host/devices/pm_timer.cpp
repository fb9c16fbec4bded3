#include "host/devices/pm_timer.h"

namespace host {

PmTimer::PmTimer(Machine &machine, bool bits32)
    : machine_(machine), mask_(bits32 ? 0xFFFFFFFFu : 0x00FFFFFFu),
      anchor_ticks_(TicksAt(machine.Clock().NowNs())) {
  machine.AddResetListener(this);
}

void PmTimer::Map(uint16_t port) {
  port_ = port;
  machine_.MapIo(port, (uint16_t)(port + 3), this);
}

uint64_t PmTimer::TicksAt(uint64_t ns) {
  return (uint64_t)((unsigned __int128)ns * kFrequencyHz / 1000000000u);
}

uint32_t PmTimer::Value() const {
  if (stuck_) return *stuck_ & mask_;
  uint64_t ticks = TicksAt(machine_.Clock().NowNs()) - anchor_ticks_;
  return (uint32_t)((start_value_ + ticks) & mask_);
}

void PmTimer::SetStartValue(uint32_t value) {
  start_value_ = value & mask_;
  anchor_ticks_ = TicksAt(machine_.Clock().NowNs());
}

uint32_t PmTimer::IoRead(uint16_t port, unsigned width) {
  uint32_t v = Value() >> (8 * ((port - port_) & 3));
  ++reads_;
  return v;
}

void PmTimer::OnReset(ResetKind kind) {
  anchor_ticks_ = TicksAt(machine_.Clock().NowNs());
}

}  // namespace host
