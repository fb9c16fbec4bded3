// The message box and key prompt answered through the keyboard: button sets, default
// buttons, letters, Esc, custom buttons, the count-down on the virtual clock, the change
// list from the advanced frame, nested boxes, and the layout helpers.
#include "dialogs_fixture.h"
#include "host/standins/hii_package_builder.h"
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "own_strings_fixture.h"
#include "toolkit/button.h"
#include "toolkit/list_box.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"

namespace setup_gui_test {
namespace {

// A message box call returns only once its box has closed, so tests queue their keys or a Probe
// callback beforehand. The callback runs inside the box's own message loop, where it can find the
// box by id, inspect it and type the answer.
class MessageBoxTest : public DialogsFixture {};

// In the flags the second hex digit picks the button set and the fourth the default position, so
// 0x1010 is OK and Cancel with the second as default. Enter takes the default, a letter picks a
// standard button, and Esc answers as the close box.
TEST_F(MessageBoxTest, AnswersByButtonSetAndKey) {
  struct Case {
    UINT32 flags;
    const char16_t *keys;  // characters; u'\x1b' stands for Esc
    INT64 answer;
  } cases[] = {
      {0x00, u"\r", GUI_MSGBOX_OK},
      {0x10, u"\r", GUI_MSGBOX_OK},
      {0x1010, u"\r", GUI_MSGBOX_CANCEL},  // default position 1: Cancel
      {0x3010, u"\r", GUI_MSGBOX_OK},      // position 3 of two buttons falls back to 0
      {0x20, u"y", GUI_MSGBOX_YES},
      {0x20, u"N", GUI_MSGBOX_NO},
      {0x10, u"y\x1b", GUI_MSGBOX_CANCEL},  // no Yes shown: the letter does nothing
      {0x10, u"c", GUI_MSGBOX_CANCEL},
      {0x30, u"c", GUI_MSGBOX_CANCEL},
      {0x40, u"\r", GUI_MSGBOX_YES},        // Proceed Further answers as Yes
      {0x1040, u"\r", GUI_MSGBOX_NO},       // Discard answers as No
      {0x40, u"y\x1b", GUI_MSGBOX_CANCEL},  // letters act on the standard Yes only
      {0x50, u"\r", GUI_MSGBOX_GOT_IT},
      {0x20, u"\x1b", GUI_MSGBOX_CANCEL},   // Esc is the close box
  };
  for (const Case &c : cases) {
    // All keys are queued before the box opens. In a case such as y then Esc, the answer shows
    // that the letter was ignored: had it counted, Yes would come back and the Esc would be left
    // for the next box.
    for (const char16_t *k = c.keys; *k != 0; k++) {
      if (*k == u'\x1b') TypeScan(SCAN_ESC);
      else Type(*k);
    }
    EXPECT_EQ(MessageBox((GUI_TEXT_REF)(UINTN)u"Text", (GUI_TEXT_REF)(UINTN)u"Title", c.flags), c.answer)
        << std::hex << c.flags << " keys " << (int)c.keys[0];
    // The modal state must be gone after a box closes, or the next case would start on top of a
    // stale window.
    EXPECT_EQ(gModalWindow, nullptr);
  }
}

TEST_F(MessageBoxTest, CustomButtonsAnswerTheirPositionAndEscDismisses) {
  GUI_TEXT_REF captions[5] = {(GUI_TEXT_REF)(UINTN)u"A", (GUI_TEXT_REF)(UINTN)u"B", (GUI_TEXT_REF)(UINTN)u"C",
                              (GUI_TEXT_REF)(UINTN)u"D", (GUI_TEXT_REF)(UINTN)u"E"};
  Type(u'\r');
  // Positions count from zero, so Enter with default 4 answers the fifth caption, E.
  EXPECT_EQ(MessageBoxEx((GUI_TEXT_REF)(UINTN)u"Pick", 0, 4 << GUI_MSGBOX_DEFAULT_SHIFT, 5, captions, 0), 4);
  // The standard letters mean nothing with custom captions.
  Type(u'o');
  TypeScan(SCAN_ESC);
  // The letter o is ignored and Esc ends the box. The answer is the dismissed code, not Cancel,
  // because custom answers are button positions.
  EXPECT_EQ(MessageBoxEx((GUI_TEXT_REF)(UINTN)u"Pick", 0, 0, 5, captions, 0), GUI_MSGBOX_DISMISSED);
  // More than eight captions are cut to eight buttons.
  GUI_TEXT_REF many[10];
  // Ten captions are passed, but button ids must stop at GUI_MSGBOX_BUTTON_ID + 7, and the last
  // button still answers 7.
  for (GUI_TEXT_REF &m : many) m = (GUI_TEXT_REF)(UINTN)u"X";
  Probe([&] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(FindChild(box, GUI_MSGBOX_BUTTON_ID + 7), nullptr);
    EXPECT_EQ(FindChild(box, GUI_MSGBOX_BUTTON_ID + 8), nullptr);
    PostMessage(box, GUI_MSG_COMMAND, GUI_MSGBOX_BUTTON_ID + 7, 0);
  });
  EXPECT_EQ(MessageBoxEx((GUI_TEXT_REF)(UINTN)u"Pick", 0, 0, 10, many, 0), 7);
}

TEST_F(MessageBoxTest, CountDownEndsTheBoxOnTheVirtualClock) {
  // The seconds left, looked at halfway through every tick.
  std::vector<INT32> left;
  // Held in a std::function so that the callback can schedule itself again. One tick lasts 997 ms,
  // so looks at 500, 1497, 2494, 3491 and 4488 ms fall between ticks and see 5, 4, 3, 2 and 1.
  // With no box left it stops.
  std::function<void()> look = [&] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    if (box == nullptr) return;
    left.push_back(((GUI_MSGBOX_DATA *)GetWindowClassData(box, GUI_CLASS_MESSAGE_BOX))->Timeout);
    ProbeAfter(997, look);
  };
  ProbeAfter(500, look);
  const UINT64 start = GetMilliseconds();
  EXPECT_EQ(MessageBoxWithTimeout((GUI_TEXT_REF)(UINTN)u"Closing in %d s", 0, 0x10, 5), GUI_MSGBOX_CANCEL);
  EXPECT_EQ(left, (std::vector<INT32>{5, 4, 3, 2, 1}));
  // The box closes near 4985 ms with the next look still pending. That callback refers to locals
  // of this test, so its timer is removed before they go out of scope.
  KillTimer(gDelayedTimer);
  gDelayedTimer = GUI_TIMER_NONE;
  const UINT64 took = GetMilliseconds() - start;
  // Five whole ticks must pass, with at most half a second on top for opening and closing.
  EXPECT_GE(took, 5u * 997u);
  EXPECT_LT(took, 5u * 997u + 500u);
  // With custom buttons a time-out is no button's answer.
  GUI_TEXT_REF captions[2] = {(GUI_TEXT_REF)(UINTN)u"Zero", (GUI_TEXT_REF)(UINTN)u"One"};
  EXPECT_EQ(MessageBoxEx((GUI_TEXT_REF)(UINTN)u"Wait", 0, 0, 2, captions, 1), GUI_MSGBOX_DISMISSED);
}

