// The engine's pointing device stand-in: a kept position that SetState overwrites, raw
// motion on top of it, absolute positions flagged, nothing new reported once, host mice and
// touch screens pulled in.
#include "host/standins/pointing_device.h"

#include <gtest/gtest.h>

#include "host/console/pointer.h"

namespace host {
namespace {

struct Read {
  EFI_STATUS buttons_status;
  UINT32 buttons;
  INT32 x, y, wheel;
};

Read ReadOnce(POINTING_DEVICE_PROTOCOL *p) {
  Read r{};
  r.buttons_status = p->PointerGetButtons(p, &r.buttons);
  EXPECT_EQ(p->PointerGetState(p, &r.x, &r.y, &r.wheel), EFI_SUCCESS);
  return r;
}

TEST(PointingDeviceStandIn, RelativeMotionAbsoluteTouchAndNothingNew) {
  PointingDevice device;
  POINTING_DEVICE_PROTOCOL *p = device.Protocol();
  ASSERT_EQ(p->PointerInit(p, nullptr, 0, 800, 600, FALSE), EFI_SUCCESS);
  EXPECT_EQ(device.ScreenWidth(), 800u);
  UINT32 buttons = 0;
  EXPECT_EQ(p->PointerGetButtons(p, &buttons), EFI_NOT_READY);

  device.Move(10, -4);
  device.Wheel(2);
  Read r = ReadOnce(p);
  EXPECT_EQ(r.buttons_status, EFI_SUCCESS);
  EXPECT_EQ(r.buttons, 0u);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, -4);  // the caller clamps
  EXPECT_EQ(r.wheel, 2);
  // The caller's accelerated position replaces the kept one; motion adds to it.
  ASSERT_EQ(p->PointerSetState(p, 30, 0), EFI_SUCCESS);
  device.Move(1, 1);
  r = ReadOnce(p);
  EXPECT_EQ(r.x, 31);
  EXPECT_EQ(r.y, 1);
  EXPECT_EQ(r.wheel, 0);
  EXPECT_EQ(p->PointerGetButtons(p, &buttons), EFI_NOT_READY);

  device.SetButton(2, true);
  device.MoveTo(700, 500);
  r = ReadOnce(p);
  EXPECT_EQ(r.buttons, 0x4u | POINTING_DEVICE_ABSOLUTE);
  EXPECT_EQ(r.x, 700);
  ASSERT_EQ(p->PointerWarp(p, 5, 6), EFI_SUCCESS);
  device.Move(1, 0);
  r = ReadOnce(p);
  EXPECT_EQ(r.buttons, 0x4u);
  EXPECT_EQ(r.x, 6);
  EXPECT_EQ(r.y, 6);

  ASSERT_EQ(p->PointerSetBounds(p, 0, 0, 800, 600), EFI_SUCCESS);
  ASSERT_EQ(p->PointerSetSpeed(p, 6), EFI_SUCCESS);
  ASSERT_EQ(p->PointerStop(p), EFI_SUCCESS);
  EXPECT_TRUE(device.Stopped());
  EXPECT_EQ(device.Speed(), 6);
  EXPECT_EQ(device.BoundsSet().size(), 1u);
  device.SetBroken(true);
  device.Move(1, 1);
  EXPECT_EQ(p->PointerGetButtons(p, &buttons), EFI_DEVICE_ERROR);
}

TEST(PointingDeviceStandIn, PullsHostMiceAndTouchScreens) {
  PointingDevice device;
  POINTING_DEVICE_PROTOCOL *p = device.Protocol();
  p->PointerInit(p, nullptr, 0, 1025, 769, FALSE);
  SimplePointer mouse;
  AbsolutePointer touch;  // 0..1023 x 0..767
  device.AttachSimplePointer(mouse.Protocol());
  mouse.Move(3, 4);
  mouse.SetButton(false, true);  // the left button: the setup program's primary button 1
  Read r = ReadOnce(p);
  EXPECT_EQ(r.buttons, 0x2u);
  mouse.SetButton(false, false);
  mouse.SetButton(true, true);  // the right button: the secondary button 0
  r = ReadOnce(p);
  EXPECT_EQ(r.buttons, 0x1u);
  EXPECT_EQ(r.x, 3);
  EXPECT_EQ(r.y, 4);
  device.AttachAbsolutePointer(touch.Protocol());
  touch.MoveTo(1023, 767);
  touch.SetButtons(EFI_ABSP_TouchActive, true);
  r = ReadOnce(p);
  EXPECT_EQ(r.buttons, 0x3u | POINTING_DEVICE_ABSOLUTE);
  EXPECT_EQ(r.x, 1024);
  EXPECT_EQ(r.y, 768);
}

}  // namespace
}  // namespace host
