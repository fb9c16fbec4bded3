#include "host/standins/setup_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "library/memory_allocation.h"
#include "setup_gui/gui_status.h"

namespace host {
namespace {

SetupEngine *gCurrent = nullptr;
// Handles are only compared; two distinct, recognisable values.
uint8_t gHandleCells[2];

}  // namespace

SetupEngine::SetupEngine()
    : main_handle_(&gHandleCells[0]),
      second_handle_(&gHandleCells[1]),
      hot_key_result_(GUI_RESULT_NOT_HANDLED) {
  services_.HostGetFlag = GetFlag;
  services_.HostSort = Sort;
  services_.HostGetString = GetString;
  services_.HostGetTable = GetTable;
  services_.HostGetValue = GetValue;
  services_.HostSendCommand = SendCommand;
  services_.HostHandleHotKey = HandleHotKey;
  services_.HostSetString = SetStringEntry;
  services_.HostNewString = NewStringEntry;
  ops_.EngineReadConversionSource = ReadVariable;
  ops_.EngineReadVariable = ReadVariable;
  ops_.EngineWriteVariable = WriteVariable;
  ops_.EngineSetVariable = SetVariable;
  callbacks_.LanguageChanged = LanguageChanged;
  callbacks_.RunQuestionCallback = RunQuestionCallback;
  ops_.EngineRefreshQuestion = RefreshQuestion;
  ops_.EngineGetValueSize = GetValueSize;
  ops_.EngineGetAccess = GetAccess;
  ops_.EngineGetPromptId = GetPromptId;
  ops_.EngineGetTextPromptId = GetPromptId;
  ops_.EngineGetLabelTextId = GetPromptId;
  ops_.EngineGetMinimum = GetMinimum;
  ops_.EngineGetMaximum = GetMaximum;
  ops_.EngineGetStep = GetStep;
  ops_.EngineGetOptionRecords = GetOptionRecords;
  ops_.EngineGetQuestionId = GetQuestionId;
  ops_.EngineGetHelpId = GetHelpId;
  ops_.EngineGetTextTwoId = GetTextTwoId;
  ops_.EngineGetOptionList = GetOptionList;
  ops_.EngineHasCallback = HasCallback;
  ops_.EngineRunCallback = RunCallback;
  ops_.EngineGetActionSubtype = GetActionSubtype;
  ops_.EnginePrepareExit = PrepareExit;
  ops_.EngineGetDateOrder = GetDateOrder;
  ops_.EngineFormatNumeric = FormatNumeric;
  ops_.EngineNeedsConversion = NeedsConversion;
  ops_.EngineConvertValue = ConvertValue;
  ops_.EnginePrepareNumeric = PrepareNumeric;
  // HandleAction (+0x20) of the classes that serve submenus, strings, passwords, actions.
  for (UINTN table : {kClassSubmenu, kClassString, kClassPassword, kClassAction}) {
    control_classes_[table - SETUP_TABLE_CONTROL_CLASSES][4] =
        table == kClassSubmenu ? (VOID *)HandleSubmenu : table == kClassString ? (VOID *)HandleString : (VOID *)HandleAction;
  }
  InstallValueOps();
  InstallDateOps();
  RebuildPages();
  InstallPageServices();
  gCurrent = this;
}

SetupEngine::~SetupEngine() {
  if (gCurrent == this) {
    gCurrent = nullptr;
  }
}

SetupEngine *SetupEngine::Current() { return gCurrent; }

UINTN SetupEngine::Value(UINTN id) const {
  if (id == SETUP_VALUE_MAIN_MENU && !menu_entries_.empty()) {
    return (UINTN)&menu_;
  }
  auto it = values_.find(id);
  return it == values_.end() ? PageValue(id) : it->second;
}

void SetupEngine::SetLanguages(std::vector<SetupLanguage> languages) {
  languages_ = std::move(languages);
  language_table_.clear();
  for (auto &l : languages_) {
    language_table_.push_back({(CHAR8 *)l.code.c_str(), (CHAR16 *)l.hii_language.c_str(),
                               (CHAR16 *)l.display_name.c_str(), 0});
  }
  language_count_ = languages_.size();
  std::memset(current_code_, 0, sizeof(current_code_));
  if (!languages_.empty()) {
    std::strncpy(current_code_, languages_[0].code.c_str(), sizeof(current_code_) - 1);
  }
}

void SetupEngine::SetString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const std::string &language,
                            std::u16string text) {
  strings_[{handle, id, language}] = std::move(text);
}

BOOLEAN EFIAPI SetupEngine::GetFlag(UINTN Index) {
  if (gCurrent == nullptr) {
    return FALSE;
  }
  auto it = gCurrent->flags_.find(Index);
  return it != gCurrent->flags_.end() && it->second;
}

VOID EFIAPI SetupEngine::Sort(VOID *Base, UINTN Count, UINTN ElementSize,
                              SETUP_SORT_COMPARE Compare) {
  if (gCurrent != nullptr) {
    gCurrent->sort_calls_++;
  }
  if (Base == nullptr || Compare == nullptr || Count < 2 || ElementSize == 0) {
    return;
  }
  uint8_t *bytes = (uint8_t *)Base;
  std::vector<size_t> order(Count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return Compare(bytes + a * ElementSize, bytes + b * ElementSize) < 0;
  });
  std::vector<uint8_t> sorted(Count * ElementSize);
  for (size_t i = 0; i < Count; i++) {
    std::memcpy(sorted.data() + i * ElementSize, bytes + order[i] * ElementSize, ElementSize);
  }
  std::memcpy(bytes, sorted.data(), sorted.size());
}

