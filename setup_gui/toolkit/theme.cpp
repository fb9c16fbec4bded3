// Outside input: the theme plug-ins' package lists. Only the list's own length is taken,
// and it is walked by hii_package_walk.cpp within it; ids at or above the plug-in's
// ImageCount are not stored, and each image block goes to the image decoder with its size.
#include "toolkit/theme.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_window.h"
#include "toolkit/api_table.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"
#include "toolkit/image_record_file.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_table.h"
#include "uefi/hii.h"

namespace setup_gui {

GUI_THEME_PROTOCOL *&gActiveTheme = gToolkitState.ActiveTheme;
GUI_THEME_PROTOCOL *&gOemPlugin = gToolkitState.OemPlugin;
BOOLEAN &gThemeIdUnder21 = gToolkitState.ThemeIdUnder21;
BOOLEAN &gThemeIdOver20 = gToolkitState.ThemeIdOver20;
BOOLEAN &gThemeIdOver30 = gToolkitState.ThemeIdOver30;
BOOLEAN &gThemeFlag20 = gToolkitState.ThemeFlag20;
BOOLEAN &gThemeFlag21 = gToolkitState.ThemeFlag21;
decltype(GUI_SEAMS::ThemeImageDecoder) &gThemeImageDecoder = gGuiSeams.ThemeImageDecoder;

namespace {

VOID *&mApiTable = gToolkitState.ThemeApiTable;
VOID *&mUtilityTable = gToolkitState.ThemeUtilityTable;
constexpr GUI_COLOUR NO_THEME_COLOUR = 0xFFFF0000;
constexpr INT32 PLACEHOLDER_SIZE = 8;

// Every instance in handle order; the caller frees the handle buffer.
UINTN LocateInstances(EFI_HANDLE **Handles) {
  UINTN Count = 0;
  *Handles = NULL;
  if (gBS == NULL || EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gGuiThemeProtocolGuid, NULL,
                                                       &Count, Handles))) {
    *Handles = NULL;
    return 0;
  }
  return Count;
}

GUI_THEME_PROTOCOL *InstanceOf(EFI_HANDLE Handle) {
  VOID *Interface = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, (EFI_GUID *)&gGuiThemeProtocolGuid, &Interface))) {
    return NULL;
  }
  GUI_THEME_PROTOCOL *Instance = (GUI_THEME_PROTOCOL *)Interface;
  if (Instance == NULL || Instance->Signature == GUI_THEME_SIGNATURE_NULL) {
    return NULL;
  }
  return Instance;
}

EFI_STATUS Notify(GUI_THEME_PROTOCOL *Instance, UINTN Code) {
  return Instance->ThemeNotify == NULL ? EFI_SUCCESS : Instance->ThemeNotify(Code);
}

VOID DeriveThemeFlags() {
  gThemeIdUnder21 = gActiveTheme->ThemeId < 21;
  gThemeIdOver20 = gActiveTheme->ThemeId > 20;
  gThemeIdOver30 = gActiveTheme->ThemeId > 30;
  gThemeFlag20 = (BOOLEAN)(GetThemeMetric(20, 0) & 0xFF);
  gThemeFlag21 = (BOOLEAN)(GetThemeMetric(21, 0) & 0xFF);
}

// Grows the cache by one step; FALSE without memory (the cache is unchanged).
BOOLEAN GrowCache(GUI_THEME_IMAGE_CACHE *Cache) {
  UINT32 Capacity = Cache->Capacity + GUI_THEME_CACHE_STEP;
  UINT32 *Ids = (UINT32 *)AllocateZeroPool(Capacity * sizeof(UINT32));
  GUI_IMAGE **Images = (GUI_IMAGE **)AllocateZeroPool(Capacity * sizeof(GUI_IMAGE *));
  if (Ids == NULL || Images == NULL) {
    if (Ids != NULL) {
      FreePool(Ids);
    }
    if (Images != NULL) {
      FreePool(Images);
    }
    DEBUG((DEBUG_ERROR, "Theme: no memory to grow the image cache to %d\n", Capacity));
    return FALSE;
  }
  if (Cache->Capacity != 0) {
    CopyMem(Ids, Cache->Ids, Cache->Capacity * sizeof(UINT32));
    CopyMem(Images, Cache->Images, Cache->Capacity * sizeof(GUI_IMAGE *));
  }
  if (Cache->Ids != NULL) {
    FreePool(Cache->Ids);
  }
  if (Cache->Images != NULL) {
    FreePool(Cache->Images);
  }
  Cache->Ids = Ids;
  Cache->Images = Images;
  Cache->Capacity = Capacity;
  return TRUE;
}

