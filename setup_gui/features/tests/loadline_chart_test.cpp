// The loadline chart window: attached with the levels a question offers (levels 0 and 1
// drawn as 2), fed the value's text, kept for the attached statement, and cleared only when
// it is detached while shown.
#include "features/feature_windows.h"
#include "features/loadline_chart.h"
#include "front_end/host_bridge.h"
#include "front_end/question_access.h"
#include "setup_gui/setup_control_ops.h"
#include "toolkit/utility_scale.h"
#include "front_end/session.h"
#include "host/standins/setup_engine.h"
#include "toolkit/host_services.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

// Drives a loadline chart window with attach, value and detach messages, then reads its
// LOADLINE_CHART_DATA to see which levels it holds and which one is current. Both masks use bit n
// for level n. The first two tests send the messages directly; the later ones go through
// AttachLoadlineChart, where stub engine callbacks confirm the question and name its values. The
// chart matches texts against the name table in engine value 106, so LoadlineForgetNames follows
// each change of that value. The tests also share the globals gHostServices, gAdvancedFrame and
// gControlOps, which must not carry over into the next test.
class LoadlineChartTest : public ToolkitFixture {
 protected:
  LoadlineChartTest() : ToolkitFixture(SmallScreen(640, 480)) {}
  void SetUp() override {
    ToolkitFixture::SetUp();
    ASSERT_EQ(RegisterLoadlineChart(), EFI_SUCCESS);
    for (int i = 0; i < 9; i++) {
      names_[i] = i == 0 ? u"Auto" : u"Level " + std::u16string(1, (char16_t)(u'0' + i));
      // The table points into the strings of names_, so those strings must stay unchanged while
      // value 106 refers to ptrs_.
      ptrs_[i] = (CHAR16 *)names_[i].data();
    }
    engine_.SetValue(106, (UINTN)ptrs_);
    gHostServices = engine_.Services();
    LoadlineForgetNames();
    CreateRoot();
    // Created without GUI_WINDOW_FLAG_VISIBLE, because the first test relies on a chart that
    // starts hidden.
    chart_ = CreateWindow(0xA100CA03, gRootWindow, 10, 10, 300, 200, 0, 0, GUI_CLASS_LOADLINE_CHART, nullptr);
    ASSERT_NE(chart_, nullptr);
  }
  void TearDown() override {
    // Two tests point this at a local copy of the services, so it is reset here for all of them.
    gHostServices = nullptr;
    LoadlineForgetNames();
    ToolkitFixture::TearDown();
  }
  LOADLINE_CHART_DATA *Data() { return (LOADLINE_CHART_DATA *)GetWindowClassData(chart_, GUI_CLASS_LOADLINE_CHART); }
  UINT64 Value(const char16_t *text, SETUP_STATEMENT *s) {
    return SendMessage(chart_, GUI_MSG_LOADLINE_VALUE, (UINT64)(UINTN)text, (UINT64)(UINTN)s);
  }

  host::SetupEngine engine_;
  std::u16string names_[9];
  CHAR16 *ptrs_[9];
  GUI_WINDOW *chart_ = nullptr;
};

TEST_F(LoadlineChartTest, AttachValueAndDetach) {
  // Made-up addresses: they serve only as identities to compare, with no statement behind them.
  auto *first = (SETUP_STATEMENT *)0x1000, *second = (SETUP_STATEMENT *)0x2000;
  // Hidden at creation: values are not taken.
  Value(u"Level 5", first);
  EXPECT_EQ(Data()->CurrentMask, 0u);
  // Bits 0, 1 and 5 go in as 0x23; the first two fold into bit 2, so 0x24 is stored.
  EXPECT_EQ(SendMessage(chart_, GUI_MSG_LOADLINE_ATTACH, 1u << 0 | 1u << 1 | 1u << 5, (UINT64)(UINTN)first), 0u);
  EXPECT_TRUE(IsWindowVisible(chart_));
  EXPECT_EQ(Data()->LevelMask, 1u << 2 | 1u << 5);
  EXPECT_GT(Data()->ColumnWidth, 0);
  Value(u"Level 1", first);
  EXPECT_EQ(Data()->CurrentMask, 1u << 2);  // level 1 is drawn as level 2
  // An unknown text clears the current level instead of leaving the previous one highlighted.
  Value(u"not a level", first);
  EXPECT_EQ(Data()->CurrentMask, 0u);
  Value(u"Level 5", first);
  Drain();  // paints with the highlighted line
  // The attached statement focused again: nothing changes.
  EXPECT_EQ(SendMessage(chart_, GUI_MSG_LOADLINE_DETACH, (UINT64)(UINTN)first, 0), EFI_ALREADY_STARTED);
  EXPECT_TRUE(IsWindowVisible(chart_));
  // Hidden by the root, another statement's detach keeps the fields.
  ShowWindow(chart_, FALSE);
  EXPECT_EQ(SendMessage(chart_, GUI_MSG_LOADLINE_DETACH, (UINT64)(UINTN)second, 0), 0u);
  EXPECT_EQ(Data()->Statement, first);
  EXPECT_EQ(Data()->CurrentMask, 1u << 5);
  // Shown, it is hidden and cleared.
  ShowWindow(chart_, TRUE);
  EXPECT_EQ(SendMessage(chart_, GUI_MSG_LOADLINE_DETACH, (UINT64)(UINTN)second, 0), 0u);
  EXPECT_FALSE(IsWindowVisible(chart_));
  EXPECT_EQ(Data()->Statement, nullptr);
  EXPECT_EQ(Data()->LevelMask, 0u);
}

