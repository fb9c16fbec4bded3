// The statement-row formatters over the engine stand-in: the columns and flags of each
// control type (prompt parts past the column mark, a numeric above its maximum shown as the
// maximum, the current option's text, grayed and hidden rows), the date grid by date order,
// and the colour each column is drawn in.
#include "front_end/value_row_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "features/spd_profile_tag.h"
#include "front_end/host_bridge.h"
#include "front_end/session.h"
#include "front_end/value_rows.h"
#include "setup_companion/companion_page_protocol.h"
#include "library/base_memory.h"
#include "library/memory_allocation.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class RowFormatTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    engine_.SetLanguages({{"en-US", u"en-US", u"English"}});
    store_ = engine_.AddVarStore(u"Setup", kGuid, 7, 256);
    page_ = engine_.AddPage(0x10, 0x100);
    ImportHostBindings();
    row_ = (GUI_ROW_COLUMNS *)AllocateZeroPool(sizeof(GUI_ROW_COLUMNS));
    ASSERT_NE(row_, nullptr);
  }
  void TearDown() override {
    FreePool(row_);
    EngineFixture::TearDown();
  }
  SETUP_STATEMENT *Add(host::SetupQuestion q, const std::u16string &prompt) {
    q.varstore = store_;
    q.prompt_id = (UINT16)(0x300 + count_);
    engine_.SetString(engine_.MainHiiHandle(), q.prompt_id, "en-US", prompt);
    engine_.AddQuestion(page_, q);
    ImportHostTables();
    SETUP_STATEMENT *s = nullptr;
    const SETUP_STATEMENT_FRAME *frame = nullptr;
    const SETUP_PAGE_OBJECT *page = (const SETUP_PAGE_OBJECT *)gHostPageList->PageObjects[page_];
    frame = (const SETUP_STATEMENT_FRAME *)page->Frames[0];
    s = frame->Statements[count_++];
    return s;
  }
  std::u16string Text(UINT32 column) const { return (const char16_t *)row_->Texts[column]; }
  INT32 Kind(UINT32 column) const { return (row_->Flags[column] & GUI_ROW_KIND_MASK) >> GUI_ROW_KIND_SHIFT; }
  static constexpr EFI_GUID kGuid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  UINT32 store_ = 0, page_ = 0, count_ = 0;
  GUI_ROW_COLUMNS *row_ = nullptr;
};

