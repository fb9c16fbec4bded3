// Outside input: "CoolConsole" and "CoolConCRC", which the OS or another firmware may have
// written. At most sizeof(SETUP_SETTINGS) bytes are read, and the record is used only at
// exactly that size with the signature and the stored 4-byte CRC; the backup slot's copy
// only needs the signature. No field is range-checked here.
#include "front_end/settings.h"

#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "library/base_memory.h"
#include "library/crc32.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "uefi/system_table.h"

namespace setup_gui {

SETUP_SETTINGS *&gSettings = gFrontEndState.Settings;

namespace {

const CHAR16 mRecordName[] = u"CoolConsole";
const CHAR16 mCrcName[] = u"CoolConCRC";

// TRUE while "CoolConsole" and "CoolConCRC" are known to hold the record as last loaded
// or saved. Otherwise a save writes even when the stored CRC matches: a variable that
// failed its checks is never left in place just because its CRC happens to agree.
BOOLEAN &mStoredRecordTrusted = gFrontEndState.StoredRecordTrusted;

// The library's CRC-32 is the one the boot services' CalculateCrc32 computes.
UINT32 RecordCrc(const VOID *Record) { return CalculateCrc32(Record, sizeof(SETUP_SETTINGS)); }

// The stored CRC; FALSE when it is missing or not exactly 4 bytes.
BOOLEAN ReadStoredCrc(UINT32 *Crc) {
  UINTN Size = sizeof(*Crc);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)mCrcName, (EFI_GUID *)&gSetupSettingsVariableGuid,
                                       NULL, &Size, Crc);
  return !EFI_ERROR(Status) && Size == sizeof(*Crc);
}

// Reads "CoolConsole" into Record; TRUE only for exactly 620 bytes with the signature and
// the CRC that "CoolConCRC" holds (the OS or another firmware may have written either).
BOOLEAN ReadStoredRecord(SETUP_SETTINGS *Record) {
  UINTN Size = sizeof(*Record);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)mRecordName,
                                       (EFI_GUID *)&gSetupSettingsVariableGuid, NULL, &Size, Record);
  UINT32 StoredCrc = 0;
  return !EFI_ERROR(Status) && ReadStoredCrc(&StoredCrc) &&
         StoredSettingsValid(Record, Size, StoredCrc);
}

BOOLEAN ReadMirroredRecord(SETUP_SETTINGS *Record) {
  return gSettingsMirrorEnabled &&
         !EFI_ERROR(AccessBackupSlot(SETUP_BACKUP_SLOT_SETTINGS, FALSE, sizeof(*Record), Record)) &&
         Record->Signature == SETUP_SETTINGS_SIGNATURE;
}

SETUP_SETTINGS *CreateDefaultSettings() {
  gSettings = (SETUP_SETTINGS *)AllocateZeroPool(sizeof(SETUP_SETTINGS));
  if (gSettings == NULL) {
    return NULL;
  }
  gSettings->Signature = SETUP_SETTINGS_SIGNATURE;
  INTN StartInEasyMode = (INTN)HostValue(SETUP_VALUE_START_IN_EASY_MODE);
  if (StartInEasyMode >= 0) {
    gSettings->Flags = StartInEasyMode == 0 ? SETUP_SETTINGS_FLAG_ADVANCED : 0;
  }
  LoadDefaultFavorites();
  LoadQuickAccessDefaults();
  return gSettings;
}

EFI_STATUS WriteVariable(const CHAR16 *Name, UINTN Size, const VOID *Data) {
  return gRT->SetVariable((CHAR16 *)Name, (EFI_GUID *)&gSetupSettingsVariableGuid,
                          SETUP_SETTINGS_VARIABLE_ATTRIBUTES, Size, (VOID *)Data);
}

}  // namespace

