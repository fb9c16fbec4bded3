// The progress dialog (GUI_CLASS_PROGRESS_DIALOG): text lines above and below a value bar,
// an Abort/Ok button, an optional log list, a worker called one step per idle pass, and a
// busy mode that takes the input.
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/focus.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/value_bar.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

// Smallest content width and also the fixed width of the bar, before ScaleX. Longer text widens
// the dialog but not the bar.
constexpr INT32 MIN_W = 400;
constexpr INT32 BAR_H = 36;
constexpr INT32 BUTTON_W = 100;
// Height reserved for each text line when the dialog is built, before ScaleY.
constexpr INT32 LINE_LAYOUT_H = 44;
constexpr INT32 LINE_PITCH = 25;  // pixels between painted lines
constexpr INT32 SPLIT_CHARS = 2048;
// Largest number of log rows shown at once, and the value used when a caller asks for a number
// outside 1 to 8.
constexpr INT32 MAX_VISIBLE_LOG = 8;
constexpr UINTN LINES_BYTES = (UINTN)GUI_PROGRESS_LINES * GUI_PROGRESS_LINE_CHARS * sizeof(CHAR16);

// The dialog whose pointer and key messages are being swallowed, or nullptr. There is one slot for
// the whole toolkit, so a second dialog going busy replaces the first.
GUI_WINDOW *&mBusyWindow = gToolkitState.BusyWindow;

GUI_PROGRESS_DATA *ProgressOf(GUI_WINDOW *W) {
  return (GUI_PROGRESS_DATA *)GetWindowClassData(W, GUI_CLASS_PROGRESS_DIALOG);
}

// Stored window pointers can outlive their windows; this turns a dead one into nullptr so callers
// need a single test.
GUI_WINDOW *Alive(GUI_WINDOW *W) { return W != nullptr && IsWindowAlive(W) ? W : nullptr; }

// A missing child is ignored, which lets callers shift the log list without knowing whether there
// is one.
VOID MoveChildBy(GUI_WINDOW *Dialog, UINT32 Id, INT32 Dy) {
  GUI_WINDOW *Child = FindChild(Dialog, Id);
  if (Child == nullptr) return;
  INT32 Position[2] = {Child->Rect.Left, Child->Rect.Top + Dy};
  SetWindowPos(Child, nullptr, Position, nullptr);
}

// Passes a size and no position, so the dialog grows or, with a negative Dy, shrinks at its lower
// edge.
VOID GrowBy(GUI_WINDOW *Dialog, INT32 Dy) {
  INT32 Size[2] = {Dialog->Rect.Right - Dialog->Rect.Left, Dialog->Rect.Bottom - Dialog->Rect.Top + Dy};
  SetWindowPos(Dialog, nullptr, nullptr, Size);
}

// Count is also limited to GUI_PROGRESS_LINES, which keeps the reads inside the line buffer.
VOID PaintLines(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Dialog, const GUI_PROGRESS_DATA *Data, const CHAR16 *Lines,
                INT32 Count, INT32 Top) {
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  for (INT32 I = 0; I < Count && I < GUI_PROGRESS_LINES; I++) {
    const CHAR16 *Line = Lines + (UINTN)I * GUI_PROGRESS_LINE_CHARS;
    INT32 Size[2];
    MeasureInFont(Line, &Pc->Font, Size);
    INT32 X;
    // The low four bits choose the alignment: 1 is left, 2 is right, anything else is centred. For
    // a client area from 0 to 400 and a text 100 wide, X becomes 4, 296 or 150.
    switch (Data->Align & 0xF) {
      case 1: X = Client.Left + 4; break;
      case 2: X = Client.Right - 4 - Size[0]; break;
      default: X = Client.Left + ((Client.Right - Client.Left) - Size[0]) / 2; break;
    }
    DrawText(Pc, X, Top + I * LINE_PITCH, Line);
  }
}

