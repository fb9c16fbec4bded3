// The debug sink on the board: every message to COM1, and only there. The console belongs
// to whoever owns the screen (the setup program captures it and shows what reaches it),
// so driver diagnostics never go to ConOut. The UART is the one the firmware set up; it
// is not reprogrammed here, only fed.
#include "efi/efi_backend.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/platform_backend.h"

namespace {

constexpr UINT16 COM1_BASE = 0x3F8;
constexpr UINT16 UART_THR = 0;  // transmit holding register
constexpr UINT16 UART_LSR = 5;  // line status register
constexpr UINT8 UART_LSR_THRE = 0x20;
constexpr UINT8 UART_LSR_ABSENT = 0xFF;  // floating bus: no UART decoded there
// Polls before a character is dropped: a stuck UART must not hang the boot.
constexpr UINTN UART_POLL_LIMIT = 100000;

VOID SerialWriteChar(CHAR8 Char) {
  for (UINTN Poll = 0; Poll < UART_POLL_LIMIT; Poll++) {
    const UINT8 Status = IoRead8(COM1_BASE + UART_LSR);
    if (Status == UART_LSR_ABSENT) {
      return;
    }
    if (Status & UART_LSR_THRE) {
      IoWrite8(COM1_BASE + UART_THR, (UINT8)Char);
      return;
    }
    __asm__ volatile("pause");
  }
}

VOID SerialWrite(const CHAR8 *Text) {
  for (; *Text != '\0'; Text++) {
    if (*Text == '\n') {
      SerialWriteChar('\r');
    }
    SerialWriteChar(*Text);
  }
}

}  // namespace

void PlatformDebugWrite(UINTN ErrorLevel, const CHAR8 *Text) {
  if (Text == nullptr) {
    return;
  }
  SerialWrite(Text);
}

void PlatformAssert(const CHAR8 *FileName, UINTN LineNumber, const CHAR8 *Description) {
  DebugPrint(DEBUG_ERROR, "ASSERT %a(%d): %a\n", FileName, (UINT32)LineNumber, Description);
  // Halted where a debugger finds it; the watchdog or the user resets the board.
  for (;;) {
    __asm__ volatile("pause");
  }
}
