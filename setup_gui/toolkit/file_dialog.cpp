// The file browser and the modal file dialog: drives in a combo, folders and files in two
// lists, a name field, and the chosen file as "X:\dir\name". Listings come from the
// engine's VOLUME_BROWSE_PROTOCOL and are outside input: every copy is bounded.
#include "toolkit/file_dialog.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_dialogs.h"
#include "toolkit/combo_box.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/drive_files.h"
#include "toolkit/edit.h"
#include "toolkit/focus.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

constexpr UINT32 DRIVE_CAPTION_CHARS = 96;

// One row of the drive combo. Volume points into the volume list and is valid until that list is
// released.
struct GUI_FILE_DRIVE {
  CHAR16 Caption[DRIVE_CAPTION_CHARS];
  VOLUME_BROWSE_NODE *Volume;
  CHAR16 Letter;
};

// The volume list and the lettered drives picked from it, at most one for each letter A to Z. It
// lives in zeroed pool memory without a constructor call, so it depends on a zeroed list being an
// empty one.
struct GUI_FILE_VOLUMES {
  DRIVE_VOLUME_LIST List;
  GUI_FILE_DRIVE Drives[26];
  INT32 Count;
};

namespace {

constexpr UINT16 BROWSER_TAG = 0x3001;
constexpr UINT16 CONTROL_TAG = 0x3002;
constexpr INT32 FONT_SIZE = 24;

// Scales both edges instead of the width, so boxes that touch in layout units also touch on screen
// whatever the rounding.
GUI_RECT Box(INT32 X, INT32 Y, INT32 W, INT32 H) { return {ScaleX(X), ScaleY(Y), ScaleX(X + W), ScaleY(Y + H)}; }

// Where the children are laid out from: the client origin of the dialog, the window origin
// of an embedded browser.
VOID LayoutOrigin(GUI_WINDOW *W, const GUI_FILE_BROWSER_DATA *Data, INT32 *X, INT32 *Y) {
  *X = *Y = 0;
  if (!Data->Embedded) {
    GUI_RECT Client;
    GetDialogClientRect(W, &Client);
    *X = Client.Left;
    *Y = Client.Top;
  }
}

VOID StyleControl(GUI_WINDOW *Control) {
  // Accepts NULL so that the result of a create call can be passed straight in.
  if (Control == nullptr) return;
  Control->StyleTag = CONTROL_TAG;
  Control->Font.Size = ScaleY(FONT_SIZE);
}

GUI_WINDOW *MakeList(GUI_WINDOW *Parent, UINT32 Id, const GUI_RECT &R) {
  GUI_WINDOW *List = CreateListBox(Id, Parent, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, nullptr, 0);
  if (List == nullptr) return nullptr;
  StyleControl(List);
  List->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
  const GUI_COLOUR Row = ThemeColour(65);
  SendMessage4(List, GUI_MSG_LIST_SET_COLOURS, 0, 0, Row, Row);
  return List;
}

// "X:" and the volume's caption by its media type.
VOID DriveCaption(GUI_FILE_DRIVE *Drive) {
  const VOLUME_BROWSE_NODE *V = Drive->Volume;
  CHAR16 *Out = Drive->Caption;
  const UINTN Size = sizeof(Drive->Caption);
  UnicodeSPrint(Out, Size, u"%c:", Drive->Letter);
  const CHAR16 *Label = nullptr;
  const CHAR16 *const Labels[2] = {V->Label, V->Label2};
  // Takes the first label with a character above the space within its first 64; a label of blanks
  // counts as missing. The generated name stands in when the volume has no device path either.
  for (const CHAR16 *Candidate : Labels) {
    for (UINTN i = 0; Candidate != nullptr && Candidate[i] != 0 && i < 64; i++) {
      if (Candidate[i] > u' ') {
        Label = Candidate;
        break;
      }
    }
    if (Label != nullptr) break;
  }
  if (Label == nullptr && V->DevicePath == nullptr) Label = V->GeneratedName;
  // Length of the "X:" part. If it is unchanged after the switch, nothing described the volume and
  // the caption becomes "C:Unknown Device", for example.
  const UINTN Start = StrnLenS(Out, DRIVE_CAPTION_CHARS);
  switch (V->MediaType) {
    case VOLUME_MEDIA_FLOPPY:
      StrnCatS(Out, DRIVE_CAPTION_CHARS, u"[Floppy]", 8);
      break;
    case VOLUME_MEDIA_HARD_DISK:
    case VOLUME_MEDIA_REMOVABLE_DISK: {
      // The longest caption is made here: 2 characters for the letter, up to 32 of the label and
      // up to 39 for the partition, 73 in all, which fits DRIVE_CAPTION_CHARS.
      if (Label != nullptr) StrnCatS(Out, DRIVE_CAPTION_CHARS, Label, 32);
      HARDDRIVE_DEVICE_PATH Partition;
      if (VolumePartition(V, &Partition)) {
        UINT32 Signature;
        // Signature is a byte array in the device path node, so its first four bytes are copied
        // instead of read through a cast pointer.
        CopyMem(&Signature, Partition.Signature, sizeof(Signature));
        CHAR16 Part[40];
        // At most 31 characters: 7 of opening text, 11 for the number with a sign, 4 for " of ", 8
        // hex digits and the bracket. Part has room for 39.
        UnicodeSPrint(Part, sizeof(Part), u" (Part.%d of %08X)", Partition.PartitionNumber, Signature);
        StrnCatS(Out, DRIVE_CAPTION_CHARS, Part, 39);
      }
      break;
    }
    case VOLUME_MEDIA_OPTICAL:
    case VOLUME_MEDIA_OPTICAL_2:
      StrnCatS(Out, DRIVE_CAPTION_CHARS, u"[ATAPI] ", 8);
      if (Label != nullptr) StrnCatS(Out, DRIVE_CAPTION_CHARS, Label, 32);
      break;
    case VOLUME_MEDIA_NETWORK:
      StrnCatS(Out, DRIVE_CAPTION_CHARS, u"[Network] ", 10);
      if (Label != nullptr) StrnCatS(Out, DRIVE_CAPTION_CHARS, Label, 32);
      break;
    default:
      break;
  }
  if (StrnLenS(Out, DRIVE_CAPTION_CHARS) == Start) StrnCatS(Out, DRIVE_CAPTION_CHARS, u"Unknown Device", 14);
}

VOID ChooseDrive(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, INT32 Index);

// Lists the volumes into the drive combo; the number with a file system.
INT32 FillDrives(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data) {
  GUI_FILE_VOLUMES *Volumes = (GUI_FILE_VOLUMES *)AllocateZeroPool(sizeof(GUI_FILE_VOLUMES));
  if (Volumes == nullptr) {
    DEBUG((DEBUG_ERROR, "FileBrowser: no memory for the volume list\n"));
    return 0;
  }
  // Stored before loading, so FreeBrowser releases the record even when Load fails.
  Data->Volumes = Volumes;
  EFI_STATUS Status = Volumes->List.Load();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FileBrowser: no volumes: %r\n", Status));
    return 0;
  }
  Data->Browse = Volumes->List.Browse;
  GUI_WINDOW *Combo = FindChild(W, GUI_FILE_DRIVE_COMBO_ID);
  for (VOLUME_BROWSE_NODE *V = Volumes->List.First; V != nullptr && Volumes->Count < 26; V = V->Next) {
    const CHAR8 Letter = GetDriveLetter(&Volumes->List, V);
    // Volumes without a file system or a letter are passed over. Kept ones enter Drives and the
    // combo in the same order, so a combo row is also the index that BrowserDriveLetter and
    // BrowserDriveVolume take.
    if (V->File == nullptr || Letter == 0) continue;
    GUI_FILE_DRIVE *Drive = &Volumes->Drives[Volumes->Count++];
    Drive->Volume = V;
    Drive->Letter = (CHAR16)Letter;
    DriveCaption(Drive);
    if (Combo != nullptr) SendMessage4(Combo, GUI_MSG_LIST_ADD, (UINT64)(UINTN)Drive->Caption, 0, 0, 0);
  }
  Data->VolumeCount = (UINT64)Volumes->Count;
  if (Volumes->Count > 0) {
    // Listed now: the combo's own notice comes later and finds the drive chosen.
    ChooseDrive(W, Data, 0);
    if (Combo != nullptr) SendMessage(Combo, GUI_MSG_LIST_SELECT, 0, 0);
  }
  return Volumes->Count;
}

