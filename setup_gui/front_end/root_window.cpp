/*
 * Paints the background, header skin and screen title, and routes messages between the root window
 * and the easy and advanced screens. RootWindowProc is the entry point: it hands a range of
 * request ids to the advanced frame, acts on its own ids, and passes to the parent class what it
 * does not finish itself. Idle watches the settings CRC and starts a timer whose message saves the
 * settings. Values of the window sit in the class data behind RootData, while busy flags and
 * pending values sit in gFrontEndState. GUI_MSG_CREATE has to fill the class data before painting
 * and the save timer can rely on it.
 */
#include "front_end/root_window.h"
#include "front_end/easy_mode_page.h"

#include "front_end/advanced_frame.h"
#include "front_end/front_end_state.h"
#include "front_end/help_windows.h"
#include "front_end/host_bridge.h"
#include "front_end/password_dialogs.h"
#include "front_end/screenshot.h"
#include "front_end/session.h"
#include "front_end/settings.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/gui_status.h"
#include "toolkit/clock.h"
#include "toolkit/console_takeover.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/focus.h"
#include "toolkit/gui_seams.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/hot_keys.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_ref.h"
#include "toolkit/skins.h"
#include "toolkit/keyboard.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_window.h"
#include "toolkit/region.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/theme_style.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

// The root's own background where no skin covers it.
constexpr GUI_COLOUR ROOT_BACKGROUND_COLOUR = 0xFF101820;

// These names are references into gFrontEndState and gGuiSeams, not variables of their own: a
// write through either name changes the same storage.
UINT32 &gSettingsCrc = gFrontEndState.SettingsCrc;
UINT64 &gPendingNotice = gFrontEndState.PendingNotice;
decltype(GUI_SEAMS::PaintRootSkins) &gPaintRootSkins = gGuiSeams.PaintRootSkins;
decltype(GUI_SEAMS::RootMessageBox) &gRootMessageBox = gGuiSeams.RootMessageBox;
decltype(GUI_SEAMS::RootTextBox) &gRootTextBox = gGuiSeams.RootTextBox;
decltype(GUI_SEAMS::RootChoiceList) &gRootChoiceList = gGuiSeams.RootChoiceList;
// Paints in two layers: the background over the whole screen, then the header on top, so the order
// of the two draws matters.
VOID PaintRootSkins(GUI_PAINT_CONTEXT *Context, const GUI_ROOT_DATA *Data, UINT16 BackgroundSkin) {
  GUI_RECT Screen = {0, 0, (INT32)ScreenWidth(gCurrentScreenSize), (INT32)ScreenHeight(gCurrentScreenSize)};
  // A skin without an image (no theme) leaves the screen as filled here.
  FillRect(Context, &Screen, ROOT_BACKGROUND_COLOUR);
  DrawSkinStretched(Context, GetSkin(BackgroundSkin), &Screen);
  // Skin number 0 means no header. A skin whose image is missing is treated the same way, because
  // its image size is needed below.
  GUI_SKIN *Header = Data->HeaderSkin != 0 ? GetSkin(Data->HeaderSkin) : NULL;
  if (Header == NULL || Header->Image == NULL) {
    return;
  }
  INT32 X = ScaleX((INT32)Data->HeaderX);
  INT32 Y = ScaleY((INT32)Data->HeaderY);
  // A stored size of 0 falls back to the image's own size, and both kinds go through the same
  // scaling: HeaderWidth 0 with an image 200 wide gives ScaleX(200).
  INT32 Width = ScaleX(Data->HeaderWidth != 0 ? (INT32)Data->HeaderWidth : Header->Image->Width);
  INT32 Height = ScaleY(Data->HeaderHeight != 0 ? (INT32)Data->HeaderHeight : Header->Image->Height);
  GUI_RECT Box = {X, Y, X + Width, Y + Height};
  DrawSkinStretched(Context, Header, &Box);
}