// The attach message carries its levels as a mask and needs no names, so level 3 is still offered;
// only matching the value's text depends on the table.
TEST_F(LoadlineChartTest, WithoutLevelNamesNoLevelIsCurrent) {
  engine_.SetValue(106, 0);
  LoadlineForgetNames();
  SendMessage(chart_, GUI_MSG_LOADLINE_ATTACH, 1u << 3, 0x1000);
  Value(u"Level 3", (SETUP_STATEMENT *)0x1000);
  EXPECT_EQ(Data()->CurrentMask, 0u);
  EXPECT_EQ(Data()->LevelMask, 1u << 3);
}

constexpr UINT16 kLoadlineHelp = 0x55;

// Confirms a question by answering 1 to command 107 with this one help id; every other command or
// argument gets 0.
UINTN EFIAPI LoadlineCommand(UINTN id, UINTN argument, ...) { return id == 107 && argument == kLoadlineHelp ? 1 : 0; }

// Values 0..n named "Auto", "Level 1", ...
struct NamedValues {
  static void Format(VOID *, UINT64 v, CHAR16 *text, UINTN bytes) {
    std::u16string t = v == 0 ? u"Auto" : u"Level " + std::u16string(1, (char16_t)(u'0' + v));
    // The bound counts 16-bit characters, half of bytes, and the pass at i == t.size() writes the
    // terminator.
    for (size_t i = 0; i <= t.size() && i < bytes / 2; i++) text[i] = i < t.size() ? t[i] : 0;
  }
  static void Next(VOID *, UINT64 *v, BOOLEAN *more) {
    *v += 1;
    *more = TRUE;
  }
};

TEST_F(LoadlineChartTest, OnlyConfirmedNumericsOfTenValuesAttach) {
  // A copy, so that replacing the command leaves the engine's own services untouched.
  SETUP_HOST_SERVICES services = *engine_.Services();
  services.HostSendCommand = LoadlineCommand;
  gHostServices = &services;
  GUI_WINDOW *frame = CreateWindow(0xA1000000, gRootWindow, 0, 0, 600, 400, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BASE, nullptr);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(SetParent(chart_, frame), EFI_SUCCESS);
  gAdvancedFrame = frame;
  // Each refused case breaks one condition: maximum 10 makes eleven values, type 6 is not the
  // accepted type, and help id 0x56 is not confirmed.
  const struct {
    UINT16 type, help;
    UINT64 maximum;
    bool attached;
  } kCases[] = {
      {11, kLoadlineHelp, 9, true}, {11, kLoadlineHelp, 10, false}, {6, kLoadlineHelp, 5, false}, {11, 0x56, 5, false},
  };
  for (const auto &c : kCases) {
    SETUP_STATEMENT statement{};
    statement.Control.Type = c.type;
    statement.Control.HelpId = c.help;
    statement.Maximum = c.maximum;
    LOADLINE_VALUES values = {0, c.maximum, NamedValues::Format, NamedValues::Next, nullptr};
    ShowWindow(chart_, TRUE);  // shown for another question: every offer detaches it first
    // Statement 0x1 differs from the one offered next, so the offer cannot be taken for one
    // already attached.
    SendMessage(chart_, GUI_MSG_LOADLINE_ATTACH, 0, 0x1);
    AttachLoadlineChart(&statement, &values, (const CHAR16 *)u"Level 1");
    EXPECT_EQ(IsWindowVisible(chart_), c.attached) << c.type << " " << c.maximum << " " << c.help;
    if (c.attached) {
      EXPECT_EQ(Data()->Statement, &statement);
      EXPECT_EQ(Data()->LevelMask, 0x1FCu);  // levels 2..8: 0 and 1 fold into 2, "Level 9" is no level
      EXPECT_EQ(Data()->CurrentMask, 1u << 2);
    }
    // Detaching for yet another identity clears the fields before the local statement goes out of
    // scope.
    SendMessage(chart_, GUI_MSG_LOADLINE_DETACH, 0x2, 0);
  }
  gAdvancedFrame = nullptr;
}


