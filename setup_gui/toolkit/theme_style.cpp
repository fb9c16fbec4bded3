#include "toolkit/theme_style.h"

#include "setup_gui/gui_message.h"
#include "setup_gui/gui_button.h"
#include "toolkit/focus.h"
#include "toolkit/image_ref.h"
#include "toolkit/message.h"
#include "toolkit/raster_window.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace {

enum : UINT32 { NORMAL, DISABLED, HOVER, CHECKED, PRESSED, FOCUSED, ALL = GUI_SKIN_STATE_ALL };

constexpr UINT32 THEME_CLASSIC = 14;
constexpr UINT32 THEME_DARK = 15;

struct STATE_VALUE {
  UINT32 State;
  UINT64 Value;
};

// Skin setter messages in order (later entries refine earlier ones).
VOID Send(GUI_WINDOW *Button, UINT64 Message, const STATE_VALUE *Values, UINTN Count) {
  for (UINTN i = 0; i < Count; i++) {
    SendMessage(Button, Message, Values[i].State, Values[i].Value);
  }
}

template <UINTN N>
VOID Backgrounds(GUI_WINDOW *Button, const STATE_VALUE (&Values)[N]) {
  Send(Button, GUI_MSG_SET_BACKGROUND_IMAGE, Values, N);
}

template <UINTN N>
VOID TextColours(GUI_WINDOW *Button, const STATE_VALUE (&Values)[N]) {
  Send(Button, GUI_MSG_SET_TEXT_COLOUR, Values, N);
}

VOID StretchBackground(GUI_WINDOW *Button) { SendMessage(Button, GUI_MSG_SET_BACKGROUND_MODE, 1, 0); }

constexpr UINTN TITLE_MAX_CHARS = 31;
constexpr UINTN THEME_COLOUR_TITLE = 71;
constexpr INT32 TITLE_BOX_X = 712;
constexpr INT32 TITLE_BOX_WIDTH = 413;
constexpr INT32 TITLE_BOX_HEIGHT = 56;
constexpr INT32 TITLE_FONT_SIZE = 32;
const CHAR16 mAdvancedTitle[] = u"ADVANCED  MODE";

}  // namespace

VOID EFIAPI ApplyThemeStyle(GUI_WINDOW *Button) {
  if (Button == nullptr || gActiveTheme == nullptr) {
    return;
  }
  const UINT32 ThemeId = gActiveTheme->ThemeId;
  if (ThemeId == THEME_CLASSIC) {
    Backgrounds(Button, {{ALL, 1030}, {FOCUSED, 1026}, {HOVER, 1026}, {CHECKED, 1026}, {PRESSED, 1027}});
    TextColours(Button, {{ALL, 0xFFFFFFFF}, {HOVER, 0xFF404040}, {PRESSED, 0xFFA0A0A0}});
    StretchBackground(Button);
  } else if (ThemeId == THEME_DARK) {
    Backgrounds(Button, {{ALL, 1028}, {FOCUSED, 1027}, {CHECKED, 1027}, {HOVER, 1027}, {PRESSED, 1026}});
    TextColours(Button, {{ALL, 0xFFFFFFFF}, {FOCUSED, GetThemeColour(28, 0, 0, 0)}, {PRESSED, 0xFF000000}});
  } else if (gThemeIdUnder21) {
    Backgrounds(Button, {{ALL, 1025}, {FOCUSED, 1026}, {HOVER, 1026}, {CHECKED, 1026}, {PRESSED, 1027}});
    TextColours(Button, {{ALL, 0xFFFFD800}, {HOVER, 0xFFFFFFFF}, {PRESSED, 0xFFA0A0A0}, {NORMAL, 0xFFFFFFFF}});
  } else {
    // Newer themes: the indices go straight into the states.
    const UINT32 Hover = (UINT32)GetThemeMetric(1, 1054);
    const UINT32 Images[GUI_SKIN_STATE_COUNT] = {1054, 1054, Hover, 1055, 1054, Hover};
    const UINTN Colours[GUI_SKIN_STATE_COUNT] = {104, 100, 105, 106, 108, 102};
    for (UINT32 State = 0; State < GUI_SKIN_STATE_COUNT; State++) {
      GUI_STATE_SKINS Skins = {InternSkin(nullptr, GetThemeColour(Colours[State], 0, 0, 0), 0),
                               InternSkin(GetThemeImage(Images[State]), 0, 0), GUI_SKIN_KEEP, 0};
      SetStateSkins(Button, State, &Skins);
    }
    StretchBackground(Button);
  }
}

