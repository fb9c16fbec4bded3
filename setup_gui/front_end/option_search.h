// The option search: an index of every question the user can reach from the main menu,
// built from the engine's live pages with their "en-US" prompts, the key-word search over
// it, the page path of a result, and the engine's current page while the search owns the
// screen (9999) with its restore on every way out. The search dialog's windows call these.
#pragma once

#include "front_end/question_access.h"
#include "setup_gui/setup_host_services.h"

namespace setup_gui {

inline constexpr UINT16 SEARCH_PAGE_UNMARKED = 0xFFFF;
inline constexpr UINT32 SEARCH_RESULT_MAX = 256;
inline constexpr UINT32 SEARCH_WORD_MAX = 16;
inline constexpr UINT32 SEARCH_TEXT_LENGTH = 27;  // characters of the search field
inline constexpr UINT32 SEARCH_PATH_MAX = 16;
inline constexpr UINT32 SEARCH_MENU_TAB_MAX = 8;
inline constexpr INT32 SEARCH_CURRENT_PAGE = 9999;  // the engine's page while searching
inline constexpr UINT32 SEARCH_NO_TEXT = 0xFFFFFFFF;

struct SEARCH_STATEMENT_ENTRY {
  SETUP_STATEMENT *Statement;
  UINT32 Text;  // offset of the prompt in the text pool; SEARCH_NO_TEXT: not searchable
};

struct SEARCH_PAGE_ENTRY {
  SETUP_PAGE_OBJECT *PageObject;
  SETUP_STATEMENT_FRAME *Frame;
  UINT16 Parent;  // page first reached from; 0 for a tab's first page
  UINT16 Index;   // own index when reachable; SEARCH_PAGE_UNMARKED: not searched
  UINT16 StatementCount;
  UINT16 Depth;
  SEARCH_STATEMENT_ENTRY *Statements;  // StatementCount of them
};

// The index is sized from the engine's counts (pages below 0xFFFF, statements per page up
// to 0xFFFF) and its text pool grows as prompts are added.
struct SEARCH_INDEX {
  SEARCH_PAGE_ENTRY *Pages;
  UINT32 PageCount;
  CHAR16 *TextPool;
  UINTN PoolSize;  // characters
  UINTN PoolUsed;
  SETUP_STATEMENT *Results[SEARCH_RESULT_MAX];
  UINT32 ResultCount;
};

// Builds the index anew from the engine's pages and main menu. EFI_SUCCESS (also for an
// engine without pages); EFI_OUT_OF_RESOURCES (the index is then empty).
EFI_STATUS BuildSearchIndex(SEARCH_INDEX *Index);
VOID FreeSearchIndex(SEARCH_INDEX *Index);
// Finds the questions whose prompt holds every blank-separated word of SearchText (A-Z
// case ignored, any order) into Results; the result count (at most 256).
UINT32 RunOptionSearch(SEARCH_INDEX *Index, const CHAR16 *SearchText);
// The pages from PageIndex up to its tab's first page, nearest first, into Pages (room for
// SEARCH_PATH_MAX); their count. Stops at an unmarked page and never loops.
UINT32 GetSearchPath(const SEARCH_INDEX *Index, UINT16 PageIndex, UINT16 *Pages);

// The engine's current page while the search is the current screen.
struct SEARCH_PAGE_STATE {
  INT32 SavedPage;
};
// Creation and reactivation: keep the current page and set 9999.
VOID EnterSearchPage(SEARCH_PAGE_STATE *State);
// Leaving for a page: the page (SavedPage when 0) and the page list's rebuild flag.
VOID LeaveSearchPage(SEARCH_PAGE_STATE *State, INT32 Page);
// Exit, deactivation, destruction: SavedPage again when the page is still 9999.
VOID RestoreSearchPage(SEARCH_PAGE_STATE *State);

}  // namespace setup_gui
