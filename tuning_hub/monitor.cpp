// Monitor items on the two environment controllers: the first Super I/O's controller in
// the memory window at 0xFE100000 behind its bank lock, and the second controller behind
// ports 0xA65/0xA66 with its fan settings in the window at 0xFE110000.
#include "monitor.h"

#include "board_buses.h"
#include "ec_window.h"
#include "library/io.h"

namespace tuning_hub {
namespace {

// Reads, writes and initializes monitor items such as voltages, temperatures, fan speeds and fan
// settings on two controllers. An item id is resolved through a small cache in the hub to a table
// entry, whose chip and kind then choose the register access. Work on the first controller's bank
// happens inside a BANK_LOCK, and the second controller's memory window is used inside an
// EC_WINDOW_SCOPE. Readings come back as a value with a divisor, while fan-control settings travel
// as one packed 64-bit word that is unpacked through per-channel register tables.
constexpr UINT64 SIO_WINDOW = 0xFE100000;
constexpr UINT16 LOCK_INDEX = 0xA68, LOCK_DATA = 0xA69;
// The request is active low: clearing bit 0 asks for the bank and setting it gives the bank back,
// while bit 1 reports the grant.
constexpr UINT8 LOCK_REGISTER = 0x29, LOCK_RELEASE = 1u << 0, LOCK_GRANTED = 1u << 1;
constexpr UINT8 LDN_ENVIRONMENT = 4, ENV_ACCESS_REGISTER = 0xF3, ENV_ACCESS_BIT = 1u << 1;
constexpr UINT16 EC_INDEX = 0xA65, EC_DATA = 0xA66;
// A marker among the values: MonitorRead turns a reading equal to it into EFI_UNSUPPORTED.
constexpr UINT32 NO_VALUE = 0xFFFFFFFE;
// Numerator for Rpm: a count of 675 gives 1350000 / 1350 = 1000 rpm.
constexpr UINT32 TACH_CLOCK = 1350000;

// The index port has to be written before each data access, because it decides which register the
// data port reaches.
UINT8 LockRead() {
  IoWrite8(LOCK_INDEX, LOCK_REGISTER);
  return IoRead8(LOCK_DATA);
}
VOID LockWrite(UINT8 V) {
  IoWrite8(LOCK_INDEX, LOCK_REGISTER);
  IoWrite8(LOCK_DATA, V);
}

// Changes one bit and keeps the rest of the register. The guard selects the logical device for the
// length of the call, so it must be constructed before the read.
VOID EnvironmentAccess(BOOLEAN On) {
  SIO_CONFIG_GUARD Config(LDN_ENVIRONMENT);
  UINT8 V = SioRead(ENV_ACCESS_REGISTER);
  SioWrite(ENV_ACCESS_REGISTER, On ? (UINT8)(V | ENV_ACCESS_BIT) : (UINT8)(V & ~ENV_ACCESS_BIT));
}

// The first controller's register bank for a scope: asked for, granted within 24 ms or
// reported as not granted (nothing is then accessed).
class BANK_LOCK {
 public:
  BANK_LOCK() {
    // Only the release bit is changed, and the other bits of the lock register are written back as
    // read.
    LockWrite((UINT8)(LockRead() & ~LOCK_RELEASE));
    for (UINTN Poll = 0; Poll < TUNING_BANK_LOCK_POLLS; ++Poll) {
      // Tested before the stall, so a bank that is granted at once costs no waiting.
      if (LockRead() & LOCK_GRANTED) {
        mGranted = TRUE;
        break;
      }
      PmTimerStall(TUNING_BANK_LOCK_POLL_US, TUNING_PM_BASE);
    }
    // Runs only with the grant in hand; the destructor undoes it under the same condition.
    if (mGranted) EnvironmentAccess(FALSE);
  }
  // Reverses the constructor: environment access returns while the bank is still held, then the
  // release bit is set. The release also happens without a grant, to withdraw the request.
  ~BANK_LOCK() {
    if (mGranted) EnvironmentAccess(TRUE);
    LockWrite((UINT8)(LockRead() | LOCK_RELEASE));
  }
  BOOLEAN Granted() const { return mGranted; }
  // A copy would run the destructor a second time and give the bank back while the other object
  // still relies on it.
  BANK_LOCK(const BANK_LOCK &) = delete;
  BANK_LOCK &operator=(const BANK_LOCK &) = delete;

