// The fan page's list, mode switch and "TUNE ALL" over the real companion: the mode
// question is the fan's mode byte of the sensor variable, so switching to manual and
// copying a curve end in the variable and the controllers.
#include "fan_fixture.h"
#include "features/fan_page.h"
#include "front_end/settings.h"

namespace setup_gui_test {
namespace {

class FanPageTest : public FanFixture {
 protected:
  void SetUp() override {
    FanFixture::SetUp();
    self_ = this;
    saved_access_ = gFanModeAccess;
    gFanModeAccess = {GetMode, SetMode};
    ASSERT_EQ(FanPageLoadList(&page_), EFI_SUCCESS);
  }
  void TearDown() override {
    gFanModeAccess = saved_access_;
    FanFixture::TearDown();
  }
  static size_t Block(const FAN_PAGE_ENTRY *fan) {
    return 10 + 45 * (size_t)(fan - &self_->page_.Entry[0]);
  }
  static EFI_STATUS GetMode(const FAN_PAGE_ENTRY *fan, UINT64 *mode) {
    *mode = self_->Sensor()[Block(fan)];
    return EFI_SUCCESS;
  }
  static EFI_STATUS SetMode(const FAN_PAGE_ENTRY *fan, UINT64 mode) {
    std::vector<uint8_t> s = self_->Sensor();
    s[Block(fan)] = (uint8_t)mode;
    self_->browser_.AddStorage(gSensorVariableGuid, u"VtSensorVarName", s);
    self_->mode_sets_++;
    return EFI_SUCCESS;
  }

