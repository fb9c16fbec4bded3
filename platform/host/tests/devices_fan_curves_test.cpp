// The hardware-monitor controllers' automatic fan mode as the board's Super I/O parts run
// it: the duty comes from the programmed curve at the channel's sensor, the fan's speed
// follows the duty over virtual time, manual mode keeps the written duty, and a curve or a
// temperature that changes moves the fan again.
#include <gtest/gtest.h>

#include "host/devices/fan_curve_follower.h"
#include "host/devices/tuning_devices.h"

namespace host {
namespace {

constexpr uint64_t kMs = 1000000, kUs = 1000;

// The board's processor-header curve: control (start 0, 20 degrees, full at 70, duty 66),
// then 30/132, 40/153, 50/163, 60/175, 65/204 and full speed at 70.
FanCurveSetting ProcessorCurve(bool steps) {
  FanCurveSetting c{};
  const uint8_t t[10] = {20, 30, 40, 50, 60, 65, 70, 70, 70, 70};
  const uint8_t d[10] = {66, 132, 153, 163, 175, 204, 255, 255, 255, 255};
  const uint16_t w[10] = {54, 17, 8, 10, 44, 81, 0, 0, 0, 0};
  c.control = {0, t[0], 70, d[0], steps ? (uint16_t)0 : w[0]};
  for (int k = 0; k < 9; k++) c.point[k] = {0, t[k + 1], 70, d[k + 1], steps ? (uint16_t)0 : w[k + 1]};
  return c;
}

TEST(FanCurveFollowerTest, DutyAlongTheCurveItsStepsAndItsEnds) {
  struct Case {
    int celsius;
    uint8_t sloped, stepped;
  };
  const Case cases[] = {
      {0, 66, 66},    {19, 66, 66},   {20, 66, 66},   {25, 99, 66},   {30, 132, 132},
      {45, 158, 153}, {62, 186, 175}, {69, 244, 204}, {70, 255, 255}, {90, 255, 255},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CurveDutyAt(ProcessorCurve(false), c.celsius), c.sloped) << c.celsius;
    EXPECT_EQ(CurveDutyAt(ProcessorCurve(true), c.celsius), c.stepped) << c.celsius;
  }
  // Below the start temperature the fan stands; points falling back end the curve.
  FanCurveSetting late = ProcessorCurve(false);
  late.control.start_temperature = 15;
  EXPECT_EQ(CurveDutyAt(late, 14), 0);
  EXPECT_EQ(CurveDutyAt(late, 15), 66);
  late.point[2].temperature = 10;  // 40 degrees becomes 10
  late.control.full_temperature = 0;
  EXPECT_EQ(CurveDutyAt(late, 60), 153);  // holds at the last point before it
}

class FanCurveModelTest : public ::testing::Test {
 protected:
  FanCurveModelTest() : d_(BuildTuningDevices(m_, {})) { m_.BeginBoot(); }
  SioEnvironmentController &sio() { return d_.sio_environment(); }
  EcEnvironmentController &ec() { return d_.ec_environment(); }
  void Advance(uint64_t ms) { m_.Clock().Advance(ms * kMs); }
  // The first controller's tachometer of fan 2 through its bank, as firmware reads it.
  double SioRpm() {
    m_.IoWrite(SioEnvironmentController::kIndexPort, 1, SioEnvironmentController::kLockRegister);
    m_.IoWrite(SioEnvironmentController::kDataPort, 1, 0);  // request the bank
    m_.Clock().Advance(200 * kUs);
    const uint16_t count = (uint16_t)(m_.MmioRead(SioEnvironmentController::kWindow + 0x1A, 1) << 8 |
                                      m_.MmioRead(SioEnvironmentController::kWindow + 0x0F, 1));
    m_.IoWrite(SioEnvironmentController::kDataPort, 1, 1);  // give it back
    return count == 0xFFFF || count == 0 ? 0 : 1350000.0 / (2 * count);
  }
  static double Target(uint8_t curve_duty) { return FanModel::kMaxRpm * FanModelDuty(curve_duty) / 127.0; }
  // Fan 2 of the first controller with step times: up (byte 7) in bits 3-5 and 1 of its
  // mode register, down (byte 6) in bits 0-4 of the register after it.
  void SetSioStepTimes(uint8_t up, uint8_t down) {
    constexpr uint16_t kBase = 0x100 + 8 * 2;
    sio().SetReg(kBase + 6, (uint8_t)((sio().Reg(kBase + 6) & ~0x3A) | (up & 7) << 3 | ((up >> 3) & 1) << 1));
    sio().SetReg(kBase + 7, (uint8_t)((sio().Reg(kBase + 7) & ~0x1F) | (down & 0x1F)));
  }
  void NoStepTimes() { SetSioStepTimes(0, 0); }

