// The tuning buses' device models behave as the parts do: SMBus status bits, block index
// and NAKs, the I2C master's abort, enable and FIFO state, the bus semaphore, the Super
// I/O's entry key, and watchdogs that reset the machine on the virtual clock.
#include <gtest/gtest.h>

#include <functional>

#include "host/devices/tuning_devices.h"

namespace host {
namespace {

constexpr uint64_t kMs = 1000000, kUs = 1000;
constexpr uint16_t kSmbus = TuningDevices::kSmbusBase;

class TuningBusModelTest : public ::testing::Test {
 protected:
  TuningBusModelTest() : d_(BuildTuningDevices(m_, {})) { m_.BeginBoot(); }
  uint8_t In(uint16_t port) { return (uint8_t)m_.IoRead(port, 1); }
  void Out(uint16_t port, uint8_t v) { m_.IoWrite(port, 1, v); }
  uint32_t I2c(uint32_t reg) { return (uint32_t)m_.MmioRead(DwI2cController::kFirstBase + reg, 4); }
  void I2c(uint32_t reg, uint32_t v) { m_.MmioWrite(DwI2cController::kFirstBase + reg, 4, v); }

  Machine m_;
  TuningDevices &d_;
};

TEST_F(TuningBusModelTest, SmbusStatusBlockIndexAndNak) {
  RegisterFileSlave chip;
  for (int i = 0; i < 32; ++i) chip.Poke((uint8_t)i, (uint8_t)(i + 1));
  d_.smbus().Attach(0x50, &chip);
  Out(kSmbus + 4, 0x51);
  Out(kSmbus + 3, 0);
  Out(kSmbus + 5, 0x77);
  // A 32-byte block read: address, command, address again, count and 32 bytes at 100 kHz,
  // 3.27 ms on the bus; until then the controller is busy and data 0 is the old byte.
  uint64_t start = m_.Clock().NowNs();
  Out(kSmbus + 2, 0x54);
  const uint64_t bus = SmbusController::BusTimeNs(4 + 32, 2);
  EXPECT_EQ(bus, 3270000u);
  EXPECT_EQ(In(kSmbus + 0), SmbusController::kBusy);
  EXPECT_EQ(In(kSmbus + 5), 0x77);
  Out(kSmbus + 2, 0x48);  // a start while busy is ignored
  m_.Clock().AdvanceTo(start + bus - 1);
  EXPECT_EQ(In(kSmbus + 0), SmbusController::kBusy);
  EXPECT_EQ(In(kSmbus + 0), SmbusController::kDone);
  EXPECT_EQ(d_.smbus().Transfers(), 1u);
  EXPECT_EQ(In(kSmbus + 5), 32);
  EXPECT_EQ(In(kSmbus + 7), 1);
  EXPECT_EQ(In(kSmbus + 7), 2);
  In(kSmbus + 2);  // a control read starts the block again
  EXPECT_EQ(In(kSmbus + 7), 1);
  Out(kSmbus + 0, 0x04);  // writing a clear bit changes nothing
  EXPECT_EQ(In(kSmbus + 0), SmbusController::kDone);
  Out(kSmbus + 0, SmbusController::kDone);
  EXPECT_EQ(In(kSmbus + 0), 0);

  Out(kSmbus + 4, 0x60);  // nobody there: the transfer ends after the address
  Out(kSmbus + 2, 0x48);
  m_.Clock().Advance(SmbusController::BusTimeNs(1, 1));
  EXPECT_EQ(In(kSmbus + 0), SmbusController::kDeviceError);
  // The ASF block has slaves of its own.
  Out(kSmbus + 0x24, 0x51);
  Out(kSmbus + 0x22, 0x48);
  m_.Clock().Advance(SmbusController::BusTimeNs(1, 1));
  EXPECT_EQ(In(kSmbus + 0x20), SmbusController::kDeviceError);
}

TEST_F(TuningBusModelTest, I2cAbortEnableAndFifo) {
  RegisterFileSlave chip;
  d_.i2c0().Attach(0x30, &chip);
  I2c(0x04, 0x20);  // nobody at 0x40
  I2c(0x6C, 1);
  EXPECT_EQ(I2c(0x9C), 1u);
  I2c(0x04, 0x18);  // ignored while enabled
  EXPECT_EQ(I2c(0x04), 0x20u);
  I2c(0x10, 0x05);
  EXPECT_FALSE(I2c(0x34) & DwI2cController::kRawTxAbort) << "the address is still on the wire";
  m_.Clock().Advance(kUs * 10);  // start, address and byte at 3.4 MHz (the reset speed)
  EXPECT_TRUE(I2c(0x34) & DwI2cController::kRawTxAbort);
  EXPECT_EQ(I2c(0x80), DwI2cController::kAbortAddressNak);
  EXPECT_EQ(I2c(0x54), 1u);  // the read clears the abort and its source
  EXPECT_EQ(I2c(0x34) & DwI2cController::kRawTxAbort, 0u);
  EXPECT_EQ(I2c(0x80), 0u);

  I2c(0x6C, 0);
  EXPECT_EQ(I2c(0x9C), 0u);
  I2c(0x04, 0x18);  // the chip at 0x30
  I2c(0x6C, 1);
  d_.i2c0().SetHold(true);
  I2c(0x10, 0x07);
  I2c(0x10, 0x200 | 0x99);
  EXPECT_EQ(I2c(0x74), 2u);
  EXPECT_EQ(I2c(0x70) & 0x24, 0x20u);  // active, not empty
  m_.Clock().Advance(kUs * 100);
  EXPECT_EQ(I2c(0x74), 2u) << "held: nothing shifts";
  d_.i2c0().SetHold(false);
  EXPECT_EQ(I2c(0x74), 2u);
  m_.Clock().Advance(kUs * 10);
  EXPECT_EQ(I2c(0x74), 0u);
  EXPECT_EQ(I2c(0x70) & 0x24, 0x04u);
  EXPECT_EQ(chip.Peek(7), 0x99);
  I2c(0x10, 0x03);
  I2c(0x10, 0x300);
  EXPECT_EQ(I2c(0x70) & 0x08, 0u) << "a read issued without waiting finds no data";
  m_.Clock().Advance(kUs * 20);
  EXPECT_EQ(I2c(0x70) & 0x08, 0x08u);
  EXPECT_EQ(I2c(0x10), 0u);  // register 3 of the chip
  EXPECT_EQ(I2c(0x70) & 0x08, 0u);

  // At standard speed (100 kHz) start, address and a byte with its stop take 200 us.
  I2c(0x6C, 0);
  I2c(0x00, 0x63);
  I2c(0x6C, 1);
  uint64_t start = m_.Clock().NowNs();
  I2c(0x10, 0x200 | 0x05);
  m_.Clock().AdvanceTo(start + 199 * kUs);
  EXPECT_EQ(I2c(0x74), 1u);
  EXPECT_EQ(I2c(0x70) & 0x20, 0x20u);
  m_.Clock().AdvanceTo(start + 200 * kUs);
  EXPECT_EQ(I2c(0x74), 0u);
  EXPECT_EQ(I2c(0x70) & 0x24, 0x04u);
}

TEST_F(TuningBusModelTest, SemaphoreAndSuperIoKey) {
  I2cSemaphore &sem = d_.semaphore();
  m_.MmioWrite(I2cSemaphore::kAddress, 1, 1);
  EXPECT_EQ(m_.MmioRead(I2cSemaphore::kAddress, 1), 1u);
  m_.MmioWrite(I2cSemaphore::kAddress, 1, 2);
  EXPECT_EQ(m_.MmioRead(I2cSemaphore::kAddress, 1), 0u);
  sem.HoldByOther(true);
  m_.MmioWrite(I2cSemaphore::kAddress, 1, 1);
  EXPECT_FALSE(sem.HeldByFirmware());

  SuperIo &sio = d_.super_io();
  for (uint8_t b : {0x87, 0x01, 0x55, 0x54}) Out(0x2E, b);
  EXPECT_FALSE(sio.InConfig());
  EXPECT_EQ(In(0x2F), 0xFF);
  for (uint8_t b : {0x87, 0x87, 0x01, 0x55, 0x55}) Out(0x2E, b);
  EXPECT_TRUE(sio.InConfig());
  Out(0x2E, 0x07);
  Out(0x2F, 0x05);
  Out(0x2E, 0x30);
  Out(0x2F, 0x11);
  Out(0x2E, 0x07);
  Out(0x2F, 0x07);
  Out(0x2E, 0x30);
  EXPECT_EQ(In(0x2F), 0);  // another logical device
  EXPECT_EQ(sio.Peek(5, 0x30), 0x11);
  Out(0x2E, 0x02);
  Out(0x2F, 0x02);
  EXPECT_FALSE(sio.InConfig());
}

// Each watchdog: armed, it resets the machine when its time is up, not before.
struct WatchdogCase {
  const char *name;
  std::function<void(TuningBusModelTest &, Machine &, TuningDevices &)> arm;
  uint64_t ns;
  std::function<bool(TuningDevices &)> fired_after_reset;
};

class WatchdogModelTest : public TuningBusModelTest,
                          public ::testing::WithParamInterface<WatchdogCase> {};

TEST_P(WatchdogModelTest, ResetsTheMachineOnTime) {
  m_.Timing() = MachineTiming{0, 0, 0, 0, 0, 0};  // the deadline counts from the arming access
  GetParam().arm(*this, m_, d_);
  m_.Clock().Advance(GetParam().ns - 1);
  EXPECT_EQ(m_.PendingReset(), ResetKind::None);
  m_.Clock().Advance(1);
  EXPECT_EQ(m_.PendingReset(), ResetKind::Watchdog);
  m_.BeginBoot();
  EXPECT_TRUE(GetParam().fired_after_reset(d_));
  m_.Clock().Advance(100000 * kMs);  // stopped by the reset
  EXPECT_EQ(m_.PendingReset(), ResetKind::None);
}

void SioArm(TuningBusModelTest &, Machine &m, TuningDevices &) {
  for (uint8_t b : {0x87, 0x01, 0x55, 0x55}) m.IoWrite(0x2E, 1, b);
  for (auto [reg, v] : {std::pair{0x07, 0x07}, {0x73, 10}, {0x74, 0}, {0x72, 0x30}}) {
    m.IoWrite(0x2E, 1, reg);
    m.IoWrite(0x2F, 1, v);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, WatchdogModelTest,
    ::testing::Values(
        WatchdogCase{"SuperIo", SioArm, 640 * kMs,
                     [](TuningDevices &d) { return d.super_io().Peek(7, 0x73) == 0; }},
        WatchdogCase{"Fch",
                     [](auto &, Machine &m, TuningDevices &d) {
                       d.pm().Poke8(0xFED80300, 0x80);
                       m.MmioWrite(FchWatchdog::kBase + 4, 4, 3);
                       m.MmioWrite(FchWatchdog::kBase, 1, 0x93);
                     },
                     3000 * kMs, [](TuningDevices &d) { return d.fch_watchdog().Fired(); }},
        WatchdogCase{"SmbusRegister9",
                     [](auto &, Machine &, TuningDevices &d) {
                       d.smbus_watchdog()->SmbusBlockWrite(9, (const uint8_t[]){0x40 | 4}, 1);
                     },
                     1200 * kMs,
                     [](TuningDevices &d) { return d.smbus_watchdog()->Peek(9) == 0x80; }},
        WatchdogCase{"Register4",
                     [](auto &, Machine &, TuningDevices &d) {
                       d.asf_watchdog()->SmbusWriteByte(4, 0x91);
                     },
                     4000 * kMs,
                     [](TuningDevices &d) { return d.asf_watchdog()->Peek(4) == 0x40; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TuningBusModelTest, FchWatchdogNeedsDecodeAndIsNotDisabled) {
  m_.MmioWrite(FchWatchdog::kBase + 4, 4, 3);
  m_.MmioWrite(FchWatchdog::kBase, 1, 0x93);
  EXPECT_FALSE(d_.fch_watchdog().Running());
  d_.pm().Poke8(0xFED80300, 0x80);
  d_.misc().Poke32(0xFED80E80, 1u << 17);
  m_.MmioWrite(FchWatchdog::kBase, 1, 0x93);
  EXPECT_FALSE(d_.fch_watchdog().Running());
}

}  // namespace
}  // namespace host
