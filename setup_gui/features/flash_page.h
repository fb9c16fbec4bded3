// The firmware update page's model: the task (update from a file or a ZIP entry, or save the
// current firmware), the "?" options of an automatic start, the four pager pages, the run
// of the engine's flash tool with its read loop, start, polling, confirmation, finishing and
// the restart countdown. The page window drives it; the tool is FLASH_TOOL_TABLE.
#pragma once

#include "setup_gui/flash_tool_table.h"
#include "setup_gui/gui_types.h"
#include "toolkit/gui_seams.h"

namespace setup_gui {

inline constexpr UINTN FLASH_PATH_CHARS = 512;  // with the terminator
inline constexpr UINT32 FLASH_TASK_UPDATE = 0;
inline constexpr UINT32 FLASH_TASK_SAVE = 1;
inline constexpr UINT32 FLASH_PAGE_TASK = 0;
inline constexpr UINT32 FLASH_PAGE_FILE = 1;
inline constexpr UINT32 FLASH_PAGE_RUN = 2;
inline constexpr UINT32 FLASH_PAGE_DONE = 3;
inline constexpr UINT32 FLASH_BAR_IDLE = 0;
inline constexpr UINT32 FLASH_BAR_READY = 1;
inline constexpr UINT32 FLASH_BAR_RUNNING = 2;
inline constexpr INT32 FLASH_COUNTDOWN_SECONDS = 5;
// Polls of the read loop before the image counts as unreadable (1 ms apart).
inline constexpr UINT32 FLASH_READ_LOOP_POLLS = 10000;

struct FLASH_PAGE_STATE {
  FLASH_TOOL_TABLE *Tool;
  BOOLEAN Newer;             // the engine's newer tool (with FlashReset)
  BOOLEAN InsideEngineLoop;  // the page runs its own message loop
  UINT32 Task;
  UINT32 Mode;  // 0, 1 (default), 2
  CHAR16 Path[FLASH_PATH_CHARS];
  UINTN Run;
  BOOLEAN Polling, InReadLoop, Capsule, Deferred, Backup, Automatic, Direct, Secure, Confirmed;
  BOOLEAN BackupBox;      // "Also Update Backup BIOS" shown
  BOOLEAN BackupTicked;
  BOOLEAN Enabled;
  BOOLEAN Open;           // FALSE once the page closed itself
  BOOLEAN CloseRequested; // Esc while the page could not go
  BOOLEAN WentAdvanced;   // the countdown handed a capsule to the engine
  UINTN Value85;
  VOID *DirectImage;
  UINTN DirectSize;
  VOID *Image;            // the read file (pool, the page's)
  UINTN ImageSize;
  UINT32 FailureText;
  UINT32 TitleText;       // the tool's first line at opening: the page's title (0: none)
  UINT32 Page;
  INT32 Seconds;
  BOOLEAN Counting;
  UINT32 CountdownMs;     // time since the countdown's last second (the window's timer)
  UINT32 BarState;
  UINT32 BarValue;
  UINT32 BarText;
  UINT32 CardText;        // the reboot card's text during the countdown
};

// Messages pumped while the page waits inside its read loop (the window sets it); the
// default lets virtual time pass.
extern decltype(GUI_SEAMS::FlashPump) &gFlashPump;
// The default pump: a 1 ms stall.
VOID FlashStallPump(FLASH_PAGE_STATE *State);

// TRUE when Path ends in Extension (upper case, dot included), letters compared without case.
BOOLEAN FlashPathEndsWith(const CHAR16 *Path, const CHAR16 *Extension);
// How an info line too wide for the page is shown: broken after its first ":" and each part
// cut to the width. Width(Text, Chars) measures the first Chars characters. Lines[i] gets
// {start, length} of up to two parts; the number of parts.
UINTN FlashInfoLineParts(const CHAR16 *Text, INT32 MaxWidth, INT32 (*Width)(const CHAR16 *Text, UINTN Chars),
                         UINTN Parts[2][2]);
// Applies the options after "?" ("1" mode 0, "2" mode 2, "3" mode 1, "B"/"b" backup on/off)
// and cuts the path there. TRUE when the path had options.
BOOLEAN FlashParseOptions(FLASH_PAGE_STATE *State);
// Opens the page: Path alone is an automatic start, Path with Size a direct image.
// EFI_SUCCESS; the table's or the info's status (with "Korvo Not Installed");
// EFI_NOT_AVAILABLE_YET when no drive exists ("No disk drive found").
EFI_STATUS FlashPageOpen(FLASH_PAGE_STATE *State, const CHAR16 *Path, UINTN Size);
// Enters pager page Page (the task, file, run or done page).
VOID FlashEnterPage(FLASH_PAGE_STATE *State, UINT32 Page);
// A click on the progress bar: starts a ready update, or a save. EFI_SUCCESS; EFI_NOT_READY
// when the bar is not ready or not on the run page; EFI_ALREADY_STARTED inside the read loop; EFI_BUFFER_TOO_SMALL
// when the backup option does not fit the path.
EFI_STATUS FlashClickBar(FLASH_PAGE_STATE *State);
// One idle turn: a poll of the running tool.
VOID FlashIdle(FLASH_PAGE_STATE *State);
// The run finished (or failed): the done page and countdown, or the failure and the file page.
VOID FlashFinish(FLASH_PAGE_STATE *State);
// One second of the restart countdown.
VOID FlashTick(FLASH_PAGE_STATE *State);
// The reboot card: restart now (capsule mode for a newer engine's capsule update).
VOID FlashRebootNow(FLASH_PAGE_STATE *State);
// The user leaves the page (Esc, Back). FALSE while the read loop runs: the close waits.
BOOLEAN FlashRequestClose(FLASH_PAGE_STATE *State);
// Closes the run and frees what the page holds.
VOID FlashPageClose(FLASH_PAGE_STATE *State);

}  // namespace setup_gui
