// The seam record: an empty seam answers with its explicit empty function, compares equal to
// NULL and becomes empty again when NULL is put in; the built-in parts start filled.
#include <gtest/gtest.h>

#include "features/flash_page.h"
#include "front_end/dialog_calls.h"
#include "front_end/engine_popups.h"
#include "front_end/root_window.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/gui_seams.h"
#include "toolkit/image_record_file.h"
#include "toolkit/pointer.h"
#include "toolkit/theme.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

UINT64 AnswerSeven(GUI_MESSAGE *Message) { return Message->Param1 + 7; }

TEST(GuiSeamsTest, EveryMessageSeamStartsEmptyAndAnswersUnsupported) {
  const GUI_SEAM Seams[] = {
      GuiSeamSelectFont,        GuiSeamSkinMessage,     GuiSeamTryEnterSingleton, GuiSeamLeaveSingleton,
      GuiSeamOpenFanPage,       GuiSeamOpenLedPage,     GuiSeamApplyLedSetting,   GuiSeamOpenFlashPage,
      GuiSeamSaveScreenshot,    GuiSeamClearConsole,    GuiSeamSaveLoadProfiles,  GuiSeamHostAction,
      GuiSeamResetResolution,   GuiSeamGetUserText,     GuiSeamSetUserText,       GuiSeamOpenSpdSetup,
      GuiSeamShowKeyPrompt,     GuiSeamOpenCredits,     GuiSeamOptionPopupOpen,   GuiSeamRequestHostLoadValues,
      GuiSeamShowResolutionList, GuiSeamChooseResolution, GuiSeamGoToFavorites,   GuiSeamShowNotice,
      GuiSeamSaveBuffer};
  for (GUI_SEAM Seam : Seams) {
    EXPECT_EQ(gGuiSeams.*Seam, nullptr);
    EXPECT_EQ(CallSeamWith(Seam, nullptr, 1, 2), EFI_UNSUPPORTED);
  }
  EXPECT_EQ(SaveBufferToUsbSeam(nullptr, 0), EFI_UNSUPPORTED);
}

TEST(GuiSeamsTest, FillingAndEmptyingASeam) {
  gGuiSeams.OpenCredits = AnswerSeven;
  EXPECT_NE(gGuiSeams.OpenCredits, nullptr);
  EXPECT_EQ(gGuiSeams.OpenCredits, AnswerSeven);
  EXPECT_EQ(CallSeamWith(GuiSeamOpenCredits, nullptr, 1, 0), 8u);
  gGuiSeams.OpenCredits = nullptr;
  EXPECT_EQ(gGuiSeams.OpenCredits, nullptr);
  EXPECT_EQ(CallSeamWith(GuiSeamOpenCredits, nullptr, 1, 0), EFI_UNSUPPORTED);
  // The old names are the fields themselves.
  gShowTooltip = [](GUI_WINDOW *, INT32, INT32) {};
  EXPECT_NE(gGuiSeams.ShowTooltip, nullptr);
  gShowTooltip = NULL;
  EXPECT_EQ(gGuiSeams.ShowTooltip, nullptr);
  gShowTooltip(nullptr, 0, 0);  // empty: does nothing
  EXPECT_EQ(gRootMessageBox(1, 2, 3), EFI_UNSUPPORTED);
}

TEST(GuiSeamsTest, TheBuiltInPartsStartFilledAndTheRestEmpty) {
  EXPECT_EQ(gThemeImageDecoder, DecodeThemeImageBlock);
  EXPECT_EQ(gPaintRootSkins, PaintRootSkins);
  EXPECT_EQ(gRunTextEntry, RunDialogTextEntry);
  EXPECT_EQ(gRunMessage, RunDialogMessage);
  EXPECT_EQ(gRunFieldsEntry, RunDialogFieldsEntry);
  EXPECT_EQ(gFlashPump, FlashStallPump);
  EXPECT_EQ(gRootMessageBox, nullptr);
  EXPECT_EQ(gCloseTooltip, nullptr);
  EXPECT_EQ(gCreatePageModeButtons, nullptr);
  EXPECT_FALSE(gCreatePageModeButtons(nullptr));
  EXPECT_EQ(gChooseValueEntry(nullptr, 0, 0), -1);
  // Emptied, a built-in seam is empty like the others.
  gThemeImageDecoder = nullptr;
  EXPECT_EQ(gThemeImageDecoder, nullptr);
  EXPECT_EQ(gThemeImageDecoder(0x19, 0, nullptr, nullptr, nullptr), EFI_UNSUPPORTED);
  RestoreSeamsStartState();
  EXPECT_EQ(gThemeImageDecoder, DecodeThemeImageBlock);
}

}  // namespace
}  // namespace setup_gui_test
