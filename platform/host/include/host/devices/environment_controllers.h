// The board's two hardware-monitor controllers as the tuning hub reaches them:
//
// SioEnvironmentController: the first Super I/O's environment controller. Its registers
// sit in a memory window at 0xFE100000 (page << 8 | register) that answers only while the
// host holds the register bank: index 0x29 of the port pair 0xA68/0xA69 takes the request
// (bit 0 cleared) and shows the grant in bit 1 after the controller's own firmware lets go
// (a configurable delay of virtual time, or never). Without the bank, reads answer 0xFF and
// writes are dropped. The other indexes of 0xA68/0xA69 are plain registers.
//
// EcEnvironmentController: the second controller's registers behind the index/data pair
// 0xA65/0xA66; a tachometer register reads its count high byte first, then low byte (also
// when the index is written again before the second read; another register selected in
// between starts the count anew).
//
// Both drive fans. A channel runs in automatic mode (its duty word 0x7F7F, as out of reset)
// or manual mode (a duty 1-127 written to it). In automatic mode the duty follows the
// channel's programmed curve (fan_curve_follower.h) at its sensor's temperature and changes
// whenever the curve or the temperature does; in manual mode it is the written duty. The
// fan's speed moves towards the duty's target with a time constant of virtual time; the
// tachometer counts follow the speed (1350000 / (2 x rpm), 0xFFFF when the fan stands).
// Voltages and temperatures are set as the sensors would see them.
//
// Curves and sensors: the first controller's fans 0-2 follow fan-control channels 0-2
// (points at channels 9 + 9 x fan) and its temperature channels 0-2; the second
// controller's fans 0-4 follow the embedded controller's channels 0-4 (points at 6 + 9 x
// fan), the processor headers (fans 0 and 4) its temperature channel 0 and the others
// channel 2. Its fans 3 and 4 have no duty register (always automatic) and count in the
// embedded controller's window.
#pragma once

#include <array>
#include <cstdint>

#include "host/devices/ec_fan_controller.h"
#include "host/devices/fan_curve_follower.h"
#include "host/machine.h"

namespace host {

// One fan: speed follows the duty with a time constant.
class FanModel {
 public:
  static constexpr double kMaxRpm = 2700, kTimeConstantMs = 400;
  // Duty 0..127 of full speed; a stop switch holds it at 0. SetDutyAt takes the duty at an
  // earlier time at_ns (not before the last change), the speed following it from then on.
  void SetDuty(VirtualClock &clock, uint8_t duty);
  void SetDutyAt(uint64_t at_ns, uint8_t duty);
  uint8_t Duty() const { return duty_; }
  void SetStopped(VirtualClock &clock, bool stopped);
  double Rpm(VirtualClock &clock);
  uint16_t Count(VirtualClock &clock);
  double TargetRpm() const;
  // Full-speed rpm of the fan on this header; a header without fan counts no pulses (0).
  void SetMaxRpm(double rpm) { max_rpm_ = rpm; }
  void SetConnected(bool connected) { connected_ = connected; }

 private:
  void Settle(uint64_t now_ns);
  uint8_t duty_ = 64;
  bool stopped_ = false, connected_ = true;
  double rpm_ = 0, max_rpm_ = kMaxRpm;
  uint64_t since_ns_ = 0;
};

class SioEnvironmentController : public MmioDevice, public IoDevice {
 public:
  static constexpr uint64_t kWindow = 0xFE100000, kWindowSize = 0x1000;
  static constexpr uint16_t kIndexPort = 0xA68, kDataPort = 0xA69;
  static constexpr uint8_t kLockRegister = 0x29;
  static constexpr unsigned kFans = 6;

  explicit SioEnvironmentController(Machine &machine);
  void Map();

  // How long the controller keeps the bank after a request; never: it keeps it.
  void SetGrantDelayUs(uint64_t us) { grant_delay_ns_ = us * 1000; never_ = false; }
  void NeverGrant() { never_ = true; }
  bool BankHeld() const { return held_; }
  unsigned Requests() const { return requests_; }