  Machine m_;
  TuningDevices &d_;
};

// Fan 2 of the first controller runs the system curve (20/63 ... 55/231, full at 60) on its
// temperature channel 2.
TEST_F(FanCurveModelTest, SuperIoFanFollowsItsCurveOverVirtualTime) {
  ASSERT_TRUE(sio().Automatic(2));  // out of reset
  NoStepTimes();
  sio().SetTemperature(2, 20);
  EXPECT_EQ(sio().CurveDuty(2), 63);
  Advance(5000);
  EXPECT_NEAR(SioRpm(), Target(63), 15);
  // Warmer: without step times the duty follows at once, the speed with the fan's time
  // constant.
  sio().SetTemperature(2, 55);
  EXPECT_EQ(sio().CurveDuty(2), 231);
  Advance(200);
  const double rising = SioRpm();
  EXPECT_GT(rising, Target(63) + 200);
  EXPECT_LT(rising, Target(231) - 200);
  Advance(5000);
  EXPECT_NEAR(SioRpm(), Target(231), 15);
  // Manual mode keeps the written duty whatever the temperature does.
  sio().SetManualDuty(2, 20);
  EXPECT_FALSE(sio().Automatic(2));
  sio().SetTemperature(2, 25);
  Advance(5000);
  EXPECT_NEAR(SioRpm(), FanModel::kMaxRpm * 20 / 127, 15);
  // Back to automatic (a duty outside 1-127), then the curve reprogrammed: the first point
  // raised to duty 200 at the same temperature.
  sio().SetManualDuty(2, 0);
  EXPECT_TRUE(sio().Automatic(2));
  sio().SetTemperature(2, 20);
  sio().SetReg(0x100 + 8 * 2 + 3, 200);
  EXPECT_EQ(sio().CurveDuty(2), 200);
  Advance(5000);
  EXPECT_NEAR(SioRpm(), Target(200), 15);
}

// The second controller's processor header follows its temperature channel 0 and the curve
// in the embedded controller's channels; fan 3 has no duty register and counts in the
// window.
TEST_F(FanCurveModelTest, SecondControllerFansFollowTheEmbeddedControllersCurves) {
  ec().SetTemperature(0, 70);
  ec().SetTemperature(2, 20);
  EXPECT_EQ(ec().CurveDuty(0), 255);  // the processor curve reaches full speed at 70
  EXPECT_EQ(ec().CurveDuty(3), 63);   // a system header on the board sensor
  Advance(5000);
  EXPECT_NEAR(ec().Fan(0).Rpm(m_.Clock()), Target(255), 15);
  // Firmware reads the count through the ports, selecting the register before each byte.
  auto port_count = [&] {
    uint16_t c = 0;
    for (int half = 0; half < 2; half++) {
      m_.IoWrite(EcEnvironmentController::kIndexPort, 1, 24);
      c = (uint16_t)(c << 8 | m_.IoRead(EcEnvironmentController::kDataPort, 1));
    }
    return c;
  };
  EXPECT_EQ(port_count(), ec().Fan(0).Count(m_.Clock()));
  EXPECT_EQ(port_count(), ec().Fan(0).Count(m_.Clock()));  // the next pair starts high again
  const uint16_t count = (uint16_t)d_.ec().MmioRead(0x0A, 2);
  EXPECT_NEAR(1350000.0 / (2 * count), Target(63), 15);
  // A curve written through the window (point 0 of fan 3 raised) moves fan 3.
  ec().SetTemperature(2, 30);
  const uint8_t before = ec().CurveDuty(3);
  d_.ec().MmioWrite(0x200 + 8 * (6 + 9 * 3) + 3, 1, 240);
  EXPECT_GT(ec().CurveDuty(3), before);
  EXPECT_EQ(ec().CurveDuty(3), 240);
  Advance(5000);
  EXPECT_NEAR(1350000.0 / (2 * (uint16_t)d_.ec().MmioRead(0x0A, 2)), Target(240), 15);
  // Manual duty on fan 0 through its duty registers; fan 3 ignores a manual duty.
  ec().SetManualDuty(0, 64);
  ec().SetManualDuty(3, 10);
  EXPECT_FALSE(ec().Automatic(0));
  EXPECT_TRUE(ec().Automatic(3));
  Advance(5000);
  EXPECT_NEAR(ec().Fan(0).Rpm(m_.Clock()), FanModel::kMaxRpm * 64 / 127, 15);
}

// With step times the controller steps the duty a count (of 255) at a time: every step-up
// time (byte 7, tenths of a second) while rising, every step-down time (byte 6) while falling;
// a manual duty holds, and automatic mode steps on from it. The board's own settings at
// power-on take effect at once.
TEST_F(FanCurveModelTest, AutomaticDutyStepsAtTheFansStepTimes) {
  sio().SetTemperature(2, 20);
  SetSioStepTimes(2, 3);  // 0.2 s up, 0.3 s down
  Advance(1000);
  ASSERT_EQ(sio().Fan(2).Duty(), FanModelDuty(63));
  sio().SetTemperature(2, 55);  // the curve wants 231
  Advance(200 * 10);
  EXPECT_EQ(sio().Fan(2).Duty(), FanModelDuty(63 + 10));
  Advance(200 * 158);
  EXPECT_EQ(sio().Fan(2).Duty(), FanModelDuty(231));
  Advance(5000);
  EXPECT_NEAR(SioRpm(), Target(231), 15);  // the tachometer read steps as well
  sio().SetTemperature(2, 20);  // back down to 63 at 0.3 s a count
  Advance(300 * 20);
  EXPECT_EQ(sio().Fan(2).Duty(), FanModelDuty(231 - 20));
  // A manual duty holds; automatic again, the duty steps on from it.
  sio().SetManualDuty(2, 100);
  Advance(300 * 50);
  EXPECT_EQ(sio().Fan(2).Duty(), 100);
  sio().SetReg(0x45, 0x7F);  // automatic again: the duty word's high byte, then its low byte
  sio().SetReg(0x44, 0x7F);
  ASSERT_TRUE(sio().Automatic(2));
  Advance(300 * 5);
  EXPECT_EQ(sio().Fan(2).Duty(), FanModelDuty((uint8_t)(100 * 255 / 127 - 5)));
  // Step times of 0: at once.
  NoStepTimes();
  EXPECT_EQ(sio().Fan(2).Duty(), FanModelDuty(63));
  // The second controller's fan 0 (its power-on step times: 0.2 s up, 0.3 s down) on the
  // embedded controller's curve.
  ec().SetTemperature(0, 30);
  Advance(100000);
  const uint8_t low = ec().CurveDuty(0);
  ec().SetTemperature(0, 70);  // full speed wanted
  Advance(200 * 30);
  EXPECT_EQ(ec().Fan(0).Duty(), FanModelDuty((uint8_t)(low + 30)));
}

// The second controller's voltage inputs read their pin at 10 mV a count up to full scale:
// the board's 1.25 V core behind its 1:3 divider reads 410 mV at the pin.
TEST_F(FanCurveModelTest, SecondControllerVoltagesReadTheirPinToFullScale) {
  ec().SetVoltage(0, 125000 / 3);
  EXPECT_EQ(ec().Reg(32), 41);
  ec().SetVoltage(1, 254999);
  EXPECT_EQ(ec().Reg(33), 254);
  ec().SetVoltage(1, 300000);  // above full scale
  EXPECT_EQ(ec().Reg(33), 255);
}

}  // namespace
}  // namespace host
