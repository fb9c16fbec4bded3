// The setup engine as the setup program meets it through SETUP_HOST_SERVICES and its
// callback: values by number, the language list and current language, HII strings per
// handle, id and language (allocated from pool; the caller frees them), new and changed
// strings, a stable sort, the hot-key hand-over (recorded), pages and their questions in
// the engine's page, control and page-list records, the main menu, the control functions
// over variable stores whose buffers are loaded from and saved to UEFI variables through
// the runtime services, the driver-callback object, and the requests of the start
// exchange. One engine is live at a time (the members are called without an interface
// pointer).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "setup_gui/setup_control_ops.h"
#include "setup_gui/setup_host_services.h"
#include "setup_gui/setup_page_factory.h"
#include "setup_gui/setup_popup.h"
#include "uefi/system_table.h"

namespace host {

// One entry of the engine's varstore table (table 35); the layout is this engine's own.
struct SetupVarStoreRecord {
  CHAR16 *Name;
  EFI_GUID *Guid;
  UINT32 Attributes;
  UINT32 Size;
  UINT8 *Buffer;
};

// What the engine itself does on Enter on an action question (beyond telling its action
// handler): save and reset, discard and leave, keep or bring back a profile of the settings.
enum class SetupEngineAction : uint8_t { kNone, kSaveAndReset, kDiscardAndExit, kSaveProfile, kLoadProfile };

struct SetupQuestion {
  UINT16 type = 11;         // control type (11 numeric, 6 one-of, 10 check box, ...)
  UINT16 prompt_id = 0;
  UINT16 help_id = 0;
  UINT16 text_two_id = 0;   // text questions (type 3): the string of the value column
  UINT8 refresh_interval = 0;  // control byte 29: refreshed every n x 100 ms (0 none)
  UINT16 question_id = 0;
  UINT32 varstore = 0;      // index into the varstore table
  UINT16 var_offset = 0;
  UINT16 target_page = 0;   // submenus
  UINT8 flags = 1;          // bit 0: listed on the page view
  UINT8 size = 1;           // bytes of storage (0: none)
  UINT8 access = 0;         // 0 normal, 1 and 2 hidden, 3 grayed out
  UINT64 minimum = 0, maximum = 0, step = 1;
  std::vector<std::pair<UINT64, UINT16>> options;  // value, string id
  std::vector<UINT16> grayed_options;              // positions in options shown grayed
  bool callback = false;  // the question's driver wants a callback after a change
  UINT8 link_kind = 0;    // statement byte 123 (2: "EXEC" link)
  // Numerics: the display text is the value, times display_scale when that is above 1
  // (the engine's conversion), followed by unit.
  std::u16string unit;
  UINT64 display_scale = 0;
  // The statement's method slot 6 refuses the focus (labels, texts and multi-line texts
  // always do).
  bool refuses_focus = false;
  // Action questions (type 27) the engine serves itself; profiles are numbered from 1.
  SetupEngineAction engine_action = SetupEngineAction::kNone;
  UINT8 profile = 0;
};

struct SetupVariableWrite {
  std::u16string name;
  EFI_GUID guid;
  UINT32 attributes;
  std::vector<uint8_t> data;
};

struct SetupCommand {
  UINTN id;
  UINTN argument;
};

// Slots of the setup program's hook table that this engine calls.
inline constexpr size_t kSetupHookCount = 22;
inline constexpr size_t kHookMarkFavorites = 2;
inline constexpr size_t kHookJournalRecordChange = 3;
inline constexpr size_t kHookJournalReport = 5;
inline constexpr size_t kHookJournalClear = 6;
inline constexpr size_t kHookJournalSetEnabled = 7;
inline constexpr size_t kHookShowPopupList = 13;
inline constexpr size_t kHookReadPassword = 18;
inline constexpr size_t kHookMessageBox = 12;
inline constexpr size_t kHookReadString = 19;
// Strings of the engine's own questions (main HII handle): the confirmations of saving
// (title 36: the setup program lists the changes under it) and discarding (38), and the
// notice of an empty profile.
inline constexpr EFI_STRING_ID kSetupSaveTitle = 36, kSetupSaveText = 37, kSetupDiscardTitle = 38,
                               kSetupDiscardText = 39, kSetupProfileTitle = 60, kSetupProfileEmptyText = 61;
// Profiles live in the NVRAM as "SetupProfileN": the non-volatile stores' bytes one after
// the other (password bytes zeroed).
inline constexpr EFI_GUID kSetupProfileGuid = {0x6b1f4c2e, 0x93d0, 0x4a57, {0x8e, 0x21, 0x5c, 0x07, 0xb3, 0x9a, 0x44, 0xd1}};
inline constexpr UINT32 kSetupProfileCount = 8;

// Byte offsets of the engine's page and control records (the setup program reads them).
inline constexpr size_t kSetupPageRecordHeader = 32;   // then UINT32 control offsets
inline constexpr size_t kSetupControlRecordSize = 64;
inline constexpr size_t kSetupStatementSize = 184;  // the control record copy at 32
inline constexpr UINT16 kSetupValuePartType = 14;   // the record after a text statement's
// The statement's state bytes: selection mark, edit mode (set while the row has the focus
// and while a handler runs: the busy byte), typing mark.
inline constexpr size_t kStatementSelectionMark = 112, kStatementEditMode = 114, kStatementTyping = 115;
inline constexpr size_t kSetupFrameSize = 104;
// Control-class tables whose HandleAction the engine serves.
inline constexpr UINTN kClassSubmenu = 31, kClassString = 18, kClassPassword = 28,
                       kClassAction = 34;

// Commands() also lists the call of control function +0x1F0 (before saving on exit) as
// this id with its argument.
inline constexpr UINTN kSetupPrepareExitCall = 0x1F0;

// A HandleAction call: the question, the action (scan << 16 | char), the edit-mode (busy)
// byte seen.
struct SetupActionCall {
  UINT16 question_id;
  UINT32 action;
  UINT8 busy;
};

// A call of a statement's method slot 4 (the action record's kind, key and shift state) and
// whether the statement took it: Enter on submenus, strings, passwords and actions (handed on
// to their control class), Enter on a numeric being typed into (its editor takes the text)
// and the refresh tick of actions with a refresh interval.
struct SetupStatementAction {
  UINT16 question_id;
  UINT16 kind;
  UINT32 action;
  UINT32 shift_state;
  bool accepted;
};

struct SetupLanguage {
  std::string code;             // "en-US"
  std::u16string hii_language;  // as the engine names it
  std::u16string display_name;
};

struct SetupHotKeyCall {
  CHAR16 character;
  UINT16 scan_code;
  UINT32 shift_state;
};

class SetupEngine {
 public:
  SetupEngine();
  ~SetupEngine();
  SetupEngine(const SetupEngine &) = delete;
  SetupEngine &operator=(const SetupEngine &) = delete;

