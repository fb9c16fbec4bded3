// Stand-in of the setup engine's SETUP_BOOT_DATA_PROTOCOL: its variable tables (current
// and saved copies by engine number), its boot option records with device paths and
// legacy devices, the in-browser-call flag, and BootNow, which it records. Change the
// contents, then Layout() to rebuild the tables the protocol points at.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "setup_companion/setup_boot_data_protocol.h"

namespace host {

class Boot;

namespace standins {

struct SetupBootOption {
  uint16_t number = 0;
  std::u16string name;
  bool legacy = false;         // the device path begins with a BBS node
  uint8_t bbs_device_type = 0;
  std::vector<std::u16string> legacy_devices;
  uint16_t flags = 0;  // SETUP_BOOT_OPTION_HIDDEN
};

class SetupBootData {
 public:
  explicit SetupBootData(size_t variable_count = 16);
  ~SetupBootData();
  SetupBootData(const SetupBootData &) = delete;
  SetupBootData &operator=(const SetupBootData &) = delete;

  std::vector<uint8_t> &Variable(size_t number) { return current_[number]; }
  std::vector<uint8_t> &SavedVariable(size_t number) { return saved_[number]; }
  // The boot order (engine variable 7) as UINT16 entries.
  void SetBootOrder(const std::vector<uint16_t> &entries);
  std::vector<uint16_t> BootOrder() const;
  void AddOption(SetupBootOption option) { options_.push_back(std::move(option)); }

  // Rebuilds the tables, records and device paths the protocol points at.
  void Layout();
  // Layout, then installs the protocol on a new handle of the running boot.
  EFI_STATUS Install(Boot &boot);

  SETUP_BOOT_DATA_PROTOCOL *Protocol() { return &protocol_; }
  uint8_t &InBrowserCall() { return in_browser_call_; }
  // Each BootDataBootNow call: index and Now.
  const std::vector<std::pair<uint8_t, bool>> &BootNowCalls() const { return boot_now_calls_; }

 private:
  static CHAR16 *EFIAPI GetOptionName(SETUP_BOOT_OPTION_RECORD *Record);
  static VOID EFIAPI BootNow(UINT8 Index, BOOLEAN Now);
  static SetupBootData *instance_;

  std::vector<std::vector<uint8_t>> current_, saved_;
  std::vector<SETUP_VARIABLE_BUFFER> current_table_, saved_table_;
  SETUP_VARIABLE_BUFFER *current_table_pointer_ = nullptr;
  SETUP_VARIABLE_BUFFER *saved_table_pointer_ = nullptr;
  UINT32 variable_count_ = 0;
  std::vector<SetupBootOption> options_;
  std::vector<SETUP_BOOT_OPTION_RECORD> records_;
  SETUP_BOOT_OPTION_RECORD *records_pointer_ = nullptr;
  UINTN record_count_ = 0;
  std::vector<std::vector<uint8_t>> device_paths_;
  std::vector<std::vector<SETUP_LEGACY_DEVICE>> legacy_tables_;
  uint8_t in_browser_call_ = 0;
  std::vector<std::pair<uint8_t, bool>> boot_now_calls_;
  SETUP_BOOT_DATA_PROTOCOL protocol_{};
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace standins
}  // namespace host
