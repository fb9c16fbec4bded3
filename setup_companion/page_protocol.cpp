// COMPANION_PAGE_PROTOCOL: page keys, RAID switch, presets and the memory profile.
// Outside input: "MemMitAttrib", whose attributes are not checked (the OS may have written
// it), is read into a fixed buffer of MEM_MIT_ATTRIB_SIZE bytes (a larger one is the read's
// error, a shorter one leaves the rest zero); only bytes 8-10 are compared with 1.
#include "companion.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_page_protocol.h"
#include "setup_companion/companion_variables.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "tuning_hub/tuning_requests.h"

namespace setup_companion {
namespace {

constexpr UINT16 mKeyListEnd = 0xFFFF;
constexpr UINT16 mDashboardKeys[] = {0x2A0A, 0x2A0B, 0x2A0C, 0x2A14, 0x2A15,
                                     0x2A17, 0x2A18, 0x2A25, mKeyListEnd};
constexpr UINT16 mMonitorPages[] = {0x2A26, mKeyListEnd};
constexpr UINT16 mAuxKeys[] = {0x0BFD, 0x0BFE, 0x0BFF, 0x0C00, 0x0C01, 0x0C02};
static_assert(sizeof mDashboardKeys / sizeof(UINT16) <= COMPANION_DASHBOARD_KEY_ROOM);
static_assert(sizeof mMonitorPages / sizeof(UINT16) <= COMPANION_MONITOR_PAGE_ROOM);

constexpr COMPANION_PRESET_ROW mPresetRows[] = {
    {0, 0x0ACE, {50, 50, 50, 80}},
    {1, 0x0ACF, {35, 75, 40, 60}},
    {2, 0x0AD0, {65, 40, 65, 100}},
};
static_assert(sizeof mPresetRows == 24);

struct PRESET_SETTING {
  UINT32 Offset;  // in "Setup"
  UINT8 Width;    // 1 UINT8, 2 UINT16, 3 UINT32, 4 UINT64
  UINT8 Reserved[3];
  UINT64 Value;
};
static_assert(sizeof(PRESET_SETTING) == 16 && offsetof(PRESET_SETTING, Value) == 8);
constexpr UINT32 mPresetEnd = 0xFFFFFFFF;

// This board's presets change no setting.
constexpr PRESET_SETTING mPreset0[] = {{mPresetEnd, 0, {}, 0}};
constexpr PRESET_SETTING mPreset1[] = {{mPresetEnd, 0, {}, 0}};
constexpr PRESET_SETTING mPreset2[] = {{mPresetEnd, 0, {}, 0}};
constexpr const PRESET_SETTING *mPresetLists[] = {mPreset0, mPreset1, mPreset2};

constexpr UINTN PresetWidthBytes(UINT8 Width) {
  return Width >= 1 && Width <= 4 ? UINTN{1} << (Width - 1) : 0;
}

constexpr bool PresetListsFitSetup() {
  for (const PRESET_SETTING *List : mPresetLists) {
    for (const PRESET_SETTING *Row = List; Row->Offset != mPresetEnd; Row++) {
      if (Row->Offset + PresetWidthBytes(Row->Width) > COMPANION_SETUP_SIZE) return false;
    }
  }
  return true;
}
static_assert(PresetListsFitSetup());

constexpr UINTN mParameterBlockSize = 1127;
constexpr UINT32 mMemoryProfileBlock = 1;
constexpr UINTN mProfileBaseOffset = 1068;
constexpr UINTN mProfileStepOffset = 1076;
constexpr UINT16 mPageProtocolVersion = 2;

TUNING_SUB_INTERFACE *mOcInterface;

EFI_STATUS CopyKeyList(UINT16 *List, const UINT16 *Keys) {
  UINT16 Count = 0;
  while (Keys[Count] != mKeyListEnd) {
    List[1 + Count] = Keys[Count];
    Count++;
  }
  List[0] = Count;
  return EFI_SUCCESS;
}

// A local copy of the board "Setup" from the browser; nothing is cached between calls.
struct SETUP_RECORD {
  UINT8 Bytes[COMPANION_SETUP_SIZE];
  UINTN Size;

