// Host images and the dispatcher.
#include "host/images.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/boot.h"
#include "host/events.h"
#include "host/protocols.h"
#include "uefi/hii.h"
#include "uefi/protocols/loaded_image.h"

namespace host {

namespace {
// PE32+ subsystem values, as HostImageSubsystem reports them.
constexpr UINT16 kSubsystemApplication = 10;
constexpr UINT16 kSubsystemBootDriver = 11;
constexpr UINT16 kSubsystemRuntimeDriver = 12;
}  // namespace

struct HostImages::Image {
  EFI_HANDLE handle = nullptr;
  std::string path;
  std::string opened_as;  // path, or the private copy of a file loaded again
  void *dl = nullptr;
  EFI_IMAGE_ENTRY_POINT entry = nullptr;
  UINT16 subsystem = kSubsystemBootDriver;
  uintptr_t lo = 0;
  uintptr_t hi = 0;
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;  // arena
  EFI_DEVICE_PATH_PROTOCOL *file_path = nullptr;  // arena
  const void *hii_packages = nullptr;  // the package list installed on the handle, or none
  bool started = false;
  std::jmp_buf exit_jump;
  EFI_STATUS exit_status = EFI_SUCCESS;
  UINTN exit_data_size = 0;
  CHAR16 *exit_data = nullptr;
};

namespace {

HostImages &Images() { return Boot::Current()->Images(); }

// Image services end with boot services and belong at or below TPL_CALLBACK.
bool Refused(const char *service) {
  Boot *boot = Boot::Current();
  if (boot->RefuseAfterExit(service)) {
    return true;
  }
  if (boot->Events().CurrentTpl() > TPL_CALLBACK) {
    boot->RecordViolation(std::string(service) + " above TPL_CALLBACK");
  }
  return false;
}

EFI_STATUS EFIAPI SvcLoadImage(BOOLEAN BootPolicy, EFI_HANDLE Parent,
                                EFI_DEVICE_PATH_PROTOCOL *DevicePath, VOID *SourceBuffer,
                                UINTN SourceSize, EFI_HANDLE *ImageHandle) {
  if (Refused("LoadImage")) return EFI_UNSUPPORTED;
  return Images().LoadImage(BootPolicy, Parent, DevicePath, SourceBuffer, SourceSize,
                            ImageHandle);
}
EFI_STATUS EFIAPI SvcStartImage(EFI_HANDLE ImageHandle, UINTN *ExitDataSize,
                                 CHAR16 **ExitData) {
  if (Refused("StartImage")) return EFI_UNSUPPORTED;
  return Images().StartImage(ImageHandle, ExitDataSize, ExitData);
}
EFI_STATUS EFIAPI SvcExit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                           CHAR16 *ExitData) {
  if (Refused("Exit")) return EFI_UNSUPPORTED;
  return Images().Exit(ImageHandle, ExitStatus, ExitDataSize, ExitData);
}
EFI_STATUS EFIAPI SvcUnloadImage(EFI_HANDLE ImageHandle) {
  if (Refused("UnloadImage")) return EFI_UNSUPPORTED;
  return Images().UnloadImage(ImageHandle);
}

// Event creation passes through here so that an unloaded image's notify functions are
// found; the events themselves stay the events' business.
EFI_CREATE_EVENT mCreateEvent = nullptr;
EFI_CREATE_EVENT_EX mCreateEventEx = nullptr;

EFI_STATUS EFIAPI SvcCreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                                  VOID *Context, EFI_EVENT *Event) {
  EFI_STATUS status = mCreateEvent(Type, NotifyTpl, Notify, Context, Event);
  if (!EFI_ERROR(status)) {
    Images().NoteEvent(*Event, reinterpret_cast<const void *>(Notify), Context);
  }
  return status;
}
EFI_STATUS EFIAPI SvcCreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify,
                                    const VOID *Context, const EFI_GUID *Group,
                                    EFI_EVENT *Event) {
  EFI_STATUS status = mCreateEventEx(Type, NotifyTpl, Notify, Context, Group, Event);
  if (!EFI_ERROR(status)) {
    Images().NoteEvent(*Event, reinterpret_cast<const void *>(Notify), Context);
  }
  return status;
}

