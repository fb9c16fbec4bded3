// The firmware update page.
#include "features/feature_page_common.h"
#include "features/feature_windows.h"


#include "features/fan_curve_editor.h"
#include "features/fan_page.h"
#include "features/fan_profile.h"
#include "features/feature_dialogs.h"
#include "features/flash_page.h"
#include "features/led_page.h"
#include "features/setup_profiles.h"
#include "features/spd_setup.h"
#include "front_end/question_access.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/front_end_seams.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/host_services.h"
#include "toolkit/image_button.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace feature_page {

// ---- Firmware update ----

FLASH_PAGE_STATE *mFlashOpening = NULL;

// Keys of the pager: U and S choose the task on the task page, Enter goes on (the file is
// chosen with the file dialog), Enter on the run page is a click on the bar, Backspace goes
// back a page.
BOOLEAN FlashPageKey(FLASH_PAGE_STATE *State, UINT32 Key) {
  if (!State->Enabled || State->InReadLoop) return FALSE;
  switch (State->Page) {
    case FLASH_PAGE_TASK:
      if (Key == u'u' || Key == u'U' || Key == u's' || Key == u'S') {
        State->Task = (Key == u's' || Key == u'S') && !State->Secure ? FLASH_TASK_SAVE : FLASH_TASK_UPDATE;
        return TRUE;
      }
      if (Key == GUI_KEY_ENTER) {
        FlashEnterPage(State, FLASH_PAGE_FILE);
        return TRUE;
      }
      return FALSE;
    case FLASH_PAGE_FILE:
      if (Key == GUI_KEY_ENTER) {
        GUI_TEXT_REF Title = State->Task == FLASH_TASK_SAVE ? 0xF8095 : 0xF8094;
        if (!EFI_ERROR(FeatureOpenFile(State->Path, FLASH_PATH_CHARS, Title,
                                       State->Task == FLASH_TASK_SAVE ? FEATURE_FILE_SAVE : FEATURE_FILE_OPEN))) {
          FlashEnterPage(State, FLASH_PAGE_RUN);
        }
        return TRUE;
      }
      if (Key == 8) {
        FlashEnterPage(State, FLASH_PAGE_TASK);
        return TRUE;
      }
      return FALSE;
    case FLASH_PAGE_RUN:
      if (Key == GUI_KEY_ENTER) {
        FlashClickBar(State);
        return TRUE;
      }
      if (Key == 8) {
        FlashEnterPage(State, FLASH_PAGE_FILE);
        return TRUE;
      }
      return FALSE;
    default:
      if (Key == GUI_KEY_ENTER && State->Counting) {
        FlashRebootNow(State);  // the reboot card
        return TRUE;
      }
      return FALSE;
  }
}

UINT64 EFIAPI FlashPageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  FLASH_PAGE_STATE *State = StateOf<FLASH_PAGE_STATE>(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Window->UserData = (UINT64)(UINTN)mFlashOpening;
      mFlashOpening = NULL;
      SetTimer(Window, FLASH_POLL_MS);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TIMER:
      if (State != NULL) {
        if (State->Polling) FlashIdle(State);
        if (State->Counting && (State->CountdownMs += FLASH_POLL_MS) >= 1000) {
          State->CountdownMs = 0;
          FlashTick(State);
        }
        InvalidateRect(Window, NULL, FALSE);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_QUERY_DESTROY:
      if (State != NULL && State->InReadLoop) return AnswerWith(Message, 1);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_ACTIVATE:
      SetFocus(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY:
      if (State != NULL && FlashPageKey(State, (UINT32)Message->Param1)) {
        InvalidateRect(Window, NULL, FALSE);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      if (State != NULL) FlashPageClose(State);
      FreeState(Window);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (!Paint) return AnswerWith(Message, 0);
      GUI_PAINT_CONTEXT *Pc = Paint.Get();
      PaintPageFrame(Pc, Window);
      if (State == NULL) return AnswerWith(Message, 0);
      static const CHAR16 *const Pages[] = {(const CHAR16 *)u"Task", (const CHAR16 *)u"File", (const CHAR16 *)u"Run",
                                            (const CHAR16 *)u"Done"};
      Line(Pc, ScaleX(80), ScaleY(160), COLOUR_TEXT, (const CHAR16 *)u"%s - %s", Pages[State->Page & 3],
           State->Task == FLASH_TASK_SAVE ? u"Save BIOS" : u"Update BIOS");
      if (State->Counting) {
        Line(Pc, ScaleX(80), ScaleY(220), COLOUR_CURVE, (const CHAR16 *)u"Reboot in %d second(s)", State->Seconds);
      }
      if (State->Page <= FLASH_PAGE_FILE) {
        // The tool's info lines for the page, at most FLASH_INFO_LINES of them.
        FLASH_INFO Info;
        ZeroMem(&Info, sizeof(Info));
        if (!EFI_ERROR(State->Tool->FlashGetInfo(State->Page, &Info))) {
          SetPaintFontColour(Pc, COLOUR_TEXT);
          for (UINTN i = 0; i < Info.Lines && i < FLASH_INFO_LINES; i++) {
            DrawTextId(Pc, ScaleX(80), ScaleY(280) + (INT32)i * ScaleY(LINE_HEIGHT), Info.TextId[i]);
          }
        }
      }
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

UINT64 OpenFlashPage(GUI_MESSAGE *Message) {
  if (IsCurrent(FLASH_PAGE_ID)) return EFI_ALREADY_STARTED;
  FLASH_PAGE_STATE *State = (FLASH_PAGE_STATE *)AllocateZeroPool(sizeof(FLASH_PAGE_STATE));
  if (State == NULL) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS Status = FlashPageOpen(State, (const CHAR16 *)(UINTN)Message->Param1, (UINTN)Message->Param2);
  if (EFI_ERROR(Status)) {
    FlashPageClose(State);
    FreePool(State);
    return Status;
  }
  mFlashOpening = State;
  Status = CreatePage(FLASH_PAGE_ID, (const CHAR16 *)u"Korvo", GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_FLASH_PAGE);
  if (EFI_ERROR(Status)) {
    mFlashOpening = NULL;
    FlashPageClose(State);
    FreePool(State);
  }
  return Status;
}

}  // namespace feature_page
}  // namespace setup_gui