// Nodes go back through the protocol that made them. The list boxes keep pointers to these nodes
// as item data, so a caller that keeps the window must refill the lists.
VOID FreeListing(GUI_FILE_BROWSER_DATA *Data) {
  if (Data->Listing != nullptr && Data->Browse != nullptr) Data->Browse->FreeNodeList(Data->Browse, &Data->Listing);
  Data->Listing = nullptr;
}

VOID BuildBrowser(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data) {
  Data->FolderPath = (CHAR16 *)AllocateZeroPool(GUI_FILE_PATH_CHARS * sizeof(CHAR16));
  Data->Name = (CHAR16 *)AllocateZeroPool(GUI_FILE_PATH_CHARS * sizeof(CHAR16));
  Data->Info = (EFI_FILE_INFO *)AllocateZeroPool(GUI_FILE_INFO_BYTES);
  // No drive chosen yet. Zero would make ChooseDrive take the first drive for the current one and
  // list nothing.
  Data->CurrentVolume = -1;
  if (Data->FolderPath == nullptr || Data->Name == nullptr || Data->Info == nullptr) {
    DEBUG((DEBUG_ERROR, "FileBrowser: no memory for its buffers\n"));
    // Leaves the window without controls and VolumeCount at 0, which OpenFileDialog treats as no
    // drive found.
    return;
  }
  INT32 X0, Y0;
  LayoutOrigin(W, Data, &X0, &Y0);
  // Scales a layout box first and then moves it by the origin, which is already in pixels.
  auto At = [&](INT32 X, INT32 Y, INT32 Width, INT32 Height) {
    GUI_RECT R = Box(X, Y, Width, Height);
    return GUI_RECT{R.Left + X0, R.Top + Y0, R.Right + X0, R.Bottom + Y0};
  };
  // The two lists are 540 units wide with 8 units around and between them: 8 to 548 and 556 to
  // 1096 in a width of 1104.
  MakeList(W, GUI_FILE_FOLDER_LIST_ID, At(8, 64, 540, 560));
  MakeList(W, GUI_FILE_LIST_ID, At(556, 64, 540, 560));
  GUI_RECT R = At(8, 640, 540, 32);
  StyleControl(CreateComboBox(GUI_FILE_DRIVE_COMBO_ID, W, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, nullptr, 0, -1, FALSE));
  R = At(556, 640, 540, 32);
  // The field edits Data->Name in place, so TakeName finds what was typed without asking the
  // control. The buffer must therefore live as long as the field.
  GUI_WINDOW *Name = CreateEdit(GUI_FILE_NAME_ID, W, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, Data->Name,
                                (INT32)GUI_FILE_PATH_CHARS);
  StyleControl(Name);
  if (Name != nullptr) Name->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
  if (Data->Embedded) {
    if (Name != nullptr) Name->TabIndex = 0;
    // An embedded browser ends at the lower edge of the name field, 640 + 32 = 672; it has no Ok
    // and Cancel row.
    INT32 Size[2] = {ScaleX(1104), ScaleY(672)};
    SetWindowPos(W, nullptr, nullptr, Size);
    W->StyleTag = BROWSER_TAG;
  } else {
    R = At((1104 - 392) / 2, 688, 200, 32);
    CreateDialogButton(GUI_FILE_OK_ID, W, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, (GUI_TEXT_REF)(UINTN)u"Ok");
    R = At((1104 - 392) / 2 + 208, 688, 200, 32);
    CreateDialogButton(GUI_FILE_CANCEL_ID, W, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top,
                       (GUI_TEXT_REF)(UINTN)u"Cancel");
    // Width goes in the low 32 bits and height in the high 32; unscaled, 1104 and 736 give
    // 0x000002E000000450. The casts to UINT32 keep a sign from spreading into the other half.
    FitDialog(W, (UINT64)(UINT32)ScaleX(1104) | (UINT64)(UINT32)ScaleY(736) << 32);
  }
  // Comes last because it finds the combo and both lists by their ids and fills them.
  FillDrives(W, Data);
}