namespace {

constexpr UINT32 THEME_IMAGE_ROOT_BACKGROUND = 1;
constexpr UINT32 THEME_IMAGE_ROOT_HEADER = 9;
// Header position before scaling. GUI_MSG_CREATE stores it in the class data and PaintRootSkins
// scales it at each paint, so a new screen size needs no update here.
constexpr UINT32 HEADER_X = 44;
constexpr UINT32 HEADER_Y = 24;
constexpr UINT32 THEME_RECT_HEADER = 1;
constexpr UINT32 CONFIRM_FLAGS = 0x122;
// The answer of the question box that counts as yes. Other answers, including 0 for a box that
// could not be shown, leave the program running.
constexpr UINT64 CONFIRMED = 2;
constexpr UINT32 ROOT_TIMING_SLOTS = SETUP_ROOT_TIMING_SLOTS;
// PaintRoot draws a header title for theme ids below this number, so 20 still gets one and 21 does
// not.
constexpr UINT32 TITLE_THEME_LIMIT = 21;
constexpr UINTN THEME_METRIC_TEXT_TITLE = 9;
constexpr UINT32 THEME_IMAGE_EASY_TITLE = 2063;
constexpr UINT32 THEME_IMAGE_ADVANCED_TITLE = 1797;
// Place of the title image before scaling: it spans x 640 to 1218 and y 0 to 64.
constexpr INT32 TITLE_IMAGE_X = 640;
constexpr INT32 TITLE_IMAGE_WIDTH = 578;
constexpr INT32 TITLE_IMAGE_HEIGHT = 64;
const CHAR16 mEasyTitle[] = u"E A S Y    M O D E";
// The value in Param1 of the initial screen request that selects the advanced screen. Another
// non-zero value selects easy mode, and 0 leaves the choice to the settings.
constexpr UINT32 ADVANCED_CHOICE = 2;
// The window that EnterScreens leaves as it is while it shows its siblings.
constexpr UINT32 LOADLINE_CHART_ID = 0xA100CA03;
constexpr UINT32 ADVANCED_BODY_ID = 0xA100CA00;

// A reference to an array carries the array's length in its type, so a different slot count in
// gFrontEndState would not compile.
UINT64 (&mStopwatch)[ROOT_TIMING_SLOTS] = gFrontEndState.RootStopwatch;
// Set while the exit question is open, so that a second exit command handled by the box's message
// processing does not open another one.
BOOLEAN &mConfirmOpen = gFrontEndState.RootConfirmOpen;
// Set while EnterScreens picks and shows the first screen. GUI_MSG_ROOT_SWITCH_MODE is ignored
// during that time.
BOOLEAN &mModeSwitchBusy = gFrontEndState.RootModeSwitchBusy;
// Set only while CallInRoot sends its record: a GUI_MSG_CALL from anywhere else (a posted
// one, or one a plug-in sends) calls nothing.
BOOLEAN &mCallAllowed = gFrontEndState.RootCallAllowed;

// Asks the theme for the header rectangle. Without a theme, or with one that has no such function,
// the stored rectangle keeps its old value.
VOID FillHeaderRect(GUI_ROOT_DATA *Data) {
  if (gActiveTheme != NULL && gActiveTheme->ThemeGetRect != NULL) {
    gActiveTheme->ThemeGetRect(THEME_RECT_HEADER, &Data->HeaderRect);
  }
}

UINT16 BackgroundSkin(const GUI_ROOT_DATA *Data) {
  // The NULL test matters when neither a current screen nor an easy page exists: the two pointers
  // are then equal, and the advanced background below is the one wanted.
  if (gCurrentScreen == gEasyModePage && gEasyModePage != NULL) {
    return Data->EasyBackgroundSkin;
  }
  if (gCurrentScreen == NULL || gCurrentScreen == gAdvancedFrame) {
    return Data->AdvancedBackgroundSkin;
  }
  return Data->PageBackgroundSkin;
}

// The screen's title in the header: as text when the theme says so, else the theme's title
// image of the screen stretched into its place (nothing when the theme has none).
VOID PaintHeaderTitle(GUI_PAINT_CONTEXT *Context, BOOLEAN Easy) {
  // Reads gActiveTheme without a test of its own, so a caller has to make sure a theme is active,
  // as PaintRoot does.
  if (gActiveTheme->ThemeGetMetric != NULL && gActiveTheme->ThemeGetMetric(THEME_METRIC_TEXT_TITLE, 0) != 0) {
    if (Easy) {
      DrawHeaderTitle(Context, mEasyTitle);
    } else {
      DrawAdvancedModeTitle(Context);
    }
    return;
  }
  GUI_IMAGE *Title = GetThemeImage(Easy ? THEME_IMAGE_EASY_TITLE : THEME_IMAGE_ADVANCED_TITLE);
  if (Title == NULL) {
    return;
  }
  EFI_STATUS Status = DrawImageScaled(Context, Title, ScaleX(TITLE_IMAGE_X), 0, ScaleX(TITLE_IMAGE_WIDTH),
                                      ScaleY(TITLE_IMAGE_HEIGHT), GUI_ROP_BLEND);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Root: header title image not drawn: %r\n", Status));
  }
}

