// The dialog base class (GUI_CLASS_DIALOG): layout helpers, the older look's frame and
// close box, Esc, arrow focus and the end of the modal loop with the window.
#include "library/base_memory.h"
#include "library/debug.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/file_dialog.h"
#include "toolkit/focus.h"
#include "toolkit/gui_seams.h"
#include "toolkit/raster_blit.h"
#include "toolkit/raster_window.h"
#include "toolkit/message.h"
#include "toolkit/screen.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

// Window insets of the client area (design units) without a theme that reports its own.
constexpr INT32 INSET_LEFT = 80;
constexpr INT32 INSET_RIGHT = 140;
constexpr INT32 INSET_TOP = 140;
constexpr INT32 INSET_BOTTOM = 80;
constexpr INT32 CLOSE_BOX_SIZE = 40;
constexpr INT32 CLOSE_BOX_RIGHT = 184;
constexpr INT32 CLOSE_BOX_Y = 70;
constexpr UINT32 CLOSE_BOX_IMAGE = 3614;
constexpr UINT32 CLOSE_BOX_HOT_IMAGE = 3615;
constexpr INT32 FRAME_INSET_X = 170;
constexpr INT32 FRAME_INSET_Y = 140;
constexpr INT32 TITLE_Y = 80;
constexpr INT32 TITLE_MARGIN = 24;
constexpr INT32 FALLBACK_MARGIN = 40;     // design units between the window edge and the box
constexpr INT32 FALLBACK_EDGE_LINES = 2;

GUI_WINDOW *Alive(GUI_WINDOW *Window) { return Window != nullptr && IsWindowAlive(Window) ? Window : nullptr; }

INT32 Width(const GUI_WINDOW *W) { return W->Rect.Right - W->Rect.Left; }
INT32 Height(const GUI_WINDOW *W) { return W->Rect.Bottom - W->Rect.Top; }

// Up and Down step the focus through the focused control's siblings, wrapping.
BOOLEAN MoveFocusAmongSiblings(GUI_WINDOW *Dialog, BOOLEAN Forward) {
  GUI_WINDOW *Focused = Alive(gFocusWindow);
  if (Focused == nullptr || Focused->Parent != Dialog) return FALSE;
  // Children are listed top first; walk the list as a ring from the focused one.
  GUI_WINDOW *Children[64];
  UINT32 Count = 0, At = 0;
  for (GUI_WINDOW *C = Dialog->FirstChild; C != nullptr && Count < 64; C = C->Next) {
    if (C == Focused) At = Count;
    Children[Count++] = C;
  }
  for (UINT32 Step = 1; Step < Count; Step++) {
    UINT32 Index = Forward ? (At + Count - Step) % Count : (At + Step) % Count;
    if (IsWindowFocusable(Children[Index])) {
      SetFocus(Children[Index]);
      return TRUE;
    }
  }
  return FALSE;
}

