// The dashboard's processor panel: three option cells, the X3D layout with its notice, the
// mode options of the main question, or its value as a read-out.
#include "front_end/dashboard_panels.h"

#include "front_end/option_widget.h"
#include "front_end/question_access.h"
#include "front_end/quick_access_windows.h"
#include "front_end/root_window.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_status.h"
#include "toolkit/gui_image.h"
#include "toolkit/host_services.h"
#include "toolkit/paint.h"
#include "toolkit/raster_blit.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/theme_compose.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace dashboard_panels {
namespace {

// ---- processor ----

constexpr UINT32 MODE_OPTION_ID_BASE = 0x20221212;
// Theme image ids of the mark, ticked and unticked. PaintModeOption draws a plain square when the
// theme lacks the one it needs.
constexpr UINT32 CHECK_IMAGE_ON = 1115, CHECK_IMAGE_OFF = 1114;

// A mode option of the processor panel: its text and a check mark.
VOID PaintModeOption(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Option) {
  // Everything is drawn from the window's own state: its value (1 for the current option), its
  // flags and its text. RefreshModeOptions sets the value and the enabled state, so painting never
  // reads the question.
  GUI_RECT Box = ClientBox(Option);
  const BOOLEAN Checked = GetWindowValue(Option) == 1;
  // The value picks the base colour, and the chain below replaces it at the first state that
  // matches. Disabled comes before focused and focused before hovered, so a disabled option under
  // the pointer is drawn with colour 100, not 80.
  UINT32 Colour = Checked ? 76 : 78;
  if ((Option->Flags & GUI_WINDOW_FLAG_DISABLED) != 0) {
    Colour = 100;
  } else if ((Option->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0) {
    Colour = 77;
  } else if ((Option->Flags & GUI_WINDOW_FLAG_HOVER) != 0) {
    Colour = 80;
  }
  GUI_COLOUR Text = ThemeColour(Colour);
  if ((Option->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0) {
    FillRect(Pc, &Box, ThemeColour(COLOUR_HIGHLIGHT_FOCUS));
    // If the text colour equals the highlight just filled, the name and the fallback mark would
    // vanish into it, so a contrasting colour is taken.
    if (Text == ThemeColour(COLOUR_HIGHLIGHT_FOCUS)) {
      Text = ContrastingText(Text);
    }
  }
  CHAR16 Name[GUI_OPTION_TEXT_CHARS];
  WindowTextOf(Option, Name, GUI_OPTION_TEXT_CHARS);
  SetPaintFont(Pc, 0, ScaleY(22), Text);
  DrawText(Pc, ScaleX(4), ScaleY(4), Name);
  GUI_IMAGE *Check = GetThemeImageById(Checked ? CHECK_IMAGE_ON : CHECK_IMAGE_OFF, FALSE);
  const INT32 Side = Box.Bottom - 2 * ScaleY(4);
  // The mark keeps the image's proportions at the row's height (a square without an image).
  INT32 MarkWidth = Side;
  // Both sizes must be above zero, because Height is the divisor below. Otherwise the mark stays a
  // square of Side.
  if (Check != NULL && Check->Height > 0 && Check->Width > 0) {
    // Half the divisor is added so that the division rounds to nearest, and the product is 64 bits
    // wide so that it cannot overflow. With Side 20 and an image 30 wide and 40 high, (20 * 30 +
    // 20) / 40 gives a width of 15.
    MarkWidth = (INT32)(((INT64)Side * Check->Width + Check->Height / 2) / Check->Height);
    // A very wide image is held to half the row to leave room for the name. Its height stays at
    // Side, so the proportions give way in that case.
    MarkWidth = MarkWidth > Box.Right / 2 ? Box.Right / 2 : MarkWidth;
  }
  GUI_RECT Mark = {Box.Right - ScaleX(4) - MarkWidth, ScaleY(4), Box.Right - ScaleX(4), ScaleY(4) + Side};
  if (Check != NULL) {
    DrawImageScaled(Pc, Check, Mark.Left, Mark.Top, MarkWidth, Side, GUI_ROP_BLEND);
  } else {
    // Without an image the mark is a frame, with a block inset by 3 pixels when the option is
    // current.
    FrameRect(Pc, &Mark, Text);
    if (Checked) {
      GUI_RECT Inner = {Mark.Left + 3, Mark.Top + 3, Mark.Right - 3, Mark.Bottom - 3};
      FillRect(Pc, &Inner, Text);
    }
  }
}

}  // namespace

// Enter, Space or a click chooses the option.
UINT64 EFIAPI ProcessorModeOptionProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Option = MessageWindow(Message);
  // A highlight change is dealt with before the switch and still goes on to the parent class.
  if (RepaintOnHighlight(Message)) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintModeOption);
    case GUI_MSG_KEY:
      // Both keys do what a click does. The option does not tick itself: the command goes to the
      // panel, where SelectProcessorMode changes the question and refreshes the whole group, so
      // that the old mark goes when the new one appears.
      if ((UINT32)Message->Param1 == GUI_KEY_ENTER || (UINT32)Message->Param1 == GUI_KEY_SPACE) {
        NotifyParent(Option, GUI_MSG_COMMAND);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_BUTTON1_UP:
      // A click on a disabled option is answered but sends no command.
      if ((Option->Flags & GUI_WINDOW_FLAG_DISABLED) == 0) {
        NotifyParent(Option, GUI_MSG_COMMAND);
      }
      return AnswerWith(Message, 0);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

namespace {

// The key is looked up on each call and not kept. A result of 0 stands for no question, which the
// read-out tests before it asks for a value.
SETUP_QUESTION_KEY ProcessorMainKey() { return FindItemKey((SETUP_ITEM_ID)HostValue(SETUP_VALUE_PROCESSOR_PANEL_KEY)); }

// A mode option's window id: the base plus the option's value (not its position).
UINT32 ModeOptionId(UINT64 OptionValue) { return (UINT32)(MODE_OPTION_ID_BASE + OptionValue); }

// The main question's value with its options; FALSE (nothing to free) when it has none.
BOOLEAN ReadModeOptions(SETUP_ITEM_VALUE *Value) {
  EFI_STATUS Status = GetItemValue(ProcessorMainKey(), Value, TRUE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Processor panel: mode question not read (%r)\n", Status));
    return FALSE;
  }
  // Callers index Array1 without testing it, so a question without options is refused here and its
  // value released. After TRUE the caller owns the value and must pass it to FreeItemValue.
  if (Value->Array1 == 0) {
    DEBUG((DEBUG_ERROR, "Processor panel: mode question has no options\n"));
    FreeItemValue(Value);
    return FALSE;
  }
  return TRUE;
}

// Every mode option shows whether it is the main question's current one; all are disabled
// while the question is grayed or hidden, and a grayed option on its own.
VOID RefreshModeOptions(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  SETUP_ITEM_INFO Info;
  SETUP_ITEM_VALUE Value;
  // List is set only once CreateModeOptions has loaded the texts. ReadModeOptions stands last in
  // the condition, so an early return never leaves a value to free.
  if (Data->List == NULL || EFI_ERROR(GetItemInfo(ProcessorMainKey(), &Info)) || !ReadModeOptions(&Value)) {
    return;
  }
  // Any one of the three flags locks the whole group, whatever the single options say.
  const BOOLEAN Locked = (Info.Flags & (SETUP_ITEM_FLAG_GRAYED | SETUP_ITEM_FLAG_HIDDEN | SETUP_ITEM_FLAG_HIDDEN2)) != 0;
  const UINT64 *Values = (const UINT64 *)(UINTN)Value.Array1;  // per option, Count entries
  // Array3 may be absent, in which case no option is grayed on its own.
  const UINT64 *Grayed = (const UINT64 *)(UINTN)Value.Array3;
  // EntryCount dates from the creation of the windows and Count from the value just read. Both
  // limits are needed in case the number of options has changed since.
  for (UINT32 Index = 0; Index < Data->EntryCount && Index < Value.Count; Index++) {
    GUI_WINDOW *Option = FindChild(Panel, ModeOptionId(Values[Index]));
    if (Option != NULL) {
      const BOOLEAN OptionGrayed = Grayed != NULL && Grayed[Index] != 0;
      // Current is a position in the list, while window ids are built from option values. With
      // values {0, 5, 9} and Current 1, the window 0x20221212 + 5 = 0x20221217 gets 1 and the
      // other two get 0.
      SetWindowValue(Option, Value.Current == Index ? 1 : 0);
      EnableWindow(Option, !Locked && !OptionGrayed);
      InvalidateRect(Option, NULL, FALSE);
    }
  }
  FreeItemValue(&Value);
}

// The mode-option layout: one option window per option of the main question, spread
// evenly below the header band.
VOID CreateModeOptions(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  SETUP_ITEM_VALUE Value;
  if (!ReadModeOptions(&Value)) {
    return;
  }
  // On success this block passes to Data->List and is not freed here, since the option windows are
  // created with references into its texts.
  GUI_OPTION_TEXTS *Texts = (GUI_OPTION_TEXTS *)AllocateZeroPool(sizeof(GUI_OPTION_TEXTS));
  // On failure List and EntryCount stay as they were and no windows are made. Both the texts and
  // the value are released on this path.
  if (Texts == NULL || EFI_ERROR(LoadOptionTexts(ProcessorMainKey(), GUI_OPTION_TEXT_CHARS - 1, Texts))) {
    DEBUG((DEBUG_ERROR, "Processor panel: mode option texts not loaded\n"));
    if (Texts != NULL) {
      FreePool(Texts);
    }
    FreeItemValue(&Value);
    return;
  }
  // The texts and the values come from separate calls, so the shorter list sets the number of rows
  // and keeps both indexes in range.
  const UINT32 Count = Texts->Count < Value.Count ? Texts->Count : (UINT32)Value.Count;
  const UINT64 *Values = (const UINT64 *)(UINTN)Value.Array1;
  Data->List = Texts;
  Data->EntryCount = Count;
  GUI_RECT Box = ClientBox(Panel);
  GUI_IMAGE *Header = GetThemeImageById(2054, FALSE);
  // The rows are 16 design units narrower than the header image, or 32 narrower than the panel
  // when the theme has no header.
  const INT32 Width = Header != NULL ? ScaleX(Header->Width - 16) : Box.Right - ScaleX(32);
  const INT32 Height = ScaleY(28);
  const INT32 Top = ScaleY(48);
  // The height left over is split into one gap more than there are rows, so there is equal space
  // above, between and below them. Unscaled, a panel 288 high with four options gives (288 - 48 -
  // 112) / 5 = 25, and the rows start at 73, 126, 179 and 232.
  const INT32 Gap = Count > 0 ? (Box.Bottom - Top - (INT32)Count * Height) / (INT32)(Count + 1) : 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    INT32 Y = Top + Gap + (INT32)Index * (Height + Gap);
    if (FindChild(Panel, ModeOptionId(Values[Index])) != NULL ||
        CreateWindow(ModeOptionId(Values[Index]), Panel, (Box.Right - Width) / 2, Y, Width, Height,
                     (GUI_TEXT_REF)(UINTN)Texts->Text[Index], GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                     GUI_CLASS_PROCESSOR_MODE_OPTION, NULL) == NULL) {
      // Two options of one value share one window id: only the first is offered.
      DEBUG((DEBUG_ERROR, "Processor panel: mode option %d (value 0x%lx) not created\n", Index, Values[Index]));
    }
  }
  FreeItemValue(&Value);
  // The windows are created without a mark or a grayed state. The refresh reads the question again
  // for itself, so the value above can be freed first.
  RefreshModeOptions(Panel, Data);
}

// Applies the mode option whose window id is OptionId to the main question. FALSE when the
// id names none of the question's option values.
BOOLEAN SelectProcessorMode(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data, UINT32 OptionId) {
  SETUP_ITEM_VALUE Value;
  if (!ReadModeOptions(&Value)) {
    return FALSE;
  }
  const UINT64 *Values = (const UINT64 *)(UINTN)Value.Array1;
  UINT32 Chosen = 0;
  // The id is compared with each option's computed id, which yields the position that Current
  // needs. For values {0, 5, 9}, id 0x20221217 stops at position 1.
  while (Chosen < Value.Count && ModeOptionId(Values[Chosen]) != OptionId) {
    Chosen++;
  }
  const BOOLEAN Found = Chosen < Value.Count;
  if (!Found) {
    DEBUG((DEBUG_ERROR, "Processor panel: 0x%x is no mode option\n", OptionId));
  } else if (Value.Current != Chosen) {
    // The value read above is written back with only Current changed. Choosing the option that is
    // already current writes nothing.
    Value.Current = Chosen;
    EFI_STATUS Status = SetItemValue(Panel, &Value);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Processor panel: mode 0x%lx not set (%r)\n", Values[Chosen], Status));
    }
  }
  FreeItemValue(&Value);
  // The refresh also runs after a failed write, so the marks show what the question really holds.
  // The result is still TRUE then, because the id did name an option.
  if (Found) {
    RefreshModeOptions(Panel, Data);
  }
  return Found;
}

// The layout is chosen once, when the panel is created. Painting, commands and text changes then
// go by Data->Layout.
constexpr UINT32 PROCESSOR_LAYOUT_NONE = 0, PROCESSOR_LAYOUT_THREE = 1, PROCESSOR_LAYOUT_X3D = 2,
                 PROCESSOR_LAYOUT_MODES = 3, PROCESSOR_LAYOUT_READ_OUT = 4;
// Cell ids are a base plus a position, unlike the mode options, whose ids carry the option's
// value.
constexpr UINT32 PROCESSOR_OPTION_ID_BASE = 0x20240925, X3D_OPTION_ID_BASE = 0x20241016, X3D_NOTICE_ID = 0x20241079;
constexpr UINT32 X3D_NOTICE_ICON = 2236, X3D_NOTICE_TITLE = 0xF80CE;
constexpr UINTN THEME_PARAMETER_FRAME = 10;
constexpr UINT32 HEADER_IMAGE = 2054, X3D_BADGE_IMAGE = 2055, X3D_MARK_IMAGE = 1285;
constexpr UINT32 COLOUR_X3D_BADGE = 74, COLOUR_X3D_TEXT = 66;
constexpr CHAR16 X3D_BADGE_TEXT[] = u"Built for X3D";

// Two or three option cells spread evenly down the panel: [main, option] or, with the extra
// key, [extra, main, option].
VOID CreateThreeOptionLayout(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  Data->Layout = PROCESSOR_LAYOUT_THREE;
  const UINT32 Extra = ProcessorOptionKey(1);
  UINT32 Keys[3];
  UINT32 Count = 0;
  // The extra question goes in first and moves the other two down by one position, which also
  // shifts their window ids.
  if (Extra != 0) {
    Keys[Count++] = Extra;
  }
  Keys[Count++] = ProcessorMainKey();
  Keys[Count++] = ProcessorOptionKey(0);
  GUI_RECT Box = ClientBox(Panel);
  // Margin covers both sides together: the cells start at half of it and are narrower than the
  // panel by all of it. With a frame metric of 3 it is 2 * (3 + 10) = 26 before scaling, 13 on
  // each side.
  const INT32 Margin = ScaleX(2 * ((INT32)GetThemeMetric(THEME_PARAMETER_FRAME, 3) + 10));
  INT32 Band = ScaleY(gThemeIdOver20 ? 48 : 56);
  // With three cells and a theme id not over 30, no header band is kept free and the cells spread
  // over the full height.
  if (Extra != 0 && !gThemeIdOver30) {
    Band = 0;
  }
  const INT32 Height = ScaleY(48);
  // Same even spacing as for the mode options. Unscaled, three cells in a panel 288 high under a
  // band of 48 get gaps of (288 - 48 - 144) / 4 = 24 and start at 72, 144 and 216.
  const INT32 Gap = (Box.Bottom - Band - (INT32)Count * Height) / (INT32)(Count + 1);
  for (UINT32 Index = 0; Index < Count; Index++) {
    // A key of 0 leaves its place empty. The other cells keep their positions and ids.
    if (Keys[Index] != 0) {
      CreateQuestionWidget(PROCESSOR_OPTION_ID_BASE + Index, Panel, Margin / 2, Band + Gap + (INT32)Index * (Height + Gap),
                           Box.Right - Margin, Height, Keys[Index], FALSE);
    }
  }
}

// The X3D mode questions as cells under the header, and the notice button when the engine
// names the first key through host value 108.
VOID CreateX3dLayout(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  Data->Layout = PROCESSOR_LAYOUT_X3D;
  GUI_RECT Box = ClientBox(Panel);
  GUI_IMAGE *Header = GetThemeImageById(2054, FALSE);
  const INT32 Width = Header != NULL ? ScaleX(Header->Width - 16) : Box.Right - ScaleX(32);
  const INT32 Height = ScaleY(64);
  INT32 Y = ScaleY(48);
  for (UINT32 Which = 0; Which < 2; Which++) {
    // A missing question takes up no row, because Y moves on only after a cell. Unscaled, two
    // cells stand at 48 and at 48 + 64 + 8 = 120.
    if (X3dQuestionKey(Which) != 0) {
      CreateQuestionWidget(X3D_OPTION_ID_BASE + Which, Panel, (Box.Right - Width) / 2, Y, Width, Height,
                           X3dQuestionKey(Which), FALSE);
      Y += Height + ScaleY(8);
    }
  }
  // The host value is read as signed, and a negative one means that there is no notice button.
  if ((INT64)HostValue(SETUP_VALUE_X3D_MODE_KEYS) >= 0) {
    CreateDashboardButton(X3D_NOTICE_ID, Panel, ScaleX(360), ScaleY(12), ScaleX(26), ScaleY(26), (GUI_TEXT_REF)(UINTN)u"i",
                          X3D_NOTICE_ICON);
  }
}

// The first X3D question's help, its lines an empty line apart, in a message box.
VOID ShowX3dNotice() {
  SETUP_ITEM_INFO Info;
  // The text box is a hook that InstallDialogHooks fills in, so it is tested before use.
  if (gRootTextBox == NULL || EFI_ERROR(GetItemInfo(X3dQuestionKey(0), &Info))) {
    return;
  }
  constexpr UINTN HELP_CHARS = 1024;
  CHAR16 *Help = (CHAR16 *)AllocateZeroPool(HELP_CHARS * sizeof(CHAR16));
  // Twice the size of the help, since a text made up of line ends alone would double.
  CHAR16 *Text = (CHAR16 *)AllocateZeroPool(2 * HELP_CHARS * sizeof(CHAR16));
  if (Help != NULL && Text != NULL &&
      !EFI_ERROR(GetItemString((EFI_STRING_ID)Info.HelpId, Help, HELP_CHARS - 1,
                               (EFI_HII_HANDLE)(UINTN)Info.HiiHandle))) {
    UINTN Used = 0;
    // Each turn may write two characters, so room for both and the terminator is checked first.
    // The zeroed buffer supplies the terminator. A help text of "A", a line end and "B" becomes
    // four characters, with two line ends in the middle.
    for (UINTN Index = 0; Help[Index] != 0 && Used + 2 < 2 * HELP_CHARS - 1; Index++) {
      Text[Used++] = Help[Index];
      if (Help[Index] == u'\n') {
        Text[Used++] = u'\n';
      }
    }
    // The text is passed by address, so the buffers are released only after the box returns.
    gRootTextBox(Text, X3D_NOTICE_TITLE, 11);
  }
  if (Help != NULL) {
    FreePool(Help);
  }
  if (Text != NULL) {
    FreePool(Text);
  }
}

// Creation and painting both ask this. When it is FALSE the panel makes no children and paints
// only a placeholder image.
BOOLEAN ProcessorPanelShown() {
  return DetectX3dQuestions() || HostValue(SETUP_VALUE_PROCESSOR_PANEL_ALWAYS) != 0;
}

}  // namespace

