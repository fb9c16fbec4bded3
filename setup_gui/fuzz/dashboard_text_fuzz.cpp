// The dashboard's texts made from engine prompts, which come from every driver's forms:
// the first byte picks a wrap width, the rest is UTF-16 text cut into strings at each NUL.
// The strings feed the wrapping, the peripherals list (as slot texts and as port prompt and
// value pairs) and the memory slot rows (the first four).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "front_end/dashboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  const UINT32 Width = Data[0];
  std::vector<CHAR16> Text((Size - 1) / 2 + 1, 0);
  std::memcpy(Text.data(), Data + 1, (Size - 1) / 2 * 2);
  std::vector<const CHAR16 *> Strings;
  for (size_t Start = 0; Start < Text.size();) {
    Strings.push_back(&Text[Start]);
    while (Start < Text.size() && Text[Start] != 0) Start++;
    Start++;
  }
  for (const CHAR16 *S : Strings) {
    CHAR16 Out[96];
    setup_gui::WrapAtBlank(S, Width, Out, sizeof(Out) / sizeof(Out[0]));
  }
  std::vector<setup_gui::PERIPHERAL_PORT> Ports;
  for (size_t i = 0; i + 1 < Strings.size(); i += 2) Ports.push_back({Strings[i], Strings[i + 1], (UINT32)i});
  static setup_gui::PERIPHERAL_LINES Lines;
  setup_gui::BuildPeripheralLines(Strings.data(), (UINT32)Strings.size(), Ports.data(), (UINT32)Ports.size(), &Lines);
  const CHAR16 *Prompts[setup_gui::MEMORY_SLOT_QUESTIONS] = {u"", u"", u"", u""};
  for (size_t i = 0; i < Strings.size() && i < setup_gui::MEMORY_SLOT_QUESTIONS; i++) Prompts[i] = Strings[i];
  static setup_gui::MEMORY_SLOT_LINES Slots;
  setup_gui::BuildMemorySlotLines(Prompts, (Width & 1) != 0, (Width & 2) != 0, &Slots);
  return 0;
}