// The nine frame pieces around the body: corners at their size, edges repeated a pixel at a
// time. FALSE (nothing drawn) when the theme lacks a corner.
BOOLEAN PaintFrameImages(GUI_PAINT_CONTEXT *Pc, INT32 W, INT32 H) {
  GUI_IMAGE *TopLeft = GetThemeImageById(3585, FALSE), *TitlePiece = GetThemeImageById(3586, FALSE);
  GUI_IMAGE *Top = GetThemeImageById(3587, FALSE), *TopRight = GetThemeImageById(3588, FALSE);
  GUI_IMAGE *Left = GetThemeImageById(3589, FALSE), *Right = GetThemeImageById(3591, FALSE);
  GUI_IMAGE *BottomLeft = GetThemeImageById(3592, FALSE), *Bottom = GetThemeImageById(3593, FALSE);
  GUI_IMAGE *BottomRight = GetThemeImageById(3590, FALSE);
  if (TopLeft == nullptr || TopRight == nullptr || BottomLeft == nullptr || BottomRight == nullptr) return FALSE;
  DrawImage(Pc, TopLeft, 0, 0, GUI_ROP_BLEND);
  INT32 X = TopLeft->Width;
  if (TitlePiece != nullptr) {
    DrawImage(Pc, TitlePiece, X, 0, GUI_ROP_BLEND);
    X += TitlePiece->Width;
  }
  for (; Top != nullptr && Top->Width > 0 && X < W - TopRight->Width; X++) DrawImagePart(Pc, Top, X, 0, 0, 0, 1, Top->Height, GUI_ROP_BLEND);
  DrawImage(Pc, TopRight, W - TopRight->Width, 0, GUI_ROP_BLEND);
  for (INT32 Y = TopLeft->Height; Left != nullptr && Y < H - BottomLeft->Height; Y++) DrawImagePart(Pc, Left, 0, Y, 0, 0, Left->Width, 1, GUI_ROP_BLEND);
  for (INT32 Y = TopRight->Height; Right != nullptr && Y < H - BottomRight->Height; Y++)
    DrawImagePart(Pc, Right, W - Right->Width, Y, 0, 0, Right->Width, 1, GUI_ROP_BLEND);
  DrawImage(Pc, BottomLeft, 0, H - BottomLeft->Height, GUI_ROP_BLEND);
  for (X = BottomLeft->Width; Bottom != nullptr && X < W - BottomRight->Width; X++)
    DrawImagePart(Pc, Bottom, X, H - Bottom->Height, 0, 0, 1, Bottom->Height, GUI_ROP_BLEND);
  DrawImage(Pc, BottomRight, W - BottomRight->Width, H - BottomRight->Height, GUI_ROP_BLEND);
  return TRUE;
}

// Without the frame images: one plain box around the title, the close box and the client
// area, its body in the theme's body colour 45 and its edge in colour 46, so that the box never
// melts into a page drawn in the body colour.
VOID PaintFallbackFrame(GUI_PAINT_CONTEXT *Pc, INT32 W, INT32 H) {
  GUI_RECT Box = {ScaleX(FALLBACK_MARGIN), ScaleY(FALLBACK_MARGIN), W - ScaleX(FALLBACK_MARGIN), H - ScaleY(FALLBACK_MARGIN)};
  FillRect(Pc, &Box, ThemeColour(45));
  for (INT32 Line = 0; Line < FALLBACK_EDGE_LINES && Box.Left < Box.Right && Box.Top < Box.Bottom; Line++) {
    FrameRect(Pc, &Box, ThemeColour(46));
    Box = {Box.Left + 1, Box.Top + 1, Box.Right - 1, Box.Bottom - 1};
  }
}

VOID PaintOlderFrame(GUI_MESSAGE *Message, GUI_WINDOW *Dialog, const GUI_DIALOG_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  const INT32 W = Width(Dialog), H = Height(Dialog);
  GUI_RECT Body = {ScaleX(FRAME_INSET_X), ScaleY(FRAME_INSET_Y), W - ScaleX(FRAME_INSET_X), H - ScaleY(FRAME_INSET_Y)};
  FillRect(Paint.Get(), &Body, ThemeColour(45));
  if (!PaintFrameImages(Paint.Get(), W, H)) {
    PaintFallbackFrame(Paint.Get(), W, H);
  }
  if (Dialog->Text != 0) {
    CHAR16 Title[GUI_TEXT_RESOLVE_CHARS];
    ResolveText(Dialog->Text, Title, GUI_TEXT_RESOLVE_CHARS);
    GUI_FONT Font = MakeFont(Data->TitleFontSize, ThemeColour(47));
    INT32 Size[2];
    MeasureInFont(Title, &Font, Size);
    SetPaintFont(Paint.Get(), 0, Data->TitleFontSize, ThemeColour(47));
    DrawText(Paint.Get(), (W - Size[0]) / 2, ScaleY(TITLE_Y), Title);
  }
}

