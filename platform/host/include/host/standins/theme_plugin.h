// A theme (or OEM) plug-in driver as the setup program finds it: a GUI_THEME_PROTOCOL
// instance with its signature and ThemeId, callbacks answering colours, metrics, rectangles
// and image indices from plain tables, and an HII package list whose image package holds
// one plain image for every theme image id the plug-in knows (the cursor shapes among
// them). On the start notify it asks the toolkit to decode its images (Api slot 150) and
// on the stop notify to free them (slot 151), as a real plug-in does.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "setup_gui/gui_theme_protocol.h"
#include "uefi/system_table.h"

namespace host {

struct ThemePluginConfig {
  uint32_t theme_id = GUI_DEFAULT_THEME_ID;
  uint32_t signature = GUI_THEME_SIGNATURE_THEME;
  bool load_images = true;  // call PluginLoadImages / PluginFreeImages on start / stop
  std::u16string name = u"Standard";  // the theme's name in its first 64 bytes (a theme list shows it)
};

struct ThemeWindowCreatedCall {
  GUI_WINDOW *window;
  UINTN class_id, style_tag, window_id;
};

class ThemePlugin {
 public:
  // Theme image ids of the standard package, in package order (index = position + 1).
  static const std::vector<uint32_t> &StandardImageIds();
  // The colour of a standard image: the dark screen background for the root's background
  // (1), else 0xFF000000 | a value derived from the id.
  static uint32_t StandardImageColour(uint32_t image_id);
  static constexpr uint32_t kScreenBackgroundColour = 0xFF141C28;
  // Its size: cursors 16 x 24, the header image (9) 64 x 24, the others 32 x 32.
  static void StandardImageSize(uint32_t image_id, int32_t *width, int32_t *height);

  explicit ThemePlugin(ThemePluginConfig config = {});
  ~ThemePlugin();
  ThemePlugin(const ThemePlugin &) = delete;
  ThemePlugin &operator=(const ThemePlugin &) = delete;

  GUI_THEME_PROTOCOL *Instance() { return &instance_; }
  EFI_HANDLE Handle() const { return handle_; }
  // Installs the theme protocol and the package list on a new handle.
  EFI_STATUS Install(EFI_BOOT_SERVICES *bs);
  void Detach();

  // Replaces the package list and the id-to-index table (ImageCount follows).
  void SetPackageList(std::vector<uint8_t> list, std::map<uint32_t, UINTN> index,
                      uint32_t image_count);
  // Adds images (id, PNG) after the standard ones: the package becomes the standard images,
  // then every image added so far in order, so several stand-ins can add theirs.
  void AddImages(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &pngs);
  void SetColour(UINTN index, GUI_COLOUR colour) { colours_[index] = colour; }
  void SetMetric(UINTN code, UINTN value) { metrics_[code] = value; }
  void SetRect(UINTN index, GUI_RECT rect) { rects_[index] = rect; }

  const std::vector<UINTN> &Notifications() const { return notifications_; }
  const std::vector<ThemeWindowCreatedCall> &Created() const { return created_; }
  EFI_STATUS LastLoadStatus() const { return load_status_; }

 private:
  template <int N> friend struct ThemeThunks;
  EFI_STATUS Notify(UINTN code);
  GUI_COLOUR Colour(UINTN index) const;
  UINTN ImageIndex(uint32_t id) const;
  EFI_STATUS WindowCreated(GUI_WINDOW *window, UINTN class_id, UINTN style_tag, UINTN id);
  UINTN Metric(UINTN code, UINTN fallback) const;
  EFI_STATUS Rect(UINTN index, GUI_RECT *out) const;

  ThemePluginConfig config_;
  int slot_ = -1;
  GUI_THEME_PROTOCOL instance_{};
  EFI_HANDLE handle_ = nullptr;
  EFI_BOOT_SERVICES *bs_ = nullptr;
  std::vector<uint8_t> package_list_;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> added_images_;
  std::map<uint32_t, UINTN> image_index_;
  std::map<UINTN, GUI_COLOUR> colours_;
  std::map<UINTN, UINTN> metrics_;
  std::map<UINTN, GUI_RECT> rects_;
  std::vector<UINTN> notifications_;
  std::vector<ThemeWindowCreatedCall> created_;
  EFI_STATUS load_status_ = EFI_NOT_STARTED;
};

}  // namespace host
