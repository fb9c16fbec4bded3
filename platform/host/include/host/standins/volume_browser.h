// The setup engine's VOLUME_BROWSE_PROTOCOL over the boot's volumes: every handle with a
// simple file system and a device path is a volume, in handle order, with its own root
// handle opened per node (closed again by FreeNodeList). USB sticks are removable disks
// (media type 5), other volumes hard disks (2); a volume whose medium is out has no file
// system (File NULL). Folder listings are what the volume reads: "." and ".." first below
// the root. The engine gives no generated names unless SetGeneratedName names a volume.
#pragma once

#include <map>
#include <set>
#include <string>

#include "setup_gui/volume_browse_protocol.h"
#include "uefi/system_table.h"

namespace host {

class VolumeBrowser {
 public:
  VolumeBrowser();
  ~VolumeBrowser();
  VolumeBrowser(const VolumeBrowser &) = delete;
  VolumeBrowser &operator=(const VolumeBrowser &) = delete;

  VOLUME_BROWSE_PROTOCOL *Protocol() { return &protocol_; }
  EFI_STATUS Install(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handle);
  // Frees what is still listed and forgets the boot.
  void Detach();
  // The engine's name for the volume at Index of the handle order.
  void SetGeneratedName(size_t index, std::u16string name) { names_[index] = std::move(name); }
  size_t Refreshes() const { return refreshes_; }
  size_t LiveNodes() const { return live_.size(); }

 private:
  static VolumeBrowser *From(VOLUME_BROWSE_PROTOCOL *This);
  static EFI_STATUS EFIAPI GetVolumes(VOLUME_BROWSE_PROTOCOL *This, VOLUME_BROWSE_NODE **First,
                                      UINTN *Count);
  static EFI_STATUS EFIAPI ListDirectory(VOLUME_BROWSE_PROTOCOL *This,
                                         EFI_DEVICE_PATH_PROTOCOL **Location,
                                         VOLUME_BROWSE_NODE **First, UINTN *Count);
  static EFI_STATUS EFIAPI Refresh(VOLUME_BROWSE_PROTOCOL *This, UINTN Reserved, VOID *Reserved2);
  static EFI_STATUS EFIAPI FreeNodeList(VOLUME_BROWSE_PROTOCOL *This, VOLUME_BROWSE_NODE **First);

  VOLUME_BROWSE_NODE *NewNode(const VOLUME_BROWSE_NODE &from, EFI_FILE_PROTOCOL *root,
                              const std::u16string &path, const std::u16string &name);
  CHAR16 *Dup(const std::u16string &text);
  void FreeNode(VOLUME_BROWSE_NODE *node);

  VOLUME_BROWSE_PROTOCOL protocol_{};
  EFI_BOOT_SERVICES *bs_ = nullptr;
  EFI_HANDLE handle_ = nullptr;
  std::map<size_t, std::u16string> names_;
  std::set<VOLUME_BROWSE_NODE *> live_;
  size_t refreshes_ = 0;
};

}  // namespace host