TEST_F(MessageBoxTest, CountDownTextIsNeverAFormatString) {
  struct Case {
    const char16_t *text;
    INT32 seconds;
    const char16_t *shown;
  } cases[] = {
      {u"Closing in %d s", 5, u"Closing in 5 s"},
      {u"%d and %d", 3, u"3 and %d"},        // only the first place takes the count
      {u"100%% %s %x %n", 2, u"100% %s %x %n"},  // nothing else is interpreted
      {u"no count", 1, u"no count"},
      {u"", 4, u""},
  };
  for (const Case &c : cases) {
    CHAR16 out[64];
    FormatCountDown((const CHAR16 *)c.text, c.seconds, out, 64);
    EXPECT_EQ(std::u16string((const char16_t *)out), std::u16string(c.shown));
  }
  // The size counts characters and includes the terminator, so a buffer of 4 keeps three letters.
  CHAR16 tiny[4];
  FormatCountDown((const CHAR16 *)u"abcdef", 1, tiny, 4);
  EXPECT_EQ(std::u16string((const char16_t *)tiny), u"abc");
}

TEST_F(MessageBoxTest, CloseBoxHiddenOnlyForButtonlessSets) {
  struct Case {
    UINT32 flags;
    // Sets 6 and 15 have no buttons and hide the close box. 0x100 and 0x110 set a bit above the
    // button digit, which must not make them look buttonless.
    INT32 hidden;
  } cases[] = {{0x60, 1}, {0xF0, 1}, {0x100, 0}, {0x110, 0}, {0x10, 0}};
  for (const Case &c : cases) {
    Probe([&] {
      GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(DialogDataOf(box)->CloseBoxHidden, c.hidden) << std::hex << c.flags;
      // Destroying the box ends the MessageBox call, which also works for the sets that have no
      // button to press.
      DestroyWindow(box);
    });
    MessageBox((GUI_TEXT_REF)(UINTN)u"Text", 0, c.flags);
  }
}

