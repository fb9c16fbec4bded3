// The setup program's seams in one typed record, gGuiSeams: every call one part of the
// program hands to another part that fills it when it starts (the default window
// procedure's and the hot keys' message seams, tooltips, console notices, mode buttons, the
// theme image decoder, the front end's dialogs and painters, the feature pages' hooks).
// A field nobody filled holds an explicit empty function: it answers EFI_UNSUPPORTED (or
// the "nothing chosen" answer named with it) or does nothing. An empty field compares equal
// to NULL and assigning NULL empties it again, so code that asks whether a seam is filled
// reads and behaves as it did with plain pointers. The names the code uses (gRootMessageBox,
// gShowTooltip, ...) are references to the fields.
#pragma once

#include <type_traits>

#include "setup_gui/gui_message.h"
#include "setup_gui/gui_types.h"
#include "toolkit/hii_package_walk.h"

struct GUI_INPUT_FIELD;
struct GUI_PAINT_CONTEXT;

namespace setup_gui {

enum GUI_CONSOLE_BOX : UINTN;
struct FLASH_PAGE_STATE;
struct GUI_ROOT_DATA;
struct GUI_VALUE_ENTRY;
struct SETUP_STATEMENT;

template <typename FUNCTION, FUNCTION EMPTY>
struct GUI_SEAM_SLOT_OF;

// One seam: a function of the given type, EMPTY until something fills it.
template <typename RESULT, typename... PARAMS, RESULT (*EMPTY)(PARAMS...)>
struct GUI_SEAM_SLOT_OF<RESULT (*)(PARAMS...), EMPTY> {
  using FUNCTION = RESULT (*)(PARAMS...);
  FUNCTION Function = EMPTY;

