#include "toolkit/raster_blit_path.h"

#include "library/debug.h"
#include "library/io.h"
#include "toolkit/raster_blit_row.h"

namespace setup_gui {

namespace {

struct BLEND_PATH_ENTRY {
  GUI_BLEND_ROW Row;
  const CHAR8 *Name;
};
constexpr BLEND_PATH_ENTRY mBlendPaths[] = {
    {BlendRowSse2, "SSE2"},
    {BlendRowSse41, "SSE4.1"},
    {BlendRowAvx2, "AVX2"},
};
static_assert(sizeof(mBlendPaths) / sizeof(mBlendPaths[0]) == GUI_BLEND_PATH_COUNT);

GUI_BLEND_PATH mBlendPath = GUI_BLEND_PATH_SSE2;

constexpr UINT32 CPUID_LEAF_FEATURES = 1;
constexpr UINT32 CPUID_LEAF_EXTENDED_FEATURES = 7;

}  // namespace

GUI_BLEND_ROW ActiveBlendRow() { return mBlendPaths[mBlendPath].Row; }

GUI_BLEND_PATH ChooseBlendPath(UINT32 Leaf1Ecx, UINT32 Leaf7Ebx, UINT64 Xcr0) {
  const UINT32 Avx = CPUID_1_ECX_OSXSAVE | CPUID_1_ECX_AVX;
  if ((Leaf1Ecx & Avx) == Avx && (Xcr0 & XCR0_SSE_AVX_STATE) == XCR0_SSE_AVX_STATE &&
      (Leaf7Ebx & CPUID_7_EBX_AVX2) != 0) {
    return GUI_BLEND_PATH_AVX2;
  }
  const UINT32 Sse41 = CPUID_1_ECX_SSSE3 | CPUID_1_ECX_SSE41;
  return (Leaf1Ecx & Sse41) == Sse41 ? GUI_BLEND_PATH_SSE41 : GUI_BLEND_PATH_SSE2;
}

GUI_BLEND_PATH SelectBlendPath() {
  UINT32 MaxLeaf = 0, Leaf1Ecx = 0, Leaf7Ebx = 0;
  UINT64 Xcr0 = 0;
  AsmCpuid(0, &MaxLeaf, NULL, NULL, NULL);
  if (MaxLeaf >= CPUID_LEAF_FEATURES) {
    AsmCpuid(CPUID_LEAF_FEATURES, NULL, NULL, &Leaf1Ecx, NULL);
  }
  if (MaxLeaf >= CPUID_LEAF_EXTENDED_FEATURES) {
    AsmCpuidEx(CPUID_LEAF_EXTENDED_FEATURES, 0, NULL, &Leaf7Ebx, NULL, NULL);
  }
  if ((Leaf1Ecx & CPUID_1_ECX_OSXSAVE) != 0) {
    Xcr0 = AsmXGetBv(0);
  }
  mBlendPath = ChooseBlendPath(Leaf1Ecx, Leaf7Ebx, Xcr0);
  DEBUG((DEBUG_INFO, "GUI: blend path %a (CPUID 1 ECX %08x, 7 EBX %08x, XCR0 %lx)\n",
         BlendPathName(mBlendPath), Leaf1Ecx, Leaf7Ebx, Xcr0));
  return mBlendPath;
}

EFI_STATUS SetBlendPath(GUI_BLEND_PATH Path) {
  if ((UINT32)Path >= GUI_BLEND_PATH_COUNT) {
    DEBUG((DEBUG_ERROR, "GUI: no blend path %u\n", (UINT32)Path));
    return EFI_INVALID_PARAMETER;
  }
  mBlendPath = Path;
  return EFI_SUCCESS;
}

GUI_BLEND_PATH GetBlendPath() { return mBlendPath; }

const CHAR8 *BlendPathName(GUI_BLEND_PATH Path) {
  return (UINT32)Path < GUI_BLEND_PATH_COUNT ? mBlendPaths[Path].Name : "?";
}

}  // namespace setup_gui
