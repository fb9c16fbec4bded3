// Device models of the tuning chips: the clock generator's paged registers, staged divider
// and watchdog; the PMIC's lock; the voltage controller's pages; the FCH clock's divider
// that takes effect at the next reset.
#include <gtest/gtest.h>

#include "host/devices/clock_generator.h"
#include "host/devices/ddr5_pmic.h"
#include "host/devices/fch_clock.h"
#include "host/devices/voltage_regulator.h"

namespace host {
namespace {

constexpr uint64_t kMs = 1000000;

// One register write over I2C: pointer byte, then the value.
void I2cPut(I2cSlave &chip, uint8_t reg, uint8_t value) {
  chip.I2cStart(false);
  chip.I2cWrite(reg);
  chip.I2cWrite(value);
  chip.I2cStop();
}

uint8_t I2cGet(I2cSlave &chip, uint8_t reg) {
  chip.I2cStart(false);
  chip.I2cWrite(reg);
  chip.I2cStart(true);
  uint8_t v = chip.I2cRead();
  chip.I2cStop();
  return v;
}

// A 16-bit register through the page register 0xFD.
void PagedPut(I2cSlave &chip, uint16_t reg, uint8_t value) {
  I2cPut(chip, 0xFD, (uint8_t)(reg >> 8));
  I2cPut(chip, (uint8_t)reg, value);
}

TEST(ClockGeneratorModelTest, StagedDividerTakesEffectOnlyWhenApplied) {
  Machine m;
  ClockGenerator chip(m);
  m.BeginBoot();
  EXPECT_EQ((I2cGet(chip, 0) | I2cGet(chip, 1) << 8) & 0x7FF, 51);
  PagedPut(chip, 0, 0);  // identification is read-only
  EXPECT_EQ(chip.Reg(0), 51);
  // 125.00 MHz staged: D = 80000, integer 80, no fraction.
  PagedPut(chip, 710, 80);
  PagedPut(chip, 711, 0);
  for (uint16_t r = 712; r < 716; ++r) PagedPut(chip, r, 0);
  PagedPut(chip, 704, 0xD3);
  PagedPut(chip, 716, 1);  // control 705 is not 3 yet
  EXPECT_EQ(chip.Output(ClockGenerator::kPlainOutput), 10000u);
  PagedPut(chip, 705, 3);
  PagedPut(chip, 716, 1);
  // Leaving the apply state before the PLL locked abandons the change.
  m.Clock().Advance(ClockGenerator::kSettleNs - 1);
  EXPECT_EQ(chip.Output(ClockGenerator::kPlainOutput), 10000u);
  PagedPut(chip, 705, 1);
  m.Clock().Advance(ClockGenerator::kSettleNs);
  EXPECT_EQ(chip.Output(ClockGenerator::kPlainOutput), 10000u);
  EXPECT_EQ(chip.Applies(), 0u);
  // Waiting it out takes the new divider.
  PagedPut(chip, 705, 3);
  PagedPut(chip, 716, 1);
  m.Clock().Advance(ClockGenerator::kSettleNs);
  EXPECT_EQ(chip.Output(ClockGenerator::kPlainOutput), 12500u);
  EXPECT_EQ(chip.Output(ClockGenerator::kSpreadOutput), 10000u);
  EXPECT_EQ(chip.Applies(), 1u);
}

TEST(ClockGeneratorModelTest, WatchdogResetsAndItsStatusSurvives) {
  Machine m;
  ClockGenerator chip(m);
  m.BeginBoot();
  PagedPut(chip, 709, 0xC0 | 2);  // 900 ms
  m.Clock().Advance(900 * kMs - 1);
  EXPECT_EQ(m.PendingReset(), ResetKind::None);
  m.Clock().Advance(1);
  EXPECT_EQ(m.PendingReset(), ResetKind::Watchdog);
  m.BeginBoot();
  EXPECT_EQ(chip.Reg(763) & 1, 1);
  PagedPut(chip, 763, 0);
  EXPECT_EQ(chip.Reg(763) & 1, 1);
  PagedPut(chip, 763, 1);
  EXPECT_EQ(chip.Reg(763) & 1, 0);
  EXPECT_FALSE(chip.WatchdogRunning());
  EXPECT_EQ(chip.Reg(709), 0);
  PagedPut(chip, 709, 0x3F);  // without both run bits nothing starts
  EXPECT_FALSE(chip.WatchdogRunning());
}

TEST(Ddr5PmicModelTest, ProtectedRegistersNeedTheMakersCode) {
  Ddr5Pmic pmic(0x8A0C, 0x11, 0x9473);
  pmic.Protect(0x6B);
  uint8_t v = 0xEE;
  EXPECT_TRUE(pmic.SmbusWriteByte(0x6B, 0x80));
  EXPECT_EQ(pmic.Peek(0x6B), 0);
  EXPECT_EQ(pmic.IgnoredWrites(), 1u);
  // A wrong code leaves it locked.
  pmic.SmbusWriteByte(0x37, 0x34);
  pmic.SmbusWriteByte(0x38, 0x12);
  pmic.SmbusWriteByte(0x39, 0x40);
  ASSERT_TRUE(pmic.SmbusReadByte(0x49, &v));
  EXPECT_EQ(v, 0);
  pmic.SmbusWriteByte(0x37, 0x73);
  pmic.SmbusWriteByte(0x38, 0x94);
  pmic.SmbusWriteByte(0x39, 0x40);
  ASSERT_TRUE(pmic.SmbusReadByte(0x49, &v));
  EXPECT_EQ(v, 1);
  pmic.SmbusWriteByte(0x6B, 0x80);
  ASSERT_TRUE(pmic.SmbusReadByte(0x6B, &v));
  EXPECT_EQ(v, 0x80);
  pmic.SmbusWriteByte(0x39, 0);
  ASSERT_TRUE(pmic.SmbusReadByte(0x6B, &v));
  EXPECT_EQ(v, 0);  // locked: protected registers read 0
  ASSERT_TRUE(pmic.SmbusReadByte(0x3D, &v));
  EXPECT_EQ(v, 0x8A);

  // On a clock the unlock takes its time: a write right after the code is dropped.
  VirtualClock clock;
  pmic.SetClock(&clock);
  pmic.SmbusWriteByte(0x39, 0x40);
  ASSERT_TRUE(pmic.SmbusReadByte(0x49, &v));
  EXPECT_EQ(v, 0);
  pmic.SmbusWriteByte(0x6B, 0x81);
  clock.Advance(Ddr5Pmic::kUnlockNs);
  ASSERT_TRUE(pmic.SmbusReadByte(0x49, &v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(pmic.SmbusReadByte(0x6B, &v));
  EXPECT_EQ(v, 0x80) << "the early write was ignored";
  pmic.SmbusWriteByte(0x6B, 0x81);
  ASSERT_TRUE(pmic.SmbusReadByte(0x6B, &v));
  EXPECT_EQ(v, 0x81);
}

TEST(VoltageRegulatorModelTest, PagesAndTheLevelApplyBit) {
  VoltageRegulator vrm;
  I2cPut(vrm, 0xEF, 3);
  I2cPut(vrm, 12, 0x55);
  I2cPut(vrm, 0xEF, 4);
  I2cPut(vrm, 19, 0x80 | 5);
  EXPECT_EQ(vrm.Reg(3, 12), 0x55);
  EXPECT_EQ(vrm.Reg(4, 12), 0);
  EXPECT_EQ(vrm.AppliedLevel(4), 5);
  EXPECT_EQ(I2cGet(vrm, 19), 5);
  EXPECT_EQ(I2cGet(vrm, 0xEF), 4);
}

TEST(FchClockModelTest, DividerTakesEffectAtTheResetAfterTheSequence) {
  Machine m;
  FchRegisterWindow misc(m, 0xFED80E00, 0x100);
  misc.Map();
  FchClock clock(m, misc);
  m.BeginBoot();
  m.IoWrite(FchClock::kIndexPort, 1, 4);
  m.IoWrite(FchClock::kDataPort, 1, 2);
  EXPECT_EQ(clock.PmReg(4), 2);
  misc.Poke32(0xFED80E10, 0xAu << 4);  // 110 MHz
  m.BeginBoot();
  EXPECT_EQ(clock.Mhz(), 100u);  // the sequence has not ended
  misc.Poke32(0xFED80E40, 1u << 25 | 1u << 30);
  m.BeginBoot();
  EXPECT_EQ(clock.Mhz(), 110u);
  EXPECT_EQ(misc.Peek32(0xFED80E40), 0u);
}

}  // namespace
}  // namespace host