  static inline FanPageTest *self_ = nullptr;
  FAN_MODE_ACCESS saved_access_{};
  FAN_PAGE_STATE page_{};
  int mode_sets_ = 0;
};

TEST_F(FanPageTest, ListComesFromTheCompanion) {
  EXPECT_EQ(page_.Fans, 8u);
  EXPECT_EQ(page_.Entries, 10u);
  EXPECT_EQ(page_.Entry[0].FormId, 0x27A0);
  EXPECT_EQ(page_.Entry[5].FormId, kSioFan);
  EXPECT_EQ(page_.Entry[9].FormId, 0x27E8);
}

TEST_F(FanPageTest, TuneAllCopiesTheCurveToTheTickedFans) {
  page_.Selected = 5;
  FAN_CURVE_RECORD curve;
  ASSERT_EQ(ReadFanCurve(kSioFan, &curve), EFI_SUCCESS);
  for (int i = 1; i < curve.Count; i++) curve.Points[i].Temperature = 30 + 6 * i, curve.Points[i].Duty = 40 + 20 * i;
  ASSERT_EQ(WriteFanCurve(kSioFan, &curve), EFI_SUCCESS);
  std::vector<uint8_t> before = Sensor();
  UINT32 own_byte7[8];
  for (UINT32 i = 0; i < 8; i++) {
    FAN_CURVE_RECORD own;
    ASSERT_EQ(ReadFanCurve(page_.Entry[i].FormId, &own), EFI_SUCCESS);
    own_byte7[i] = own.Byte7;
  }
  ASSERT_EQ(ApplySettingsToFans(&page_, 0xFF & ~(1u << 3)), EFI_SUCCESS);  // all but fan 3
  std::vector<uint8_t> after = Sensor();
  for (UINT32 i = 0; i < 8; i++) {
    SCOPED_TRACE(i);
    size_t b = 10 + 45 * i;
    if (i == 3) {
      EXPECT_TRUE(std::equal(before.begin() + b, before.begin() + b + 45, after.begin() + b));
      continue;
    }
    EXPECT_EQ(after[b], 2);  // the selected fan's mode
    for (int k = 0; k < 9; k++) {
      EXPECT_EQ(after[b + 9 + 4 * k], 36 + 6 * k);
      EXPECT_EQ(after[b + 10 + 4 * k], std::min(255, 60 + 20 * k));
    }
    EXPECT_EQ(after[b + 8], i == 5 ? before[b + 8] : own_byte7[i]);  // each fan keeps its byte 7
  }
  EXPECT_EQ(mode_sets_, 6);  // every copied fan but the selected one itself
}

TEST_F(FanPageTest, ManualModeStartsFromTheDefaultSettingsAndKeepsItsCurve) {
  page_.Selected = 5;
  SetMode(&page_.Entry[5], 1);
  mode_sets_ = 0;
  ASSERT_EQ(FanPageModeChanged(&page_, FAN_MODE_MANUAL, 3), EFI_SUCCESS);
  EXPECT_EQ(mode_sets_, 2);  // first to the default mode, then to manual
  EXPECT_EQ(Sensor()[kSioFanBlock], FAN_MODE_MANUAL);
  ASSERT_NE(page_.Entry[5].Cache.Count, 0);
  // A manual curve, then off and back: the cached manual curve is written again.
  FAN_CURVE_RECORD manual;
  ASSERT_EQ(ReadFanCurve(kSioFan, &manual), EFI_SUCCESS);
  manual.Points[2].Temperature = 44;
  ASSERT_EQ(WriteFanCurve(kSioFan, &manual), EFI_SUCCESS);
  ASSERT_EQ(FanPageModeChanged(&page_, 1, 3), EFI_SUCCESS);
  EXPECT_EQ(page_.Entry[5].Cache.Points[2].Temperature, 44u);
  ASSERT_EQ(FanPageModeChanged(&page_, FAN_MODE_MANUAL, 3), EFI_SUCCESS);
  EXPECT_EQ(Sensor()[kSioFanBlock + 9 + 4], 44);
  EXPECT_EQ(Sio().Reg(PointRegister(1) + 1), 44);
  page_.Selected = 8;  // the read-out page is no fan
  EXPECT_EQ(FanPageModeChanged(&page_, 1, 3), EFI_NOT_FOUND);
  EXPECT_EQ(ApplySettingsToFans(&page_, 0xFF), EFI_NOT_FOUND);
}

TEST_F(FanPageTest, RowsFiveAndSixAndReapply) {
  page_.Selected = 5;
  ASSERT_EQ(FanPageRowChanged(&page_, 5, 1, 7), EFI_SUCCESS);
  EXPECT_EQ(Sensor()[kSioFanBlock + 8], 7);  // byte 7: the option's value
  ASSERT_EQ(FanPageRowChanged(&page_, 6, 2, 99), EFI_SUCCESS);
  EXPECT_EQ(Sensor()[kSioFanBlock + 7], 2);  // byte 6: the option's index
  EXPECT_EQ(FanPageRowChanged(&page_, 4, 0, 0), EFI_UNSUPPORTED);
  // Reapplying writes what the fan holds: the variable keeps its bytes.
  std::vector<uint8_t> before = Sensor();
  ASSERT_EQ(ReapplyFanConfig(kSioFan), EFI_SUCCESS);
  EXPECT_EQ(Sensor(), before);
  EXPECT_TRUE(EFI_ERROR(ReapplyFanConfig(0x1234)));
}

TEST_F(FanPageTest, ReadoutSelectionBitsStopAtThirtyOne) {
  SETUP_SETTINGS settings{};
  gSettings = &settings;
  StoreFanReadoutSelection(31, TRUE);
  StoreFanReadoutSelection(32, TRUE);
  StoreFanReadoutSelection(40, TRUE);
  EXPECT_EQ(settings.FanBits, 0x80000000u);
  EXPECT_TRUE(FanReadoutSelected(31));
  EXPECT_FALSE(FanReadoutSelected(32));
  StoreFanReadoutSelection(31, FALSE);
  EXPECT_EQ(settings.FanBits, 0u);
  gSettings = nullptr;
}

}  // namespace
}  // namespace setup_gui_test
