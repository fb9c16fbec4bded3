// The setup engine's numeric editor, stepped values, password forms and its scrolling popup
// (table 20), as the setup program meets them through the control functions.
#include <algorithm>
#include <cstring>

#include "host/standins/setup_engine.h"
#include "library/memory_allocation.h"

namespace host {
namespace {

// Statement bytes this engine keeps (the setup program's layout of its statement).
constexpr size_t kStatementControl = 32, kStatementText = 120,
                 kStatementCurrent = 176;
// Includes the ending zero, so typing stops at 63 characters. The buffer behind a statement's text
// must hold at least this many.
constexpr size_t kTextChars = 64;
// These are UEFI scan codes; Enter and Backspace arrive as characters instead, so handlers look at
// both halves of a key.
constexpr UINT16 kScanUp = 1, kScanDown = 2, kScanEsc = 0x17;
constexpr CHAR16 kCharEnter = 13, kCharBackspace = 8;

// The statement holds the address of its text, not the characters, so writing through the result
// changes what is shown.
CHAR16 *TextOf(VOID *Statement) {
  CHAR16 *text = nullptr;
  std::memcpy(&text, (uint8_t *)Statement + kStatementText, sizeof(text));
  return text;
}

// Reads the scan code at byte 12 and the character at byte 14 of the input record.
void KeyOf(const VOID *Input, UINT16 *scan, CHAR16 *ch) {
  std::memcpy(scan, (const uint8_t *)Input + 12, 2);
  std::memcpy(ch, (const uint8_t *)Input + 14, 2);
}

// A missing question yields zero, which lets the width and offset getters pass a failed lookup
// straight through.
template <typename T>
T FieldOfQuestion(const SetupQuestion *q, T SetupQuestion::*field) {
  return q == nullptr ? T{} : q->*field;
}

}  // namespace

void SetupEngine::InstallValueOps() {
  ops_.EngineGetVarOffset = GetVarOffset;
  ops_.EngineGetVarWidth = GetVarWidth;
  ops_.EngineNextValue = NextValue;
  ops_.EngineCheckNumeric = CheckNumeric;
  ops_.EngineNumericInput = NumericInput;
  ops_.EngineParseNumber = ParseNumber;
  ops_.EngineMovePopup = MovePopup;
  ops_.EngineEncodePassword = EncodePassword;
  ops_.EngineGetInstalledPasswords = InstalledPasswords;
  ops_.EngineVerifyPassword = VerifyPassword;
  std::array<VOID *, SETUP_POPUP_CLASS_SLOTS> &popup =
      control_classes_[SETUP_TABLE_POPUP - SETUP_TABLE_CONTROL_CLASSES];
  // Members not set below stay null. The size check makes sure the copy fills the class's slots
  // exactly.
  SETUP_POPUP_CLASS members{};
  members.Create = PopupCreate;
  members.Destroy = PopupDestroy;
  members.Draw = PopupDraw;
  members.HandleInput = PopupHandleInput;
  members.AttachCallback = PopupAttachCallback;
  members.SetItems = PopupSetItems;
  static_assert(sizeof(members) == sizeof(popup));
  std::memcpy(popup.data(), &members, sizeof(members));
  // Replaces one slot of the password class; HandlePassword calls HandleAction itself, so the
  // ordinary action still runs.
  control_classes_[kClassPassword - SETUP_TABLE_CONTROL_CLASSES][4] = (VOID *)HandlePassword;
}

UINT16 EFIAPI SetupEngine::GetVarOffset(const VOID *Ifr) {
  return FieldOfQuestion(QuestionOfIfr(Ifr), &SetupQuestion::var_offset);
}

UINT16 EFIAPI SetupEngine::GetVarWidth(const VOID *Ifr) {
  return FieldOfQuestion(QuestionOfIfr(Ifr), &SetupQuestion::size);
}

// Steps a cursor through a question's values until More turns false. With maximum 10 and step 4, a
// cursor of 4 moves to 8, then stays there because only 2 remain. Comparing the remaining distance
// instead of the sum avoids overflow near the top of the 64-bit range.
VOID EFIAPI SetupEngine::NextValue(UINT64 *Cursor, VOID *Statement, UINTN, BOOLEAN *More) {
  if (Cursor == nullptr || More == nullptr) return;
  const SetupQuestion *q =
      Statement == nullptr ? nullptr : QuestionOfControl((uint8_t *)Statement + kStatementControl);
  // A step of 0 counts as 1, otherwise the cursor would never advance.
  UINT64 step = q == nullptr || q->step == 0 ? 1 : q->step;
  *More = q != nullptr && *Cursor <= q->maximum && q->maximum - *Cursor >= step;
  if (*More) *Cursor += step;
}

BOOLEAN EFIAPI SetupEngine::CheckNumeric(VOID *Statement, UINT64 *Value) {
  const SetupQuestion *q =
      Statement == nullptr ? nullptr : QuestionOfControl((uint8_t *)Statement + kStatementControl);
  // Typed values need only lie in range; the popup lists the stepped ones.
  return q != nullptr && Value != nullptr && *Value >= q->minimum && *Value <= q->maximum;
}

// Digits go into the text, Backspace takes one back, Enter stores the text as the value
// (refused when out of range), Escape shows the stored value again.
EFI_STATUS EFIAPI SetupEngine::NumericInput(VOID *Statement, VOID *Input) {
  if (Current() == nullptr || Statement == nullptr || Input == nullptr)
    return EFI_INVALID_PARAMETER;
  uint8_t *st = (uint8_t *)Statement;
  const SetupQuestion *q = QuestionOfControl(st + kStatementControl);
  CHAR16 *text = TextOf(Statement);
  if (q == nullptr || text == nullptr) return EFI_NOT_FOUND;
  UINT16 scan;
  CHAR16 ch;
  KeyOf(Input, &scan, &ch);
  size_t len = 0;
  while (len < kTextChars && text[len] != 0) len++;
  UINT64 current;
  std::memcpy(&current, st + kStatementCurrent, sizeof(current));
  if (ch >= u'0' && ch <= u'9') {
    // The typing flag separates a shown value from one being edited; Enter and Escape clear it.
    if (st[kStatementTyping] == 0) len = 0;  // the first digit replaces the shown value
    // Room is needed for the digit and the ending zero. At 63 characters a further digit is
    // dropped, yet the key still counts as handled.
    if (len + 1 < kTextChars) {
      text[len++] = ch;
      text[len] = 0;
    }
    st[kStatementTyping] = 1;
    return EFI_SUCCESS;
  }
  if (ch == kCharBackspace) {
    // Backspace edits the shown value: 120 becomes 12, and with the typing flag now set, a
    // following 5 gives 125.
    if (len > 0) text[len - 1] = 0;
    st[kStatementTyping] = 1;
    return EFI_SUCCESS;
  }
  if (scan == kScanEsc) {
    st[kStatementTyping] = 0;
    // Nothing is stored before Enter, so going back only needs the stored value formatted again.
    FormatNumeric(Statement, current, TRUE);
    return EFI_SUCCESS;
  }
  if (ch != kCharEnter) return EFI_UNSUPPORTED;
  // An emptied text parses as 0 and then has to pass the range check like a typed 0.
  UINT64 value = ParseNumber(text, 10);
  st[kStatementTyping] = 0;
  if (!CheckNumeric(Statement, &value)) {
    FormatNumeric(Statement, current, TRUE);
    return EFI_INVALID_PARAMETER;
  }
  uint8_t bytes[8] = {};
  std::memcpy(bytes, &value, sizeof(bytes));
  // The low bytes come first: a two-byte question with value 0x0123 stores 23 01. The limit of 8
  // is the size of the byte array.
  UINTN size = q->size <= 8 ? q->size : 8;
  EFI_STATUS status = WriteVariable(q->varstore, q->var_offset, size, bytes);
  // The statement's value changes only once the write has succeeded, so a failed write shows the
  // old value again.
  if (!EFI_ERROR(status)) std::memcpy(st + kStatementCurrent, &value, sizeof(value));
  FormatNumeric(Statement, EFI_ERROR(status) ? current : value, TRUE);
  return status;
}

UINT64 EFIAPI SetupEngine::ParseNumber(const CHAR16 *Text, UINT8 Base) {
  UINT64 v = 0;
  // A base other than 16 is taken as 10.
  UINT8 base = Base == 16 ? 16 : 10;
  for (size_t i = 0; Text != nullptr && i < kTextChars && Text[i] != 0; i++) {
    CHAR16 c = Text[i];
    UINT64 d = c >= u'0' && c <= u'9'   ? (UINT64)(c - u'0')
               : c >= u'a' && c <= u'f' ? (UINT64)(c - u'a' + 10)
               : c >= u'A' && c <= u'F' ? (UINT64)(c - u'A' + 10)
                                        : 99;
    // Parsing ends at the first character that is no digit of the base, keeping what came before:
    // 12x4 gives 12. The 99 above lies beyond both bases and so ends it as well.
    if (d >= base) break;
    v = v * base + d;
  }
  return v;
}

// Direction 1 is up and 2 is down. The selection stops at the ends without wrapping: with three
// items it stays between 0 and 2.
VOID EFIAPI SetupEngine::MovePopup(VOID *Popup, VOID *, UINTN Direction) {
  SETUP_POPUP_RECORD *p = (SETUP_POPUP_RECORD *)Popup;
  if (p == nullptr || p->ItemCount == 0) return;
  if (Direction == 1 && p->Selected > 0) p->Selected--;
  if (Direction == 2 && p->Selected + 1 < p->ItemCount) p->Selected++;
}

std::array<uint8_t, 40> SetupEngine::EncodedPassword(const std::u16string &text) {
  std::array<uint8_t, 40> out{};
  // An empty text gives forty zero bytes, the state InstalledPasswords reads as no password in the
  // slot.
  if (text.empty()) return out;
  UINT32 h = 2166136261u;
  // Relies on unsigned 32-bit wraparound; a change to this mixing would make forms already stored
  // stop matching.
  for (char16_t c : text) h = (h ^ (UINT32)c) * 16777619u;
  for (size_t i = 0; i < out.size(); i++) {
    // Mixing in the position makes one 32-bit state yield forty bytes, the top byte of each round.
    h = (h ^ (UINT32)i) * 16777619u;
    out[i] = (uint8_t)(h >> 24) | (i == 0 ? 1 : 0);  // never all zeros
  }
  return out;
}

VOID *EFIAPI SetupEngine::EncodePassword(const CHAR16 *Password, UINTN Size) {
  if (Password == nullptr || Size != 40) return nullptr;
  std::u16string text;
  // Reading stops at 64 characters, the same limit as in VerifyPassword, so both encode an equal
  // part of a long text.
  for (size_t i = 0; i < 64 && Password[i] != 0; i++) text.push_back(Password[i]);
  std::array<uint8_t, 40> encoded = EncodedPassword(text);
  // The result is a separate pool copy, or null when the allocation fails.
  VOID *copy = AllocatePool(encoded.size());
  if (copy != nullptr) std::memcpy(copy, encoded.data(), encoded.size());
  return copy;
}

UINT32 EFIAPI SetupEngine::InstalledPasswords() {
  SetupEngine *e = Current();
  uint8_t *slots = e == nullptr ? nullptr : e->StoreBytes(e->password_store_, 0, 80);
  UINT32 mask = 0;
  for (UINT32 which = 0; slots != nullptr && which < 2; which++) {
    for (size_t i = 0; i < 40; i++) {
      // One nonzero byte marks a slot as used: bytes 0 to 39 set bit 0, bytes 40 to 79 set bit 1,
      // and both together give 3.
      if (slots[which * 40 + i] != 0) mask |= 1u << which;
    }
  }
  return mask;
}

UINT32 EFIAPI SetupEngine::VerifyPassword(const CHAR16 *Password) {
  SetupEngine *e = Current();
  uint8_t *slots = e == nullptr ? nullptr : e->StoreBytes(e->password_store_, 0, 80);
  if (slots == nullptr || Password == nullptr) return 0;
  std::u16string text;
  for (size_t i = 0; i < 64 && Password[i] != 0; i++) text.push_back(Password[i]);
  // Stored forms are never turned back into text; the entry is encoded and compared instead. A
  // match with just the second slot returns 2.
  std::array<uint8_t, 40> encoded = EncodedPassword(text);
  UINT32 mask = 0;
  for (UINT32 which = 0; which < 2; which++) {
    if (std::memcmp(slots + which * 40, encoded.data(), 40) == 0) mask |= 1u << which;
  }
  return mask;
}

EFI_STATUS EFIAPI SetupEngine::PopupCreate(SETUP_POPUP_RECORD **Popup) {
  SetupEngine *e = Current();
  if (e == nullptr || Popup == nullptr) return EFI_INVALID_PARAMETER;
  *Popup = (SETUP_POPUP_RECORD *)AllocateZeroPool(sizeof(SETUP_POPUP_RECORD));
  if (*Popup == nullptr) return EFI_OUT_OF_RESOURCES;
  // Registers the record. The other popup members refuse an address that is not in this map,
  // though MovePopup does not look.
  e->popups_[*Popup] = {};
  return EFI_SUCCESS;
}

VOID EFIAPI SetupEngine::PopupDestroy(SETUP_POPUP_RECORD *Popup, UINTN FreeRecord) {
  SetupEngine *e = Current();
  // Removing the registration first means an unknown or already destroyed popup is not freed. It
  // also releases the copied entries, so a record kept by the caller no longer has usable items.
  if (e == nullptr || e->popups_.erase(Popup) == 0) return;
  if (FreeRecord != 0) FreePool(Popup);
}

// Drawing a popup is the setup program's: the engine calls its popup-list hook.
EFI_STATUS EFIAPI SetupEngine::PopupDraw(SETUP_POPUP_RECORD *Popup) {
  SetupEngine *e = Current();
  if (e == nullptr || e->popups_.count(Popup) == 0) return EFI_INVALID_PARAMETER;
  using SHOW = VOID(EFIAPI *)(SETUP_POPUP_RECORD *);
  // Without a hook nothing is drawn and the call still succeeds.
  if (auto show = (SHOW)e->Hook(kHookShowPopupList)) show(Popup);
  return EFI_SUCCESS;
}

// Up and Down move the selection, Enter accepts and Escape cancels through the callback.
EFI_STATUS EFIAPI SetupEngine::PopupHandleInput(SETUP_POPUP_RECORD *Popup, VOID *Input, UINTN,
                                                UINTN) {
  SetupEngine *e = Current();
  if (e == nullptr || Input == nullptr || e->popups_.count(Popup) == 0)
    return EFI_INVALID_PARAMETER;
  UINT16 scan;
  CHAR16 ch;
  KeyOf(Input, &scan, &ch);
  OpenPopup &open = e->popups_[Popup];
  if (scan == kScanUp || scan == kScanDown) {
    MovePopup(Popup, Input, scan == kScanUp ? 1 : 2);
  } else if ((ch == kCharEnter || scan == kScanEsc) && open.callback != nullptr) {
    // Passes 1 for Enter and 0 for Escape. The callback may destroy the popup, so neither it nor
    // the open reference is used afterwards.
    open.callback(open.statement, Popup, ch == kCharEnter ? 1 : 0);
  } else {
    // Enter and Escape also end here while no callback is attached.
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetupEngine::PopupAttachCallback(SETUP_POPUP_RECORD *Popup, VOID *Statement,
                                                   SETUP_POPUP_CALLBACK Callback, UINTN) {
  SetupEngine *e = Current();
  if (e == nullptr || e->popups_.count(Popup) == 0) return EFI_INVALID_PARAMETER;
  e->popups_[Popup].statement = Statement;
  e->popups_[Popup].callback = Callback;
  Popup->Statement = Statement;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetupEngine::PopupSetItems(SETUP_POPUP_RECORD *Popup, UINTN, UINTN) {
  SetupEngine *e = Current();
  if (e == nullptr || e->popups_.count(Popup) == 0 ||
      (Popup->Entries == nullptr && Popup->ItemCount != 0))
    return EFI_INVALID_PARAMETER;
  OpenPopup &open = e->popups_[Popup];
  // The caller fills Entries and ItemCount beforehand; the items are copied and the record is
  // pointed at the copy, so the caller's array need not outlive the call.
  open.entries.assign(Popup->Entries, Popup->Entries + Popup->ItemCount);
  Popup->Entries = open.entries.empty() ? nullptr : open.entries.data();
  Popup->First = 0;
  // Five items give First 0 and Last 4; an empty list gives 0 for both.
  Popup->Last = Popup->ItemCount == 0 ? 0 : (UINT16)(Popup->ItemCount - 1);
  return EFI_SUCCESS;
}

// A password question's Enter: the setup program reads the text (slot 18) and the engine
// stores its encoded form in the question's storage.
EFI_STATUS EFIAPI SetupEngine::HandlePassword(VOID *Statement, VOID *Record) {
  // The ordinary action runs first, and its failure is returned before a password is asked for.
  EFI_STATUS status = HandleAction(Statement, Record);
  SetupEngine *e = Current();
  const SetupQuestion *q =
      Statement == nullptr ? nullptr : QuestionOfControl((uint8_t *)Statement + kStatementControl);
  using READ = EFI_STATUS(EFIAPI *)(VOID *, UINT16, CHAR16 **);
  READ read = e == nullptr ? nullptr : (READ)e->Hook(kHookReadPassword);
  if (EFI_ERROR(status) || q == nullptr || read == nullptr || q->size != 40) return status;
  // One entry through the hook, taken as text and wiped.
  auto entry = [&](std::u16string *text) {
    CHAR16 *buffer = nullptr;
    EFI_STATUS s = read(Statement, q->prompt_id, &buffer);
    text->clear();
    if (buffer != nullptr) {
      // The hook's buffer must hold maximum + 1 characters, because the wipe below covers that
      // many whatever the text's length.
      for (size_t i = 0; i < q->maximum + 1 && buffer[i] != 0; i++) text->push_back(buffer[i]);
      // Volatile keeps the compiler from dropping writes to memory that is about to be freed.
      volatile CHAR16 *wipe = buffer;
      for (size_t i = 0; i < q->maximum + 1; i++) wipe[i] = 0;
      FreePool(buffer);
    }
    // The buffer is wiped and freed before this test, so a hook that fails but returns one does
    // not leak it.
    return EFI_ERROR(s) || buffer == nullptr ? EFI_ABORTED : EFI_SUCCESS;
  };
  uint8_t *stored = e->StoreBytes(q->varstore, q->var_offset, 40);
  std::array<uint8_t, 40> none = EncodedPassword(u"");
  std::u16string text, again;
  // An installed password is asked for first; a wrong one changes nothing.
  if (stored != nullptr && std::memcmp(stored, none.data(), none.size()) != 0 &&
      std::any_of(stored, stored + 40, [](uint8_t b) { return b != 0; })) {
    if (EFI_ERROR(entry(&text))) return EFI_ABORTED;
    std::array<uint8_t, 40> old = EncodedPassword(text);
    if (std::memcmp(stored, old.data(), old.size()) != 0) return EFI_ACCESS_DENIED;
  }
  // The new password twice; entries that differ change nothing.
  if (EFI_ERROR(entry(&text)) || EFI_ERROR(entry(&again))) return EFI_ABORTED;
  if (text != again) return EFI_ABORTED;
  std::array<uint8_t, 40> encoded = EncodedPassword(text);
  // An empty new password encodes to zeros, so entering nothing twice removes the installed one.
  return WriteVariable(q->varstore, q->var_offset, encoded.size(), encoded.data());
}

}  // namespace host
