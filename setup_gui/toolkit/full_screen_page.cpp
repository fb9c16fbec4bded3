/*
 * Runs the pages that cover the whole display, the pager with its page buttons and arrows, and the
 * cards shown on it. A page saves the screen and the focus window it displaces, and its destroy
 * handler hands both back. The pager builds its child windows while it is being created; after
 * that, clicks, arrows and select messages all end in SelectPage. A card frame draws its own
 * border and then asks its parent, by message, to paint the inside under a narrowed clip. Theme,
 * screen size, focus and root window are shared toolkit state that these handlers read afresh when
 * they need them.
 */
#include "toolkit/full_screen_page.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/gui_seams.h"
#include "toolkit/image_button.h"
#include "toolkit/image_draw.h"
#include "toolkit/message.h"
#include "toolkit/raster_window.h"
#include "toolkit/skin_button.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

decltype(GUI_SEAMS::CreatePageModeButtons) &gCreatePageModeButtons = gGuiSeams.CreatePageModeButtons;

namespace {

// Design coordinates, turned into pixels with ScaleX and ScaleY at the point of use. The areas
// hold edges, not sizes: the card area is 1760 by 740 units before scaling.
constexpr INT32 BACK_X = 1734, BACK_Y = 952, BACK_W = 146, BACK_H = 44;
constexpr GUI_RECT CARD_AREA = {80, 200, 1840, 940};
constexpr GUI_RECT BUTTON_AREA = {80, 120, 1840, 196};
constexpr GUI_RECT ARROW_AREA = {16, 200, 1904, 940};
// Applied after scaling, so this margin stays 16 pixels at every resolution.
constexpr INT32 INSET = 16;
constexpr UINT16 PAGE_BUTTON_TAG = 0x1F00;

GUI_FULL_SCREEN_PAGE_DATA *PageOf(GUI_WINDOW *Window) {
  return (GUI_FULL_SCREEN_PAGE_DATA *)GetWindowClassData(Window, GUI_CLASS_FULL_SCREEN_PAGE);
}
GUI_PAGER_DATA *PagerOf(GUI_WINDOW *Window) { return (GUI_PAGER_DATA *)GetWindowClassData(Window, GUI_CLASS_PAGER); }

// The active theme's id (0 without a theme); GetActiveTheme answers the instance, not its id.
UINTN ThemeId() { return gActiveTheme != nullptr ? gActiveTheme->ThemeId : 0; }

GUI_RECT Scaled(const GUI_RECT &Design) {
  return {ScaleX(Design.Left), ScaleY(Design.Top), ScaleX(Design.Right), ScaleY(Design.Bottom)};
}

// A rectangle smaller than twice By comes out with its edges crossed; CardFrameProc tests the clip
// for that before it asks for content.
GUI_RECT Inset(GUI_RECT R, INT32 By) { return {R.Left + By, R.Top + By, R.Right - By, R.Bottom - By}; }

// Stores a window pointer in a tracked cell. The old registration is dropped first because the
// same cell is used again for another window, and passing null just releases it. If tracking fails
// the cell is set to null, since nothing would clear the pointer when its window goes.
VOID Remember(GUI_WINDOW **Cell, GUI_WINDOW *Window) {
  UntrackWindowPointer(Cell);
  *Cell = Window;
  if (Window != nullptr && EFI_ERROR(TrackWindowPointer(Cell))) *Cell = nullptr;
}

// Makes the page the active screen and saves what it displaces. The focus is read before the
// switch, so the saved window is the one that had it beforehand.
VOID Reactivate(GUI_WINDOW *Page, GUI_FULL_SCREEN_PAGE_DATA *Data) {
  Remember(&Data->SavedFocus, gFocusWindow);
  GUI_WINDOW *Replaced = SetActiveScreen(Page);
  // When the page was already the active screen, storing it would make it its own return target on
  // destroy, so the screen saved earlier is kept.
  if (Replaced != Page) Remember(&Data->SavedScreen, Replaced);
  if (gRootWindow != nullptr) InvalidateRect(gRootWindow, nullptr, FALSE);
}

VOID CreateBack(GUI_WINDOW *Page) {
  GUI_WINDOW *Back = CreateImageButton(GUI_PAGE_BACK_ID, Page, ScaleX(BACK_X), ScaleY(BACK_Y), ScaleX(BACK_W),
                                       ScaleY(BACK_H), 0, GUI_TEXT_BACK);
  if (Back != nullptr) {
    SendMessage(Back, GUI_MSG_IMAGE_BUTTON_SET_FIXED, 1, 0);
    SetSkinThemeColour(Back, GUI_SKIN_STATE_ALL, GuiSkinIcon, 19);
  }
}

// Posts the request instead of destroying at once, so the window still exists while the command
// handler that called this finishes.
VOID DestroyLater(GUI_WINDOW *Window) { PostMessage(Window, GUI_MSG_DESTROY_SELF, 0, 0); }

}  // namespace