// While busy, ProgressDialogProc answers pointer and key messages itself, and the button, close
// box and cursor are hidden. Hiding the cursor also makes PollPointer return before it reads the
// device.
VOID SetBusy(GUI_WINDOW *Dialog, BOOLEAN On) {
  GUI_WINDOW *Button = FindChild(Dialog, GUI_PROGRESS_BUTTON_ID);
  GUI_WINDOW *Close = FindChild(Dialog, GUI_DIALOG_CLOSE_BOX_ID);
  if (On) {
    // The dialog takes the focus before its button is hidden, so keys go to the window that
    // swallows them; it needs the focusable flag for that.
    Dialog->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
    SetFocus(Dialog);
    mBusyWindow = Dialog;
  } else {
    // Another dialog may have gone busy since, and its claim must not be cleared from here.
    if (mBusyWindow == Dialog) mBusyWindow = nullptr;
    if (Button != nullptr) SetFocus(Button);
  }
  if (Button != nullptr) ShowWindow(Button, !On);
  if (Close != nullptr) ShowWindow(Close, !On);
  ShowMouseCursor(!On);
}

// Rebuilds the log from nothing on each call: an existing list is removed and its height taken
// back before a new one is made. A Max of 0 or less therefore just removes the log. The text
// buffer outlives a rebuild and is freed on GUI_MSG_DESTROY.
VOID SetLog(GUI_WINDOW *Dialog, GUI_PROGRESS_DATA *Data, INT32 Max, INT32 Lines) {
  GUI_WINDOW *List = FindChild(Dialog, GUI_PROGRESS_LOG_ID);
  GUI_WINDOW *Button = FindChild(Dialog, GUI_PROGRESS_BUTTON_ID);
  if (List != nullptr) {
    const INT32 OldH = List->Rect.Bottom - List->Rect.Top;
    DestroyWindow(List);
    MoveChildBy(Dialog, GUI_PROGRESS_BUTTON_ID, -OldH);
    GrowBy(Dialog, -OldH);
  }
  if (Max <= 0) {
    Data->LogMax = 0;
    return;
  }
  // The ring holds GUI_PROGRESS_LOG_RING entries whatever the caller asks for.
  if (Max > GUI_PROGRESS_LOG_RING) Max = GUI_PROGRESS_LOG_RING;
  if (Max < Lines) Max = Lines > GUI_PROGRESS_LOG_RING ? GUI_PROGRESS_LOG_RING : Lines;
  Data->LogMax = Max;
  Data->LogVisible = Lines >= 1 && Lines <= MAX_VISIBLE_LOG ? Lines : MAX_VISIBLE_LOG;
  if (Data->Log == nullptr) {
    Data->Log = (CHAR16 *)AllocateZeroPool((UINTN)GUI_PROGRESS_LOG_RING * GUI_PROGRESS_LINE_CHARS * sizeof(CHAR16));
    if (Data->Log == nullptr) {
      DEBUG((DEBUG_ERROR, "Progress: no memory for the log\n"));
      Data->LogMax = 0;
      return;
    }
  }
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  // The list takes the button's place; the button then moves down by the list's height and the
  // dialog grows by the same amount, mirroring the removal above.
  const INT32 Top = Button != nullptr ? Button->Rect.Top : Client.Top;
  const INT32 H = Data->LogVisible * ScaleY(LINE_PITCH);
  List = CreateListBox(GUI_PROGRESS_LOG_ID, Dialog, Client.Left + 4, Top, Client.Right - Client.Left - 8, H, nullptr, 0);
  if (List == nullptr) {
    DEBUG((DEBUG_ERROR, "Progress: the log list could not be made\n"));
    // LogMax at 0 makes AddLog return early, so a failed log does not disturb the rest of the
    // dialog.
    Data->LogMax = 0;
    return;
  }
  SendMessage(List, GUI_MSG_LIST_SET_NO_SELECTION, 1, 0);
  MoveChildBy(Dialog, GUI_PROGRESS_BUTTON_ID, H);
  GrowBy(Dialog, H);
}

