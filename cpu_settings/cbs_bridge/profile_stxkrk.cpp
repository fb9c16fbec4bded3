// The build for the STX/KRK processor family (CbsBridgeStxKrk).
#include "board_layout.h"
#include "board_mapping.h"
#include "cbs_profile.h"

namespace cbs_bridge {
namespace {

constexpr CHAR16 mCbsName[] = u"AmdSetupSTXKRK";
constexpr CHAR16 mAodName[] = u"AodSetupStx";

constexpr CBS_KEY_ITEM mPowerItems[] = {{1, 0x167}};       // Power Down Enable
constexpr CBS_KEY_ITEM mSecurityItems[] = {{2, 0x172}};    // TSME
constexpr CBS_KEY_ITEM mFeatureItems[] = {{4, 0x1A0}};     // Memory Context Restore
constexpr CBS_KEY_ITEM mSocItems[] = {{5, 0x3E0}};         // Trusted Platform Module
constexpr CBS_KEY_ITEM mCpuItems[] = {{6, 0x46}, {7, 0x22}};  // SVM Enable, Core Performance Boost
// IOMMU, Pre-boot DMA Protection, Kernel DMA Protection Indicator
constexpr CBS_KEY_ITEM mNbioItems[] = {{9, 0x25C}, {10, 0x25E}, {11, 0x260}};
// iGPU Configuration, UMA Frame buffer Size
constexpr CBS_KEY_ITEM mGfxItems[] = {{12, 0x272}, {13, 0x27F}};

constexpr CBS_KEY_MAP_ENTRY mKeyMap[] = {
    {0x2690, 0x7027, mPowerItems},     // DDR Power Options
    {0x2691, 0x701E, mSecurityItems},  // DDR Security
    {0x2692, 0x7022, mFeatureItems},   // DDR Memory Features
    {0x2693, 0x7007, mSocItems},       // SOC Miscellaneous Control
    {0x2694, 0x7001, mCpuItems},       // CPU Common Options
    {0x2696, 0x7004, mNbioItems},      // NBIO Common Options
    {0x2697, 0x7040, mGfxItems},       // GFX Configuration
};

static_assert(gCbsKitStxKrkLayout.ImageSize == 2245);
static_assert(gCbsKitStxKrkLayout.MemoryTargetSpeedOffset == 99);
static_assert(gCbsKitStxKrkLayout.UmaFrameBufferSizeOffset == 39);
static_assert(ConstNameLength(mAodName) < AOD_SMM_NAME_CHARS);

}  // namespace

const CBS_BUILD_PROFILE gCbsProfileStxKrk = {
    0x00B60F00,
    mCbsName,
    gCbsKitStxKrkLayout.ImageSize,
    mAodName,
    gCbsKitStxKrkLayout.MemoryTargetSpeedOffset,
    gCbsKitStxKrkLayout.UmaFrameBufferSizeOffset,
    mKeyMap,
    &cbs_kit::gCbsKitStxKrk,
    &gCbsBoardStxKrk,
    ApplyBoardSettingsToCbs,
};

}  // namespace cbs_bridge
