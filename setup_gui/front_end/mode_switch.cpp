// The mode toggle and buttons, the easy-mode page's switch command, and the theme choice
// question. Theme instances come from plug-ins: their name field is read no further than
// its 64 bytes.
#include "front_end/mode_switch.h"

#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/mode_buttons.h"
#include "front_end/session.h"
#include "front_end/settings.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_dialogs.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/gui_theme_protocol.h"
#include "toolkit/control_common.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "uefi/system_table.h"

namespace setup_gui {

UINT16 &gModeButtonClassId = gFrontEndState.ModeButtonClassId;
BOOLEAN &gModeSwitchBusy = gFrontEndState.ModeSwitchBusy;

namespace {

// Each half has three pictures: plain, shown while its mode is on screen, and hot under the
// pointer.
constexpr UINT32 IMAGE_EASY = SETUP_MODE_IMAGE_EASY, IMAGE_EASY_SHOWN = 21, IMAGE_EASY_HOT = SETUP_MODE_IMAGE_EASY_HOT;
constexpr UINT32 IMAGE_ADVANCED = SETUP_MODE_IMAGE_ADVANCED, IMAGE_ADVANCED_SHOWN = 11,
                 IMAGE_ADVANCED_HOT = SETUP_MODE_IMAGE_ADVANCED_HOT;
constexpr UINTN METRIC_X = SETUP_MODE_METRIC_X, METRIC_Y = SETUP_MODE_METRIC_Y, METRIC_WIDTH = 4,
                METRIC_ADVANCED_X = SETUP_MODE_METRIC_ADVANCED_DX;
constexpr UINTN DEFAULT_X = SETUP_MODE_DEFAULT_X, DEFAULT_Y = SETUP_MODE_DEFAULT_Y, DEFAULT_WIDTH = 773,
                DEFAULT_ADVANCED_X = SETUP_MODE_DEFAULT_ADVANCED_DX;
// Kept as the toggle's window value: the half the pointer was last seen over.
constexpr UINT64 HALF_NONE = 0, HALF_EASY = 1, HALF_ADVANCED = 2;
constexpr UINTN THEME_NAME_CHARS = 32;  // the 64-byte name field
constexpr UINT32 THEME_CURRENT_FLAG = 0x10000000;

// A frame that does not exist counts as not shown.
BOOLEAN AdvancedShown() { return gAdvancedFrame != NULL && IsWindowVisible(gAdvancedFrame); }

VOID DrawHalf(GUI_PAINT_CONTEXT *Pc, UINT32 ImageId, INT32 X) {
  GUI_IMAGE *Image = GetThemeImageById(ImageId, FALSE);
  if (Image != NULL) {
    DrawImageScaled(Pc, Image, X, 0, ScaleX(Image->Width), ScaleY(Image->Height), GUI_ROP_BLEND);
  }
}

// Only tracks the pointer and paints. Everything but painting is passed on to the skin button
// class, which this class is registered on top of.
UINT64 EFIAPI ModeToggleProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Toggle = MessageWindow(Message);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
    case GUI_MSG_MOUSE_LEAVE:
      SetWindowValue(Toggle, HALF_NONE);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_MOUSE_MOVE: {
      const INT32 Width = Toggle->Rect.Right - Toggle->Rect.Left;
      // Left of the middle is the easy half. At a width of 773 the middle is 386, so 385 is easy
      // and 386 advanced.
      const UINT64 Half = (INT32)(INT64)Message->Param1 < Width / 2 ? HALF_EASY : HALF_ADVANCED;
      // Repaints on a change of half only, not on each pointer move.
      if (Half != GetWindowValue(Toggle)) {
        SetWindowValue(Toggle, Half);
        InvalidateRect(Toggle, NULL, FALSE);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_PAINT: {
      if (gActiveTheme == NULL) {
        return AnswerWith(Message, 0);
      }
      PAINT_SCOPE Paint(Message);
      if (!Paint) {
        return AnswerWith(Message, 0);
      }
      const BOOLEAN Hover = (Toggle->Flags & GUI_WINDOW_FLAG_HOVER) != 0;
      const UINT64 Half = GetWindowValue(Toggle);
      UINT32 Left, Right;
      // The half whose mode is on screen has no hot picture; only the other one reacts to the
      // pointer.
      if (AdvancedShown()) {
        Left = Hover && Half == HALF_EASY ? IMAGE_EASY_HOT : IMAGE_EASY;
        Right = IMAGE_ADVANCED_SHOWN;
      } else {
        Left = IMAGE_EASY_SHOWN;
        Right = Hover && Half == HALF_ADVANCED ? IMAGE_ADVANCED_HOT : IMAGE_ADVANCED;
      }
      DrawHalf(Paint.Get(), Left, 0);
      DrawHalf(Paint.Get(), Right, ScaleX((INT32)GetThemeMetric(METRIC_ADVANCED_X, DEFAULT_ADVANCED_X)));
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace

GUI_WINDOW *CreateModeToggle(GUI_WINDOW *Parent, UINT32 Id) {
  if (HostValue(SETUP_VALUE_ADVANCED_ONLY) != 0 || gActiveTheme == NULL || Parent == NULL) {
    return NULL;
  }
  EFI_STATUS Status = RegisterDynamicClass(ModeToggleProc, SkinButtonClass(), 0, &gModeButtonClassId);
  // EFI_ALREADY_STARTED is no failure: the class is there from an earlier call and
  // gModeButtonClassId is used as it stands.
  if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
    DEBUG((DEBUG_ERROR, "Mode toggle: class not registered (%r)\n", Status));
    return NULL;
  }
  // The hot easy picture sets the height; without it 48 design pixels are taken.
  GUI_IMAGE *Hot = GetThemeImageById(IMAGE_EASY_HOT, FALSE);
  const INT32 Height = ScaleY(Hot != NULL ? Hot->Height : 48);
  GUI_WINDOW *Toggle = CreateWindow(Id, Parent, ScaleX((INT32)GetThemeMetric(METRIC_X, DEFAULT_X)),
                                    ScaleY((INT32)GetThemeMetric(METRIC_Y, DEFAULT_Y)),
                                    ScaleX((INT32)GetThemeMetric(METRIC_WIDTH, DEFAULT_WIDTH)), Height, 0,
                                    GUI_WINDOW_FLAG_VISIBLE, gModeButtonClassId, NULL);
  if (Toggle == NULL) {
    DEBUG((DEBUG_ERROR, "Mode toggle: window not created\n"));
    return NULL;
  }
  Toggle->Flags &= ~(GUI_WINDOW_FLAG_FOCUSABLE | GUI_WINDOW_FLAG_DISABLED);
  BringWindowToTop(Toggle);
  return Toggle;
}

BOOLEAN RunEasyModeSwitch() {
  // Turns away a call that arrives while a switch is still running, for instance from a handler of
  // the close messages sent below.
  if (gModeSwitchBusy) {
    return FALSE;
  }
  gModeSwitchBusy = TRUE;
  // Open popups (choosers, message boxes run from a panel) close before the screen changes.
  if (gRootWindow != NULL) {
    GUI_MESSAGE Close = {};
    Close.Window = gRootWindow;
    Close.Message = GUI_MSG_CLOSE_POPUP;
    SendToDescendants(&Close, NULL, FALSE);
  }
  SwitchSetupMode(TRUE);
  // The flag follows what is visible after the switch, not what was asked for, so this has to come
  // after SwitchSetupMode.
  if (gSettings != NULL) {
    if (AdvancedShown()) {
      gSettings->Flags |= SETUP_SETTINGS_FLAG_ADVANCED;
    } else {
      gSettings->Flags &= ~SETUP_SETTINGS_FLAG_ADVANCED;
    }
  }
  gModeSwitchBusy = FALSE;
  return TRUE;
}

// Gives one packed number per theme instance: string id in bits 0 to 15, theme id in bits 16 to
// 23, THEME_CURRENT_FLAG above them. The caller frees *Entries, which is NULL when the result is
// 0.
UINTN ListThemes(UINT32 **Entries) {
  if (Entries == NULL) {
    return 0;
  }
  *Entries = NULL;
  EFI_HANDLE *Handles = NULL;
  UINTN HandleCount = 0;
  if (gBS == NULL ||
      EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, (EFI_GUID *)&gGuiThemeProtocolGuid, NULL, &HandleCount, &Handles)) ||
      Handles == NULL || HandleCount == 0) {
    return 0;
  }
  // Room for all handles, though some may be skipped. If it fails the loop does not run and the
  // result is 0.
  UINT32 *List = (UINT32 *)AllocateZeroPool(HandleCount * sizeof(UINT32));
  UINTN Count = 0;
  // Only the low byte of a theme id is compared, the same part that the entry can hold.
  const UINT32 Current = (UINT32)HostValue(SETUP_VALUE_THEME_ID) & 0xFF;
  for (UINTN Index = 0; List != NULL && Index < HandleCount; Index++) {
    GUI_THEME_PROTOCOL *Theme = NULL;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], (EFI_GUID *)&gGuiThemeProtocolGuid, (VOID **)&Theme)) ||
        Theme == NULL || Theme->Signature != GUI_THEME_SIGNATURE_THEME) {
      continue;
    }
    // The name field need not hold its terminator: copy at most its 32 characters.
    CHAR16 Name[THEME_NAME_CHARS + 1];
    CopyMem(Name, Theme->PluginData, THEME_NAME_CHARS * sizeof(CHAR16));
    Name[THEME_NAME_CHARS] = 0;
    EFI_STRING_ID Id = 0;
    // Without the host's string service the id stays 0 and the theme is still listed.
    if (gHostServices != NULL && gHostServices->HostNewString != NULL && gHostHiiHandle != NULL) {
      Id = gHostServices->HostNewString(*gHostHiiHandle, Name);
    }
    // String id 0x0123 and theme id 5 give 0x00050123, or 0x10050123 for the current theme.
    UINT32 Entry = (UINT32)Id | (Theme->ThemeId & 0xFF) << 16;
    if ((Theme->ThemeId & 0xFF) == Current) {
      Entry |= THEME_CURRENT_FLAG;
    }
    List[Count++] = Entry;
  }
  // LocateHandleBuffer allocates the handle array and leaves freeing it to its caller.
  gBS->FreePool(Handles);
  if (Count == 0 && List != NULL) {
    FreePool(List);
    List = NULL;
  }
  *Entries = List;
  return Count;
}

