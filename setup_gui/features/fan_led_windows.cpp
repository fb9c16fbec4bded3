// The fan page with its curve editor and the LED colour page.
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

struct FAN_PAGE_WINDOW {
  FAN_PAGE_STATE Page;
  FAN_CURVE_EDITOR Editor;
};

VOID LoadSelectedFan(GUI_WINDOW *Page, FAN_PAGE_WINDOW *Data) {
  GUI_WINDOW *Editor = FindChild(Page, FAN_CURVE_EDITOR_ID);
  FAN_PAGE_ENTRY &Fan = Data->Page.Entry[Data->Page.Selected];
  UINT64 Mode = FAN_MODE_MANUAL;
  if (gFanModeAccess.Get != NULL && EFI_ERROR(gFanModeAccess.Get(&Fan, &Mode))) Mode = FAN_MODE_MANUAL;
  FanEditorInit(&Data->Editor, (UINT32)Mode, Fan.FormId);
  GUI_RECT Client = {0, 0, 0, 0};
  if (Editor != NULL) GetClientRect(Editor, &Client);
  Client = {0, 0, Client.Right - Client.Left, Client.Bottom - Client.Top};
  FanEditorLoadCurve(&Data->Editor, &Client);
  if (Editor != NULL) InvalidateRect(Editor, NULL, FALSE);
  InvalidateRect(Page, NULL, FALSE);
}

