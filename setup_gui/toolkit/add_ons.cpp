// Add-on media are outside input: folder names and file sizes are bounded, only removable
// disks are searched (never fixed disks or network volumes), and images go through
// LoadImage with their own device path rather than as anonymous buffers.
#include "toolkit/add_ons.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "toolkit/drive_files.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/truetype.h"

namespace setup_gui {

GUI_ADD_ON_FONT &gAddOnFont = gToolkitState.AddOnFont;
GUI_ADD_ON_FONT &gAddOnCjkFont = gToolkitState.AddOnCjkFont;

namespace {

struct ADD_ON_WALK {
  VOLUME_BROWSE_PROTOCOL *Browse;
  const VOLUME_BROWSE_NODE *Volume;
  const CHAR16 *Names[GUI_ADD_ON_LEVELS_MAX];
  UINTN Levels;
};

// The listing of a folder node, freed when it goes out of scope.
class NODE_LISTING {
 public:
  NODE_LISTING(VOLUME_BROWSE_PROTOCOL *Browse, VOLUME_BROWSE_NODE *Folder) : mBrowse(Browse) {
    if (EFI_ERROR(Browse->ListDirectory(Browse, &Folder->DevicePath, &First, &Count))) {
      First = NULL;
      Count = 0;
    }
  }
  ~NODE_LISTING() {
    if (First != NULL) {
      mBrowse->FreeNodeList(mBrowse, &First);
    }
  }
  NODE_LISTING(const NODE_LISTING &) = delete;
  NODE_LISTING &operator=(const NODE_LISTING &) = delete;
  VOLUME_BROWSE_NODE *First = NULL;
  UINTN Count = 0;

 private:
  VOLUME_BROWSE_PROTOCOL *mBrowse;
};

const CHAR16 *LastComponent(const CHAR16 *Path) {
  const CHAR16 *Last = Path;
  for (const CHAR16 *P = Path; *P != 0; P++) {
    if (*P == L'\\') {
      Last = P + 1;
    }
  }
  return Last;
}

const CHAR16 *Extension(const CHAR16 *Path) {
  const CHAR16 *Dot = NULL;
  for (const CHAR16 *P = Path; *P != 0; P++) {
    if (*P == L'.') {
      Dot = P;
    }
  }
  return Dot;
}

// The whole file into a new pool buffer. EFI_SUCCESS or the failing step's status.
EFI_STATUS ReadWholeFile(const VOLUME_BROWSE_NODE *Entry, VOID **Buffer, UINTN *Size) {
  if (Entry->File == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_FILE_PROTOCOL *File = NULL;
  EFI_STATUS Status = Entry->File->Open(Entry->File, &File, Entry->Path, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "AddOns: %s not opened: %r\n", Entry->Path, Status));
    return Status;
  }
  UINTN InfoSize = 1112;
  EFI_FILE_INFO *Info = (EFI_FILE_INFO *)AllocateZeroPool(InfoSize);
  UINT8 *Data = NULL;
  if (Info == NULL) {
    Status = EFI_OUT_OF_RESOURCES;
  } else {
    Status = File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, Info);
  }
  if (!EFI_ERROR(Status) && (Info->FileSize == 0 || Info->FileSize > GUI_ADD_ON_FILE_MAX)) {
    Status = EFI_BAD_BUFFER_SIZE;
  }
  if (!EFI_ERROR(Status)) {
    Data = (UINT8 *)AllocatePool((UINTN)Info->FileSize);
    Status = Data == NULL ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  if (!EFI_ERROR(Status)) {
    UINTN Read = (UINTN)Info->FileSize;
    Status = File->Read(File, &Read, Data);
    if (!EFI_ERROR(Status) && Read != Info->FileSize) {
      Status = EFI_DEVICE_ERROR;
    }
    *Size = Read;
  }
  if (Info != NULL) {
    FreePool(Info);
  }
  File->Close(File);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "AddOns: %s not read: %r\n", Entry->Path, Status));
    if (Data != NULL) {
      FreePool(Data);
    }
    return Status;
  }
  *Buffer = Data;
  return EFI_SUCCESS;
}

