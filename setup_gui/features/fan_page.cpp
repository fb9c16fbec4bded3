// Fan list, mode switch and "TUNE ALL".
#include "features/fan_page.h"

#include "front_end/question_access.h"
#include "front_end/settings.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/uefi_lib.h"

namespace setup_gui {

namespace {

constexpr UINTN TUNE_ALL_STALL_US = 50;
// Compared with option values, not option indices, as the mode functions translate between the
// two.
constexpr UINT64 FAN_MODE_DEFAULT = 0;

// The fan's mode question with its options (freed with FreeItemValue).
EFI_STATUS ReadModeQuestion(const FAN_PAGE_ENTRY *Fan, SETUP_ITEM_VALUE *Value) {
  // Cleared before the first return, because callers run FreeItemValue even when this fails.
  ZeroMem(Value, sizeof(*Value));
  if (!Fan->HasPage) return EFI_NOT_FOUND;
  // The key packs the page index above bit 16 and the row below it: page 3 with row 4 gives
  // 0x30004.
  return GetItemValue((SETUP_QUESTION_KEY)(Fan->PageIndex << 16 | FAN_PAGE_MODE_ROW), Value, TRUE);
}

// One-of questions answer an option index; the page works with option values.
EFI_STATUS EngineModeGet(const FAN_PAGE_ENTRY *Fan, UINT64 *Mode) {
  SETUP_ITEM_VALUE Value;
  EFI_STATUS Status = ReadModeQuestion(Fan, &Value);
  if (!EFI_ERROR(Status)) {
    // With option values {0, 2, 5}, a Current of 1 yields mode 2. Numeric questions, questions
    // without a value array and an index past Count yield Current itself.
    const UINT64 *Values = (const UINT64 *)(UINTN)Value.Array1;
    *Mode = Value.Kind == SETUP_ITEM_KIND_NUMERIC || Values == NULL ? Value.Current
            : Value.Current < Value.Count                            ? Values[Value.Current]
                                                                     : Value.Current;
  }
  FreeItemValue(&Value);
  return Status;
}

EFI_STATUS EngineModeSet(const FAN_PAGE_ENTRY *Fan, UINT64 Mode) {
  SETUP_ITEM_VALUE Value;
  EFI_STATUS Status = ReadModeQuestion(Fan, &Value);
  if (!EFI_ERROR(Status)) {
    const UINT64 *Values = (const UINT64 *)(UINTN)Value.Array1;
    if (Value.Kind == SETUP_ITEM_KIND_NUMERIC || Values == NULL) {
      Value.Current = Mode;
    } else {
      // Stays EFI_NOT_FOUND if no option carries Mode, so SetItemValue is not called with a wrong
      // index.
      Status = EFI_NOT_FOUND;
      for (UINT64 i = 0; i < Value.Count; i++) {
        if (Values[i] == Mode) {
          Value.Current = i;
          Status = EFI_SUCCESS;
          break;
        }
      }
    }
    if (!EFI_ERROR(Status)) Status = SetItemValue(NULL, &Value);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanPage: setting mode %ld of fan %x failed: %r\n", Mode, Fan->FormId, Status));
  }
  FreeItemValue(&Value);
  return Status;
}

FAN_PAGE_ENTRY *SelectedFan(FAN_PAGE_STATE *Page) {
  // Bounded by Fans rather than Entries, so the non-fan pages at the end of the list, or an empty
  // list, give NULL.
  return Page->Selected < Page->Fans ? &Page->Entry[Page->Selected] : NULL;
}

}  // namespace

FAN_MODE_ACCESS gFanModeAccess = {EngineModeGet, EngineModeSet};

EFI_STATUS FanPageLoadList(FAN_PAGE_STATE *Page) {
  // Also resets the selection to the first fan and empties every cached curve. Failed loads leave
  // Fans at 0, so SelectedFan then finds nothing.
  ZeroMem(Page, sizeof(*Page));
  EFI_STATUS Status = LocateFanControl();
  if (EFI_ERROR(Status)) {
    return EFI_UNSUPPORTED;
  }
  UINT16 List[FAN_CONTROL_LIST_LENGTH];
  ZeroMem(List, sizeof(List));
  Status = gFanControl->GetFanList(List);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanPage: fan list failed: %r\n", Status));
    return Status;
  }
  // Header: high byte the fans, low byte the ids that follow; both held to the buffer.
  UINT32 Entries = List[0] & 0xFF;
  // For example, 0x0507 means 5 fans among 7 entries. Entries is clamped first, so that Fans,
  // clamped to it, also fits the Entry array and List[2 + i] stays inside the buffer.
  UINT32 Fans = List[0] >> 8;
  if (Entries > FAN_PAGE_LIST_MAX) Entries = FAN_PAGE_LIST_MAX;
  if (Fans > Entries) Fans = Entries;
  if (Fans == 0) {
    DEBUG((DEBUG_ERROR, "FanPage: the fan list names no fan\n"));
    return EFI_COMPROMISED_DATA;
  }
  Page->Entries = Entries;
  Page->Fans = Fans;
  Page->NoTuneAllMask = List[1];
  for (UINT32 i = 0; i < Entries; i++) {
    Page->Entry[i].FormId = List[2 + i];
    // A range of 0x00030012 means page 3 with 18 questions; zero as a whole means the engine has
    // no page for this id.
    UINT32 Range = GetPageItemRange(List[2 + i]);
    Page->Entry[i].HasPage = Range != 0;
    Page->Entry[i].PageIndex = Range >> 16;
    Page->Entry[i].Questions = Range & 0xFFFF;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FanPageModeChanged(FAN_PAGE_STATE *Page, UINT64 NewMode, UINT32 Byte6) {
  FAN_PAGE_ENTRY *Fan = SelectedFan(Page);
  if (Fan == NULL) {
    return EFI_NOT_FOUND;
  }
  UINT64 Current = 0;
  EFI_STATUS Status = gFanModeAccess.Get(Fan, &Current);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanPage: reading the mode of fan %x failed: %r\n", Fan->FormId, Status));
    return Status;
  }
  // Leaving manual mode saves the live curve before the switch, so a later return to manual can
  // restore it.
  if (Current == FAN_MODE_MANUAL) {
    Status = ReadFanCurve(Fan->FormId, &Fan->Cache);
  } else if (Current != FAN_MODE_DEFAULT && NewMode == FAN_MODE_MANUAL && Fan->Cache.Count == 0) {
    // Manual starts from the default mode's settings.
    Status = gFanModeAccess.Set(Fan, FAN_MODE_DEFAULT);
    if (!EFI_ERROR(Status)) Status = ReadFanCurve(Fan->FormId, &Fan->Cache);
    if (!EFI_ERROR(Status)) Status = WriteFanCurve(Fan->FormId, &Fan->Cache);
  }
  // NewMode is not set unless the curve to keep was read and, where needed, written.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gFanModeAccess.Set(Fan, NewMode);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanPage: setting the mode of fan %x failed: %r\n", Fan->FormId, Status));
    return Status;
  }
  FAN_CURVE_RECORD Fresh;
  // Read only after the switch, so the record is the one reported under NewMode.
  Status = ReadFanCurve(Fan->FormId, &Fresh);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Fresh.Byte6 = Byte6;
  // The cached curve wins on a change to manual. Coming from the default mode with an empty cache,
  // Count is still 0 and the fresh record is written instead.
  if (NewMode == FAN_MODE_MANUAL && Fan->Cache.Count != 0) {
    Fan->Cache.Byte6 = Byte6;
    return WriteFanCurve(Fan->FormId, &Fan->Cache);
  }
  return WriteFanCurve(Fan->FormId, &Fresh);
}