  SETUP_HOST_SERVICES *Services() { return &services_; }
  static SetupEngine *Current();

  void SetValue(UINTN id, UINTN value) { values_[id] = value; }
  // A table the engine hands out by number that its own tables do not cover (the caller
  // keeps it alive).
  void SetTable(UINTN id, VOID *table) { tables_[id] = table; }
  // Value 4 answers the main menu once it has entries.
  void SetFlag(UINTN index, bool value) { flags_[index] = value; }
  UINTN Value(UINTN id) const;
  // The language list (tables 8 and 9); the current code buffer (table 10) starts with the
  // first entry's code.
  void SetLanguages(std::vector<SetupLanguage> languages);
  // HII handles of tables 43 and 44.
  EFI_HII_HANDLE MainHiiHandle() const { return main_handle_; }
  EFI_HII_HANDLE SecondHiiHandle() const { return second_handle_; }
  void SetString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const std::string &language,
                 std::u16string text);
  void SetHotKeyResult(UINT64 result) { hot_key_result_ = result; }
  // What the engine does with a handed-over key (after recording it); without a handler
  // the key's answer is the hot-key result.
  void SetHotKeyHandler(std::function<UINT64(CHAR16, UINT16, UINT32)> handler) {
    hot_key_handler_ = std::move(handler);
  }
  // The date order EngineGetDateOrder answers (0 month/day/year, the default).
  void SetDateOrder(UINTN order) { date_order_ = order; }
  const std::vector<SetupHotKeyCall> &HotKeys() const { return hot_keys_; }
  size_t SortCalls() const { return sort_calls_; }
  // Strings made by HostNewString are kept for every language of the list.
  EFI_STRING_ID NewString(EFI_HII_HANDLE handle, const std::u16string &text);
  std::u16string StringOf(EFI_HII_HANDLE handle, EFI_STRING_ID id, const std::string &language) const;
  void SetCurrentLanguageCode(const std::string &code);
  // A string missing in the asked language answers in the first language (as a package
  // that is not translated throughout does), instead of no string.
  void SetUntranslatedFirst(bool on) { untranslated_first_ = on; }
  // Command 54 makes language n the engine's language.
  static constexpr UINTN kSetLanguageCommand = 54;
  const std::function<void(UINT16 question_id)> &ActionHandler() const { return action_handler_; }
  std::string CurrentLanguageCode() const { return current_code_; }

