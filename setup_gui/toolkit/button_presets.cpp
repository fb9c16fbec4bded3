// Preset skinned buttons: the tab button, the page title tab, the Back button, the styled
// button of the theme and CreateButton.
#include "library/debug.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/button.h"
#include "toolkit/control_common.h"
#include "toolkit/font.h"
#include "toolkit/image_ref.h"
#include "toolkit/message.h"
#include "toolkit/skin_button.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/theme_style.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

UINT16 &gBackButtonClassId = gToolkitState.BackButtonClassId;

namespace {

constexpr UINT32 ALL = GUI_SKIN_STATE_ALL;
constexpr UINT32 TAB_ALIGNMENT = GUI_ALIGN_CENTRE | GUI_ALIGN_BOTTOM;
constexpr INT32 TAB_WIDTH = 188;
constexpr INT32 TAB_HEIGHT = 70;
constexpr UINT32 TAB_ICON = 1035;
constexpr UINT32 TAB_ICON_HOVER = 1036;
constexpr UINT32 TAB_ICON_SELECTED = 1037;
constexpr UINT32 TITLE_TAB_METRIC = 25;
constexpr INT32 TITLE_TAB_X = 180;
constexpr INT32 TITLE_TAB_BOTTOM = 139;
constexpr UINT32 TITLE_TAB_TEXT_COLOUR = 5;
constexpr UINT32 BACK_ICON = 1096;
constexpr UINTN BACK_RECT = 6;
constexpr UINT16 STYLED_BUTTON_TAG = 0x1101;
constexpr UINT32 STYLED_BACKGROUND = 1104;
constexpr UINT32 STYLED_BACKGROUND_CHECKED = 1105;
constexpr UINT32 ICON_SET_FIRST = 2098;
constexpr UINT32 ICON_SET_LAST = 2127;
constexpr UINT32 ICON_SET_HOT = 2198;
constexpr UINT32 ICON_SET_CHECKED = 2228;
constexpr INT32 DEFAULT_BUTTON_HEIGHT = 30;

// Theme colours are marked so that one table holds them beside plain colours.
constexpr UINT64 THEME_COLOUR = 1ull << 40;

struct STATE_COLOUR {
  UINT32 State;
  UINT64 Colour;  // a colour, or THEME_COLOUR | index
};

constexpr STATE_COLOUR mTabColoursNewer[] = {
    {ALL, THEME_COLOUR | 112},       {GUI_STATE_DISABLED, 0xFFA0A0A0}, {GUI_STATE_PRESSED, 0xFF808080},
    {GUI_STATE_HOVER, 0xFFA0A0A0},   {GUI_STATE_CHECKED, THEME_COLOUR | 71},
    {GUI_STATE_FOCUSED, THEME_COLOUR | 71},
};
constexpr STATE_COLOUR mTabColoursOlder[] = {
    {ALL, THEME_COLOUR | 71},       {GUI_STATE_DISABLED, 0xFF808080}, {GUI_STATE_PRESSED, 0xFFA0A0A0},
    {GUI_STATE_HOVER, 0xFFFFFFFF},  {GUI_STATE_CHECKED, 0xFFFFD800},  {GUI_STATE_FOCUSED, 0xFFFFD800},
};
constexpr STATE_COLOUR mBackColours[] = {
    {ALL, THEME_COLOUR | 0},
    {GUI_STATE_PRESSED, 0xFFFF6A00},
    {GUI_STATE_HOVER, 0xFFFF6A00},
    {GUI_STATE_FOCUSED, 0xFFFFD800},
};

template <UINTN N>
VOID SetTextColours(GUI_WINDOW *Button, const STATE_COLOUR (&Colours)[N]) {
  for (const STATE_COLOUR &Entry : Colours) {
    const GUI_COLOUR Colour =
        (Entry.Colour & THEME_COLOUR) != 0 ? ThemeColour((UINT32)(Entry.Colour & 0xFFFF)) : (GUI_COLOUR)Entry.Colour;
    SendMessage(Button, GUI_MSG_SET_TEXT_COLOUR, Entry.State, Colour);
  }
}

VOID SetIcon(GUI_WINDOW *Button, UINT32 State, UINT32 ImageId) {
  SendMessage(Button, GUI_MSG_SET_ICON_IMAGE, State, ImageId);
}

VOID SetAlignments(GUI_WINDOW *Button, UINT32 Text, UINT32 Icon) {
  SendMessage(Button, GUI_MSG_SET_TEXT_ALIGN, Text, Icon);
}

VOID SetWindowFont(GUI_WINDOW *Button, INT32 Size, GUI_COLOUR Colour) {
  GUI_FONT Font = {};
  if (!EFI_ERROR(SelectFont(0, Size, Colour, &Font))) Button->Font = Font;
}

// Sizes the Back button to its icon and text and centres it in theme rectangle 6.
VOID PlaceBackButton(GUI_WINDOW *Button) {
  const GUI_IMAGE *Icon = StateSkin(Button, GUI_STATE_NORMAL, GuiSkinIcon)->Image;
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  ButtonText(Button, Text, GUI_TEXT_RESOLVE_CHARS);
  if (Text[0] == 0 && Button->Text != 0) ResolveText(Button->Text, Text, GUI_TEXT_RESOLVE_CHARS);
  const GUI_FONT Font = MakeFont(ScaleY(24), 0xFFFFFFFF);
  INT32 TextSize[2];
  MeasureInFont(Text, &Font, TextSize);
  const INT32 Iw = Icon != nullptr ? Icon->Width : 0;
  const INT32 Ih = Icon != nullptr ? Icon->Height : 0;
  INT32 Size[2] = {Iw + TextSize[0] + 24, Ih + TextSize[1] + 2};
  GUI_RECT Area = {0, 0, 0, 0};
  GetThemeRect(BACK_RECT, &Area);
  INT32 Position[2] = {Area.Left + (Area.Right - Area.Left - Size[0]) / 2,
                       Area.Top + (Area.Bottom - Area.Top - Size[1]) / 2};
  SetWindowPos(Button, nullptr, Position, Size);
}

}  // namespace

