// Drive letters that stay with their volume from boot to boot: one key per letter in the
// settings record.
#include "front_end/settings.h"

namespace setup_gui {

namespace {

BOOLEAN KeyPresent(const UINT32 *Keys, UINTN Count, UINT32 Key) {
  for (UINTN i = 0; i < Count; i++) {
    if (Keys[i] == Key) {
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

VOID AssignDriveLetters(const UINT32 *Keys, UINTN Count, CHAR8 *Letters) {
  BOOLEAN Given[SETUP_DRIVE_KEY_COUNT] = {};
  for (UINTN i = 0; i < Count; i++) {
    Letters[i] = 0;
  }
  if (gSettings == NULL) {
    return;
  }
  UINT32 *Slots = gSettings->DriveKeys;
  // A keyed volume keeps its slot; a key seen twice in one list is not a stable name for
  // either volume and is treated as no key for the second.
  for (UINTN i = 0; i < Count; i++) {
    if (Keys[i] == 0 || KeyPresent(Keys, i, Keys[i])) {
      continue;
    }
    for (UINTN s = 0; s < SETUP_DRIVE_KEY_COUNT; s++) {
      if (Slots[s] == Keys[i]) {
        Letters[i] = (CHAR8)('A' + s);
        Given[s] = TRUE;
        break;
      }
    }
  }
  // New keys take a free slot, else the slot of a key whose volume is not present.
  for (UINTN i = 0; i < Count; i++) {
    if (Letters[i] != 0 || Keys[i] == 0 || KeyPresent(Keys, i, Keys[i])) {
      continue;
    }
    UINTN Taken = SETUP_DRIVE_KEY_COUNT;
    for (UINTN s = 0; s < SETUP_DRIVE_KEY_COUNT && Taken == SETUP_DRIVE_KEY_COUNT; s++) {
      if (Slots[s] == 0 && !Given[s]) {
        Taken = s;
      }
    }
    for (UINTN s = 0; s < SETUP_DRIVE_KEY_COUNT && Taken == SETUP_DRIVE_KEY_COUNT; s++) {
      if (!Given[s] && !KeyPresent(Keys, Count, Slots[s])) {
        Taken = s;
      }
    }
    if (Taken < SETUP_DRIVE_KEY_COUNT) {
      Slots[Taken] = Keys[i];
      Letters[i] = (CHAR8)('A' + Taken);
      Given[Taken] = TRUE;
    }
  }
  // The rest get free letters of their own for this list only (stored nowhere).
  for (UINTN i = 0; i < Count; i++) {
    if (Letters[i] != 0) {
      continue;
    }
    for (UINTN s = 0; s < SETUP_DRIVE_KEY_COUNT; s++) {
      if (Slots[s] == 0 && !Given[s]) {
        Letters[i] = (CHAR8)('A' + s);
        Given[s] = TRUE;
        break;
      }
    }
  }
}

}  // namespace setup_gui
