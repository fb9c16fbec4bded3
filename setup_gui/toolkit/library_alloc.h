// The memory of the outside libraries (lodepng, FreeType, zlib and minizip): zeroed
// boot-services pool with a size word ahead of the caller's bytes.
#pragma once

#include <stddef.h>

#include "uefi/uefi_base.h"

namespace setup_gui {

// Largest block the libraries may ask for: the pool's INT32 sizes less the header.
inline constexpr size_t LIBRARY_ALLOC_MAX = 0x7FFFFFFF - 16;

// A zeroed block of Size bytes; NULL when the pool has no room or Size exceeds
// LIBRARY_ALLOC_MAX.
VOID *LibraryAlloc(size_t Size);
// Block resized to Size (contents kept up to the smaller size); a NULL Block is a new
// block. NULL (Block kept) when the pool has no room or Size is too large.
VOID *LibraryRealloc(VOID *Block, size_t Size);
// Releases a block; NULL is ignored.
VOID LibraryFree(VOID *Block);

}  // namespace setup_gui