TEST_F(RowFormatTest, ColumnsByControlType) {
  EFI_HII_HANDLE h = engine_.MainHiiHandle();
  engine_.SetString(h, 0x501, "en-US", u"Slow");
  engine_.SetString(h, 0x502, "en-US", u"Fast");
  host::SetupQuestion numeric;
  numeric.var_offset = 0, numeric.minimum = 8, numeric.maximum = 12;
  host::SetupQuestion one_of;
  one_of.type = SETUP_CONTROL_ONE_OF, one_of.var_offset = 4, one_of.options = {{1, 0x501}, {2, 0x502}};
  host::SetupQuestion submenu;
  submenu.type = SETUP_CONTROL_SUBMENU, submenu.size = 0;
  host::SetupQuestion label;
  label.type = SETUP_CONTROL_LABEL, label.size = 0;
  host::SetupQuestion action;
  action.type = SETUP_CONTROL_ACTION, action.size = 0;
  host::SetupQuestion grayed = one_of;
  grayed.access = 3, grayed.var_offset = 6;
  host::SetupQuestion hidden = numeric;
  hidden.access = 1, hidden.var_offset = 8;
  host::SetupQuestion odd;
  odd.type = 42, odd.size = 0;
  engine_.VarStoreBuffer(store_)[0] = 40;  // above the maximum
  engine_.VarStoreBuffer(store_)[4] = 2;
  engine_.VarStoreBuffer(store_)[6] = 1;
  struct Case {
    host::SetupQuestion q;
    std::u16string prompt;
    EFI_STATUS status;
    std::u16string c0, c1, c2, c3;
    INT32 kind;
    BOOLEAN grayed;
  } cases[] = {
      {numeric, u"Ratio\x7Fx100", EFI_SUCCESS, u"", u"Ratio", u"12", u"x100", GUI_ROW_KIND_NUMERIC, FALSE},
      {one_of, u"Speed", EFI_SUCCESS, u"", u"Speed", u"Fast", u"", GUI_ROW_KIND_ONE_OF, FALSE},
      {grayed, u"Locked", EFI_SUCCESS, u"", u"Locked", u"Slow", u"", GUI_ROW_KIND_ONE_OF, TRUE},
      {submenu, u"Advanced", EFI_SUCCESS, u"+", u"Advanced", u"", u"", GUI_ROW_KIND_SUBMENU, FALSE},
      {label, u"Section", EFI_SUCCESS, u"", u"Section", u"", u"", GUI_ROW_KIND_LABEL, FALSE},  // no placeholder word
      {action, u"Run", EFI_SUCCESS, u"", u"Run", u"", u"", GUI_ROW_KIND_ACTION, FALSE},
      {odd, u"Odd", EFI_SUCCESS, u"", u"Odd", u"?Type42", u"", 42, FALSE},
      {hidden, u"Hidden", EFI_UNSUPPORTED, u"", u"", u"", u"", 0, FALSE},
  };
  for (Case &c : cases) {
    SETUP_STATEMENT *s = Add(c.q, c.prompt);
    ZeroMem(row_, sizeof(*row_));
    ASSERT_EQ(FormatRowColumns(s, 0, FALSE, row_), c.status) << std::string(c.prompt.begin(), c.prompt.end());
    if (EFI_ERROR(c.status)) {
      EXPECT_EQ(row_->ColumnCount, 0u);  // left unformatted
      continue;
    }
    EXPECT_EQ(row_->ColumnCount, GUI_ROW_DEFAULT_COLUMNS);
    EXPECT_EQ(row_->Starts[2], 60u);
    EXPECT_EQ(Text(0), c.c0);
    EXPECT_EQ(Text(1), c.c1);
    EXPECT_EQ(Text(2), c.c2);
    EXPECT_EQ(Text(3), c.c3);
    EXPECT_EQ(Kind(1), c.kind & 0x3F);
    EXPECT_EQ((row_->Flags[1] & GUI_ROW_GRAYED) != 0, c.grayed != 0);
    if (c.kind == GUI_ROW_KIND_NUMERIC || c.kind == GUI_ROW_KIND_ONE_OF) {
      EXPECT_NE(row_->Flags[1] & (INT32)SETUP_ROW_SPLIT_AT_MARK, 0);  // the prompt cut at its mark
    }
    EXPECT_TRUE(row_->Dirty);
    // The same texts again change nothing.
    row_->Dirty = FALSE;
    FormatRowColumns(s, 0, FALSE, row_);
    EXPECT_FALSE(row_->Dirty);
  }
  // A column header moves columns 3-9 left.
  SETUP_STATEMENT *s = Add(numeric, u"Again");
  FormatRowColumns(s, 0, TRUE, row_);
  EXPECT_EQ(row_->Starts[3], 75u);
  EXPECT_EQ(row_->Starts[9], 129u);
  // The statement's selection mark (byte 112) is the low byte of every column's flags.
  s->SelectionMark = 0x5A;
  ASSERT_EQ(((const UINT8 *)s)[112], 0x5A);
  FormatRowColumns(s, 0, FALSE, row_);
  EXPECT_EQ(row_->Flags[1] & 0xFF, 0x5A);
  EXPECT_EQ(row_->Flags[2] & 0xFF, 0x5A);
  EXPECT_EQ(Kind(1), GUI_ROW_KIND_NUMERIC & 0x3F);
  // A multi-line text the engine holds (state byte 4, statement byte 116) is left
  // unformatted. (Adding a question rebuilds the engine's statements: s is gone.)
  host::SetupQuestion text;
  text.type = SETUP_CONTROL_MULTI_LINE, text.size = 0;
  SETUP_STATEMENT *held = Add(text, u"Held");
  held->FormatHold = 1;
  ASSERT_EQ(((const UINT8 *)held)[116], 1);
  ZeroMem(row_, sizeof(*row_));
  EXPECT_EQ(FormatRowColumns(held, 0, FALSE, row_), EFI_UNSUPPORTED);
  EXPECT_EQ(row_->ColumnCount, 0u);
  held->FormatHold = 0;
  EXPECT_EQ(FormatRowColumns(held, 0, FALSE, row_), EFI_SUCCESS);
  EXPECT_EQ(Text(1), u"Held");
}

