// A fresh machine and boot for one fuzz input (the library bound to it), and an exact-size
// heap copy of the input's bytes so that a read one byte past them is caught.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/boot.h"

namespace setup_gui_fuzz {

struct FuzzBoot {
  host::Machine Machine;
  host::Boot Boot;
  explicit FuzzBoot(size_t ArenaBytes) : Boot(Machine, Config(ArenaBytes)) { Boot.BindLibrary(); }
  static host::BootConfig Config(size_t ArenaBytes) {
    host::BootConfig C;
    C.arena_bytes = ArenaBytes;
    return C;
  }
};

struct ExactCopy {
  uint8_t *Bytes;
  size_t Length;
  ExactCopy(const uint8_t *Data, size_t Size) : Bytes((uint8_t *)malloc(Size == 0 ? 1 : Size)), Length(Size) {
    memcpy(Bytes, Data, Size);
  }
  ~ExactCopy() { free(Bytes); }
};

}  // namespace setup_gui_fuzz