VOID AddLog(GUI_WINDOW *Dialog, GUI_PROGRESS_DATA *Data, GUI_TEXT_REF Text) {
  GUI_WINDOW *List = FindChild(Dialog, GUI_PROGRESS_LOG_ID);
  if (List == nullptr || Data->Log == nullptr || Data->LogMax <= 0) return;
  INT32 Count = (INT32)SendMessage(List, GUI_MSG_LIST_GET_COUNT, 0, 0);
  // Old rows are deleted before the new text is written. That leaves fewer than LogMax rows, and
  // LogMax is no larger than the ring, so the ring entry about to be overwritten no longer belongs
  // to a row in the list.
  while (Count >= Data->LogMax && Count > 0) {
    SendMessage(List, GUI_MSG_LIST_DELETE, 0, 0);
    Count--;
  }
  CHAR16 *Entry = Data->Log + (UINTN)Data->LogIndex * GUI_PROGRESS_LINE_CHARS;
  ResolveText(Text, Entry, GUI_PROGRESS_LINE_CHARS);
  SendMessage4(List, GUI_MSG_LIST_ADD, (UINT64)(UINTN)Entry, 0, 0, 0);
  Count++;
  // Scrolls so that the newest row is the last visible one: 10 rows with 8 visible put row 2 at
  // the top.
  if (Count >= Data->LogVisible) SendMessage(List, GUI_MSG_LIST_SET_TOP, (UINT64)(Count - Data->LogVisible), 0);
  // Wraps to the start of the ring after its last entry.
  Data->LogIndex = (Data->LogIndex + 1) % GUI_PROGRESS_LOG_RING;
}

// Ends the work with GUI_PROGRESS_DONE or GUI_PROGRESS_CANCELLED. Once Value holds either, Step no
// longer calls the worker and the button, now reading Ok, closes the dialog instead of cancelling.
// The owner is told by a posted message, if it is still alive.
VOID Done(GUI_WINDOW *Dialog, GUI_PROGRESS_DATA *Data, UINT64 Result) {
  GUI_WINDOW *Button = FindChild(Dialog, GUI_PROGRESS_BUTTON_ID);
  if (Button != nullptr) SendMessage(Button, GUI_MSG_SET_TEXT, (UINT64)(UINTN)u"Ok", 0);
  Dialog->Value = Result;
  if (Alive(Data->Owner) != nullptr) PostMessage(Data->Owner, GUI_MSG_PROGRESS_FINISHED, Dialog->Id, Result);
}

// Calls the worker for one step while the work is neither done nor cancelled.
VOID Step(GUI_WINDOW *Dialog, GUI_PROGRESS_DATA *Data) {
  // During the first call, made by GUI_MSG_PROGRESS_RUN, Value is GUI_PROGRESS_RUNNING, so an idle
  // message handled inside that call does not start a second step.
  if (Data->Worker != nullptr && Dialog->Value == GUI_PROGRESS_IDLE) Data->Worker(Dialog, Data->Context);
}

// A range test on message numbers: it covers the pointer messages only while they stay between
// GUI_MSG_MOUSE_MOVE and the end of the double-click block.
BOOLEAN IsPointerOrKey(UINT64 Message) {
  return Message == GUI_MSG_KEY || (Message >= GUI_MSG_MOUSE_MOVE && Message <= GUI_MSG_BUTTON0_DOUBLE_CLICK + 15);
}

