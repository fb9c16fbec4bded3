// The skinned button (GUI_CLASS_SKIN_BUTTON): a button painted from the skins of its current
// state with configurable icon and text alignment, and the preset buttons built on it (tab
// button, page title tab, Back button, the styled button and CreateButton).
#pragma once

#include "setup_gui/gui_button.h"

namespace setup_gui {

inline constexpr UINT32 GUI_TAB_BUTTON_ID = 0x1100000;
inline constexpr UINT32 GUI_TEXT_BACK = 0xF805F;

extern UINT16 &gBackButtonClassId;

// The class-15 procedure.
UINT64 EFIAPI SkinButtonProc(GUI_MESSAGE *Message);
// The class-15 part of a window of class 15 or one derived from it.
GUI_SKIN_BUTTON_DATA *SkinButtonData(GUI_WINDOW *Window);

// The look every skinned button starts with: centred text in theme colour 0, the
// background stretched, a 3-pixel half-transparent frame when focused.
VOID ApplySkinButtonDefaults(GUI_WINDOW *Window);
// A visible, focusable skinned button with the defaults above. NULL when the window cannot
// be had.
GUI_WINDOW *EFIAPI CreateSkinButtonWithText(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                            INT32 Height, GUI_TEXT_REF Text);
GUI_WINDOW *EFIAPI CreateSkinButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                    INT32 Height);

// A tab of the theme's tab images whose bottom edge is at Bottom. NULL when it cannot be had.
GUI_WINDOW *CreateTabButton(GUI_WINDOW *Parent, INT32 X, INT32 Bottom, GUI_TEXT_REF Text);
// A disabled, not focusable tab carrying a page's title. NULL when it cannot be had.
GUI_WINDOW *CreatePageTitleTab(UINT32 Reserved, GUI_WINDOW *Parent, GUI_TEXT_REF Text);
// The Back button, sized to its icon and text and centred in theme rectangle 6; it follows
// its text's size when the text or the language changes. NULL when it cannot be had.
GUI_WINDOW *CreateBackButton(UINT32 Id, GUI_WINDOW *Parent);
UINT64 EFIAPI BackButtonProc(GUI_MESSAGE *Message);

// A skinned button in the theme's control style, with image ImageId (0: none) as its icon.
// NULL when it cannot be had.
GUI_WINDOW *CreateStyledButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                               GUI_TEXT_REF Text, UINT32 ImageId);
// A push button of the theme (a styled button with newer themes); Height 0 means 30. NULL
// when it cannot be had.
GUI_WINDOW *EFIAPI CreateButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                GUI_TEXT_REF Text);

}  // namespace setup_gui
