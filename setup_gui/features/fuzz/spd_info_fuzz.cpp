// Prompt strings of the SPD information page as the engine could hand them over: the bytes
// are UCS-2 text split into fields and cells for every module and column.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "features/spd_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<CHAR16> Prompt(Size / 2 + 1, 0);
  std::memcpy(Prompt.data(), Data, Size / 2 * 2);
  auto Row = std::make_unique<setup_gui::SPD_INFO_ROW>();
  UINT32 Fields = setup_gui::SpdInfoSplitRow(Prompt.data(), Row.get());
  CHAR16 Out[160];
  for (UINT32 Module = 0; Module < Fields + 1; Module++) {
    setup_gui::SpdInfoValue(Row.get(), Module, Out, 160);
    for (UINT32 Column = 0; Column < 8; Column++) setup_gui::SpdInfoCell(Row.get(), Module, 8, Column, Out, 160);
  }
  return 0;
}
