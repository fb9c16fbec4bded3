// Theme and OEM plug-ins: enumeration of GUI_THEME_PROTOCOL instances, the tables written
// into them, the active theme and its flags, notifications, colours and theme images with
// duplicates and the on-demand cache, and the images of a plug-in's HII image package.
// ChooseThemePlugins and StopThemePlugins are the bodies of the SelectThemePlugins and
// NotifyThemePluginsStop seams of toolkit_seams.h.
#pragma once

#include "setup_gui/gui_theme_protocol.h"
#include "toolkit/gui_seams.h"
#include "toolkit/hii_package_walk.h"

namespace setup_gui {

extern GUI_THEME_PROTOCOL *&gActiveTheme;
extern GUI_THEME_PROTOCOL *&gOemPlugin;
extern BOOLEAN &gThemeIdUnder21;
extern BOOLEAN &gThemeIdOver20;
extern BOOLEAN &gThemeIdOver30;
extern BOOLEAN &gThemeFlag20;
extern BOOLEAN &gThemeFlag21;

// The call tables written into every plug-in (the toolkit's own GUI_API_PROTOCOL and
// GUI_UTILITY_PROTOCOL unless replaced); the host table is gHostServices.
VOID SetThemeCallTables(VOID *Api, VOID *Utility);
// Decodes JPEG and PNG blocks of plug-in packages (DecodeThemeImageBlock of the image record
// support); NULL leaves those images empty.
extern decltype(GUI_SEAMS::ThemeImageDecoder) &gThemeImageDecoder;
using GUI_REGISTER_CLASSES = EFI_STATUS (*)();

// Writes the tables into every non-NULL instance, picks the theme (the last THME with the
// wanted id in handle order, else the first with id 41, else the first THME), derives the
// theme flags, registers the window classes (also without any theme, so that the toolkit
// runs without plug-ins), then starts the active theme and every extension. The last
// notify's status (EFI_SUCCESS when none); the class registration status when it failed
// (nothing is notified then).
EFI_STATUS ChooseThemePlugins(UINT32 WantedThemeId, GUI_REGISTER_CLASSES RegisterClasses);
// Every non-NULL instance except the THME ones that are not active. The last status;
// EFI_SUCCESS when none was notified.
EFI_STATUS NotifyThemePlugins(UINTN Code);
VOID StopThemePlugins();  // NotifyThemePlugins(GUI_THEME_NOTIFY_STOP)
// Forgets the active theme, the OEM plug-in and the flags (toolkit stop).
VOID ForgetThemePlugins();
// ThemeWindowCreated of the active theme, then of the OEM plug-in.
VOID NotifyThemeWindowCreated(GUI_WINDOW *Window);

// ThemeGetColour of the active theme; 0xFFFF0000 without one.
GUI_COLOUR EFIAPI GetThemeColour(UINTN Index, UINTN A, UINTN B, UINTN C);
// ThemeGetMetric / ThemeGetRect of the active theme; Default / EFI_NOT_READY without one.
UINTN GetThemeMetric(UINTN Code, UINTN Default);
EFI_STATUS GetThemeRect(UINTN Index, GUI_RECT *Out);
// A package image (a duplicate resolves to its target), else a cached one, else with Create
// a new zeroed cache image; NULL without a theme, for id 0, a duplicate whose target lies
// outside the images, or no memory.
GUI_IMAGE *GetThemeImageById(UINT32 Id, BOOLEAN Create);
VOID SetThemeImageSplits(UINT32 Id, INT32 ColumnSplit, INT32 RowSplit);
// gActiveTheme, or EFI_NOT_READY as the value when there is none.
UINTN EFIAPI GetActiveTheme();
// First non-zero ThemeGetMetric(Code, 0) over all non-NULL instances in handle order; 0.
UINTN EFIAPI QueryThemePlugins(UINTN Code);
// Decodes the instance's package images and makes its cache. EFI_SUCCESS;
// EFI_INVALID_PARAMETER for NULL; EFI_OUT_OF_RESOURCES.
EFI_STATUS EFIAPI PluginLoadImages(GUI_THEME_PROTOCOL *Instance);
// Frees the cache and the package images. EFI_SUCCESS.
EFI_STATUS EFIAPI PluginFreeImages(GUI_THEME_PROTOCOL *Instance);
// The package list on Handle into Images (ImageCount entries). The last decode's status;
// EFI_VOLUME_CORRUPTED for a damaged list; the open status when Handle has no list.
EFI_STATUS LoadPackageListImages(EFI_HANDLE Handle, GUI_IMAGE *Images, UINT32 ImageCount);

}  // namespace setup_gui
