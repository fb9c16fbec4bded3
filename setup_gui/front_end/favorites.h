// Favorites: the key list in the settings record, the favorites page filled with copies of
// the marked questions' statements, the mark on every favorite statement, the link table
// between a question's home page and the page it was copied to, and the three engine hooks.
#pragma once

#include "front_end/question_access.h"

namespace setup_gui {

struct GUI_PAGE_VIEW;

inline constexpr UINT16 SETUP_FAVORITES_PAGE_ID = 0x2809;
inline constexpr UINT32 SETUP_FAVORITE_KEYS = 64;
// Statements collected for one key (the first run of matching statements of a page).
inline constexpr UINT32 FAVORITE_COLLECT_MAX = 16;
// The link table: 128 KB of 16-byte records.
inline constexpr UINTN FAVORITE_LINK_TABLE_BYTES = 128 * 1024;
inline constexpr UINT8 FAVORITE_CLASS_REMEMBERED = 1, FAVORITE_CLASS_REFUSED = 7;
inline constexpr UINT8 FAVORITE_TARGET_KIND_PAGE = 1, FAVORITE_TARGET_KIND_OWN = 2,
                       FAVORITE_TARGET_KIND_NOT_COPIED = 14;
// The favorites page's warning for a key whose question is gone.
inline constexpr const CHAR16 *FAVORITE_MISSING_TEXT =
    u"WARNING! Pre-defined item not found. Please examine KRT for what's supposed to be here.";

enum FAVORITE_LIST_OP : UINT32 {
  FavoriteFind = 0,
  FavoriteAdd = 1,
  FavoriteRemove = 2,
  FavoriteCount = 3,
  FavoriteGet = 4,
};

// The key list of the settings record. Find: 0 or EFI_NOT_FOUND; add: 0, EFI_ACCESS_DENIED
// (present), EFI_VOLUME_FULL (64 keys); remove: 0 (later keys move down) or
// EFI_INVALID_PARAMETER (absent); count: 0..64; get: key number Key or
// EFI_INVALID_PARAMETER above 63; EFI_INVALID_PARAMETER for other ops; EFI_NOT_READY
// without a settings record.
UINT64 FavoriteListOp(UINT32 Op, UINT32 Key);
// EFI_ABORTED for a statement that cannot be a favorite (class 7, a reference to a page of
// kind 1 or to the favorites page), else EFI_SUCCESS.
EFI_STATUS CheckFavoriteCandidate(const SETUP_STATEMENT *Statement);
// Hook slot 0: a statement shown on the favorites page takes the home page of its copy.
VOID EFIAPI HookFindFavoriteHomePage(SETUP_STATEMENT *Statement);
// Hook slot 1: removes every copy and warning from the favorites page.
VOID EFIAPI HookClearFavoritesPage();
// Hook slot 2: marks the favorites of a page object, or with NULL fills the favorites page.
// EFI_SUCCESS; EFI_NOT_FOUND without the favorites page (NULL).
EFI_STATUS EFIAPI HookMarkFavorites(VOID *Page);
// F11 on a statement of the current page at row Position: adds or removes its question.
// EFI_SUCCESS; EFI_INVALID_PARAMETER (no statement, one that cannot be a favorite, no
// current or favorites page); EFI_VOLUME_FULL (the list is full, a message says so); the
// statuses of AddFavorite and RemoveFavorite.
EFI_STATUS ToggleFavorite(SETUP_STATEMENT *Statement, UINT32 Position);
// Copies the statements of Key to the favorites page. EFI_SUCCESS; EFI_NOT_FOUND (none:
// the warning text is added); EFI_OUT_OF_RESOURCES; the engine's status.
EFI_STATUS AddFavorite(SETUP_STATEMENT_FRAME *Favorites, UINT32 Key);
// Removes the copies of Key's statements and their marks. EFI_SUCCESS; EFI_NOT_FOUND.
EFI_STATUS RemoveFavorite(SETUP_STATEMENT_FRAME *Favorites, UINT32 Key);
// Relates a question's home page and a page it was copied to (once per distinct record;
// a full table drops the link).
VOID AddFavoriteLink(UINT16 PromptId, UINT32 PageA, UINT32 PageB, EFI_HII_HANDLE HiiHandle);
UINTN GetFavoriteLinkCount();
// F11: the favorites page becomes the view's and the engine's current page; the history
// remembers the page, tab (TabIndex + 1, 0 none) and, when the advanced frame was hidden,
// the way back to easy mode (the root is asked to show the frame). EFI_SUCCESS;
// EFI_ALREADY_STARTED when it is shown already; EFI_NOT_FOUND without the favorites page;
// EFI_OUT_OF_RESOURCES when the history is full.
EFI_STATUS ShowFavoritesPage(GUI_PAGE_VIEW *View, UINT32 TabIndex);
// The favorites page's statement count before its copies (0 after clearing).
UINT32 GetFirstCopyPosition();
// Frees the link table and forgets the remembered key (the session stops).
VOID FreeFavorites();

}  // namespace setup_gui
