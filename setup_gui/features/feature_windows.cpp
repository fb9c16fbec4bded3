// Feature page windows over the feature models.
#include "features/feature_windows.h"
#include "features/feature_page_common.h"

#include "features/fan_led_controls.h"
#include "features/fan_profile.h"
#include "features/flash_progress_bar.h"
#include "features/setup_profiles.h"
#include "features/spd_setup_window.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/gui_seams.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_ref.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

namespace feature_page {

// Clearing UserData after the free makes a second call do nothing and has StateOf return NULL from
// then on. Window must not be NULL here, unlike in StateOf.
VOID FreeState(GUI_WINDOW *Window) {
  if (Window->UserData != 0) FreePool((VOID *)(UINTN)Window->UserData);
  Window->UserData = 0;
}

BOOLEAN IsCurrent(UINT32 Id) { return gCurrentScreen != NULL && gCurrentScreen->Id == Id; }

// A page window on the root; it becomes the current screen as it is created.
UINT64 CreatePage(UINT32 Id, const CHAR16 *Title, UINT32 Flags, UINT16 ClassId) {
  // The title pointer travels as a GUI_TEXT_REF, which can hold either a text id or a pointer to a
  // string.
  GUI_WINDOW *Page = CreateWindow(Id, gRootWindow, 0, 0, 1, 1, (GUI_TEXT_REF)(UINTN)Title, GUI_WINDOW_FLAG_VISIBLE | Flags,
                                  ClassId, NULL);
  if (Page == NULL) {
    DEBUG((DEBUG_ERROR, "FeaturePages: creating page %x failed\n", Id));
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// The two-character probe holds one character and the terminator, which is enough to tell an empty
// text from a filled one without resolving all of it. The returned value is a reference in both
// cases, so a caller can store it as a window text.
GUI_TEXT_REF TextOr(GUI_TEXT_REF Text, const CHAR16 *Fallback) {
  CHAR16 Probe[2] = {};
  if (Text != 0 && ResolveText(Text, Probe, 2) != 0 && Probe[0] != 0) return Text;
  DEBUG((DEBUG_ERROR, "FeaturePages: text %lx is empty, \"%s\" stands in\n", (UINT64)Text, Fallback));
  return (GUI_TEXT_REF)(UINTN)Fallback;
}

// Background and title of a page painted by the page itself.
VOID PaintPageFrame(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) { PaintPageFrameOver(Pc, Window, 0); }

// The solid ground is painted first and the image over it, so a missing or empty image still
// leaves a fully painted page.
VOID PaintPageFrameOver(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window, UINT32 BackgroundImage) {
  GUI_RECT Box = ClientBox(Window);
  FillRect(Pc, &Box, COLOUR_BACKGROUND);
  GUI_IMAGE *Ground = BackgroundImage != 0 ? GetThemeImage(BackgroundImage) : NULL;
  if (Ground != NULL && Ground->Pixels != NULL && Ground->Width > 0 && Ground->Height > 0) {
    DrawImageWithMode(Pc, Ground, &Box, GUI_DRAW_MODE_NINE_SLICE);
  }
  SetPaintFont(Pc, 0, ScaleY(30), COLOUR_TEXT);
  if (Window->Text != 0) DrawTextId(Pc, ScaleX(80), ScaleY(40), Window->Text);
  // The body font is selected last because it stays set in the paint context: a page can draw its
  // own lines straight after the frame without choosing a font.
  SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), COLOUR_TEXT);
}

namespace {

constexpr UINTN THEME_COLOUR_WINDOW_TEXT = 98;
constexpr UINT32 FIELD_STATES = 6;
// White has luminance 650250000, so white on black gives (650250000 + 32512500) / 32512500 = 21,
// the highest ratio possible.
constexpr UINT64 FLARE = 650250000 / 20;  // the 0.05 of the contrast ratio

// Relative luminance in parts of 650250000 (10000 x 255 x 255), gamma taken as 2.
UINT64 Luminance(GUI_COLOUR Colour) {
  // Squaring each channel stands in for the gamma curve and keeps the sums in integers. The
  // weights add up to 10000, so white gives 10000 x 255 x 255. Alpha is ignored; callers check it
  // themselves.
  const UINT64 R = (Colour >> 16) & 0xFF, G = (Colour >> 8) & 0xFF, B = Colour & 0xFF;
  return 2126 * R * R + 7152 * G * G + 722 * B * B;
}

// TRUE when the two colours differ by a contrast ratio of 4.5:1 or more.
BOOLEAN Reads(GUI_COLOUR Ink, GUI_COLOUR Ground) {
  // The larger value is moved into A, so the result is the same whichever colour is the ink and
  // whichever the ground.
  UINT64 A = Luminance(Ink) + FLARE, B = Luminance(Ground) + FLARE;
  if (A < B) {
    const UINT64 T = A;
    A = B;
    B = T;
  }
  // A / B >= 4.5 written without a division, so nothing is lost to rounding.
  return 2 * A >= 9 * B;
}

// The colour the field's text stands on in State: its own background or that of the nearest
// window around it that has one; the page panel when none has.
GUI_COLOUR FieldGround(GUI_WINDOW *Field, UINT32 State) {
  // A top byte of zero means the window has no background of its own in this state, so the search
  // goes on to its parent with the same state.
  for (GUI_WINDOW *W = Field; W != NULL; W = W->Parent) {
    const GUI_COLOUR Ground = StateSkinColour(W, State, GuiSkinBackground);
    if ((Ground >> 24) != 0) return Ground;
  }
  return COLOUR_PANEL;
}

GUI_COLOUR ReadableOn(GUI_COLOUR Ground) { return ReadableThemeText(THEME_COLOUR_WINDOW_TEXT, Ground); }

}  // namespace

GUI_COLOUR ThemeColourOr(UINTN Index, GUI_COLOUR Fallback) {
  return gActiveTheme != NULL ? GetThemeColour(Index, 0, 0, 0) : Fallback;
}

// The theme's colour wins whenever it reads; the choice between black and white is only the way
// out.
GUI_COLOUR ReadableThemeText(UINTN ThemeColour, GUI_COLOUR Ground) {
  if (gActiveTheme != NULL) {
    const GUI_COLOUR Wanted = GetThemeColour(ThemeColour, 0, 0, 0);
    if ((Wanted >> 24) != 0 && Reads(Wanted, Ground)) return Wanted;
  }
  // Black reads better than white once (ground + flare)^2 passes flare x (white + flare).
  const UINT64 G = Luminance(Ground) + FLARE;
  // On COLOUR_PANEL the luminance is 24260128, so G is 56772628; the switch lies near 148990000,
  // so white is chosen. On mid grey 0x808080 G is 196352500 and black is chosen. The largest
  // product, white squared, is about 4.7e17 and fits 64 bits.
  return G * G > FLARE * (Luminance(0xFFFFFFFF) + FLARE) ? 0xFF000000 : COLOUR_TEXT;
}

VOID UseReadableFieldText(GUI_WINDOW *Field) {
  if (Field == NULL) {
    DEBUG((DEBUG_ERROR, "FeaturePages: no field to colour\n"));
    return;
  }
  // Each state is worked out by itself because its background may differ from the others, and with
  // it the text colour that reads.
  for (UINT32 State = 0; State < FIELD_STATES; State++) {
    SetSkinColour(Field, State, GuiSkinText, ReadableOn(FieldGround(Field, State)));
  }
}

// The group's value is compared before and after its parent class has run, so choosing the button
// that is already chosen posts nothing, yet still returns TRUE. Messages with Param2 zero are left
// to the caller.
BOOLEAN PassRadioChoiceToParent(GUI_MESSAGE *Message, UINT16 ClassId) {
  GUI_WINDOW *Group = MessageWindow(Message);
  if (Group == NULL || Message->Message != GUI_MSG_CHILD_VALUE_CHANGED || Message->Param2 == 0) return FALSE;
  // Read before CallParentClass, which is the step that may change the value.
  const UINT64 Before = Group->Value;
  CallParentClass(ClassId, Message);
  if (Group->Value != Before && Group->Parent != NULL) {
    PostMessage(Group->Parent, GUI_MSG_CHILD_VALUE_CHANGED, Group->Id, Group->Value);
  }
  AnswerWith(Message, 0);
  return TRUE;
}

VOID EFIAPI Line(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_COLOUR Colour, const CHAR16 *Format, ...) {
  // UnicodeVSPrint takes the buffer size in bytes, hence sizeof; longer output is cut to 159
  // characters and the terminator.
  CHAR16 Text[LINE_CHARS];
  VA_LIST Args;
  VA_START(Args, Format);
  UnicodeVSPrint(Text, sizeof(Text), Format, Args);
  VA_END(Args);
  SetPaintFontColour(Pc, Colour);
  DrawText(Pc, X, Y, Text);
}

}  // namespace feature_page

