// The setup-engine stand-in: values and tables by number, strings per handle, id and
// language in pool the caller frees, a stable sort through the EFIAPI callback, recorded
// hot keys.
#include "host/standins/setup_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/boot.h"
#include "host/runtime.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_status.h"

namespace host {
namespace {

struct Pair {
  int key, order;
};

INTN EFIAPI ByKey(const VOID *a, const VOID *b) {
  return ((const Pair *)a)->key - ((const Pair *)b)->key;
}

TEST(SetupEngineStandIn, ServicesAnswerThroughTheTable) {
  Machine machine;
  Boot boot(machine);
  boot.BindLibrary();
  SetupEngine engine;
  SETUP_HOST_SERVICES *s = engine.Services();
  engine.SetValue(SETUP_VALUE_THEME_ID, 14);
  EXPECT_EQ(s->HostGetValue(SETUP_VALUE_THEME_ID), 14u);
  EXPECT_EQ(s->HostGetValue(999), 0u);
  engine.SetFlag(0, true);
  EXPECT_TRUE(s->HostGetFlag(0));
  EXPECT_FALSE(s->HostGetFlag(1));

  engine.SetLanguages({{"en-US", u"en", u"English"}, {"ja-JP", u"ja", u"Japanese"}});
  VOID *table = nullptr;
  ASSERT_EQ(s->HostGetTable(SETUP_TABLE_LANGUAGE_COUNT, &table), EFI_SUCCESS);
  EXPECT_EQ(*(UINTN *)table, 2u);
  ASSERT_EQ(s->HostGetTable(SETUP_TABLE_LANGUAGE_LIST, &table), EFI_SUCCESS);
  EXPECT_STREQ(((SETUP_LANGUAGE_ENTRY *)table)[1].Code, "ja-JP");
  ASSERT_EQ(s->HostGetTable(SETUP_TABLE_LANGUAGE_CODE, &table), EFI_SUCCESS);
  EXPECT_STREQ((const char *)table, "en-US");
  EXPECT_EQ(s->HostGetTable(77, &table), EFI_NOT_FOUND);

  engine.SetString(engine.MainHiiHandle(), 7, "ja-JP", u"seven");
  CHAR16 *text = s->HostGetString(engine.MainHiiHandle(), 7, "ja-JP");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string((char16_t *)text), u"seven");
  FreePool(text);
  EXPECT_EQ(s->HostGetString(engine.SecondHiiHandle(), 7, "ja-JP"), nullptr);
  EXPECT_EQ(s->HostGetString(engine.MainHiiHandle(), 7, nullptr), nullptr);  // current: en-US
  // The all-ones handle names the engine's own strings (the titles of its password entries).
  text = s->HostGetString((EFI_HII_HANDLE)(UINTN)MAX_UINTN, 7, "ja-JP");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string((char16_t *)text), u"seven");
  FreePool(text);

  Pair items[] = {{3, 0}, {1, 1}, {3, 2}, {0, 3}, {1, 4}};
  s->HostSort(items, 5, sizeof(Pair), ByKey);
  const int expected[] = {3, 1, 4, 0, 2};
  for (int i = 0; i < 5; i++) EXPECT_EQ(items[i].order, expected[i]);
  EXPECT_EQ(engine.SortCalls(), 1u);

  EXPECT_EQ(s->HostHandleHotKey(u'A', 0, 0x30), GUI_RESULT_NOT_HANDLED);
  engine.SetHotKeyResult(0);
  EXPECT_EQ(s->HostHandleHotKey(0, 0x17, 0), 0u);
  ASSERT_EQ(engine.HotKeys().size(), 2u);
  EXPECT_EQ(engine.HotKeys()[0].shift_state, 0x30u);
}

constexpr EFI_GUID kStoreGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