  // The runtime services that load and save the variable stores and serve EngineSetVariable.
  void AttachRuntime(EFI_RUNTIME_SERVICES *rt) { rt_ = rt; }
  // A store of Size bytes; its buffer is read from the variable when the runtime is attached
  // (zeros when the variable is missing or has another size). Returns its index.
  UINT32 AddVarStore(const std::u16string &name, const EFI_GUID &guid, UINT32 attributes,
                     size_t size);
  // Re-reads every store from its variable; the buffers count as saved.
  void LoadVarStores();
  std::vector<uint8_t> &VarStoreBuffer(UINT32 index) { return varstores_[index].buffer; }
  // The store's bytes as last loaded or saved.
  const std::vector<uint8_t> &SavedVarStore(UINT32 index) const { return varstores_[index].saved; }
  // Variables written by SETUP_COMMAND_SAVE_CHANGES and EngineSetVariable, in order.
  const std::vector<SetupVariableWrite> &VariableWrites() const { return variable_writes_; }

  // Pages (page index = order of adding) and their questions, in display order.
  UINT32 AddPage(UINT16 page_id, UINT16 title_id, UINT16 kind = 0);
  void AddQuestion(UINT32 page_index, const SetupQuestion &question);
  SETUP_PAGE_LIST *PageList() { return &page_list_; }
  void AddMenuEntry(UINT16 page_index, UINT16 title_id);

  // The start exchange: the callback that the setup program is started with.
  SETUP_HOST_CALLBACK Callback() const { return HostCallback; }
  void SetExchangeFlags(UINT32 flags) { exchange_flags_ = flags; }
  void SetScreenParameters(const std::array<UINT32, 5> &values) { screen_parameters_ = values; }
  // The answer to the default-favorites request; with_array false answers a count but no
  // array (a broken engine).
  void SetDefaultFavorites(std::vector<UINT32> keys, bool with_array = true) {
    default_favorites_ = std::move(keys);
    favorites_with_array_ = with_array;
  }
  // Requests not in this list are left unhandled.
  const std::vector<UINT64> &Requests() const { return requests_; }
  // Other requests the callback should answer with Result 0 (recorded either way).
  void HandleRequest(UINT64 request) { handled_requests_.push_back(request); }
  // A request answered with Result 0 and this Param1.
  void SetRequestAnswer(UINT64 request, UINT64 param1) { request_answers_[request] = param1; }
  // A request the setup program sends is handed to Handler (which sets its Result).
  void SetRequestHandler(UINT64 request, std::function<void(GUI_MESSAGE *)> handler) {
    request_handlers_[request] = std::move(handler);
  }
  // What HostSendCommand answers for a command this stand-in does not handle itself
  // (Argument-independent); without one such commands answer EFI_UNSUPPORTED.
  void SetCommandAnswer(UINTN command, UINTN answer) { command_answers_[command] = answer; }
  // The same for one argument of a command (taken before the argument-independent answer).
  void SetCommandAnswerFor(UINTN command, UINTN argument, UINTN answer) { argument_answers_[{command, argument}] = answer; }
  // What the setup program's last run ended with, from the save and exit commands it sent:
  // 1 save and exit, 2 discard and exit, 3 save and stay, 0 none.
  int ExitCode() const;
  // The engine's own actions (setup_engine_actions.cpp). SaveProfile keeps the current
  // values of the non-volatile stores as profile N (1..kSetupProfileCount); LoadProfile
  // makes them the pending values again (through the journal, passwords left as they are).
  // EFI_INVALID_PARAMETER for another number; EFI_NOT_READY without the runtime; EFI_NOT_FOUND
  // for a profile never saved; EFI_COMPROMISED_DATA for one of another layout.
  EFI_STATUS SaveProfile(UINT32 profile);
  EFI_STATUS LoadProfile(UINT32 profile);
  // The display texts of string questions from their storage (after the stores changed
  // behind the engine's control functions).
  void RefreshStringTexts();