  // Voltage as the channel's pin sees it (volts x 100000, 1 mV resolution); temperature
  // in whole degrees.
  void SetVoltage(unsigned channel, uint32_t volts_1e5);
  void SetTemperature(unsigned channel, uint8_t celsius);
  // The fan with its duty stepped up to now (automatic fans ramp to their curve, see
  // FanDutyRamp; step times in the control channel's mode register and byte-6 register).
  FanModel &Fan(unsigned channel) {
    FollowCurves();
    return fans_[channel % kFans];
  }
  uint8_t Reg(uint16_t reg) const { return regs_[reg % kWindowSize]; }
  void SetReg(uint16_t reg, uint8_t value);
  // The duty registers as firmware writes them: 1-127 manual, anything else automatic.
  void SetManualDuty(unsigned channel, uint8_t duty);
  bool Automatic(unsigned channel) const;
  // The curve of a fan with a fan-control channel (fans 0-2) and its duty 0..255 now.
  FanCurveSetting Curve(unsigned channel) const;
  uint8_t CurveDuty(unsigned channel) const;

  uint64_t MmioRead(uint64_t offset, unsigned width) override;
  void MmioWrite(uint64_t offset, unsigned width, uint64_t value) override;
  uint32_t IoRead(uint16_t port, unsigned width) override;
  void IoWrite(uint16_t port, unsigned width, uint32_t value) override;

 private:
  uint8_t ReadByte(uint16_t reg);
  void WriteByte(uint16_t reg, uint8_t value);
  void UpdateGrant();
  // Every fan takes the duty of its mode (after a register, a sensor or a curve changed).
  void FollowCurves();

  Machine &machine_;
  std::array<uint8_t, kWindowSize> regs_{};
  std::array<uint8_t, 256> ports_{};
  std::array<FanModel, kFans> fans_{};
  std::array<FanDutyRamp, kFans> ramps_{};
  uint8_t index_ = 0;
  bool requested_ = false, held_ = false, never_ = false;
  uint64_t grant_delay_ns_ = 100000, requested_at_ns_ = 0;
  unsigned requests_ = 0;
};

class EcEnvironmentController : public IoDevice, public EcFanListener {
 public:
  static constexpr uint16_t kIndexPort = 0xA65, kDataPort = 0xA66;
  static constexpr unsigned kFans = 5;
  static constexpr unsigned kDutyChannels = 3;  // fans with duty and tachometer registers here

  explicit EcEnvironmentController(Machine &machine);
  void Map();
  // The embedded controller whose channels hold the fans' curves and whose window counts
  // fans 3 and 4 (nullptr detaches it; it must be detached or gone before this controller
  // goes). Without one the fans keep their power-on duty in automatic mode.
  void AttachFanController(EcFanController *ec);

  // Voltage as the channel's pin sees it (volts x 100000): 10 mV a count, full scale 2.55 V
  // (a higher pin voltage reads full scale); temperature in whole degrees.
  void SetVoltage(unsigned channel, uint32_t volts_1e5);
  void SetTemperature(unsigned channel, uint8_t celsius);
  // The fan with its duty stepped up to now (step times in the embedded controller's
  // control channel, bytes 6 and 7).
  FanModel &Fan(unsigned channel) {
    FollowCurves();
    return fans_[channel % kFans];
  }
  uint8_t Reg(uint8_t reg) const { return regs_[reg]; }
  void SetReg(uint8_t reg, uint8_t value);
  void SetManualDuty(unsigned channel, uint8_t duty);
  bool Automatic(unsigned channel) const;
  FanCurveSetting Curve(unsigned channel) const;
  uint8_t CurveDuty(unsigned channel) const;

  uint32_t IoRead(uint16_t port, unsigned width) override;
  void IoWrite(uint16_t port, unsigned width, uint32_t value) override;
  void OnFanRegistersWritten() override { FollowCurves(); }
  uint16_t TachometerCount(unsigned channel) override;

 private:
  void FollowCurves();

  Machine &machine_;
  EcFanController *ec_ = nullptr;
  std::array<uint8_t, 256> regs_{};
  std::array<FanModel, kFans> fans_{};
  std::array<FanDutyRamp, kFans> ramps_{};
  std::array<bool, kDutyChannels> low_next_{};
  uint8_t index_ = 0;
};

}  // namespace host
