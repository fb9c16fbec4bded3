// The setup engine's date and time questions: the clock read for their rows, the weekday
// and its names, the field texts, and the in-place editing of a date or a time row through
// the statement's method slot 4 (see setup_engine.h).
#include <cstdio>
#include <cstring>

#include "host/devices/rtc.h"
#include "host/standins/setup_engine.h"

namespace host {
namespace {

constexpr size_t kStatementStoredMark = 120,
                 kStatementEditField = 123, kStatementTimeRecord = 136, kStatementOwnRecord = 144;
constexpr UINT16 kTypeDate = 4, kTypeTime = 5, kTypeStoredText = 19;
constexpr UINT8 kEditClosed = 0xFF;
constexpr UINT32 kFields = 3;
// The years the engine's clock fields take (those of its date dialog).
constexpr UINT16 kFirstYear = 1998, kLastYear = 2100;
constexpr UINT32 kKeyUp = 0x10000, kKeyDown = 0x20000, kKeyRight = 0x30000, kKeyLeft = 0x40000,
                 kKeyEsc = 0x170000;
constexpr UINT32 kCharEnter = 13, kCharTab = 9, kCharShiftTab = 15, kCharBackspace = 8;

// The fields of EFI_TIME a row shows, by what they hold.
enum class Field { kYear, kMonth, kDay, kHour, kMinute, kSecond };

// The board clock's month lengths; a month outside 1-12 (no date the clock keeps) counts 31.
UINT32 DaysInMonth(UINT32 year, UINT32 month) {
  const UINT32 days = month >= 1 && month <= 12 ? RtcDaysInMonth((uint16_t)year, (uint8_t)month) : 0;
  return days != 0 ? days : 31;
}

// The field shown at position Index (0-2) of a date row in date order Order (0 month/day/
// year, 1 year/day/month, 2 day/month/year, 3 year/month/day; others as 0), or of a time row.
Field FieldAt(bool date, UINTN order, UINT32 index) {
  static constexpr Field kOrders[4][kFields] = {{Field::kMonth, Field::kDay, Field::kYear},
                                                {Field::kYear, Field::kDay, Field::kMonth},
                                                {Field::kDay, Field::kMonth, Field::kYear},
                                                {Field::kYear, Field::kMonth, Field::kDay}};
  static constexpr Field kTime[kFields] = {Field::kHour, Field::kMinute, Field::kSecond};
  if (!date) return kTime[index % kFields];
  return kOrders[order < 4 ? order : 0][index % kFields];
}

UINT32 Digits(Field field) { return field == Field::kYear ? 4 : 2; }

UINT32 ValueOf(const EFI_TIME &t, Field field) {
  switch (field) {
    case Field::kYear: return t.Year;
    case Field::kMonth: return t.Month;
    case Field::kDay: return t.Day;
    case Field::kHour: return t.Hour;
    case Field::kMinute: return t.Minute;
    default: return t.Second;
  }
}

// The smallest and largest value of the field in Time (the day's by its month).
void RangeOf(const EFI_TIME &t, Field field, UINT32 *low, UINT32 *high) {
  *low = field == Field::kMonth || field == Field::kDay ? 1 : 0;
  switch (field) {
    case Field::kYear: *low = kFirstYear, *high = kLastYear; break;
    case Field::kMonth: *high = 12; break;
    case Field::kDay: *high = DaysInMonth(t.Year, t.Month); break;
    case Field::kHour: *high = 23; break;
    default: *high = 59; break;
  }
}

// Sets the field; a new month or year takes the day back to the month's last when it had
// more days.
void SetField(EFI_TIME *t, Field field, UINT32 value) {
  switch (field) {
    case Field::kYear: t->Year = (UINT16)value; break;
    case Field::kMonth: t->Month = (UINT8)value; break;
    case Field::kDay: t->Day = (UINT8)value; break;
    case Field::kHour: t->Hour = (UINT8)value; break;
    case Field::kMinute: t->Minute = (UINT8)value; break;
    default: t->Second = (UINT8)value; break;
  }
  UINT32 days = DaysInMonth(t->Year, t->Month);
  if (t->Day > days) t->Day = (UINT8)days;
}

// One step up or down, wrapping inside the field's range.
UINT32 Stepped(const EFI_TIME &t, Field field, bool up) {
  UINT32 low, high, value = ValueOf(t, field);
  RangeOf(t, field, &low, &high);
  if (value < low || value > high) return up ? low : high;  // a clock outside the range
  if (up) return value == high ? low : value + 1;
  return value == low ? high : value - 1;
}

size_t TextLength(const CHAR16 *text, size_t room) {
  size_t n = 0;
  while (n < room && text[n] != 0) n++;
  return n;
}

}  // namespace

void SetupEngine::InstallDateOps() {
  ops_.EngineGetWeekday = GetWeekday;
  ops_.EngineFormatDateField = FormatDateField;
  ops_.EngineReadDateTime = ReadDateTime;
  ops_.EngineShowWeekday = ShowWeekday;
  std::memcpy(weekday_names_, kWeekdayNameIds, sizeof(weekday_names_));
  tables_[SETUP_TABLE_WEEKDAY_NAMES] = weekday_names_;
  tables_[SETUP_TABLE_DATE_EDIT_TEXT] = date_edit_text_;
  tables_[SETUP_TABLE_TIME_EDIT_TEXT] = time_edit_text_;
}

void SetupEngine::FillDateStatement(uint8_t *st, const SetupQuestion &question) {
  if (question.type == kTypeDate || question.type == kTypeTime) st[kStatementEditField] = kEditClosed;
  if (question.type == kTypeTime) {
    uint8_t *record = st + kStatementOwnRecord;
    std::memcpy(st + kStatementTimeRecord, &record, sizeof(record));
  }
  if (question.type == kTypeStoredText) st[kStatementStoredMark] = kStoredTextEditMark;
}

// Sunday is 0 (the first of table 58).
UINTN EFIAPI SetupEngine::GetWeekday(const VOID *Date) {
  if (Date == nullptr) return 0;
  UINT16 year;
  UINT8 month, day;
  std::memcpy(&year, Date, sizeof(year));
  std::memcpy(&month, (const uint8_t *)Date + 2, 1);
  std::memcpy(&day, (const uint8_t *)Date + 3, 1);
  if (month < 1 || month > 12) return 0;
  SetupEngine *e = Current();
  if (e != nullptr) {
    // The names answer in every language the engine is asked in (English where it has none).
    static const char16_t *const kNames[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                              u"Thursday", u"Friday", u"Saturday"};
    for (UINT32 i = 0; i < 7; i++)
      if (e->StringOf(e->second_handle_, e->weekday_names_[i], e->current_code_).empty())
        e->SetString(e->second_handle_, e->weekday_names_[i], e->current_code_, kNames[i]);
  }
  return (UINTN)(RtcDayOfWeek(year, month, day) - 1);  // the clock counts Sunday as 1
}

VOID EFIAPI SetupEngine::FormatDateField(UINTN Value, CHAR16 *Out) {
  if (Out == nullptr) return;
  char text[SETUP_DATE_FIELD_CHARS];
  std::snprintf(text, sizeof(text), "%02llu", (unsigned long long)Value);
  for (size_t i = 0; i < sizeof(text); i++) {
    Out[i] = (CHAR16)(unsigned char)text[i];
    if (text[i] == 0) break;
  }
}

VOID EFIAPI SetupEngine::ReadDateTime(const VOID *Control, VOID *Out) {
  SetupEngine *e = Current();
  const SetupQuestion *q = QuestionOfControl(Control);
  EFI_TIME now{};
  if (e == nullptr || Out == nullptr || q == nullptr || (q->type != kTypeDate && q->type != kTypeTime)) return;
  if (e->rt_ == nullptr || EFI_ERROR(e->rt_->GetTime(&now, nullptr))) {
    std::printf("   setup engine: the clock could not be read\n");
    return;
  }
  uint8_t *out = (uint8_t *)Out;
  if (q->type == kTypeDate) {
    std::memcpy(out, &now.Year, sizeof(now.Year));
    out[2] = now.Month;
    out[3] = now.Day;
  } else {
    out[4] = now.Hour;
    out[5] = now.Minute;
    out[6] = now.Second;
  }
}

BOOLEAN EFIAPI SetupEngine::ShowWeekday() {
  return Current() != nullptr && Current()->show_weekday_ ? TRUE : FALSE;
}

bool SetupEngine::IsLiveStatement(const uint8_t *statement) const {
  for (const auto &st : statements_)
    if (st.data() == statement) return true;
  for (const auto &st : added_statements_)
    if (st.data() == statement) return true;
  return false;
}

EFI_STATUS SetupEngine::WriteClock(const EFI_TIME &time) {
  if (rt_ == nullptr) return EFI_NOT_READY;
  using RECORD = EFI_STATUS(EFIAPI *)(EFI_TIME *);
  auto record = (RECORD)Hook(kHookJournalRecordDateTime);
  EFI_TIME wanted = time;
  if (record != nullptr && record(&wanted) == EFI_ACCESS_DENIED) return EFI_ACCESS_DENIED;
  EFI_STATUS status = rt_->SetTime(&wanted);
  if (EFI_ERROR(status)) {
    std::printf("   setup engine: the clock refused %04u/%02u/%02u %02u:%02u:%02u, status 0x%llx\n", time.Year,
                time.Month, time.Day, time.Hour, time.Minute, time.Second, (unsigned long long)status);
    // The change list shows what the clock holds, not the change that did not happen.
    EFI_TIME kept{};
    if (record != nullptr && !EFI_ERROR(rt_->GetTime(&kept, nullptr))) record(&kept);
  }
  return status;
}

bool SetupEngine::TakeTypedField(uint8_t *st, bool date) {
  CHAR16 *text = date ? date_edit_text_ : time_edit_text_;
  const bool typed = st[kStatementTyping] != 0 && typing_statement_ == st;
  st[kStatementTyping] = 0;
  const size_t length = TextLength(text, sizeof(date_edit_text_) / sizeof(CHAR16));
  if (typing_statement_ == st) typing_statement_ = nullptr;
  if (!typed || length == 0 || st[kStatementEditField] >= kFields) {
    text[0] = 0;
    return true;
  }
  UINT32 value = 0;
  for (size_t i = 0; i < length; i++) value = value * 10 + (UINT32)(text[i] - u'0');
  text[0] = 0;
  EFI_TIME now{};
  if (rt_ == nullptr || EFI_ERROR(rt_->GetTime(&now, nullptr))) return false;
  const Field field = FieldAt(date, date_order_, st[kStatementEditField]);
  UINT32 low, high;
  RangeOf(now, field, &low, &high);
  if (value < low || value > high) return false;  // e.g. day 31 of a 30-day month: refused
  SetField(&now, field, value);
  return !EFI_ERROR(WriteClock(now));
}

EFI_STATUS SetupEngine::DateTimeKey(uint8_t *st, bool date, UINT32 action) {
  UINT8 &field = st[kStatementEditField];
  const UINT32 ch = action & 0xFFFF;
  if (field >= kFields) {
    if (action != kCharEnter) return EFI_UNSUPPORTED;
    field = 0;  // the editing opens on the first field
    return EFI_SUCCESS;
  }
  CHAR16 *text = date ? date_edit_text_ : time_edit_text_;
  if (action == kCharEnter || action == kKeyUp || action == kKeyDown) {
    // Enter keeps an impossible value's field open; Up and Down leave the row in any case.
    if (!TakeTypedField(st, date) && action == kCharEnter) return EFI_SUCCESS;
    field = kEditClosed;
    return action == kCharEnter ? EFI_SUCCESS : EFI_UNSUPPORTED;
  }
  if (action == kKeyEsc) {
    if (st[kStatementTyping] != 0) {
      st[kStatementTyping] = 0;
      text[0] = 0;
      if (typing_statement_ == st) typing_statement_ = nullptr;
    } else {
      field = kEditClosed;
    }
    return EFI_SUCCESS;
  }
  if (action == kKeyLeft || action == kKeyRight || action == kCharTab || action == kCharShiftTab) {
    TakeTypedField(st, date);  // a refused value is dropped: the field shows the clock again
    const bool next = action == kKeyRight || action == kCharTab;
    field = (UINT8)((field + (next ? 1 : kFields - 1)) % kFields);
    return EFI_SUCCESS;
  }
  if ((action >> 16) == 0 && (ch == u'+' || ch == u'-')) {
    TakeTypedField(st, date);
    EFI_TIME now{};
    if (rt_ == nullptr || EFI_ERROR(rt_->GetTime(&now, nullptr))) {
      std::printf("   setup engine: the clock could not be read\n");
      return EFI_SUCCESS;
    }
    const Field which = FieldAt(date, date_order_, field);
    SetField(&now, which, Stepped(now, which, ch == u'+'));
    WriteClock(now);
    return EFI_SUCCESS;
  }
  if ((action >> 16) == 0 && ch >= u'0' && ch <= u'9') {
    // The typed digits belong to one statement; another's typing ends unseen.
    if (typing_statement_ != st) {
      if (typing_statement_ != nullptr && IsLiveStatement(typing_statement_))
        typing_statement_[kStatementTyping] = 0;
      date_edit_text_[0] = time_edit_text_[0] = 0;
      typing_statement_ = st;
    }
    if (st[kStatementTyping] == 0) text[0] = 0;
    size_t length = TextLength(text, sizeof(date_edit_text_) / sizeof(CHAR16));
    // A field takes as many digits as it is wide; further ones are ignored.
    if (length < Digits(FieldAt(date, date_order_, field))) {
      text[length] = (CHAR16)ch;
      text[length + 1] = 0;
    }
    st[kStatementTyping] = 1;
    return EFI_SUCCESS;
  }
  if (action == kCharBackspace) {
    if (st[kStatementTyping] != 0 && typing_statement_ == st) {
      size_t length = TextLength(text, sizeof(date_edit_text_) / sizeof(CHAR16));
      if (length > 0) text[length - 1] = 0;
      if (length <= 1) st[kStatementTyping] = 0;  // nothing typed: the field shows its value
    }
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

}  // namespace host
