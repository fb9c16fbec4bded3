// The change journal against a small reference model: random writes (odd sizes, sizes past
// 8, the same setting at another size), undos and clears, and after every step the ring
// must hold what the model holds. Then refusals and the report's budget.
#include "front_end/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "front_end/host_bridge.h"
#include "front_end/question_access.h"
#include "library/memory_allocation.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

constexpr size_t kStoreBytes = 256;
UINT8 gStore[2][kStoreBytes];

EFI_STATUS EFIAPI StoreRead(UINTN Store, UINTN Offset, UINTN Size, VOID *Buffer) {
  if (Store > 1 || Offset + Size > kStoreBytes) return EFI_DEVICE_ERROR;
  std::memcpy(Buffer, gStore[Store] + Offset, Size);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI StoreWrite(UINTN Store, UINTN Offset, UINTN Size, VOID *Buffer) {
  if (Store > 1 || Offset + Size > kStoreBytes) return EFI_DEVICE_ERROR;
  std::memcpy(gStore[Store] + Offset, Buffer, Size);
  return EFI_SUCCESS;
}

UINT8 gAccess = 0;
UINT16 EFIAPI PromptOf(const VOID *) { return 0x123; }
UINT8 EFIAPI AccessOf(const VOID *) { return gAccess; }

EFI_STATUS EFIAPI TwoOptions(const VOID *, VOID **, UINT16 **Ids, UINT64 **Values, UINT16 *Count,
                             VOID **, VOID **) {
  *Count = 2;
  *Ids = (UINT16 *)AllocateZeroPool(2 * sizeof(UINT16));
  *Values = (UINT64 *)AllocateZeroPool(2 * sizeof(UINT64));
  (*Ids)[0] = 0x10, (*Ids)[1] = 0x11;
  (*Values)[0] = 0, (*Values)[1] = 1;
  return EFI_SUCCESS;
}
CHAR16 *EFIAPI OptionString(EFI_HII_HANDLE, EFI_STRING_ID Id, const CHAR8 *) {
  const char16_t *text = Id == 0x10 ? u"Off" : Id == 0x11 ? u"On" : u"Fast Boot";
  return (CHAR16 *)AllocateCopyPool((std::char_traits<char16_t>::length(text) + 1) * 2, text);
}

struct ModelEntry {
  UINT32 store, offset;
  size_t size;
  std::vector<UINT8> old_value, new_value;
};

class JournalTest : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    std::memset(gStore, 0, sizeof(gStore));
    ops_.EngineReadVariable = StoreRead;
    ops_.EngineWriteVariable = StoreWrite;
    gControlOps = &ops_;
    JournalClear(FALSE);
    gJournalEnable = 0;
    JournalSetEnabled(TRUE);
  }
  void TearDown() override {
    JournalClear(FALSE);
    gJournalEnable = 0;
    gControlOps = nullptr;
    gHostPageOffsets = nullptr;
    gHostPageData = gHostControls = nullptr;
    ToolkitFixture::TearDown();
  }

  // The engine's write: reported to the journal first, then made.
  void EngineWrites(UINT32 store, UINT32 offset, std::vector<UINT8> data) {
    JournalRecordChange(store, offset, data.size(), data.data());
    StoreWrite(store, offset, data.size(), data.data());
  }

  static std::vector<UINT8> Bytes(UINT64 value, size_t size, const SETUP_CHANGE_ENTRY &e) {
    std::vector<UINT8> b(size);
    if (size <= 8)
      std::memcpy(b.data(), &value, size);
    else
      std::memcpy(b.data(), (const void *)(UINTN)value, size);
    return b;
  }

  void ExpectMatches(const std::deque<ModelEntry> &model) {
    ASSERT_EQ(JournalCount(), model.size());
    for (size_t i = 0; i < model.size(); i++) {
      const SETUP_CHANGE_ENTRY &e = gJournal[(gJournalTail + i) % SETUP_JOURNAL_RING];
      ASSERT_EQ(e.VarStore, model[i].store) << i;
      ASSERT_EQ(e.Offset, model[i].offset) << i;
      ASSERT_EQ(e.Size, model[i].size) << i;
      ASSERT_EQ(Bytes(e.OldValue, e.Size, e), model[i].old_value) << i;
      ASSERT_EQ(Bytes(e.NewValue, e.Size, e), model[i].new_value) << i;
      if (e.Size < 8) {
        // Inline values carry nothing above their size.
        ASSERT_EQ(e.OldValue >> (8 * e.Size), 0u) << i;
        ASSERT_EQ(e.NewValue >> (8 * e.Size), 0u) << i;
      }
    }
  }

  SETUP_CONTROL_OPS ops_{};
};

