// A test driver that exercises the efi library backend on real firmware: memory
// primitives, processor and PCI access, delays, the DXE services table, pool, and debug
// output that stays on the serial port. Each failed check is printed; the driver returns
// EFI_SUCCESS only when all of them hold.
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/memory_allocation.h"
#include "library/pcd.h"
#include "library/timer.h"
#include "library/uefi_lib.h"
#include "uefi/protocols/simple_text_out.h"

namespace efi_smoke {
namespace {

UINTN mFailures = 0;

VOID Check(bool Holds, const CHAR8 *What) {
  if (!Holds) {
    mFailures++;
    DEBUG((DEBUG_ERROR, "SMOKE CHECK FAIL %a\n", What));
  }
}

UINT64 ReadTsc() {
  UINT32 Low, High;
  __asm__ volatile("rdtsc" : "=a"(Low), "=d"(High));
  return ((UINT64)High << 32) | Low;
}

// Overlapping copies both ways, fills and compares at odd offsets and lengths, so that
// both the word and the byte paths run.
VOID CheckMemory() {
  UINT8 Buffer[64];
  for (UINTN i = 0; i < sizeof(Buffer); i++) {
    Buffer[i] = (UINT8)i;
  }
  CopyMem(Buffer + 3, Buffer + 1, 40);  // forward overlap: copy from the end
  bool Forward = true;
  for (UINTN i = 0; i < 40; i++) {
    Forward = Forward && Buffer[3 + i] == (UINT8)(1 + i);
  }
  Check(Forward, "CopyMem overlapping upwards");

  for (UINTN i = 0; i < sizeof(Buffer); i++) {
    Buffer[i] = (UINT8)i;
  }
  CopyMem(Buffer + 1, Buffer + 11, 37);
  bool Backward = true;
  for (UINTN i = 0; i < 37; i++) {
    Backward = Backward && Buffer[1 + i] == (UINT8)(11 + i);
  }
  Check(Backward, "CopyMem overlapping downwards");

  SetMem(Buffer, sizeof(Buffer), 0x5A);
  SetMem(Buffer + 5, 21, 0xA5);
  bool Filled = Buffer[4] == 0x5A && Buffer[5] == 0xA5 && Buffer[25] == 0xA5 &&
                Buffer[26] == 0x5A;
  Check(Filled, "SetMem at an odd offset");

  UINT8 Other[64];
  CopyMem(Other, Buffer, sizeof(Other));
  Check(CompareMem(Other, Buffer, sizeof(Other)) == 0, "CompareMem of equal buffers");
  Other[37] ^= 1;
  Check(CompareMem(Other, Buffer, sizeof(Other)) != 0, "CompareMem sees one bit");
}

VOID CheckProcessor() {
  UINT32 MaxLeaf = 0, Ebx = 0, Ecx = 0, Edx = 0;
  AsmCpuid(0, &MaxLeaf, &Ebx, &Ecx, &Edx);
  Check(MaxLeaf >= 1 && (Ebx | Ecx | Edx) != 0, "CPUID leaf 0 names a vendor");
  // The local APIC base MSR exists on every x64 processor and has its enable bit set here.
  const UINT64 ApicBase = AsmReadMsr64(0x1B);
  Check((ApicBase & (1u << 11)) != 0, "IA32_APIC_BASE reads back enabled");
}

VOID CheckPci() {
  // Bus 0 device 0 is the host bridge on every PC: it answers with a vendor.
  const UINT16 Vendor = PciCf8Read16(PCI_LIB_ADDRESS(0, 0, 0, 0));
  Check(Vendor != 0xFFFF && Vendor != 0, "host bridge answers through 0xCF8");
  const UINT32 Id = PciCf8Read32(PCI_LIB_ADDRESS(0, 0, 0, 0));
  Check((UINT16)Id == Vendor, "32-bit and 16-bit 0xCF8 reads agree");
  Check(PciExpressBase() != 0, "an ECAM base is known");
}

VOID CheckDelay() {
  const UINT64 Start = ReadTsc();
  MicroSecondDelay(2000);
  const UINT64 Elapsed = ReadTsc() - Start;
  Check(Elapsed > 0, "MicroSecondDelay lets time pass");
}

VOID CheckTables() {
  Check(gImageHandle != nullptr && gST != nullptr && gBS != nullptr && gRT != nullptr,
        "library globals set");
  Check(gDS != nullptr && gDS->Hdr.Signature == DXE_SERVICES_SIGNATURE,
        "DXE services table found");
  Check(LibPcdGetOr(0xFFFFFF, 4, 0x1234) == 0x1234, "absent PCD reads as its default");
  UINT8 *Pool = (UINT8 *)AllocateZeroPool(4096);
  Check(Pool != nullptr && Pool[0] == 0 && Pool[4095] == 0, "zeroed pool");
  if (Pool != nullptr) {
    FreePool(Pool);
  }
}

// Error lines go to the serial port only: with the console's OutputString counted for a
// moment, one DEBUG_ERROR line must not reach it (the setup program shows what does).
UINTN mConsoleWrites = 0;
EFI_TEXT_STRING mConsoleOutput = nullptr;

EFI_STATUS EFIAPI CountingOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String) {
  mConsoleWrites++;
  return mConsoleOutput(This, String);
}

VOID CheckDebugStaysOffTheConsole() {
  if (gST == nullptr || gST->ConOut == nullptr) {
    return;
  }
  mConsoleOutput = gST->ConOut->OutputString;
  mConsoleWrites = 0;
  gST->ConOut->OutputString = CountingOutputString;
  DEBUG((DEBUG_ERROR, "backend check: an error line for the serial port only\n"));
  gST->ConOut->OutputString = mConsoleOutput;
  Check(mConsoleWrites == 0, "debug output stays off the console");
}

}  // namespace
}  // namespace efi_smoke

EFI_STATUS EFIAPI EfiBackendCheckEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  using namespace efi_smoke;
  mFailures = 0;
  CheckMemory();
  CheckProcessor();
  CheckPci();
  CheckDelay();
  CheckTables();
  CheckDebugStaysOffTheConsole();
  DEBUG((DEBUG_INFO, "backend check: %d failures\n", (UINT32)mFailures));
  return mFailures == 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}
