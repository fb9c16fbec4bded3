// SyncCbsSettings: both setting stores rebuilt from the board settings; only what changed
// is written, and only what the processor configuration needs goes to SMM.
#include "cbs_bridge.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/memory_allocation.h"

namespace cbs_bridge {
namespace {

// Tells the next boot that the frame-buffer size changed. A bank that reads all ones is
// unset or absent and is left alone.
VOID MarkFrameBufferChanged() {
  IoWrite8(CBS_CMOS_UPPER_INDEX_PORT, CBS_CMOS_FLAG_INDEX);
  UINT8 Flags = IoRead8(CBS_CMOS_UPPER_DATA_PORT);
  if (Flags == 0xFF) {
    return;
  }
  IoWrite8(CBS_CMOS_UPPER_INDEX_PORT, CBS_CMOS_FLAG_INDEX);
  IoWrite8(CBS_CMOS_UPPER_DATA_PORT, Flags | CBS_CMOS_FLAG_UMA_CHANGED);
}

VOID SyncCbsImage(const CBS_BUILD_PROFILE &Profile, CBS_SETTINGS_IMAGE *Image,
                  const CBS_SETTINGS_IMAGE *Stored) {
  if (Stored != nullptr && !CbsImagesDiffer(Profile, Image, Stored)) {
    return;
  }
  const BOOLEAN UmaChanged =
      Stored != nullptr && CbsImageRead32(Image, Profile.UmaFrameBufferSizeOffset) !=
                               CbsImageRead32(Stored, Profile.UmaFrameBufferSizeOffset);
  // Without a stored image, or without the token service to tell, the SMM side gets it.
  BOOLEAN NotifySmm = TRUE;
  AMD_CONFIG_TOKEN_PROTOCOL *Tokens = LocateConfigTokens();
  if (Stored != nullptr && Tokens != nullptr) {
    NotifySmm = Profile.Kit->ChangeDigest(Stored, Tokens) !=
                    Profile.Kit->ChangeDigest(Image, Tokens) ||
                UmaChanged;
  }
  EFI_STATUS Status = WriteCbsImage(Profile, Image);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "CBS: settings image not written (%r)\n", Status));
    return;
  }
  if (!NotifySmm) {
    return;
  }
  Status = SendCbsImageToSmm(Profile, Image);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "CBS: settings image not handed to SMM (%r)\n", Status));
  }
  if (UmaChanged) {
    MarkFrameBufferChanged();
  }
}

VOID SyncAod(const CBS_BUILD_PROFILE &Profile, const AOD_SETUP_DATA *Aod,
             const AOD_SETUP_DATA *Before, UINTN Size) {
  if (Before != nullptr && CompareMem(Aod, Before, Size) == 0) {
    return;
  }
  EFI_STATUS Status = WriteAodVariable(Profile, Aod, Size);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "CBS: AOD variable not written (%r)\n", Status));
    return;
  }
  WriteAodShadow(Profile, Aod, Size);
  Status = SendAodVariableToSmm(Profile, Aod, Size);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "CBS: AOD variable not handed to SMM (%r)\n", Status));
  }
}

}  // namespace

VOID SyncCbsSettings(const CBS_BUILD_PROFILE &Profile) {
  CBS_SETTINGS_IMAGE *Image = AllocateCbsImage(Profile);
  if (Image == nullptr) {
    DEBUG((DEBUG_ERROR, "CBS: no memory for the settings image\n"));
    return;
  }
  CBS_SETTINGS_IMAGE *Stored = nullptr;
  if (!EFI_ERROR(ReadStoredCbsImage(Profile, Image))) {
    Stored = static_cast<CBS_SETTINGS_IMAGE *>(AllocateCopyPool(Profile.ImageSize, Image));
    // Without the copy nothing could tell what changed: better nothing written than a
    // rewrite that misses the frame-buffer flag.
    if (Stored == nullptr) {
      DEBUG((DEBUG_ERROR, "CBS: no memory for the stored image's copy, nothing synced\n"));
      FreePool(Image);
      return;
    }
  } else {
    Profile.Kit->WriteDefaults(Image);
  }
  Profile.Kit->ComboIdentify(Image);

  AOD_SETUP_DATA *Aod = nullptr;
  AOD_SETUP_DATA *Before = nullptr;
  UINTN AodSize = 0;
  if (!EFI_ERROR(ReadAodVariable(Profile, &Aod)) && Aod != nullptr) {
    // The size read is the one used from here on, whatever the mapping does to the word.
    AodSize = Aod->Size;
    Before = static_cast<AOD_SETUP_DATA *>(AllocateCopyPool(AodSize, Aod));
  }
  Profile.ApplyBoardSettings(Profile, Image, Aod);

  SyncCbsImage(Profile, Image, Stored);
  if (Aod != nullptr) {
    SyncAod(Profile, Aod, Before, AodSize);
  }

  if (Before != nullptr) FreePool(Before);
  if (Aod != nullptr) FreePool(Aod);
  if (Stored != nullptr) FreePool(Stored);
  FreePool(Image);
}

}  // namespace cbs_bridge