// The address range of the shared object dl was opened as: its PT_LOAD segments.
bool MappedRange(void *dl, uintptr_t *lo, uintptr_t *hi) {
  struct link_map *map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return false;
  }
  struct Search {
    uintptr_t base;
    uintptr_t lo = UINTPTR_MAX;
    uintptr_t hi = 0;
  } s{map->l_addr};
  dl_iterate_phdr(
      [](struct dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        if (info->dlpi_addr != s->base) {
          return 0;
        }
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr) &p = info->dlpi_phdr[i];
          if (p.p_type == PT_LOAD) {
            uintptr_t start = info->dlpi_addr + p.p_vaddr;
            s->lo = start < s->lo ? start : s->lo;
            s->hi = start + p.p_memsz > s->hi ? start + p.p_memsz : s->hi;
          }
        }
        return 1;
      },
      &s);
  if (s.hi == 0) {
    return false;
  }
  *lo = s.lo;
  *hi = s.hi;
  return true;
}

// The HII package list a host image carries (its counterpart of a PE image's HII resource:
// the object exports HostImageHiiPackageList, a pointer to the list); nullptr when it has
// none or the list's header or length does not lie inside the image's mapping.
const void *ImageHiiPackages(void *dl, uintptr_t lo, uintptr_t hi) {
  auto *slot = static_cast<const uint8_t *const *>(dlsym(dl, "HostImageHiiPackageList"));
  if (slot == nullptr) {
    return nullptr;
  }
  auto at = reinterpret_cast<uintptr_t>(*slot);
  if (at < lo || at >= hi || hi - at < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    std::fprintf(stderr, "host image: its HII package list lies outside the image\n");
    return nullptr;
  }
  UINT32 length;
  std::memcpy(&length, *slot + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), sizeof length);
  if (length < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || length > hi - at) {
    std::fprintf(stderr, "host image: its HII package list of %u bytes runs past the image\n", length);
    return nullptr;
  }
  return *slot;
}

// The file-path nodes of Path joined into one host path (UCS-2 to UTF-8); false when the
// path is malformed or names no file.
bool FileFromDevicePath(const EFI_DEVICE_PATH_PROTOCOL *path, std::string *out) {
  std::string file;
  UINTN used = 0;
  const EFI_DEVICE_PATH_PROTOCOL *node = path;
  for (;;) {
    if (!IsValidNode(*node, DEVICE_PATH_MAX_SIZE - used)) {
      return false;
    }
    if (IsEnd(*node)) {
      break;
    }
    if (NodeType(*node) == MEDIA_DEVICE_PATH && NodeSubType(*node) == MEDIA_FILEPATH_DP) {
      auto *chars = reinterpret_cast<const uint8_t *>(node) + SIZE_OF_FILEPATH_DEVICE_PATH;
      size_t count = (NodeLength(*node) - SIZE_OF_FILEPATH_DEVICE_PATH) / 2;
      for (size_t i = 0; i < count; ++i) {
        uint16_t c = (uint16_t)(chars[2 * i] | (chars[2 * i + 1] << 8));
        if (c == 0) {
          break;
        }
        if (c == u'\\') {
          c = u'/';
        }
        if (c < 0x80) {
          file += (char)c;
        } else if (c < 0x800) {
          file += (char)(0xC0 | (c >> 6));
          file += (char)(0x80 | (c & 0x3F));
        } else {
          file += (char)(0xE0 | (c >> 12));
          file += (char)(0x80 | ((c >> 6) & 0x3F));
          file += (char)(0x80 | (c & 0x3F));
        }
      }
    }
    used += NodeLength(*node);
    node = NextNode(node);
  }
  if (file.empty()) {
    return false;
  }
  *out = file;
  return true;
}


// A file loaded a second time in one boot gets a copy of its own (dlopen would hand out the
// same mapping, and with it the same globals). Empty when the copy cannot be made.
std::string PrivateCopy(const std::string &path) {
  static unsigned mCopies;
  std::error_code error;
  auto dir = std::filesystem::temp_directory_path(error);
  if (error) {
    return {};
  }
  auto copy = dir / ("host-image-" + std::to_string(getpid()) + "-" + std::to_string(++mCopies) +
                     "-" + std::filesystem::path(path).filename().string());
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, error);
  return error ? std::string() : copy.string();
}

}  // namespace

