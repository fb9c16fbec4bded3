// Paths are outside input (typed, from settings records, from plug-ins): every length is
// bounded by GUI_DRIVE_PATH_MAX and the caller's path is only read.
#include "toolkit/drive_files.h"

#include "front_end/settings.h"
#include "library/base_memory.h"
#include "library/crc32.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "library/uefi_lib.h"

namespace setup_gui {

namespace {

// A write goes to NAME.$new; once whole it becomes NAME.$rdy, then replaces NAME.
constexpr CHAR16 mSideSuffix[] = u".$new";
constexpr CHAR16 mReadySuffix[] = u".$rdy";
constexpr UINTN mSuffixChars = 5;
constexpr UINTN mGeneratedNameChars = 16;  // a 32-byte pool string
constexpr UINTN mDevicePathMax = 4096;

// Closes a file handle when it goes out of scope.
class FILE_GUARD {
 public:
  FILE_GUARD() = default;
  ~FILE_GUARD() { Close(); }
  FILE_GUARD(const FILE_GUARD &) = delete;
  FILE_GUARD &operator=(const FILE_GUARD &) = delete;
  VOID Close() {
    if (File != NULL) {
      File->Close(File);
      File = NULL;
    }
  }
  // Deletes the file (the handle is closed either way); TRUE when it went.
  BOOLEAN Delete() {
    EFI_FILE_PROTOCOL *Doomed = File;
    File = NULL;
    return Doomed != NULL && Doomed->Delete(Doomed) == EFI_SUCCESS;
  }
  EFI_FILE_PROTOCOL *File = NULL;
};

// Size in bytes of a device path up to and including its end node; 0 when malformed.
UINTN DevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path, const UINT8 **LastNode) {
  const UINT8 *Node = (const UINT8 *)Path;
  UINTN Total = 0;
  *LastNode = NULL;
  while (Total + 4 <= mDevicePathMax) {
    UINT16 Length = (UINT16)(Node[2] | (Node[3] << 8));
    if (Length < 4 || Total + Length > mDevicePathMax) {
      return 0;
    }
    Total += Length;
    if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return Total;
    }
    *LastNode = Node;
    Node += Length;
  }
  return 0;
}

BOOLEAN IsLetter(CHAR16 Char) { return (Char >= L'A' && Char <= L'Z') || (Char >= L'a' && Char <= L'z'); }

// Where a path's volume and file part are: the volume list entry and the path inside it.
struct DRIVE_TARGET {
  EFI_FILE_PROTOCOL *Root;
  const CHAR16 *Inner;  // inside Path
  UINTN InnerChars;
};

