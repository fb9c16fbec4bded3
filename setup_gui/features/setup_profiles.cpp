// Setup profile slots and files.
// Outside input: USB profile files: PNG signature, a one-row 8-bit grey image of at most PROFILE_BLOB_MAX.
#include "features/setup_profiles.h"

#include "features/feature_dialogs.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "setup_gui/gui_message.h"
#include "toolkit/drive_files.h"
#include "toolkit/group_box.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/png_codec.h"
#include "toolkit/window.h"

namespace setup_gui {

namespace {

constexpr GUI_TEXT_REF TEXT_SAVE_TITLE = 0xF8035;
constexpr GUI_TEXT_REF TEXT_LOAD_TITLE = 0xF805A;
constexpr GUI_TEXT_REF TEXT_SELECT_FILE = 0xF8034;
constexpr GUI_TEXT_REF TEXT_EXIT = 0xF804D;
constexpr GUI_TEXT_REF TEXT_OVERWRITE = 0xF8036;
constexpr GUI_TEXT_REF TEXT_SAVED = 0xF8037;
constexpr GUI_TEXT_REF TEXT_LOADED = 0xF8038;
constexpr GUI_TEXT_REF TEXT_ENTER_NAME = 0xF8039;
constexpr GUI_TEXT_REF TEXT_EXPORT = 0xF809E;
constexpr GUI_TEXT_REF TEXT_SAVE_FAILED = 0xF8028;
constexpr GUI_TEXT_REF TEXT_LOAD_FAILED = 0xF802A;
constexpr UINT32 HOST_STRING_BIT = 0x8000;
constexpr UINTN PATH_CHARS = 512;
constexpr UINT8 mPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its numbers high byte first: 00 00 80 00 gives 32768. The caller must have four
// readable bytes at At.
UINT32 BigEndian32(const UINT8 *At) { return (UINT32)At[0] << 24 | (UINT32)At[1] << 16 | (UINT32)At[2] << 8 | At[3]; }

VOID AfterLoad(GUI_TEXT_REF Title) {
  // Values and texts are refreshed by messages posted before the box opens; a window that does not
  // exist is left out.
  if (gAdvancedFrame != NULL) PostMessage(gAdvancedFrame, SETUP_REQUEST_REFRESH_VALUES, 0, 0);
  if (gRootWindow != NULL) PostMessage(gRootWindow, GUI_MSG_REFRESH_TEXTS, 0, 0);
  FeatureMessage(TEXT_LOADED, Title, FEATURE_MB_INFO_OK);
}

// The file entry. TRUE when the flow ends; FALSE when the dialog was left (back to the list).
BOOLEAN RunFile(SETUP_PROFILE_STORE *Store, BOOLEAN Save, GUI_TEXT_REF Title, CHAR16 *Path) {
  // A second round through the list must start with an empty path, not the one typed before.
  Path[0] = 0;
  if (EFI_ERROR(FeatureOpenFile(Path, PATH_CHARS, Title, FEATURE_FILE_SAVE))) {
    return FALSE;
  }
  if (Save) {
    if (gHostServices != NULL && gHostServices->HostSendCommand != NULL) {
      gHostServices->HostSendCommand(SETUP_COMMAND_SET_EXPORT_TEXT, (UINTN)TEXT_EXPORT);
    }
    UINTN Size = 0;
    // The first call, with no buffer, asks for the size; the second fills the buffer and may
    // change Size, which is why DataSize is taken after it.
    Store->ProfileExportSettings(NULL, &Size);
    if (Size == 0) return TRUE;
    UINT8 *Blob = (UINT8 *)AllocatePool(Size);
    if (Blob == NULL) return TRUE;
    Store->ProfileExportSettings(Blob, &Size);
    VOID *Data = Blob;
    UINT64 DataSize = Size;
    VOID *Png = NULL;
    UINT64 PngSize = 0;
    // The PNG is a wrapper that may fail: after an encoder error, or with a size beyond 32 bits,
    // Data still points at the raw blob and that is written.
    if (Size <= 0xFFFFFFFF && !EFI_ERROR(EncodeBytesAsPng(Blob, (UINT32)Size, &Png, &PngSize))) {
      Data = Png;
      DataSize = PngSize;
    }
    UINTN Existing = 0;
    // An error from the size query is taken as no such file, and the overwrite question is then
    // skipped.
    BOOLEAN Write = EFI_ERROR(ReadFileByPath(Path, NULL, &Existing)) ||
                    FeatureMessage(TEXT_OVERWRITE, Title, FEATURE_MB_ASK_OK_CANCEL) == FEATURE_ANSWER_OK;
    if (Write) {
      EFI_STATUS Status = WriteFileByPath(Path, Data, (UINTN)DataSize);
      if (!EFI_ERROR(Status)) {
        FeatureMessage(TEXT_SAVED, Title, FEATURE_MB_INFO_OK);
      } else {
        // The user is told the file was not written rather than left guessing.
        DEBUG((DEBUG_ERROR, "Profiles: writing the file failed: %r\n", Status));
        FeatureFailure(TEXT_SAVE_FAILED, Title, Status);
      }
    }
    // Data is an alias of one of these two buffers and is not freed itself.
    if (Png != NULL) FreePool(Png);
    FreePool(Blob);
    return TRUE;
  }
  VOID *File = NULL;
  UINTN FileSize = 0;
  EFI_STATUS Status = ReadFileByPath(Path, &File, &FileSize);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Profiles: reading the file failed: %r\n", Status));
    FeatureFailure(TEXT_LOAD_FAILED, Title, Status);
    return TRUE;
  }
  VOID *Blob = NULL;
  UINTN BlobSize = 0;
  // A failed decode does not end the load: the file's bytes go to the store unchanged, which
  // covers profiles saved as a raw blob.
  BOOLEAN Decoded = !EFI_ERROR(DecodeProfileFile((const UINT8 *)File, FileSize, &Blob, &BlobSize));
  UINTN Reason = Store->ProfileImportSettings(Decoded ? Blob : File, Decoded ? BlobSize : FileSize);
  if (Reason == 0) {
    AfterLoad(Title);
  } else {
    FeatureMessage((GUI_TEXT_REF)(Reason | HOST_STRING_BIT), Title, FEATURE_MB_ERROR_OK);
  }
  if (Blob != NULL) FreePool(Blob);
  FreePool(File);
  return TRUE;
}

VOID RunSlot(SETUP_PROFILE_STORE *Store, BOOLEAN Save, GUI_TEXT_REF Title, PROFILE_CHOICE_ROW *Row, UINTN NameLength) {
  if (Save) {
    // The name is edited in place, starting from the one the store gave. NameLength + 1 leaves
    // room for the terminator and stays within the array, since SaveLoadProfiles holds NameLength
    // to PROFILE_TEXT_CHARS. A cancelled entry saves nothing.
    if (EFI_ERROR(FeatureInputText(Row->Name, NameLength + 1, TEXT_ENTER_NAME))) return;
    if (Store->ProfileSaveSlot(Row->Slot, Row->Name)) {
      FeatureMessage(TEXT_SAVED, Title, FEATURE_MB_INFO_OK);
    } else {
      DEBUG((DEBUG_ERROR, "Profiles: the store refused slot %d\n", Row->Slot));
      FeatureFailure(TEXT_SAVE_FAILED, Title, EFI_ABORTED);
    }
    return;
  }
  if (Store->ProfileLoadSlot(Row->Slot)) {
    AfterLoad(Title);
  } else {
    DEBUG((DEBUG_ERROR, "Profiles: the store could not load slot %d\n", Row->Slot));
    FeatureFailure(TEXT_LOAD_FAILED, Title, EFI_ABORTED);
  }
}

}  // namespace

