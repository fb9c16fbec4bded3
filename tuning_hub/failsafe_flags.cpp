// The failsafe's flag word in the upper CMOS bank.
#include "fch_registers.h"
#include "failsafe.h"
#include "library/io.h"
#include "tpl_guard.h"

namespace tuning_hub {
namespace {

UINT32 ReadRaw() {
  UINT32 Word = 0;
  for (INTN Byte = 3; Byte >= 0; --Byte) {
    Word = (Word << 8) | UpperCmosRead((UINT8)(FAILSAFE_CMOS_INDEX + Byte));
  }
  return Word;
}

}  // namespace

UINT32 FailsafeReadFlags() {
  TPL_GUARD Guard(TPL_HIGH_LEVEL);  // index and data port are one access
  UINT32 Word = ReadRaw();
  if ((Word >> 8) != 0) {
    return Word & FAILSAFE_FLAG_FOREIGN;
  }
  return Word;
}

EFI_STATUS FailsafeWriteFlags(UINT32 Flags) {
  TPL_GUARD Guard(TPL_HIGH_LEVEL);
  for (UINTN Byte = 0; Byte < 4; ++Byte) {
    UpperCmosWrite((UINT8)(FAILSAFE_CMOS_INDEX + Byte), (UINT8)(Flags >> (8 * Byte)));
  }
  return ReadRaw() == Flags ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

}  // namespace tuning_hub
