// The store critical section: a busy flag, both legacy interrupt controllers masked, and
// before the SMM stage no system-management interrupts (no SMM code may touch the flash
// part while this driver programs it) and, when configured, a halted HPET.
#include "library/io.h"
#include "var_store_dxe.h"

namespace var_store_dxe {
namespace {

constexpr UINTN NVRAM_PIC_MASTER_MASK_PORT = 0x21;
constexpr UINTN NVRAM_PIC_SLAVE_MASK_PORT = 0xA1;
constexpr UINTN NVRAM_FCH_SMI_CONTROL = 0x29B;  // bit 7: SMIs disabled
constexpr UINT8 NVRAM_FCH_SMI_DISABLE = 0x80;
constexpr UINTN NVRAM_FCH_SMI_ENABLE2 = 0x2B2;  // bit 6 is cleared while the section is held
constexpr UINT8 NVRAM_FCH_SMI_ENABLE2_BIT = 0x40;
constexpr UINTN NVRAM_HPET_CONFIG = 0x10;
constexpr UINT64 NVRAM_HPET_ENABLE = 0x1;

// Begin and End each ask this afresh, so SmmStage and ExitBootServices must keep their values
// while the section is held for End to undo the halt.
BOOLEAN HpetHaltApplies() {
  return gNvramDxe.HaltHpet && !gNvramDxe.SmmStage && !gNvramDxe.ExitBootServices;
}

}  // namespace

// Takes the section without waiting: a second Begin before End, nested calls included, gets
// EFI_ACCESS_DENIED and changes nothing. Until NvramRuntimeEntry has set the signature the answer
// is EFI_INVALID_PARAMETER. Each success needs one EndStoreCriticalSection.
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
  // Both masks are read before 0xFF goes over them below, since End can only put back what was
  // saved here.
  UINT8 master = IoRead8(NVRAM_PIC_MASTER_MASK_PORT);
  UINT8 slave = IoRead8(NVRAM_PIC_SLAVE_MASK_PORT);
  UINT8 smi_enabled = 0;
  BOOLEAN local = !gNvramDxe.SmmStage;
  if (local) {
    // Nonzero when bit 7 is clear: a control byte of 0x05 gives 1, while 0x85 gives 0 and End then
    // leaves SMIs disabled.
    smi_enabled = (MmioRead8(gNvramDxe.FchBase + NVRAM_FCH_SMI_CONTROL) & NVRAM_FCH_SMI_DISABLE) == 0;
  }
  IoWrite8(NVRAM_PIC_MASTER_MASK_PORT, 0xFF);
  IoWrite8(NVRAM_PIC_SLAVE_MASK_PORT, 0xFF);
  if (local) {
    UINT8 enable2 = MmioRead8(gNvramDxe.FchBase + NVRAM_FCH_SMI_ENABLE2);
    gNvramDxe.SavedFch2B2 = enable2;
    if (enable2 & NVRAM_FCH_SMI_ENABLE2_BIT) {
      // Only bit 6 goes, so 0x6F is written back as 0x2F.
      MmioWrite8(gNvramDxe.FchBase + NVRAM_FCH_SMI_ENABLE2, (UINT8)(enable2 & ~NVRAM_FCH_SMI_ENABLE2_BIT));
    }
    UINT8 control = MmioRead8(gNvramDxe.FchBase + NVRAM_FCH_SMI_CONTROL);
    MmioWrite8(gNvramDxe.FchBase + NVRAM_FCH_SMI_CONTROL, (UINT8)(control | NVRAM_FCH_SMI_DISABLE));
  }
  if (HpetHaltApplies()) {
    UINT64 config = MmioRead64(gNvramDxe.HpetBase + NVRAM_HPET_CONFIG);
    gNvramDxe.HpetWasEnabled = (config & NVRAM_HPET_ENABLE) != 0;
    if (config & NVRAM_HPET_ENABLE) {
      MmioWrite64(gNvramDxe.HpetBase + NVRAM_HPET_CONFIG, config & ~NVRAM_HPET_ENABLE);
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
    if (gNvramDxe.SavedFch2B2 & NVRAM_FCH_SMI_ENABLE2_BIT) {
      // The register is read again and only bit 6 added, so changes to the other bits since Begin
      // survive.
      UINT8 enable2 = MmioRead8(gNvramDxe.FchBase + NVRAM_FCH_SMI_ENABLE2);
      MmioWrite8(gNvramDxe.FchBase + NVRAM_FCH_SMI_ENABLE2, (UINT8)(enable2 | NVRAM_FCH_SMI_ENABLE2_BIT));
    }
    UINT8 control = MmioRead8(gNvramDxe.FchBase + NVRAM_FCH_SMI_CONTROL);
    MmioWrite8(gNvramDxe.FchBase + NVRAM_FCH_SMI_CONTROL, (UINT8)(control & ~NVRAM_FCH_SMI_DISABLE));
  }
  if (HpetHaltApplies()) {
    UINT64 config = MmioRead64(gNvramDxe.HpetBase + NVRAM_HPET_CONFIG);
    // Writes only when the present state differs from the saved one: a timer found stopped and
    // still stopped is left alone.
    if (((config & NVRAM_HPET_ENABLE) != 0) != (gNvramDxe.HpetWasEnabled != 0)) {
      MmioWrite64(gNvramDxe.HpetBase + NVRAM_HPET_CONFIG,
                  gNvramDxe.HpetWasEnabled ? (config | NVRAM_HPET_ENABLE) : (config & ~NVRAM_HPET_ENABLE));
    }
  }
  // The interrupt masks come back after SMIs and the HPET, and Busy drops last, so a handler that
  // runs as soon as interrupts are open is still refused the section.
  IoWrite8(NVRAM_PIC_MASTER_MASK_PORT, cs->MasterMask);
  IoWrite8(NVRAM_PIC_SLAVE_MASK_PORT, cs->SlaveMask);
  cs->Busy = 0;
  return EFI_SUCCESS;
}

}  // namespace var_store_dxe