TEST_F(JournalTest, AgreesWithAReferenceModel) {
  std::mt19937 rng(20261227);
  std::deque<ModelEntry> model;
  size_t most = 0;
  const size_t sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16};
  for (int step = 0; step < 4000; step++) {
    int op = (int)(rng() % 100);
    if (op < 94) {
      UINT32 store = rng() % 2;
      UINT32 offset = (UINT32)(rng() % 90) * 2;  // 180 settings: the ring overflows
      size_t size = sizes[offset % 20 == 0 ? rng() % 10 : (offset / 2) % 10];
      std::vector<UINT8> data(size);
      for (auto &b : data) b = (UINT8)(rng() % 3);  // small values: changes back happen
      std::vector<UINT8> before(gStore[store] + offset, gStore[store] + offset + size);
      EngineWrites(store, offset, data);
      auto it = model.end();
      for (auto m = model.begin(); m != model.end(); ++m)
        if (m->store == store && m->offset == offset && m->size == size) it = m;
      if (it != model.end()) {
        ModelEntry e = *it;
        model.erase(it);
        if (e.old_value != data) {
          e.new_value = data;
          model.push_back(e);
        }
      } else if (before != data) {
        model.push_back({store, offset, size, before, data});
        if (model.size() > 127) model.pop_front();
      }
    } else if (op < 99) {
      EFI_STATUS status = JournalUndoLast();
      if (model.empty()) {
        ASSERT_EQ(status, EFI_NO_MEDIA);
      } else {
        ASSERT_EQ(status, EFI_SUCCESS);
        const ModelEntry &e = model.back();
        ASSERT_EQ(
            std::vector<UINT8>(gStore[e.store] + e.offset, gStore[e.store] + e.offset + e.size),
            e.old_value);
        model.pop_back();
      }
    } else {
      JournalClear(FALSE);
      model.clear();
    }
    most = std::max(most, model.size());
    ExpectMatches(model);
    if (HasFatalFailure()) {
      ADD_FAILURE() << "step " << step;
      return;
    }
  }
  EXPECT_EQ(most, 127u);  // the ring was full and evicted its oldest entries
}

TEST_F(JournalTest, WhatIsNotRecorded) {
  UINT8 value = 5;
  EXPECT_EQ(JournalRecordChange(SETUP_VARSTORE_NOT_JOURNALED, 0, 1, &value), EFI_NOT_READY);
  EXPECT_EQ(JournalRecordChange(0, kStoreBytes, 1, &value), EFI_DEVICE_ERROR);  // unreadable
  JournalSetEnabled(FALSE);
  EXPECT_EQ(JournalRecordChange(0, 0, 1, &value), EFI_NOT_READY);
  JournalSetEnabled(TRUE);
  EXPECT_EQ(JournalRecordFanChange(3, 1, nullptr, &value), EFI_NOT_READY);  // no old blob
  EXPECT_EQ(JournalCount(), 0u);
  CHAR16 *report = nullptr;
  UINTN size = 0;
  EXPECT_EQ(JournalFormatReport(&report, &size, 0), SETUP_STATUS_NOTHING_WRITTEN);
  FreePool(report);
}