// The size follows theme image 1285 when the theme has it, otherwise a scaled box of 400 by 50
// units. The button only serves as a caption, so it is disabled once its font and skin are set.
// Answers null when the window can't be created.
GUI_WINDOW *CreatePageTitleButton(GUI_WINDOW *Page, GUI_TEXT_REF Title) {
  GUI_IMAGE *Image = GetThemeImageById(1285, FALSE);
  const INT32 W = Image != nullptr ? Image->Width : ScaleX(400), H = Image != nullptr ? Image->Height : ScaleY(50);
  GUI_WINDOW *Button = CreateWindow(GUI_PAGE_TITLE_ID, Page, (INT32)GetThemeMetric(5, 1156), (INT32)GetThemeMetric(6, 19), W,
                                    H, Title, GUI_WINDOW_FLAG_VISIBLE, SkinButtonClass(), nullptr);
  if (Button == nullptr) return nullptr;
  Button->Font = MakeFont(ScaleY(30), ThemeColour(66));
  SetSkinImage(Button, GUI_SKIN_STATE_ALL, GuiSkinIcon, 1285);
  SetSkinThemeColour(Button, GUI_SKIN_STATE_ALL, GuiSkinText, 66);
  EnableWindow(Button, FALSE);
  return Button;
}

// Cases that return through AnswerWith settle the message here. Those that break, such as create,
// destroy and text refresh, do their part and still pass the message to the parent class.
UINT64 EFIAPI FullScreenPageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_FULL_SCREEN_PAGE_DATA *Data = PageOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      INT32 Position[2] = {0, 0};
      INT32 Size[2] = {(INT32)ScreenWidth(gCurrentScreenSize), (INT32)ScreenHeight(gCurrentScreenSize)};
      SetWindowPos(Window, nullptr, Position, Size);
      // The tests run left to right, so the seam is checked for null before it is called. Theme 31
      // tries the mode header first; theme 25 gets the title button and Back; theme 20 gets just
      // Back.
      const BOOLEAN ModeHeader = ThemeId() > 30 && Window->Id != GUI_FLASH_PAGE_ID &&
                                 gCreatePageModeButtons != nullptr && gCreatePageModeButtons(Window);
      if (!ModeHeader) {
        if (ThemeId() > 20) CreatePageTitleButton(Window, Window->Text);
        CreateBack(Window);
      }
      // Posted rather than sent, so the focus moves after creation has returned, when Reactivate
      // below has already saved the window that held it before.
      PostMessage(Window, GUI_MSG_ACTIVATE, 0, 0);
      Reactivate(Window, Data);
      break;
    }
    case GUI_MSG_REACTIVATE:
      Reactivate(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_DESTROY: {
      // Both were tracked: a screen or window destroyed meanwhile reads as NULL here.
      GUI_WINDOW *Screen = Data->SavedScreen, *Focus = Data->SavedFocus;
      // The locals above keep the pointers while both cells are released. The cells lie in this
      // page's own data, so tracking must end before that data goes, or the toolkit could later
      // write into it.
      Remember(&Data->SavedScreen, nullptr);
      Remember(&Data->SavedFocus, nullptr);
      // Leaves no pointer to the dying page behind when there is no living screen to return to.
      if (gCurrentScreen == Window) gCurrentScreen = nullptr;
      // The screen comes first and the focus second, so the focus ends on the saved window even if
      // the switch moves it.
      if (Screen != nullptr && IsWindowAlive(Screen)) SetActiveScreen(Screen);
      if (Focus != nullptr && IsWindowAlive(Focus)) SetFocus(Focus);
      break;
    }
    case GUI_MSG_ACTIVATE: {
      PostMessage(Window, GUI_MSG_BUILD_TAB_ORDER, 0, 0);
      // A page with the mode header has no Back button from CreateBack, so First can be null; the
      // focus then stays where it is.
      GUI_WINDOW *First = Data->FirstFocus != nullptr && IsWindowAlive(Data->FirstFocus) ? Data->FirstFocus
                                                                                       : FindChild(Window, GUI_PAGE_BACK_ID);
      if (First != nullptr) SetFocus(First);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_GET_NAV_ROOT:
      Message->Found = (UINT64)(UINTN)Window;
      return AnswerWith(Message, 0);
    case GUI_MSG_COMMAND:
      if (Message->Param1 == GUI_PAGE_BACK_ID) {
        DestroyLater(Window);
        return AnswerWith(Message, 0);
      }
      if (Message->Param1 == GUI_PAGE_TO_EASY_MODE || Message->Param1 == GUI_PAGE_TO_ADVANCED) {
        GUI_WINDOW *Target = gRootWindow != nullptr
                                 ? FindDescendant(gRootWindow, Message->Param1 == GUI_PAGE_TO_EASY_MODE ? GUI_EASY_MODE_PAGE_ID
                                                                                                   : GUI_ADVANCED_FRAME_ID)
                                 : nullptr;
        // Swapping the saved screen redirects the way out: the destroy handler will activate this
        // target instead of the screen the page was opened over. If the target isn't found, the
        // page closes to the old screen.
        if (Target != nullptr) Remember(&Data->SavedScreen, Target);
        DestroyLater(Window);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_CLOSE_REQUEST:
      DestroyLater(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_HELP:
      return AnswerWith(Message, EFI_UNSUPPORTED);
    case GUI_MSG_REFRESH_TEXTS: {
      GUI_MESSAGE Texts = {Window, GUI_MSG_TEXTS_CHANGED, 0, 0, 0, 0, 0, GUI_RESULT_NOT_HANDLED};
      SendToDescendants(&Texts, nullptr, FALSE);
      break;
    }
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (Paint) {
        GUI_RECT Box = ClientBox(Window);
        FillRect(Paint.Get(), &Box, ThemeColour(21));
        if (Window->Text != 0) {
          SetPaintFont(Paint.Get(), 0, ScaleY(30), ThemeColour(66));
          DrawTextId(Paint.Get(), ScaleX(80), ScaleY(40), Window->Text);
        }
      }
      return AnswerWith(Message, 0);
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// The size of 1 by 1 doesn't last: the create handler stretches the window to the current screen
// before it adds any children.
GUI_WINDOW *CreateFullScreenPage(UINT32 Id, GUI_TEXT_REF Title) {
  return CreateWindow(Id, gRootWindow, 0, 0, 1, 1, Title, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_FULL_SCREEN_PAGE, nullptr);
}

namespace {

// Checks the chosen page's button, unchecks the others and hides the arrow that would lead past an
// end. With three pages, page 0 hides the previous arrow and page 2 the next one. Page must lie in
// 0 to Pages - 1; this function doesn't test it, so each caller does.
VOID SelectPage(GUI_WINDOW *Pager, GUI_PAGER_DATA *Data, INT32 Page) {
  for (INT32 i = 0; i < Data->Pages; i++) {
    GUI_WINDOW *Button = FindChild(Pager, GUI_PAGER_BUTTON_ID_BASE + (UINT32)i);
    if (Button != nullptr) SendMessage(Button, GUI_MSG_SET_CHECKED, i == Page ? 1 : 0, 0);
  }
  Data->Selected = Page;
  ShowWindow(FindChild(Pager, GUI_PAGER_PREVIOUS_ID), Page > 0);
  ShowWindow(FindChild(Pager, GUI_PAGER_NEXT_ID), Page < Data->Pages - 1);
  InvalidateRect(Pager, nullptr, FALSE);
}

VOID CreateArrow(GUI_WINDOW *Pager, UINT32 Id, UINT32 Image, UINT32 HotImage, BOOLEAN Right) {
  const GUI_RECT Area = Inset(Scaled(ARROW_AREA), INSET);
  GUI_IMAGE *Picture = GetThemeImageById(Image, FALSE);
  const INT32 W = Picture != nullptr ? Picture->Width : ScaleX(40), H = Picture != nullptr ? Picture->Height : ScaleY(80);
  // Themes above 20 use a fixed height; the others centre the arrow in the inset area. Unscaled,
  // that area runs from 216 to 924, so an arrow 80 high starts at (216 + 924 - 80) / 2 = 530.
  const INT32 Y = ThemeId() > 20 ? ScaleY(800) : (Area.Top + Area.Bottom - H) / 2;
  // A GUI_TEXT_REF can carry a text id or, as here, a pointer to a string, hence the double cast.
  GUI_WINDOW *Arrow = CreateImageButton(Id, Pager, Right ? Area.Right - W : Area.Left, Y, W, H, Image, (GUI_TEXT_REF)(UINTN)(Right ? u">" : u"<"));
  if (Arrow == nullptr) return;
  SendMessage(Arrow, GUI_MSG_IMAGE_BUTTON_SET_FIXED, 1, 0);
  SetSkinImage(Arrow, GUI_STATE_HOVER, GuiSkinIcon, HotImage);
  if (Picture == nullptr) SetSkinThemeColour(Arrow, GUI_SKIN_STATE_ALL, GuiSkinIcon, 20);
}

// Asks the pager window itself for the card class and the captions, so a class built on the pager
// can give its own answers. Runs once, from the create handler.
VOID CreatePagerParts(GUI_WINDOW *Pager, GUI_PAGER_DATA *Data) {
  const UINT64 CardClass = SendMessage(Pager, GUI_MSG_PAGER_GET_CARD_CLASS, 0, 0);
  const GUI_RECT Cards = Scaled(CARD_AREA);
  for (INT32 i = 0; i < Data->Frames; i++) {
    CreateWindow(GUI_PAGER_FRAME_ID_BASE + (UINT32)i, Pager, Cards.Left, Cards.Top, Cards.Right - Cards.Left,
                 Cards.Bottom - Cards.Top, 0, GUI_WINDOW_FLAG_VISIBLE,
                 CardClass < 0xFFFF ? (UINT16)CardClass : GUI_CLASS_CARD_FRAME, nullptr);
  }
  const GUI_RECT Buttons = Inset(Scaled(BUTTON_AREA), INSET);
  // Shares the inset width evenly: unscaled, 1728 units over four pages give a pitch of 432. The
  // test avoids a division by zero for a pager without pages.
  const INT32 Pitch = Data->Pages > 0 ? (Buttons.Right - Buttons.Left) / Data->Pages : 0;
  for (INT32 i = 0; i < Data->Pages; i++) {
    CHAR16 Caption[64] = {};
    SendMessage4(Pager, GUI_MSG_PAGER_GET_PAGE_TEXT, (UINT64)i, (UINT64)(UINTN)Caption, 64, 0);
    // The buffer starts zeroed, so a page nobody names gets an empty caption, and this ends the
    // text even if the handler filled all 64 characters.
    Caption[63] = 0;
    GUI_WINDOW *Button = CreateWindow(GUI_PAGER_BUTTON_ID_BASE + (UINT32)i, Pager, Buttons.Left + 8 + i * Pitch, Buttons.Top,
                                      ScaleX(280), ScaleY(46), (GUI_TEXT_REF)(UINTN)Caption, GUI_WINDOW_FLAG_VISIBLE,
                                      SkinButtonClass(), nullptr);
    if (Button == nullptr) continue;
    Button->StyleTag = PAGE_BUTTON_TAG;
    const BOOLEAN Old = ThemeId() <= 20;
    SetSkinImage(Button, GUI_SKIN_STATE_ALL, GuiSkinBackground, Old ? 3086 : 1104);
    SetSkinImage(Button, GUI_STATE_CHECKED, GuiSkinBackground, Old ? 3085 : 1105);
  }
  CreateArrow(Pager, GUI_PAGER_PREVIOUS_ID, 1047, 1046, FALSE);
  CreateArrow(Pager, GUI_PAGER_NEXT_ID, 1050, 1049, TRUE);
  // Sent as a message so that the range check in PagerProc applies: a Selected outside the pages
  // is refused and no button gets checked. The cast through INT64 keeps a negative value negative
  // for that check.
  SendMessage(Pager, GUI_MSG_PAGER_SELECT, (UINT64)(INT64)Data->Selected, 0);
}

}  // namespace

UINT64 EFIAPI PagerProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_PAGER_DATA *Data = PagerOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      // The parent class goes first, so its create work is done before the pager's children are
      // added, and its result is what creation answers.
      CallParentClass(GUI_CLASS_PAGER, Message);
      CreatePagerParts(Window, Data);
      return Message->Result;
    case GUI_MSG_PAGER_SELECT:
      // Compared as signed, so that -1 is refused instead of passing as a huge page number.
      if ((INT64)Message->Param1 < 0 || (INT64)Message->Param1 >= Data->Pages) return AnswerWith(Message, EFI_INVALID_PARAMETER);
      SelectPage(Window, Data, (INT32)Message->Param1);
      return AnswerWith(Message, 0);
    case GUI_MSG_PAGER_GET_CARD_CLASS:
      return AnswerWith(Message, GUI_CLASS_CARD_FRAME);
    case GUI_MSG_PAGER_GET_SELECTED:
      return AnswerWith(Message, (UINT64)(INT64)Data->Selected);
    case GUI_MSG_COMMAND:
      if (Message->Param1 == GUI_PAGER_NEXT_ID || Message->Param1 == GUI_PAGER_PREVIOUS_ID) {
        const INT32 Page = Data->Selected + (Message->Param1 == GUI_PAGER_NEXT_ID ? 1 : -1);
        // A step past either end changes nothing, but the command still counts as handled.
        if (Page >= 0 && Page < Data->Pages) SelectPage(Window, Data, Page);
        return AnswerWith(Message, 0);
      }
      // With at most 16 pages the button ids end at 0x3950000F, clear of the arrows at 0x39500100
      // and the frames at 0x39500200.
      if (Message->Param1 >= GUI_PAGER_BUTTON_ID_BASE && Message->Param1 < GUI_PAGER_BUTTON_ID_BASE + (UINT64)Data->Pages) {
        SelectPage(Window, Data, (INT32)(Message->Param1 - GUI_PAGER_BUTTON_ID_BASE));
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_PAINT: {
      // The parent class paints first; the card area is then filled over it, unless the skin's
      // background colour is 0, which means none is set.
      CallParentClass(GUI_CLASS_PAGER, Message);
      PAINT_SCOPE Paint(Message);
      const GUI_COLOUR Background = StateSkinColour(Window, GUI_STATE_NORMAL, GuiSkinBackground);
      if (Paint && Background != 0) {
        GUI_RECT Area = Inset(Scaled(CARD_AREA), INSET);
        FillRect(Paint.Get(), &Area, Background);
      }
      return AnswerWith(Message, 0);
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// Answers null when Pages or Frames lies outside 0 to 16. Selected isn't checked here; the select
// message does that during creation.
GUI_WINDOW *CreatePager(UINT32 Id, GUI_TEXT_REF Title, INT32 Pages, INT32 Frames, INT32 Selected) {
  if (Pages < 0 || Pages > (INT32)GUI_PAGER_MAX_PAGES || Frames < 0 || Frames > (INT32)GUI_PAGER_MAX_PAGES) return nullptr;
  // Filled in field order, Frames before Pages, which is the reverse of the parameters.
  GUI_PAGER_DATA Data = {Frames, Pages, Selected};
  return CreateControl(Id, gRootWindow, 0, 0, 1, 1, Title, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_PAGER, &Data, sizeof(Data));
}

UINT64 EFIAPI CardFrameProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  if (Message->Message == GUI_MSG_CREATE) {
    // A theme with bit 0 of this metric set gets no default frame here.
    if ((GetThemeMetric(20, 0) & 1) == 0) SetSkinFrame(Window, GUI_SKIN_STATE_ALL, ThemeColour(53), 3);
  } else if (Message->Message == GUI_MSG_PAINT) {
    PAINT_SCOPE Paint(Message);
    if (!Paint) return AnswerWith(Message, 0);
    GUI_RECT Box = ClientBox(Window);
    const GUI_COLOUR Background = StateSkinColour(Window, GUI_STATE_NORMAL, GuiSkinBackground);
    if (Background != 0) FillRect(Paint.Get(), &Box, Background);
    const GUI_SKIN *Frame = StateSkin(Window, GUI_STATE_NORMAL, GuiSkinFrame);
    GUI_COLOUR Colour = Frame->Colour;
    // The low byte of Param is the frame's width, 3 by default. Each ring lies one pixel further
    // in and is darker by 8 per colour channel, stopping at 0: 0x40 becomes 0x38, then 0x30. The
    // top byte is left alone.
    for (INT32 i = 0; i < (INT32)(Frame->Param & 0xFF); i++) {
      GUI_RECT Ring = Inset(Box, i);
      FrameRect(Paint.Get(), &Ring, Colour);
      for (INT32 Shift = 0; Shift < 24; Shift += 8) {
        const UINT32 Channel = (Colour >> Shift) & 0xFF;
        Colour = (Colour & ~(0xFFu << Shift)) | ((Channel > 8 ? Channel - 8 : 0) << Shift);
      }
    }
    GUI_RECT Content = Inset(Box, INSET), Screen;
    ClientRectToScreen(Window, &Content, &Screen);
    GUI_PAINT_CONTEXT *Pc = Paint.Get();
    const GUI_RECT Saved = Pc->Clip;
    // The clip is in screen coordinates, so the content box is converted and then intersected with
    // it. The parent can therefore paint neither over the frame nor outside the area being
    // repainted.
    Pc->Clip = {Screen.Left > Saved.Left ? Screen.Left : Saved.Left, Screen.Top > Saved.Top ? Screen.Top : Saved.Top,
                Screen.Right < Saved.Right ? Screen.Right : Saved.Right, Screen.Bottom < Saved.Bottom ? Screen.Bottom : Saved.Bottom};
    // An empty intersection means none of the content is due for repainting, so the parent isn't
    // asked.
    if (Window->Parent != nullptr && Pc->Clip.Left < Pc->Clip.Right && Pc->Clip.Top < Pc->Clip.Bottom) {
      SendMessage(Window->Parent, GUI_MSG_CARD_PAINT_CONTENT, Window->Id, (UINT64)(UINTN)Pc);
    }
    // The context outlives this call, so the narrowed clip must not stay in it.
    Pc->Clip = Saved;
    return AnswerWith(Message, 0);
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

UINT64 EFIAPI CardProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr || Message->Message != GUI_MSG_PAINT) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  PAINT_SCOPE Paint(Message);
  if (!Paint) return AnswerWith(Message, 0);
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const UINT32 State = WindowSkinState(Window);
  GUI_RECT Box = ClientBox(Window);
  const GUI_SKIN *Background = StateSkin(Window, State, GuiSkinBackground);
  if (Background->Colour != 0 || Background->Image != nullptr) DrawSkinStretched(Pc, Background, &Box);
  const GUI_SKIN *Icon = StateSkin(Window, State, GuiSkinIcon);
  INT32 IconBottom = 0;
  if (Icon->Image != nullptr && Icon->Image->Width > 0) {
    // Fits the image to the card's width and keeps its proportions: 400 by 300 on a card 200 wide
    // becomes 150 high. The width test above guards the division.
    const INT32 W = Box.Right, H = Icon->Image->Height * W / Icon->Image->Width;
    DrawImageScaled(Pc, Icon->Image, 0, 0, W, H, GUI_ROP_BLEND);
    IconBottom = H;
  }
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  WindowTextOf(Window, Text, GUI_TEXT_RESOLVE_CHARS);
  SetPaintFont(Pc, 0, Window->StyleTag == 1 ? ScaleY(24) : 32, StateSkinColour(Window, State, GuiSkinText));
  INT32 Size[2];
  MeasureText(Pc, Text, Size);
  // The text is centred in the strip below the image. On a card 300 high with an image of 150 and
  // text of 20, it starts at 150 + (150 - 20) / 2 = 215. Without an image, or with one that fills
  // the card, it sits on the bottom edge, here at 280.
  const INT32 Band = IconBottom > 0 && IconBottom < Box.Bottom ? IconBottom : Box.Bottom - Size[1];
  DrawText(Pc, (Box.Right - Size[0]) / 2, Band + (Box.Bottom - Band - Size[1]) / 2, Text);
  return AnswerWith(Message, 0);
}

GUI_WINDOW *CreateCard(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF Text,
                       UINT32 Image1, UINT32 Image2, UINT32 Image3, UINT32 Style) {
  GUI_WINDOW *Card = CreateWindow(Id, Parent, X, Y, Width, Height, Text, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                  GUI_CLASS_CARD, nullptr);
  if (Card == nullptr) return nullptr;
  // Any Style other than 1 is stored as 2; CardProc reads the tag to choose the font size.
  Card->StyleTag = Style == 1 ? 1 : 2;
  const struct { UINT32 State, TextColour, Image; } Skins[] = {
      {GUI_STATE_NORMAL, 104, Image3}, {GUI_STATE_DISABLED, 100, Image1}, {GUI_STATE_HOVER, 108, Image3},
      {GUI_STATE_CHECKED, 102, Image2}, {GUI_STATE_PRESSED, 105, Image1}, {GUI_STATE_FOCUSED, 102, Image2}};
  for (const auto &Skin : Skins) {
    SetSkinThemeColour(Card, Skin.State, GuiSkinText, Skin.TextColour);
    SetSkinImage(Card, Skin.State, GuiSkinIcon, Skin.Image);
    SetSkinImage(Card, Skin.State, GuiSkinBackground, Skin.State == GUI_STATE_HOVER ? (UINT32)GetThemeMetric(0, 877) : 876);
  }
  return Card;
}

UINT64 EFIAPI InertProc(GUI_MESSAGE *Message) { return AnswerWith(Message, EFI_UNSUPPORTED); }

// The position is kept in the toolkit state, so only one string can be split at a time. A run of
// delimiters after a token is skipped whole: "a,,b" gives "a", then "b". One at the very start
// isn't: ",a" gives an empty token first.
CHAR16 *Tokenize(CHAR16 *String, const CHAR16 *Delimiters) {
  CHAR16 *&mNext = gToolkitState.TokenizeNext;
  CHAR16 *Start = String != nullptr ? String : mNext;
  if (Start == nullptr || Delimiters == nullptr) return nullptr;
  auto IsDelimiter = [Delimiters](CHAR16 Ch) {
    for (const CHAR16 *D = Delimiters; *D != 0; D++) {
      if (*D == Ch) return TRUE;
    }
    return FALSE;
  };
  // The position stays on the terminator, so further calls with a null String keep answering null.
  if (*Start == 0) {
    mNext = Start;
    return nullptr;
  }
  CHAR16 *P = Start;
  while (*P != 0 && !IsDelimiter(*P)) P++;
  if (*P != 0) {
    *P++ = 0;
    while (*P != 0 && IsDelimiter(*P)) P++;
  }
  mNext = P;
  return Start;
}

}  // namespace setup_gui