EFI_STATUS FindVolume(const DRIVE_VOLUME_LIST &List, const CHAR16 *Path, DRIVE_TARGET *Target) {
  UINTN Chars = StrnLenS(Path, GUI_DRIVE_PATH_MAX + 1);
  if (Chars > GUI_DRIVE_PATH_MAX) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Separator = 0;
  while (Separator < Chars && Path[Separator] != L'\n') {
    Separator++;
  }
  BOOLEAN ByName = Separator < Chars;
  if (!ByName) {
    if (Chars < 2 || !IsLetter(Path[0]) || Path[1] != L':') {
      return EFI_LOAD_ERROR;
    }
    Separator = 1;
  }
  UINTN Index = 0;
  for (VOLUME_BROWSE_NODE *Volume = List.First; Volume != NULL; Volume = Volume->Next, Index++) {
    BOOLEAN Match;
    if (ByName) {
      Match = Volume->GeneratedName != NULL && Separator <= 512 &&
              StrnLenS(Volume->GeneratedName, Separator + 1) == Separator &&
              StrnCmp(Volume->GeneratedName, Path, Separator) == 0;
    } else {
      Match = Index < GUI_DRIVE_LIST_MAX && List.Letters[Index] != 0 &&
              CharToUpper(Path[0]) == (CHAR16)List.Letters[Index];
    }
    if (Match) {
      if (Volume->File == NULL) {
        return EFI_NOT_FOUND;
      }
      Target->Root = Volume->File;
      Target->Inner = Path + Separator + 1;
      Target->InnerChars = Chars - Separator - 1;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS ListAndFindVolume(DRIVE_VOLUME_LIST *List, const CHAR16 *Path, DRIVE_TARGET *Target) {
  EFI_STATUS Status = List->Load();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return FindVolume(*List, Path, Target);
}

// Name (inside the volume) with a suffix, in a buffer of GUI_DRIVE_PATH_MAX + 6 characters.
VOID SideName(const DRIVE_TARGET &Target, const CHAR16 *Suffix, CHAR16 *Out) {
  CopyMem(Out, Target.Inner, Target.InnerChars * sizeof(CHAR16));
  CopyMem(Out + Target.InnerChars, Suffix, (mSuffixChars + 1) * sizeof(CHAR16));
}

// The last component of the path inside the volume.
const CHAR16 *LeafName(const DRIVE_TARGET &Target) {
  const CHAR16 *Leaf = Target.Inner;
  for (UINTN i = 0; i < Target.InnerChars; i++) {
    if (Target.Inner[i] == L'\\') {
      Leaf = Target.Inner + i + 1;
    }
  }
  return Leaf;
}

// Renames an open file within its folder. EFI_SUCCESS; EFI_OUT_OF_RESOURCES; the volume's.
EFI_STATUS RenameOpenFile(EFI_FILE_PROTOCOL *File, const CHAR16 *Leaf) {
  UINTN LeafBytes = StrSize(Leaf);
  UINTN Size = 1112;
  EFI_FILE_INFO *Info = (EFI_FILE_INFO *)AllocateZeroPool(Size);
  if (Info == NULL) {
    DEBUG((DEBUG_ERROR, "DriveFiles: no memory for a rename's file information\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = File->GetInfo(File, &gEfiFileInfoGuid, &Size, Info);
  if (!EFI_ERROR(Status)) {
    UINTN NewSize = SIZE_OF_EFI_FILE_INFO + LeafBytes;
    EFI_FILE_INFO *Renamed = (EFI_FILE_INFO *)AllocateZeroPool(NewSize);
    if (Renamed == NULL) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      CopyMem(Renamed, Info, SIZE_OF_EFI_FILE_INFO);
      Renamed->Size = NewSize;
      CopyMem(Renamed->FileName, Leaf, LeafBytes);
      Status = File->SetInfo(File, &gEfiFileInfoGuid, NewSize, Renamed);
      FreePool(Renamed);
    }
  }
  FreePool(Info);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "DriveFiles: file not renamed: %r\n", Status));
  }
  return Status;
}

// A write that a power cut stopped after the old file went: its whole new copy is the
// ready file, which takes the file's name (or, on a volume that cannot rename it now, is
// opened in its place for reading).
EFI_STATUS FinishInterruptedWrite(const DRIVE_TARGET &Target, UINT64 OpenMode,
                                  EFI_FILE_PROTOCOL **File) {
  CHAR16 Ready[GUI_DRIVE_PATH_MAX + 8];
  SideName(Target, mReadySuffix, Ready);
  FILE_GUARD ReadyFile;
  if (EFI_ERROR(Target.Root->Open(Target.Root, &ReadyFile.File, Ready,
                                  EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    if (OpenMode == EFI_FILE_MODE_READ &&
        !EFI_ERROR(Target.Root->Open(Target.Root, File, Ready, EFI_FILE_MODE_READ, 0))) {
      return EFI_SUCCESS;
    }
    *File = NULL;
    return EFI_NOT_FOUND;
  }
  return RenameOpenFile(ReadyFile.File, LeafName(Target));
}

// Opens the file, finishing an interrupted write first when it is missing; a create
// happens only after that, so it never hides the new copy.
EFI_STATUS OpenTarget(const DRIVE_TARGET &Target, UINT64 OpenMode, EFI_FILE_PROTOCOL **File) {
  EFI_STATUS Status = Target.Root->Open(Target.Root, File, Target.Inner,
                                        OpenMode & ~EFI_FILE_MODE_CREATE, 0);
  if (Status != EFI_NOT_FOUND) {
    return Status;
  }
  *File = NULL;
  EFI_STATUS Finished = FinishInterruptedWrite(Target, OpenMode, File);
  if (*File != NULL) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Finished) && (OpenMode & EFI_FILE_MODE_CREATE) == 0) {
    return EFI_NOT_FOUND;
  }
  return Target.Root->Open(Target.Root, File, Target.Inner, OpenMode, 0);
}

}  // namespace

DRIVE_VOLUME_LIST::~DRIVE_VOLUME_LIST() { Release(); }

VOID DRIVE_VOLUME_LIST::Release() {
  if (Browse != NULL && First != NULL) {
    Browse->FreeNodeList(Browse, &First);
  }
  First = NULL;
  Count = 0;
}

BOOLEAN VolumePartition(const VOLUME_BROWSE_NODE *Volume, HARDDRIVE_DEVICE_PATH *Partition) {
  const UINT8 *Last = NULL;
  if (Volume == NULL || Volume->DevicePath == NULL || DevicePathBytes(Volume->DevicePath, &Last) == 0 ||
      Last == NULL || Last[0] != MEDIA_DEVICE_PATH || Last[1] != MEDIA_HARDDRIVE_DP ||
      (UINT16)(Last[2] | (Last[3] << 8)) < sizeof(HARDDRIVE_DEVICE_PATH)) {
    return FALSE;
  }
  CopyMem(Partition, Last, sizeof(*Partition));
  return TRUE;
}

EFI_STATUS DRIVE_VOLUME_LIST::Load() {
  EFI_STATUS Status = gBS->LocateProtocol((EFI_GUID *)&gVolumeBrowseProtocolGuid, NULL, (VOID **)&Browse);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "DriveFiles: no volume browser: %r\n", Status));
    Browse = NULL;
    return Status;
  }
  Browse->Refresh(Browse, 0, NULL);
  Status = Browse->GetVolumes(Browse, &First, &Count);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "DriveFiles: volumes not listed: %r\n", Status));
    First = NULL;
    Count = 0;
    return Status;
  }
  NameVolumes(First);
  UINT32 Keys[GUI_DRIVE_LIST_MAX];
  UINTN Keyed = 0;
  for (VOLUME_BROWSE_NODE *Volume = First; Volume != NULL && Keyed < GUI_DRIVE_LIST_MAX;
       Volume = Volume->Next) {
    Keys[Keyed++] = VolumeDriveKey(Volume);
  }
  AssignDriveLetters(Keys, Keyed, Letters);
  return EFI_SUCCESS;
}