BOOLEAN EndsInParent(const CHAR16 *Path) {
  const UINTN N = StrnLenS(Path, GUI_FILE_RESULT_CHARS);
  // The backslash is part of the test, so a folder called "a.." is not taken for the parent entry.
  // The length test comes first and keeps the indexes from going below 0.
  return N >= 3 && Path[N - 1] == u'.' && Path[N - 2] == u'.' && Path[N - 3] == u'\\';
}

// "\A\B\.." becomes "\A"; the volume root is "\" (marked at the root).
VOID GoUp(VOLUME_BROWSE_NODE *Node) {
  CHAR16 *Path = Node->Path;
  // The first cut removes "\..", the second the folder being left. "\A\.." becomes "\A" and then
  // an empty string, which is turned into the root below; "\.." is empty after one cut and the
  // loop stops.
  for (INT32 Cut = 0; Cut < 2; Cut++) {
    CHAR16 *Last = FindLastChar(Path, u'\\');
    if (Last == nullptr) break;
    *Last = 0;
  }
  if (Path[0] == 0) {
    Path[0] = u'\\';
    Path[1] = 0;
    // BrowseFolder tests this mark before it calls GoUp.
    Node->AtRoot = TRUE;
  }
}

BOOLEAN PassesFilter(GUI_FILE_BROWSER_DATA *Data, VOLUME_BROWSE_NODE *Entry) {
  if (Data->Filter == nullptr) return TRUE;
  // With a filter set, a file that cannot be opened or queried is left out of the list instead of
  // shown unchecked.
  if (Entry->File == nullptr || Data->Info == nullptr) return FALSE;
  EFI_FILE_PROTOCOL *File = nullptr;
  if (EFI_ERROR(Entry->File->Open(Entry->File, &File, Entry->Path, EFI_FILE_MODE_READ, 0))) return FALSE;
  // One character less than the buffer is offered and the buffer is zeroed first, so the file name
  // at the end of the record is terminated.
  UINTN Size = GUI_FILE_INFO_BYTES - sizeof(CHAR16);
  ZeroMem(Data->Info, GUI_FILE_INFO_BYTES);
  EFI_STATUS Status = File->GetInfo(File, (EFI_GUID *)&gEfiFileInfoGuid, &Size, Data->Info);
  // Closed before the status is looked at, so the handle is released on failure too.
  File->Close(File);
  return !EFI_ERROR(Status) && Data->Filter(Data->Info);
}

