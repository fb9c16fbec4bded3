// The X3D mode prompt: runs when the prompt-ready protocol appears, reconciles the mode
// requests with the processor-side setting, asks the user once per new processor, and
// resets only when a request really changed the setting. Every applied request is retired
// before the reset, so the next boot finds nothing left to do.
#include "cpu_settings/cbs_bridge_protocol.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/memory_allocation.h"
#include "library/pcd.h"
#include "library/uefi_lib.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "x3d_prompt.h"

namespace x3d_prompt {
namespace {

#define X3D_SEP7 u"\n\t\t\t\t\t\t\t"
#define X3D_SEP8 u"\n\t\t\t\t\t\t\t\t"

constexpr CHAR16 mFirstTitle[] = u" Enable X3D Kestro Mode to boost gaming performance ";
constexpr CHAR16 mFirstText[] =
    u"System detects you've installed a X3D CPU, would you like to enable X3D Kestro Mode for "
    u"boosting gaming performance?" X3D_SEP7
    u"Please note the option will adjust CPU core and thread count, gaming performance "
    u"improvement may vary by CPU and DRAM's condition." X3D_SEP7
    u"Note: You can disable X3D Kestro Mode option in BIOS later on if you feel the need.";
constexpr CHAR16 mSecondTitle[] = u" Enable X3D Kestro Mode 2 to boost gaming performance ";
constexpr CHAR16 mSecondText[] =
    u"System detects you've installed a X3D CPU, would you like to enable X3D Kestro Mode 2 for "
    u"boosting gaming performance?" X3D_SEP8
    u"Warning - Damage caused by use of your AMD processor outside of specification or in "
    u"excess of factory settings are not covered" X3D_SEP8
    u"under your AMD product warranty and may not be covered by your system manufacturer's "
    u"warranty." X3D_SEP8
    u"X3D Kestro Mode 2.0 dynamically monitors system load to enhance gaming and general "
    u"performance." X3D_SEP8
    u"This feature activates AMD PBO to further improve performance, please ensure cooling "
    u"solution suffices demand of increased thermal output." X3D_SEP8
    u"Note: Actual performance enhancement may vary depending on CPU/DRAM conditions and "
    u"specific applications." X3D_SEP8
    u"Yes / Enable X3D Kestro Mode 2 Standard mode" X3D_SEP8
    u"No / Disable X3D Kestro Mode 2";

// "Setup" byte 110: 0 off, 1 standard, up to 3. "QzX3DKestroMode2" holds it plus one.
constexpr UINT8 MODE2_OFF = 0, MODE2_STANDARD = 1, MODE2_HIGHEST = 3;
constexpr UINT16 RESET_PORT = 0xCF9;
constexpr UINT8 RESET_COLD = 6;

UINT8 mSetup[TUNING_SETUP_SIZE];

template <typename T>
T *Locate(const EFI_GUID &Guid) {
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&Guid, nullptr, &Interface))) return nullptr;
  return static_cast<T *>(Interface);
}

BOOLEAN PromptsEnabled() { return LibPcdGet32(X3D_PROMPT_ENABLE_PCD_TOKEN) != 0; }

// Shows a yes/no question. EFI_SUCCESS with *Selection; EFI_NOT_FOUND without the box.
EFI_STATUS Ask(const CHAR16 *Title, const CHAR16 *Text, UINT8 *Selection) {
  MESSAGE_BOX_PROTOCOL *Box = Locate<MESSAGE_BOX_PROTOCOL>(gMessageBoxProtocolGuid);
  if (Box == nullptr || Box->MessageBox == nullptr) return EFI_NOT_FOUND;
  *Selection = 0xFF;
  return Box->MessageBox(Title, Text, MESSAGE_BOX_TYPE_YES_NO, Selection);
}

[[noreturn]] VOID ResetSystem() {
  DEBUG((DEBUG_INFO, "X3D: processor setting changed, resetting\n"));
  IoWrite8(RESET_PORT, RESET_COLD);
  for (;;) gBS->Stall(1000);
}

VOID SyncAndReset(CBS_BRIDGE_PROTOCOL *Bridge) {
  Bridge->SyncCbsSettings();
  ResetSystem();
}

