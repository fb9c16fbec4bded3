// The SPD setup window and the firmware update page.
#include "features/feature_page_common.h"
#include "features/feature_windows.h"
#include "features/features_state.h"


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
#include "toolkit/gui_seams.h"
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

struct SPD_SETUP_WINDOW {
  SPD_SETUP_MODEL Model;
  UINT32 Column;  // the cursor: column and item
  UINT32 Item;
};

// Keys of the grid: arrows move the cursor, + and - step the cell, Space ticks the column,
// C takes the next copy source, Enter is the column's "Set".
BOOLEAN SpdSetupKey(SPD_SETUP_WINDOW *W, UINT32 Key) {
  SPD_SETUP_MODEL *M = &W->Model;
  if (M->Columns == 0) return FALSE;
  switch (Key) {
    case GUI_KEY_LEFT: W->Column = (W->Column + M->Columns - 1) % M->Columns; return TRUE;
    case GUI_KEY_RIGHT: W->Column = (W->Column + 1) % M->Columns; return TRUE;
    case GUI_KEY_UP: if (M->Items != 0) W->Item = (W->Item + M->Items - 1) % M->Items; return TRUE;
    case GUI_KEY_DOWN: if (M->Items != 0) W->Item = (W->Item + 1) % M->Items; return TRUE;
    case GUI_KEY_SPACE:
      M->Ticked[W->Column] = !M->Ticked[W->Column];
      SpdRankProfiles(M);
      return TRUE;
    case GUI_KEY_ENTER:
      SpdSetColumn(M, W->Column);
      return TRUE;
    case u'+':
    case u'-':
      SpdStepCell(M, W->Column, W->Item, Key == u'+');
      return TRUE;
    case u'c':
    case u'C':
      if (SpdColumnWritable(M, W->Column) && M->SourceCount != 0) {
        SpdCopySource(M, W->Column, (M->Source[W->Column] + 1) % M->SourceCount);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

UINT64 EFIAPI SpdSetupProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  SPD_SETUP_WINDOW *Data = StateOf<SPD_SETUP_WINDOW>(Window);
  SPD_SETUP_MODEL *Model = Data != NULL ? &Data->Model : NULL;
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      VOID *Table = NULL;
      Data = (SPD_SETUP_WINDOW *)AllocateZeroPool(sizeof(SPD_SETUP_WINDOW));
      if (Data == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      Window->UserData = (UINT64)(UINTN)Data;
      if (gHostServices != NULL && !EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_SPD_PROVIDER, &Table))) {
        SpdModelLoad(&Data->Model, (SPD_PROVIDER_TABLE *)Table);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_ACTIVATE:
      SetFocus(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY:
      if (Data != NULL && !Model->Writing && SpdSetupKey(Data, (UINT32)Message->Param1)) {
        InvalidateRect(Window, NULL, FALSE);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_QUERY_DESTROY:
      // The column write's progress pumps messages: the window stays until it returns.
      if (Model != NULL && Model->Writing) return AnswerWith(Message, 1);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      FreeState(Window);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (!Paint) return AnswerWith(Message, 0);
      GUI_PAINT_CONTEXT *Pc = Paint.Get();
      PaintPageFrame(Pc, Window);
      if (Model == NULL) return AnswerWith(Message, 0);
      const INT32 Left = ScaleX(36), Top = ScaleY(184), Column = ScaleX(150), Row = ScaleY(30);
      for (UINT32 m = 0; m < Model->Items; m++) {
        SetPaintFontColour(Pc, COLOUR_DIM);
        DrawText(Pc, Left, Top + (INT32)(m + 1) * Row, Model->Item[m].Name);
      }
      for (UINT32 k = 0; k < Model->Columns && k < 8; k++) {
        INT32 X = Left + (INT32)(k + 1) * Column;
        SetPaintFontColour(Pc, SpdColumnWritable(Model, k) ? COLOUR_CURVE : COLOUR_TEXT);
        Line(Pc, X, Top, SpdColumnWritable(Model, k) ? COLOUR_CURVE : COLOUR_TEXT, (const CHAR16 *)u"%s%s",
             Model->Ticked[k] ? u"[x] " : u"[ ] ", Model->Column[k].Name);
        for (UINT32 m = 0; m < Model->Items; m++) {
          UINT64 V = SpdColumnWritable(Model, k) ? Model->Cell[k][m] : Model->Column[k].Value[m];
          GUI_COLOUR C = k == Data->Column && m == Data->Item ? COLOUR_SELECTED : COLOUR_TEXT;
          if (V == 0) Line(Pc, X, Top + (INT32)(m + 1) * Row, C, (const CHAR16 *)u"-");
          else Line(Pc, X, Top + (INT32)(m + 1) * Row, C, (const CHAR16 *)u"%ld", V);
        }
      }
      // The chart: one bar per rate slot, as high as the profile's place in the index range.
      const INT32 ChartX = ScaleX(1320), AxisY = ScaleY(164 + 524);
      DrawLine(Pc, ChartX + ScaleX(60), ScaleY(164 + 84), ChartX + ScaleX(60), AxisY, COLOUR_TEXT);
      DrawLine(Pc, ChartX + ScaleX(60), AxisY, ChartX + ScaleX(552), AxisY, COLOUR_TEXT);
      for (UINT32 k = 0; k < SPD_RATE_SLOTS; k++) {
        if (Model->Slot[k] == SPD_NO_PROFILE) continue;
        const INT32 BarRight = ChartX + ScaleX(60 + 16 * (INT32)(k + 1));
        GUI_RECT Bar = {BarRight - ScaleX(12), ScaleY(164) + SpdChartBarTop(Model, Model->Index[Model->Slot[k]], 524, 440),
                        BarRight, AxisY};
        FillRect(Pc, &Bar, Model->Slot[k] == Model->Order[0] ? COLOUR_CURVE : COLOUR_DIM);
      }
      INT32 Y = Top + (INT32)(Model->Items + 2) * Row;
      Line(Pc, Left, Y, COLOUR_TEXT, (const CHAR16 *)u"Performance Index");
      for (UINT32 r = 0; r < Model->Ranked; r++) {
        UINT32 j = Model->Order[r];
        const SPD_COLUMN_RECORD &C = Model->Column[j];
        Line(Pc, Left, Y + (INT32)(r + 1) * Row, COLOUR_TEXT, (const CHAR16 *)u"%5ld vs. ( %5ld - %3ld - %3ld - %3ld ) %s",
             Model->Index[j], C.Value[0], C.Value[1], C.Value[2], C.Value[3], C.Name);
      }
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

UINT64 OpenSpdSetup(GUI_MESSAGE *Message) {
  if (IsCurrent(SPD_SETUP_WINDOW_ID)) return EFI_ALREADY_STARTED;
  VOID *Table = NULL;
  if (gHostServices == NULL || EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_SPD_PROVIDER, &Table))) {
    return EFI_UNSUPPORTED;
  }
  UINT64 Columns = 0, Items = 0;
  EFI_STATUS Status = ((SPD_PROVIDER_TABLE *)Table)->SpdGetCounts(&Columns, &Items);
  if (EFI_ERROR(Status)) return Status;
  return CreatePage(SPD_SETUP_WINDOW_ID, (const CHAR16 *)u"SPD Setup", GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_SPD_SETUP_WINDOW);
}

// ---- Firmware update ----

FLASH_PAGE_STATE *&mFlashOpening = gFeaturesState.FlashOpening;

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