UINT32 ListThemeEntries(UINT32 **Entries) { return (UINT32)ListThemes(Entries); }

UINT8 *AppendIfrRecord(SETUP_IFR_BUFFER *Buffer, const VOID *Record, UINTN Length) {
  // Used is tested against Size first, as the subtraction would otherwise wrap and let too long a
  // record through. A refused record leaves the buffer untouched.
  if (Buffer == NULL || Buffer->Data == NULL || Record == NULL || Buffer->Used > Buffer->Size ||
      Length > Buffer->Size - Buffer->Used) {
    return NULL;
  }
  UINT8 *At = Buffer->Data + Buffer->Used;
  CopyMem(At, Record, Length);
  Buffer->Used += Length;
  return At;
}

namespace {

constexpr UINT8 IFR_ONE_OF = 0x05, IFR_ONE_OF_OPTION = 0x09, IFR_END = 0x29, IFR_SCOPE = 0x80;
constexpr UINT16 THEME_VARSTORE = 0xF101, THEME_VAR_OFFSET = 0x0199;
constexpr UINT8 QUESTION_RESET_REQUIRED = 0x10, OPTION_DEFAULT = 0x10;

// Low byte first, the order IFR uses; writing single bytes puts no alignment demand on At.
VOID PutWord(UINT8 *At, UINT16 Value) {
  At[0] = (UINT8)Value;
  At[1] = (UINT8)(Value >> 8);
}

}  // namespace

