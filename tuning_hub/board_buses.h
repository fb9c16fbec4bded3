// The four low-level buses of the FCH and the board: SMBus host and ASF controllers, the
// I2C masters, the Super I/O configuration port and the ACPI PM timer. Plain routines with
// fixed register sequences; they keep no state, poll without interrupts and bound every
// wait. Addresses are 8-bit (7-bit address << 1, bit 0 the read bit).
#pragma once

#include "uefi/uefi_base.h"

namespace tuning_hub {

inline constexpr UINT32 TUNING_I2C_FIRST_BASE = 0xFEDC3000;
inline constexpr UINT32 TUNING_I2C_SECOND_BASE = 0xFEDC5000;
inline constexpr UINTN TUNING_SMBUS_BLOCK_SIZE = 31;
// Polls of an SMBus status wait (each with a delay write: well over 100 ms).
inline constexpr UINTN TUNING_SMBUS_POLL_LIMIT = 100000;
// Polls of an I2C enable or activity wait.
inline constexpr UINTN TUNING_I2C_POLL_LIMIT = 100000;
// Identical PM timer readings in a row after which the timer counts as stopped.
inline constexpr UINTN TUNING_PM_STUCK_READS = 1000;

// The SMBus host I/O base from the FCH power-management byte 0xFED80301 (0xFF: 0x0B00).
// EFI_SUCCESS.
EFI_STATUS GetSmbusBase(UINT16 *Base);

// Byte-data write, five attempts. EFI_SUCCESS; EFI_DEVICE_ERROR (no controller, the
// device NAKed every attempt, or the controller stayed busy).
EFI_STATUS SmbusWriteByte(UINT8 Address, UINT8 Command, UINT8 Data);
// Byte-data read on the host controller (the DDR5 PMICs' registers). EFI_SUCCESS;
// EFI_DEVICE_ERROR (no controller, NAK, or the controller stayed busy); *Data only on
// success.
EFI_STATUS SmbusReadByte(UINT8 Address, UINT8 Command, UINT8 *Data);
// Block read of 31 bytes at command 0; *Count is 31 whatever the device sent.
// EFI_SUCCESS; EFI_DEVICE_ERROR as above.
EFI_STATUS SmbusReadBlock(UINT8 Address, UINT8 Reserved, UINT8 Data[TUNING_SMBUS_BLOCK_SIZE],
                          UINT8 *Count);
// Block write of Length (at most 32) bytes at command 0. EFI_SUCCESS; EFI_DEVICE_ERROR
// (as above, or Length over 32).
EFI_STATUS SmbusWriteBlock(UINT8 Address, UINT8 Reserved, UINT8 Length, const UINT8 *Data);
// One-byte block read at command 9. EFI_SUCCESS; EFI_DEVICE_ERROR.
EFI_STATUS SmbusBlockReadByte(UINT8 Address, UINT8 Reserved, UINT8 *Data);
// One-byte block write at Command. EFI_SUCCESS; EFI_DEVICE_ERROR.
EFI_STATUS SmbusBlockWriteByte(UINT8 Address, UINT8 Command, UINT8 Data);
// Byte-data read and write (five attempts) on the ASF controller. EFI_SUCCESS;
// EFI_DEVICE_ERROR.
EFI_STATUS AsfReadByte(UINT8 Address, UINT8 Command, UINT8 *Data);
EFI_STATUS AsfWriteByte(UINT8 Address, UINT8 Command, UINT8 Data);

// Waits Microseconds on the PM timer at PmBase + 8, across counter wraps. EFI_SUCCESS
// (also at once for a timer reading 0 or all ones when the wait is 100 us or more);
// EFI_TIMEOUT when the wait overshot by more than its length plus 1%, or the timer
// stopped counting during the wait.
EFI_STATUS PmTimerStall(UINT64 Microseconds, UINT16 PmBase);
// The PM timer's count (3.579545 MHz) at PmBase + 8.
UINT32 PmTimerRead(UINT16 PmBase);
// Ticks from Previous to Now: modular, so a wrap between two readings counts in full; a
// timer that runs backwards below 2^24 is a 24-bit timer that wrapped.
UINT32 PmTimerTicksBetween(UINT32 Previous, UINT32 Now);
inline constexpr UINT64 TUNING_PM_TIMER_HZ = 3579545;
// Microseconds of the waits the hardware needs (settle times, the controller's record,
// output lines) asked for so far; polls are not counted. The boot-time measurement sets
// the virtual time against it.
extern UINT64 gTuningRequestedWaitUs;

// Writes the Super I/O's configuration entry key to 0x2E. EFI_SUCCESS.
EFI_STATUS EnterSioConfig();
// A Super I/O register through index 0x2E and data 0x2F (in configuration mode).
UINT8 SioRead(UINT8 Register);
VOID SioWrite(UINT8 Register, UINT8 Value);

// Configuration mode of the Super I/O for a scope, with a logical device selected.
class SIO_CONFIG_GUARD {
 public:
  explicit SIO_CONFIG_GUARD(UINT8 LogicalDevice);
  ~SIO_CONFIG_GUARD();
  SIO_CONFIG_GUARD(const SIO_CONFIG_GUARD &) = delete;
  SIO_CONFIG_GUARD &operator=(const SIO_CONFIG_GUARD &) = delete;
};

// Sets up the I2C master at 0xFEDC3000 (pins, speed, thresholds). EFI_SUCCESS;
// EFI_DEVICE_ERROR when the controller does not follow its enable bit or stays active.
EFI_STATUS I2cInitController();
// Reads Length bytes from Register of the slave. EFI_SUCCESS; EFI_NOT_READY (the second
// controller's bus is held by another master); EFI_DEVICE_ERROR (abort, a poll limit).
EFI_STATUS I2cRead(UINT32 Base, UINT8 Address, UINT8 Register, UINT8 Length, UINT8 *Data);
// Writes one byte to Register of the slave. Statuses as I2cRead.
EFI_STATUS I2cWrite(UINT32 Base, UINT8 Address, UINT8 Register, UINT8 Reserved,
                    const UINT8 *Data);
// One byte on the controller at 0xFEDC3000, set up again first. Statuses as I2cRead.
EFI_STATUS I2cReadByte(UINT8 Address, UINT8 Register, UINT8 *Data);
EFI_STATUS I2cWriteByte(UINT8 Reserved, UINT8 Address, UINT8 Register, UINT8 Data);

}  // namespace tuning_hub
