// The engine's page services: the page factory, the page operations and statement
// functions that add, remove and attach statements, the "EXEC" action table, the page-GUID
// table and the adoption of a page data block and offset list built by the setup program.
#include <cstring>

#include "host/standins/setup_engine.h"
#include "library/memory_allocation.h"

namespace host {

// Connects the page and statement callbacks to this engine and keeps the page list they work on.
// The static entries find the engine through Current(), look pages up by index, and edit a frame's
// statements in a growing list whose count and address are then written back into the frame.
// ListPageObjects must run after pages change, since index lookups and the next page creation rely
// on it. Page data arrives by command: part sizes first, then the block, which is copied and
// freed. A layout script and its strings are lent out by pointer.
void SetupEngine::InstallPageServices() {
  SETUP_PAGE_FACTORY factory = {CreatePageEntry};
  std::memcpy(carried_tables_[0].data(), &factory, sizeof(factory));  // table 12
  // The last two members share one entry that does nothing, so callers can call either without a
  // null test.
  SETUP_PAGE_OPS page_ops = {AddStatementEntry, PrepareFrameEntry, PrepareFrameEntry};
  std::memcpy(page_ops_.data(), &page_ops, sizeof(page_ops));
  ops_.EngineGetControlTarget = GetControlTarget;
  ops_.EngineRemoveControl = RemoveControl;
  ops_.EngineAddControlRecord = AddControlRecord;
  ops_.EngineAttachFrame = AttachFrame;
}

void SetupEngine::AddExecAction(UINT16 id, UINT64 function, UINT64 argument) {
  SETUP_EXEC_ACTION action{};
  action.Id = id;
  action.Function = function;
  action.Argument = argument;
  // The last element stays last: [A, end] becomes [A, new, end]. The table must therefore already
  // hold an element, and addresses taken into it earlier must be fetched again.
  exec_actions_.insert(exec_actions_.end() - 1, action);
}

UINTN SetupEngine::PageValue(UINTN id) const {
  if (id == SETUP_VALUE_PAGE_GUID_TABLE) {
    return (UINTN)page_guid_table_;
  }
  // After part sizes 100 and 50 and their block have arrived, part 0 reports 150 and part 1
  // reports 0.
  if (id >= SETUP_VALUE_PAGE_DATA_PART0 && id < SETUP_VALUE_PAGE_DATA_PART0 + SETUP_PAGE_DATA_PARTS) {
    // This engine keeps everything in part 0.
    return id == SETUP_VALUE_PAGE_DATA_PART0 ? page_data_.size() : 0;
  }
  return 0;
}

// The id decides whether the argument is a pointer, a count or a size.
UINTN SetupEngine::PageCommand(UINTN id, UINTN argument) {
  switch (id) {
    case SETUP_COMMAND_PREPARE_ATTACH:
    case SETUP_COMMAND_PAGE_GUID_OWNED:
      return EFI_SUCCESS;
    case SETUP_COMMAND_SET_PAGE_GUID_TABLE:
      // A zero argument goes back to the engine's own table.
      page_guid_table_ = argument != 0 ? (SETUP_PAGE_GUID_RECORD *)argument : own_guid_table_;
      return EFI_SUCCESS;
    case SETUP_COMMAND_SET_PAGE_GUID_COUNT:
      page_guid_count_ = argument;
      return EFI_SUCCESS;
    case SETUP_COMMAND_SET_PAGE_DATA: {
      // The block's size is the sum of the part sizes sent before it.
      size_t size = 0;
      for (UINTN part : page_part_sizes_) size += part;
      // A refused block is not freed and stays with the caller.
      if (argument == 0 || size == 0) return EFI_INVALID_PARAMETER;
      page_data_.assign((const uint8_t *)argument, (const uint8_t *)argument + size);
      FreePool((VOID *)argument);  // the engine owns the block now
      return EFI_SUCCESS;
    }
    case SETUP_COMMAND_SET_PAGE_OFFSETS: {
      if (argument == 0) return EFI_INVALID_PARAMETER;
      const UINT32 *offsets = (const UINT32 *)argument;
      // The list starts with its own count, which is kept: a first word of 3 copies four words.
      page_offsets_.assign(offsets, offsets + 1 + offsets[0]);
      FreePool((VOID *)argument);
      return EFI_SUCCESS;
    }
    default:
      if (id >= SETUP_COMMAND_SET_PAGE_PART0 && id < SETUP_COMMAND_SET_PAGE_PART0 + SETUP_PAGE_DATA_PARTS) {
        page_part_sizes_[id - SETUP_COMMAND_SET_PAGE_PART0] = argument;
        return EFI_SUCCESS;
      }
      return EFI_UNSUPPORTED;
  }
}

// Rebuilds the whole list, fixed pages first, so a created page's index is the number of fixed
// pages plus its position among the created ones.
void SetupEngine::ListPageObjects() {
  page_object_pointers_.clear();
  for (auto &object : page_objects_) page_object_pointers_.push_back(&object);
  for (auto &created : created_pages_) page_object_pointers_.push_back(&created.object);
  page_list_.PageCount = (UINT32)page_object_pointers_.size();
  // The list borrows the vector's storage, which push_back can move, so the address is published
  // again after each rebuild.
  page_list_.PageObjects = page_object_pointers_.data();
}

SETUP_PAGE_OBJECT *SetupEngine::PageObject(UINT32 page_index) {
  return page_index < page_object_pointers_.size()
             ? (SETUP_PAGE_OBJECT *)page_object_pointers_[page_index]
             : nullptr;
}

// Picks the first frame whose 32-bit kind at byte 32 is 0; created pages put that frame first.
UINT8 *SetupEngine::StatementFrame(UINT32 page_index) {
  SETUP_PAGE_OBJECT *page = PageObject(page_index);
  if (page == nullptr) return nullptr;
  for (UINT32 i = 0; i < page->FrameCount; i++) {
    UINT32 kind;
    std::memcpy(&kind, (UINT8 *)page->Frames[i] + 32, 4);
    if (kind == 0) return (UINT8 *)page->Frames[i];
  }
  return nullptr;
}

UINT32 SetupEngine::StatementCount(UINT32 page_index) {
  UINT8 *frame = StatementFrame(page_index);
  UINT32 count = 0;
  if (frame != nullptr) std::memcpy(&count, frame + 60, 4);
  return count;
}

UINT8 *SetupEngine::Statement(UINT32 page_index, UINT32 index) {
  UINT8 *frame = StatementFrame(page_index);
  // The count is tested before the array is read, so the null array of an empty frame is not
  // followed.
  if (frame == nullptr || index >= StatementCount(page_index)) return nullptr;
  VOID **array;
  std::memcpy(&array, frame + 72, sizeof(array));
  return (UINT8 *)array[index];
}

// The frame's statements in a list of this file's, so that they can grow.
std::vector<VOID *> &SetupEngine::FrameStatements(UINT8 *frame) {
  // The frame's own array is read on first use only. Later calls return the kept list, so changes
  // made to the frame by another route would not show up here.
  auto it = frame_statements_.find(frame);
  if (it == frame_statements_.end()) {
    UINT32 count;
    VOID **array;
    std::memcpy(&count, frame + 60, 4);
    std::memcpy(&array, frame + 72, sizeof(array));
    it = frame_statements_.emplace(frame, std::vector<VOID *>(array, array + (array ? count : 0))).first;
  }
  return it->second;
}

namespace {

// Has to follow each change of the list, because growth can move its storage and leave the frame
// with the old address.
void PublishStatements(UINT8 *frame, std::vector<VOID *> &list) {
  UINT32 count = (UINT32)list.size();
  VOID **array = list.empty() ? nullptr : list.data();
  std::memcpy(frame + 60, &count, 4);
  std::memcpy(frame + 72, &array, sizeof(array));
}

}  // namespace

// Returns 0 when the page was added and 1 when it was refused; a refusal leaves the list as it
// was.
UINTN EFIAPI SetupEngine::CreatePageEntry(VOID *PageList, VOID *PageRecord) {
  SetupEngine *e = Current();
  if (e == nullptr || PageList != &e->page_list_ || PageRecord == nullptr) return 1;
  UINT16 page_id, page_index;
  std::memcpy(&page_id, (UINT8 *)PageRecord + 10, 2);
  std::memcpy(&page_index, (UINT8 *)PageRecord + 16, 2);
  if (page_id == e->failing_page_id_ && page_id != 0) return 1;
  // With five pages listed only index 5 is accepted, and ListPageObjects then raises the count to
  // 6 for the next call.
  if (page_index != e->page_list_.PageCount) return 1;  // pages are appended
  CreatedPage &created = e->created_pages_.emplace_back();
  std::memset(&created.object, 0, sizeof(created.object));
  for (UINT32 f = 0; f < 2; f++) {
    created.frames[f].fill(0);
    UINT32 kind = f == 0 ? 0 : 4;
    UINT32 index = page_index;
    INT32 none = -1;
    std::memcpy(&created.frames[f][32], &kind, 4);
    std::memcpy(&created.frames[f][56], &index, 4);
    std::memcpy(&created.frames[f][68], &none, 4);
    created.frame_pointers[f] = created.frames[f].data();
  }
  created.object.FrameCount = 2;
  // Frames points into the same created_pages_ entry, so that entry has to keep its address as
  // more pages are added.
  created.object.Frames = created.frame_pointers;
  e->ListPageObjects();
  return 0;
}

VOID *EFIAPI SetupEngine::AddStatementEntry(VOID *Frame, const VOID *ControlRecord) {
  SetupEngine *e = Current();
  if (e == nullptr || Frame == nullptr || ControlRecord == nullptr) return nullptr;
  // The frame's list and the caller both hold this statement's address, so it must not move when
  // others are added.
  std::array<uint8_t, kSetupStatementSize> &statement = e->added_statements_.emplace_back();
  statement.fill(0);
  std::memcpy(&statement[32], ControlRecord, kSetupControlRecordSize);
  // A copy of a question's control gets the fields the engine's own statement has.
  if (const SetupQuestion *question = QuestionOfControl(ControlRecord))
    e->FillStatement(statement.data(), *question, e->added_texts_);
  std::vector<VOID *> &list = e->FrameStatements((UINT8 *)Frame);
  list.push_back(statement.data());
  PublishStatements((UINT8 *)Frame, list);
  return statement.data();
}

VOID EFIAPI SetupEngine::PrepareFrameEntry(VOID *) {}

VOID *EFIAPI SetupEngine::GetControlTarget(const VOID *Control) {
  SetupEngine *e = Current();
  if (e == nullptr || Control == nullptr) return nullptr;
  UINT16 target;
  std::memcpy(&target, (const UINT8 *)Control + 24, 2);
  // A target index beyond the listed pages gives null.
  return e->PageObject(target);
}

EFI_STATUS EFIAPI SetupEngine::RemoveControl(VOID *Frame, UINT32 Index) {
  SetupEngine *e = Current();
  if (e == nullptr || Frame == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<VOID *> &list = e->FrameStatements((UINT8 *)Frame);
  if (Index >= list.size()) return EFI_NOT_FOUND;
  // Only the pointer goes; the statement's storage stays. Later statements move down by one, so
  // several removals by index should run from the highest down.
  list.erase(list.begin() + Index);
  PublishStatements((UINT8 *)Frame, list);
  return EFI_SUCCESS;
}

UINT32 EFIAPI SetupEngine::AddControlRecord(const VOID *Record, UINTN Size) {
  SetupEngine *e = Current();
  if (e == nullptr || Record == nullptr || Size != kSetupControlRecordSize) return 0;
  // The record is named by its byte offset, the size before insertion, because growth can move the
  // bytes.
  UINT32 offset = (UINT32)e->controls_.size();
  e->controls_.insert(e->controls_.end(), (const uint8_t *)Record, (const uint8_t *)Record + Size);
  return offset;
}

EFI_STATUS EFIAPI SetupEngine::AttachFrame(VOID *Frame, UINTN Kind, VOID *Page) {
  SetupEngine *e = Current();
  // Kind 4 is the kind CreatePageEntry gives a page's second frame.
  if (e == nullptr || Frame == nullptr || Kind != 4) return EFI_INVALID_PARAMETER;
  e->attached_.push_back({Frame, Page});
  return EFI_SUCCESS;
}

}  // namespace host

namespace host {

void SetupEngine::SetLayoutScript(std::vector<SETUP_LAYOUT_RECORD> script,
                                  std::vector<std::u16string> strings) {
  layout_script_ = std::move(script);
  custom_strings_ = std::move(strings);
  custom_string_pointers_.clear();
  // The pointers are taken after the strings have reached their final place, since moving a short
  // string can move its characters.
  for (auto &text : custom_strings_) custom_string_pointers_.push_back((CHAR16 *)text.c_str());
}

void SetupEngine::AnswerLayoutScript(GUI_MESSAGE *request) {
  // Without a script the request is left untouched, Result included.
  if (layout_script_.empty()) return;
  if (request->Param1 != 0) *(UINT32 *)(UINTN)request->Param1 = (UINT32)custom_strings_.size();
  if (request->Param2 != 0) {
    *(CHAR16 ***)(UINTN)request->Param2 =
        custom_string_pointers_.empty() ? nullptr : custom_string_pointers_.data();
  }
  // The script and string pointers are lent, and hold until SetLayoutScript runs again.
  request->Result = (UINT64)(UINTN)layout_script_.data();
}

}  // namespace host
