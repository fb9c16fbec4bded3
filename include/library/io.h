// Hardware access: the only way driver code reaches ports, device registers, PCI
// configuration space and processor registers. Write functions return the value written.
// MMIO and PCI accesses must be aligned to their width (an ASSERT tells). On the host an
// access before LibraryInitialize ASSERTs and reads all ones.
#pragma once

#include "uefi/uefi_base.h"

UINT8 IoRead8(UINTN Port);
UINT16 IoRead16(UINTN Port);
UINT32 IoRead32(UINTN Port);
UINT8 IoWrite8(UINTN Port, UINT8 Value);
UINT16 IoWrite16(UINTN Port, UINT16 Value);
UINT32 IoWrite32(UINTN Port, UINT32 Value);

UINT8 MmioRead8(UINTN Address);
UINT16 MmioRead16(UINTN Address);
UINT32 MmioRead32(UINTN Address);
UINT64 MmioRead64(UINTN Address);
UINT8 MmioWrite8(UINTN Address, UINT8 Value);
UINT16 MmioWrite16(UINTN Address, UINT16 Value);
UINT32 MmioWrite32(UINTN Address, UINT32 Value);
UINT64 MmioWrite64(UINTN Address, UINT64 Value);
UINT32 MmioOr32(UINTN Address, UINT32 OrData);
UINT32 MmioAnd32(UINTN Address, UINT32 AndData);
UINT32 MmioAndThenOr32(UINTN Address, UINT32 AndData, UINT32 OrData);

// PCI configuration through the ECAM window (on the host its base is the machine's, on the
// board PcdPciExpressBaseAddress).
// Address: bus << 20 | device << 15 | function << 12 | register, as PCI_LIB_ADDRESS makes.
constexpr UINTN PCI_LIB_ADDRESS(UINTN Bus, UINTN Device, UINTN Function, UINTN Register) {
  return (Bus << 20) | (Device << 15) | (Function << 12) | Register;
}
UINT8 PciRead8(UINTN Address);
UINT16 PciRead16(UINTN Address);
UINT32 PciRead32(UINTN Address);
UINT8 PciWrite8(UINTN Address, UINT8 Value);
UINT16 PciWrite16(UINTN Address, UINT16 Value);
UINT32 PciWrite32(UINTN Address, UINT32 Value);
// The ECAM base the Pci* functions use.
UINTN PciExpressBase();

// PCI configuration through 0xCF8/0xCFC (bus 0-255, register 0-255), same address form.
UINT8 PciCf8Read8(UINTN Address);
UINT16 PciCf8Read16(UINTN Address);
UINT32 PciCf8Read32(UINTN Address);
UINT8 PciCf8Write8(UINTN Address, UINT8 Value);
UINT16 PciCf8Write16(UINTN Address, UINT16 Value);
UINT32 PciCf8Write32(UINTN Address, UINT32 Value);

// Processor registers. Any output pointer may be NULL; AsmCpuid* return Index.
UINT32 AsmCpuid(UINT32 Index, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx);
UINT32 AsmCpuidEx(UINT32 Index, UINT32 SubIndex, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx,
                  UINT32 *Edx);
// Extended control register Index (XGETBV; 0 is XCR0, the register state the OS or firmware
// enabled). Only when CPUID.1:ECX.OSXSAVE (bit 27) is set; the host answers 0 for a register
// its processor lacks.
UINT64 AsmXGetBv(UINT32 Index);
UINT64 AsmReadMsr64(UINT32 Index);
UINT64 AsmWriteMsr64(UINT32 Index, UINT64 Value);
// The timestamp counter (RDTSC); on the host it counts from the machine's clock.
UINT64 AsmReadTsc();
