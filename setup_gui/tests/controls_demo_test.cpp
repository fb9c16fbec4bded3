// A demo screen with one of each standard control and button in a stand-in theme, written as a PNG
// (controls-demo.png in the build folder) so the whole set can be looked at; the picture is
// read back by libpng.
#include <gtest/gtest.h>

#include <png.h>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"
#include "host/standins/theme_presets.h"
#include "toolkit/api_table.h"
#include "toolkit/check_box.h"
#include "toolkit/combo_box.h"
#include "toolkit/control_common.h"
#include "toolkit/edit.h"
#include "toolkit/focus.h"
#include "toolkit/font.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/gauge.h"
#include "toolkit/group_box.h"
#include "toolkit/host_services.h"
#include "toolkit/image_button.h"
#include "toolkit/image_record_file.h"
#include "toolkit/label.h"
#include "toolkit/list_box.h"
#include "toolkit/numeric_edit.h"
#include "toolkit/png_codec.h"
#include "toolkit/qr_code.h"
#include "toolkit/radio_group.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/skin_button.h"
#include "toolkit/spin_box.h"
#include "toolkit/theme.h"
#include "toolkit/tooltip.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_table.h"
#include "toolkit/value_bar.h"
#include "themed_controls_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Builds one screen with the standard controls and the button family, lets the toolkit paint it,
// and saves the paint surface as a PNG. The Demo functions answer the toolkit's questions with
// fixed texts through kDemoSource, which the test installs in gQuestionSource before it creates a
// control and TearDown takes out again. The picture is whatever the surface holds when it is
// encoded, so the order counts: create the controls, drain, open the combo box, repaint, show the
// tooltip, encode.
UINT32 DemoFind(UINT32) { return 1; }
EFI_STATUS DemoInfo(UINT32 Key, GUI_QUESTION_INFO *Info) {
  *Info = {Key, 2, 0, 0};
  return EFI_SUCCESS;
}
EFI_STATUS DemoValue(UINT32, CHAR16 *Buffer, INT32 Chars) {
  const char16_t Text[] = u"62 %";
  // Five is the four characters of the text plus its terminator, so the loop copies the zero as
  // well and never reads past Text.
  for (INT32 i = 0; i < Chars && i < 5; i++) Buffer[i] = Text[i];
  return EFI_SUCCESS;
}
EFI_STATUS DemoPrompt(UINT32, CHAR16 *Buffer, INT32 Chars) {
  const char16_t Text[] = u"CPU fan";
  // Eight is the seven characters of the text and the terminator.
  for (INT32 i = 0; i < Chars && i < 8; i++) Buffer[i] = Text[i];
  return EFI_SUCCESS;
}
EFI_STATUS DemoRefresh(UINT32) { return EFI_NOT_READY; }
const GUI_QUESTION_SOURCE kDemoSource = {DemoFind, DemoInfo, DemoValue, DemoPrompt, DemoRefresh, nullptr};

class ControlsDemoTest : public ThemedControlsFixture {
 protected:
  ControlsDemoTest() : ThemedControlsFixture(SmallScreen(1280, 800)) {}
  void TearDown() override {
    // The global outlives the test, so it is cleared here; otherwise a later test in the same
    // process would still find the demo source.
    gQuestionSource = nullptr;
    ThemedControlsFixture::TearDown();
  }
};