VOID PaintRoot(GUI_MESSAGE *Message) {
  GUI_RECT Rect = {(INT32)Message->Param1, (INT32)Message->Param2, (INT32)Message->Param3,
                   (INT32)Message->Param4};
  // The rectangle joins the flush list before the paint context is set up, so it is recorded even
  // when InitPaintContext refuses and nothing is drawn here.
  AddRegion(GUI_FLUSH_LIST, &Rect);
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_ROOT_DATA *Data = RootData();
  GUI_RECT Screen = {0, 0, (INT32)ScreenWidth(gCurrentScreenSize),
                     (INT32)ScreenHeight(gCurrentScreenSize)};
  // The painter needs the class data for the header and background skins. Without a painter or
  // data the screen gets the plain colour, and a title can still follow.
  if (gPaintRootSkins != NULL && Data != NULL) {
    gPaintRootSkins(&Context, Data, BackgroundSkin(Data));
  } else {
    FillRect(&Context, &Screen, ROOT_BACKGROUND_COLOUR);
  }
  BOOLEAN Easy = gEasyModePage != NULL && IsWindowVisible(gEasyModePage);
  BOOLEAN Advanced = gAdvancedFrame != NULL && IsWindowVisible(gAdvancedFrame);
  // The title follows what is visible, not gCurrentScreen, and easy mode wins if both screens are
  // visible. The theme test also protects PaintHeaderTitle, which uses the theme directly.
  if (gActiveTheme != NULL && gActiveTheme->ThemeId < TITLE_THEME_LIMIT && (Easy || Advanced)) {
    PaintHeaderTitle(&Context, Easy);
  }
  EndPaint(&Context);
}

// The choice at entry: the engine's answer, else the advanced flag of the settings.
BOOLEAN InitialScreenIsAdvanced() {
  // A non-zero host value settles the matter before the request is sent or the settings are read.
  if (HostValue(SETUP_VALUE_ADVANCED_ONLY) != 0) {
    return TRUE;
  }
  GUI_MESSAGE Request = {};
  Request.Window = gRootWindow;
  Request.Message = SETUP_REQUEST_INITIAL_SCREEN;
  Request.Result = GUI_RESULT_NOT_HANDLED;
  // The request goes to the root itself. Its id lies in the range that RootWindowProc forwards to
  // the advanced frame with the same record, so an answer written there arrives in this local
  // Request.
  SendMessageRecordTo(gRootWindow, &Request);
  // An engine that does not answer has no opinion: the settings decide.
  UINT64 Answer = Request.Result == GUI_RESULT_NOT_HANDLED ? 0 : Request.Param1;
  // With an answer of 2 the result is advanced, with 1 it is easy, and with 0 the settings flag
  // decides. Missing settings count as easy.
  if (Answer == ADVANCED_CHOICE) {
    return TRUE;
  }
  if (Answer != 0) {
    return FALSE;
  }
  return gSettings != NULL && (gSettings->Flags & SETUP_SETTINGS_FLAG_ADVANCED) != 0;
}

// Shows the direct children of Parent and leaves the one with the given id untouched; it does not
// hide that child. A NULL parent is accepted, so the result of FindChild can be passed straight
// in.
VOID ShowChildrenExcept(GUI_WINDOW *Parent, UINT32 Id) {
  if (Parent == NULL) {
    return;
  }
  for (GUI_WINDOW *Child = Parent->FirstChild; Child != NULL; Child = Child->Next) {
    if (Child->Id != Id) {
      ShowWindow(Child, TRUE);
    }
  }
}

// Brings up the GUI on GUI_MSG_ROOT_ENTER. The advanced frame gets the message and has its
// children shown first, then the resolution is applied, and after that the starting screen is
// chosen and redrawn.
VOID EnterScreens(GUI_MESSAGE *Message) {
  ClearScaleCache();
  FlushKeyboard();
  if (gAdvancedFrame != NULL) {
    SendMessageRecordTo(gAdvancedFrame, Message);
    ShowChildrenExcept(gAdvancedFrame, LOADLINE_CHART_ID);
    ShowChildrenExcept(FindChild(gAdvancedFrame, ADVANCED_BODY_ID), LOADLINE_CHART_ID);
    PostMessage(gAdvancedFrame, GUI_MSG_JOURNAL_CLEAR, 1, 0);
  }
  // Kept set through the resolution change and the first switch, so a mode switch message that
  // these steps cause cannot interfere with the choice being made.
  mModeSwitchBusy = TRUE;
  ApplyResolutionSetting();
  BOOLEAN Advanced = InitialScreenIsAdvanced();
  SwitchSetupMode(Advanced);
  SendMessage(gRootWindow, GUI_MSG_REDRAW, 0, 0);
  mModeSwitchBusy = FALSE;
  // GUI_MSG_ROOT_LEAVE does nothing until this is set, so leaving has an effect after a completed
  // entry but not before.
  gGuiEntered = TRUE;
  NotifyThemePlugins(GUI_THEME_NOTIFY_SCREEN_ENTERED);
}

