// Feature page windows over the feature models.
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
#include "toolkit/window_class.h"

namespace setup_gui {

namespace {

constexpr GUI_COLOUR COLOUR_BACKGROUND = 0xFF202428;
constexpr GUI_COLOUR COLOUR_PANEL = 0xFF2C3238;
constexpr GUI_COLOUR COLOUR_GRID = 0xFF404850;
constexpr GUI_COLOUR COLOUR_CURVE = 0xFFFFD800;
constexpr GUI_COLOUR COLOUR_POINT = 0xFFE0E0E0;
constexpr GUI_COLOUR COLOUR_SELECTED = 0xFFFF6A00;
constexpr GUI_COLOUR COLOUR_TEXT = 0xFFFFFFFF;
constexpr GUI_COLOUR COLOUR_DIM = 0xFFA0A0A0;
constexpr INT32 TEXT_SIZE = 24;
constexpr INT32 LINE_HEIGHT = 36;
constexpr UINTN LINE_CHARS = 160;
constexpr INT32 DUTY_STEP = 5;
constexpr UINT32 FLASH_POLL_MS = 20;

struct FAN_PAGE_WINDOW {
  FAN_PAGE_STATE Page;
  FAN_CURVE_EDITOR Editor;
};

template <typename T>
T *StateOf(GUI_WINDOW *Window) {
  return Window != NULL ? (T *)(UINTN)Window->UserData : NULL;
}

VOID FreeState(GUI_WINDOW *Window) {
  if (Window->UserData != 0) FreePool((VOID *)(UINTN)Window->UserData);
  Window->UserData = 0;
}

BOOLEAN IsCurrent(UINT32 Id) { return gCurrentScreen != NULL && gCurrentScreen->Id == Id; }

// A page window on the root; it becomes the current screen as it is created.
UINT64 CreatePage(UINT32 Id, const CHAR16 *Title, UINT32 Flags, UINT16 ClassId) {
  GUI_WINDOW *Page = CreateWindow(Id, gRootWindow, 0, 0, 1, 1, (GUI_TEXT_REF)(UINTN)Title, GUI_WINDOW_FLAG_VISIBLE | Flags,
                                  ClassId, NULL);
  if (Page == NULL) {
    DEBUG((DEBUG_ERROR, "FeaturePages: creating page %x failed\n", Id));
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// Background and title of a page painted by the page itself.
VOID PaintPageFrame(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  GUI_RECT Box = ClientBox(Window);
  FillRect(Pc, &Box, COLOUR_BACKGROUND);
  SetPaintFont(Pc, 0, ScaleY(30), COLOUR_TEXT);
  if (Window->Text != 0) DrawTextId(Pc, ScaleX(80), ScaleY(40), Window->Text);
  SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), COLOUR_TEXT);
}

VOID EFIAPI Line(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_COLOUR Colour, const CHAR16 *Format, ...) {
  CHAR16 Text[LINE_CHARS];
  VA_LIST Args;
  VA_START(Args, Format);
  UnicodeVSPrint(Text, sizeof(Text), Format, Args);
  VA_END(Args);
  SetPaintFontColour(Pc, Colour);
  DrawText(Pc, X, Y, Text);
}

// ---- Fan page and curve editor ----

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

// ---- SPD setup ----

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

// ---- Profiles ----

UINT64 SaveLoadProfilesSeam(GUI_MESSAGE *Message) {
  const BOOLEAN Save = Message->Param1 != 0;
  if (IsCurrent(FAN_PAGE_ID)) {
    SaveLoadFanProfile(Save);  // F3 and F4 on the fan page act on fan profiles
  } else {
    SaveLoadProfiles(Save);
  }
  return 0;
}

struct FEATURE_CLASS {
  GUI_WINDOW_PROC Proc;
  UINT16 Parent;
  UINT16 ClassId;
};

constexpr FEATURE_CLASS mClasses[] = {
    {FanPageProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_FAN_PAGE},
    {FanCurveEditorProc, GUI_CLASS_BASE, GUI_CLASS_FAN_CURVE_EDITOR},
    {LedPageProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_LED_PAGE},
    {SpdSetupProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_SPD_SETUP_WINDOW},
    {FlashPageProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_FLASH_PAGE},
};

}  // namespace

EFI_STATUS RegisterFeaturePages() {
  for (const FEATURE_CLASS &Class : mClasses) {
    EFI_STATUS Status = RegisterClass(Class.Proc, Class.Parent, 0, Class.ClassId);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "FeaturePages: registering class %d failed: %r\n", Class.ClassId, Status));
      return Status;
    }
  }
  EFI_STATUS Status = RegisterSpdInfoDialog();
  if (!EFI_ERROR(Status)) Status = RegisterLoadlineChart();
  if (EFI_ERROR(Status)) return Status;
  gFrontEndSeams[GuiSeamOpenFanPage] = OpenFanPage;
  gFrontEndSeams[GuiSeamOpenLedPage] = OpenLedPage;
  gFrontEndSeams[GuiSeamOpenSpdSetup] = OpenSpdSetup;
  gFrontEndSeams[GuiSeamOpenFlashPage] = OpenFlashPage;
  gFrontEndSeams[GuiSeamSaveLoadProfiles] = SaveLoadProfilesSeam;
  return EFI_SUCCESS;
}

}  // namespace setup_gui
