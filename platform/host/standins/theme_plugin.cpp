#include "host/standins/theme_plugin.h"

#include <cstdlib>

#include "host/standins/hii_package_builder.h"
#include "uefi/hii.h"

namespace host {
namespace {

// Members are called without the instance, so each live plug-in gets its own thunks.
constexpr int kSlots = 8;
ThemePlugin *gSlots[kSlots] = {};

constexpr UINTN kApiPluginLoadImages = 150;
constexpr UINTN kApiPluginFreeImages = 151;
constexpr UINTN kApiBuildThemeImages = 173;
using PluginImagesFn = EFI_STATUS(EFIAPI *)(GUI_THEME_PROTOCOL *);

PluginImagesFn ApiSlot(void *api, UINTN slot) {
  return api == nullptr ? nullptr : ((PluginImagesFn *)api)[slot];
}

}  // namespace

template <int N>
struct ThemeThunks {
  static EFI_STATUS EFIAPI Notify(UINTN code) { return gSlots[N]->Notify(code); }
  static GUI_COLOUR EFIAPI Colour(UINTN index, UINTN, UINTN, UINTN) {
    return gSlots[N]->Colour(index);
  }
  static UINTN EFIAPI ImageIndex(UINT32 id, UINT32, BOOLEAN) { return gSlots[N]->ImageIndex(id); }
  static EFI_STATUS EFIAPI Created(GUI_WINDOW *w, UINTN c, UINTN s, UINTN id) {
    return gSlots[N]->WindowCreated(w, c, s, id);
  }
  static UINTN EFIAPI Metric(UINTN code, UINTN fallback) {
    return gSlots[N]->Metric(code, fallback);
  }
  static EFI_STATUS EFIAPI Rect(UINTN index, GUI_RECT *out) { return gSlots[N]->Rect(index, out); }
  static void Fill(GUI_THEME_PROTOCOL *p) {
    p->ThemeNotify = Notify;
    p->ThemeGetColour = Colour;
    p->ThemeGetImageIndex = ImageIndex;
    p->ThemeWindowCreated = Created;
    p->ThemeGetMetric = Metric;
    p->ThemeGetRect = Rect;
  }
};

namespace {

template <int... N>
void FillSlot(int slot, GUI_THEME_PROTOCOL *p, std::integer_sequence<int, N...>) {
  ((slot == N ? ThemeThunks<N>::Fill(p) : void()), ...);
}

}  // namespace

const std::vector<uint32_t> &ThemePlugin::StandardImageIds() {
  // The twelve cursor shapes, a few window images, the root's background (1) and header (9).
  static const std::vector<uint32_t> ids = {1537, 1538, 1539, 1540, 1541, 1542, 1543, 1544,
                                            1545, 1546, 1547, 2829, 100,  101,  102,  1, 9};
  return ids;
}

void ThemePlugin::StandardImageSize(uint32_t image_id, int32_t *width, int32_t *height) {
  const bool cursor = image_id >= 1537 && image_id <= 2829;
  *width = cursor ? 16 : image_id == 9 ? 64 : 32;
  *height = cursor ? 24 : image_id == 9 ? 24 : 32;
}

uint32_t ThemePlugin::StandardImageColour(uint32_t image_id) {
  // The screen background is dark, as the white and grey texts of the plain colours expect.
  if (image_id == 1) return kScreenBackgroundColour;
  return 0xFF000000u | ((image_id * 2654435761u) & 0xFFFFFF);
}

ThemePlugin::ThemePlugin(ThemePluginConfig config) : config_(config) {
  for (int i = 0; i < kSlots; i++) {
    if (gSlots[i] == nullptr) {
      gSlots[i] = this;
      slot_ = i;
      break;
    }
  }
  if (slot_ < 0) {
    abort();  // more live plug-ins than thunks
  }
  instance_.ThemeId = config.theme_id;
  instance_.Signature = config.signature;
  // The name field holds 31 characters and its end (a longer name is cut).
  for (size_t i = 0; i < config.name.size() && i + 1 < sizeof(instance_.PluginData) / sizeof(char16_t); i++)
    ((char16_t *)instance_.PluginData)[i] = config.name[i];
  FillSlot(slot_, &instance_, std::make_integer_sequence<int, kSlots>{});

  // Plain colours: white text (98, 71), the rest grey; the root header rectangle.
  colours_[98] = 0xFFFFFFFF;
  colours_[71] = 0xFFFFFFFF;
  rects_[1] = GUI_RECT{0, 0, 1920, 80};

  AddImages({});
}

void ThemePlugin::AddImages(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &pngs) {
  added_images_.insert(added_images_.end(), pngs.begin(), pngs.end());
  ImagePackageBuilder images;
  std::map<uint32_t, UINTN> index;
  UINTN n = 0;
  for (uint32_t id : StandardImageIds()) {
    int32_t w, h;
    StandardImageSize(id, &w, &h);
    images.Png(SolidPng(w, h, StandardImageColour(id)));
    index[id] = ++n;
  }
  for (const auto &[id, png] : added_images_) {
    images.Png(png);
    index[id] = ++n;
  }
  images.End();
  SetPackageList(BuildPackageList({images.Build()}), index, (uint32_t)n + 1);
}

ThemePlugin::~ThemePlugin() {
  Detach();
  gSlots[slot_] = nullptr;
}

void ThemePlugin::SetPackageList(std::vector<uint8_t> list, std::map<uint32_t, UINTN> index,
                                 uint32_t image_count) {
  if (bs_ != nullptr && !package_list_.empty()) {
    bs_->ReinstallProtocolInterface(handle_, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid,
                                    package_list_.data(), list.data());
  }
  package_list_ = std::move(list);
  image_index_ = std::move(index);
  instance_.ImageCount = image_count;
}

EFI_STATUS ThemePlugin::Install(EFI_BOOT_SERVICES *bs) {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = bs->InstallProtocolInterface(&handle, (EFI_GUID *)&gGuiThemeProtocolGuid,
                                                   EFI_NATIVE_INTERFACE, &instance_);
  if (EFI_ERROR(status)) {
    return status;
  }
  status = bs->InstallProtocolInterface(&handle, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid,
                                        EFI_NATIVE_INTERFACE, package_list_.data());
  if (EFI_ERROR(status)) {
    bs->UninstallProtocolInterface(handle, (EFI_GUID *)&gGuiThemeProtocolGuid, &instance_);
    return status;
  }
  bs_ = bs;
  handle_ = handle;
  instance_.ImageHandle = handle;
  return EFI_SUCCESS;
}

void ThemePlugin::Detach() {
  if (bs_ == nullptr) {
    return;
  }
  bs_->UninstallProtocolInterface(handle_, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid,
                                  package_list_.data());
  bs_->UninstallProtocolInterface(handle_, (EFI_GUID *)&gGuiThemeProtocolGuid, &instance_);
  bs_ = nullptr;
  handle_ = nullptr;
}

EFI_STATUS ThemePlugin::Notify(UINTN code) {
  notifications_.push_back(code);
  if (!config_.load_images) {
    return EFI_SUCCESS;
  }
  if (code == GUI_THEME_NOTIFY_START) {
    PluginImagesFn load = ApiSlot(instance_.Api, kApiPluginLoadImages);
    if (load != nullptr) {
      load_status_ = load(&instance_);
    }
  } else if (code == GUI_THEME_NOTIFY_IMAGES_BUILT && instance_.Api != nullptr) {
    // The composed images (task cards, chart bars) are made from the pieces it carries.
    auto build = ((EFI_STATUS(EFIAPI **)())instance_.Api)[kApiBuildThemeImages];
    if (build != nullptr) build();
  } else if (code == GUI_THEME_NOTIFY_STOP) {
    PluginImagesFn release = ApiSlot(instance_.Api, kApiPluginFreeImages);
    if (release != nullptr) {
      release(&instance_);
    }
  }
  return EFI_SUCCESS;
}

GUI_COLOUR ThemePlugin::Colour(UINTN index) const {
  auto it = colours_.find(index);
  return it == colours_.end() ? 0xFF808080 : it->second;
}

UINTN ThemePlugin::ImageIndex(uint32_t id) const {
  auto it = image_index_.find(id);
  return it == image_index_.end() ? 0 : it->second;
}

EFI_STATUS ThemePlugin::WindowCreated(GUI_WINDOW *window, UINTN class_id, UINTN style_tag,
                                      UINTN id) {
  created_.push_back({window, class_id, style_tag, id});
  return EFI_SUCCESS;
}

UINTN ThemePlugin::Metric(UINTN code, UINTN fallback) const {
  auto it = metrics_.find(code);
  return it == metrics_.end() ? fallback : it->second;
}

EFI_STATUS ThemePlugin::Rect(UINTN index, GUI_RECT *out) const {
  auto it = rects_.find(index);
  if (it == rects_.end() || out == nullptr) {
    return EFI_NOT_FOUND;
  }
  *out = it->second;
  return EFI_SUCCESS;
}

}  // namespace host
