// The host's debug sink: the machine's debug log through the platform table, stderr
// before the library is started (or with no machine at all). In the fuzz build that
// stderr stays quiet unless FW_DEBUG_OUTPUT asks for it: a target without a machine feeds
// its drivers rejected input by the million, and every failure line would bury the
// fuzzer's own report. Assertions are always printed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_table.h"
#include "library/platform_backend.h"

namespace {

#if defined(FW_HOST_DEBUG_QUIET)
// FW_DEBUG_OUTPUT set to anything but "" or "0" asks for the text.
bool AskedFor(const char *Setting) {
  return Setting != nullptr && Setting[0] != '\0' && std::strcmp(Setting, "0") != 0;
}
#endif

bool StderrWanted() {
#if defined(FW_HOST_DEBUG_QUIET)
  static const bool Wanted = AskedFor(std::getenv("FW_DEBUG_OUTPUT"));
  return Wanted;
#else
  return true;
#endif
}

}  // namespace

void PlatformDebugWrite(UINTN ErrorLevel, const CHAR8 *Text) {
  const HOST_PLATFORM_TABLE *Table = HostPlatformTable();
  if (Table != nullptr && Table->DebugWrite != nullptr) {
    Table->DebugWrite(Table->Context, ErrorLevel, Text);
    return;
  }
  if (Text != nullptr && StderrWanted()) {
    fputs(Text, stderr);
  }
}

void PlatformAssert(const CHAR8 *FileName, UINTN LineNumber, const CHAR8 *Description) {
  const HOST_PLATFORM_TABLE *Table = HostPlatformTable();
  if (Table != nullptr && Table->AssertFailed != nullptr) {
    Table->AssertFailed(Table->Context, FileName, LineNumber, Description);
    return;
  }
  fprintf(stderr, "ASSERT %s(%llu): %s\n", FileName, (unsigned long long)LineNumber, Description);
}