UINT32 VolumeDriveKey(const VOLUME_BROWSE_NODE *Volume) {
  UINT16 Media = Volume->MediaType;
  HARDDRIVE_DEVICE_PATH Partition;
  if ((Media == VOLUME_MEDIA_HARD_DISK || Media == VOLUME_MEDIA_REMOVABLE_DISK) &&
      VolumePartition(Volume, &Partition)) {
    UINT32 Key;
    CopyMem(&Key, Partition.Signature, sizeof(Key));
    if (Partition.SignatureType == SIGNATURE_TYPE_MBR) {  // one signature for the whole disk
      Key += Partition.PartitionNumber - 1;
    }
    return Key;
  }
  switch (Media) {
    case VOLUME_MEDIA_FLOPPY:
    case VOLUME_MEDIA_HARD_DISK:
    case VOLUME_MEDIA_OPTICAL:
    case VOLUME_MEDIA_REMOVABLE_DISK:
    case VOLUME_MEDIA_NETWORK:
    case VOLUME_MEDIA_OPTICAL_2:
      if (Volume->GeneratedName != NULL) {
        return CalculateCrc32(Volume->GeneratedName,
                              StrnLenS(Volume->GeneratedName, 512) * sizeof(CHAR16));
      }
      return 0;
    default:
      return 0;
  }
}

VOID NameVolumes(VOLUME_BROWSE_NODE *First) {
  UINTN Number = 1;
  for (VOLUME_BROWSE_NODE *Volume = First; Volume != NULL; Volume = Volume->Next, Number++) {
    if (Volume->GeneratedName != NULL) {
      continue;
    }
    CHAR16 *Name = (CHAR16 *)AllocateZeroPool(mGeneratedNameChars * sizeof(CHAR16));
    if (Name == NULL) {
      return;
    }
    const UINT8 *Last = NULL;
    UINTN Bytes = Volume->DevicePath != NULL ? DevicePathBytes(Volume->DevicePath, &Last) : 0;
    if (Bytes != 0) {
      UnicodeSPrint(Name, mGeneratedNameChars * sizeof(CHAR16), u"Drive %08X",
                    CalculateCrc32(Volume->DevicePath, Bytes));
    } else {
      UnicodeSPrint(Name, mGeneratedNameChars * sizeof(CHAR16), u"Drive %d", (UINT32)Number);
    }
    Volume->GeneratedName = Name;
  }
}

