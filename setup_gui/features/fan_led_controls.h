// The child windows of the fan and LED pages: the sensor read-outs, the apply-to dialog,
// the curve editor's point handles, and the LED page's colour wheel, swatches and presets;
// with the message numbers the curve editor and its handles exchange.
#pragma once

#include "features/fan_curve_editor.h"
#include "setup_gui/gui_window.h"

namespace setup_gui {

// Window ids of the fan page's children.
inline constexpr UINT32 FAN_LIST_ID = 0xB0001000;
inline constexpr UINT32 FAN_APPLY_DIALOG_ID = 0xB0001101;
inline constexpr UINT32 FAN_APPLY_LIST_ID = 0xB0001102;
inline constexpr UINT32 FAN_APPLY_OK_ID = 0xB0001103;
inline constexpr UINT32 FAN_APPLY_CANCEL_ID = 0xB0001104;
inline constexpr UINT32 FAN_ROW_ID_BASE = 0xB0005000;  // option row r, read-outs of rows 0 and 1
inline constexpr UINT32 FAN_MODE_BOX_ID = 0xB0005004;
inline constexpr UINT32 FAN_SPECIAL_ROW_ID = 0xB0005100;  // and 0xB0005101
inline constexpr UINT32 FAN_READOUT_PAGE_ID_BASE = 0xB0006000;
// The curve editor's children.
inline constexpr UINT32 FAN_HANDLE_ID_BASE = 0xB0003000;
inline constexpr UINT32 FAN_DUTY_EDIT_ID_BASE = 0xB0003100;
inline constexpr UINT32 FAN_TEMP_EDIT_ID_BASE = 0xB0003200;
inline constexpr UINT32 FAN_SHAPER_HANDLE_ID_BASE = 0xB0003400;
inline constexpr UINT32 FAN_QJ_BUTTON_ID = 0xB0003500;
inline constexpr UINT32 FAN_QJ_APPLY_ID = 0xB0003501;
inline constexpr UINT32 FAN_QJ_CANCEL_ID = 0xB0003502;
// The LED page's children.
inline constexpr UINT32 LED_WHEEL_ID = 0x12000100;
inline constexpr UINT32 LED_MODE_GROUP_ID = 0x12000200;
inline constexpr UINT32 LED_CURRENT_SWATCH_ID = 0x12000300;
inline constexpr UINT32 LED_NEW_SWATCH_ID = 0x12000301;
inline constexpr UINT32 LED_PRESET_ID_BASE = 0x12000600;
inline constexpr UINT32 LED_BRIGHTNESS_BAR_ID = 0x12010000;
inline constexpr UINT32 LED_BRIGHTNESS_KNOB_ID = 0x12010001;
inline constexpr INT32 LED_WHEEL_SIDE = 256;

// Messages of the curve editor (Param1 a handle's window id where one is named).
inline constexpr UINT64 FAN_EDITOR_MSG_SET_MODE = 852074;     // Param1 the mode value
inline constexpr UINT64 FAN_EDITOR_MSG_POSITION = 852068;     // answer: x | y << 32 (editor client)
inline constexpr UINT64 FAN_EDITOR_MSG_DRAGGED = 852069;      // Param2, Param3 the centre; answer as above
inline constexpr UINT64 FAN_EDITOR_MSG_STORE = 852070;
inline constexpr UINT64 FAN_EDITOR_MSG_MOVE_BY = 852071;      // Param2, Param3 = dx, dy
inline constexpr UINT64 FAN_HANDLE_MSG_PLACE = 852072;        // to a handle: centre on its point
inline constexpr UINT64 FAN_EDITOR_MSG_FOCUSED = 852073;      // Param2 TRUE when focused
// For outside owners: a blank editor (Param1 point count | raw units << 16, Param2 XMax |
// YMax << 16); P[Param1] = (Param2 low, high word); a segment or a labelled point (Param2
// its index) drawn into the paint context Param1; point Param1 constrained where it is and
// stored; the FAN_EDITOR_POINT at Param1 converted to screen coordinates in place.
inline constexpr UINT64 FAN_EDITOR_MSG_RESET = 851990;
inline constexpr UINT64 FAN_EDITOR_MSG_SET_POINT = 851991;
inline constexpr UINT64 FAN_EDITOR_MSG_DRAW_SEGMENT = 851992;
inline constexpr UINT64 FAN_EDITOR_MSG_DRAW_POINT = 851993;
inline constexpr UINT64 FAN_EDITOR_MSG_CONSTRAIN = 852075;
inline constexpr UINT64 FAN_EDITOR_MSG_TO_SCREEN = 852076;
inline constexpr UINT64 FAN_EDITOR_MSG_GET_ABSOLUTE = 852168;
inline constexpr UINT64 FAN_EDITOR_MSG_GET_STEP = 852169;
inline constexpr UINT64 FAN_EDITOR_MSG_SET_STEP = 852170;
// Messages of the LED page's children.
inline constexpr UINT64 LED_MSG_SET_VALUE = 522;  // the value set (GUI_MSG_VALUE_CHANGED)

// The curve editor window over Model (owned by the caller, outliving the window), loaded
// with the fan's curve and its children built; NULL when it cannot be created.
inline constexpr UINT64 FAN_EDITOR_MSG_LOAD = 851988;
GUI_WINDOW *CreateFanCurveEditor(GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                 FAN_CURVE_EDITOR *Model, UINT32 Mode, UINT16 FanId);
// The editor model of an editor window; NULL for another window.
FAN_CURVE_EDITOR *FanEditorOf(GUI_WINDOW *Editor);
// The shaper's control points and samples while the editor is in QJ mode.
const FAN_EDITOR_SHAPER *FanEditorShaper();

// The prompt of question Key into Buffer (at most Chars characters with the end), key 0
// included: it names row 0 of the engine's first page, which the fan page may show.
// EFI_SUCCESS; EFI_INVALID_PARAMETER; EFI_NOT_FOUND; the string lookup's status.
EFI_STATUS FanQuestionPrompt(UINT32 Key, CHAR16 *Buffer, UINTN Chars);
// The question's value as a read-out shows it, in Buffer (empty when it has none); returns Buffer.
CHAR16 *ReadoutValueText(UINT32 Key, CHAR16 *Buffer, UINTN Chars);

// A read-out of question Key (class GUI_CLASS_SENSOR_VALUE_READOUT or the selectable one)
// that refreshes itself over the clock; NULL when it cannot be created.
GUI_WINDOW *CreateSensorReadout(UINT32 Id, GUI_WINDOW *Parent, UINT16 ClassId, INT32 X, INT32 Y, INT32 Width,
                                INT32 Height, UINT32 Key, UINT32 ImageId);

// A page button of the fan page: the theme's styled button when styled buttons are on, else
// the page's own skinned button (its theme background, focus frame and text colours). NULL
// when it cannot be created.
GUI_WINDOW *CreateFanPageButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                GUI_TEXT_REF Text);

