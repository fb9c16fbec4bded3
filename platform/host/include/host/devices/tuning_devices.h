// The board's tuning buses and watchdogs, built on a machine in one call: the FCH
// register windows, the SMBus host (0x0B00) and ASF (0x0B20) controllers, both I2C
// masters with the second one's semaphore, the Super I/O at 0x2E with its watchdog, the
// FCH watchdog and the board's watchdog chips.
//
//   host::Machine machine;
//   host::BuildStandardBoard(machine);
//   host::TuningDevices &tuning = host::BuildTuningDevices(machine, {});
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/devices/clock_generator.h"
#include "host/devices/ddr5_pmic.h"
#include "host/devices/dw_i2c.h"
#include "host/devices/ec_fan_controller.h"
#include "host/devices/environment_controllers.h"
#include "host/devices/smn_bridge.h"
#include "host/devices/fch_clock.h"
#include "host/devices/fch_registers.h"
#include "host/devices/fch_smbus.h"
#include "host/devices/fch_watchdog.h"
#include "host/devices/i2c_semaphore.h"
#include "host/devices/sio_watchdog.h"
#include "host/devices/smbus_watchdog_chip.h"
#include "host/devices/super_io.h"
#include "host/devices/voltage_regulator.h"
#include "host/machine.h"

namespace host {

struct TuningDeviceOptions {
  bool smbus = true;           // both SMBus blocks answer (else their ports are unclaimed)
  bool super_io = true;
  // The second Super I/O at 0x4E (no entry key).
  bool second_super_io = true;
  // SMBus address of the chip with the register-9 watchdog (0: none).
  uint8_t smbus_watchdog_address = 0xD4;
  // SMBus address of the chip that enables the FCH watchdog driver (0: none).
  uint8_t fch_enable_address = 0xD6;
  // Register-4 watchdog chips on the first I2C master, and one on the ASF bus at 0x2A.
  std::vector<uint8_t> i2c_watchdog_addresses = {0x20};
  bool asf_watchdog = true;
  // The reference-clock generator at 0xD2 and the voltage controller at 0x86 on the first
  // I2C master; DDR5 PMICs on the SMBus (one per module).
  bool clock_generator = true;
  bool voltage_regulator = true;
  std::vector<uint8_t> pmic_addresses = {0x90, 0x92};
  // The two hardware-monitor controllers and the second one's embedded controller (its
  // memory window opens through EC_MMIO_WINDOW_PROTOCOL).
  bool environment = true;
  // The root complex's SMN index/data pair at PCI 0:0.0.
  bool smn = false;
};

class TuningDevices {
 public:
  static constexpr uint16_t kSmbusBase = 0x0B00;

  TuningDevices(Machine &machine, const TuningDeviceOptions &options);

  FchRegisterWindow &pm() { return pm_; }
  FchRegisterWindow &iomux() { return iomux_; }
  FchRegisterWindow &misc() { return misc_; }
  SmbusController &smbus() { return smbus_; }
  SmbusController &asf() { return asf_; }
  DwI2cController &i2c0() { return i2c0_; }
  DwI2cController &i2c1() { return i2c1_; }
  I2cSemaphore &semaphore() { return semaphore_; }
  SuperIo &super_io() { return super_io_; }
  SuperIo &second_super_io() { return second_super_io_; }
  SioWatchdog &sio_watchdog() { return sio_watchdog_; }
  FchWatchdog &fch_watchdog() { return fch_watchdog_; }
  // The chips that exist (nullptr when the options left them out).
  SmbusWatchdogChip *smbus_watchdog() { return smbus_watchdog_.get(); }
  RegisterFileSlave *fch_enable_chip() { return fch_enable_.get(); }
  std::vector<SmbusWatchdogChip *> i2c_watchdogs();
  SmbusWatchdogChip *asf_watchdog() { return asf_watchdog_.get(); }
  ClockGenerator *clock_generator() { return clock_generator_.get(); }
  VoltageRegulator *voltage_regulator() { return voltage_regulator_.get(); }
  FchClock &fch_clock() { return fch_clock_; }
  // The PMIC at an SMBus address, or nullptr.
  Ddr5Pmic *pmic(uint8_t address);
  SioEnvironmentController &sio_environment() { return sio_environment_; }
  EcEnvironmentController &ec_environment() { return ec_environment_; }
  EcFanController &ec() { return ec_; }
  SmnBridge &smn() { return smn_; }

 private:
  FchRegisterWindow pm_, iomux_, misc_;
  SmbusController smbus_, asf_;
  DwI2cController i2c0_, i2c1_;
  I2cSemaphore semaphore_;
  SuperIo super_io_;
  SuperIo second_super_io_;
  SioWatchdog sio_watchdog_;
  FchWatchdog fch_watchdog_;
  std::unique_ptr<SmbusWatchdogChip> smbus_watchdog_;
  std::unique_ptr<RegisterFileSlave> fch_enable_;
  std::vector<std::unique_ptr<SmbusWatchdogChip>> i2c_watchdogs_;
  std::unique_ptr<SmbusWatchdogChip> asf_watchdog_;
  FchClock fch_clock_;
  std::unique_ptr<ClockGenerator> clock_generator_;
  std::unique_ptr<VoltageRegulator> voltage_regulator_;
  std::vector<std::pair<uint8_t, std::unique_ptr<Ddr5Pmic>>> pmics_;
  SioEnvironmentController sio_environment_;
  EcEnvironmentController ec_environment_;
  EcFanController ec_;
  SmnBridge smn_;
};

// Creates the devices (owned by machine) and maps them. Once per machine.
TuningDevices &BuildTuningDevices(Machine &machine, const TuningDeviceOptions &options = {});

}  // namespace host