GUI_IMAGE *CachedImage(GUI_THEME_PROTOCOL *Theme, UINT32 Id, BOOLEAN Create) {
  if (Theme->ImageCache == NULL) {
    if (!Create) {
      return NULL;
    }
    Theme->ImageCache =
        (GUI_THEME_IMAGE_CACHE *)AllocateZeroPool(sizeof(GUI_THEME_IMAGE_CACHE));
    if (Theme->ImageCache == NULL) {
      DEBUG((DEBUG_ERROR, "Theme: no memory for an image cache\n"));
      return NULL;
    }
  }
  GUI_THEME_IMAGE_CACHE *Cache = Theme->ImageCache;
  UINT32 Free = 0;
  while (Free < Cache->Capacity && Cache->Ids[Free] != 0) {
    if (Cache->Ids[Free] == Id) {
      return Cache->Images[Free];
    }
    Free++;
  }
  if (!Create) {
    return NULL;
  }
  if (Free == Cache->Capacity && !GrowCache(Cache)) {
    return NULL;
  }
  GUI_IMAGE *Image = (GUI_IMAGE *)AllocateZeroPool(sizeof(GUI_IMAGE));
  if (Image == NULL) {
    DEBUG((DEBUG_ERROR, "Theme: no memory for cached image %d\n", Id));
    return NULL;
  }
  Cache->Ids[Free] = Id;
  Cache->Images[Free] = Image;
  return Image;
}

// A later package may carry an id again: its image replaces the earlier one.
EFI_STATUS DecodeIntoEntry(UINT8 Type, UINT32 Size, const UINT8 *Data, GUI_IMAGE *Out,
                           VOID *Context) {
  if (Out->Pixels != NULL) {
    FreePool(Out->Pixels);
  }
  ZeroMem(Out, sizeof(*Out));
  if (gThemeImageDecoder == NULL) {
    DEBUG((DEBUG_ERROR, "Theme: no image decoder for a type %d image\n", (UINT32)Type));
    return EFI_UNSUPPORTED;
  }
  EFI_STATUS Status = gThemeImageDecoder(Type, Size, Data, Out, Context);
  if (EFI_ERROR(Status) && Out->Pixels == NULL) {
    DEBUG((DEBUG_ERROR, "Theme: type %d image of %d bytes not decoded: %r\n", (UINT32)Type, Size,
           Status));
    ZeroMem(Out, sizeof(*Out));
  }
  return Status;
}

}  // namespace

VOID SetThemeCallTables(VOID *Api, VOID *Utility) {
  mApiTable = Api;
  mUtilityTable = Utility;
}

EFI_STATUS ChooseThemePlugins(UINT32 WantedThemeId, GUI_REGISTER_CLASSES RegisterClasses) {
  ForgetThemePlugins();
  EFI_HANDLE *Handles;
  UINTN Count = LocateInstances(&Handles);
  GUI_THEME_PROTOCOL *FirstTheme = NULL;
  GUI_THEME_PROTOCOL *DefaultTheme = NULL;
  for (UINTN i = 0; i < Count; i++) {
    GUI_THEME_PROTOCOL *Instance = InstanceOf(Handles[i]);
    if (Instance == NULL) {
      continue;
    }
    Instance->Api = mApiTable;
    Instance->Utility = mUtilityTable;
    Instance->Host = gHostServices;
    if (Instance->Signature != GUI_THEME_SIGNATURE_THEME) {
      continue;
    }
    if (FirstTheme == NULL) {
      FirstTheme = Instance;
    }
    if (DefaultTheme == NULL && Instance->ThemeId == GUI_DEFAULT_THEME_ID) {
      DefaultTheme = Instance;
    }
    if (Instance->ThemeId == WantedThemeId) {
      gActiveTheme = Instance;
    }
  }
  if (gActiveTheme == NULL) {
    gActiveTheme = DefaultTheme != NULL ? DefaultTheme : FirstTheme;
  }
  if (gActiveTheme != NULL) {
    DeriveThemeFlags();
  }
  EFI_STATUS Status = RegisterClasses == NULL ? EFI_SUCCESS : RegisterClasses();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Theme: window classes not registered: %r\n", Status));
    if (Handles != NULL) {
      FreePool(Handles);
    }
    return Status;
  }
  if (gActiveTheme != NULL) {
    Status = Notify(gActiveTheme, GUI_THEME_NOTIFY_START);
  }
  for (UINTN i = 0; i < Count; i++) {
    GUI_THEME_PROTOCOL *Instance = InstanceOf(Handles[i]);
    if (Instance == NULL || Instance->Signature == GUI_THEME_SIGNATURE_THEME) {
      continue;
    }
    if (Instance->Signature == GUI_THEME_SIGNATURE_OEM) {
      gOemPlugin = Instance;
    }
    Status = Notify(Instance, GUI_THEME_NOTIFY_START);
  }
  if (Handles != NULL) {
    FreePool(Handles);
  }
  return Status;
}

