// The firmware update tool over a simulated flash part.
#include "host/standins/flash_tool.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

FlashTool *gCurrent = nullptr;
constexpr size_t kBlock = 4096;
constexpr UINT32 kTitleText = 0x9C0;
constexpr UINT32 kStepText = 0x9C1;

std::string Narrow(const CHAR16 *s, size_t max) {
  std::string out;
  for (size_t i = 0; s != nullptr && i < max && s[i] != 0; i++) out.push_back((char)s[i]);
  return out;
}

}  // namespace

FlashTool::FlashTool(Machine &machine, bool newer) : machine_(machine) {
  table_.FlashGetInfo = GetInfo;
  table_.FlashOpenUpdate = OpenUpdate;
  table_.FlashOpenSave = OpenSave;
  table_.FlashCloseRun = CloseRun;
  table_.FlashReboot = Reboot;
  table_.FlashPoll = Poll;
  table_.FlashGetProgress = GetProgress;
  table_.FlashGetStatusText = GetStatusText;
  table_.FlashGetSavedImage = GetSavedImage;
  table_.FlashConfirm = Confirm;
  table_.FlashStart = Start;
  table_.FlashHasBackupRom = HasBackupRom;
  table_.FlashSetUpdateBackup = SetUpdateBackup;
  table_.FlashNeedsRestart = NeedsRestart;
  table_.FlashSetPendingFile = SetPendingFile;
  table_.FlashSetKeepDmi = SetKeepDmi;
  table_.FlashSelectFile = SelectFile;
  table_.FlashReset = newer ? Reset : nullptr;
  table_.FlashNeedsConfirmation = NeedsConfirmation;
  if (Part().size() != kFlashPartBytes) Part().assign(kFlashPartBytes, 0xFF);
  gCurrent = this;
}

FlashTool::~FlashTool() {
  if (gCurrent == this) gCurrent = nullptr;
}

std::vector<uint8_t> FlashTool::MakeImage(uint8_t seed) {
  std::vector<uint8_t> image(kFlashPartBytes);
  for (size_t i = 0; i < image.size(); i++) image[i] = (uint8_t)(seed + i * 7);
  std::memcpy(image.data(), kFlashImageMagic, 8);
  return image;
}

void FlashTool::Program(const std::vector<uint8_t> &image) {
  std::vector<uint8_t> &part = Part();
  for (size_t block = 0; block < part.size(); block += kBlock) {
    std::memset(part.data() + block, 0xFF, kBlock);  // erase
    for (size_t i = block; i < block + kBlock; i++) part[i] &= image[i];  // program: 1 -> 0 only
  }
}

EFI_STATUS EFIAPI FlashTool::GetInfo(UINTN Kind, FLASH_INFO *Info) {
  FlashTool &t = *gCurrent;
  t.calls_.push_back("GetInfo(" + std::to_string(Kind) + ")");
  if (t.info_fails_) return EFI_NOT_FOUND;
  if (Info != nullptr) {
    std::memset(Info, 0, sizeof(*Info));
    const std::vector<UINT32> &texts = t.info_texts_[Kind != 0];
    if (texts.empty()) {
      Info->Lines = Kind == 0 ? 1 : 2;
      Info->TextId[0] = kTitleText;
      Info->TextId[1] = kStepText;
    } else {
      Info->Lines = std::min(texts.size(), (size_t)FLASH_INFO_LINES);
      std::copy(texts.begin(), texts.begin() + Info->Lines, Info->TextId);
    }
  }
  return EFI_SUCCESS;
}

UINTN EFIAPI FlashTool::OpenUpdate(VOID *Image, UINTN Size) {
  FlashTool &t = *gCurrent;
  t.calls_.push_back("OpenUpdate(" + std::to_string(Size) + ")");
  // The tool checks the image: the part's size and its signature.
  if (Image == nullptr || Size != kFlashPartBytes || std::memcmp(Image, kFlashImageMagic, 8) != 0) return 0;
  t.image_.assign((const uint8_t *)Image, (const uint8_t *)Image + Size);
  t.save_run_ = false;
  t.started_ = false;
  t.read_polls_ = 0;
  t.polls_ = 0;
  t.run_ = t.next_run_++;
  return t.run_;
}

UINTN EFIAPI FlashTool::OpenSave() {
  FlashTool &t = *gCurrent;
  t.calls_.push_back("OpenSave");
  t.save_run_ = true;
  t.polls_ = 0;
  t.run_ = t.next_run_++;
  return t.run_;
}

VOID EFIAPI FlashTool::CloseRun(UINTN Run) {
  gCurrent->calls_.push_back("CloseRun");
  if (Run == gCurrent->run_) gCurrent->run_ = 0;
}