// An advanced frame that answers the change report.
UINT64 EFIAPI ReportingFrameProc(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_JOURNAL_REPORT) {
    // Rows are parted by a line feed, and a name from its value by 0x7F; the third row has no
    // value at all. The literal is split after the escape because the A of Auto is a hex digit and
    // would be read as part of it.
    static const char16_t kReport[] = u"Fan speed\x7F" u"Auto -> 70%\nBoot order\x7F" u"USB first\nOnly a name";
    // The frame allocates the buffer and passes it back through Param1. Param2 receives 32 * 1024,
    // the length of the 64 KB buffer in two-byte characters.
    CHAR16 **buffer = (CHAR16 **)(UINTN)Message->Param1;
    *buffer = (CHAR16 *)AllocateZeroPool(64 * 1024);
    // sizeof counts bytes and takes in the terminator, so the copied report ends properly.
    CopyMem(*buffer, kReport, sizeof(kReport));
    *(UINTN *)(UINTN)Message->Param2 = 32 * 1024;
    Message->Result = EFI_SUCCESS;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

TEST_F(MessageBoxTest, ChangeListComesFromTheAdvancedFrame) {
  UINT16 frame_class = 0;
  ASSERT_EQ(RegisterDynamicClass(ReportingFrameProc, GUI_CLASS_BASE, 0, &frame_class), EFI_SUCCESS);
  // Stands in for the advanced frame by its window id. It has no visible flag, as it only needs to
  // answer the report message.
  GUI_WINDOW *frame = CreateWindow(GUI_ADVANCED_FRAME_ID, gRootWindow, 0, 0, 10, 10, 0, 0, frame_class, nullptr);
  ASSERT_NE(frame, nullptr);
  struct Case {
    UINT32 content;
    bool label;
  } cases[] = {{GUI_MSGBOX_CONTENT_CHANGES, true}, {GUI_MSGBOX_CONTENT_CHANGES_ONLY, false}};
  for (const Case &c : cases) {
    Probe([&] {
      GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
      ASSERT_NE(box, nullptr);
      GUI_WINDOW *list = FindChild(box, GUI_MSGBOX_LIST_ID);
      ASSERT_NE(list, nullptr);
      // The row without a value still counts as a row.
      EXPECT_EQ(SendMessage(list, GUI_MSG_LIST_GET_COUNT, 0, 0), 3u);
      CHAR16 row[64];
      ListItemText(list, 1, row, 64);
      // The list item keeps the 0x7F between name and value, so the row text is the report's line
      // unchanged.
      EXPECT_EQ(std::u16string((const char16_t *)row), u"Boot order\x7F" u"USB first");
      // Both content kinds show the list, but the changes-only one leaves out the text label.
      EXPECT_EQ(FindChild(box, GUI_MSGBOX_LABEL_ID) != nullptr, c.label);
      // The buttons sit below the list.
      GUI_WINDOW *ok = FindChild(box, GUI_MSGBOX_BUTTON_ID);
      ASSERT_NE(ok, nullptr);
      EXPECT_GE(ok->Rect.Top, list->Rect.Bottom);
      Type(u'\r');
    });
    EXPECT_EQ(MessageBox((GUI_TEXT_REF)(UINTN)u"Save?", 0, c.content << GUI_MSGBOX_CONTENT_SHIFT), GUI_MSGBOX_OK);
  }
  // Without a frame the journal itself answers: an empty journal gives no list.
  DestroyWindow(frame);
  Probe([&] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(FindChild(box, GUI_MSGBOX_LIST_ID), nullptr);
    Type(u'\r');
  });
  EXPECT_EQ(MessageBox((GUI_TEXT_REF)(UINTN)u"Save?", 0, GUI_MSGBOX_CONTENT_CHANGES << GUI_MSGBOX_CONTENT_SHIFT), GUI_MSGBOX_OK);
}

