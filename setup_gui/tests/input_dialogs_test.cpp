// The choice list, the text and multi-field input dialogs and the progress dialog, driven
// through the keyboard and the idle passes of the modal loop.
#include <string>

#include "dialogs_fixture.h"
#include "toolkit/list_box.h"
#include "toolkit/utility_scale.h"

namespace setup_gui_test {
namespace {

class InputDialogsTest : public DialogsFixture {};

std::u16string Str(const CHAR16 *Text) { return std::u16string((const char16_t *)Text); }
GUI_TEXT_REF Ref(const char16_t *Text) { return (GUI_TEXT_REF)(UINTN)Text; }

TEST_F(InputDialogsTest, ChoiceListAnswersTheChosenRow) {
  GUI_TEXT_REF items[30];
  std::u16string names[30];
  for (int i = 0; i < 30; i++) {
    names[i] = u"Item " + std::u16string(1, (char16_t)(u'A' + i % 26));
    items[i] = Ref(names[i].c_str());
  }
  struct Case {
    INT32 count, selected;
    std::vector<UINT16> scans;  // typed before Enter (0: Enter only, SCAN_ESC: cancel)
    INT32 answer;
  } cases[] = {
      {3, -5, {}, 0},                       // a negative start becomes the first row
      {3, 1, {SCAN_DOWN}, 2},
      {3, 2, {SCAN_DOWN}, 0},               // the end wraps
      {30, 28, {SCAN_DOWN}, 29},
      {3, 0, {SCAN_ESC}, -1},
  };
  for (const Case &c : cases) {
    bool esc = false;
    for (UINT16 s : c.scans) {
      TypeScan(s);
      esc = esc || s == SCAN_ESC;
    }
    if (!esc) Type(u'\r');
    EXPECT_EQ(ShowChoiceList(Ref(u"Pick one"), items, c.count, c.selected, 0), c.answer) << c.count << " " << c.selected;
  }
  // Thirty items show twenty-four rows.
  Probe([&] {
    GUI_WINDOW *dialog = FindDescendant(gRootWindow, GUI_CHOICE_DIALOG_ID);
    ASSERT_NE(dialog, nullptr);
    GUI_WINDOW *list = FindChild(dialog, GUI_CHOICE_LIST_ID);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ListVisibleRows(list), GUI_CHOICE_MAX_ROWS);
    GUI_WINDOW *bar = FindChild(list, GUI_LIST_SCROLL_BAR_ID);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(IsWindowVisible(bar));  // thirty rows do not fit
    EXPECT_NE(FindChild(dialog, GUI_CHOICE_NOTE_ID), nullptr);
    TypeScan(SCAN_ESC);
  });
  EXPECT_EQ(ShowChoiceList(Ref(u"Pick one"), items, 30, 0, Ref(u"A note")), -1);
  EXPECT_EQ(ShowChoiceList(Ref(u"None"), items, 0, 0, 0), -1);
  EXPECT_EQ(ShowChoiceList(Ref(u"None"), nullptr, 3, 0, 0), -1);
}

TEST_F(InputDialogsTest, TextInputKeepsTheBufferUnlessAccepted) {
  struct Case {
    const char16_t *start;
    UINT32 max_chars;
    const char16_t *typed;
    bool accept;
    EFI_STATUS status;
    const char16_t *after;
  } cases[] = {
      {u"", 8, u"xy", true, EFI_SUCCESS, u"xy"},
      {u"old", 8, u"zz", false, EFI_ABORTED, u"old"},  // Esc leaves the buffer alone
      {u"", 4, u"abcdef", true, EFI_SUCCESS, u"abc"},  // never more than the buffer holds
  };
  for (const Case &c : cases) {
    CHAR16 buffer[16] = {};
    for (int i = 0; c.start[i] != 0; i++) buffer[i] = c.start[i];
    buffer[c.max_chars] = 0x5A5A;  // the character past the caller's buffer
    TypeText((const CHAR16 *)c.typed);
    if (c.accept) Type(u'\r');
    else TypeScan(SCAN_ESC);
    EXPECT_EQ(InputText(buffer, c.max_chars, Ref(u"Name"), FALSE), c.status);
    EXPECT_EQ(Str(buffer), std::u16string(c.after));
    EXPECT_EQ(buffer[c.max_chars], 0x5A5A);
  }
  EXPECT_EQ(InputText(nullptr, 4, 0, FALSE), EFI_INVALID_PARAMETER);
}

TEST_F(InputDialogsTest, ChoicesComboTextIsCutToTheWorkBuffer) {
  // Consecutive strings ended by an empty one.
  CHAR16 choices[] = u"alpha\0beta\0";
  CHAR16 buffer[4] = {};
  Probe([&] {
    GUI_WINDOW *dialog = FindDescendant(gRootWindow, GUI_INPUT_DIALOG_ID);
    ASSERT_NE(dialog, nullptr);
    GUI_WINDOW *combo = FindChild(dialog, GUI_INPUT_FIELD_ID);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(ListBoxDataOf(combo)->Count, 2);
    // The combo holds far more than the caller's four characters.
    SendMessage(combo, GUI_MSG_SET_TEXT, (UINT64)(UINTN)u"a much longer text than four", 0);
    PostMessage(dialog, GUI_MSG_COMMAND, GUI_DIALOG_OK_ID, 0);
  });
  EXPECT_EQ(InputTextEx(buffer, 4, Ref(u"Pick"), Ref(u"note"), choices, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Str(buffer), u"a m");
  // Typed into the combo's field, Enter accepts.
  CHAR16 typed[8] = {};
  TypeText((const CHAR16 *)u"xy");
  Type(u'\r');
  EXPECT_EQ(InputTextEx(typed, 8, Ref(u"Pick"), 0, choices, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Str(typed), u"xy");
}

TEST_F(InputDialogsTest, MultiFieldDialogCopiesBackOnlyWhatMayChange) {
  CHAR16 first[8] = u"ro", second[8] = u"12";
  GUI_INPUT_FIELD fields[2] = {{Ref(u"Fixed"), first, 8, 0, 1, 0, 0}, {Ref(u"Digits"), second, 8, 0, 0, 1, 0}};
  // Enter does not accept a dialog of two fields; the letters are refused by the digits filter.
  Probe([&] {
    GUI_WINDOW *dialog = FindDescendant(gRootWindow, GUI_INPUT_DIALOG_ID);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gFocusWindow, FindChild(dialog, GUI_MULTI_EDIT_ID + 1));  // the first editable field
    TypeText((const CHAR16 *)u"3x4");
    Type(u'\r');
    Probe([dialog] {
      EXPECT_TRUE(IsWindowAlive(dialog));
      PostMessage(dialog, GUI_MSG_COMMAND, GUI_DIALOG_OK_ID, 0);
    });
  });
  EXPECT_EQ(InputMultipleFields(fields, 2, Ref(u"Two")), EFI_SUCCESS);
  EXPECT_EQ(Str(first), u"ro");
  EXPECT_EQ(Str(second).size(), 4u);
  EXPECT_NE(Str(second).find(u"34"), std::u16string::npos);

  // All read only: Ok has the focus and nothing is copied back.
  CHAR16 only[8] = u"keep";
  GUI_INPUT_FIELD fixed[1] = {{Ref(u"Fixed"), only, 8, 0, 1, 0, 0}};
  Probe([&] {
    GUI_WINDOW *dialog = FindDescendant(gRootWindow, GUI_INPUT_DIALOG_ID);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gFocusWindow, FindChild(dialog, GUI_DIALOG_OK_ID));
    Type(u'\r');
  });
  EXPECT_EQ(InputMultipleFields(fixed, 1, Ref(u"One")), EFI_SUCCESS);
  EXPECT_EQ(Str(only), u"keep");
  // Esc cancels.
  TypeScan(SCAN_ESC);
  EXPECT_EQ(InputMultipleFields(fields, 2, Ref(u"Two")), EFI_ABORTED);
  EXPECT_EQ(InputMultipleFields(fields, 0, Ref(u"None")), EFI_INVALID_PARAMETER);
}

// A worker that counts its steps and reports done at a chosen step (0: never).
struct WORK {
  int steps = 0;
  int done_at = 0;
  bool done_inside_call = false;
  std::vector<UINT64> values;  // the dialog's value at every call
};

VOID EFIAPI CountingWorker(GUI_WINDOW *Dialog, VOID *Context) {
  WORK *Work = (WORK *)Context;
  Work->steps++;
  Work->values.push_back(Dialog->Value);
  SendMessage(Dialog, GUI_MSG_VALUE_BAR_SET_VALUE, (UINT64)Work->steps, 0);
  if (Work->steps == Work->done_at) {
    if (Work->done_inside_call) SendMessage(Dialog, GUI_MSG_PROGRESS_DONE, GUI_PROGRESS_DONE, 0);
    else PostMessage(Dialog, GUI_MSG_PROGRESS_DONE, GUI_PROGRESS_DONE, 0);
  }
}

TEST_F(InputDialogsTest, ProgressWorkerStepsUntilDoneAndNoFurther) {
  WORK work;
  work.done_at = 3;
  // Done leaves the dialog open with "Ok"; Enter on it closes it a while later.
  std::function<void()> close_when_done = [&] {
    GUI_WINDOW *dialog = FindDescendant(gRootWindow, GUI_PROGRESS_DIALOG_ID);
    ASSERT_NE(dialog, nullptr);
    if (dialog->Value == GUI_PROGRESS_DONE) Type(u'\r');
    else ProbeAfter(50, close_when_done);
  };
  ProbeAfter(50, close_when_done);
  EXPECT_EQ(RunProgressDialog(Ref(u"Working\nplease wait"), Ref(u"Progress"), CountingWorker, &work), EFI_SUCCESS);
  EXPECT_EQ(work.steps, 3);  // no step after done
  EXPECT_EQ(work.values.front(), GUI_PROGRESS_RUNNING);

  // Done reported synchronously inside the first call stays done.
  WORK sync;
  sync.done_at = 1;
  sync.done_inside_call = true;
  ProbeAfter(50, [&] { Type(u'\r'); });
  EXPECT_EQ(RunProgressDialog(Ref(u"Quick"), 0, CountingWorker, &sync), EFI_SUCCESS);
  EXPECT_EQ(sync.steps, 1);
}

TEST_F(InputDialogsTest, ProgressAbortTwiceCancelsThenCloses) {
  WORK work;  // never done
  int steps_at_cancel = -1;
  Type(u'\r');  // Abort: cancelled, the button becomes Ok
  ProbeAfter(50, [&] {
    GUI_WINDOW *dialog = FindDescendant(gRootWindow, GUI_PROGRESS_DIALOG_ID);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Value, GUI_PROGRESS_CANCELLED);
    steps_at_cancel = work.steps;
    ProbeAfter(50, [&] {
      EXPECT_EQ(work.steps, steps_at_cancel);  // a cancelled work is not stepped on
      Type(u'\r');
    });
  });
  EXPECT_EQ(RunProgressDialog(Ref(u"Long"), 0, CountingWorker, &work), EFI_ABORTED);
  EXPECT_GE(work.steps, 1);
  EXPECT_EQ(work.steps, steps_at_cancel);
}

