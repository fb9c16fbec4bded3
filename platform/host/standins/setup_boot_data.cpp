#include "host/standins/setup_boot_data.h"

#include <algorithm>
#include <cstring>

#include "host/boot.h"
#include "host/protocols.h"

namespace host::standins {

SetupBootData *SetupBootData::instance_ = nullptr;

SetupBootData::SetupBootData(size_t variable_count)
    : current_(variable_count), saved_(variable_count) {
  instance_ = this;
  Layout();
}

SetupBootData::~SetupBootData() {
  if (instance_ == this) instance_ = nullptr;
}

void SetupBootData::SetBootOrder(const std::vector<uint16_t> &entries) {
  std::vector<uint8_t> &v = current_[SETUP_ENGINE_VARIABLE_BOOT_ORDER];
  v.resize(entries.size() * 2);
  std::memcpy(v.data(), entries.data(), v.size());
}

std::vector<uint16_t> SetupBootData::BootOrder() const {
  const std::vector<uint8_t> &v = current_[SETUP_ENGINE_VARIABLE_BOOT_ORDER];
  std::vector<uint16_t> entries(v.size() / 2);
  std::memcpy(entries.data(), v.data(), entries.size() * 2);
  return entries;
}

void SetupBootData::Layout() {
  variable_count_ = static_cast<UINT32>(current_.size());
  current_table_.assign(current_.size(), {});
  saved_table_.assign(saved_.size(), {});
  for (size_t i = 0; i < current_.size(); ++i) {
    current_table_[i] = {current_[i].empty() ? nullptr : current_[i].data(), current_[i].size()};
    saved_table_[i] = {saved_[i].empty() ? nullptr : saved_[i].data(), saved_[i].size()};
  }
  current_table_pointer_ = current_table_.data();
  saved_table_pointer_ = saved_table_.data();

  records_.assign(options_.size(), {});
  device_paths_.assign(options_.size(), {});
  legacy_tables_.assign(options_.size(), {});
  for (size_t i = 0; i < options_.size(); ++i) {
    const SetupBootOption &o = options_[i];
    std::vector<uint8_t> &path = device_paths_[i];
    if (o.legacy) {
      // BBS node: device type, status flags, an empty description.
      path = {0x05, 0x01, 0x09, 0x00, o.bbs_device_type, 0x00, 0x00, 0x00, 0x00};
    } else {
      // A media file path with an empty name.
      path = {0x04, 0x04, 0x06, 0x00, 0x00, 0x00};
    }
    path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
    std::vector<SETUP_LEGACY_DEVICE> &legacy = legacy_tables_[i];
    legacy.assign(o.legacy_devices.size(), SETUP_LEGACY_DEVICE{});
    for (size_t d = 0; d < o.legacy_devices.size(); ++d) {
      size_t n = std::min(o.legacy_devices[d].size(), std::size(legacy[d].Name));
      std::memcpy(legacy[d].Name, o.legacy_devices[d].data(), n * sizeof(CHAR16));
    }
    SETUP_BOOT_OPTION_RECORD &r = records_[i];
    r.OptionNumber = o.number;
    r.Flags = o.flags;
    r.Name = const_cast<CHAR16 *>(o.name.c_str());
    r.DevicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data());
    r.LegacyDeviceCount = static_cast<UINT16>(legacy.size());
    r.LegacyDevices = legacy.empty() ? nullptr : legacy.data();
  }
  records_pointer_ = records_.empty() ? nullptr : records_.data();
  record_count_ = records_.size();

  protocol_.BootDataVariableCount = &variable_count_;
  protocol_.BootDataVariables = &current_table_pointer_;
  protocol_.BootDataSavedVariables = &saved_table_pointer_;
  protocol_.BootDataOptionCount = &record_count_;
  protocol_.BootDataOptions = &records_pointer_;
  protocol_.BootDataGetOptionName = GetOptionName;
  protocol_.BootDataBootNow = BootNow;
  protocol_.BootDataInBrowserCall = &in_browser_call_;
}

EFI_STATUS SetupBootData::Install(Boot &boot) {
  Layout();
  return boot.Protocols().InstallProtocolInterface(&handle_, &gSetupBootDataProtocolGuid,
                                                   EFI_NATIVE_INTERFACE, &protocol_);
}

CHAR16 *EFIAPI SetupBootData::GetOptionName(SETUP_BOOT_OPTION_RECORD *Record) {
  return Record == nullptr ? nullptr : Record->Name;
}

VOID EFIAPI SetupBootData::BootNow(UINT8 Index, BOOLEAN Now) {
  if (instance_ != nullptr) instance_->boot_now_calls_.push_back({Index, Now != FALSE});
}

}  // namespace host::standins
