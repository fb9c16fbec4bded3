// Debug output and assertions. Text goes to the platform's debug sink: on the host the
// machine's debug log, on the board the serial console.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr UINTN DEBUG_INIT = 0x00000001;
inline constexpr UINTN DEBUG_WARN = 0x00000002;
inline constexpr UINTN DEBUG_LOAD = 0x00000004;
inline constexpr UINTN DEBUG_FS = 0x00000008;
inline constexpr UINTN DEBUG_POOL = 0x00000010;
inline constexpr UINTN DEBUG_PAGE = 0x00000020;
inline constexpr UINTN DEBUG_INFO = 0x00000040;
inline constexpr UINTN DEBUG_DISPATCH = 0x00000080;
inline constexpr UINTN DEBUG_VARIABLE = 0x00000100;
inline constexpr UINTN DEBUG_BM = 0x00000400;
inline constexpr UINTN DEBUG_BLKIO = 0x00001000;
inline constexpr UINTN DEBUG_NET = 0x00004000;
inline constexpr UINTN DEBUG_UNDI = 0x00010000;
inline constexpr UINTN DEBUG_LOADFILE = 0x00020000;
inline constexpr UINTN DEBUG_EVENT = 0x00080000;
inline constexpr UINTN DEBUG_GCD = 0x00100000;
inline constexpr UINTN DEBUG_CACHE = 0x00200000;
inline constexpr UINTN DEBUG_VERBOSE = 0x00400000;
inline constexpr UINTN DEBUG_ERROR = 0x80000000;

// Prints an ASCII format (print.h's format set) at an error level; a message is cut at
// 511 characters.
VOID EFIAPI DebugPrint(UINTN ErrorLevel, const CHAR8 *Format, ...);
// Reports a failed assertion; on the host the test fails, on the board the image halts.
VOID DebugAssert(const CHAR8 *FileName, UINTN LineNumber, const CHAR8 *Description);

#if defined(FW_SILENT_DIAGNOSTICS)
// A shipping image: nothing printed, nothing checked, no text in the image. The arguments
// still compile (and count as used); a status given to ASSERT_EFI_ERROR is still evaluated.
#define DEBUG(Expression)    \
  do {                       \
    if (false) {             \
      DebugPrint Expression; \
    }                        \
  } while (false)
#define ASSERT(Expression)    \
  do {                        \
    if (false) {              \
      (VOID)(Expression);     \
    }                         \
  } while (false)
#define ASSERT_EFI_ERROR(StatusParameter) \
  do {                                    \
    (VOID)(StatusParameter);              \
  } while (false)
#else
#define DEBUG(Expression) DebugPrint Expression
#define ASSERT(Expression)                               \
  do {                                                   \
    if (!(Expression)) {                                 \
      DebugAssert(__FILE__, __LINE__, #Expression);      \
    }                                                    \
  } while (false)
// The status is evaluated once: it may be the call itself.
#define ASSERT_EFI_ERROR(StatusParameter)                                              \
  do {                                                                                 \
    EFI_STATUS AssertEfiErrorStatus = (StatusParameter);                               \
    if (EFI_ERROR(AssertEfiErrorStatus)) {                                             \
      DEBUG((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", AssertEfiErrorStatus)); \
      DebugAssert(__FILE__, __LINE__, #StatusParameter);                               \
    }                                                                                  \
  } while (false)
#endif
