#include "toolkit/gui_seams.h"

#include "features/flash_page.h"
#include "front_end/dialog_calls.h"
#include "front_end/root_window.h"
#include "library/base_memory.h"
#include "toolkit/image_record_file.h"

namespace setup_gui {

UINT64 EmptyMessageSeam(GUI_MESSAGE *) { return EFI_UNSUPPORTED; }
VOID EmptySeam() {}
VOID EmptyShowTooltip(GUI_WINDOW *, INT32, INT32) {}
VOID EmptyConsoleBoxChanged(GUI_CONSOLE_BOX, const CHAR16 *) {}
BOOLEAN EmptyCreatePageModeButtons(GUI_WINDOW *) { return FALSE; }
EFI_STATUS EmptyImageDecoder(UINT8, UINT32, const UINT8 *, GUI_IMAGE *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EmptyShowValueChooser(SETUP_STATEMENT *) { return EFI_UNSUPPORTED; }
INT32 EmptyChooseValueEntry(const GUI_VALUE_ENTRY *, UINT32, INT32) { return -1; }
VOID EmptyPaintRootSkins(GUI_PAINT_CONTEXT *, const GUI_ROOT_DATA *, UINT16) {}
UINT64 EmptyRootMessageBox(UINT32, UINT32, UINT32) { return EFI_UNSUPPORTED; }
UINT64 EmptyRootTextBox(const CHAR16 *, UINT32, UINT32) { return EFI_UNSUPPORTED; }
INT32 EmptyRootChoiceList(UINT32, const CHAR16 *const *, UINT32, UINT32) { return -1; }
EFI_STATUS EmptyMarkFavorites(VOID *) { return EFI_UNSUPPORTED; }
VOID EmptySetRowColumnText(UINTN, VOID *, const CHAR16 *, UINT32) {}
UINT32 EmptyListThemes(UINT32 **) { return 0; }
INT32 EmptyShowChoiceList(const CHAR16 *, CHAR16 **, UINT32, INT32, const CHAR16 *) { return -1; }
UINT64 EmptyShowMessageBox(const CHAR16 *, const CHAR16 *, UINT32) { return EFI_UNSUPPORTED; }
UINT32 EmptySplitItemLineCount(SETUP_STATEMENT *) { return 0; }
EFI_STATUS EmptyRunTextEntry(GUI_TEXT_REF, CHAR16 *, UINTN, BOOLEAN) { return EFI_UNSUPPORTED; }
UINT64 EmptyRunMessage(GUI_TEXT_REF, GUI_TEXT_REF, UINT32) { return EFI_UNSUPPORTED; }
EFI_STATUS EmptyRunFieldsEntry(GUI_INPUT_FIELD *, INT32, GUI_TEXT_REF) { return EFI_UNSUPPORTED; }
VOID EmptyFlashPump(FLASH_PAGE_STATE *) {}

namespace {

// What the program starts with: the built-in parts that need no registration.
constexpr GUI_SEAMS StartSeams() {
  GUI_SEAMS Seams{};
  Seams.ThemeImageDecoder.Function = DecodeThemeImageBlock;
  Seams.PaintRootSkins.Function = PaintRootSkins;
  Seams.RunTextEntry.Function = RunDialogTextEntry;
  Seams.RunMessage.Function = RunDialogMessage;
  Seams.RunFieldsEntry.Function = RunDialogFieldsEntry;
  Seams.FlashPump.Function = FlashStallPump;
  return Seams;
}

constexpr GUI_SEAMS mSeamsStart = StartSeams();

}  // namespace

constinit GUI_SEAMS gGuiSeams = StartSeams();

VOID RestoreSeamsStartState() { CopyMem(&gGuiSeams, &mSeamsStart, sizeof(gGuiSeams)); }

UINT64 CallSeam(GUI_SEAM Seam, GUI_MESSAGE *Message) { return (gGuiSeams.*Seam)(Message); }

UINT64 CallSeamWith(GUI_SEAM Seam, GUI_WINDOW *Window, UINT64 Param1, UINT64 Param2) {
  GUI_MESSAGE Record = {Window, 0, Param1, Param2, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
  return CallSeam(Seam, &Record);
}

EFI_STATUS EFIAPI SaveBufferToUsbSeam(VOID *Buffer, UINTN Size) {
  return (EFI_STATUS)CallSeamWith(GuiSeamSaveBuffer, NULL, (UINT64)(UINTN)Buffer, Size);
}

}  // namespace setup_gui