EFI_STATUS DecodeProfileFile(const UINT8 *File, UINTN Size, VOID **Blob, UINTN *BlobSize) {
  *Blob = NULL;
  *BlobSize = 0;
  // Signature, then the IHDR chunk: length, type, width, height, depth, colour type.
  if (File == NULL || Size < 8 + 8 + 13 || CompareMem(File, mPngSignature, 8) != 0 ||
      CompareMem(File + 12, "IHDR", 4) != 0) {
    return EFI_UNSUPPORTED;
  }
  // The signature takes 8 bytes and the chunk's length and type 8 more, so width is at 16, height
  // at 20, depth at 24 and colour type at 25; the 29-byte minimum above covers them.
  const UINT32 Width = BigEndian32(File + 16), Height = BigEndian32(File + 20);
  const UINT8 Depth = File[24], Colour = File[25];
  // One row of 8-bit grey is one byte per pixel, so Width is also the blob's length, and a width
  // of 32769 is refused before the decoder runs.
  if (Height != 1 || Depth != 8 || Colour != 0 || Width == 0 || Width > PROFILE_BLOB_MAX) {
    return EFI_UNSUPPORTED;
  }
  VOID *Data = NULL;
  UINT64 Length = 0;
  EFI_STATUS Status = DecodeBytesFromPng(&Data, &Length, (VOID *)File, Size);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Profiles: the profile image does not decode: %r\n", Status));
    return Status;
  }
  // The buffer is freed here because the caller gets no pointer on failure: *Blob is still NULL.
  if (Length != Width) {
    DEBUG((DEBUG_ERROR, "Profiles: the profile image gave %ld bytes for a width of %d\n", Length, Width));
    FreePool(Data);
    return EFI_COMPROMISED_DATA;
  }
  *Blob = Data;
  *BlobSize = (UINTN)Length;
  return EFI_SUCCESS;
}