UINT64 EFIAPI FanCurveEditorProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  FAN_CURVE_EDITOR *E = StateOf<FAN_CURVE_EDITOR>(Window);
  if (Window == NULL || E == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (!Paint) return AnswerWith(Message, 0);
      GUI_PAINT_CONTEXT *Pc = Paint.Get();
      GUI_RECT Box = ClientBox(Window);
      FillRect(Pc, &Box, COLOUR_PANEL);
      SetPaintFont(Pc, 0, ScaleY(18), COLOUR_DIM);
      for (INT32 T = 0; T <= 100; T += 10) {
        INT32 X0, Y0, X1, Y1;
        FanEditorPointToScreen(E, T, E->YMin, &X0, &Y0);
        FanEditorPointToScreen(E, T, E->YMax, &X1, &Y1);
        DrawLine(Pc, X0, Y0, X1, Y1, COLOUR_GRID);
        FanEditorPointToScreen(E, E->XMin, E->YMin + (E->YMax - E->YMin) * T / 100, &X0, &Y0);
        FanEditorPointToScreen(E, E->XMax, E->YMin + (E->YMax - E->YMin) * T / 100, &X1, &Y1);
        DrawLine(Pc, X0, Y0, X1, Y1, COLOUR_GRID);
      }
      for (INT32 K = 0; K + 1 < E->Handles - 1; K++) {
        INT32 X0, Y0, X1, Y1;
        FanEditorPointToScreen(E, E->P[K].X, E->P[K].Y, &X0, &Y0);
        FanEditorPointToScreen(E, E->P[K + 1].X, E->P[K + 1].Y, &X1, &Y1);
        if (E->StepCurve) {
          DrawLine(Pc, X0, Y0, X1, Y0, COLOUR_CURVE);
          DrawLine(Pc, X1, Y0, X1, Y1, COLOUR_CURVE);
        } else {
          DrawLine(Pc, X0, Y0, X1, Y1, COLOUR_CURVE);
        }
      }
      for (INT32 J = 0; J <= E->Handles - 2; J++) {
        INT32 X, Y;
        FanEditorPointToScreen(E, E->P[J].X, E->P[J].Y, &X, &Y);
        GUI_RECT Dot = {X - 6, Y - 6, X + 7, Y + 7};
        FillRect(Pc, &Dot, J == E->Selected ? COLOUR_SELECTED : COLOUR_POINT);
      }
      SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), COLOUR_TEXT);
      DrawText(Pc, ScaleX(12), ScaleY(4), (const CHAR16 *)u"Manual Control Settings");
      if (E->Selected >= 0 && E->Selected < E->Handles - 1) {
        Line(Pc, ScaleX(12), Box.Bottom - ScaleY(LINE_HEIGHT), COLOUR_TEXT, (const CHAR16 *)u"Point %d: %d\u00B0C, %d%%",
             E->Selected, E->P[E->Selected].X, E->P[E->Selected].Y * 100 / 255);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_KEY: {
      const UINT32 Key = (UINT32)Message->Param1;
      INT32 S = E->Selected < 1 ? 1 : E->Selected;
      if (Key == GUI_KEY_RIGHT || Key == GUI_KEY_LEFT) {
        S += Key == GUI_KEY_RIGHT ? 1 : -1;
        if (S < 1) S = 1;
        if (S > E->Handles - 2) S = E->Handles - 2;
        E->Selected = S;
      } else if ((Key == GUI_KEY_UP || Key == GUI_KEY_DOWN) && E->Mode == FAN_MODE_MANUAL) {
        E->Selected = S;
        INT32 Dy = Key == GUI_KEY_UP ? DUTY_STEP : -DUTY_STEP;
        if (FanEditorMovePoint(E, S, E->P[S].X, E->P[S].Y + Dy)) FanEditorStoreCurve(E);
      } else if ((Key == u'q' || Key == u'Q') && E->Mode == FAN_MODE_MANUAL && E->Handles > 3) {
        // "QJ Tuning" at once: the smooth curve between the first and the full-speed point.
        FAN_EDITOR_SHAPER Shaper;
        FanShaperPlace(E, &Shaper);
        FanShaperApply(E, &Shaper);
        FanEditorStoreCurve(E);
      } else {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// A profile was loaded: the selected fan's cached manual curve goes and its view is rebuilt.
VOID FanProfileLoaded() {
  GUI_WINDOW *Page = gRootWindow != NULL ? FindChild(gRootWindow, FAN_PAGE_ID) : NULL;
  FAN_PAGE_WINDOW *Data = StateOf<FAN_PAGE_WINDOW>(Page);
  if (Data == NULL || Data->Page.Selected >= Data->Page.Fans) return;
  ZeroMem(&Data->Page.Entry[Data->Page.Selected].Cache, sizeof(FAN_CURVE_RECORD));
  LoadSelectedFan(Page, Data);
}

UINT64 EFIAPI FanPageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  FAN_PAGE_WINDOW *Data = StateOf<FAN_PAGE_WINDOW>(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      Data = (FAN_PAGE_WINDOW *)AllocateZeroPool(sizeof(FAN_PAGE_WINDOW));
      if (Data == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      Window->UserData = (UINT64)(UINTN)Data;
      if (EFI_ERROR(FanPageLoadList(&Data->Page))) {
        DEBUG((DEBUG_ERROR, "FanPage: no fans to show\n"));
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      GUI_WINDOW *Editor = CreateWindow(FAN_CURVE_EDITOR_ID, Window, ScaleX(360), ScaleY(220), ScaleX(920), ScaleY(700), 0,
                                        GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_FAN_CURVE_EDITOR, NULL);
      if (Editor != NULL) Editor->UserData = (UINT64)(UINTN)&Data->Editor;
      // "TUNE ALL" under the title, save and load at the foot of the fan list.
      const struct {
        UINT32 Id;
        GUI_TEXT_REF Text;
        INT32 Y;
      } Buttons[] = {{FAN_TUNE_ALL_ID, 0xF802B, 178}, {FAN_SAVE_PROFILE_ID, 0xF8024, 902}, {FAN_LOAD_PROFILE_ID, 0xF8025, 958}};
      for (const auto &B : Buttons) {
        CreateImageButton(B.Id, Window, ScaleX(36), ScaleY(B.Y), ScaleX(276), ScaleY(32), 0,
                          (GUI_TEXT_REF)(UINTN)FeatureFallbackText(B.Text));
      }
      LoadSelectedFan(Window, Data);
      gFanProfileLoaded = FanProfileLoaded;
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_ACTIVATE: {
      GUI_WINDOW *Editor = FindChild(Window, FAN_CURVE_EDITOR_ID);
      if (Editor != NULL) {
        SetFocus(Editor);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_DESTROY: {
      GUI_WINDOW *Editor = FindChild(Window, FAN_CURVE_EDITOR_ID);
      if (Editor != NULL) Editor->UserData = 0;
      gFanProfileLoaded = NULL;
      FreeState(Window);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_COMMAND:
      if (Data != NULL && Message->Param1 == FAN_TUNE_ALL_ID && Data->Page.Fans != 0) {
        ApplySettingsToFans(&Data->Page, ~(UINT32)Data->Page.NoTuneAllMask);
        return AnswerWith(Message, 0);
      }
      if (Message->Param1 == FAN_SAVE_PROFILE_ID || Message->Param1 == FAN_LOAD_PROFILE_ID) {
        SaveLoadFanProfile(Message->Param1 == FAN_SAVE_PROFILE_ID);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_KEY:
      if (Data != NULL && Data->Page.Fans != 0 && (Message->Param1 == u't' || Message->Param1 == u'T')) {
        // "TUNE ALL": the selected fan's settings to every fan that offers it.
        ApplySettingsToFans(&Data->Page, ~(UINT32)Data->Page.NoTuneAllMask);
        return AnswerWith(Message, 0);
      }
      if (Data != NULL && Data->Page.Fans != 0 &&
          (Message->Param1 == GUI_KEY_PAGE_UP || Message->Param1 == GUI_KEY_PAGE_DOWN)) {
        UINT32 N = Data->Page.Fans;
        Data->Page.Selected = (Data->Page.Selected + (Message->Param1 == GUI_KEY_PAGE_DOWN ? 1 : N - 1)) % N;
        LoadSelectedFan(Window, Data);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (!Paint) return AnswerWith(Message, 0);
      GUI_PAINT_CONTEXT *Pc = Paint.Get();
      PaintPageFrame(Pc, Window);
      if (Data == NULL) return AnswerWith(Message, 0);
      Line(Pc, ScaleX(36), ScaleY(120), COLOUR_DIM, (const CHAR16 *)u"Fans (Page Up/Down, T: TUNE ALL, Q: QJ Tuning)");
      for (UINT32 i = 0; i < Data->Page.Fans; i++) {
        Line(Pc, ScaleX(36), ScaleY(220) + (INT32)i * ScaleY(LINE_HEIGHT), i == Data->Page.Selected ? COLOUR_SELECTED : COLOUR_TEXT,
             (const CHAR16 *)u"Fan %d (form %04x)", i + 1, Data->Page.Entry[i].FormId);
      }
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

UINT64 OpenFanPage(GUI_MESSAGE *Message) {
  if (IsCurrent(FAN_PAGE_ID)) return EFI_ALREADY_STARTED;
  EFI_STATUS Status = LocateFanControl();
  if (EFI_ERROR(Status)) return Status;
  return CreatePage(FAN_PAGE_ID, (const CHAR16 *)u"Aerix 6", 0, GUI_CLASS_FAN_PAGE);
}

// ---- LED page ----

struct LED_PAGE_WINDOW {
  LED_PAGE_STATE State;
  UINT32 PageIndex;
  BOOLEAN HasPage;  // the engine has the LED settings page
};

UINT64 EFIAPI LedPageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  LED_PAGE_WINDOW *Data = StateOf<LED_PAGE_WINDOW>(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      Data = (LED_PAGE_WINDOW *)AllocateZeroPool(sizeof(LED_PAGE_WINDOW));
      if (Data == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      Window->UserData = (UINT64)(UINTN)Data;
      LED_CONTROL_PROTOCOL *Led = NULL;
      UINT16 PageId = 0;
      UINT32 Rgb = 0xFFFFFF;
      UINT32 Range = 0;
      if (!EFI_ERROR(LedLocate(&Led)) && !EFI_ERROR(Led->LedGetSettingsPage(&PageId))) Range = GetPageItemRange(PageId);
      Data->HasPage = Range != 0;
      UINT8 Modes[LED_MODE_MAX] = {0, 1, 2, 3, 4, 5, 6};
      UINT32 ModeCount = 7, ModeIndex = 0;
      if (Data->HasPage) {
        Data->PageIndex = Range >> 16;
        SETUP_ITEM_VALUE Value;
        ZeroMem(&Value, sizeof(Value));
        if (!EFI_ERROR(GetItemValue((SETUP_QUESTION_KEY)(Data->PageIndex << 16), &Value, FALSE))) Rgb = (UINT32)Value.Current;
        FreeItemValue(&Value);
        // The mode question's options: their values are what the LEDs are given.
        ZeroMem(&Value, sizeof(Value));
        if (!EFI_ERROR(GetItemValue((SETUP_QUESTION_KEY)(Data->PageIndex << 16 | 1), &Value, TRUE)) && Value.Array1 != 0) {
          const UINT64 *Values = (const UINT64 *)(UINTN)Value.Array1;
          ModeCount = (UINT32)(Value.Count < LED_MODE_MAX ? Value.Count : LED_MODE_MAX);
          for (UINT32 i = 0; i < ModeCount; i++) Modes[i] = (UINT8)Values[i];
          ModeIndex = (UINT32)Value.Current;
        }
        FreeItemValue(&Value);
      }
      LedPageInit(&Data->State, Led, Rgb, Modes, ModeCount, ModeIndex);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_ACTIVATE:
      SetFocus(Window);  // the page takes the preset and mode keys itself
      return AnswerWith(Message, 0);
    case GUI_MSG_DESTROY:
      if (Data != NULL) {
        UINT32 Rgb = 0;
        BOOLEAN ColourChanged = LedPageWriteBack(&Data->State, &Rgb);
        // The colour when it changed, the mode option always (their callbacks run).
        for (UINT32 Row = ColourChanged ? 0 : 1; Data->HasPage && Row < 2; Row++) {
          SETUP_ITEM_VALUE Value;
          ZeroMem(&Value, sizeof(Value));
          if (!EFI_ERROR(GetItemValue((SETUP_QUESTION_KEY)(Data->PageIndex << 16 | Row), &Value, FALSE))) {
            Value.Current = Row == 0 ? Rgb : Data->State.ModeIndex;
            if (EFI_ERROR(SetItemValue(NULL, &Value))) DEBUG((DEBUG_ERROR, "LedPage: writing row %d failed\n", Row));
          }
          FreeItemValue(&Value);
        }
      }
      FreeState(Window);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_KEY: {
      if (Data == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      const UINT32 Char = (UINT32)(Message->Param1 & 0xFFFF);
      if (Char >= u'1' && Char < u'1' + LED_PRESET_COUNT) {
        LedPresetChanged(&Data->State, gLedPresetColours[Char - u'1']);
      } else if (Message->Param1 == GUI_KEY_RIGHT || Message->Param1 == GUI_KEY_LEFT) {
        UINT32 N = Data->State.ModeCount;
        if (N != 0) LedModeChanged(&Data->State, (Data->State.ModeIndex + (Message->Param1 == GUI_KEY_RIGHT ? 1 : N - 1)) % N);
      } else {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (!Paint) return AnswerWith(Message, 0);
      GUI_PAINT_CONTEXT *Pc = Paint.Get();
      PaintPageFrame(Pc, Window);
      if (Data == NULL) return AnswerWith(Message, 0);
      Data->State.Painted = TRUE;
      GUI_RECT Current = {ScaleX(388), ScaleY(300), ScaleX(588), ScaleY(500)};
      GUI_RECT New = {ScaleX(620), ScaleY(300), ScaleX(820), ScaleY(500)};
      FillRect(Pc, &Current, Data->State.OpeningColour);
      FillRect(Pc, &New, Data->State.Colour);
      Line(Pc, Current.Left, Current.Top - ScaleY(LINE_HEIGHT), COLOUR_TEXT, (const CHAR16 *)u"Current");
      Line(Pc, New.Left, New.Top - ScaleY(LINE_HEIGHT), COLOUR_TEXT, (const CHAR16 *)u"New");
      for (UINT32 k = 0; k < LED_PRESET_COUNT; k++) {
        GUI_RECT Preset = {ScaleX(388) + (INT32)k * ScaleX(64), ScaleY(540), ScaleX(388 + 48) + (INT32)k * ScaleX(64), ScaleY(588)};
        FillRect(Pc, &Preset, gLedPresetColours[k]);
        FrameRect(Pc, &Preset, 0xFFA0A0A0);
      }
      Line(Pc, ScaleX(1200), ScaleY(300), COLOUR_TEXT, (const CHAR16 *)u"Mode %d (Left/Right), presets 1-8",
           Data->State.ModeValue[Data->State.ModeIndex]);
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

UINT64 OpenLedPage(GUI_MESSAGE *Message) {
  if (IsCurrent(LED_PAGE_ID)) return EFI_ALREADY_STARTED;
  LED_CONTROL_PROTOCOL *Led = NULL;
  EFI_STATUS Status = LedLocate(&Led);
  if (EFI_ERROR(Status)) return Status;
  return CreatePage(LED_PAGE_ID, (const CHAR16 *)u"RGB Prismo", GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_LED_PAGE);
}

}  // namespace feature_page
}  // namespace setup_gui