// Adds a setup engine with two languages, so that captions can be looked up in German (index 0) or
// English (index 1).
class MessageBoxCaptionTest : public MessageBoxTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the strings are bound and released
    // while it is still in place.
    MessageBoxTest::SetUp();
    BindOwnStringLanguages(engine_, {{"de-DE", u"de", u"Deutsch"}, {"en-US", u"en", u"English"}});
  }
  void TearDown() override {
    ReleaseOwnStrings();
    MessageBoxTest::TearDown();
  }
  // The captions the buttons of one set show, in code order.
  std::vector<std::u16string> Captions(UINT32 set) {
    std::vector<std::u16string> captions;
    // The callback fills the local vector by reference. That works because MessageBox below does
    // not return before the callback has run and its Esc has closed the box.
    Probe([&] {
      GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
      ASSERT_NE(box, nullptr);
      for (UINT32 code = 0; code < 7; code++) {
        GUI_WINDOW *button = FindChild(box, GUI_MSGBOX_BUTTON_ID + code);
        // A set shows only some of the seven codes; the missing ones are skipped, so the result's
        // length is the number of buttons.
        if (button == nullptr) continue;
        CHAR16 text[64];
        ButtonText(button, text, 64);
        captions.push_back((const char16_t *)text);
      }
      TypeScan(SCAN_ESC);
    });
    MessageBox((GUI_TEXT_REF)(UINTN)u"Text", (GUI_TEXT_REF)(UINTN)u"Title", set << GUI_MSGBOX_BUTTONS_SHIFT);
    return captions;
  }

  host::SetupEngine engine_;
};

