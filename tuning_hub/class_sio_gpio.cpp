// Classes 2 and 14: GPIO banks of the two Super I/O chips (0x2E with its entry key, 0x4E
// without), logical device 7. Pin numbers: high nibble the bank (1-9), low nibble the
// bit. Banks 1-8 keep their direction in configuration registers 0xC8-0xCF and their data
// at the chip's simple-I/O ports (0xA00 or 0xA50 + bank - 1); bank 9 keeps both in
// configuration registers (0xD2, 0xD0). Fields of the second chip with flag bit 21 reach
// their data through its extended window (index 0xA68, data 0xA69).
#include "board_buses.h"
#include "library/debug.h"
#include "library/io.h"
#include "register_classes.h"

namespace tuning_hub {
namespace {

// Reads and switches pins of two Super I/O chips whose ports, entry key and board tables are held
// in an SIO_CHIP. The read, get, set and write functions in the class tables pass their chip to
// Operate, which picks the special register pair, the alternate pins or the plain bank pins. Each
// path reads registers into the chip's shadow, changes it there and writes it back, so a read has
// to come before a set or a write. Configuration registers are reached through a
// CHIP_CONFIG_GUARD, which selects the logical device. The init functions set the port bases and
// then the board's pins.
constexpr UINT8 REG_LDN = 0x07, REG_CONFIG_CONTROL = 0x02, CONFIG_EXIT = 0x02;
constexpr UINT8 GPIO_LDN = 7, PARALLEL_LDN = 3, WINDOW_LDN = 0x10;
constexpr UINT8 REG_BASE_HIGH = 0x62, REG_BASE_LOW = 0x63, REG_WINDOW_HIGH = 0x60, REG_WINDOW_LOW = 0x61;
constexpr UINT8 REG_ACTIVATE = 0x30, REG_GPIO_ENABLE = 0xE9, REG_GLOBAL_GPIO = 0x2C;
constexpr UINT8 REG_DIRECTION_FIRST = 0xC8, REG_BANK9_DIRECTION = 0xD2, REG_BANK9_DATA = 0xD0;
constexpr UINT8 REG_PULL_UP_FIRST = 0xB8;
constexpr UINT16 WINDOW_BASE = 0xA68;
constexpr UINT8 WINDOW_BANK_SELECT = 0x30;
constexpr UINT8 LAST_BANK = 9, BANK9 = 9;
constexpr UINT32 INPUT_TYPE = 0, INVERTED_SWITCH_TYPE = 2, ALTERNATE_TYPE = 5;
constexpr UINT32 FIELD_INVERTED = 1u << 18, FIELD_EXTENDED_WINDOW = 1u << 21;
constexpr UINT8 SPECIAL_PIN = 0xFE;
constexpr UINT16 SIO_PULL_UP = 0x2000, SIO_HIGH = 0x4000;

// Pin functions of the item pins {pin; function register; mask; value; direction
// register; mask; value}, ended by pin 0xFF (board data).
struct PIN_FUNCTION_ROW {
  // The row for 0x87 clears bit 7 of 0x29 and sets bit 7 of 0xCF, the direction register of bank
  // 8.
  UINT8 Pin, FunctionRegister, FunctionMask, FunctionValue, DirectionRegister, DirectionMask,
      DirectionValue;
};
constexpr PIN_FUNCTION_ROW mFirstPinFunctions[] = {
    {0x87, 0x29, 0x80, 0x00, 0xCF, 0x80, 0x80}, {0x85, 0x29, 0x20, 0x00, 0xCF, 0x20, 0x20},
    {0x81, 0x29, 0x02, 0x00, 0xCF, 0x02, 0x02}, {0x66, 0x28, 0x40, 0x00, 0xCD, 0x40, 0x40},
    {0x93, 0x2A, 0x08, 0x08, 0xD2, 0x08, 0x08}, {0xFF, 0, 0, 0, 0, 0, 0},
};
constexpr PIN_FUNCTION_ROW mSecondPinFunctions[] = {{0xFF, 0, 0, 0, 0, 0, 0}};
// Initial pins {pin in bits 0-7; mode in bits 8-11 (0 input, 1 output); pull-up 0x2000;
// high level 0x4000}, ended by 0xFFFF (board data).
constexpr UINT16 mFirstInitialPins[] = {0x0187, 0x0185, 0x0181, 0x0166, 0x2062, 0xFFFF};
constexpr UINT16 mSecondInitialPins[] = {0xFFFF};

// Alternate-function pins (field type 5) {pin; function register, mask, value; direction
// register, mask, value; data register, mask, value; bank index}, ended by pin 0xFF. No
// item of this board uses one (board data).
struct ALTERNATE_ROW {
  // Bank does not reach the chip: it picks the byte of the shadow's Data array that holds the copy
  // of DataRegister.
  UINT8 Pin, FunctionRegister, FunctionMask, FunctionValue, DirectionRegister, DirectionMask,
      DirectionValue, DataRegister, DataMask, DataValue, Bank;
};
// All eleven members are bytes, so the row has no padding.
static_assert(sizeof(ALTERNATE_ROW) == 11);
constexpr ALTERNATE_ROW mFirstAlternates[] = {{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
constexpr ALTERNATE_ROW mSecondAlternates[] = {{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
// The special register pair: 0xFE selects (0x40: status in 0xFC), 0xFD holds the data.
constexpr UINT8 REG_SPECIAL_SELECT = 0xFE, REG_SPECIAL_STATUS = 0xFC, REG_SPECIAL_DATA = 0xFD;
constexpr UINT8 SPECIAL_SELECT_STATUS = 0x40;
constexpr UINT64 SPECIAL_SETTLE_US = 1000;

// Holds what sets the two chips apart. Shadow indexes Shadows.SioGpio and Class picks the chip's
// own fields in SetUpPins. EntryKey does more than control the key: it also tells which chip has
// the special pair and which one the extended window.
struct SIO_CHIP {
  UINT32 Class;
  UINTN Shadow;
  UINT16 IndexPort;
  BOOLEAN EntryKey;
  UINT16 DataBase;
  const PIN_FUNCTION_ROW *PinFunctions;
  const UINT16 *InitialPins;
  const ALTERNATE_ROW *Alternates;
};
constexpr SIO_CHIP mFirst = {TUNING_CLASS_SIO_GPIO, 0, 0x2E, TRUE, 0xA00, mFirstPinFunctions,
                             mFirstInitialPins, mFirstAlternates};
constexpr SIO_CHIP mSecond = {TUNING_CLASS_SIO2_GPIO, 1, 0x4E, FALSE, 0xA50, mSecondPinFunctions,
                              mSecondInitialPins, mSecondAlternates};

// Configuration mode of one chip with a logical device selected; the first chip is left
// with register 0x02 = 2, the second needs neither key nor exit.
class CHIP_CONFIG_GUARD {
 public:
  // The key has to come first, since the first chip takes the device number only in configuration
  // mode.
  CHIP_CONFIG_GUARD(const SIO_CHIP &Chip, UINT8 Ldn) : mChip(Chip) {
    if (Chip.EntryKey) EnterSioConfig();
    Write(REG_LDN, Ldn);
  }
  // The second chip keeps the last device selected, so code that needs a certain device has to
  // open its own guard.
  ~CHIP_CONFIG_GUARD() {
    if (mChip.EntryKey) Write(REG_CONFIG_CONTROL, CONFIG_EXIT);
  }
  CHIP_CONFIG_GUARD(const CHIP_CONFIG_GUARD &) = delete;
  CHIP_CONFIG_GUARD &operator=(const CHIP_CONFIG_GUARD &) = delete;

  // The index port decides which register the data port shows, so the register number goes out
  // before each access.
  UINT8 Read(UINT8 Register) const {
    IoWrite8(mChip.IndexPort, Register);
    return IoRead8((UINT16)(mChip.IndexPort + 1));
  }
  VOID Write(UINT8 Register, UINT8 Value) const {
    IoWrite8(mChip.IndexPort, Register);
    IoWrite8((UINT16)(mChip.IndexPort + 1), Value);
  }
  // Bits outside Mask keep their value: mask 0x08 with value 0x08 turns 0x21 into 0x29.
  VOID Update(UINT8 Register, UINT8 Mask, UINT8 Value) const {
    Write(Register, (UINT8)((Read(Register) & ~Mask) | (Value & Mask)));
  }

 private:
  const SIO_CHIP &mChip;
};

struct PIN {
  UINT8 Bank;  // 1-9
  UINT8 Mask;
};

// Splits a pin number into bank and bit mask: 0x93 is bank 9 with mask 0x08. A bank outside 1-9 or
// a bit above 7 is refused, and *Pin is then left unset, so the result has to be checked.
BOOLEAN PinOf(UINT8 Number, PIN *Pin) {
  UINT8 Bank = Number >> 4, Bit = Number & 0x0F;
  if (Bank < 1 || Bank > LAST_BANK || Bit > 7) return FALSE;
  *Pin = {Bank, (UINT8)(1u << Bit)};
  return TRUE;
}

// The bank pin of the current field, or FALSE for the special register pair and
// alternate-function pins (served by their own paths).
BOOLEAN FieldPin(const TUNING_HUB *Hub, PIN *Pin) {
  const TUNING_REGISTER_FIELD *F = Hub->Item.CurrentField;
  if (F->Register == SPECIAL_PIN || FieldTypeOf(F) == ALTERNATE_TYPE) return FALSE;
  return PinOf(F->Register, Pin);
}

// Bank 1 gives 0xC8 and bank 8 gives 0xCF; bank 9 lies outside that run.
UINT8 DirectionRegister(UINT8 Bank) {
  return Bank == BANK9 ? REG_BANK9_DIRECTION : (UINT8)(REG_DIRECTION_FIRST + Bank - 1);
}

// The missing entry key stands for the second chip here. A null field, as SetUpPins passes, means
// the ordinary data route.
BOOLEAN Extended(const SIO_CHIP &Chip, const TUNING_REGISTER_FIELD *F) {
  return !Chip.EntryKey && F != nullptr && (F->Flags & FIELD_EXTENDED_WINDOW);
}

// Bank 9 is read through Cfg, which needs the GPIO device selected; the other routes use I/O ports
// of their own. For the window the index has to be written before the data port is read, and bank
// 2 is selected with 0x32.
UINT8 ReadData(const SIO_CHIP &Chip, const CHIP_CONFIG_GUARD &Cfg, UINT8 Bank,
               const TUNING_REGISTER_FIELD *F) {
  if (Extended(Chip, F)) {
    IoWrite8(WINDOW_BASE, (UINT8)(Bank | WINDOW_BANK_SELECT));
    return IoRead8(WINDOW_BASE + 1);
  }
  return Bank == BANK9 ? Cfg.Read(REG_BANK9_DATA) : IoRead8((UINT16)(Chip.DataBase + Bank - 1));
}

// Takes the same route as ReadData for the same field. It writes a whole byte, so the caller has
// to supply the right state for the bank's other pins too.
VOID WriteData(const SIO_CHIP &Chip, const CHIP_CONFIG_GUARD &Cfg, UINT8 Bank, UINT8 Value,
               const TUNING_REGISTER_FIELD *F) {
  if (Extended(Chip, F)) {
    IoWrite8(WINDOW_BASE, (UINT8)(Bank | WINDOW_BANK_SELECT));
    IoWrite8(WINDOW_BASE + 1, Value);
  } else if (Bank == BANK9) {
    Cfg.Write(REG_BANK9_DATA, Value);
  } else {
    IoWrite8((UINT16)(Chip.DataBase + Bank - 1), Value);
  }
}

BOOLEAN Inverted(const TUNING_HUB *Hub) { return (Hub->Item.CurrentField->Flags & FIELD_INVERTED) != 0; }

// A field whose register names no bank pin of the chip.
EFI_STATUS NotAPin(const TUNING_REGISTER_FIELD *F) {
  DEBUG((DEBUG_ERROR, "TuningHub: Super I/O field register %x is no GPIO pin\n", (UINT32)F->Register));
  return EFI_UNSUPPORTED;
}

// Takes in the whole bank and not just the pin, because GpioWrite later writes whole bytes back.
EFI_STATUS GpioRead(TUNING_HUB *Hub, const SIO_CHIP &Chip) {
  PIN Pin;
  if (!FieldPin(Hub, &Pin)) return NotAPin(Hub->Item.CurrentField);
  TUNING_SIO_GPIO_SHADOW &Sh = Hub->Item.Shadows.SioGpio[Chip.Shadow];
  CHIP_CONFIG_GUARD Cfg(Chip, GPIO_LDN);
  Sh.Direction[Pin.Bank - 1] = Cfg.Read(DirectionRegister(Pin.Bank));
  Sh.Data[Pin.Bank - 1] = ReadData(Chip, Cfg, Pin.Bank, Hub->Item.CurrentField);
  return EFI_SUCCESS;
}

// The level crosses Get and Set inverted alike, so a written value reads back as written.
EFI_STATUS GpioGet(TUNING_HUB *Hub, const SIO_CHIP &Chip) {
  PIN Pin;
  if (!FieldPin(Hub, &Pin)) return NotAPin(Hub->Item.CurrentField);
  const TUNING_SIO_GPIO_SHADOW &Sh = Hub->Item.Shadows.SioGpio[Chip.Shadow];
  // For this type the value is the pin's direction bit, where 1 means output, and the inversion
  // flag is not applied.
  if (FieldTypeOf(Hub->Item.CurrentField) == INVERTED_SWITCH_TYPE) {
    Hub->Item.FieldValue = (Sh.Direction[Pin.Bank - 1] & Pin.Mask) ? 1 : 0;
  } else {
    BOOLEAN High = (Sh.Data[Pin.Bank - 1] & Pin.Mask) != 0;
    // With the inversion flag set, a low pin gives 1 and a high pin gives 0.
    Hub->Item.FieldValue = (High != Inverted(Hub)) ? 1 : 0;
  }
  return EFI_SUCCESS;
}

// Changes one bit of the shadow; the chip sees it at GpioWrite. An input field leaves the shadow
// as it is and still returns success.
EFI_STATUS GpioSet(TUNING_HUB *Hub, const SIO_CHIP &Chip) {
  PIN Pin;
  if (!FieldPin(Hub, &Pin)) return NotAPin(Hub->Item.CurrentField);
  TUNING_SIO_GPIO_SHADOW &Sh = Hub->Item.Shadows.SioGpio[Chip.Shadow];
  UINT32 Type = FieldTypeOf(Hub->Item.CurrentField);
  BOOLEAN On = (Hub->Item.FieldValue & 1) != 0;
  UINT8 *Target;
  if (Type == INVERTED_SWITCH_TYPE) {
    Target = &Sh.Direction[Pin.Bank - 1];
  } else if (Type != INPUT_TYPE) {
    Target = &Sh.Data[Pin.Bank - 1];
    // The comparison flips On only when the flag is set: a value of 1 then clears the bit, and
    // GpioGet turns the low level back into 1.
    On = On != Inverted(Hub);
  } else {
    return EFI_SUCCESS;
  }
  *Target = On ? (UINT8)(*Target | Pin.Mask) : (UINT8)(*Target & ~Pin.Mask);
  return EFI_SUCCESS;
}

// Writes the bank's direction and data bytes whole from the shadow. The bank's other pins get what
// the shadow holds for them, so a shadow that was never read, or is out of date, would change them
// as well.
EFI_STATUS GpioWrite(TUNING_HUB *Hub, const SIO_CHIP &Chip) {
  PIN Pin;
  if (!FieldPin(Hub, &Pin)) return NotAPin(Hub->Item.CurrentField);
  const TUNING_SIO_GPIO_SHADOW &Sh = Hub->Item.Shadows.SioGpio[Chip.Shadow];
  CHIP_CONFIG_GUARD Cfg(Chip, GPIO_LDN);
  Cfg.Write(DirectionRegister(Pin.Bank), Sh.Direction[Pin.Bank - 1]);
  WriteData(Chip, Cfg, Pin.Bank, Sh.Data[Pin.Bank - 1], Hub->Item.CurrentField);
  return EFI_SUCCESS;
}

// The pin functions of the item pins of Chip's class, then the chip's initial pins.
VOID SetUpPins(TUNING_HUB *Hub, const SIO_CHIP &Chip, const CHIP_CONFIG_GUARD &Cfg) {
  const TUNING_ITEM_STATE &I = Hub->Item;
  for (UINTN N = 0; I.KindFields != nullptr && N < I.KindFieldCount; ++N) {
    const TUNING_REGISTER_FIELD *F = I.KindFields[N];
    if (F == nullptr || (F->Flags & TUNING_FIELD_CLASS_MASK) != Chip.Class) continue;
    // A pin without a row keeps its function and direction.
    for (const PIN_FUNCTION_ROW *Row = Chip.PinFunctions; Row->Pin != 0xFF; ++Row) {
      if (Row->Pin != F->Register) continue;
      Cfg.Update(Row->FunctionRegister, Row->FunctionMask, Row->FunctionValue);
      Cfg.Update(Row->DirectionRegister, Row->DirectionMask, Row->DirectionValue);
    }
  }
  // These rows run second, so they win over an item row that touches the same direction bit.
  // 0x0187 makes pin 0x87 an output at low level without pull-up, and 0x2062 makes pin 0x62 an
  // input with pull-up.
  for (const UINT16 *Row = Chip.InitialPins; *Row != 0xFFFF; ++Row) {
    PIN Pin;
    if (!PinOf((UINT8)*Row, &Pin)) continue;
    BOOLEAN Output = ((*Row >> 8) & 0xF) == 1;
    Cfg.Update(DirectionRegister(Pin.Bank), Pin.Mask, Output ? Pin.Mask : 0);
    // The pull-up registers run from 0xB8 for bank 1 to 0xBF for bank 8. Bank 9 would land on
    // 0xC0, past the end of that run.
    if (Pin.Bank != BANK9) {
      Cfg.Update((UINT8)(REG_PULL_UP_FIRST + Pin.Bank - 1), Pin.Mask, (*Row & SIO_PULL_UP) ? Pin.Mask : 0);
    }
    if (Output) {
      // The byte is shared by eight pins, so the present state is read and one bit of it changed.
      UINT8 Data = ReadData(Chip, Cfg, Pin.Bank, nullptr);
      WriteData(Chip, Cfg, Pin.Bank, (*Row & SIO_HIGH) ? (UINT8)(Data | Pin.Mask) : (UINT8)(Data & ~Pin.Mask),
                nullptr);
    }
  }
}

// The base address is set before SetUpPins, which already uses the data ports behind it. A base of
// 0xA00 is split into 0x0A and 0x00.
EFI_STATUS FirstInit(TUNING_HUB *Hub) {
  CHIP_CONFIG_GUARD Cfg(mFirst, GPIO_LDN);
  Cfg.Write(REG_BASE_HIGH, (UINT8)(mFirst.DataBase >> 8));
  Cfg.Write(REG_BASE_LOW, (UINT8)mFirst.DataBase);
  // Register 0x30 belongs to the selected device, so the selection moves to the parallel port just
  // to clear its activate bit. It has to return to the GPIO device before the pin registers are
  // touched.
  Cfg.Write(REG_LDN, PARALLEL_LDN);
  Cfg.Update(REG_ACTIVATE, 0x01, 0x00);
  Cfg.Write(REG_LDN, GPIO_LDN);
  Cfg.Update(REG_GPIO_ENABLE, 0x20, 0x20);
  Cfg.Update(REG_GLOBAL_GPIO, 0x80, 0x80);
  SetUpPins(Hub, mFirst, Cfg);
  return EFI_SUCCESS;
}

// Sets the base of the data ports and then the extended window, which belongs to another logical
// device. GPIO_LDN is selected again at the end because SetUpPins works on that device's
// registers.
EFI_STATUS SecondInit(TUNING_HUB *Hub) {
  CHIP_CONFIG_GUARD Cfg(mSecond, GPIO_LDN);
  Cfg.Write(REG_BASE_HIGH, (UINT8)(mSecond.DataBase >> 8));
  Cfg.Write(REG_BASE_LOW, (UINT8)mSecond.DataBase);
  Cfg.Write(REG_LDN, WINDOW_LDN);
  // Each half of the window address is written only if it differs, so a window already at 0xA68 is
  // not moved or rewritten.
  if (Cfg.Read(REG_WINDOW_HIGH) != (UINT8)(WINDOW_BASE >> 8)) Cfg.Write(REG_WINDOW_HIGH, (UINT8)(WINDOW_BASE >> 8));
  if (Cfg.Read(REG_WINDOW_LOW) != (UINT8)WINDOW_BASE) Cfg.Write(REG_WINDOW_LOW, (UINT8)WINDOW_BASE);
  Cfg.Write(REG_LDN, GPIO_LDN);
  SetUpPins(Hub, mSecond, Cfg);
  return EFI_SUCCESS;
}

// --- the special register pair and alternate-function pins -------------------------------

enum OPERATION { OP_READ, OP_GET, OP_SET, OP_WRITE };

// Bits 2 to 4 give width 3 and mask 7. A width of eight or more is held to 0xFF, the size of the
// data register.
UINT32 FieldMaskOf(const TUNING_REGISTER_FIELD *F) {
  UINT32 Width = (UINT32)(F->HighBit - F->LowBit) + 1;
  return Width >= 8 ? 0xFF : (1u << Width) - 1;
}

// The pair's status is latched only after the select has settled.
EFI_STATUS Special(TUNING_HUB *Hub, const SIO_CHIP &Chip, OPERATION Op) {
  TUNING_SIO_GPIO_SHADOW &Sh = Hub->Item.Shadows.SioGpio[Chip.Shadow];
  const TUNING_REGISTER_FIELD *F = Hub->Item.CurrentField;
  UINT32 Mask = FieldMaskOf(F);
  switch (Op) {
    case OP_READ: {
      CHIP_CONFIG_GUARD Cfg(Chip, GPIO_LDN);
      // Kept so that the selection can be put back after the status read, and again by a later
      // OP_WRITE.
      Sh.SpecialSelect = Cfg.Read(REG_SPECIAL_SELECT);
      Cfg.Write(REG_SPECIAL_SELECT, SPECIAL_SELECT_STATUS);
      gTuningRequestedWaitUs += SPECIAL_SETTLE_US;
      PmTimerStall(SPECIAL_SETTLE_US, TUNING_PM_BASE);
      Sh.SpecialStatus = Cfg.Read(REG_SPECIAL_STATUS);
      // The data is read with the earlier selection back in place, and that change needs a
      // settling time of its own. One read therefore waits two times 1000 microseconds.
      Cfg.Write(REG_SPECIAL_SELECT, Sh.SpecialSelect);
      gTuningRequestedWaitUs += SPECIAL_SETTLE_US;
      PmTimerStall(SPECIAL_SETTLE_US, TUNING_PM_BASE);
      Sh.SpecialData = Cfg.Read(REG_SPECIAL_DATA);
      return EFI_SUCCESS;
    }
    case OP_GET: Hub->Item.FieldValue = (Sh.SpecialData >> F->LowBit) & Mask; return EFI_SUCCESS;
    case OP_SET:
      // The neighbouring bits survive: with LowBit 2 and Mask 7, a value of 5 over 0xFF gives 0xE3
      // | 0x14 = 0xF7.
      Sh.SpecialData = (UINT8)((Sh.SpecialData & ~(Mask << F->LowBit)) | ((Hub->Item.FieldValue & Mask) << F->LowBit));
      return EFI_SUCCESS;
    // This is OP_WRITE. Both bytes come from the shadow, so an OP_READ has to have filled it, or
    // the selection is overwritten with a value that was never the chip's.
    default: {
      CHIP_CONFIG_GUARD Cfg(Chip, GPIO_LDN);
      Cfg.Write(REG_SPECIAL_DATA, Sh.SpecialData);
      Cfg.Write(REG_SPECIAL_SELECT, Sh.SpecialSelect);
      return EFI_SUCCESS;
    }
  }
}

// Serves type 5 pins from the chip's table. Both tables hold just their end row, so each such
// field is refused with EFI_UNSUPPORTED until a row is added.
EFI_STATUS Alternate(TUNING_HUB *Hub, const SIO_CHIP &Chip, OPERATION Op) {
  const TUNING_REGISTER_FIELD *F = Hub->Item.CurrentField;
  const ALTERNATE_ROW *Row = Chip.Alternates;
  while (Row->Pin != 0xFF && Row->Pin != F->Register) ++Row;
  // The bank is checked because Bank - 1 indexes the shadow's Data array below.
  if (Row->Pin == 0xFF || Row->Bank < 1 || Row->Bank > LAST_BANK) {
    DEBUG((DEBUG_ERROR, "TuningHub: Super I/O pin %x has no alternate row\n", (UINT32)F->Register));
    return EFI_UNSUPPORTED;
  }
  UINT8 &Data = Hub->Item.Shadows.SioGpio[Chip.Shadow].Data[Row->Bank - 1];
  switch (Op) {
    case OP_READ: {
      CHIP_CONFIG_GUARD Cfg(Chip, GPIO_LDN);
      Data = Cfg.Read(Row->DataRegister);
      return EFI_SUCCESS;
    }
    case OP_GET: Hub->Item.FieldValue = (Data & Row->DataMask) ? 1 : 0; return EFI_SUCCESS;
    case OP_SET:
      Data = (Hub->Item.FieldValue & 1) ? (UINT8)(Data | Row->DataMask) : (UINT8)(Data & ~Row->DataMask);
      return EFI_SUCCESS;
    // This is OP_WRITE, which sets function and direction each time, as SetUpPins does not go
    // through the alternate rows. Update limits the data to DataMask, so other bits keep their
    // present state on the chip, while GpioWrite replaces the whole byte.
    default: {
      CHIP_CONFIG_GUARD Cfg(Chip, GPIO_LDN);
      Cfg.Update(Row->FunctionRegister, Row->FunctionMask, Row->FunctionValue);
      Cfg.Update(Row->DirectionRegister, Row->DirectionMask, Row->DirectionValue);
      Cfg.Update(Row->DataRegister, Row->DataMask, Data);
      return EFI_SUCCESS;
    }
  }
}

// The special pin is tested before the field type, so a field with register 0xFE takes that path
// whatever its type is. What remains are bank pins, whose numbers the Gpio functions check
// themselves.
EFI_STATUS Operate(TUNING_HUB *Hub, const SIO_CHIP &Chip, OPERATION Op) {
  const TUNING_REGISTER_FIELD *F = Hub->Item.CurrentField;
  if (F->Register == SPECIAL_PIN) {
    if (!Chip.EntryKey) {
      DEBUG((DEBUG_ERROR, "TuningHub: this Super I/O chip has no special register pair\n"));
      return EFI_UNSUPPORTED;
    }
    return Special(Hub, Chip, Op);
  }
  if (FieldTypeOf(F) == ALTERNATE_TYPE) return Alternate(Hub, Chip, Op);
  switch (Op) {
    case OP_READ: return GpioRead(Hub, Chip);
    case OP_GET: return GpioGet(Hub, Chip);
    case OP_SET: return GpioSet(Hub, Chip);
    default: return GpioWrite(Hub, Chip);
  }
}

// The class table calls with the hub alone, so these eight functions each bind one chip and one
// operation.
EFI_STATUS FirstRead(TUNING_HUB *Hub) { return Operate(Hub, mFirst, OP_READ); }
EFI_STATUS FirstGet(TUNING_HUB *Hub) { return Operate(Hub, mFirst, OP_GET); }
EFI_STATUS FirstSet(TUNING_HUB *Hub) { return Operate(Hub, mFirst, OP_SET); }
EFI_STATUS FirstWrite(TUNING_HUB *Hub) { return Operate(Hub, mFirst, OP_WRITE); }
EFI_STATUS SecondRead(TUNING_HUB *Hub) { return Operate(Hub, mSecond, OP_READ); }
EFI_STATUS SecondGet(TUNING_HUB *Hub) { return Operate(Hub, mSecond, OP_GET); }
EFI_STATUS SecondSet(TUNING_HUB *Hub) { return Operate(Hub, mSecond, OP_SET); }
EFI_STATUS SecondWrite(TUNING_HUB *Hub) { return Operate(Hub, mSecond, OP_WRITE); }

}  // namespace

const TUNING_CLASS_TABLE gTuningSioGpioClass = {FirstRead, FirstGet, FirstSet, FirstWrite, FirstInit};
const TUNING_CLASS_TABLE gTuningSio2GpioClass = {SecondRead, SecondGet, SecondSet, SecondWrite,
                                                 SecondInit};

}  // namespace tuning_hub