// Stacks the upper text, bar, button and lower text from the top and then fits the dialog around
// them. Unscaled, with two upper lines and one lower line, the bar is at 2 * 44 = 88, the button
// at 88 + 36 + 8 = 132, LowerTop at 176 and the total height is 220. Offsets are from the top of
// the client area.
VOID BuildProgressDialog(GUI_WINDOW *Dialog, GUI_PROGRESS_DATA *Data) {
  Data->UpperLines = (CHAR16 *)AllocateZeroPool(LINES_BYTES);
  Data->LowerLines = (CHAR16 *)AllocateZeroPool(LINES_BYTES);
  // If just one allocation worked it is kept, and GUI_MSG_DESTROY frees it.
  if (Data->UpperLines == nullptr || Data->LowerLines == nullptr) {
    DEBUG((DEBUG_ERROR, "Progress: no memory for the text lines\n"));
    return;
  }
  INT32 Widest = 0, W = 0;
  Data->UpperCount = SplitTextLines(Data->UpperText, Data->UpperLines, &W, &Dialog->Font);
  if (W > Widest) Widest = W;
  Data->LowerCount = SplitTextLines(Data->LowerText, Data->LowerLines, &W, &Dialog->Font);
  if (W > Widest) Widest = W;
  INT32 Width = ScaleX(MIN_W);
  if (Widest > Width) Width = Widest;
  // The bar and button are centred in the final Width, which is why both texts are measured before
  // any child is made.
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  INT32 Y = Client.Top + Data->UpperCount * ScaleY(LINE_LAYOUT_H);
  const INT32 BarW = ScaleX(MIN_W);
  GUI_WINDOW *Bar = CreateValueBar(GUI_PROGRESS_BAR_ID, Dialog, Client.Left + (Width - BarW) / 2, Y, BarW, ScaleY(BAR_H));
  if (Bar != nullptr && Data->BarText != 0) SetWindowText(Bar, Data->BarText);
  Y += ScaleY(BAR_H) + ScaleY(8);
  GUI_WINDOW *Button = CreateDialogButton(GUI_PROGRESS_BUTTON_ID, Dialog, Client.Left + (Width - ScaleX(BUTTON_W)) / 2, Y,
                                          ScaleX(BUTTON_W), ScaleY(BAR_H), (GUI_TEXT_REF)(UINTN)u"Abort");
  // Makes the button the first control to receive the focus.
  if (Button != nullptr) DialogDataOf(Dialog)->FirstFocus = Button;
  Y += ScaleY(BAR_H) + ScaleY(8);
  Data->LowerTop = Y;
  Y += Data->LowerCount * ScaleY(LINE_LAYOUT_H);
  // Width goes in the low 32 bits and height in the high 32: 400 by 220 becomes 0xDC00000190. The
  // casts to UINT32 keep a sign from spreading into the other half.
  FitDialog(Dialog, (UINT64)(UINT32)Width | (UINT64)(UINT32)(Y - Client.Top) << 32);
  BringWindowToTop(Dialog);
  // From here on idle passes may call the worker, and the button means Abort.
  Dialog->Value = GUI_PROGRESS_IDLE;
}

// Shared by the modal and modeless entry points. Owner receives the finished and destroyed
// messages and may be nullptr. The size given here is provisional, since BuildProgressDialog fits
// the dialog to its text.
GUI_WINDOW *MakeProgressDialog(GUI_WINDOW *Owner, GUI_TEXT_REF Text, GUI_TEXT_REF Title, GUI_TEXT_REF Second,
                               GUI_TEXT_REF BarText, BOOLEAN Visible) {
  GUI_WINDOW *Parent = DialogParent();
  if (Parent == nullptr) return nullptr;
  GUI_PROGRESS_DATA Data = {};
  Data.Owner = Owner;
  Data.UpperText = Text;
  Data.LowerText = Second;
  Data.BarText = BarText;
  GUI_WINDOW *Dialog = CreateControl(GUI_PROGRESS_DIALOG_ID, Parent, 0, 0, ScaleX((INT32)GetThemeMetric(7, 487)),
                                     ScaleY((INT32)GetThemeMetric(8, 243)), Title, Visible ? GUI_WINDOW_FLAG_VISIBLE : 0,
                                     GUI_CLASS_PROGRESS_DIALOG, &Data, sizeof(Data));
  if (Dialog == nullptr) DEBUG((DEBUG_ERROR, "Progress: the dialog could not be made\n"));
  return Dialog;
}

}  // namespace

