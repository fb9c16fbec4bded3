// The devices every subsystem shares, built and mapped on a machine in one call: CMOS with
// its RTC (ports 0x70-0x73), the ACPI PM timer, the POST-code port 0x80, the delay port
// 0xEB, both 8259 interrupt controllers, the HPET and a processor identity.
//
//   host::Machine machine;
//   host::StandardBoard &board = host::BuildStandardBoard(machine, {});
//   machine.BeginBoot();
//   ... board.pm_timer().SetStartValue(0xFFFFF0); board.post_codes().Values(); ...
#pragma once

#include <cstdint>
#include <optional>

#include "host/devices/cmos.h"
#include "host/devices/cpu_presets.h"
#include "host/devices/delay_port.h"
#include "host/devices/hpet.h"
#include "host/devices/pic.h"
#include "host/devices/pm_timer.h"
#include "host/devices/post_codes.h"
#include "host/devices/rtc.h"
#include "host/machine.h"

namespace host {

struct BoardOptions {
  uint16_t pm_timer_port = PmTimer::kDefaultPort;
  bool pm_timer_32bit = true;
  // The CMOS battery was out: contents random from cmos_seed (even on a machine that had
  // a CMOS blob), RTC contents invalid.
  bool battery_removed = false;
  uint32_t cmos_seed = 1;
  // A new machine (no CMOS blob yet) has all 256 bytes at 0xFF; with rtc_start its clock
  // runs from that time in 24-hour BCD, as a board leaves the factory. Without it the RTC
  // bytes are 0xFF too and the clock stands until firmware sets it up.
  std::optional<RtcDateTime> rtc_start = RtcDateTime{2026, 1, 1, 0, 0, 0, 0};
  uint64_t hpet_base = Hpet::kDefaultBase;
  // A name from CpuPresets(), or nullptr to leave CPUID and MSRs alone.
  const char *cpu_preset = "raphael";
};

class StandardBoard {
 public:
  StandardBoard(Machine &machine, const BoardOptions &options);

  Machine &machine() { return machine_; }
  const BoardOptions &options() const { return options_; }
  Cmos &cmos() { return cmos_; }
  Rtc &rtc() { return rtc_; }
  PmTimer &pm_timer() { return pm_timer_; }
  PostCodes &post_codes() { return post_codes_; }
  DelayPort &delay_port() { return delay_port_; }
  LegacyPic &pic() { return pic_; }
  Hpet &hpet() { return hpet_; }
  // The preset applied, or nullptr.
  const CpuPreset *cpu() const { return cpu_; }

 private:
  Machine &machine_;
  BoardOptions options_;
  Cmos cmos_;
  Rtc rtc_;
  PmTimer pm_timer_;
  PostCodes post_codes_;
  DelayPort delay_port_;
  LegacyPic pic_;
  Hpet hpet_;
  const CpuPreset *cpu_ = nullptr;
};

// Creates the board's devices (owned by machine), maps them and applies the processor
// preset. Once per machine: a second board's RTC would count the same CMOS bytes again.
StandardBoard &BuildStandardBoard(Machine &machine, const BoardOptions &options = {});

}  // namespace host
