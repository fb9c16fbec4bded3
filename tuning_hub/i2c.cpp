// FCH I2C masters (DesignWare type), set up again before every transfer.
#include "fch_registers.h"
#include "board_buses.h"
#include "library/io.h"
#include "tpl_guard.h"

namespace tuning_hub {
namespace {

// Register offsets from a controller's base address.
enum : UINT32 {
  IC_CON = 0x00, IC_TAR = 0x04, IC_DATA_CMD = 0x10, IC_INTR_MASK = 0x30,
  IC_RAW_INTR_STAT = 0x34, IC_RX_TL = 0x38, IC_TX_TL = 0x3C, IC_CLR_TX_ABRT = 0x54,
  IC_ENABLE = 0x6C, IC_STATUS = 0x70, IC_TXFLR = 0x74, IC_SDA_HOLD = 0x7C,
  IC_ENABLE_STATUS = 0x9C,
};
// The RAW_ bit belongs to IC_RAW_INTR_STAT, the STATUS_ bits to IC_STATUS and the CMD_ bits to
// IC_DATA_CMD, where they sit above the data byte.
enum : UINT32 {
  RAW_TX_ABORT = 1u << 6,
  STATUS_TFNF = 1u << 1, STATUS_RFNE = 1u << 3, STATUS_RFF = 1u << 4, STATUS_ACTIVITY = 1u << 5,
  CMD_READ = 0x100, CMD_STOP = 0x200,
};
constexpr UINT32 CON_MASTER_STANDARD = 0x63;  // master, standard speed, restart, no slave
constexpr UINT8 I2C0_PINS[] = {147, 148};
constexpr UINT8 SEMAPHORE_HELD = 0x01, SEMAPHORE_TAKE = 0x01, SEMAPHORE_GIVE = 0x02;
constexpr UINTN ABORT_CLEAR_TRIES = 100;
constexpr UINTN FIFO_POLLS = 100;
constexpr UINTN REGISTER_DRAIN_ROUNDS = 20;
constexpr UINTN RX_POLLS = 4096;
constexpr UINTN DATA_FIFO_ROUNDS = 1000;  // of 100 delays each
constexpr UINTN DATA_DRAIN_ROUNDS = 100;

UINT32 Read(UINT32 Base, UINT32 Reg) { return MmioRead32(Base + Reg); }
VOID Write(UINT32 Base, UINT32 Reg, UINT32 Value) { MmioWrite32(Base + Reg, Value); }

// Each port write takes bus time, which makes the loop a crude delay that needs no timer service.
VOID IoDelays(UINTN Count) {
  for (UINTN I = 0; I < Count; ++I) {
    IoWrite8(0xEB, 0);
  }
}

BOOLEAN Aborted(UINT32 Base) { return (Read(Base, IC_RAW_INTR_STAT) & RAW_TX_ABORT) != 0; }

// A write to IC_ENABLE takes effect with a lag, so the status register is polled until it agrees.
// On must be exactly TRUE or FALSE, because it is compared with a bool.
EFI_STATUS WaitEnableStatus(UINT32 Base, BOOLEAN On) {
  for (UINTN Poll = 0; Poll < TUNING_I2C_POLL_LIMIT; ++Poll) {
    if (((Read(Base, IC_ENABLE_STATUS) & 1) != 0) == On) {
      return EFI_SUCCESS;
    }
  }
  return EFI_DEVICE_ERROR;
}

// Waits for the transmit FIFO to empty, Rounds times 100 delays at most: EFI_SUCCESS; an
// abort (cleared) or bytes that never leave the FIFO (a stuck bus, not a finished one)
// EFI_DEVICE_ERROR.
EFI_STATUS DrainTxFifo(UINT32 Base, UINTN Rounds) {
  for (UINTN Round = 0; Round < Rounds; ++Round) {
    if (Aborted(Base)) {
      // Reading this register is what clears the abort; the value read is of no use.
      Read(Base, IC_CLR_TX_ABRT);
      return EFI_DEVICE_ERROR;
    }
    if (Read(Base, IC_TXFLR) == 0) {
      return EFI_SUCCESS;
    }
    IoDelays(100);
  }
  return EFI_DEVICE_ERROR;
}

// Address is in 8-bit form with the read/write bit lowest, so 0xA0 becomes target 0x50. The upper
// bits of IC_TAR are kept.
EFI_STATUS SetTarget(UINT32 Base, UINT8 Address) {
  UINT32 Target = Read(Base, IC_TAR);
  // The target may be changed only while the controller is disabled, hence the wait before the
  // write and the enabling after it.
  Write(Base, IC_ENABLE, 0);
  if (EFI_ERROR(WaitEnableStatus(Base, FALSE))) {
    return EFI_DEVICE_ERROR;
  }
  Write(Base, IC_TAR, (Target & ~0x3FFu) | ((UINT32)(Address >> 1) & 0x7F));
  Write(Base, IC_ENABLE, 1);
  return WaitEnableStatus(Base, TRUE);
}

// Sends the register number as a plain data byte without STOP, so that the read commands or the
// data byte of the caller continue the transfer.
EFI_STATUS SendRegister(UINT32 Base, UINT8 Register) {
  UINTN Try = 0;
  for (; Try < ABORT_CLEAR_TRIES; ++Try) {
    // A pending abort keeps the transmit FIFO flushed, so it must be gone before a byte is queued.
    // Clearing is repeated until the raw status shows it gone.
    Read(Base, IC_CLR_TX_ABRT);
    if (!Aborted(Base)) {
      break;
    }
  }
  if (Try == ABORT_CLEAR_TRIES) {
    return EFI_DEVICE_ERROR;
  }
  UINTN Poll = 0;
  for (; Poll < FIFO_POLLS && (Read(Base, IC_STATUS) & STATUS_TFNF) == 0; ++Poll) {
  }
  if (Poll == FIFO_POLLS) {
    return EFI_DEVICE_ERROR;
  }
  Write(Base, IC_DATA_CMD, Register);
  IoDelays(100);
  // At most 20 rounds of 100 delays, 2000 port writes, before the bus counts as stuck.
  return DrainTxFifo(Base, REGISTER_DRAIN_ROUNDS);
}

// The second controller's bus semaphore, taken with interrupts held off so that the test
// and the take are one step for this processor, and given back only by its taker.
class BUS_SEMAPHORE {
 public:
  // Only the second controller needs the semaphore; for another base Take succeeds without
  // touching it and the destructor writes nothing.
  explicit BUS_SEMAPHORE(UINT32 Base) : mNeeded(Base == TUNING_I2C_SECOND_BASE) {}
  ~BUS_SEMAPHORE() {
    if (mTaken) {
      MmioWrite8(FCH_I2C_SEMAPHORE, SEMAPHORE_GIVE);
    }
  }
  BUS_SEMAPHORE(const BUS_SEMAPHORE &) = delete;
  BUS_SEMAPHORE &operator=(const BUS_SEMAPHORE &) = delete;

