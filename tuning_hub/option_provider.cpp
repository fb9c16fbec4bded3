// TUNING_OPTION_INTERFACE: the option commands 0xAA00-0xAA08 on the option views of the
// item engine, the clock engine and the OC parameters, and the collect slots.
#include "clock_engine.h"
#include "item_engine.h"
#include "library/base_memory.h"
#include "oc_parameters.h"

namespace tuning_hub {
namespace {

enum : UINT32 {
  CMD_MIN = 0xAA00, CMD_MAX, CMD_STEP, CMD_DEFAULT, CMD_FORMAT, CMD_VALIDATE, CMD_VALUE, CMD_INDEX, CMD_PARSE,
};
enum : UINT32 {
  ANSWER_VALID = 1u << 0, ANSWER_TEXT = 3u << 4, ANSWER_DEPENDENT = 1u << 7,
  FILTER_TUNABLE = 1u << 10, FILTER_EXPORTED = 1u << 11,
};
enum : UINT8 { VIEW_ITEM = 15, VIEW_CLOCK = 12, VIEW_OC = 10 };
enum ENGINE : UINT32 { ENGINE_ITEM = 0, ENGINE_CLOCK = 2, ENGINE_OC = 6 };

constexpr CHAR16 mAuto[] = u"Auto", mNormal[] = u"Normal", mManual[] = u"Manual", mDisabled[] = u"Disabled";
constexpr UINTN RECORD_SIZE = 62;

struct OWNER {
  ENGINE Engine;
  UINT32 Id;  // kind, clock item or "Setup" offset
};

EFI_STATUS FindOwner(TUNING_HUB *Hub, UINT32 Key, OWNER *Owner) {
  for (const TUNING_KIND_ENTRY *K = gTuningKinds; K->Kind < TUNING_ITEM_KIND_END; ++K) {
    if (K->Desc->Setup != nullptr && K->Desc->Setup->Offset == Key) {
      *Owner = {ENGINE_ITEM, K->Kind};
      return EFI_SUCCESS;
    }
  }
  for (UINT32 Item = 0; Item < TUNING_CLOCK_ITEM_END; ++Item) {
    TUNING_CLOCK_SELECTION *S = nullptr;
    if (!EFI_ERROR(SelectClockItem(Hub, Item, &S)) && S->Variant->Setup != nullptr &&
        S->Variant->Setup->Offset == Key) {
      *Owner = {ENGINE_CLOCK, Item};
      return EFI_SUCCESS;
    }
  }
  if (FindOcParameter(Key) != nullptr) {
    *Owner = {ENGINE_OC, Key};
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

BOOLEAN TextIs(const CHAR16 *T, const CHAR16 *Word) {
  for (; *Word; ++T, ++Word) {
    CHAR16 A = *T >= u'a' && *T <= u'z' ? (CHAR16)(*T - 32) : *T;
    CHAR16 B = *Word >= u'a' && *Word <= u'z' ? (CHAR16)(*Word - 32) : *Word;
    if (A != B) return FALSE;
  }
  return *T == 0;
}

// A typed decimal number ("1.25") scaled by Scale; FALSE for anything else.
BOOLEAN ParseNumber(const CHAR16 *T, UINT32 Scale, UINT32 *Value) {
  UINT64 Whole = 0, Fraction = 0, FractionScale = 1;
  BOOLEAN Digits = FALSE, Point = FALSE;
  for (UINTN N = 0; T[N] != 0; ++N) {
    if (N > 16) return FALSE;
    if (T[N] == u'.' && !Point) {
      Point = TRUE;
      continue;
    }
    if (T[N] < u'0' || T[N] > u'9') return FALSE;
    Digits = TRUE;
    if (Point) {
      Fraction = Fraction * 10 + (T[N] - u'0');
      FractionScale *= 10;
    } else {
      Whole = Whole * 10 + (T[N] - u'0');
    }
  }
  UINT64 V = Whole * Scale + Fraction * Scale / FractionScale;
  if (!Digits || V >= TUNING_ITEM_VALUE_NORMAL) return FALSE;
  *Value = (UINT32)V;
  return TRUE;
}

VOID AnswerText(TUNING_OPTION_QUERY *Q, const CHAR16 *Text) {
  Q->AnswerText = Text;
  Q->Flags |= ANSWER_TEXT;
}

EFI_STATUS ItemCommand(TUNING_HUB *Hub, UINT32 Kind, TUNING_OPTION_QUERY *Q) {
  TUNING_ITEM_VIEW V;
  const TUNING_KIND_DESC *D = nullptr;
  const TUNING_ITEM_VARIANT *Var = nullptr;
  if (EFI_ERROR(ItemView(Hub, Kind, &V)) || EFI_ERROR(SelectItemVariant(Hub, Kind, &D, &Var))) return EFI_UNSUPPORTED;
  const TUNING_ITEM_SETUP *S = D->Setup;
  switch (Q->Command) {
    case CMD_MIN: Q->Index = 0; break;
    case CMD_MAX: Q->Index = V.Count - 1; break;
    case CMD_STEP: Q->Index = 1; break;
    case CMD_DEFAULT: Q->Index = 0; break;
    case CMD_FORMAT:
      Q->Flags |= S->DisplayFlags & 0x0E;
      Q->Multiplier = V.Multiplier;
      Q->Divisor = V.Divisor;
      Q->Decimals = (UINT8)V.Decimals;
      Q->ViewType = VIEW_ITEM;
      Q->OptionTexts = S->OptionTexts;
      break;
    case CMD_VALIDATE:
      if (Q->Index >= V.Count) Q->Index = 0;
      break;
    case CMD_VALUE:
      Q->Multiplier = 100000;
      Q->Divisor = V.Divisor;
      Q->Decimals = (UINT8)V.Decimals;
      if (Q->Index == 0) {
        Q->Value = 0;
        AnswerText(Q, mAuto);
      } else if (V.OffersNormal && Q->Index == 1) {
        Q->Value = Var->Value->Default;
        AnswerText(Q, mNormal);
      } else {
        UINT32 N = Q->Index - V.FirstValue;
        if (Q->Index >= V.Count || !ItemRangeValue(Var->Value, N, &Q->Value)) return EFI_INVALID_PARAMETER;
        if (S->OptionTexts != nullptr) {
          for (UINT32 T = 0; S->OptionTexts[T] != nullptr; ++T)
            if (T == N) AnswerText(Q, S->OptionTexts[T]);
        }
      }
      break;
    case CMD_INDEX:
      Q->Index = Q->Value == 0 ? 0 : ItemIndexOfValue(Var->Value, V, Q->Value);
      break;
    case CMD_PARSE: {
      const CHAR16 *T = Q->TypedText;
      if (T == nullptr || T[0] == 0) return EFI_INVALID_PARAMETER;
      UINT32 Value = 0;
      if (TextIs(T, mAuto) || T[0] == u'a' || T[0] == u'A') Q->Index = 0;
      else if (V.OffersNormal && (TextIs(T, mNormal) || T[0] == u'n' || T[0] == u'N')) Q->Index = 1;
      else if (ParseNumber(T, V.Multiplier, &Value)) Q->Index = ItemIndexOfValue(Var->Value, V, Value);
      else return EFI_INVALID_PARAMETER;
      break;
    }
    default: return EFI_UNSUPPORTED;
  }
  Q->Flags |= ANSWER_VALID;
  return EFI_SUCCESS;
}

EFI_STATUS ClockCommand(TUNING_HUB *Hub, UINT32 Item, TUNING_OPTION_QUERY *Q) {
  TUNING_CLOCK_SELECTION *S = nullptr;
  if (EFI_ERROR(SelectClockItem(Hub, Item, &S))) return EFI_UNSUPPORTED;
  UINT8 SetupFlags = S->Variant->Setup ? S->Variant->Setup->Flags : 0;
  BOOLEAN Auto = (SetupFlags & TUNING_CLOCK_OFFERS_AUTO) != 0;
  BOOLEAN Normal = (SetupFlags & TUNING_CLOCK_OFFERS_NORMAL) != 0;
  UINT32 Count = 0, DefaultIndex = 0;
  ClockView(Hub, Item, S, &Count, &DefaultIndex);
  UINT32 Divisor = S->Variant->Divisor ? S->Variant->Divisor : 1;
  switch (Q->Command) {
    case CMD_MIN: Q->Index = 0; break;
    case CMD_MAX: Q->Index = Count ? Count - 1 : 0; break;
    case CMD_STEP: Q->Index = 1; break;
    case CMD_DEFAULT: Q->Index = DefaultIndex; break;
    case CMD_FORMAT:
      Q->Multiplier = 1;
      Q->Divisor = Divisor;
      Q->Decimals = Divisor == 100 ? 2 : 0;
      Q->ViewType = VIEW_CLOCK;
      break;
    case CMD_VALIDATE:
      if (Q->Index >= Count) Q->Index = DefaultIndex;
      break;
    case CMD_VALUE:
      if (Q->Index >= Count) return EFI_INVALID_PARAMETER;
      Q->Value = ClockOptionValue(S, Q->Index);
      Q->Divisor = Divisor;
      if (Auto && Q->Index == 0) AnswerText(Q, mAuto);
      else if (Normal && Q->Index == (Auto ? 1u : 0u)) AnswerText(Q, mNormal);
      break;
    case CMD_INDEX: {
      UINT32 First = (Auto ? 1 : 0) + (Normal ? 1 : 0);
      Q->Index = DefaultIndex;
      for (UINT32 N = First; N < Count; ++N)
        if (ClockOptionValue(S, N) >= Q->Value) {
          Q->Index = N;
          break;
        }
      break;
    }
    case CMD_PARSE: {
      const CHAR16 *T = Q->TypedText;
      if (T == nullptr || T[0] == 0) return EFI_INVALID_PARAMETER;
      if (Auto && (TextIs(T, mAuto) || T[0] == u'a' || T[0] == u'A')) Q->Index = 0;
      else if (Normal && (TextIs(T, mNormal) || TextIs(T, mManual) || T[0] == u'n' || T[0] == u'N'))
        Q->Index = Auto ? 1 : 0;
      else return EFI_INVALID_PARAMETER;
      break;
    }
    default: return EFI_UNSUPPORTED;
  }
  Q->Flags |= ANSWER_VALID;
  return EFI_SUCCESS;
}

EFI_STATUS OcCommand(TUNING_HUB *Hub, UINT32 Index, TUNING_OPTION_QUERY *Q) {
  TUNING_OC_VIEW V;
  if (EFI_ERROR(OcView(Hub, Index, &V))) return EFI_UNSUPPORTED;
  switch (Q->Command) {
    case CMD_MIN: Q->Index = V.Minimum; break;
    case CMD_MAX: Q->Index = V.Maximum; break;
    case CMD_STEP: Q->Index = V.Step; break;
    case CMD_DEFAULT: Q->Index = V.Default; break;
    case CMD_FORMAT:
      Q->Multiplier = 1;
      Q->Divisor = V.Divisor;
      Q->Decimals = (UINT8)V.Decimals;
      Q->ViewType = VIEW_OC;
      break;
    case CMD_VALIDATE:
      if (Q->Value < V.Minimum || Q->Value > V.Maximum) Q->Value = V.Default;
      break;
    case CMD_VALUE:
      if ((V.Flags & TUNING_OC_FLAG_AUTO_ZERO) && Q->Index == 0) {
        Q->Value = 0;
        AnswerText(Q, (V.Flags & TUNING_OC_FLAG_DISABLED_TEXT) ? mDisabled : mAuto);
      } else {
        Q->Value = OcGridValue(V, Q->Index, V.Current, FALSE);
      }
      break;
    case CMD_INDEX: Q->Index = OcGridValue(V, Q->Value, V.Current, TRUE); break;
    case CMD_PARSE: {
      const CHAR16 *T = Q->TypedText;
      if (T == nullptr || !(TextIs(T, mAuto) || TextIs(T, mDisabled))) return EFI_INVALID_PARAMETER;
      Q->Index = 0;
      break;
    }
    default: return EFI_UNSUPPORTED;
  }
  if (V.Flags & TUNING_OC_FLAG_DEPENDENT) Q->Flags |= ANSWER_DEPENDENT;
  Q->Flags |= ANSWER_VALID;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI QueryOption(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  auto *Q = static_cast<TUNING_OPTION_QUERY *>(Request);
  if (Q == nullptr) return EFI_INVALID_PARAMETER;
  if (Q->Op != 0) return EFI_UNSUPPORTED;
  TUNING_HUB *Hub = HubOf(P);
  OWNER O;
  if (EFI_ERROR(FindOwner(Hub, Q->Key, &O))) return EFI_UNSUPPORTED;
  Q->Flags = 0;
  EFI_STATUS Status = O.Engine == ENGINE_ITEM ? ItemCommand(Hub, O.Id, Q)
                      : O.Engine == ENGINE_CLOCK ? ClockCommand(Hub, O.Id, Q)
                                                 : OcCommand(Hub, O.Id, Q);
  if (EFI_ERROR(Status)) return Status;
  // Dependent values changed: the parameter lists are walked again by their next user.
  Q->Flags &= ~ANSWER_DEPENDENT;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ProbeOption(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  auto *Q = static_cast<TUNING_OPTION_QUERY *>(Request);
  if (Q == nullptr || Q->Op != 1) return EFI_UNSUPPORTED;
  OWNER O;
  TUNING_HUB *Hub = HubOf(P);
  if (EFI_ERROR(FindOwner(Hub, Q->Key, &O))) return EFI_UNSUPPORTED;
  // The view is built into its engine's cache now; the OC parameters keep none.
  if (O.Engine == ENGINE_ITEM) {
    TUNING_ITEM_VIEW View;
    ItemView(Hub, O.Id, &View);
  } else if (O.Engine == ENGINE_CLOCK) {
    TUNING_CLOCK_SELECTION *S = nullptr;
    UINT32 Count = 0, DefaultIndex = 0;
    if (!EFI_ERROR(SelectClockItem(Hub, O.Id, &S))) ClockView(Hub, O.Id, S, &Count, &DefaultIndex);
  }
  return EFI_UNSUPPORTED;  // the engines answer no probe themselves
}

// Appends a record when the caller's array has room (Value: capacity in records).
struct COLLECTOR {
  TUNING_OPTION_QUERY *Q;
  BOOLEAN Overflow;
  UINT8 *Next() {
    if (Q->Records == nullptr || Q->RecordCount >= Q->Value) {
      Overflow = TRUE;
      return nullptr;
    }
    UINT8 *R = static_cast<UINT8 *>(Q->Records) + (UINTN)Q->RecordCount * RECORD_SIZE;
    Q->RecordCount++;
    return R;
  }
};

VOID Put32(UINT8 *R, UINTN Offset, UINT32 V) { CopyMem(R + Offset, &V, 4); }

EFI_STATUS Collect(TUNING_HUB *Hub, TUNING_OPTION_QUERY *Q, UINT32 Filter) {
  Q->Flags = (Q->Flags & ~(FILTER_TUNABLE | FILTER_EXPORTED)) | Filter;
  COLLECTOR C = {Q, FALSE};
  EFI_STATUS Result = EFI_SUCCESS;
  for (const TUNING_KIND_ENTRY *K = gTuningKinds; K->Kind < TUNING_ITEM_KIND_END; ++K) {
    const TUNING_ITEM_SETUP *S = K->Desc->Setup;
    if (S == nullptr || !(S->DisplayFlags & Filter)) continue;
    TUNING_ITEM_VIEW V;
    const TUNING_KIND_DESC *D = nullptr;
    const TUNING_ITEM_VARIANT *Var = nullptr;
    if (EFI_ERROR(ItemView(Hub, K->Kind, &V)) || EFI_ERROR(SelectItemVariant(Hub, K->Kind, &D, &Var))) {
      Result = EFI_LOAD_ERROR;
      continue;
    }
    UINT8 *R = C.Next();
    if (R == nullptr) continue;
    CopyMem(R, &S->Key, 2);
    Put32(R, 2, 1);
    Put32(R, 14, Var->Value->Default);
    if (S->DisplayFlags & 2) {
      Put32(R, 26, V.Multiplier);
      Put32(R, 30, V.Divisor);
      Put32(R, 34, V.Decimals);
    }
    if (S->DisplayFlags & 8) {
      UINT64 Texts = (UINT64)(UINTN)S->OptionTexts;
      CopyMem(R + 46, &Texts, 8);
    }
    Put32(R, 54, S->DisplayFlags);
    Put32(R, 58, 42);
  }
  // OC parameters of selectors 0 and 1 are exported only while the block's switch is set.
  for (UINTN N = 0; const TUNING_OC_MAP_ITEM *I = OcMapItem(N); ++N) {
    if (I->Selector > 1) continue;
    if (Filter == FILTER_EXPORTED && !(I->Selector == 0 ? Hub->Oc.Block0 : Hub->Oc.Block1)[TUNING_OC_EXPORT_SWITCH])
      continue;
    if (!(Filter & FILTER_TUNABLE) && Filter != FILTER_EXPORTED) continue;
    TUNING_OC_VIEW V;
    if (EFI_ERROR(OcView(Hub, I->Index, &V))) {
      Result = EFI_LOAD_ERROR;
      continue;
    }
    UINT8 *R = C.Next();
    if (R == nullptr) continue;
    CopyMem(R, &I->Key, 2);
    BOOLEAN Triple = (V.Flags & TUNING_OC_FLAG_TRIPLE) != 0;
    Put32(R, 2, Triple ? 3 : 1);
    Put32(R, 14, V.Default);
    if (Triple) {
      Put32(R, 18, V.Default);
      Put32(R, 16, 0);
    }
    Put32(R, 26, 1);
    Put32(R, 30, V.Divisor);
    Put32(R, 34, V.Decimals);
    UINT32 Units = (V.Flags & (TUNING_OC_FLAG_VOLTS | TUNING_OC_FLAG_GHZ | TUNING_OC_FLAG_MHZ)) ? 8 : 0;
    if (V.Flags & TUNING_OC_FLAG_TEXTS) Units |= 0x10;
    Put32(R, 54, 2 + Units);
    Put32(R, 58, 2602);
  }
  if (EFI_ERROR(Result)) return Result;
  return C.Overflow ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

EFI_STATUS EFIAPI CollectTunableItems(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  auto *Q = static_cast<TUNING_OPTION_QUERY *>(Request);
  return Q == nullptr ? EFI_INVALID_PARAMETER : Collect(HubOf(P), Q, FILTER_TUNABLE | FILTER_EXPORTED);
}

EFI_STATUS EFIAPI CollectExportItems(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  auto *Q = static_cast<TUNING_OPTION_QUERY *>(Request);
  return Q == nullptr ? EFI_INVALID_PARAMETER : Collect(HubOf(P), Q, FILTER_EXPORTED);
}

}  // namespace

EFI_STATUS EFIAPI InstallOptionInterface(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  P->Option.Slot[TUNING_OPTION_QUERY_OPTION] = QueryOption;
  P->Option.Slot[TUNING_OPTION_PROBE] = ProbeOption;
  P->Option.Slot[TUNING_OPTION_COLLECT_TUNABLE] = CollectTunableItems;
  P->Option.Slot[TUNING_OPTION_COLLECT_EXPORT] = CollectExportItems;
  HubOf(P)->SetupData = nullptr;  // the first user reads "Setup" afresh
  return InstallMarker(&gTuningOptionReadyProtocolGuid);
}

}  // namespace tuning_hub
