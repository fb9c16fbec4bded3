// The question access layer over engine records written byte by byte (not through the
// layer's own structures): shown-control counting, FindItemKey, option and numeric values,
// the checks a write makes, and writes refused while the engine waits in a dialog.
#include "front_end/question_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "front_end/host_bridge.h"
#include "library/memory_allocation.h"
#include "toolkit/host_services.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

// One control as the test's engine knows it.
struct FakeQuestion {
  UINT16 type;
  UINT16 prompt;
  UINT16 offset;
  UINT8 size;
  UINT8 access = 0;
  UINT64 minimum = 0, maximum = 0;
  std::vector<UINT64> options = {};
  UINT16 question_id = 0;
};

// The test's engine: a store of 64 bytes and the control functions over its questions.
struct FakeEngine {
  std::vector<FakeQuestion> questions;
  std::vector<std::vector<UINT8>> ifr;
  UINT8 store[64] = {};
  std::vector<std::pair<UINTN, UINT64>> writes;  // offset, value

  static FakeEngine *Self;
  static const FakeQuestion &OfIfr(const VOID *Ifr) {
    return Self->questions[((const UINT8 *)Ifr)[12]];
  }
  static const FakeQuestion &OfControl(const VOID *Control) {
    const UINT8 *Ifr;
    std::memcpy(&Ifr, (const UINT8 *)Control + 40, 8);
    return OfIfr(Ifr);
  }
  static EFI_STATUS EFIAPI Read(UINTN Store, UINTN Offset, UINTN Size, VOID *Buffer) {
    if (Store != 0 || Offset + Size > sizeof(Self->store)) return EFI_INVALID_PARAMETER;
    std::memcpy(Buffer, Self->store + Offset, Size);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Write(UINTN Store, UINTN Offset, UINTN Size, VOID *Buffer) {
    if (Store != 0 || Offset + Size > sizeof(Self->store)) return EFI_INVALID_PARAMETER;
    std::memcpy(Self->store + Offset, Buffer, Size);
    UINT64 v = 0;
    std::memcpy(&v, Buffer, Size < 8 ? Size : 8);
    Self->writes.push_back({Offset, v});
    return EFI_SUCCESS;
  }
  static UINTN EFIAPI Size(const VOID *Control) { return OfControl(Control).size; }
  static UINT8 EFIAPI Access(const VOID *Control) { return OfControl(Control).access; }
  static UINT16 EFIAPI Prompt(const VOID *Ifr) { return OfIfr(Ifr).prompt; }
  static UINT64 EFIAPI Minimum(const VOID *Ifr) { return OfIfr(Ifr).minimum; }
  static UINT64 EFIAPI Maximum(const VOID *Ifr) { return OfIfr(Ifr).maximum; }
  static UINT64 EFIAPI Step(const VOID *Ifr) { return 1; }
  static EFI_STATUS EFIAPI Options(const VOID *Control, VOID **, UINT16 **Ids, UINT64 **Values,
                                   UINT16 *Count, VOID **, VOID **) {
    const FakeQuestion &q = OfControl(Control);
    *Count = (UINT16)q.options.size();
    *Ids = (UINT16 *)AllocateZeroPool(q.options.size() * 2 + 2);
    *Values = (UINT64 *)AllocateZeroPool(q.options.size() * 8 + 8);
    for (size_t i = 0; i < q.options.size(); i++) {
      (*Values)[i] = q.options[i];
      (*Ids)[i] = (UINT16)(0x200 + i);
    }
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Records(const VOID *, VOID *Records, UINT16 Count) {
    std::memset(Records, 0, Count * 40u);
    ((UINT8 *)Records)[40 + 32] = 1;  // the second option is grayed
    return EFI_SUCCESS;
  }
};
FakeEngine *FakeEngine::Self = nullptr;

template <typename T>
void Put(std::vector<UINT8> &b, size_t at, T v) {
  if (b.size() < at + sizeof(T)) b.resize(at + sizeof(T));
  std::memcpy(&b[at], &v, sizeof(T));
}

class QuestionAccessTest : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    FakeEngine::Self = &engine_;
    ops_.EngineReadVariable = FakeEngine::Read;
    ops_.EngineWriteVariable = FakeEngine::Write;
    ops_.EngineGetValueSize = FakeEngine::Size;
    ops_.EngineGetAccess = FakeEngine::Access;
    ops_.EngineGetPromptId = FakeEngine::Prompt;
    ops_.EngineGetMinimum = FakeEngine::Minimum;
    ops_.EngineGetMaximum = FakeEngine::Maximum;
    ops_.EngineGetStep = FakeEngine::Step;
    ops_.EngineGetOptionList = FakeEngine::Options;
    ops_.EngineGetOptionRecords = FakeEngine::Records;
    gControlOps = &ops_;
  }
  void TearDown() override {
    gControlOps = nullptr;
    gHostPageOffsets = nullptr;
    gHostPageData = gHostControls = nullptr;
    gHostDialogOpen = FALSE;
    ToolkitFixture::TearDown();
  }

