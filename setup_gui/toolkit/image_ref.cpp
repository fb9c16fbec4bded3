#include "toolkit/image_ref.h"

#include "toolkit/theme.h"
#include "toolkit/theme_scripts.h"
#include "toolkit/toolkit_seams.h"

namespace setup_gui {

namespace {

struct THEME_IMAGE_SPLIT {
  UINT32 Id;
  INT32 ColumnSplits;
  INT32 RowSplits;
};

// 2829 and 2850-2852 are the hot spots of the colour-wheel and brightness markers.
constexpr THEME_IMAGE_SPLIT mThemeImageSplits[] = {
    {1537, 21, 21}, {1538, 21, 21}, {1539, 21, 21}, {1540, 21, 21}, {1541, 21, 21},
    {1542, 21, 21}, {1537, 7, 2},   {1539, 7, 2},   {1544, 21, 21}, {1545, 21, 21},
    {2829, 13, 13}, {2850, 13, 0},  {2851, 13, 0},  {2852, 13, 0},
};

}  // namespace

GUI_IMAGE *ResolveImageRef(UINT64 Ref) {
  if (Ref == 0) {
    return NULL;
  }
  if (Ref > GUI_IMAGE_ID_MAX) {
    return (GUI_IMAGE *)(UINTN)Ref;
  }
  return GetThemeImageById((UINT32)Ref, FALSE);
}

GUI_IMAGE *EFIAPI ResolveImage(UINT32 Ref) { return ResolveImageRef(Ref); }

GUI_IMAGE *EFIAPI GetThemeImage(UINT32 Id) { return GetThemeImageById(Id, FALSE); }

GUI_IMAGE *EFIAPI GetOrCreateThemeImage(UINT32 Id) { return GetThemeImageById(Id, TRUE); }

VOID InitThemeImageSlices() {
  for (const THEME_IMAGE_SPLIT &Split : mThemeImageSplits) {
    SetThemeImageSplits(Split.Id, Split.ColumnSplits, Split.RowSplits);
  }
  BuildDerivedThemeImages();
}

}  // namespace setup_gui
