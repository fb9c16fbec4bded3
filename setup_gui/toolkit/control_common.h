// Small pieces every standard control uses: the window of a message, answers, the skin of
// the window's current state, skin setters by state and the default font.
#pragma once

#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_window.h"
#include "toolkit/paint.h"
#include "toolkit/skins.h"

namespace setup_gui {

inline constexpr UINT32 GUI_STATE_NORMAL = 0;
inline constexpr UINT32 GUI_STATE_DISABLED = 1;
inline constexpr UINT32 GUI_STATE_HOVER = 2;
inline constexpr UINT32 GUI_STATE_CHECKED = 3;
inline constexpr UINT32 GUI_STATE_PRESSED = 4;
inline constexpr UINT32 GUI_STATE_FOCUSED = 5;

// The message's window (the root for NULL).
GUI_WINDOW *MessageWindow(const GUI_MESSAGE *Message);
// Stores Value as the answer and returns it.
UINT64 AnswerWith(GUI_MESSAGE *Message, UINT64 Value);
// The state whose skins the window shows now.
UINT32 WindowSkinState(const GUI_WINDOW *Window);

enum GUI_SKIN_PART { GuiSkinText, GuiSkinBackground, GuiSkinIcon, GuiSkinFrame };
// The window's skin of that part in State (the empty skin when none is set).
const GUI_SKIN *StateSkin(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part);
// The colour of the part in State, 0 when none is set.
GUI_COLOUR StateSkinColour(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part);
// Sets one part of State (GUI_SKIN_STATE_ALL: every state) to a colour, image or frame.
VOID SetSkinColour(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part, GUI_COLOUR Colour);
VOID SetSkinThemeColour(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part, UINT32 ThemeColour);
VOID SetSkinImage(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part, UINT32 ImageId);
VOID SetSkinFrame(GUI_WINDOW *Window, UINT32 State, GUI_COLOUR Colour, UINT32 Width);
GUI_COLOUR ThemeColour(UINT32 Index);

// The client rectangle in client coordinates.
GUI_RECT ClientBox(GUI_WINDOW *Window);
// Text size in the window's font (Size[0] width, Size[1] height); zeros for an empty text.
VOID MeasureInFont(const CHAR16 *Text, const GUI_FONT *Font, INT32 *Size);
// A font of Size pixels and Colour.
GUI_FONT MakeFont(INT32 Size, GUI_COLOUR Colour);

// CreateWindow with the class-DataClass part (ClassId's own part by default) of the
// initial data taken from Own (OwnSize bytes); NULL when the window or the block cannot be
// had.
GUI_WINDOW *CreateControl(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                          INT32 Height, GUI_TEXT_REF Text, UINT32 Style, UINT16 ClassId,
                          const VOID *Own, UINT32 OwnSize, UINT16 DataClass = GUI_CLASS_NONE);
// The resolved text of a window (window text, else GUI_MSG_GET_TEXT) into Buffer.
VOID WindowTextOf(GUI_WINDOW *Window, CHAR16 *Buffer, INT32 Length);

// Posts Message (the window's id, 0) to the parent.
VOID NotifyParent(GUI_WINDOW *Window, UINT64 Message);
// Dispatches a copy of Message to the parent (Param1 the window's id with WithOwnId) and
// takes over its answer and Found word.
UINT64 ForwardToParent(GUI_WINDOW *Window, GUI_MESSAGE *Message, BOOLEAN WithOwnId);
// The skin button class when the toolkit has it, else the button base.
UINT16 SkinButtonClass();

// One fixed class of a control table.
struct GUI_CONTROL_CLASS {
  GUI_WINDOW_PROC Proc;
  UINT16 Parent;
  UINT16 DataSize;
  UINT16 ClassId;
};
// Registers the classes in table order (parents first); a class derived from the skin
// button stands on the button base while the skin button class is missing. The first
// failing registration's status.
EFI_STATUS RegisterControlTable(const GUI_CONTROL_CLASS *Classes, UINTN Count);
// A button that is not focusable, showing image Normal and Hot when hovered or pressed.
GUI_WINDOW *CreateImageArrow(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                             UINT32 Normal, UINT32 Hover, UINT32 Pressed);

// A paint context for a GUI_MSG_PAINT record, given back at scope end.
class PAINT_SCOPE {
 public:
  explicit PAINT_SCOPE(GUI_MESSAGE *Message);
  ~PAINT_SCOPE();
  PAINT_SCOPE(const PAINT_SCOPE &) = delete;
  PAINT_SCOPE &operator=(const PAINT_SCOPE &) = delete;
  GUI_PAINT_CONTEXT *Get() const { return Context; }
  explicit operator bool() const { return Context != nullptr; }

 private:
  GUI_PAINT_CONTEXT *Context;
};

}  // namespace setup_gui
