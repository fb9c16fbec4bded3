// The setup engine's pointing device (POINTING_DEVICE_PROTOCOL): one kept position that
// PointerSetState and PointerWarp overwrite, raw relative motion and wheel added on top of
// it, absolute touch positions reported with bit 0x8000, buttons in bits 0-2.
// PointerGetButtons answers EFI_NOT_READY until something changed since the last
// PointerGetState. Fed by tests directly, or pulled from the host's simple and absolute
// pointers.
#pragma once

#include <cstdint>
#include <vector>

#include "setup_gui/pointing_device_protocol.h"
#include "uefi/protocols/absolute_pointer.h"
#include "uefi/protocols/simple_pointer.h"
#include "uefi/system_table.h"

namespace host {

class PointingDevice {
 public:
  PointingDevice();
  ~PointingDevice();
  PointingDevice(const PointingDevice &) = delete;
  PointingDevice &operator=(const PointingDevice &) = delete;

  POINTING_DEVICE_PROTOCOL *Protocol() { return &instance_.protocol; }
  EFI_STATUS Install(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handle);
  void Detach();

  void Move(INT32 dx, INT32 dy);  // raw relative motion
  void MoveTo(INT32 x, INT32 y);  // an absolute (touch) position
  void Wheel(INT32 dz);
  void SetButton(int button, bool down);  // buttons 0-2
  // Where a host mouse's buttons and a touch land: the left button (and a touch) is the
  // primary button 1, the right button the secondary button 0.
  static constexpr int PRIMARY_BUTTON = 1, SECONDARY_BUTTON = 0;
  // Pulled at every PointerGetButtons: relative counts and the left/right buttons of a
  // mouse; a touch screen's range scaled to the screen given to PointerInit.
  void AttachSimplePointer(EFI_SIMPLE_POINTER_PROTOCOL *mouse) { mouse_ = mouse; }
  void AttachAbsolutePointer(EFI_ABSOLUTE_POINTER_PROTOCOL *touch) { touch_ = touch; }
  // Every PointerGetButtons fails with EFI_DEVICE_ERROR.
  void SetBroken(bool broken) { broken_ = broken; }

  INT32 X() const { return x_; }
  INT32 Y() const { return y_; }
  INT32 Speed() const { return speed_; }
  bool Initialized() const { return initialized_; }
  bool Stopped() const { return stopped_; }
  UINT32 ScreenWidth() const { return width_; }
  UINT32 ScreenHeight() const { return height_; }
  struct Point {
    INT32 x, y;
  };
  const std::vector<Point> &Warps() const { return warps_; }
  const std::vector<Point> &SetStates() const { return set_states_; }
  struct Bounds {
    INT32 left, top, right, bottom;
  };
  const std::vector<Bounds> &BoundsSet() const { return bounds_; }

 private:
  struct Instance {
    POINTING_DEVICE_PROTOCOL protocol;
    PointingDevice *self;
  };
  static PointingDevice *Self(POINTING_DEVICE_PROTOCOL *This);
  static EFI_STATUS EFIAPI Init(POINTING_DEVICE_PROTOCOL *This, VOID *, UINTN, UINT32 Width,
                                UINT32 Height, BOOLEAN);
  static EFI_STATUS EFIAPI GetState(POINTING_DEVICE_PROTOCOL *This, INT32 *X, INT32 *Y,
                                    INT32 *Wheel);
  static EFI_STATUS EFIAPI SetState(POINTING_DEVICE_PROTOCOL *This, INT32 X, INT32 Y);
  static EFI_STATUS EFIAPI SetSpeed(POINTING_DEVICE_PROTOCOL *This, INT32 Speed);
  static EFI_STATUS EFIAPI SetBounds(POINTING_DEVICE_PROTOCOL *This, INT32 Left, INT32 Top,
                                     INT32 Right, INT32 Bottom);
  static EFI_STATUS EFIAPI Stop(POINTING_DEVICE_PROTOCOL *This);
  static EFI_STATUS EFIAPI GetButtons(POINTING_DEVICE_PROTOCOL *This, UINT32 *Buttons);
  static EFI_STATUS EFIAPI Warp(POINTING_DEVICE_PROTOCOL *This, INT32 X, INT32 Y);
  void Pull();

  Instance instance_{};
  EFI_BOOT_SERVICES *bs_ = nullptr;
  EFI_HANDLE handle_ = nullptr;
  EFI_SIMPLE_POINTER_PROTOCOL *mouse_ = nullptr;
  EFI_ABSOLUTE_POINTER_PROTOCOL *touch_ = nullptr;
  INT32 x_ = 0, y_ = 0;
  INT64 dx_ = 0, dy_ = 0;
  INT32 wheel_ = 0;
  bool absolute_ = false;
  INT32 ax_ = 0, ay_ = 0;
  UINT32 buttons_ = 0;
  bool changed_ = false;
  bool broken_ = false;
  bool initialized_ = false;
  bool stopped_ = false;
  INT32 speed_ = 0;
  UINT32 width_ = 0, height_ = 0;
  std::vector<Point> warps_;
  std::vector<Point> set_states_;
  std::vector<Bounds> bounds_;
};

}  // namespace host