TEST_F(MessageBoxCaptionTest, StandardCaptionsAreOwnStringsWithEnglishWithout) {
  using Texts = std::vector<std::u16string>;
  // No string package: only Yes and No are built in.
  ASSERT_EQ(LoadStringTableFromList(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(Captions(1), (Texts{u"", u""}));
  EXPECT_EQ(Captions(3), (Texts{u"", u"Yes", u"No"}));
  EXPECT_EQ(Captions(4), (Texts{u"Proceed Further", u"Discard"}));
  EXPECT_EQ(Captions(5), (Texts{u"Got It"}));

  // The program's own packages: German first (the current language), then English.
  ASSERT_EQ(LoadOwnStringPackage(), EFI_SUCCESS);
  EXPECT_EQ(Captions(3), (Texts{u"Abbrechen", u"Ja", u"Nein"}));
  // Index 1 is the second language bound in SetUp, so the same sets must now come out in English.
  engine_.SetValue(SETUP_VALUE_LANGUAGE_INDEX, 1);
  ResetCurrentLanguageIndex();
  EXPECT_EQ(Captions(1), (Texts{u"Ok", u"Cancel"}));
  EXPECT_EQ(Captions(3), (Texts{u"Cancel", u"Yes", u"No"}));
  engine_.SetValue(SETUP_VALUE_LANGUAGE_INDEX, 0);
  ResetCurrentLanguageIndex();

  // The program's own strings in the current language, English where that language lacks one.
  host::StringPackageBuilder german("de-DE"), english("en-US");
  // The skips make the ids of both packages line up. In German 0x0E skipped ids, two strings and
  // 0x20 more skipped make 0x30, the same as the single English skip, so OK and Okay share an id.
  // The id after it exists in English only.
  german.Skip2(0x0E).String(u"Nein").String(u"Ja").Skip2(0x20).String(u"OK").End();
  english.Skip2(0x30).String(u"Okay").String(u"Cancel it").End();
  const std::vector<uint8_t> list = host::BuildPackageList({german.Build(), english.Build()});
  ASSERT_EQ(LoadStringTableFromList(list.data(), list.size()), EFI_SUCCESS);
  // OK comes from the current language, German; Cancel has no German string and falls back to the
  // English one.
  EXPECT_EQ(Captions(1), (Texts{u"OK", u"Cancel it"}));
  EXPECT_EQ(Captions(3), (Texts{u"Cancel it", u"Ja", u"Nein"}));
  EXPECT_EQ(Captions(4), (Texts{u"Proceed Further", u"Discard"}));  // no own strings for these
}

TEST_F(MessageBoxTest, NestedBoxesEachEndTheirOwnLoop) {
  INT64 inner = 99;
  GUI_WINDOW *outer_box = nullptr;
  bool outer_hidden = false;
  Probe([&] {
    outer_box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    // Typed before the inner call because that call blocks until the inner box is answered.
    Type(u'y');
    inner = MessageBox((GUI_TEXT_REF)(UINTN)u"Inner", 0, 0x20);
    // Looked at after the inner box has closed and while the outer loop still runs. By then the
    // outer box must be visible and be the modal window again; only then is its own answer typed.
    outer_hidden = outer_box != nullptr && !IsWindowVisible(outer_box);
    EXPECT_EQ(gModalWindow, outer_box);
    Type(u'n');
  });
  EXPECT_EQ(MessageBox((GUI_TEXT_REF)(UINTN)u"Outer", 0, 0x20), GUI_MSGBOX_NO);
  // The start value of 99 would still be here if the callback had not run.
  EXPECT_EQ(inner, GUI_MSGBOX_YES);
  EXPECT_FALSE(outer_hidden);  // shown again once the inner box was gone
  EXPECT_EQ(gModalWindow, nullptr);
}

TEST_F(MessageBoxTest, KeyPromptAnswersTheFirstKeyWithItsShiftState) {
  console_.Keys().Type(0, u'q', EFI_LEFT_SHIFT_PRESSED);
  const UINT64 key = ShowKeyPrompt((GUI_TEXT_REF)(UINTN)u"Press a key");
  EXPECT_EQ(key, (UINT64)u'q' + EFI_LEFT_SHIFT_PRESSED);  // the code plus the shift state
  // The root's show-text request goes through the same prompt.
  TypeScan(SCAN_F1);
  // The mask drops the low 16 bits, where a character code would sit, and compares only the part
  // that names the function key.
  EXPECT_EQ(SendMessage(gRootWindow, GUI_MSG_ROOT_SHOW_TEXT, (UINT64)(UINTN)u"Key?", 0) & 0xFFFF0000, GUI_KEY_F1);
}

TEST_F(MessageBoxTest, OlderLookCloseBoxAnswersAsDismissed) {
  // A global that other tests read as well, so it is put back to FALSE at the end.
  gThemeIdUnder21 = TRUE;
  GUI_TEXT_REF captions[2] = {(GUI_TEXT_REF)(UINTN)u"A", (GUI_TEXT_REF)(UINTN)u"B"};
  struct Case {
    UINT32 flags;
    INT32 custom;
    bool close_box;
    INT64 answer;
  } cases[] = {{0x10, 0, true, GUI_MSGBOX_CANCEL}, {0x00, 2, true, GUI_MSGBOX_DISMISSED}, {0x60, 0, false, 1}};
  for (const Case &c : cases) {
    Probe([&] {
      GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
      ASSERT_NE(box, nullptr);
      // The layout steps are posted: look once they ran.
      ProbeAfter(10, [&, box] {
        // The box pointer is captured by copy, because the outer callback and its local are gone
        // when this one runs. The rest is captured by reference and lives in the test, which is
        // still waiting in MessageBoxEx.
        GUI_WINDOW *close = FindChild(box, GUI_DIALOG_CLOSE_BOX_ID);
        EXPECT_EQ(close != nullptr && IsWindowVisible(close), c.close_box) << std::hex << c.flags;
        if (close != nullptr) {
          // The close box is for the pointer only and must not take the keyboard focus from the
          // buttons.
          EXPECT_FALSE(IsWindowFocusable(close));
        }
        PostMessage(box, GUI_MSG_COMMAND, GUI_DIALOG_CLOSE_BOX_ID, 0);  // what a click on it sends
      });
    });
    EXPECT_EQ(MessageBoxEx((GUI_TEXT_REF)(UINTN)u"Text", (GUI_TEXT_REF)(UINTN)u"Title", c.flags, c.custom,
                           c.custom > 0 ? captions : nullptr, 0),
              c.answer);
  }
  gThemeIdUnder21 = FALSE;
}

TEST_F(MessageBoxTest, ABoxWithoutThemeStylesIsStillDrawn) {
  bool drawn = false;
  // The delay lets the box be laid out and painted before its pixel is read.
  ProbeAfter(100, [&] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(IsWindowVisible(box));
    // A point inside the box, away from its buttons and text.
    const EFI_GRAPHICS_OUTPUT_BLT_PIXEL p = Display().Pixel((UINT32)box->Rect.Left + 2, (UINT32)box->Rect.Top + 2);
    // The screen pixel has no alpha of its own, so it is filled in as opaque to match the layout
    // of kRootColour.
    const GUI_COLOUR seen = 0xFF000000u | (UINT32)p.Red << 16 | (UINT32)p.Green << 8 | p.Blue;
    drawn = seen != kRootColour;
    Type(u'\r');
  });
  MessageBox((GUI_TEXT_REF)(UINTN)u"Visible?", (GUI_TEXT_REF)(UINTN)u"Title", 0);
  EXPECT_TRUE(drawn);
}

TEST_F(MessageBoxTest, FitDialogCentresAndKeepsTheMinimumSize) {
  Probe([&] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    ASSERT_NE(box, nullptr);
    GUI_RECT client;
    GetDialogClientRect(box, &client);
    // What the frame adds to the width: outer width less client width.
    const INT32 non_client_w = (box->Rect.Right - box->Rect.Left) - (client.Right - client.Left);
    // The wanted client size is packed into one value, width in the low 32 bits and height in the
    // high ones. The window comes out wider than 500 by the frame, and centred on the 640 by 480
    // screen.
    ASSERT_EQ(FitDialog(box, 500 | (UINT64)300 << 32), EFI_SUCCESS);
    EXPECT_EQ(box->Rect.Right - box->Rect.Left, 500 + non_client_w);
    EXPECT_EQ(box->Rect.Left, (640 - (box->Rect.Right - box->Rect.Left)) / 2);
    EXPECT_EQ(box->Rect.Top, (480 - (box->Rect.Bottom - box->Rect.Top)) / 2);
    // A client of 1 by 1 would be far too small, so the minimum applies. It holds for the outer
    // size, with no frame added on top.
    ASSERT_EQ(FitDialog(box, 1 | (UINT64)1 << 32), EFI_SUCCESS);
    EXPECT_EQ(box->Rect.Right - box->Rect.Left, ScaleX(487));
    EXPECT_EQ(box->Rect.Bottom - box->Rect.Top, ScaleY(243));
    Type(u'\r');
  });
  MessageBox((GUI_TEXT_REF)(UINTN)u"Text", 0, 0);
  EXPECT_EQ(FitDialog(nullptr, 0), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace setup_gui_test
