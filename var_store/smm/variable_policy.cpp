// The variable policies of the SMM driver: the table, the rules each write is held to, the
// SMM interface, and the SMI handler of the "VCPC" messages from the DXE client.
//
// Trust boundary: a policy message arrives in a buffer outside SMRAM that any DXE code (and,
// at run time, the OS) can change. It is checked with the buffer-check service, copied into
// SMRAM once, and read only from the copy; an entry is accepted only when every offset and
// name lies inside it, and only Result and the named out fields go back.
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "var_store/nvram_engine.h"
#include "var_store/nvram_policy.h"
#include "var_store_smm.h"

namespace var_store_smm {
namespace {

// An entry as large as the whole table still has a size that fits the 16-bit Size field, which the
// cast in VariablePolicyLockNow depends on.
constexpr UINTN kTableSize = 0x8000;
constexpr UINTN kMaxEntries = 128;
constexpr UINTN kHeader = sizeof(NVRAM_POLICY_ENTRY);
constexpr UINTN kStateHeader = sizeof(NVRAM_POLICY_LOCK_ON_STATE);
constexpr UINTN kMessageLimit = NVRAM_POLICY_COMM_BUFFER_SIZE - EFI_MM_COMMUNICATE_HEADER_SIZE;

// Entries kept back to back at 8-byte aligned offsets, so their names are CHAR16 aligned.
alignas(8) UINT8 mTable[kTableSize];
// The first mCount elements hold the entries' offsets in ascending order. Entries are appended and
// never moved, so a pointer from EntryAt holds until VariablePolicyReset.
UINTN mOffsets[kMaxEntries];
UINTN mCount;
// End of the last entry, without padding; AddEntry rounds it up when it places the next one.
UINTN mUsed;
BOOLEAN mDisabled;
// Once set, it refuses new entries and PolicyDisable alike, until VariablePolicyReset.
BOOLEAN mLocked;
alignas(8) UINT8 mMessage[kMessageLimit];

const NVRAM_POLICY_ENTRY *EntryAt(UINTN Index) { return (const NVRAM_POLICY_ENTRY *)(mTable + mOffsets[Index]); }

const CHAR16 *NameOf(const NVRAM_POLICY_ENTRY *Entry) {
  // A name offset equal to Size means there is no name: the entry covers its whole namespace.
  return Entry->OffsetToName == Entry->Size ? NULL : (const CHAR16 *)((const UINT8 *)Entry + Entry->OffsetToName);
}

// Bytes [From, To) of Entry hold a terminated UCS-2 name of at least one character with no
// earlier terminator.
BOOLEAN NameFills(const UINT8 *Entry, UINTN From, UINTN To) {
  // The shortest name is one character and its terminator, 4 bytes. The same test refuses a To
  // below From, so callers may pass an unchecked name offset as To as long as it lies within the
  // entry.
  if (To < From + 2 * sizeof(CHAR16) || ((To - From) & 1) != 0) {
    return FALSE;
  }
  // Stops before the last character. With From 40 and To 46 it looks at 40 and 42, and the return
  // line then requires bytes 44 and 45 to be zero.
  for (UINTN at = From; at + sizeof(CHAR16) < To; at += sizeof(CHAR16)) {
    if (Entry[at] == 0 && Entry[at + 1] == 0) {
      return FALSE;
    }
  }
  return Entry[To - 2] == 0 && Entry[To - 1] == 0;
}

// The shape of an entry of Size bytes (already known to hold its header).
BOOLEAN EntryIsWellFormed(const UINT8 *Bytes, UINTN Size) {
  NVRAM_POLICY_ENTRY e;
  // Works on a copy of the header because Bytes may point into a message at an address not aligned
  // for the structure.
  CopyMem(&e, Bytes, sizeof(e));
  // Size must equal the length the caller counted, so trailing bytes are refused; with
  // OffsetToName bounded by it, the name checks below stay inside the entry.
  if (e.Version != NVRAM_POLICY_ENTRY_VERSION || e.Size != Size || e.OffsetToName > e.Size ||
      e.MinSize > e.MaxSize || (e.AttributesMustHave & e.AttributesCantHave) != 0 ||
      e.LockPolicyType > NVRAM_POLICY_LOCK_ON_VAR_STATE) {
    return FALSE;
  }
  // A state lock puts its own header and the state variable's name between the entry header and
  // the target name. That name must end exactly at OffsetToName; for the other lock types nothing
  // may stand there.
  if (e.LockPolicyType == NVRAM_POLICY_LOCK_ON_VAR_STATE) {
    if (!NameFills(Bytes, kHeader + kStateHeader, e.OffsetToName)) {
      return FALSE;
    }
  } else if (e.OffsetToName != kHeader) {
    return FALSE;
  }
  return e.OffsetToName == e.Size || NameFills(Bytes, e.OffsetToName, e.Size);
}

// True when both entries name the same variable, or both cover the same whole namespace (name size
// 0 on each side). Limits and lock type play no part. B must have passed EntryIsWellFormed, since
// its offsets are used unchecked.
BOOLEAN SameTarget(const NVRAM_POLICY_ENTRY *A, const UINT8 *B) {
  NVRAM_POLICY_ENTRY b;
  CopyMem(&b, B, sizeof(b));
  if (!CompareGuid(&A->Namespace, &b.Namespace)) {
    return FALSE;
  }
  UINTN a_size = A->Size - A->OffsetToName;
  UINTN b_size = (UINTN)b.Size - b.OffsetToName;
  return a_size == b_size && CompareMem((const UINT8 *)A + A->OffsetToName, B + b.OffsetToName, a_size) == 0;
}

// The policy of a variable: one naming it wins over one for its whole namespace.
const NVRAM_POLICY_ENTRY *FindEntry(const CHAR16 *Name, const EFI_GUID *Guid) {
  const NVRAM_POLICY_ENTRY *wide = NULL;
  for (UINTN i = 0; i < mCount; i++) {
    const NVRAM_POLICY_ENTRY *e = EntryAt(i);
    if (!CompareGuid(&e->Namespace, Guid)) {
      continue;
    }
    const CHAR16 *name = NameOf(e);
    if (name == NULL) {
      // Keep searching: an entry naming the variable may have been registered later. AddEntry
      // refuses a second entry for the same target, so at most one wide match exists.
      wide = e;
    } else if (StrCmp(name, Name) == 0) {
      return e;
    }
  }
  return wide;
}

BOOLEAN VariableExists(const CHAR16 *Name, const EFI_GUID *Guid) {
  UINTN size = 0;
  // A size of zero asks for no data, so an existing variable normally answers
  // EFI_BUFFER_TOO_SMALL.
  EFI_STATUS status = GetVariable(&gNvramSmm.Context, Name, Guid, NULL, &size, NULL);
  return status == EFI_BUFFER_TOO_SMALL || status == EFI_SUCCESS;
}

BOOLEAN EntryLocks(const NVRAM_POLICY_ENTRY *Entry, const CHAR16 *Name, const EFI_GUID *Guid) {
  switch (Entry->LockPolicyType) {
    case NVRAM_POLICY_LOCK_NOW:
      return TRUE;
    case NVRAM_POLICY_LOCK_ON_CREATE:
      // The write that creates the variable passes because nothing exists yet; later ones find it
      // and are locked out.
      return VariableExists(Name, Guid);
    case NVRAM_POLICY_LOCK_ON_VAR_STATE: {
      NVRAM_POLICY_LOCK_ON_STATE state;
      CopyMem(&state, (const UINT8 *)Entry + kHeader, sizeof(state));
      const CHAR16 *state_name = (const CHAR16 *)((const UINT8 *)Entry + kHeader + kStateHeader);
      UINT8 value = 0;
      UINTN size = sizeof(value);
      // Locks only while the state variable holds exactly one byte equal to Value. A missing
      // variable, or one of two bytes that doesn't fit the buffer, leaves the target unlocked.
      return GetVariable(&gNvramSmm.Context, state_name, &state.Namespace, NULL, &size, &value) == EFI_SUCCESS &&
             size == sizeof(value) && value == state.Value;
    }
    default:
      return FALSE;
  }
}

// The single way into the table, shared by the protocol, the register message and
// VariablePolicyLockNow. Bytes is copied, so the caller keeps its buffer. The first entry for a
// target stands; a second gets EFI_ALREADY_STARTED even if its limits differ.
EFI_STATUS AddEntry(const UINT8 *Bytes, UINTN Size) {
  if (mLocked) {
    return EFI_WRITE_PROTECTED;
  }
  // The header-size test must come before EntryIsWellFormed, which copies a full header without
  // checking.
  if (Bytes == NULL || Size < kHeader || Size > kTableSize || !EntryIsWellFormed(Bytes, Size)) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: malformed variable policy refused\n"));
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN i = 0; i < mCount; i++) {
    if (SameTarget(EntryAt(i), Bytes)) {
      return EFI_ALREADY_STARTED;
    }
  }
  // Rounds up to a multiple of 8: mUsed 50 gives 56, and 56 stays 56.
  UINTN at = (mUsed + 7) & ~(UINTN)7;
  // Comparing Size with the space left, after at is known to be within the table, keeps the
  // subtraction from wrapping.
  if (mCount == kMaxEntries || at > kTableSize || Size > kTableSize - at) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: variable-policy table full\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(mTable + at, Bytes, Size);
  mOffsets[mCount++] = at;
  mUsed = at + Size;
  return EFI_SUCCESS;
}

// The dump is the entries packed together without the table's alignment padding, so this can be
// less than mUsed.
UINT32 DumpSize() {
  UINTN total = 0;
  for (UINTN i = 0; i < mCount; i++) {
    total += EntryAt(i)->Size;
  }
  return (UINT32)total;
}

// Copies the dump's bytes [Offset, Offset + Length) to Out.
VOID DumpRange(UINT8 *Out, UINTN Offset, UINTN Length) {
  UINTN position = 0;
  for (UINTN i = 0; i < mCount && Length > 0; i++) {
    const NVRAM_POLICY_ENTRY *e = EntryAt(i);
    UINTN size = e->Size;
    // Offset is never below position here. With entries of 50 and 60 bytes, Offset 40 and Length
    // 30, the first gives its last 10 bytes, Offset becomes 50, and the second gives its first 20.
    if (Offset < position + size) {
      UINTN from = Offset - position;
      UINTN n = size - from < Length ? size - from : Length;
      CopyMem(Out, (const UINT8 *)e + from, n);
      Out += n;
      Offset += n;
      Length -= n;
    }
    position += size;
  }
}

// --- the interface -------------------------------------------------------------------------
EFI_STATUS EFIAPI PolicyDisable() {
  if (mLocked) {
    return EFI_WRITE_PROTECTED;
  }
  mDisabled = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PolicyIsEnabled(BOOLEAN *State) {
  if (State == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *State = !mDisabled;
  return EFI_SUCCESS;
}

// The length comes from the entry itself, so Entry must really be that long; RegisterCommand takes
// it from the message size instead.
EFI_STATUS EFIAPI PolicyRegister(const NVRAM_POLICY_ENTRY *Entry) {
  if (Entry == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return AddEntry((const UINT8 *)Entry, Entry->Size);
}

EFI_STATUS EFIAPI PolicyDump(UINT8 *Policy, UINT32 *Size) {
  if (Size == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 total = DumpSize();
  // A NULL Policy is the size query, and gets EFI_BUFFER_TOO_SMALL even when the table is empty.
  if (Policy == NULL || *Size < total) {
    *Size = total;
    return EFI_BUFFER_TOO_SMALL;
  }
  DumpRange(Policy, 0, total);
  *Size = total;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PolicyLock() {
  if (mLocked) {
    return EFI_WRITE_PROTECTED;
  }
  mLocked = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PolicyInfoUnsupported() { return EFI_UNSUPPORTED; }

NVRAM_SMM_POLICY_PROTOCOL mSmmPolicy = {
    {NVRAM_SMM_POLICY_PROTOCOL_REVISION, PolicyDisable, PolicyIsEnabled, PolicyRegister, PolicyDump, PolicyLock},
    PolicyInfoUnsupported,
    PolicyInfoUnsupported};

// --- the messages ----------------------------------------------------------------------------
EFI_STATUS DumpMessage(UINT8 *Copy, UINTN Size) {
  if (Size < sizeof(NVRAM_POLICY_COMM_HEADER) + sizeof(NVRAM_POLICY_MSG_DUMP)) {
    return EFI_INVALID_PARAMETER;
  }
  NVRAM_POLICY_MSG_DUMP dump;
  CopyMem(&dump, Copy + sizeof(NVRAM_POLICY_COMM_HEADER), sizeof(dump));
  UINT32 total = DumpSize();
  // An offset equal to the total is accepted and yields an empty page.
  if (dump.Offset > total) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN room = Size - sizeof(NVRAM_POLICY_COMM_HEADER) - sizeof(dump);
  // The page is what remains or what fits, whichever is smaller: total 1000, Offset 900 and room
  // 300 give 100. TotalSize lets the caller work out whether to ask again from a higher offset.
  UINTN page = total - dump.Offset < room ? total - dump.Offset : room;
  DumpRange(Copy + sizeof(NVRAM_POLICY_COMM_HEADER) + sizeof(dump), dump.Offset, page);
  dump.TotalSize = total;
  dump.PageSize = (UINT32)page;
  CopyMem(Copy + sizeof(NVRAM_POLICY_COMM_HEADER), &dump, sizeof(dump));
  return EFI_SUCCESS;
}

// One handler per command: the message's own size rule, *Status, and the bytes that go
// back (the header, or the whole message when it carries an answer).
constexpr UINTN kCommHeader = sizeof(NVRAM_POLICY_COMM_HEADER);

UINTN DisableCommand(UINT8 *, UINTN Size, EFI_STATUS *Status) {
  // On a wrong size *Status is left alone, so the EFI_INVALID_PARAMETER preset by
  // DispatchPolicyMessage goes back; the other handlers with a size test rely on this too.
  if (Size == kCommHeader) *Status = PolicyDisable();
  return kCommHeader;
}

UINTN IsEnabledCommand(UINT8 *Copy, UINTN Size, EFI_STATUS *Status) {
  if (Size != kCommHeader + sizeof(NVRAM_POLICY_MSG_STATE)) return kCommHeader;
  NVRAM_POLICY_MSG_STATE state;
  // Cleared first so that no leftover SMRAM stack bytes leave with the answer.
  ZeroMem(&state, sizeof(state));
  state.State = mDisabled ? 0 : 1;
  CopyMem(Copy + kCommHeader, &state, sizeof(state));
  *Status = EFI_SUCCESS;
  return Size;
}

UINTN RegisterCommand(UINT8 *Copy, UINTN Size, EFI_STATUS *Status) {
  // The entry must fill the rest of the message exactly, as AddEntry compares its Size field with
  // this length.
  if (Size >= kCommHeader + kHeader) *Status = AddEntry(Copy + kCommHeader, Size - kCommHeader);
  return kCommHeader;
}

UINTN DumpCommand(UINT8 *Copy, UINTN Size, EFI_STATUS *Status) {
  *Status = DumpMessage(Copy, Size);
  return *Status == EFI_SUCCESS ? Size : kCommHeader;
}

UINTN LockCommand(UINT8 *, UINTN Size, EFI_STATUS *Status) {
  if (Size == kCommHeader) *Status = PolicyLock();
  return kCommHeader;
}

struct POLICY_COMMAND {
  UINT32 Command;
  UINTN (*Handle)(UINT8 *Copy, UINTN Size, EFI_STATUS *Status);
};
constexpr POLICY_COMMAND mCommands[] = {
    {NVRAM_POLICY_CMD_DISABLE, DisableCommand},   {NVRAM_POLICY_CMD_IS_ENABLED, IsEnabledCommand},
    {NVRAM_POLICY_CMD_REGISTER, RegisterCommand}, {NVRAM_POLICY_CMD_DUMP, DumpCommand},
    {NVRAM_POLICY_CMD_LOCK, LockCommand},
};

}  // namespace

// Locks are tested first and bind deletions too; size and attribute rules follow and apply to data
// writes from all sources. A variable without an entry is unrestricted.
EFI_STATUS VariablePolicyCheck(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                               UINT32 RequestSource) {
  if (mDisabled || Name == NULL || Guid == NULL) {
    return EFI_SUCCESS;
  }
  const NVRAM_POLICY_ENTRY *e = FindEntry(Name, Guid);
  if (e == NULL) {
    return EFI_SUCCESS;
  }
  if (RequestSource == NVRAM_REQUEST_UNTRUSTED && EntryLocks(e, Name, Guid)) {
    return EFI_WRITE_PROTECTED;
  }
  // Deletions skip the size and attribute rules; otherwise a MinSize of 4 would make the variable
  // impossible to delete.
  BOOLEAN remove = DataSize == 0 || (Attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0;
  if (remove) {
    return EFI_SUCCESS;
  }
  BOOLEAN append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  // For an append, DataSize counts just the added bytes, so a 4-byte append is fine under a
  // MinSize of 8.
  if (DataSize > e->MaxSize || (!append && DataSize < e->MinSize)) {
    return EFI_INVALID_PARAMETER;
  }
  // The append bit describes the operation, not the stored variable, so it must not count in the
  // match.
  UINT32 attributes = Attributes & ~EFI_VARIABLE_APPEND_WRITE;
  // With must-have 0x3 and can't-have 0x4, attributes 0x3 pass, 0x1 lacks a required bit and 0x7
  // has a forbidden one.
  if ((attributes & e->AttributesMustHave) != e->AttributesMustHave || (attributes & e->AttributesCantHave) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// Name and Guid must not be NULL. An empty name is refused by AddEntry, and a target that already
// has an entry keeps it, with EFI_ALREADY_STARTED returned.
EFI_STATUS VariablePolicyLockNow(const CHAR16 *Name, const EFI_GUID *Guid) {
  UINTN name_size = (StrLen(Name) + 1) * sizeof(CHAR16);
  // Bounds the total to kTableSize before it is narrowed to UINT16 below.
  if (name_size > kTableSize - kHeader) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 *bytes = (UINT8 *)AllocatePool(kHeader + name_size);
  if (bytes == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  NVRAM_POLICY_ENTRY e;
  ZeroMem(&e, sizeof(e));
  e.Version = NVRAM_POLICY_ENTRY_VERSION;
  e.Size = (UINT16)(kHeader + name_size);
  e.OffsetToName = (UINT16)kHeader;
  CopyMem(&e.Namespace, Guid, sizeof(EFI_GUID));
  // With the minimum and both attribute masks left zero, the entry does nothing but lock.
  e.MaxSize = NVRAM_POLICY_NO_MAX_SIZE;
  e.LockPolicyType = NVRAM_POLICY_LOCK_NOW;
  CopyMem(bytes, &e, sizeof(e));
  CopyMem(bytes + kHeader, Name, name_size);
  EFI_STATUS status = AddEntry(bytes, e.Size);
  // AddEntry has made its own copy or refused the entry, so the buffer is released either way.
  FreePool(bytes);
  return status;
}

// Unlike PolicyLock, repeating this is not an error.
VOID VariablePolicyLockTable() { mLocked = TRUE; }

// Old entry bytes stay in mTable but are out of reach, since the searches stop at mCount.
VOID VariablePolicyReset() {
  mCount = 0;
  mUsed = 0;
  mDisabled = FALSE;
  mLocked = FALSE;
}

// Copy must be memory that outsiders can't change, as handlers read it again after the header.
// Returns how many bytes to send back, never more than Size; 0 means the message was too short to
// hold a Result.
UINTN DispatchPolicyMessage(UINT8 *Copy, UINTN Size) {
  NVRAM_POLICY_COMM_HEADER header;
  if (Size < sizeof(header)) {
    return 0;
  }
  CopyMem(&header, Copy, sizeof(header));
  EFI_STATUS status = EFI_INVALID_PARAMETER;  // also the answer to a wrong header or command
  UINTN back = sizeof(header);
  if (header.Signature == NVRAM_POLICY_COMM_SIGNATURE && header.Revision == NVRAM_POLICY_COMM_REVISION) {
    for (const POLICY_COMMAND &c : mCommands) {
      if (c.Command == header.Command) {
        back = c.Handle(Copy, Size, &status);
        break;
      }
    }
  }
  // Written after the handler has run; handlers put their answers behind the header and leave it
  // untouched.
  header.Result = status;
  CopyMem(Copy, &header, sizeof(header));
  return back;
}

// Returns EFI_SUCCESS in all cases: the command's outcome travels in Result, and a buffer that
// fails the checks is dropped without being written to.
EFI_STATUS EFIAPI VariablePolicySmiHandler(EFI_HANDLE, const VOID *, VOID *CommBuffer, UINTN *CommBufferSize) {
  if (CommBuffer == NULL || CommBufferSize == NULL || gNvramSmm.BufferCheck == NULL) {
    return EFI_SUCCESS;
  }
  UINTN size = *CommBufferSize;  // read once
  // The size is held to mMessage before the copy, and the outside-SMRAM check covers both that
  // copy and the write back, which is never longer than size.
  if (size < sizeof(NVRAM_POLICY_COMM_HEADER) || size > sizeof(mMessage) ||
      !gNvramSmm.BufferCheck->IsBufferOutsideSmram(CommBuffer, size)) {
    return EFI_SUCCESS;
  }
  CopyMem(mMessage, CommBuffer, size);
  UINTN back = DispatchPolicyMessage(mMessage, size);
  CopyMem(CommBuffer, mMessage, back);
  return EFI_SUCCESS;
}

// The protocol is installed only once the message handler is registered; the first failure is
// logged and returned.
EFI_STATUS InstallVariablePolicy() {
  EFI_HANDLE dispatch = NULL;
  EFI_STATUS status = gSmst->SmiHandlerRegister(VariablePolicySmiHandler, &gNvramPolicyCommunicationGuid, &dispatch);
  if (!EFI_ERROR(status)) {
    EFI_HANDLE handle = NULL;
    status = gSmst->SmmInstallProtocolInterface(&handle, &gNvramSmmPolicyProtocolGuid, EFI_NATIVE_INTERFACE,
                                                &mSmmPolicy);
  }
  if (EFI_ERROR(status)) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: variable-policy interface: %r\n", status));
  }
  return status;
}

}  // namespace var_store_smm
