// lodepng's chunk checksums through the project's CRC-32 (lodepng is C++: no C linkage).
#include <stddef.h>

#include "library/crc32.h"

unsigned lodepng_crc32(const unsigned char *Data, size_t Length) {
  return CalculateCrc32(Data, Length);
}