GUI_WINDOW *CreateTabButton(GUI_WINDOW *Parent, INT32 X, INT32 Bottom, GUI_TEXT_REF Text) {
  const INT32 Height = ScaleY(TAB_HEIGHT);
  GUI_WINDOW *Tab = CreateSkinButtonWithText(GUI_TAB_BUTTON_ID, Parent, X, Bottom - Height, ScaleX(TAB_WIDTH),
                                             Height, Text);
  if (Tab == nullptr) return nullptr;
  SetIcon(Tab, ALL, TAB_ICON);
  SetIcon(Tab, GUI_STATE_CHECKED, TAB_ICON_SELECTED);
  SetIcon(Tab, GUI_STATE_FOCUSED, TAB_ICON_SELECTED);
  SetIcon(Tab, GUI_STATE_HOVER, TAB_ICON_HOVER);
  if (gThemeFlag20) {
    SetTextColours(Tab, mTabColoursNewer);
  } else {
    SetTextColours(Tab, mTabColoursOlder);
  }
  SendMessage(Tab, GUI_MSG_SET_ICON_OFFSET, 0, 4);
  SetAlignments(Tab, TAB_ALIGNMENT, TAB_ALIGNMENT);
  SendMessage(Tab, GUI_MSG_SET_BUTTON_BYTE, 1, 0);
  SendMessage3(Tab, GUI_MSG_SET_FRAME, ALL, 0, 0xFF000000);
  SendMessage(Tab, GUI_MSG_SET_ICON_MODE, GUI_ICON_MODE_FILL, 0);
  SetWindowFont(Tab, ScaleY(24), 0xFFFFFFFF);
  return Tab;
}

GUI_WINDOW *CreatePageTitleTab(UINT32 Reserved, GUI_WINDOW *Parent, GUI_TEXT_REF Text) {
  (VOID) Reserved;
  const INT32 X = ScaleX((INT32)GetThemeMetric(TITLE_TAB_METRIC, TITLE_TAB_X));
  GUI_WINDOW *Tab = CreateTabButton(Parent, X, ScaleY(TITLE_TAB_BOTTOM), Text);
  if (Tab == nullptr) return nullptr;
  Tab->Flags &= ~GUI_WINDOW_FLAG_FOCUSABLE;
  SetIcon(Tab, ALL, TAB_ICON);
  SendMessage(Tab, GUI_MSG_SET_TEXT_COLOUR, ALL, ThemeColour(TITLE_TAB_TEXT_COLOUR));
  SendMessage(Tab, GUI_MSG_SET_ICON_MODE, GUI_ICON_MODE_FILL, 0);
  EnableWindow(Tab, FALSE);
  return Tab;
}

