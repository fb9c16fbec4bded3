// The setup engine's firmware update tool (table 87) in its older and newer variants over a
// simulated flash part kept in the machine's non-volatile blob "flash-tool-part" (so the
// next boot sees what was flashed): the part erases 4 KiB blocks to 0xFF and programs bits
// from 1 to 0 only. An update run first reads its image (two polls of progress until
// FlashStart), then follows a poll script of states; an update run programs its image
// when the script reaches "finished", a save run hands out the part's contents. Every call
// is logged for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/machine.h"
#include "setup_gui/flash_tool_table.h"

namespace host {

inline constexpr size_t kFlashPartBytes = 64 * 1024;
inline constexpr char kFlashImageMagic[] = "KORVOIMG";

class FlashTool {
 public:
  FlashTool(Machine &machine, bool newer);
  ~FlashTool();
  FlashTool(const FlashTool &) = delete;
  FlashTool &operator=(const FlashTool &) = delete;

  FLASH_TOOL_TABLE *Table() { return &table_; }
  // The states FlashPoll answers in turn; the last one repeats.
  void SetPollScript(std::vector<INTN> states) { script_ = std::move(states); }
  void SetNeedsConfirmation(bool on) { needs_confirmation_ = on; }
  void SetNeedsRestart(bool on) { needs_restart_ = on; }
  void SetHasBackupRom(bool on) { has_backup_ = on; }
  void SetInfoFails(bool on) { info_fails_ = on; }
  // The text ids FlashGetInfo gives for Kind 0 (the page title first, then the lines under
  // "Current Flash") or Kind 1; at most FLASH_INFO_LINES are given.
  void SetInfoTexts(UINTN kind, std::vector<UINT32> ids) { info_texts_[kind != 0] = std::move(ids); }
  void SetFailureText(UINT32 id) { failure_text_ = id; }
  const std::vector<std::string> &Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  std::vector<uint8_t> &Part() { return machine_.NvBlob("flash-tool-part"); }
  const std::u16string &PendingFile() const { return pending_; }
  // A valid firmware image of the part's size whose bytes follow Seed.
  static std::vector<uint8_t> MakeImage(uint8_t seed);

 private:
  static EFI_STATUS EFIAPI GetInfo(UINTN Kind, FLASH_INFO *Info);
  static UINTN EFIAPI OpenUpdate(VOID *Image, UINTN Size);
  static UINTN EFIAPI OpenSave();
  static VOID EFIAPI CloseRun(UINTN Run);
  static VOID EFIAPI Reboot(UINTN Mode);
  static INTN EFIAPI Poll(UINTN Run, VOID *PageData);
  static UINTN EFIAPI GetProgress(UINTN Run);
  static UINT32 EFIAPI GetStatusText(UINTN Run);
  static UINTN EFIAPI GetSavedImage(UINTN Run, VOID **Buffer);
  static VOID EFIAPI Confirm(VOID *PageData, UINTN Answer);
  static VOID EFIAPI Start(UINTN Run, BOOLEAN Mode0, BOOLEAN Mode2);
  static BOOLEAN EFIAPI HasBackupRom();
  static VOID EFIAPI SetUpdateBackup(BOOLEAN On);
  static BOOLEAN EFIAPI NeedsRestart();
  static VOID EFIAPI SetPendingFile(const CHAR16 *Path, UINTN Characters);
  static VOID EFIAPI SetKeepDmi(BOOLEAN On);
  static VOID EFIAPI SelectFile(const CHAR16 *Path);
  static VOID EFIAPI Reset();
  static BOOLEAN EFIAPI NeedsConfirmation(UINTN Run);
  void Program(const std::vector<uint8_t> &image);

  Machine &machine_;
  FLASH_TOOL_TABLE table_{};
  std::vector<INTN> script_{FLASH_STATE_FINISHED};
  size_t polls_ = 0;
  bool needs_confirmation_ = false, needs_restart_ = false, has_backup_ = false, info_fails_ = false;
  std::vector<UINT32> info_texts_[2];  // by kind; empty: the tool's own title and step texts
  UINT32 failure_text_ = 0x4D;
  UINTN run_ = 0;
  UINTN next_run_ = 0x100;
  bool save_run_ = false;
  bool started_ = false;
  size_t read_polls_ = 0;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> saved_;
  std::u16string pending_;
  std::vector<std::string> calls_;
};

}  // namespace host
