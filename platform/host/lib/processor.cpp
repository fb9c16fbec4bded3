// CPUID and MSR access: the machine's processor model answers through the table.
#include <cpuid.h>

#include "host_table.h"
#include "library/io.h"

UINT32 AsmCpuidEx(UINT32 Index, UINT32 SubIndex, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx,
                  UINT32 *Edx) {
  UINT32 Registers[4] = {MAX_UINT32, MAX_UINT32, MAX_UINT32, MAX_UINT32};
  const HOST_PLATFORM_TABLE *Table = HostPlatformTableFor("CPUID before LibraryInitialize");
  if (Table != nullptr) {
    Table->Cpuid(Table->Context, Index, SubIndex, Registers);
  }
  UINT32 *Outputs[4] = {Eax, Ebx, Ecx, Edx};
  for (int Register = 0; Register < 4; Register++) {
    if (Outputs[Register] != nullptr) {
      *Outputs[Register] = Registers[Register];
    }
  }
  return Index;
}

UINT32 AsmCpuid(UINT32 Index, UINT32 *Eax, UINT32 *Ebx, UINT32 *Ecx, UINT32 *Edx) {
  return AsmCpuidEx(Index, 0, Eax, Ebx, Ecx, Edx);
}

// The simulated processor has no register state of its own: the host's processor answers,
// as the code that runs on it uses that state. 0 where XGETBV would fault: no OSXSAVE, or a
// register other than XCR0 and (when XGETBV_ECX_1 is there) XCR1.
UINT64 AsmXGetBv(UINT32 Index) {
  unsigned Eax, Ebx, Ecx, Edx;
  if (__get_cpuid(1, &Eax, &Ebx, &Ecx, &Edx) == 0 || (Ecx & bit_OSXSAVE) == 0) {
    return 0;
  }
  if (Index == 1) {
    if (__get_cpuid_count(0xD, 1, &Eax, &Ebx, &Ecx, &Edx) == 0 || (Eax & (1u << 2)) == 0) {
      return 0;
    }
  } else if (Index != 0) {
    return 0;
  }
  UINT32 Low, High;
  __asm__ volatile("xgetbv" : "=a"(Low), "=d"(High) : "c"(Index));
  return ((UINT64)High << 32) | Low;
}

UINT64 AsmReadMsr64(UINT32 Index) {
  const HOST_PLATFORM_TABLE *Table = HostPlatformTableFor("RDMSR before LibraryInitialize");
  return Table != nullptr ? Table->ReadMsr(Table->Context, Index) : MAX_UINTN;
}

UINT64 AsmWriteMsr64(UINT32 Index, UINT64 Value) {
  const HOST_PLATFORM_TABLE *Table = HostPlatformTableFor("WRMSR before LibraryInitialize");
  if (Table != nullptr) {
    Table->WriteMsr(Table->Context, Index, Value);
  }
  return Value;
}

// The machine answers the timestamp counter's MSR from its clock.
UINT64 AsmReadTsc() { return AsmReadMsr64(0x10); }
