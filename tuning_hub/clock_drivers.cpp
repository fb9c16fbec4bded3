// The two clock drivers: the external generator at 0xD2 and the FCH's own generator.
#include "fch_registers.h"
#include "board_buses.h"
#include "clock_engine.h"
#include "clock_generator_access.h"
#include "failsafe.h"
#include "library/io.h"
#include "library/timer.h"
#include "processor_id.h"

namespace tuning_hub {
namespace {

// --- processor -------------------------------------------------------------------------

using PROCESSOR_ID = TUNING_PROCESSOR_ID;
PROCESSOR_ID ProcessorId() { return ReadProcessorId(); }

BOOLEAN FamilySupported(const PROCESSOR_ID &Id) {
  return Id.Family == 0x17 || Id.Family == 0x19 || Id.Family == 0x1A;
}

BOOLEAN Family17Model7x(const PROCESSOR_ID &Id) {
  return Id.Family == 0x17 && (Id.Model & 0xF0) == 0x70;
}

// --- external generator ------------------------------------------------------------------

constexpr UINTN EXTERNAL_ID_READS = 1500;
constexpr UINT16 EXTERNAL_ID_VALUE = 51;
constexpr UINT8 SETUP_GENERATOR_MODE = 108;
constexpr UINT16 REG_SPREAD_OUTPUT = 480, REG_PLAIN_OUTPUT = 496, REG_FRACTION = 4;
constexpr UINT16 REG_STAGE_INTEGER = 710, REG_STAGE_FRACTION = 712, REG_MODE = 704,
                 REG_CONTROL = 705, REG_APPLY = 716;
constexpr UINT32 SPREAD_ITEM = 11;
constexpr UINTN PROGRAM_SETTLE_US = 500000;

BOOLEAN ExternalServes(UINT32 Source) { return (Source & TUNING_CLOCK_SOURCE_DRIVER) == 0; }

EFI_STATUS ExternalInit(TUNING_HUB *Hub) {
  for (UINTN Read = 0; Read < EXTERNAL_ID_READS; ++Read) {
    UINT8 Low, High;
    if (EFI_ERROR(ClockGeneratorRead(Hub, 0, &Low)) || EFI_ERROR(ClockGeneratorRead(Hub, 1, &High)))
      continue;
    if ((((UINT16)High << 8 | Low) & 0x7FF) == EXTERNAL_ID_VALUE) return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS ExternalPrepare(TUNING_HUB *Hub) {
  // Without "Setup" the generator runs in its plain mode.
  UINT8 Mode = 0;
  if (!EFI_ERROR(ReadSetupVariable(Hub)) && Hub->SetupData != nullptr)
    Mode = Hub->SetupData[SETUP_GENERATOR_MODE];
  Hub->Clock.GeneratorMode = Mode == 0xFF ? 0 : Mode;
  return EFI_SUCCESS;
}

EFI_STATUS ReadBytes(TUNING_HUB *Hub, UINT16 Register, UINT8 *Bytes, UINTN Count) {
  for (UINTN I = 0; I < Count; ++I) {
    EFI_STATUS Status = ClockGeneratorRead(Hub, (UINT16)(Register + I), &Bytes[I]);
    if (EFI_ERROR(Status)) return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ExternalReadSelected(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *S,
                                TUNING_CLOCK_REQUEST *Request) {
  return ExternalClockRead(Hub, S->Item, S->Driver->Source, Request);
}

EFI_STATUS ExternalProgramSelected(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *S,
                                   const TUNING_CLOCK_REQUEST *Request) {
  return ExternalClockProgram(Hub, S->Item, S->Driver->Source, Request);
}

EFI_STATUS ExternalRequest(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *S) { return EFI_SUCCESS; }

// --- FCH generator -----------------------------------------------------------------------

constexpr UINT32 DIVIDER_SHIFT = 4, DIVIDER_MASK = 0x1FFu << DIVIDER_SHIFT;
constexpr UINT8 CMOS_RESET_MARK = 0x93, RESET_MARK = 0x55;  // upper CMOS: a reset is pending
constexpr UINT32 FCH_LOWEST_MHZ = 100;
// Divider codes for 100, 101, ... 120 MHz; the last entry only bounds the index.
constexpr UINT16 mFchCodes[] = {0x0, 0x1, 0x2, 0x3, 0xC, 0xD, 0xE, 0xF, 0x8, 0x9, 0xA,
                                0xB, 0x14, 0x15, 0x16, 0x17, 0x10, 0x11, 0x12, 0x13, 0x1C, 0x0};
constexpr UINTN FCH_TABLE_VALUES = sizeof(mFchCodes) / sizeof(mFchCodes[0]) - 1;
// Failsafe devices that must not fire across the FCH generator's own reset.
constexpr UINT32 mStopBeforeReset[] = {
    TUNING_FAILSAFE_DEVICE_SMBUS_WATCHDOG, TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG,
    TUNING_FAILSAFE_DEVICE_SIO_WATCHDOG, TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG};

UINT8 ReadResetMark() { return UpperCmosRead(CMOS_RESET_MARK); }

VOID WriteResetMark(UINT8 Value) { UpperCmosWrite(CMOS_RESET_MARK, Value); }

BOOLEAN FchServes(UINT32 Source) { return (Source & TUNING_CLOCK_SOURCE_FCH) != 0; }

EFI_STATUS FchInit(TUNING_HUB *Hub) { return EFI_SUCCESS; }

EFI_STATUS FchPrepare(TUNING_HUB *Hub) {
  return FamilySupported(ProcessorId()) && FchClockControlActive() ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS FchReadSelected(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *S,
                           TUNING_CLOCK_REQUEST *Request) {
  return FchClockRead(Hub, S->Item, S->Driver->Source, Request);
}

EFI_STATUS FchProgramSelected(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *S,
                              const TUNING_CLOCK_REQUEST *Request) {
  return FchClockProgram(Hub, S->Item, S->Driver->Source, Request);
}

EFI_STATUS FchRequest(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *S) {
  return FchClockControlActive() && FchServes(S->Driver->Source) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// The MHz the divider field names; a code outside the table is cleared (100 MHz).
UINT32 FchCurrentMhz() {
  UINT32 Code = (MmioRead32(FCH_CLK_10) & DIVIDER_MASK) >> DIVIDER_SHIFT;
  for (UINTN I = 0; I < FCH_TABLE_VALUES; ++I) {
    if (mFchCodes[I] == Code) return FCH_LOWEST_MHZ + (UINT32)I;
  }
  MmioAnd32(FCH_CLK_10, ~DIVIDER_MASK);
  return FCH_LOWEST_MHZ;
}

VOID FchResetAfterReprogram(TUNING_HUB *Hub, const PROCESSOR_ID &Id) {
  if (Family17Model7x(Id)) {
    WriteResetMark(0);
    IoWrite8(RESET_PORT, RESET_FULL);
    return;
  }
  if (Id.Family == 0x19 || Id.Family == 0x1A || (Id.Family == 0x17 && (Id.Model & 0xF0) == 0x60)) {
    TUNING_SLOT Stop = Hub->Protocol.Failsafe.Slot[TUNING_FAILSAFE_STOP_DEVICE];
    for (UINT32 Device : mStopBeforeReset) {
      TUNING_FAILSAFE_REQUEST Request = {Device, 0};
      Stop(&Hub->Protocol, &Request);
    }
    IoWrite8(RESET_PORT, RESET_HARD);
  }
}

VOID FchReprogram(TUNING_HUB *Hub, const PROCESSOR_ID &Id, UINT32 Mhz) {
  // Below the table's first value the lowest code serves (the index must not go negative).
  UINT32 Index = Mhz < FCH_LOWEST_MHZ ? 0 : Mhz - FCH_LOWEST_MHZ;
  if (Index > FCH_TABLE_VALUES) Index = FCH_TABLE_VALUES;
  UINT32 Code = mFchCodes[Index];
  if (((MmioRead32(FCH_CLK_10) & DIVIDER_MASK) >> DIVIDER_SHIFT) == Code) return;
  MmioOr32(FCH_CLK_10, 1u << 29);
  MmioAnd32(FCH_CLK_08, ~1u);
  MmioOr32(FCH_CLK_40, 1u << 30);
  MmioAnd32(FCH_CLK_10, ~3u);
  MmioAndThenOr32(FCH_CLK_10, ~DIVIDER_MASK, Code << DIVIDER_SHIFT);
  if (!Family17Model7x(Id)) {
    MmioAnd32(FCH_CLK_34, ~(0x1FFu << 23));
    MmioAnd32(FCH_CLK_14, ~(0xFFFFu << 8));
    MmioAnd32(FCH_CLK_18, 0x0000FFFF);
    UINT32 V = MmioRead32(FCH_CLK_1C);
    V = (V & ~(1u << 13 | 1u << 14 | 1u << 16)) | 1u << 15;
    V = (V & ~(3u << 19)) | 3u << 17;
    V |= 3u << 26;
    V = (V & ~(7u << 10)) | 1u << 9;
    MmioWrite32(FCH_CLK_1C, V);
  } else {
    WriteResetMark(RESET_MARK);
    MmioWrite32(FCH_WATCHDOG_COUNT, 2);
    MmioWrite8(FCH_WATCHDOG_CONTROL, FCH_WATCHDOG_RUN);
    MmioWrite8(FCH_WATCHDOG_CONTROL, FCH_WATCHDOG_RUN);
  }
  MmioOr32(FCH_CLK_40, 1u << 25 | 1u << 30);
  FchResetAfterReprogram(Hub, Id);
}

}  // namespace

const TUNING_CLOCK_DRIVER gTuningClockDrivers[TUNING_CLOCK_DRIVERS] = {
    {FchServes, FchInit, FchPrepare, FchReadSelected, FchProgramSelected, FchRequest, FchRequest},
    {ExternalServes, ExternalInit, ExternalPrepare, ExternalReadSelected, ExternalProgramSelected,
     ExternalRequest, ExternalRequest},
};

EFI_STATUS ExternalClockRead(TUNING_HUB *Hub, UINT32 Item, UINT32 Source, TUNING_CLOCK_REQUEST *Request) {
  if (!ExternalServes(Source) || (Item > 3 && Item != SPREAD_ITEM)) return EFI_UNSUPPORTED;
  UINT16 Output = (Hub->Clock.GeneratorMode != 0 && Item <= 3) ? REG_SPREAD_OUTPUT : REG_PLAIN_OUTPUT;
  UINT8 Integer[2], Fraction[4];
  if (EFI_ERROR(ReadBytes(Hub, Output, Integer, 2)) ||
      EFI_ERROR(ReadBytes(Hub, (UINT16)(Output + REG_FRACTION), Fraction, 4))) {
    return EFI_DEVICE_ERROR;
  }
  UINT64 N = Integer[0] | (UINT64)(Integer[1] & 1) << 8;
  UINT64 F = Fraction[0] | (UINT64)Fraction[1] << 8 | (UINT64)Fraction[2] << 16 | (UINT64)Fraction[3] << 24;
  UINT64 Denominator = N * 1000 + ((F * 1000) >> 28);
  if (Denominator == 0) return EFI_DEVICE_ERROR;  // a chip that reads all zeros
  Request->Value = (UINT32)(10000000000ull / Denominator / 10);
  return EFI_SUCCESS;
}

EFI_STATUS ExternalClockProgram(TUNING_HUB *Hub, UINT32 Item, UINT32 Source,
                                const TUNING_CLOCK_REQUEST *Request) {
  if (!ExternalServes(Source) || Request->Value == 0) return EFI_UNSUPPORTED;
  UINT8 Spread;
  if (Item <= 2 || Item == 5) {
    Spread = Hub->Clock.GeneratorMode == 0 ? 1 : 0;
  } else if (Item == SPREAD_ITEM) {
    Spread = 1;
  } else {
    return EFI_UNSUPPORTED;
  }
  UINT64 D = (UINT64)Request->Divisor * 10000000ull / Request->Value;
  UINT64 I = D / 1000;
  UINT32 Fraction = (UINT32)(((D % 1000) << 28) / 1000);
  UINT8 High;
  if (EFI_ERROR(ClockGeneratorRead(Hub, REG_STAGE_INTEGER + 1, &High))) return EFI_DEVICE_ERROR;
  BOOLEAN Failed = EFI_ERROR(ClockGeneratorWrite(Hub, REG_STAGE_INTEGER, (UINT8)I));
  Failed |= EFI_ERROR(ClockGeneratorWrite(Hub, REG_STAGE_INTEGER + 1, (UINT8)((High & 0xFE) | ((I >> 8) & 1))));
  for (UINT16 B = 0; B < 4; ++B) {
    Failed |= EFI_ERROR(ClockGeneratorWrite(Hub, (UINT16)(REG_STAGE_FRACTION + B), (UINT8)(Fraction >> (8 * B))));
  }
  if (Failed) return EFI_DEVICE_ERROR;
  Failed |= EFI_ERROR(ClockGeneratorWrite(Hub, REG_CONTROL, 1));
  Failed |= EFI_ERROR(ClockGeneratorWrite(Hub, REG_MODE, (UINT8)(Spread << 7 | 0x53)));
  Failed |= EFI_ERROR(ClockGeneratorWrite(Hub, REG_CONTROL, 3));
  Failed |= EFI_ERROR(ClockGeneratorWrite(Hub, REG_APPLY, 1));
  gTuningRequestedWaitUs += PROGRAM_SETTLE_US;
  MicroSecondDelay(PROGRAM_SETTLE_US);
  Failed |= EFI_ERROR(ClockGeneratorWrite(Hub, REG_CONTROL, 1));
  return Failed ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

BOOLEAN FchClockControlActive() {
  IoWrite8(FCH_PM_INDEX_PORT, FCH_PM_CLOCK_CONTROL);
  IoWrite8(FCH_PM_DATA_PORT, IoRead8(FCH_PM_DATA_PORT) | FCH_PM_CLOCK_CONTROL_ENABLE);
  return (MmioRead32(FCH_CLOCK_STATUS) & FCH_CLOCK_CONTROL_ACTIVE) != 0;
}

EFI_STATUS FchClockRead(TUNING_HUB *Hub, UINT32 Item, UINT32 Source, TUNING_CLOCK_REQUEST *Request) {
  if (!FchServes(Source) || Item > 2 || Request->Divisor == 0) return EFI_UNSUPPORTED;
  UINT32 Mhz;
  if ((Source & TUNING_CLOCK_SOURCE_FCH_DIVIDER) && FamilySupported(ProcessorId()))
    Mhz = FchCurrentMhz();
  else
    Mhz = Request->Default / Request->Divisor;
  Request->Value = Request->Divisor * Mhz;
  return EFI_SUCCESS;
}

EFI_STATUS FchClockProgram(TUNING_HUB *Hub, UINT32 Item, UINT32 Source,
                           const TUNING_CLOCK_REQUEST *Request) {
  PROCESSOR_ID Id = ProcessorId();
  if (!FchServes(Source) || Item > 2 || Request->Divisor == 0 || !FamilySupported(Id) ||
      !FchClockControlActive()) {
    return EFI_UNSUPPORTED;
  }
  TUNING_CLOCK_REQUEST Current = *Request;
  FchClockRead(Hub, Item, Source, &Current);
  if (Request->Value == Current.Value && ReadResetMark() == RESET_MARK) {
    WriteResetMark(0);
    IoWrite8(RESET_PORT, RESET_FULL);
    return EFI_SUCCESS;
  }
  UINT32 Difference = Request->Value > Current.Value ? Request->Value - Current.Value
                                                     : Current.Value - Request->Value;
  if (Difference > Request->Divisor / 10 && (Source & TUNING_CLOCK_SOURCE_FCH_DIVIDER))
    FchReprogram(Hub, Id, Request->Value / Request->Divisor);
  return EFI_SUCCESS;
}

}  // namespace tuning_hub