// The volume's device path followed by a file-path node for Path; NULL without memory or a
// well-formed volume path.
EFI_DEVICE_PATH_PROTOCOL *FileDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Volume, const CHAR16 *Path) {
  const UINT8 *Node = (const UINT8 *)Volume;
  UINTN Prefix = 0;
  for (;;) {
    UINT16 Length = (UINT16)(Node[Prefix + 2] | (Node[Prefix + 3] << 8));
    if (Length < 4 || Prefix + Length > 4096) {
      return NULL;
    }
    if (Node[Prefix] == END_DEVICE_PATH_TYPE) {
      break;
    }
    Prefix += Length;
  }
  UINTN PathBytes = StrSize(Path);
  if (PathBytes + 4 > 0xFFFF) {
    return NULL;
  }
  UINT8 *Out = (UINT8 *)AllocateZeroPool(Prefix + 4 + PathBytes + END_DEVICE_PATH_LENGTH);
  if (Out == NULL) {
    DEBUG((DEBUG_ERROR, "AddOns: no memory for the device path of %s\n", Path));
    return NULL;
  }
  CopyMem(Out, Volume, Prefix);
  UINT8 *File = Out + Prefix;
  UINT16 FileLength = (UINT16)(4 + PathBytes);
  File[0] = MEDIA_DEVICE_PATH;
  File[1] = MEDIA_FILEPATH_DP;
  File[2] = (UINT8)FileLength;
  File[3] = (UINT8)(FileLength >> 8);
  CopyMem(File + 4, Path, PathBytes);
  UINT8 *End = File + FileLength;
  End[0] = END_DEVICE_PATH_TYPE;
  End[1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  End[2] = (UINT8)END_DEVICE_PATH_LENGTH;
  End[3] = 0;
  return (EFI_DEVICE_PATH_PROTOCOL *)Out;
}

// Only a face the TrueType loader reads takes a font slot.
BOOLEAN FontReadable(const VOID *Font, UINTN Size) {
  GUI_TTF_FACE Face = {};
  if (EFI_ERROR(TtfLoad(Font, Size, &Face))) {
    DEBUG((DEBUG_ERROR, "AddOns: font of %lx bytes not readable, skipped\n", (UINT64)Size));
    return FALSE;
  }
  TtfFree(&Face);
  return TRUE;
}

VOID StartAddOnImage(const ADD_ON_WALK &Walk, const VOLUME_BROWSE_NODE *Entry) {
  VOID *Buffer = NULL;
  UINTN Size = 0;
  if (EFI_ERROR(ReadWholeFile(Entry, &Buffer, &Size))) {
    return;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path =
      Walk.Volume->DevicePath != NULL ? FileDevicePath(Walk.Volume->DevicePath, Entry->Path) : NULL;
  if (Path == NULL) {
    DEBUG((DEBUG_ERROR, "AddOns: %s has no device path, not started\n", Entry->Path));
  } else {
    EFI_HANDLE Image = NULL;
    EFI_STATUS Status = gBS->LoadImage(FALSE, gImageHandle, Path, Buffer, Size, &Image);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "AddOns: %s not loaded: %r\n", Entry->Path, Status));
    } else {
      gBS->StartImage(Image, NULL, NULL);
    }
    FreePool(Path);
  }
  FreePool(Buffer);
}

VOID LoadAddOnFolder(const ADD_ON_WALK &Walk, VOLUME_BROWSE_NODE *Folder) {
  NODE_LISTING Listing(Walk.Browse, Folder);
  for (VOLUME_BROWSE_NODE *Entry = Listing.First; Entry != NULL; Entry = Entry->Next) {
    if (Entry->IsDirectory || Entry->Path == NULL) {
      continue;
    }
    const CHAR16 *Ext = Extension(Entry->Path);
    if (Ext == NULL) {
      continue;
    }
    if (StriCmp(Ext, u".efi") == 0) {
      StartAddOnImage(Walk, Entry);
    } else if (StriCmp(Ext, u".ttf") == 0) {
      VOID *Font = NULL;
      UINTN Size = 0;
      if (!EFI_ERROR(ReadWholeFile(Entry, &Font, &Size))) {
        if (FontReadable(Font, Size)) {
          InstallAddOnFont(StrStr(Entry->Path, u"CJK") != NULL, Font, Size);
        } else {
          FreePool(Font);
        }
      }
    }
  }
}

// Enters every folder of Folder named Names[Level]; the last level's folders are loaded.
VOID Descend(const ADD_ON_WALK &Walk, VOLUME_BROWSE_NODE *Folder, UINTN Level) {
  NODE_LISTING Listing(Walk.Browse, Folder);
  for (VOLUME_BROWSE_NODE *Entry = Listing.First; Entry != NULL; Entry = Entry->Next) {
    if (!Entry->IsDirectory || Entry->Path == NULL ||
        StriCmp(LastComponent(Entry->Path), Walk.Names[Level]) != 0) {
      continue;
    }
    if (Level + 1 == Walk.Levels) {
      LoadAddOnFolder(Walk, Entry);
    } else {
      Descend(Walk, Entry, Level + 1);
    }
  }
}

}  // namespace

VOID InstallAddOnFont(BOOLEAN Cjk, VOID *Buffer, UINTN Size) {
  GUI_ADD_ON_FONT *Slot = Cjk ? &gAddOnCjkFont : &gAddOnFont;
  if (Slot->Buffer != NULL) {
    FreePool(Slot->Buffer);
  }
  Slot->Buffer = Buffer;
  Slot->Size = Size;
}

EFI_STATUS EFIAPI LoadAddOns(const CHAR16 *FolderPath) {
  if (FolderPath == NULL) {
    DEBUG((DEBUG_ERROR, "AddOns: no folder path\n"));
    return EFI_INVALID_PARAMETER;
  }
  ADD_ON_WALK Walk = {};
  const CHAR16 *Name = FolderPath;
  while (*Name != 0) {
    UINTN Chars = StrnLenS(Name, GUI_ADD_ON_NAME_MAX + 1);
    if (Chars > GUI_ADD_ON_NAME_MAX || Walk.Levels == GUI_ADD_ON_LEVELS_MAX) {
      DEBUG((DEBUG_ERROR, "AddOns: folder path has a name or level too many\n"));
      return EFI_INVALID_PARAMETER;
    }
    Walk.Names[Walk.Levels++] = Name;
    Name += Chars + 1;
  }
  if (Walk.Levels == 0) {
    DEBUG((DEBUG_ERROR, "AddOns: empty folder path\n"));
    return EFI_INVALID_PARAMETER;
  }
  DRIVE_VOLUME_LIST List;
  EFI_STATUS Status = List.Load();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "AddOns: volume list not loaded: %r\n", Status));

    return Status;
  }
  Walk.Browse = List.Browse;
  for (VOLUME_BROWSE_NODE *Volume = List.First; Volume != NULL; Volume = Volume->Next) {
    if (Volume->File == NULL || Volume->MediaType != VOLUME_MEDIA_REMOVABLE_DISK) {
      continue;
    }
    Walk.Volume = Volume;
    Descend(Walk, Volume, 0);
  }
  return EFI_NOT_FOUND;
}

}  // namespace setup_gui
