#include "toolkit/theme_scripts.h"

#include "setup_gui/gui_theme_protocol.h"
#include "toolkit/gui_image.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_transform.h"
#include "toolkit/raster_blit.h"
#include "toolkit/raster_fill.h"
#include "toolkit/theme.h"
#include "toolkit/theme_compose.h"
#include "library/debug.h"

namespace setup_gui {
namespace {

GUI_IMAGE *Existing(UINT32 Id) {
  GUI_IMAGE *Image = GetThemeImageById(Id, FALSE);
  return ImageHasPixels(Image) ? Image : nullptr;
}

// Target = Source by one of the whole-image operations; nothing when Source is missing.
enum OPERATION { OP_COPY, OP_FLIP, OP_ROTATE_90, OP_ROTATE_180 };

GUI_IMAGE *Make(UINT32 Target, UINT32 Source, OPERATION Op) {
  GUI_IMAGE *From = Existing(Source);
  GUI_IMAGE *To = From != nullptr ? GetThemeImageById(Target, TRUE) : nullptr;
  if (To == nullptr) {
    return nullptr;
  }
  EFI_STATUS Status;
  switch (Op) {
    case OP_COPY: Status = To == From ? EFI_SUCCESS : CopyImage(To, From); break;
    case OP_FLIP: Status = FlipImage(To, From); break;
    case OP_ROTATE_90: Status = RotateImage(To, From, 90); break;
    default: Status = RotateImage(To, From, 180); break;
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Theme: image %d not made from %d: %r\n", Target, Source, Status));
    return nullptr;
  }
  return To;
}

VOID SetMode(UINT32 Id, UINT32 Mode) {
  GUI_IMAGE *Image = Existing(Id);
  if (Image != nullptr) {
    Image->Mode = (Image->Mode & ~GUI_IMAGE_MODE_DRAWING_BITS) | Mode;
  }
}

// A narrow image centred at the top of a 40 x 40 transparent one.
VOID Widen(UINT32 Id) {
  GUI_IMAGE *Image = Existing(Id);
  if (Image == nullptr || Image->Width > 36) {
    return;
  }
  GUI_IMAGE Wide = {};
  if (EFI_ERROR(InitImage(&Wide, 40, 40))) {
    return;
  }
  Blit(&Wide, Image, (40 - Image->Width) / 2, 0, 0, 0, 0, 0, GUI_ROP_COPY, nullptr);
  FreeImagePixels(Image);
  *Image = Wide;
}

}  // namespace

VOID BuildDerivedThemeImages() {
  if (gActiveTheme == nullptr) {
    return;
  }
  SetMode(778, GUI_DRAW_MODE_STRETCH);
  SetMode(779, GUI_DRAW_MODE_STRETCH);
  if (gThemeIdOver30) {
    Make(870, 1862, OP_COPY);
  } else {
    ComposeNineSliceImage(870, 1833, FALSE);
  }
  ComposeImageRow(876, 1065, 1066, 1067, 0);
  NotifyThemePlugins(GUI_THEME_NOTIFY_IMAGES_BUILT);
  Make(1237, 1041, OP_COPY);
  Make(1235, 1237, OP_FLIP);
  Make(1238, 1042, OP_COPY);
  Make(1236, 1238, OP_FLIP);
  if (GUI_IMAGE *Dark = Make(1239, 1041, OP_COPY)) {
    FillImageRect(Dark, nullptr, 0xFF212121);
  }
  if (!gThemeIdOver30) {
    Make(2346, 2344, OP_ROTATE_180);
    Make(2347, 2345, OP_ROTATE_180);
  }
}

EFI_STATUS EFIAPI BuildThemeImages() {
  if (gActiveTheme == nullptr) {
    DEBUG((DEBUG_ERROR, "Theme: no active theme to build images for\n"));
    return EFI_NOT_FOUND;

  }
  ComposeImageRow(3197, 3092, 3093, 3094, 0);
  ComposeImageRow(3196, 3095, 3096, 3097, 0);
  if (!gThemeIdOver30) {
    ComposeImageRowSpaced(3192, 3076, 3080, 3074);
    ComposeImageRowSpaced(3193, 3075, 3079, 3073);
    ComposeImageRowSpaced(3194, 3076, 3078, 3074);
    ComposeImageRowSpaced(3195, 3075, 3077, 3073);
    ComposeImageRow(3686, 3607, 3608, 3609, 0);
    ComposeImageRow(3687, 3604, 3605, 3606, 0);
    if (!EFI_ERROR(ComposeImageRow(3685, 3604, 3605, 3606, 0))) {
      ReplaceImageColour(3685, 0x1A7F7F7F, 0x00000000);
      ReplaceImageColour(3685, 0xFF7F7F7F, 0xEF909090);
    }
    if (Make(3706, 3686, OP_COPY) != nullptr) {
      ReplaceImageColour(3706, 0x1AFF4E00, 0xFF000000);
    }
  }
  if (gThemeIdOver20) {
    Make(3696, 3694, OP_ROTATE_90);
    SetMode(3694, GUI_DRAW_MODE_THIRDS | GUI_IMAGE_VERTICAL);
    SetMode(3696, GUI_DRAW_MODE_THIRDS);
    Make(3697, 3695, OP_ROTATE_90);
    Make(3702, 1039, OP_FLIP);
    Make(3703, 1040, OP_FLIP);
    Make(3704, 1039, OP_COPY);
    Make(3705, 1040, OP_COPY);
    for (UINT32 i = 0; i < 3; i++) {
      Make(3698 + i, 3702 + i, OP_ROTATE_90);
    }
    Make(3701, 3705, OP_ROTATE_90);
    Widen(2571);
    if (Existing(808) != nullptr) {
      for (UINT32 Id = 808; Id <= 811; Id++) {
        if (Existing(Id) == nullptr) {
          Make(Id, 808, OP_COPY);
        }
        SetMode(Id, GUI_DRAW_MODE_THREE_SLICE | (8u << 8) | GUI_IMAGE_VERTICAL);
      }
    }
    return EFI_SUCCESS;
  }
  ComposeImageColumn(3694, 3598, 3599, 3600, 0);
  ComposeImageColumn(3695, 3601, 3602, 3603, 0);
  Make(3696, 3694, OP_ROTATE_90);
  Make(3697, 3695, OP_ROTATE_90);
  for (UINT32 i = 0; i < 4; i++) {
    Make(3698 + i, 3594 + i, OP_ROTATE_90);
    Make(3702 + i, 3594 + i, OP_COPY);
  }
  return EFI_SUCCESS;
}

}  // namespace setup_gui
