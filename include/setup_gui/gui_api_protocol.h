// GUI_API_PROTOCOL: the setup program's public call table of 204 slots, installed at load
// and handed to the setup engine and to every plug-in. The slot order is the interface; a
// slot is called with its function's own arguments (no interface pointer). A slot whose
// function this program does not provide is NULL and typed GUI_API_SLOT.
#pragma once

#include <cstddef>

#include "setup_gui/gui_dialogs.h"
#include "setup_gui/gui_raster.h"
#include "setup_gui/gui_theme_protocol.h"
#include "setup_gui/gui_window.h"

inline constexpr EFI_GUID gGuiApiProtocolGuid = {
    0x3b87cd35, 0x0d65, 0x415e, {0x8b, 0x35, 0x0d, 0xda, 0xda, 0x13, 0xf3, 0x0e}};

inline constexpr UINT32 GUI_API_SLOT_COUNT = 204;

struct GUI_PAINT_CONTEXT;
struct GUI_SCROLL_BAR_DATA;
using GUI_API_SLOT = VOID *;

struct GUI_API_PROTOCOL {
  EFI_STATUS(EFIAPI *StartSetupSession)(UINT64(EFIAPI *Callback)(GUI_MESSAGE *Request), INT32 StartMode);  // 0
  EFI_STATUS(EFIAPI *StopSetupSession)();  // 1
  EFI_STATUS(EFIAPI *GetStartMode)(INT32 *Mode);  // 2
  EFI_STATUS(EFIAPI *GetScreenSize)(INT32 *Width, INT32 *Height);  // 3
  EFI_STATUS(EFIAPI *SetScreenSize)(INT32 Width, INT32 Height);  // 4
  EFI_STATUS(EFIAPI *RunMainLoop)();  // 5
  UINT64(EFIAPI *PumpMessages)();  // 6
  EFI_STATUS(EFIAPI *PostMessage)(GUI_WINDOW *Window, UINT64 Message, UINT64 Param1, UINT64 Param2);  // 7
  UINT64(EFIAPI *SendMessage)(GUI_WINDOW *Window, UINT64 Message, UINT64 Param1, UINT64 Param2);  // 8
  UINT32(EFIAPI *GetApiVersion)();  // 9
  EFI_STATUS(EFIAPI *PostMessageRecord)(GUI_MESSAGE *Message);  // 10
  UINT64(EFIAPI *SendMessageRecord)(GUI_MESSAGE *Message);  // 11
  EFI_STATUS(EFIAPI *SaveBufferToUsbFile)(VOID *Buffer, UINTN Size);  // 12
  INT64(EFIAPI *MessageBox)(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags);  // 13
  INT64(EFIAPI *MessageBoxWithTimeout)(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, INT32 TimeoutSeconds);  // 14
  EFI_STATUS(EFIAPI *InputText)(CHAR16 *Buffer, UINT32 MaxChars, GUI_TEXT_REF Title, BOOLEAN Password);  // 15
  EFI_STATUS(EFIAPI *InputTextEx)(CHAR16 *Buffer, UINT32 MaxChars, GUI_TEXT_REF Title, GUI_TEXT_REF Note, CHAR16 *Choices, BOOLEAN Password);  // 16
  EFI_STATUS(EFIAPI *OpenFileDialog)(CHAR16 *PathOut, UINT32 PathOutChars, GUI_TEXT_REF Title, UINT8 Mode, GUI_FILE_FILTER Filter);  // 17
  INT32(EFIAPI *ShowChoiceList)(GUI_TEXT_REF Title, GUI_TEXT_REF *Items, INT32 Count, INT32 Selected, GUI_TEXT_REF Note);  // 18
  EFI_STATUS(EFIAPI *RunProgressDialog)(GUI_TEXT_REF Text, GUI_TEXT_REF Title, VOID(EFIAPI *Worker)(GUI_WINDOW *Dialog, VOID *Context), VOID *Context);  // 19
  GUI_WINDOW *(EFIAPI *CreateProgressDialog)(GUI_TEXT_REF Text, GUI_TEXT_REF Title);  // 20
  GUI_WINDOW *(EFIAPI *CreateProgressDialogEx)(GUI_TEXT_REF Text, GUI_TEXT_REF Title, GUI_TEXT_REF SecondText, GUI_TEXT_REF BarText);  // 21
  GUI_WINDOW *(EFIAPI *CreateWindow)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF Text, UINT32 Style, UINT16 ClassId, VOID *InitData);  // 22
  EFI_STATUS(EFIAPI *DestroyWindow)(GUI_WINDOW *Window);  // 23
  UINT64(EFIAPI *SendMessageRecordTo)(GUI_WINDOW *Window, GUI_MESSAGE *Message);  // 24
  EFI_STATUS(EFIAPI *PostMessageRecordTo)(GUI_WINDOW *Window, GUI_MESSAGE *Message);  // 25
  EFI_STATUS(EFIAPI *PostLowPriorityMessageTo)(GUI_WINDOW *Window, GUI_MESSAGE *Message);  // 26
  EFI_STATUS(EFIAPI *ShowWindow)(GUI_WINDOW *Window, BOOLEAN Show);  // 27
  BOOLEAN(EFIAPI *IsWindowVisible)(GUI_WINDOW *Window);  // 28
  EFI_STATUS(EFIAPI *SetWindowPos)(GUI_WINDOW *Window, GUI_WINDOW *InsertAfter, const INT32 *Position, const INT32 *Size);  // 29
  UINT32(EFIAPI *GetWindowId)(GUI_WINDOW *Window);  // 30
  UINT16(EFIAPI *GetWindowClass)(GUI_WINDOW *Window);  // 31
  UINT16(EFIAPI *GetWindowStyleTag)(GUI_WINDOW *Window);  // 32
  EFI_STATUS(EFIAPI *SetParent)(GUI_WINDOW *Window, GUI_WINDOW *NewParent);  // 33
  GUI_WINDOW *(EFIAPI *GetParentWindow)(GUI_WINDOW *Window);  // 34
  GUI_WINDOW *(EFIAPI *SetCapture)(GUI_WINDOW *Window);  // 35
  UINT64(EFIAPI *SetWindowText)(GUI_WINDOW *Window, GUI_TEXT_REF Text);  // 36
  EFI_STATUS(EFIAPI *GetWindowText)(GUI_WINDOW *Window, CHAR16 *Buffer, INT32 Length);  // 37
  EFI_STATUS(EFIAPI *EnableWindow)(GUI_WINDOW *Window, BOOLEAN Enable);  // 38
  UINT64(EFIAPI *SetWindowValue)(GUI_WINDOW *Window, UINT64 Value);  // 39
  UINT64(EFIAPI *GetWindowValue)(GUI_WINDOW *Window);  // 40
  UINT64(EFIAPI *SetWindowUserData)(GUI_WINDOW *Window, UINT64 Data);  // 41
  UINT64(EFIAPI *GetWindowUserData)(GUI_WINDOW *Window);  // 42
  GUI_WINDOW *(EFIAPI *UnlinkChild)(GUI_WINDOW *Parent, GUI_WINDOW *Window);  // 43
  VOID(EFIAPI *BringWindowToTop)(GUI_WINDOW *Window);  // 44
  VOID(EFIAPI *GetWindowRect)(GUI_WINDOW *Window, GUI_RECT *Out);  // 45
  VOID(EFIAPI *GetClientRect)(GUI_WINDOW *Window, GUI_RECT *Out);  // 46
  VOID(EFIAPI *GetWindowSize)(GUI_WINDOW *Window, INT32 *Out);  // 47
  GUI_PAINT_CONTEXT *(EFIAPI *BeginPaint)(GUI_MESSAGE *Paint);  // 48
  EFI_STATUS(EFIAPI *EndPaint)(GUI_PAINT_CONTEXT *Context);  // 49
  EFI_STATUS(EFIAPI *SendToDescendants)(GUI_MESSAGE *Message, BOOLEAN(EFIAPI *Stop)(GUI_MESSAGE *Message), BOOLEAN VisibleOnly);  // 50
  EFI_STATUS(EFIAPI *PostToChildren)(GUI_MESSAGE *Message);  // 51
  UINT64(EFIAPI *DefWindowProc)(GUI_MESSAGE *Message);  // 52
  UINT64(EFIAPI *HandleWindowDrag)(GUI_MESSAGE *Message);  // 53
  EFI_STATUS(EFIAPI *InvalidateRect)(GUI_WINDOW *Window, const GUI_RECT *Rect, BOOLEAN Immediate);  // 54
  UINT64(EFIAPI *RedrawWindow)(GUI_WINDOW *Window);  // 55
  VOID(EFIAPI *ClientToScreen)(GUI_WINDOW *Window, INT32 X, INT32 Y, INT32 *Out);  // 56
  VOID(EFIAPI *ScreenToClient)(GUI_WINDOW *Window, INT32 X, INT32 Y, INT32 *Out);  // 57
  VOID(EFIAPI *ShowMouseCursor)(BOOLEAN Show);  // 58
  INT32(EFIAPI *GetCursorShape)();  // 59
  INT32(EFIAPI *SetCursorShape)(INT32 Shape);  // 60
  EFI_STATUS(EFIAPI *SetMouseCursorPos)(INT32 X, INT32 Y);  // 61
  UINT64(EFIAPI *SetFocus)(GUI_WINDOW *Window);  // 62
  BOOLEAN(EFIAPI *IsWindowFocusable)(GUI_WINDOW *Window);  // 63
  GUI_WINDOW *(EFIAPI *GetFocus)();  // 64
  UINT32(EFIAPI *SetTimer)(GUI_WINDOW *Window, UINT32 IntervalMs);  // 65
  EFI_STATUS(EFIAPI *ResetTimer)(UINT32 Index, UINT32 IntervalMs);  // 66
  EFI_STATUS(EFIAPI *KillTimer)(UINT32 Index);  // 67
  GUI_WINDOW *(EFIAPI *FindChild)(GUI_WINDOW *Parent, UINT32 Id);  // 68
  GUI_WINDOW *(EFIAPI *FindDescendant)(GUI_WINDOW *Window, UINT32 Id);  // 69
  UINT64(EFIAPI *RunModal)(GUI_WINDOW *Window);  // 70
  VOID(EFIAPI *GetDialogClientRect)(GUI_WINDOW *Dialog, GUI_RECT *Rect);  // 71
  EFI_STATUS(EFIAPI *FitDialog)(GUI_WINDOW *Dialog, UINT64 ClientSize);  // 72
  GUI_WINDOW *(EFIAPI *CreateImageButton)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT32 ImageId, GUI_TEXT_REF Text);  // 73
  GUI_WINDOW *(EFIAPI *CreateHoverImage)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT64 ImageRef);  // 74
  GUI_WINDOW *(EFIAPI *CreateButton)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF Text);  // 75
  GUI_WINDOW *(EFIAPI *CreateSkinButton)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height);  // 76
  GUI_WINDOW *(EFIAPI *CreateLabel)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF Text);  // 77
  GUI_WINDOW *(EFIAPI *CreateEdit)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, CHAR16 *Buffer, INT32 MaxChars);  // 78
  GUI_WINDOW *(EFIAPI *CreateCheckBox)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF Text, BOOLEAN Checked);  // 79
  GUI_WINDOW *(EFIAPI *CreateRadioButton)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF Text, BOOLEAN Selected);  // 80
  GUI_WINDOW *(EFIAPI *CreateRadioGroup)(UINT32 Id, GUI_WINDOW *Parent, GUI_TEXT_REF Caption, INT32 X, INT32 Y, INT32 Width, INT32 Height, GUI_TEXT_REF *ItemTexts, INT32 Count, INT32 Selected);  // 81
  GUI_WINDOW *(EFIAPI *CreateListBox)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT64 *Items, INT32 Count);  // 82
  GUI_WINDOW *(EFIAPI *CreatePopupList)(UINT32 Id, GUI_WINDOW *Owner, INT32 X, INT32 Y, INT32 Width, INT32 MaxHeight, UINT64 *Items, INT32 Count, INT32 Selected, BOOLEAN NoFocus);  // 83
  GUI_WINDOW *(EFIAPI *CreateComboBox)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT64 *Items, INT32 Count, INT32 Selected, BOOLEAN Editable);  // 84
  GUI_WINDOW *(EFIAPI *CreateLabeledComboBox)(UINT32 Id, GUI_WINDOW *Parent, GUI_TEXT_REF Caption, INT32 X, INT32 Y, INT32 Width, INT32 ComboWidth, UINT64 *Items, INT32 Count, INT32 Selected);  // 85
  GUI_WINDOW *(EFIAPI *CreateCheckList)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT64 *Items, INT32 Count, UINT64 *ItemFlags);  // 86
  GUI_WINDOW *(EFIAPI *CreateGroupBox)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, INT32 CaptionWidth, GUI_TEXT_REF Caption, UINT32 Layout);  // 87
  GUI_WINDOW *(EFIAPI *CreateValueBar)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height);  // 88
  GUI_WINDOW *(EFIAPI *CreateScrollBar)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Length, struct GUI_SCROLL_BAR_DATA *Init);  // 89
  GUI_WINDOW *(EFIAPI *CreateMessageWindow)(CHAR16 *Text, CHAR16 *Title);  // 90
  GUI_WINDOW *(EFIAPI *CreateQuestionList)(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height);  // 91
  INT32(EFIAPI *GetTargetWindowWidth)(VOID *Record);  // 92
  INT32(EFIAPI *GetTargetWindowHeight)(VOID *Record);  // 93
  GUI_COLOUR(EFIAPI *GetThemeColour)(UINTN Index, UINTN A, UINTN B, UINTN C);  // 94
  GUI_IMAGE *(EFIAPI *GetThemeImage)(UINT32 Id);  // 95
  GUI_IMAGE *(EFIAPI *GetThemeImage2)(UINT32 Id);  // 96
  GUI_IMAGE *(EFIAPI *GetOrCreateThemeImage)(UINT32 Id);  // 97
  UINT32(EFIAPI *GetWindowId2)(GUI_WINDOW *Window);  // 98
  UINT32(EFIAPI *GetWindowClassAndTag)(GUI_WINDOW *Window);  // 99
  EFI_STATUS(EFIAPI *InitImage)(GUI_IMAGE *Image, INT32 Width, INT32 Height);  // 100
  EFI_STATUS(EFIAPI *FreeImagePixels)(GUI_IMAGE *Image);  // 101
  GUI_IMAGE *(EFIAPI *CreateImage)(INT32 Width, INT32 Height);  // 102
  EFI_STATUS(EFIAPI *DestroyImage)(GUI_IMAGE *Image);  // 103
  EFI_STATUS(EFIAPI *CopyImage)(GUI_IMAGE *Dst, GUI_IMAGE *Src);  // 104
  EFI_STATUS(EFIAPI *RotateImage)(GUI_IMAGE *Dst, GUI_IMAGE *Src, INT32 Degrees);  // 105
  EFI_STATUS(EFIAPI *MirrorImage)(GUI_IMAGE *Dst, GUI_IMAGE *Src);  // 106
  EFI_STATUS(EFIAPI *FlipImage)(GUI_IMAGE *Dst, GUI_IMAGE *Src);  // 107
  EFI_STATUS(EFIAPI *ScaleImage)(GUI_IMAGE *Image, INT32 Width, INT32 Height);  // 108
  EFI_STATUS(EFIAPI *Blit)(GUI_IMAGE *Dst, GUI_IMAGE *Src, INT32 DstX, INT32 DstY, INT32 SrcX, INT32 SrcY, INT32 Width, INT32 Height, GUI_ROP Rop, GUI_RECT *Clip);  // 109
  EFI_STATUS(EFIAPI *StretchBlit)(GUI_IMAGE *Dst, GUI_IMAGE *Src, INT32 DstX, INT32 DstY, INT32 DstWidth, INT32 DstHeight, INT32 SrcX, INT32 SrcY, INT32 SrcWidth, INT32 SrcHeight, GUI_ROP Rop, GUI_RECT *Clip);  // 110
  EFI_STATUS(EFIAPI *FillImageRect)(GUI_IMAGE *Image, GUI_RECT *Rect, GUI_COLOUR Colour);  // 111
  EFI_STATUS(EFIAPI *GradientFillImage)(GUI_IMAGE *Image, GUI_RECT *Rect, GUI_COLOUR A, GUI_COLOUR B, GUI_RECT *Clip, GUI_GRADIENT Type);  // 112
  EFI_STATUS(EFIAPI *DrawImageLine)(GUI_IMAGE *Image, INT32 X0, INT32 Y0, INT32 X1, INT32 Y1, GUI_COLOUR Colour, GUI_RECT *Clip);  // 113
  EFI_STATUS(EFIAPI *FrameImageRect)(GUI_IMAGE *Image, GUI_RECT *Rect, GUI_COLOUR Colour);  // 114
  EFI_STATUS(EFIAPI *ColourKeyImage)(GUI_IMAGE *Image, GUI_COLOUR Key);  // 115
  EFI_STATUS(EFIAPI *SetImageAlpha)(GUI_IMAGE *Image, UINT8 Alpha);  // 116
  GUI_COLOUR(EFIAPI *GetPixel)(GUI_IMAGE *Image, INT32 X, INT32 Y);  // 117
  EFI_STATUS(EFIAPI *SetPixel)(GUI_IMAGE *Image, INT32 X, INT32 Y, GUI_COLOUR Colour);  // 118
  EFI_STATUS(EFIAPI *BlurImage)(GUI_IMAGE *Dst, GUI_IMAGE *Src, GUI_RECT *Rect, INT32 Radius);  // 119
  GUI_IMAGE *(EFIAPI *ResolveImage)(UINT32 Ref);  // 120
  EFI_STATUS(EFIAPI *BlitThreeSlice)(GUI_IMAGE *Surface, GUI_IMAGE *Image, UINT32 Cap, const GUI_RECT *Dst, const GUI_RECT *Clip, GUI_ROP Rop);  // 121
  EFI_STATUS(EFIAPI *DrawImagePart)(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, INT32 X, INT32 Y, INT32 SrcX, INT32 SrcY, INT32 Width, INT32 Height, GUI_ROP Rop);  // 122
  EFI_STATUS(EFIAPI *DrawImage)(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, INT32 X, INT32 Y, GUI_ROP Rop);  // 123
  EFI_STATUS(EFIAPI *DrawImageStretched)(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, INT32 X, INT32 Y, INT32 Width, INT32 Height, INT32 SrcX, INT32 SrcY, INT32 SrcWidth, INT32 SrcHeight, GUI_ROP Rop);  // 124
  EFI_STATUS(EFIAPI *DrawImageScaled)(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, INT32 X, INT32 Y, INT32 Width, INT32 Height, GUI_ROP Rop);  // 125
  EFI_STATUS(EFIAPI *ShadeRect)(GUI_PAINT_CONTEXT *Pc, GUI_RECT *Rect, GUI_ROP Rop);  // 126
  EFI_STATUS(EFIAPI *DrawLine)(GUI_PAINT_CONTEXT *Pc, INT32 X0, INT32 Y0, INT32 X1, INT32 Y1, GUI_COLOUR Colour);  // 127
  EFI_STATUS(EFIAPI *FrameRect)(GUI_PAINT_CONTEXT *Pc, GUI_RECT *Rect, GUI_COLOUR Colour);  // 128
  EFI_STATUS(EFIAPI *FillRect)(GUI_PAINT_CONTEXT *Pc, GUI_RECT *Rect, GUI_COLOUR Colour);  // 129
  EFI_STATUS(EFIAPI *GradientFillRect)(GUI_PAINT_CONTEXT *Pc, GUI_RECT *Rect, GUI_COLOUR A, GUI_COLOUR B, GUI_GRADIENT Type);  // 130
  EFI_STATUS(EFIAPI *SetPaintFont)(GUI_PAINT_CONTEXT *Pc, UINT32 Reserved, INT32 Size, GUI_COLOUR Colour);  // 131
  EFI_STATUS(EFIAPI *SetPaintFontSize)(GUI_PAINT_CONTEXT *Pc, INT32 Size);  // 132
  EFI_STATUS(EFIAPI *SetPaintFontColour)(GUI_PAINT_CONTEXT *Pc, GUI_COLOUR Colour);  // 133
  EFI_STATUS(EFIAPI *DrawText)(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, const CHAR16 *Text);  // 134
  EFI_STATUS(EFIAPI *DrawTextId)(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_TEXT_REF Text);  // 135
  EFI_STATUS(EFIAPI *DrawTextClipped)(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_TEXT_REF Text, const GUI_RECT *Rect);  // 136
  EFI_STATUS(EFIAPI *MeasureText)(GUI_PAINT_CONTEXT *Pc, const CHAR16 *Text, INT32 *Size);  // 137
  EFI_STATUS(EFIAPI *MeasureTextId)(GUI_PAINT_CONTEXT *Pc, GUI_TEXT_REF Text, INT32 *Size);  // 138
  EFI_STATUS(EFIAPI *DrawTiledThirds)(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect, GUI_ROP Rop);  // 139
  EFI_STATUS(EFIAPI *DrawImageRegion)(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Dst, const GUI_RECT *Src, GUI_ROP Rop);  // 140
  EFI_STATUS(EFIAPI *DrawNineSlice)(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect, GUI_ROP Rop);  // 141
  EFI_STATUS(EFIAPI *DrawTaperedHLine)(GUI_PAINT_CONTEXT *Pc, INT32 X0, INT32 X1, INT32 Y, GUI_COLOUR Colour, INT32 Thickness);  // 142
  EFI_STATUS(EFIAPI *DrawTaperedVLine)(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y0, INT32 Y1, GUI_COLOUR Colour, INT32 Thickness);  // 143
  EFI_STATUS(EFIAPI *DrawThreeSlice)(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, UINT32 Cap, const GUI_RECT *Rect, GUI_ROP Rop);  // 144
  EFI_STATUS(EFIAPI *TileImage)(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect);  // 145
  EFI_STATUS(EFIAPI *GetString)(UINT32 Id, CHAR16 *Out, INT32 OutChars);  // 146
  UINTN(EFIAPI *ResolveText)(GUI_TEXT_REF Text, CHAR16 *Buffer, INT32 Length);  // 147
  EFI_STATUS(EFIAPI *AccessBackupSlot)(UINTN Slot, BOOLEAN Write, UINTN Length, VOID *Buffer);  // 148
  EFI_STATUS(EFIAPI *DecodeImage)(UINT8 BlockType, UINT32 Size, VOID *Data, GUI_IMAGE *Image);  // 149
  EFI_STATUS(EFIAPI *PluginLoadImages)(GUI_THEME_PROTOCOL *Instance);  // 150
  EFI_STATUS(EFIAPI *PluginFreeImages)(GUI_THEME_PROTOCOL *Instance);  // 151
  EFI_STATUS(EFIAPI *RegisterDynamicClass)(GUI_WINDOW_PROC Proc, UINT16 ParentClass, UINT16 OwnDataSize, UINT16 *ClassId);  // 152
  EFI_STATUS(EFIAPI *UnregisterClass)(UINT16 ClassId);  // 153
  EFI_STATUS(EFIAPI *RegisterClass)(GUI_WINDOW_PROC Proc, UINT16 ParentClass, UINT16 OwnDataSize, UINT16 ClassId);  // 154
  EFI_STATUS(EFIAPI *SubclassClass)(GUI_WINDOW_PROC Proc, UINT16 ClassId, UINT16 ExtraDataSize, UINT16 *NewClassId);  // 155
  UINT16(EFIAPI *GetParentClass)(UINT16 ClassId);  // 156
  GUI_WINDOW_PROC(EFIAPI *GetClassProc)(UINT16 ClassId);  // 157
  UINT32(EFIAPI *GetClassDataSize)(UINT16 ClassId);  // 158
  VOID *(EFIAPI *AllocClassInitData)(UINT16 ClassId);  // 159
  VOID *(EFIAPI *GetClassData)(VOID *Area, UINT16 ClassId);  // 160
  VOID *(EFIAPI *GetWindowClassData)(GUI_WINDOW *Window, UINT16 ClassId);  // 161
  UINT64(EFIAPI *CallClassChain)(UINT16 ClassId, GUI_MESSAGE *Message);  // 162
  UINT64(EFIAPI *CallParentClass)(UINT16 ClassId, GUI_MESSAGE *Message);  // 163
  EFI_STATUS(EFIAPI *ComposeImageRowSpaced)(UINT32 A, UINT32 B, UINT32 C, UINT32 D);  // 164
  EFI_STATUS(EFIAPI *ComposeImageColumn)(UINT32 A, UINT32 B, UINT32 C, UINT32 D, INT32 Width);  // 165
  EFI_STATUS(EFIAPI *ComposeImageRow)(UINT32 A, UINT32 B, UINT32 C, UINT32 D, INT32 Height);  // 166
  EFI_STATUS(EFIAPI *ComposeNineSliceImage)(UINT32 A, UINT32 B, BOOLEAN AltBottom);  // 167
  VOID(EFIAPI *ReplaceImageColour)(UINT32 Id, GUI_COLOUR Key, GUI_COLOUR Value);  // 168
  VOID(EFIAPI *ReplaceImageRgb)(UINT32 Id, UINT32 KeyRgb, UINT32 NewRgb);  // 169
  VOID(EFIAPI *ShiftImageBrightness)(UINT32 Id, UINT32 Delta);  // 170
  VOID(EFIAPI *FillImageRgb)(UINT32 Id, UINT32 Rgb);  // 171
  VOID(EFIAPI *ScaleImageAlpha)(UINT32 Id, UINT64 Numerator, UINT64 Denominator);  // 172
  EFI_STATUS(EFIAPI *BuildThemeImages)();  // 173
  VOID(EFIAPI *DrawHeaderImage)(GUI_PAINT_CONTEXT *Pc);  // 174
  VOID(EFIAPI *DrawAdvancedModeTitle)(GUI_PAINT_CONTEXT *Pc);  // 175
  VOID(EFIAPI *DrawHeaderText)(GUI_PAINT_CONTEXT *Pc, GUI_TEXT_REF Text);  // 176
  VOID(EFIAPI *ApplyThemeStyle)(GUI_WINDOW *Button);  // 177
  VOID(EFIAPI *ApplyThemeStyleWithImage)(GUI_WINDOW *Button, UINT32 ImageId);  // 178
  GUI_SKIN *(EFIAPI *GetSkin)(UINT32 Index);  // 179
  UINT16(EFIAPI *InternSkin)(GUI_IMAGE *Image, GUI_COLOUR Colour, UINT32 Param);  // 180
  GUI_STATE_SKINS *(EFIAPI *GetStateSkins)(GUI_WINDOW *Window, UINT32 State);  // 181
  EFI_STATUS(EFIAPI *SetStateSkins)(GUI_WINDOW *Window, UINT32 State, const GUI_STATE_SKINS *Skins);  // 182
  UINTN(EFIAPI *GetActiveTheme)();  // 183
  EFI_STATUS(EFIAPI *LoadAddOns)(const CHAR16 *FolderPath);  // 184
  EFI_STATUS(EFIAPI *ReadFileByPath)(const CHAR16 *Path, VOID **Buffer, UINTN *Size);  // 185
  EFI_STATUS(EFIAPI *WriteFileByPath)(const CHAR16 *Path, const VOID *Data, UINTN Size);  // 186
  INT64(EFIAPI *MessageBoxEx)(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, INT32 ButtonCount, GUI_TEXT_REF *ButtonTexts, INT32 TimeoutSeconds);  // 187
  UINTN(EFIAPI *QueryThemePlugins)(UINTN Code);  // 188
  VOID(EFIAPI *RunInsideHost)();  // 189
  EFI_STATUS(EFIAPI *RefreshFromHost)(BOOLEAN ReloadSettings);  // 190
  EFI_STATUS(EFIAPI *SelectFont)(UINT32 Reserved, INT32 Size, GUI_COLOUR Colour, GUI_FONT *Font);  // 191
  EFI_STATUS(EFIAPI *MeasureTextWithFont)(const CHAR16 *Text, const GUI_FONT *Font, INT32 *Size);  // 192
  INT64(EFIAPI *MessageBoxDetails)(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, GUI_TEXT_REF SecondText, GUI_TEXT_REF ThirdText, const CHAR8 *QrText);  // 193
  EFI_STATUS(EFIAPI *DrawEllipse)(GUI_IMAGE *Image, INT32 Rx, INT32 Ry, INT32 Cx, INT32 Cy, INT32 Thickness, GUI_COLOUR Colour, const GUI_RECT *Clip);  // 194
  EFI_STATUS(EFIAPI *DrawEllipseInWindow)(GUI_PAINT_CONTEXT *Pc, INT32 Rx, INT32 Ry, INT32 Cx, INT32 Cy, INT32 Thickness, GUI_COLOUR Colour);  // 195
  EFI_STATUS(EFIAPI *DrawRoundedRect)(GUI_IMAGE *Image, const GUI_RECT *Rect, INT32 Border, INT32 Radius, GUI_COLOUR Colour, const GUI_RECT *Clip);  // 196
  EFI_STATUS(EFIAPI *DrawRoundedRectInWindow)(GUI_PAINT_CONTEXT *Pc, const GUI_RECT *Rect, INT32 Border, INT32 Radius, GUI_COLOUR Colour);  // 197
  EFI_STATUS(EFIAPI *DrawGradientArc)(GUI_IMAGE *Image, INT32 Cx, INT32 Cy, INT32 Radius, INT32 RingWidth, INT32 Angle1, INT32 Angle2, GUI_COLOUR Colour1, GUI_COLOUR Colour2, VOID *Reserved, const GUI_RECT *Clip);  // 198
  EFI_STATUS(EFIAPI *DrawGradientArcInWindow)(GUI_PAINT_CONTEXT *Pc, INT32 Cx, INT32 Cy, INT32 Radius, INT32 RingWidth, INT32 Angle1, INT32 Angle2, GUI_COLOUR Colour1, GUI_COLOUR Colour2, VOID *Reserved);  // 199
  EFI_STATUS(EFIAPI *DrawColourWheel)(GUI_IMAGE *Image, INT32 Cx, INT32 Cy, UINT32 Radius, UINT8 Value, const GUI_RECT *Clip);  // 200
  EFI_STATUS(EFIAPI *DrawColourWheelInWindow)(GUI_PAINT_CONTEXT *Pc, INT32 Cx, INT32 Cy, UINT32 Radius, UINT8 Value);  // 201
  EFI_STATUS(EFIAPI *ExtractZipEntry)(const VOID *Zip, UINTN ZipSize, VOID **Data, UINTN *Size);  // 202
  BOOLEAN(EFIAPI *IsWindowOfClass)(GUI_WINDOW *Window, UINT16 ClassId);  // 203
};
static_assert(sizeof(GUI_API_PROTOCOL) == GUI_API_SLOT_COUNT * 8);
static_assert(offsetof(GUI_API_PROTOCOL, StartSetupSession) == 0 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, StopSetupSession) == 1 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetStartMode) == 2 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetScreenSize) == 3 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetScreenSize) == 4 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, RunMainLoop) == 5 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, PumpMessages) == 6 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, PostMessage) == 7 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SendMessage) == 8 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetApiVersion) == 9 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, PostMessageRecord) == 10 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SendMessageRecord) == 11 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SaveBufferToUsbFile) == 12 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, MessageBox) == 13 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, MessageBoxWithTimeout) == 14 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, InputText) == 15 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, InputTextEx) == 16 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, OpenFileDialog) == 17 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ShowChoiceList) == 18 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, RunProgressDialog) == 19 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateProgressDialog) == 20 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateProgressDialogEx) == 21 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateWindow) == 22 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DestroyWindow) == 23 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SendMessageRecordTo) == 24 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, PostMessageRecordTo) == 25 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, PostLowPriorityMessageTo) == 26 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ShowWindow) == 27 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, IsWindowVisible) == 28 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetWindowPos) == 29 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowId) == 30 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowClass) == 31 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowStyleTag) == 32 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetParent) == 33 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetParentWindow) == 34 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetCapture) == 35 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetWindowText) == 36 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowText) == 37 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, EnableWindow) == 38 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetWindowValue) == 39 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowValue) == 40 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetWindowUserData) == 41 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowUserData) == 42 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, UnlinkChild) == 43 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, BringWindowToTop) == 44 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowRect) == 45 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetClientRect) == 46 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowSize) == 47 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, BeginPaint) == 48 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, EndPaint) == 49 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SendToDescendants) == 50 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, PostToChildren) == 51 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DefWindowProc) == 52 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, HandleWindowDrag) == 53 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, InvalidateRect) == 54 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, RedrawWindow) == 55 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ClientToScreen) == 56 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ScreenToClient) == 57 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ShowMouseCursor) == 58 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetCursorShape) == 59 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetCursorShape) == 60 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetMouseCursorPos) == 61 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetFocus) == 62 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, IsWindowFocusable) == 63 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetFocus) == 64 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetTimer) == 65 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ResetTimer) == 66 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, KillTimer) == 67 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FindChild) == 68 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FindDescendant) == 69 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, RunModal) == 70 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetDialogClientRect) == 71 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FitDialog) == 72 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateImageButton) == 73 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateHoverImage) == 74 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateButton) == 75 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateSkinButton) == 76 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateLabel) == 77 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateEdit) == 78 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateCheckBox) == 79 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateRadioButton) == 80 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateRadioGroup) == 81 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateListBox) == 82 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreatePopupList) == 83 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateComboBox) == 84 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateLabeledComboBox) == 85 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateCheckList) == 86 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateGroupBox) == 87 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateValueBar) == 88 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateScrollBar) == 89 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateMessageWindow) == 90 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateQuestionList) == 91 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetTargetWindowWidth) == 92 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetTargetWindowHeight) == 93 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetThemeColour) == 94 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetThemeImage) == 95 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetThemeImage2) == 96 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetOrCreateThemeImage) == 97 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowId2) == 98 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowClassAndTag) == 99 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, InitImage) == 100 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FreeImagePixels) == 101 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CreateImage) == 102 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DestroyImage) == 103 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CopyImage) == 104 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, RotateImage) == 105 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, MirrorImage) == 106 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FlipImage) == 107 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ScaleImage) == 108 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, Blit) == 109 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, StretchBlit) == 110 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FillImageRect) == 111 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GradientFillImage) == 112 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawImageLine) == 113 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FrameImageRect) == 114 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ColourKeyImage) == 115 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetImageAlpha) == 116 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetPixel) == 117 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetPixel) == 118 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, BlurImage) == 119 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ResolveImage) == 120 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, BlitThreeSlice) == 121 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawImagePart) == 122 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawImage) == 123 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawImageStretched) == 124 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawImageScaled) == 125 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ShadeRect) == 126 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawLine) == 127 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FrameRect) == 128 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FillRect) == 129 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GradientFillRect) == 130 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetPaintFont) == 131 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetPaintFontSize) == 132 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetPaintFontColour) == 133 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawText) == 134 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawTextId) == 135 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawTextClipped) == 136 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, MeasureText) == 137 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, MeasureTextId) == 138 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawTiledThirds) == 139 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawImageRegion) == 140 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawNineSlice) == 141 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawTaperedHLine) == 142 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawTaperedVLine) == 143 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawThreeSlice) == 144 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, TileImage) == 145 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetString) == 146 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ResolveText) == 147 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, AccessBackupSlot) == 148 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DecodeImage) == 149 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, PluginLoadImages) == 150 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, PluginFreeImages) == 151 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, RegisterDynamicClass) == 152 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, UnregisterClass) == 153 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, RegisterClass) == 154 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SubclassClass) == 155 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetParentClass) == 156 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetClassProc) == 157 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetClassDataSize) == 158 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, AllocClassInitData) == 159 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetClassData) == 160 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetWindowClassData) == 161 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CallClassChain) == 162 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, CallParentClass) == 163 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ComposeImageRowSpaced) == 164 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ComposeImageColumn) == 165 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ComposeImageRow) == 166 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ComposeNineSliceImage) == 167 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ReplaceImageColour) == 168 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ReplaceImageRgb) == 169 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ShiftImageBrightness) == 170 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, FillImageRgb) == 171 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ScaleImageAlpha) == 172 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, BuildThemeImages) == 173 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawHeaderImage) == 174 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawAdvancedModeTitle) == 175 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawHeaderText) == 176 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ApplyThemeStyle) == 177 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ApplyThemeStyleWithImage) == 178 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetSkin) == 179 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, InternSkin) == 180 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetStateSkins) == 181 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SetStateSkins) == 182 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, GetActiveTheme) == 183 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, LoadAddOns) == 184 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ReadFileByPath) == 185 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, WriteFileByPath) == 186 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, MessageBoxEx) == 187 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, QueryThemePlugins) == 188 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, RunInsideHost) == 189 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, RefreshFromHost) == 190 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, SelectFont) == 191 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, MeasureTextWithFont) == 192 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, MessageBoxDetails) == 193 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawEllipse) == 194 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawEllipseInWindow) == 195 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawRoundedRect) == 196 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawRoundedRectInWindow) == 197 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawGradientArc) == 198 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawGradientArcInWindow) == 199 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawColourWheel) == 200 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, DrawColourWheelInWindow) == 201 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, ExtractZipEntry) == 202 * 8);
static_assert(offsetof(GUI_API_PROTOCOL, IsWindowOfClass) == 203 * 8);