// Joins letter, folder, backslash and name into PathOut: drive C, folder "\EFI" and name "a.efi"
// give "C:\EFI\a.efi". The name is used as it stands in the field, whether or not such a file
// exists.
VOID TakeName(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data) {
  if (Data->PathOut == nullptr || Data->PathOutChars == 0 || Data->FolderPath == nullptr) return;
  const CHAR16 Letter = BrowserDriveLetter(W, Data->CurrentVolume);
  UnicodeSPrint(Data->PathOut, (UINTN)Data->PathOutChars * sizeof(CHAR16), u"%c:", Letter != 0 ? Letter : u'?');
  // The root is left out because the next line adds a backslash anyway; otherwise a file there
  // would read "C:\\a.efi" with two of them.
  if (StrCmp(Data->FolderPath, u"\\") != 0) StrnCatS(Data->PathOut, Data->PathOutChars, Data->FolderPath, GUI_FILE_PATH_CHARS);
  StrnCatS(Data->PathOut, Data->PathOutChars, u"\\", 1);
  StrnCatS(Data->PathOut, Data->PathOutChars, Data->Name, GUI_FILE_PATH_CHARS);
}

VOID SetName(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, const CHAR16 *Name) {
  if (Data->Name == nullptr) return;
  StringCopyN(Data->Name, Name, GUI_FILE_PATH_CHARS);
  GUI_WINDOW *Field = FindChild(W, GUI_FILE_NAME_ID);
  if (Field != nullptr) {
    // The buffer was written behind the edit's back, so its shown copy has to be rebuilt before
    // the caret is measured and put at the end.
    RefreshEditText(Field);
    PlaceEditCaret(Field, (INT32)StrnLenS(Data->Name, GUI_FILE_PATH_CHARS));
  }
}

VOID ChooseDrive(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, INT32 Index) {
  VOLUME_BROWSE_NODE *Volume = BrowserDriveVolume(W, Index);
  // Choosing the current drive again does nothing, so the combo's late notice cannot throw the
  // user back to the root. An index outside the list gives a NULL volume and ends here too.
  if (Volume == nullptr || Index == Data->CurrentVolume) return;
  Data->CurrentVolume = Index;
  BrowseFolder(W, Volume);
}

// The entry of a list whose name matches (case-insensitive); NULL when none.
VOLUME_BROWSE_NODE *FindEntry(GUI_WINDOW *List, const CHAR16 *Name, UINTN NameChars) {
  const INT32 Count = List != nullptr ? ListBoxDataOf(List)->Count : 0;
  for (INT32 i = 0; i < Count; i++) {
    VOLUME_BROWSE_NODE *Node = (VOLUME_BROWSE_NODE *)(UINTN)ListBoxDataOf(List)->ItemData[i];
    // Name is a piece of a longer path and need not end after NameChars, so the lengths are
    // compared first: "EFI" with 3 characters does not match an entry "EFI2".
    if (Node != nullptr && Node->Name != nullptr && StrnLenS(Node->Name, GUI_FILE_PATH_CHARS) == NameChars &&
        StringCompareNNoCase(Node->Name, Name, (INT32)NameChars) == 0) {
      return Node;
    }
  }
  return nullptr;
}

