// What the authenticated-variable files share: the signature-list walk and the reads and
// writes the mode machine makes outside the hook chain.
#pragma once

#include "var_store/auth_variable.h"

namespace var_store {

inline constexpr UINTN AUTH_SIGNATURE_SUPPORT_SIZE = 9 * sizeof(EFI_GUID);

// One EFI_SIGNATURE_LIST read out of a value.
struct SIGNATURE_LIST_VIEW {
  EFI_GUID Type;
  UINT32 ListSize;
  UINT32 SignatureSize;
  UINT32 Count;
  const UINT8 *Signatures;
};

// The list at offset At of Data: FALSE when no whole list with a zero header size and
// signatures of at least 16 bytes that fill it exactly starts there.
BOOLEAN ReadSignatureList(const UINT8 *Data, UINTN Size, UINTN At, SIGNATURE_LIST_VIEW *List);
// The nine signature types, 144 bytes.
VOID SignatureSupportValue(UINT8 *Value);

// A one-byte variable of the engine's stores: EFI_SUCCESS with *Value (and *Attributes),
// EFI_NOT_FOUND, or EFI_BAD_BUFFER_SIZE when it is not one byte.
EFI_STATUS AuthReadByte(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid, UINT8 *Value,
                        UINT32 *Attributes);
// Writes a variable as the mode machine, past the hooks; a one-byte volatile variable that
// already exists is changed in place. The store written is added to ChangedStores.
EFI_STATUS AuthWriteVariable(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                             UINT32 Attributes, UINTN Size, const VOID *Data);

}  // namespace var_store
