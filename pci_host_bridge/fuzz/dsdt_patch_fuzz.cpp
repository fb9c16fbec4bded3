// The board's DSDT is outside input: the bytes after the first two become the AML of a
// DSDT; the first choose the room to grow and the value. Every root-bridge name is
// patched, as at ReadyToBoot; nothing may be read or written past the buffer, and the
// table's length must stay inside its capacity and agree with its header.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aml_table.h"

using namespace pci_host_bridge;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 2) return 0;
  const size_t Room = Data[0];
  const uint64_t Value = Data[1] & 1 ? ~0ull >> (Data[1] >> 2) : Data[1];
  Data += 2;
  Size -= 2;
  // A compiled table as the seed keeps its own header; anything else gets one.
  bool HasHeader = Size >= sizeof(EFI_ACPI_DESCRIPTION_HEADER) && std::memcmp(Data, "DSDT", 4) == 0;
  size_t Length = HasHeader ? Size : Size + sizeof(EFI_ACPI_DESCRIPTION_HEADER);
  std::vector<uint8_t> Buffer(Length + Room);
  if (HasHeader) {
    std::memcpy(Buffer.data(), Data, Size);
  } else {
    std::memcpy(Buffer.data(), "DSDT", 4);
    std::memcpy(Buffer.data() + sizeof(EFI_ACPI_DESCRIPTION_HEADER), Data, Size);
  }
  uint32_t Header = static_cast<uint32_t>(Length);
  std::memcpy(Buffer.data() + 4, &Header, 4);
  PCI_HB_AML_TABLE Table = {Buffer.data(), Length, Buffer.size()};
  const char *Names[] = {"_UID", "BRB", "BRL", "IOB", "IOL", "MBB", "MBL", "MAB", "MAM", "MAL"};
  for (const char *Device : {"PCI0", "PCI1"}) {
    for (const char *Name : Names) PatchAmlName(&Table, Device, Name, Value);
  }
  PatchAmlName(&Table, nullptr, "PEBS", Value);
  std::memcpy(&Header, Buffer.data() + 4, 4);
  if (Table.Length > Table.Capacity || Header != Table.Length) std::abort();
  return 0;
}
