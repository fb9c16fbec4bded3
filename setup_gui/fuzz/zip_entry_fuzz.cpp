// ZIP archives as a USB stick could carry them: the whole input is the archive. The entry is
// extracted and its size asked for alone; the engine refuses entries of odd size, so the
// walk goes past some.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/boot.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "toolkit/host_services.h"
#include "toolkit/zip_entry.h"

namespace {

using namespace setup_gui;

UINTN EFIAPI RefuseOddSizes(UINTN ValueId, ...) {
  VA_LIST Args;
  VA_START(Args, ValueId);
  UINTN Size = VA_ARG(Args, UINTN);
  VA_END(Args);
  return ValueId == SETUP_VALUE_ZIP_ENTRY_REFUSED ? (Size & 1) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1 || Size > (1u << 20)) return 0;
  host::Machine Machine;
  host::BootConfig Config;
  Config.arena_bytes = 128u << 20;
  host::Boot Boot(Machine, Config);
  Boot.BindLibrary();
  SETUP_HOST_SERVICES Services{};
  Services.HostGetValue = RefuseOddSizes;
  gHostServices = &Services;
  // An exact-size copy, so that reading one byte past the input is caught.
  uint8_t *Archive = (uint8_t *)std::malloc(Size);
  std::memcpy(Archive, Data, Size);
  VOID *Entry = nullptr;
  UINTN EntrySize = 0;
  if (ExtractZipEntry(Archive, Size, &Entry, &EntrySize) == EFI_SUCCESS) FreePool(Entry);
  (void)ExtractZipEntry(Archive, Size, nullptr, &EntrySize);
  std::free(Archive);
  gHostServices = nullptr;
  return 0;
}
