// Curve records over the companion's real fan control and the tuning hub's monitor: a
// curve written here ends in the fan controller's registers and the sensor variable, in
// every word encoding; the journal keeps only changes the fan took; the editor's point
// boxes, slope keeping, edits and shaper.
#include "features/fan_curve_editor.h"
#include "fan_fixture.h"

namespace setup_gui_test {
namespace {

using FanCurveTest = FanFixture;

// Capabilities: duty byte 1, 9 points, then the sign bit and the word reference.
constexpr UINT64 Caps(bool is_signed, UINT64 reference, UINT64 points = 9, UINT64 min_duty = 0) {
  return 1 | points << 3 | (is_signed ? 1u << 7 : 0) | reference << 8 | min_duty << 10;
}

FAN_CURVE_RECORD SampleCurve(bool negative) {
  FAN_CURVE_RECORD r{};
  r.StartTemp = 25, r.MaxTemp = 85, r.StartDuty = 60, r.Byte6 = 3, r.Byte7 = 8;
  r.Points[0] = {28, 60, 40};  // the control word is unsigned
  r.Count = 10;
  for (int i = 1; i < 10; i++) {
    int v = negative ? 10 - 7 * i : 40 + 9 * i;
    r.Points[i] = {(UINT32)(30 + 5 * i), (UINT32)(80 + 25 * i), v};
  }
  return r;
}

TEST_F(FanCurveTest, CurveReachesTheControllerAndTheSensorVariable) {
  FAN_CURVE_RECORD curve = SampleCurve(false);
  ASSERT_EQ(WriteFanCurve(kSioFan, &curve), EFI_SUCCESS);
  std::vector<uint8_t> sensor = Sensor();
  EXPECT_EQ(Sio().Reg(0x110), 25);  // control byte 0: start temperature
  EXPECT_EQ(Sio().Reg(0x111), 28);
  EXPECT_EQ(Sio().Reg(0x112), 85);
  EXPECT_EQ(Sio().Reg(0x113), 60);
  for (int k = 0; k < 9; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Sio().Reg(PointRegister(k) + 1), 35 + 5 * k);
    EXPECT_EQ(Sio().Reg(PointRegister(k) + 3), std::min(255, 105 + 25 * k));
    EXPECT_EQ(sensor[kSioFanBlock + 9 + 4 * k], 35 + 5 * k);
    EXPECT_EQ(sensor[kSioFanBlock + 10 + 4 * k], std::min(255, 105 + 25 * k));
    uint16_t word = sensor[kSioFanBlock + 11 + 4 * k] | sensor[kSioFanBlock + 12 + 4 * k] << 8;
    EXPECT_EQ(word, 49 + 9 * k);
  }
  FAN_CURVE_RECORD back;
  ASSERT_EQ(ReadFanCurve(kSioFan, &back), EFI_SUCCESS);
  EXPECT_EQ(back.Count, 10);
  EXPECT_TRUE(back.Absolute);
  EXPECT_EQ(back.Points[9].Duty, 255u);  // duties saturate at 255
  EXPECT_EQ(back.Points[5].Value, 85);
  // The change is journaled once, as a fan change.
  ASSERT_EQ(JournalCount(), 1u);
  EXPECT_EQ(gJournal[gJournalTail].VarStore, SETUP_VARSTORE_FANS);
  EXPECT_EQ(gJournal[gJournalTail].Offset, kSioFan);
}

TEST_F(FanCurveTest, WordEncodingsRoundTrip) {
  const struct {
    bool is_signed;
    UINT64 reference;
    bool negative;
  } kCases[] = {
      {false, 0, false}, {false, 1, false}, {false, 2, false},
      {true, 0, false},  {true, 1, false},  {true, 2, false},
      {true, 0, true},   {true, 1, true},   {true, 2, true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "signed " << c.is_signed << " reference " << c.reference
                                    << " negative " << c.negative);
    Wrap(true, Caps(c.is_signed, c.reference));
    FAN_CURVE_RECORD curve = SampleCurve(c.negative);
    ASSERT_EQ(WriteFanCurve(kSioFan, &curve), EFI_SUCCESS);
    FAN_CURVE_RECORD back;
    ASSERT_EQ(ReadFanCurve(kSioFan, &back), EFI_SUCCESS);
    EXPECT_EQ(back.Signed, c.is_signed);
    EXPECT_EQ(back.Absolute, c.reference == 2);
    ASSERT_EQ(back.Count, 10);
    for (int i = 1; i < 10; i++) {
      EXPECT_EQ(back.Points[i].Value, curve.Points[i].Value) << "point " << i;
      EXPECT_EQ(back.Points[i].Temperature, curve.Points[i].Temperature);
    }
  }
  // Unsigned relative words cannot go below their reference: they are stored as 0.
  Wrap(true, Caps(false, 1));
  FAN_CURVE_RECORD falling = SampleCurve(true);
  falling.Points[0].Value = 100;
  ASSERT_EQ(WriteFanCurve(kSioFan, &falling), EFI_SUCCESS);
  FAN_CURVE_RECORD back;
  ASSERT_EQ(ReadFanCurve(kSioFan, &back), EFI_SUCCESS);
  EXPECT_EQ(back.Points[3].Value, 100);
}

TEST_F(FanCurveTest, AnnouncedPointCountIsCappedToTheRecords) {
  // Up to 15 points can be announced; the settings hold 9 and the record 10 entries.
  for (UINT64 points : {9u, 12u, 15u}) {
    SCOPED_TRACE(points);
    Wrap(true, Caps(false, 2, points, 20));
    FAN_CURVE_RECORD curve = SampleCurve(false);
    ASSERT_EQ(WriteFanCurve(kSioFan, &curve), EFI_SUCCESS);
    FAN_CURVE_RECORD back;
    ASSERT_EQ(ReadFanCurve(kSioFan, &back), EFI_SUCCESS);
    EXPECT_EQ(back.Count, 10);
    EXPECT_EQ(back.MinDuty, 20);
    EXPECT_EQ(back.Pad[0], 0);  // nothing written past the points
  }
  EXPECT_EQ(FanCurvePointCount(Caps(false, 2, 4)), 4u);
}

TEST_F(FanCurveTest, RefusedWriteLeavesNoJournalEntry) {
  Wrap();
  FanWrapper::set_status = EFI_DEVICE_ERROR;
  FAN_CURVE_RECORD curve = SampleCurve(false);
  EXPECT_EQ(WriteFanCurve(kSioFan, &curve), EFI_DEVICE_ERROR);
  EXPECT_EQ(JournalCount(), 0u);
  EXPECT_EQ(gJournalEnable, 1);  // recording is on again
  // An unknown fan: nothing is set at all.
  FanWrapper::set_status = EFI_SUCCESS;
  EXPECT_TRUE(EFI_ERROR(WriteFanCurve(0x1234, &curve)));
  EXPECT_EQ(FanWrapper::sets, 1);
  FAN_CURVE_RECORD back;
  back.Count = 7;
  EXPECT_TRUE(EFI_ERROR(ReadFanCurve(0x1234, &back)));
  EXPECT_EQ(back.Count, 0);
  gFanControl = nullptr;
  EXPECT_EQ(WriteFanCurve(kSioFan, &curve), EFI_UNSUPPORTED);
  EXPECT_EQ(ReadFanCurve(kSioFan, &back), EFI_UNSUPPORTED);
}

// An editor over a hand-made curve: slopes 8, 16, 4 from point 1, then 32, 36, 48.
FAN_CURVE_EDITOR HandEditor(bool keep_slopes) {
  FAN_CURVE_EDITOR e;
  FanEditorInit(&e, FAN_MODE_MANUAL, kSioFan);
  const FAN_EDITOR_POINT points[] = {{15, 0},   {20, 50},  {30, 60},  {40, 80}, {50, 85},
                                     {60, 125}, {70, 170}, {80, 255}, {80, 255}};
  for (int i = 0; i < 9; i++) e.P[i] = points[i];
  e.Handles = 9;
  e.KeepSlopes = keep_slopes;
  e.Plot = {0, 0, 400, 255};
  return e;
}

TEST_F(FanCurveTest, PointsStayInsideTheirBoxes) {
  const struct {
    int point, x, y;
    bool moved;
    FAN_EDITOR_POINT at;
  } kCases[] = {
      {0, 50, 40, true, {20, 1}},      // the start point: up to point 1, at the lowest duty
      {2, 32, 10, true, {32, 50}},     // never below the left neighbour's duty
      {2, 45, 200, true, {40, 80}},    // nor past the right neighbour
      {7, 90, 100, true, {90, 255}},   // the full-speed point moves in x only
      {7, 50, 255, true, {70, 255}},   // not left of its neighbour
      {3, 40, 80, false, {40, 80}},    // where it is: nothing happens
      {8, 10, 10, false, {80, 255}},   // the copy behind the full-speed point has no handle
      {-1, 0, 0, false, {15, 0}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.point);
    FAN_CURVE_EDITOR e = HandEditor(false);
    EXPECT_EQ(FanEditorMovePoint(&e, c.point, c.x, c.y), c.moved);
    FAN_EDITOR_POINT p = e.P[c.point < 0 ? 0 : c.point];
    EXPECT_EQ(p.X, c.at.X);
    EXPECT_EQ(p.Y, c.at.Y);
    if (c.point == 7) {
      EXPECT_EQ(e.P[8].X, c.at.X);
    }
  }
}

TEST_F(FanCurveTest, DraggedHandleSitsWhereItsPointMayGo) {
  FAN_CURVE_EDITOR e = HandEditor(false);
  INT32 sx, sy;
  FanEditorPointToScreen(&e, 35, 10, &sx, &sy);  // below point 1's duty
  EXPECT_TRUE(FanEditorDragPoint(&e, 2, &sx, &sy));
  EXPECT_EQ(e.P[2].Y, 50);
  INT32 want_x, want_y;
  FanEditorPointToScreen(&e, e.P[2].X, e.P[2].Y, &want_x, &want_y);
  EXPECT_EQ(sx, want_x);
  EXPECT_EQ(sy, want_y);
  EXPECT_FALSE(FanEditorDragPoint(&e, 8, &sx, &sy));
}

TEST_F(FanCurveTest, KeptSlopesReLevelTheFollowingPoints) {
  FAN_CURVE_EDITOR e = HandEditor(true);
  EXPECT_EQ(FanEditorSlope(&e, 1), 8);
  EXPECT_EQ(FanEditorSlope(&e, 2), 16);
  EXPECT_EQ(FanEditorSlope(&e, 3), 4);
  ASSERT_TRUE(FanEditorMovePoint(&e, 3, 40, 85));  // raise the middle point
  EXPECT_EQ(e.P[4].Y, 110);
  EXPECT_EQ(e.P[5].Y, 150);
  EXPECT_EQ(e.P[6].Y, 195);
  EXPECT_EQ(e.P[7].Y, 255);  // already full: the walk stops there
  for (int k = 1; k < 6; k++) EXPECT_LE(FanEditorSlope(&e, k), FanEditorSlope(&e, k + 1)) << k;
  // Without slope keeping the others stay.
  FAN_CURVE_EDITOR plain = HandEditor(false);
  ASSERT_TRUE(FanEditorMovePoint(&plain, 3, 40, 85));
  EXPECT_EQ(plain.P[4].Y, 85);
  // Step curves have flat segments.
  plain.StepCurve = TRUE;
  EXPECT_EQ(FanEditorSlope(&plain, 2), 0);
}

TEST_F(FanCurveTest, LoadedCurveCollapsesIntoTheFullSpeedPointAndStoresBack) {
  FAN_CURVE_RECORD curve = SampleCurve(false);
  ASSERT_EQ(WriteFanCurve(kSioFan, &curve), EFI_SUCCESS);
  FAN_CURVE_EDITOR e;
  FanEditorInit(&e, FAN_MODE_MANUAL, kSioFan);
  GUI_RECT client = {0, 0, 600, 500};
  ASSERT_EQ(FanEditorLoadCurve(&e, &client), EFI_SUCCESS);
  EXPECT_EQ(e.Handles, 9);
  EXPECT_EQ(e.P[0].X, 25);
  EXPECT_EQ(e.P[1].X, 28);
  EXPECT_EQ(e.P[6].X, 55);  // entry 5
  EXPECT_EQ(e.P[7].X, 85);
  EXPECT_EQ(e.P[7].Y, 255);
  EXPECT_EQ(e.P[8].X, e.P[7].X);
  EXPECT_FALSE(e.StepCurve);
  EXPECT_FALSE(e.KeepSlopes);  // this board's words are signed
  EXPECT_EQ(e.Plot.Bottom, 500 - 150 - 20);
  // 50 % typed into point 2's duty edit is duty 128, stored at once.
  JournalClear(FALSE);
  ASSERT_EQ(FanEditorEditPoint(&e, 2, 36, 50), EFI_SUCCESS);
  EXPECT_EQ(e.P[2].Y, 128);  // (50 x 255 + 99) / 100
  ASSERT_EQ(FanEditorEditPoint(&e, 2, 60, 90), EFI_SUCCESS);
  EXPECT_EQ(e.P[2].X, 40);  // held at point 3
  EXPECT_EQ(e.P[2].Y, 130);
  ASSERT_EQ(FanEditorEditPoint(&e, 2, 36, 40), EFI_SUCCESS);
  EXPECT_EQ(e.P[2].Y, 102);
  // Point 2 is the fan's first curve point.
  EXPECT_EQ(Sio().Reg(PointRegister(0) + 3), 102);
  EXPECT_EQ(Sio().Reg(PointRegister(0) + 1), 36);
  EXPECT_EQ(Sensor()[kSioFanBlock + 10], 102);
  EXPECT_EQ(Sensor()[kSioFanBlock + 9], 36);
  EXPECT_EQ(JournalCount(), 1u);  // one fan entry, updated in place
  EXPECT_EQ(FanEditorEditPoint(&e, 8, 50, 50), EFI_NOT_FOUND);
  EXPECT_EQ(FanEditorEditPoint(&e, 0, 50, 50), EFI_NOT_FOUND);
}

TEST_F(FanCurveTest, FailedLoadAndOutsideRangesNeverDivideByZero) {
  FAN_CURVE_EDITOR e;
  FanEditorInit(&e, FAN_MODE_MANUAL, 0x1234);  // no such fan
  EXPECT_TRUE(EFI_ERROR(FanEditorLoadCurve(&e, nullptr)));
  INT32 x = -1, y = -1;
  FanEditorPointToScreen(&e, 50, 100, &x, &y);
  FanEditorScreenToPoint(&e, 10, 10, &x, &y);
  EXPECT_FALSE(FanEditorMovePoint(&e, 0, 10, 10));
  EXPECT_EQ(FanEditorStoreCurve(&e), EFI_NOT_READY);
  // An outside owner's blank editor with zero or oversized ranges.
  const struct {
    INT32 points, x_max, y_max, want_x, want_y;
  } kResets[] = {{5, 0, 0, 1, 1}, {40, 5000, 70000, 100, 0xFFFF}, {-3, 100, 255, 100, 255}};
  for (const auto &r : kResets) {
    FanEditorReset(&e, r.points, TRUE, r.x_max, r.y_max);
    EXPECT_EQ(e.XMax, r.want_x);
    EXPECT_EQ(e.YMax, r.want_y);
    EXPECT_GE(e.Handles, 0);
    EXPECT_LE(e.Handles, FAN_EDITOR_POINTS);
    FanEditorPointToScreen(&e, 3, 3, &x, &y);
    FanEditorScreenToPoint(&e, 3, 3, &x, &y);
  }
}

TEST_F(FanCurveTest, ShaperSamplesStayInTheirArray) {
  FAN_CURVE_EDITOR e = HandEditor(false);
  FAN_EDITOR_SHAPER s;
  FanShaperPlace(&e, &s);
  EXPECT_EQ(s.B[0].X, 20);
  EXPECT_EQ(s.B[3].X, 80);
  EXPECT_EQ(s.B[3].Y, 255);
  EXPECT_EQ(s.Sample[20], 50);
  EXPECT_EQ(s.Sample[80], 255);
  for (int t = 21; t < 80; t++) EXPECT_LE(s.Sample[t - 1], s.Sample[t] + 1) << t;
  // The last control point at the top of the range: its sample is the array's last entry.
  s.B[3].X = 100;
  FanShaperSample(&s);
  EXPECT_EQ(s.Sample[FAN_EDITOR_X_LIMIT], 255);
  s.B[3].X = 80;
  FanShaperSample(&s);
  FanShaperApply(&e, &s);
  // Points 1..6 go along the samples, each held inside its neighbours' box.
  EXPECT_EQ(e.P[1].Y, 50);
  for (int i = 1; i <= 6; i++) {
    EXPECT_EQ(e.P[i].X, 20 + ((i - 1) * 61) / 6) << i;
    EXPECT_LE(e.P[i].Y, s.Sample[e.P[i].X]) << i;
    EXPECT_GE(e.P[i].Y, e.P[i - 1].Y) << i;
  }
  EXPECT_EQ(e.P[7].X, 80);
  EXPECT_EQ(e.P[7].Y, 255);
}

}  // namespace
}  // namespace setup_gui_test

