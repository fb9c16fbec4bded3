#include "host/devices/tuning_devices.h"

#include "host/devices/fan_power_on.h"

namespace host {

TuningDevices::TuningDevices(Machine &machine, const TuningDeviceOptions &options)
    : pm_(machine, 0xFED80300, 0x100), iomux_(machine, 0xFED80D00, 0x100),
      misc_(machine, 0xFED80E00, 0x100), smbus_(machine), asf_(machine), i2c0_(machine),
      i2c1_(machine), semaphore_(machine), super_io_(machine),
      second_super_io_(machine, 0x4E, false),
      sio_watchdog_(machine, super_io_), fch_watchdog_(machine, pm_, misc_),
      fch_clock_(machine, misc_), sio_environment_(machine), ec_environment_(machine), ec_(machine),
      smn_(machine) {
  pm_.Poke8(0xFED80301, (uint8_t)(kSmbusBase >> 8));
  pm_.Map();
  iomux_.Map();
  misc_.Map();
  if (options.smbus) {
    smbus_.Map(kSmbusBase);
    asf_.Map(kSmbusBase + 0x20);
  }
  i2c0_.Map(DwI2cController::kFirstBase);
  i2c1_.Map(DwI2cController::kSecondBase);
  semaphore_.Map();
  if (options.super_io) super_io_.Map();
  if (options.second_super_io) second_super_io_.Map();
  fch_watchdog_.Map();
  if (options.smbus_watchdog_address) {
    smbus_watchdog_ = std::make_unique<SmbusWatchdogChip>(machine, SmbusWatchdogChip::Kind::Register9);
    smbus_watchdog_->SetSignature(0x50, 0x01);
    smbus_.Attach(options.smbus_watchdog_address, smbus_watchdog_.get());
  }
  if (options.fch_enable_address) {
    fch_enable_ = std::make_unique<RegisterFileSlave>();
    fch_enable_->Poke(7, 0x5A);
    fch_enable_->Poke(8, 0xA5);
    smbus_.Attach(options.fch_enable_address, fch_enable_.get());
  }
  for (uint8_t address : options.i2c_watchdog_addresses) {
    i2c_watchdogs_.push_back(
        std::make_unique<SmbusWatchdogChip>(machine, SmbusWatchdogChip::Kind::Register4));
    i2c0_.Attach(address, i2c_watchdogs_.back().get());
  }
  if (options.asf_watchdog) {
    asf_watchdog_ = std::make_unique<SmbusWatchdogChip>(machine, SmbusWatchdogChip::Kind::Register4);
    asf_.Attach(0x2A, asf_watchdog_.get());
  }
  if (options.clock_generator) {
    clock_generator_ = std::make_unique<ClockGenerator>(machine);
    i2c0_.Attach(ClockGenerator::kAddress, clock_generator_.get());
  }
  if (options.voltage_regulator) {
    voltage_regulator_ = std::make_unique<VoltageRegulator>();
    i2c0_.Attach(0x86, voltage_regulator_.get());
  }
  for (uint8_t address : options.pmic_addresses) {
    // A PMIC whose range registers are protected (type 0 of the hub's table).
    auto pmic = std::make_unique<Ddr5Pmic>(0x8A0C, 0x11, 0x9473);
    pmic->SetClock(&machine.Clock());
    pmic->Protect(0x2B);
    pmic->Protect(0x6B);
    smbus_.Attach(address, pmic.get());
    pmics_.emplace_back(address, std::move(pmic));
  }
  if (options.environment) {
    sio_environment_.Map();
    ec_environment_.Map();
    LoadFanPowerOnCurves(sio_environment_, ec_);
    ec_environment_.AttachFanController(&ec_);
  }
  if (options.smn) smn_.Attach();
}

Ddr5Pmic *TuningDevices::pmic(uint8_t address) {
  for (auto &p : pmics_)
    if (p.first == address) return p.second.get();
  return nullptr;
}

std::vector<SmbusWatchdogChip *> TuningDevices::i2c_watchdogs() {
  std::vector<SmbusWatchdogChip *> out;
  for (auto &c : i2c_watchdogs_) out.push_back(c.get());
  return out;
}

TuningDevices &BuildTuningDevices(Machine &machine, const TuningDeviceOptions &options) {
  return machine.Adopt<TuningDevices>(machine, options);
}

}  // namespace host