// The modal apply-to dialog: the first Count titles, the fans of NotOffered left out, all
// ticked. The mask of the ticked fans (list indices); 0 when cancelled or nothing was shown.
UINT32 RunApplyToDialog(GUI_WINDOW *FanPage, const CHAR16 *const *Titles, UINT32 Count, UINT32 NotOffered);

// The LED page's children: the wheel's value is hue | saturation << 8 | brightness << 16,
// a swatch's and a preset's the colour.
GUI_WINDOW *CreateColourWheel(GUI_WINDOW *Parent, INT32 X, INT32 Y, UINT32 Value);
GUI_WINDOW *CreateColourSwatch(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                               const CHAR16 *Caption, UINT32 Colour);
// The brightness bar whose track starts at X (its knob may reach past both ends); its value
// is the wheel's, it tells its parent a new brightness in the same form and passes its
// knob's drag notices (GUI_MSG_DRAG_BEGIN, _MOVE, _END) on.
GUI_WINDOW *CreateBrightnessBar(GUI_WINDOW *Parent, INT32 X, INT32 Y, UINT32 Value);
GUI_WINDOW *CreateColourPreset(UINT32 Index, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Size, UINT32 Colour);

// The radio group of the LED modes with each option's icon; it tells its parent the option
// index chosen. NULL when it cannot be created.
GUI_WINDOW *CreateLedModeGroup(GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, const GUI_TEXT_REF *Texts,
                               const UINT8 *Values, UINT32 Count, UINT32 Selected);

// Ends a pointer drag: *Dragging cleared, the capture given back to the window that held it
// before (when it still lives), *SavedCapture cleared.
VOID EndPointerDrag(UINT8 *Dragging, GUI_WINDOW **SavedCapture);

// Registers the classes above and the curve editor's. The first failing status.
EFI_STATUS RegisterFanLedControls();

}  // namespace setup_gui