// Cuts the text at newlines into fixed rows and returns their number. Lines must have room for
// GUI_PROGRESS_LINES rows; further lines are dropped. A text ending in a newline yields an empty
// last row, so "a\n" counts as 2, and an empty text that has a reference counts as 1.
INT32 SplitTextLines(GUI_TEXT_REF Text, CHAR16 *Lines, INT32 *MaxWidth, const GUI_FONT *Font) {
  // Set before the first early return, so callers may read the width even when nothing was split.
  if (MaxWidth != nullptr) *MaxWidth = 0;
  if (Text == 0 || Lines == nullptr) return 0;
  CHAR16 *Whole = (CHAR16 *)AllocateZeroPool(SPLIT_CHARS * sizeof(CHAR16));
  if (Whole == nullptr) return 0;
  ResolveText(Text, Whole, SPLIT_CHARS);
  INT32 Count = 0;
  for (CHAR16 *P = Whole; Count < GUI_PROGRESS_LINES;) {
    CHAR16 *End = P;
    while (*End != 0 && *End != u'\n') End++;
    // Remembered before the newline is overwritten with the terminator; afterwards the end of a
    // line and the end of the text look the same.
    const BOOLEAN More = *End != 0;
    *End = 0;
    CHAR16 *Line = Lines + (UINTN)Count * GUI_PROGRESS_LINE_CHARS;
    StringCopyN(Line, P, GUI_PROGRESS_LINE_CHARS);
    Count++;
    if (MaxWidth != nullptr && Font != nullptr) {
      // Measures the row as stored, so a line shortened to fit the row does not widen the dialog
      // by its lost part.
      const INT32 W = MeasureTextWidth(Line, StringLength(Line), Font);
      if (W > *MaxWidth) *MaxWidth = W;
    }
    if (!More) break;
    P = End + 1;
  }
  FreePool(Whole);
  return Count;
}