// Newer look: the theme styles the dialog; one that gave it no background still gets a body,
// a frame and its title, so that it is never drawn invisible.
VOID PaintPlainBody(GUI_MESSAGE *Message, GUI_WINDOW *Dialog, const GUI_DIALOG_DATA *Data) {
  const GUI_SKIN *Background = StateSkin(Dialog, WindowSkinState(Dialog), GuiSkinBackground);
  if (Background != nullptr && (Background->Image != nullptr || Background->Colour != 0)) return;
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_RECT Box = ClientBox(Dialog);
  FillRect(Paint.Get(), &Box, ThemeColour(45));
  FrameRect(Paint.Get(), &Box, ThemeColour(46));
  if (Dialog->Text != 0) {
    CHAR16 Title[GUI_TEXT_RESOLVE_CHARS];
    ResolveText(Dialog->Text, Title, GUI_TEXT_RESOLVE_CHARS);
    GUI_RECT Client;
    GetDialogClientRect(Dialog, &Client);
    SetPaintFont(Paint.Get(), 0, Data->TitleFontSize, ThemeColour(47));
    DrawText(Paint.Get(), Client.Left, ScaleY(TITLE_Y) / 2, Title);
  }
}

VOID Relayout(GUI_WINDOW *Dialog, GUI_DIALOG_DATA *Data) {
  GUI_WINDOW *Close = FindChild(Dialog, GUI_DIALOG_CLOSE_BOX_ID);
  if (Close != nullptr) DestroyWindow(Close);
  if (gThemeIdUnder21 && !Data->CloseBoxHidden) {
    Close = CreateImageArrow(GUI_DIALOG_CLOSE_BOX_ID, Dialog, Width(Dialog) - ScaleX(CLOSE_BOX_RIGHT), ScaleY(CLOSE_BOX_Y),
                             ScaleX(CLOSE_BOX_SIZE), ScaleY(CLOSE_BOX_SIZE), CLOSE_BOX_IMAGE, CLOSE_BOX_HOT_IMAGE,
                             CLOSE_BOX_HOT_IMAGE);
    if (Close != nullptr) Close->Flags &= ~GUI_WINDOW_FLAG_FOCUSABLE;
  }
  PostMessage(Dialog, GUI_MSG_DIALOG_BUILD_FRAME, 0, 0);
}

// Shrinks the title font until the title fits beside the close box.
VOID BuildFrame(GUI_WINDOW *Dialog, GUI_DIALOG_DATA *Data) {
  if (Dialog->Text == 0 || Data->TitleFontSize <= 0) return;
  CHAR16 Title[GUI_TEXT_RESOLVE_CHARS];
  ResolveText(Dialog->Text, Title, GUI_TEXT_RESOLVE_CHARS);
  GUI_FONT Font = MakeFont(Data->TitleFontSize, ThemeColour(47));
  INT32 Size[2];
  MeasureInFont(Title, &Font, Size);
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  GUI_WINDOW *Close = FindChild(Dialog, GUI_DIALOG_CLOSE_BOX_ID);
  const INT32 Limit = Close != nullptr ? Close->Rect.Left : Client.Right - ScaleX(TITLE_MARGIN);
  const INT32 Available = Limit - Client.Left;
  if (Size[0] > 0 && Client.Left + Size[0] >= Limit && Available > ScaleX(TITLE_MARGIN)) {
    Data->TitleFontSize = (INT32)((INT64)Data->TitleFontSize * (Available - ScaleX(TITLE_MARGIN)) / Size[0]);
    if (Data->TitleFontSize < 1) Data->TitleFontSize = 1;
  }
}

}  // namespace

GUI_DIALOG_DATA *DialogDataOf(GUI_WINDOW *Dialog) {
  return (GUI_DIALOG_DATA *)GetWindowClassData(Dialog, GUI_CLASS_DIALOG);
}

