/*
 * Connects the favorites, page builder, screenshot and help window code to the session through
 * function pointers. RegisterPageFeatures stores the builder and favorites hooks and fills entries
 * of gGuiSeams, and the small wrappers above it adapt each feature to the message signature a seam
 * expects. FreePageFeatures releases the favorites and the built pages but leaves the pointers
 * set.
 */
#include "front_end/page_features.h"

#include "front_end/advanced_frame.h"
#include "front_end/favorites.h"
#include "front_end/help_windows.h"
#include "front_end/host_bridge.h"
#include "front_end/mode_switch.h"
#include "front_end/page_builder.h"
#include "front_end/page_view.h"
#include "front_end/screenshot.h"
#include "front_end/session.h"
#include "toolkit/gui_seams.h"
#include "toolkit/message.h"
#include "toolkit/own_strings.h"
#include "toolkit/window.h"

namespace setup_gui {

namespace {

EFI_STATUS MarkFavorites(VOID *Page) { return HookMarkFavorites(Page); }
UINT64 Screenshot(GUI_MESSAGE *) { return SaveScreenshot(); }
// The message carries the buffer as an integer in Param1, so the buffer must stay valid until this
// call returns.
UINT64 SaveBuffer(GUI_MESSAGE *Message) { return SaveBufferToUsbFile((VOID *)(UINTN)Message->Param1, (UINTN)Message->Param2); }
UINT64 Credits(GUI_MESSAGE *) { return OpenCreditsDialog(); }
UINT64 GoToFavorites(GUI_MESSAGE *) {
  EFI_STATUS Status = ShowFavoritesPage(GetFramePageView(), 0);
  // The frame's page list shows the new page (the same page twice: no history step).
  GUI_WINDOW *List = gAdvancedFrame != NULL ? FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID) : NULL;
  if (!EFI_ERROR(Status) && List != NULL && gHostPageList != NULL) {
    PostMessage(List, GUI_MSG_PAGE_CHANGED, (UINT64)gHostPageList->CurrentPage, (UINT64)gHostPageList->CurrentPage);
  }
  return Status;
}

}  // namespace

VOID RegisterPageFeatures() {
  gBuildCustomPages = BuildCustomPages;
  gMarkFavorites = MarkFavorites;
  gGuiSeams.ListThemes = ListThemeEntries;
  gGuiSeams.SaveScreenshot = Screenshot;
  gGuiSeams.SaveBuffer = SaveBuffer;
  gGuiSeams.OpenCredits = Credits;
  gGuiSeams.GoToFavorites = GoToFavorites;
}

const CHAR16 *OwnTextOr(UINT32 Id, const CHAR16 *Fallback) {
  // Masking keeps the low 15 bits, so 0xF8005 looks up string 5. An empty translation counts as
  // missing.
  const CHAR16 *Text = LookupLocalString((UINT16)(Id & 0x7FFF), GetCurrentLanguageIndex());
  return Text != NULL && Text[0] != 0 ? Text : Fallback;
}

VOID FreePageFeatures() {
  FreeFavorites();
  FreeCustomPages();
}

}  // namespace setup_gui
