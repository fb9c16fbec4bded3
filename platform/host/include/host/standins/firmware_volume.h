// A firmware volume as drivers read it through EFI_FIRMWARE_VOLUME2_PROTOCOL: named files
// that each hold one raw section (fonts, image record files). ReadSection follows the
// protocol's buffer rules; everything else answers EFI_UNSUPPORTED or EFI_NOT_FOUND.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "uefi/protocols/firmware_volume2.h"

namespace host::standins {

class FirmwareVolume {
 public:
  FirmwareVolume();
  ~FirmwareVolume();
  FirmwareVolume(const FirmwareVolume &) = delete;
  FirmwareVolume &operator=(const FirmwareVolume &) = delete;

  // A file whose only section is a raw one holding Bytes (replaces one of that name).
  void AddRawFile(const EFI_GUID &name, std::vector<uint8_t> bytes);
  // The same from a host file; false when it cannot be read.
  bool AddRawFileFrom(const EFI_GUID &name, const std::string &path);
  void RemoveFile(const EFI_GUID &name);
  // Installs the protocol on a new handle.
  EFI_STATUS Install(EFI_BOOT_SERVICES *bs);
  void Detach();

  EFI_FIRMWARE_VOLUME2_PROTOCOL *Protocol() { return &protocol_.fv; }
  // ReadSection calls so far.
  uint32_t Reads() const { return reads_; }

 private:
  struct Instance {
    EFI_FIRMWARE_VOLUME2_PROTOCOL fv;
    FirmwareVolume *owner;
  };
  static EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                       const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType,
                                       UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize,
                                       UINT32 *AuthenticationStatus);
  const std::vector<uint8_t> *Find(const EFI_GUID &name) const;

  Instance protocol_{};
  std::map<std::string, std::vector<uint8_t>> files_;  // key: the GUID's bytes
  EFI_BOOT_SERVICES *bs_ = nullptr;
  EFI_HANDLE handle_ = nullptr;
  uint32_t reads_ = 0;
};

// The fonts every board carries: the packaged DejaVu faces as the setup program's primary
// and fallback TrueType files. False when the font files are missing on the host.
bool AddStandardFonts(FirmwareVolume &fv);

}  // namespace host::standins
