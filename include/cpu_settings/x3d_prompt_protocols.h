// The X3D boot-time prompt's faces: its setup-key map protocol and variables, and the two
// outside protocols it waits for and shows its question through.
#pragma once

#include "uefi/uefi_base.h"

// Vendor GUID of the one-byte X3D variables.
inline constexpr EFI_GUID gX3dVariableGuid = {
    0x35814913, 0x99f6, 0x4a77, {0xb0, 0x05, 0x43, 0xb0, 0x53, 0x7b, 0x5e, 0xab}};
inline constexpr const CHAR16 *X3D_MODE2_VARIABLE = u"QzX3DKestroMode2";
inline constexpr const CHAR16 *X3D_MODE_VARIABLE = u"QzX3DKestroMode";
inline constexpr const CHAR16 *X3D_SOFTWARE_REQUEST_VARIABLE = u"QzX3DSWCtrl";
inline constexpr const CHAR16 *X3D_AOD_VARIABLE = u"AodSetupRpl";
inline constexpr const CHAR16 *X3D_CORE_INFO_VARIABLE = u"AodCoreInfo";
inline constexpr UINTN X3D_CORE_INFO_SIZE = 798;
inline constexpr UINTN X3D_CORE_INFO_FEATURE_OFFSET = 782;  // UINT32, 0 = does not apply
inline constexpr UINTN X3D_AOD_FEATURE_OFFSET = 424;        // first-generation switch
inline constexpr UINTN X3D_SETUP_MODE2_OFFSET = 110;        // second-generation mode

// "QzX3DKestroMode2": 15 asks the user at this boot; 1-3 are the mode + 1 (an EC request
// applies them to "Setup" byte 110); 0 is no mode.
inline constexpr UINT8 X3D_MODE2_ASK = 15;
// "QzX3DKestroMode": 1 on; 0 off and never asked; X3D_MODE_OFF_ASKED off after the user
// was asked or turned it off, so that the first prompt is not shown again.
inline constexpr UINT8 X3D_MODE_OFF_ASKED = 2;

// The X3D flag: block 0 byte 1115 of the tuning hub's OC parameters and upper CMOS 0x95.
inline constexpr UINT8 X3D_FLAG_X3D_PART = 1;
inline constexpr UINT8 X3D_FLAG_NOT_APPLICABLE = 2;
inline constexpr UINT8 X3D_CMOS_FLAG_INDEX = 0x95;
inline constexpr UINTN X3D_BLOCK0_FLAG_OFFSET = 1115;

// The embedded controller's request register, behind an index/data pair.
inline constexpr UINT16 X3D_EC_INDEX_PORT = 0xA68;
inline constexpr UINT16 X3D_EC_DATA_PORT = 0xA69;
inline constexpr UINT8 X3D_EC_REQUEST_REGISTER = 0x5F;

// Enabling PCD (32-bit): non-zero enables both prompts.
inline constexpr UINTN X3D_PROMPT_ENABLE_PCD_TOKEN = 0x10000;

// X3D_KEY_MAP_PROTOCOL: a one-entry table. *Key becomes the outside CBS form id when the
// key is listed, *Item its prompt id when it is one of the key's items; NULL changes nothing.
inline constexpr EFI_GUID gX3dKeyMapProtocolGuid = {
    0xc36f81b1, 0x0dfe, 0x4f33, {0xac, 0x9b, 0xe2, 0xfb, 0xa7, 0x91, 0xcb, 0xe7}};
typedef VOID(EFIAPI *X3D_MAP_SETUP_KEY)(UINT16 *Key, UINT16 *Item);
struct X3D_KEY_MAP_PROTOCOL {
  X3D_MAP_SETUP_KEY MapX3dSetupKey;
};
static_assert(sizeof(X3D_KEY_MAP_PROTOCOL) == 8);

// Installed (with any interface) when a message box can be shown at boot.
inline constexpr EFI_GUID gPromptReadyProtocolGuid = {
    0xb5d98774, 0x9bc5, 0x4be5, {0x9b, 0x91, 0xee, 0xdf, 0xb0, 0x25, 0xb9, 0x18}};

// The firmware's boot-time message box. Only the fifth member is used: it shows Title and
// Text (lines joined by a line feed and tabs) and waits for the answer; with type
// MESSAGE_BOX_TYPE_YES_NO *Selection is 0 for yes and 1 for no.
inline constexpr EFI_GUID gMessageBoxProtocolGuid = {
    0x8a91b1e1, 0x56c7, 0x4adc, {0xab, 0xeb, 0x1c, 0x2c, 0xa1, 0x72, 0x9e, 0xff}};
inline constexpr UINT8 MESSAGE_BOX_TYPE_YES_NO = 0x13;
inline constexpr UINT8 MESSAGE_BOX_SELECTION_YES = 0;
inline constexpr UINT8 MESSAGE_BOX_SELECTION_NO = 1;
typedef EFI_STATUS(EFIAPI *MESSAGE_BOX_SHOW)(const CHAR16 *Title, const CHAR16 *Text, UINT8 Type,
                                             UINT8 *Selection);
struct MESSAGE_BOX_PROTOCOL {
  VOID *Reserved[4];  // members of the outside message box this system does not call
  MESSAGE_BOX_SHOW MessageBox;
};
static_assert(offsetof(MESSAGE_BOX_PROTOCOL, MessageBox) == 32);
