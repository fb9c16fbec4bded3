// "CoolConsole" and "CoolConCRC" as the OS or another firmware could leave them: the first
// four bytes are the stored CRC, the rest the record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "front_end/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  UINT32 StoredCrc = 0;
  if (Size >= sizeof(StoredCrc)) {
    std::memcpy(&StoredCrc, Data, sizeof(StoredCrc));
    Data += sizeof(StoredCrc);
    Size -= sizeof(StoredCrc);
  }
  if (!setup_gui::StoredSettingsValid(Data, Size, StoredCrc)) {
    return 0;
  }
  // A record that passes is used as it stands: the drive slots must stay inside it.
  SETUP_SETTINGS Record;
  std::memcpy(&Record, Data, sizeof(Record));
  setup_gui::gSettings = &Record;
  UINT32 Keys[40];
  CHAR8 Letters[40];
  for (UINT32 Key = 0; Key < 40; Key++) {
    Keys[Key] = Record.DriveKeys[Key % SETUP_DRIVE_KEY_COUNT] + Key;
  }
  setup_gui::AssignDriveLetters(Keys, 40, Letters);
  setup_gui::gSettings = nullptr;
  return 0;
}
