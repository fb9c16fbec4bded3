// The root window: background and header, the debounced settings save, idle and text
// notifications for all windows, the easy/advanced switch, leaving and re-entering the GUI
// around outside programs, and the top-level commands that end a run with an exit code.
#pragma once

#include <cstddef>

#include "setup_gui/gui_window.h"
#include "toolkit/gui_seams.h"
#include "uefi/protocols/graphics_output.h"

struct GUI_PAINT_CONTEXT;

namespace setup_gui {

// The root's class data (the class registers 52 bytes).
struct GUI_ROOT_DATA {
  UINT32 TimerSlot;
  GUI_RECT HeaderRect;
  UINT32 HeaderX, HeaderY;
  UINT32 HeaderWidth, HeaderHeight;  // 0: the image's own size
  UINT16 HeaderSkin;
  UINT16 EasyBackgroundSkin;
  UINT16 AdvancedBackgroundSkin;
  UINT16 PageBackgroundSkin;
  UINT8 Reserved44[8];
};
static_assert(sizeof(GUI_ROOT_DATA) == 52);
static_assert(offsetof(GUI_ROOT_DATA, HeaderRect) == 4);
static_assert(offsetof(GUI_ROOT_DATA, HeaderSkin) == 36);

inline constexpr UINT64 GUI_CMD_HELP = 8100;
inline constexpr UINT32 GUI_ROOT_SAVE_DELAY_MS = 3000;
inline constexpr UINT32 GUI_EXIT_CONFIRM_SINGLETON = 0xF8009;
inline constexpr UINT64 SETUP_REQUEST_SETTINGS_EVENT = 0x20A0D;
inline constexpr UINT64 SETUP_REQUEST_INITIAL_SCREEN = 0x20A0B;
inline constexpr UINT64 SETUP_REQUEST_FIRST = 0x20A00;
inline constexpr UINT64 SETUP_REQUEST_LAST = 0x20AFF;
// Own strings of the exit confirmation.
inline constexpr UINT32 GUI_TEXT_ARE_YOU_SURE = 0x33;
inline constexpr UINT32 GUI_TEXT_SAVE_AND_EXIT = 0x09;
inline constexpr UINT32 GUI_TEXT_DISCARD_AND_EXIT = 0x0A;

// The settings CRC seen last and the notice waiting for the next idle.
extern UINT32 &gSettingsCrc;
extern UINT64 &gPendingNotice;

UINT64 EFIAPI RootWindowProc(GUI_MESSAGE *Message);

using GUI_ROOT_CALL = UINT64(EFIAPI *)(UINT64 A, UINT64 B, UINT64 C, UINT64 D);
// Runs Function(A, B, C, D) as the root's GUI_MSG_CALL and returns its result; the root
// calls through GUI_MSG_CALL only for records sent this way (EFI_ACCESS_DENIED otherwise).
// EFI_NOT_READY without a root or function.
UINT64 CallInRoot(GUI_ROOT_CALL Function, UINT64 A, UINT64 B, UINT64 C, UINT64 D);
// The root's class data; NULL without a root.
GUI_ROOT_DATA *RootData();
// Asks whether to save (or discard) and exit; sets the exit code and ends the run when
// confirmed.
VOID ConfirmExit(BOOLEAN Save);

// The engine's value that, non-zero, leaves the root without its header image.
inline constexpr UINTN SETUP_VALUE_NO_HEADER_IMAGE = 132;

// Draws the root's background skin stretched over the screen and its header skin at the
// header position (the header image's own size unless the root was given one).
VOID PaintRootSkins(GUI_PAINT_CONTEXT *Context, const GUI_ROOT_DATA *Data, UINT16 BackgroundSkin);
// The painter of the background and header: PaintRootSkins unless a test puts its own;
// NULL: the root fills its background with one colour and draws no header.
extern decltype(GUI_SEAMS::PaintRootSkins) &gPaintRootSkins;
// The modal question box the root asks with (own string ids); 2 when confirmed. NULL: the
// front end's own yes/no box.
extern decltype(GUI_SEAMS::RootMessageBox) &gRootMessageBox;

inline constexpr UINT64 SETUP_REQUEST_LOAD_VALUES = 0x20A0A;
inline constexpr UINTN GUI_RESOLUTION_TEXT_CHARS = 512;
inline constexpr UINT32 GUI_TEXT_RESOLUTIONS = 0x48;
inline constexpr UINT32 GUI_TEXT_RESOLUTION_TOGGLE = 0x4F;

// F5 (0) and F7 (1): the engine loads its default or saved values; the texts refresh.
// EFI_SUCCESS; EFI_ALREADY_STARTED while a load runs.
EFI_STATUS RequestHostLoadValues(UINT64 Which);
// One line per graphics mode with mode information, "<%dx%d>\n" for the current size and
// "%dx%d\n" for the others, in at most OutChars characters (terminator included; lines that
// do not fit are left out). Returns the length.
UINTN FormatResolutionList(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop, CHAR16 *Out, UINTN OutChars);
// Shows the list (Alt+F6) in a message box. EFI_SUCCESS; EFI_UNSUPPORTED unbound.
EFI_STATUS ShowResolutionList();
// Ctrl+F6: the chosen recorded resolution becomes the settings' resolution and is applied.
// EFI_SUCCESS; EFI_ABORTED when nothing else was chosen (or no list can be shown).
EFI_STATUS ChooseResolution();
// A text shown in a message box with an own-string title; NULL: the front end's own box.
extern decltype(GUI_SEAMS::RootTextBox) &gRootTextBox;
// A choice list with an own-string title: the chosen index, or -1. NULL: no choice.
extern decltype(GUI_SEAMS::RootChoiceList) &gRootChoiceList;

// The front end's own modal question box: 2 when Enter or Y confirmed it, 1 when Esc or N
// declined; 0 when it could not be shown.
UINT64 RunConfirmBox(UINT32 TextId, UINT32 TitleId);

// Creates the class table and registers the classes the front end needs to run.
// EFI_SUCCESS or the registry's status.
EFI_STATUS RegisterSetupClasses();

}  // namespace setup_gui