HostImages::HostImages(Boot &boot) : boot_(boot) {
  auto self = alive_;
  boot_.Events().AddCloseListener([self](EFI_EVENT event) {
    if (*self != nullptr) {
      (*self)->event_code_.erase(event);
    }
  });
}

HostImages::~HostImages() {
  *alive_ = nullptr;
  // The boot is going away with everything the images installed; only the mappings must go
  // so that the next boot opens each image with fresh globals.
  for (auto &img : images_) {
    if (img->dl != nullptr) {
      dlclose(img->dl);
    }
  }
}

void HostImages::Fill(EFI_BOOT_SERVICES &bs) {
  bs.LoadImage = SvcLoadImage;
  bs.StartImage = SvcStartImage;
  bs.Exit = SvcExit;
  bs.UnloadImage = SvcUnloadImage;
  if (bs.CreateEvent != nullptr && bs.CreateEventEx != nullptr) {
    mCreateEvent = bs.CreateEvent;
    mCreateEventEx = bs.CreateEventEx;
    bs.CreateEvent = SvcCreateEvent;
    bs.CreateEventEx = SvcCreateEventEx;
  }
}

void HostImages::NoteEvent(EFI_EVENT event, const void *notify, const void *context) {
  event_code_[event] = {notify, context};
}

std::string HostImages::ImagePath(const std::string &name) {
  const char *dir = std::getenv("FW_IMAGE_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "images") + "/" + name + ".so";
}

HostImages::Image *HostImages::Find(EFI_HANDLE handle) const {
  if (handle == nullptr) {
    return nullptr;
  }
  for (auto &img : images_) {
    if (img->handle == handle) {
      return img.get();
    }
  }
  return nullptr;
}

bool HostImages::IsImage(EFI_HANDLE image) const { return Find(image) != nullptr; }

bool HostImages::Range(EFI_HANDLE image, uintptr_t *lo, uintptr_t *hi) const {
  Image *img = Find(image);
  if (img == nullptr) {
    return false;
  }
  *lo = img->lo;
  *hi = img->hi;
  return true;
}

// ---------------------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------------------
EFI_STATUS HostImages::Load(const std::string &path, EFI_HANDLE *image) {
  return LoadPath(path, boot_.HarnessImageHandle(), image);
}

EFI_STATUS HostImages::LoadPath(const std::string &path, EFI_HANDLE parent, EFI_HANDLE *image) {
  if (image == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return EFI_NOT_FOUND;
  }
  auto img = std::make_unique<Image>();
  img->path = path;
  // Already mapped (by this boot, under whatever name): the new load needs a copy.
  void *mapped = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  bool again = mapped != nullptr;
  if (mapped != nullptr) {
    dlclose(mapped);
  }
  img->opened_as = again ? PrivateCopy(path) : path;
  const std::string &opened = img->opened_as;
  img->dl = opened.empty() ? nullptr : dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (again && !opened.empty()) {
    std::error_code ignored;
    std::filesystem::remove(opened, ignored);  // the mapping stays
  }
  if (img->dl == nullptr) {
    std::fprintf(stderr, "host image %s: %s\n", path.c_str(),
                 opened.empty() ? "no copy" : dlerror());
    return EFI_LOAD_ERROR;
  }
  img->entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(img->dl, "HostImageEntry"));
  if (auto *subsystem = static_cast<const UINT16 *>(dlsym(img->dl, "HostImageSubsystem"))) {
    img->subsystem = *subsystem;
  }
  if (img->entry == nullptr || !MappedRange(img->dl, &img->lo, &img->hi)) {
    dlclose(img->dl);
    return EFI_LOAD_ERROR;
  }

  // The loaded-image protocol and the image's file path live in the arena, as drivers
  // expect of firmware data.
  EFI_BOOT_SERVICES *bs = boot_.BootServices();
  size_t chars = path.size() + 1;
  size_t path_bytes = SIZE_OF_FILEPATH_DEVICE_PATH + chars * 2;
  if (path_bytes + END_DEVICE_PATH_LENGTH > MAX_UINT16) {
    dlclose(img->dl);
    return EFI_LOAD_ERROR;
  }
  void *loaded = nullptr;
  void *file_path = nullptr;
  if (EFI_ERROR(bs->AllocatePool(EfiBootServicesData, sizeof(EFI_LOADED_IMAGE_PROTOCOL),
                                 &loaded)) ||
      EFI_ERROR(bs->AllocatePool(EfiBootServicesData, path_bytes + END_DEVICE_PATH_LENGTH,
                                 &file_path))) {
    if (loaded != nullptr) {
      bs->FreePool(loaded);
    }
    dlclose(img->dl);
    return EFI_OUT_OF_RESOURCES;
  }
  auto *node = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(file_path);
  SetNode(*node, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, (UINT16)path_bytes);
  auto *text = reinterpret_cast<uint8_t *>(node) + SIZE_OF_FILEPATH_DEVICE_PATH;
  for (size_t i = 0; i < chars; ++i) {
    // Host paths of images are ASCII; anything else is kept as one byte per character.
    uint8_t c = i < path.size() ? (uint8_t)path[i] : 0;
    text[2 * i] = c;
    text[2 * i + 1] = 0;
  }
  SetEndNode(*NextNode(node));
  img->file_path = node;

  img->loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(loaded);
  std::memset(img->loaded, 0, sizeof(EFI_LOADED_IMAGE_PROTOCOL));
  img->loaded->Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  img->loaded->ParentHandle = parent;
  img->loaded->SystemTable = boot_.SystemTable();
  img->loaded->FilePath = node;
  img->loaded->ImageBase = reinterpret_cast<void *>(img->lo);
  img->loaded->ImageSize = img->hi - img->lo;
  switch (img->subsystem) {
    case kSubsystemApplication:
      img->loaded->ImageCodeType = EfiLoaderCode;
      img->loaded->ImageDataType = EfiLoaderData;
      break;
    case kSubsystemRuntimeDriver:
      img->loaded->ImageCodeType = EfiRuntimeServicesCode;
      img->loaded->ImageDataType = EfiRuntimeServicesData;
      break;
    default:
      img->loaded->ImageCodeType = EfiBootServicesCode;
      img->loaded->ImageDataType = EfiBootServicesData;
      break;
  }

  // The installs' notifies may reset the machine, which unwinds out of here: the record
  // is the member's by then (the caller's path too, see load_path_).
  Image *added = img.get();
  images_.push_back(std::move(img));
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bs->InstallProtocolInterface(&handle, &gEfiLoadedImageProtocolGuid,
                                                   EFI_NATIVE_INTERFACE, added->loaded);
  if (!EFI_ERROR(status)) {
    status = bs->InstallProtocolInterface(&handle, &gEfiLoadedImageDevicePathProtocolGuid,
                                          EFI_NATIVE_INTERFACE, added->file_path);
  }
  // As the firmware does for a PE image with an HII resource.
  const void *hii = EFI_ERROR(status) ? nullptr : ImageHiiPackages(added->dl, added->lo, added->hi);
  if (hii != nullptr) {
    status = bs->InstallProtocolInterface(&handle, &gEfiHiiPackageListProtocolGuid,
                                          EFI_NATIVE_INTERFACE, const_cast<void *>(hii));
    if (!EFI_ERROR(status)) {
      added->hii_packages = hii;
    }
  }
  if (EFI_ERROR(status)) {
    if (handle != nullptr) {
      boot_.Protocols().ForceUninstall(handle, gEfiLoadedImageDevicePathProtocolGuid);
      boot_.Protocols().ForceUninstall(handle, gEfiLoadedImageProtocolGuid);
    }
    bs->FreePool(loaded);
    bs->FreePool(file_path);
    dlclose(added->dl);
    std::erase_if(images_, [added](const auto &i) { return i.get() == added; });
    return status;
  }
  // Runtime images keep calling into their own mapping after SetVirtualAddressMap.
  boot_.Events().AddIdentityRange(added->lo, added->hi - added->lo);
  added->handle = handle;
  *image = handle;
  return EFI_SUCCESS;
}

