#include "host/standins/pointing_device.h"

#include <algorithm>

namespace host {

PointingDevice::PointingDevice() {
  POINTING_DEVICE_PROTOCOL &p = instance_.protocol;
  p.PointerInit = Init;
  p.PointerGetState = GetState;
  p.PointerSetState = SetState;
  p.PointerSetSpeed = SetSpeed;
  p.PointerSetBounds = SetBounds;
  p.PointerStop = Stop;
  p.PointerGetButtons = GetButtons;
  p.PointerWarp = Warp;
  instance_.self = this;
}

PointingDevice::~PointingDevice() { Detach(); }

EFI_STATUS PointingDevice::Install(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handle) {
  EFI_STATUS status = bs->InstallProtocolInterface(
      handle, (EFI_GUID *)&gPointingDeviceProtocolGuid, EFI_NATIVE_INTERFACE, Protocol());
  if (!EFI_ERROR(status)) {
    bs_ = bs;
    handle_ = *handle;
  }
  return status;
}

void PointingDevice::Detach() {
  if (bs_ != nullptr) {
    bs_->UninstallProtocolInterface(handle_, (EFI_GUID *)&gPointingDeviceProtocolGuid,
                                    Protocol());
  }
  bs_ = nullptr;
  handle_ = nullptr;
}

void PointingDevice::Move(INT32 dx, INT32 dy) {
  dx_ += dx;
  dy_ += dy;
  absolute_ = false;
  changed_ = changed_ || dx != 0 || dy != 0;
}

void PointingDevice::MoveTo(INT32 x, INT32 y) {
  absolute_ = true;
  ax_ = x;
  ay_ = y;
  dx_ = dy_ = 0;
  changed_ = true;
}

void PointingDevice::Wheel(INT32 dz) {
  wheel_ += dz;
  changed_ = changed_ || dz != 0;
}

void PointingDevice::SetButton(int button, bool down) {
  if (button < 0 || button > 2) {
    return;
  }
  UINT32 bits = down ? buttons_ | (1u << button) : buttons_ & ~(1u << button);
  changed_ = changed_ || bits != buttons_;
  buttons_ = bits;
}

void PointingDevice::Pull() {
  EFI_SIMPLE_POINTER_STATE m{};
  if (mouse_ != nullptr && mouse_->GetState(mouse_, &m) == EFI_SUCCESS) {
    Move(m.RelativeMovementX, m.RelativeMovementY);
    Wheel(m.RelativeMovementZ);
    // The setup program takes button 1 as its primary (click) button and button 0 as the
    // secondary one.
    SetButton(PRIMARY_BUTTON, m.LeftButton);
    SetButton(SECONDARY_BUTTON, m.RightButton);
  }
  EFI_ABSOLUTE_POINTER_STATE t{};
  if (touch_ != nullptr && touch_->GetState(touch_, &t) == EFI_SUCCESS) {
    const EFI_ABSOLUTE_POINTER_MODE *mode = touch_->Mode;
    UINT64 spanx = mode->AbsoluteMaxX > mode->AbsoluteMinX ? mode->AbsoluteMaxX - mode->AbsoluteMinX : 1;
    UINT64 spany = mode->AbsoluteMaxY > mode->AbsoluteMinY ? mode->AbsoluteMaxY - mode->AbsoluteMinY : 1;
    UINT64 w = width_ == 0 ? 1 : width_ - 1, h = height_ == 0 ? 1 : height_ - 1;
    MoveTo((INT32)((t.CurrentX - mode->AbsoluteMinX) * w / spanx),
           (INT32)((t.CurrentY - mode->AbsoluteMinY) * h / spany));
    SetButton(PRIMARY_BUTTON, (t.ActiveButtons & EFI_ABSP_TouchActive) != 0);
  }
}

PointingDevice *PointingDevice::Self(POINTING_DEVICE_PROTOCOL *This) {
  return This == nullptr ? nullptr : ((Instance *)This)->self;
}

EFI_STATUS EFIAPI PointingDevice::Init(POINTING_DEVICE_PROTOCOL *This, VOID *, UINTN,
                                       UINT32 Width, UINT32 Height, BOOLEAN) {
  PointingDevice *d = Self(This);
  if (d == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  d->initialized_ = true;
  d->stopped_ = false;
  d->width_ = Width;
  d->height_ = Height;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointingDevice::GetState(POINTING_DEVICE_PROTOCOL *This, INT32 *X, INT32 *Y,
                                           INT32 *Wheel) {
  PointingDevice *d = Self(This);
  if (d == nullptr || X == nullptr || Y == nullptr || Wheel == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (d->absolute_) {
    *X = d->ax_;
    *Y = d->ay_;
  } else {
    *X = (INT32)std::clamp<INT64>(d->x_ + d->dx_, INT32_MIN, INT32_MAX);
    *Y = (INT32)std::clamp<INT64>(d->y_ + d->dy_, INT32_MIN, INT32_MAX);
  }
  *Wheel = d->wheel_;
  d->x_ = *X;
  d->y_ = *Y;
  d->dx_ = d->dy_ = 0;
  d->wheel_ = 0;
  d->changed_ = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointingDevice::SetState(POINTING_DEVICE_PROTOCOL *This, INT32 X, INT32 Y) {
  PointingDevice *d = Self(This);
  if (d == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  d->x_ = X;
  d->y_ = Y;
  d->set_states_.push_back({X, Y});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointingDevice::SetSpeed(POINTING_DEVICE_PROTOCOL *This, INT32 Speed) {
  PointingDevice *d = Self(This);
  if (d == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  d->speed_ = Speed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointingDevice::SetBounds(POINTING_DEVICE_PROTOCOL *This, INT32 Left,
                                            INT32 Top, INT32 Right, INT32 Bottom) {
  PointingDevice *d = Self(This);
  if (d == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  d->bounds_.push_back({Left, Top, Right, Bottom});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointingDevice::Stop(POINTING_DEVICE_PROTOCOL *This) {
  PointingDevice *d = Self(This);
  if (d == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  d->stopped_ = true;
  d->initialized_ = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointingDevice::GetButtons(POINTING_DEVICE_PROTOCOL *This, UINT32 *Buttons) {
  PointingDevice *d = Self(This);
  if (d == nullptr || Buttons == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (d->broken_) {
    return EFI_DEVICE_ERROR;
  }
  d->Pull();
  if (!d->changed_) {
    return EFI_NOT_READY;
  }
  *Buttons = d->buttons_ | (d->absolute_ ? POINTING_DEVICE_ABSOLUTE : 0);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointingDevice::Warp(POINTING_DEVICE_PROTOCOL *This, INT32 X, INT32 Y) {
  PointingDevice *d = Self(This);
  if (d == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  d->x_ = X;
  d->y_ = Y;
  d->dx_ = d->dy_ = 0;
  d->absolute_ = false;
  d->warps_.push_back({X, Y});
  return EFI_SUCCESS;
}

}  // namespace host