VOID SaveLoadProfiles(BOOLEAN Save) {
  const UINT32 Singleton = Save ? PROFILE_SAVE_SINGLETON : PROFILE_LOAD_SINGLETON;
  const GUI_TEXT_REF Title = Save ? TEXT_SAVE_TITLE : TEXT_LOAD_TITLE;
  VOID *Table = NULL;
  if (gHostServices == NULL || gHostServices->HostGetTable == NULL ||
      EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_PROFILE_STORE, &Table)) || Table == NULL) {
    return;
  }
  SETUP_PROFILE_STORE *Store = (SETUP_PROFILE_STORE *)Table;
  // Entered after the table is found, so the return above has nothing to leave. From here on the
  // flow must reach LeaveSingleton, which is why the loop ends with break and not return.
  if (!TryEnterSingleton(Singleton)) return;
  UINTN First = 0, Last = 0, NameLength = 0;
  Store->ProfileGetSlotRange(!Save, &First, &Last, &NameLength);
  // The range and name length come from the store: an inverted range lists no slot, and
  // names are held to the rows' 32 characters.
  UINTN Slots = Last >= First ? Last - First + 1 : 0;
  if (Slots > PROFILE_SLOT_MAX) Slots = PROFILE_SLOT_MAX;
  if (NameLength > PROFILE_TEXT_CHARS) NameLength = PROFILE_TEXT_CHARS;
  PROFILE_CHOICE_ROW *Rows = (PROFILE_CHOICE_ROW *)AllocateZeroPool((Slots + 2) * sizeof(PROFILE_CHOICE_ROW));
  CHAR16 *Path = (CHAR16 *)AllocateZeroPool(PATH_CHARS * sizeof(CHAR16));
  GUI_TEXT_REF *Items = (GUI_TEXT_REF *)AllocateZeroPool((Slots + 2) * sizeof(GUI_TEXT_REF));
  if (Rows != NULL && Path != NULL && Items != NULL) {
    UINTN Listed = 0;
    for (UINTN i = 0; i < Slots; i++) {
      // Listed moves on when a slot has a text, so an empty slot's row is reused and has to be
      // zeroed again. With slots 1, 2 and 3 and no text for 2, rows 0 and 1 hold slots 1 and 3 and
      // Listed is 2.
      PROFILE_CHOICE_ROW &Row = Rows[Listed];
      ZeroMem(&Row, sizeof(Row));
      Row.Slot = (UINT32)(First + i);
      Store->ProfileGetSlotName(!Save, First + i, Row.Text, PROFILE_TEXT_CHARS, Row.Name);
      Row.Text[PROFILE_TEXT_CHARS] = Row.Name[PROFILE_TEXT_CHARS] = 0;
      if (Row.Text[0] != 0) {
        // Items points into Rows, so Rows must stay allocated until the last FeatureChoice has
        // returned.
        Items[Listed] = (GUI_TEXT_REF)(UINTN)Row.Text;
        Listed++;
      }
    }
    Rows[Listed].Slot = PROFILE_FILE_ENTRY;
    Rows[Listed + 1].Slot = PROFILE_EXIT_ENTRY;
    Items[Listed] = TEXT_SELECT_FILE;
    Items[Listed + 1] = TEXT_EXIT;
    INT32 Selected = (INT32)Listed + 1;
    for (;;) {
      INT32 Choice = FeatureChoice(Title, Items, (UINT32)Listed + 2, Selected);
      // With two slots listed, 0 and 1 are slots, 2 is the file entry, 3 is the exit and a
      // negative value is a cancel.
      if (Choice < 0 || (UINTN)Choice > Listed) break;  // cancelled or "Exit"
      if ((UINTN)Choice == Listed) {
        if (RunFile(Store, Save, Title, Path)) break;
        Selected = (INT32)Listed;  // the dialog was left: back to the list at the file entry
        continue;
      }
      RunSlot(Store, Save, Title, &Rows[Choice], NameLength);
      break;
    }
  }
  if (Rows != NULL) FreePool(Rows);
  if (Path != NULL) FreePool(Path);
  if (Items != NULL) FreePool(Items);
  LeaveSingleton(Singleton);
}

}  // namespace setup_gui