EFI_STATUS HostImages::LoadImage(BOOLEAN boot_policy, EFI_HANDLE parent_image_handle,
                                 EFI_DEVICE_PATH_PROTOCOL *device_path, void *source_buffer,
                                 UINTN source_size, EFI_HANDLE *image_handle) {
  if (image_handle == nullptr || !boot_.Protocols().IsHandle(parent_image_handle)) {
    return EFI_INVALID_PARAMETER;
  }
  if (source_buffer != nullptr) {
    // The buffer names the shared object: a NUL-terminated path within SourceSize.
    auto *bytes = static_cast<const char *>(source_buffer);
    const void *nul = std::memchr(bytes, 0, source_size);
    if (nul == nullptr || nul == bytes) {
      return EFI_LOAD_ERROR;
    }
    load_path_.assign(bytes, static_cast<const char *>(nul) - bytes);
  } else if (device_path != nullptr) {
    if (!FileFromDevicePath(device_path, &load_path_)) {
      return EFI_NOT_FOUND;
    }
  } else {
    return EFI_NOT_FOUND;
  }
  return LoadPath(load_path_, parent_image_handle, image_handle);
}

// ---------------------------------------------------------------------------------------
// Start and exit
// ---------------------------------------------------------------------------------------
EFI_STATUS HostImages::Start(EFI_HANDLE image) { return StartImage(image, nullptr, nullptr); }