TEST_F(JournalTest, GrayedSettingIsRefused) {
  // One page with one numeric control at store 0, offset 4, grayed by the engine.
  static UINT8 ifr[16] = {};
  ifr[10] = 4;
  static std::vector<UINT8> data(36), controls(64);
  static UINT32 offsets[2] = {1, 0};
  data[28] = 1;
  std::memset(controls.data(), 0, 64);
  controls[20] = 11;
  const UINT8 *ifr_pointer = ifr;
  std::memcpy(&controls[40], &ifr_pointer, 8);
  gHostPageOffsets = offsets;
  gHostPageData = data.data();
  gHostControls = controls.data();
  ops_.EngineGetPromptId = PromptOf;
  ops_.EngineGetAccess = AccessOf;
  gAccess = 3;
  UINT8 value = 9;
  EXPECT_EQ(JournalRecordChange(0, 4, 1, &value), EFI_ACCESS_DENIED);
  EXPECT_EQ(JournalCount(), 0u);
  gAccess = 0;
  EXPECT_EQ(JournalRecordChange(0, 4, 1, &value), EFI_SUCCESS);
  // No engine string for the prompt: the name says where the setting lives.
  ASSERT_NE(gJournal[gJournalTail].Name, nullptr);
  EXPECT_EQ(std::u16string((const char16_t *)gJournal[gJournalTail].Name), u"Var0 Offset=4");
}

TEST_F(JournalTest, ReportNamesOptionsByTheirTexts) {
  static UINT8 ifr[16] = {};
  ifr[10] = 4;
  static std::vector<UINT8> data(36), controls(64);
  static UINT32 offsets[2] = {1, 0};
  data[28] = 1;
  std::memset(controls.data(), 0, 64);
  controls[20] = 6;  // one-of
  const UINT8 *ifr_pointer = ifr;
  std::memcpy(&controls[40], &ifr_pointer, 8);
  gHostPageOffsets = offsets;
  gHostPageData = data.data();
  gHostControls = controls.data();
  gAccess = 0;
  ops_.EngineGetPromptId = PromptOf;
  ops_.EngineGetAccess = AccessOf;
  ops_.EngineGetOptionList = TwoOptions;
  SETUP_HOST_SERVICES services = {};
  services.HostGetString = OptionString;
  gHostServices = &services;
  EngineWrites(0, 4, {1});
  EngineWrites(0, 9, {3});  // no control here: raw values
  CHAR16 *out = nullptr;
  UINTN size = 0;
  ASSERT_EQ(JournalFormatReport(&out, &size, 0), EFI_SUCCESS);
  EXPECT_EQ(std::u16string((const char16_t *)out),
            u"Fast Boot \x7F  [Off] \x2192 [On]\nVar0 Offset=9 \x7F  [0] \x2192 [3]\n");
  FreePool(out);
  JournalClear(FALSE);
  gHostServices = nullptr;
}

TEST_F(JournalTest, ReportKeepsToItsBudget) {
  for (UINT32 i = 0; i < 3; i++) {
    std::vector<UINT8> v = {(UINT8)(i + 1)};
    EngineWrites(0, i, v);
  }
  ASSERT_EQ(JournalCount(), 3u);
  // Nameless entries: "Var0 Offset=N \x7F  [0] → [N+1]\n" is 28 characters.
  const size_t line = std::u16string(u"Var0 Offset=0 \x7F  [0] \x2192 [1]\n").size();
  struct Case {
    size_t chars;
    size_t lines;
  } cases[] = {{1, 0}, {line, 0}, {line + 1, 1}, {2 * line + 1, 2}, {10 * line, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chars);
    std::vector<CHAR16> buffer(c.chars + 8, 0x5A5A);
    CHAR16 *out = buffer.data();
    UINTN size = c.chars;
    EFI_STATUS status = JournalFormatReport(&out, &size, 0);
    EXPECT_EQ(status, c.lines == 0 ? SETUP_STATUS_NOTHING_WRITTEN : EFI_SUCCESS);
    std::u16string text((const char16_t *)out);
    EXPECT_EQ(text.size(), c.lines * line);
    EXPECT_EQ(buffer[c.chars], 0x5A5A);  // nothing past the buffer
  }
  CHAR16 *out = nullptr;
  UINTN size = 0;
  ASSERT_EQ(JournalFormatReport(&out, &size, 2), EFI_SUCCESS);
  EXPECT_EQ(std::u16string((const char16_t *)out).size(), 2 * line);
  EXPECT_EQ(size, 0x8000u);
  FreePool(out);
}

}  // namespace
}  // namespace setup_gui_test