EFI_STATUS NotifyThemePlugins(UINTN Code) {
  EFI_HANDLE *Handles;
  UINTN Count = LocateInstances(&Handles);
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN i = 0; i < Count; i++) {
    GUI_THEME_PROTOCOL *Instance = InstanceOf(Handles[i]);
    // A second theme with the active one's id was never started: it is not told either.
    if (Instance == NULL ||
        (Instance->Signature == GUI_THEME_SIGNATURE_THEME && Instance != gActiveTheme)) {
      continue;
    }
    Status = Notify(Instance, Code);
  }
  if (Handles != NULL) {
    FreePool(Handles);
  }
  return Status;
}

VOID StopThemePlugins() { NotifyThemePlugins(GUI_THEME_NOTIFY_STOP); }

VOID ForgetThemePlugins() {
  gActiveTheme = NULL;
  gOemPlugin = NULL;
  gThemeIdUnder21 = gThemeIdOver20 = gThemeIdOver30 = FALSE;
  gThemeFlag20 = gThemeFlag21 = FALSE;
}

VOID NotifyThemeWindowCreated(GUI_WINDOW *Window) {
  if (Window == NULL) {
    return;
  }
  GUI_THEME_PROTOCOL *Plugins[2] = {gActiveTheme, gOemPlugin};
  for (GUI_THEME_PROTOCOL *Plugin : Plugins) {
    if (Plugin != NULL && Plugin->ThemeWindowCreated != NULL) {
      Plugin->ThemeWindowCreated(Window, Window->ClassId, Window->StyleTag, Window->Id);
    }
  }
}

GUI_COLOUR EFIAPI GetThemeColour(UINTN Index, UINTN A, UINTN B, UINTN C) {
  if (gActiveTheme == NULL || gActiveTheme->ThemeGetColour == NULL) {
    return NO_THEME_COLOUR;
  }
  return gActiveTheme->ThemeGetColour(Index, A, B, C);
}

UINTN GetThemeMetric(UINTN Code, UINTN Default) {
  if (gActiveTheme == NULL || gActiveTheme->ThemeGetMetric == NULL) {
    return Default;
  }
  return gActiveTheme->ThemeGetMetric(Code, Default);
}

EFI_STATUS GetThemeRect(UINTN Index, GUI_RECT *Out) {
  if (gActiveTheme == NULL || gActiveTheme->ThemeGetRect == NULL) {
    return EFI_NOT_READY;
  }
  return gActiveTheme->ThemeGetRect(Index, Out);
}

GUI_IMAGE *GetThemeImageById(UINT32 Id, BOOLEAN Create) {
  GUI_THEME_PROTOCOL *Theme = gActiveTheme;
  if (Theme == NULL || Id == 0) {
    return NULL;
  }
  UINTN Index = Theme->ThemeGetImageIndex == NULL ? 0 : Theme->ThemeGetImageIndex(Id, Id, Create);
  if (Index != 0) {
    if (Theme->Images == NULL || Index >= Theme->ImageCount) {
      return NULL;
    }
    GUI_IMAGE *Image = &Theme->Images[Index];
    if (Image->Width == 0) {
      // A duplicate names its target in the split word; the package chose that value.
      UINT32 Target = Image->ColumnSplits;
      return Target < Theme->ImageCount ? &Theme->Images[Target] : NULL;
    }
    return Image;
  }
  return CachedImage(Theme, Id, Create);
}

VOID SetThemeImageSplits(UINT32 Id, INT32 ColumnSplit, INT32 RowSplit) {
  GUI_IMAGE *Image = GetThemeImageById(Id, FALSE);
  if (Image != NULL) {
    Image->ColumnSplits = (UINT32)ColumnSplit;
    Image->RowSplits = (UINT32)RowSplit;
  }
}

UINTN EFIAPI GetActiveTheme() {
  return gActiveTheme == NULL ? EFI_NOT_READY : (UINTN)gActiveTheme;
}