  EFI_STATUS Read() {
    BROWSER_CALL_GUARD Guard;
    Size = sizeof Bytes;
    return GetBrowserData(&Size, Bytes, &gSetupVariableGuid, u"Setup");
  }
  EFI_STATUS Write() {
    BROWSER_CALL_GUARD Guard;
    return SetBrowserData(Size, Bytes, &gSetupVariableGuid, u"Setup");
  }
};

EFI_STATUS ReadMemoryProfileState(UINT8 *State) {
  UINT8 Attributes[MEM_MIT_ATTRIB_SIZE];
  ZeroMem(Attributes, sizeof Attributes);  // a shorter variable leaves the flags clear
  UINTN Size = sizeof Attributes;
  EFI_STATUS Status =
      gRT->GetVariable(u"MemMitAttrib", &gSetupVariableGuid, nullptr, &Size, Attributes);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: MemMitAttrib not read: %r\n", Status));
    return Status;
  }
  if (Attributes[8] == 1) {
    *State = COMPANION_MEMORY_PROFILE_FIRST;
  } else if (Attributes[9] == 1) {
    *State = COMPANION_MEMORY_PROFILE_SECOND;
  } else if (Attributes[10] == 1) {
    *State = COMPANION_MEMORY_PROFILE_THIRD;
  } else {
    *State = COMPANION_MEMORY_PROFILE_NONE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS BindOcInterface() {
  if (mOcInterface != nullptr) {
    return EFI_SUCCESS;
  }
  VOID *Interface = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gTuningHubProtocolGuid, nullptr, &Interface);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: no tuning hub for the memory profile: %r\n", Status));
    return Status;
  }
  auto *Hub = static_cast<TUNING_HUB_PROTOCOL *>(Interface);
  TUNING_SUB_INTERFACE *Sub = nullptr;
  Status = Hub->GetInterface(Hub, &Sub, TUNING_TYPE_OC);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: tuning hub has no overclocking interface: %r\n", Status));
    return Status;
  }
  if (Sub == nullptr) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: tuning hub gave a null overclocking interface\n"));
    return EFI_UNSUPPORTED;
  }
  mOcInterface = Sub;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetDashboardKeys(UINT16 *List) {
  RefreshBootData();
  return CopyKeyList(List, mDashboardKeys);
}