  const std::vector<SetupCommand> &Commands() const { return commands_; }
  // The option search's questions: forms it skips (command 129 answers 1) and prompts it
  // leaves out (command 126 answers EFI_UNSUPPORTED); 0 for all others.
  void SkipSearchForm(UINT16 form_id) { search_skipped_forms_.push_back(form_id); }
  void HideSearchPrompt(UINT16 prompt_id) { search_hidden_prompts_.push_back(prompt_id); }
  // Prompts of fan questions: command 109 answers 0 for them, EFI_UNSUPPORTED for others.
  void MarkFanQuestion(UINT16 prompt_id) { fan_prompts_.push_back(prompt_id); }
  // What the engine does once the setup program has started: switch its journal on. The
  // journal also hears of every varstore write (slot 3) and is cleared on save or discard.
  void AfterStart();
  // What the engine does when it builds the favorites page: hook slot 2 with no page fills
  // it from the setup program's favorites list. The hook's status (EFI_NOT_READY before
  // the start).
  EFI_STATUS FillFavoritesPage();
  const std::vector<SetupActionCall> &Actions() const { return actions_; }
  const std::vector<SetupStatementAction> &StatementActions() const { return statement_actions_; }
  // The row index the setup program last told a statement (method slot 7), -1 none.
  INT32 StatementRow(const VOID *statement) const {
    auto it = statement_rows_.find(statement);
    return it == statement_rows_.end() ? -1 : it->second;
  }
  // Called with the question id of every action (Enter on an action, password or string row).
  void SetActionHandler(std::function<void(UINT16 question_id)> handler) { action_handler_ = std::move(handler); }
  // The graphics output the engine names (table 81); none by default.
  void SetGraphicsOutput(VOID *gop) { graphics_output_ = gop; }
  // Question ids whose driver callback ran, in order.
  const std::vector<UINT16> &Callbacks() const { return callbacks_run_; }
  UINTN MenuTab() const { return menu_tab_; }
  void SetLanguageContext(UINT16 context) { callbacks_.LanguageContext = context; }
  const std::vector<UINTN> &LanguageChanges() const { return language_changes_; }
  SETUP_CONTROL_OPS *ControlOps() { return &ops_; }
  // Driver refresh of questions: RunQuestionCallback (member +0x58 of the driver-callback
  // object) runs the handler registered for its question id (EFI_UNSUPPORTED without one)
  // and answers its status; every call is recorded with the in-callback state it saw. The
  // refresh tick of a control (EngineRefreshQuestion, 0x210) runs the same handler and is
  // recorded with action 0. The record keeps the latest calls (a few thousand).
  void SetRefreshHandler(UINT16 question_id, std::function<EFI_STATUS()> handler) {
    refresh_handlers_[question_id] = std::move(handler);
  }
  struct RefreshCall {
    UINT16 question_id;
    UINTN action;
    UINTN in_callback;
  };
  const std::vector<RefreshCall> &RefreshCalls() const { return refresh_calls_; }
  // Languages asked for by HostGetString, in call order ("" for NULL).
  const std::vector<std::string> &StringRequests() const { return string_requests_; }
  // Passwords: the store index whose bytes 0-39 (user) and 40-79 (administrator) hold the
  // encoded forms (an all-zero slot is no password); 5 by default.
  void SetPasswordStore(UINT32 index) { password_store_ = index; }
  // The storage form this engine gives a password (an empty text encodes as zeros).
  static std::array<uint8_t, 40> EncodedPassword(const std::u16string &text);
  // The change list the setup program's journal reported when the engine last saved or
  // discarded (as an engine shows it before writing), one line per change.
  const std::u16string &LastChangeReport() const { return last_change_report_; }
  // The popups that are open now (created and not destroyed).
  size_t OpenPopups() const { return popups_.size(); }

  // Page services (setup_engine_pages.cpp): the page factory, page operations, the statement
  // functions of the control table, the "EXEC" actions, the page-GUID table and the adoption
  // of a page data block and offset list that the setup program built.
  void AddExecAction(UINT16 id, UINT64 function, UINT64 argument);
  // Every live page object, by page index (those of AddPage and those created since).
  SETUP_PAGE_OBJECT *PageObject(UINT32 page_index);
  // The statement frame of a page object (its frame of kind 0).
  UINT8 *StatementFrame(UINT32 page_index);
  UINT32 StatementCount(UINT32 page_index);
  UINT8 *Statement(UINT32 page_index, UINT32 index);
  // Frames handed to EngineAttachFrame, with the page each was attached to.
  const std::vector<std::pair<VOID *, VOID *>> &AttachedFrames() const { return attached_; }
  const SETUP_PAGE_GUID_RECORD *PageGuidTable() const { return page_guid_table_; }
  UINTN PageGuidCount() const { return page_guid_count_; }
  // CreatePage fails (answers 1) for this page id.
  void FailCreatePage(UINT16 page_id) { failing_page_id_ = page_id; }
  size_t CreatedPages() const { return created_pages_.size(); }
  // The layout script and custom strings the layout request answers (none when empty).
  void SetLayoutScript(std::vector<SETUP_LAYOUT_RECORD> script, std::vector<std::u16string> strings);