EFI_STATUS HostImages::StartImage(EFI_HANDLE image_handle, UINTN *exit_data_size,
                                  CHAR16 **exit_data) {
  Image *img = Find(image_handle);
  if (img == nullptr || img->started) {
    return EFI_INVALID_PARAMETER;
  }
  img->started = true;
  img->exit_data_size = 0;
  img->exit_data = nullptr;
  running_.push_back(img);
  EFI_STATUS status;
  // Exit() jumps back here; driver code has no destructors that the jump could skip.
  if (setjmp(img->exit_jump) == 0) {
    status = img->entry(image_handle, boot_.SystemTable());
  } else {
    status = img->exit_status;
  }
  running_.pop_back();

  if (exit_data_size != nullptr && exit_data != nullptr) {
    *exit_data_size = img->exit_data_size;
    *exit_data = img->exit_data;
  } else if (img->exit_data != nullptr) {
    boot_.BootServices()->FreePool(img->exit_data);
  }
  if (EFI_ERROR(status) || img->subsystem == kSubsystemApplication) {
    // A driver whose entry fails does not stay, nor does an application that is done:
    // unload it and find what it left.
    last_leftovers_.clear();
    Close(img, &last_leftovers_);
  }
  return status;
}

EFI_STATUS HostImages::Exit(EFI_HANDLE image_handle, EFI_STATUS exit_status, UINTN exit_data_size,
                            CHAR16 *exit_data) {
  Image *img = Find(image_handle);
  if (img == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!img->started) {
    last_leftovers_.clear();
    Close(img, &last_leftovers_);
    return EFI_SUCCESS;
  }
  if (running_.empty() || running_.back() != img) {
    return EFI_INVALID_PARAMETER;  // only the image that runs may exit
  }
  img->exit_status = exit_status;
  img->exit_data_size = exit_data != nullptr ? exit_data_size : 0;
  img->exit_data = exit_data;
  std::longjmp(img->exit_jump, 1);
}