  // Pages as (page id, questions); every record laid out by its byte offsets.
  void Build(const std::vector<std::pair<UINT16, std::vector<FakeQuestion>>> &pages) {
    engine_.questions.clear();
    engine_.ifr.clear();
    for (auto &p : pages)
      for (auto &q : p.second) engine_.questions.push_back(q);
    engine_.ifr.resize(engine_.questions.size());
    offsets_.assign(1, (UINT32)pages.size());
    data_.clear();
    controls_.clear();
    size_t n = 0;
    for (size_t p = 0; p < pages.size(); p++) {
      size_t at = data_.size();
      offsets_.push_back((UINT32)at);
      Put<UINT16>(data_, at + 10, pages[p].first);
      Put<UINT32>(data_, at + 28, (UINT32)pages[p].second.size());
      for (size_t i = 0; i < pages[p].second.size(); i++, n++) {
        const FakeQuestion &q = pages[p].second[i];
        size_t c = controls_.size();
        Put<UINT32>(data_, at + 32 + 4 * i, (UINT32)c);
        std::vector<UINT8> &ifr = engine_.ifr[n];
        Put<UINT16>(ifr, 10, q.offset);
        Put<UINT8>(ifr, 12, (UINT8)n);
        Put<UINT64>(controls_, c, 0x1000 + n);  // the HII handle names the record
        Put<UINT16>(controls_, c + 12, q.question_id);
        Put<UINT16>(controls_, c + 20, q.type);
        Put<UINT16>(controls_, c + 22, (UINT16)p);
        Put<UINT64>(controls_, c + 56, 0);
      }
    }
    // The IFR pointers go in once the control block stops moving.
    for (size_t i = 0; i < n; i++)
      Put<UINT64>(controls_, i * 64 + 40, (UINT64)(UINTN)engine_.ifr[i].data());
    gHostPageOffsets = offsets_.data();
    gHostPageData = data_.data();
    gHostControls = controls_.data();
  }

  FakeEngine engine_;
  SETUP_CONTROL_OPS ops_{};
  std::vector<UINT32> offsets_;
  std::vector<UINT8> data_, controls_;
};

constexpr UINT16 kOneOf = 6, kNumeric = 11, kString = 12, kCheckBox = 10, kHidden = 99, kLabel = 2;

TEST_F(QuestionAccessTest, KeysCountOnlyShownControls) {
  Build(
      {{0x10, {{kLabel, 1, 0, 0}, {kNumeric, 2, 0, 1}, {kHidden, 3, 0, 0}, {kNumeric, 4, 1, 1}}}});
  // The third record is not shown: shown index 2 is the fourth record.
  SETUP_CONTROL_RECORD *Fourth = GetControlRecord(2, 0);
  ASSERT_NE(Fourth, nullptr);
  EXPECT_EQ((UINT8 *)Fourth, controls_.data() + 3 * 64);
  EXPECT_EQ(GetControlRecord(3, 0), nullptr);
  EXPECT_EQ(GetPageItemRange(0x10), 3u);
  EXPECT_EQ(GetPageItemRange(0x11), 0u);
  SETUP_ITEM_INFO Info;
  EXPECT_EQ(GetItemInfo(0, &Info), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetItemInfo(7, &Info), EFI_NOT_FOUND);
  ASSERT_EQ(GetItemInfo(2, &Info), EFI_SUCCESS);
  EXPECT_EQ(Info.PromptId, 4u);
  EXPECT_EQ(Info.Kind, (UINT32)SETUP_ITEM_KIND_NUMERIC);
}

TEST_F(QuestionAccessTest, FindItemKeyCases) {
  FakeQuestion grayed{kNumeric, 7, 0, 1, 3};
  Build({{0x10, {{kNumeric, 5, 0, 1}, {kNumeric, 6, 1, 1}}},
         {0x20, {{kNumeric, 9, 0, 1}, grayed}},
         {0x30, {{kNumeric, 9, 0, 1}, grayed, {kNumeric, 8, 2, 1}}}});
  EXPECT_EQ(FindItemKey(0x10 << 16 | 5), 0u);  // the first control of page 0 has no key
  EXPECT_EQ(FindItemKey(0x10 << 16 | 6), 1u);
  EXPECT_EQ(FindItemKey(0x20 << 16 | 7), 0u);            // grayed and last: none
  EXPECT_EQ(FindItemKey(0x30 << 16 | 7), 2u << 16 | 1);  // grayed but followed: the match
  EXPECT_EQ(FindItemKey(0x40 << 16 | 7), 0u);
  EXPECT_EQ(FindItemKey(0x10 << 16 | (0x8000 | 6)), 1u);  // prompt compared without bit 15
}