// A password row tells beside its prompt whether a password is set in its storage: nothing
// stored or the engine's encoded empty text (a cleared password) is "Not Installed", an
// encoded password "Installed".
TEST_F(RowFormatTest, PasswordRowShowsWhetherOneIsInstalled) {
  host::SetupQuestion password;
  password.type = SETUP_CONTROL_PASSWORD, password.var_offset = 100, password.size = 40, password.maximum = 20;
  SETUP_STATEMENT *s = Add(password, u"Administrator Password");
  std::vector<uint8_t> &bytes = engine_.VarStoreBuffer(store_);
  const auto cleared = host::SetupEngine::EncodedPassword(u"");
  const auto secret = host::SetupEngine::EncodedPassword(u"abcd");
  struct Case {
    const uint8_t *stored;  // nullptr: zeros
    const char16_t *shown;
  } cases[] = {{nullptr, u"Not Installed"}, {secret.data(), u"Installed"}, {cleared.data(), u"Not Installed"}};
  for (const Case &c : cases) {
    for (size_t i = 0; i < 40; i++) bytes[100 + i] = c.stored != nullptr ? c.stored[i] : 0;
    ZeroMem(row_, sizeof(*row_));
    ASSERT_EQ(FormatRowColumns(s, 0, FALSE, row_), EFI_SUCCESS);
    EXPECT_EQ(Text(1), u"Administrator Password");
    EXPECT_EQ(Text(2), c.shown);
  }
}

EFI_STATUS EFIAPI ProfileSeven(UINT8 *Op, UINT8 *State, UINT8 *Value) {
  if (*Op != 0) return EFI_UNSUPPORTED;
  *State = 1;
  *Value = 7;
  return EFI_SUCCESS;
}

// The row tags through the per-row column text hook: a one-of with the "SHOW_DEFAULT"
// keyword gets the companion's memory profile named in column 3, a numeric with the boost
// keyword the engine's boost tag, both only while the engine marks the question (and the
// boost tag is on); a further prompt part takes column 3 before a tag.
TEST_F(RowFormatTest, TagsReachColumnThreeThroughTheRowHook) {
  InstallRowColumnTextHook();
  COMPANION_PAGE_PROTOCOL page = {};
  page.AccessMemoryProfile = ProfileSeven;
  gCompanionPage = &page;
  EFI_HII_HANDLE h = engine_.MainHiiHandle();
  engine_.SetString(h, 0x501, "en-US", u"Auto");
  engine_.SetString(h, 0x77, "en-US", u"EXPO I");
  engine_.SetCommandAnswer(SETUP_COMMAND_MEMORY_PROFILE_TEXT, 0x77);
  static const CHAR16 kBoost[] = u"Boost";
  engine_.SetValue(SETUP_VALUE_BOOST_TAG_TEXT, (UINTN)kBoost);
  host::SetupQuestion profile;
  profile.type = SETUP_CONTROL_ONE_OF, profile.var_offset = 4, profile.options = {{0, 0x501}};
  host::SetupQuestion voltage;
  voltage.var_offset = 0, voltage.maximum = 200;
  SETUP_STATEMENT *p = Add(profile, u"Memory Profile");
  SETUP_STATEMENT *v = Add(voltage, u"DRAM Voltage");
  SETUP_STATEMENT *split = Add(profile, u"Profile\x7FRight");
  engine_.SetString(h, p->Control.Ifr[2] | p->Control.Ifr[3] << 8, "x-ZEL", u"SHOW_DEFAULT");
  engine_.SetString(h, v->Control.Ifr[2] | v->Control.Ifr[3] << 8, "x-ZEL", u"SHOW_EXPO_BOOST_DEFAULT_1");
  engine_.SetString(h, split->Control.Ifr[2] | split->Control.Ifr[3] << 8, "x-ZEL", u"SHOW_DEFAULT");
  struct Case {
    SETUP_STATEMENT *s;
    UINTN marked, boost_on;
    std::u16string c3;
  } cases[] = {
      {p, 1, 0, u"EXPO I"}, {p, 0, 1, u""},       {v, 1, 1, u"Boost"},
      {v, 1, 0, u""},       {v, 0, 1, u""},       {split, 1, 1, u"Right"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.s->Control.Type << " marked " << c.marked << " on " << c.boost_on);
    engine_.SetValue(SETUP_VALUE_MEMORY_PROFILE_QUESTION, c.marked);
    engine_.SetValue(SETUP_VALUE_BOOST_TAG_ENABLED, c.boost_on);
    ZeroMem(row_, sizeof(*row_));
    ASSERT_EQ(FormatRowColumns(c.s, 0, FALSE, row_), EFI_SUCCESS);
    EXPECT_EQ(Text(3), c.c3);
  }
  gCompanionPage = nullptr;
}