EFI_STATUS EFIAPI GetAuxKeys(UINT8 *Count, UINT16 *Keys) {
  *Count = sizeof mAuxKeys / sizeof(UINT16);
  CopyMem(Keys, mAuxKeys, sizeof mAuxKeys);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetMonitorPages(UINT16 *List) { return CopyKeyList(List, mMonitorPages); }

EFI_STATUS EFIAPI AccessRaidMode(UINT8 *Op, BOOLEAN *Raid) {
  SETUP_RECORD Setup;
  EFI_STATUS Status = Setup.Read();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (*Op == COMPANION_PAGE_OP_READ) {
    *Raid = Setup.Bytes[SETUP_STORAGE_MODE_OFFSET] == 1;
  } else if (*Op == COMPANION_PAGE_OP_WRITE) {
    Setup.Bytes[SETUP_STORAGE_MODE_OFFSET] = *Raid == 1 ? 1 : 2;
    Status = Setup.Write();
  }
  return Status;
}

EFI_STATUS EFIAPI GetPresetTable(UINT8 *Count, VOID *Rows) {
  *Count = sizeof mPresetRows / sizeof mPresetRows[0];
  CopyMem(Rows, mPresetRows, sizeof mPresetRows);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ApplyPreset(UINT8 *Op, UINT8 *Preset) {
  SETUP_RECORD Setup;
  EFI_STATUS Status = Setup.Read();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (*Op == COMPANION_PAGE_OP_READ) {
    *Preset = 0;
  } else if (*Op == COMPANION_PAGE_OP_WRITE &&
             *Preset < sizeof mPresetLists / sizeof mPresetLists[0]) {
    for (const PRESET_SETTING *Row = mPresetLists[*Preset]; Row->Offset != mPresetEnd; Row++) {
      UINT64 Value = Row->Value;
      for (UINTN Byte = 0; Byte < PresetWidthBytes(Row->Width); Byte++) {
        Setup.Bytes[Row->Offset + Byte] = static_cast<UINT8>(Value >> (8 * Byte));
      }
    }
    Status = Setup.Write();
  }
  return Status;
}

EFI_STATUS EFIAPI AccessMemoryProfile(UINT8 *Op, UINT8 *State, UINT8 *Value) {
  SETUP_RECORD Setup;
  EFI_STATUS Status = Setup.Read();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 ProfileState = 0;
  EFI_STATUS AttributeStatus = ReadMemoryProfileState(&ProfileState);
  if (EFI_ERROR(AttributeStatus)) {
    return AttributeStatus;
  }
  if (*Op == COMPANION_PAGE_OP_READ) {
    *State = ProfileState;
    *Value = Setup.Bytes[SETUP_MEMORY_PROFILE_OFFSET];
  } else if (*Op == COMPANION_PAGE_OP_WRITE) {
    Setup.Bytes[SETUP_MEMORY_PROFILE_OFFSET] = *Value;
    Status = Setup.Write();
  }
  return Status;
}

EFI_STATUS EFIAPI AccessMemoryProfileStep(UINT8 *Op, UINT8 *State, UINT16 *Index) {
  EFI_STATUS Status = BindOcInterface();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 Block[mParameterBlockSize];
  ZeroMem(Block, sizeof Block);
  TUNING_OC_REQUEST Request = {};
  Request.Selector = mMemoryProfileBlock;
  Request.Buffer = Block;
  Status = TUNING_SLOTS(mOcInterface)[TUNING_OC_GET_BLOCK](mOcInterface->Hub, &Request);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: memory profile block not read: %r\n", Status));
    return Status;
  }
  const UINT16 Base = ReadUint16(&Block[mProfileBaseOffset]);
  const UINT16 Step = ReadUint16(&Block[mProfileStepOffset]);
  UINT8 ProfileState = 0;
  Status = ReadMemoryProfileState(&ProfileState);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  SETUP_RECORD Setup;
  Status = Setup.Read();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *StepValue = &Setup.Bytes[SETUP_MEMORY_PROFILE_STEP_OFFSET];
  if (*Op == COMPANION_PAGE_OP_READ) {
    const UINT16 Stored = ReadUint16(StepValue);
    if (Stored != 0 && Step == 0) {
      DEBUG((DEBUG_ERROR, "SetupCompanion: stored memory step %x without a step size\n", (UINT32)Stored));
      return EFI_DEVICE_ERROR;  // a stored step value without a step size has no index
    }
    *State = ProfileState;
    *Index = Stored == 0 ? 0
                         : static_cast<UINT16>((static_cast<INT32>(Stored) - Base) /
                                                   static_cast<INT32>(Step) + 1);
  } else if (*Op == COMPANION_PAGE_OP_WRITE) {
    WriteUint16(StepValue, *Index == 0 ? 0 : static_cast<UINT16>((*Index - 1) * Step + Base));
    Status = Setup.Write();
  }
  return Status;
}

EFI_STATUS EFIAPI GetPageProtocolVersion(UINT16 *Value) {
  *Value = mPageProtocolVersion;
  return EFI_SUCCESS;
}

}  // namespace

COMPANION_PAGE_PROTOCOL gCompanionPageProtocol = {
    GetDashboardKeys, GetAuxKeys,          GetMonitorPages,
    AccessRaidMode,   GetPresetTable,      ApplyPreset,
    AccessMemoryProfile, AccessMemoryProfileStep, GetPageProtocolVersion,
};

VOID ResetPageState() { mOcInterface = nullptr; }

}  // namespace setup_companion
