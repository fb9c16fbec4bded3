// The processor's family and model (CPUID 1), shared by the clock drivers and the
// overclocking parameters.
#pragma once

#include "library/io.h"
#include "uefi/uefi_base.h"

namespace tuning_hub {

struct TUNING_PROCESSOR_ID {
  UINT32 Family;  // base family plus extended family (0x17, 0x19, 0x1A)
  UINT32 Model;   // extended model << 4 | base model
};

inline TUNING_PROCESSOR_ID ReadProcessorId() {
  UINT32 Eax = 0;
  AsmCpuid(1, &Eax, nullptr, nullptr, nullptr);
  UINT32 Base = (Eax >> 8) & 0xF;
  UINT32 Family = Base == 0xF ? Base + ((Eax >> 20) & 0xFF) : Base;
  UINT32 Model = ((Eax >> 4) & 0xF) | (((Eax >> 16) & 0xF) << 4);
  return {Family, Model};
}

// Generation code: family 19h models 40-4F 0, 60-6F 1, 70-77 2, 78 and up 3; family 1Ah
// models 40-4F 4, 60-6F 5; anything else 0xFF.
inline UINT8 ProcessorGeneration(const TUNING_PROCESSOR_ID &Id) {
  if (Id.Family == 0x19) {
    if (Id.Model >= 0x40 && Id.Model <= 0x4F) return 0;
    if (Id.Model >= 0x60 && Id.Model <= 0x6F) return 1;
    if (Id.Model >= 0x70 && Id.Model <= 0x77) return 2;
    if (Id.Model >= 0x78) return 3;
  } else if (Id.Family == 0x1A) {
    if (Id.Model >= 0x40 && Id.Model <= 0x4F) return 4;
    if (Id.Model >= 0x60 && Id.Model <= 0x6F) return 5;
  }
  return 0xFF;
}

}  // namespace tuning_hub