// Param1 picks the kind of reload: 0 replaces the settings but carries the favorites over, 1
// replaces them and tells the advanced frame, and another value goes straight to clearing the
// journal.
VOID ReloadSettings(GUI_MESSAGE *Message) {
  if (Message->Param1 == 0) {
    UINT32 Favorites[SETUP_FAVORITE_COUNT];
    BOOLEAN Keep = gSettings != NULL;
    if (Keep) {
      // The favorites are copied to the stack because FreeSettings gives up the block they live
      // in. They go back afterwards if there is a settings block again.
      CopyMem(Favorites, gSettings->Favorites, sizeof(Favorites));
    }
    FreeSettings();
    SaveSettings(TRUE);
    if (Keep && gSettings != NULL) {
      CopyMem(gSettings->Favorites, Favorites, sizeof(Favorites));
    }
  } else if (Message->Param1 == 1) {
    if (Message->Param2 == 0 && gAdvancedFrame != NULL) {
      // Event 0 is sent, so the frame handles it while the old settings still exist. Event 1 below
      // is posted and reaches the frame after the replacement. A non-zero Param2 suppresses both.
      SendMessage(gAdvancedFrame, SETUP_REQUEST_SETTINGS_EVENT, 0, 0);
    }
    FreeSettings();
    SaveSettings(TRUE);
    if (Message->Param2 == 0 && gAdvancedFrame != NULL) {
      PostMessage(gAdvancedFrame, SETUP_REQUEST_SETTINGS_EVENT, 1, 0);
    }
  }
  if (gAdvancedFrame != NULL) {
    PostMessage(gAdvancedFrame, GUI_MSG_JOURNAL_CLEAR, 0, 0);
  }
}

VOID Idle(GUI_WINDOW *Root, GUI_MESSAGE *Message) {
  // The notice stays pending while there is no advanced frame, and is cleared once it has been
  // sent.
  if (gPendingNotice != 0 && gAdvancedFrame != NULL) {
    SendMessage(gAdvancedFrame, SETUP_REQUEST_SETTINGS_EVENT, 2, gPendingNotice);
    gPendingNotice = 0;
  }
  UINT32 Crc = SettingsCrc();
  GUI_ROOT_DATA *Data = RootData();
  // Each change of the CRC restarts the delay, so a run of edits ends in one save. With changes
  // seen at 0 s and 2 s, the 3000 ms run out at 5 s. Without class data the old CRC is kept, so a
  // later idle still notices the change.
  if (Crc != gSettingsCrc && Data != NULL) {
    gSettingsCrc = Crc;
    ResetTimer(Data->TimerSlot, GUI_ROOT_SAVE_DELAY_MS);
  }
  // The same idle record goes on to the windows below the root, after the root's own work.
  SendToDescendants(Message, NULL, FALSE);
}