// Walks the path as a user would, selecting the drive and then each folder, so the lists and the
// shown path follow along. On failure the browser stays at the last folder it reached.
EFI_STATUS SetPath(GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data, const CHAR16 *Path) {
  if (Path == nullptr) return EFI_INVALID_PARAMETER;
  CHAR16 Copy[GUI_FILE_RESULT_CHARS];
  StringCopyN(Copy, Path, GUI_FILE_RESULT_CHARS);
  const CHAR16 *Drive = StrStr(Copy, u":\\");
  // Needs ":\" with at least one character before it.
  if (Drive == nullptr || Drive == Copy) return EFI_LOAD_ERROR;
  const CHAR16 Letter = CharToUpper(Copy[0]);
  INT32 Index = -1;
  for (INT32 i = 0; Data->Volumes != nullptr && i < Data->Volumes->Count; i++) {
    if (Data->Volumes->Drives[i].Letter == Letter) Index = i;
  }
  if (Index < 0) return EFI_NOT_FOUND;
  GUI_WINDOW *Combo = FindChild(W, GUI_FILE_DRIVE_COMBO_ID);
  // Forgets the current drive so that ChooseDrive lists it from its volume node even when it is
  // already selected; the folders below are searched from there.
  Data->CurrentVolume = -1;
  ChooseDrive(W, Data, Index);
  if (Combo != nullptr) SendMessage(Combo, GUI_MSG_LIST_SELECT, (UINT64)Index, 0);
  // For "C:\EFI\BOOT\a.efi" this opens EFI, then BOOT, and looks up a.efi among the files. A path
  // ending in a backslash stops after its last folder, and the name field stays as it was.
  for (const CHAR16 *Part = Drive + 2; *Part != 0;) {
    const CHAR16 *End = Part;
    while (*End != 0 && *End != u'\\') End++;
    const UINTN Chars = (UINTN)(End - Part);
    if (*End == u'\\') {
      VOLUME_BROWSE_NODE *Folder = FindEntry(FindChild(W, GUI_FILE_FOLDER_LIST_ID), Part, Chars);
      // BrowseFolder refills the folder list, so the next part is looked up among the subfolders
      // of this one.
      if (Folder == nullptr || EFI_ERROR(BrowseFolder(W, Folder))) return EFI_NOT_FOUND;
      Part = End + 1;
    } else {
      VOLUME_BROWSE_NODE *File = FindEntry(FindChild(W, GUI_FILE_LIST_ID), Part, Chars);
      // The file list is searched, not the volume: a file hidden by the filter, or any file while
      // Mode is not 0, is not found.
      if (File == nullptr) return EFI_NOT_FOUND;
      SetName(W, Data, File->Name);
      break;
    }
  }
  return EFI_SUCCESS;
}

VOID PaintFolderPath(GUI_MESSAGE *Message, GUI_WINDOW *W, GUI_FILE_BROWSER_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  // The search view paints the path in its own place.
  if (!Paint || Data->FolderPath == nullptr || FindChild(W, GUI_FILE_RESULTS_ID) != nullptr) return;
  INT32 X0, Y0;
  LayoutOrigin(W, Data, &X0, &Y0);
  SetPaintFontSize(Paint.Get(), ScaleY(FONT_SIZE));
  DrawText(Paint.Get(), X0 + ScaleX(8), Y0 + ScaleY(16), Data->FolderPath);
}

VOID FreeBrowser(GUI_FILE_BROWSER_DATA *Data) {
  FreeListing(Data);
  if (Data->Volumes != nullptr) {
    // FreePool runs no destructor, so the list is released by hand first. The folder listing has
    // already gone back by then.
    Data->Volumes->List.Release();
    FreePool(Data->Volumes);
  }
  Data->Volumes = nullptr;
  // The pointers are cleared after freeing, so a second call finds nothing to free.
  VOID **Owned[] = {(VOID **)&Data->FolderPath, (VOID **)&Data->Name, (VOID **)&Data->Info};
  for (VOID **Cell : Owned) {
    if (*Cell != nullptr) FreePool(*Cell);
    *Cell = nullptr;
  }
}