UINT64 EFIAPI BackButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr || (Message->Message != GUI_MSG_SET_TEXT && Message->Message != GUI_MSG_TEXTS_CHANGED)) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  CallParentClass(gBackButtonClassId, Message);
  PlaceBackButton(Window);
  return AnswerWith(Message, 0);
}

GUI_WINDOW *CreateBackButton(UINT32 Id, GUI_WINDOW *Parent) {
  EFI_STATUS Status = RegisterDynamicClass(BackButtonProc, GUI_CLASS_SKIN_BUTTON, 0, &gBackButtonClassId);
  if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
    DEBUG((DEBUG_ERROR, "back button: class not registered: %r\n", Status));
    return nullptr;
  }
  GUI_WINDOW *Button = CreateSkinButtonWithText(Id, Parent, 0, 0, 1, 1, GUI_TEXT_BACK);
  if (Button == nullptr) return nullptr;
  Button->Flags &= ~GUI_WINDOW_FLAG_FOCUSABLE;
  SetWindowFont(Button, ScaleY(24), 0xFFFFFFFF);
  Button->ClassId = gBackButtonClassId;
  SetIcon(Button, ALL, BACK_ICON);
  SetTextColours(Button, mBackColours);
  SendMessage3(Button, GUI_MSG_SET_FRAME, ALL, 0, 0);
  SetAlignments(Button, GUI_ALIGN_LEFT, GUI_ALIGN_LEFT);
  PlaceBackButton(Button);
  BringWindowToTop(Button);
  return Button;
}

GUI_WINDOW *CreateStyledButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                               GUI_TEXT_REF Text, UINT32 ImageId) {
  GUI_WINDOW *Button = CreateSkinButtonWithText(Id, Parent, X, Y, Width, Height, Text);
  if (Button == nullptr) return nullptr;
  Button->StyleTag = STYLED_BUTTON_TAG;
  ApplyThemeStyle(Button);
  SendMessage(Button, GUI_MSG_SET_BACKGROUND_IMAGE, ALL, STYLED_BACKGROUND);
  SendMessage(Button, GUI_MSG_SET_BACKGROUND_IMAGE, GUI_STATE_CHECKED, STYLED_BACKGROUND_CHECKED);
  if (ImageId != 0) {
    const UINT32 Index = ImageId >= ICON_SET_FIRST && ImageId <= ICON_SET_LAST ? ImageId - ICON_SET_FIRST : 0;
    SkinButtonData(Button)->Index = (UINT8)Index;
    SetIcon(Button, GUI_STATE_NORMAL, ImageId);
    SetIcon(Button, GUI_STATE_DISABLED, ImageId);
    SetIcon(Button, GUI_STATE_CHECKED, ImageId);
    SetIcon(Button, GUI_STATE_PRESSED, ImageId);
    SetIcon(Button, GUI_STATE_HOVER, ICON_SET_HOT + Index);
    SetIcon(Button, GUI_STATE_FOCUSED, ICON_SET_HOT + Index);
    if (GetThemeImage(ICON_SET_CHECKED + Index) != nullptr) SetIcon(Button, GUI_STATE_CHECKED, ICON_SET_CHECKED + Index);
    if (Text != 0) SetAlignments(Button, GUI_ALIGN_WITH_TEXT, GUI_ALIGN_WITH_TEXT);
  }
  if (Text != 0) SendMessage(Button, GUI_MSG_SET_TEXT, Text, 0);
  return Button;
}

GUI_WINDOW *EFIAPI CreateButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                GUI_TEXT_REF Text) {
  const INT32 H = Height == 0 ? DEFAULT_BUTTON_HEIGHT : Height;
  if (gThemeIdOver20) return CreateStyledButton(Id, Parent, X, Y, Width, H, Text, 0);
  GUI_WINDOW *Button = CreateWindow(Id, Parent, X, Y, Width, H, Text, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                    GUI_CLASS_PUSH_BUTTON, nullptr);
  if (Button == nullptr) DEBUG((DEBUG_ERROR, "button: push button 0x%x not created\n", Id));
  return Button;
}

}  // namespace setup_gui