TEST_F(ControlsDemoTest, OneOfEachControl) {
  // The colours the controls read, where the family leaves them at its default grey.
  const std::vector<std::pair<UINTN, GUI_COLOUR>> Colours = {
      {4, 0xFF6080A0},  {8, 0xFF707070},  {13, 0xFF303848}, {14, 0xFF202830}, {15, 0xFF6080A0}, {16, 0xFFE0E0E0},
      {17, 0xFF707070}, {18, 0xFFFFFFFF}, {19, 0xFF3060A0}, {20, 0xFF405060}, {21, 0xFF283038}, {22, 0xFFFFFFFF},
      {23, 0xFFFFFF80}, {25, 0xFF80C0FF}, {26, 0xFF304050}, {40, 0xFF283038}, {44, 0xFFFFF8D0}, {46, 0xFF202020},
      {67, 0xFF283038}, {68, 0xFF30A060}, {98, 0xFFE0E0E0}, {100, 0xFF707070}};
  // Theme, glyphs and question source are all in place before the first control of the demo is
  // created.
  UseTheme(host::ThemePreset::Dark, Colours);
  LoadGlyphSets(FW_TEST_GLYPH_SET_FILE);
  gQuestionSource = &kDemoSource;

  // The fixture's own parent window is replaced by one that fills the 1280 by 800 screen. parent_
  // is not used again after this line.
  DestroyWindow(parent_);
  GUI_WINDOW *Screen = CreateWindow(2, gRootWindow, 0, 0, 1280, 800, 0, GUI_WINDOW_FLAG_VISIBLE, parent_class_, nullptr);
  CreateLabel(10, Screen, 20, 10, 400, 0, (GUI_TEXT_REF)(UINTN)u"Label: standard controls");
  CreateCheckBox(11, Screen, 20, 50, 220, 30, (GUI_TEXT_REF)(UINTN)u"Check box", TRUE);
  GUI_TEXT_REF Radios[3] = {(GUI_TEXT_REF)(UINTN)u"Auto", (GUI_TEXT_REF)(UINTN)u"Manual", (GUI_TEXT_REF)(UINTN)u"Off"};
  CreateRadioGroup(12, Screen, (GUI_TEXT_REF)(UINTN)u"Radio group", 20, 90, 420, 30, Radios, 3, 1);
  // An edit works in the caller's buffer, and the window stays until TearDown, when this
  // function's locals are gone; so the text is static.
  static CHAR16 EditText[32] = u"Edit box";
  GUI_WINDOW *Edit = CreateEdit(13, Screen, 20, 180, 240, 34, EditText, 32);
  SetFocus(Edit);
  // The value is a whole number scaled by the decimals: 1250 with 2 decimals stands for 12.50.
  CreateNumericEdit(14, Screen, 280, 180, 160, 34, 1250, 0, 100000, 10, 2);
  GUI_WINDOW *Spin = CreateSpinBox(15, Screen, 460, 180, 80, 34, 42);
  (VOID)Spin;
  // Items holds the addresses of the rows of Texts, so both must last as long as the lists that
  // show them and both are static.
  static UINT64 Items[40];
  static CHAR16 Texts[40][24];
  for (int i = 0; i < 40; i++) {
    const char16_t *Base = u"List item ";
    int n = 0;
    for (; Base[n] != 0; n++) Texts[i][n] = Base[n];
    // Tens, then ones: i = 27 gives "List item 27". With the terminator that is 13 characters,
    // well inside the 24 of a row.
    Texts[i][n++] = (CHAR16)(L'0' + i / 10);
    Texts[i][n++] = (CHAR16)(L'0' + i % 10);
    Texts[i][n] = 0;
    Items[i] = (UINT64)(UINTN)Texts[i];
  }
  GUI_WINDOW *List = CreateListBox(16, Screen, 20, 240, 260, 200, Items, 40);
  SendMessage(List, GUI_MSG_LIST_SELECT, 2, 0);
  // One entry per item of the check list: the first and third are checked, the fourth is disabled.
  UINT64 Flags[4] = {GUI_LIST_ITEM_CHECKED, 0, GUI_LIST_ITEM_CHECKED, GUI_LIST_ITEM_DISABLED};
  CreateCheckList(17, Screen, 300, 240, 240, 130, Items, 4, Flags);
  GUI_WINDOW *Combo = CreateComboBox(18, Screen, 300, 390, 240, 34, Items, 6, 1, FALSE);
  CreateLabeledComboBox(19, Screen, (GUI_TEXT_REF)(UINTN)u"Labeled", 20, 670, 520, 200, Items, 6, 3);
  GUI_WINDOW *Bar = CreateValueBar(20, Screen, 20, 520, 520, 28);
  SendMessage(Bar, GUI_MSG_VALUE_BAR_SET_VALUE, 64, 0);
  // The text is a pattern in the printf manner: with the value 64 set above it reads "Value bar 64
  // %".
  SetWindowText(Bar, (GUI_TEXT_REF)(UINTN)u"Value bar %d %%");
  GUI_SCROLL_BAR_DATA Horizontal = {30, 0, 100, 5, 20, {}, 0, {}, 0, 0, 0, 0, 0, 0};
  CreateScrollBar(21, Screen, 20, 570, 520, &Horizontal);
  CreateImageButton(22, Screen, 20, 610, 160, 40, 0, (GUI_TEXT_REF)(UINTN)u"Image button");
  CreateToggleButton(23, Screen, 200, 610, 160, 40, (GUI_TEXT_REF)(UINTN)u"Enabled", (GUI_TEXT_REF)(UINTN)u"Disabled", TRUE);
  GUI_WINDOW *Group = CreateGroupBox(24, Screen, 600, 20, 300, 10, 120, (GUI_TEXT_REF)(UINTN)u"Group box", 0);
  static CHAR16 Name[16] = u"Fan 1";
  // The edit is created at 0, 0 because the group box places a child when it is added.
  SendMessage(Group, GUI_MSG_GROUP_ADD_CHILD, (UINT64)(UINTN)u"Name",
              (UINT64)(UINTN)CreateEdit(25, Group, 0, 0, 160, 32, Name, 16));
  CreateGauge(26, Screen, 620, 200, 200, 0x10005);
  CreateQrCodeImage(27, Screen, 1100, 140, (const CHAR8 *)"https://example.com/setup", nullptr);
  GUI_WINDOW *Vertical = CreateScrollBar(28, Screen, 560, 240, 200, nullptr);
  (VOID)Vertical;
  // The button family: push button, styled button, tab, a framed skinned button, chip, links.
  CreateButton(29, Screen, 900, 620, 140, 0, (GUI_TEXT_REF)(UINTN)u"Push button");
  CreateStyledButton(30, Screen, 1060, 620, 160, 40, (GUI_TEXT_REF)(UINTN)u"Styled button", 0);
  CreateTabButton(Screen, 900, 760, (GUI_TEXT_REF)(UINTN)u"Tab button");
  GUI_WINDOW *Framed = CreateSkinButtonWithText(31, Screen, 1100, 700, 160, 40, (GUI_TEXT_REF)(UINTN)u"Framed");
  if (Framed != nullptr) SendMessage4(Framed, GUI_MSG_SET_FRAME, GUI_SKIN_STATE_ALL, 2, 0xFF80C0FF, 0);
  CreateWindow(32, Screen, 620, 700, 200, 36, (GUI_TEXT_REF)(UINTN)u"Chip", GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_CHIP,
               nullptr);
  CreateThreeLinkBar(36, Screen, 620, 750, 300, 30, u'>', 24, 33);
  GUI_WINDOW *Message = CreateMessageWindow((CHAR16 *)u"A message window", (CHAR16 *)u"Notice");
  // CreateMessageWindow takes no position, so the window is moved to its place in the picture
  // afterwards.
  if (Message != nullptr) MoveWindowImmediate(Message, 620, 600);
  Drain();
  // The combo box is toggled after the first drain, once the messages from creating the controls
  // have been handled.
  SendMessage(Combo, GUI_MSG_COMBO_TOGGLE, 0, 0);
  Drain();
  // FALSE leaves the painting to the queue, and the Drain below carries it out, so the whole
  // screen is painted once more in its final state.
  InvalidateRect(gRootWindow, nullptr, FALSE);
  Drain();
  // Painted at once: the next pointer poll would close it as the hover moves.
  GUI_WINDOW *Tip = ShowTooltip(900, 560, (GUI_TEXT_REF)(UINTN)u"Tooltip\nShown over a window that has a tooltip text.");
  ASSERT_NE(Tip, nullptr);
  // TRUE paints within the call. No Drain may follow before the surface is encoded, or the tooltip
  // could be gone from the picture.
  EXPECT_EQ(InvalidateRect(Tip, nullptr, TRUE), EFI_SUCCESS);

  ASSERT_NE(gPaintSurface, nullptr);
  VOID *Png = nullptr;
  UINT64 PngSize = 0;
  ASSERT_EQ(EncodePng((UINT8 *)gPaintSurface->Pixels, (UINT32)gPaintSurface->Width, (UINT32)gPaintSurface->Height, &Png, &PngSize),
            EFI_SUCCESS);
  // Binary mode keeps the bytes as they are. The file is written before the checks below, so the
  // picture is there to look at even when one of them fails.
  std::ofstream Out(FW_TEST_DEMO_PNG, std::ios::binary);
  Out.write((const char *)Png, (std::streamsize)PngSize);
  Out.close();
  png_image Image = {};
  // libpng's simplified reader wants the version set and the rest of the structure zero before the
  // first call.
  Image.version = PNG_IMAGE_VERSION;
  // Reads the header, which is enough for the size; the pixels are not decoded or compared.
  ASSERT_NE(png_image_begin_read_from_memory(&Image, Png, (size_t)PngSize), 0);
  EXPECT_EQ(Image.width, 1280u);
  EXPECT_EQ(Image.height, 800u);
  // The read was begun but not finished, so libpng's state is released by hand, and before the
  // memory it reads from is freed.
  png_image_free(&Image);
  FreeAndClear(&Png);
}

}  // namespace
}  // namespace setup_gui_test