EFI_STATUS LoadSettings() {
  FreePool(gSettings);
  gSettings = NULL;
  mStoredRecordTrusted = FALSE;

  SETUP_SETTINGS *Record = (SETUP_SETTINGS *)AllocateZeroPool(sizeof(SETUP_SETTINGS));
  if (Record == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (ReadStoredRecord(Record)) {
    mStoredRecordTrusted = TRUE;
  } else {
    SetMem(Record, sizeof(*Record), 0);
    if (!ReadMirroredRecord(Record)) {
      FreePool(Record);
      // The defaults start with no stored resolution: nothing to clear.
      return SaveSettings(TRUE);
    }
  }
  gSettings = Record;
  if (HostValue(SETUP_VALUE_KEEP_RESOLUTION) == 0) {
    gSettings->ResolutionWidth = 0;
    gSettings->ResolutionHeight = 0;
  }
  return EFI_SUCCESS;
}

EFI_STATUS SaveSettings(BOOLEAN Mirror) {
  if (gSettings == NULL && CreateDefaultSettings() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT32 StoredCrc = 0;
  if (!ReadStoredCrc(&StoredCrc)) {
    StoredCrc = 0;
  }
  UINT32 Crc = RecordCrc(gSettings);
  EFI_STATUS VariableStatus = EFI_SUCCESS;
  if (Crc != StoredCrc || !mStoredRecordTrusted) {
    // The CRC goes only after its record: a CRC of a record that never reached the store
    // would make the next save believe it is there.
    VariableStatus = WriteVariable(mRecordName, sizeof(SETUP_SETTINGS), gSettings);
    if (!EFI_ERROR(VariableStatus)) {
      VariableStatus = WriteVariable(mCrcName, sizeof(Crc), &Crc);
    }
    mStoredRecordTrusted = !EFI_ERROR(VariableStatus);
  }

  EFI_STATUS MirrorStatus = EFI_SUCCESS;
  if (Mirror && gSettingsMirrorEnabled) {
    SETUP_SETTINGS Copy;
    UINT32 CopyCrc = 0;
    if (!EFI_ERROR(AccessBackupSlot(SETUP_BACKUP_SLOT_SETTINGS, FALSE, sizeof(Copy), &Copy))) {
      CopyCrc = RecordCrc(&Copy);
    }
    if (CopyCrc != Crc) {
      MirrorStatus = AccessBackupSlot(SETUP_BACKUP_SLOT_SETTINGS, TRUE, sizeof(SETUP_SETTINGS),
                                      gSettings);
    }
  }
  return EFI_ERROR(VariableStatus) ? VariableStatus : MirrorStatus;
}

VOID FreeSettings() {
  FreePool(gSettings);
  gSettings = NULL;
  mStoredRecordTrusted = FALSE;
  ForgetBackupStore();
}

UINT32 SettingsCrc() { return gSettings == NULL ? 0 : RecordCrc(gSettings); }

BOOLEAN StoredSettingsValid(const VOID *Record, UINTN Size, UINT32 StoredCrc) {
  if (Record == NULL || Size != sizeof(SETUP_SETTINGS)) {
    return FALSE;
  }
  UINT32 Signature;
  CopyMem(&Signature, Record, sizeof(Signature));
  return Signature == SETUP_SETTINGS_SIGNATURE && RecordCrc(Record) == StoredCrc;
}

EFI_STATUS LoadDefaultFavorites() {
  if (gHostCallback == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (gSettings == NULL) {
    return EFI_NOT_READY;
  }
  SetMem(gSettings->Favorites, sizeof(gSettings->Favorites), 0);
  GUI_MESSAGE Answer;
  UINT64 Result = SendHostRequest(SETUP_REQUEST_DEFAULT_FAVORITES, 0, 0, 0, &Answer);
  if (Result != 0) {
    return (EFI_STATUS)Result;
  }
  UINTN Count = Answer.Param1 < SETUP_FAVORITE_COUNT ? (UINTN)Answer.Param1 : SETUP_FAVORITE_COUNT;
  const UINT32 *Keys = (const UINT32 *)(UINTN)Answer.Param2;
  if (Count == 0) {
    return EFI_SUCCESS;
  }
  if (Keys == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(gSettings->Favorites, Keys, Count * sizeof(UINT32));
  return EFI_SUCCESS;
}

VOID LoadQuickAccessDefaults() {
  if (gSettings == NULL) {
    return;
  }
  SetMem(gSettings->QuickAccess, sizeof(gSettings->QuickAccess), 0);
  const UINT32 *Defaults = (const UINT32 *)HostValue(SETUP_VALUE_QUICK_ACCESS_DEFAULTS);
  for (UINTN i = 0; Defaults != NULL && i < SETUP_QUICK_ACCESS_COUNT && Defaults[i] != 0; i++) {
    gSettings->QuickAccess[i] = Defaults[i];
  }
}

}  // namespace setup_gui
