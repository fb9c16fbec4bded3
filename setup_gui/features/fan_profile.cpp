// Fan profile files and the protected-store slot.
// Outside input: USB profile files and the board variable: magic, CRC and FAN_PROFILE_DATA_MAX bound them.
#include "features/fan_profile.h"

#include "features/fan_curve.h"
#include "features/feature_dialogs.h"
#include "front_end/settings.h"
#include "library/base_memory.h"
#include "library/crc32.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_status.h"
#include "setup_gui/setup_settings.h"
#include "toolkit/drive_files.h"
#include "toolkit/gui_seams.h"

namespace setup_gui {

// Saves the board's fan variable as a profile, in a file the user picks or in a slot of the
// protected store, and brings such a profile back. SaveLoadFanProfile asks for the place,
// allocates the buffers and runs one of four helpers. Each helper reads the current variable with
// ReadVariable; a load also fetches the profile into the upper half of the work buffer and passes
// both to ImportFanProfile, which alone writes the variable. EFI_ABORTED means the user backed out
// and ends the flow silently, while other results are shown in a message.
decltype(GUI_SEAMS::FanProfileLoaded) &gFanProfileLoaded = gGuiSeams.FanProfileLoaded;

namespace {

constexpr UINT8 mMagic[4] = {'K', 'W', 'D', ' '};
constexpr UINTN PATH_CHARS = 512;
constexpr UINTN PATH_BYTES = 1024;
// Two halves of FAN_PROFILE_DATA_MAX bytes: a load keeps the current variable in the lower one and
// the profile in the upper one, so they can be compared before anything is written.
constexpr UINTN WORK_BYTES = 2 * FAN_PROFILE_DATA_MAX;

constexpr GUI_TEXT_REF TEXT_SAVE_TITLE = 0xF8024;
constexpr GUI_TEXT_REF TEXT_LOAD_TITLE = 0xF8025;
constexpr GUI_TEXT_REF TEXT_RESERVED = 0xF8026;
constexpr GUI_TEXT_REF TEXT_SAVED = 0xF8027;
constexpr GUI_TEXT_REF TEXT_SAVE_FAILED = 0xF8028;
constexpr GUI_TEXT_REF TEXT_LOADED = 0xF8029;
constexpr GUI_TEXT_REF TEXT_LOAD_FAILED = 0xF802A;
constexpr GUI_TEXT_REF TEXT_SELECT_FILE = 0xF8034;
constexpr GUI_TEXT_REF TEXT_OVERWRITE = 0xF8036;
constexpr GUI_TEXT_REF TEXT_EXIT = 0xF804D;
// These values are positions in the Choices array of SaveLoadFanProfile, so the two must be
// changed together.
constexpr INT32 CHOICE_STORE = 0;
constexpr INT32 CHOICE_FILE = 1;
constexpr INT32 CHOICE_EXIT = 2;

// Reads the low byte first: bytes 0x34 0x01 give 0x0134, which is 308. The caller must hold at
// least FAN_PROFILE_SIZE_WORD + 2, that is 10, bytes.
UINT16 SizeWord(const UINT8 *Variable) {
  return (UINT16)(Variable[FAN_PROFILE_SIZE_WORD] | Variable[FAN_PROFILE_SIZE_WORD + 1] << 8);
}

// The board's variable into Buffer (FAN_PROFILE_DATA_MAX bytes).
EFI_STATUS ReadVariable(UINT8 *Buffer, UINTN *Size) {
  if (EFI_ERROR(LocateFanControl())) {
    return EFI_UNSUPPORTED;
  }
  *Size = FAN_PROFILE_DATA_MAX;
  // Size goes in as the room in Buffer and comes back as the variable's length.
  EFI_STATUS Status = gFanControl->AccessFanVariable(FALSE, Size, Buffer);
  // The lower bound of 10 bytes guarantees that the tag and the size word are there, so callers
  // can use SizeWord on the result without a check of their own.
  if (!EFI_ERROR(Status) && (*Size > FAN_PROFILE_DATA_MAX || *Size < FAN_PROFILE_SIZE_WORD + 2)) {
    Status = EFI_BAD_BUFFER_SIZE;
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanProfile: reading the sensor variable failed: %r\n", Status));
  }
  return Status;
}

// Success of the read is the only test, so any error counts as no file and SaveToFile then skips
// the overwrite question.
BOOLEAN FileExists(const CHAR16 *Path) {
  UINTN Size = 0;
  return !EFI_ERROR(ReadFileByPath(Path, NULL, &Size));
}

EFI_STATUS SaveToFile(CHAR16 *Path, UINT8 *Work) {
  EFI_STATUS Status = FeatureOpenFile(Path, PATH_CHARS, TEXT_SAVE_TITLE, FEATURE_FILE_SAVE);
  if (EFI_ERROR(Status)) {
    return EFI_ABORTED;
  }
  UINTN Size = 0;
  // The variable is read behind the room for the header and before the overwrite question, so a
  // failed read ends the save without asking or touching the file.
  Status = ReadVariable(Work + FAN_PROFILE_HEADER, &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (FileExists(Path) && FeatureMessage(TEXT_OVERWRITE, TEXT_SAVE_TITLE, FEATURE_MB_ASK_OK_CANCEL) != FEATURE_ANSWER_OK) {
    return EFI_ABORTED;
  }
  // Work is also the output of BuildFanProfileFile, and the data sits at the very place it will be
  // written to; the copy keeps source and destination apart.
  UINT8 Data[FAN_PROFILE_DATA_MAX];
  CopyMem(Data, Work + FAN_PROFILE_HEADER, Size);
  BuildFanProfileFile(Data, Size, Work);
  Status = WriteFileByPath(Path, Work, FAN_PROFILE_HEADER + Size);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanProfile: writing the file failed: %r\n", Status));
  }
  return Status;
}

// The parse is skipped when the file read fails, and its status still travels into
// ImportFanProfile, which returns it before looking at the profile.
EFI_STATUS LoadFromFile(CHAR16 *Path, UINT8 *Work) {
  EFI_STATUS Status = FeatureOpenFile(Path, PATH_CHARS, TEXT_LOAD_TITLE, FEATURE_FILE_OPEN);
  if (EFI_ERROR(Status)) {
    return EFI_ABORTED;
  }
  UINTN CurrentSize = 0;
  Status = ReadVariable(Work, &CurrentSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *File = NULL;
  UINTN FileSize = 0;
  Status = ReadFileByPath(Path, &File, &FileSize);
  UINTN ProfileSize = 0;
  if (!EFI_ERROR(Status)) {
    Status = ParseFanProfileFile((const UINT8 *)File, FileSize, Work + FAN_PROFILE_DATA_MAX, &ProfileSize);
  }
  // The file buffer is released whether or not it parsed, since the data part has already been
  // copied into Work.
  if (File != NULL) {
    FreePool(File);
  }
  return ImportFanProfile(Status, Work, CurrentSize, Work + FAN_PROFILE_DATA_MAX, ProfileSize);
}

EFI_STATUS SaveToStore(UINT8 *Work) {
  UINTN Size = 0;
  EFI_STATUS Status = ReadVariable(Work, &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Only as many bytes as the variable's own size word states are stored, not the length the read
  // returned. The word must fit both the slot and the bytes really read.
  UINTN Keep = SizeWord(Work);
  if (Keep > SETUP_BACKUP_SLOT_SIZE || Keep > Size) {
    DEBUG((DEBUG_ERROR, "FanProfile: variable of %d bytes does not fit the slot\n", Keep));
    return GUI_STATUS_CLIPPED;
  }
  // The slot service reads the record at the size the store reports and checks the slot
  // lies inside it.
  return AccessBackupSlot(SETUP_BACKUP_SLOT_FAN_PROFILE, TRUE, Keep, Work);
}

EFI_STATUS LoadFromStore(UINT8 *Work) {
  UINTN CurrentSize = 0;
  EFI_STATUS Status = ReadVariable(Work, &CurrentSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *Profile = Work + FAN_PROFILE_DATA_MAX;
  Status = AccessBackupSlot(SETUP_BACKUP_SLOT_FAN_PROFILE, FALSE, SETUP_BACKUP_SLOT_SIZE, Profile);
  // The length of a stored profile is taken from its own size word, as no separate length comes
  // back. After a failed read it is 0 and the word is not looked at.
  UINTN ProfileSize = EFI_ERROR(Status) ? 0 : SizeWord(Profile);
  // A size word larger than the slot is cut to the bytes that were asked for; ImportFanProfile
  // then compares this length with the variable's.
  if (ProfileSize > SETUP_BACKUP_SLOT_SIZE) {
    ProfileSize = SETUP_BACKUP_SLOT_SIZE;
  }
  return ImportFanProfile(Status, Work, CurrentSize, Profile, ProfileSize);
}

}  // namespace

EFI_STATUS ParseFanProfileFile(const UINT8 *File, UINTN FileSize, UINT8 *Data, UINTN *DataSize) {
  if ((File == NULL && FileSize != 0) || Data == NULL || DataSize == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *DataSize = 0;
  // The length is tested first, so a NULL File with size 0 or a short file is refused before a
  // byte of it is read.
  if (FileSize < FAN_PROFILE_HEADER || CompareMem(File, mMagic, sizeof(mMagic)) != 0) {
    DEBUG((DEBUG_ERROR, "FanProfile: %d-byte file without the profile magic\n", FileSize));
    return FAN_PROFILE_BAD_MAGIC;
  }
  UINT32 Stored = 0;
  // Copied bytewise, because File is a plain byte buffer with no promised alignment for a UINT32.
  CopyMem(&Stored, File + 4, sizeof(Stored));
  // The checksum covers the data part only; the magic in front of it has been compared already.
  if (CalculateCrc32(File + FAN_PROFILE_HEADER, FileSize - FAN_PROFILE_HEADER) != Stored) {
    DEBUG((DEBUG_ERROR, "FanProfile: the file's checksum does not match its data\n"));
    return EFI_CRC_ERROR;
  }
  if (FileSize - FAN_PROFILE_HEADER > FAN_PROFILE_DATA_MAX) {
    DEBUG((DEBUG_ERROR, "FanProfile: %d data bytes do not fit the profile buffer\n", FileSize - FAN_PROFILE_HEADER));
    return EFI_BAD_BUFFER_SIZE;
  }
  *DataSize = FileSize - FAN_PROFILE_HEADER;
  CopyMem(Data, File + FAN_PROFILE_HEADER, *DataSize);
  return EFI_SUCCESS;
}

VOID BuildFanProfileFile(const UINT8 *Data, UINTN Size, UINT8 *Out) {
  UINT32 Crc = CalculateCrc32(Data, Size);
  CopyMem(Out, mMagic, sizeof(mMagic));
  CopyMem(Out + 4, &Crc, sizeof(Crc));
  CopyMem(Out + FAN_PROFILE_HEADER, Data, Size);
}

EFI_STATUS ImportFanProfile(EFI_STATUS Status, const UINT8 *Current, UINTN CurrentSize, UINT8 *Profile,
                            UINTN ProfileSize) {
  // Compared with EFI_SUCCESS instead of using EFI_ERROR, so a warning status also stops the
  // import.
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  if (Current == NULL || Profile == NULL || CurrentSize < FAN_PROFILE_SIZE_WORD + 2 ||
      ProfileSize < FAN_PROFILE_SIZE_WORD + 2) {
    return FAN_PROFILE_SIZE_DIFFERS;
  }
  // The first 8 bytes must be identical in both, which ties a profile to the board it was saved
  // on.
  if (CompareMem(Current, Profile, FAN_PROFILE_TAG_SIZE) != 0) {
    DEBUG((DEBUG_ERROR, "FanProfile: the profile belongs to another board\n"));
    return FAN_PROFILE_TAG_DIFFERS;
  }
  // The variable is written with the profile's length: it must be the variable's own.
  if (SizeWord(Current) != SizeWord(Profile) || ProfileSize != CurrentSize) {
    DEBUG((DEBUG_ERROR, "FanProfile: profile of %d bytes for a variable of %d\n", ProfileSize, CurrentSize));
    return FAN_PROFILE_SIZE_DIFFERS;
  }
  if (EFI_ERROR(LocateFanControl())) {
    return EFI_UNSUPPORTED;
  }
  UINTN Size = ProfileSize;
  Status = gFanControl->AccessFanVariable(TRUE, &Size, Profile);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanProfile: writing the sensor variable failed: %r\n", Status));
    return Status;
  }
  // Called only after a successful write, so the listener never reloads for a refused profile.
  if (gFanProfileLoaded != NULL) {
    gFanProfileLoaded();
  }
  return EFI_SUCCESS;
}

EFI_STATUS SaveLoadFanProfile(BOOLEAN Save) {
  const GUI_TEXT_REF Title = Save ? TEXT_SAVE_TITLE : TEXT_LOAD_TITLE;
  const GUI_TEXT_REF Choices[] = {TEXT_RESERVED, TEXT_SELECT_FILE, TEXT_EXIT};
  CHAR16 *Path = (CHAR16 *)AllocateZeroPool(PATH_BYTES);
  UINT8 *Work = (UINT8 *)AllocateZeroPool(WORK_BYTES);
  // Stays in place when either allocation fails, so the user gets the failure message without
  // being shown a choice first.
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Path != NULL && Work != NULL) {
    INT32 Choice = FeatureChoice(Title, Choices, 3, CHOICE_EXIT);
    if (Choice == CHOICE_STORE) {
      Status = Save ? SaveToStore(Work) : LoadFromStore(Work);
    } else if (Choice == CHOICE_FILE) {
      Status = Save ? SaveToFile(Path, Work) : LoadFromFile(Path, Work);
    } else {
      Status = EFI_ABORTED;
    }
  }
  if (Status != EFI_ABORTED) {
    if (!EFI_ERROR(Status)) {
      FeatureMessage(Save ? TEXT_SAVED : TEXT_LOADED, Title, FEATURE_MB_INFO_OK);
    } else {
      FeatureFailure(Save ? TEXT_SAVE_FAILED : TEXT_LOAD_FAILED, Title, Status);
    }
  }
  if (Path != NULL) FreePool(Path);
  if (Work != NULL) FreePool(Work);
  return Status;
}

}  // namespace setup_gui
