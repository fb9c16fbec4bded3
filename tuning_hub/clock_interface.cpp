// TUNING_CLOCK_INTERFACE: the reference-clock slots and their install.
#include "board_buses.h"
#include "clock_engine.h"
#include "failsafe.h"
#include "library/base_memory.h"
#include "tpl_guard.h"

namespace tuning_hub {
namespace {

constexpr UINT32 BASE_CLOCK_ITEM = 0, SECOND_CLOCK_ITEM = 3;
constexpr UINT32 RANGE_SCALE = 10000;
constexpr UINT32 QUEUE_RESET_WATCHDOG_MS = 200;

TUNING_CLOCK_REQUEST *RequestOf(VOID *Request) { return static_cast<TUNING_CLOCK_REQUEST *>(Request); }

UINT32 ReadSetupValue(const TUNING_HUB *Hub, UINT32 Offset, UINT8 Width) {
  if (Hub->SetupData == nullptr || (Width != 1 && Width != 2 && Width != 4) ||
      Offset > TUNING_SETUP_SIZE - Width) {
    return 0;
  }
  UINT32 Value = 0;
  CopyMem(&Value, Hub->SetupData + Offset, Width);
  return Value;
}

BOOLEAN OffersSpecial(const TUNING_CLOCK_SETUP *Setup) {
  return Setup != nullptr && (Setup->Flags & (TUNING_CLOCK_OFFERS_AUTO | TUNING_CLOCK_OFFERS_NORMAL)) != 0;
}

// Request fields every slot takes from the item's variant.
EFI_STATUS Prepare(TUNING_HUB *Hub, TUNING_CLOCK_REQUEST *Request, TUNING_CLOCK_SELECTION **S) {
  EFI_STATUS Status = SelectClockItem(Hub, Request->Item, S);
  if (EFI_ERROR(Status)) return Status;
  Request->Divisor = (*S)->Variant->Divisor;
  Request->Default = (*S)->Variant->Default;
  Hub->Clock.Request = *Request;
  return EFI_SUCCESS;
}

EFI_STATUS ClockSetting(TUNING_HUB *Hub, TUNING_CLOCK_REQUEST *Request) {
  TUNING_CLOCK_STATE &C = Hub->Clock;
  if (EFI_ERROR(ReadSetupVariable(Hub))) return EFI_UNSUPPORTED;
  TUNING_CLOCK_SELECTION *S;
  if (EFI_ERROR(Prepare(Hub, Request, &S))) return EFI_UNSUPPORTED;
  const TUNING_CLOCK_SETUP *Setup = S->Variant->Setup;
  Request->Value = OffersSpecial(Setup) ? 0 : Request->Default;
  if (Hub->SetupData == nullptr || Setup == nullptr || Setup->Width == 0) return EFI_SUCCESS;

  UINT32 Stored = ReadSetupValue(Hub, Setup->Offset, Setup->Width);
  if (Stored != 0 && OffersSpecial(Setup)) Hub->Failsafe.TunedValuesInUse = 1;
  BOOLEAN Fired = FailsafeBootFired(Hub);
  UINT32 Index;
  if (Fired) {
    Index = ClockDefaultIndex(S);
  } else if (Stored < ClockOptionCount(S)) {
    Index = Stored;
  } else {
    Index = (Setup->Flags & TUNING_CLOCK_OFFERS_NORMAL) ? 0 : ClockDefaultIndex(S);
  }
  Request->Value = ClockOptionValue(S, Index);

  BOOLEAN ConditionFailed = FALSE;
  for (const TUNING_CLOCK_CONDITION *Cond = Setup->Conditions; Cond != nullptr && Cond->Width != 0; ++Cond) {
    UINT32 Value = ReadSetupValue(Hub, Cond->Offset, Cond->Width);
    BOOLEAN Pass = (!(Cond->Flags & TUNING_CLOCK_COND_NONZERO) || Value != 0) &&
                   (!(Cond->Flags & TUNING_CLOCK_COND_ONE) || Value == 1);
    if (!Pass || Fired) {
      C.Item0Setting = Value;
      Request->Value = Request->Default;
      ConditionFailed = TRUE;
    } else {
      C.Item0Setting = 1;
    }
  }
  if (Fired) {
    Hub->Protocol.Failsafe.Slot[TUNING_FAILSAFE_UPDATE_FLAGS](&Hub->Protocol, nullptr);
    Request->Value = C.BaseValue;
  } else if (!ConditionFailed) {
    if (Request->Value == 0 && C.Item0Setting < 2 && C.BaseValue != Request->Default)
      Request->Value = C.BaseValue;
  } else {
    Request->Value = C.Item0Setting >= 2 ? C.Item0Setting : C.BaseValue;
  }
  return EFI_SUCCESS;
}

enum DRIVER_OPERATION { DRIVER_READ, DRIVER_PROGRAM, DRIVER_REQUEST2, DRIVER_REQUEST3 };

// Runs one operation on the prepared drivers that serve the item: a read or a request
// stops at the first driver that answers, a program goes to every one. EFI_SUCCESS when a
// driver answered (a read copies its answer back); EFI_UNSUPPORTED otherwise.
EFI_STATUS RunDrivers(TUNING_HUB_PROTOCOL *Hub, VOID *Request, DRIVER_OPERATION Operation) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  TPL_GUARD Guard(TPL_NOTIFY);
  TUNING_HUB *Self = HubOf(Hub);
  TUNING_CLOCK_SELECTION *S;
  TUNING_CLOCK_REQUEST Work = *RequestOf(Request);
  if (EFI_ERROR(Prepare(Self, &Work, &S))) return EFI_UNSUPPORTED;
  BOOLEAN Answered = FALSE;
  for (UINTN D = 0; D < TUNING_CLOCK_DRIVERS && !(Answered && Operation != DRIVER_PROGRAM); ++D) {
    const TUNING_CLOCK_DRIVER &Driver = gTuningClockDrivers[D];
    if (!Self->Clock.DriverPrepared[D] || !Driver.Serves(S->Driver->Source)) continue;
    EFI_STATUS Status = Operation == DRIVER_READ      ? Driver.Read(Self, S, &Work)
                        : Operation == DRIVER_PROGRAM ? Driver.Program(Self, S, &Work)
                        : Operation == DRIVER_REQUEST2 ? Driver.Request2(Self, S)
                                                       : Driver.Request3(Self, S);
    Answered |= Status == EFI_SUCCESS;
  }
  if (!Answered) return EFI_UNSUPPORTED;
  if (Operation == DRIVER_READ) *RequestOf(Request) = Work;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadClock(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return RunDrivers(Hub, Request, DRIVER_READ);
}

EFI_STATUS EFIAPI GetClockSetting(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  TPL_GUARD Guard(TPL_NOTIFY);
  return ClockSetting(HubOf(Hub), RequestOf(Request));
}

EFI_STATUS EFIAPI ProgramClock(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return RunDrivers(Hub, Request, DRIVER_PROGRAM);
}

EFI_STATUS EFIAPI CheckClockControl(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return RunDrivers(Hub, Request, DRIVER_REQUEST3);
}

EFI_STATUS EFIAPI CheckClockSource(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return RunDrivers(Hub, Request, DRIVER_REQUEST2);
}

EFI_STATUS EFIAPI ClockDriverRequest4(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return EFI_UNSUPPORTED;
}

// The request is a TUNING_CLOCK_REQUEST and holds no no-reset byte: the flag is never
// read from past its end, and a queued write that needs a reset gets one.
EFI_STATUS EFIAPI FlushClockWrites(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  TPL_GUARD Guard(TPL_NOTIFY);
  TUNING_HUB *Self = HubOf(Hub);
  BOOLEAN ResetArmed = FALSE;
  for (TUNING_CLOCK_QUEUED_WRITE &Entry : Self->Clock.Queue) {
    if (!Entry.Valid || !Entry.Pending) continue;
    if (Entry.NeedsReset) {
      FailsafeDeviceOperation(Self, TUNING_FAILSAFE_DEVICE_SIO_WATCHDOG, FAILSAFE_START,
                              QUEUE_RESET_WATCHDOG_MS, nullptr);
      ResetArmed = TRUE;
    }
    UINT8 Length = Entry.Length > TUNING_CLOCK_QUEUE_DATA ? (UINT8)TUNING_CLOCK_QUEUE_DATA : Entry.Length;
    SmbusWriteBlock(Entry.Address, 0, Length, Entry.Data);
    Entry.Pending = 0;
  }
  if (ResetArmed) return FailsafeResetNow(Self);
  return EFI_SUCCESS;
}

EFI_STATUS SetRangeEdge(TUNING_HUB_PROTOCOL *Hub, VOID *Request, BOOLEAN End) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  TPL_GUARD Guard(TPL_NOTIFY);
  TUNING_HUB *Self = HubOf(Hub);
  TUNING_CLOCK_REQUEST *R = RequestOf(Request);
  TUNING_CLOCK_SELECTION *S;
  if (EFI_ERROR(SelectClockItem(Self, R->Item, &S))) return EFI_UNSUPPORTED;
  UINT64 Edge = (UINT64)R->Divisor * R->Value / RANGE_SCALE;
  INT32 Value = Edge > 0x7FFFFFFF ? 0x7FFFFFFF : (INT32)Edge;
  UINTN Last = 0;
  while (S->Ranges[Last].Start != -1) ++Last;
  if (Last != 0) {
    if (End)
      S->Ranges[Last - 1].End = Value;
    else
      S->Ranges[0].Start = Value == -1 ? 0 : Value;  // -1 would end the list
  }
  CacheInvalidate(Self->Clock.Views);
  // Callers take EFI_UNSUPPORTED as the answer even when the range moved.
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SetClockRangeEnd(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return SetRangeEdge(Hub, Request, TRUE);
}

EFI_STATUS EFIAPI SetClockRangeStart(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return SetRangeEdge(Hub, Request, FALSE);
}

VOID TakeItemDefaults(TUNING_HUB *Hub) {
  TUNING_CLOCK_STATE &C = Hub->Clock;
  TUNING_CLOCK_SELECTION *S;
  if (!EFI_ERROR(SelectClockItem(Hub, BASE_CLOCK_ITEM, &S))) {
    C.Item0Default = S->Variant->Default;
    C.Item0Divisor = S->Variant->Divisor;
    C.BaseValue = Hub->Oc.PeiReferenceClock != 0 ? Hub->Oc.PeiReferenceClock : C.Item0Default;
    C.Item0Setting = OffersSpecial(S->Variant->Setup) ? 0 : C.Item0Default;
  }
  for (UINTN W = 0; W < TUNING_CLOCK_WORD_COUNT; ++W) C.ScalingWords[W] = 100;
  C.ScalingWords[TUNING_CLOCK_MULTIPLIER] = 1;
  if (!EFI_ERROR(SelectClockItem(Hub, SECOND_CLOCK_ITEM, &S))) {
    C.ScalingWords[TUNING_CLOCK_ITEM3_DEFAULT] = S->Variant->Default;
    C.ScalingWords[TUNING_CLOCK_ITEM3_DIVISOR] = S->Variant->Divisor;
  }
  TUNING_CLOCK_REQUEST Setting = {BASE_CLOCK_ITEM, 0, 0, 0};
  if (!EFI_ERROR(ClockSetting(Hub, &Setting))) C.Item0Setting = Setting.Value;
  Setting = {SECOND_CLOCK_ITEM, 0, 0, 0};
  ClockSetting(Hub, &Setting);

  UINT32 Effective = C.Item0Setting >= 2 ? C.Item0Setting : C.Item0Setting == 1 ? 0 : C.BaseValue;
  if (Effective == 0) {
    UINT32 Divisor = C.ScalingWords[TUNING_CLOCK_RATIO_DIVISOR];
    UINT64 Product = (UINT64)C.ScalingWords[TUNING_CLOCK_RATIO2] * C.ScalingWords[TUNING_CLOCK_RATIO1];
    Effective = Divisor == 0 ? 0 : (UINT32)(Product / Divisor);
  }
  C.ScalingWords[TUNING_CLOCK_ITEM0_EFFECTIVE] = Effective;
}

}  // namespace

VOID ClockRecomputeScaling(TUNING_HUB *Hub) {
  if (!Hub->Clock.DriversReady) return;
  TakeItemDefaults(Hub);
  ExportTuningHobs(Hub, 2);
}

EFI_STATUS EFIAPI InstallClockInterface(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  TUNING_HUB *Self = HubOf(Hub);
  TUNING_CLOCK_STATE &C = Self->Clock;
  {
    TPL_GUARD Guard(TPL_NOTIFY);
    for (UINTN D = 0; D < TUNING_CLOCK_DRIVERS; ++D) {
      const TUNING_CLOCK_DRIVER &Driver = gTuningClockDrivers[D];
      C.DriverPresent[D] = Driver.Init(Self) == EFI_SUCCESS;
      C.DriverPrepared[D] = C.DriverPresent[D] && Driver.Prepare(Self) == EFI_SUCCESS;
      if (C.DriverPrepared[D]) C.DriversReady = 1;
    }
    TakeItemDefaults(Self);
    ExportTuningHobs(Self, 2);
  }
  if (!C.DriversReady) {
    ResetSlots(Self, TUNING_TYPE_CLOCK);
    return EFI_UNSUPPORTED;
  }
  TUNING_SLOT *Slots = Hub->Clock.Slot;
  Slots[TUNING_CLOCK_READ] = ReadClock;
  Slots[TUNING_CLOCK_GET_SETTING] = GetClockSetting;
  Slots[TUNING_CLOCK_PROGRAM] = ProgramClock;
  Slots[TUNING_CLOCK_CHECK_CONTROL] = CheckClockControl;
  Slots[TUNING_CLOCK_CHECK_SOURCE] = CheckClockSource;
  Slots[TUNING_CLOCK_DRIVER_REQUEST4] = ClockDriverRequest4;
  Slots[TUNING_CLOCK_FLUSH_WRITES] = FlushClockWrites;
  Slots[TUNING_CLOCK_SET_RANGE_END] = SetClockRangeEnd;
  Slots[TUNING_CLOCK_SET_RANGE_START] = SetClockRangeStart;
  Hub->UpdateHubFlags(Hub, 0xFFFFFFFF, TUNING_HUB_FLAG_CLOCK);
  return InstallMarker(&gTuningClockReadyProtocolGuid);
}

}  // namespace tuning_hub
