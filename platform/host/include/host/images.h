// Host images: every deliverable is a shared object that is opened afresh for each boot
// (dlopen RTLD_NOW|RTLD_LOCAL), given an image handle with a loaded-image protocol and
// entered through HostImageEntry. LoadImage/StartImage/Exit/UnloadImage and the
// dispatcher, which unloads an image whose entry fails and removes what it left behind.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "uefi/system_table.h"

namespace host {

class Boot;

struct DispatchResult {
  std::string name;
  EFI_STATUS status = EFI_SUCCESS;    // of Load, else of Start
  bool unloaded = false;              // closed again: its entry failed, or an application
  std::vector<std::string> leftovers; // what it left installed; each one was removed
};

class HostImages {
 public:
  explicit HostImages(Boot &boot);
  ~HostImages();  // closes every image: the next boot gets fresh globals
  HostImages(const HostImages &) = delete;
  HostImages &operator=(const HostImages &) = delete;

  // Fills LoadImage, StartImage, Exit and UnloadImage.
  void Fill(EFI_BOOT_SERVICES &bs);

  // The path of image NAME: $FW_IMAGE_DIR/NAME.so (the current directory's images/ when
  // the variable is unset).
  static std::string ImagePath(const std::string &name);

  // Opens the shared object at path and gives it an image handle.
  // EFI_SUCCESS; EFI_INVALID_PARAMETER (image NULL); EFI_NOT_FOUND (no such file);
  // EFI_LOAD_ERROR (dlopen failed or no HostImageEntry); EFI_OUT_OF_RESOURCES.
  EFI_STATUS Load(const std::string &path, EFI_HANDLE *image);
  // Runs the image's entry (Exit returns here). An entry that fails unloads the image, as
  // does the end of an application.
  // Returns the entry's status; EFI_INVALID_PARAMETER for a foreign or started image.
  EFI_STATUS Start(EFI_HANDLE image);
  // Loads and starts each image in order; results in the same order.
  std::vector<DispatchResult> Dispatch(const std::vector<std::string> &names);
  // The results of the last Dispatch so far: after a reset from inside a driver's entry,
  // that driver is the last one, with status EFI_NOT_STARTED.
  const std::vector<DispatchResult> &LastDispatch() const { return dispatched_; }

  // True when image is a loaded image of this boot.
  bool IsImage(EFI_HANDLE image) const;
  // What the last unload of image found left installed (cleared at each unload).
  const std::vector<std::string> &LastLeftovers() const { return last_leftovers_; }
  // Address range [lo, hi) an image is mapped at; false for a foreign handle.
  bool Range(EFI_HANDLE image, uintptr_t *lo, uintptr_t *hi) const;

  // --- the services ------------------------------------------------------------------
  // Loads the shared object named by the file-path nodes of DevicePath, or by a
  // NUL-terminated path in SourceBuffer (which wins). BootPolicy is ignored. EFI_SUCCESS;
  // EFI_NOT_FOUND (both NULL, no file-path node, or no such file); EFI_LOAD_ERROR (no NUL
  // in SourceSize bytes, an empty path, dlopen failed, no HostImageEntry);
  // EFI_INVALID_PARAMETER (NULL ImageHandle, ParentImageHandle not a live handle);
  // EFI_OUT_OF_RESOURCES. Each load of a file is a copy of its own, with its own globals.
  EFI_STATUS LoadImage(BOOLEAN boot_policy, EFI_HANDLE parent_image_handle,
                       EFI_DEVICE_PATH_PROTOCOL *device_path, void *source_buffer,
                       UINTN source_size, EFI_HANDLE *image_handle);
  // Runs the entry; returns its status or the one given to Exit, with Exit's data (pool
  // memory the caller frees; freed here when ExitData is NULL). An error status, or the end
  // of an application, unloads the image and records its leftovers. EFI_INVALID_PARAMETER
  // for a foreign or started image.
  EFI_STATUS StartImage(EFI_HANDLE image_handle, UINTN *exit_data_size, CHAR16 **exit_data);
  // From inside the entry of ImageHandle: back to its StartImage (does not return). For an
  // image that was never started: unloads it, EFI_SUCCESS. EFI_INVALID_PARAMETER for a
  // foreign image or one that is not the innermost running entry.
  EFI_STATUS Exit(EFI_HANDLE image_handle, EFI_STATUS exit_status, UINTN exit_data_size,
                  CHAR16 *exit_data);
  // Unloads an image that never ran, or a started one through its loaded image's Unload.
  // EFI_SUCCESS; EFI_UNSUPPORTED (started, no Unload); Unload's error; EFI_INVALID_PARAMETER
  // (foreign, or still in its entry).
  EFI_STATUS UnloadImage(EFI_HANDLE image_handle);
  // Remembers an event's notify function and context (the CreateEvent slots call it).
  void NoteEvent(EFI_EVENT event, const void *notify, const void *context);

 private:
  struct Image;

  Image *Find(EFI_HANDLE handle) const;
  EFI_STATUS LoadPath(const std::string &path, EFI_HANDLE parent, EFI_HANDLE *image);
  // Removes what lies in the image, then closes it and drops its handle.
  void Close(Image *image, std::vector<std::string> *leftovers);

  Boot &boot_;
  std::vector<std::unique_ptr<Image>> images_;
  std::vector<Image *> running_;  // entries in progress, innermost last
  std::vector<std::string> last_leftovers_;
  std::vector<DispatchResult> dispatched_;
  // The path being loaded: the loaded-image installs run notifies that may reset the
  // machine, so it is not kept in a local. A load from such a notify may replace it, once
  // the outer load no longer reads it.
  std::string load_path_;
  int dispatch_depth_ = 0;
  std::map<EFI_EVENT, std::pair<const void *, const void *>> event_code_;  // open events
  std::shared_ptr<HostImages *> alive_ = std::make_shared<HostImages *>(this);
};

}  // namespace host
