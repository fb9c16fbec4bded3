// Class 24: the 24-line GPIO block at 0xFEC40000 (+0 enable, +4 input, +8 output level).
#include "fch_registers.h"
#include "library/debug.h"
#include "library/io.h"
#include "register_classes.h"

namespace tuning_hub {
namespace {

// Drives the on/off lines of a memory-mapped GPIO block through one shadow byte per line.
// BlockRead fills the current field's shadow from the registers, BlockGet and BlockSet exchange
// that shadow with Hub->Item.FieldValue, and BlockWrite puts it back into the enable and output
// registers. BlockRead has to run before the other three, since it alone records whether the line
// is an output. BlockInit works on the registers directly and touches no shadow.
constexpr UINTN BLOCK_ENABLE = 0xFEC40000, BLOCK_INPUT = 0xFEC40004, BLOCK_OUTPUT = 0xFEC40008;
constexpr UINT8 SHADOW_VALID = GPIO_SHADOW_VALID, SHADOW_OUTPUT = GPIO_SHADOW_OUTPUT, SHADOW_IN = GPIO_SHADOW_IN,
                SHADOW_OUT = GPIO_SHADOW_OUT;
constexpr UINT8 FIELD_LEFT_ALONE = 1u << 0;  // in the field's byte 12
constexpr UINT32 SWITCH_TYPE = 1, INPUT_TYPE = 0;

// The board's line list {line; mode in bits 8-11 (0 input, 1 output); level in bit 12},
// ended by line 0xFF.
constexpr UINT16 mBoardLines[] = {0x0110, 0x0111, 0x00FF};

UINT32 LineOf(const TUNING_REGISTER_FIELD *F) { return (UINT32)F->Channel << 8 | F->Register; }

// Read-modify-write, so the other lines of the register keep their state. The callers compare Line
// with the block size first, which keeps the shift in range.
VOID SetBit(UINTN Register, UINT32 Line, BOOLEAN On) {
  if (On)
    MmioOr32(Register, 1u << Line);
  else
    MmioAnd32(Register, ~(1u << Line));
}

BOOLEAN InputLevel(UINT32 Line) { return (MmioRead32(BLOCK_INPUT) >> Line) & 1; }

EFI_STATUS BlockRead(TUNING_HUB *Hub) {
  const TUNING_REGISTER_FIELD *F = Hub->Item.CurrentField;
  UINT32 Line = LineOf(F);
  if (Line >= TUNING_GPIO_BLOCK_LINES) {
    DEBUG((DEBUG_ERROR, "TuningHub: GPIO block field line %x beyond the block, ignored\n", Line));
    return EFI_SUCCESS;
  }
  UINT8 &Sh = Hub->Item.Shadows.GpioBlock[Line];
  // The state bits are only ORed in below, so the old ones have to go first.
  Sh &= 
(UINT8)~(SHADOW_OUT | SHADOW_IN | SHADOW_OUTPUT);
  if ((MmioRead32(BLOCK_OUTPUT) >> Line) & 1) Sh |= SHADOW_OUT;
  if (InputLevel(Line)) Sh |= SHADOW_IN;
  if (FieldTypeOf(F) != INPUT_TYPE) Sh |= SHADOW_OUTPUT;
  Sh |= SHADOW_VALID;
  return EFI_SUCCESS;
}

EFI_STATUS BlockGet(TUNING_HUB *Hub) {
  UINT32 Line = LineOf(Hub->Item.CurrentField);
  if (Line >= TUNING_GPIO_BLOCK_LINES) return EFI_SUCCESS;
  UINT8 Sh = Hub->Item.Shadows.GpioBlock[Line];
  // An output reports the level it is set to drive, an input the level on the pin.
  Hub->Item.FieldValue = (Sh & ((Sh & SHADOW_OUTPUT) ? SHADOW_OUT : SHADOW_IN)) ? 1 : 0;
  return EFI_SUCCESS;
}

EFI_STATUS BlockSet(TUNING_HUB *Hub) {
  UINT32 Line = LineOf(Hub->Item.CurrentField);
  if (Line >= TUNING_GPIO_BLOCK_LINES) return EFI_SUCCESS;
  UINT8 &Sh = Hub->Item.Shadows.GpioBlock[Line];
  // A request for an input is dropped, yet reported as success.
  if (!(Sh & SHADOW_OUTPUT)) return EFI_SUCCESS;
  Sh = (UINT8)((Sh & ~SHADOW_OUT) | (Hub->Item.FieldValue & 1 ? SHADOW_OUT : 0));
  return EFI_SUCCESS;
}

EFI_STATUS BlockWrite(TUNING_HUB *Hub) {
  UINT32 Line = LineOf(Hub->Item.CurrentField);
  if (Line >= TUNING_GPIO_BLOCK_LINES) return EFI_SUCCESS;
  UINT8 Sh = Hub->Item.Shadows.GpioBlock[Line];
  if (!(Sh & SHADOW_OUTPUT)) {
    SetBit(BLOCK_ENABLE, Line, FALSE);
    return EFI_SUCCESS;
  }
  SetBit(BLOCK_ENABLE, Line, TRUE);
  SetBit(BLOCK_OUTPUT, Line, (Sh & SHADOW_OUT) != 0);
  return EFI_SUCCESS;
}

EFI_STATUS BlockInit(TUNING_HUB *Hub) {
  for (const UINT16 *Row = mBoardLines; (*Row & 0xFF) != 0xFF; ++Row) {
    UINT32 Line = *Row & 0xFF;
    if (Line >= TUNING_GPIO_BLOCK_LINES) continue;
    BOOLEAN Output = ((*Row >> 8) & 0xF) == 1;
    SetBit(BLOCK_ENABLE, Line, Output);
    if (Output) SetBit(BLOCK_OUTPUT, Line, (*Row >> 12) & 1);
  }
  const TUNING_ITEM_STATE &I = Hub->Item;
  // The fields come after the board list, so a field overrides a board row for the same line.
  // Types other than switch and input change nothing.
  for (UINTN N = 0; I.KindFields != nullptr && N < I.KindFieldCount; ++N) {
    const TUNING_REGISTER_FIELD *F = I.KindFields[N];
    if (F == nullptr || (F->Flags & TUNING_FIELD_CLASS_MASK) != TUNING_CLASS_GPIO_BLOCK ||
        (F->Channel & FIELD_LEFT_ALONE)) {
      continue;
    }
    UINT32 Line = LineOf(F);
    if (Line >= TUNING_GPIO_BLOCK_LINES) continue;
    UINT32 Type = FieldTypeOf(F);
    if (Type == SWITCH_TYPE) {
      SetBit(BLOCK_ENABLE, Line, TRUE);
      SetBit(BLOCK_OUTPUT, Line, InputLevel(Line));
    } else if (Type == INPUT_TYPE) {
      SetBit(BLOCK_ENABLE, Line, FALSE);
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

const TUNING_CLASS_TABLE gTuningGpioBlockClass = {BlockRead, BlockGet, BlockSet, BlockWrite, BlockInit};

}  // namespace tuning_hub
