/*
 * Runs a one-line text field on a buffer that belongs to the caller. EditProc receives the
 * window's messages, and HandleKey turns keys into calls of InsertEditChar, DeleteAtCaret and
 * PlaceEditCaret. Buffer holds the real text, while Display is the copy that is measured and
 * drawn, with password characters masked, so a change to Buffer needs RefreshDisplay before the
 * caret is placed. Caret is an index into the text; CaretX and CaretWidth are pixels derived from
 * Display. Painting puts down the skin, then the text, then the caret.
 */
#include "toolkit/edit.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/image_draw.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_window.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/timer.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr CHAR16 KEY_BACKSPACE = 8;
constexpr UINT32 SHIFT_KEYS = 3;
constexpr UINT32 BLINK_MS = 600;
constexpr INT32 CURSOR_TEXT = 5;
constexpr UINT32 EDIT_STYLE = GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE | GUI_WINDOW_FLAG_CARET |
                              GUI_WINDOW_FLAG_PASS_KEYS;

// Stops at MaxChars - 1 even when no terminator is found, so the result n is at most MaxChars - 1
// and Buffer[n] stays inside the buffer.
INT32 Length(const GUI_EDIT_DATA *Data) {
  INT32 n = 0;
  while (n < Data->MaxChars - 1 && Data->Buffer[n] != 0) n++;
  return n;
}

INT32 FontTop(GUI_WINDOW *Window) {
  return (Window->Rect.Bottom - Window->Rect.Top - Window->Font.Size) / 2;
}

// Width of the first Count shown characters.
INT32 ShownWidth(GUI_WINDOW *Window, const GUI_EDIT_DATA *Data, INT32 Count) {
  if (Count <= 0 || Data->Display == nullptr) return 0;
  // The text is cut at Count for the measurement and the character is put back afterwards, so
  // Count must not exceed the text length and Display is briefly changed although Data is const.
  CHAR16 Saved = Data->Display[Count];
  Data->Display[Count] = 0;
  INT32 Size[2];
  MeasureInFont(Data->Display, &Window->Font, Size);
  Data->Display[Count] = Saved;
  return Size[0];
}

// Buffer and Display match character for character, so a caret index means the same place in both,
// masked or not.
VOID RefreshDisplay(GUI_EDIT_DATA *Data) {
  if (Data->Display == nullptr) return;
  const INT32 n = Length(Data);
  for (INT32 i = 0; i < n; i++) Data->Display[i] = Data->Password != 0 ? L'*' : Data->Buffer[i];
  Data->Display[n] = 0;
}

// Caret numbers from outside kept to what a screen can hold, so rectangles never overflow.
INT32 Bounded(UINT64 Value, INT32 Low, INT32 High) {
  // Read as signed so that negative numbers survive: a Value with all bits set is -1, which passes
  // with Low -0x8000 and becomes 0 with Low 0.
  const INT64 V = (INT64)Value;
  return V < Low ? Low : V > High ? High : (INT32)V;
}

// CaretX counts from TextLeft and CaretY from the top of the centred text, so 0, 0 is the upper
// left corner of the first character.
GUI_RECT CaretRect(GUI_WINDOW *Window, const GUI_EDIT_DATA *Data) {
  const INT32 X = Data->TextLeft + Data->CaretX, Y = FontTop(Window) + Data->CaretY;
  return {X, Y, X + Data->CaretWidth, Y + Data->CaretHeight};
}

// Invalidates the caret at its present place and size. Code that moves or resizes it calls this
// before the change to erase the old caret and again after it to show the new one.
VOID InvalidateCaret(GUI_WINDOW *Window, const GUI_EDIT_DATA *Data) {
  if (Data->ReadOnly != 0) return;
  GUI_RECT R = CaretRect(Window, Data);
  InvalidateRect(Window, &R, FALSE);
}

