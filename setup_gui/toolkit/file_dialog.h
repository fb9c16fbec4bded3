// The file dialog (GUI_CLASS_FILE_DIALOG), the embedded file browser (GUI_CLASS_FILE_BROWSER)
// and its recursive search (gFileSearchClassId) over the volumes of VOLUME_BROWSE_PROTOCOL,
// naming files by drive letter and path.
#pragma once

#include "setup_gui/gui_dialogs.h"
#include "setup_gui/gui_window.h"
#include "setup_gui/volume_browse_protocol.h"

namespace setup_gui {


inline constexpr UINT64 GUI_MSG_BROWSER_QUERY = 2321;
inline constexpr UINT64 GUI_MSG_BROWSER_GET_PATH = 2322;
inline constexpr UINT64 GUI_MSG_BROWSER_TAKE_NAME = 2323;
inline constexpr UINT64 GUI_MSG_BROWSER_SET_PATH = 2326;
inline constexpr UINT64 GUI_MSG_SEARCH_START = 1301;
inline constexpr UINT64 GUI_MSG_SEARCH_WALK_STEP = 66536;
inline constexpr UINT64 GUI_MSG_SEARCH_START_STEP = 66537;

inline constexpr UINT32 GUI_FILE_DIALOG_ID = 0xA800;
inline constexpr UINT32 GUI_FILE_FOLDER_LIST_ID = 0xA802;
inline constexpr UINT32 GUI_FILE_LIST_ID = 0xA803;
inline constexpr UINT32 GUI_FILE_DRIVE_COMBO_ID = 0xA804;
inline constexpr UINT32 GUI_FILE_NAME_ID = 0xA805;
inline constexpr UINT32 GUI_FILE_OK_ID = 0xA806;
inline constexpr UINT32 GUI_FILE_CANCEL_ID = 0xA807;
inline constexpr UINT32 GUI_FILE_RESULTS_ID = 0xA808;

inline constexpr UINT32 GUI_FILE_PATH_CHARS = 512;     // folder path, name field, a browser's PathOut
inline constexpr UINT32 GUI_FILE_RESULT_CHARS = 1024;  // a search result's full path
inline constexpr UINT32 GUI_FILE_INFO_BYTES = 1112;
inline constexpr UINT32 GUI_FILE_SEARCH_MAX_DEPTH = 16;     // folders deeper are not searched
inline constexpr UINT32 GUI_FILE_SEARCH_MAX_RESULTS = 4096;

struct GUI_FILE_VOLUMES;  // the browser's volume list and drive captions
struct GUI_FILE_WALK;     // the search's walk stack

struct GUI_FILE_BROWSER_DATA {
  CHAR16 *FolderPath;  // GUI_FILE_PATH_CHARS, path inside the volume ("\" at the root)
  CHAR16 *Name;        // GUI_FILE_PATH_CHARS, the name field's buffer
  CHAR16 *PathOut;
  UINT32 PathOutChars;
  UINT8 Mode;          // 0 files and folders, 1 folders only
  UINT8 Reserved[3];
  UINT64 VolumeCount;  // volumes with a file system
  VOLUME_BROWSE_PROTOCOL *Browse;
  GUI_FILE_VOLUMES *Volumes;
  VOLUME_BROWSE_NODE *Listing;  // the current folder's entries
  INT32 CurrentVolume;          // index into the drive entries, -1 none
  UINT32 Reserved2;
  EFI_FILE_INFO *Info;  // GUI_FILE_INFO_BYTES
  GUI_FILE_FILTER Filter;
  UINT8 Embedded;
  UINT8 Reserved3[7];
};
static_assert(sizeof(GUI_FILE_BROWSER_DATA) == 96);

struct GUI_FILE_SEARCH_DATA {
  GUI_RECT ResultArea;
  UINT32 NextPumpMs;
  INT32 VolumeIndex;
  GUI_FILE_WALK *Walk;
  UINT32 Results;
  UINT32 Reserved;
};
static_assert(sizeof(GUI_FILE_SEARCH_DATA) == 40);

extern UINT16 &gFileSearchClassId;

// EFI_SUCCESS with PathOut = "X:\dir\name"; EFI_ABORTED when cancelled; EFI_NOT_FOUND
// without volumes (after telling the user); EFI_INVALID_PARAMETER for a NULL PathOut or
// PathOutChars 0.
EFI_STATUS EFIAPI OpenFileDialog(CHAR16 *PathOut, UINT32 PathOutChars, GUI_TEXT_REF Title, UINT8 Mode,
                                 GUI_FILE_FILTER Filter);
// An embedded browser writing into PathOut (GUI_FILE_PATH_CHARS characters); NULL when it
// cannot be made.
GUI_WINDOW *CreateFileBrowser(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, CHAR16 *PathOut, UINT8 Mode,
                              GUI_FILE_FILTER Filter);
// A browser of the search class with its result view prepared; GUI_MSG_SEARCH_START starts
// a search. NULL when it cannot be made.
GUI_WINDOW *CreateFileSearch(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, CHAR16 *PathOut);

UINT64 EFIAPI FileBrowserProc(GUI_MESSAGE *Message);
UINT64 EFIAPI FileSearchProc(GUI_MESSAGE *Message);
// Registers classes 28 and 29 and the search class. The first failing status.
EFI_STATUS RegisterFileDialogClasses();

// Shared by the browser and the search.
GUI_FILE_BROWSER_DATA *FileBrowserDataOf(GUI_WINDOW *Window);
// Lists a folder entry (or a volume) of the browser; EFI_SUCCESS or ListDirectory's status.
EFI_STATUS BrowseFolder(GUI_WINDOW *Browser, VOLUME_BROWSE_NODE *Node);
// The drive letter of drive entry Index, 0 when none.
CHAR16 BrowserDriveLetter(GUI_WINDOW *Browser, INT32 Index);
// The volume node of drive entry Index; NULL when none.
VOLUME_BROWSE_NODE *BrowserDriveVolume(GUI_WINDOW *Browser, INT32 Index);
// TRUE for the "." and ".." entries of a listing.
BOOLEAN IsDotEntry(const VOLUME_BROWSE_NODE *Node);

}  // namespace setup_gui