// Appends a one-of question, the theme options if Prompt is the theme question's, and the end
// opcode. The result points into the buffer, so it holds only while Data stays in place. On NULL,
// Used is as it was before the call.
UINT8 *BuildOneOfOpcode(SETUP_IFR_BUFFER *Buffer, UINT16 Prompt, UINT16 Help, UINT8 Width) {
  if (Width != 1 && Width != 2 && Width != 4 && Width != 8) {
    return NULL;
  }
  const UINTN Start = Buffer != NULL ? Buffer->Used : 0;
  // Sized for the widest case: 14 fixed bytes, then minimum, maximum and step of Width bytes each,
  // which stay 0.
  UINT8 OneOf[14 + 3 * 8] = {};
  OneOf[0] = IFR_ONE_OF;
  // The length shares its byte with the scope bit. Width 1 gives 17 | 0x80 = 0x91; even width 8
  // gives only 38, which stays clear of that bit.
  OneOf[1] = (UINT8)((14 + 3 * Width) | IFR_SCOPE);
  PutWord(OneOf + 2, Prompt);
  PutWord(OneOf + 4, Help);
  PutWord(OneOf + 8, THEME_VARSTORE);
  PutWord(OneOf + 10, THEME_VAR_OFFSET);
  OneOf[12] = QUESTION_RESET_REQUIRED;
  UINT8 *First = AppendIfrRecord(Buffer, OneOf, 14 + 3 * (UINTN)Width);
  if (First == NULL) {
    return NULL;
  }
  if (Prompt == THEME_QUESTION_PROMPT) {
    UINT32 *Themes = NULL;
    const UINTN Count = ListThemes(&Themes);
    for (UINTN Index = 0; Index < Count; Index++) {
      UINT8 Option[6 + 8] = {};
      Option[0] = IFR_ONE_OF_OPTION;
      Option[1] = (UINT8)(6 + Width);
      // The cast keeps the low 16 bits, the string id of the theme's name.
      PutWord(Option + 2, (UINT16)Themes[Index]);
      Option[4] = (Themes[Index] & THEME_CURRENT_FLAG) != 0 ? OPTION_DEFAULT : 0;
      // For 0x10050123 the shift gives 0x1005, and the cast drops the current flag and leaves
      // theme id 5.
      Option[6] = (UINT8)(Themes[Index] >> 16);
      if (AppendIfrRecord(Buffer, Option, 6 + (UINTN)Width) == NULL) {
        // Taking Used back drops the question and the options appended so far, so no half-built
        // question stays in the buffer.
        Buffer->Used = Start;
        FreePool(Themes);
        return NULL;
      }
    }
    if (Themes != NULL) {
      FreePool(Themes);
    }
  }
  // Closes the scope the question opened, and is needed even when there are no options.
  const UINT8 End[2] = {IFR_END, 2};
  if (AppendIfrRecord(Buffer, End, sizeof(End)) == NULL) {
    Buffer->Used = Start;
    return NULL;
  }
  return First;
}

}  // namespace setup_gui