VOID SetCaretWidth(GUI_WINDOW *Window, GUI_EDIT_DATA *Data) {
  if (Data->Overwrite == 0) {
    Data->CaretWidth = ScaleX(2);
  } else if (Data->Caret >= Length(Data)) {
    Data->CaretWidth = 4 * ScaleX(2);
  } else {
    // The width of the character under the caret is the difference of two prefix widths: 42 pixels
    // up to and including it less 30 before it gives 12. At the end of the text there is no such
    // character, hence the fixed block above.
    Data->CaretWidth = ShownWidth(Window, Data, Data->Caret + 1) - ShownWidth(Window, Data, Data->Caret);
  }
}

// Text left of the caret does not move on an edit, so the strip from the caret to the right edge
// of the client box is enough.
VOID InvalidateFromCaret(GUI_WINDOW *Window, const GUI_EDIT_DATA *Data) {
  GUI_RECT R = ClientBox(Window);
  R.Left = Data->TextLeft + Data->CaretX;
  InvalidateRect(Window, &R, FALSE);
}

}  // namespace

// Stores Ch as given; the digit and printable-range tests are made in HandleKey. The parent is
// told after the text, the shown copy and the caret agree again.
BOOLEAN InsertEditChar(GUI_WINDOW *Window, CHAR16 Ch) {
  GUI_EDIT_DATA *Data = EditDataOf(Window);
  const INT32 n = Length(Data);
  const INT32 At = Data->Caret;
  const BOOLEAN Extends = Data->Overwrite == 0 || At >= n;
  // One place is kept for the terminator. With MaxChars 4 and "abc" an insertion fails because 3
  // >= 3, but overwriting at index 1 does not lengthen the text and still works.
  if (Extends && n >= Data->MaxChars - 1) return FALSE;
  if (Data->Overwrite == 0) {
    // Runs from the end so that no character is overwritten before it has moved: inserting at 1 in
    // "abc" copies c to 3, then b to 2. The terminator then goes to 4, which exists because n <
    // MaxChars - 1.
    for (INT32 i = n; i > At; i--) Data->Buffer[i] = Data->Buffer[i - 1];
    Data->Buffer[n + 1] = 0;
  } else if (At >= n) {
    Data->Buffer[n + 1] = 0;
  }
  Data->Buffer[At] = Ch;
  RefreshDisplay(Data);
  // Has to come before PlaceEditCaret, which moves CaretX to the right of the new character and
  // would leave that character out of the repainted strip.
  InvalidateFromCaret(Window, Data);
  PlaceEditCaret(Window, At + 1);
  NotifyParent(Window, GUI_MSG_CHILD_TEXT_CHANGED);
  return TRUE;
}