GUI_WINDOW *DialogParent() {
  GUI_WINDOW *Screen = Alive(gCurrentScreen);
  return Screen != nullptr ? Screen : gRootWindow;
}

VOID CloseDialog(GUI_WINDOW *Dialog) {
  if (Alive(Dialog) != nullptr && EFI_ERROR(DestroyWindow(Dialog))) {
    DEBUG((DEBUG_ERROR, "Dialog %x: refused to close\n", Dialog->Id));
  }
}

GUI_WINDOW *CreateDialogButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                               GUI_TEXT_REF Caption) {
  GUI_WINDOW *Button = CreateWindow(Id, Parent, X, Y, Width, Height, Caption,
                                    GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, SkinButtonClass(), nullptr);
  if (Button == nullptr) {
    DEBUG((DEBUG_ERROR, "Dialog button %x not created\n", Id));
    return nullptr;
  }
  // A caption the theme left without a colour is drawn in the dialog's text colour, so that
  // it shows on the dialog's body.
  const GUI_SKIN *Text = StateSkin(Button, WindowSkinState(Button), GuiSkinText);
  if (Text == nullptr || Text->Colour == 0) SetSkinColour(Button, GUI_SKIN_STATE_ALL, GuiSkinText, ThemeColour(46));
  FrameFacelessDialogButton(Button);
  return Button;
}

VOID FrameFacelessDialogButton(GUI_WINDOW *Button) {
  if (Button == nullptr) return;
  const GUI_SKIN *Face = StateSkin(Button, GUI_STATE_NORMAL, GuiSkinBackground);
  if (Face == nullptr || (Face->Image == nullptr && Face->Colour == 0)) {
    SetSkinFrame(Button, GUI_SKIN_STATE_ALL, ThemeColour(46), 1);
    SetSkinFrame(Button, GUI_STATE_FOCUSED, ThemeColour(47), 2);
  }
}

