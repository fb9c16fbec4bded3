/*
 * Gives the toolkit's controls their common groundwork: skin lookup and changes by window state,
 * text measuring, window creation with class data, messages to the parent, class registration and
 * paint bracketing. The skin setters turn a colour, image or frame into a skin index through
 * InternSkin and store it with SetPart, and StateSkin reads it back by the same state and part.
 */
#include "toolkit/control_common.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "toolkit/font.h"
#include "toolkit/message.h"
#include "toolkit/window_class.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/window.h"

namespace setup_gui {

GUI_WINDOW *MessageWindow(const GUI_MESSAGE *Message) {
  return Message->Window != nullptr ? Message->Window : gRootWindow;
}

// Sets the message's result and the return value together, so the two cannot differ.
UINT64 AnswerWith(GUI_MESSAGE *Message, UINT64 Value) {
  Message->Result = Value;
  return Value;
}

// The order of the tests is the precedence: a window both pressed and focused is drawn as pressed,
// and a disabled one shows no other state.
UINT32 WindowSkinState(const GUI_WINDOW *Window) {
  const UINT32 Flags = Window->Flags;
  if ((Flags & GUI_WINDOW_FLAG_DISABLED) != 0) return GUI_STATE_DISABLED;
  if ((Flags & GUI_WINDOW_FLAG_PRESSED) != 0) return GUI_STATE_PRESSED;
  if ((Flags & GUI_WINDOW_FLAG_CHECKED) != 0) return GUI_STATE_CHECKED;
  if ((Flags & GUI_WINDOW_FLAG_FOCUSED) != 0) return GUI_STATE_FOCUSED;
  if ((Flags & GUI_WINDOW_FLAG_HOVER) != 0) return GUI_STATE_HOVER;
  return GUI_STATE_NORMAL;
}

namespace {

UINT16 PartIndex(const GUI_STATE_SKINS *Skins, GUI_SKIN_PART Part) {
  switch (Part) {
    case GuiSkinText: return Skins->TextSkin;
    case GuiSkinBackground: return Skins->BackgroundSkin;
    case GuiSkinIcon: return Skins->IconSkin;
    default: return Skins->FrameSkin;
  }
}

VOID SetPart(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part, UINT16 Index) {
  // The other three parts carry GUI_SKIN_KEEP, so changing one part leaves them as they were.
  GUI_STATE_SKINS Skins = {GUI_SKIN_KEEP, GUI_SKIN_KEEP, GUI_SKIN_KEEP, GUI_SKIN_KEEP};
  switch (Part) {
    case GuiSkinText: Skins.TextSkin = Index; break;
    case GuiSkinBackground: Skins.BackgroundSkin = Index; break;
    case GuiSkinIcon: Skins.IconSkin = Index; break;
    default: Skins.FrameSkin = Index; break;
  }
  SetStateSkins(Window, State, &Skins);
}

const GUI_SKIN mEmptySkin = {};

}  // namespace

// Falls back to the empty skin when the state has no skins or the index has no skin, so callers
// can use the result without a null test.
const GUI_SKIN *StateSkin(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part) {
  const GUI_STATE_SKINS *Skins = GetStateSkins(Window, State);
  const GUI_SKIN *Skin = Skins != nullptr ? GetSkin(PartIndex(Skins, Part)) : nullptr;
  return Skin != nullptr ? Skin : &mEmptySkin;
}

GUI_COLOUR StateSkinColour(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part) {
  return StateSkin(Window, State, Part)->Colour;
}

VOID SetSkinColour(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part, GUI_COLOUR Colour) {
  SetPart(Window, State, Part, InternSkin(nullptr, Colour, 0));
}

VOID SetSkinThemeColour(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part, UINT32 Index) {
  SetSkinColour(Window, State, Part, ThemeColour(Index));
}

VOID SetSkinImage(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part, UINT32 ImageId) {
  SetPart(Window, State, Part, InternSkin(GetThemeImageById(ImageId, FALSE), 0, 0));
}

VOID SetSkinFrame(GUI_WINDOW *Window, UINT32 State, GUI_COLOUR Colour, UINT32 Width) {
  // Width 0 stores index 0 instead of interning a skin. The mask keeps the low 8 bits, so widths
  // have to stay at 255 or below.
  SetPart(Window, State, GuiSkinFrame, Width != 0 ? InternSkin(nullptr, Colour, Width & 0xFF) : 0);
}

GUI_COLOUR ThemeColour(UINT32 Index) { return GetThemeColour(Index, 0, 0, 0); }

GUI_RECT ClientBox(GUI_WINDOW *Window) {
  GUI_RECT Box;
  GetClientRect(Window, &Box);
  return Box;
}

VOID MeasureInFont(const CHAR16 *Text, const GUI_FONT *Font, INT32 *Size) {
  // Zeroed first, so null or empty text measures 0 by 0.
  Size[0] = 0;
  Size[1] = 0;
  if (Text != nullptr && Text[0] != 0) {
    MeasureTextWithFont(Text, Font, Size);
  }
}

GUI_FONT MakeFont(INT32 Size, GUI_COLOUR Colour) {
  GUI_FONT Font = {};
  SelectFont(0, Size, Colour, &Font);
  return Font;
}

GUI_WINDOW *CreateControl(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                          INT32 Height, GUI_TEXT_REF Text, UINT32 Style, UINT16 ClassId,
                          const VOID *Own, UINT32 OwnSize, UINT16 DataClass) {
  VOID *Init = nullptr;
  if (Own != nullptr) {
    Init = AllocClassInitData(ClassId);
    if (Init == nullptr) {
      return nullptr;
    }
    // The block is laid out for ClassId, but Own may belong to a base class: DataClass then names
    // the part to fill. OwnSize must fit that part.
    CopyMem(GetClassData(Init, DataClass != GUI_CLASS_NONE ? DataClass : ClassId), Own, OwnSize);
  }
  return CreateWindow(Id, Parent, X, Y, Width, Height, Text, Style, ClassId, Init);
}

// Length must be at least 1. A window without a text reference is asked by message; the buffer
// starts empty in case nothing is written, and the last character is forced to zero to end a text
// that fills it.
VOID WindowTextOf(GUI_WINDOW *Window, CHAR16 *Buffer, INT32 Length) {
  Buffer[0] = 0;
  if (Window->Text != 0) {
    ResolveText(Window->Text, Buffer, Length);
  } else {
    SendMessage(Window, GUI_MSG_GET_TEXT, (UINT64)(UINTN)Buffer, (UINT64)Length);
  }
  Buffer[Length - 1] = 0;
}

VOID NotifyParent(GUI_WINDOW *Window, UINT64 Message) {
  if (Window->Parent != nullptr) PostMessage(Window->Parent, Message, Window->Id, 0);
}

UINT64 ForwardToParent(GUI_WINDOW *Window, GUI_MESSAGE *Message, BOOLEAN WithOwnId) {
  if (Window->Parent == nullptr) return Message->Result;
  // Works on a copy so that the caller's message keeps its own Window and Param1; Found and Result
  // are carried back. With WithOwnId the parent sees this window's Id in place of the original
  // first parameter.
  GUI_MESSAGE Copy = *Message;
  Copy.Window = Window->Parent;
  if (WithOwnId) Copy.Param1 = Window->Id;
  DispatchMessage(&Copy);
  Message->Found = Copy.Found;
  return AnswerWith(Message, Copy.Result);
}

// Falls back to the plain button while no procedure is registered for the skin button class.
UINT16 SkinButtonClass() {
  return GetClassProc(GUI_CLASS_SKIN_BUTTON) != InvalidClassProc ? GUI_CLASS_SKIN_BUTTON : GUI_CLASS_BUTTON;
}

EFI_STATUS RegisterControlTable(const GUI_CONTROL_CLASS *Classes, UINTN Count) {
  for (UINTN i = 0; i < Count; i++) {
    const GUI_CONTROL_CLASS &Class = Classes[i];
    // Resolved at registration, so the skin button class has to be registered earlier for these
    // classes to derive from it.
    const UINT16 Parent = Class.Parent == GUI_CLASS_SKIN_BUTTON ? SkinButtonClass() : Class.Parent;
    EFI_STATUS Status = RegisterClass(Class.Proc, Parent, Class.DataSize, Class.ClassId);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "controls: class %d not registered: %r\n", Class.ClassId, Status));
      return Status;
    }
  }
  return EFI_SUCCESS;
}

GUI_WINDOW *CreateImageArrow(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                             UINT32 Normal, UINT32 Hover, UINT32 Pressed) {
  GUI_WINDOW *Arrow = CreateWindow(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE, SkinButtonClass(), nullptr);
  if (Arrow == nullptr) return nullptr;
  // Must come first: it sets the icon for all states, and the next two calls then override hover
  // and pressed. The remaining states keep Normal.
  SetSkinImage(Arrow, GUI_SKIN_STATE_ALL, GuiSkinIcon, Normal);
  SetSkinImage(Arrow, GUI_STATE_HOVER, GuiSkinIcon, Hover);
  SetSkinImage(Arrow, GUI_STATE_PRESSED, GuiSkinIcon, Pressed);
  return Arrow;
}

PAINT_SCOPE::PAINT_SCOPE(GUI_MESSAGE *Message) : Context(BeginPaint(Message)) {}
// BeginPaint may give no context, and then there is nothing to end.
PAINT_SCOPE::~PAINT_SCOPE() {
  if (Context != nullptr) EndPaint(Context);
}

}  // namespace setup_gui
