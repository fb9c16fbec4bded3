// The memory-profile tag on the memory-profile question's row.
#include "features/spd_profile_tag.h"

#include "front_end/host_bridge.h"
#include "front_end/session.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "setup_companion/companion_page_protocol.h"
#include "toolkit/host_services.h"

namespace setup_gui {

namespace {
// Looks up the name of the memory profile in use and writes it into a column of one page row. The
// question check comes first, so rows for other questions return before the companion is called.
// The profile number then passes through the engine, which maps it to a string id, and that id is
// resolved in the statement's own string package.
constexpr EFI_STRING_ID PROFILE_TEXT_FALLBACK = 2;  // the engine's text when it names none
constexpr UINT8 MEMORY_PROFILE_READ = 0;
}  // namespace

VOID AddMemoryProfileTag(SETUP_STATEMENT *Statement, VOID *Row) {
  COMPANION_PAGE_PROTOCOL *Page = (COMPANION_PAGE_PROTOCOL *)gCompanionPage;
  if (Statement == NULL || Page == NULL || Page->AccessMemoryProfile == NULL || gHostServices == NULL ||
      gHostServices->HostGetValue == NULL || gHostServices->HostSendCommand == NULL ||
      gHostServices->HostGetString == NULL || gSetRowColumnText == NULL) {
    return;
  }
  // Only the low byte of the answer counts, so 0x100 would still mean "not this question".
  if ((gHostServices->HostGetValue(SETUP_VALUE_MEMORY_PROFILE_QUESTION, Statement) & 0xFF) == 0) return;
  UINT8 Op = MEMORY_PROFILE_READ, State = 0, Value = 0;
  EFI_STATUS Status = Page->AccessMemoryProfile(&Op, &State, &Value);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SpdProfileTag: reading the memory profile failed: %r\n", Status));
    return;
  }
  UINTN Id = gHostServices->HostSendCommand(SETUP_COMMAND_MEMORY_PROFILE_TEXT, (UINTN)Value);
  // The engine's answer is a string id; 0 or anything wider is no text of its own.
  if (Id == 0 || Id > 0xFFFF) Id = PROFILE_TEXT_FALLBACK;
  CHAR16 *Text = gHostServices->HostGetString(Statement->Control.HiiHandle, (EFI_STRING_ID)Id, NULL);
  if (Text == NULL) {
    DEBUG((DEBUG_ERROR, "SpdProfileTag: no text for profile %d\n", Value));
    return;
  }
  CHAR16 Tag[SPD_PROFILE_TAG_CHARS + 1];
  // Longer text is cut to 80 characters. The extra element holds the terminator, and the pool
  // string can be freed once the copy exists.
  StrnCpyS(Tag, SPD_PROFILE_TAG_CHARS + 1, Text, SPD_PROFILE_TAG_CHARS);
  FreePool(Text);
  gSetRowColumnText(SPD_PROFILE_TAG_COLUMN, Row, Tag, 0);
}

}  // namespace setup_gui
