// X3dPromptDxe: detects X3D processors, publishes the finding, and reconciles the X3D
// mode requests with the processor-side setting once a message box can be shown.
#pragma once

#include "cpu_settings/cbs_settings.h"
#include "cpu_settings/x3d_prompt_protocols.h"
#include "uefi/system_table.h"

namespace x3d_prompt {

// CPUID 0x80000001 EAX under this mask names the family; the two the prompt serves.
inline constexpr UINT32 X3D_GATE_MASK = 0x0FFF0F00;
inline constexpr UINT32 X3D_SIGNATURE_FIRST = 0x00A60F00;
inline constexpr UINT32 X3D_SIGNATURE_SECOND = 0x00B40F00;

// --- detection (x3d_detect.cpp) --------------------------------------------------------
// The processor's gate signature (CPUID 0x80000001 EAX & X3D_GATE_MASK).
UINT32 ProcessorSignature();
// TRUE when a present die of a processor with this signature carries the stacked cache,
// read over the system management network; FALSE for other signatures.
BOOLEAN DetectX3dProcessor(UINT32 Signature);

// --- the key map (x3d_key_map.cpp) --------------------------------------------------------
VOID EFIAPI MapX3dSetupKey(UINT16 *Key, UINT16 *Item);

// --- variables (x3d_variables.cpp) ------------------------------------------------------
// A one-byte X3D variable: EFI_SUCCESS; EFI_NOT_FOUND when it is missing or not one byte.
EFI_STATUS ReadX3dByte(const CHAR16 *Name, UINT8 *Value, UINT32 *Attributes);
EFI_STATUS WriteX3dByte(const CHAR16 *Name, UINT32 Attributes, UINT8 Value);
// Removes a one-byte X3D variable: SetVariable's status.
EFI_STATUS DeleteX3dByte(const CHAR16 *Name);
// "Setup" (exactly TUNING_SETUP_SIZE bytes) into Setup: EFI_SUCCESS; EFI_NOT_FOUND for
// another size; the read's error.
EFI_STATUS ReadSetup(UINT8 *Setup, UINT32 *Attributes);
EFI_STATUS WriteSetup(const UINT8 *Setup, UINT32 Attributes);
// "AodSetupRpl" into a pool buffer the caller frees, with the bridge's size rule.
// EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL; EFI_OUT_OF_RESOURCES; EFI_NOT_FOUND when
// it is missing, 43 bytes or less, or its size word disagrees.
EFI_STATUS ReadAodVariable(AOD_SETUP_DATA **Aod);
// Writes "AodSetupRpl" and, when that succeeds, its "Last" shadow. The first write's
// status; EFI_INVALID_PARAMETER for NULL data or a Size of 0.
EFI_STATUS WriteAodVariable(const AOD_SETUP_DATA *Aod, UINTN Size);

// --- the embedded controller's request register (x3d_variables.cpp) ----------------------
UINT8 ReadEcRequest();
VOID WriteEcRequest(UINT8 Value);

// --- the prompt (x3d_mode_prompt.cpp) ---------------------------------------------------
// The notify function on the prompt-ready protocol. Context is unused.
VOID EFIAPI RunX3dModePrompt(EFI_EVENT Event, VOID *Context);

// --- entry (x3d_prompt_entry.cpp) ---------------------------------------------------------
// Stores the X3D flag in the tuning hub's block 0 and CMOS. EFI_SUCCESS; EFI_NOT_FOUND
// without "AodCoreInfo" or its HOB; the hub's error.
EFI_STATUS PublishX3dFlag(UINT32 Signature);

}  // namespace x3d_prompt