// The engine's numeric walk: the value's text into the statement's text buffer.
VOID EFIAPI EngineFormat(VOID *statement, UINT64 value, BOOLEAN) {
  std::u16string t = value == 0 ? u"Auto" : u"Level " + std::u16string(1, (char16_t)(u'0' + value));
  // No size is passed, so the buffer must hold the whole text and its terminator: eight characters
  // for "Level 4".
  CHAR16 *out = ((SETUP_STATEMENT *)statement)->TextBuffer;
  for (size_t i = 0; i <= t.size(); i++) out[i] = i < t.size() ? t[i] : 0;
}
// Only base 10 reports more values, so a walk in another base would end after its first step.
VOID EFIAPI EngineNext(UINT64 *cursor, VOID *, UINTN base, BOOLEAN *more) {
  *cursor += 1;
  *more = base == 10;
}

TEST_F(LoadlineChartTest, FrameChartTakesTheFocusedStatementOverTheEngineWalk) {
  SETUP_HOST_SERVICES services = *engine_.Services();
  services.HostSendCommand = LoadlineCommand;
  gHostServices = &services;
  SETUP_CONTROL_OPS ops{};
  ops.EngineFormatNumeric = EngineFormat;
  ops.EngineNextValue = EngineNext;
  gControlOps = &ops;
  GUI_WINDOW *frame = CreateWindow(0xA1000000, gRootWindow, 0, 0, 600, 400, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BASE, nullptr);
  ASSERT_NE(frame, nullptr);
  // The fixture's chart makes way for one built by CreateLoadlineChart, and chart_ is reassigned
  // so that Data() reads the new window.
  DestroyWindow(chart_);
  chart_ = CreateLoadlineChart(frame);
  ASSERT_NE(chart_, nullptr);
  EXPECT_FALSE(IsWindowVisible(chart_));
  EXPECT_EQ(chart_->Rect.Left, ScaleX(100));
  EXPECT_EQ(chart_->Rect.Bottom - chart_->Rect.Top, ScaleY(320));
  gAdvancedFrame = frame;

  CHAR16 shown[SETUP_STATEMENT_TEXT_CHARS] = u"Level 4";
  SETUP_STATEMENT statement{};
  statement.Control.Type = 11;
  statement.Control.HelpId = kLoadlineHelp;
  statement.Minimum = 3;
  statement.Maximum = 6;
  statement.TextBuffer = shown;
  // Bit 0 of byte 96 is set when the statement is attached and cleared when it is refused. It is
  // read by raw offset, so this depends on the layout of SETUP_STATEMENT.
  const UINT8 *flag = (const UINT8 *)&statement + 96;
  AttachLoadlineChart(&statement);
  EXPECT_TRUE(IsWindowVisible(chart_));
  // Values 3, 4, 5 and 6 give 8 + 16 + 32 + 64 = 0x78; nothing folds, as levels 0 and 1 are
  // outside the range.
  EXPECT_EQ(Data()->LevelMask, 0x78u);     // levels 3..6 as the engine named them
  EXPECT_EQ(Data()->CurrentMask, 1u << 4);  // from the statement's own text, which stays
  EXPECT_EQ(statement.TextBuffer, shown);
  EXPECT_EQ(std::u16string((const char16_t *)shown), u"Level 4");
  EXPECT_EQ(*flag & 1, 1);
  // Another numeric the engine does not confirm: detached, its flag cleared.
  SETUP_STATEMENT other = statement;
  // Byte 96 is preset to 1 below, so the 0 checked afterwards must come from the call.
  other.Control.HelpId = 0x56;
  ((UINT8 *)&other)[96] = 1;
  AttachLoadlineChart(&other);
  EXPECT_FALSE(IsWindowVisible(chart_));
  EXPECT_EQ(((const UINT8 *)&other)[96] & 1, 0);
  gAdvancedFrame = nullptr;
  // ops is local to this test, so the global must let go of it before the return.
  gControlOps = nullptr;
}

}  // namespace
}  // namespace setup_gui_test
