// Profile slots and the settings blob of the setup engine.
#include "host/standins/profile_store.h"

#include <cstring>

namespace host {
namespace {

ProfileStore *gCurrent = nullptr;
constexpr char kSignature[4] = {'S', 'T', 'P', '1'};

void CopyOut(CHAR16 *out, size_t max_chars, const std::u16string &text) {
  if (out == nullptr || max_chars == 0) return;
  size_t n = text.size() < max_chars ? text.size() : max_chars;
  for (size_t i = 0; i < n; i++) out[i] = text[i];
  out[n] = 0;  // the caller's buffer holds max_chars + 1
}

}  // namespace

ProfileStore::ProfileStore() {
  table_.ProfileGetSlotRange = GetSlotRange;
  table_.ProfileGetSlotName = GetSlotName;
  table_.ProfileLoadSlot = LoadSlot;
  table_.ProfileSaveSlot = SaveSlot;
  table_.ProfileExportSettings = Export;
  table_.ProfileImportSettings = Import;
  gCurrent = this;
}

ProfileStore::~ProfileStore() {
  if (gCurrent == this) gCurrent = nullptr;
}

std::vector<uint8_t> ProfileStore::MakeSettings(size_t size, uint8_t seed) {
  std::vector<uint8_t> blob(size);
  for (size_t i = 0; i < size; i++) blob[i] = (uint8_t)(seed + i * 13);
  if (size >= 4) std::memcpy(blob.data(), kSignature, 4);
  return blob;
}

std::u16string ProfileStore::SavedName(UINTN slot) const {
  auto it = slots_.find(slot);
  return it == slots_.end() ? u"" : it->second.name;
}

VOID EFIAPI ProfileStore::GetSlotRange(BOOLEAN, UINTN *First, UINTN *Last, UINTN *NameLength) {
  *First = gCurrent->first_;
  *Last = gCurrent->last_;
  *NameLength = gCurrent->name_length_;
}

VOID EFIAPI ProfileStore::GetSlotName(BOOLEAN, UINTN Slot, CHAR16 *Text, UINTN TextChars, CHAR16 *Name) {
  auto it = gCurrent->slots_.find(Slot);
  CopyOut(Text, TextChars, it == gCurrent->slots_.end() ? u"" : it->second.text);
  CopyOut(Name, 32, it == gCurrent->slots_.end() ? u"" : it->second.name);
}

BOOLEAN EFIAPI ProfileStore::LoadSlot(UINTN Slot) {
  auto it = gCurrent->slots_.find(Slot);
  if (gCurrent->refuse_slots_ || it == gCurrent->slots_.end() || it->second.blob.empty()) return FALSE;
  gCurrent->settings_ = it->second.blob;
  return TRUE;
}

BOOLEAN EFIAPI ProfileStore::SaveSlot(UINTN Slot, CHAR16 *Name) {
  if (gCurrent->refuse_slots_) return FALSE;
  ProfileStore::Slot &s = gCurrent->slots_[Slot];
  s.name.clear();
  for (size_t i = 0; Name != nullptr && i < 32 && Name[i] != 0; i++) s.name.push_back((char16_t)Name[i]);
  s.text = s.name;
  s.blob = gCurrent->settings_;
  return TRUE;
}

VOID EFIAPI ProfileStore::Export(VOID *Buffer, UINTN *Size) {
  if (Buffer == nullptr) {
    *Size = gCurrent->settings_.size();
    return;
  }
  size_t n = *Size < gCurrent->settings_.size() ? *Size : gCurrent->settings_.size();
  std::memcpy(Buffer, gCurrent->settings_.data(), n);
  *Size = n;
}

UINTN EFIAPI ProfileStore::Import(VOID *Buffer, UINTN Size) {
  ProfileStore &s = *gCurrent;
  s.imports_++;
  s.last_import_.assign((const uint8_t *)Buffer, (const uint8_t *)Buffer + Size);
  if (Size != s.settings_.size() || Size < 4 || std::memcmp(Buffer, kSignature, 4) != 0) return kProfileRefusedText;
  s.settings_ = s.last_import_;
  return 0;
}

}  // namespace host
