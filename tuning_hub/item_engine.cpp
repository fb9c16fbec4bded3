// Item engine: variant selection, code <-> value conversion over the ranges, and the read
// and bounded write loops that drive the register classes.
#include "item_engine.h"

#include "register_classes.h"

namespace tuning_hub {
namespace {

// Passes of a write loop: a ramp over the widest range in 0.05 V steps needs fewer.
constexpr UINTN mWritePassLimit = 64;

// The mask is not shifted: bits 3 to 6 give 0xF, and the callers shift by LowBit. A full 32-bit
// field is handled apart because a shift by 32 is undefined.
UINT32 FieldMask(const TUNING_REGISTER_FIELD *F) {
  UINT32 Width = (UINT32)(F->HighBit - F->LowBit) + 1;
  return Width >= 32 ? 0xFFFFFFFFu : ((1u << Width) - 1);
}

// Flag bits 14 to 17 choose the test. With Revision 3, test 1 drops the field on boards below 3
// and test 2 on boards above 3; other test values keep it on every board.
BOOLEAN FieldTakesPart(TUNING_HUB *Hub, const TUNING_REGISTER_FIELD *F) {
  UINT32 Test = (F->Flags >> 14) & 0xF;
  UINT32 Rev = Hub->Item.BoardRevision;
  if (Test == 1 && Rev < F->Revision) return FALSE;
  if (Test == 2 && Rev > F->Revision) return FALSE;
  return TRUE;
}

// Counts both ends, for rising and falling codes alike: codes 0x10 to 0x1C in steps of 4 give 12 /
// 4 + 1 = 4. A last code off the grid is never reached.
UINT32 RangeCount(const TUNING_VALUE_RANGE &R) {
  UINT32 Span = R.LastCode >= R.FirstCode ? R.LastCode - R.FirstCode : R.FirstCode - R.LastCode;
  UINT32 Step = (UINT32)(R.CodeStep < 0 ? -R.CodeStep : R.CodeStep);
  return Span / Step + 1;  // the table never holds a zero step inside a list
}

// A negative step works through unsigned wrap-around: Start 150000, Step -625 and N 2 give 148750.
UINT32 RangeValue(const TUNING_VALUE_RANGE &R, UINT32 N) { return R.Start + (UINT32)((INT32)N * R.Step); }
UINT32 RangeCode(const TUNING_VALUE_RANGE &R, UINT32 N) {
  return R.FirstCode + (UINT32)((INT32)N * R.CodeStep);
}

// Searches the ranges in table order, so the first match wins if two ranges share a code. *Value
// is left alone when FALSE is returned.
BOOLEAN CodeToValue(const TUNING_VALUE_DESC *Desc, UINT32 Code, UINT32 *Value) {
  for (const TUNING_VALUE_RANGE *R = Desc->Ranges; R && R->CodeStep != 0; ++R) {
    UINT32 Count = RangeCount(*R);
    for (UINT32 N = 0; N < Count; ++N) {
      if (RangeCode(*R, N) == Code) {
        *Value = RangeValue(*R, N);
        return TRUE;
      }
    }
  }
  return FALSE;
}

// The code of the range value nearest to Value, preferring the side the move comes from
// (Up: the largest value not above it; down: the smallest not below it).
UINT32 ValueToCode(const TUNING_VALUE_DESC *Desc, UINT32 Value, BOOLEAN Up) {
  BOOLEAN Found = FALSE;
  UINT32 BestCode = 0, BestDistance = 0xFFFFFFFF;
  BOOLEAN BestOnSide = FALSE;
  for (const TUNING_VALUE_RANGE *R = Desc->Ranges; R && R->CodeStep != 0; ++R) {
    UINT32 Count = RangeCount(*R);
    for (UINT32 N = 0; N < Count; ++N) {
      UINT32 V = RangeValue(*R, N);
      UINT32 Distance = V > Value ? V - Value : Value - V;
      BOOLEAN OnSide = Up ? V <= Value : V >= Value;
      if (Distance == 0) return RangeCode(*R, N);
      // A value on the preferred side beats one on the other side at whatever distance; distance
      // decides only between two on the same side. So a Value below all ranges still gets the
      // nearest code when moving up.
      if (!Found || (OnSide && !BestOnSide) || (OnSide == BestOnSide && Distance < BestDistance)) {
        Found = TRUE;
        BestCode = RangeCode(*R, N);
        BestDistance = Distance;
        BestOnSide = OnSide;
      }
    }
  }
  return BestCode;
}

// What Enter found for a kind, kept on the caller's stack for the length of one read or write.
struct KIND_CONTEXT {
  const TUNING_KIND_DESC *Desc;
  const TUNING_ITEM_VARIANT *Variant;
  UINT32 Behaviour;
};

// Makes Kind the current kind of the engine (the classes read it).
EFI_STATUS Enter(TUNING_HUB *Hub, UINT32 Kind, KIND_CONTEXT *Ctx) {
  EFI_STATUS Status = SelectItemVariant(Hub, Kind, &Ctx->Desc, &Ctx->Variant);
  if (EFI_ERROR(Status)) return Status;
  // A kind without a setup descriptor has no behaviour bits, so nothing in them forbids its ramp.
  Ctx->Behaviour = Ctx->Desc->Setup ? Ctx->Desc->Setup->Behaviour : 0;
  Hub->Item.Kind = Kind;
  Hub->Item.Behaviour = Ctx->Behaviour;
  Hub->Item.KindFields = gTuningKindFields;
  Hub->Item.KindFieldCount = gTuningKindFieldCount;
  return EFI_SUCCESS;
}

// Runs one class operation (0 Read .. 3 Write) on every taking-part field.
EFI_STATUS ForFields(TUNING_HUB *Hub, const KIND_CONTEXT &Ctx, UINTN Operation, UINT32 *Code) {
  for (const TUNING_REGISTER_FIELD *F = Ctx.Desc->Fields; F->Register != 0xFF; ++F) {
    if (!FieldTakesPart(Hub, F)) continue;
    const TUNING_CLASS_TABLE *Class = FindRegisterClass(F->Flags & TUNING_FIELD_CLASS_MASK);
    if (Class == nullptr) return EFI_UNSUPPORTED;
    // The class functions receive only the hub, so this is how they learn which field to work on.
    // It must be set before each call.
    Hub->Item.CurrentField = F;
    EFI_STATUS Status = EFI_SUCCESS;
    switch (Operation) {
      case 0: Status = Class->Read(Hub); break;
      case 1:
        Status = Class->Get(Hub);
        // The parts are ORed together, so *Code must be zero at the start; ReadCode sees to that.
        if (!EFI_ERROR(Status)) *Code |= (Hub->Item.FieldValue & FieldMask(F)) << F->LowBit;
        break;
      case 2:
        // The reverse of operation 1: for a field at bits 4 to 7, code 0xA5 gives the field value
        // 0xA.
        Hub->Item.FieldValue = (*Code >> F->LowBit) & FieldMask(F);
        Status = Class->Set(Hub);
        break;
      default: Status = Class->Write(Hub); break;
    }
    if (EFI_ERROR(Status)) return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReadCode(TUNING_HUB *Hub, const KIND_CONTEXT &Ctx, UINT32 *Code) {
  *Code = 0;
  // Every register is read before the first field is extracted, as two separate walks over the
  // fields.
  EFI_STATUS Status = ForFields(Hub, Ctx, 0, Code);
  if (!EFI_ERROR(Status)) Status = ForFields(Hub, Ctx, 1, Code);
  return Status;
}

// Voltage fields are ramped; switches and levels go straight to their value.
BOOLEAN Ramped(const KIND_CONTEXT &Ctx) {
  for (const TUNING_REGISTER_FIELD *F = Ctx.Desc->Fields; F->Register != 0xFF; ++F)
    if (FieldTypeOf(F) == TUNING_FIELD_RAMPED) return TRUE;
  return FALSE;
}

// The next value of a ramp from Current towards Target.
UINT32 NextValue(TUNING_HUB *Hub, const KIND_CONTEXT &Ctx, UINT32 Current, UINT32 Target) {
  if ((Ctx.Behaviour & TUNING_BEHAVIOUR_NO_RAMP) || (Hub->Protocol.Flags & TUNING_HUB_FLAG_DIRECT_WRITES) ||
      !Ramped(Ctx))
    return Target;
  if (Target > Current) return Target - Current > TUNING_ITEM_RAMP_STEP ? Current + TUNING_ITEM_RAMP_STEP : Target;
  // A lower target is less than one step away here, so it is taken directly.
  if (Current < TUNING_ITEM_RAMP_STEP) return Target;
  return Current - Target > TUNING_ITEM_RAMP_STEP ? Current - TUNING_ITEM_RAMP_STEP : Target;
}

}  // namespace

const TUNING_KIND_DESC *FindKind(UINT32 Kind) {
  for (const TUNING_KIND_ENTRY *E = gTuningKinds; E->Kind < TUNING_ITEM_KIND_END; ++E) {
    if (E->Kind == Kind) return E->Desc;
  }
  return nullptr;
}

// Answers from the cache if it can; otherwise the variants are probed in table order and the first
// one whose probe succeeds is stored. A failure is not cached, so the next call probes again.
EFI_STATUS SelectItemVariant(TUNING_HUB *Hub, UINT32 Kind, const TUNING_KIND_DESC **Desc,
                             const TUNING_ITEM_VARIANT **Variant) {
  TUNING_ITEM_STATE &I = Hub->Item;
  UINTN Free = TUNING_ITEM_CACHE_SIZE;
  for (UINTN N = 0; N < TUNING_ITEM_CACHE_SIZE; ++N) {
    // Slots fill from the front, so the first unmarked one ends the search and is the place for
    // the new entry.
    if (I.Selections[N].Mark != TUNING_CACHE_MARK) {
      Free = N;
      break;
    }
    if (I.Selections[N].Kind == Kind) {
      *Desc = I.Selections[N].Desc;
      *Variant = I.Selections[N].Variant;
      return EFI_SUCCESS;
    }
  }
  const TUNING_KIND_DESC *D = FindKind(Kind);
  if (D == nullptr) return EFI_UNSUPPORTED;
  for (const TUNING_ITEM_VARIANT *const *V = D->Variants; *V != nullptr; ++V) {
    if (EFI_ERROR((*V)->Probe(Hub, Kind))) continue;
    // With all slots in use, the first is given up.
    if (Free == TUNING_ITEM_CACHE_SIZE) Free = 0;
    I.Selections[Free] = {TUNING_CACHE_MARK, Kind, D, *V};
    *Desc = D;
    *Variant = *V;
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

// The views are built from the selected variant's ranges, so they must go together with the
// selections.
VOID ResetItemSelections(TUNING_HUB *Hub) {
  CacheInvalidate(Hub->Item.Selections);
  CacheInvalidate(Hub->Item.Views);
}

UINT32 ItemRangeCount(const TUNING_VALUE_DESC *Value) {
  UINT32 Count = 0;
  for (const TUNING_VALUE_RANGE *R = Value->Ranges; R && R->CodeStep != 0; ++R) Count += RangeCount(*R);
  return Count;
}

// Index counts from 0 across all ranges in turn, without the Auto and Normal options;
// ItemSetupSetting subtracts View.FirstValue first. With ranges of 4 and 6 values, Index 5 is
// value 1 of the second range.
BOOLEAN ItemRangeValue(const TUNING_VALUE_DESC *Value, UINT32 Index, UINT32 *Out) {
  for (const TUNING_VALUE_RANGE *R = Value->Ranges; R && R->CodeStep != 0; ++R) {
    UINT32 Count = RangeCount(*R);
    if (Index < Count) {
      *Out = RangeValue(*R, Index);
      return TRUE;
    }
    Index -= Count;
  }
  return FALSE;
}

// Ranges in value order for the option list: the regulators' segments are stored in code
// order, which is also their value order.
UINT32 ItemIndexOfValue(const TUNING_VALUE_DESC *Desc, const TUNING_ITEM_VIEW &View, UINT32 Value) {
  UINT32 Count = ItemRangeCount(Desc);
  UINT32 DefaultIndex = View.FirstValue;
  // The first value that reaches Value ends the search, so the values have to rise with the index.
  for (UINT32 N = 0; N < Count; ++N) {
    UINT32 V = 0;
    ItemRangeValue(Desc, N, &V);
    if (V == Desc->Default) DefaultIndex = View.FirstValue + N;
    if (V >= Value) return View.FirstValue + N;
  }
  return DefaultIndex;
}

namespace {

VOID BuildItemView(const TUNING_KIND_DESC *Desc, const TUNING_ITEM_VARIANT *Variant, TUNING_ITEM_VIEW *View) {
  UINT32 Display = Desc->Setup ? Desc->Setup->DisplayFlags : 0;
  View->OffersNormal = (Display & TUNING_DISPLAY_NO_NORMAL) == 0;
  // Option 0 is Auto and option 1, where offered, is Normal. Ten range values then take the
  // indexes 2 to 11, and Count is 12.
  View->FirstValue = View->OffersNormal ? 2 : 1;
  View->Count = View->FirstValue + ItemRangeCount(Variant->Value);
  View->Multiplier = (Display & TUNING_DISPLAY_SCALED) ? 100000 : 1;
  // Divisor from the smallest nonzero value step: 100000 over its largest power of ten.
  UINT32 Step = 0;
  for (const TUNING_VALUE_RANGE *R = Variant->Value->Ranges; R && R->CodeStep != 0; ++R) {
    // The size of the step matters here, not its direction; a range with a constant value is
    // passed over.
    UINT32 S = (UINT32)(R->Step < 0 ? -R->Step : R->Step);
    if (S != 0 && (Step == 0 || S < Step)) Step = S;
  }
  UINT32 F = 1;
  while (Step != 0 && F < 100000 && Step % (F * 10) == 0) F *= 10;
  // For a scaled item with a step of 5000, F ends at 1000 and the divisor is 100; a step of 625 is
  // no multiple of ten and gives 100000.
  UINT32 Divisor = (!(Display & TUNING_DISPLAY_SCALED) || F >= 100000) ? 10 : 100000 / F;
  UINT32 First = Variant->Value->Ranges ? Variant->Value->Ranges[0].Start : 0;
  if (Display & TUNING_DISPLAY_OFFSET)
    First = First > TUNING_ITEM_OFFSET_ZERO ? First - TUNING_ITEM_OFFSET_ZERO : TUNING_ITEM_OFFSET_ZERO - First;
  // At least three decimals are kept for small values, so the 100 of a 5000 step becomes 1000.
  if (Divisor < 1000 && First < 1000000) Divisor = 1000;
  View->Divisor = Divisor;
  UINT32 Digits = 0;
  // Counts the powers of ten: a divisor of 1000 gives 3 decimals.
  for (UINT32 D = Divisor; D > 1; D /= 10) ++Digits;
  View->Decimals = Digits;
}

}  // namespace

EFI_STATUS ItemView(TUNING_HUB *Hub, UINT32 Kind, TUNING_ITEM_VIEW *View) {
  TUNING_ITEM_VIEW_ENTRY *Free = nullptr;
  const TUNING_ITEM_VIEW_ENTRY *Hit =
      CacheFind(Hub->Item.Views, [Kind](const TUNING_ITEM_VIEW_ENTRY &E) { return E.Kind == Kind; }, &Free);
  if (Hit != nullptr) {
    *View = Hit->View;
    return EFI_SUCCESS;
  }
  // Not cached yet: the view is built into the caller's buffer and then copied into the slot
  // CacheFind offered.
  const TUNING_KIND_DESC *Desc = nullptr;
  const TUNING_ITEM_VARIANT *Variant = nullptr;
  EFI_STATUS Status = SelectItemVariant(Hub, Kind, &Desc, &Variant);
  if (EFI_ERROR(Status)) return Status;
  BuildItemView(Desc, Variant, View);
  *Free = {TUNING_CACHE_MARK, Kind, *View};
  return EFI_SUCCESS;
}

EFI_STATUS ItemRead(TUNING_HUB *Hub, UINT32 Kind, UINT32 *Value) {
  KIND_CONTEXT Ctx;
  // Reads can happen while another kind is being worked on, so its number is put back at the end.
  UINT32 SavedKind = Hub->Item.Kind;
  EFI_STATUS Status = Enter(Hub, Kind, &Ctx);
  if (EFI_ERROR(Status)) return Status;
  Hub->Item.FieldStatus = 0;
  UINT32 Code = 0;
  Status = ReadCode(Hub, Ctx, &Code);
  // A code outside every range reads as itself.
  if (!EFI_ERROR(Status) && !CodeToValue(Ctx.Variant->Value, Code, Value)) *Value = Code;
  Hub->Item.Kind = SavedKind;
  return Status;
}

// Moves the hardware in passes: compare the current code with the target's, write the next step,
// read back. From 110000 to 118000 with codes every 1000, the first pass writes 115000, the second
// 118000, and the third finds the target code and stops.
EFI_STATUS ItemWrite(TUNING_HUB *Hub, UINT32 Kind, UINT32 Value) {
  KIND_CONTEXT Ctx;
  UINT32 SavedKind = Hub->Item.Kind;
  EFI_STATUS Status = Enter(Hub, Kind, &Ctx);
  if (EFI_ERROR(Status)) return Status;
  const TUNING_VALUE_DESC *Desc = Ctx.Variant->Value;
  UINT32 Target = Value;
  BOOLEAN AtDefault = FALSE;
  if (Value == TUNING_ITEM_VALUE_AUTO) {
    BOOLEAN Unchanged = FALSE;
    Target = ItemAutoValue(Hub, Kind, &Unchanged);
    // A resolved Auto value that happens to equal the default is reported to the classes as the
    // default, just as Normal is.
    AtDefault = Target == Desc->Default;
  } else if (Value == TUNING_ITEM_VALUE_NORMAL) {
    Target = Desc->Default;
    AtDefault = TRUE;
  }
  Enter(Hub, Kind, &Ctx);  // the Auto resolution may have worked on other kinds
  UINT32 DefaultBits = AtDefault ? (TUNING_STATUS_DEFAULT_A | TUNING_STATUS_DEFAULT_B) : 0;
  Hub->Item.FlagWord |= TUNING_ITEM_FLAG_IN_WRITE;
  Hub->Item.FieldStatus = DefaultBits;
  UINT32 Code = 0;
  // A failed read skips the loop but still runs the clean-up below, which clears the in-write flag
  // and restores the kind.
  Status = ReadCode(Hub, Ctx, &Code);
  BOOLEAN DirectWrites = (Hub->Protocol.Flags & TUNING_HUB_FLAG_DIRECT_WRITES) != 0;
  UINT32 PreviousCode = Code;
  UINTN Pass = 0;
  for (; !EFI_ERROR(Status) && Pass < mWritePassLimit; ++Pass) {
    UINT32 Current = 0;
    if (!CodeToValue(Desc, Code, &Current)) Current = Target;  // unknown code: go straight
    // The direction is worked out anew in each pass, as it decides which neighbour of an off-grid
    // target is chosen.
    UINT32 TargetCode = ValueToCode(Desc, Target, Target >= Current);
    if (Code == TargetCode) break;
    UINT32 Next = NextValue(Hub, Ctx, Current, Target);
    UINT32 NextCode = ValueToCode(Desc, Next, Next >= Current);
    // With values 10000 apart, a step from 100000 to 105000 rounds back to the code of 100000.
    // Without this the loop would write the same code until it failed.
    if (NextCode == Code) NextCode = TargetCode;  // a step smaller than the grid
    // The classes see the end-of-ramp bit only on the write that carries the target code.
    Hub->Item.FieldStatus = DefaultBits | (NextCode == TargetCode ? (UINT32)TUNING_STATUS_RAMP_END : 0u);
    // All fields are set before the first is written, so a code spread over several fields is
    // complete when the writes begin.
    Status = ForFields(Hub, Ctx, 2, &NextCode);
    if (!EFI_ERROR(Status)) Status = ForFields(Hub, Ctx, 3, &NextCode);
    if (EFI_ERROR(Status)) break;
    if (DirectWrites) break;  // the embedded controller takes the value later
    Hub->Item.FieldStatus = DefaultBits;
    Status = ReadCode(Hub, Ctx, &Code);
    // Hardware that did not move towards the code it was given will never get there.
    if (!EFI_ERROR(Status) && Code == PreviousCode && Code != NextCode) Status = EFI_DEVICE_ERROR;
    PreviousCode = Code;
  }
  // Each way out through break leaves Pass below the limit, so equality means that no pass
  // confirmed the target.
  if (!EFI_ERROR(Status) && Pass == mWritePassLimit) Status = EFI_DEVICE_ERROR;
  Hub->Item.FlagWord &= ~TUNING_ITEM_FLAG_IN_WRITE;
  Hub->Item.FieldStatus = 0;
  Hub->Item.Kind = SavedKind;
  return Status;
}

}  // namespace tuning_hub