TEST(SetupEngineStandIn, VariableStoresLoadAndSaveThroughTheRuntime) {
  Machine machine;
  Boot boot(machine);
  boot.BindLibrary();
  EFI_RUNTIME_SERVICES *rt = boot.SystemTable()->RuntimeServices;
  const uint8_t initial[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"Setup", (EFI_GUID *)&kStoreGuid, 7, 8, (VOID *)initial),
            EFI_SUCCESS);
  SetupEngine engine;
  engine.AttachRuntime(rt);
  UINT32 setup = engine.AddVarStore(u"Setup", kStoreGuid, 7, 8);
  UINT32 other = engine.AddVarStore(u"Other", kStoreGuid, 7, 4);  // missing: zeros
  SETUP_CONTROL_OPS *ops = engine.ControlOps();

  UINT8 value[4] = {};
  EXPECT_EQ(ops->EngineReadVariable(setup, 6, 2, value), EFI_SUCCESS);
  EXPECT_EQ(value[0], 7);
  EXPECT_EQ(ops->EngineReadVariable(other, 0, 4, value), EFI_SUCCESS);
  EXPECT_EQ(value[3], 0);
  // Accesses outside a store or past its end are refused.
  EXPECT_EQ(ops->EngineReadVariable(setup, 7, 2, value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ops->EngineWriteVariable(setup, ~(UINTN)0, 2, value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ops->EngineWriteVariable(9, 0, 1, value), EFI_INVALID_PARAMETER);

  UINT8 changed = 0x5A;
  ASSERT_EQ(ops->EngineWriteVariable(setup, 1, 1, &changed), EFI_SUCCESS);
  SETUP_HOST_SERVICES *s = engine.Services();
  EXPECT_EQ(s->HostSendCommand(SETUP_COMMAND_SAVE_CHANGES, FALSE), EFI_SUCCESS);  // discard
  EXPECT_EQ(engine.VarStoreBuffer(setup)[1], 2);
  ASSERT_EQ(ops->EngineWriteVariable(setup, 1, 1, &changed), EFI_SUCCESS);
  EXPECT_EQ(s->HostSendCommand(SETUP_COMMAND_SAVE_CHANGES, TRUE), EFI_SUCCESS);
  auto stored = boot.Runtime().VariableData(u"Setup", kStoreGuid);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)[1], 0x5A);
  ASSERT_EQ(engine.VariableWrites().size(), 1u);  // the unchanged store is not written
  EXPECT_EQ(engine.VariableWrites()[0].name, u"Setup");
  EXPECT_FALSE(boot.Runtime().VariableData(u"Other", kStoreGuid).has_value());

  VOID *table = nullptr;
  ASSERT_EQ(s->HostGetTable(SETUP_TABLE_VARSTORES, &table), EFI_SUCCESS);
  EXPECT_EQ(((SetupVarStoreRecord *)table)[setup].Buffer, engine.VarStoreBuffer(setup).data());
}

TEST(SetupEngineStandIn, PagesAndQuestionsInTheEngineRecords) {
  Machine machine;
  Boot boot(machine);
  boot.BindLibrary();
  SetupEngine engine;
  engine.AddPage(0x20, 0x300);
  UINT32 second = engine.AddPage(0x21, 0x301, SETUP_PAGE_KIND_ADVANCED);
  SetupQuestion q;
  q.type = 6;
  q.prompt_id = 0x400;
  q.var_offset = 0x12;
  q.question_id = 0x1001;
  engine.AddQuestion(second, q);
  q.type = 10;
  q.var_offset = 0x13;
  engine.AddQuestion(second, q);

  SETUP_HOST_SERVICES *s = engine.Services();
  VOID *offsets = nullptr, *data = nullptr, *controls = nullptr, *list = nullptr;
  ASSERT_EQ(s->HostGetTable(SETUP_TABLE_PAGE_OFFSETS, &offsets), EFI_SUCCESS);
  ASSERT_EQ(s->HostGetTable(SETUP_TABLE_PAGE_DATA, &data), EFI_SUCCESS);
  ASSERT_EQ(s->HostGetTable(SETUP_TABLE_CONTROLS, &controls), EFI_SUCCESS);
  ASSERT_EQ(s->HostGetTable(SETUP_TABLE_PAGE_LIST, &list), EFI_SUCCESS);
  const UINT32 *o = (const UINT32 *)offsets;
  ASSERT_EQ(o[0], 2u);
  const uint8_t *page = (const uint8_t *)data + o[1 + second];
  UINT16 id, title;
  UINT32 count, control;
  std::memcpy(&id, page + 10, 2);
  std::memcpy(&title, page + 14, 2);
  std::memcpy(&count, page + 28, 4);
  std::memcpy(&control, page + 32 + 4, 4);
  EXPECT_EQ(id, 0x21);
  EXPECT_EQ(title, 0x301);
  EXPECT_EQ(count, 2u);
  const uint8_t *record = (const uint8_t *)controls + control;
  UINT16 type, page_index;
  const uint8_t *ifr;
  std::memcpy(&type, record + 20, 2);
  std::memcpy(&page_index, record + 22, 2);
  std::memcpy(&ifr, record + 40, 8);
  EXPECT_EQ(type, 10);
  EXPECT_EQ(page_index, second);
  EXPECT_EQ(ifr[10], 0x13);
  const SETUP_PAGE_LIST *pages = (const SETUP_PAGE_LIST *)list;
  EXPECT_EQ(pages->PageCount, 2u);
  EXPECT_EQ(((const SETUP_PAGE_OBJECT *)pages->PageObjects[second])->Kind, SETUP_PAGE_KIND_ADVANCED);

  EXPECT_EQ(s->HostGetValue(SETUP_VALUE_MAIN_MENU), 0u);  // no menu yet
  engine.AddMenuEntry(second, 0x301);
  const SETUP_MAIN_MENU *menu = (const SETUP_MAIN_MENU *)s->HostGetValue(SETUP_VALUE_MAIN_MENU);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->EntryCount, 1);
  EXPECT_EQ(menu->Entries[0].PageIndex, second);

  EFI_STRING_ID made = s->HostNewString(engine.MainHiiHandle(), (const CHAR16 *)u"made");
  EXPECT_NE(made, 0);
  EXPECT_EQ(s->HostSetString(engine.MainHiiHandle(), made, "fr-FR", (const CHAR16 *)u"fait"),
            EFI_SUCCESS);
  EXPECT_EQ(engine.StringOf(engine.MainHiiHandle(), made, "fr-FR"), u"fait");
}

}  // namespace
}  // namespace host
