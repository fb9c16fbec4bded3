// Class 9: FCH GPIO pins 0-144, one 32-bit register each at 0xFED81500 + 4 x pin, with
// their pin functions in the IOMUX bytes at 0xFED80D00 + pin.
#include "fch_registers.h"
#include "library/debug.h"
#include "library/io.h"
#include "register_classes.h"

namespace tuning_hub {
namespace {

constexpr UINTN PIN_BASE = FCH_GPIO_PINS, IOMUX_BASE = FCH_IOMUX;
constexpr UINT32 LAST_PIN = TUNING_FCH_GPIO_PINS - 1;
constexpr UINT32 PIN_INPUT_LEVEL = 1u << 16, PIN_PULL_UP = 1u << 20, PIN_OUTPUT_LOW = 1u << 21,
                 PIN_OUTPUT_LEVEL = 1u << 22, PIN_OUTPUT_ENABLE = 1u << 23;
// The bits PinInit replaces for a listed pin; the register's other bits keep their values.
constexpr UINT32 PIN_CONTROL_BITS = PIN_PULL_UP | PIN_OUTPUT_LOW | PIN_OUTPUT_LEVEL | PIN_OUTPUT_ENABLE;
constexpr UINT8 SHADOW_VALID = GPIO_SHADOW_VALID, SHADOW_OUTPUT = GPIO_SHADOW_OUTPUT, SHADOW_IN = GPIO_SHADOW_IN,
                SHADOW_OUT = GPIO_SHADOW_OUT, SHADOW_KEPT = GPIO_SHADOW_KEPT;
constexpr UINT32 INPUT_TYPE = 0;

// The board's pin list {pin in bits 0-15; mode in bits 16-19 (0 input, 1 output); pull
// and output settings in bits 20-22}, ended by pin 0xFFFF.
constexpr UINT32 mBoardPins[] = {0x00100000 | 89, 0x00510000 | 90, 0x0000FFFF};

// A pin number and the value for its IOMUX byte.
struct IOMUX_ROW {
  UINT8 Pin;
  UINT8 Function;
};
// Pin functions on the processors that need them (extended signature masked 0x0FFF0F00).
constexpr IOMUX_ROW mIomuxA60B40[12] = {{3, 0}, {4, 0}, {5, 1}, {6, 1}, {40, 0}, {67, 0},
                                        {70, 1}, {74, 1}, {76, 0}, {84, 0}, {89, 0}, {90, 0}};
// Both tables must keep 12 rows, because PinInit walks either one with that fixed count.
constexpr IOMUX_ROW mIomuxA70[12] = {{3, 0}, {4, 0}, {5, 2}, {6, 2}, {40, 0}, {67, 1},
                                     {70, 1}, {74, 0}, {76, 0}, {84, 1}, {89, 0}, {90, 0}};

// Chooses the pin functions by the processor's extended signature. Null for other processors,
// where PinInit leaves the IOMUX bytes as they are.
const IOMUX_ROW *IomuxTable() {
  UINT32 Eax = 0;
  AsmCpuid(0x80000001, &Eax, nullptr, nullptr, nullptr);
  switch (Eax & 0x0FFF0F00) {
    case 0x00A60F00:
    case 0x00B40F00:
      return mIomuxA60B40;
    case 0x00A70F00:
    case 0x00A70F80:
      return mIomuxA70;
    default:
      return nullptr;
  }
}

// Pin 89 gives 0xFED81500 + 0x164 = 0xFED81664. Nothing is checked here: callers compare the pin
// with LAST_PIN first.
UINTN PinRegister(UINT32 Pin) { return PIN_BASE + 4 * Pin; }
UINT32 PinOf(const TUNING_REGISTER_FIELD *F) { return F->Register; }

// Stops driving the pin and turns its pull-up on, in one register update.
VOID MakeInput(UINT32 Pin) {
  MmioAndThenOr32(PinRegister(Pin), ~PIN_OUTPUT_ENABLE, PIN_PULL_UP);
}

// Drives the pin high or low. High sets output enable, level and pull-up (0x00D00000), low sets
// output enable and the low bit (0x00A00000).
VOID MakeOutput(UINT32 Pin, BOOLEAN High) {
  UINTN R = PinRegister(Pin);
  // Clears the previous settings first, or a pin going from high to low would keep its level and
  // pull-up bits beside the low bit.
  MmioAnd32(R, ~(PIN_PULL_UP | PIN_OUTPUT_LOW | PIN_OUTPUT_LEVEL));
  MmioOr32(R, PIN_OUTPUT_ENABLE | (High ? PIN_OUTPUT_LEVEL | PIN_PULL_UP : PIN_OUTPUT_LOW));
}

// Copies the pin's state into its shadow byte, on which PinGet, PinSet and PinWrite then work. It
// also records the field's direction there, so it must run before them. A pin beyond the last one
// is logged and answered with success, leaving the shadow alone.
EFI_STATUS PinRead(TUNING_HUB *Hub) {
  const TUNING_REGISTER_FIELD *F = Hub->Item.CurrentField;
  UINT32 Pin = PinOf(F);
  if (Pin > LAST_PIN) {
    DEBUG((DEBUG_ERROR, "TuningHub: FCH GPIO field pin %d beyond the last pin, ignored\n", Pin));
    return EFI_SUCCESS;
  }
  UINT32 V = MmioRead32(PinRegister(Pin));

  UINT8 &Sh = Hub->Item.Shadows.FchGpio[Pin];
  // Both levels are stored whatever the direction, and the SHADOW_KEPT bits survive the refresh.
  Sh = (UINT8)((Sh & SHADOW_KEPT) | SHADOW_VALID | ((V & PIN_OUTPUT_LEVEL) ? SHADOW_OUT : 0) |
               ((V & PIN_INPUT_LEVEL) ? SHADOW_IN : 0) | (FieldTypeOf(F) != INPUT_TYPE ? SHADOW_OUTPUT : 0));
  return EFI_SUCCESS;
}

EFI_STATUS PinGet(TUNING_HUB *Hub) {
  UINT32 Pin = PinOf(Hub->Item.CurrentField);
  if (Pin > LAST_PIN) return EFI_SUCCESS;
  UINT8 Sh = Hub->Item.Shadows.FchGpio[Pin];
  // An output reports its output level, including one set but not yet written, and an input the
  // level sampled by PinRead. The result is 0 or 1.
  Hub->Item.FieldValue = (Sh & ((Sh & SHADOW_OUTPUT) ? SHADOW_OUT : SHADOW_IN)) ? 1 : 0;
  return EFI_SUCCESS;
}

// Changes the shadow only; the register follows in PinWrite. An input ignores the value, and an
// output uses just its lowest bit, so 3 means high and 2 low.
EFI_STATUS PinSet(TUNING_HUB *Hub) {
  UINT32 Pin = PinOf(Hub->Item.CurrentField);
  if (Pin > LAST_PIN) return EFI_SUCCESS;
  UINT8 &Sh = Hub->Item.Shadows.FchGpio[Pin];
  if (Sh & SHADOW_OUTPUT) Sh = (UINT8)((Sh & ~SHADOW_OUT) | ((Hub->Item.FieldValue & 1) ? SHADOW_OUT : 0));
  return EFI_SUCCESS;
}

// Programs direction and level from the shadow alone. A shadow without the output flag makes the
// pin an input.
EFI_STATUS PinWrite(TUNING_HUB *Hub) {
  UINT32 Pin = PinOf(Hub->Item.CurrentField);
  if (Pin > LAST_PIN) return EFI_SUCCESS;
  UINT8 Sh = Hub->Item.Shadows.FchGpio[Pin];
  if (Sh & SHADOW_OUTPUT)
    MakeOutput(Pin, (Sh & SHADOW_OUT) != 0);
  else
    MakeInput(Pin);
  return EFI_SUCCESS;
}

// Sets up the board's listed pins first and the hub's own GPIO fields second, so for a pin in both
// the field's direction wins.
EFI_STATUS PinInit(TUNING_HUB *Hub) {
  const IOMUX_ROW *Iomux = IomuxTable();
  for (const UINT32 *Row = mBoardPins; (*Row & 0xFFFF) != 0xFFFF; ++Row) {
    UINT32 Pin = *Row & 0xFFFF;
    if (Pin > LAST_PIN) continue;
    // The row's bits 20-22 sit where the register has them and are copied directly; mode 1 adds
    // output enable. Pin 90's row 0x0051 thus becomes 0x00D00000, pin 89's 0x0010 becomes
    // 0x00100000.
    UINT32 Bits = (*Row & (PIN_PULL_UP | PIN_OUTPUT_LOW | PIN_OUTPUT_LEVEL)) |
                  ((((*Row >> 16) & 0xF) == 1) ? PIN_OUTPUT_ENABLE : 0);
    MmioAndThenOr32(PinRegister(Pin), ~PIN_CONTROL_BITS, Bits);
    // The pin function is switched after the control bits, so the GPIO already has its direction
    // and level when the pin is handed to it.
    for (UINTN I = 0; Iomux != nullptr && I < 12; ++I) {
      if (Iomux[I].Pin == Pin) MmioWrite8(IOMUX_BASE + Pin, Iomux[I].Function);
    }
  }
  const TUNING_ITEM_STATE &I = Hub->Item;
  for (UINTN N = 0; I.KindFields != nullptr && N < I.KindFieldCount; ++N) {
    const TUNING_REGISTER_FIELD *F = I.KindFields[N];
    // The field list mixes classes and may have null entries; only this class's fields hold a pin
    // number in Register.
    if (F == nullptr || (F->Flags & TUNING_FIELD_CLASS_MASK) != TUNING_CLASS_FCH_GPIO) continue;
    UINT32 Pin = PinOf(F);
    if (Pin > LAST_PIN) continue;
    // An output starts at the level its input bit reads now, so enabling it holds the line where
    // it is: high when bit 16 is set.
    if (FieldTypeOf(F) == INPUT_TYPE)
      MakeInput(Pin);
    else
      MakeOutput(Pin, (MmioRead32(PinRegister(Pin)) & PIN_INPUT_LEVEL) != 0);
  }
  return EFI_SUCCESS;
}

}  // namespace

// The order of the entries is fixed by TUNING_CLASS_TABLE: read, get, set, write, init. Changing a
// pin takes a read, a set and a write, in that order.
const TUNING_CLASS_TABLE gTuningFchGpioClass = {PinRead, PinGet, PinSet, PinWrite, PinInit};

}  // namespace tuning_hub