GUI_WINDOW *MakeBrowser(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, UINT16 ClassId, GUI_TEXT_REF Title,
                        CHAR16 *PathOut, UINT32 PathOutChars, UINT8 Mode, GUI_FILE_FILTER Filter, BOOLEAN Embedded) {
  if (Parent == nullptr) return nullptr;
  GUI_FILE_BROWSER_DATA Data = {};
  Data.PathOut = PathOut;
  Data.PathOutChars = PathOutChars;
  Data.Mode = Mode;
  Data.Filter = Filter;
  Data.Embedded = Embedded ? 1 : 0;
  // The search class builds on the browser class, so the record made here is that of
  // GUI_CLASS_FILE_BROWSER for search windows as well.
  const UINT16 DataClass = ClassId == GUI_CLASS_FILE_DIALOG ? GUI_CLASS_FILE_DIALOG : GUI_CLASS_FILE_BROWSER;
  GUI_WINDOW *W = CreateControl(Id, Parent, X, Y, ScaleX((INT32)GetThemeMetric(7, 487)),
                                ScaleY((INT32)GetThemeMetric(8, 243)), Title, Embedded ? GUI_WINDOW_FLAG_VISIBLE : 0,
                                ClassId, &Data, sizeof(Data), DataClass);
  if (W == nullptr) DEBUG((DEBUG_ERROR, "FileBrowser: window %x could not be made\n", Id));
  return W;
}

}  // namespace

// A reference, so registration through its address writes the id straight into the toolkit state.
UINT16 &gFileSearchClassId = gToolkitState.FileSearchClassId;

// Two classes register the same record under their own ids. A search window is no dialog and
// therefore gets its browser part here.
GUI_FILE_BROWSER_DATA *FileBrowserDataOf(GUI_WINDOW *Window) {
  return (GUI_FILE_BROWSER_DATA *)GetWindowClassData(
      Window, IsWindowOfClass(Window, GUI_CLASS_FILE_DIALOG) ? GUI_CLASS_FILE_DIALOG : GUI_CLASS_FILE_BROWSER);
}

// True for "." and "..", false for names that merely start with a dot, such as ".cfg".
BOOLEAN IsDotEntry(const VOLUME_BROWSE_NODE *Node) {
  return Node->Name != nullptr && Node->Name[0] == u'.' &&
         (Node->Name[1] == 0 || (Node->Name[1] == u'.' && Node->Name[2] == 0));
}

CHAR16 BrowserDriveLetter(GUI_WINDOW *Browser, INT32 Index) {
  GUI_FILE_BROWSER_DATA *Data = FileBrowserDataOf(Browser);
  if (Data->Volumes == nullptr || Index < 0 || Index >= Data->Volumes->Count) return 0;
  return Data->Volumes->Drives[Index].Letter;
}

VOLUME_BROWSE_NODE *BrowserDriveVolume(GUI_WINDOW *Browser, INT32 Index) {
  GUI_FILE_BROWSER_DATA *Data = FileBrowserDataOf(Browser);
  if (Data->Volumes == nullptr || Index < 0 || Index >= Data->Volumes->Count) return nullptr;
  return Data->Volumes->Drives[Index].Volume;
}

// Shows the folder or volume of Node in both lists. The new listing is fetched before anything is
// given up, so a failure leaves the old contents on screen. After success a Node taken from the
// old listing is freed and must not be used again.
EFI_STATUS BrowseFolder(GUI_WINDOW *W, VOLUME_BROWSE_NODE *Node) {
  GUI_FILE_BROWSER_DATA *Data = FileBrowserDataOf(W);
  if (Node == nullptr || Data->Browse == nullptr || Data->FolderPath == nullptr || Node->Path == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The parent entry carries a path such as "\A\B\..", which is rewritten in the node before it is
  // listed and shown.
  if (Node->IsDirectory && !Node->AtRoot && EndsInParent(Node->Path)) GoUp(Node);
  VOLUME_BROWSE_NODE *Listing = nullptr;
  UINTN Count = 0;
  EFI_STATUS Status = Data->Browse->ListDirectory(Data->Browse, &Node->DevicePath, &Listing, &Count);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FileBrowser: %s cannot be listed: %r\n", Node->Path, Status));
    return Status;
  }
  StringCopyN(Data->FolderPath, Node->Path, GUI_FILE_PATH_CHARS);
  // Node may belong to the old listing: it goes only now.
  FreeListing(Data);
  Data->Listing = Listing;
  GUI_WINDOW *Folders = FindChild(W, GUI_FILE_FOLDER_LIST_ID), *Files = FindChild(W, GUI_FILE_LIST_ID);
  if (Folders != nullptr) SendMessage(Folders, GUI_MSG_LIST_CLEAR, 0, 0);
  if (Files != nullptr) SendMessage(Files, GUI_MSG_LIST_CLEAR, 0, 0);
  for (VOLUME_BROWSE_NODE *Entry = Listing; Entry != nullptr; Entry = Entry->Next) {
    // The entry for the folder itself is dropped, while ".." stays in the folder list as the way
    // up.
    if (Entry->Name == nullptr || (Entry->Name[0] == u'.' && Entry->Name[1] == 0)) continue;
    if (Entry->IsDirectory) {
      // The node goes along as the row's item data; FindEntry and the selection handler read it
      // back from there.
      if (Folders != nullptr) SendMessage4(Folders, GUI_MSG_LIST_ADD, (UINT64)(UINTN)Entry->Name, 0, (UINT64)(UINTN)Entry, 0);
    } else if (Data->Mode == 0 && Files != nullptr && PassesFilter(Data, Entry)) {
      SendMessage4(Files, GUI_MSG_LIST_ADD, (UINT64)(UINTN)Entry->Name, 0, (UINT64)(UINTN)Entry, 0);
    }
  }
  InvalidateRect(W, nullptr, FALSE);
  return EFI_SUCCESS;
}

