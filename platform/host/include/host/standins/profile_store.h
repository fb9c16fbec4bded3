// The setup engine's profile store (table 72): named slots that hold copies of the current
// settings blob, and the blob itself for profile files. An imported blob is taken only when
// it carries the store's signature and the blob's size; otherwise the store answers the id
// of its reason text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "setup_gui/profile_store_table.h"

namespace host {

inline constexpr UINTN kProfileRefusedText = 0x0321;

class ProfileStore {
 public:
  ProfileStore();
  ~ProfileStore();
  ProfileStore(const ProfileStore &) = delete;
  ProfileStore &operator=(const ProfileStore &) = delete;

  SETUP_PROFILE_STORE *Table() { return &table_; }
  // Slots First..Last and the longest name the store reports.
  void SetRange(UINTN first, UINTN last, UINTN name_length) { first_ = first, last_ = last, name_length_ = name_length; }
  // A slot offered with this list text (empty: not offered) and profile name.
  void SetSlot(UINTN slot, std::u16string text, std::u16string name) { slots_[slot] = {std::move(text), std::move(name), {}}; }
  // The current settings (a signature, then the bytes).
  void SetSettings(std::vector<uint8_t> blob) { settings_ = std::move(blob); }
  const std::vector<uint8_t> &Settings() const { return settings_; }
  const std::vector<uint8_t> &LastImport() const { return last_import_; }
  std::u16string SavedName(UINTN slot) const;
  void RefuseSlots(bool on) { refuse_slots_ = on; }
  size_t Imports() const { return imports_; }
  static std::vector<uint8_t> MakeSettings(size_t size, uint8_t seed);

 private:
  struct Slot {
    std::u16string text, name;
    std::vector<uint8_t> blob;
  };
  static VOID EFIAPI GetSlotRange(BOOLEAN ForLoad, UINTN *First, UINTN *Last, UINTN *NameLength);
  static VOID EFIAPI GetSlotName(BOOLEAN ForLoad, UINTN Slot, CHAR16 *Text, UINTN TextChars, CHAR16 *Name);
  static BOOLEAN EFIAPI LoadSlot(UINTN Slot);
  static BOOLEAN EFIAPI SaveSlot(UINTN Slot, CHAR16 *Name);
  static VOID EFIAPI Export(VOID *Buffer, UINTN *Size);
  static UINTN EFIAPI Import(VOID *Buffer, UINTN Size);

  SETUP_PROFILE_STORE table_{};
  UINTN first_ = 1, last_ = 3, name_length_ = 32;
  std::map<UINTN, Slot> slots_;
  std::vector<uint8_t> settings_;
  std::vector<uint8_t> last_import_;
  bool refuse_slots_ = false;
  size_t imports_ = 0;
};

}  // namespace host