TEST_F(InputDialogsTest, ProgressLinesAndLogStayInBounds) {
  GUI_WINDOW *dialog = CreateProgressDialog(Ref(u"One\nTwo"), Ref(u"Log"));
  ASSERT_NE(dialog, nullptr);
  GUI_WINDOW *bar = FindChild(dialog, GUI_PROGRESS_BAR_ID);
  ASSERT_NE(bar, nullptr);
  const INT32 bar_top = bar->Rect.Top, height = dialog->Rect.Bottom - dialog->Rect.Top;
  // Two lines to three: everything below moves by one line pitch.
  SendMessage(dialog, GUI_MSG_PROGRESS_SET_LINES, 3, 1);
  EXPECT_EQ(bar->Rect.Top - bar_top, ScaleY(25));
  EXPECT_EQ(dialog->Rect.Bottom - dialog->Rect.Top - height, ScaleY(25));
  SendMessage(dialog, GUI_MSG_PROGRESS_SET_LINES, 3, 1);  // unchanged count: no move
  EXPECT_EQ(bar->Rect.Top - bar_top, ScaleY(25));
  SendMessage(dialog, GUI_MSG_PROGRESS_SET_LINE, (UINT64)(UINTN)u"third", 9);  // no such line: ignored

  struct Case {
    INT64 max, lines;
    INT32 kept, visible;
  } cases[] = {{2000, 12, GUI_PROGRESS_LOG_RING, 8}, {5, 3, 5, 3}, {2, 4000, GUI_PROGRESS_LOG_RING, 8}};
  for (const Case &c : cases) {
    SendMessage(dialog, GUI_MSG_PROGRESS_SET_LOG, (UINT64)c.max, (UINT64)c.lines);
    const GUI_PROGRESS_DATA *data = (const GUI_PROGRESS_DATA *)GetWindowClassData(dialog, GUI_CLASS_PROGRESS_DIALOG);
    EXPECT_EQ(data->LogMax, c.kept);
    EXPECT_EQ(data->LogVisible, c.visible);
    GUI_WINDOW *log = FindChild(dialog, GUI_PROGRESS_LOG_ID);
    ASSERT_NE(log, nullptr);
    for (int i = 0; i < c.kept + 10; i++) SendMessage(dialog, GUI_MSG_PROGRESS_ADD_LOG, (UINT64)(UINTN)u"entry", 0);
    EXPECT_EQ(SendMessage(log, GUI_MSG_LIST_GET_COUNT, 0, 0), (UINT64)c.kept);
  }
  SendMessage(dialog, GUI_MSG_PROGRESS_SET_LOG, 0, 0);
  EXPECT_EQ(FindChild(dialog, GUI_PROGRESS_LOG_ID), nullptr);
  // A progress dialog nobody runs modally does not end the loop it lives in.
  EXPECT_EQ(DestroyWindow(dialog), EFI_SUCCESS);
  GUI_MESSAGE m;
  UINT64 r;
  while ((r = GetMessage(&m)) == 0) DispatchMessage(&m);
  EXPECT_NE(r, GUI_RESULT_QUIT);
}

TEST_F(InputDialogsTest, ClosePopupEndsOnlyTheModalDialog) {
  GUI_WINDOW *side = CreateProgressDialog(Ref(u"Side"), 0);
  ASSERT_NE(side, nullptr);
  Probe([&] {
    GUI_MESSAGE close = {gRootWindow, GUI_MSG_CLOSE_POPUP, 0, 0, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
    SendToDescendants(&close, nullptr, FALSE);
  });
  EXPECT_EQ(MessageBox(Ref(u"Popup"), 0, 0x20), GUI_MSGBOX_CANCEL);
  EXPECT_TRUE(IsWindowAlive(side));
  Drain();  // nothing keeps posting itself
  EXPECT_TRUE(IsWindowAlive(side));
  DestroyWindow(side);
}

}  // namespace
}  // namespace setup_gui_test