VOID SecondGeneration(EFI_EVENT Event, UINT8 M2, UINT32 M2Attributes) {
  UINT32 SetupAttributes = 0;
  if (EFI_ERROR(ReadSetup(mSetup, &SetupAttributes))) {
    DEBUG((DEBUG_WARN, "X3D: \"Setup\" unreadable, mode left as it is\n"));
    gBS->CloseEvent(Event);
    return;
  }
  UINT8 W = 0xFF;
  const BOOLEAN SoftwareRequest =
      !EFI_ERROR(ReadX3dByte(X3D_SOFTWARE_REQUEST_VARIABLE, &W, nullptr)) && W <= MODE2_HIGHEST;
  const BOOLEAN EcMode = M2 >= MODE2_OFF + 1 && M2 <= MODE2_HIGHEST + 1;
  UINT8 E = 0;
  if (EcMode || M2 == X3D_MODE2_ASK) E = ReadEcRequest();
  CBS_BRIDGE_PROTOCOL *Bridge = Locate<CBS_BRIDGE_PROTOCOL>(gCbsBridgeProtocolGuid);

  if (M2 == X3D_MODE2_ASK) {
    M2 = 0;
    UINT8 Selection = 0xFF;
    if (PromptsEnabled() && !EFI_ERROR(Ask(mSecondTitle, mSecondText, &Selection)) &&
        (Selection == MESSAGE_BOX_SELECTION_YES || Selection == MESSAGE_BOX_SELECTION_NO)) {
      UINT8 Mode = Selection == MESSAGE_BOX_SELECTION_YES ? MODE2_STANDARD : MODE2_OFF;
      M2 = Mode + 1;
      mSetup[X3D_SETUP_MODE2_OFFSET] = Mode;
      WriteSetup(mSetup, SetupAttributes);
    }
    WriteX3dByte(X3D_MODE2_VARIABLE, M2Attributes, M2);
    WriteEcRequest(0);
    gBS->CloseEvent(Event);
    return;
  }
  // Both requests are retired before anything can reset, and applied in one go (the
  // software request last), so that one reset at most follows.
  const UINT8 Before = mSetup[X3D_SETUP_MODE2_OFFSET];
  UINT8 Mode = Before;
  if (EcMode && E != 0) {
    WriteEcRequest(0);
    Mode = M2 - 1;
  }
  if (SoftwareRequest) {
    DeleteX3dByte(X3D_SOFTWARE_REQUEST_VARIABLE);
    WriteEcRequest(0);
    Mode = W;
  }
  if (Mode != Before) {
    mSetup[X3D_SETUP_MODE2_OFFSET] = Mode;
    WriteSetup(mSetup, SetupAttributes);
    if (Bridge != nullptr) SyncAndReset(Bridge);
  }
  gBS->CloseEvent(Event);
}

VOID FirstGeneration(EFI_EVENT Event, AOD_SETUP_DATA *Aod) {
  UINT8 M1 = 0;
  if (EFI_ERROR(ReadX3dByte(X3D_MODE_VARIABLE, &M1, nullptr))) return;  // stays armed
  if (Aod->Size <= X3D_AOD_FEATURE_OFFSET) {
    DEBUG((DEBUG_WARN, "X3D: \"AodSetupRpl\" too short for the feature switch\n"));
    gBS->CloseEvent(Event);
    return;
  }
  UINT8 &Switch = reinterpret_cast<UINT8 *>(Aod)[X3D_AOD_FEATURE_OFFSET];
  CBS_BRIDGE_PROTOCOL *Bridge = Locate<CBS_BRIDGE_PROTOCOL>(gCbsBridgeProtocolGuid);
  const UINT32 Signature = ProcessorSignature();
  if (M1 == 0 && PromptsEnabled() && DetectX3dProcessor(Signature)) {
    // Without the CBS driver a "Yes" could not be applied: the question waits for a boot
    // that has one.
    UINT8 Selection = 0xFF;
    if (Bridge != nullptr && !EFI_ERROR(Ask(mFirstTitle, mFirstText, &Selection))) {
      if (Selection != MESSAGE_BOX_SELECTION_YES) {
        // Declined: remembered, so that the question is not asked at every boot.
        WriteX3dByte(X3D_MODE_VARIABLE, CBS_VARIABLE_ATTRIBUTES, X3D_MODE_OFF_ASKED);
      } else {
        Switch = 1;
        WriteX3dByte(X3D_MODE_VARIABLE, CBS_VARIABLE_ATTRIBUTES, 1);
        WriteAodVariable(Aod, Aod->Size);
        Bridge->SyncCbsSettings();
      }
    }
    gBS->CloseEvent(Event);
    return;
  }
  // The request is settled against the processor-side switch: the switch follows it.
  const BOOLEAN Differ = (M1 == 1 && Switch == 0) || (M1 == 0 && Switch == 1);
  if (!Differ || Bridge == nullptr) {
    gBS->CloseEvent(Event);
    return;
  }
  Switch = M1;
  WriteX3dByte(X3D_MODE_VARIABLE, CBS_VARIABLE_ATTRIBUTES, M1 == 1 ? 1 : X3D_MODE_OFF_ASKED);
  WriteAodVariable(Aod, Aod->Size);
  SyncAndReset(Bridge);
}

}  // namespace

VOID EFIAPI RunX3dModePrompt(EFI_EVENT Event, VOID *Context) {
  // Presence is all that counts: the interface may be NULL.
  VOID *Ready = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gPromptReadyProtocolGuid, nullptr, &Ready))) return;
  AOD_SETUP_DATA *Aod = nullptr;
  if (EFI_ERROR(ReadAodVariable(&Aod))) {
    DEBUG((DEBUG_INFO, "X3D: no usable \"AodSetupRpl\", nothing to reconcile\n"));
    return;
  }
  UINT8 M2 = 0;
  UINT32 M2Attributes = 0;
  if (!EFI_ERROR(ReadX3dByte(X3D_MODE2_VARIABLE, &M2, &M2Attributes))) {
    SecondGeneration(Event, M2, M2Attributes);
  } else {
    FirstGeneration(Event, Aod);
  }
  FreePool(Aod);
}

}  // namespace x3d_prompt