namespace {

using namespace feature_page;

// ---- Profiles ----

UINT64 SaveLoadProfilesSeam(GUI_MESSAGE *Message) {
  // A nonzero Param1 saves and zero loads.
  const BOOLEAN Save = Message->Param1 != 0;
  if (IsCurrent(FAN_PAGE_ID)) {
    SaveLoadFanProfile(Save);  // F3 and F4 on the fan page act on fan profiles
  } else {
    SaveLoadProfiles(Save);
  }
  return 0;
}

struct FEATURE_CLASS {
  GUI_WINDOW_PROC Proc;
  UINT16 Parent;
  UINT16 ClassId;
};

// A new page needs a row here, and an opener in gGuiSeams if the front end is to reach it.
constexpr FEATURE_CLASS mClasses[] = {
    {FanPageProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_FAN_PAGE},
    {FanCurveEditorProc, GUI_CLASS_BASE, GUI_CLASS_FAN_CURVE_EDITOR},
    {LedPageProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_LED_PAGE},
    {SpdSetupProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_SPD_SETUP_WINDOW},
    {FlashPageProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_FLASH_PAGE},
};

}  // namespace

// Registration stops at the first failure and returns its status; classes registered before that
// stay registered.
EFI_STATUS RegisterFeaturePages() {
  for (const FEATURE_CLASS &Class : mClasses) {
    EFI_STATUS Status = RegisterClass(Class.Proc, Class.Parent, 0, Class.ClassId);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "FeaturePages: registering class %d failed: %r\n", Class.ClassId, Status));
      return Status;
    }
  }
  EFI_STATUS Status = RegisterSpdInfoDialog();
  if (!EFI_ERROR(Status)) Status = RegisterLoadlineChart();
  if (!EFI_ERROR(Status)) Status = RegisterFanLedControls();
  if (!EFI_ERROR(Status)) Status = RegisterSpdSetupClasses();
  if (!EFI_ERROR(Status)) Status = RegisterProgressBarClass();
  if (EFI_ERROR(Status)) return Status;
  // The entries are filled in only after every class is registered, so the front end cannot reach
  // an opener whose window class does not exist.
  gGuiSeams.OpenFanPage = OpenFanPage;
  gGuiSeams.OpenLedPage = OpenLedPage;
  gGuiSeams.OpenSpdSetup = OpenSpdSetup;
  gGuiSeams.OpenFlashPage = OpenFlashPage;
  gGuiSeams.SaveLoadProfiles = SaveLoadProfilesSeam;
  return EFI_SUCCESS;
}

}  // namespace setup_gui