// ---------------------------------------------------------------------------------------
// Unload
// ---------------------------------------------------------------------------------------
EFI_STATUS HostImages::UnloadImage(EFI_HANDLE image_handle) {
  Image *img = Find(image_handle);
  if (img == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (img->started) {
    for (Image *running : running_) {
      if (running == img) {
        return EFI_INVALID_PARAMETER;  // it is still in its entry
      }
    }
    EFI_IMAGE_UNLOAD unload = img->loaded->Unload;
    if (unload == nullptr) {
      return EFI_UNSUPPORTED;
    }
    EFI_STATUS status = unload(image_handle);
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  last_leftovers_.clear();
  Close(img, &last_leftovers_);
  return EFI_SUCCESS;
}

void HostImages::Close(Image *image, std::vector<std::string> *leftovers) {
  EFI_BOOT_SERVICES *bs = boot_.BootServices();
  EFI_SYSTEM_TABLE *st = boot_.SystemTable();
  HostProtocols &db = boot_.Protocols();
  uintptr_t lo = image->lo;
  uintptr_t hi = image->hi;
  auto inside = [&](const void *p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a >= lo && a < hi;
  };

  // The package list the load installed goes with the image, as the firmware removes it.
  if (image->hii_packages != nullptr) {
    db.ForceUninstall(image->handle, gEfiHiiPackageListProtocolGuid);
    image->hii_packages = nullptr;
  }
  // Notify registrations and interfaces first, then the events whose notify functions
  // are in the image: none of it may run or be called once the code is gone.
  {
    std::vector<EFI_EVENT> events;
    for (auto &[event, notify] : event_code_) {
      if (inside(notify.first) || inside(notify.second)) {
        events.push_back(event);
      }
    }
    for (std::string &line : db.RemoveLeftovers(lo, hi, events)) {
      leftovers->push_back(std::move(line));
    }
    for (std::string &line : db.CloseOpensBy(image->handle)) {
      leftovers->push_back(std::move(line));
    }
    for (EFI_EVENT event : events) {
      char line[64];
      std::snprintf(line, sizeof line, "event %p with a notify function in the image", event);
      leftovers->push_back(line);
      bs->CloseEvent(event);
      event_code_.erase(event);
    }
  }
  // A table's removal runs its group's notifies, which may change the list or reset the
  // machine: the list is read afresh after each one, and nothing here needs destroying.
  for (UINTN i = 0; i < st->NumberOfTableEntries;) {
    if (!inside(st->ConfigurationTable[i].VendorTable)) {
      ++i;
      continue;
    }
    const EFI_GUID guid = st->ConfigurationTable[i].VendorGuid;
    leftovers->push_back("configuration table " + GuidToText(guid));
    if (bs->InstallConfigurationTable(&guid, nullptr) != EFI_SUCCESS) {
      ++i;
    }
  }
  // Whatever else stays on the image's own handle is the image's too.
  for (const EFI_GUID &guid : db.ProtocolsOn(image->handle)) {
    bool own = std::memcmp(&guid, &gEfiLoadedImageProtocolGuid, sizeof guid) == 0 ||
               std::memcmp(&guid, &gEfiLoadedImageDevicePathProtocolGuid, sizeof guid) == 0;
    if (!own) {
      leftovers->push_back("protocol " + GuidToText(guid) + " on the image handle");
    }
    db.ForceUninstall(image->handle, guid);
  }
  bs->FreePool(image->loaded);
  bs->FreePool(image->file_path);

  dlclose(image->dl);
  void *still = dlopen(image->opened_as.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (still != nullptr) {
    // Another load of the same file, or an object marked not unloadable: globals survive.
    dlclose(still);
  }
  std::erase_if(images_, [image](const auto &img) { return img.get() == image; });
}

// ---------------------------------------------------------------------------------------
// Dispatcher
// ---------------------------------------------------------------------------------------
std::vector<DispatchResult> HostImages::Dispatch(const std::vector<std::string> &names) {
  // A driver may reset the machine, which unwinds straight out of here: what has run so far
  // lives in the member, and no local needs destroying. A dispatch from inside an entry
  // adds to the outer one's list.
  if (dispatch_depth_++ == 0) {
    dispatched_.clear();
  }
  size_t first = dispatched_.size();
  for (size_t i = 0; i < names.size(); ++i) {
    size_t index = dispatched_.size();
    dispatched_.push_back({names[i]});
    EFI_HANDLE handle = nullptr;
    load_path_ = ImagePath(names[i]);
    EFI_STATUS status = Load(load_path_, &handle);
    if (EFI_ERROR(status)) {
      dispatched_[index].status = status;
      continue;
    }
    dispatched_[index].status = EFI_NOT_STARTED;  // stays so when the entry never returns
    status = Start(handle);
    DispatchResult &r = dispatched_[index];
    r.status = status;
    r.unloaded = !IsImage(handle);
    if (r.unloaded) {
      r.leftovers = last_leftovers_;
    }
  }
  --dispatch_depth_;
  return std::vector<DispatchResult>(dispatched_.begin() + first, dispatched_.end());
}

}  // namespace host