EFI_STATUS ApplySettingsToFans(FAN_PAGE_STATE *Page, UINT32 Mask) {
  FAN_PAGE_ENTRY *Source = SelectedFan(Page);
  if (Source == NULL) {
    return EFI_NOT_FOUND;
  }
  FAN_CURVE_RECORD Curve;
  UINT64 Mode = 0;
  EFI_STATUS Status = ReadFanCurve(Source->FormId, &Curve);
  if (!EFI_ERROR(Status)) Status = gFanModeAccess.Get(Source, &Mode);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanPage: reading fan %x to copy failed: %r\n", Source->FormId, Status));
    return Status;
  }
  EFI_STATUS Result = EFI_SUCCESS;
  // Mask has 32 bits, so the index stops there to keep the shift defined. With 4 fans, Mask 0x0B
  // and fan 1 selected, fans 0 and 3 are written.
  for (UINT32 i = 0; i < Page->Fans && i < 32; i++) {
    if ((Mask & (1u << i)) == 0 || i == Page->Selected) {
      continue;
    }
    FAN_PAGE_ENTRY *Target = &Page->Entry[i];
    FAN_CURVE_RECORD Own;
    UINT64 TargetMode = 0;
    // Read before the mode changes, to save the target's own byte 7 for the copy.
    Status = ReadFanCurve(Target->FormId, &Own);
    if (!EFI_ERROR(Status)) Status = gFanModeAccess.Get(Target, &TargetMode);
    // The mode goes first and the curve after it; a fan already in that mode is not set again.
    if (!EFI_ERROR(Status) && TargetMode != Mode) Status = gFanModeAccess.Set(Target, Mode);
    if (!EFI_ERROR(Status)) {
      FAN_CURVE_RECORD Copy = Curve;
      Copy.Byte7 = Own.Byte7;
      Status = WriteFanCurve(Target->FormId, &Copy);
    }
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "FanPage: copying to fan %x failed: %r\n", Target->FormId, Status));
      // Keeps the first error while the loop goes on to the remaining fans.
      if (!EFI_ERROR(Result)) Result = Status;
    }
    // Runs after each fan that was attempted, failed ones included, but not after skipped ones.
    gBS->Stall(TUNE_ALL_STALL_US);
  }
  return Result;
}