 private:
  static BOOLEAN EFIAPI GetFlag(UINTN Index);
  static VOID EFIAPI Sort(VOID *Base, UINTN Count, UINTN ElementSize, SETUP_SORT_COMPARE Compare);
  static CHAR16 *EFIAPI GetString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language);
  static EFI_STATUS EFIAPI GetTable(UINTN TableId, VOID **Table);
  static UINTN EFIAPI GetValue(UINTN ValueId, ...);
  static UINTN EFIAPI SendCommand(UINTN CommandId, UINTN Argument, ...);
  static UINT64 EFIAPI HandleHotKey(CHAR16 Character, UINT16 ScanCode, UINT32 ShiftState);
  static EFI_STATUS EFIAPI SetStringEntry(EFI_HII_HANDLE Handle, EFI_STRING_ID Id,
                                          const CHAR8 *Language, const CHAR16 *String);
  static EFI_STRING_ID EFIAPI NewStringEntry(EFI_HII_HANDLE Handle, const CHAR16 *String);
  static UINT64 EFIAPI HostCallback(GUI_MESSAGE *Request);
  static EFI_STATUS EFIAPI ReadVariable(UINTN VarStore, UINTN Offset, UINTN Size, VOID *Buffer);
  static EFI_STATUS EFIAPI WriteVariable(UINTN VarStore, UINTN Offset, UINTN Size, VOID *Buffer);
  static EFI_STATUS EFIAPI SetVariable(const CHAR16 *Name, const EFI_GUID *Guid,
                                       UINT32 Attributes, const VOID *Data, UINTN Size);
  static VOID EFIAPI LanguageChanged(UINTN Context);
  static EFI_STATUS EFIAPI RunQuestionCallback(EFI_HII_HANDLE Handle, UINTN Action, UINTN Reserved,
                                               UINTN QuestionId);
  static VOID EFIAPI RefreshQuestion(const VOID *Control);
  void RecordRefresh(const RefreshCall &call);
  std::map<UINT16, std::function<EFI_STATUS()>> refresh_handlers_;
  std::vector<RefreshCall> refresh_calls_;
  // The control functions over the question records (the IFR copy names its question).
  static const SetupQuestion *QuestionOfIfr(const VOID *Ifr);
  static const SetupQuestion *QuestionOfControl(const VOID *Control);
  static UINTN EFIAPI GetValueSize(const VOID *Control);
  static UINT8 EFIAPI GetAccess(const VOID *Control);
  static UINT16 EFIAPI GetPromptId(const VOID *Ifr);
  static UINT64 EFIAPI GetMinimum(const VOID *Ifr);
  static UINT64 EFIAPI GetMaximum(const VOID *Ifr);
  static UINT64 EFIAPI GetStep(const VOID *Ifr);
  static EFI_STATUS EFIAPI GetOptionRecords(const VOID *Control, VOID *Records, UINT16 Count);
  static UINT16 EFIAPI GetQuestionId(const VOID *Control);
  static UINT16 EFIAPI GetHelpId(const VOID *Ifr);
  static UINT16 EFIAPI GetTextTwoId(const VOID *Ifr);
  static EFI_STATUS EFIAPI GetOptionList(const VOID *Control, VOID **A, UINT16 **StringIds,
                                         UINT64 **Values, UINT16 *Count, VOID **B, VOID **C);
  static BOOLEAN EFIAPI HasCallback(const VOID *Control);
  static EFI_STATUS EFIAPI RunCallback(const VOID *Control, UINT16 QuestionId, UINTN Zero,
                                       UINTN One);
  static UINT16 EFIAPI GetActionSubtype(UINT64 Argument, const VOID *Ifr);
  static EFI_STATUS EFIAPI HandleAction(VOID *Statement, VOID *Record);
  static EFI_STATUS EFIAPI PrepareExit(UINTN Argument);
  static UINTN EFIAPI GetDateOrder();
  static VOID EFIAPI FormatNumeric(VOID *Statement, UINT64 Value, BOOLEAN Display);
  static BOOLEAN EFIAPI NeedsConversion(const VOID *Statement, const VOID *Buffer);
  static UINT64 EFIAPI ConvertValue(const VOID *Control, const VOID *Buffer);
  static VOID EFIAPI PrepareNumeric(const VOID *Control);
  static EFI_STATUS EFIAPI HandleSubmenu(VOID *Statement, VOID *Record);
  // Method slot 4 of every statement (see SetupStatementAction).
  static EFI_STATUS EFIAPI StatementHandleAction(VOID *Statement, VOID *Record);
  // Method slot 6 (Query 1: 0 when the statement takes the focus), 7 (its row index) and 8.
  static UINTN EFIAPI StatementFocusQuery(VOID *Statement, UINTN Query);
  static VOID EFIAPI StatementSetRow(VOID *Statement, UINTN Zero, UINTN Row);
  static VOID EFIAPI StatementRowStyle(VOID *Statement, UINTN Style, UINTN On);
  EFI_STATUS SaveVarStores(bool save);
  VOID *Hook(size_t slot) const;
  // The bytes [Offset, Offset + Size) of a store's buffer; nullptr when they lie outside it.
  uint8_t *StoreBytes(UINTN VarStore, UINTN Offset, UINTN Size);
  EFI_STATUS WriteUefiVariable(const std::u16string &name, const EFI_GUID &guid,
                               UINT32 attributes, const void *data, size_t size);
  void RebuildPages();
  // The engine's fields of a statement of Question (link kind; a numeric's limits and
  // display text, taken from Texts).
  static void FillStatement(uint8_t *statement, const SetupQuestion &question,
                            std::deque<std::array<CHAR16, 64>> &texts);
  // The numeric editor, stepped values, passwords and the popup class (table 20).
  void InstallValueOps();
  static UINT16 EFIAPI GetVarOffset(const VOID *Ifr);
  static UINT16 EFIAPI GetVarWidth(const VOID *Ifr);
  static VOID EFIAPI NextValue(UINT64 *Cursor, VOID *Statement, UINTN Base, BOOLEAN *More);
  static BOOLEAN EFIAPI CheckNumeric(VOID *Statement, UINT64 *Value);
  static EFI_STATUS EFIAPI NumericInput(VOID *Statement, VOID *Input);
  static UINT64 EFIAPI ParseNumber(const CHAR16 *Text, UINT8 Base);
  static VOID EFIAPI MovePopup(VOID *Popup, VOID *Input, UINTN Direction);
  static VOID *EFIAPI EncodePassword(const CHAR16 *Password, UINTN Size);
  static UINT32 EFIAPI InstalledPasswords();
  static UINT32 EFIAPI VerifyPassword(const CHAR16 *Password);
  static EFI_STATUS EFIAPI PopupCreate(SETUP_POPUP_RECORD **Popup);
  static VOID EFIAPI PopupDestroy(SETUP_POPUP_RECORD *Popup, UINTN FreeRecord);
  static EFI_STATUS EFIAPI PopupDraw(SETUP_POPUP_RECORD *Popup);
  static EFI_STATUS EFIAPI PopupHandleInput(SETUP_POPUP_RECORD *Popup, VOID *Input, UINTN Zero,
                                            UINTN Extra);
  static EFI_STATUS EFIAPI PopupAttachCallback(SETUP_POPUP_RECORD *Popup, VOID *Statement,
                                               SETUP_POPUP_CALLBACK Callback, UINTN Zero);
  static EFI_STATUS EFIAPI PopupSetItems(SETUP_POPUP_RECORD *Popup, UINTN PromptId, UINTN Kind);
  static EFI_STATUS EFIAPI HandlePassword(VOID *Statement, VOID *Record);
  // Class 18 (strings): Enter asks for the text through hook slot 19 and stores it.
  static EFI_STATUS EFIAPI HandleString(VOID *Statement, VOID *Record);
  // The engine's own action questions on Enter.
  EFI_STATUS RunEngineAction(const SetupQuestion &question);
  // A Yes/No question through hook slot 12; TRUE for Yes.
  bool Confirm(EFI_STRING_ID title, EFI_STRING_ID text, const char16_t *title_text, const char16_t *body);
  void Notify(EFI_STRING_ID title, EFI_STRING_ID text, const char16_t *title_text, const char16_t *body);
  void OwnString(EFI_STRING_ID id, const char16_t *text);
  std::vector<uint8_t> ProfileBytes() const;
  int own_exit_ = 0;  // the exit code of the engine's own save or discard action
  struct OpenPopup {
    std::vector<SETUP_POPUP_VALUE_ENTRY> entries;
    VOID *statement = nullptr;
    SETUP_POPUP_CALLBACK callback = nullptr;
  };
  std::map<SETUP_POPUP_RECORD *, OpenPopup> popups_;
  UINT32 password_store_ = 5;
  std::u16string last_change_report_;

  struct VarStore {
    std::u16string name;
    EFI_GUID guid;
    UINT32 attributes;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> saved;
  };
  struct Page {
    UINT16 page_id, title_id, kind;
    std::vector<SetupQuestion> questions;
  };

  SETUP_HOST_SERVICES services_{};
  std::map<UINTN, UINTN> values_;
  std::map<UINTN, VOID *> tables_;
  std::map<UINTN, bool> flags_;
  std::vector<SetupLanguage> languages_;
  std::vector<SETUP_LANGUAGE_ENTRY> language_table_;
  UINTN language_count_ = 0;
  CHAR8 current_code_[32] = {};
  bool untranslated_first_ = false;
  EFI_HII_HANDLE main_handle_;
  EFI_HII_HANDLE second_handle_;
  std::map<std::tuple<EFI_HII_HANDLE, EFI_STRING_ID, std::string>, std::u16string> strings_;
  UINT64 hot_key_result_;
  std::function<UINT64(CHAR16, UINT16, UINT32)> hot_key_handler_;
  UINTN date_order_ = 0;
  std::vector<SetupHotKeyCall> hot_keys_;
  size_t sort_calls_ = 0;
  std::vector<std::string> string_requests_;
  std::map<EFI_HII_HANDLE, EFI_STRING_ID> next_string_id_;

  EFI_RUNTIME_SERVICES *rt_ = nullptr;
  std::deque<VarStore> varstores_;
  std::vector<SetupVarStoreRecord> varstore_table_;
  std::vector<SetupVariableWrite> variable_writes_;

  std::vector<Page> pages_;
  std::vector<uint8_t> page_data_;
  std::vector<UINT32> page_offsets_;
  std::vector<uint8_t> controls_;
  std::deque<std::array<uint8_t, 16>> ifr_;  // per question: 10 varstore offset, 12 index
  // The value part of a text statement: a record (and statement) of its own after the text's
  // (type 14, not listed, the text's question id), with an opcode that names no question.
  std::deque<std::array<uint8_t, 16>> value_part_ifr_;
  std::deque<std::array<uint8_t, kSetupStatementSize>> statements_;
  std::vector<std::vector<VOID *>> statement_pointers_;
  std::deque<std::array<CHAR16, 64>> statement_texts_;  // numerics' display texts
  std::vector<std::array<uint8_t, kSetupFrameSize>> frames_;
  std::vector<VOID *> frame_pointers_;
  std::vector<SetupActionCall> actions_;
  std::vector<SetupStatementAction> statement_actions_;
  std::map<const VOID *, INT32> statement_rows_;
  std::function<void(UINT16)> action_handler_;
  VOID *graphics_output_ = nullptr;
  std::vector<SETUP_PAGE_OBJECT> page_objects_;
  std::vector<VOID *> page_object_pointers_;
  std::array<uint8_t, 48> action_template_{};
  SETUP_PAGE_LIST page_list_{};
  std::vector<SETUP_MAIN_MENU_ENTRY> menu_entries_;
  SETUP_MAIN_MENU menu_{};
  UINTN menu_tab_ = 0;

  SETUP_CONTROL_OPS ops_{};
  SETUP_DRIVER_CALLBACKS callbacks_{};
  std::vector<UINTN> language_changes_;
  std::array<std::array<VOID *, SETUP_POPUP_CLASS_SLOTS>, SETUP_CONTROL_CLASS_COUNT>
      control_classes_{};
  std::array<uint8_t, 64> carried_tables_[4] = {};  // tables 12, 13, 15, 79: opaque
  std::array<uint8_t, 64> page_ops_{};

  UINT32 exchange_flags_ = 0;
  std::array<UINT32, 5> screen_parameters_{127, 33, 3, 0, 0};
  std::vector<UINT32> default_favorites_;
  bool favorites_with_array_ = true;
  std::vector<UINT64> requests_;
  std::vector<UINT64> handled_requests_;
  std::map<UINT64, UINT64> request_answers_;
  std::map<UINT64, std::function<void(GUI_MESSAGE *)>> request_handlers_;
  std::map<UINTN, UINTN> command_answers_;
  std::map<std::pair<UINTN, UINTN>, UINTN> argument_answers_;
  std::vector<SetupCommand> commands_;
  std::vector<UINT16> search_skipped_forms_, search_hidden_prompts_;
  std::vector<UINT16> fan_prompts_;
  std::vector<UINT16> callbacks_run_;
  VOID *const *hooks_ = nullptr;  // the setup program's hook table (start exchange)
  std::vector<const SetupQuestion *> question_of_ifr_;

  // Page services.
  void InstallPageServices();
  UINTN PageValue(UINTN id) const;
  UINTN PageCommand(UINTN id, UINTN argument);
  void ListPageObjects();
  std::vector<VOID *> &FrameStatements(UINT8 *frame);
  static UINTN EFIAPI CreatePageEntry(VOID *PageList, VOID *PageRecord);
  static VOID *EFIAPI AddStatementEntry(VOID *Frame, const VOID *ControlRecord);
  static VOID EFIAPI PrepareFrameEntry(VOID *Frame);
  static VOID *EFIAPI GetControlTarget(const VOID *Control);
  static EFI_STATUS EFIAPI RemoveControl(VOID *Frame, UINT32 Index);
  static UINT32 EFIAPI AddControlRecord(const VOID *Record, UINTN Size);
  static EFI_STATUS EFIAPI AttachFrame(VOID *Frame, UINTN Kind, VOID *Page);
  struct CreatedPage {
    SETUP_PAGE_OBJECT object;
    std::array<uint8_t, kSetupFrameSize> frames[2];  // statements (kind 0), attach (kind 4)
    VOID *frame_pointers[2];
  };
  std::deque<CreatedPage> created_pages_;
  std::deque<std::array<uint8_t, kSetupStatementSize>> added_statements_;
  std::deque<std::array<CHAR16, 64>> added_texts_;  // display texts of added numerics
  std::map<UINT8 *, std::vector<VOID *>> frame_statements_;
  std::vector<std::pair<VOID *, VOID *>> attached_;
  std::vector<SETUP_EXEC_ACTION> exec_actions_ = std::vector<SETUP_EXEC_ACTION>(1);
  SETUP_PAGE_GUID_RECORD own_guid_table_[SETUP_PAGE_GUID_TABLE_RECORDS] = {};
  SETUP_PAGE_GUID_RECORD *page_guid_table_ = own_guid_table_;
  UINTN page_guid_count_ = 0;
  UINTN page_part_sizes_[SETUP_PAGE_DATA_PARTS] = {};
  UINT16 failing_page_id_ = 0;
  void AnswerLayoutScript(GUI_MESSAGE *request);
  std::vector<SETUP_LAYOUT_RECORD> layout_script_;
  std::vector<std::u16string> custom_strings_;
  std::vector<CHAR16 *> custom_string_pointers_;

  // Date and time questions (setup_engine_dates.cpp). On a date or time row the engine
  // edits in place through method slot 4: Enter opens and closes the editing, Left, Right,
  // Tab and Shift+Tab move the edited field (statement byte 123, 0xFF while closed), + and -
  // step it, digits type into it (tables 59 and 60, typing byte 115) and are taken when the
  // field is left or Enter is pressed, Backspace takes one back, Escape drops the typed digits
  // (or closes the editing), Up and Down close it and leave the key to the page. Each change
  // is recorded through hook slot 8 and written to the clock (SetTime); one the clock refuses
  // is recorded back to the time the clock kept.
 public:
  // Whether EngineShowWeekday answers TRUE (the default).
  void SetShowWeekday(bool show) { show_weekday_ = show; }
  // The string ids (second HII handle) of table 58, Sunday first.
  static constexpr EFI_STRING_ID kWeekdayNameIds[7] = {0x0C00, 0x0C01, 0x0C02, 0x0C03, 0x0C04, 0x0C05, 0x0C06};
  // The texts being typed into a date and a time field (tables 59 and 60).
  const CHAR16 *DateEditText() const { return date_edit_text_; }
  const CHAR16 *TimeEditText() const { return time_edit_text_; }
  // Date and time questions refresh every half second (control record byte 29, 100 ms
  // units), so their rows follow the clock.
  static constexpr UINT8 kClockRefreshInterval = 5;
  // Mark the engine keeps at byte 120 of a stored-text statement while it is edited.
  static constexpr UINT8 kStoredTextEditMark = 0x5E;

 private:
  void InstallDateOps();
  static UINTN EFIAPI GetWeekday(const VOID *Date);
  static VOID EFIAPI FormatDateField(UINTN Value, CHAR16 *Out);
  static VOID EFIAPI ReadDateTime(const VOID *Control, VOID *Out);
  static BOOLEAN EFIAPI ShowWeekday();
  // Method slot 4 on a date (Date) or time statement: EFI_SUCCESS for a key it took,
  // EFI_UNSUPPORTED for one it leaves to the page.
  EFI_STATUS DateTimeKey(uint8_t *statement, bool date, UINT32 action);
  // Takes the typed digits into the edited field (false: an impossible value, not written).
  bool TakeTypedField(uint8_t *statement, bool date);
  // Records Time through hook slot 8 (the journal's date and time entry) and writes it to
  // the clock.
  static constexpr size_t kHookJournalRecordDateTime = 8;
  EFI_STATUS WriteClock(const EFI_TIME &time);
  // Whether Statement is one of the live statements (pages and page factory).
  bool IsLiveStatement(const uint8_t *statement) const;
  // The engine's part of a new statement: the closed editing; a time question's record
  // (byte 136 points at it, inside the statement at byte 144); a stored text's edit mark.
  static void FillDateStatement(uint8_t *statement, const SetupQuestion &question);
  bool show_weekday_ = true;
  CHAR16 date_edit_text_[8] = {};
  CHAR16 time_edit_text_[8] = {};
  EFI_STRING_ID weekday_names_[7] = {};
  uint8_t *typing_statement_ = nullptr;  // the statement the edit texts belong to
};

}  // namespace host