VOID EFIAPI ApplyThemeStyleWithImage(GUI_WINDOW *Button, UINT32 ImageId) {
  if (Button == nullptr || gActiveTheme == nullptr) {
    return;
  }
  const UINT32 ThemeId = gActiveTheme->ThemeId;
  Backgrounds(Button, {{ALL, ImageId}});
  StretchBackground(Button);
  if (ThemeId == THEME_CLASSIC) {
    TextColours(Button, {{ALL, 0xFFFFFFFF}, {PRESSED, 0xFF808080}, {HOVER, 0xFFFFD800}});
  } else if (ThemeId == THEME_DARK) {
    Backgrounds(Button, {{HOVER, 1842}, {PRESSED, 1842}});
    TextColours(Button, {{ALL, 0xFFFFFFFF}, {HOVER, GetThemeColour(28, 0, 0, 0)}});
  }
}

UINTN SpaceOutHeaderTitle(const CHAR16 *Text, CHAR16 *Out, UINTN OutChars) {
  if (Out == nullptr || OutChars == 0) {
    return 0;
  }
  UINTN Length = 0;
  for (UINTN i = 0; Text != nullptr && Text[i] != 0 && i < TITLE_MAX_CHARS; i++) {
    if (Length + (i == 0 ? 1 : 2) >= OutChars) {
      break;
    }
    if (i != 0) {
      Out[Length++] = u' ';
    }
    Out[Length++] = Text[i];
  }
  Out[Length] = 0;
  return Length;
}

VOID DrawHeaderTitle(GUI_PAINT_CONTEXT *Pc, const CHAR16 *Text) {
  CHAR16 Title[2 * TITLE_MAX_CHARS];
  if (Pc == nullptr || Text == nullptr || SpaceOutHeaderTitle(Text, Title, sizeof(Title) / sizeof(Title[0])) == 0 ||
      EFI_ERROR(SetPaintFont(Pc, 0, ScaleY(TITLE_FONT_SIZE), GetThemeColour(THEME_COLOUR_TITLE, 0, 0, 0)))) {
    return;
  }
  INT32 Extent[2] = {0, 0};
  if (EFI_ERROR(MeasureText(Pc, Title, Extent))) {
    return;
  }
  DrawText(Pc, ScaleX(TITLE_BOX_X) + (ScaleX(TITLE_BOX_WIDTH) - Extent[0]) / 2,
           (ScaleY(TITLE_BOX_HEIGHT) - Extent[1]) / 2, Title);
}

VOID EFIAPI DrawAdvancedModeTitle(GUI_PAINT_CONTEXT *Pc) {
  GUI_WINDOW *Frame = gRootWindow != nullptr ? FindDescendant(gRootWindow, GUI_ADVANCED_FRAME_ID) : nullptr;
  if (Frame != nullptr && IsWindowVisible(Frame)) {
    DrawHeaderTitle(Pc, mAdvancedTitle);
  }
}

VOID EFIAPI DrawHeaderText(GUI_PAINT_CONTEXT *Pc, GUI_TEXT_REF Text) {
  CHAR16 Resolved[TITLE_MAX_CHARS + 1];
  if (Text != 0 && ResolveText(Text, Resolved, (INT32)(TITLE_MAX_CHARS + 1)) > 0) {
    DrawHeaderTitle(Pc, Resolved);
  }
}

VOID EFIAPI DrawHeaderImage(GUI_PAINT_CONTEXT *Pc) {
  GUI_IMAGE *Header = GetThemeImage(9);
  if (Pc == nullptr || Header == nullptr) {
    return;
  }
  DrawImageScaled(Pc, Header, ScaleX(42), ScaleY(32), ScaleX(266), ScaleY(38), GUI_ROP_BLEND);
}

}  // namespace setup_gui
