// A started hub on the tuning board with "Setup" written by the test, and the slots of
// the sub-services as calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hub.h"
#include "tuning_board.h"

namespace tuning_test {

// Boots a simulated tuning machine, stores a "Setup" image in it and forwards calls to the hub's
// sub-service slots. A test edits the image first and then calls Start, since the variable is
// written before the hub starts. The slot helpers go through the hub pointer that Start fills, so
// they need a successful Start.
class HubServicesTest : public ::testing::Test {
 protected:
  static host::TuningDeviceOptions Devices() {
    host::TuningDeviceOptions d;
    d.smn = true;
    return d;
  }
  // The flags are cleared here, before Start, so a test can still set its own in between, as with
  // 0x30.
  explicit HubServicesTest(host::TuningDeviceOptions devices = Devices()) : tm_(devices) { tm_.SetCmosFlags(0); }

  // A boot with the test's "Setup" (none when WithSetup is false) and the hub started.
  void Start(bool with_setup = true, const TuningPeiHobs &hobs = {}) {
    tm_.NewBoot(hobs);
    if (with_setup) WriteSetup();
    ASSERT_EQ(tm_.StartHub(), EFI_SUCCESS);
    hub_ = tm_.Hub();
    ASSERT_NE(hub_, nullptr);
  }
  void WriteSetup() {
    EFI_RUNTIME_SERVICES *rt = tm_.boot().RuntimeServices();
    ASSERT_EQ(rt->SetVariable(const_cast<CHAR16 *>(u"Setup"), const_cast<EFI_GUID *>(&gSetupVariableGuid), 3,
                              setup_.size(), setup_.data()),
              EFI_SUCCESS);
  }
  // Takes the low bytes of value on a little-endian host: Put(321, 2, 2) stores 02 00 at 321 and
  // 322. Width is at most 4, and offset + width must stay within the image.
  void Put(size_t offset, uint32_t value, size_t width) { std::memcpy(&setup_[offset], &value, width); }

  // Relies on the protocol sitting at the very start of TUNING_HUB.
  tuning_hub::TUNING_HUB *Self() { return reinterpret_cast<tuning_hub::TUNING_HUB *>(hub_); }
  EFI_STATUS ReadItem(UINT32 kind, UINT32 *value) {
    TUNING_ITEM_REQUEST r = {kind, 0};
    EFI_STATUS s = hub_->Item.Slot[TUNING_ITEM_READ](hub_, &r);
    *value = r.Value;
    return s;
  }
  EFI_STATUS WriteItem(UINT32 kind, UINT32 value, UINT32 *back = nullptr) {
    TUNING_ITEM_REQUEST r = {kind, value};
    EFI_STATUS s = hub_->Item.Slot[TUNING_ITEM_WRITE](hub_, &r);
    // Copied even when the write fails, so a test can check what the hardware kept.
    if (back) *back = r.Value;
    return s;
  }
  EFI_STATUS ApplyAll(UINT32 mode) {
    UINT32 r[2] = {0, mode};
    return hub_->Item.Slot[TUNING_ITEM_APPLY_ALL](hub_, r);
  }
  EFI_STATUS Oc(UINTN slot, TUNING_OC_REQUEST &r) { return hub_->Oc.Slot[slot](hub_, &r); }
  EFI_STATUS Monitor(UINTN slot, TUNING_MONITOR_REQUEST &r) { return hub_->Monitor.Slot[slot](hub_, &r); }
  EFI_STATUS Query(TUNING_OPTION_QUERY &q) { return hub_->Option.Slot[TUNING_OPTION_QUERY_OPTION](hub_, &q); }
  host::TuningDevices &dev() { return tm_.devices(); }

  TuningMachine tm_;
  TUNING_HUB_PROTOCOL *hub_ = nullptr;
  std::vector<uint8_t> setup_ = std::vector<uint8_t>(TUNING_SETUP_SIZE, 0);
};

}  // namespace tuning_test