UINT64 EFIAPI ProgressDialogProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Dialog = MessageWindow(Message);
  if (Dialog == nullptr || Dialog == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_PROGRESS_DATA *Data = ProgressOf(Dialog);
  // Comes before the switch so that input is swallowed whole; idle, paint and progress messages
  // still get through and the work goes on.
  if (mBusyWindow == Dialog && IsPointerOrKey(Message->Message)) return AnswerWith(Message, 0);
  GUI_WINDOW *Bar = FindChild(Dialog, GUI_PROGRESS_BAR_ID);
  const BOOLEAN Finished = Dialog->Value == GUI_PROGRESS_DONE || Dialog->Value == GUI_PROGRESS_CANCELLED;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      // The parent class runs first because BuildProgressDialog uses the dialog data and client
      // area.
      CallParentClass(GUI_CLASS_PROGRESS_DIALOG, Message);
      BuildProgressDialog(Dialog, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT: {
      // The parent class paints first, so the text lines land on top of the dialog's background.
      CallParentClass(GUI_CLASS_PROGRESS_DIALOG, Message);
      PAINT_SCOPE Paint(Message);
      if (Paint && Data->UpperLines != nullptr) {
        GUI_RECT Client;
        GetDialogClientRect(Dialog, &Client);
        PaintLines(Paint.Get(), Dialog, Data, Data->UpperLines, Data->UpperCount, Client.Top + ScaleY(5 + 8));
        PaintLines(Paint.Get(), Dialog, Data, Data->LowerLines, Data->LowerCount, Data->LowerTop);
      }
      return AnswerWith(Message, 0);
    }
    // Stores the worker and makes its first call at once; the later calls come from GUI_MSG_IDLE.
    // The worker may destroy the dialog, so after it returns Data is not touched and Dialog is
    // checked before use.
    case GUI_MSG_PROGRESS_RUN:
      Data->Worker = (GUI_PROGRESS_WORKER)(UINTN)Message->Param1;
      Data->Context = (VOID *)(UINTN)Message->Param2;
      Data->RunByRunner = Message->Param3 != 0;
      Dialog->Value = GUI_PROGRESS_RUNNING;
      if (Data->Worker != nullptr) Data->Worker(Dialog, Data->Context);
      // A worker that finished (or was cancelled) inside this call keeps its answer.
      if (IsWindowAlive(Dialog) && Dialog->Value == GUI_PROGRESS_RUNNING) Dialog->Value = GUI_PROGRESS_IDLE;
      return AnswerWith(Message, 0);
    case GUI_MSG_IDLE:
      Step(Dialog, Data);
      break;
    case GUI_MSG_PROGRESS_DONE:
      Done(Dialog, Data, Message->Param1);
      return AnswerWith(Message, 0);
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 == GUI_PROGRESS_BUTTON_ID) {
        // Neither idle nor running means the work has ended, so the press closes the dialog.
        // Otherwise the cancellation is posted and goes through Done like a normal end; it takes
        // effect between steps and does not interrupt a worker in the middle of one.
        if (Dialog->Value != GUI_PROGRESS_IDLE && Dialog->Value != GUI_PROGRESS_RUNNING) {
          CloseDialog(Dialog);
        } else {
          PostMessage(Dialog, GUI_MSG_PROGRESS_DONE, GUI_PROGRESS_CANCELLED, 0);
        }
        return AnswerWith(Message, 0);
      }
      break;
    // A change notice from the bar is taken as the end of the work and posted as
    // GUI_PROGRESS_DONE.
    case GUI_MSG_CHILD_USER_DATA_CHANGED:
      if ((UINT32)Message->Param1 == GUI_PROGRESS_BAR_ID) PostMessage(Dialog, GUI_MSG_PROGRESS_DONE, GUI_PROGRESS_DONE, 0);
      break;
    case GUI_MSG_VALUE_BAR_STEP:
    case GUI_MSG_VALUE_BAR_SET_VALUE:
      // Steps and values that arrive after the end are answered with 0 and dropped, so the bar
      // keeps its final state.
      if (Finished) return AnswerWith(Message, 0);
      [[fallthrough]];
    case GUI_MSG_VALUE_BAR_SET_STEP:
    case GUI_MSG_VALUE_BAR_SET_RANGE:
    case GUI_MSG_VALUE_BAR_SET_COLOURS:
      // The dialog accepts the bar's own messages and hands back the bar's answer, so a worker
      // needs just the dialog pointer.
      if (Bar != nullptr) return AnswerWith(Message, SendMessage4(Bar, Message->Message, Message->Param1, Message->Param2, Message->Param3, Message->Param4));
      return AnswerWith(Message, EFI_NOT_READY);
    case GUI_MSG_GET_VALUE:
    case GUI_MSG_SET_VALUE_QUIET:
      if (Bar != nullptr) return AnswerWith(Message, SendMessage(Bar, Message->Message, Message->Param1, Message->Param2));
      break;
    case GUI_MSG_PROGRESS_SET_LINE:
      // The text may go into a row beyond UpperCount; it is stored, but not painted until
      // GUI_MSG_PROGRESS_SET_LINES raises the count.
      if (Message->Param1 != 0 && Message->Param2 < GUI_PROGRESS_LINES && Data->UpperLines != nullptr) {
        ResolveText(Message->Param1, Data->UpperLines + Message->Param2 * GUI_PROGRESS_LINE_CHARS, GUI_PROGRESS_LINE_CHARS);
        InvalidateRect(Dialog, nullptr, FALSE);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_SET_BUSY:
      SetBusy(Dialog, Message->Param1 != 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_SET_LINES: {
      const INT32 Count = (INT32)Message->Param1;
      if (Count >= 2 && Count <= GUI_PROGRESS_LINES && Count != Data->UpperCount) {
        Data->Align = (INT32)Message->Param2;
        // One line pitch per added line (none for a count that did not change).
        const INT32 Dy = (Count - Data->UpperCount) * ScaleY(LINE_PITCH);
        // Everything below the upper text moves by the same Dy. Going from 2 to 4 lines unscaled
        // gives 2 * 25 = 50 pixels down; fewer lines give a negative Dy and move it up.
        Data->UpperCount = Count;
        MoveChildBy(Dialog, GUI_PROGRESS_BAR_ID, Dy);
        MoveChildBy(Dialog, GUI_PROGRESS_LOG_ID, Dy);
        MoveChildBy(Dialog, GUI_PROGRESS_BUTTON_ID, Dy);
        Data->LowerTop += Dy;
        GrowBy(Dialog, Dy);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_PROGRESS_SET_LOG:
      SetLog(Dialog, Data, (INT32)(INT64)Message->Param1, (INT32)(INT64)Message->Param2);
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_ADD_LOG:
      AddLog(Dialog, Data, Message->Param1);
      return AnswerWith(Message, 0);
    case GUI_MSG_PROGRESS_SET_TEXT_BLOCKS: {
      INT32 W;
      // A reference of 0 leaves that block as it was. The width is not used, because this message
      // repaints the text without resizing the dialog.
      if (Message->Param1 != 0) Data->UpperCount = SplitTextLines(Message->Param1, Data->UpperLines, &W, &Dialog->Font);
      if (Message->Param2 != 0) Data->LowerCount = SplitTextLines(Message->Param2, Data->LowerLines, &W, &Dialog->Font);
      InvalidateRect(Dialog, nullptr, FALSE);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_DESTROY: {
      // The slot must not keep pointing to a destroyed window.
      if (mBusyWindow == Dialog) mBusyWindow = nullptr;
      // A dialog destroyed while busy would otherwise leave the cursor hidden, and with it all
      // pointer input stopped.
      ShowMouseCursor(TRUE);
      GUI_WINDOW *Owner = Alive(Data->Owner);
      if (Owner != nullptr) PostMessage(Owner, GUI_MSG_CHILD_DESTROYED, Dialog->Id, 0);
      // The pointers are cleared as well as freed, so a late paint or log message finds nullptr
      // and skips its work.
      CHAR16 **Buffers[] = {&Data->UpperLines, &Data->LowerLines, &Data->Log};
      for (CHAR16 **Cell : Buffers) {
        if (*Cell != nullptr) FreePool(*Cell);
        *Cell = nullptr;
      }
      // The focus returns to the owner only if it can be seen; a hidden window must not receive
      // the keys.
      if (Owner != nullptr && IsWindowVisible(Owner)) SetFocus(Owner);
      // Only a dialog run by RunProgressDialog is the modal window whose loop ends here.
      break;
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// Runs the dialog modally and returns after it ends. EFI_SUCCESS means the work reached
// GUI_PROGRESS_DONE; a cancelled run and a dialog that could not be made both give EFI_ABORTED.
EFI_STATUS EFIAPI RunProgressDialog(GUI_TEXT_REF Text, GUI_TEXT_REF Title, GUI_PROGRESS_WORKER Worker, VOID *Context) {
  GUI_WINDOW *Dialog = MakeProgressDialog(DialogParent(), Text, Title, 0, 0, FALSE);
  if (Dialog == nullptr) return EFI_ABORTED;
  ProgressOf(Dialog)->RunByRunner = TRUE;
  // Posted rather than sent, so the worker's first step runs inside the loop of RunModal instead
  // of before it.
  PostMessage3(Dialog, GUI_MSG_PROGRESS_RUN, (UINT64)(UINTN)Worker, (UINT64)(UINTN)Context, 1);
  RunModal(Dialog);
  return Dialog->Value == GUI_PROGRESS_DONE ? EFI_SUCCESS : EFI_ABORTED;
}

// Returns at once with a visible dialog and no owner, so no finished message is posted to anyone.
// No worker runs until GUI_MSG_PROGRESS_RUN supplies one.
GUI_WINDOW *EFIAPI CreateProgressDialog(GUI_TEXT_REF Text, GUI_TEXT_REF Title) {
  return MakeProgressDialog(nullptr, Text, Title, 0, 0, TRUE);
}

GUI_WINDOW *EFIAPI CreateProgressDialogEx(GUI_TEXT_REF Text, GUI_TEXT_REF Title, GUI_TEXT_REF SecondText,
                                          GUI_TEXT_REF BarText) {
  // The frame becomes the owner only while it is alive and visible; otherwise the dialog has none
  // and sends no notices.
  GUI_WINDOW *Owner = Alive(gAdvancedFrame) != nullptr && IsWindowVisible(gAdvancedFrame) ? gAdvancedFrame : nullptr;
  return MakeProgressDialog(Owner, Text, Title, SecondText, BarText, TRUE);
}

}  // namespace setup_gui
