// The dashboard's rules without its windows' paint: the arrow-key routing between panels,
// the hot-key rows a host shows, the peripherals list made from prompt texts, the memory
// slot rows, the system-information rows and line wrapping.
#include "front_end/dashboard.h"
#include "front_end/quick_access_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_boot_fixture.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/gui_status.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Checks the dashboard's helper functions on plain values, then its key routing on real windows.
// The first tests hand texts to a splitting or list-building function and compare the fixed-size
// buffers it fills, including texts too long for them. DashboardHostTest sets values and tables in
// engine_ and checks the rows, labels and ids that follow from them. DashboardNavTest creates the
// panels with small focusable children and asks FindDashboardNavRoot where an arrow key should
// look for its next target.
std::u16string Wrapped(const char16_t *Text, UINT32 Width, UINT32 *Lines = nullptr, size_t Room = 256) {
  // The buffer is filled with 0xFFFF instead of zeros, so a terminator left out by the function
  // would not go unnoticed.
  std::vector<CHAR16> Out(Room, 0xFFFF);
  UINT32 Count = WrapAtBlank((const CHAR16 *)Text, Width, Out.data(), Room);
  if (Lines != nullptr) *Lines = Count;
  return std::u16string((const char16_t *)Out.data());
}

TEST(DashboardWrap, BreaksAtTheLastBlankOrCutsAWordWithoutOne) {
  struct Case {
    const char16_t *text;
    UINT32 width;
    const char16_t *expected;
    UINT32 lines;
  };
  // The lines value counts the output lines, 0 for an empty text. With width 10, "one two
  // three..." breaks after "two", the last blank in the first ten characters; "three four" has its
  // blank after "three", so "four" moves down; in "four five " the tenth character is itself the
  // blank. The remaining "six seven" is nine characters and stays whole.
  const Case cases[] = {
      {u"short name", 35, u"short name", 1},
      // 40 characters: broken at the last blank at or before the 35th.
      {u"UEFI: Samsung SSD 990 PRO 2TB Partition1", 35, u"UEFI: Samsung SSD 990 PRO 2TB\nPartition1", 2},
      // A line of exactly the width is broken too.
      {u"aaaa bbbb", 9, u"aaaa\nbbbb", 2},
      // No blank within the width: the word is cut, never lost or looped over.
      {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ", 32, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n6789XYZ", 2},
      {u"x ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 32, u"x\nABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n6789", 3},
      // A blank in the first position is no place to break.
      {u" ABCDEFGH", 4, u" ABC\nDEFG\nH", 3},
      {u"one two three four five six seven", 10, u"one two\nthree\nfour five\nsix seven", 4},
      {u"", 32, u"", 0},
  };
  for (const Case &c : cases) {
    UINT32 Lines = 0;
    EXPECT_EQ(Wrapped(c.text, c.width, &Lines), std::u16string(c.expected)) << c.width;
    EXPECT_EQ(Lines, c.lines);
  }
  // The output buffer bounds the copy.
  EXPECT_EQ(Wrapped(u"ABCDEFGHIJ", 4, nullptr, 6), u"ABCD\n");
}

// slots are the prompt texts in page order, ports the drives used when no heading names SATA, and
// expected the finished lines, headings included.
struct PeripheralCase {
  const char *name;
  std::vector<const char16_t *> slots;
  std::vector<PERIPHERAL_PORT> ports;
  std::vector<std::u16string> expected;
};

TEST(DashboardPeripherals, ListFromSlotPromptsAndSataFallback) {
  // A text with "Slot Info" opens a section named by what stands before it, and "N/A" or empty
  // texts are left out. In the first case no heading names SATA, so the ports supply that section,
  // and it goes first. The number after "Port" in the prompt wins over the index: "SATA Port 1"
  // with index 0 is shown as P1, while "Drive B" has no such number and takes its index, P4.
  const PeripheralCase cases[] = {
      {"slot headings and entries",
       {u"PCIe Slot Info", u"PCIEX16_1: x16 Gen5", u"N/A", u"PCIEX1_1: Empty", u"", u"M.2 Slot Info", u"M2_1: 2TB NVMe"},
       {{u"SATA Port 1", u"Samsung 870", 0}},
       {u"SATA", u"P1: Samsung 870", u"PCIe", u"PCIEX16_1: x16 Gen5", u"PCIEX1_1: Empty", u"M.2", u"M2_1: 2TB NVMe"}},
      {"a heading naming SATA suppresses the fallback",
       {u"SATA Slot Info", u"SATA3_0: WD Blue"},
       {{u"SATA Port 0", u"ST4000", 0}},
       {u"SATA", u"SATA3_0: WD Blue"}},
      {"ports without 'Port' use their index; '[' and empty values are left out",
       {},
       {{u"Drive A", u"[Not Installed]", 3}, {u"Drive B", u"Crucial MX500", 4}, {u"SATA Port 5", u"", 5}},
       {u"SATA", u"P4: Crucial MX500"}},
      {"a heading without entries is not shown", {u"PCIe Slot Info", u"N/A: nothing"}, {}, {u"No device"}},
      {"nothing at all", {}, {}, {u"No device"}},
  };
  for (const PeripheralCase &c : cases) {
    PERIPHERAL_LINES Lines;
    BuildPeripheralLines((const CHAR16 *const *)c.slots.data(), (UINT32)c.slots.size(), c.ports.data(),
                         (UINT32)c.ports.size(), &Lines);
    std::vector<std::u16string> Got;
    for (UINT32 i = 0; i < Lines.Count; i++) Got.push_back((const char16_t *)Lines.Line[i]);
    EXPECT_EQ(Got, c.expected) << c.name;
  }
}

TEST(DashboardPeripherals, LongListsAndTextsStayInsideTheirBuffers) {
  // Eighty texts of 303 characters go past both limits at once, the number of lines and the length
  // of one line.
  std::vector<std::u16string> Texts(80, std::u16string(300, u'x') + u": y");
  // Slots holds pointers into the strings of Texts, so Texts must stay unchanged until the lines
  // have been built.
  std::vector<const CHAR16 *> Slots;
  for (const std::u16string &T : Texts) Slots.push_back((const CHAR16 *)T.c_str());
  PERIPHERAL_LINES Lines;
  BuildPeripheralLines(Slots.data(), (UINT32)Slots.size(), nullptr, 0, &Lines);
  EXPECT_EQ(Lines.Count, PERIPHERAL_LINES_MAX);
  // A full line is one character shorter than its buffer, whose last place is the terminator. The
  // last line is checked, where an overrun would leave the structure.
  EXPECT_EQ(std::u16string((const char16_t *)Lines.Line[PERIPHERAL_LINES_MAX - 1]).size(), PERIPHERAL_LINE_CHARS - 1);
}

TEST(DashboardMemory, SlotRowsFromTheColumnParts) {
  // One text per column, its parts divided by 0x7F: first the column's heading, then one part per
  // slot. The literals are cut after \x7F because a hex escape takes in all hex digits that
  // follow; in one piece, the A1 after it would become part of the character code.
  const char16_t *Prompts[MEMORY_SLOT_QUESTIONS] = {u"Slot\x7F" u"A1\x7F" u"A2\x7F" u"B1\x7F" u"B2\x7F" u"C1",
                                                     u"Size\x7F" u"16\x7F-\x7F" u"16\x7F" u"16\x7F" u"32",
                                                     u"Kind\x7F" u"DDR5\x7F" u"DDR5\x7F" u"DDR5\x7F" u"DDR5\x7F" u"DDR5",
                                                     u"Speed\x7F" u"6000\x7F" u"6000\x7F" u"5600\x7F" u"6000\x7F" u"4800"};
  MEMORY_SLOT_LINES Lines;
  // Five slots with the filter: only slots 1 and 3.
  BuildMemorySlotLines((const CHAR16 *const *)Prompts, FALSE, FALSE, &Lines);
  ASSERT_EQ(Lines.Count, 2u);
  EXPECT_EQ(std::u16string((const char16_t *)Lines.Name[0]), u"A1 ");
  // The value is put together from the same part of several columns: for slot A1 the size 16 and
  // the speed 6000. The column Kind is left out in this form.
  EXPECT_EQ(std::u16string((const char16_t *)Lines.Value[0]), u"16GB 6000MT/s");  // six parts: the short form
  EXPECT_EQ(std::u16string((const char16_t *)Lines.Name[1]), u"B1 ");
  // With both flags TRUE all five slots are listed, the empty one too, and the text from Kind
  // comes first.
  BuildMemorySlotLines((const CHAR16 *const *)Prompts, TRUE, TRUE, &Lines);
  ASSERT_EQ(Lines.Count, 5u);
  EXPECT_EQ(std::u16string((const char16_t *)Lines.Value[0]), u"DDR5 16GB 6000MT/s");
  EXPECT_EQ(std::u16string((const char16_t *)Lines.Value[1]), u"N/A");  // an empty slot
  EXPECT_EQ(std::u16string((const char16_t *)Lines.Name[4]), u"C1 ");
}

TEST(DashboardBoost, StatusSplitsIntoNumberAndUnit) {
  struct Case {
    const char16_t *value;
    bool not_ready;
    const char16_t *number, *unit;
  };
  // A lone "-" means that there is no value yet, and both texts stay empty. Otherwise leading
  // blanks are skipped, and a text that starts with a digit is divided into number and unit. "-5
  // mV" shows that a minus sign with more behind it is not taken for the lone one.
  const Case cases[] = {
      {u"-", true, u"", u""},
      {u"5.45 GHz", false, u"5.45", u"GHz"},
      {u"  120 W", false, u"120", u"W"},
      {u"Active", false, u"Active", u""},
      {u"-5 mV", false, u"-5 mV", u""},  // not a digit first: shown whole
      {u"", false, u"", u""},
  };
  for (const Case &c : cases) {
    BOOST_STATUS_TEXT Out;
    SplitBoostStatus((const CHAR16 *)c.value, &Out);
    EXPECT_EQ(Out.NotReady, c.not_ready) << "case " << (&c - cases);
    EXPECT_EQ(std::u16string((const char16_t *)Out.Number), c.number);
    EXPECT_EQ(std::u16string((const char16_t *)Out.Unit), c.unit);
  }
  // A number longer than its field is cut, not overrun.
  std::u16string Long(200, u'9');
  Long += u" GHz";
  BOOST_STATUS_TEXT Out;
  SplitBoostStatus((const CHAR16 *)Long.c_str(), &Out);
  EXPECT_EQ(std::u16string((const char16_t *)Out.Number).size(), BOOST_TEXT_CHARS - 1);
  EXPECT_EQ(std::u16string((const char16_t *)Out.Unit), u"GHz");
}

TEST(DashboardInfoRow, ValueSplitsIntoNumberUnitAndSecondLine) {
  struct Case {
    const char16_t *value, *number, *unit, *second;
  };
  // The bar character divides the value from the second line. Before it, the number runs to the
  // last digit and the rest, without the blank between, is the unit: in "65 C (max 95 C)" the last
  // digit is the 5 of 95, so the unit is "C)". A text without digits goes whole into Number.
  const Case cases[] = {
      {u"  4850 MHz", u"4850", u"MHz", u""},
      {u"1.325V|Auto", u"1.325", u"V", u"Auto"},
      {u"65 C (max 95 C)", u"65 C (max 95", u"C)", u""},  // cut after the last digit
      {u"Enabled", u"Enabled", u"", u""},
      {u"|second only", u"", u"", u"second only"},
      {u"", u"", u"", u""},
  };
  for (const Case &c : cases) {
    INFO_VALUE_TEXT Out;
    SplitInfoValue((const CHAR16 *)c.value, &Out);
    EXPECT_EQ(std::u16string((const char16_t *)Out.Number), c.number) << "case " << (&c - cases);
    EXPECT_EQ(std::u16string((const char16_t *)Out.Unit), c.unit) << "case " << (&c - cases);
    EXPECT_EQ(std::u16string((const char16_t *)Out.Second), c.second) << "case " << (&c - cases);
  }
}

// Adds nothing to its base; it gives the tests that need engine_ a name of their own.
class DashboardHostTest : public EngineBootFixture {};

TEST_F(DashboardHostTest, HotkeyRowsFollowTheHostValues) {
  struct Case {
    UINTN favorites, vimbo;
    std::vector<UINT32> texts;
  };
  // Each list gives the text ids in the order of the rows; the 0 is a row without a text. Setting
  // the first value adds 0xF8011 and setting the second adds 0xF8014, both before the closing
  // 0xF8052.
  const Case cases[] = {
      {0, 0, {0xF805E, 0, 0xF8050, 0xF8051, 0xF8052}},
      {1, 0, {0xF805E, 0, 0xF8050, 0xF8051, 0xF8011, 0xF8052}},
      {0, 1, {0xF805E, 0, 0xF8050, 0xF8051, 0xF8014, 0xF8052}},
      // Both at 1: two buttons share the id 0xA200C204.
      {1, 1, {0xF805E, 0, 0xF8050, 0xF8051, 0xF8011, 0xF8014, 0xF8052}},
      // Only 1 counts as set.
      {2, 0, {0xF805E, 0, 0xF8050, 0xF8051, 0xF8052}},
  };
  for (const Case &c : cases) {
    engine_.SetValue(SETUP_VALUE_FAVORITES_ENABLED, c.favorites);
    engine_.SetValue(SETUP_VALUE_VIMBO_PAGE, c.vimbo);
    // The array has room for the whole set of rows; CollectHotkeyRows fills in pointers to those
    // that apply and returns how many there are.
    const DASHBOARD_HOTKEY_ROW *Rows[DASHBOARD_HOTKEY_ROWS];
    UINT32 Count = CollectHotkeyRows(Rows);
    std::vector<UINT32> Texts;
    for (UINT32 i = 0; i < Count; i++) Texts.push_back(Rows[i]->Text);
    // The whole list is compared, so a row in the wrong place fails as well as one missing or too
    // many.
    EXPECT_EQ(Texts, c.texts) << c.favorites << " " << c.vimbo;
    for (UINT32 i = 0; i < Count; i++) {
      if (Rows[i]->Text == 0xF8011 || Rows[i]->Text == 0xF8014) {
        // The two optional rows carry the same id, so code that looks a button up by id cannot
        // tell them apart.
        EXPECT_EQ(Rows[i]->Id, 0xA200C204u);
      }
    }
  }
}

TEST_F(DashboardHostTest, SystemInfoShowsOneRowPerLabel) {
  // The count is the smaller of the number of questions and the number of labels: 3 stays 3, while
  // 7 is cut.
  EXPECT_EQ(SystemInfoRowCount(3), 3u);
  EXPECT_EQ(SystemInfoRowCount(7), SYSTEM_INFO_LABELS);  // a page with more questions than labels
  EXPECT_EQ(std::u16string((const char16_t *)SystemInfoLabel(4)), u"Microcode: ");
  // The label at index 4 depends on this value and is read anew on each call; the one at index 2
  // does not change with it.
  engine_.SetValue(SETUP_VALUE_SHOW_AGESA_VERSION, 1);
  EXPECT_EQ(std::u16string((const char16_t *)SystemInfoLabel(4)), u"AGESA Ver: ");
  EXPECT_EQ(std::u16string((const char16_t *)SystemInfoLabel(2)), u"CPU: ");
  // An index past the labels gives an empty text, not a null pointer.
  EXPECT_EQ(std::u16string((const char16_t *)SystemInfoLabel(5)), u"");
}

TEST_F(DashboardHostTest, QuickAccessGroupsFromTheEnginesTable) {
  UINT32 Ids[QUICK_ACCESS_MAX_ITEMS];
  // No table has been set yet; the lookup then finds nothing and returns 0.
  EXPECT_EQ(FindQuickAccessGroup(0x100, Ids), 0u);  // no table
  // A group is its id, its items and a 0; one more 0 in place of an id ends the table. So 0x100
  // has the items 0xA1 and 0xA2, 0x200 has 0xB1 and 0x300 has none.
  std::vector<UINT32> Table = {0x100, 0xA1, 0xA2, 0, 0x200, 0xB1, 0, 0x300, 0, 0};
  engine_.SetTable(SETUP_TABLE_QUICK_ACCESS_GROUPS, Table.data());
  ASSERT_EQ(FindQuickAccessGroup(0x200, Ids), 1u);
  EXPECT_EQ(Ids[0], 0xB1u);
  ASSERT_EQ(FindQuickAccessGroup(0x100, Ids), 2u);
  EXPECT_EQ(Ids[1], 0xA2u);
  // An empty group and an unlisted one both return 0, so a caller cannot tell the two apart by the
  // count.
  EXPECT_EQ(FindQuickAccessGroup(0x300, Ids), 0u);  // an empty group
  EXPECT_EQ(FindQuickAccessGroup(0x400, Ids), 0u);  // not listed
  // A long group gives its first ids only.
  Table = {0x500};
  // The items are numbered from 1, so the item at place n has the value n, and the last one kept
  // equals the limit itself.
  for (UINT32 i = 1; i <= 40; i++) Table.push_back(i);
  Table.insert(Table.end(), {0, 0});
  // The pointer is handed over again because the vector may have moved its storage while it grew.
  engine_.SetTable(SETUP_TABLE_QUICK_ACCESS_GROUPS, Table.data());
  ASSERT_EQ(FindQuickAccessGroup(0x500, Ids), QUICK_ACCESS_MAX_ITEMS);
  EXPECT_EQ(Ids[QUICK_ACCESS_MAX_ITEMS - 1], QUICK_ACCESS_MAX_ITEMS);
  // A table that never ends is walked no further than its bound.
  Table.assign(4096, 0x600);
  engine_.SetTable(SETUP_TABLE_QUICK_ACCESS_GROUPS, Table.data());
  EXPECT_EQ(FindQuickAccessGroup(0x700, Ids), 0u);
}

// The panels laid out as on the page, with focusable children where a panel has controls.
class DashboardNavTest : public ToolkitFixture {
 protected:
  // The whole page is 1920 by 1080, and the screen is made the same size.
  DashboardNavTest() : ToolkitFixture(SmallScreen(1920, 1080)) {}
  void SetUp() override {
    ToolkitFixture::SetUp();
    CreateRoot();
    page_ = CreateWindow(0xA2000000, gRootWindow, 0, 0, 1920, 1080, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BASE, nullptr);
    for (UINT32 i = 0; i < DASHBOARD_PANEL_COUNT; i++) {
      // This index has no panel on the page, so its entry in panels_ stays null and must not be
      // used.
      if (i == DASHBOARD_UNUSED) continue;
      GUI_RECT R = DashboardPanelRect(i);
      panels_[i] = CreateWindow(DASHBOARD_PANEL_ID_BASE + i, page_, R.Left, R.Top, R.Right - R.Left - 2,
                                R.Bottom - R.Top - 2, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BASE, nullptr);
    }
    // This panel gets no focusable child in these tests; it takes the focus itself and is both
    // panel and focused window in its case.
    panels_[DASHBOARD_BOOT_SEQUENCE]->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
  }
  // Adds a focusable window to a panel, at a position relative to that panel. next_ gives each
  // child an id of its own.
  GUI_WINDOW *Child(UINT32 Panel, INT32 X, INT32 Y, INT32 W = 100, INT32 H = 50) {
    return CreateWindow(0x100 + next_++, panels_[Panel], X, Y, W, H, 0,
                        GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_BASE, nullptr);
  }
  GUI_WINDOW *page_ = nullptr;
  GUI_WINDOW *panels_[DASHBOARD_PANEL_COUNT] = {};
  UINT32 next_ = 0;
};

// Answers that are not a panel. They are negative so that they cannot be mistaken for a panel
// index, which starts at 0.
constexpr INT32 kPage = -2, kStay = -3, kNotHandled = -4, kItself = -5;

TEST_F(DashboardNavTest, ArrowKeysBetweenPanels) {
  // Quick access: a top-left cell, and a bottom row of three.
  GUI_WINDOW *QaTopLeft = Child(DASHBOARD_QUICK_ACCESS, 24, 60, 400);
  GUI_WINDOW *QaLeft = Child(DASHBOARD_QUICK_ACCESS, 24, 200, 400);
  GUI_WINDOW *QaMiddle = Child(DASHBOARD_QUICK_ACCESS, 464, 200, 400);
  GUI_WINDOW *QaRight = Child(DASHBOARD_QUICK_ACCESS, 964, 200, 300);
  // Option panel: rows in two lines, columns 140 apart.
  GUI_WINDOW *Opt00 = Child(DASHBOARD_OPTION, 8, 8);
  GUI_WINDOW *Opt01 = Child(DASHBOARD_OPTION, 8, 126);
  GUI_WINDOW *Opt10 = Child(DASHBOARD_OPTION, 148, 8);
  GUI_WINDOW *Opt40 = Child(DASHBOARD_OPTION, 568, 8);
  GUI_WINDOW *Memory = Child(DASHBOARD_MEMORY, 8, 300);
  GUI_WINDOW *Processor = Child(DASHBOARD_PROCESSOR, 8, 60);
  GUI_WINDOW *Peripheral = Child(DASHBOARD_PERIPHERALS, 8, 60);
  GUI_WINDOW *Fan = Child(DASHBOARD_FAN_SPEED, 32, 148);
  // The two bar cells lie far apart, so that Down from each comes to a different panel.
  GUI_WINDOW *BarLeft = Child(DASHBOARD_HOTKEY_BAR, 0, 0, 200, 90);
  GUI_WINDOW *BarRight = Child(DASHBOARD_HOTKEY_BAR, 1500, 0, 200, 90);
  GUI_WINDOW *Boot = panels_[DASHBOARD_BOOT_SEQUENCE];

  struct Case {
    const char *name;
    UINT32 panel;
    UINT32 key;
    GUI_WINDOW *focus;
    INT32 expected;  // a panel index or one of the answers above
  };
  const Case cases[] = {
      {"qa up with a cell above", DASHBOARD_QUICK_ACCESS, GUI_KEY_UP, QaLeft, kItself},
      {"qa up, middle third, cell above does not overlap", DASHBOARD_QUICK_ACCESS, GUI_KEY_UP, QaMiddle,
       DASHBOARD_PERIPHERALS},
      {"qa up, right third", DASHBOARD_QUICK_ACCESS, GUI_KEY_UP, QaRight, kPage},
      {"qa up from the top row, left third", DASHBOARD_QUICK_ACCESS, GUI_KEY_UP, QaTopLeft, DASHBOARD_FAN_SPEED},
      {"qa right with a cell to the right", DASHBOARD_QUICK_ACCESS, GUI_KEY_RIGHT, QaLeft, kItself},
      {"qa left from the first cell", DASHBOARD_QUICK_ACCESS, GUI_KEY_LEFT, QaLeft, kNotHandled},
      {"option left inside", DASHBOARD_OPTION, GUI_KEY_LEFT, Opt10, kItself},
      {"option left at the first column", DASHBOARD_OPTION, GUI_KEY_LEFT, Opt00, kStay},
      {"option right inside", DASHBOARD_OPTION, GUI_KEY_RIGHT, Opt00, kItself},
      {"option right at the last column", DASHBOARD_OPTION, GUI_KEY_RIGHT, Opt40, DASHBOARD_PROCESSOR},
      {"option down inside", DASHBOARD_OPTION, GUI_KEY_DOWN, Opt00, kItself},
      {"option down, left of the peripherals", DASHBOARD_OPTION, GUI_KEY_DOWN, Opt01, DASHBOARD_FAN_SPEED},
      {"option down, no overlap below", DASHBOARD_OPTION, GUI_KEY_DOWN, Opt10, DASHBOARD_FAN_SPEED},
      {"option down, over the peripherals", DASHBOARD_OPTION, GUI_KEY_DOWN, Opt40, DASHBOARD_PERIPHERALS},
      {"option up", DASHBOARD_OPTION, GUI_KEY_UP, Opt00, kNotHandled},
      {"memory up", DASHBOARD_MEMORY, GUI_KEY_UP, Memory, DASHBOARD_FAN_SPEED},
      {"memory right", DASHBOARD_MEMORY, GUI_KEY_RIGHT, Memory, DASHBOARD_QUICK_ACCESS},
      {"memory down", DASHBOARD_MEMORY, GUI_KEY_DOWN, Memory, kStay},
      {"memory left", DASHBOARD_MEMORY, GUI_KEY_LEFT, Memory, kStay},
      {"processor left", DASHBOARD_PROCESSOR, GUI_KEY_LEFT, Processor, DASHBOARD_OPTION},
      {"processor right", DASHBOARD_PROCESSOR, GUI_KEY_RIGHT, Processor, kNotHandled},
      {"peripherals up", DASHBOARD_PERIPHERALS, GUI_KEY_UP, Peripheral, DASHBOARD_OPTION},
      {"peripherals down", DASHBOARD_PERIPHERALS, GUI_KEY_DOWN, Peripheral, kNotHandled},
      {"bar down, left", DASHBOARD_HOTKEY_BAR, GUI_KEY_DOWN, BarLeft, DASHBOARD_OPTION},
      {"bar down, right of the option panel", DASHBOARD_HOTKEY_BAR, GUI_KEY_DOWN, BarRight, DASHBOARD_PROCESSOR},
      {"bar right inside", DASHBOARD_HOTKEY_BAR, GUI_KEY_RIGHT, BarLeft, kItself},
      {"fan speeds up", DASHBOARD_FAN_SPEED, GUI_KEY_UP, Fan, kNotHandled},
      {"boot sequence left", DASHBOARD_BOOT_SEQUENCE, GUI_KEY_LEFT, Boot, kNotHandled},
  };
  for (const Case &c : cases) {
    // Both outputs start fresh for each case, so a result left from the case before cannot make a
    // check pass.
    BOOLEAN Relaxed = FALSE;
    GUI_WINDOW *Target = nullptr;
    EFI_STATUS Status = FindDashboardNavRoot(panels_[c.panel], c.key, c.focus, &Relaxed, &Target);
    switch (c.expected) {
      case kStay:
        // The key is used up without a move, unlike EFI_NOT_FOUND below, which says that the
        // routing has no answer for this key.
        EXPECT_EQ(Status, GUI_STATUS_CLIPPED) << c.name;
        break;
      case kNotHandled:
        EXPECT_EQ(Status, EFI_NOT_FOUND) << c.name;
        break;
      case kItself:
        EXPECT_EQ(Status, EFI_SUCCESS) << c.name;
        // The search goes on inside the panel that already has the focus, so the target is the
        // panel itself and Relaxed stays FALSE.
        EXPECT_EQ(Target, panels_[c.panel]) << c.name;
        EXPECT_FALSE(Relaxed) << c.name;
        break;
      case kPage:
        EXPECT_EQ(Status, EFI_SUCCESS) << c.name;
        // No single panel is picked; the whole page is handed back as the place to search, with
        // Relaxed set.
        EXPECT_EQ(Target, page_) << c.name;
        EXPECT_TRUE(Relaxed) << c.name;
        break;
      default:
        EXPECT_EQ(Status, EFI_SUCCESS) << c.name;
        // The remaining expected values are panel indexes. The search moves to another panel, and
        // Relaxed is set with it.
        EXPECT_EQ(Target, panels_[c.expected]) << c.name;
        EXPECT_TRUE(Relaxed) << c.name;
        break;
    }
  }
}

TEST_F(DashboardNavTest, HiddenOrDisabledControlsAreNoTargets) {
  GUI_WINDOW *Left = Child(DASHBOARD_OPTION, 8, 8);
  GUI_WINDOW *Right = Child(DASHBOARD_OPTION, 148, 8);
  BOOLEAN Relaxed = FALSE;
  GUI_WINDOW *Target = nullptr;
  // With its neighbour disabled, Left counts as the last column, and the key leads out to the
  // processor panel.
  Right->Flags |= GUI_WINDOW_FLAG_DISABLED;
  EXPECT_EQ(FindDashboardNavRoot(panels_[DASHBOARD_OPTION], GUI_KEY_RIGHT, Left, &Relaxed, &Target), EFI_SUCCESS);
  EXPECT_EQ(Target, panels_[DASHBOARD_PROCESSOR]);
  // Enabled again before it is hidden, so that the second check depends on the hiding alone.
  Right->Flags &= ~GUI_WINDOW_FLAG_DISABLED;
  ShowWindow(Right, FALSE);
  EXPECT_EQ(FindDashboardNavRoot(panels_[DASHBOARD_OPTION], GUI_KEY_RIGHT, Left, &Relaxed, &Target), EFI_SUCCESS);
  EXPECT_EQ(Target, panels_[DASHBOARD_PROCESSOR]);
  ShowWindow(Right, TRUE);
  EXPECT_EQ(FindDashboardNavRoot(panels_[DASHBOARD_OPTION], GUI_KEY_RIGHT, Left, &Relaxed, &Target), EFI_SUCCESS);
  // The same two controls and the same key now stay inside the panel, which shows that the earlier
  // answers came from the disabled and hidden states and not from the positions.
  EXPECT_EQ(Target, panels_[DASHBOARD_OPTION]);
}

}  // namespace
}  // namespace setup_gui_test