UINTN EFIAPI QueryThemePlugins(UINTN Code) {
  EFI_HANDLE *Handles;
  UINTN Count = LocateInstances(&Handles);
  UINTN Answer = 0;
  for (UINTN i = 0; i < Count && Answer == 0; i++) {
    GUI_THEME_PROTOCOL *Instance = InstanceOf(Handles[i]);
    if (Instance != NULL && Instance->ThemeGetMetric != NULL) {
      Answer = Instance->ThemeGetMetric(Code, 0);
    }
  }
  if (Handles != NULL) {
    FreePool(Handles);
  }
  return Answer;
}

EFI_STATUS LoadPackageListImages(EFI_HANDLE Handle, GUI_IMAGE *Images, UINT32 ImageCount) {
  VOID *List = NULL;
  EFI_STATUS Status = gBS->OpenProtocol(Handle, (EFI_GUID *)&gEfiHiiPackageListProtocolGuid,
                                        &List, Handle, NULL, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Theme: plug-in has no package list: %r\n", Status));
    return Status;
  }
  if (List == NULL) {
    DEBUG((DEBUG_ERROR, "Theme: plug-in's package list is null\n"));
    return EFI_VOLUME_CORRUPTED;
  }
  // The list's own length is the only bound the protocol gives.
  UINTN Size = ReadUnaligned32((const UINT8 *)List + 16);
  return WalkImagePackages(List, Size, Images, ImageCount, DecodeIntoEntry, NULL);
}

EFI_STATUS EFIAPI PluginLoadImages(GUI_THEME_PROTOCOL *Instance) {
  if (Instance == NULL) {
    DEBUG((DEBUG_ERROR, "Theme: PluginLoadImages without a plug-in\n"));
    return EFI_INVALID_PARAMETER;
  }
  // Entry 0 always exists for the placeholder, even for a package without images.
  UINT32 Entries = Instance->ImageCount == 0 ? 1 : Instance->ImageCount;
  GUI_IMAGE *Images = (GUI_IMAGE *)AllocateZeroPool((UINTN)Entries * sizeof(GUI_IMAGE));
  if (Images == NULL) {
    DEBUG((DEBUG_ERROR, "Theme: no memory for %d plug-in images\n", Entries));
    return EFI_OUT_OF_RESOURCES;
  }
  Instance->Images = Images;
  LoadPackageListImages(Instance->ImageHandle, Images, Instance->ImageCount);
  if (Images[0].Pixels != NULL) {
    FreePool(Images[0].Pixels);
  }
  ZeroMem(&Images[0], sizeof(GUI_IMAGE));
  Images[0].Pixels =
      (GUI_COLOUR *)AllocateZeroPool(PLACEHOLDER_SIZE * PLACEHOLDER_SIZE * sizeof(GUI_COLOUR));
  if (Images[0].Pixels != NULL) {
    Images[0].Width = PLACEHOLDER_SIZE;
    Images[0].Height = PLACEHOLDER_SIZE;
  }
  Instance->ImageCache =
      (GUI_THEME_IMAGE_CACHE *)AllocateZeroPool(sizeof(GUI_THEME_IMAGE_CACHE));
  if (Images[0].Pixels == NULL || Instance->ImageCache == NULL) {
    DEBUG((DEBUG_ERROR, "Theme: no memory for the placeholder or the image cache\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PluginFreeImages(GUI_THEME_PROTOCOL *Instance) {
  if (Instance == NULL) {
    return EFI_SUCCESS;
  }
  GUI_THEME_IMAGE_CACHE *Cache = Instance->ImageCache;
  if (Cache != NULL) {
    for (UINT32 i = 0; i < Cache->Capacity && Cache->Ids[i] != 0; i++) {
      if (Cache->Images[i] != NULL) {
        if (Cache->Images[i]->Pixels != NULL) {
          FreePool(Cache->Images[i]->Pixels);
        }
        FreePool(Cache->Images[i]);
      }
    }
    if (Cache->Ids != NULL) {
      FreePool(Cache->Ids);
    }
    if (Cache->Images != NULL) {
      FreePool(Cache->Images);
    }
    FreePool(Cache);
    Instance->ImageCache = NULL;
  }
  if (Instance->Images != NULL) {
    UINT32 Entries = Instance->ImageCount == 0 ? 1 : Instance->ImageCount;
    for (UINT32 i = 0; i < Entries; i++) {
      if (Instance->Images[i].Pixels != NULL) {
        FreePool(Instance->Images[i].Pixels);
      }
    }
    FreePool(Instance->Images);
    Instance->Images = NULL;
  }
  return EFI_SUCCESS;
}

}  // namespace setup_gui