CHAR8 GetDriveLetter(const DRIVE_VOLUME_LIST *List, const VOLUME_BROWSE_NODE *Volume) {
  UINTN Index = 0;
  for (const VOLUME_BROWSE_NODE *Node = List->First; Node != NULL && Index < GUI_DRIVE_LIST_MAX;
       Node = Node->Next, Index++) {
    if (Node == Volume) {
      return List->Letters[Index];
    }
  }
  return 0;
}

UINTN EFIAPI GetDriveLetters(CHAR16 *Letters) {
  if (Letters == NULL) {
    return 0;
  }
  DRIVE_VOLUME_LIST List;
  if (EFI_ERROR(List.Load())) {
    return 0;
  }
  UINTN Written = 0;
  UINTN Index = 0;
  for (VOLUME_BROWSE_NODE *Volume = List.First; Volume != NULL && Index < GUI_DRIVE_LIST_MAX;
       Volume = Volume->Next, Index++) {
    if (Volume->File != NULL && List.Letters[Index] != 0 && Written < SETUP_DRIVE_KEY_COUNT) {
      Letters[Written++] = (CHAR16)List.Letters[Index];
    }
  }
  return Written;
}

EFI_STATUS OpenFileByPath(const CHAR16 *Path, UINT64 OpenMode, EFI_FILE_PROTOCOL **File) {
  if (Path == NULL || File == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *File = NULL;
  DRIVE_VOLUME_LIST List;
  DRIVE_TARGET Target;
  EFI_STATUS Status = ListAndFindVolume(&List, Path, &Target);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return OpenTarget(Target, OpenMode, File);
}

EFI_STATUS EFIAPI ReadFileByPath(const CHAR16 *Path, VOID **Buffer, UINTN *Size) {
  if (Path == NULL || Size == NULL) {
    DEBUG((DEBUG_ERROR, "DriveFiles: ReadFileByPath without a path or size\n"));
    return EFI_INVALID_PARAMETER;
  }
  FILE_GUARD File;
  EFI_STATUS Status = OpenFileByPath(Path, EFI_FILE_MODE_READ, &File.File);
  if (EFI_ERROR(Status)) {
    if (Status != EFI_NOT_FOUND) {
      DEBUG((DEBUG_ERROR, "DriveFiles: file not opened for reading: %r\n", Status));
    }
    return Status;
  }
  UINTN InfoSize = 1112;
  EFI_FILE_INFO *Info = (EFI_FILE_INFO *)AllocateZeroPool(InfoSize);
  if (Info == NULL) {
    DEBUG((DEBUG_ERROR, "DriveFiles: no memory for a file's information\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  Status = File.File->GetInfo(File.File, &gEfiFileInfoGuid, &InfoSize, Info);
  UINT64 FileSize = Info->FileSize;
  FreePool(Info);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "DriveFiles: file information not read: %r\n", Status));
    return Status;
  }
  if (FileSize > (UINT64)(UINTN)-1 / 2) {
    DEBUG((DEBUG_ERROR, "DriveFiles: file of %lx bytes too large\n", FileSize));
    return EFI_OUT_OF_RESOURCES;
  }
  if (Buffer != NULL) {
    UINT8 *Data = (UINT8 *)AllocatePool(FileSize == 0 ? 1 : (UINTN)FileSize);
    if (Data == NULL) {
      DEBUG((DEBUG_ERROR, "DriveFiles: no memory for a file of %lx bytes\n", FileSize));
      return EFI_OUT_OF_RESOURCES;
    }
    UINTN Read = (UINTN)FileSize;
    Status = File.File->Read(File.File, &Read, Data);
    if (!EFI_ERROR(Status) && Read != FileSize) {
      Status = EFI_DEVICE_ERROR;  // the file shrank under us
    }
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "DriveFiles: file of %lx bytes not read: %r\n", FileSize, Status));
      FreePool(Data);
      return Status;
    }
    *Buffer = Data;
  }
  *Size = (UINTN)FileSize;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WriteFileByPath(const CHAR16 *Path, const VOID *Data, UINTN Size) {
  if (Path == NULL || Data == NULL || Size == 0) {
    DEBUG((DEBUG_ERROR, "DriveFiles: WriteFileByPath without a path or data\n"));
    return EFI_INVALID_PARAMETER;
  }
  DRIVE_VOLUME_LIST List;
  DRIVE_TARGET Target;
  EFI_STATUS Status = ListAndFindVolume(&List, Path, &Target);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "DriveFiles: no volume for the file to write: %r\n", Status));
    return Status;
  }
  if (Target.InnerChars == 0) {
    DEBUG((DEBUG_ERROR, "DriveFiles: path to write names no file\n"));
    return EFI_INVALID_PARAMETER;
  }
  constexpr UINT64 ReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
  constexpr UINT64 Create = ReadWrite | EFI_FILE_MODE_CREATE;
  // The old file, when there is one, must be replaceable before anything is written.
  FILE_GUARD Old;
  Status = OpenTarget(Target, ReadWrite, &Old.File);
  if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
    DEBUG((DEBUG_ERROR, "DriveFiles: old file cannot be replaced: %r\n", Status));
    return Status;
  }
  CHAR16 Side[GUI_DRIVE_PATH_MAX + 8];
  CHAR16 Ready[GUI_DRIVE_PATH_MAX + 8];
  SideName(Target, mSideSuffix, Side);
  SideName(Target, mReadySuffix, Ready);
  // Leftovers of an earlier cut are incomplete or superseded.
  const CHAR16 *Leftovers[] = {Side, Ready};
  for (const CHAR16 *Stale : Leftovers) {
    FILE_GUARD Leftover;
    if (!EFI_ERROR(Target.Root->Open(Target.Root, &Leftover.File, Stale, ReadWrite, 0))) {
      Leftover.Delete();
    }
  }
  FILE_GUARD New;
  Status = Target.Root->Open(Target.Root, &New.File, Side, Create, 0);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "DriveFiles: new copy not created: %r\n", Status));
    return Status;
  }
  UINTN Written = Size;
  Status = New.File->Write(New.File, &Written, Data);
  if (!EFI_ERROR(Status) && Written != Size) {
    Status = EFI_DEVICE_ERROR;
  }
  if (!EFI_ERROR(Status)) {
    Status = New.File->Flush(New.File);
  }
  if (!EFI_ERROR(Status)) {
    const CHAR16 *ReadyLeaf = Ready + (LeafName(Target) - Target.Inner);
    Status = RenameOpenFile(New.File, ReadyLeaf);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "DriveFiles: new copy not written whole: %r\n", Status));
    New.Delete();
    return Status;
  }
  New.Close();
  if (Old.File != NULL && !Old.Delete()) {
    FILE_GUARD Unused;
    DEBUG((DEBUG_ERROR, "DriveFiles: old file not deleted, new copy dropped\n"));
    if (!EFI_ERROR(Target.Root->Open(Target.Root, &Unused.File, Ready, ReadWrite, 0))) {
      Unused.Delete();
    }
    return EFI_ACCESS_DENIED;
  }
  if (EFI_ERROR(Target.Root->Open(Target.Root, &New.File, Ready, ReadWrite, 0))) {
    DEBUG((DEBUG_ERROR, "DriveFiles: ready copy not reopened; the next open finishes it\n"));
    return EFI_DEVICE_ERROR;  // the next open finishes the write
  }
  return RenameOpenFile(New.File, LeafName(Target));
}

EFI_STATUS DeleteFileByPath(const CHAR16 *Path) {
  FILE_GUARD File;
  EFI_STATUS Status = OpenFileByPath(Path, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, &File.File);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "DriveFiles: file to delete not opened: %r\n", Status));
    return Status;
  }
  if (!File.Delete()) {
    DEBUG((DEBUG_ERROR, "DriveFiles: file not deleted\n"));
    return EFI_ACCESS_DENIED;
  }
  return EFI_SUCCESS;

}

}  // namespace setup_gui
