// The store critical section: a busy flag, both legacy interrupt controllers masked, and
// before the SMM stage no system-management interrupts (no SMM code may touch the flash
// part while this driver programs it) and, when configured, a halted HPET.
#include "library/io.h"
#include "var_store_dxe.h"

namespace var_store_dxe {
namespace {

constexpr UINTN kPicMasterMask = 0x21;
constexpr UINTN kPicSlaveMask = 0xA1;
constexpr UINTN kFchSmiControl = 0x29B;  // bit 7: SMIs disabled
constexpr UINT8 kFchSmiDisable = 0x80;
constexpr UINTN kFchSmiEnable2 = 0x2B2;  // bit 6 is cleared while the section is held
constexpr UINT8 kFchSmiEnable2Bit = 0x40;
constexpr UINTN kHpetConfig = 0x10;
constexpr UINT64 kHpetEnable = 0x1;

BOOLEAN HpetHaltApplies() {
  return gNvramDxe.HaltHpet && !gNvramDxe.SmmStage && !gNvramDxe.ExitBootServices;
}

}  // namespace

EFI_STATUS BeginStoreCriticalSection() {
  NVRAM_CRITICAL_SECTION *cs = &gNvramDxe.CriticalSection;
  if (cs->Signature != NVRAM_CS_SIGNATURE) {
    return EFI_INVALID_PARAMETER;
  }
  if (cs->Busy) {
    return EFI_ACCESS_DENIED;
  }
  // Busy first: an interrupt that slips in between sees the section taken.
  cs->Busy = 1;
  UINT8 master = IoRead8(kPicMasterMask);
  UINT8 slave = IoRead8(kPicSlaveMask);
  UINT8 smi_enabled = 0;
  BOOLEAN local = !gNvramDxe.SmmStage;
  if (local) {
    smi_enabled = (MmioRead8(gNvramDxe.FchBase + kFchSmiControl) & kFchSmiDisable) == 0;
  }
  IoWrite8(kPicMasterMask, 0xFF);
  IoWrite8(kPicSlaveMask, 0xFF);
  if (local) {
    UINT8 enable2 = MmioRead8(gNvramDxe.FchBase + kFchSmiEnable2);
    gNvramDxe.SavedFch2B2 = enable2;
    if (enable2 & kFchSmiEnable2Bit) {
      MmioWrite8(gNvramDxe.FchBase + kFchSmiEnable2, (UINT8)(enable2 & ~kFchSmiEnable2Bit));
    }
    UINT8 control = MmioRead8(gNvramDxe.FchBase + kFchSmiControl);
    MmioWrite8(gNvramDxe.FchBase + kFchSmiControl, (UINT8)(control | kFchSmiDisable));
  }
  if (HpetHaltApplies()) {
    UINT64 config = MmioRead64(gNvramDxe.HpetBase + kHpetConfig);
    gNvramDxe.HpetWasEnabled = (config & kHpetEnable) != 0;
    if (config & kHpetEnable) {
      MmioWrite64(gNvramDxe.HpetBase + kHpetConfig, config & ~kHpetEnable);
    }
  }
  cs->MasterMask = master;
  cs->SlaveMask = slave;
  cs->SmiWasEnabled = smi_enabled;
  return EFI_SUCCESS;
}

EFI_STATUS EndStoreCriticalSection() {
  NVRAM_CRITICAL_SECTION *cs = &gNvramDxe.CriticalSection;
  if (cs->Signature != NVRAM_CS_SIGNATURE) {
    return EFI_INVALID_PARAMETER;
  }
  if (!cs->Busy) {
    return EFI_NOT_STARTED;
  }
  if (!gNvramDxe.SmmStage && cs->SmiWasEnabled) {
    if (gNvramDxe.SavedFch2B2 & kFchSmiEnable2Bit) {
      UINT8 enable2 = MmioRead8(gNvramDxe.FchBase + kFchSmiEnable2);
      MmioWrite8(gNvramDxe.FchBase + kFchSmiEnable2, (UINT8)(enable2 | kFchSmiEnable2Bit));
    }
    UINT8 control = MmioRead8(gNvramDxe.FchBase + kFchSmiControl);
    MmioWrite8(gNvramDxe.FchBase + kFchSmiControl, (UINT8)(control & ~kFchSmiDisable));
  }
  if (HpetHaltApplies()) {
    UINT64 config = MmioRead64(gNvramDxe.HpetBase + kHpetConfig);
    if (((config & kHpetEnable) != 0) != (gNvramDxe.HpetWasEnabled != 0)) {
      MmioWrite64(gNvramDxe.HpetBase + kHpetConfig,
                  gNvramDxe.HpetWasEnabled ? (config | kHpetEnable) : (config & ~kHpetEnable));
    }
  }
  IoWrite8(kPicMasterMask, cs->MasterMask);
  IoWrite8(kPicSlaveMask, cs->SlaveMask);
  cs->Busy = 0;
  return EFI_SUCCESS;
}

}  // namespace var_store_dxe