  constexpr GUI_SEAM_SLOT_OF &operator=(FUNCTION Fill) {
    Function = Fill != nullptr ? Fill : EMPTY;
    return *this;
  }
  RESULT operator()(PARAMS... Args) const { return Function(Args...); }
  // NULL stands for the empty function.
  constexpr bool operator==(FUNCTION Other) const { return Function == (Other != nullptr ? Other : EMPTY); }
};

template <auto EMPTY>
using GUI_SEAM_SLOT = GUI_SEAM_SLOT_OF<decltype(EMPTY), EMPTY>;

// The empty functions.
UINT64 EmptyMessageSeam(GUI_MESSAGE *Message);  // EFI_UNSUPPORTED
VOID EmptySeam();
VOID EmptyShowTooltip(GUI_WINDOW *Window, INT32 ScreenX, INT32 ScreenY);
VOID EmptyConsoleBoxChanged(GUI_CONSOLE_BOX Kind, const CHAR16 *Text);
BOOLEAN EmptyCreatePageModeButtons(GUI_WINDOW *Page);  // FALSE: no buttons made
EFI_STATUS EmptyImageDecoder(UINT8 BlockType, UINT32 Size, const UINT8 *Data, GUI_IMAGE *Out, VOID *Context);
EFI_STATUS EmptyShowValueChooser(SETUP_STATEMENT *Statement);
INT32 EmptyChooseValueEntry(const GUI_VALUE_ENTRY *Entries, UINT32 Count, INT32 Selected);  // -1
VOID EmptyPaintRootSkins(GUI_PAINT_CONTEXT *Context, const GUI_ROOT_DATA *Data, UINT16 BackgroundSkin);
UINT64 EmptyRootMessageBox(UINT32 TextId, UINT32 TitleId, UINT32 Flags);
UINT64 EmptyRootTextBox(const CHAR16 *Text, UINT32 TitleId, UINT32 Flags);
INT32 EmptyRootChoiceList(UINT32 TitleId, const CHAR16 *const *Items, UINT32 Count, UINT32 Selected);  // -1
EFI_STATUS EmptyMarkFavorites(VOID *Context);
VOID EmptySetRowColumnText(UINTN Index, VOID *Row, const CHAR16 *Text, UINT32 Flags);
UINT32 EmptyListThemes(UINT32 **Entries);  // no themes
INT32 EmptyShowChoiceList(const CHAR16 *Title, CHAR16 **Texts, UINT32 Count, INT32 Preselected,
                          const CHAR16 *Help);  // -1
UINT64 EmptyShowMessageBox(const CHAR16 *Text, const CHAR16 *Title, UINT32 Flags);
UINT32 EmptySplitItemLineCount(SETUP_STATEMENT *Statement);  // 0
EFI_STATUS EmptyRunTextEntry(GUI_TEXT_REF Title, CHAR16 *Buffer, UINTN BufferChars, BOOLEAN Password);
UINT64 EmptyRunMessage(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags);
EFI_STATUS EmptyRunFieldsEntry(GUI_INPUT_FIELD *Fields, INT32 Count, GUI_TEXT_REF Title);
VOID EmptyFlashPump(FLASH_PAGE_STATE *State);

// A message seam: takes the message record and returns the answer.
using GUI_MESSAGE_SEAM = GUI_SEAM_SLOT<&EmptyMessageSeam>;

struct GUI_SEAMS {
  // Message seams of the default window procedure and the hot keys.
  GUI_MESSAGE_SEAM SelectFont;             // GUI_MSG_SET_FONT into the window's Font
  GUI_MESSAGE_SEAM SkinMessage;            // skin setters, images, text colour, frame
  GUI_MESSAGE_SEAM TryEnterSingleton;      // Param1 = singleton id; TRUE or FALSE
  GUI_MESSAGE_SEAM LeaveSingleton;
  GUI_MESSAGE_SEAM OpenFanPage;
  GUI_MESSAGE_SEAM OpenLedPage;
  GUI_MESSAGE_SEAM ApplyLedSetting;        // the LED command with Param1 1
  GUI_MESSAGE_SEAM OpenFlashPage;
  GUI_MESSAGE_SEAM SaveScreenshot;
  GUI_MESSAGE_SEAM ClearConsole;
  GUI_MESSAGE_SEAM SaveLoadProfiles;       // Param1 TRUE save, FALSE load
  GUI_MESSAGE_SEAM HostAction;
  GUI_MESSAGE_SEAM ResetResolution;
  GUI_MESSAGE_SEAM GetUserText;
  GUI_MESSAGE_SEAM SetUserText;
  GUI_MESSAGE_SEAM OpenSpdSetup;
  GUI_MESSAGE_SEAM ShowKeyPrompt;
  GUI_MESSAGE_SEAM OpenCredits;
  GUI_MESSAGE_SEAM OptionPopupOpen;
  GUI_MESSAGE_SEAM RequestHostLoadValues;  // Param1 0 (F5) or 1 (F7)
  GUI_MESSAGE_SEAM ShowResolutionList;
  GUI_MESSAGE_SEAM ChooseResolution;
  GUI_MESSAGE_SEAM GoToFavorites;
  GUI_MESSAGE_SEAM ShowNotice;             // Param1 = the UCS-2 text
  GUI_MESSAGE_SEAM SaveBuffer;             // Param1 = buffer, Param2 = size: a new capture file
  // Toolkit.
  GUI_SEAM_SLOT<&EmptySeam> CloseTooltip;
  GUI_SEAM_SLOT<&EmptyShowTooltip> ShowTooltip;
  GUI_SEAM_SLOT<&EmptyConsoleBoxChanged> ConsoleBoxChanged;
  GUI_SEAM_SLOT<&EmptySeam> ConsoleCleared;
  GUI_SEAM_SLOT<&EmptyCreatePageModeButtons> CreatePageModeButtons;
  GUI_SEAM_SLOT<&EmptyImageDecoder> ThemeImageDecoder;
  // Front end.
  GUI_SEAM_SLOT<&EmptyShowValueChooser> ShowValueChooser;
  GUI_SEAM_SLOT<&EmptyChooseValueEntry> ChooseValueEntry;
  GUI_SEAM_SLOT<&EmptyPaintRootSkins> PaintRootSkins;
  GUI_SEAM_SLOT<&EmptyRootMessageBox> RootMessageBox;
  GUI_SEAM_SLOT<&EmptyRootTextBox> RootTextBox;
  GUI_SEAM_SLOT<&EmptyRootChoiceList> RootChoiceList;
  GUI_SEAM_SLOT<&EmptySeam> BuildCustomPages;
  GUI_SEAM_SLOT<&EmptyMarkFavorites> MarkFavorites;
  GUI_SEAM_SLOT<&EmptySetRowColumnText> SetRowColumnText;
  GUI_SEAM_SLOT<&EmptyListThemes> ListThemes;
  GUI_SEAM_SLOT<&EmptyShowChoiceList> ShowChoiceList;
  GUI_SEAM_SLOT<&EmptyShowMessageBox> ShowMessageBox;
  GUI_SEAM_SLOT<&EmptySplitItemLineCount> SplitItemLineCount;
  GUI_SEAM_SLOT<&EmptyRunTextEntry> RunTextEntry;
  GUI_SEAM_SLOT<&EmptyRunMessage> RunMessage;
  GUI_SEAM_SLOT<&EmptyRunFieldsEntry> RunFieldsEntry;
  // Feature pages.
  GUI_SEAM_SLOT<&EmptyFlashPump> FlashPump;
  GUI_SEAM_SLOT<&EmptySeam> FanProfileLoaded;
};
static_assert(std::is_trivially_copyable_v<GUI_SEAMS>);

extern GUI_SEAMS gGuiSeams;

// Puts every seam back to what it holds when the program starts (the built-in image
// decoder, root painter, text entry, message and flash pump; every other seam empty).
VOID RestoreSeamsStartState();

// The message seams by name, for CallSeam.
using GUI_SEAM = GUI_MESSAGE_SEAM GUI_SEAMS::*;
inline constexpr GUI_SEAM GuiSeamSelectFont = &GUI_SEAMS::SelectFont;
inline constexpr GUI_SEAM GuiSeamSkinMessage = &GUI_SEAMS::SkinMessage;
inline constexpr GUI_SEAM GuiSeamTryEnterSingleton = &GUI_SEAMS::TryEnterSingleton;
inline constexpr GUI_SEAM GuiSeamLeaveSingleton = &GUI_SEAMS::LeaveSingleton;
inline constexpr GUI_SEAM GuiSeamOpenFanPage = &GUI_SEAMS::OpenFanPage;
inline constexpr GUI_SEAM GuiSeamOpenLedPage = &GUI_SEAMS::OpenLedPage;
inline constexpr GUI_SEAM GuiSeamApplyLedSetting = &GUI_SEAMS::ApplyLedSetting;
inline constexpr GUI_SEAM GuiSeamOpenFlashPage = &GUI_SEAMS::OpenFlashPage;
inline constexpr GUI_SEAM GuiSeamSaveScreenshot = &GUI_SEAMS::SaveScreenshot;
inline constexpr GUI_SEAM GuiSeamClearConsole = &GUI_SEAMS::ClearConsole;
inline constexpr GUI_SEAM GuiSeamSaveLoadProfiles = &GUI_SEAMS::SaveLoadProfiles;
inline constexpr GUI_SEAM GuiSeamHostAction = &GUI_SEAMS::HostAction;
inline constexpr GUI_SEAM GuiSeamResetResolution = &GUI_SEAMS::ResetResolution;
inline constexpr GUI_SEAM GuiSeamGetUserText = &GUI_SEAMS::GetUserText;
inline constexpr GUI_SEAM GuiSeamSetUserText = &GUI_SEAMS::SetUserText;
inline constexpr GUI_SEAM GuiSeamOpenSpdSetup = &GUI_SEAMS::OpenSpdSetup;
inline constexpr GUI_SEAM GuiSeamShowKeyPrompt = &GUI_SEAMS::ShowKeyPrompt;
inline constexpr GUI_SEAM GuiSeamOpenCredits = &GUI_SEAMS::OpenCredits;
inline constexpr GUI_SEAM GuiSeamOptionPopupOpen = &GUI_SEAMS::OptionPopupOpen;
inline constexpr GUI_SEAM GuiSeamRequestHostLoadValues = &GUI_SEAMS::RequestHostLoadValues;
inline constexpr GUI_SEAM GuiSeamShowResolutionList = &GUI_SEAMS::ShowResolutionList;
inline constexpr GUI_SEAM GuiSeamChooseResolution = &GUI_SEAMS::ChooseResolution;
inline constexpr GUI_SEAM GuiSeamGoToFavorites = &GUI_SEAMS::GoToFavorites;
inline constexpr GUI_SEAM GuiSeamShowNotice = &GUI_SEAMS::ShowNotice;
inline constexpr GUI_SEAM GuiSeamSaveBuffer = &GUI_SEAMS::SaveBuffer;

// The seam's answer; EFI_UNSUPPORTED while it is empty.
UINT64 CallSeam(GUI_SEAM Seam, GUI_MESSAGE *Message);
// The same with a record of its own: Window, Param1 and Param2.
UINT64 CallSeamWith(GUI_SEAM Seam, GUI_WINDOW *Window, UINT64 Param1, UINT64 Param2);
// GUI API slot 12: Size bytes of Buffer into a new capture file on a USB stick, through the
// front end; EFI_UNSUPPORTED when it has not filled the seam.
EFI_STATUS EFIAPI SaveBufferToUsbSeam(VOID *Buffer, UINTN Size);

}  // namespace setup_gui