 private:
  // Must start as FALSE, since the constructor writes it only when the grant arrives.
  BOOLEAN mGranted = FALSE;
};

UINT8 SioReg(UINT16 Reg) { return MmioRead8(SIO_WINDOW + Reg); }
VOID SioSet(UINT16 Reg, UINT8 V) { MmioWrite8(SIO_WINDOW + Reg, V); }
// Bits outside Mask are ignored, so callers may pass a wider value; WriteSioSetting relies on this
// for the low three bits.
VOID SioUpdate(UINT16 Reg, UINT8 Mask, UINT8 Bits) { SioSet(Reg, (UINT8)((SioReg(Reg) & ~Mask) | (Bits & Mask))); }

UINT8 EcReg(UINT8 Reg) {
  IoWrite8(EC_INDEX, Reg);
  return IoRead8(EC_DATA);
}
VOID EcSet(UINT8 Reg, UINT8 V) {
  IoWrite8(EC_INDEX, Reg);
  IoWrite8(EC_DATA, V);
}

// A longer count means a slower fan. Counts 0 and 0xFFFF give 0 rpm, which also keeps the division
// away from zero.
UINT32 Rpm(UINT32 Count) { return (Count == 0 || Count == 0xFFFF) ? 0 : TACH_CLOCK / (2 * Count); }

// The division truncates before Factor is applied: 5 x 1 / 2 x 2 gives 4, not 5. Divide must not
// be 0.
UINT64 Scale(const TUNING_MONITOR_SCALER &S, UINT64 V) { return V * S.Multiply / S.Divide * S.Factor; }

// Tachometer count registers of the first controller (high, low).
constexpr UINT8 mSioTach[6][2] = {{0x18, 0x0D}, {0x19, 0x0E}, {0x1A, 0x0F}, {0x81, 0x80}, {0x83, 0x82}, {0x4D, 0x4C}};
// Low-byte registers; the high byte of the duty word goes to the next address.
constexpr UINT8 mSioDuty[6] = {0x40, 0x42, 0x44, 0xB4, 0xB6, 0xB8};
constexpr UINT8 mSioStop[6][2] = {{0x10, 0x1B}, {0x11, 0x1C}, {0x12, 0x1D}, {0x84, 0x85}, {0x86, 0x87}, {0x4E, 0x4F}};
// Register and bit that SioWriteItem sets for a manual duty. Channels share registers, so these
// bits are changed through a mask.
constexpr UINT8 mSioManual[6][2] = {{0x0C, 1u << 3}, {0x0C, 1u << 6}, {0x0C, 1u << 7},
                                    {0x0C, 1u << 0}, {0x0B, 1u << 6}, {0x0B, 1u << 7}};
// Indexed by channel minus 3, as channels 0 to 2 are read through the ports instead.
constexpr UINT16 mEcTachWindow[4] = {0x0A, 0x0C, 0x14, 0x16};  // channels 3-6

// Fan-control register table of the first controller: one 30-byte row per channel, each
// register named page << 8 | register in the 0xFE100000 window (0xFFFF: absent).
constexpr UINT16 NO_REGISTER = 0xFFFF;
// Members are all 16 bits wide so that a register can carry its page, and the masks follow the
// same width.
struct SIO_FAN_ROW {
  UINT16 Channel, Enable, EnableMask, Byte0, Byte1, Byte2, Bit47, Bit47Mask, Field, LowBits,
      LowMask, Byte3, Five, Mode, Reserved;
};
// Guards the row layout against added or reordered members.
static_assert(sizeof(SIO_FAN_ROW) == 30 && offsetof(SIO_FAN_ROW, Field) == 16 &&
              offsetof(SIO_FAN_ROW, Mode) == 26);
// Fan-control rows of the second controller (22 bytes): window offsets of the setting
// bytes, the split 16-bit value with the mask of its high byte, and the mode byte.
struct EC_FAN_ROW {
  UINT16 Channel, Byte0, Byte1, Byte2, Byte3, SplitLow, SplitHigh, SplitMask, Byte6, Mode, Reserved;
};
static_assert(sizeof(EC_FAN_ROW) == 22);

// This board: the channels of fans 5-7 (controls 0-2, curve points 9-35) at 0x100 +
// 8 x channel; the second controller's channels 0-50 at 0x200 + 8 x channel.
constexpr UINTN mSioFanRows = 3 + 27, mEcFanRows = 51;
// Wraps the array so that a constexpr function can return it and the table is built at compile
// time.
struct SIO_FAN_TABLE {
  SIO_FAN_ROW Row[mSioFanRows];
};
struct EC_FAN_TABLE {
  EC_FAN_ROW Row[mEcFanRows];
};
constexpr SIO_FAN_TABLE MakeSioFanTable() {
  SIO_FAN_TABLE T = {};
  for (UINT16 N = 0; N < mSioFanRows; ++N) {
    // Row 3 is channel 9: its block starts at 0x148 and its enable is bit 1 of register 0xF1.
    // Bit47 and Five both name the block's last register, using bit 7 and the low five bits.
    UINT16 Ch = N < 3 ? N : (UINT16)(N - 3 + 9), B = (UINT16)(0x100 + 8 * Ch);
    T.Row[N] = {Ch, (UINT16)(0xF0 + Ch / 8), (UINT16)(1u << (Ch % 8)), B, (UINT16)(B + 1), (UINT16)(B + 2),
                (UINT16)(B + 7), 0x80, (UINT16)(B + 4), (UINT16)(B + 5), 0x07, (UINT16)(B + 3), (UINT16)(B + 7),
                (UINT16)(B + 6), 0};
  }
  return T;
}
constexpr EC_FAN_TABLE MakeEcFanTable() {
  EC_FAN_TABLE T = {};
  for (UINT16 Ch = 0; Ch < mEcFanRows; ++Ch) {
    // Channel 5 starts at 0x228, and its eight setting bytes run on to the mode byte at 0x22F.
    UINT16 B = (UINT16)(0x200 + 8 * Ch);
    T.Row[Ch] = {Ch, B, (UINT16)(B + 1), (UINT16)(B + 2), (UINT16)(B + 3), (UINT16)(B + 4), (UINT16)(B + 5),
                 0xFF, (UINT16)(B + 6), (UINT16)(B + 7), 0};
  }
  return T;
}
constexpr SIO_FAN_TABLE mSioFans = MakeSioFanTable();
constexpr EC_FAN_TABLE mEcFans = MakeEcFanTable();
constexpr UINT16 EC_TAKE_REGISTER = 0x947;

// Searches by channel because rows are not indexed by it: on the first controller row 3 is channel
// 9. Channels without a row, such as 3 to 8 there, give nullptr.
template <typename ROW, UINTN N>
const ROW *FanRow(const ROW (&Rows)[N], UINT8 Ch) {
  for (const ROW &R : Rows)
    if (R.Channel == Ch) return &R;
  return nullptr;
}

// An absent register contributes zero bits to the packed setting instead of being read at 0xFFFF.
UINT8 SioRegOr0(UINT16 Reg) { return Reg == NO_REGISTER ? 0 : SioReg(Reg); }
VOID SioUpdateIf(UINT16 Reg, UINT8 Mask, UINT8 Bits) {
  if (Reg != NO_REGISTER) SioUpdate(Reg, Mask, Bits);
}

// The packed setting: bytes 0-3; bits 32-39 the eight-bit value (five bits in the field
// register, three in the low-bits register; without one a seven-bit field); bits 40-42
// the field register's top bits (read only); bit 47; bits 48-52; mode bits 56-59.
UINT64 ReadSioSetting(UINT8 Ch) {
  const SIO_FAN_ROW *R = FanRow(mSioFans.Row, Ch);
  // A channel without a row reads as 0, and the caller still reports success.
  if (R == nullptr) return 0;
  UINT64 V = UINT64{SioRegOr0(R->Byte0)} | UINT64{SioRegOr0(R->Byte1)} << 8 | UINT64{SioRegOr0(R->Byte2)} << 16 |
             UINT64{SioRegOr0(R->Byte3)} << 24;
  UINT8 Field = SioRegOr0(R->Field);
  // With Field 0x95 and low bits 3, the value is 0x15 << 3 | 3 = 0xAB, and the field's top bits
  // give 4 for bits 40-42.
  UINT8 Value8 = R->LowBits == NO_REGISTER ? (UINT8)(Field & 0x7F)
                                           : (UINT8)((Field & 0x1F) << 3 | (SioRegOr0(R->LowBits) & R->LowMask));
  V |= UINT64{Value8} << 32 | (UINT64)(Field >> 5) << 40;
  V |= (UINT64)((SioRegOr0(R->Bit47) & R->Bit47Mask) ? 1 : 0) << 47;
  V |= (UINT64)(SioRegOr0(R->Five) & 0x1F) << 48;
  // Mode bits 3-5 move to 56-58 and bit 1 moves to 59: 0x1A becomes 0xB. WriteSioSetting reverses
  // this with mask 0x3A.
  UINT8 Mode = SioRegOr0(R->Mode);
  V |= (UINT64)((Mode >> 3) & 7) << 56 | (UINT64)((Mode >> 1) & 1) << 59;
  return V;
}

// Enable off first, the fields (other bits of shared registers kept), enable on last.
VOID WriteSioSetting(UINT8 Ch, UINT64 V) {
  const SIO_FAN_ROW *R = FanRow(mSioFans.Row, Ch);
  if (R == nullptr) return;
  // Switched off so the channel does not run on a half-written setting. The register holds eight
  // channels' enables, hence the mask.
  SioUpdateIf(R->Enable, (UINT8)R->EnableMask, 0);
  const UINT16 Bytes[4] = {R->Byte0, R->Byte1, R->Byte2, R->Byte3};
  for (UINTN N = 0; N < 4; ++N) SioUpdateIf(Bytes[N], 0xFF, (UINT8)(V >> (8 * N)));
  UINT8 Value8 = (UINT8)(V >> 32);
  if (R->LowBits == NO_REGISTER) {
    SioUpdateIf(R->Field, 0x7F, Value8);
  } else {
    // Reverse of the split in ReadSioSetting: 0xAB puts 0x15 here and 3 in the low-bits register.
    // The field's top three bits stay as they were.
    SioUpdateIf(R->Field, 0x1F, (UINT8)(Value8 >> 3));
    SioUpdateIf(R->LowBits, (UINT8)R->LowMask, Value8);
  }
  // In this table the next line updates the same register, and the separate masks keep the two
  // writes from erasing each other.
  SioUpdateIf(R->Bit47, (UINT8)R->Bit47Mask, ((V >> 47) & 1) ? (UINT8)R->Bit47Mask : 0);
  SioUpdateIf(R->Five, 0x1F, (UINT8)((V >> 48) & 0x1F));
  SioUpdateIf(R->Mode, 0x3A, (UINT8)(((V >> 56) & 7) << 3 | ((V >> 59) & 1) << 1));
  SioUpdateIf(R->Enable, (UINT8)R->EnableMask, (UINT8)R->EnableMask);
}

// Needs the window open; EcRead and EcWriteItem hold an EC_WINDOW_SCOPE around the setting calls.
UINT8 EcWindowOr0(UINT16 Offset) { return Offset == NO_REGISTER ? 0 : MmioRead8(EC_MMIO_WINDOW_BASE + Offset); }
VOID EcWindowSet(UINT16 Offset, UINT8 V) {
  if (Offset != NO_REGISTER) MmioWrite8(EC_MMIO_WINDOW_BASE + Offset, V);
}

UINT64 ReadEcSetting(UINT8 Ch) {
  const EC_FAN_ROW *R = FanRow(mEcFans.Row, Ch);
  if (R == nullptr) return 0;
  const UINT16 Offsets[8] = {R->Byte0, R->Byte1, R->Byte2, R->Byte3, R->SplitLow, R->SplitHigh, R->Byte6, R->Mode};
  UINT64 V = 0;
  for (UINTN N = 0; N < 8; ++N) V |= UINT64{EcWindowOr0(Offsets[N])} << (8 * N);
  // Drops the bits of byte 5 that lie outside SplitMask. A mask of 0x07 would clear bits 43-47,
  // while this table's 0xFF clears none.
  return V & ~((UINT64)(UINT8)~R->SplitMask << 40);
}

VOID WriteEcSetting(UINT8 Ch, UINT64 V) {
  const EC_FAN_ROW *R = FanRow(mEcFans.Row, Ch);
  if (R == nullptr) return;
  const UINT16 Offsets[8] = {R->Byte0, R->Byte1, R->Byte2, R->Byte3, R->SplitLow, R->SplitHigh, R->Byte6, R->Mode};
  // Byte 5 alone is cut to its mask, matching what ReadEcSetting returns.
  for (UINTN N = 0; N < 8; ++N) EcWindowSet(Offsets[N], (UINT8)(V >> (8 * N)) & (N == 5 ? (UINT8)R->SplitMask : 0xFF));
  UINT64 Take = EC_MMIO_WINDOW_BASE + EC_TAKE_REGISTER;
  // Bit 0 is set after all eight bytes are in place, and the register's other bits are kept.
  MmioWrite8(Take, (UINT8)(MmioRead8(Take) | 1));
}

// Overloads the one-argument SioRead for configuration registers. The lock covers the whole
// function, so multi-register readings stay under one grant.
EFI_STATUS SioRead(const TUNING_MONITOR_ITEM &I, UINT64 *Value, UINT32 *Divisor) {
  BANK_LOCK Lock;
  if (!Lock.Granted()) return EFI_DEVICE_ERROR;
  UINT8 Ch = I.Channel;
  switch (I.Kind) {
    case TUNING_MONITOR_VOLTAGE: {
      if (Ch > 7) return EFI_UNSUPPORTED;
      UINT8 Raw = SioReg(Ch == 7 ? 0x28 : (UINT16)(0x20 + Ch));
      // Two extra bits per channel, four channels to a register: channel 5 uses bits 2-3 of 0x22E.
      // A raw count is 4 mV and a fraction step 1 mV, so raw 64 with fraction 2 is 25800, or 0.258
      // V before scaling.
      UINT8 Fraction = (UINT8)((SioReg(Ch < 4 ? 0x22D : 0x22E) >> (2 * (Ch % 4))) & 3);
      *Value = Scale(I.Scaler, (UINT64)Raw * 400 + Fraction * 100);
      *Divisor = 100000;
      return EFI_SUCCESS;
    }
    // Channels 1 to 5 read 0x2A to 0x2E, and any other channel reads 0x29. Whole degrees are
    // scaled to tenths.
    case TUNING_MONITOR_TEMPERATURE:
      *Value = (UINT64)SioReg((Ch >= 1 && Ch <= 5) ? (UINT16)(0x29 + Ch) : 0x29) * 10;
      *Divisor = 10;
      return EFI_SUCCESS;
    case TUNING_MONITOR_FAN_SPEED:
      if (Ch > 5) return EFI_UNSUPPORTED;
      *Value = Rpm((UINT32)SioReg(mSioTach[Ch][0]) << 8 | SioReg(mSioTach[Ch][1]));
      *Divisor = 1;
      return EFI_SUCCESS;
    // Bit 0 comes from one register shared by all channels; bits 1 and 2 tell whether the
    // channel's two limit bytes are nonzero.
    case TUNING_MONITOR_STATUS:
      if (Ch > 6) return EFI_UNSUPPORTED;
      *Value = (SioReg(0x02) != 0 ? 1 : 0) | (SioReg((UINT16)(0x30 + 2 * Ch)) ? 2 : 0) |
               (SioReg((UINT16)(0x31 + 2 * Ch)) ? 4 : 0);
      *Divisor = 1;
      return EFI_SUCCESS;
    case TUNING_MONITOR_FAN_CONTROL:
      *Value = ReadSioSetting(Ch);
      *Divisor = 1;
      return EFI_SUCCESS;
    default: return EFI_UNSUPPORTED;
  }
}

EFI_STATUS SioWriteItem(const TUNING_MONITOR_ITEM &I, UINT64 Value) {
  BANK_LOCK Lock;
  if (!Lock.Granted()) return EFI_DEVICE_ERROR;
  UINT8 Ch = I.Channel;
  switch (I.Kind) {
    case TUNING_MONITOR_DUTY_LIMIT:
      // A limit of 0 is stored as 255 in the low byte and 0 in the high byte.
      SioSet((UINT16)(0x30 + 2 * Ch), Value == 0 ? 255 : (UINT8)Value);
      SioSet((UINT16)(0x31 + 2 * Ch), (UINT8)(Value >> 8));
      return EFI_SUCCESS;
    case TUNING_MONITOR_DUTY: {
      if (Ch > 5) return EFI_UNSUPPORTED;
      SioUpdate(Ch < 3 ? 0x06 : 0x04, (UINT8)(1u << (Ch % 3)), 0);
      // 1 to 127 is a manual duty; anything else, including 0, writes the word 0x7F7F.
      BOOLEAN Manual = Value >= 1 && Value <= 127;
      if (Manual) SioUpdate(mSioManual[Ch][0], mSioManual[Ch][1], mSioManual[Ch][1]);
      UINT16 Word = Manual ? (UINT16)Value : 0x7F7F;
      // Only channels 0 and 1 get the top bit: duty 64 is 0x8040 there and 0x0040 on channel 2,
      // while duty 127 stays 0x007F.
      if (Ch <= 1 && Value < 127) Word |= 0x8000;
      SioSet(mSioDuty[Ch], (UINT8)Word);
      SioSet((UINT16)(mSioDuty[Ch] + 1), (UINT8)(Word >> 8));
      return EFI_SUCCESS;
    }
    case TUNING_MONITOR_FAN_STOP:
      // Zero writes 0xFF and any other value 0xFE, so the value acts as a switch and not as a
      // threshold.
      if (Ch > 5) return EFI_UNSUPPORTED;
      SioSet(mSioStop[Ch][0], Value == 0 ? 0xFF : 0xFE);
      SioSet(mSioStop[Ch][1], 0xFF);
      return EFI_SUCCESS;
    case TUNING_MONITOR_FAN_CONTROL:
      WriteSioSetting(Ch, Value);
      return EFI_SUCCESS;
    default: return EFI_UNSUPPORTED;
  }
}

EFI_STATUS EcRead(TUNING_HUB *Hub, const TUNING_MONITOR_ITEM &I, UINT64 *Value, UINT32 *Divisor) {
  UINT8 Ch = I.Channel;
  switch (I.Kind) {
    case TUNING_MONITOR_VOLTAGE:
      if (Ch > 7) return EFI_UNSUPPORTED;
      // 10 mV a count: at 1 mV the 8-bit register ends at 255 mV, 765 mV behind the x3
      // dividers, below any core voltage.
      *Value = Scale(I.Scaler, (UINT64)EcReg(Ch == 7 ? 40 : (UINT8)(32 + Ch)) * 1000);
      *Divisor = 100000;
      return EFI_SUCCESS;
    case TUNING_MONITOR_TEMPERATURE: {
      if (Ch == 3 || Ch == 4) return EFI_UNSUPPORTED;  // these sensors have no reading
      // Sensor 0 and channels from 5 up share register 41.
      UINT8 Reg = Ch == 1 ? 42 : Ch == 2 ? 43 : 41;
      *Value = (UINT64)EcReg(Reg) * 10;
      *Divisor = 10;
      return EFI_SUCCESS;
    }
    case TUNING_MONITOR_FAN_SPEED: {
      UINT32 Count = 0;
      if (Ch <= 2) {
        UINT8 High = EcReg((UINT8)(24 + Ch));
        Count = (UINT32)High << 8 | EcReg((UINT8)(24 + Ch));
      } else if (Ch <= 6) {
        // These counts live in the memory window and are read as one 16-bit access, so the window
        // is open just for this branch.
        EC_WINDOW_SCOPE Window(&Hub->Monitor.WindowOpen);
        Count = MmioRead16(EC_MMIO_WINDOW_BASE + mEcTachWindow[Ch - 3]);
      } else {
        return EFI_UNSUPPORTED;
      }
      *Value = Rpm(Count);
      *Divisor = 1;
      return EFI_SUCCESS;
    }
    // Uses the bit positions of the first controller's status, but bit 0 stays clear here.
    case TUNING_MONITOR_STATUS:
      *Value = (EcReg((UINT8)(48 + 2 * Ch)) ? 2 : 0) | (EcReg((UINT8)(49 + 2 * Ch)) ? 4 : 0);
      *Divisor = 1;
      return EFI_SUCCESS;
    case TUNING_MONITOR_FAN_CONTROL: {
      EC_WINDOW_SCOPE Window(&Hub->Monitor.WindowOpen);
      *Value = ReadEcSetting(Ch);
      *Divisor = 1;
      return EFI_SUCCESS;
    }
    default: return EFI_UNSUPPORTED;
  }
}

EFI_STATUS EcWriteItem(TUNING_HUB *Hub, const TUNING_MONITOR_ITEM &I, UINT64 Value) {
  UINT8 Ch = I.Channel;
  switch (I.Kind) {
    case TUNING_MONITOR_DUTY_LIMIT:
      EcSet((UINT8)(48 + 2 * Ch), Value == 0 ? 255 : (UINT8)Value);
      EcSet((UINT8)(49 + 2 * Ch), (UINT8)(Value >> 8));
      return EFI_SUCCESS;
    case TUNING_MONITOR_DUTY: {
      if (Ch > 2) return EFI_SUCCESS;  // channels 3 and 4 take no duty here
      // Same duty encoding as the first controller, without the extra top bit for channels 0 and
      // 1.
      UINT16 Word = (Value >= 1 && Value <= 127) ? (UINT16)Value : 0x7F7F;
      EcSet((UINT8)(64 + 2 * Ch), (UINT8)Word);
      EcSet((UINT8)(65 + 2 * Ch), (UINT8)(Word >> 8));
      return EFI_SUCCESS;
    }
    case TUNING_MONITOR_FAN_STOP:
      // Reports success without a write, so a caller cannot tell from the status that the channel
      // has no such register.
      if (Ch > 2) return EFI_SUCCESS;
      EcSet((UINT8)(16 + Ch), Value == 0 ? 0xFF : 0xFE);
      EcSet((UINT8)(27 + Ch), 0xFF);
      return EFI_SUCCESS;
    case TUNING_MONITOR_FAN_CONTROL: {
      EC_WINDOW_SCOPE Window(&Hub->Monitor.WindowOpen);
      WriteEcSetting(Ch, Value);
      return EFI_SUCCESS;
    }
    default: return EFI_UNSUPPORTED;
  }
}

}  // namespace

EFI_STATUS SelectMonitorItem(TUNING_HUB *Hub, UINT32 Id, const TUNING_MONITOR_ITEM **Item) {
  TUNING_MONITOR_STATE &M = Hub->Monitor;
  UINTN Free = TUNING_MONITOR_CACHE_SIZE;
  for (UINTN N = 0; N < TUNING_MONITOR_CACHE_SIZE; ++N) {
    // Entries fill from the front, so the first unmarked one ends the search and becomes the slot
    // for a miss.
    if (M.Selections[N].Mark != TUNING_CACHE_MARK) {
      Free = N;
      break;
    }
    if (M.Selections[N].Id == Id) {
      *Item = M.Selections[N].Item;
      return EFI_SUCCESS;
    }
  }
  for (const TUNING_MONITOR_ITEM *I = gTuningMonitorItems; I->Id < TUNING_MONITOR_ITEM_END; ++I) {
    if (I->Id != Id) continue;
    // With the cache full, a new item replaces entry 0 and the others stay.
    if (Free == TUNING_MONITOR_CACHE_SIZE) Free = 0;
    M.Selections[Free] = {TUNING_CACHE_MARK, Id, I};
    M.CurrentId = Id;
    *Item = I;
    return EFI_SUCCESS;
  }
  // An unknown id is not remembered, so it walks the whole item table on each call.
  return EFI_UNSUPPORTED;
}

// Use Value and Divisor only on success: a refused bank lock, for example, returns before either
// is written.
EFI_STATUS MonitorRead(TUNING_HUB *Hub, UINT32 Id, UINT64 *Value, UINT32 *Divisor) {
  const TUNING_MONITOR_ITEM *I = nullptr;
  EFI_STATUS Status = SelectMonitorItem(Hub, Id, &I);
  if (EFI_ERROR(Status)) return Status;
  switch (I->Chip) {
    case TUNING_CHIP_SIO: Status = SioRead(*I, Value, Divisor); break;
    case TUNING_CHIP_EC: Status = EcRead(Hub, *I, Value, Divisor); break;
    // Constants instead of a sensor: channel 0 voltage is 1.2 V before scaling, and temperature is
    // 55.0 degrees.
    case TUNING_CHIP_FIXED:
      if (I->Kind == TUNING_MONITOR_VOLTAGE && I->Channel == 0) {
        *Value = Scale(I->Scaler, 120000);
        *Divisor = 100000;
      } else if (I->Kind == TUNING_MONITOR_TEMPERATURE) {
        *Value = 550;
        *Divisor = 10;
      } else {
        return EFI_UNSUPPORTED;
      }
      break;
    default: return EFI_UNSUPPORTED;
  }
  if (!EFI_ERROR(Status) && *Value == NO_VALUE) Status = EFI_UNSUPPORTED;
  return Status;
}

// Items of the fixed chip have no registers, so a write to them ends as unsupported.
EFI_STATUS MonitorWrite(TUNING_HUB *Hub, UINT32 Id, UINT64 Value) {
  const TUNING_MONITOR_ITEM *I = nullptr;
  EFI_STATUS Status = SelectMonitorItem(Hub, Id, &I);
  if (EFI_ERROR(Status)) return Status;
  if (I->Chip == TUNING_CHIP_SIO) return SioWriteItem(*I, Value);
  if (I->Chip == TUNING_CHIP_EC) return EcWriteItem(Hub, *I, Value);
  return EFI_UNSUPPORTED;
}

// Init of the items that need one: sensor types, tachometer inputs and output drivers.
EFI_STATUS MonitorInitItem(TUNING_HUB *Hub, const TUNING_MONITOR_ITEM &I) {
  // Tested before the chip, so these kinds succeed without touching hardware.
  if (I.Kind == TUNING_MONITOR_VOLTAGE || I.Kind == TUNING_MONITOR_FAN_CONTROL) return EFI_SUCCESS;
  if (I.Chip == TUNING_CHIP_FIXED)
    return I.Kind == TUNING_MONITOR_VOLTAGE || I.Kind == TUNING_MONITOR_TEMPERATURE ? EFI_SUCCESS : EFI_UNSUPPORTED;
  BOOLEAN Output = I.Kind == TUNING_MONITOR_DUTY || I.Kind == TUNING_MONITOR_FAN_STOP;
  // The duty and fan-stop outputs have separate enable bits, 2 and 0, used for both controllers.
  UINT8 OutputBit = I.Kind == TUNING_MONITOR_DUTY ? 1u << 2 : 1u << 0;
  if (I.Chip == TUNING_CHIP_EC) {
    if (I.Kind == TUNING_MONITOR_TEMPERATURE) EcSet(81, (UINT8)(EcReg(81) | (1u << (I.Channel % 8))));
    if (Output) {
      // Index 7 selects the logical device, here 7. Each later pair writes the index first, since
      // the read and the write-back both go to the register last selected.
      IoWrite8(0x4E, 0x07);
      IoWrite8(0x4F, 0x07);
      IoWrite8(0x4E, 0x29); IoWrite8(0x4F, (UINT8)(IoRead8(0x4F) | 0x10));
      IoWrite8(0x4E, 0xC4); IoWrite8(0x4F, (UINT8)(IoRead8(0x4F) & ~0x10));
      IoWrite8(0x4E, 0xF6); IoWrite8(0x4F, 0x2C);
      EcSet(92, (UINT8)(EcReg(92) | OutputBit));
    }
    return EFI_SUCCESS;
  }
  // The braces end the configuration guard before BANK_LOCK is built, whose EnvironmentAccess
  // opens a guard on another logical device.
  if (Output) {
    SIO_CONFIG_GUARD Config(7);
    SioWrite(0x25, (UINT8)(SioRead(0x25) | 0x20));
    SioWrite(0xC0, (UINT8)(SioRead(0xC0) & ~0x20));
    SioWrite(0xF6, 0x0D);
  }
  BANK_LOCK Lock;
  if (!Lock.Granted()) return EFI_DEVICE_ERROR;
  if (I.Kind == TUNING_MONITOR_TEMPERATURE) SioUpdate(0x51, (UINT8)(1u << I.Channel), (UINT8)(1u << I.Channel));
  // Three channels per register from bit 4 up: channel 1 sets 0x20 in 0x13 and channel 4 sets 0x20
  // in 0x0C.
  if (I.Kind == TUNING_MONITOR_FAN_SPEED)
    SioUpdate(I.Channel < 3 ? 0x13 : 0x0C, (UINT8)(1u << (I.Channel % 3 + 4)), (UINT8)(1u << (I.Channel % 3 + 4)));
  // Clears the channel's own bit in 0x05, then sets bit 1 of register 0x00, which is common to all
  // channels.
  if (I.Kind == TUNING_MONITOR_DUTY_LIMIT) {
    SioUpdate(0x05, (UINT8)(1u << I.Channel), 0);
    SioUpdate(0x00, 0x02, 0x02);
  }
  if (Output) SioUpdate(0x5C, OutputBit, OutputBit);
  return EFI_SUCCESS;
}

}  // namespace tuning_hub