UINT64 EFIAPI FileBrowserProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = MessageWindow(Message);
  if (W == nullptr || W == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_FILE_BROWSER_DATA *Data = FileBrowserDataOf(W);
  // Messages are handed on from the class this window belongs to, as the dialog and the browser
  // have different parents. A search window counts as a browser.
  const UINT16 Own = IsWindowOfClass(W, GUI_CLASS_FILE_DIALOG) ? GUI_CLASS_FILE_DIALOG : GUI_CLASS_FILE_BROWSER;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CallParentClass(Own, Message);
      // Stands for "cancelled" until Ok sets 0, so every other way of closing makes OpenFileDialog
      // return EFI_ABORTED.
      if (!Data->Embedded) W->Value = 1;
      BuildBrowser(W, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_ACTIVATE: {
      CallParentClass(Own, Message);
      GUI_WINDOW *Name = FindChild(W, GUI_FILE_NAME_ID);
      if (Name != nullptr) SetFocus(Name);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_LIST_SEL_CHANGED: {
      const UINT32 From = (UINT32)Message->Param1;
      const INT32 Index = (INT32)Message->Param2;
      if (From == GUI_FILE_DRIVE_COMBO_ID) {
        // A notice for the drive already shown is dropped inside ChooseDrive.
        ChooseDrive(W, Data, Index);
      } else if (From == GUI_FILE_FOLDER_LIST_ID || From == GUI_FILE_LIST_ID) {
        GUI_WINDOW *List = FindChild(W, From);
        GUI_LIST_BOX_DATA *ListData = List != nullptr ? ListBoxDataOf(List) : nullptr;
        // The index is read against the list as it is now (it may have been refilled).
        if (ListData == nullptr || Index < 0 || Index >= ListData->Count) return AnswerWith(Message, 0);
        VOLUME_BROWSE_NODE *Entry = (VOLUME_BROWSE_NODE *)(UINTN)ListData->ItemData[Index];
        if (Entry == nullptr) return AnswerWith(Message, 0);
        if (From == GUI_FILE_FOLDER_LIST_ID) {
          // Selecting a folder opens it at once. This frees the listing Entry belongs to, so Entry
          // is not touched afterwards.
          BrowseFolder(W, Entry);
        } else {
          SetName(W, Data, Entry->Name);
          GUI_WINDOW *Name = FindChild(W, GUI_FILE_NAME_ID);
          if (Name != nullptr) SetFocus(Name);
        }
      } else {
        break;
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_CHILD_ENTER:
      if (Data->Embedded) {
        // The path is filled in before the parent is notified, so the parent can read it when the
        // message arrives.
        TakeName(W, Data);
        if (W->Parent != nullptr) PostMessage(W->Parent, GUI_MSG_CHILD_ENTER, W->Id, 0);
      } else {
        // Enter in the dialog takes the same route as the Ok button.
        PostMessage(W, GUI_MSG_COMMAND, GUI_FILE_OK_ID, 0);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_CLOSE_REQUEST:
      if (Data->Embedded) {
        if (W->Parent != nullptr) PostMessage(W->Parent, GUI_MSG_CLOSE_REQUEST, W->Id, 0);
        return AnswerWith(Message, 0);
      }
      break;  // the dialog base closes it; the value stays 1
    case GUI_MSG_COMMAND: {
      const UINT32 Id = (UINT32)Message->Param1;
      if (Data->Embedded || (Id != GUI_FILE_OK_ID && Id != GUI_FILE_CANCEL_ID)) break;
      if (Id == GUI_FILE_OK_ID) {
        // The path is put together while the dialog still has its drive, folder and name; closing
        // comes after.
        TakeName(W, Data);
        W->Value = 0;
      }
      CloseDialog(W);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_DESTROY:
      FreeBrowser(Data);
      break;
    case GUI_MSG_PAINT:
      CallParentClass(Own, Message);
      PaintFolderPath(Message, W, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_BROWSER_GET_PATH:
      // Returns the path as last taken; GUI_MSG_BROWSER_TAKE_NAME below builds it anew from the
      // current folder and name first.
      return AnswerWith(Message, (UINT64)(UINTN)Data->PathOut);
    case GUI_MSG_BROWSER_TAKE_NAME:
      TakeName(W, Data);
      return AnswerWith(Message, (UINT64)(UINTN)Data->PathOut);
    case GUI_MSG_BROWSER_SET_PATH:
      // The answer is the EFI_STATUS of the walk, widened to the message result.
      return AnswerWith(Message, SetPath(W, Data, (const CHAR16 *)(UINTN)Message->Param1));
    case GUI_MSG_BROWSER_QUERY:
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

EFI_STATUS EFIAPI OpenFileDialog(CHAR16 *PathOut, UINT32 PathOutChars, GUI_TEXT_REF Title, UINT8 Mode,
                                 GUI_FILE_FILTER Filter) {
  if (PathOut == nullptr || PathOutChars == 0) return EFI_INVALID_PARAMETER;
  GUI_WINDOW *Dialog = MakeBrowser(GUI_FILE_DIALOG_ID, DialogParent(), 0, 0, GUI_CLASS_FILE_DIALOG, Title, PathOut,
                                   PathOutChars, Mode, Filter, FALSE);
  if (Dialog == nullptr) return EFI_ABORTED;
  // The drives were counted while the window was being created, so an empty dialog is closed here
  // before it runs, and a message box takes its place.
  if (FileBrowserDataOf(Dialog)->VolumeCount == 0) {
    CloseDialog(Dialog);
    GUI_TEXT_REF Ok = (GUI_TEXT_REF)(UINTN)u"Ok";
    MessageBoxEx((GUI_TEXT_REF)(UINTN)u"No Drive Found", Title, 3, 1, &Ok, 0);
    return EFI_NOT_FOUND;
  }
  RunModal(Dialog);
  return Dialog->Value == 0 ? EFI_SUCCESS : EFI_ABORTED;
}

// No length is passed, so PathOut must have room for GUI_FILE_PATH_CHARS characters. With NULL the
// length is 0 and TakeName writes nothing.
GUI_WINDOW *CreateFileBrowser(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, CHAR16 *PathOut, UINT8 Mode,
                              GUI_FILE_FILTER Filter) {
  return MakeBrowser(Id, Parent, X, Y, GUI_CLASS_FILE_BROWSER, 0, PathOut, PathOut != nullptr ? GUI_FILE_PATH_CHARS : 0,
                     Mode, Filter, TRUE);
}

GUI_WINDOW *CreateFileSearch(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, CHAR16 *PathOut) {
  // The id stays 0 until RegisterFileDialogClasses has registered the search class.
  if (gFileSearchClassId == 0) return nullptr;
  GUI_WINDOW *W = MakeBrowser(Id, Parent, X, Y, gFileSearchClassId, 0, PathOut, PathOut != nullptr ? GUI_FILE_PATH_CHARS : 0,
                              0, nullptr, TRUE);
  if (W != nullptr) SendMessage(W, GUI_MSG_REQUEST_TAB_ORDER, 0, 0);
  return W;
}

// The search class names the browser class as its parent, so it is registered last and only if
// both others succeeded.
EFI_STATUS RegisterFileDialogClasses() {
  EFI_STATUS Status = RegisterClass(FileBrowserProc, GUI_CLASS_DIALOG, sizeof(GUI_FILE_BROWSER_DATA), GUI_CLASS_FILE_DIALOG);
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(FileBrowserProc, GUI_CLASS_BASE, sizeof(GUI_FILE_BROWSER_DATA), GUI_CLASS_FILE_BROWSER);
  }
  if (!EFI_ERROR(Status)) {
    Status = RegisterDynamicClass(FileSearchProc, GUI_CLASS_FILE_BROWSER, sizeof(GUI_FILE_SEARCH_DATA), &gFileSearchClassId);
    // A search class registered by an earlier call is accepted as success.
    if (Status == EFI_ALREADY_STARTED) Status = EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "FileBrowser: classes not registered: %r\n", Status));
  return Status;
}

}  // namespace setup_gui