VOID EFIAPI FlashTool::Reboot(UINTN Mode) { gCurrent->calls_.push_back("Reboot(" + std::to_string(Mode) + ")"); }

INTN EFIAPI FlashTool::Poll(UINTN Run, VOID *) {
  FlashTool &t = *gCurrent;
  if (Run == 0 || Run != t.run_) return FLASH_STATE_FAILED;
  if (!t.save_run_ && !t.started_) {
    // Before the start the tool reads and checks the image: two polls of progress.
    t.read_polls_++;
    t.calls_.push_back("Poll=read");
    return FLASH_STATE_RUNNING;
  }
  INTN state = t.script_.empty() ? FLASH_STATE_FINISHED
                                 : t.script_[t.polls_ < t.script_.size() ? t.polls_ : t.script_.size() - 1];
  t.polls_++;
  t.calls_.push_back("Poll=" + std::to_string(state));
  if (state == FLASH_STATE_FINISHED && !t.save_run_ && !t.image_.empty()) {
    t.Program(t.image_);
    t.image_.clear();
  }
  if (state == FLASH_STATE_SAVED) t.saved_ = t.Part();
  return state;
}

UINTN EFIAPI FlashTool::GetProgress(UINTN Run) {
  FlashTool &t = *gCurrent;
  if (!t.save_run_ && !t.started_) return Run == t.run_ ? (t.read_polls_ >= 2 ? 10000 : t.read_polls_ * 5000) : 0;
  size_t total = t.script_.size() > 1 ? t.script_.size() - 1 : 1;
  size_t done = t.polls_ < total ? t.polls_ : total;
  return Run == t.run_ ? done * 10000 / total : 0;
}

UINT32 EFIAPI FlashTool::GetStatusText(UINTN Run) {
  FlashTool &t = *gCurrent;
  INTN last = t.script_.empty() ? 0 : t.script_[(t.polls_ ? t.polls_ - 1 : 0) < t.script_.size() ? (t.polls_ ? t.polls_ - 1 : 0) : t.script_.size() - 1];
  return last == FLASH_STATE_FAILED || Run == 0 ? t.failure_text_ : kStepText;
}

UINTN EFIAPI FlashTool::GetSavedImage(UINTN Run, VOID **Buffer) {
  FlashTool &t = *gCurrent;
  t.calls_.push_back("GetSavedImage");
  if (Run != t.run_ || Buffer == nullptr || t.saved_.empty()) return 0;
  *Buffer = t.saved_.data();
  return t.saved_.size();
}

VOID EFIAPI FlashTool::Confirm(VOID *, UINTN Answer) { gCurrent->calls_.push_back("Confirm(" + std::to_string(Answer) + ")"); }

VOID EFIAPI FlashTool::Start(UINTN Run, BOOLEAN Mode0, BOOLEAN Mode2) {
  if (Run == gCurrent->run_) gCurrent->started_ = true;
  gCurrent->calls_.push_back("Start(" + std::to_string(Mode0 ? 1 : 0) + "," + std::to_string(Mode2 ? 1 : 0) + ")");
}

BOOLEAN EFIAPI FlashTool::HasBackupRom() { return gCurrent->has_backup_; }

VOID EFIAPI FlashTool::SetUpdateBackup(BOOLEAN On) { gCurrent->calls_.push_back(std::string("SetUpdateBackup(") + (On ? "1" : "0") + ")"); }

BOOLEAN EFIAPI FlashTool::NeedsRestart() { return gCurrent->needs_restart_; }

VOID EFIAPI FlashTool::SetPendingFile(const CHAR16 *Path, UINTN Characters) {
  FlashTool &t = *gCurrent;
  t.pending_.clear();
  for (UINTN i = 0; Path != nullptr && i < Characters && Path[i] != 0; i++) t.pending_.push_back((char16_t)Path[i]);
  t.calls_.push_back("SetPendingFile(" + Narrow(Path, Characters) + "," + std::to_string(Characters) + ")");
  std::vector<uint8_t> &blob = t.machine_.NvBlob("flash-tool-pending");
  blob.assign((const uint8_t *)t.pending_.data(), (const uint8_t *)(t.pending_.data() + t.pending_.size()));
}

VOID EFIAPI FlashTool::SetKeepDmi(BOOLEAN On) { gCurrent->calls_.push_back(std::string("SetKeepDmi(") + (On ? "1" : "0") + ")"); }

VOID EFIAPI FlashTool::SelectFile(const CHAR16 *Path) { gCurrent->calls_.push_back("SelectFile(" + Narrow(Path, 512) + ")"); }

VOID EFIAPI FlashTool::Reset() { gCurrent->calls_.push_back("Reset"); }

BOOLEAN EFIAPI FlashTool::NeedsConfirmation(UINTN) { return gCurrent->needs_confirmation_; }

}  // namespace host
