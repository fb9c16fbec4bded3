// The stored CBS image: exactly the build's size or none at all.
// Outside input: the stored image is a variable the OS can write; one of any other size
// than the build's image is not read at all.
#include "cbs_bridge.h"
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"

namespace cbs_bridge {
namespace {
UINT8 *Bytes(CBS_SETTINGS_IMAGE *Image) { return reinterpret_cast<UINT8 *>(Image); }
const UINT8 *Bytes(const CBS_SETTINGS_IMAGE *Image) {
  return reinterpret_cast<const UINT8 *>(Image);
}
}  // namespace

CBS_SETTINGS_IMAGE *AllocateCbsImage(const CBS_BUILD_PROFILE &Profile) {
  return static_cast<CBS_SETTINGS_IMAGE *>(AllocatePool(Profile.ImageSize));
}

EFI_STATUS ReadStoredCbsImage(const CBS_BUILD_PROFILE &Profile, CBS_SETTINGS_IMAGE *Image) {
  UINTN Size = 0;
  EFI_STATUS Status =
      gRT->GetVariable(Profile.CbsVariableName, &gCbsSetupVariableGuid, nullptr, &Size, nullptr);
  // An image of another layout is no image of this build.
  if (Status != EFI_BUFFER_TOO_SMALL || Size != Profile.ImageSize) {
    return EFI_NOT_FOUND;
  }
  Status = gRT->GetVariable(Profile.CbsVariableName, &gCbsSetupVariableGuid, nullptr, &Size, Image);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return Size == Profile.ImageSize ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS WriteCbsImage(const CBS_BUILD_PROFILE &Profile, const CBS_SETTINGS_IMAGE *Image) {
  return gRT->SetVariable(Profile.CbsVariableName, &gCbsSetupVariableGuid,
                          CBS_VARIABLE_ATTRIBUTES, Profile.ImageSize, Image);
}

BOOLEAN CbsImagesDiffer(const CBS_BUILD_PROFILE &Profile, const CBS_SETTINGS_IMAGE *A,
                        const CBS_SETTINGS_IMAGE *B) {
  return CompareMem(A, B, Profile.ImageSize) != 0;
}

UINT16 CbsImageRead16(const CBS_SETTINGS_IMAGE *Image, UINTN Offset) {
  return ReadUnaligned16(Bytes(Image) + Offset);
}
UINT32 CbsImageRead32(const CBS_SETTINGS_IMAGE *Image, UINTN Offset) {
  return ReadUnaligned32(Bytes(Image) + Offset);
}
VOID CbsImageWrite16(CBS_SETTINGS_IMAGE *Image, UINTN Offset, UINT16 Value) {
  WriteUnaligned16(Bytes(Image) + Offset, Value);
}
VOID CbsImageWrite32(CBS_SETTINGS_IMAGE *Image, UINTN Offset, UINT32 Value) {
  WriteUnaligned32(Bytes(Image) + Offset, Value);
}

}  // namespace cbs_bridge
