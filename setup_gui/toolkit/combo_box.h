// The combo box (GUI_CLASS_COMBO_BOX, on the list box): an edit field with a drop button
// whose items open in a popup list; the labeled combo box (GUI_CLASS_LABELED_COMBO_BOX)
// puts a caption beside one; the toggle button shows one of two captions by its value.
#pragma once

#include "setup_gui/gui_controls.h"

namespace setup_gui {

inline constexpr UINT64 GUI_MSG_COMBO_FIND_TEXT = 544;
inline constexpr UINT64 GUI_MSG_COMBO_DROPPED = 1298;
inline constexpr UINT64 GUI_MSG_COMBO_SET_DROP = 2176;
inline constexpr UINT64 GUI_MSG_COMBO_TOGGLE = 2177;
inline constexpr UINT64 GUI_MSG_COMBO_SET_EDITABLE = 2178;
inline constexpr UINT64 GUI_MSG_COMBO_SET_FORWARD_KEYS = 2179;
inline constexpr UINT32 GUI_COMBO_EDIT_ID = 0x2000002;
inline constexpr UINT32 GUI_COMBO_DROP_ID = 0x2000003;
inline constexpr UINT32 GUI_COMBO_POPUP_ID = 0x2000004;
inline constexpr UINT32 GUI_LABELED_COMBO_ID = 0xA100;
inline constexpr INT32 GUI_COMBO_TEXT_CHARS = 256;

struct GUI_COMBO_BOX_DATA {
  CHAR16 *Text;       // GUI_COMBO_TEXT_CHARS, pool; the edit field's buffer
  GUI_WINDOW *Popup;  // NULL while closed; cleared when the popup is destroyed
  UINT8 Editable;
  UINT8 ForwardKeys;
  UINT8 Reserved[6];
};
static_assert(sizeof(GUI_COMBO_BOX_DATA) == 24);

struct GUI_TOGGLE_BUTTON_DATA {
  GUI_TEXT_REF Captions[2];  // for value 0 and value 1
};
static_assert(sizeof(GUI_TOGGLE_BUTTON_DATA) == 16);

extern UINT16 &gToggleButtonClassId;
extern UINT16 &gComboDropButtonClassId;

// H of 0 or less is 32 units. NULL when it cannot be created.
GUI_WINDOW *EFIAPI CreateComboBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height, UINT64 *Items, INT32 Count, INT32 Selected,
                                  BOOLEAN Editable);
// The same combo box of a class derived from it (a subclass that takes some keys first);
// NULL also for a class that does not derive from the combo box.
GUI_WINDOW *CreateComboBoxOfClass(UINT16 ClassId, UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height, UINT64 *Items, INT32 Count, INT32 Selected, BOOLEAN Editable);
GUI_WINDOW *EFIAPI CreateLabeledComboBox(UINT32 Id, GUI_WINDOW *Parent, GUI_TEXT_REF Caption, INT32 X,
                                         INT32 Y, INT32 Width, INT32 ComboWidth, UINT64 *Items,
                                         INT32 Count, INT32 Selected);
GUI_WINDOW *CreateToggleButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                               GUI_TEXT_REF Caption0, GUI_TEXT_REF Caption1, BOOLEAN Value);
UINT64 EFIAPI ComboBoxProc(GUI_MESSAGE *Message);
UINT64 EFIAPI LabeledComboBoxProc(GUI_MESSAGE *Message);
// Registers the toggle and drop-button classes. The first failing status.
EFI_STATUS RegisterComboClasses();

}  // namespace setup_gui