  EFI_STATUS Take() {
    if (!mNeeded) {
      return EFI_SUCCESS;
    }
    TPL_GUARD Guard(TPL_HIGH_LEVEL);
    if (MmioRead8(FCH_I2C_SEMAPHORE) & SEMAPHORE_HELD) {
      return EFI_NOT_READY;
    }
    MmioWrite8(FCH_I2C_SEMAPHORE, SEMAPHORE_TAKE);
    // The take is read back: if the held bit did not stick, mTaken stays FALSE and the destructor
    // will not give back what was never obtained.
    if ((MmioRead8(FCH_I2C_SEMAPHORE) & SEMAPHORE_HELD) == 0) {
      return EFI_NOT_READY;
    }
    mTaken = TRUE;
    return EFI_SUCCESS;
  }

 private:
  BOOLEAN mNeeded;
  // Set only after a confirmed take, so that an early return of the caller releases the semaphore
  // exactly when it is owned.
  BOOLEAN mTaken = FALSE;
};

}  // namespace

// Sets up the first controller only. I2cRead and I2cWrite do not call it, so a direct caller needs
// a controller that is already configured.
EFI_STATUS I2cInitController() {
  const UINT32 Base = TUNING_I2C_FIRST_BASE;
  for (UINT8 Pin : I2C0_PINS) {
    MmioWrite8(FCH_IOMUX + Pin, 0);
  }
  // IC_CON, the target and the hold time can be changed only while the controller is disabled, so
  // everything up to the enabling below depends on this wait.
  Write(Base, IC_ENABLE, 0);
  if (EFI_ERROR(WaitEnableStatus(Base, FALSE))) {
    return EFI_DEVICE_ERROR;
  }
  // Interrupts are masked because the code polls; the raw status register still shows aborts.
  Write(Base, IC_INTR_MASK, 0);
  Write(Base, IC_RX_TL, 0);
  Write(Base, IC_TX_TL, 0);
  Write(Base, IC_CON, CON_MASTER_STANDARD);
  // Only the low byte, the transmit hold time, is replaced; the bits above it keep their value.
  Write(Base, IC_SDA_HOLD, (Read(Base, IC_SDA_HOLD) & ~0xFFu) | 0x40);
  Write(Base, IC_ENABLE, 1);
  if (EFI_ERROR(WaitEnableStatus(Base, TRUE))) {
    return EFI_DEVICE_ERROR;
  }
  Read(Base, IC_CLR_TX_ABRT);
  // An enabled controller may still be busy on the bus; success is reported only once the master
  // is idle.
  for (UINTN Poll = 0; Poll < TUNING_I2C_POLL_LIMIT; ++Poll) {
    if ((Read(Base, IC_STATUS) & STATUS_ACTIVITY) == 0) {
      return EFI_SUCCESS;
    }
  }
  return EFI_DEVICE_ERROR;
}

// Takes the semaphore, sends the register number, queues one read command per byte and then
// collects the bytes. On an error part way through collecting, the first bytes of Data are already
// overwritten.
EFI_STATUS I2cRead(UINT32 Base, UINT8 Address, UINT8 Register, UINT8 Length, UINT8 *Data) {
  BUS_SEMAPHORE Semaphore(Base);
  EFI_STATUS Status = Semaphore.Take();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (EFI_ERROR(SetTarget(Base, Address)) || EFI_ERROR(SendRegister(Base, Register))) {
    return EFI_DEVICE_ERROR;
  }
  for (UINTN I = 0; I < Length; ++I) {
    UINTN Poll = 0;
    for (; Poll < RX_POLLS && (Read(Base, IC_STATUS) & STATUS_RFF) != 0; ++Poll) {
    }
    if (Poll == RX_POLLS) {
      return EFI_DEVICE_ERROR;
    }
    // STOP goes with the last command only: for a Length of 3 the words are 0x100, 0x100 and
    // 0x300.
    Write(Base, IC_DATA_CMD, I + 1 == Length ? (CMD_READ | CMD_STOP) : CMD_READ);
  }
  for (UINTN I = 0; I < Length; ++I) {
    UINTN Poll = 0;
    for (; Poll < RX_POLLS && (Read(Base, IC_STATUS) & STATUS_RFNE) == 0; ++Poll) {
      // After an abort no byte will arrive, so the wait ends at once instead of running through
      // all its polls.
      if (Aborted(Base)) {
        Read(Base, IC_CLR_TX_ABRT);
        return EFI_DEVICE_ERROR;
      }
    }
    if (Poll == RX_POLLS) {
      return EFI_DEVICE_ERROR;
    }
    Data[I] = (UINT8)Read(Base, IC_DATA_CMD);
  }
  return EFI_SUCCESS;
}

// Writes exactly one byte, the one Data points to.
EFI_STATUS I2cWrite(UINT32 Base, UINT8 Address, UINT8 Register, UINT8 Reserved,
                    const UINT8 *Data) {
  BUS_SEMAPHORE Semaphore(Base);
  EFI_STATUS Status = Semaphore.Take();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Bytes still queued belong to an earlier transfer; changing the target now would disturb them,
  // so the call fails before touching anything.
  if (Read(Base, IC_TXFLR) != 0) {
    return EFI_DEVICE_ERROR;
  }
  if (EFI_ERROR(SetTarget(Base, Address)) || EFI_ERROR(SendRegister(Base, Register))) {
    return EFI_DEVICE_ERROR;
  }
  UINTN Round = 0;
  for (; Round < DATA_FIFO_ROUNDS && (Read(Base, IC_STATUS) & STATUS_TFNF) == 0; ++Round) {
    if (Aborted(Base)) {
      Read(Base, IC_CLR_TX_ABRT);
      return EFI_DEVICE_ERROR;
    }
    IoDelays(100);
  }
  if (Round == DATA_FIFO_ROUNDS) {
    return EFI_DEVICE_ERROR;
  }
  // The data byte carries STOP and ends the transfer. Success is reported once it has left the
  // FIFO without an abort.
  Write(Base, IC_DATA_CMD, CMD_STOP | *Data);
  return DrainTxFifo(Base, DATA_DRAIN_ROUNDS);
}

// Data is written only on success, since a single byte is read and stored as the last step.
EFI_STATUS I2cReadByte(UINT8 Address, UINT8 Register, UINT8 *Data) {
  if (EFI_ERROR(I2cInitController())) {
    return EFI_DEVICE_ERROR;
  }
  return I2cRead(TUNING_I2C_FIRST_BASE, Address, Register, 1, Data);
}

EFI_STATUS I2cWriteByte(UINT8 Reserved, UINT8 Address, UINT8 Register, UINT8 Data) {
  if (EFI_ERROR(I2cInitController())) {
    return EFI_DEVICE_ERROR;
  }
  return I2cWrite(TUNING_I2C_FIRST_BASE, Address, Register, 0, &Data);
}

}  // namespace tuning_hub