TEST_F(QuestionAccessTest, OneOfAndCheckBoxValues) {
  Build({{0x10,
          {{kLabel, 1, 0, 0},
           {kOneOf, 2, 0, 1, 0, 0, 0, {3, 5, 9}},
           {kCheckBox, 3, 1, 1, 0, 0, 0, {0, 1}}}}});
  engine_.store[0] = 4;  // matches no option
  engine_.store[1] = 1;
  SETUP_ITEM_VALUE Value;
  ASSERT_EQ(GetItemValue(1, &Value, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Value.Current, 0u);
  EXPECT_EQ(Value.Count, 3u);
  EXPECT_EQ(((UINT64 *)(UINTN)Value.Array1)[2], 9u);
  EXPECT_EQ(((UINT64 *)(UINTN)Value.Array3)[1], 1u);  // grayed option
  FreeItemValue(&Value);
  ASSERT_EQ(GetItemValue(2, &Value, TRUE), EFI_SUCCESS);
  EXPECT_EQ(Value.Current, 1u);
  EXPECT_EQ(((UINT64 *)(UINTN)Value.Array2)[0], SETUP_TEXT_DISABLED);
  EXPECT_EQ(((UINT64 *)(UINTN)Value.Array2)[1], SETUP_TEXT_ENABLED);
  FreeItemValue(&Value);

  // Writing an option by index; an index beyond the list is refused.
  ASSERT_EQ(GetItemValue(1, &Value, FALSE), EFI_SUCCESS);
  Value.Current = 2;
  EXPECT_EQ(SetItemValue(nullptr, &Value), EFI_SUCCESS);
  EXPECT_EQ(engine_.store[0], 9);
  Value.Current = 3;
  EXPECT_EQ(SetItemValue(nullptr, &Value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(engine_.store[0], 9);
  // While the engine waits in one of its dialogs nothing is written.
  gHostDialogOpen = TRUE;
  Value.Current = 0;
  EXPECT_EQ(SetItemValue(nullptr, &Value), EFI_WRITE_PROTECTED);
  EXPECT_EQ(engine_.store[0], 9);
}

TEST_F(QuestionAccessTest, NumericKeepsSixtyFourBitsAndItsLimits) {
  Build({{0x10,
          {{kLabel, 1, 0, 0},
           {kNumeric, 2, 8, 8, 0, 0x100000000ull, 0x300000000ull},
           {kString, 3, 16, 16}}}});
  UINT64 Stored = 0x123456789ull;
  std::memcpy(engine_.store + 8, &Stored, 8);
  SETUP_ITEM_VALUE Value;
  ASSERT_EQ(GetItemValue(1, &Value, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Value.Current, 0x123456789ull);
  EXPECT_EQ(Value.Array2, 0x300000000ull);
  Value.Current = 0x2ABCDEF01ull;
  ASSERT_EQ(SetItemValue(nullptr, &Value), EFI_SUCCESS);
  std::memcpy(&Stored, engine_.store + 8, 8);
  EXPECT_EQ(Stored, 0x2ABCDEF01ull);
  Value.Current = 0x300000001ull;  // above the maximum
  EXPECT_EQ(SetItemValue(nullptr, &Value), EFI_INVALID_PARAMETER);
  Value.Current = 5;  // below the minimum
  EXPECT_EQ(SetItemValue(nullptr, &Value), EFI_INVALID_PARAMETER);
  // A string is not written from a value record.
  size_t writes = engine_.writes.size();
  ASSERT_EQ(GetItemValue(2, &Value, FALSE), EFI_SUCCESS);
  EXPECT_EQ(SetItemValue(nullptr, &Value), EFI_SUCCESS);
  EXPECT_EQ(engine_.writes.size(), writes);
}

// The driver-callback object and the engine's in-callback state as RefreshItem meets them.
struct FakeCallbacks {
  struct Call {
    UINTN handle, action, reserved, question, in_callback;
  };
  static inline std::vector<Call> calls;
  static inline std::vector<std::pair<UINTN, UINTN>> commands;
  static inline UINTN in_callback = 0;
  static inline EFI_STATUS answer = EFI_SUCCESS;
  static EFI_STATUS EFIAPI Run(EFI_HII_HANDLE Handle, UINTN Action, UINTN Reserved, UINTN QuestionId) {
    calls.push_back({(UINTN)Handle, Action, Reserved, QuestionId, in_callback});
    return answer;
  }
  static UINTN EFIAPI Value(UINTN Id, ...) { return Id == SETUP_VALUE_IN_CALLBACK ? in_callback : 0; }
  static UINTN EFIAPI Command(UINTN Id, UINTN Argument, ...) {
    commands.push_back({Id, Argument});
    if (Id == SETUP_COMMAND_SET_IN_CALLBACK) in_callback = Argument;
    return 0;
  }
};

// RefreshItem's paths: which record's question is refreshed (a text's value record), the
// refusals, and the in-callback state set around the callback and put back (its low byte).
TEST_F(QuestionAccessTest, RefreshItemPaths) {
  constexpr UINT16 kText = 3, kValuePart = 14;
  Build({{0x10,
          {{kLabel, 1, 0, 0},
           {kNumeric, 2, 0, 1, 0, 0, 0, {}, 7},
           {kNumeric, 3, 1, 1},                       // question id 0
           {kText, 4, 0, 0}, {kValuePart, 0, 0, 0, 0, 0, 0, {}, 9},
           {kText, 5, 0, 0}}}});                      // the last record: no value part
  SETUP_DRIVER_CALLBACKS Callbacks{};
  Callbacks.RunQuestionCallback = FakeCallbacks::Run;
  SETUP_HOST_SERVICES Services{};
  Services.HostGetValue = FakeCallbacks::Value;
  Services.HostSendCommand = FakeCallbacks::Command;
  SETUP_HOST_SERVICES *SavedServices = gHostServices;
  gHostServices = &Services;
  gHostDriverCallbacks = &Callbacks;
  struct Case {
    const char *what;
    SETUP_QUESTION_KEY key;
    BOOLEAN dialog;
    BOOLEAN member;
    EFI_STATUS answer;
    EFI_STATUS expected;
    UINTN question;  // 0: no call
    UINTN handle;
  };
  const Case Cases[] = {
      {"numeric", 1, FALSE, TRUE, EFI_SUCCESS, EFI_SUCCESS, 7, 0x1001},
      {"the callback's error", 1, FALSE, TRUE, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, 7, 0x1001},
      {"text: its value record", 3, FALSE, TRUE, EFI_SUCCESS, EFI_SUCCESS, 9, 0x1004},
      {"text without value record", 4, FALSE, TRUE, EFI_SUCCESS, EFI_INVALID_PARAMETER, 0, 0},
      {"question id 0", 2, FALSE, TRUE, EFI_SUCCESS, EFI_UNSUPPORTED, 0, 0},
      {"no callback member", 1, FALSE, FALSE, EFI_SUCCESS, EFI_UNSUPPORTED, 0, 0},
      {"host dialog open", 1, TRUE, TRUE, EFI_SUCCESS, EFI_INVALID_PARAMETER, 0, 0},
      {"no such question", 9, FALSE, TRUE, EFI_SUCCESS, EFI_INVALID_PARAMETER, 0, 0},
  };
  for (const Case &c : Cases) {
    SCOPED_TRACE(c.what);
    FakeCallbacks::calls.clear();
    FakeCallbacks::commands.clear();
    FakeCallbacks::in_callback = 0x102;  // a state whose low byte is what comes back
    FakeCallbacks::answer = c.answer;
    gHostDialogOpen = c.dialog;
    Callbacks.RunQuestionCallback = c.member ? FakeCallbacks::Run : nullptr;
    EXPECT_EQ(RefreshItem(c.key), c.expected);
    if (c.question == 0) {
      EXPECT_TRUE(FakeCallbacks::calls.empty());
      EXPECT_TRUE(FakeCallbacks::commands.empty());
      continue;
    }
    ASSERT_EQ(FakeCallbacks::calls.size(), 1u);
    const FakeCallbacks::Call &call = FakeCallbacks::calls[0];
    EXPECT_EQ(call.question, c.question);
    EXPECT_EQ(call.handle, c.handle);
    EXPECT_EQ(call.action, 1u);
    EXPECT_EQ(call.reserved, 0u);
    EXPECT_EQ(call.in_callback, 1u);  // set while the driver runs
    ASSERT_EQ(FakeCallbacks::commands.size(), 2u);
    EXPECT_EQ(FakeCallbacks::commands[1], (std::pair<UINTN, UINTN>{SETUP_COMMAND_SET_IN_CALLBACK, 2}));
  }
  gHostDriverCallbacks = nullptr;
  gHostServices = SavedServices;
}

}  // namespace
}  // namespace setup_gui_test
