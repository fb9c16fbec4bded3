// What the default window procedure and the hot keys hand over to the front end's feature
// code (fonts, skins, singletons, dialogs, feature pages, screenshots, settings). Each entry
// takes the message record and returns the answer; the code that serves it fills its entry
// when the program starts. An empty entry answers EFI_UNSUPPORTED.
#pragma once

#include "setup_gui/gui_message.h"

namespace setup_gui {

enum GUI_SEAM : UINTN {
  GuiSeamSelectFont,            // GUI_MSG_SET_FONT into the window's Font
  GuiSeamSkinMessage,           // skin setters, images, text colour, frame
  GuiSeamTryEnterSingleton,     // Param1 = singleton id; TRUE or FALSE
  GuiSeamLeaveSingleton,
  GuiSeamOpenFanPage,
  GuiSeamOpenLedPage,
  GuiSeamApplyLedSetting,       // the LED command with Param1 1
  GuiSeamOpenFlashPage,
  GuiSeamSaveScreenshot,
  GuiSeamClearConsole,
  GuiSeamSaveLoadProfiles,      // Param1 TRUE save, FALSE load
  GuiSeamHostAction,
  GuiSeamResetResolution,
  GuiSeamGetUserText,
  GuiSeamSetUserText,
  GuiSeamOpenSpdSetup,
  GuiSeamShowKeyPrompt,
  GuiSeamOpenCredits,
  GuiSeamOptionPopupOpen,
  GuiSeamRequestHostLoadValues,  // Param1 0 (F5) or 1 (F7)
  GuiSeamShowResolutionList,
  GuiSeamChooseResolution,
  GuiSeamGoToFavorites,
  GuiSeamShowNotice,            // Param1 = the UCS-2 text
  GuiSeamSaveBuffer,            // Param1 = buffer, Param2 = size: a new capture file
  GuiSeamCount
};

using GUI_SEAM_HANDLER = UINT64 (*)(GUI_MESSAGE *Message);

extern GUI_SEAM_HANDLER gFrontEndSeams[GuiSeamCount];

// The entry's answer; EFI_UNSUPPORTED when it is empty.
UINT64 CallSeam(GUI_SEAM Seam, GUI_MESSAGE *Message);
// The same with a record of its own: Window, Param1 and Param2.
UINT64 CallSeamWith(GUI_SEAM Seam, GUI_WINDOW *Window, UINT64 Param1, UINT64 Param2);
// GUI API slot 12: Size bytes of Buffer into a new capture file on a USB stick, through the
// front end; EFI_UNSUPPORTED when it has not filled the seam.
EFI_STATUS EFIAPI SaveBufferToUsbSeam(VOID *Buffer, UINTN Size);

}  // namespace setup_gui