VOID EFIAPI GetDialogClientRect(GUI_WINDOW *Dialog, GUI_RECT *Rect) {
  if (Dialog == nullptr || Rect == nullptr) return;
  const INT32 W = Width(Dialog), H = Height(Dialog);
  if (gThemeIdOver20) {
    *Rect = {0, 0, W, H};
    GUI_MESSAGE Ask = {Dialog, GUI_MSG_GET_CLIENT_INSETS, (UINT64)(UINTN)Rect, 0, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
    DispatchMessage(&Ask);
    if (Ask.Result != GUI_RESULT_NOT_HANDLED) return;
  }
  *Rect = {ScaleX(INSET_LEFT), ScaleY(INSET_TOP), W - ScaleX(INSET_RIGHT), H - ScaleY(INSET_BOTTOM)};
}

EFI_STATUS EFIAPI FitDialog(GUI_WINDOW *Dialog, UINT64 ClientSize) {
  if (Dialog == nullptr) return EFI_INVALID_PARAMETER;
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  const INT32 ClientW = (INT32)(UINT32)ClientSize, ClientH = (INT32)(UINT32)(ClientSize >> 32);
  INT32 W = ClientW + (Width(Dialog) - (Client.Right - Client.Left));
  INT32 H = ClientH + (Height(Dialog) - (Client.Bottom - Client.Top));
  const INT32 MinW = ScaleX((INT32)GetThemeMetric(7, 487)), MinH = ScaleY((INT32)GetThemeMetric(8, 243));
  if (W < MinW) W = MinW;
  if (H < MinH) H = MinH;
  GUI_RECT Screen = ScreenBounds();
  INT32 Origin[2];
  INT32 Centre[2] = {(Screen.Right - Screen.Left - W) / 2, (Screen.Bottom - Screen.Top - H) / 2};
  if (Dialog->Parent != nullptr) {
    ScreenToClient(Dialog->Parent, Centre[0], Centre[1], Origin);
  } else {
    Origin[0] = Centre[0];
    Origin[1] = Centre[1];
  }
  INT32 Size[2] = {W, H};
  return SetWindowPos(Dialog, nullptr, Origin, Size);
}

UINT64 EFIAPI DialogProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Dialog = MessageWindow(Message);
  if (Dialog == nullptr || Dialog == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_DIALOG_DATA *Data = DialogDataOf(Dialog);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Data->TitleFontSize = ScaleY(gThemeIdUnder21 ? 24 : 30);
      Dialog->Font.Colour = ThemeColour(46);
      PostMessage(Dialog, GUI_MSG_DIALOG_RELAYOUT, 0, 0);
      break;
    case GUI_MSG_SIZED:
      PostMessage(Dialog, GUI_MSG_DIALOG_RELAYOUT, 0, 0);
      break;
    case GUI_MSG_DESTROY:
      // Only the loop that runs this dialog ends with it; a dialog nobody runs modally
      // must not end the main loop.
      if (gModalWindow == Dialog) PostSimpleMessage(nullptr, GUI_MSG_QUIT);
      break;
    case GUI_MSG_SCREEN_SIZE_CHANGED: {
      INT32 Position[2] = {((INT32)Message->Param1 - Width(Dialog)) / 2, ((INT32)Message->Param2 - Height(Dialog)) / 2};
      SetWindowPos(Dialog, nullptr, Position, nullptr);
      break;
    }
    case GUI_MSG_CLOSE_POPUP:
      // A dialog that is not the modal one stays; the message is never posted back to it
      // (that would spin for as long as the dialog lives).
      if (gModalWindow == Dialog) {
        CloseDialog(Dialog);
        return AnswerWith(Message, 0);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      if (gThemeIdUnder21) {
        PaintOlderFrame(Message, Dialog, Data);
      } else {
        PaintPlainBody(Message, Dialog, Data);
      }
      break;
    case GUI_MSG_ACTIVATE:
      PostMessage(Dialog, GUI_MSG_BUILD_TAB_ORDER, 0, 0);
      if (Alive(Data->FirstFocus) != nullptr) SetFocus(Data->FirstFocus);
      return AnswerWith(Message, 0);
    case GUI_MSG_DIALOG_SET_CLOSE_BOX: {
      Data->CloseBoxHidden = Message->Param1 == 0;
      GUI_WINDOW *Close = FindChild(Dialog, GUI_DIALOG_CLOSE_BOX_ID);
      if (Close != nullptr) ShowWindow(Close, !Data->CloseBoxHidden);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_KEY: {
      const UINT32 Key = (UINT32)Message->Param1;
      if ((Key == GUI_KEY_UP || Key == GUI_KEY_DOWN) && MoveFocusAmongSiblings(Dialog, Key == GUI_KEY_DOWN)) {
        return AnswerWith(Message, 0);
      }
      break;
    }
    case GUI_MSG_DIALOG_GET_TITLE_HEIGHT:
      return AnswerWith(Message, 16);
    case GUI_MSG_GET_NAV_ROOT:
      Message->Found = (UINT64)(UINTN)Dialog;
      return AnswerWith(Message, 0);
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 == GUI_DIALOG_CLOSE_BOX_ID) {
        CloseDialog(Dialog);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_CLOSE_REQUEST:
      PostMessage(Dialog, GUI_MSG_COMMAND, GUI_DIALOG_CLOSE_BOX_ID, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_DIALOG_RELAYOUT:
      Relayout(Dialog, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_DIALOG_BUILD_FRAME:
      BuildFrame(Dialog, Data);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

namespace {

UINT64 KeyPromptSeam(GUI_MESSAGE *Message) { return ShowKeyPrompt(Message->Param1); }

}  // namespace

EFI_STATUS RegisterDialogClasses() {
  gGuiSeams.ShowKeyPrompt = KeyPromptSeam;
  EFI_STATUS Status = RegisterChoiceRowsClass();
  return EFI_ERROR(Status) ? Status : RegisterFileDialogClasses();
}

}  // namespace setup_gui