namespace {

BOOLEAN DeleteAtCaret(GUI_WINDOW *Window, GUI_EDIT_DATA *Data) {
  const INT32 n = Length(Data);
  if (Data->Caret >= n) return FALSE;
  // The last round, i = n - 1, copies the terminator down, which shortens the text. The caret
  // index stays, but another character may now be under it, so the width is measured again.
  for (INT32 i = Data->Caret; i < n; i++) Data->Buffer[i] = Data->Buffer[i + 1];
  RefreshDisplay(Data);
  InvalidateFromCaret(Window, Data);
  SetCaretWidth(Window, Data);
  NotifyParent(Window, GUI_MSG_CHILD_TEXT_CHANGED);
  return TRUE;
}

UINT64 HandleKey(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_EDIT_DATA *Data) {
  // Bits of Param2 outside SHIFT_KEYS mean another modifier is held; such keys are left to the
  // parent class, as are all keys of a read-only edit.
  if (Data->ReadOnly != 0 || (Message->Param2 & ~(UINT64)SHIFT_KEYS) != 0) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  const UINT32 Key = (UINT32)Message->Param1;
  const INT32 n = Length(Data);
  switch (Key) {
    case KEY_BACKSPACE:
      // Backspace is a step left followed by a delete at the new caret. At index 0 nothing
      // changes, but the key still counts as handled.
      if (Data->Caret > 0) {
        PlaceEditCaret(Window, Data->Caret - 1);
        DeleteAtCaret(Window, Data);
      }
      return AnswerWith(Message, 0);
    case GUI_KEY_DELETE:
      DeleteAtCaret(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_KEY_ENTER:
      NotifyParent(Window, GUI_MSG_CHILD_ENTER);
      return AnswerWith(Message, 0);
    case GUI_KEY_RIGHT:
      // At the end of the text the key is passed on instead of swallowed; the left arrow does the
      // same at index 0.
      if (Data->Caret >= n) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      PlaceEditCaret(Window, Data->Caret + 1);
      return AnswerWith(Message, 0);
    case GUI_KEY_LEFT:
      if (Data->Caret <= 0) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      PlaceEditCaret(Window, Data->Caret - 1);
      return AnswerWith(Message, 0);
    case GUI_KEY_HOME:
      PlaceEditCaret(Window, 0);
      return AnswerWith(Message, 0);
    case GUI_KEY_END:
      PlaceEditCaret(Window, n);
      return AnswerWith(Message, 0);
    case GUI_KEY_INSERT:
      InvalidateCaret(Window, Data);
      // The mode changes the caret width, so the old rectangle is invalidated before the switch
      // and the new one after it.
      Data->Overwrite = Data->Overwrite != 0 ? 0 : 1;
      SetCaretWidth(Window, Data);
      InvalidateCaret(Window, Data);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  const BOOLEAN Accepted = Data->DigitsOnly != 0 ? (Key >= L'0' && Key <= L'9') : (Key >= 32 && Key <= 127);
  // Unhandled: the default procedure still runs (hot keys, then the parent's child key).
  if (!Accepted) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  // A full text makes this return FALSE, yet the key is answered as handled. The cast loses
  // nothing, since accepted keys are at most 127.
  InsertEditChar(Window, (CHAR16)Key);
  return AnswerWith(Message, 0);
}

// KeyColour pixels become CaretColour, the others have their colour inverted.
VOID DrawCaret(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window, const GUI_EDIT_DATA *Data) {
  const UINT32 Wanted = GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSED | GUI_WINDOW_FLAG_CARET |
                        GUI_WINDOW_FLAG_CARET_PHASE;
  // Visible, focused, caret and phase flags must all be set. With the phase flag clear nothing is
  // drawn, and the repainted pixels show through as the dark half of the blink.
  if ((Window->Flags & Wanted) != Wanted || Pc->Surface == nullptr) return;
  GUI_RECT R = CaretRect(Window, Data);
  INT32 Dx, Dy;
  ClientOffset(Window, &Dx, &Dy);
  // The rectangle is moved by the client offset and cut to the clip, which keeps the direct pixel
  // writes below within the painted area. An empty intersection gives Left >= Right or Top >=
  // Bottom and the loops do not run.
  const INT32 Left = R.Left + Dx > Pc->Clip.Left ? R.Left + Dx : Pc->Clip.Left;
  const INT32 Right = R.Right + Dx < Pc->Clip.Right ? R.Right + Dx : Pc->Clip.Right;
  const INT32 Top = R.Top + Dy > Pc->Clip.Top ? R.Top + Dy : Pc->Clip.Top;
  const INT32 Bottom = R.Bottom + Dy < Pc->Clip.Bottom ? R.Bottom + Dy : Pc->Clip.Bottom;
  for (INT32 y = Top; y < Bottom; y++) {
    for (INT32 x = Left; x < Right; x++) {
      // The XOR leaves the top byte alone: 0xFF101040 becomes 0xFFEFEFBF.
      GUI_COLOUR *P = &Pc->Surface->Pixels[(UINTN)y * (UINTN)Pc->Surface->Width + (UINTN)x];
      *P = *P == Data->KeyColour ? Data->CaretColour : (*P ^ 0x00FFFFFF);
    }
  }
}

VOID PaintEdit(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_EDIT_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const UINT32 State = WindowSkinState(Window);
  GUI_RECT Box = ClientBox(Window);
  // NoFrame leaves out the background as well as the border, so whatever lies behind the edit
  // shows through.
  if (Data->NoFrame == 0) {
    DrawSkinSliced(Pc, StateSkin(Window, State, GuiSkinBackground), &Box);
    const GUI_SKIN *Frame = StateSkin(Window, State, GuiSkinFrame);
    if (Frame->Param != 0) DrawSkinFrame(Pc, Frame, &Box);
  }
  const GUI_SKIN *Icon = StateSkin(Window, State, GuiSkinIcon);
  if (Icon->Image != nullptr) {
    const INT32 Iw = ScaleX(Icon->Image->Width), Ih = ScaleY(Icon->Image->Height);
    DrawImageScaled(Pc, Icon->Image, ScaleX(24), (Box.Bottom - Box.Top - Ih) / 2, Iw, Ih, GUI_ROP_BLEND);
  }
  if (Data->Display != nullptr && Data->Display[0] != 0) {
    SetPaintFontColour(Pc, StateSkinColour(Window, State, GuiSkinText));
    DrawText(Pc, Data->TextLeft, FontTop(Window), Data->Display);
  }
  // Drawn last because it inverts the pixels already on the surface, including those of the
  // character it covers.
  if (Data->ReadOnly == 0) DrawCaret(Pc, Window, Data);
}

VOID SetTextLeft(GUI_WINDOW *Window, GUI_EDIT_DATA *Data) {
  const GUI_SKIN *Icon = StateSkin(Window, GUI_STATE_NORMAL, GuiSkinIcon);
  // PaintEdit puts the icon at 24 units, so a text start of icon width + 30 leaves 6 units after
  // it, the same margin as without an icon.
  Data->TextLeft = Icon->Image != nullptr ? ScaleX(Icon->Image->Width + 30) : ScaleX(6);
}

}  // namespace

GUI_EDIT_DATA *EditDataOf(GUI_WINDOW *Window) {
  return (GUI_EDIT_DATA *)GetWindowClassData(Window, GUI_CLASS_EDIT);
}

VOID PlaceEditCaret(GUI_WINDOW *Window, INT32 Index) {
  GUI_EDIT_DATA *Data = EditDataOf(Window);
  const INT32 n = Length(Data);
  if (Index < 0) Index = 0;
  if (Index > n) Index = n;
  // The old caret is invalidated while CaretX and CaretWidth still describe it. Caret must be
  // stored before SetCaretWidth, which measures the character at that index.
  InvalidateCaret(Window, Data);
  Data->CaretX = ShownWidth(Window, Data, Index);
  Data->CaretY = 0;
  Data->Caret = Index;
  SetCaretWidth(Window, Data);
  InvalidateCaret(Window, Data);
}

VOID RefreshEditText(GUI_WINDOW *Window) {
  GUI_EDIT_DATA *Data = EditDataOf(Window);
  RefreshDisplay(Data);
  // The index is kept where possible and clamped when the owner has shortened the text; its pixel
  // position is measured anew in either case.
  PlaceEditCaret(Window, Data->Caret);
  InvalidateRect(Window, nullptr, FALSE);
}

UINT64 EFIAPI EditProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_EDIT_DATA *Data = EditDataOf(Window);
  if (Data->Buffer == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Window->Font = MakeFont(ScaleY(24), 0xFFFFFFFF);
      // As many characters as Buffer, so an index valid in one is valid in the other. It must
      // exist before RefreshDisplay and PlaceEditCaret below, which fill and measure it.
      AllocateZeroed((VOID **)&Data->Display, (UINT32)Data->MaxChars * sizeof(CHAR16));
      Data->BlinkTimer = SetTimer(Window, BLINK_MS);
      Data->CaretHeight = Window->Font.Size;
      Data->TextLeft = ScaleX(6);
      SetSkinThemeColour(Window, GUI_STATE_NORMAL, GuiSkinBackground, 14);
      SetSkinThemeColour(Window, GUI_STATE_HOVER, GuiSkinBackground, 14);
      SetSkinThemeColour(Window, GUI_STATE_DISABLED, GuiSkinBackground, 14);
      SetSkinThemeColour(Window, GUI_STATE_FOCUSED, GuiSkinBackground, 13);
      SetSkinFrame(Window, GUI_STATE_NORMAL, ThemeColour(15), 1);
      SetSkinFrame(Window, GUI_STATE_FOCUSED, ThemeColour(15), 1);
      SetSkinThemeColour(Window, GUI_STATE_NORMAL, GuiSkinText, 16);
      SetSkinThemeColour(Window, GUI_STATE_CHECKED, GuiSkinText, 16);
      SetSkinThemeColour(Window, GUI_STATE_PRESSED, GuiSkinText, 16);
      SetSkinThemeColour(Window, GUI_STATE_DISABLED, GuiSkinText, 17);
      SetSkinThemeColour(Window, GUI_STATE_HOVER, GuiSkinText, 18);
      SetSkinThemeColour(Window, GUI_STATE_FOCUSED, GuiSkinText, 18);
      RefreshDisplay(Data);
      PlaceEditCaret(Window, Data->Caret);
      break;
    case GUI_MSG_CREATED:
      CallParentClass(GUI_CLASS_EDIT, Message);
      // Runs after the parent class has had the message and replaces the default margin from
      // GUI_MSG_CREATE when the normal state has an icon.
      SetTextLeft(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_SCREEN_SIZE_CHANGED:
      Window->Font.Size = ScaleY(24);
      Data->CaretHeight = ScaleY(24);
      // CaretX and CaretWidth are pixels of the old font size, so they are measured again once the
      // new size is set.
      PlaceEditCaret(Window, Data->Caret);
      SetTextLeft(Window, Data);
      break;
    case GUI_MSG_TIMER:
      if (Message->Param1 == Data->BlinkTimer) PostMessage(Window, GUI_MSG_CARET_BLINK, 0, 0);
      break;
    case GUI_MSG_FOCUS_CHANGED:
      PostMessage(Window, GUI_MSG_INVALIDATE_CARET, 0, 0);
      break;
    case GUI_MSG_CARET_BLINK:
      // The parent class gets the blink first. DrawCaret reads the phase flag, so the caret is
      // invalidated after that call and repainted with the flag as it then stands.
      CallParentClass(GUI_CLASS_EDIT, Message);
      InvalidateCaret(Window, Data);
      return Message->Result;
    case GUI_MSG_INVALIDATE_CARET:
      InvalidateCaret(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      PaintEdit(Message, Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_SET_TEXT: {
      // Emptied first, so a zero Param1 clears the text. The last place is set to 0 after the copy
      // to keep Buffer terminated.
      Data->Buffer[0] = 0;
      if (Message->Param1 != 0) ResolveText(Message->Param1, Data->Buffer, Data->MaxChars);
      Data->Buffer[Data->MaxChars - 1] = 0;
      RefreshDisplay(Data);
      // A shorter text leaves no caret beyond its end.
      PlaceEditCaret(Window, Data->Caret);
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_GET_TEXT:
      if (Message->Param1 != 0 && (INT64)Message->Param2 > 0) {
        CHAR16 *Out = (CHAR16 *)(UINTN)Message->Param1;
        const INT32 n = Length(Data);
        INT32 i = 0;
        // Param2 counts characters including the terminator: with 4 and "abcdef" the caller gets
        // "abc". The source is Buffer, not the masked Display.
        for (; i < (INT32)Message->Param2 - 1 && i < n; i++) Out[i] = Data->Buffer[i];
        Out[i] = 0;
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_SET_CARET_POS:
      InvalidateCaret(Window, Data);
      // Moves the drawn caret but not the index Caret; the next PlaceEditCaret measures the
      // position from the index again.
      Data->CaretX = Bounded(Message->Param1, -0x8000, 0x8000);
      Data->CaretY = Bounded(Message->Param2, -0x8000, 0x8000);
      InvalidateCaret(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_GET_CARET_POS:
      Message->Param1 = (UINT64)(INT64)Data->CaretX;
      Message->Param2 = (UINT64)(INT64)Data->CaretY;
      return AnswerWith(Message, 0);
    case GUI_MSG_SET_CARET_SIZE:
      InvalidateCaret(Window, Data);
      Data->CaretWidth = Bounded(Message->Param1, 0, 0x1000);
      Data->CaretHeight = Bounded(Message->Param2, 0, 0x1000);
      InvalidateCaret(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_GET_CARET_SIZE:
      Message->Param1 = (UINT64)(INT64)Data->CaretWidth;
      Message->Param2 = (UINT64)(INT64)Data->CaretHeight;
      return AnswerWith(Message, 0);
    case GUI_MSG_SET_CARET_COLOURS:
      Data->CaretColour = (GUI_COLOUR)Message->Param1;
      Data->KeyColour = (GUI_COLOUR)Message->Param2;
      return AnswerWith(Message, 0);
    case GUI_MSG_GET_CARET_COLOURS:
      Message->Param1 = Data->CaretColour;
      Message->Param2 = Data->KeyColour;
      return AnswerWith(Message, 0);
    case GUI_MSG_EDIT_SET_CARET:
      PlaceEditCaret(Window, (INT32)(INT64)Message->Param1);
      return AnswerWith(Message, 0);
    case GUI_MSG_EDIT_SET_OVERWRITE:
      // Does nothing when the mode is already as wanted, which saves the two repaints.
      if ((Message->Param1 != 0) != (Data->Overwrite != 0)) {
        InvalidateCaret(Window, Data);
        Data->Overwrite = Message->Param1 != 0 ? 1 : 0;
        SetCaretWidth(Window, Data);
        InvalidateCaret(Window, Data);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_EDIT_GET_CARET:
      return AnswerWith(Message, (UINT64)Data->Caret);
    case GUI_MSG_EDIT_SET_NO_FRAME:
    case GUI_MSG_EDIT_SET_READ_ONLY:
    case GUI_MSG_EDIT_SET_PASSWORD:
    case GUI_MSG_EDIT_SET_DIGITS_ONLY: {
      const UINT8 On = Message->Param1 != 0 ? 1 : 0;
      if (Message->Message == GUI_MSG_EDIT_SET_NO_FRAME) Data->NoFrame = On;
      if (Message->Message == GUI_MSG_EDIT_SET_READ_ONLY) Data->ReadOnly = On;
      if (Message->Message == GUI_MSG_EDIT_SET_PASSWORD) {
        // Asterisks and real characters differ in width, so the shown copy is rebuilt and the
        // caret measured again on it.
        Data->Password = On;
        RefreshDisplay(Data);
        PlaceEditCaret(Window, Data->Caret);
      }
      if (Message->Message == GUI_MSG_EDIT_SET_DIGITS_ONLY) {
        Data->DigitsOnly = On;
        Data->AllowMinus = Message->Param2 != 0 ? 1 : 0;
      }
      RedrawWindow(Window);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_KEY:
      return HandleKey(Message, Window, Data);
    case GUI_MSG_MOUSE_ENTER:
      if (Data->ReadOnly == 0 && (Window->Flags & GUI_WINDOW_FLAG_DISABLED) == 0) SetCursorShape(CURSOR_TEXT);
      break;
    case GUI_MSG_BUTTON1_UP:
      // A read-only edit reports a released click to its parent as a command, much like a button.
      if (Data->ReadOnly != 0) NotifyParent(Window, GUI_MSG_COMMAND);
      break;
    case GUI_MSG_BUTTON1_DBLCLK:
      NotifyParent(Window, GUI_MSG_CHILD_ENTER);
      break;
    case GUI_MSG_DESTROY:
      if (Data->BlinkTimer != 0) KillTimer(Data->BlinkTimer);
      Data->BlinkTimer = 0;
      // Frees what GUI_MSG_CREATE made; Buffer is the caller's and is left alone.
      FreeAndClear((VOID **)&Data->Display);
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateEdit(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                              INT32 Height, CHAR16 *Buffer, INT32 MaxChars) {
  if (Buffer == nullptr || MaxChars <= 0) return nullptr;
  // Buffer is edited in place and must outlive the window; its present contents become the first
  // text. The caret size set here is replaced when GUI_MSG_CREATE is handled.
  GUI_EDIT_DATA Data = {};
  Data.Buffer = Buffer;
  Data.MaxChars = MaxChars;
  Data.CaretColour = 0xFF101040;
  Data.CaretWidth = ScaleX(2);
  Data.CaretHeight = ScaleY(14);
  Buffer[MaxChars - 1] = 0;
  return CreateControl(Id, Parent, X, Y, Width, Height, 0, EDIT_STYLE, GUI_CLASS_EDIT, &Data, sizeof(Data));
}

}  // namespace setup_gui
