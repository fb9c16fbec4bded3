#include "toolkit/library_alloc.h"

#include "toolkit/utility_memory.h"

namespace setup_gui {
namespace {

// The header keeps the block's total size in its first word; it is 16 bytes so that the
// libraries' pointers and 64-bit fields stay aligned.
constexpr size_t HEADER_SIZE = 16;

UINT32 *HeaderOf(VOID *Block) { return (UINT32 *)((UINT8 *)Block - HEADER_SIZE); }

}  // namespace

VOID *LibraryAlloc(size_t Size) {
  if (Size > LIBRARY_ALLOC_MAX) {
    return nullptr;
  }
  VOID *Raw = nullptr;
  if (EFI_ERROR(AllocateZeroed(&Raw, (UINT32)(Size + HEADER_SIZE)))) {
    return nullptr;
  }
  *(UINT32 *)Raw = (UINT32)(Size + HEADER_SIZE);
  return (UINT8 *)Raw + HEADER_SIZE;
}

VOID *LibraryRealloc(VOID *Block, size_t Size) {
  if (Block == nullptr) {
    return LibraryAlloc(Size);
  }
  if (Size > LIBRARY_ALLOC_MAX) {
    return nullptr;
  }
  VOID *Raw = HeaderOf(Block);
  UINT32 Total = *(UINT32 *)Raw;
  if (EFI_ERROR(ResizeBuffer(&Raw, (INT32)Total, (INT32)(Size + HEADER_SIZE)))) {
    return nullptr;
  }
  *(UINT32 *)Raw = (UINT32)(Size + HEADER_SIZE);
  return (UINT8 *)Raw + HEADER_SIZE;
}

VOID LibraryFree(VOID *Block) {
  if (Block != nullptr) {
    VOID *Raw = HeaderOf(Block);
    FreeAndClear(&Raw);
  }
}

}  // namespace setup_gui

#ifdef LODEPNG_NO_COMPILE_ALLOCATORS
// lodepng compiled from source leaves its allocators to its user (C++ linkage).
void *lodepng_malloc(size_t Size) { return setup_gui::LibraryAlloc(Size); }
void *lodepng_realloc(void *Block, size_t Size) { return setup_gui::LibraryRealloc(Block, Size); }
void lodepng_free(void *Block) { setup_gui::LibraryFree(Block); }
#endif

#ifdef FW_ZLIB_FROM_SOURCE
// zlib and minizip compiled from source take their memory here (C linkage): inflate's
// state and window through zcalloc, the unzip records through ALLOC.
extern "C" void *zcalloc(void *, unsigned Items, unsigned Size) {
  if (Size != 0 && Items > setup_gui::LIBRARY_ALLOC_MAX / Size) {
    return nullptr;
  }
  return setup_gui::LibraryAlloc((size_t)Items * Size);
}
extern "C" void zcfree(void *, void *Block) { setup_gui::LibraryFree(Block); }
extern "C" void *fw_unzip_alloc(size_t Size) { return setup_gui::LibraryAlloc(Size); }
extern "C" void fw_unzip_free(void *Block) { setup_gui::LibraryFree(Block); }
#endif
