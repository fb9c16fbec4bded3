#include "host/standins/firmware_volume.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace host::standins {
namespace {

std::string KeyOf(const EFI_GUID &g) { return std::string((const char *)&g, sizeof(g)); }

// The setup program's font files (primary face, fallback face for what it lacks).
constexpr EFI_GUID kPrimaryFontFile = {
    0xB2531C2C, 0x0A9E, 0x4DAB, {0x97, 0x04, 0x76, 0x57, 0x1D, 0x50, 0xC5, 0x7A}};
constexpr EFI_GUID kFallbackFontFile = {
    0x6EE97A9C, 0xAECD, 0x42B0, {0x94, 0x9B, 0x66, 0x08, 0x77, 0x9C, 0xE6, 0x2A}};

EFI_STATUS EFIAPI Unsupported() { return EFI_UNSUPPORTED; }

}  // namespace

FirmwareVolume::FirmwareVolume() {
  protocol_.owner = this;
  protocol_.fv.GetVolumeAttributes = (EFI_FV_GET_ATTRIBUTES)(void *)Unsupported;
  protocol_.fv.SetVolumeAttributes = (EFI_FV_SET_ATTRIBUTES)(void *)Unsupported;
  protocol_.fv.ReadFile = (EFI_FV_READ_FILE)(void *)Unsupported;
  protocol_.fv.ReadSection = ReadSection;
  protocol_.fv.WriteFile = (EFI_FV_WRITE_FILE)(void *)Unsupported;
  protocol_.fv.GetNextFile = (EFI_FV_GET_NEXT_FILE)(void *)Unsupported;
  protocol_.fv.KeySize = 16;
  protocol_.fv.GetInfo = (EFI_FV_GET_INFO)(void *)Unsupported;
  protocol_.fv.SetInfo = (EFI_FV_SET_INFO)(void *)Unsupported;
}

FirmwareVolume::~FirmwareVolume() { Detach(); }

void FirmwareVolume::AddRawFile(const EFI_GUID &name, std::vector<uint8_t> bytes) {
  files_[KeyOf(name)] = std::move(bytes);
}

bool FirmwareVolume::AddRawFileFrom(const EFI_GUID &name, const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  AddRawFile(name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  return true;
}

void FirmwareVolume::RemoveFile(const EFI_GUID &name) { files_.erase(KeyOf(name)); }

const std::vector<uint8_t> *FirmwareVolume::Find(const EFI_GUID &name) const {
  auto it = files_.find(KeyOf(name));
  return it == files_.end() ? nullptr : &it->second;
}

EFI_STATUS FirmwareVolume::Install(EFI_BOOT_SERVICES *bs) {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bs->InstallProtocolInterface(
      &handle, (EFI_GUID *)&gEfiFirmwareVolume2ProtocolGuid, EFI_NATIVE_INTERFACE, &protocol_.fv);
  if (!EFI_ERROR(status)) {
    bs_ = bs;
    handle_ = handle;
  }
  return status;
}

void FirmwareVolume::Detach() {
  if (bs_ != nullptr) {
    bs_->UninstallProtocolInterface(handle_, (EFI_GUID *)&gEfiFirmwareVolume2ProtocolGuid,
                                    &protocol_.fv);
    bs_ = nullptr;
    handle_ = nullptr;
  }
}

EFI_STATUS EFIAPI FirmwareVolume::ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                              const EFI_GUID *NameGuid,
                                              EFI_SECTION_TYPE SectionType,
                                              UINTN SectionInstance, VOID **Buffer,
                                              UINTN *BufferSize, UINT32 *AuthenticationStatus) {
  if (This == nullptr || NameGuid == nullptr || Buffer == nullptr || BufferSize == nullptr ||
      AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FirmwareVolume *self = reinterpret_cast<const Instance *>(This)->owner;
  self->reads_++;
  const std::vector<uint8_t> *file = self->Find(*NameGuid);
  if (file == nullptr || SectionType != EFI_SECTION_RAW || SectionInstance != 0) {
    return EFI_NOT_FOUND;
  }
  *AuthenticationStatus = 0;
  if (*Buffer == nullptr) {
    if (self->bs_ == nullptr ||
        EFI_ERROR(self->bs_->AllocatePool(EfiBootServicesData, file->size(), Buffer))) {
      return EFI_OUT_OF_RESOURCES;
    }
    std::memcpy(*Buffer, file->data(), file->size());
    *BufferSize = file->size();
    return EFI_SUCCESS;
  }
  size_t n = file->size() < *BufferSize ? file->size() : *BufferSize;
  std::memcpy(*Buffer, file->data(), n);
  bool truncated = *BufferSize < file->size();
  *BufferSize = file->size();
  return truncated ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

bool AddStandardFonts(FirmwareVolume &fv) {
  return fv.AddRawFileFrom(kPrimaryFontFile, FW_FONT_PRIMARY) &&
         fv.AddRawFileFrom(kFallbackFontFile, FW_FONT_FALLBACK);
}

}  // namespace host::standins
