// The hub's register maps, one per hardware block: the FCH's MMIO block (power-management
// bytes, IOMUX, I2C semaphore, watchdog, clock registers), the FCH power-management port
// pair, the reset port, the upper CMOS bank, and the GPIO shadow bits the two GPIO classes
// keep per line.
#pragma once

#include "library/io.h"
#include "uefi/uefi_base.h"

namespace tuning_hub {

// --- FCH MMIO block (0xFED80000) ----------------------------------------------------------
inline constexpr UINTN FCH_MMIO_BASE = 0xFED80000;
// Power-management bytes.
inline constexpr UINTN FCH_PM_WATCHDOG_DECODE = FCH_MMIO_BASE + 0x300;
inline constexpr UINT8 FCH_PM_WATCHDOG_DECODE_ENABLE = 0x80;
inline constexpr UINTN FCH_PM_SMBUS_BASE = FCH_MMIO_BASE + 0x301;
inline constexpr UINTN FCH_PM_SMBUS_ENABLE = FCH_MMIO_BASE + 0x302;
// The second I2C controller's bus semaphore and the pin functions (one byte per pin).
inline constexpr UINTN FCH_I2C_SEMAPHORE = FCH_MMIO_BASE + 0x914;
inline constexpr UINTN FCH_IOMUX = FCH_MMIO_BASE + 0xD00;
inline constexpr UINTN FCH_GPIO_PINS = FCH_MMIO_BASE + 0x1500;  // 32 bits per pin
// Watchdog: control byte and count (seconds).
inline constexpr UINTN FCH_WATCHDOG_CONTROL = FCH_MMIO_BASE + 0xB00;
inline constexpr UINTN FCH_WATCHDOG_COUNT = FCH_MMIO_BASE + 0xB04;
inline constexpr UINT8 FCH_WATCHDOG_START = 0x93;  // the failsafe's start, written twice
inline constexpr UINT8 FCH_WATCHDOG_RUN = 0x83;    // the clock generator's reset guard, written twice
inline constexpr UINT8 FCH_WATCHDOG_FIRED = 0x02;
// Clock registers.
inline constexpr UINTN FCH_CLK_08 = FCH_MMIO_BASE + 0xE08, FCH_CLK_10 = FCH_MMIO_BASE + 0xE10,
                       FCH_CLK_14 = FCH_MMIO_BASE + 0xE14, FCH_CLK_18 = FCH_MMIO_BASE + 0xE18,
                       FCH_CLK_1C = FCH_MMIO_BASE + 0xE1C, FCH_CLK_34 = FCH_MMIO_BASE + 0xE34,
                       FCH_CLK_40 = FCH_MMIO_BASE + 0xE40;
// Clock status: bit 17 is set while the FCH's own clock control is active (after PM
// register 4 bit 1 has enabled it). The FCH generator serves only then, and the FCH
// watchdog only while it is clear: one bit, read by both, with one meaning.
inline constexpr UINTN FCH_CLOCK_STATUS = FCH_MMIO_BASE + 0xE80;
inline constexpr UINT32 FCH_CLOCK_CONTROL_ACTIVE = 1u << 17;
// Clock straps: bits 22-23 equal to 2 keep the processor's second reference at 100 MHz.
inline constexpr UINTN FCH_CLOCK_STRAPS = FCH_MMIO_BASE + 0xEAC;
inline constexpr UINT32 FCH_CLOCK_STRAP_SHIFT = 22, FCH_CLOCK_STRAP_MASK = 3, FCH_CLOCK_STRAP_FIXED = 2;

// --- FCH power-management index/data ports -------------------------------------------------
inline constexpr UINT16 FCH_PM_INDEX_PORT = 0xCD6, FCH_PM_DATA_PORT = 0xCD7;
inline constexpr UINT8 FCH_PM_CLOCK_CONTROL = 4, FCH_PM_CLOCK_CONTROL_ENABLE = 1u << 1;

// --- reset port --------------------------------------------------------------------------------
inline constexpr UINT16 RESET_PORT = 0xCF9;
inline constexpr UINT8 RESET_HARD = 0x06;  // the failsafe's and the FCH generator's warm reset
inline constexpr UINT8 RESET_FULL = 0x0E;  // a full reset (the FCH generator on 17h models 70h-7Fh)

// --- upper CMOS bank (index 0x72, data 0x73) -----------------------------------------------------
inline constexpr UINT16 UPPER_CMOS_INDEX = 0x72, UPPER_CMOS_DATA = 0x73;
inline UINT8 UpperCmosRead(UINT8 Index) {
  IoWrite8(UPPER_CMOS_INDEX, Index);
  return IoRead8(UPPER_CMOS_DATA);
}
inline VOID UpperCmosWrite(UINT8 Index, UINT8 Value) {
  IoWrite8(UPPER_CMOS_INDEX, Index);
  IoWrite8(UPPER_CMOS_DATA, Value);
}

// --- GPIO shadow bits (a byte per line of the FCH GPIO and the GPIO block classes) ----------
inline constexpr UINT8 GPIO_SHADOW_VALID = 1u << 0;   // read once
inline constexpr UINT8 GPIO_SHADOW_OUTPUT = 1u << 1;  // the line is driven (not an input)
inline constexpr UINT8 GPIO_SHADOW_IN = 1u << 4;      // input level last read
inline constexpr UINT8 GPIO_SHADOW_OUT = 1u << 5;     // output level to drive
inline constexpr UINT8 GPIO_SHADOW_KEPT = 0xC0;       // bits a new read keeps

}  // namespace tuning_hub