// The date row: "[", three fields, "/" between, "]" in the grid of the date order.
TEST_F(RowFormatTest, DateFieldsFollowTheDateOrder) {
  EFI_TIME now = {};
  ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
  host::SetupQuestion date;
  date.type = SETUP_CONTROL_DATE, date.size = 0;
  SETUP_STATEMENT *s = Add(date, u"System Date");
  auto two = [](UINT32 v) {
    char16_t b[3] = {(char16_t)(u'0' + v / 10 % 10), (char16_t)(u'0' + v % 10), 0};
    return std::u16string(b);
  };
  std::u16string year = std::u16string(two(now.Year / 100)) + two(now.Year % 100);
  struct Case {
    UINTN order;
    std::u16string first, second, third;
    UINT32 start3;
  } cases[] = {{0, two(now.Month), two(now.Day), year, 65}, {3, year, two(now.Month), two(now.Day), 68}};
  for (const Case &c : cases) {
    engine_.SetDateOrder(c.order);
    ASSERT_EQ(FormatRowColumns(s, 0, FALSE, row_), EFI_SUCCESS);
    EXPECT_EQ(row_->ColumnCount, SETUP_DATE_COLUMNS);
    EXPECT_EQ(Text(0), u"System Date");
    EXPECT_EQ(Text(1), u"[");
    EXPECT_EQ(Text(2), c.first);
    EXPECT_EQ(Text(3), u"/");
    EXPECT_EQ(Text(4), c.second);
    EXPECT_EQ(Text(6), c.third);
    EXPECT_EQ(Text(7), u"]");
    EXPECT_EQ(Kind(0), GUI_ROW_KIND_DATE);
    EXPECT_EQ(row_->Starts[3], c.start3);
  }
  // In edit mode the field being edited (statement byte 123) is boxed, no other; out of
  // edit mode none is.
  auto boxed = [this] {
    std::u16string columns;
    for (UINT32 c = 0; c < row_->ColumnCount; c++)
      if ((row_->Flags[c] & GUI_ROW_EDIT_BOX) != 0) columns.push_back((char16_t)(u'0' + c));
    return columns;
  };
  s->EditMode = 1;
  ((UINT8 *)s)[123] = 1;
  ASSERT_EQ(FormatRowColumns(s, 0, FALSE, row_), EFI_SUCCESS);
  EXPECT_EQ(boxed(), u"4");
  ((UINT8 *)s)[123] = 7;  // no field
  ASSERT_EQ(FormatRowColumns(s, 0, FALSE, row_), EFI_SUCCESS);
  EXPECT_EQ(boxed(), u"");
  ((UINT8 *)s)[123] = 0;
  s->EditMode = 0;
  ASSERT_EQ(FormatRowColumns(s, 0, FALSE, row_), EFI_SUCCESS);
  EXPECT_EQ(boxed(), u"");
}