EFI_STATUS ReapplyFanConfig(UINT16 FanId) {
  // Located here too, so this works without a prior FanPageLoadList.
  EFI_STATUS Status = LocateFanControl();
  FAN_CURVE_RECORD Curve;
  if (!EFI_ERROR(Status)) Status = ReadFanCurve(FanId, &Curve);
  return EFI_ERROR(Status) ? Status : WriteFanCurve(FanId, &Curve);
}

EFI_STATUS FanPageRowChanged(FAN_PAGE_STATE *Page, UINT32 Row, UINT32 OptionIndex, UINT64 OptionValue) {
  constexpr UINT32 ROW_BYTE7 = 5, ROW_BYTE6 = 6;
  if (Row != ROW_BYTE7 && Row != ROW_BYTE6) return EFI_UNSUPPORTED;
  FAN_PAGE_ENTRY *Fan = SelectedFan(Page);
  if (Fan == NULL) return EFI_NOT_FOUND;
  FAN_CURVE_RECORD Curve;
  // The whole record is read, one field changed and all of it written back, which preserves the
  // other settings. The page's cache is not touched; FanPageModeChanged reads it anew when the fan
  // leaves manual mode.
  EFI_STATUS Status = ReadFanCurve(Fan->FormId, &Curve);
  if (EFI_ERROR(Status)) return Status;
  if (Row == ROW_BYTE7) {
    Curve.Byte7 = (UINT32)OptionValue;
  } else {
    Curve.Byte6 = OptionIndex;
  }
  return WriteFanCurve(Fan->FormId, &Curve);
}

VOID StoreFanReadoutSelection(UINT32 FanIndex, BOOLEAN Selected) {
  // Indices of 32 and above have no bit and are ignored, as is a call before the settings exist.
  if (gSettings == NULL || FanIndex >= FAN_PAGE_READOUT_BITS) {
    return;
  }
  if (Selected) {
    gSettings->FanBits |= 1u << FanIndex;
  } else {
    // Clears just this fan's bit: with FanBits 0x6, index 1 leaves 0x4.
    gSettings->FanBits &= ~(1u << FanIndex);
  }
}

BOOLEAN FanReadoutSelected(UINT32 FanIndex) {
  // The checks run left to right, so the pointer and the shift count are validated before use; a
  // failed check reads as not selected.
  return gSettings != NULL && FanIndex < FAN_PAGE_READOUT_BITS && (gSettings->FanBits & (1u << FanIndex)) != 0;
}

}  // namespace setup_gui