CHAR16 *EFIAPI SetupEngine::GetString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id,
                                      const CHAR8 *Language) {
  if (gCurrent == nullptr) {
    return nullptr;
  }
  std::string language = Language == nullptr ? gCurrent->current_code_ : Language;
  gCurrent->string_requests_.push_back(Language == nullptr ? "" : Language);
  // The all-ones handle names the engine's own strings (password dialog titles): its main
  // package here.
  if (Handle == (EFI_HII_HANDLE)(UINTN)MAX_UINTN) Handle = gCurrent->main_handle_;
  auto it = gCurrent->strings_.find({Handle, Id, language});
  if (it == gCurrent->strings_.end() && gCurrent->untranslated_first_ && !gCurrent->languages_.empty()) {
    it = gCurrent->strings_.find({Handle, Id, gCurrent->languages_[0].code});
  }
  if (it == gCurrent->strings_.end()) {
    return nullptr;
  }
  size_t bytes = (it->second.size() + 1) * sizeof(CHAR16);
  CHAR16 *copy = (CHAR16 *)AllocatePool(bytes);
  if (copy != nullptr) {
    std::memcpy(copy, it->second.c_str(), bytes);
  }
  return copy;
}

EFI_STATUS EFIAPI SetupEngine::GetTable(UINTN TableId, VOID **Table) {
  if (Table == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (gCurrent == nullptr) {
    return EFI_NOT_FOUND;
  }
  switch (TableId) {
    case SETUP_TABLE_LANGUAGE_LIST:
      if (gCurrent->language_table_.empty()) {
        return EFI_NOT_FOUND;
      }
      *Table = gCurrent->language_table_.data();
      return EFI_SUCCESS;
    case SETUP_TABLE_LANGUAGE_COUNT:
      *Table = &gCurrent->language_count_;
      return EFI_SUCCESS;
    case SETUP_TABLE_LANGUAGE_CODE:
      *Table = gCurrent->current_code_;
      return EFI_SUCCESS;
    case SETUP_TABLE_HII_HANDLE:
      *Table = &gCurrent->main_handle_;
      return EFI_SUCCESS;
    case SETUP_TABLE_HII_HANDLE2:
      *Table = &gCurrent->second_handle_;
      return EFI_SUCCESS;
    case SETUP_TABLE_PAGE_LIST:
      *Table = &gCurrent->page_list_;
      return EFI_SUCCESS;
    case SETUP_TABLE_PAGE_DATA:
      *Table = gCurrent->page_data_.data();
      return EFI_SUCCESS;
    case SETUP_TABLE_PAGE_OFFSETS:
      *Table = gCurrent->page_offsets_.data();
      return EFI_SUCCESS;
    case SETUP_TABLE_CONTROLS:
      *Table = gCurrent->controls_.empty() ? nullptr : gCurrent->controls_.data();
      return gCurrent->controls_.empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
    case 12:
    case 13:
    case 15:
    case 79:
      *Table = gCurrent->carried_tables_[TableId == 12 ? 0 : TableId == 13 ? 1 : TableId == 15 ? 2 : 3].data();
      return EFI_SUCCESS;
    case SETUP_TABLE_PAGE_OPS:
      *Table = gCurrent->page_ops_.data();
      return EFI_SUCCESS;
    case SETUP_TABLE_VARSTORES:
      if (gCurrent->varstore_table_.empty()) {
        return EFI_NOT_FOUND;
      }
      *Table = gCurrent->varstore_table_.data();
      return EFI_SUCCESS;
    case SETUP_TABLE_DRIVER_CALLBACKS:
      *Table = &gCurrent->callbacks_;
      return EFI_SUCCESS;
    case SETUP_TABLE_CONTROL_OPS:
      *Table = &gCurrent->ops_;
      return EFI_SUCCESS;
    case SETUP_TABLE_EXEC_ACTIONS:
      *Table = gCurrent->exec_actions_.data();
      return EFI_SUCCESS;
    case SETUP_TABLE_GRAPHICS_OUTPUT:
      if (gCurrent->graphics_output_ == nullptr) return EFI_NOT_FOUND;
      *Table = gCurrent->graphics_output_;
      return EFI_SUCCESS;
    default:
      if (TableId >= SETUP_TABLE_CONTROL_CLASSES &&
          TableId < SETUP_TABLE_CONTROL_CLASSES + SETUP_CONTROL_CLASS_COUNT) {
        *Table = gCurrent->control_classes_[TableId - SETUP_TABLE_CONTROL_CLASSES].data();
        return EFI_SUCCESS;
      }
      if (auto it = gCurrent->tables_.find(TableId); it != gCurrent->tables_.end()) {
        *Table = it->second;
        return EFI_SUCCESS;
      }
      return EFI_NOT_FOUND;
  }
}

UINTN EFIAPI SetupEngine::GetValue(UINTN ValueId, ...) {
  return gCurrent == nullptr ? 0 : gCurrent->Value(ValueId);
}

namespace {
constexpr UINTN kQueryFanQuestion = 109;  // answers 0 or more for a fan question's prompt
bool Contains(const std::vector<UINT16> &ids, UINTN id) {
  for (UINT16 i : ids) {
    if (i == id) return true;
  }
  return false;
}
}  // namespace

UINTN EFIAPI SetupEngine::SendCommand(UINTN CommandId, UINTN Argument, ...) {
  if (gCurrent == nullptr) {
    return EFI_UNSUPPORTED;
  }
  gCurrent->commands_.push_back({CommandId, Argument});
  switch (CommandId) {
    case SETUP_COMMAND_SET_MENU_TAB:
      gCurrent->menu_tab_ = Argument;
      return EFI_SUCCESS;
    case SETUP_COMMAND_SAVE_CHANGES:
      return gCurrent->SaveVarStores(Argument != 0);
    case SETUP_COMMAND_EXIT:
      return EFI_SUCCESS;
    case SETUP_COMMAND_SET_IN_CALLBACK:
      gCurrent->values_[SETUP_VALUE_IN_CALLBACK] = Argument;
      return EFI_SUCCESS;
    case kSetLanguageCommand:
      // The engine's language (and the index it answers as value 124) becomes language n.
      if (Argument >= gCurrent->languages_.size()) return EFI_INVALID_PARAMETER;
      gCurrent->SetCurrentLanguageCode(gCurrent->languages_[Argument].code);
      gCurrent->values_[SETUP_VALUE_LANGUAGE_INDEX] = Argument;
      return EFI_SUCCESS;
    case SETUP_COMMAND_SEARCH_SKIP_PAGE:
      return Contains(gCurrent->search_skipped_forms_, Argument) ? 1 : 0;
    case SETUP_COMMAND_SEARCH_CHECK_PROMPT:
      return Contains(gCurrent->search_hidden_prompts_, Argument) ? EFI_UNSUPPORTED : 0;
    case kQueryFanQuestion:
      return Contains(gCurrent->fan_prompts_, Argument) ? 0 : EFI_UNSUPPORTED;
    default: {
      auto for_argument = gCurrent->argument_answers_.find({CommandId, Argument});
      if (for_argument != gCurrent->argument_answers_.end()) return for_argument->second;
      auto answer = gCurrent->command_answers_.find(CommandId);
      if (answer != gCurrent->command_answers_.end()) return answer->second;
      return gCurrent->PageCommand(CommandId, Argument);
    }
  }
}

UINT64 EFIAPI SetupEngine::HandleHotKey(CHAR16 Character, UINT16 ScanCode, UINT32 ShiftState) {
  if (gCurrent == nullptr) {
    return GUI_RESULT_NOT_HANDLED;
  }
  gCurrent->hot_keys_.push_back({Character, ScanCode, ShiftState});
  if (gCurrent->hot_key_handler_) return gCurrent->hot_key_handler_(Character, ScanCode, ShiftState);
  return gCurrent->hot_key_result_;
}

EFI_STRING_ID SetupEngine::NewString(EFI_HII_HANDLE handle, const std::u16string &text) {
  EFI_STRING_ID &next = next_string_id_[handle];
  if (next == 0) {
    next = 0x1000;
  }
  EFI_STRING_ID id = next++;
  strings_[{handle, id, current_code_}] = text;
  for (auto &l : languages_) {
    strings_[{handle, id, l.code}] = text;
  }
  return id;
}

std::u16string SetupEngine::StringOf(EFI_HII_HANDLE handle, EFI_STRING_ID id,
                                     const std::string &language) const {
  auto it = strings_.find({handle, id, language});
  return it == strings_.end() ? std::u16string() : it->second;
}

void SetupEngine::SetCurrentLanguageCode(const std::string &code) {
  std::memset(current_code_, 0, sizeof(current_code_));
  std::strncpy(current_code_, code.c_str(), sizeof(current_code_) - 1);
}

EFI_STATUS EFIAPI SetupEngine::SetStringEntry(EFI_HII_HANDLE Handle, EFI_STRING_ID Id,
                                              const CHAR8 *Language, const CHAR16 *String) {
  if (gCurrent == nullptr || String == nullptr || Id == 0) {
    return EFI_INVALID_PARAMETER;
  }
  std::string language = Language == nullptr ? gCurrent->current_code_ : Language;
  gCurrent->strings_[{Handle, Id, language}] = std::u16string((const char16_t *)String);
  return EFI_SUCCESS;
}

EFI_STRING_ID EFIAPI SetupEngine::NewStringEntry(EFI_HII_HANDLE Handle, const CHAR16 *String) {
  if (gCurrent == nullptr || String == nullptr) {
    return 0;
  }
  return gCurrent->NewString(Handle, std::u16string((const char16_t *)String));
}

UINT64 EFIAPI SetupEngine::HostCallback(GUI_MESSAGE *Request) {
  if (gCurrent == nullptr || Request == nullptr) {
    return GUI_RESULT_NOT_HANDLED;
  }
  SetupEngine &e = *gCurrent;
  e.requests_.push_back(Request->Message);
  switch (Request->Message) {
    case SETUP_REQUEST_EXCHANGE_TABLES:
      e.hooks_ = (VOID *const *)(UINTN)Request->Param2;
      Request->Param1 = e.exchange_flags_;
      Request->Param2 = (UINT64)(UINTN)&e.services_;
      Request->Result = 0;
      break;
    case SETUP_REQUEST_SCREEN_PARAMETERS:
      Request->Param1 = e.screen_parameters_[0];
      Request->Param2 = e.screen_parameters_[1];
      Request->Param3 = e.screen_parameters_[2];
      Request->Param4 = e.screen_parameters_[3];
      Request->Found = e.screen_parameters_[4];
      Request->Result = 0;
      break;
    case SETUP_REQUEST_DEFAULT_FAVORITES:
      Request->Param1 = e.default_favorites_.size();
      Request->Param2 = e.favorites_with_array_ && !e.default_favorites_.empty()
                            ? (UINT64)(UINTN)e.default_favorites_.data()
                            : 0;
      Request->Result = 0;
      break;
    case SETUP_REQUEST_LAYOUT_SCRIPT:
      e.AnswerLayoutScript(Request);
      break;
    default:
      if (auto handler = e.request_handlers_.find(Request->Message); handler != e.request_handlers_.end()) {
        handler->second(Request);
        break;
      }
      if (auto answer = e.request_answers_.find(Request->Message);
          answer != e.request_answers_.end()) {
        Request->Param1 = answer->second;
        Request->Result = 0;
        break;
      }
      for (UINT64 handled : e.handled_requests_) {
        if (handled == Request->Message) {
          Request->Result = 0;
        }
      }
      break;
  }
  return Request->Result;
}

int SetupEngine::ExitCode() const {
  if (own_exit_ != 0) return own_exit_;  // the engine's own action ended the run
  int code = 0;
  bool saved = false;
  bool seen_save = false;
  for (const SetupCommand &c : commands_) {
    if (c.id == SETUP_COMMAND_SAVE_CHANGES) {
      saved = c.argument != 0;
      seen_save = true;
    } else if (c.id == SETUP_COMMAND_EXIT && seen_save) {
      code = c.argument != 0 ? (saved ? 1 : 2) : 3;
      seen_save = false;
    }
  }
  return code;
}

UINT32 SetupEngine::AddVarStore(const std::u16string &name, const EFI_GUID &guid,
                                UINT32 attributes, size_t size) {
  varstores_.push_back({name, guid, attributes, std::vector<uint8_t>(size), {}});
  varstore_table_.clear();
  for (auto &v : varstores_) {
    varstore_table_.push_back({(CHAR16 *)v.name.c_str(), &v.guid, v.attributes,
                               (UINT32)v.buffer.size(), v.buffer.data()});
  }
  LoadVarStores();
  return (UINT32)(varstores_.size() - 1);
}

void SetupEngine::LoadVarStores() {
  for (auto &v : varstores_) {
    std::fill(v.buffer.begin(), v.buffer.end(), 0);
    if (rt_ != nullptr) {
      std::vector<uint8_t> data(v.buffer.size());
      UINTN size = data.size();
      EFI_STATUS status = rt_->GetVariable((CHAR16 *)v.name.c_str(), &v.guid, nullptr, &size,
                                           data.data());
      if (!EFI_ERROR(status) && size == data.size()) {
        std::copy(data.begin(), data.end(), v.buffer.begin());  // the table keeps the buffer
      }
    }
    v.saved = v.buffer;
  }
  RefreshStringTexts();
}

EFI_STATUS SetupEngine::WriteUefiVariable(const std::u16string &name, const EFI_GUID &guid,
                                          UINT32 attributes, const void *data, size_t size) {
  variable_writes_.push_back(
      {name, guid, attributes, std::vector<uint8_t>((const uint8_t *)data, (const uint8_t *)data + size)});
  if (rt_ == nullptr) {
    return EFI_NOT_READY;
  }
  return rt_->SetVariable((CHAR16 *)name.c_str(), (EFI_GUID *)&guid, attributes, size,
                          (VOID *)data);
}

VOID *SetupEngine::Hook(size_t slot) const {
  return hooks_ == nullptr || slot >= kSetupHookCount ? nullptr : hooks_[slot];
}

void SetupEngine::AfterStart() {
  using SET_ENABLED = INT64(EFIAPI *)(BOOLEAN);
  if (auto enable = (SET_ENABLED)Hook(kHookJournalSetEnabled)) enable(TRUE);
}

EFI_STATUS SetupEngine::FillFavoritesPage() {
  using MARK = EFI_STATUS(EFIAPI *)(VOID *);
  auto mark = (MARK)Hook(kHookMarkFavorites);
  return mark != nullptr ? mark(nullptr) : EFI_NOT_READY;
}

EFI_STATUS SetupEngine::SaveVarStores(bool save) {
  using REPORT = EFI_STATUS(EFIAPI *)(CHAR16 **, UINTN *, UINTN);
  last_change_report_.clear();
  CHAR16 *report = nullptr;
  UINTN report_size = 0;
  if (auto format = (REPORT)Hook(kHookJournalReport);
      format != nullptr && !EFI_ERROR(format(&report, &report_size, 0)) && report != nullptr) {
    for (UINTN i = 0; i < report_size && report[i] != 0; i++) last_change_report_.push_back(report[i]);
  }
  if (report != nullptr) FreePool(report);
  using CLEAR = EFI_STATUS(EFIAPI *)(BOOLEAN);
  if (auto clear = (CLEAR)Hook(kHookJournalClear)) clear(FALSE);
  EFI_STATUS result = EFI_SUCCESS;
  for (auto &v : varstores_) {
    if (!save) {
      std::copy(v.saved.begin(), v.saved.end(), v.buffer.begin());
      continue;
    }
    if (v.buffer == v.saved) {
      continue;
    }
    EFI_STATUS status = WriteUefiVariable(v.name, v.guid, v.attributes, v.buffer.data(), v.buffer.size());
    if (EFI_ERROR(status)) {
      result = status;
    } else {
      v.saved = v.buffer;
    }
  }
  return result;
}

uint8_t *SetupEngine::StoreBytes(UINTN VarStore, UINTN Offset, UINTN Size) {
  if (VarStore >= varstores_.size()) {
    return nullptr;
  }
  auto &b = varstores_[VarStore].buffer;
  if (Offset > b.size() || Size > b.size() - Offset) {
    return nullptr;
  }
  return b.data() + Offset;
}

EFI_STATUS EFIAPI SetupEngine::ReadVariable(UINTN VarStore, UINTN Offset, UINTN Size,
                                            VOID *Buffer) {
  uint8_t *bytes = gCurrent == nullptr ? nullptr : gCurrent->StoreBytes(VarStore, Offset, Size);
  if (bytes == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(Buffer, bytes, Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetupEngine::WriteVariable(UINTN VarStore, UINTN Offset, UINTN Size,
                                             VOID *Buffer) {
  uint8_t *bytes = gCurrent == nullptr ? nullptr : gCurrent->StoreBytes(VarStore, Offset, Size);
  if (bytes == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The setup program's journal hears of every write first; it refuses grayed settings.
  using RECORD = EFI_STATUS(EFIAPI *)(UINT32, UINT32, UINTN, VOID *);
  if (auto record = (RECORD)gCurrent->Hook(kHookJournalRecordChange)) {
    if (record((UINT32)VarStore, (UINT32)Offset, Size, Buffer) == EFI_ACCESS_DENIED) {
      return EFI_ACCESS_DENIED;
    }
  }
  std::memcpy(bytes, Buffer, Size);
  gCurrent->RefreshStringTexts();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetupEngine::SetVariable(const CHAR16 *Name, const EFI_GUID *Guid,
                                           UINT32 Attributes, const VOID *Data, UINTN Size) {
  if (gCurrent == nullptr || Name == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return gCurrent->WriteUefiVariable(std::u16string((const char16_t *)Name), *Guid, Attributes,
                                     Data, Size);
}

VOID EFIAPI SetupEngine::LanguageChanged(UINTN Context) {
  if (gCurrent != nullptr) {
    gCurrent->language_changes_.push_back(Context);
  }
}

UINT32 SetupEngine::AddPage(UINT16 page_id, UINT16 title_id, UINT16 kind) {
  pages_.push_back({page_id, title_id, kind, {}});
  RebuildPages();
  return (UINT32)(pages_.size() - 1);
}

void SetupEngine::AddQuestion(UINT32 page_index, const SetupQuestion &question) {
  pages_.at(page_index).questions.push_back(question);
  RebuildPages();
}

void SetupEngine::AddMenuEntry(UINT16 page_index, UINT16 title_id) {
  SETUP_MAIN_MENU_ENTRY entry{};
  entry.PageIndex = page_index;
  entry.TitleId = title_id;
  menu_entries_.push_back(entry);
  menu_.EntryCount = (UINT16)menu_entries_.size();
  menu_.Entries = menu_entries_.data();
}

// Lays the pages out as the engine's records: page records in one block reached through
// the offset list, 64-byte control records in the control block, one live page object per
// page.
namespace {

// The statements' method table: slot 4 (+0x20) takes action records; the other slots are
// not this engine's business with the setup program.
VOID *gStatementMethods[9] = {};

}  // namespace

void SetupEngine::FillStatement(uint8_t *st, const SetupQuestion &question,
                                std::deque<std::array<CHAR16, 64>> &texts) {
  gStatementMethods[4] = (VOID *)StatementHandleAction;
  gStatementMethods[6] = (VOID *)StatementFocusQuery;
  gStatementMethods[7] = (VOID *)StatementSetRow;
  gStatementMethods[8] = (VOID *)StatementRowStyle;
  VOID *methods = gStatementMethods;
  std::memcpy(&st[0], &methods, sizeof(methods));
  st[123] = question.link_kind;
  FillDateStatement(st, question);
  if (question.type == 12) {  // strings: the display text (filled from the storage)
    texts.emplace_back();
    texts.back().fill(0);
    CHAR16 *text = texts.back().data();
    std::memcpy(&st[120], &text, sizeof(text));
  }
  if (question.type == 11) {  // numerics: limits and the display text
    texts.emplace_back();
    texts.back().fill(0);
    CHAR16 *text = texts.back().data();
    std::memcpy(&st[120], &text, sizeof(text));
    std::memcpy(&st[160], &question.minimum, 8);
    std::memcpy(&st[168], &question.maximum, 8);
  }
}

void SetupEngine::RebuildPages() {
  created_pages_.clear();  // pages of the page factory go with the old layout
  frame_statements_.clear();
  page_data_.clear();
  controls_.clear();
  ifr_.clear();
  question_of_ifr_.clear();
  page_offsets_.assign(1, (UINT32)pages_.size());
  auto put16 = [](std::vector<uint8_t> &b, size_t at, UINT16 v) { std::memcpy(&b[at], &v, 2); };
  auto put32 = [](std::vector<uint8_t> &b, size_t at, UINT32 v) { std::memcpy(&b[at], &v, 4); };
  auto put64 = [](std::vector<uint8_t> &b, size_t at, UINT64 v) { std::memcpy(&b[at], &v, 8); };
  std::vector<size_t> question_controls;  // the control record of each question, in order
  value_part_ifr_.clear();
  for (UINT32 p = 0; p < pages_.size(); p++) {
    const Page &page = pages_[p];
    size_t records = 0;
    for (const SetupQuestion &question : page.questions) records += question.type == 3 ? 2 : 1;
    page_data_.resize((page_data_.size() + 7) & ~(size_t)7);  // records start 8-byte aligned
    size_t at = page_data_.size();
    page_offsets_.push_back((UINT32)at);
    page_data_.resize(at + kSetupPageRecordHeader + 4 * records);
    put64(page_data_, at, (UINT64)(UINTN)main_handle_);
    put16(page_data_, at + 10, page.page_id);
    put16(page_data_, at + 14, page.title_id);
    put32(page_data_, at + 28, (UINT32)records);
    size_t record = 0;
    for (size_t q = 0; q < page.questions.size(); q++) {
      const SetupQuestion &question = page.questions[q];
      size_t c = controls_.size();
      put32(page_data_, at + kSetupPageRecordHeader + 4 * record++, (UINT32)c);
      question_controls.push_back(c);
      controls_.resize(c + kSetupControlRecordSize);
      ifr_.emplace_back();
      std::array<uint8_t, 16> &ifr = ifr_.back();
      ifr.fill(0);
      std::memcpy(&ifr[2], &question.prompt_id, 2);
      std::memcpy(&ifr[10], &question.var_offset, 2);
      UINT32 index = (UINT32)question_of_ifr_.size();
      std::memcpy(&ifr[12], &index, 4);
      question_of_ifr_.push_back(&question);
      put64(controls_, c, (UINT64)(UINTN)main_handle_);
      put32(controls_, c + 8, question.varstore);
      put16(controls_, c + 12, question.question_id);
      put16(controls_, c + 20, question.type);
      put16(controls_, c + 22, (UINT16)p);
      put16(controls_, c + 24, question.target_page);
      controls_[c + 28] = question.flags;
      // The board's refresh interval, else the clock rows' own (they follow the running clock).
      const bool clock_row = question.type == 4 || question.type == 5;
      controls_[c + 29] = question.refresh_interval != 0 ? question.refresh_interval
                          : clock_row                    ? kClockRefreshInterval
                                                         : 0;
      put16(controls_, c + 32, question.help_id);
      put64(controls_, c + 40, (UINT64)(UINTN)ifr.data());
      if (question.type != 3) continue;
      size_t v = controls_.size();
      put32(page_data_, at + kSetupPageRecordHeader + 4 * record++, (UINT32)v);
      controls_.resize(v + kSetupControlRecordSize);
      value_part_ifr_.emplace_back();
      std::array<uint8_t, 16> &value_ifr = value_part_ifr_.back();
      value_ifr.fill(0);
      const UINT32 no_question = 0xFFFFFFFF;
      std::memcpy(&value_ifr[12], &no_question, 4);
      put64(controls_, v, (UINT64)(UINTN)main_handle_);
      put16(controls_, v + 12, question.question_id);
      put16(controls_, v + 20, kSetupValuePartType);
      put16(controls_, v + 22, (UINT16)p);
      put64(controls_, v + 40, (UINT64)(UINTN)value_ifr.data());
    }
  }
  // The live pages: one statement frame each, one statement per question holding a copy
  // of its control record.
  statements_.clear();
  statement_texts_.clear();
  frames_.assign(pages_.size(), {});
  statement_pointers_.assign(pages_.size(), {});
  frame_pointers_.assign(pages_.size(), nullptr);
  size_t control = 0;
  for (size_t p = 0; p < pages_.size(); p++) {
    for (size_t q = 0; q < pages_[p].questions.size(); q++, control++) {
      statements_.emplace_back();
      std::array<uint8_t, kSetupStatementSize> &st = statements_.back();
      st.fill(0);
      std::memcpy(&st[32], &controls_[question_controls[control]], kSetupControlRecordSize);
      FillStatement(st.data(), pages_[p].questions[q], statement_texts_);
      statement_pointers_[p].push_back(st.data());
      if (pages_[p].questions[q].type != 3) continue;
      // The value part of a text statement is a statement of its own, as every record is:
      // statement i of a frame holds the page's control record i.
      statements_.emplace_back();
      std::array<uint8_t, kSetupStatementSize> &value = statements_.back();
      value.fill(0);
      std::memcpy(&value[0], &statements_[statements_.size() - 2][0], sizeof(VOID *));  // the method table
      std::memcpy(&value[32], &controls_[question_controls[control] + kSetupControlRecordSize], kSetupControlRecordSize);
      statement_pointers_[p].push_back(value.data());
    }
    std::array<uint8_t, kSetupFrameSize> &frame = frames_[p];
    frame.fill(0);
    UINT32 page_index = (UINT32)p, count = (UINT32)statement_pointers_[p].size();
    INT32 none = -1;
    VOID *array = statement_pointers_[p].empty() ? nullptr : statement_pointers_[p].data();
    std::memcpy(&frame[56], &page_index, 4);
    std::memcpy(&frame[60], &count, 4);
    std::memcpy(&frame[68], &none, 4);
    std::memcpy(&frame[72], &array, 8);
    frame_pointers_[p] = frame.data();
  }
  page_objects_.assign(pages_.size(), SETUP_PAGE_OBJECT{});
  page_object_pointers_.clear();
  for (size_t p = 0; p < pages_.size(); p++) {
    page_objects_[p].Kind = pages_[p].kind;
    page_objects_[p].FrameCount = 1;
    page_objects_[p].Frames = &frame_pointers_[p];
    page_object_pointers_.push_back(&page_objects_[p]);
  }
  page_list_.ActionTemplate = action_template_.data();
  page_list_.PageCount = (UINT32)pages_.size();
  page_list_.PageObjects = page_object_pointers_.empty() ? nullptr : page_object_pointers_.data();
  if (page_data_.empty()) {
    page_data_.resize(kSetupPageRecordHeader);
  }
}

const SetupQuestion *SetupEngine::QuestionOfIfr(const VOID *Ifr) {
  if (gCurrent == nullptr || Ifr == nullptr) return nullptr;
  UINT32 index;
  std::memcpy(&index, (const uint8_t *)Ifr + 12, 4);
  // Opcodes the setup program wrote (its page builder) are not this engine's records.
  if (index >= gCurrent->question_of_ifr_.size() || gCurrent->ifr_[index].data() != Ifr) {
    return nullptr;
  }
  return gCurrent->question_of_ifr_[index];
}

const SetupQuestion *SetupEngine::QuestionOfControl(const VOID *Control) {
  if (Control == nullptr) return nullptr;
  const VOID *ifr;
  std::memcpy(&ifr, (const uint8_t *)Control + 40, sizeof(ifr));
  return QuestionOfIfr(ifr);
}

namespace {

// A question's field, 0 (false) for no question.
template <typename T>
T FieldOf(const SetupQuestion *q, T SetupQuestion::*field) {
  return q == nullptr ? T{} : q->*field;
}

}  // namespace

UINTN EFIAPI SetupEngine::GetValueSize(const VOID *Control) {
  return FieldOf(QuestionOfControl(Control), &SetupQuestion::size);
}
UINT8 EFIAPI SetupEngine::GetAccess(const VOID *Control) {
  return FieldOf(QuestionOfControl(Control), &SetupQuestion::access);
}
UINT16 EFIAPI SetupEngine::GetPromptId(const VOID *Ifr) {
  const SetupQuestion *q = QuestionOfIfr(Ifr);
  if (q == nullptr && Ifr != nullptr) {
    UINT16 prompt;  // an opcode of the setup program's: the prompt at bytes 2-3
    std::memcpy(&prompt, (const uint8_t *)Ifr + 2, 2);
    return prompt;
  }
  return FieldOf(q, &SetupQuestion::prompt_id);
}
UINT64 EFIAPI SetupEngine::GetMinimum(const VOID *Ifr) {
  return FieldOf(QuestionOfIfr(Ifr), &SetupQuestion::minimum);
}
UINT64 EFIAPI SetupEngine::GetMaximum(const VOID *Ifr) {
  return FieldOf(QuestionOfIfr(Ifr), &SetupQuestion::maximum);
}
UINT64 EFIAPI SetupEngine::GetStep(const VOID *Ifr) {
  return FieldOf(QuestionOfIfr(Ifr), &SetupQuestion::step);
}
UINT16 EFIAPI SetupEngine::GetHelpId(const VOID *Ifr) {
  return FieldOf(QuestionOfIfr(Ifr), &SetupQuestion::help_id);
}
UINT16 EFIAPI SetupEngine::GetTextTwoId(const VOID *Ifr) {
  return FieldOf(QuestionOfIfr(Ifr), &SetupQuestion::text_two_id);
}
UINT16 EFIAPI SetupEngine::GetQuestionId(const VOID *Control) {
  return FieldOf(QuestionOfControl(Control), &SetupQuestion::question_id);
}
BOOLEAN EFIAPI SetupEngine::HasCallback(const VOID *Control) {
  return FieldOf(QuestionOfControl(Control), &SetupQuestion::callback);
}
EFI_STATUS EFIAPI SetupEngine::RunCallback(const VOID *Control, UINT16 QuestionId, UINTN, UINTN) {
  if (gCurrent == nullptr) return EFI_NOT_READY;
  gCurrent->callbacks_run_.push_back(QuestionId);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetupEngine::RunQuestionCallback(EFI_HII_HANDLE, UINTN Action, UINTN, UINTN QuestionId) {
  if (gCurrent == nullptr) return EFI_NOT_READY;
  gCurrent->RecordRefresh({(UINT16)QuestionId, Action, gCurrent->Value(SETUP_VALUE_IN_CALLBACK)});
  auto it = gCurrent->refresh_handlers_.find((UINT16)QuestionId);
  return it == gCurrent->refresh_handlers_.end() ? EFI_UNSUPPORTED : it->second();
}
void SetupEngine::RecordRefresh(const RefreshCall &call) {
  // A simulator left running refreshes its readings for hours: the record keeps the latest.
  constexpr size_t kKept = 4096;
  if (refresh_calls_.size() >= kKept) refresh_calls_.erase(refresh_calls_.begin(), refresh_calls_.begin() + kKept / 2);
  refresh_calls_.push_back(call);
}

VOID EFIAPI SetupEngine::RefreshQuestion(const VOID *Control) {
  const SetupQuestion *q = QuestionOfControl(Control);
  if (gCurrent == nullptr || q == nullptr) return;
  gCurrent->RecordRefresh({q->question_id, 0, gCurrent->Value(SETUP_VALUE_IN_CALLBACK)});
  auto it = gCurrent->refresh_handlers_.find(q->question_id);
  if (it != gCurrent->refresh_handlers_.end()) it->second();
}
UINT16 EFIAPI SetupEngine::GetActionSubtype(UINT64, const VOID *) { return 0; }

EFI_STATUS EFIAPI SetupEngine::PrepareExit(UINTN Argument) {
  if (gCurrent == nullptr) return EFI_NOT_READY;
  gCurrent->commands_.push_back({kSetupPrepareExitCall, Argument});
  return EFI_SUCCESS;
}

VOID EFIAPI SetupEngine::FormatNumeric(VOID *Statement, UINT64 Value, BOOLEAN) {
  if (Statement == nullptr) return;
  const SetupQuestion *q = QuestionOfControl((uint8_t *)Statement + 32);
  CHAR16 *text;
  std::memcpy(&text, (uint8_t *)Statement + 120, sizeof(text));
  if (q == nullptr || text == nullptr) return;
  std::u16string shown;
  for (char c : std::to_string(Value)) shown += (char16_t)c;
  shown += q->unit;
  shown.resize(std::min<size_t>(shown.size(), 63));
  std::memcpy(text, shown.c_str(), (shown.size() + 1) * sizeof(CHAR16));
}
BOOLEAN EFIAPI SetupEngine::NeedsConversion(const VOID *Statement, const VOID *) {
  const SetupQuestion *q = Statement != nullptr ? QuestionOfControl((const uint8_t *)Statement + 32) : nullptr;
  return q != nullptr && q->display_scale > 1;
}
UINT64 EFIAPI SetupEngine::ConvertValue(const VOID *Control, const VOID *Buffer) {
  const SetupQuestion *q = QuestionOfControl(Control);
  if (q == nullptr || Buffer == nullptr) return 0;
  UINT64 raw = 0;
  std::memcpy(&raw, Buffer, std::min<size_t>(q->size, 8));
  return raw * (q->display_scale > 1 ? q->display_scale : 1);
}
VOID EFIAPI SetupEngine::PrepareNumeric(const VOID *) {}

UINTN EFIAPI SetupEngine::GetDateOrder() { return gCurrent != nullptr ? gCurrent->date_order_ : 0; }

EFI_STATUS EFIAPI SetupEngine::HandleAction(VOID *Statement, VOID *Record) {
  if (gCurrent == nullptr || Statement == nullptr || Record == nullptr)
    return EFI_INVALID_PARAMETER;
  const SetupQuestion *q = QuestionOfControl((uint8_t *)Statement + 32);
  UINT16 high, low;
  std::memcpy(&high, (uint8_t *)Record + 12, 2);
  std::memcpy(&low, (uint8_t *)Record + 14, 2);
  gCurrent->actions_.push_back({q == nullptr ? (UINT16)0 : q->question_id, (UINT32)high << 16 | low,
                                ((uint8_t *)Statement)[kStatementEditMode]});
  if (gCurrent->action_handler_ && q != nullptr) gCurrent->action_handler_(q->question_id);
  if (q != nullptr && q->engine_action != SetupEngineAction::kNone && high == 0 && low == 13)
    return gCurrent->RunEngineAction(*q);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetupEngine::StatementHandleAction(VOID *Statement, VOID *Record) {
  if (gCurrent == nullptr || Statement == nullptr || Record == nullptr)
    return EFI_INVALID_PARAMETER;
  const uint8_t *st = (const uint8_t *)Statement, *record = (const uint8_t *)Record;
  const SetupQuestion *q = QuestionOfControl(st + 32);
  UINT16 kind, high, low, type;
  UINT32 shift;
  std::memcpy(&kind, record + 8, 2);
  std::memcpy(&high, record + 12, 2);
  std::memcpy(&low, record + 14, 2);
  std::memcpy(&shift, record + 16, 4);
  std::memcpy(&type, st + 52, 2);
  const UINT32 action = (UINT32)high << 16 | low;
  const UINT8 refresh = st[32 + 29];
  UINTN table = type == 1 ? kClassSubmenu : type == 12 ? kClassString : type == 13 ? kClassPassword
              : type == 27 ? kClassAction : 0;
  EFI_STATUS status = EFI_UNSUPPORTED;
  if (kind == 1 && action == 13 && shift == 0 && table != 0) {
    auto handle = (EFI_STATUS(EFIAPI *)(VOID *, VOID *))gCurrent->control_classes_[table - SETUP_TABLE_CONTROL_CLASSES][4];
    status = handle != nullptr ? handle(Statement, Record) : EFI_UNSUPPORTED;
  } else if (kind == 2 && type == 27 && refresh != 0) {
    status = EFI_SUCCESS;
  } else if (kind == 1 && action == 13 && type == 11 && st[kStatementTyping] != 0) {
    ((uint8_t *)Statement)[kStatementTyping] = 0;  // the numeric editor takes the typed text
    status = EFI_SUCCESS;
  } else if (kind == 1 && (type == 4 || type == 5)) {
    status = gCurrent->DateTimeKey((uint8_t *)Statement, type == 4, action);
  }
  gCurrent->statement_actions_.push_back({q == nullptr ? (UINT16)0 : q->question_id, kind, action, shift,
                                          !EFI_ERROR(status)});
  return status;
}

UINTN EFIAPI SetupEngine::StatementFocusQuery(VOID *Statement, UINTN Query) {
  if (Statement == nullptr || Query != 1) return 0;
  const SetupQuestion *q = QuestionOfControl((const uint8_t *)Statement + 32);
  UINT16 type;
  std::memcpy(&type, (const uint8_t *)Statement + 52, 2);
  bool passive = type == 2 || type == 3 || type == 8;
  return passive || (q != nullptr && q->refuses_focus) ? 1 : 0;
}

VOID EFIAPI SetupEngine::StatementSetRow(VOID *Statement, UINTN, UINTN Row) {
  if (gCurrent != nullptr && Statement != nullptr) gCurrent->statement_rows_[Statement] = (INT32)Row;
}

VOID EFIAPI SetupEngine::StatementRowStyle(VOID *, UINTN, UINTN) {}

// A submenu's Enter opens its target page.
EFI_STATUS EFIAPI SetupEngine::HandleSubmenu(VOID *Statement, VOID *Record) {
  EFI_STATUS status = HandleAction(Statement, Record);
  const SetupQuestion *q = QuestionOfControl((uint8_t *)Statement + 32);
  if (!EFI_ERROR(status) && q != nullptr) gCurrent->page_list_.CurrentPage = q->target_page;
  return status;
}

// A check box has the two values 0 and 1; a one-of its own list.
EFI_STATUS EFIAPI SetupEngine::GetOptionList(const VOID *Control, VOID **, UINT16 **StringIds,
                                             UINT64 **Values, UINT16 *Count, VOID **, VOID **) {
  const SetupQuestion *q = QuestionOfControl(Control);
  if (q == nullptr || StringIds == nullptr || Values == nullptr || Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<std::pair<UINT64, UINT16>> options = q->options;
  if (options.empty() && q->type == 10) options = {{0, 0}, {1, 0}};
  *Count = (UINT16)options.size();
  *StringIds = (UINT16 *)AllocateZeroPool(options.size() * sizeof(UINT16) + 1);
  *Values = (UINT64 *)AllocateZeroPool(options.size() * sizeof(UINT64) + 1);
  if (*StringIds == nullptr || *Values == nullptr) return EFI_OUT_OF_RESOURCES;
  for (size_t i = 0; i < options.size(); i++) {
    (*Values)[i] = options[i].first;
    (*StringIds)[i] = options[i].second;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetupEngine::GetOptionRecords(const VOID *Control, VOID *Records, UINT16 Count) {
  const SetupQuestion *question = QuestionOfControl(Control);
  if (question == nullptr || Records == nullptr) return EFI_INVALID_PARAMETER;
  std::memset(Records, 0, Count * 40u);
  for (UINT16 position : question->grayed_options)
    if (position < Count) ((UINT8 *)Records)[position * 40u + 32] = 1;  // byte 32: grayed
  return EFI_SUCCESS;
}

}  // namespace host