// The date row's weekday (column 8, the engine's name of the clock's day) and the field
// typed into: the engine's typed text (table 59), boxed and marked as typed (0x1800); Escape
// shows the clock's field again, boxed only. A time row keeps its record while typed into,
// so the other fields do not follow the clock meanwhile.
TEST_F(RowFormatTest, DateAndTimeRowsShowTheWeekdayAndTheTypedField) {
  EFI_TIME t = {};
  t.Year = 2026, t.Month = 12, t.Day = 27, t.Hour = 10, t.Minute = 20, t.Second = 30;
  t.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  ASSERT_EQ(gRT->SetTime(&t), EFI_SUCCESS);
  host::SetupQuestion date, time;
  date.type = SETUP_CONTROL_DATE, date.size = 0;
  time.type = SETUP_CONTROL_TIME, time.size = 0;
  Add(date, u"System Date");
  Add(time, u"System Time");
  const SETUP_PAGE_OBJECT *page = (const SETUP_PAGE_OBJECT *)gHostPageList->PageObjects[page_];
  SETUP_STATEMENT **statements = ((const SETUP_STATEMENT_FRAME *)page->Frames[0])->Statements;
  SETUP_STATEMENT *d = statements[0], *tm = statements[1];
  auto key = [](SETUP_STATEMENT *s, UINT32 code) { InvokeStatementMethod(s, SETUP_ACTION_KIND_KEY, code, 0); };
  ASSERT_EQ(FormatRowColumns(d, 0, FALSE, row_), EFI_SUCCESS);
  EXPECT_EQ(Text(8), u"Sunday");
  EXPECT_EQ(row_->Starts[8], 82u);
  EXPECT_EQ(Kind(8), GUI_ROW_KIND_DATE);
  engine_.SetShowWeekday(false);
  FormatRowColumns(d, 0, FALSE, row_);
  EXPECT_EQ(Text(8), u"");
  engine_.SetShowWeekday(true);
  // In edit mode (the focus), the engine's editing opened and the day typed into.
  d->EditMode = 1;
  key(d, GUI_KEY_ENTER);
  key(d, GUI_KEY_RIGHT);
  key(d, u'3');
  ASSERT_NE(d->Typing, 0);
  FormatRowColumns(d, 0, FALSE, row_);
  EXPECT_EQ(Text(2), u"12");
  EXPECT_EQ(row_->Flags[2] & (GUI_ROW_EDIT_BOX | GUI_ROW_EDITING), 0);
  EXPECT_EQ(Text(4), u"3");
  EXPECT_EQ(row_->Flags[4] & (GUI_ROW_EDIT_BOX | GUI_ROW_EDITING), GUI_ROW_EDIT_BOX | GUI_ROW_EDITING);
  EXPECT_EQ(Text(6), u"2026");
  key(d, GUI_KEY_ESC);
  FormatRowColumns(d, 0, FALSE, row_);
  EXPECT_EQ(Text(4), u"27");
  EXPECT_EQ(row_->Flags[4] & (GUI_ROW_EDIT_BOX | GUI_ROW_EDITING), GUI_ROW_EDIT_BOX);
  // Typed digits taken: the row shows the new day and its weekday.
  key(d, u'3');
  key(d, u'1');
  key(d, GUI_KEY_ENTER);
  FormatRowColumns(d, 0, FALSE, row_);
  EXPECT_EQ(Text(4), u"31");
  EXPECT_EQ(Text(8), u"Thursday");
  EXPECT_EQ(row_->Flags[4] & GUI_ROW_EDIT_BOX, 0);  // the editing closed

  ASSERT_EQ(FormatRowColumns(tm, 0, FALSE, row_), EFI_SUCCESS);
  EXPECT_EQ(Text(2), u"10");
  tm->EditMode = 1;
  key(tm, GUI_KEY_ENTER);
  key(tm, GUI_KEY_RIGHT);
  key(tm, u'5');
  t.Year = 2026, t.Month = 12, t.Day = 31, t.Hour = 11, t.Minute = 0, t.Second = 0;
  ASSERT_EQ(gRT->SetTime(&t), EFI_SUCCESS);
  FormatRowColumns(tm, 0, FALSE, row_);
  EXPECT_EQ(Text(2), u"10");
  EXPECT_EQ(Text(4), u"5");
  EXPECT_EQ(row_->Flags[4] & (GUI_ROW_EDIT_BOX | GUI_ROW_EDITING), GUI_ROW_EDIT_BOX | GUI_ROW_EDITING);
  EXPECT_EQ(Text(6), u"30");
  key(tm, GUI_KEY_ESC);
  FormatRowColumns(tm, 0, FALSE, row_);
  EXPECT_EQ(Text(2), u"11");
  EXPECT_EQ(Text(4), u"00");
}