// Builds the header image that the panel paints in place of the plain one when X3D questions
// exist. The layers go on in order: the header's copy, the badge colour, the mark, then the words.
// On an early failure the cause is logged and the plain header is left unchanged.
VOID ComposeX3dBadge() {
  GUI_IMAGE *Header = GetThemeImageById(HEADER_IMAGE, FALSE);
  GUI_IMAGE *Badge = GetThemeImageById(X3D_BADGE_IMAGE, TRUE);
  // If both ids gave the same image, the fill below would overwrite the plain header, so that case
  // is refused.
  if (Header == NULL || Header->Pixels == NULL || Badge == NULL || Badge == Header) {
    DEBUG((DEBUG_ERROR, "Processor panel: no X3D badge (no header image %d)\n", HEADER_IMAGE));
    return;
  }
  // The copy comes first because it brings the header's shape and size, on which the fill and the
  // centring below depend.
  EFI_STATUS Status = CopyImage(Badge, Header);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Processor panel: X3D badge not made (%r)\n", Status));
    return;
  }
  // The header's shape in the badge colour, the X3D mark at its left, the words centred.
  FillImageRgb(X3D_BADGE_IMAGE, ThemeColour(COLOUR_X3D_BADGE) & 0xFFFFFF);
  GUI_IMAGE *Mark = GetThemeImageById(X3D_MARK_IMAGE, FALSE);
  if (Mark != NULL && Mark->Pixels != NULL) {
    // The mark sits at the left edge, centred in height: 32 rows in a badge of 48 start at row 8.
    Blit(Badge, Mark, 0, (Badge->Height - Mark->Height) / 2, 0, 0, 0, 0, GUI_ROP_BLEND, NULL);
  }
  const GUI_FONT Font = MakeFont(ScaleY(30), ThemeColour(COLOUR_X3D_TEXT));
  INT32 Size[2] = {0, 0};
  MeasureTextWithFont(X3D_BADGE_TEXT, &Font, Size);
  // Words wider than the badge would start left of it, so the drawing is clipped to the image.
  const GUI_RECT Clip = {0, 0, Badge->Width, Badge->Height};
  RenderText(Badge, (Badge->Width - Size[0]) / 2, (Badge->Height - Size[1]) / 2, X3D_BADGE_TEXT, &Font, &Clip);
}