namespace setup_gui_test {
namespace {

// A fresh board: both controllers come out of reset with the board's default curve, so
// the page reads a rising curve from either chip before anything was written.
TEST_F(FanFixture, AFreshBoardRunsTheDefaultCurve) {
  const struct {
    UINT16 fan;
    UINT32 full_speed_temperature;
  } cases[] = {{0x27A0, 70}, {0x27A8, 60}, {kSioFan, 60}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fan);
    FAN_CURVE_RECORD curve;
    ASSERT_EQ(ReadFanCurve(c.fan, &curve), EFI_SUCCESS);
    EXPECT_EQ(curve.StartTemp, 0u);
    EXPECT_EQ(curve.MaxTemp, c.full_speed_temperature);
    ASSERT_EQ(curve.Count, 10);
    EXPECT_EQ(curve.Points[0].Temperature, 20u);
    for (int i = 1; i < 6; i++) {
      EXPECT_GT(curve.Points[i].Temperature, curve.Points[i - 1].Temperature);
      EXPECT_GT(curve.Points[i].Duty, curve.Points[i - 1].Duty);
    }
    EXPECT_EQ(curve.Points[6].Duty, 255u);
    EXPECT_NE(curve.Points[1].Value, 0);  // slopes, so the editor draws lines, not steps
  }
}

}  // namespace
}  // namespace setup_gui_test
