// SPD profile files as a drive could hold them, applied to a model of two writable and two
// read-only columns. The first byte chooses whether the stored CRC-32 is made to match.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "features/spd_setup.h"
#include "library/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) return 0;
  std::vector<uint8_t> File(Data + 1, Data + Size);
  if ((Data[0] & 1) != 0 && File.size() >= 8) {
    UINT32 Crc = CalculateCrc32(File.data() + 8, File.size() - 8);
    std::memcpy(File.data() + 4, &Crc, 4);
  }
  static UINT32 Allowed[] = {0, 3200, 4800, 6000};
  auto Model = std::make_unique<setup_gui::SPD_SETUP_MODEL>();
  std::memset(Model.get(), 0, sizeof(*Model));
  Model->Columns = 4;
  Model->Items = 3;
  for (UINT32 k = 0; k < 4; k++) {
    Model->Column[k].Flags = k < 2 ? SPD_COLUMN_WRITABLE : 0;
    Model->ColumnCrc[k] = 0x1000 + k;
  }
  for (UINT32 m = 0; m < 3; m++) Model->ItemCrc[m] = 0x2000 + m;
  Model->Item[0].Kind = SPD_ITEM_LIST;
  Model->Item[0].Allowed = Allowed;
  Model->Item[0].AllowedCount = 4;
  Model->AllowedFirst[0] = 1;
  Model->Item[1].Step = 2;
  Model->Item[1].Minimum = 22;
  setup_gui::SpdApplyProfileFile(Model.get(), File.data(), File.size());
  setup_gui::SpdRankProfiles(Model.get());
  return 0;
}