// A stored text shows the text its storage holds; its flags' low byte is the selection mark,
// in edit mode the engine's mark of byte 120.
TEST_F(RowFormatTest, StoredTextRowShowsItsStorageAndTheEditMark) {
  const char16_t kept[] = u"ZX-2048";
  std::memcpy(engine_.VarStoreBuffer(store_).data() + 32, kept, sizeof(kept));
  host::SetupQuestion stored;
  stored.type = GUI_ROW_KIND_STORED_TEXT, stored.var_offset = 32, stored.size = 32;
  SETUP_STATEMENT *s = Add(stored, u"Board Serial");
  s->SelectionMark = 0x21;
  ASSERT_EQ(FormatRowColumns(s, 0, FALSE, row_), EFI_SUCCESS);
  EXPECT_EQ(Text(1), u"Board Serial");
  EXPECT_EQ(Text(2), u"ZX-2048");
  EXPECT_EQ(Kind(2), GUI_ROW_KIND_STORED_TEXT);
  EXPECT_EQ(row_->Flags[2] & 0xFF, 0x21);
  s->EditMode = 1;
  FormatRowColumns(s, 0, FALSE, row_);
  EXPECT_EQ(row_->Flags[2] & 0xFF, host::SetupEngine::kStoredTextEditMark);
  EXPECT_EQ(Kind(2), GUI_ROW_KIND_STORED_TEXT);
}

TEST_F(RowFormatTest, ColumnColoursFollowTheColumnState) {
  row_->ColumnCount = 4;
  row_->Flags[0] = GUI_ROW_GRAYED;
  row_->Flags[1] = (INT32)SETUP_ROW_ALARM;
  row_->Flags[2] = (INT32)SETUP_ROW_WARNING;
  row_->Flags[3] = GUI_ROW_KIND_MULTI_LINE << GUI_ROW_KIND_SHIFT;
  EXPECT_EQ(RowColumnColour(row_, 0, TRUE, FALSE), 0xFF808080u);  // grayed wins over focus
  EXPECT_EQ(RowColumnColour(row_, 1, FALSE, FALSE), 0xFFFF0000u);
  EXPECT_EQ(RowColumnColour(row_, 2, FALSE, FALSE), 0xFFFFFF00u);
  GUI_ROW_COLUMNS plain = {};
  plain.ColumnCount = 1;
  EXPECT_EQ(RowColumnColour(row_, 1, TRUE, FALSE), RowColumnColour(&plain, 0, TRUE, FALSE));  // focus first
  EXPECT_NE(RowColumnColour(row_, 3, FALSE, FALSE), RowColumnColour(row_, 2, FALSE, FALSE));
  // SetRowColumnText stores at most 127 characters, ignores columns past the count.
  std::u16string longer(200, u'x');
  SetRowColumnText(row_, 1, (const CHAR16 *)longer.c_str(), 0);
  EXPECT_EQ(Text(1).size(), 127u);
  row_->Dirty = FALSE;
  SetRowColumnText(row_, 4, u"past", 0);
  SetRowColumnText(row_, 0, nullptr, 0);
  EXPECT_FALSE(row_->Dirty);
}

}  // namespace
}  // namespace setup_gui_test
