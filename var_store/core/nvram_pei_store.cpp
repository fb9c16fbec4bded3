// Walk of the PEI variable-store block.
// Outside input: the block as found in flash. Its header must fit the block and carry a
// known signature and the formatted and healthy marks; the variable area ends at the
// header's Size, capped at the block, and each variable header, name and data must fit
// what is left of it. A name's terminator is not checked here.
#include "var_store/nvram_pei_store.h"

#include "library/base_memory.h"

namespace var_store {
namespace {

constexpr UINTN Align4(UINTN v) { return (v + 3) & ~(UINTN)3; }

// End of the variable area: the header's Size, never beyond the block.
UINTN StoreEnd(const UINT8 *Block, UINTN BlockSize) {
  NVRAM_PEI_STORE_HEADER h;
  CopyMem(&h, Block, sizeof(h));
  return h.Size < BlockSize ? h.Size : BlockSize;
}

}  // namespace

NVRAM_PEI_STORE_STATUS NvramPeiStoreCheck(const UINT8 *Block, UINTN BlockSize, BOOLEAN *Authenticated) {
  *Authenticated = FALSE;
  if (Block == NULL || BlockSize < sizeof(NVRAM_PEI_STORE_HEADER)) {
    return NvramPeiStoreCorrupt;
  }
  NVRAM_PEI_STORE_HEADER h;
  CopyMem(&h, Block, sizeof(h));
  BOOLEAN auth = CompareGuid(&h.Signature, &gEfiAuthenticatedVariableGuid);
  if ((auth || CompareGuid(&h.Signature, &gEfiVariableGuid)) &&
      h.Format == NVRAM_PEI_STORE_FORMATTED && h.State == NVRAM_PEI_STORE_HEALTHY) {
    *Authenticated = auth;
    return NvramPeiStoreValid;
  }
  const UINT8 *erased = Block;
  for (UINTN i = 0; i < sizeof(h); i++) {
    if (erased[i] != 0xFF) {
      return NvramPeiStoreCorrupt;
    }
  }
  return NvramPeiStoreUninitialised;
}

BOOLEAN NvramPeiNextVariable(const UINT8 *Block, UINTN BlockSize, UINTN *Cursor,
                             NVRAM_PEI_VARIABLE *Variable) {
  BOOLEAN auth = FALSE;
  if (NvramPeiStoreCheck(Block, BlockSize, &auth) != NvramPeiStoreValid) {
    return FALSE;
  }
  UINTN end = StoreEnd(Block, BlockSize);
  UINTN offset = *Cursor == 0 ? Align4(sizeof(NVRAM_PEI_STORE_HEADER)) : *Cursor;
  UINTN header_size = auth ? sizeof(NVRAM_PEI_AUTH_VARIABLE_HEADER) : sizeof(NVRAM_PEI_VARIABLE_HEADER);
  if (offset > end || end - offset < header_size) {
    return FALSE;
  }
  UINT16 start_id = 0;
  UINT32 name_size = 0, data_size = 0;
  const UINT8 *h = Block + offset;
  CopyMem(&start_id, h, sizeof(start_id));
  if (start_id != NVRAM_PEI_START_ID) {
    return FALSE;
  }
  Variable->HeaderOffset = offset;
  Variable->State = h[2];
  CopyMem(&Variable->Attributes, h + 4, sizeof(UINT32));
  if (auth) {
    CopyMem(&name_size, h + offsetof(NVRAM_PEI_AUTH_VARIABLE_HEADER, NameSize), 4);
    CopyMem(&data_size, h + offsetof(NVRAM_PEI_AUTH_VARIABLE_HEADER, DataSize), 4);
    Variable->VendorGuid = (const EFI_GUID *)(h + offsetof(NVRAM_PEI_AUTH_VARIABLE_HEADER, VendorGuid));
  } else {
    CopyMem(&name_size, h + offsetof(NVRAM_PEI_VARIABLE_HEADER, NameSize), 4);
    CopyMem(&data_size, h + offsetof(NVRAM_PEI_VARIABLE_HEADER, DataSize), 4);
    Variable->VendorGuid = (const EFI_GUID *)(h + offsetof(NVRAM_PEI_VARIABLE_HEADER, VendorGuid));
  }
  UINTN body = offset + header_size;
  BOOLEAN has_body = Variable->State != 0xFF && Variable->Attributes != 0xFFFFFFFF &&
                     name_size != 0xFFFFFFFF && data_size != 0xFFFFFFFF;
  if (!has_body) {
    Variable->Name = NULL;
    Variable->NameSize = 0;
    Variable->Data = NULL;
    Variable->DataSize = 0;
    *Cursor = Align4(body);
    return TRUE;
  }
  // Both sizes are bounded by what is left of the store.
  if ((UINTN)name_size > end - body || (UINTN)data_size > end - body - name_size) {
    return FALSE;
  }
  Variable->Name = (const CHAR16 *)(Block + body);
  Variable->NameSize = name_size;
  Variable->Data = Block + body + name_size;
  Variable->DataSize = data_size;
  *Cursor = Align4(body + name_size + data_size);
  return TRUE;
}

}  // namespace var_store