// The top bar's clock and buttons (root children) report here. TRUE when Id is one of them.
BOOLEAN HandleTopBarCommand(GUI_WINDOW *Root, UINT64 Id) {
  switch (Id) {
    case GUI_CLOCK_ID:
      // A dialog that fails to open is logged, yet the command still counts as handled; TRUE tells
      // whose id it was, not whether the action worked.
      if (EFI_ERROR(OpenDateTimeDialog())) {
        DEBUG((DEBUG_ERROR, "root: the date and time dialog did not open\n"));
      }
      return TRUE;
    case GUI_TOP_BAR_ICON_FIRST:  // help
      // Help is turned into an F1 key for the current screen, so that screen decides what to show.
      // The root gets the key when there is no screen.
      PostMessage(gCurrentScreen != NULL ? gCurrentScreen : Root, GUI_MSG_KEY, GUI_KEY_F1, 0);
      return TRUE;
    case GUI_TOP_BAR_ICON_FIRST + 1:  // screenshot
      if (EFI_ERROR(SaveScreenshot())) {
        DEBUG((DEBUG_ERROR, "root: the screenshot was not saved\n"));
      }
      return TRUE;
    case GUI_TOP_BAR_ICON_FIRST + 2:  // search
      PostMessage(Root, GUI_MSG_ROOT_OPEN_SEARCH, 0, 0);
      return TRUE;
    case GUI_LANGUAGE_BUTTON_ID:
      SendMessage(Root, GUI_MSG_ROOT_HOST_ACTION, 0, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// Param2 of 1 starts the stopwatch in a slot and 0 reads it. Started at 5000 microseconds and read
// at 12500, it answers 7500. A slot out of range starts nothing and reads as 0.
VOID RootTiming(GUI_MESSAGE *Message) {
  UINT64 Slot = Message->Param1;
  if (Message->Param2 == 1 && Slot < ROOT_TIMING_SLOTS) {
    UpdateClock();
    mStopwatch[Slot] = GetMicroseconds();
  } else if (Message->Param2 == 0) {
    Message->Result = Slot < ROOT_TIMING_SLOTS ? GetMicroseconds() - mStopwatch[Slot] : 0;
  }
}

}  // namespace

UINT64 CallInRoot(GUI_ROOT_CALL Function, UINT64 A, UINT64 B, UINT64 C, UINT64 D) {
  if (gRootWindow == NULL || Function == NULL) {
    return EFI_NOT_READY;
  }
  GUI_MESSAGE Call = {};
  Call.Window = gRootWindow;
  Call.Message = GUI_MSG_CALL;
  Call.Param1 = (UINT64)(UINTN)Function;
  Call.Param2 = A;
  Call.Param3 = B;
  Call.Param4 = C;
  // The record has four parameters and the first holds the function, so the fourth argument
  // travels in Found. The GUI_MSG_CALL case unpacks the fields in the same order, and both places
  // have to change together.
  Call.Found = D;
  Call.Result = GUI_RESULT_NOT_HANDLED;
  // The earlier value is put back instead of FALSE, so that a call made from inside another root
  // call leaves the outer one's state as it found it.
  BOOLEAN Outer = mCallAllowed;
  mCallAllowed = TRUE;
  SendMessageRecordTo(gRootWindow, &Call);
  mCallAllowed = Outer;
  return Call.Result;
}

EFI_STATUS RequestHostLoadValues(UINT64 Which) {
  // A reference to the shared flag, so that a request made while the load message is being handled
  // is refused instead of starting a second load.
  BOOLEAN &Loading = gFrontEndState.LoadingHostValues;
  if (Loading) {
    return EFI_ALREADY_STARTED;
  }
  Loading = TRUE;
  if (gRootWindow != NULL) {
    // Sent, so the load has been handled when this returns; the text refresh is posted and follows
    // later from the queue. Without a root nothing is loaded and the result is still EFI_SUCCESS.
    SendMessage(gRootWindow, SETUP_REQUEST_LOAD_VALUES, Which, 0);
    PostMessage(gRootWindow, GUI_MSG_REFRESH_TEXTS, 0, 0);
  }
  Loading = FALSE;
  return EFI_SUCCESS;
}

UINTN FormatResolutionList(EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop, CHAR16 *Out, UINTN OutChars) {
  if (Out == NULL || OutChars == 0) {
    return 0;
  }
  Out[0] = 0;
  if (Gop == NULL || Gop->Mode == NULL || Gop->QueryMode == NULL) {
    return 0;
  }
  UINTN Length = 0;
  for (UINT32 Mode = 0; Mode < Gop->Mode->MaxMode; Mode++) {
    UINTN Size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = NULL;
    if (EFI_ERROR(Gop->QueryMode(Gop, Mode, &Size, &Info)) || Info == NULL) {
      continue;
    }
    // Two 11-character numbers with brackets, the x and the line break make 26 characters, so 32
    // leave room for the terminator.
    CHAR16 Line[32];
    BOOLEAN Current = Info->HorizontalResolution == ScreenWidth(gCurrentScreenSize) &&
                      Info->VerticalResolution == ScreenHeight(gCurrentScreenSize);
    UINTN LineLength = Size == 0
                           ? 0
                           : UnicodeSPrint(Line, sizeof(Line), Current ? u"<%dx%d>\n" : u"%dx%d\n",
                                           Info->HorizontalResolution, Info->VerticalResolution);
    // QueryMode allocates the information for its caller, so it is freed on each pass, before the
    // line is tested for room.
    FreePool(Info);
    // A line goes in whole or not at all; the text never grows past OutChars.
    if (LineLength == 0 || Length + LineLength >= OutChars) {
      continue;
    }
    CopyMem(Out + Length, Line, LineLength * sizeof(CHAR16));
    Length += LineLength;
    Out[Length] = 0;
  }
  return Length;
}

EFI_STATUS ShowResolutionList() {
  if (gGraphicsOutput == NULL) {
    return EFI_UNSUPPORTED;
  }
  CHAR16 *Text = (CHAR16 *)AllocateZeroPool(GUI_RESOLUTION_TEXT_CHARS * sizeof(CHAR16));
  if (Text == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  FormatResolutionList(gGraphicsOutput, Text, GUI_RESOLUTION_TEXT_CHARS);
  if (gRootTextBox != NULL) {
    gRootTextBox(Text, GUI_TEXT_RESOLUTIONS, 3);
  } else {
    RunConfirmBox(0, GUI_TEXT_RESOLUTIONS);
  }
  // The text is released as soon as the box returns, so a text box put in the seam has to be
  // finished with it by then.
  FreePool(Text);
  return EFI_SUCCESS;
}

EFI_STATUS ChooseResolution() {
  if (gSettings == NULL || gResolutionCount == 0 || gRootChoiceList == NULL) {
    return EFI_ABORTED;
  }
  constexpr UINTN ITEM_CHARS = 16;
  // One block holds the texts at 16 characters apiece, and Items points into it: entry 2 starts at
  // character 32. Both blocks have to last until the choice list has returned.
  CHAR16 *Texts = (CHAR16 *)AllocateZeroPool(gResolutionCount * ITEM_CHARS * sizeof(CHAR16));
  const CHAR16 **Items = (const CHAR16 **)AllocateZeroPool(gResolutionCount * sizeof(CHAR16 *));
  EFI_STATUS Status = EFI_ABORTED;
  if (Texts != NULL && Items != NULL) {
    UINT32 Selected = 0;
    for (UINT32 i = 0; i < gResolutionCount; i++) {
      Items[i] = Texts + i * ITEM_CHARS;
      UnicodeSPrint(Texts + i * ITEM_CHARS, ITEM_CHARS * sizeof(CHAR16), u"%dx%d",
                    gResolutionList[i].Width, gResolutionList[i].Height);
      if (gResolutionList[i].Width == gSettings->ResolutionWidth &&
          gResolutionList[i].Height == gSettings->ResolutionHeight) {
        Selected = i;
      }
    }
    INT32 Chosen = gRootChoiceList(GUI_TEXT_RESOLUTION_TOGGLE, Items, gResolutionCount, Selected);
    // A negative index means nothing was chosen. Picking the entry that was preselected also
    // changes nothing and leaves the status at EFI_ABORTED.
    if (Chosen >= 0 && (UINT32)Chosen < gResolutionCount && (UINT32)Chosen != Selected) {
      gSettings->ResolutionWidth = gResolutionList[Chosen].Width;
      gSettings->ResolutionHeight = gResolutionList[Chosen].Height;
      ApplyResolutionSetting();
      Status = EFI_SUCCESS;
    }
  }
  // Either allocation may have failed alone, so the two are tested and freed separately.
  if (Texts != NULL) FreePool(Texts);
  if (Items != NULL) FreePool(Items);
  return Status;
}

GUI_ROOT_DATA *RootData() {
  if (gRootWindow == NULL) {
    return NULL;
  }
  // The pointer belongs to the window's class data; callers do not free it and have to handle
  // NULL.
  return (GUI_ROOT_DATA *)GetWindowClassData(gRootWindow, GUI_CLASS_ROOT);
}

VOID ConfirmExit(BOOLEAN Save) {
  if (mConfirmOpen) {
    return;
  }
  mConfirmOpen = TRUE;
  UINT32 Title = Save ? GUI_TEXT_SAVE_AND_EXIT : GUI_TEXT_DISCARD_AND_EXIT;
  UINT64 Answer = gRootMessageBox != NULL
                      ? gRootMessageBox(GUI_TEXT_ARE_YOU_SURE, Title, CONFIRM_FLAGS)
                      : RunConfirmBox(GUI_TEXT_ARE_YOU_SURE, Title);
  if (Answer == CONFIRMED && gRootWindow != NULL) {
    // A modal window that is still alive is destroyed before the quit message is posted. The root
    // is tested again above because the question box has run in between.
    if (gModalWindow != NULL && IsWindowAlive(gModalWindow)) {
      DestroyWindow(gModalWindow);
    }
    gExitCode = Save ? SETUP_EXIT_SAVE : SETUP_EXIT_DISCARD;
    PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
  }
  // Tests the exit code, not the answer, so the windows are also told when GUI_MSG_ROOT_EXIT set a
  // code in the meantime. The children hear of it before the root does.
  if (gExitCode != SETUP_EXIT_NONE && gRootWindow != NULL) {
    for (GUI_WINDOW *Child = gRootWindow->FirstChild; Child != NULL; Child = Child->Next) {
      SendMessage(Child, GUI_MSG_EXITING, 0, 0);
    }
    SendMessage(gRootWindow, GUI_MSG_EXITING, 0, 0);
  }
  mConfirmOpen = FALSE;
}

UINT64 EFIAPI RootWindowProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Root = Message->Window != NULL ? Message->Window : gRootWindow;
  GUI_ROOT_DATA *Data =
      Root != NULL ? (GUI_ROOT_DATA *)GetWindowClassData(Root, GUI_CLASS_ROOT) : NULL;
  UINT64 Id = Message->Message;
  // The same record is forwarded, not a copy, so answers written by the advanced frame reach the
  // sender. The settings event is left out of the range because the root sends it to the frame
  // directly.
  if (Id >= SETUP_REQUEST_FIRST && Id <= SETUP_REQUEST_LAST && Id != SETUP_REQUEST_SETTINGS_EVENT) {
    if (gAdvancedFrame != NULL) {
      SendMessageRecordTo(gAdvancedFrame, Message);
    }
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Id) {
    case GUI_MSG_TIMER:
      // Timers with another slot are passed on untouched. After the save the delay goes back to 0,
      // as it was at creation, and Idle sets 3000 ms again at the next change.
      if (Data != NULL && Message->Param1 == Data->TimerSlot) {
        SaveSettings(gAdvancedFrame != NULL && IsWindowVisible(gAdvancedFrame));
        ResetTimer(Data->TimerSlot, 0);
      }
      break;
    case GUI_MSG_IDLE:
      Idle(Root, Message);
      break;
    case GUI_MSG_SCREEN_SIZE_CHANGED:
      // Cached scale results belong to the old size, so they go before the window is resized and
      // the theme is asked for its header rectangle again.
      ClearScaleCache();
      {
        const INT32 Position[2] = {0, 0};
        const INT32 Size[2] = {(INT32)Message->Param1, (INT32)Message->Param2};
        SetWindowPos(Root, NULL, Position, Size);
      }
      if (Data != NULL) {
        FillHeaderRect(Data);
      }
      break;
    case GUI_MSG_CALL:
      if (mCallAllowed && Message->Param1 != 0) {
        // A call made inside the function through CallInRoot sets the flag again for its own
        // record and then restores FALSE. Setting TRUE afterwards matches the state CallInRoot had
        // established for this record.
        mCallAllowed = FALSE;  // not for what the call itself sends
        Message->Result = ((GUI_ROOT_CALL)(UINTN)Message->Param1)(Message->Param2, Message->Param3,
                                                                  Message->Param4, Message->Found);
        mCallAllowed = TRUE;
        return 0;
      }
      Message->Result = EFI_ACCESS_DENIED;
      return 0;
    case GUI_MSG_ROOT_MESSAGE_BOX:
      Message->Result = gRootMessageBox != NULL ? gRootMessageBox(0, 0, 1) : RunConfirmBox(0, 0);
      return 0;
    case GUI_MSG_ROOT_SCREENSHOT:
      Message->Result = CallSeam(GuiSeamSaveScreenshot, Message);
      return 0;
    case GUI_MSG_PAINT:
      PaintRoot(Message);
      Message->Result = 0;
      return 0;
    case GUI_MSG_CREATE:
      if (Data != NULL) {
        // The timer is created with a delay of 0; Idle gives it a real delay when the settings
        // change.
        Data->TimerSlot = SetTimer(Root, 0);
        FillHeaderRect(Data);
        Data->HeaderX = HEADER_X;
        Data->HeaderY = HEADER_Y;
        UINT16 Background = InternSkin(GetThemeImage(THEME_IMAGE_ROOT_BACKGROUND), 0, 0);
        // The three screens start with the same background. GUI_MSG_ROOT_SET_PARAMS2 can give them
        // different ones later.
        Data->EasyBackgroundSkin = Data->AdvancedBackgroundSkin = Data->PageBackgroundSkin = Background;
        if (HostValue(SETUP_VALUE_NO_HEADER_IMAGE) == 0) {
          Data->HeaderSkin = InternSkin(GetThemeImage(THEME_IMAGE_ROOT_HEADER), 0, 0);
        }
      }
      // Takes the present settings as the baseline, so that the first idle does not schedule a
      // save for settings nobody has changed.
      gSettingsCrc = SettingsCrc();
      // Both messages come back to this procedure from the queue, after creation: the first
      // imports the host tables, the second sets the platform language, since its Param1 is 0.
      PostMessage(Root, GUI_MSG_REQUEST_TAB_ORDER, 0, 0);
      PostMessage(Root, GUI_MSG_ROOT_SET_LANGUAGE, 0, HostValue(SETUP_VALUE_LANGUAGE_INDEX));
      break;
    case GUI_MSG_DESTROY:
      SaveSettings(TRUE);
      PostMessage(Root, GUI_MSG_QUIT, 0, 0);
      break;
    case GUI_MSG_FIND_FOCUS:
      // The search for the focus belongs to the current screen, which gets the caller's record.
      // Without a screen the caller reads EFI_NOT_STARTED.
      if (gCurrentScreen == NULL) {
        Message->Result = EFI_NOT_STARTED;
        return 0;
      }
      SendMessageRecordTo(gCurrentScreen, Message);
      return 0;
    case GUI_MSG_REQUEST_TAB_ORDER:
      ImportHostTables();
      break;
    case GUI_MSG_MOUSE_ENTER:
      SetCursorShape(0);
      break;
    case GUI_MSG_COMMAND:
      if (Message->Param1 == GUI_CMD_SAVE_AND_EXIT || Message->Param1 == GUI_CMD_DISCARD_AND_EXIT) {
        ConfirmExit(Message->Param1 == GUI_CMD_SAVE_AND_EXIT);
        Message->Result = 0;
      } else if (Message->Param1 == GUI_CMD_HELP) {
        OpenHotkeyLegend();
        Message->Result = 0;
      } else if (HandleTopBarCommand(Root, Message->Param1)) {
        Message->Result = 0;
      } else if (Message->Param1 == EASY_MODE_TOGGLE_ID && gEasyModePage != NULL) {
        // The easy-mode page's switch, asked for by pages that need the advanced frame shown
        // (favorites, the flash page).
        PostMessage(gEasyModePage, GUI_MSG_COMMAND, EASY_MODE_TOGGLE_ID, 0);
        Message->Result = 0;
      }
      break;
    case GUI_MSG_HELP:
      PostMessage(Root, GUI_MSG_COMMAND, GUI_CMD_HELP, 0);
      Message->Result = 0;
      break;
    case GUI_MSG_REFRESH_TEXTS: {
      GUI_MESSAGE Texts = {};
      Texts.Window = Root;
      Texts.Message = GUI_MSG_TEXTS_CHANGED;
      SendToDescendants(&Texts, NULL, FALSE);
      Message->Result = 0;
      break;
    }
    case GUI_MSG_ROOT_SWITCH_MODE:
      // A query result of 0 blocks the switch, as does an entry still in progress.
      if (SendMessage(Root, GUI_MSG_OPTPOPUP_QUERY, 0, 0) != 0 && !mModeSwitchBusy) {
        SwitchSetupMode(Message->Param1 != 0);
        if (gSettings != NULL) {
          BOOLEAN Advanced = gAdvancedFrame != NULL && IsWindowVisible(gAdvancedFrame);
          // The flag is taken from what is visible after the switch, not from what was requested,
          // so a switch that did not happen is not recorded as done.
          gSettings->Flags = (gSettings->Flags & ~SETUP_SETTINGS_FLAG_ADVANCED) |
                             (Advanced ? SETUP_SETTINGS_FLAG_ADVANCED : 0);
        }
      }
      break;
    case GUI_MSG_ROOT_ENTER:
      EnterScreens(Message);
      break;
    case GUI_MSG_ROOT_LEAVE:
      if (gGuiEntered) {
        SetBestGraphicsMode(MakeScreenSize(1920, 1080));
        RestoreConsoleHooks();
        gGuiLeft = TRUE;
      }
      break;
    case GUI_MSG_ROOT_RELOAD_SETTINGS:
      ReloadSettings(Message);
      break;
    case GUI_MSG_ROOT_SAVE_SETTINGS:
      SaveSettings(TRUE);
      break;
    case GUI_MSG_ROOT_SET_PARAMS:
      if (Data != NULL) {
        // Skin 0 removes the header. Param2 with all bits set keeps the position; otherwise x is
        // in the low 16 bits and y above them, so x 44 and y 24 arrive as 0x0018002C. Param3 packs
        // width and height in the same order, with 0 for the image's own size.
        Data->HeaderSkin = (UINT16)Message->Param1;
        if (Message->Param2 != ~(UINT64)0) {
          Data->HeaderX = (UINT32)(Message->Param2 & 0xFFFF);
          Data->HeaderY = (UINT32)(Message->Param2 >> 16);
        }
        Data->HeaderWidth = (UINT32)(Message->Param3 & 0xFFFF);
        Data->HeaderHeight = (UINT32)((Message->Param3 >> 16) & 0xFFFF);
      }
      break;
    case GUI_MSG_ROOT_SET_PARAMS2:
      if (Data != NULL) {
        // Here 0 means no change, so one background can be replaced without knowing the other two.
        if (Message->Param1 != 0) Data->EasyBackgroundSkin = (UINT16)Message->Param1;
        if (Message->Param2 != 0) Data->PageBackgroundSkin = (UINT16)Message->Param2;
        if (Message->Param3 != 0) Data->AdvancedBackgroundSkin = (UINT16)Message->Param3;
      }
      break;
    case GUI_MSG_ROOT_EXIT:
      // Codes outside this range are ignored. No question is asked on this path, unlike
      // ConfirmExit.
      if (Message->Param1 >= SETUP_EXIT_SAVE && Message->Param1 <= SETUP_EXIT_SAVE_AND_STAY) {
        gExitCode = (INT32)Message->Param1;
        PostMessage(Root, GUI_MSG_QUIT, 0, 0);
      }
      break;
    case GUI_MSG_ROOT_TIMING:
      RootTiming(Message);
      return 0;
    case GUI_MSG_ROOT_SET_NOTICE:
      // Holds one notice: a newer value replaces one that Idle has not delivered yet.
      gPendingNotice = Message->Param1;
      break;
    case GUI_MSG_ROOT_GET_SETTINGS:
      // Hands out the live settings block, not a copy, and NULL when there is none. ReloadSettings
      // frees that block, so the pointer must not be kept across a reload.
      Message->Param1 = (UINT64)(UINTN)gSettings;
      Message->Param2 = sizeof(SETUP_SETTINGS);
      Message->Result = 0;
      return 0;
    case GUI_MSG_ROOT_SET_LANGUAGE:
      // Param1 selects what Param2 means: 0 for a language index, 1 for a mouse speed. Both are
      // ignored while there are no settings.
      if (gSettings != NULL && Message->Param1 == 0) {
        SetPlatformLanguage((INT32)Message->Param2);
      } else if (gSettings != NULL && Message->Param1 == 1) {
        SetMouseSpeed((INT32)Message->Param2);
      }
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

}  // namespace setup_gui