// Creation picks one layout and makes its child windows, and commands from those children come
// back here. Painting draws only what lies behind them: the header, and the prompt or read-out
// where the layout has one.
UINT64 ProcessorPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      SETUP_ITEM_INFO Info;
      // The badge must exist before the first paint, which uses it as the header whenever X3D
      // questions are found.
      if (DetectX3dQuestions()) {
        ComposeX3dBadge();
      }
      // The order of these tests is the precedence. Processor options win over the X3D questions,
      // and the main question is looked at only when neither is found. It gets mode options if it
      // is a one-of or a check box, and a read-out otherwise.
      if (!ProcessorPanelShown()) {
        Data->Layout = PROCESSOR_LAYOUT_NONE;
      } else if (DetectProcessorOptions()) {
        CreateThreeOptionLayout(Panel, Data);
      } else if (DetectX3dQuestions()) {
        CreateX3dLayout(Panel, Data);
      } else if (!EFI_ERROR(GetItemInfo(ProcessorMainKey(), &Info)) &&
                 (Info.Kind == SETUP_ITEM_KIND_ONE_OF || Info.Kind == SETUP_ITEM_KIND_CHECK_BOX)) {
        Data->Layout = PROCESSOR_LAYOUT_MODES;
        CreateModeOptions(Panel, Data);
      } else {
        Data->Layout = PROCESSOR_LAYOUT_READ_OUT;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_COMMAND: {
      const UINT32 Id = (UINT32)Message->Param1;
      if (Id == X3D_NOTICE_ID) {
        ShowX3dNotice();
        return AnswerWith(Message, 0);
      }
      // Ids are matched against option values only in the mode layout. An id that matches none
      // goes on to the parent class.
      if (Data->Layout == PROCESSOR_LAYOUT_MODES && SelectProcessorMode(Panel, Data, Id)) {
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_TEXTS_CHANGED:
      if (Data->Layout == PROCESSOR_LAYOUT_MODES) {
        RefreshModeOptions(Panel, Data);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      break;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  // Only the paint message leaves the switch by break, so everything from here on is painting.
  PAINT_SCOPE Paint(Message);
  if (!Paint) {
    return AnswerWith(Message, 0);
  }
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  GUI_RECT Box = ClientBox(Panel);
  // The placeholder is stretched over the whole panel, and no header or text is drawn on it.
  if (!ProcessorPanelShown()) {
    GUI_IMAGE *Placeholder = GetThemeImageById(2049, FALSE);
    if (Placeholder != NULL) {
      DrawImageScaled(Pc, Placeholder, 0, 0, Box.Right, Box.Bottom, GUI_ROP_BLEND);
    }
    return AnswerWith(Message, 0);
  }
  GUI_IMAGE *Header = GetThemeImageById(DetectX3dQuestions() ? 2055 : 2054, FALSE);
  if (Header != NULL) {
    DrawImageScaled(Pc, Header, 0, 0, Box.Right, ScaleY(Header->Height), GUI_ROP_BLEND);
  }
  const SETUP_QUESTION_KEY Main = ProcessorMainKey();
  // These two layouts are about the main question alone, so its prompt serves as the panel's
  // title.
  if (Data->Layout == PROCESSOR_LAYOUT_MODES || Data->Layout == PROCESSOR_LAYOUT_READ_OUT) {
    CHAR16 Prompt[64];
    PromptText(Main, Prompt, 64);
    SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_LABEL));
    DrawText(Pc, ScaleX(16), ScaleY(12), Prompt);
  }
  if (Data->Layout == PROCESSOR_LAYOUT_READ_OUT && Main != 0) {
    // Not a choice: the question's value as a read-out.
    CHAR16 Value[64];
    ValueText(Main, Value, 64);
    SetPaintFontColour(Pc, ThemeColour(COLOUR_VALUE));
    DrawText(Pc, ScaleX(16), ScaleY(64), Value);
  }
  return AnswerWith(Message, 0);
}

}  // namespace dashboard_panels
}  // namespace setup_gui
